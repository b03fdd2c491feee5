// How long a jog stop takes on a busy inverter line. One Modbus RTU line (socat pseudo-terminal
// pair, the libmodbus inverter peer at address 1 playing every inverter), paced as the program
// paces it ("Min dt sending" 0.01 s, "Min dt same" off, "Nr of resends" 3), with the inverter
// sets loaded from the demo type file:
//   1. the bare run command + frequency frame on an idle line;
//   2. the line inverter's stop as the jog release sends it (SetFreq(0), and Stop when that did
//      not get through) while a positioning-like thread loops frequency commands and status reads
//      on the same line;
//   3. a conveyor stop through the conveyor command thread (0 Hz queued for conveyor 1) while
//      the command thread is busy with conveyors 2 to 4 and the positioning-like thread runs.
// Latency runs from the call (or the queuing) to the answer of the 0 Hz frame. Each sample also
// counts the foreign transactions that ended between the call and the start of the stop's own
// frame: more than one means the stop was overtaken.
//
// Run after building the peer: bench_stop_latency [samples]
#include "stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "drives/modbus.h"
#include "drives/yasparams.h"
#include "positioning/convthread.h"

// The fixture starts the peer by this name, found on the PATH set below.
#define INVERTER_SLAVE "inverterslave"
#include "../tests/qcomp/drives/slaveline.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Who sends a frame: the measured stop, the positioning-like thread, the conveyor command
// thread (other commands than the measured one), anybody else.
enum TSender { sOther, sStop, sPositioning, sConvThread, sSenders };
thread_local TSender sender = sOther;

// The program's pacing, counting the transactions that end per sender and noting, when the
// measured stop's own frame starts, how many had ended by then.
class TCountingPacing : public TPadBeforeByTime
{
public:
    void Before(int slave) override
    {
        if (sender == sStop && !stopStarted_) {
            stopStarted_ = true;
            for (int s = 0; s < sSenders; ++s)
                atStopStart_[s] = ended_[s].load();
        }
        TPadBeforeByTime::Before(slave);
    }
    void After(int slave) override
    {
        TPadBeforeByTime::After(slave);
        ended_[sender].fetch_add(1);
    }

    // Marks the moment of the call: foreign frames are counted from here.
    void Arm()
    {
        for (int s = 0; s < sSenders; ++s)
            atCall_[s] = ended_[s].load();
        stopStarted_ = false;
    }
    // Frames of `who` that ended between the call and the start of the stop's frame.
    int Overtaken(TSender who) const { return stopStarted_ ? int(atStopStart_[who] - atCall_[who]) : -1; }

private:
    std::atomic<long> ended_[sSenders]{};
    long atCall_[sSenders]{};
    long atStopStart_[sSenders]{}; // written under the line lock by the stopping thread
    bool stopStarted_ = false;
};

struct TFigures
{
    std::vector<double> ms;
    std::vector<double> behindPositioning, behindConv;
    int failures = 0;

    void Print(const char *what, double budget) const
    {
        const double med = Median(ms), p99 = Percentile(ms, 0.99), mx = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
        std::printf("%s: %zu samples, median %.2f ms, p99 %.2f ms, max %.2f ms", what, ms.size(), med, p99, mx);
        if (failures)
            std::printf(", %d failed", failures);
        std::printf("\n");
        if (budget > 0)
            std::printf("  goal <= one transaction + gap (%.2f ms): ratio median %.2f, p99 %.2f, max %.2f%s\n", budget,
                        med / budget, p99 / budget, mx / budget, mx <= budget ? "" : "  (above the goal)");
    }
    void PrintOvertaken(const char *who, const std::vector<double> &v) const
    {
        if (v.empty())
            return;
        int more = 0;
        double sum = 0, mx = 0;
        for (double x : v) {
            sum += x;
            mx = std::max(mx, x);
            if (x > 1)
                ++more;
        }
        std::printf("  %s frames ended while the stop waited: mean %.2f, max %.0f; more than one in %d of %zu\n", who,
                    sum / double(v.size()), mx, more, v.size());
    }
};

// Walks up from the binary to the source tree's demo type file.
QString FindTypeFile()
{
    QDir d(QCoreApplication::applicationDirPath());
    for (int i = 0; i < 6; ++i) {
        const QString f = d.filePath(QStringLiteral("site/comm/YaskawaSTD.ini"));
        if (QFileInfo::exists(f))
            return f;
        if (!d.cdUp())
            break;
    }
    return QString();
}

// What the machine control window does with a frequency for an inverter: the command, and a
// stop sent again at once when a 0 Hz command did not get through.
bool Command(TYasParams &set, double hz)
{
    set.SetFreq(hz);
    if (set.LastCommandOk())
        return true;
    return hz == 0 && set.Stop();
}

// Loops frequency commands and status reads on the line as fast as the pacing lets it.
class TBusyLine
{
public:
    explicit TBusyLine(TYasParams &set) : set_(set)
    {
        thread_ = std::thread([this] {
            sender = sPositioning;
            double hz = 5;
            while (!quit_.load()) {
                set_.SetFreq(hz);
                set_.IsFaultFree();
                hz = hz >= 45 ? 5 : hz + 0.5;
            }
            set_.SetFreq(0);
        });
    }
    ~TBusyLine()
    {
        quit_.store(true);
        thread_.join();
    }

private:
    TYasParams &set_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int samples = argc > 1 ? std::max(20, atoi(argv[1])) : 200;
    // The peer is built into the test tree beside bin/.
    const QString peer = QDir(QCoreApplication::applicationDirPath()).filePath("../tests/peers/modbus/inverterslave");
    if (!QFileInfo::exists(peer)) {
        std::printf("build the peer first (target inverterslave): %s\n", qPrintable(peer));
        return 1;
    }
    const QString typeFile = FindTypeFile();
    if (typeFile.isEmpty()) {
        std::printf("site/comm/YaskawaSTD.ini not found above %s\n", qPrintable(QCoreApplication::applicationDirPath()));
        return 1;
    }
    qputenv("PATH", (QFileInfo(peer).absolutePath() + ":" + qgetenv("PATH")).toLocal8Bit());
    TSlaveLine peerLine;
    if (!peerLine.Start(1)) {
        std::printf("no line (socat and the peer are needed)\n");
        return 1;
    }
    peerLine.Command("log off"); // nobody reads the requests during the run

    // The line as the machine control window builds it.
    auto pacingOwned = std::make_unique<TCountingPacing>();
    TCountingPacing &pacing = *pacingOwned;
    pacing.SetMinDt(0.01);
    pacing.SetMinDtSame(-1);
    TModbus line(std::move(pacingOwned));
    line.SetResends(3);
    line.Com().SetDevice(peerLine.MasterDevice());
    line.Com().SetShowErrors(false);
    if (!line.Open()) {
        std::printf("cannot open %s\n", qPrintable(peerLine.MasterDevice()));
        return 1;
    }
    const double gapMs = pacing.MinDt() * 1000.0;

    // A copy of the type file: loading leaves files beside it.
    QTemporaryDir values;
    const QString typeCopy = values.filePath(QStringLiteral("YaskawaSTD.ini"));
    QFile::copy(typeFile, typeCopy);
    std::vector<std::unique_ptr<TYasParams>> sets;
    auto makeSet = [&](const char *name) -> TYasParams & {
        auto set = std::make_unique<TYasParams>();
        set->SetTypeIniName(typeCopy);
        set->SetValueIniName(values.filePath(QString::fromLatin1(name) + QStringLiteral("STD.ini")));
        set->SetFormName(QString::fromLatin1(name));
        set->SetModbus(&line);
        set->SetSlave(1);
        QString message;
        if (!set->Load(message))
            std::printf("loading %s: %s\n", name, qPrintable(message));
        sets.push_back(std::move(set));
        return *sets.back();
    };
    TYasParams &lineInverter = makeSet("Motor");
    TYasParams &positioning = makeSet("Carry");
    TYasParams *conveyors[4] = {&makeSet("Conveyer"), &makeSet("Conveyer2"), &makeSet("Conveyer3"), &makeSet("Conveyer4")};

    std::mt19937 rng(7100);
    std::uniform_int_distribution<int> pauseUs(2000, 40000);
    auto randomPause = [&] { std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(rng))); };

    // 1. The bare frame on an idle line: each write after more than the gap, so the pacing does
    // not wait.
    TFigures bare;
    Command(lineInverter, 10);
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(int(gapMs * 1000) + 5000));
        const auto t0 = Clock::now();
        if (!Command(lineInverter, i % 2 ? 0.0 : 10.0))
            ++bare.failures;
        bare.ms.push_back(Ms(t0, Clock::now()));
    }
    const double txMs = Median(bare.ms);
    const double budget = txMs + gapMs;
    std::printf("one line, pacing gap in force %.1f ms (\"Min dt same\" off), %d tries per frame at most\n", gapMs,
                1 + int(line.Resends()));
    bare.Print("1. run command + frequency frame, idle line", 0);

    // 2. The jog release stops the line inverter from the window's thread.
    TFigures lineStop;
    {
        TBusyLine busy(positioning);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int i = 0; i < samples; ++i) {
            Command(lineInverter, 12); // the jog
            randomPause();
            pacing.Arm();
            sender = sStop;
            const auto t0 = Clock::now();
            if (!Command(lineInverter, 0))
                ++lineStop.failures;
            const auto t1 = Clock::now();
            sender = sOther;
            lineStop.ms.push_back(Ms(t0, t1));
            lineStop.behindPositioning.push_back(pacing.Overtaken(sPositioning));
        }
    }
    lineStop.Print("2. line inverter stop (SetFreq 0) while positioning keeps the line busy", budget);
    lineStop.PrintOvertaken("positioning", lineStop.behindPositioning);
    std::printf("  the stop waits for the frame in hand, whose sender keeps the line through its own pacing\n"
                "  wait, then for its own gap: up to 2 x (frame + gap). More than one frame ahead would mean\n"
                "  the line lock let a sender that came later go first.\n");

    // 3. The conveyor stop through the command thread.
    TFigures convStop;
    {
        std::mutex doneMutex;
        std::condition_variable doneCv;
        bool measuring = false;
        bool done = false;
        Clock::time_point answered;
        std::atomic<int> failures{0};
        TConvThread conv([&](int n, double hz, bool resetFirst) {
            TYasParams &set = *conveyors[n - 1];
            if (resetFirst)
                set.ResetFault();
            bool measured = false;
            if (n == 1 && hz == 0) {
                std::lock_guard lock(doneMutex);
                measured = measuring;
            }
            sender = measured ? sStop : sConvThread;
            if (!Command(set, hz) && measured)
                ++failures;
            sender = sConvThread;
            if (measured) {
                const auto t = Clock::now();
                std::lock_guard lock(doneMutex);
                answered = t;
                done = true;
                measuring = false;
                doneCv.notify_all();
            }
        });
        // Conveyors 2 to 4 get a new speed every 5 ms (as when they follow the line speed),
        // more than the command thread can send: it is never idle.
        std::atomic<bool> quitFeed{false};
        std::thread feeder([&] {
            double hz = 5;
            while (!quitFeed.load()) {
                for (int n = 2; n <= 4; ++n)
                    conv.Queue(n, hz, false);
                conv.Signal();
                hz = hz >= 40 ? 5 : hz + 0.25;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        TBusyLine busy(positioning);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int i = 0; i < samples; ++i) {
            conv.Queue(1, 12, false); // the jog
            conv.Signal();
            randomPause();
            Clock::time_point t0;
            {
                std::lock_guard lock(doneMutex);
                measuring = true;
                done = false;
                pacing.Arm();
                t0 = Clock::now();
                conv.Queue(1, 0, false);
            }
            conv.Signal();
            std::unique_lock lock(doneMutex);
            if (!doneCv.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
                std::printf("3. the 0 Hz command for conveyor 1 was not sent within 10 s\n");
                measuring = false;
                ++convStop.failures;
                continue;
            }
            convStop.ms.push_back(Ms(t0, answered));
            convStop.behindPositioning.push_back(pacing.Overtaken(sPositioning));
            convStop.behindConv.push_back(pacing.Overtaken(sConvThread));
        }
        quitFeed.store(true);
        feeder.join();
        convStop.failures += failures.load();
    }
    convStop.Print("3. conveyor 1 stop through the command thread, line busy", budget);
    convStop.PrintOvertaken("positioning", convStop.behindPositioning);
    convStop.PrintOvertaken("command thread (conveyors 2-4)", convStop.behindConv);
    std::printf("  the command thread sends a stop before any other queued command: the stop waits for the\n"
                "  command in hand (itself behind a positioning frame) and the positioning frame in hand.\n");
    std::printf("(a pseudo-terminal carries bytes at memory speed: no wire time at the line's baud rate)\n");
    return 0;
}
