/*
 * Drives an RS-485 line through a POSIX terminal device. Open picks the device (the explicit one,
 * else the settings mapping), locks it and applies raw line settings. Write and Read then move
 * bytes with non-blocking I/O and poll waits bounded by deadlines taken from the settings.
 * Settings and device names sit behind a mutex. The descriptor and the writing, reading and
 * timed-out flags are atomics, so Close, InCount and the busy checks work from any thread.
 */
#include "drives/com485.h"

#include <QCoreApplication>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "settings/inireadorder.h"
#include "toolkit/prompt.h"

namespace {

TCommError *CommErrorType()
{
    // The function-local static registers the type once, on the first call, even when several
    // threads call at once.
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("ce"), QStringLiteral("Communication error"), false, false, true);
        return t;
    }();
    return type;
}

TCommError *CommDebugType()
{
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("cd"), QStringLiteral("Communication debug"), false, false, false);
        return t;
    }();
    return type;
}

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline already passed gives 0, so callers can test for it and poll is never handed a
    // negative (endless) wait.
    return left < 0 ? 0 : int(left);
}

struct BaudEntry
{
    int baud;
    speed_t code;
};

constexpr BaudEntry kBauds[] = {
    {110, B110},     {300, B300},     {600, B600},     {1200, B1200},     {2400, B2400},
    {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},   {57600, B57600},
    {115200, B115200},
};

// The standard rate nearest to `baud` (the settings window allows any number up to 115200).
const BaudEntry &NearestBaud(int baud)
{
    // Only a strictly nearer entry replaces the best, so ties keep the lower rate: 14400 is 4800
    // away from both 9600 and 19200 and gives 9600.
    const BaudEntry *best = &kBauds[0];
    for (const BaudEntry &e : kBauds)
        if (std::abs(e.baud - baud) < std::abs(best->baud - baud))
            best = &e;
    return *best;
}

bool OnGuiThread()
{
    // Without an application object this is false, so no dialog is shown.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Raises the calling thread to the highest real-time priority for the frame's duration.
// Without the right to do so the thread keeps its priority: the frame goes out all the same.
class TTimeCriticalScope
{
public:
    explicit TTimeCriticalScope(bool on)
    {
        if (!on)
            return;
        // The current policy and priority are saved first so the destructor can restore them; if
        // that fails nothing is raised.
        if (pthread_getschedparam(pthread_self(), &policy_, &param_) != 0)
            return;
        sched_param p{};
        p.sched_priority = sched_get_priority_max(SCHED_FIFO);
        // Without the right to use SCHED_FIFO this fails, raised_ stays false and the destructor
        // leaves the thread alone.
        raised_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
    }
    ~TTimeCriticalScope()
    {
        if (raised_)
            pthread_setschedparam(pthread_self(), policy_, &param_);
    }

private:
    int policy_ = SCHED_OTHER;
    sched_param param_{};
    bool raised_ = false;
};

} // namespace

QString HexBytes(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size() * 3);
    for (int i = 0; i < bytes.size(); ++i) {
        if (i)
            out += QLatin1Char(' ');
        // The cast to quint8 keeps bytes above 0x7F from printing as negative values; 0xFF gives
        // "FF".
        out += QStringLiteral("%1").arg(quint8(bytes[i]), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

int StopBitsFromText(const QString &text)
{
    const QString t = text.trimmed();
    // Anything besides "1.5" and "2", including "1", gives 0, one stop bit.
    if (t == QLatin1String("1.5"))
        return 1;
    if (t == QLatin1String("2"))
        return 2;
    return 0;
}

int ParityFromText(const QString &text)
{
    static const char *names[] = {"None", "Odd", "Even", "Mark", "Space"};
    // The index order matches the parity codes in ApplyLineSettings: 1 odd, 2 even, 3 mark, 4
    // space.
    for (int i = 0; i < 5; ++i)
        if (text.trimmed().compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

QString StopBitsText(int stopBits)
{
    return stopBits == 1 ? QStringLiteral("1.5") : stopBits == 2 ? QStringLiteral("2") : QStringLiteral("1");
}

QString ParityText(int parity)
{
    static const char *names[] = {"None", "Odd", "Even", "Mark", "Space"};
    // Codes outside 0..4 show as "None".
    return QLatin1String(names[(parity >= 0 && parity <= 4) ? parity : 0]);
}

QString ComDevicePath(int port)
{
    // Port numbers count from 1: COM1 is /dev/ttyS0.
    const QString def = QStringLiteral("/dev/ttyS") + QString::number(port - 1);
    // The mapping is read when the settings reader exists or on the GUI thread; other threads
    // without it get the default path.
    if (!HasIniReadOrder() && !OnGuiThread())
        return def;
    const QString mapped =
        IniReadOrder().ReadString(QString(), QStringLiteral("ComPorts"), QStringLiteral("COM") + QString::number(port), def);
    // A blank mapping falls back to the default; trimming keeps stray spaces out of the path.
    return mapped.trimmed().isEmpty() ? def : mapped.trimmed();
}

TCom485::TCom485()
{
    CommErrorType();
    CommDebugType();
}

TCom485::~TCom485() { Close(); }

TCom485Settings TCom485::Settings() const
{
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

void TCom485::SetSettings(const TCom485Settings &settings)
{
    bool reopen;
    {
        std::lock_guard lock(settingsMutex_);
        // The comparison uses the old values before they are overwritten. Open runs only after the
        // lock is released, because it takes the same non-recursive mutex through Settings().
        reopen = Opened() && (settings.port != settings_.port || settings.baud != settings_.baud);
        settings_ = settings;
        // A baud of 0 or below becomes 1 and anything above 115200 becomes 115200; NearestBaud
        // later picks a standard rate.
        settings_.baud = std::clamp(settings_.baud, 1, 115200);
    }
    if (reopen)
        Open();
}

int TCom485::Port() const { return Settings().port; }

void TCom485::SetPort(int port)
{
    // Going through SetSettings makes a port change on an open port reopen it.
    TCom485Settings s = Settings();
    s.port = port;
    SetSettings(s);
}

int TCom485::Baud() const { return Settings().baud; }

void TCom485::SetBaud(int baud)
{
    TCom485Settings s = Settings();
    s.baud = baud;
    SetSettings(s);
}

void TCom485::SetDevice(const QString &device)
{
    std::lock_guard lock(settingsMutex_);
    device_ = device;
}

QString TCom485::Device() const
{
    std::lock_guard lock(settingsMutex_);
    return device_;
}

QString TCom485::OpenedDevice() const
{
    std::lock_guard lock(settingsMutex_);
    return openedDevice_;
}

// Port() takes the settings mutex, so this must not be called while that lock is held.
QString TCom485::LogPrefix() const { return QStringLiteral("Com485-%1:").arg(Port()); }

void TCom485::LogError(const QString &text) const
{
    TCommError *t = CommErrorType();
    if (t && t->Active())
        AddError(t, LogPrefix() + text);
}

bool TCom485::DebugOn() const
{
    TCommError *t = CommDebugType();
    return t && t->Active();
}

void TCom485::LogDebug(const QString &text) const
{
    TCommError *t = CommDebugType();
    if (t && t->Active())
        AddError(t, LogPrefix() + text);
}

bool TCom485::ApplyLineSettings(int fd, QString &error)
{
    // A copy taken under the lock keeps the values consistent for the whole call.
    const TCom485Settings s = Settings();
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Raw mode turns off line editing, echo and character translation, so binary frames pass
    // unchanged.
    cfmakeraw(&tio);
    // Size, parity, stop-bit and hardware-flow bits are cleared before being set from the
    // settings, so none survive from earlier use of the device. CLOCAL ignores the modem lines and
    // CREAD enables the receiver.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    // Mark and space use CMSPAR: with PARODD the parity bit is always 1, without it always 0.
    switch (s.parity) {
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (s.stopBits == 1)
        LogError(QStringLiteral(" 1.5 stop bits are not available here, 2 are used"));
    // Codes 1 and 2 both set CSTOPB, that is two stop bits.
    if (s.stopBits != 0)
        tio.c_cflag |= CSTOPB;
    // A baud of 10000 is nearer 9600 than 19200, so 9600 is used and logged.
    const BaudEntry &b = NearestBaud(s.baud);
    if (b.baud != s.baud)
        LogError(QStringLiteral(" baud %1 is not available, %2 is used").arg(s.baud).arg(b.baud));
    cfsetispeed(&tio, b.code);
    cfsetospeed(&tio, b.code);
    // Reads never block in the driver: the time-outs are kept with poll().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Discards anything queued before the new settings took effect.
    tcflush(fd, TCIOFLUSH);
    return true;
}

bool TCom485::Open()
{
    // An open descriptor is closed first, so Open also serves as a reopen.
    Close();
    const int port = Port();
    // Loops only when a retry is chosen; each pass reads the device again, so a changed device
    // setting is picked up.
    for (;;) {
        QString device = Device();
        if (device.isEmpty())
            device = ComDevicePath(port);
        {
            std::lock_guard lock(settingsMutex_);
            // Recorded before the attempt, so OpenedDevice also names a device that failed.
            openedDevice_ = device;
        }
        QString error;
        // O_NONBLOCK lets the time-outs be kept with poll, and O_NOCTTY keeps the device from
        // becoming the process's controlling terminal.
        int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
        } else if (!isatty(fd)) {
            error = QStringLiteral("not a serial port");
            ::close(fd);
            fd = -1;
        } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Exclusive, as the port was: a second program on the same line would garble it.
            error = QStringLiteral("in use by another program");
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0) {
            QString setError;
            // When a test hook is set, it replaces ApplyLineSettings entirely.
            if (!(applyOverride_ ? applyOverride_(fd, setError) : ApplyLineSettings(fd, setError))) {
                const QString text = QStringLiteral("Error setting COM%1 (%2): %3").arg(port).arg(device, setError);
                LogError(QLatin1Char(' ') + text);
                // The dialog only informs here: Open returns false after it whatever is pressed,
                // and with a retry callback set no dialog appears.
                if (showErrors_ && !askRetry_ && OnGuiThread())
                    MessageDlg(text, TPromptIcon::Error, {mrAbort, mrRetry});
                // A port whose line settings failed is no use: it is closed, not left open.
                ::close(fd);
                return false;
            }
            // The descriptor is published only after the settings succeeded, so Opened() never
            // reports a half-configured port.
            fd_.store(fd);
            LogDebug(QStringLiteral(" open ") + device);
            return true;
        }
        LogError(QStringLiteral("Can not open port %1 (%2): %3").arg(port).arg(device, error));
        // With errors hidden a failed open is only logged and never retried.
        if (!showErrors_)
            return false;
        const QString text = QStringLiteral("Error opening COM%1 (%2): %3").arg(port).arg(device, error);
        bool retry = false;
        // A retry callback takes precedence over the dialog; off the GUI thread without one, retry
        // stays false.
        if (askRetry_)
            retry = askRetry_(text);
        else if (OnGuiThread())
            retry = MessageDlg(text, TPromptIcon::Error, {mrAbort, mrRetry}) == mrRetry;
        if (!retry)
            return false;
    }
}

void TCom485::Close()
{
    // Exchanging takes the descriptor and marks the port closed in one step, so two Close calls
    // cannot close it twice.
    const int fd = fd_.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

int TCom485::InCount() const
{
    const int fd = fd_.load();
    int n = 0;
    // A closed port or a failing ioctl counts as 0 bytes waiting.
    if (fd < 0 || ioctl(fd, FIONREAD, &n) != 0)
        return 0;
    return n;
}

void TCom485::Purge()
{
    const int fd = fd_.load();
    if (fd >= 0)
        tcflush(fd, TCIOFLUSH);
}

void TCom485::SetModemLine(int bit, bool on)
{
    const int fd = fd_.load();
    if (fd < 0)
        return;
    // The ioctl takes a pointer to the bit mask: TIOCMBIS sets those bits, TIOCMBIC clears them.
    int bits = bit;
    // A pseudo-terminal has no modem lines; the frame goes out without them.
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

bool TCom485::Write(const QByteArray &frame, const QByteArray &expectedReply)
{
    const int fd = fd_.load();
    if (fd < 0)
        return false;
    bool expected = false;
    // Checking and claiming the flag is one atomic step, so a second concurrent Write fails at
    // once instead of mixing bytes into the frame.
    if (!writing_.compare_exchange_strong(expected, true)) {
        LogError(QStringLiteral("Already writing! -- operation aborted"));
        return false;
    }
    const TCom485Settings s = Settings();
    if (DebugOn())
        LogDebug(QStringLiteral("Write: ") + HexBytes(frame));
    // Lines raised here stay on after the frame unless the matching clear option is set.
    if (s.setDtrBefore)
        SetModemLine(TIOCM_DTR, true);
    if (s.setRtsBefore)
        SetModemLine(TIOCM_RTS, true);
    // Waits until earlier output has left before the new frame starts.
    if (s.waitTxEmpty)
        tcdrain(fd);
    bool ok = true;
    {
        TTimeCriticalScope priority(s.setPriorityTC);
        // Drops stale input and output, so the echo and the reply read later belong to this frame.
        tcflush(fd, TCIOFLUSH);
        // With constant 500, multiplier 20 and an 8-byte frame, the deadline is 660 ms away.
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(s.writeTotalConstant + s.writeTotalMultiplier * frame.size());
        qsizetype written = 0;
        while (written < frame.size()) {
            const ssize_t n = ::write(fd, frame.constData() + written, size_t(frame.size() - written));
            if (n > 0) {
                written += n;
                continue;
            }
            // A hard error ends the loop; EAGAIN, EINTR and a zero-byte write wait for POLLOUT
            // until the deadline.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
            const int left = RemainingMs(deadline);
            if (left <= 0)
                break;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, left);
        }
        if (written < frame.size()) {
            LogError(QStringLiteral("Tried to write %1, could write %2:").arg(frame.size()).arg(written));
            ok = false;
        }
        // Draining makes the echo read and the line clearing start after the last byte has left.
        if (ok && (s.waitSendChars || s.waitTxEmpty))
            tcdrain(fd);
    }
    if (ok && s.waitSendChars)
        ReadEcho(frame);
    if (ok && !expectedReply.isEmpty()) {
        const QByteArray got = Read(int(expectedReply.size()));
        if (got != expectedReply) {
            LogError(QStringLiteral("Waiting this: ") + HexBytes(expectedReply) + QStringLiteral(" got: ") + HexBytes(got));
            ok = false;
        }
    }
    // The lines are cleared even when the write failed.
    if (s.clearDtrAfter)
        SetModemLine(TIOCM_DTR, false);
    if (s.clearRtsAfter)
        SetModemLine(TIOCM_RTS, false);
    // Every path after the claim reaches this release; the early returns above come before the
    // claim.
    writing_.store(false);
    return ok;
}

// On a two-wire line the port hears its own frame. The echo is read away; when it does not
// match, the bytes may have started late (the first ones lost), so the frame is searched for
// the received bytes at shifts up to half its length and the missing tail is read.
void TCom485::ReadEcho(const QByteArray &sent)
{
    // Reads up to the frame's length within the read time-outs.
    QByteArray got = ReadRaw(int(sent.size()));
    if (got == sent)
        return;
    // Example: sent 01 03 00 00, got 03 00 00. At shift 1 the tail 03 00 00 starts with what came,
    // so the echo is accepted; had only 03 00 come, the last byte would be read.
    const int half = int(sent.size()) / 2;
    for (int shift = 1; shift <= half && !got.isEmpty(); ++shift) {
        const QByteArray tail = sent.mid(shift);
        if (got.size() <= tail.size() && tail.startsWith(got)) {
            if (got.size() < tail.size())
                got += ReadRaw(int(tail.size() - got.size()));
            return;
        }
    }
    LogError(QStringLiteral("Send waiting: ") + HexBytes(sent) + QStringLiteral(" got: ") + HexBytes(got));
}

QByteArray TCom485::ReadRaw(int n)
{
    QByteArray out;
    const int fd = fd_.load();
    if (fd < 0 || n <= 0)
        return out;
    // With constant 500, multiplier 20 and n = 10, the whole read may take 700 ms.
    const TCom485Settings s = Settings();
    out.reserve(n);
    const auto total = Clock::now() + std::chrono::milliseconds(s.readTotalConstant + s.readTotalMultiplier * n);
    // Reset at each read, so TimedOut describes only the latest one.
    timedOut_.store(false);
    char buf[256];
    // Bytes that have come already are taken without waiting; poll only when none are there.
    while (out.size() < n) {
        // Each read asks for at most the missing count and at most the 256-byte buffer.
        const ssize_t got = ::read(fd, buf, size_t(std::min<qsizetype>(n - out.size(), sizeof buf)));
        if (got > 0) {
            out.append(buf, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        int wait = RemainingMs(total);
        // Once a byte has come, a longer gap ends the read even while total time remains: with
        // interval 100 and 600 ms left, the poll waits 100 ms.
        if (!out.isEmpty() && s.readInterval > 0)
            wait = std::min(wait, s.readInterval);
        // With VMIN and VTIME 0 an empty queue reads as 0 bytes, like EAGAIN.
        if (got < 0 && errno != EAGAIN) {
            // Other read errors are retried after sleeps of at most 5 ms until the total deadline.
            if (wait <= 0) {
                timedOut_.store(true);
                break;
            }
            ::poll(nullptr, 0, std::min(wait, 5));
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR)
            continue;
        // A poll result of 0 means the wait ran out with nothing new, so the read ends short with
        // the time-out flag set.
        if (r <= 0) {
            timedOut_.store(true);
            break;
        }
        // An invalid descriptor, such as one closed by another thread, ends the read with what has
        // come.
        if (p.revents & POLLNVAL)
            break;
        if ((p.revents & POLLHUP) && !(p.revents & POLLIN)) {
            // The other end of the line is gone for now (a closed pseudo-terminal): wait in
            // small steps until the time-out, it may come back.
            ::poll(nullptr, 0, std::min(wait, 5));
        }
    }
    return out;
}

QByteArray TCom485::Read(int n)
{
    bool expected = false;
    if (!reading_.compare_exchange_strong(expected, true)) {
        LogError(QStringLiteral("Port is in use -- operation aborted"));
        return QByteArray();
    }
    const QByteArray out = ReadRaw(n);
    // Short reads are logged only while errors are shown.
    if (out.size() < n && showErrors_)
        LogError(QStringLiteral("Wait %1 got %2:").arg(n).arg(out.size()) + HexBytes(out));
    if (DebugOn())
        LogDebug(QStringLiteral("Read : ") + HexBytes(out));
    // ReadUntil shares this flag, so the two refuse to run at the same time. Write's
    // expected-reply check goes through Read and claims it too.
    reading_.store(false);
    return out;
}

QByteArray TCom485::ReadUntil(const QByteArray &pattern, bool *found)
{
    if (found)
        *found = false;
    bool expected = false;
    if (!reading_.compare_exchange_strong(expected, true)) {
        LogError(QStringLiteral("Port is in use -- operation aborted"));
        return QByteArray();
    }
    // The first window is exactly the pattern's length; when fewer bytes come, the loop is skipped
    // and the call fails.
    QByteArray all = ReadRaw(int(pattern.size()));
    bool ok = all.size() == pattern.size() && all == pattern;
    // Slides one byte at a time; every byte read is kept so that a failure can show the start.
    // A line that never stops sending is given up after kMaxSkipped bytes.
    constexpr qsizetype kMaxSkipped = 512;
    // Example: pattern "OK" on input "xxOK": the window "xx" is followed by 'O' and then 'K', and
    // "xxOK" ends with the pattern.
    while (!ok && all.size() >= pattern.size() && all.size() < kMaxSkipped) {
        const QByteArray next = ReadRaw(1);
        if (next.isEmpty())
            break;
        all += next;
        ok = all.endsWith(pattern);
    }
    // Released before logging, so the flag covers only the port reads.
    reading_.store(false);
    if (found)
        *found = ok;
    if (ok) {
        if (all.size() > pattern.size() && DebugOn())
            LogDebug(QStringLiteral("Skipped: ") + HexBytes(all.left(all.size() - pattern.size())));
        // On success the pattern itself is returned; skipped bytes appear only in the debug log.
        return pattern;
    }
    // On failure only the first 10 bytes go back to the caller and into the log.
    const QByteArray first = all.left(10);
    LogError(QStringLiteral("Waiting this: ") + HexBytes(pattern) + QStringLiteral(" got: ") + HexBytes(first));
    return first;
}
