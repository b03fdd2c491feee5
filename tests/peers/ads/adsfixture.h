// TAdsFixture: an ADS peer for tests and benchmarks. A TCP server on 127.0.0.1 (a free port)
// that speaks AMS/TCP and serves, per task port, a symbol table (index groups 0xF00C and
// 0xF00B) and the task's input and output images (0xF020 and 0xF030, read and write).
// Named fault modes make it misbehave on purpose. Plain C++ and POSIX, no Qt.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TAdsFixture
{
public:
    enum class TFault {
        None,
        TruncatedSymbolTable, // the table read answers only the first half of the table
        CloseAfterRequests,   // the connection is closed instead of answering request n+1 (once)
        NoAnswer,             // requests are read and never answered
        SymbolInfoError,      // the symbol upload information fails with ADS error 0x700
    };

    struct TSymbol
    {
        std::string name;
        std::string type; // "BIT", "WORD", "DWORD", "DOUBLE" …
        std::string comment;
        uint32_t group = 0;
        uint32_t offset = 0; // bits for "BIT", else bytes
        uint32_t size = 0;
    };

    TAdsFixture() = default;
    ~TAdsFixture();
    TAdsFixture(const TAdsFixture &) = delete;
    TAdsFixture &operator=(const TAdsFixture &) = delete;

    // Listens and serves in a thread of its own. False with a reason when it cannot listen.
    bool Start(std::string *error = nullptr);
    void Stop();
    uint16_t Port() const { return port_; }

    // A symbol of a task; its image grows to hold it (names holding "Outputs" are outputs).
    void AddSymbol(uint16_t task, const TSymbol &symbol);
    // `count` one-bit symbols "<prefix><i>" from bit `firstBit` on, inputs or outputs.
    void AddBits(uint16_t task, const std::string &prefix, int count, bool outputs, uint32_t firstBit = 0);

    void SetInputBit(uint16_t task, uint32_t bitOffset, bool on);
    bool OutputBit(uint16_t task, uint32_t bitOffset) const;
    void SetInputBytes(uint16_t task, uint32_t offset, const void *bytes, size_t size);
    std::vector<uint8_t> InputImage(uint16_t task) const;
    std::vector<uint8_t> OutputImage(uint16_t task) const;

    void SetFault(TFault fault, int afterRequests = 0);
    int RequestCount() const;
    int ConnectionCount() const;
    // Waits until `condition` holds (tested after every request served), at most `timeoutMs`.
    bool WaitUntil(const std::function<bool()> &condition, int timeoutMs) const;

private:
    struct TTask
    {
        std::vector<TSymbol> symbols;
        std::vector<uint8_t> inputs;
        std::vector<uint8_t> outputs;
    };
    struct TClient
    {
        int fd = -1;
        std::vector<uint8_t> buffer;
    };

    void Serve();
    // Handles the complete frames in the client's buffer; false closes the connection.
    bool Handle(TClient &client);
    std::vector<uint8_t> Answer(const uint8_t *request, uint32_t length, bool *answer, bool *close);
    std::vector<uint8_t> SymbolTable(const TTask &task) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable served_;
    std::map<uint16_t, TTask> tasks_;
    TFault fault_ = TFault::None;
    int faultAfter_ = 0;
    int requests_ = 0;
    int connections_ = 0;

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;
};
