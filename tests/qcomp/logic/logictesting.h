// Test commands and a fixture for running program lists in virtual time.
//
// "Mark: text" appends "<program>:<text>" to the trace (and notes the thread it ran on);
// "CondFlag: n" is a condition on flag n (its tests counted); "CondEvent: n" is a condition
// that blocks on the program's event until flag n is set. They are appended to the registry.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "logic/allsteps.h"
#include "support/eventually.h"

void RegisterTestSteps();

// The trace of "Mark" steps.
void ClearTrace();
QStringList Trace();
std::set<std::thread::id> TraceThreads();
// Until the trace holds `count` entries; false after `ms`.
bool WaitForTrace(int count, int ms = 5000);

std::atomic<bool> &Flag(int n);
std::atomic<int> &FlagTests(int n);


// A program list on a file in a temporary folder, on a virtual clock, its texts collected.
class TLogicFixture
{
public:
    TLogicFixture();
    ~TLogicFixture();

    QString Path(const QString &name) const { return dir_.filePath(name); }
    void WriteFile(const QString &name, const QByteArray &bytes) const;
    QByteArray ReadFile(const QString &name) const;
    // Writes the lines (joined with "\n") as "test.prg" and loads it; programs restarted.
    TAllSteps &Load(const QStringList &lines, bool restart = true);
    // Loads the text as "p.prg" into a fresh list (no program runs).
    TAllSteps &Read(const QByteArray &text);
    // Writes the list as "out.prg" and returns the bytes.
    QByteArray Written();

    void Advance(double seconds);
    TStepProgram *Program(const QString &name) const;

    std::unique_ptr<TAllSteps> steps;
    QStringList messages;
    std::atomic<double> now{1000.0};

private:
    QTemporaryDir dir_;
};
