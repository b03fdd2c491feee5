// Step rate of the logic programs on the simulated I/O driver, one program thread at a time:
// (a) flow steps alone (labels, jumps, conditional jumps, a call and its return) and (d) a
// tight machine loop (input condition with "IfTrueGoto", output on and off, measure condition
// with "IfFalseGoto", "SetCounter", "Goto"). Figures: steps per second of stepping time
// (goal >= 1,000,000), the pause a program makes every kBurstLimit steps reported apart, and
// the rate with those pauses in.
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <thread>

#include "io/iodriver.h"
#include "io/simio.h"
#include "logic/allsteps.h"
#include "logic/stepprogram.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct TFigures
{
    double steppingRate = 0; // steps per second of stepping time
    double wallRate = 0;     // with the pauses
    double pausesPerSecond = 0;
    double meanPauseMs = 0;
    double pausedShare = 0;
};

// Runs the program "Loop" of `lines` for `seconds` after a warm-up.
TFigures Measure(const QTemporaryDir &dir, const char *name, const QStringList &lines, double seconds)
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
    while (p->RunStats().steps < 200000)
        std::this_thread::yield();
    const TStepProgram::TRunStats s0 = p->RunStats();
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const TStepProgram::TRunStats s1 = p->RunStats();
    const double wall = Seconds(Clock::now() - t0);
    steps.TerminateAll();

    TFigures r;
    const double done = double(s1.steps - s0.steps);
    const double paused = s1.burstPauseSeconds - s0.burstPauseSeconds;
    const double pauses = double(s1.burstPauses - s0.burstPauses);
    r.steppingRate = done / (wall - paused);
    r.wallRate = done / wall;
    r.pausesPerSecond = pauses / wall;
    r.meanPauseMs = pauses > 0 ? paused / pauses * 1000.0 : 0.0;
    r.pausedShare = paused / wall;
    return r;
}

void Print(const char *what, const TFigures &f)
{
    std::printf("%s\n", what);
    std::printf("  %.0f steps/s of stepping time (goal >= 1000000)\n", f.steppingRate);
    std::printf("  pause every %d steps: %.0f a second, %.3f ms each, %.1f %% of the time; with them %.0f steps/s\n",
                TStepProgram::kBurstLimit, f.pausesPerSecond, f.meanPauseMs, f.pausedShare * 100.0, f.wallRate);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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
    const QStringList tight = {"Program:            Loop start Run, 1",
                               "Label:              Top",
                               "  CondAInpOn:       20",
                               "  IfTrueGoto:       1",
                               "  DoAOutOn:         21",
                               "  DoAOutOff:        21",
                               "  CondMeas>:        0.0;5",
                               "  IfFalseGoto:      1",
                               "  SetCounter:       0.0;6",
                               "  Goto:             Top"};

    std::printf("logic program steps, simulated I/O driver, one program thread, %.0f s each\n", seconds);
    Print("(a) flow steps alone (label, goto, conditional jumps, call and return)", Measure(dir, "flow", flow, seconds));
    Print("(d) machine loop (input + IfTrueGoto, output on/off, measure + IfFalseGoto, SetCounter, Goto)",
          Measure(dir, "tight", tight, seconds));
    Print("(a) flow steps alone, again", Measure(dir, "flow2", flow, seconds));
    return 0;
}
