// TAdsClient: the few ADS calls the TwinCAT back end makes (open, local address, read and
// write requests), synchronous, over a transport. Any thread; requests are serialised.
#pragma once

#include "io/adstransport.h"

#include <QByteArray>
#include <memory>

// ADS index groups used here.
enum : uint32_t {
    kAdsGrpSymbolTable = 0xF00B,  // the symbol table
    kAdsGrpSymbolUpload = 0xF00C, // symbol count and table length (8 bytes)
    kAdsGrpInputImage = 0xF020,   // a task's input image, by byte
    kAdsGrpOutputImage = 0xF030,  // a task's output image, by byte
};

struct TAdsClientOptions
{
    TAmsNetId targetNetId;
    // The local AMS net id; without one, the connection's local IPv4 address + ".1.1".
    TAmsNetId localNetId;
    bool hasLocalNetId = false;
    uint16_t localPort = 32905;
    int timeoutMs = 500;
};

class TAdsClient
{
public:
    TAdsClient(std::unique_ptr<TAdsTransport> transport, const TAdsClientOptions &options);

    // Connects when not connected; the local AMS port, or 0 on failure.
    uint16_t PortOpen();
    // The connection stays for the process images; only the call is matched.
    void PortClose() {}
    uint32_t GetLocalAddress(TAmsAddr *addr);
    // Reads up to `length` bytes; `data` receives what the peer sent (it may be less).
    uint32_t ReadReq(const TAmsAddr &target, uint32_t group, uint32_t offset, uint32_t length,
                     QByteArray *data);
    uint32_t WriteReq(const TAmsAddr &target, uint32_t group, uint32_t offset, const QByteArray &data);

    TAmsNetId TargetNetId() const { return options_.targetNetId; }
    TAdsTransport &Transport() { return *transport_; }
    int TimeoutMs() const { return options_.timeoutMs; }

private:
    uint32_t Transact(const TAmsAddr &target, uint16_t command, const QByteArray &data, TAmsPacket *answer);

    std::unique_ptr<TAdsTransport> transport_;
    const TAdsClientOptions options_;
};
