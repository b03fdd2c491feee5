// A sandbox for I/O tests: the error sandbox (its own folders, settings store and prompts) with
// an error log, the simulated back end fresh and installed, and the program log in the current
// folder. Helpers wait for error-log lines while pumping the GUI thread.
#pragma once

#include "io/iodriver.h"
#include "io/logfile.h"
#include "io/simio.h"
#include "qcomp/errors/errorfixture.h"

#include <memory>

class IoSandbox : public ErrorSandbox
{
protected:
    void SetUp() override
    {
        ErrorSandbox::SetUp();
        log_ = std::make_unique<TErrorLog>();
        ReleaseIoBackEnd();
        ResetSimulatedIo();
        SetClockCounter(kDefaultClockCounter);
        OpenProgramLog(Cwd() + QStringLiteral("/log.txt"));
    }

    void TearDown() override
    {
        ReleaseIoBackEnd();
        ResetSimulatedIo();
        log_.reset();
        ErrorSandbox::TearDown();
    }

    const TIoDriver &D() const { return IoDriver(); }

    // Error-log lines ("code<TAB>text") once one holding `part` has arrived, or the lines so far.
    QStringList WaitErrorLine(const QString &part, int ms = 10000)
    {
        PumpUntil([&] { return ErrorText().contains(part); }, ms);
        return FileLines();
    }
    QString ErrorText()
    {
        if (TErrorLog *log = TErrorLog::Instance())
            log->Drain();
        return FileLines().join(QLatin1Char('\n'));
    }
    std::unique_ptr<TErrorLog> log_;

    QString ProgramLogText() const { return QString::fromUtf8(ReadFile(Cwd() + QStringLiteral("/log.txt"))); }
};
