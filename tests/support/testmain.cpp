// Test main: a headless Qt application for every test executable.
#include <QApplication>
#include <gtest/gtest.h>
#include <cstdlib>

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
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
