// A sandbox for error log tests: the settings sandbox (its own current folder, program folder,
// settings store and scripted prompts), the plain line header, and helpers that pump the GUI
// thread until a condition holds and read the log file.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "errors/errors.h"
#include "qcomp/settings/settingsfixture.h"

class ErrorSandbox : public SettingsSandbox
{
protected:
    void SetUp() override
    {
        SettingsSandbox::SetUp();
        SetLineHeaderHook(nullptr);
    }

    void TearDown() override
    {
        CloseErrorLog();
        TErrorLog::SetQueueLimits(20000, 2000);
        SetLineHeaderHook(nullptr);
        SettingsSandbox::TearDown();
    }

    QString LogPath() const { return Cwd() + QStringLiteral("/errorlog.txt"); }

    // The lines of the log file without their headers: "code<TAB>text".
    QStringList FileLines() const { return Bodies(RawFileLines()); }
    QStringList RawFileLines() const
    {
        const QString text = QString::fromUtf8(ReadFile(LogPath()));
        QStringList lines = text.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    static QStringList Bodies(const QStringList &lines)
    {
        QStringList out;
        for (const QString &line : lines)
            out << line.section(QLatin1Char('\t'), 1);
        return out;
    }

    // A type of this test with the given switches (types live for the process: codes are
    // unique per test and the switches are set here every time).
    static TCommError *Type(const QString &code, bool show, bool log, bool ext = false, bool counts = false)
    {
        TCommError *type = nullptr;
        RegisterError(type, code, QStringLiteral("Test ") + code, log, show, counts, ext);
        type->SetShow(show);
        type->SetLog(log);
        type->SetExt(ext);
        return type;
    }

    // A code no earlier registration in this process has used (tests may run repeatedly).
    static QString FreshCode(const QString &stem)
    {
        static int next = 0;
        return stem + QString::number(next++);
    }

    // Processes events until `done` or a deadline; never sleeps blindly.
    template <class Pred>
    static bool PumpUntil(Pred done, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    static void Pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};
