/*
 * Frames AMS packets for AMS/TCP, parses them back, and runs them over a non-blocking IPv4 socket
 * guarded by one mutex. Connect resolves the host, connects against its own deadline and records
 * the local address. Transact holds the mutex for the whole send and receive, so concurrent
 * callers queue behind each other. Every socket wait goes through WaitFd with an absolute
 * deadline, and failures go through Fail, which keeps the reason for LastError and, for broken or
 * timed-out streams, closes the socket so the next call sees a disconnected transport.
 */
#include "io/adstransport.h"

#include <QStringList>
#include <QtEndian>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Larger frames than this are a broken stream (a symbol table of a big project stays far below).
constexpr uint32_t kMaxFrame = 64u << 20;

void PutU16(QByteArray &out, uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void PutU32(QByteArray &out, uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

uint16_t U16(const char *p) { return qFromLittleEndian<uint16_t>(p); }
uint32_t U32(const char *p) { return qFromLittleEndian<uint32_t>(p); }

// Clamped at 0 so a past deadline makes poll return at once; a negative timeout would make poll
// wait without end.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

// Waits for `events` on the socket until the deadline: 1 ready, 0 time-out, -1 error.
int WaitFd(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // The timeout is recomputed from the deadline on each pass, so an EINTR retry does not
        // stretch the total wait.
        const int n = poll(&p, 1, RemainingMs(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n;
        if (p.revents & (POLLERR | POLLNVAL))
            return -1;
        return 1; // readable, writable or hung up: the next call tells which
    }
}

QString ErrnoText(int err) { return QString::fromLocal8Bit(strerror(err)); }

} // namespace

// Needs exactly six dot-separated decimal parts after trimming, each 0-255: "10.0.0.5.1.1" parses,
// "1.2.3.4.5" and "1.2.3.4.5.256" do not. On failure *id is left as it was.
bool TAmsNetId::Parse(const QString &text, TAmsNetId *id)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 6)
        return false;
    TAmsNetId out;
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const uint v = parts[i].toUInt(&ok);
        if (!ok || v > 255)
            return false;
        out.b[i] = uint8_t(v);
    }
    *id = out;
    return true;
}

QString TAmsNetId::ToString() const
{
    QStringList parts;
    for (uint8_t v : b)
        parts << QString::number(v);
    return parts.join(QLatin1Char('.'));
}

QByteArray EncodeAmsTcp(const TAmsPacket &p)
{
    QByteArray out;
    out.reserve(kAmsTcpHeaderSize + kAmsHeaderSize + p.data.size());
    // AMS/TCP header: a reserved 16-bit zero, then the length of everything after these six bytes.
    // A read request with 12 data bytes gives length 44 and a 50-byte frame.
    PutU16(out, 0);
    PutU32(out, uint32_t(kAmsHeaderSize + p.data.size()));
    // AMS header, 32 bytes: target net id and port, source net id and port, command, state flags,
    // data length, error code, invoke id.
    out.append(reinterpret_cast<const char *>(p.target.netId.b), 6);
    PutU16(out, p.target.port);
    out.append(reinterpret_cast<const char *>(p.source.netId.b), 6);
    PutU16(out, p.source.port);
    PutU16(out, p.command);
    PutU16(out, p.stateFlags);
    PutU32(out, uint32_t(p.data.size()));
    PutU32(out, p.errorCode);
    PutU32(out, p.invokeId);
    out.append(p.data);
    return out;
}

// Fills *p field by field before checking that the announced data length matches the bytes after
// the 32-byte header, so on false *p may already be partly overwritten.
bool DecodeAmsPacket(const QByteArray &body, TAmsPacket *p)
{
    if (body.size() < kAmsHeaderSize)
        return false;
    const char *h = body.constData();
    memcpy(p->target.netId.b, h, 6);
    p->target.port = U16(h + 6);
    memcpy(p->source.netId.b, h + 8, 6);
    p->source.port = U16(h + 14);
    p->command = U16(h + 16);
    p->stateFlags = U16(h + 18);
    const uint32_t length = U32(h + 20);
    p->errorCode = U32(h + 24);
    p->invokeId = U32(h + 28);
    if (length != uint32_t(body.size() - kAmsHeaderSize))
        return false;
    p->data = body.mid(kAmsHeaderSize);
    return true;
}

TAdsTcpTransport::TAdsTcpTransport(const QString &host, uint16_t port, int connectTimeoutMs)
    : host_(host), port_(port), connectTimeoutMs_(connectTimeoutMs)
{
}

TAdsTcpTransport::~TAdsTcpTransport() { Close(); }

bool TAdsTcpTransport::IsConnected() const
{
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

QString TAdsTcpTransport::LocalIp() const
{
    std::lock_guard lock(mutex_);
    return fd_ >= 0 ? localIp_ : QString();
}

QString TAdsTcpTransport::LastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

void TAdsTcpTransport::Close()
{
    std::lock_guard lock(mutex_);
    CloseLocked(QString());
}

// Callers hold mutex_. An empty reason keeps the previous lastError_, which is what Close() relies
// on.
void TAdsTcpTransport::CloseLocked(const QString &why)
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!why.isEmpty())
        lastError_ = why;
}

// Called with mutex_ held. close also drops the socket, which is how time-outs and stream errors
// force a reconnect; without it only the reason is recorded.
uint32_t TAdsTcpTransport::Fail(uint32_t code, const QString &why, bool close)
{
    if (close)
        CloseLocked(why);
    else
        lastError_ = why;
    return code;
}

bool TAdsTcpTransport::Connect(QString *error)
{
    std::lock_guard lock(mutex_);
    // Already connected: returns true and leaves *error untouched.
    if (fd_ >= 0)
        return true;
    const QString where = host_ + QLatin1Char(':') + QString::number(port_);
    auto fail = [&](const QString &why) {
        lastError_ = QStringLiteral("no connection to ") + where + QStringLiteral(": ") + why;
        if (error)
            *error = lastError_;
        return false;
    };

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray service = QByteArray::number(port_);
    const int rc = getaddrinfo(host_.toUtf8().constData(), service.constData(), &hints, &found);
    if (rc != 0 || !found)
        return fail(QString::fromLocal8Bit(gai_strerror(rc)));
    sockaddr_in addr{};
    // Only the first resolved address is tried.
    memcpy(&addr, found->ai_addr, sizeof addr);
    freeaddrinfo(found);

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(ErrnoText(errno));
    const auto deadline = Clock::now() + std::chrono::milliseconds(connectTimeoutMs_);
    // A non-blocking connect normally returns EINPROGRESS; completion shows as writability, and
    // SO_ERROR then tells whether it succeeded.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) {
            const int err = errno;
            ::close(fd);
            return fail(ErrnoText(err));
        }
        const int ready = WaitFd(fd, POLLOUT, deadline);
        int soError = 0;
        socklen_t len = sizeof soError;
        // SO_ERROR is read whenever poll did not time out; if getsockopt itself fails, its errno
        // is taken as the connect error.
        if (ready != 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0)
            soError = errno;
        if (ready == 0 || soError != 0) {
            ::close(fd);
            return fail(ready == 0 ? QStringLiteral("connect timed out") : ErrnoText(soError));
        }
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // requests are small and waited for
    sockaddr_in local{};
    socklen_t localLen = sizeof local;
    char ip[INET_ADDRSTRLEN] = {};
    // If getsockname fails, ip stays empty, so LocalIp returns "" and the client's derived net id
    // fails to parse.
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLen) == 0)
        inet_ntop(AF_INET, &local.sin_addr, ip, sizeof ip);
    localIp_ = QString::fromLatin1(ip);
    // fd_ is set only on this success path; each failure above closes its own descriptor first.
    fd_ = fd;
    return true;
}

uint32_t TAdsTcpTransport::Transact(TAmsPacket &request, TAmsPacket *response, int timeoutMs)
{
    std::lock_guard lock(mutex_);
    // Keeps the reason of the earlier failure when there is one, so the caller's log names the
    // real cause instead of "not connected".
    if (fd_ < 0)
        return Fail(kAdsErrPortNotOpen, lastError_.isEmpty() ? QStringLiteral("not connected") : lastError_, false);
    // One deadline covers the send and every read until the matching answer, skipped frames
    // included.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);

    // Invoke ids count up from 1 and skip 0 on wrap-around; the answer loop below uses them to
    // drop late answers.
    request.invokeId = nextInvokeId_++;
    if (nextInvokeId_ == 0)
        nextInvokeId_ = 1;
    const QByteArray frame = EncodeAmsTcp(request);
    qsizetype sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the process.
        const ssize_t n = ::send(fd_, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full send buffer on the non-blocking socket means waiting for POLLOUT within the same
        // deadline.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int ready = WaitFd(fd_, POLLOUT, deadline);
            if (ready == 0)
                return Fail(kAdsErrTimeout, QStringLiteral("send timed out"), true);
            if (ready < 0)
                return Fail(kAdsErrConnection, QStringLiteral("connection failed"), true);
            continue;
        }
        return Fail(kAdsErrConnection, QStringLiteral("send failed: ") + ErrnoText(errno), true);
    }

    // Reads exactly `size` bytes before the deadline.
    auto readAll = [&](char *to, qsizetype size) -> uint32_t {
        qsizetype got = 0;
        while (got < size) {
            const ssize_t n = ::recv(fd_, to + got, size_t(size - got), 0);
            if (n > 0) {
                got += n;
                continue;
            }
            // recv returning 0 is an orderly shutdown by the peer, not a would-block.
            if (n == 0)
                return Fail(kAdsErrConnection, QStringLiteral("the peer closed the connection"), true);
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return Fail(kAdsErrConnection, QStringLiteral("receive failed: ") + ErrnoText(errno), true);
            const int ready = WaitFd(fd_, POLLIN, deadline);
            if (ready == 0)
                return Fail(kAdsErrTimeout, QStringLiteral("no answer in time"), true);
            if (ready < 0)
                return Fail(kAdsErrConnection, QStringLiteral("connection failed"), true);
        }
        return 0;
    };

    for (;;) {
        char head[kAmsTcpHeaderSize];
        if (const uint32_t rc = readAll(head, kAmsTcpHeaderSize))
            return rc;
        const uint16_t reserved = U16(head);
        const uint32_t length = U32(head + 2);
        // Rejects lengths above 64 MiB before allocating the body.
        if (length > kMaxFrame)
            return Fail(kAdsErrBadResponse, QStringLiteral("frame of %1 bytes").arg(length), true);
        QByteArray body(qsizetype(length), Qt::Uninitialized);
        if (const uint32_t rc = readAll(body.data(), body.size()))
            return rc;
        // The whole body is read even for skipped frames, so the stream stays aligned on frame
        // boundaries.
        if (reserved != 0)
            continue; // router messages of its own
        TAmsPacket answer;
        if (!DecodeAmsPacket(body, &answer))
            return Fail(kAdsErrBadResponse, QStringLiteral("malformed AMS header"), true);
        // State flag bit 0 marks a response; a request from the peer or an answer with another
        // invoke id is skipped, and the loop reads the next frame under the same deadline.
        if (answer.invokeId != request.invokeId || !(answer.stateFlags & 0x0001))
            continue; // a late answer to a request given up before
        // Reported without closing: the frame was read whole, so the stream is still in step.
        if (answer.command != request.command)
            return Fail(kAdsErrBadResponse, QStringLiteral("answer to another command"), false);
        *response = std::move(answer);
        return 0;
    }
}

// The code is printed in upper-case hex, and a given detail replaces the built-in description:
// 0x703 without detail gives "ADS error 0x703 (invalid index offset)", while an unlisted 0x1234
// gives just "ADS error 0x1234".
QString AdsErrorText(uint32_t code, const QString &detail)
{
    QString text = QStringLiteral("ADS error 0x") + QString::number(code, 16).toUpper();
    QString what = detail;
    if (what.isEmpty()) {
        switch (code) {
        case 6: what = QStringLiteral("target port not found"); break;
        case 7: what = QStringLiteral("target machine not found"); break;
        case 0x700: what = QStringLiteral("device error"); break;
        case 0x701: what = QStringLiteral("service not supported"); break;
        case 0x702: what = QStringLiteral("invalid index group"); break;
        case 0x703: what = QStringLiteral("invalid index offset"); break;
        case 0x705: what = QStringLiteral("invalid size"); break;
        case kAdsErrTimeout: what = QStringLiteral("no answer in time"); break;
        case kAdsErrConnection: what = QStringLiteral("connection lost"); break;
        case kAdsErrPortNotOpen: what = QStringLiteral("not connected"); break;
        case kAdsErrNoAmsAddr: what = QStringLiteral("no local AMS address"); break;
        case kAdsErrBadResponse: what = QStringLiteral("invalid answer"); break;
        default: break;
        }
    }
    return what.isEmpty() ? text : text + QStringLiteral(" (") + what + QLatin1Char(')');
}
