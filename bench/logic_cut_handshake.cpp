// The cut handshake as the site's "Cut" program makes it: the program waits for "i cut is
// down" on the simulated I/O driver, then posts "CutDone" to the main window's handle, and the
// window's handler runs on the user-interface thread. Time from the input to the handler,
// 1,000 cuts: median and 99th percentile (goal p99 <= 2 ms).
#include <QApplication>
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
#include "io/simio.h"
#include "logic/allsteps.h"
#include "logic/postmsgs.h"
#include "logic/stepprogram.h"
#include "toolkit/form.h"
#include "toolkit/messages.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCuts = 1000;
constexpr int32_t kCutDown = 4, kValve = 25;

int64_t Now() { return Clock::now().time_since_epoch().count(); }

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallIoDriver(SimulatedIoDriver(), TIoBackEnd::Simulated);
    const TIoDriver &d = IoDriver();

    TForm window;
    RegisterMainWindowPostMsgs(window.Handle());
    std::atomic<int> handled{0};
    int64_t handledAt = 0;
    window.OnMessage(Msg::CutDone, [&](TMessage &) {
        handledAt = Now();
        handled.fetch_add(1);
    });

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.prg"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write("Program:            Cut start Run, 10\n"
            "Label:              Top\n"
            "  DoAOutOn:         25 Cutter down valve\n"
            "  CondAInpOn:       4 i cut is down\n"
            "  DoAOutOff:        25 Cutter down valve\n"
            "  Post:             1 CutDone;10;0\n"
            "  CondAInpOff:      4 i cut is down\n"
            "  Goto:             Top\n");
    f.close();
    TAllSteps steps;
    steps.SetMessageHandler([](const QString &m) { std::fprintf(stderr, "%s\n", qPrintable(m)); });
    steps.LoadFromFile(path);
    steps.RestartAll();

    std::vector<double> micros;
    micros.reserve(kCuts);
    for (int i = 0; i < kCuts; ++i) {
        // The valve is open: the program waits for the blade at the bottom.
        while (!d.GetBit(kValve))
            QCoreApplication::processEvents();
        const auto settle = Clock::now() + std::chrono::microseconds(300);
        while (Clock::now() < settle)
            std::this_thread::yield();
        const int64_t from = Now();
        d.SetBit(kCutDown, kIoTrue);
        while (handled.load() != i + 1)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        micros.push_back(double(handledAt - from) / 1000.0);
        d.SetBit(kCutDown, kIoFalse);
    }
    steps.TerminateAll();

    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros[size_t(q * double(micros.size() - 1))]; };
    std::printf("cut handshake: \"i cut is down\" to the main window handling CutDone, %d cuts\n", kCuts);
    std::printf("  median %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us (goal p99 <= 2000 us)\n", at(0.5), at(0.9),
                at(0.99), micros.back());
    return 0;
}
