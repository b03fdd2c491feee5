// Step rate of the calculation steps, one program thread at a time, beside flow steps alone in
// the same run: (a) flow steps (labels, jumps, conditional jumps, a call and its return),
// (c) a tight loop of "Calc", "CalcStack" "Push", "+", "Pop", "StackCond" with "IfTrueGoto",
// "ParamCond" with "IfFalseGoto" and "Goto", in a short file and in a 2,000-line file whose
// parameter is on the last line, and (q) "CalcQParam"/"QParamCond" on a window's counter and
// check box, which go to the GUI thread. Figures: steps per second of stepping time (goal
// >= 1,000,000 for (a) and (c)) and the ratio to the flow steps; the pause a program makes
// every kBurstLimit steps is left out of the stepping time, as bench_logic_steps does.
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "fields/counter.h"
#include "io/iodriver.h"
#include "io/simio.h"
#include "logic/allsteps.h"
#include "logic/stepprogram.h"
#include "settings/checkboxini.h"
#include "toolkit/form.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Lets the GUI thread work (the control steps need it) for `seconds`.
void Pump(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

struct TFigures
{
    double steppingRate = 0; // steps per second of stepping time
    double wallRate = 0;     // with the pauses
};

// Runs the program "Loop" of `lines` for `seconds` after `warmSteps` steps.
TFigures Measure(const QTemporaryDir &dir, const char *name, const QStringList &lines, double seconds,
                 quint64 warmSteps)
{
    const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".prg"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    f.close();
    TAllSteps steps;
    steps.SetMessageHandler([](const QString &m) { std::fprintf(stderr, "%s\n", qPrintable(m)); });
    steps.LoadFromFile(path);
    steps.RestartAll();
    TStepProgram *p = steps.ProgramNamed(QStringLiteral("Loop"));
    if (!p)
        return {};
    const Clock::time_point warmUntil = Clock::now() + std::chrono::seconds(10);
    while (p->RunStats().steps < warmSteps && Clock::now() < warmUntil)
        Pump(0.01);
    const TStepProgram::TRunStats s0 = p->RunStats();
    const Clock::time_point t0 = Clock::now();
    Pump(seconds);
    const TStepProgram::TRunStats s1 = p->RunStats();
    const double wall = Seconds(Clock::now() - t0);
    steps.TerminateAll();

    TFigures r;
    const double done = double(s1.steps - s0.steps);
    const double paused = s1.burstPauseSeconds - s0.burstPauseSeconds;
    r.steppingRate = done / (wall - paused);
    r.wallRate = done / wall;
    return r;
}

void Print(const char *what, const TFigures &f, double flowRate)
{
    std::printf("%s\n", what);
    std::printf("  %.0f steps/s of stepping time (%.0f with the pauses), %.2f of the flow steps' rate\n",
                f.steppingRate, f.wallRate, flowRate > 0 ? f.steppingRate / flowRate : 0.0);
}

QString L(const char *command, const char *params)
{
    return (QStringLiteral("  ") + QString::fromLatin1(command) + QLatin1Char(':')).leftJustified(20) +
           QString::fromLatin1(params);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallIoDriver(SimulatedIoDriver(), TIoBackEnd::Simulated);
    QTemporaryDir dir;
    const double seconds = 2.0;

    const QStringList flow = {"Program:            Loop start Run, 1",
                              "Label:              Top",
                              "  Goto:             1",
                              "  IfTrueGoto:       1",
                              "  IfFalseGoto:      1",
                              "  Call:             Sub",
                              "  Goto:             Top",
                              "Label:              Sub",
                              "  Repeat:"};
    const QStringList loop = {"Program:            Loop start Run, 1",
                              "Label:              Top",
                              L("Calc", "p Count? + 1.0000"),
                              L("CalcStack", "s Push 2.0000"),
                              L("CalcStack", "s Push 3.0000"),
                              L("CalcStack", "s +"),
                              L("CalcStack", "s Pop"),
                              L("CalcStack", "s Push 5.0000"),
                              L("StackCond", "s == 5.0000"),
                              L("IfTrueGoto", "1"),
                              L("ParamCond", "p Count? < 0.0000"),
                              L("IfFalseGoto", "1"),
                              L("Goto", "Top")};
    QStringList calc = loop;
    calc << L("Double", "Count?=0.0000");
    // The same loop in a file of 2,000 lines, its parameter on the last.
    QStringList big = loop;
    big << "Program:            Idle start Pause, 100";
    while (big.size() < 1999)
        big << L("Wait", "1.000");
    big << L("Double", "Count?=0.0000");

    TForm form;
    form.SetName(QStringLiteral("FormBench"));
    auto *counter = new TCounter(&form);
    counter->SetName(QStringLiteral("Counter1"));
    auto *box = new TCheckBoxIni(&form);
    box->SetName(QStringLiteral("Box1"));
    const QStringList control = {"Program:            Loop start Run, 1",
                                 "Label:              Top",
                                 L("CalcQParam", "p FormBench.Counter1 + 1.0000"),
                                 L("QParamCond", "p FormBench.Counter1 < 0.0000"),
                                 L("IfFalseGoto", "1"),
                                 L("CalcQParam", "p FormBench.Box1 + 1.0000"),
                                 L("Goto", "Top")};

    std::printf("calculation steps, one program thread, %.0f s each (goal >= 1000000 steps/s)\n", seconds);
    const TFigures a = Measure(dir, "flow", flow, seconds, 200000);
    Print("(a) flow steps alone (label, goto, conditional jumps, call and return)", a, a.steppingRate);
    Print("(c) Calc, CalcStack Push/+/Pop, StackCond + IfTrueGoto, ParamCond + IfFalseGoto, Goto",
          Measure(dir, "calc", calc, seconds, 200000), a.steppingRate);
    Print("(c) the same loop in a 2000-line file, its parameter on the last line",
          Measure(dir, "big", big, seconds, 200000), a.steppingRate);
    const TFigures a2 = Measure(dir, "flow2", flow, seconds, 200000);
    Print("(a) flow steps alone, again", a2, a2.steppingRate);
    Print("(q) CalcQParam/QParamCond on a counter and a check box (through the GUI thread)",
          Measure(dir, "control", control, seconds, 2000), a.steppingRate);
    return 0;
}
