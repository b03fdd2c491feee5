// A Modbus RTU slave on libmodbus that plays an inverter on one end of a serial line (a
// pseudo-terminal pair in the tests). Holding registers 0..2047 are its state: status,
// frequency, run command and parameters all live there.
//
//   inverterslave <device> [slave]
//
// Commands on standard input, one per line (answered with "ok" or a value):
//   mode normal|noanswer|retry|badcrc|wrongslave|noise   fault mode for every following request
//   mode flood                                             2000 bytes of garbage instead of an answer
//   mode exception <code>                                  answer every request with that code
//   mode writeexception <code>                             the same for writes only
//   set <reg> <value>   get <reg>   count   quit
//   log on|off          whether requests are printed (off for long runs nobody reads)
// Every request received is printed as "req <hex bytes>" before it is answered; the peer
// prints "ready" when the line is open.
#include <modbus/modbus.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRegisters = 2048;

std::mutex mutex;
std::string mode = "normal";
int exceptionCode = 1;
long requests = 0;
bool logRequests = true;
std::atomic<bool> quit{false};

uint16_t Crc16(const uint8_t *data, size_t n)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

void AppendCrc(std::vector<uint8_t> &f)
{
    const uint16_t crc = Crc16(f.data(), f.size());
    f.push_back(uint8_t(crc & 0xFF));
    f.push_back(uint8_t(crc >> 8));
}

// The answer a sound inverter gives, built by hand for the fault modes that garble it.
std::vector<uint8_t> NormalReply(const uint8_t *req, int len, modbus_mapping_t *map)
{
    std::vector<uint8_t> f;
    if (len < 8)
        return f;
    const int fn = req[1];
    const int reg = (req[2] << 8) | req[3];
    const int count = (req[4] << 8) | req[5];
    f.push_back(req[0]);
    f.push_back(uint8_t(fn));
    if (fn == 3) {
        f.push_back(uint8_t(count * 2));
        for (int i = 0; i < count; ++i) {
            const uint16_t v = (reg + i < kRegisters) ? map->tab_registers[reg + i] : 0;
            f.push_back(uint8_t(v >> 8));
            f.push_back(uint8_t(v & 0xFF));
        }
    } else {
        for (int i = 0; i < count && reg + i < kRegisters && 7 + 2 * i + 1 < len; ++i)
            map->tab_registers[reg + i] = uint16_t((req[7 + 2 * i] << 8) | req[8 + 2 * i]);
        f.insert(f.end(), req + 2, req + 6);
    }
    AppendCrc(f);
    return f;
}

void WriteAll(int fd, const std::vector<uint8_t> &f)
{
    size_t done = 0;
    while (done < f.size()) {
        const ssize_t n = write(fd, f.data() + done, f.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
    }
}

void Commands(modbus_mapping_t *map)
{
    std::string line;
    while (!quit && std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        std::lock_guard lock(mutex);
        if (cmd == "mode") {
            in >> mode;
            if (mode == "exception" || mode == "writeexception")
                in >> exceptionCode;
            std::printf("ok\n");
        } else if (cmd == "set") {
            int reg = 0, value = 0;
            in >> reg >> value;
            if (reg >= 0 && reg < kRegisters)
                map->tab_registers[reg] = uint16_t(value);
            std::printf("ok\n");
        } else if (cmd == "get") {
            int reg = 0;
            in >> reg;
            std::printf("%d\n", (reg >= 0 && reg < kRegisters) ? map->tab_registers[reg] : -1);
        } else if (cmd == "log") {
            std::string on;
            in >> on;
            logRequests = on != "off";
            std::printf("ok\n");
        } else if (cmd == "count") {
            std::printf("%ld\n", requests);
        } else if (cmd == "quit") {
            quit = true;
            std::printf("ok\n");
        }
        std::fflush(stdout);
    }
    quit = true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <device> [slave]\n", argv[0]);
        return 2;
    }
    const int slave = argc > 2 ? std::atoi(argv[2]) : 1;
    modbus_t *ctx = modbus_new_rtu(argv[1], 9600, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, slave) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], modbus_strerror(errno));
        return 1;
    }
    modbus_mapping_t *map = modbus_mapping_new(0, 0, kRegisters, 0);
    std::thread commands(Commands, map);
    commands.detach(); // ends with standard input; the process exits on "quit" or EOF
    const int fd = modbus_get_socket(ctx);
    std::printf("ready\n");
    std::fflush(stdout);

    uint8_t req[MODBUS_RTU_MAX_ADU_LENGTH];
    bool dropNext = true;
    while (!quit) {
        // Wait with a limit so that "quit" is seen without a request.
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval tv{0, 200000};
        if (select(fd + 1, &set, nullptr, nullptr, &tv) <= 0)
            continue;
        const int len = modbus_receive(ctx, req);
        if (len <= 0)
            continue; // not for this address, or garbled
        std::lock_guard lock(mutex);
        ++requests;
        if (logRequests) {
            std::printf("req");
            for (int i = 0; i < len; ++i)
                std::printf(" %02X", req[i]);
            std::printf("\n");
            std::fflush(stdout);
        }
        if (mode == "noanswer")
            continue;
        if (mode == "retry") {
            const bool drop = dropNext;
            dropNext = !dropNext;
            if (drop)
                continue;
        }
        if (mode == "exception" || (mode == "writeexception" && req[1] == 0x10)) {
            // libmodbus sends only the standard codes; the inverter's own (0x21, 0x22) by hand.
            if (exceptionCode < MODBUS_EXCEPTION_MAX) {
                modbus_reply_exception(ctx, req, unsigned(exceptionCode));
            } else {
                std::vector<uint8_t> f{req[0], uint8_t(req[1] | 0x80), uint8_t(exceptionCode)};
                AppendCrc(f);
                WriteAll(fd, f);
            }
            continue;
        }
        if (mode == "normal" || mode == "retry" || mode == "writeexception") {
            modbus_reply(ctx, req, len, map);
            continue;
        }
        if (mode == "flood") {
            WriteAll(fd, std::vector<uint8_t>(2000, 0x55));
            continue;
        }
        std::vector<uint8_t> f = NormalReply(req, len, map);
        if (f.empty())
            continue;
        if (mode == "badcrc") {
            f.back() ^= 0x5A;
        } else if (mode == "wrongslave") {
            f[0] = uint8_t(slave + 1);
            f.resize(f.size() - 2);
            AppendCrc(f);
        } else if (mode == "noise") {
            const std::vector<uint8_t> noise{0xFF, 0x00, 0xAA, 0x55, 0xFE};
            f.insert(f.begin(), noise.begin(), noise.end());
        }
        WriteAll(fd, f);
    }
    modbus_mapping_free(map);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
