// A program folder for tests of the program's windows: a temporary folder that is the working
// folder and the program's folder, with a settings store of its own. The previous working
// folder and store come back after the test.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "io/counters.h"
#include "io/inverter.h"
#include "io/iodriver.h"
#include "io/simio.h"
#include "orders/mastertables.h"
#include "settings/inireadorder.h"

class ProgramSandbox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        oldDir_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        SetProgramFilePath(dir_.filePath(QStringLiteral("q7100")));
        ResetIniReadOrder();
    }
    void TearDown() override
    {
        CloseMasterTables(); // saved into this folder while it still exists
        ResetIniReadOrder();
        SetProgramFilePath(QString());
        QDir::setCurrent(oldDir_);
    }
    // The machine as the simulator runs it: the simulated I/O back end afresh, the counter map
    // and channel bindings as at start, drive communication simulated.
    static void UseSimulatedMachine()
    {
        ResetSimulatedIo();
        InstallIoDriver(SimulatedIoDriver(), TIoBackEnd::Simulated);
        ResetCounterMap();
        ResetChannelBindings();
        SetDriveCommSimulated(true);
    }
    QString Path(const QString &name) const { return dir_.filePath(name); }
    void Write(const QString &name, const QByteArray &text)
    {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir dir_;
    QString oldDir_;
};
