/*
 * Implements a Modbus RTU master on a serial line and gives one slave address a simple register
 * interface over it. Requests are built big-endian with a low-byte-first CRC-16 appended. A pacing
 * object waits between frames, and a FIFO re-entrant lock gives one thread at a time the line. A
 * slave call (TModBusSlave) goes to the line's ReadReg or WriteReg, which builds the request and
 * calls Transaction. Transaction takes the lock, runs RunTries (pace, write, reset the watchdog,
 * read, pace), then checks the reply in a fixed order and logs it. A simulated slave never reaches
 * the line.
 */
#include "drives/modbus.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "io/iodriver.h"

TCommError *ModbusErrorType()
{
    // Registered once, on first use, through a static local; the constructor calls both functions
    // so the types exist before any traffic.
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("me"), QStringLiteral("Modbus error"), false, false, true);
        return t;
    }();
    return type;
}

TCommError *ModbusDebugType()
{
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("md"), QStringLiteral("Modbus debug"), false, false, false);
        return t;
    }();
    return type;
}

namespace {

bool DebugOn()
{
    TCommError *t = ModbusDebugType();
    return t && t->Active();
}

void LogDebug(const QString &text)
{
    if (DebugOn())
        AddError(ModbusDebugType(), text);
}

void LogError(const QString &text)
{
    TCommError *t = ModbusErrorType();
    if (t && t->Active())
        AddError(t, text);
}

// Big-endian, as register numbers and values travel in the frame.
void Put16(QByteArray &frame, quint16 v)
{
    frame.append(char(v >> 8));
    frame.append(char(v & 0xFF));
}

// Needs at + 1 < reply.size().
quint16 Get16(const QByteArray &reply, int at) { return quint16((quint8(reply[at]) << 8) | quint8(reply[at + 1])); }

} // namespace

// CRC-16 as used by Modbus: start 0xFFFF, reflected polynomial 0xA001. Run over a frame followed
// by its own CRC, it yields 0, and the reply checks below rely on that.
quint16 ModbusCrc16(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

QByteArray WithCrc(const QByteArray &frame)
{
    const quint16 crc = ModbusCrc16(frame);
    QByteArray out = frame;
    // Unlike register values, the CRC goes low byte first.
    out.append(char(crc & 0xFF));
    out.append(char(crc >> 8));
    return out;
}

QString ModbusExceptionText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Illegal function");
    case 2: return QStringLiteral("Illegal data address");
    case 33: return QStringLiteral("Illegal value");
    case 34: return QStringLiteral("Can not change during run");
    default: return QStringLiteral("Unknown");
    }
}

QString ModbusFunctionName(int function)
{
    if (function == 3)
        return QStringLiteral("Read register");
    if (function == 16)
        return QStringLiteral("Write register");
    // Functions other than 3 and 16 are shown as their number.
    return QString::number(function);
}

// --- pacing ------------------------------------------------------------------------------

TPadBeforeByTime::TPadBeforeByTime()
    : clock_([] { return ClockValue(); }),
      sleep_([](double s) {
          // The system's sleep overshoots by a fraction of a millisecond: it sleeps up to
          // 0.3 ms short and the rest is waited out by yielding.
          const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(s);
          if (s > 0.0003)
              std::this_thread::sleep_for(std::chrono::duration<double>(s - 0.0003));
          while (std::chrono::steady_clock::now() < until)
              std::this_thread::yield();
      }),
      minDt_(std::nan("")), minDtSame_(std::nan(""))
{
}

void TPadBeforeByTime::Before(int slave)
{
    // The gap is minDt, or 0.01 s when unset. The same-slave gap replaces it when set,
    // non-negative and the slave matches the last one. For example, a gap of 0.01 with 0.004 s
    // elapsed sleeps 0.006 s.
    double gap = minDt_.load();
    if (std::isnan(gap))
        gap = 0.01;
    const double same = minDtSame_.load();
    if (!std::isnan(same) && slave == lastSlave_ && same >= 0)
        gap = same;
    gap_ = gap;
    if (gap <= 1e-9)
        return;
    lastCheck_ = clock_();
    const double elapsed = lastCheck_ - lastEnd_;
    // More than 3 s since the last frame, or a clock that went backwards, means no wait.
    if (elapsed > 3.0 || elapsed < 0)
        return;
    if (elapsed < gap)
        sleep_(gap - elapsed);
}

void TPadBeforeByTime::After(int slave)
{
    // Records when and to whom the last frame ended, for the next Before.
    lastEnd_ = clock_();
    lastSlave_ = slave;
}

QString TPadBeforeByTime::Text() const
{
    return QString::number(lastCheck_, 'f', 4) + QLatin1Char(' ') + QString::number(lastEnd_, 'f', 4);
}

// --- the line lock -------------------------------------------------------------------------

void TLineLock::lock()
{
    // Ticket lock: waiters are served in the order they arrived, and the owning thread may
    // re-enter, which only raises depth_.
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return;
    }
    const unsigned long ticket = next_++;
    turn_.wait(lock, [&] { return serving_ == ticket; });
    owner_ = me;
    depth_ = 1;
}

void TLineLock::unlock()
{
    {
        std::lock_guard lock(mutex_);
        // Only the outermost unlock releases the lock. Advancing serving_ and waking every waiter
        // lets only the holder of the next ticket go on.
        if (--depth_ > 0)
            return;
        owner_ = std::thread::id();
        ++serving_;
    }
    turn_.notify_all();
}

bool TLineLock::try_lock()
{
    const std::thread::id me = std::this_thread::get_id();
    std::lock_guard lock(mutex_);
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return true;
    }
    // Fails if the lock is held or anyone is queued, so try_lock never jumps the queue.
    if (depth_ > 0 || next_ != serving_)
        return false;
    ++next_;
    owner_ = me;
    depth_ = 1;
    return true;
}

int TLineLock::Waiting()
{
    std::lock_guard lock(mutex_);
    // Tickets issued but not served, minus the holder. For example, next 5, serving 3 and held
    // gives 1 waiting.
    return int(next_ - serving_) - (depth_ > 0 ? 1 : 0);
}

// --- the master ----------------------------------------------------------------------------

TModbus::TModbus(std::unique_ptr<TPadBefore> pacing) : pacing_(pacing ? std::move(pacing) : std::make_unique<TPadBefore>())
{
    // Registers both error types before the first transaction can log.
    ModbusErrorType();
    ModbusDebugType();
}

TModbus::~TModbus() = default;

void TModbus::SetNext(int inverter)
{
    if (TWatchDogS *w = watchDog_.load())
        w->SetNext(inverter);
}

bool TModbus::RunTries(int slave, const QByteArray &request, int expected, QByteArray &reply)
{
    const double resends = resends_.load();
    // A negative resend count means a single try; 2 means 3 tries.
    const int tries = 1 + (resends >= 0 ? int(resends) : 0);
    const QByteArray frame = WithCrc(request);
    const char function = request[1];
    bool done = false;
    lastTries_ = 0;
    for (int t = 0; t < tries && !done; ++t) {
        ++lastTries_;
        pacing_->Before(slave);
        reply.clear();
        // A failed write still uses up a try and still ends the pacing interval.
        if (!com_.Write(frame)) {
            pacing_->After(slave);
            continue;
        }
        if (TWatchDogS *w = watchDog_.load())
            w->Reset();
        bool found = false;
        // found tells whether the slave's address byte arrived.
        reply = com_.ReadUntil(QByteArray(1, char(slave)), &found);
        if (found) {
            const QByteArray fn = com_.Read(1);
            if (fn.size() == 1 && fn[0] == function) {
                reply += fn;
                // Reads the rest after the address and function bytes. For ReadReg, expected 7 is
                // address, function, count, 2 data and 2 CRC.
                reply += com_.Read(expected - 2);
                done = reply.size() == expected;
            } else if (fn.size() == 1 && (quint8(fn[0]) & 0x80) && (fn[0] & 0x7F) == function) {
                reply += fn;
                // An exception reply is function | 0x80, a code and 2 CRC bytes, 5 bytes in all.
                reply += com_.Read(3);
                done = true; // answered: an exception is not sent again
            } else {
                // Any other function byte fails this try, and the request is sent again.
                reply += fn;
            }
        } else if (reply.size() >= expected && reply[0] != char(slave) &&
                   ModbusCrc16(reply.left(expected)) == 0 && reply[1] == function) {
            // A whole, sound frame from another address: kept, so that the check names it.
            reply = reply.left(expected);
            done = true;
        }
        pacing_->After(slave);
    }
    return done;
}

bool TModbus::Transaction(int slave, const QByteArray &request, int expected, QByteArray &reply, QString &error,
                          quint16 v1, quint16 v2)
{
    std::lock_guard lock(lock_);
    // nesting_ is kept within 0..2.
    nesting_ = std::min(nesting_ + 1, 2);
    const int function = quint8(request[1]);
    const int reg = Get16(request, 2);
    // The result is not used; the reply itself is checked below.
    RunTries(slave, request, expected, reply);
    nesting_ = std::max(nesting_ - 1, 0);

    error.clear();
    // Exceptions are checked first: a 5-byte frame with a sound CRC gives the code's text,
    // otherwise a CRC error.
    if (reply.size() >= 2 && (quint8(reply[1]) & 0x80)) {
        if (reply.size() >= 5 && ModbusCrc16(reply.left(5)) == 0) {
            const int code = quint8(reply[2]);
            error = ModbusExceptionText(code);
            LogError(QStringLiteral("Slave %1 function %2 (%3) exception %4: %5 values %6 %7")
                         .arg(slave)
                         .arg(function)
                         .arg(ModbusFunctionName(function))
                         .arg(code)
                         .arg(error)
                         .arg(v1)
                         .arg(v2));
        } else {
            error = QStringLiteral("Modbus answ crc error");
        }
    } else if (reply.size() != expected) {
        error = QStringLiteral("Modbus len error");
        LogError(QStringLiteral("Did not get %1 bytes got only: %2").arg(expected).arg(HexBytes(reply)));
    } else if (ModbusCrc16(reply) != 0) {
        error = QStringLiteral("Modbus crc error");
        LogError(QStringLiteral("CRC error! : %1").arg(ModbusCrc16(reply), 4, 16, QLatin1Char('0')));
    } else if (quint8(reply[0]) != quint8(slave)) {
        error = QStringLiteral("Modbus wrong slave");
        LogError(QStringLiteral("wrong slave answer: %1").arg(quint8(reply[0])));
    }
    // The line is built only when its type is switched on.
    TCommError *type = error.isEmpty() ? ModbusDebugType() : ModbusErrorType();
    if (type && type->Active())
        AddError(type, QStringLiteral("Modbus: %1 %2[%3] %4 : %5")
                           .arg(slave)
                           .arg(ModbusFunctionName(function))
                           .arg(reg)
                           .arg(error)
                           .arg(HexBytes(reply)));
    // Success means none of the checks set an error.
    return error.isEmpty();
}

namespace {

// The head of a request: slave, function, first register, register count; a write adds the
// byte count and the values.
QByteArray RequestHead(int slave, quint8 function, int reg, int count)
{
    QByteArray req;
    req.append(char(slave));
    req.append(char(function));
    Put16(req, quint16(reg));
    Put16(req, quint16(count));
    // A write adds the byte count, two per register: count 2 gives 4.
    if (function == 0x10)
        req.append(char(2 * count));
    return req;
}

} // namespace

bool TModbus::WriteReg(int slave, int reg, quint16 v, QString &error)
{
    QByteArray req = RequestHead(slave, 0x10, reg, 1);
    Put16(req, v);
    if (DebugOn())
        LogDebug(QStringLiteral("SetReg: %1 [%2] %3").arg(slave).arg(reg).arg(v));
    QByteArray reply;
    // A write reply is 8 bytes: address, function, register, count and CRC.
    return Transaction(slave, req, 8, reply, error, v, 0);
}

bool TModbus::WriteReg2(int slave, int reg, quint16 v1, quint16 v2, QString &error)
{
    QByteArray req = RequestHead(slave, 0x10, reg, 2);
    Put16(req, v1);
    Put16(req, v2);
    if (DebugOn())
        LogDebug(QStringLiteral("SetReg2: %1 [%2] %3 %4").arg(slave).arg(reg).arg(v1).arg(v2));
    QByteArray reply;
    return Transaction(slave, req, 8, reply, error, v1, v2);
}

bool TModbus::ReadReg(int slave, int reg, quint16 &v, QString &error)
{
    const QByteArray req = RequestHead(slave, 0x03, reg, 1);
    QByteArray reply;
    // The reply must carry a byte count of 2. On failure, v is 0.
    const bool ok = Transaction(slave, req, 7, reply, error, 0, 0) && quint8(reply[2]) == 2;
    v = ok ? Get16(reply, 3) : 0;
    if (DebugOn())
        LogDebug(QStringLiteral("ReadReg: %1 [%2] %3").arg(slave).arg(reg).arg(v));
    return ok;
}

bool TModbus::ReadReg2(int slave, int reg, quint16 &v1, quint16 &v2, QString &error)
{
    const QByteArray req = RequestHead(slave, 0x03, reg, 2);
    QByteArray reply;
    // A byte count of 4, with the values at offsets 3 and 5.
    const bool ok = Transaction(slave, req, 9, reply, error, 0, 0) && quint8(reply[2]) == 4;
    v1 = ok ? Get16(reply, 3) : 0;
    v2 = ok ? Get16(reply, 5) : 0;
    if (DebugOn())
        LogDebug(QStringLiteral("ReadReg2: %1 [%2] %3 %4").arg(slave).arg(reg).arg(v1).arg(v2));
    return ok;
}

// --- a slave on a line -------------------------------------------------------------------

QString TModBusSlave::ErrorText() const
{
    // error_ is guarded by its own mutex, apart from the line lock.
    std::lock_guard lock(errorMutex_);
    return error_;
}

void TModBusSlave::SetErrorText(const QString &text)
{
    std::lock_guard lock(errorMutex_);
    error_ = text;
}

bool TModBusSlave::WriteReg(int reg, quint16 v)
{
    TModbus *line = Line();
    // A simulated write returns false without touching the line or the error text.
    if (Simulated() || !line)
        return false;
    QString error;
    const bool ok = line->WriteReg(Slave(), reg, v, error);
    SetErrorText(error);
    return ok;
}

bool TModBusSlave::WriteReg2(int reg, quint16 v1, quint16 v2)
{
    TModbus *line = Line();
    if (Simulated() || !line)
        return false;
    QString error;
    const bool ok = line->WriteReg2(Slave(), reg, v1, v2, error);
    SetErrorText(error);
    return ok;
}

bool TModBusSlave::ReadReg(int reg, quint16 &v)
{
    // A simulated read succeeds and leaves v unchanged.
    if (Simulated())
        return true;
    TModbus *line = Line();
    if (!line)
        return false;
    QString error;
    const bool ok = line->ReadReg(Slave(), reg, v, error);
    SetErrorText(error);
    return ok;
}

bool TModBusSlave::ReadReg2(int reg, quint16 &v1, quint16 &v2)
{
    if (Simulated())
        return true;
    TModbus *line = Line();
    if (!line)
        return false;
    QString error;
    const bool ok = line->ReadReg2(Slave(), reg, v1, v2, error);
    SetErrorText(error);
    return ok;
}

bool TModBusSlave::IsUsable() const
{
    TModbus *line = Line();
    // Usable needs a line, an open port or simulation, an address of 0 or more, and the slave
    // enabled.
    return line && (Simulated() || line->IsOpen()) && Slave() >= 0 && Enabled();
}
