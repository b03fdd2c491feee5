// This Modbus RTU master against libmodbus's own master, both reading two holding registers
// from the same inverter peer (libmodbus slave) on a socat pseudo-terminal pair: transactions
// per second and their ratio, the time a transaction spends in the master itself (CPU time of
// the calling thread), and how exactly the pacing by time keeps its gaps.
//
// Run after building the peer: bench_modbus_master [transactions]
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "drives/modbus.h"

// The fixture starts the peer by this name, found on the PATH set below.
#define INVERTER_SLAVE "inverterslave"
#include "../tests/qcomp/drives/slaveline.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double ThreadCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// libmodbus's master, loaded at run time.
struct TLibModbus
{
    using New = void *(*)(const char *, int, char, int, int);
    using SetSlave = int (*)(void *, int);
    using Connect = int (*)(void *);
    using Read = int (*)(void *, int, int, uint16_t *);
    using Close = void (*)(void *);
    using Free = void (*)(void *);
    New newRtu = nullptr;
    SetSlave setSlave = nullptr;
    Connect connect = nullptr;
    Read read = nullptr;
    Close close = nullptr;
    Free free = nullptr;
    QLibrary lib{QStringLiteral("modbus"), 5};

    bool Load()
    {
        if (!lib.load())
            return false;
        newRtu = reinterpret_cast<New>(lib.resolve("modbus_new_rtu"));
        setSlave = reinterpret_cast<SetSlave>(lib.resolve("modbus_set_slave"));
        connect = reinterpret_cast<Connect>(lib.resolve("modbus_connect"));
        read = reinterpret_cast<Read>(lib.resolve("modbus_read_registers"));
        close = reinterpret_cast<Close>(lib.resolve("modbus_close"));
        free = reinterpret_cast<Free>(lib.resolve("modbus_free"));
        return newRtu && setSlave && connect && read && close && free;
    }
};

// Pacing on the steady clock that records each gap it actually left.
class TMeasuredPacing : public TPadBeforeByTime
{
public:
    TMeasuredPacing()
    {
        SetClock([] { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); });
    }
    void Before(int slave) override
    {
        TPadBeforeByTime::Before(slave);
        if (lastEnd_ > 0)
            gaps.push_back(Now() - lastEnd_);
    }
    void After(int slave) override
    {
        TPadBeforeByTime::After(slave);
        lastEnd_ = Now();
    }
    static double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }
    std::vector<double> gaps;

private:
    double lastEnd_ = 0;
};

struct TRun
{
    double perSecond = 0;
    double cpuMicros = 0;
    int failures = 0;
};

TRun RunOurs(TSlaveLine &line, int n, double minDt, TMeasuredPacing **pacingOut = nullptr,
             std::unique_ptr<TModbus> *keep = nullptr)
{
    // Throughput runs use the pacing as the program does; the accuracy runs record each gap.
    std::unique_ptr<TPadBeforeByTime> pacing;
    TMeasuredPacing *p = nullptr;
    if (pacingOut) {
        auto measured = std::make_unique<TMeasuredPacing>();
        p = measured.get();
        pacing = std::move(measured);
    } else {
        pacing = std::make_unique<TPadBeforeByTime>();
        pacing->SetClock([] { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); });
    }
    pacing->SetMinDt(minDt);
    auto m = std::make_unique<TModbus>(std::move(pacing));
    m->Com().SetDevice(line.MasterDevice());
    m->Com().SetShowErrors(false);
    TRun r;
    if (!m->Open())
        return r;
    QString error;
    quint16 a = 0, b = 0;
    const double cpu0 = ThreadCpu();
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i)
        if (!m->ReadReg2(1, 10, a, b, error))
            ++r.failures;
    const auto t1 = Clock::now();
    r.cpuMicros = (ThreadCpu() - cpu0) * 1e6 / n;
    r.perSecond = n / Seconds(t0, t1);
    if (pacingOut)
        *pacingOut = p;
    m->Com().Close();
    if (keep)
        *keep = std::move(m);
    return r;
}

TRun RunLibModbus(TLibModbus &lm, TSlaveLine &line, int n)
{
    TRun r;
    void *ctx = lm.newRtu(line.MasterDevice().toLocal8Bit().constData(), 9600, 'N', 8, 1);
    if (!ctx || lm.setSlave(ctx, 1) != 0 || lm.connect(ctx) != 0)
        return r;
    uint16_t regs[2];
    const double cpu0 = ThreadCpu();
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i)
        if (lm.read(ctx, 10, 2, regs) != 2)
            ++r.failures;
    const auto t1 = Clock::now();
    r.cpuMicros = (ThreadCpu() - cpu0) * 1e6 / n;
    r.perSecond = n / Seconds(t0, t1);
    lm.close(ctx);
    lm.free(ctx);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
    // The peer is built into the test tree beside bin/.
    const QString peer = QDir(QCoreApplication::applicationDirPath()).filePath("../tests/peers/modbus/inverterslave");
    if (!QFileInfo::exists(peer)) {
        std::printf("build the peer first (target inverterslave): %s\n", qPrintable(peer));
        return 1;
    }
    QDir::setCurrent(QFileInfo(peer).absolutePath()); // the fixture starts "inverterslave"
    qputenv("PATH", (QFileInfo(peer).absolutePath() + ":" + qgetenv("PATH")).toLocal8Bit());
    TSlaveLine line;
    if (!line.Start(1)) {
        std::printf("no line (socat and the peer are needed)\n");
        return 1;
    }
    line.Command("log off"); // nobody reads the requests during the run
    line.Set(10, 1234);
    line.Set(11, 5678);
    TLibModbus lm;
    if (!lm.Load()) {
        std::printf("libmodbus not found\n");
        return 1;
    }

    // Warm both up, then alternate so that both see the same machine load.
    RunOurs(line, 50, 0);
    RunLibModbus(lm, line, 50);
    TRun ours, theirs;
    for (int round = 0; round < 3; ++round) {
        const TRun a = RunOurs(line, n / 3, 0);
        const TRun b = RunLibModbus(lm, line, n / 3);
        ours.perSecond += a.perSecond / 3;
        ours.cpuMicros += a.cpuMicros / 3;
        ours.failures += a.failures;
        theirs.perSecond += b.perSecond / 3;
        theirs.cpuMicros += b.cpuMicros / 3;
        theirs.failures += b.failures;
    }
    std::printf("read 2 registers, %d transactions each, pacing off\n", n);
    std::printf("  this master:     %8.1f transactions/s, %6.1f us CPU in the master per transaction, %d failed\n",
                ours.perSecond, ours.cpuMicros, ours.failures);
    std::printf("  libmodbus:       %8.1f transactions/s, %6.1f us CPU in the master per transaction, %d failed\n",
                theirs.perSecond, theirs.cpuMicros, theirs.failures);
    std::printf("  ratio (this / libmodbus): %.3f\n", ours.perSecond / theirs.perSecond);

    for (double gap : {0.002, 0.005, 0.010}) {
        TMeasuredPacing *p = nullptr;
        std::unique_ptr<TModbus> keep;
        const TRun r = RunOurs(line, 300, gap, &p, &keep);
        std::vector<double> err;
        for (double g : p->gaps)
            err.push_back((g - gap) * 1000.0);
        std::sort(err.begin(), err.end());
        double mean = 0;
        for (double e : err)
            mean += e;
        mean /= std::max<size_t>(1, err.size());
        std::printf("pacing %.0f ms: %7.1f transactions/s, gap error mean %+.3f ms, median %+.3f ms, "
                    "p99 %+.3f ms, max %+.3f ms\n",
                    gap * 1000, r.perSecond, mean, err[err.size() / 2], err[size_t(err.size() * 0.99)], err.back());
    }
    return 0;
}
