// The ADS transport: AMS packets to an ADS router or PLC over TCP (AMS/TCP, port 48898), one
// request and its response at a time, matched by invoke id. Every wait on the socket has a
// deadline; a time-out or a broken stream closes the connection, so later requests fail at
// once until Connect() succeeds again.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <mutex>

struct TAmsNetId
{
    uint8_t b[6] = {};
    // "a.b.c.d.e.f", six numbers 0-255.
    static bool Parse(const QString &text, TAmsNetId *id);
    QString ToString() const;
    bool operator==(const TAmsNetId &) const = default;
};

struct TAmsAddr
{
    TAmsNetId netId;
    uint16_t port = 0;
};

// ADS commands and the codes this client uses; transport failures use client codes.
enum : uint16_t { kAdsReadDeviceInfo = 1, kAdsRead = 2, kAdsWrite = 3, kAdsReadState = 4, kAdsReadWrite = 9 };
enum : uint32_t {
    kAdsErrDevice = 0x700,       // 1792: general device error, also "no such function here"
    kAdsErrTimeout = 0x745,      // no answer in time
    kAdsErrConnection = 0x746,   // the socket failed or the peer closed it
    kAdsErrPortNotOpen = 0x748,  // not connected
    kAdsErrNoAmsAddr = 0x749,    // no local AMS address
    kAdsErrBadResponse = 0x754,  // an answer that does not fit the request
};
constexpr uint16_t kAmsTcpPort = 48898;
constexpr int kAmsHeaderSize = 32;
constexpr int kAmsTcpHeaderSize = 6;

struct TAmsPacket
{
    TAmsAddr target;
    TAmsAddr source;
    uint16_t command = 0;
    uint16_t stateFlags = 0x0004; // request over TCP; responses add 0x0001
    uint32_t errorCode = 0;
    uint32_t invokeId = 0;
    QByteArray data;
};

// The bytes of one packet on the wire: AMS/TCP header, AMS header, data (little-endian).
QByteArray EncodeAmsTcp(const TAmsPacket &packet);
// Reads the AMS header and data of a frame body (the bytes after the AMS/TCP header).
bool DecodeAmsPacket(const QByteArray &body, TAmsPacket *packet);

class TAdsTransport
{
public:
    virtual ~TAdsTransport() = default;
    virtual bool Connect(QString *error) = 0;
    virtual void Close() = 0;
    virtual bool IsConnected() const = 0;
    // The local IPv4 address of the connection ("" when not connected).
    virtual QString LocalIp() const = 0;
    // Sends `request` with a fresh invoke id and waits for the answer carrying it. Returns 0 or
    // a transport code above; `response` then holds the answer (its errorCode is the peer's).
    virtual uint32_t Transact(TAmsPacket &request, TAmsPacket *response, int timeoutMs) = 0;
    // The text of the last failure.
    virtual QString LastError() const = 0;
};

class TAdsTcpTransport : public TAdsTransport
{
public:
    TAdsTcpTransport(const QString &host, uint16_t port, int connectTimeoutMs);
    ~TAdsTcpTransport() override;

    bool Connect(QString *error) override;
    void Close() override;
    bool IsConnected() const override;
    QString LocalIp() const override;
    uint32_t Transact(TAmsPacket &request, TAmsPacket *response, int timeoutMs) override;
    QString LastError() const override;

    QString Host() const { return host_; }
    uint16_t Port() const { return port_; }

private:
    void CloseLocked(const QString &why);
    uint32_t Fail(uint32_t code, const QString &why, bool close);

    const QString host_;
    const uint16_t port_;
    const int connectTimeoutMs_;
    mutable std::mutex mutex_; // one transaction at a time
    int fd_ = -1;
    uint32_t nextInvokeId_ = 1;
    QString lastError_;
    QString localIp_;
};

// "ADS error 0x745 (no answer in time)" and the like, for log lines.
QString AdsErrorText(uint32_t code, const QString &detail = QString());
