// Reactions of logic programs on the simulated I/O driver, 10,000 each:
// (b) a program waiting on its event ("Wait") woken by another thread's SetEvent: time until
//     the step after the wait runs (goal p99 < 1 ms);
// (c) input to output: a program waits in "CondAInpOn", then "DoAOutOn"; another thread sets
//     the input; time until the output is on. Measured in the same run, change by change in
//     turn, beside a bare thread that waits in WaitBitConditionOn and sets its output (goal
//     p99 <= 1 ms and within 2x of the bare wait).
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "io/iodriver.h"
#include "io/ioevent.h"
#include "io/simio.h"
#include "logic/allsteps.h"
#include "logic/availablesteps.h"
#include "logic/stepbasic.h"
#include "logic/stepprogram.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each measurement collects this many samples. InputToOutput makes twice as many changes,
// alternating, so the program and the bare thread each get kRounds.
constexpr int kRounds = 10000;

// Shared between the program thread running the Probe step and the measuring thread. The time is
// stored before the count goes up, so once the reader sees the count reach i + 1, gProbeAt holds
// that probe's time or a later one.
std::atomic<int64_t> gProbeAt{0};
std::atomic<int> gProbes{0};

// Raw steady-clock ticks. Callers subtract two readings and divide by 1000 to print microseconds.
int64_t Now() { return Clock::now().time_since_epoch().count(); }

// Notes when it runs.
class TStepProbe : public TStepBasic
{
public:
    // Returns a new probe, so the single instance registered in main serves as the pattern for
    // Probe steps.
    std::unique_ptr<TStepBasic> Create() const override { return std::make_unique<TStepProbe>(); }
    // Matches the "Probe:" line of the wake program.
    QString CommandName() const override { return QStringLiteral("Probe"); }
    // Takes the time first and then raises the count, in the order the reader relies on. Returning
    // Line + 1 goes on to the next step, which is the Goto back to Top.
    int Execute(TStepContext &) override
    {
        gProbeAt.store(Now());
        gProbes.fetch_add(1);
        return Line + 1;
    }
};

// A waiter gets time to be asleep again, so each change wakes a sleeping thread.
void Settle()
{
    // Spins for 200 microseconds with yields rather than sleeping, so the measuring thread stays
    // ready to take its timestamp.
    const auto until = Clock::now() + std::chrono::microseconds(200);
    while (Clock::now() < until)
        std::this_thread::yield();
}

struct TSpread
{
    double median, p90, p99, max;
};

// Takes the vector by value, so sorting leaves the caller's samples as they are. Quantiles
// truncate the index: with 10,000 samples, p99 is element size_t(0.99 * 9999) = 9899.
TSpread Spread(std::vector<double> micros)
{
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros[size_t(q * double(micros.size() - 1))]; };
    return {at(0.5), at(0.9), at(0.99), micros.back()};
}

void Print(const char *what, const TSpread &s, const char *goal)
{
    std::printf("  %-34s median %7.1f us, p90 %7.1f us, p99 %7.1f us, max %8.1f us %s\n", what, s.median, s.p90,
                s.p99, s.max, goal);
}

// Writes the lines to <name>.prg in the temporary folder, loads that file and starts every program
// in it. Returns null only if the file cannot be created. Load errors go to stderr through the
// message handler.
std::unique_ptr<TAllSteps> LoadList(const QTemporaryDir &dir, const char *name, const QStringList &lines)
{
    const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".prg"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return nullptr;
    f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    f.close();
    auto steps = std::make_unique<TAllSteps>();
    steps->SetMessageHandler([](const QString &m) { std::fprintf(stderr, "%s\n", qPrintable(m)); });
    steps->LoadFromFile(path);
    steps->RestartAll();
    return steps;
}

// Each round waits until the program sits in its Wait step and then settles. It sets the event and
// spins until the Probe after the Wait has run once more.
void EventWakes(const QTemporaryDir &dir)
{
    auto steps = LoadList(dir, "wake",
                          {"Program:            Loop start Run, 100",
                           "Label:              Top",
                           "  Wait:             1000.000",
                           "  Probe:",
                           "  Goto:             Top"});
    TStepProgram *p = steps->ProgramNamed(QStringLiteral("Loop"));
    std::vector<double> micros(kRounds);
    for (int i = 0; i < kRounds; ++i) {
        // Without this the event could be set before the program reaches Wait, which would time
        // something other than a wake.
        while (!p->IsWaiting())
            std::this_thread::yield();
        Settle();
        const int64_t from = Now();
        p->SetEvent();
        while (gProbes.load() != i + 1)
            std::this_thread::yield();
        // Reading gProbes first and then gProbeAt makes sure this round's probe time is included.
        micros[size_t(i)] = double(gProbeAt.load() - from) / 1000.0;
    }
    steps->TerminateAll();
    std::printf("(b) a program waiting on its event, woken by another thread, %d wakes\n", kRounds);
    Print("event to the next step:", Spread(micros), "(goal p99 < 1000 us)");
}

void InputToOutput(const QTemporaryDir &dir)
{
    const TIoDriver &d = IoDriver();
    constexpr int32_t kProgIn = 12, kProgOut = 13, kBareIn = 15, kBareOut = 16;
    auto steps = LoadList(dir, "relay",
                          {"Program:            Loop start Run, 100",
                           "Label:              Top",
                           "  CondAInpOn:       12",
                           "  DoAOutOn:         13",
                           "  CondAInpOff:      12",
                           "  DoAOutOff:        13",
                           "  Goto:             Top"});
    TIoEvent quit;
    // The bare relay copies input 15 to output 16 using only the driver's waits. The quit handle
    // makes a wait return something other than iwReached, which ends the thread.
    std::thread bare([&] {
        for (;;) {
            if (d.WaitBitConditionOn(kBareIn, kIoWaitForever, quit.Handle()) != iwReached)
                return;
            d.SetBit(kBareOut, kIoTrue);
            if (d.WaitBitConditionOff(kBareIn, kIoWaitForever, quit.Handle()) != iwReached)
                return;
            d.SetBit(kBareOut, kIoFalse);
        }
    });
    std::vector<double> program(kRounds), plain(kRounds);
    // Even changes go through the program and odd ones through the bare thread. i / 2 picks the
    // slot: for example, i = 7 is bare sample 3.
    for (int i = 0; i < 2 * kRounds; ++i) {
        const bool viaProgram = i % 2 == 0;
        const int32_t in = viaProgram ? kProgIn : kBareIn;
        const int32_t out = viaProgram ? kProgOut : kBareOut;
        Settle();
        const int64_t from = Now();
        d.SetBit(in, kIoTrue);
        while (!d.GetBit(out))
            std::this_thread::yield();
        (viaProgram ? program : plain)[size_t(i / 2)] = double(Now() - from) / 1000.0;
        // The input is turned off and the loop waits for the output to drop, so every round starts
        // with both bits low.
        Settle();
        d.SetBit(in, kIoFalse);
        while (d.GetBit(out))
            std::this_thread::yield();
    }
    // The bare thread is stopped and joined before the programs end, and before quit and the
    // driver references go out of scope.
    quit.Set();
    bare.join();
    steps->TerminateAll();
    const TSpread viaProgram = Spread(program);
    const TSpread viaBare = Spread(plain);
    std::printf("(c) input to output, %d changes each, in turn\n", kRounds);
    Print("program (CondAInpOn, DoAOutOn):", viaProgram, "(goal p99 <= 1000 us)");
    Print("bare WaitBitConditionOn thread:", viaBare, "");
    // A ratio above 1 means the program path is slower than the bare wait.
    std::printf("  program / bare: median %.2fx, p99 %.2fx (goal p99 within 2x)\n", viaProgram.median / viaBare.median,
                viaProgram.p99 / viaBare.p99);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InstallIoDriver(SimulatedIoDriver(), TIoBackEnd::Simulated);
    // Registered before any program is loaded, because the wake program uses the Probe command.
    TAvailableSteps::Instance().Register(std::make_unique<TStepProbe>());
    QTemporaryDir dir;
    EventWakes(dir);
    InputToOutput(dir);
    return 0;
}
