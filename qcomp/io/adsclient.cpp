/*
 * Turns ADS read and write requests into AMS packets and hands them to the transport, one blocking
 * round trip per call. Transact takes the source address from GetLocalAddress, so every request
 * fails early with kAdsErrPortNotOpen while the transport is not connected; PortOpen is the call
 * that connects it.
 */
#include "io/adsclient.h"

#include <QtEndian>

namespace {

// Packs each value as four little-endian bytes in the given order; {1, 2, 3} gives twelve bytes,
// the size of a read request's data.
QByteArray U32s(std::initializer_list<uint32_t> values)
{
    QByteArray out;
    for (uint32_t v : values) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    return out;
}

uint32_t U32(const QByteArray &bytes, int at) { return qFromLittleEndian<uint32_t>(bytes.constData() + at); }

} // namespace

TAdsClient::TAdsClient(std::unique_ptr<TAdsTransport> transport, const TAdsClientOptions &options)
    : transport_(std::move(transport)), options_(options)
{
}

uint16_t TAdsClient::PortOpen()
{
    if (!transport_->IsConnected() && !transport_->Connect(nullptr))
        return 0;
    return options_.localPort;
}

uint32_t TAdsClient::GetLocalAddress(TAmsAddr *addr)
{
    if (!transport_->IsConnected())
        return kAdsErrPortNotOpen;
    if (options_.hasLocalNetId) {
        addr->netId = options_.localNetId;
    } else if (!TAmsNetId::Parse(transport_->LocalIp() + QStringLiteral(".1.1"), &addr->netId)) {
        return kAdsErrNoAmsAddr;
    }
    addr->port = options_.localPort;
    return 0;
}

// Errors are checked in three layers, in this order: the transport's own code, the errorCode the
// peer set in the AMS header, and the ADS result in the first four data bytes; 0 comes back only
// when all three are 0.
uint32_t TAdsClient::Transact(const TAmsAddr &target, uint16_t command, const QByteArray &data,
                              TAmsPacket *answer)
{
    TAmsPacket request;
    request.target = target;
    if (const uint32_t rc = GetLocalAddress(&request.source))
        return rc;
    request.command = command;
    request.data = data;
    if (const uint32_t rc = transport_->Transact(request, answer, options_.timeoutMs))
        return rc;
    if (answer->errorCode != 0)
        return answer->errorCode;
    if (answer->data.size() < 4)
        return kAdsErrBadResponse;
    return U32(answer->data, 0); // the ADS result
}

uint32_t TAdsClient::ReadReq(const TAmsAddr &target, uint32_t group, uint32_t offset, uint32_t length,
                             QByteArray *data)
{
    TAmsPacket answer;
    if (const uint32_t rc = Transact(target, kAdsRead, U32s({group, offset, length}), &answer))
        return rc;
    // Read answers carry the result, a byte count and the bytes. Asking for 8 bytes with a 16-byte
    // answer whose count is 8 passes and yields data bytes 8-15.
    if (answer.data.size() < 8)
        return kAdsErrBadResponse;
    const uint32_t got = U32(answer.data, 4);
    if (got > length || qsizetype(got) != answer.data.size() - 8)
        return kAdsErrBadResponse;
    *data = answer.data.mid(8);
    return 0;
}

uint32_t TAdsClient::WriteReq(const TAmsAddr &target, uint32_t group, uint32_t offset, const QByteArray &data)
{
    TAmsPacket answer;
    return Transact(target, kAdsWrite, U32s({group, offset, uint32_t(data.size())}) + data, &answer);
}
