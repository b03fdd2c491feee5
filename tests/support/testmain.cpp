// Test main: a headless Qt application for every test executable.
#include <QApplication>
#include <gtest/gtest.h>
#include <cstdlib>

#include "platform/sharedmemory.h"

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Where the source tree and the program's build folder are (tests that read the demo site
    // or start the program as a process); the environment may name others.
#ifdef ILVO_SOURCE_DIR
    if (!qEnvironmentVariableIsSet("ILVO_SOURCE_DIR"))
        qputenv("ILVO_SOURCE_DIR", ILVO_SOURCE_DIR);
#endif
#ifdef ILVO_BIN_DIR
    if (!qEnvironmentVariableIsSet("ILVO_BIN_DIR"))
        qputenv("ILVO_BIN_DIR", ILVO_BIN_DIR);
#endif
    // The machine-wide stop block of a test process is its own: a STOP pressed by a test never
    // reaches another test running beside it. Programs a test starts share it.
    QString stopBlock;
    if (!qEnvironmentVariableIsSet("ILVO_STOP_BLOCK")) {
        stopBlock = QStringLiteral("ilvo-test-stop-%1").arg(QCoreApplication::applicationPid());
        qputenv("ILVO_STOP_BLOCK", stopBlock.toUtf8());
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    if (!stopBlock.isEmpty())
        TNamedSharedMemory::Remove(stopBlock);
    return result;
}
