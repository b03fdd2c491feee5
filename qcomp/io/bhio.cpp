/*
 * Runs the process's ADS i/o back end and exposes it through a table of plain functions. Connect
 * loads the symbol tables of the i/o task and the counter task, obtains their process images,
 * places each one-bit symbol into a fixed table of 101 bit slots and builds counters from symbols
 * commented "#Encoder". It then starts two threads: one watches the transport, pulses the bit
 * waiter when inputs change and updates counters; the other calls Update on the registered output
 * images. The driver entries reach the single instance through BhState, so Create must come before
 * the table is used. Bit mapping, counters, output images and symbol lists each have their own
 * mutex, and connectMutex serialises Connect and Disconnect.
 */
#include "io/bhio.h"

#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "io/adsclient.h"
#include "io/bhiocounter.h"
#include "io/bitwaiter.h"
#include "io/iotime.h"
#include "io/tcatiodata.h"
#include "io/tcatvalues.h"

#include <QtEndian>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace {

// Bits 0-100 are mapped; slot 101 takes every bit number outside that range, so callers never
// index outside the array.
constexpr int kTableBits = 101;      // bits 0-100
constexpr int kSpareBit = kTableBits; // where other numbers go
constexpr int kBlock = 24;
// Upper bound on an announced symbol table size; larger announcements are rejected before the
// table read.
constexpr uint32_t kMaxSymbolTable = 16u << 20;

TCommError *BhIoError()
{
    // Registered once, on first use; the constructor calls this first so the type exists before
    // any Report.
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("bhioe"), QStringLiteral("Beckhoff i/o error"), true, true, true);
        return t;
    }();
    return type;
}

void Report(const QString &text) { AddError(BhIoError(), text); }

// The one back end of the process, set by Create and cleared by Destroy; the driver entries read
// it through BhState.
std::atomic<TBhIo *> instance{nullptr};

// Bit number of the k-th one-bit symbol of a kind: blocks of 24 with the other kind's blocks
// in between (inputs 0-23, 48-71 …; outputs 24-47, 72-95 …).
int64_t BitNumberOf(int k, int base) { return base + int64_t(k / kBlock) * 2 * kBlock + k % kBlock; }

} // namespace

struct TBhIo::TState
{
    // One slot of the bit table. value caches the last level read or written before inversion,
    // inverted flips it on every read and write, and simulated bits never touch a process image.
    struct TBit
    {
        // The mapping, set while connecting and disconnecting under mapMutex.
        QString name;
        bool isInput = true;
        std::shared_ptr<TTCatIoData> image;
        std::shared_ptr<TTCatIODataOutput> output;
        int bitOffset = 0;
        // Any thread.
        std::atomic<uint8_t> value{0};
        std::atomic<uint8_t> inverted{0};
        std::atomic<uint8_t> simulated{1};
    };

    TBhIoConfig config;
    std::unique_ptr<TAdsClient> client;
    double startTime = 0;

    // kTableBits slots plus the spare one.
    std::array<TBit, kTableBits + 1> bits;
    mutable std::shared_mutex mapMutex;
    // Mapped bit counts per kind, kBlock until MapBits stores its own; GetCountOfBits rounds them
    // up to whole blocks.
    std::atomic<int> inputBits{kBlock};
    std::atomic<int> outputBits{kBlock};
    // True from Connect's transport connection until Disconnect; it stays true while the run
    // thread reconnects a dropped transport.
    std::atomic_bool connected{false};

    mutable std::mutex counterMutex;
    std::vector<std::unique_ptr<TBhIoCounter>> counters;

    std::mutex connectMutex; // Connect and Disconnect, one at a time
    std::mutex symbolMutex;
    TTCatValues ioSymbols;
    TTCatValues counterSymbols;
    std::shared_ptr<TTCatIODataInput> ioInputs;
    std::shared_ptr<TTCatIODataOutput> ioOutputs;
    std::shared_ptr<TTCatIODataInput> counterInputs;

    std::mutex outputsMutex; // the output images the output thread refreshes
    std::vector<std::shared_ptr<TTCatIODataOutput>> outputImages;

    TBitWaiter waiter;

    std::mutex threadMutex;
    std::condition_variable threadCv;
    bool stopThreads = false;
    std::thread runThread;
    std::thread outputThread;

    double Now() const { return IoSeconds() - startTime; }
    // Any number outside 0-100, such as -1 from GateBit, lands on the spare slot.
    TBit &Bit(int32_t bit) { return bits[size_t(bit >= 0 && bit < kTableBits ? bit : kSpareBit)]; }
    const TBit &Bit(int32_t bit) const { return bits[size_t(bit >= 0 && bit < kTableBits ? bit : kSpareBit)]; }
    TBhIoCounter &Counter(int32_t n) const
    {
        // Caller holds counterMutex. Numbers outside 1..size-1 fall back to slot 0, on which
        // MakeCounters never places a counter.
        return *counters[size_t(n > 0 && size_t(n) < counters.size() ? n : 0)];
    }

    void ResetBits();
    void ResetCounters();
    bool LoadSymbols(uint16_t port, TTCatValues *list);
    void MapBits(const TTCatValues &list, bool inputs, const std::shared_ptr<TTCatIoData> &image,
                 const std::shared_ptr<TTCatIODataOutput> &output);
    void MakeCounters();
    void Place(int n, std::unique_ptr<TBhIoCounter> counter);
    void StartThreads();
    void StopThreads();
    void Run();
    void RefreshOutputs();
    bool WaitStop(std::chrono::milliseconds period);

    bool GetBit(int32_t bit);
    void SetBit(int32_t bit, bool value);
};

// Unmaps every slot and makes it simulated again; value and inverted keep their current state.
void TBhIo::TState::ResetBits()
{
    std::unique_lock lock(mapMutex);
    for (TBit &b : bits) {
        b.name.clear();
        b.isInput = true;
        b.image.reset();
        b.output.reset();
        b.bitOffset = 0;
        b.simulated.store(1);
    }
}

void TBhIo::TState::ResetCounters()
{
    std::lock_guard lock(counterMutex);
    counters.clear();
    for (int i = 0; i < 5; ++i) {
        if (i == 2) // the clock of "Timer 1"
            counters.push_back(std::make_unique<TBhIoClock>());
        else
            counters.push_back(std::make_unique<TBhIoCounter>());
    }
}

bool TBhIo::TState::LoadSymbols(uint16_t port, TTCatValues *list)
{
    std::lock_guard lock(symbolMutex);
    list->Clear();
    TAmsAddr local;
    // A transport that cannot be opened counts as kAdsErrPortNotOpen before any read is sent.
    uint32_t rc = client->PortOpen() == 0 ? kAdsErrPortNotOpen : client->GetLocalAddress(&local);
    auto detail = [&](uint32_t code) {
        return QStringLiteral(" (task port %1: %2)")
            .arg(port)
            .arg(AdsErrorText(code, code >= 0x740 ? client->Transport().LastError() : QString()));
    };
    if (rc != 0) {
        Report(QStringLiteral("Beckhoff: Failed to get local address") + detail(rc));
        return false;
    }
    const TAmsAddr task{client->TargetNetId(), port};
    QByteArray info;
    // A short answer becomes kAdsErrBadResponse, so the two reads of info below stay within its 8
    // bytes.
    rc = client->ReadReq(task, kAdsGrpSymbolUpload, 0, 8, &info);
    if (rc == 0 && info.size() != 8)
        rc = kAdsErrBadResponse;
    if (rc != 0) {
        Report(QStringLiteral("Beckhoff: Failed to load symbol info") + detail(rc));
        return false;
    }
    const uint32_t count = qFromLittleEndian<uint32_t>(info.constData());
    const uint32_t length = qFromLittleEndian<uint32_t>(info.constData() + 4);
    if (length > kMaxSymbolTable) {
        Report(QStringLiteral("Beckhoff: Failed to load symbol table (task port %1: %2 bytes announced)")
                   .arg(port).arg(length));
        return false;
    }
    QByteArray table;
    rc = client->ReadReq(task, kAdsGrpSymbolTable, 0, length, &table);
    if (rc != 0) {
        Report(QStringLiteral("Beckhoff: Failed to load symbol table") + detail(rc));
        return false;
    }
    // A shorter table would shift every later bit onto another terminal: take none of it.
    if (table.size() != qsizetype(length)) {
        Report(QStringLiteral("Beckhoff: Failed to load symbol table (task port %1: %2 of %3 bytes received)")
                   .arg(port).arg(table.size()).arg(length));
        return false;
    }
    QString error;
    if (!ParseSymbolTable(table, count, list, &error)) {
        Report(QStringLiteral("Beckhoff: Failed to load symbol table (task port %1: %2)").arg(port).arg(error));
        return false;
    }
    // Reached only on success; PortClose does nothing, and the connection stays open either way.
    client->PortClose();
    return true;
}

void TBhIo::TState::MapBits(const TTCatValues &list, bool inputs, const std::shared_ptr<TTCatIoData> &image,
                            const std::shared_ptr<TTCatIODataOutput> &output)
{
    std::unique_lock lock(mapMutex);
    // k counts the mapped bits of this kind and picks each next slot. A symbol that falls outside
    // the table does not advance k, so once one misses, every later one misses too.
    int k = 0;
    int left = 0;
    QString firstLeft;
    for (const TTCatValue &v : list.Values()) {
        if (v.isInput != inputs || v.type != kSymBit)
            continue;
        // Inputs start at 0, outputs at kBlock: input k=25 goes to 48+1=49, output k=24 to
        // 24+48=72. Inputs fill 0-23, 48-71 and 96-100 (53 bits), outputs 24-47 and 72-95 (48
        // bits).
        const int64_t n = BitNumberOf(k, inputs ? 0 : kBlock);
        if (n >= kTableBits) {
            if (left++ == 0)
                firstLeft = v.name;
            continue;
        }
        TBit &b = bits[size_t(n)];
        b.name = v.name;
        b.isInput = inputs;
        b.image = image;
        b.output = output;
        b.bitOffset = int(v.offset);
        b.simulated.store(0);
        ++k;
    }
    (inputs ? inputBits : outputBits).store(k);
    if (left > 0)
        Report(QStringLiteral("Beckhoff: %1 %2 bits do not fit the bit table and are not used (first: %3)")
                   .arg(left).arg(inputs ? QStringLiteral("input") : QStringLiteral("output"), firstLeft));
}

// Caller holds counterMutex. Pads with plain counters up to slot n, then replaces slot n or
// appends it.
void TBhIo::TState::Place(int n, std::unique_ptr<TBhIoCounter> counter)
{
    while (counters.size() < size_t(n))
        counters.push_back(std::make_unique<TBhIoCounter>());
    if (size_t(n) < counters.size())
        counters[size_t(n)] = std::move(counter);
    else
        counters.push_back(std::move(counter));
}

// Counters take slots from 1 up, with a clock on every slot 4m+2 (2, 6, 10, …); slot 2 already
// holds the clock from ResetCounters, and later clocks are placed here. Four encoders take slots
// 1, 3, 4 and 5 and put a clock on 6; a fifth goes to 7.
void TBhIo::TState::MakeCounters()
{
    std::lock_guard lock(counterMutex);
    int n = 1;
    for (const TTCatValue &v : counterSymbols.Values()) {
        if (!v.comment.contains(QLatin1String("#Encoder")))
            continue;
        std::unique_ptr<TBhIoCounter> c;
        switch (v.type) {
        case kSymWord:
        case kSymInt16: c = std::make_unique<TBhIo16BitCounter>(v.name); break;
        case kSymDWord:
        case kSymInt32: c = std::make_unique<TBhIo32BitCounter>(v.name); break;
        case kSymDouble: c = std::make_unique<TBhIoDoubleCounter>(v.name); break;
        // Other types are skipped without taking a slot.
        default: continue;
        }
        // Attaches the counter to the counter task's input image at the symbol's start byte.
        c->SetImage(counterInputs, int(v.StartByte()));
        c->simulated = false;
        Place(n, std::move(c));
        const int next = n + 1;
        if (next % 4 == 2) {
            if (next > 2)
                Place(next, std::make_unique<TBhIoClock>());
            n = next + 1;
        } else {
            n = next;
        }
    }
}

bool TBhIo::TState::WaitStop(std::chrono::milliseconds period)
{
    std::unique_lock lock(threadMutex);
    // Returns true once stopThreads is set; the period is also each thread's loop interval, and
    // the notify in StopThreads ends the wait early.
    return threadCv.wait_for(lock, period, [this] { return stopThreads; });
}

void TBhIo::TState::Run()
{
    using Clock = std::chrono::steady_clock;
    bool lost = false;
    Clock::time_point lastTry{};
    // Loops about every millisecond until StopThreads. It retries a dropped transport at most once
    // per reconnectMs, reports a loss only once per outage, pulses the waiter when the input image
    // has changed and updates the counters every 101st round.
    for (unsigned round = 1;; ++round) {
        // Reconnecting here reopens only the transport; the images and bit mapping made by Connect
        // stay in use.
        TAdsTransport &transport = client->Transport();
        if (!transport.IsConnected()) {
            if (!lost) {
                lost = true;
                Report(QStringLiteral("Beckhoff: ADS connection lost: ") + transport.LastError());
            }
            if (Clock::now() - lastTry >= std::chrono::milliseconds(config.reconnectMs)) {
                lastTry = Clock::now();
                if (transport.Connect(nullptr)) {
                    lost = false;
                    Report(QStringLiteral("Beckhoff: ADS connection to %1:%2 made again").arg(config.host).arg(config.port));
                }
            }
        }
        if (ioInputs && ioInputs->HasChanged())
            waiter.Pulse();
        if (round % 101 == 0) {
            std::lock_guard lock(counterMutex);
            for (auto &c : counters)
                c->UpdateLocked(connected.load());
        }
        if (WaitStop(std::chrono::milliseconds(1)))
            return;
    }
}

// Calls Update on every registered output image, then waits outputRefreshMs, or 10 ms while none
// is registered.
void TBhIo::TState::RefreshOutputs()
{
    for (;;) {
        bool any;
        {
            std::lock_guard lock(outputsMutex);
            any = !outputImages.empty();
            for (auto &image : outputImages)
                image->Update();
        }
        if (WaitStop(std::chrono::milliseconds(any ? config.outputRefreshMs : 10)))
            return;
    }
}

// stopThreads is cleared first, so a stop left over from an earlier Disconnect does not end the
// new threads at once.
void TBhIo::TState::StartThreads()
{
    {
        std::lock_guard lock(threadMutex);
        stopThreads = false;
    }
    runThread = std::thread([this] { Run(); });
    outputThread = std::thread([this] { RefreshOutputs(); });
}

void TBhIo::TState::StopThreads()
{
    {
        std::lock_guard lock(threadMutex);
        stopThreads = true;
    }
    threadCv.notify_all();
    if (runThread.joinable())
        runThread.join();
    if (outputThread.joinable())
        outputThread.join();
}

// While connected, a mapped and unsimulated bit is read from its image and the level cached;
// otherwise the cached value is used. The result is value XOR inverted.
bool TBhIo::TState::GetBit(int32_t bit)
{
    TBit &b = Bit(bit);
    std::shared_lock lock(mapMutex);
    if (!b.simulated.load() && connected.load() && b.image)
        b.value.store(b.image->GetBitAt(b.bitOffset) ? 1 : 0);
    return (b.value.load() ^ b.inverted.load()) != 0;
}

void TBhIo::TState::SetBit(int32_t bit, bool on)
{
    TBit &b = Bit(bit);
    // The level is stored pre-inverted: with inverted set, SetBit(true) stores 0 and GetBit
    // returns 0^1 = 1, the level that was set.
    const uint8_t value = uint8_t(on ^ (b.inverted.load() != 0));
    {
        std::shared_lock lock(mapMutex);
        // Only mapped output bits reach an image; inputs and simulated bits change only the cached
        // value.
        if (!b.isInput && !b.simulated.load() && connected.load() && b.output)
            b.output->SetBitAt(b.bitOffset, value != 0);
    }
    waiter.Change([&] { b.value.store(value); });
}

// ---------------------------------------------------------------------------------------------

TBhIo::TBhIo(const TBhIoConfig &config, std::unique_ptr<TAdsTransport> transport)
    : d(std::make_unique<TState>())
{
    BhIoError(); // registered before anything can fail
    d->config = config;
    // Without a given transport, a TCP one to config.host and config.port is made.
    if (!transport)
        transport = std::make_unique<TAdsTcpTransport>(config.host, config.port, config.connectTimeoutMs);
    d->client = std::make_unique<TAdsClient>(std::move(transport), config.ads);
    d->startTime = IoSeconds();
    d->ResetBits();
    d->ResetCounters();
}

TBhIo::~TBhIo() { Disconnect(); }

TBhIo &TBhIo::Create(const TBhIoConfig &config, std::unique_ptr<TAdsTransport> transport)
{
    // Any previous instance is deleted first, which disconnects it, so at most one back end
    // exists.
    Destroy();
    auto *io = new TBhIo(config, std::move(transport));
    instance.store(io);
    return *io;
}

TBhIo *TBhIo::Instance() { return instance.load(); }

void TBhIo::Destroy() { delete instance.exchange(nullptr); }

const TBhIoConfig &TBhIo::Config() const { return d->config; }

bool TBhIo::Connected() const { return d->connected.load(); }

bool TBhIo::Connect()
{
    std::lock_guard connecting(d->connectMutex);
    // A second Connect while connected returns true without reloading anything.
    if (d->connected.load())
        return true;
    TAdsTransport &transport = d->client->Transport();
    QString error;
    if (!transport.IsConnected() && !transport.Connect(&error)) {
        Report(QStringLiteral("Beckhoff: No ADS connection: ") + error);
        return false;
    }
    // From here on Connect returns true even when symbols or images fail; such failures are only
    // reported and leave the affected bits simulated.
    d->connected.store(true);
    const TAmsNetId target = d->client->TargetNetId();

    if (d->LoadSymbols(d->config.ioTaskPort, &d->ioSymbols)) {
        const TAmsAddr task{target, d->config.ioTaskPort};
        auto inputs = std::make_shared<TTCatIODataInput>(d->client.get(), task, d->ioSymbols.InputSize(), Report);
        if (inputs->Obtain()) {
            d->ioInputs = inputs;
            // Input bits get no output image, so SetBit never writes them.
            d->MapBits(d->ioSymbols, true, inputs, nullptr);
        } else {
            Report(QStringLiteral("Beckhoff: Failed to get the input image of task %1").arg(task.port));
        }
        auto outputs = std::make_shared<TTCatIODataOutput>(d->client.get(), task, d->ioSymbols.OutputSize(), Report);
        if (outputs->Obtain()) {
            d->ioOutputs = outputs;
            // Output bits read from and write to the same image, which is also registered for the
            // output thread.
            d->MapBits(d->ioSymbols, false, outputs, outputs);
            std::lock_guard lock(d->outputsMutex);
            d->outputImages.push_back(outputs);
        } else {
            Report(QStringLiteral("Beckhoff: Failed to get the output image of task %1").arg(task.port));
        }
    }

    const TAmsAddr counterTask{target, d->config.counterTaskPort};
    bool counters = d->LoadSymbols(counterTask.port, &d->counterSymbols);
    if (counters) {
        d->counterInputs = std::make_shared<TTCatIODataInput>(d->client.get(), counterTask,
                                                              d->counterSymbols.InputSize(), Report);
        // Counters are built only when both the table and the input image were obtained.
        counters = d->counterInputs->Obtain();
    }
    if (counters)
        d->MakeCounters();
    else
        Report(QStringLiteral("Beckhoff: Failed connect counters task"));

    // Threads start last, once images and counters exist.
    d->StartThreads();
    return true;
}

void TBhIo::Disconnect()
{
    std::lock_guard connecting(d->connectMutex);
    // When not connected nothing is done, including closing the transport.
    if (!d->connected.load())
        return;
    // Threads stop first, so neither touches an image or counter while these are dropped below.
    d->StopThreads();
    d->connected.store(false);
    {
        std::lock_guard lock(d->outputsMutex);
        d->outputImages.clear();
    }
    d->ResetBits();
    // Counts go back to one block each, their defaults.
    d->inputBits.store(kBlock);
    d->outputBits.store(kBlock);
    {
        std::lock_guard lock(d->counterMutex);
        for (auto &c : d->counters)
            c->DropImage();
    }
    d->ioInputs.reset();
    d->ioOutputs.reset();
    d->counterInputs.reset();
    {
        std::lock_guard lock(d->symbolMutex);
        d->ioSymbols.Clear();
        d->counterSymbols.Clear();
    }
    // The transport is closed last, after everything that used it has been dropped.
    d->client->Transport().Close();
}

TBhIo::TBitInfo TBhIo::BitInfo(int32_t bit) const
{
    const TState::TBit &b = d->Bit(bit);
    std::shared_lock lock(d->mapMutex);
    // Copies the slot under the shared lock, so name and image belong to one mapping.
    return TBitInfo{b.name, b.isInput, b.simulated.load() != 0, b.image != nullptr, b.bitOffset};
}

int TBhIo::InputBitCount() const { return d->inputBits.load(); }
int TBhIo::OutputBitCount() const { return d->outputBits.load(); }

int TBhIo::CounterListSize() const
{
    std::lock_guard lock(d->counterMutex);
    return int(d->counters.size());
}

QString TBhIo::CounterKind(int32_t counter) const
{
    std::lock_guard lock(d->counterMutex);
    return d->Counter(counter).Kind();
}

QString TBhIo::CounterName(int32_t counter) const
{
    std::lock_guard lock(d->counterMutex);
    return d->Counter(counter).name;
}

// --- the driver table ------------------------------------------------------------------------

// The entries reach the state of the process's back end; the table is installed only while
// that back end exists.
static TBhIo::TState *BhState()
{
    TBhIo *io = TBhIo::Instance();
    Q_ASSERT(io);
    return &io->State();
}
#define BH (*BhState())

namespace {

// Runs f on counter n under counterMutex, passing the connection state and the seconds since
// construction, the inputs every counter entry needs.
template <typename F> auto Counter(int32_t n, F f)
{
    TBhIo::TState &s = BH;
    std::lock_guard lock(s.counterMutex);
    return f(s.Counter(n), s.connected.load(), s.Now());
}

double ReadCounter(int32_t c)
{
    return Counter(c, [](TBhIoCounter &k, bool on, double now) { return k.GetValue(on, now); });
}

double ReadCntSpeed(int32_t c)
{
    return Counter(c, [](TBhIoCounter &k, bool on, double now) { return k.GetSpeed(on, now); });
}

void SetCounter(int32_t c, double value)
{
    Counter(c, [value](TBhIoCounter &k, bool on, double now) { k.SetValue(value, on, now); return 0; });
}

TIoResult SetCounterDirectionInverse(int32_t c, TIoBool inverse)
{
    // Returns whether the direction was inverted before the call.
    return Counter(c, [inverse](TBhIoCounter &k, bool, double) {
        const bool was = k.direction < 0;
        k.direction = inverse ? -1 : 1;
        return TIoResult(was ? 1 : 0);
    });
}

void SetCounterMultiplier(int32_t c, double m)
{
    Counter(c, [m](TBhIoCounter &k, bool, double) { k.SetMultiplier(m); return 0; });
}

void SetCntSpeedMultiplier(int32_t c, double m)
{
    Counter(c, [m](TBhIoCounter &k, bool, double) { k.speedMultiplier = m; return 0; });
}

void SetCntSpeed(int32_t c, double v)
{
    Counter(c, [v](TBhIoCounter &k, bool on, double now) {
        // The speed is set only for simulated counters or while disconnected; otherwise the call
        // has no effect.
        if (k.simulated || !on) {
            k.GetValue(on, now); // the old speed counts up to now
            k.SetSpeed(v);
        }
        return 0;
    });
}

TIoResult SetCounterSimulated(int32_t c, TIoBool simulated)
{
    return Counter(c, [simulated](TBhIoCounter &k, bool on, double now) {
        // While disconnected nothing changes and 1 is returned.
        if (!on)
            return TIoResult(1);
        const bool was = k.simulated;
        k.GetValue(on, now); // the count so far, before the source changes
        k.SetSimulated(simulated != 0);
        return TIoResult(was ? 1 : 0);
    });
}

TIoResult IsCounterSimulated(int32_t c)
{
    return Counter(c, [](TBhIoCounter &k, bool on, double) {
        // A disconnected counter is made simulated as a side effect of the query.
        if (!on)
            k.SetSimulated(true);
        return TIoResult(k.simulated ? 1 : 0);
    });
}

int32_t GetCounterSimulatedDir(int32_t) { return 0; }
TIoResult EnableCounter(int32_t, TIoBool) { return 1; }
TIoResult IsCardOK() { return BH.connected.load() ? 1 : 0; }
TIoResult EnableIO(TIoBool) { return 1; }

void SetBit(int32_t bit, TIoBool value) { BH.SetBit(bit, value != 0); }
TIoResult GetBit(int32_t bit) { return BH.GetBit(bit) ? 1 : 0; }

void SetBitInverted(int32_t bit, TIoBool inverted)
{
    TBhIo::TState &s = BH;
    auto &b = s.Bit(bit);
    // Goes through waiter.Change like SetBit, since inverting changes the level GetBit returns.
    s.waiter.Change([&] { b.inverted.store(inverted != 0 ? 1 : 0); });
}

TIoResult GetBitInverted(int32_t bit) { return BH.Bit(bit).inverted.load(); }

int32_t GateBit(int32_t gate, int i)
{
    // Gate g covers bits 8g to 8g+7: gate 3, i 5 is bit 29; gate 13, i 0 is 104, outside the
    // table, so -1 and the spare slot.
    const int64_t n = int64_t(gate) * 8 + i;
    return n >= 0 && n < kTableBits ? int32_t(n) : -1; // -1: the spare bit
}

// Gates are built from the bits, whatever the gate number: every bit has its own place.
void SetGate(int32_t gate, uint8_t value)
{
    // Bit i of value goes to bit i of the gate, each through SetBit with its own inversion and
    // mapping.
    for (int i = 0; i < 8; ++i)
        BH.SetBit(GateBit(gate, i), (value >> i) & 1);
}

int32_t GetGate(int32_t gate)
{
    int32_t byte = 0;
    for (int i = 0; i < 8; ++i)
        if (BH.GetBit(GateBit(gate, i)))
            byte |= 1 << i;
    return byte;
}

void SetBitSimulated(int32_t bit, TIoBool simulated)
{
    TBhIo::TState &s = BH;
    auto &b = s.Bit(bit);
    std::shared_lock lock(s.mapMutex);
    // Simulation can be switched only for mapped bits while connected; other calls are ignored.
    if (s.connected.load() && b.image)
        b.simulated.store(simulated != 0 ? 1 : 0);
}

TIoResult GetBitSimulated(int32_t bit)
{
    TBhIo::TState &s = BH;
    auto &b = s.Bit(bit);
    // While disconnected, every queried bit is forced back to simulated.
    if (!s.connected.load())
        b.simulated.store(1);
    return b.simulated.load();
}

int32_t LoadQ4xIoCardChips(int32_t, int32_t, int32_t) { return -1; }
TIoResult PossibleBitHWIRQ(int32_t) { return 0; }
TIoResult SetBitHWIRQ(int32_t, TIoBool) { return 0; }
TIoResult GetBitHWIRQ(int32_t) { return 0; }
void SetBitInputDFilter(int32_t, int32_t) {}
int32_t GetBitInputDFilter(int32_t) { return 1; }

int32_t WaitBitConditionOn(int32_t bit, int32_t timeoutMs, TIoEventHandle extra)
{
    TBhIo::TState &s = BH;
    // The predicate rereads the bit through GetBit, so inversion and the live image both count.
    return s.waiter.Wait([&s, bit] { return s.GetBit(bit); }, true, timeoutMs, extra);
}

int32_t WaitBitConditionOff(int32_t bit, int32_t timeoutMs, TIoEventHandle extra)
{
    TBhIo::TState &s = BH;
    return s.waiter.Wait([&s, bit] { return s.GetBit(bit); }, false, timeoutMs, extra);
}

void SendStopEvent() { BH.waiter.Stop(); }
int32_t GetModuleCount() { return 1; }
// CreateDriver and DeleteDriver run the back end's Connect and Disconnect; their number arguments
// are ignored.
TIoResult CreateDriver(int32_t, int32_t) { return TBhIo::Instance()->Connect() ? 1 : 0; }
void DeleteDriver() { TBhIo::Instance()->Disconnect(); }

int32_t GetCountOfBits()
{
    const TBhIo::TState &s = BH;
    // Each kind rounds up to whole 24-bit blocks: 30 inputs and 10 outputs give (2 + 1) * 24 = 72;
    // before any mapping the result is 48.
    return ((s.inputBits.load() + kBlock - 1) / kBlock + (s.outputBits.load() + kBlock - 1) / kBlock) * kBlock;
}

int32_t GetCountOfBitsOnCard(int32_t) { return 48; }
// Cards of 48 bits, rounded up: 72 bits give 2.
int32_t GetCountOfCards() { return (GetCountOfBits() + 47) / 48; }

int32_t GetCountOfFysCounters()
{
    TBhIo::TState &s = BH;
    std::lock_guard lock(s.counterMutex);
    // Slot 0, the fallback counter, is not counted.
    return int32_t(s.counters.size()) - 1;
}

// All counters belong to card 0 or a negative card number; other cards have none.
int32_t GetCountOfFysCountersOnCard(int32_t card) { return card <= 0 ? GetCountOfFysCounters() : 0; }

QString BitLinkName(int32_t bit)
{
    TBhIo::TState &s = BH;
    std::shared_lock lock(s.mapMutex);
    // Unmapped bits, including any out-of-range number, give an empty name.
    return s.Bit(bit).name;
}

} // namespace


// Aggregate initialisation is positional, so the entries must stay in the order of TIoDriver's
// fields.
TIoDriver TBhIo::Driver()
{
    return TIoDriver{
        ReadCounter, ReadCntSpeed, SetCounter, SetCounter /* at index */,
        SetCounterDirectionInverse, SetCounterMultiplier, SetCntSpeedMultiplier, SetCntSpeed,
        SetCounterSimulated, IsCounterSimulated, GetCounterSimulatedDir, EnableCounter, IsCardOK,
        EnableIO, SetBit, GetBit, SetBitInverted, GetBitInverted, SetGate, GetGate,
        SetBitSimulated, GetBitSimulated, LoadQ4xIoCardChips, PossibleBitHWIRQ, SetBitHWIRQ,
        GetBitHWIRQ, SetBitInputDFilter, GetBitInputDFilter, WaitBitConditionOn,
        WaitBitConditionOff, SendStopEvent, GetModuleCount, CreateDriver, DeleteDriver,
        GetCountOfBits, GetCountOfBitsOnCard, GetCountOfCards, GetCountOfFysCounters,
        GetCountOfFysCountersOnCard, BitLinkName};
}
