/*
 * Runs the test peer. Start opens a loopback listener on a port the system picks and starts Serve
 * on its own thread, which polls a wake pipe, the listener and the clients. Handle cuts each
 * client's received bytes into AMS/TCP frames, and Answer builds every reply under mutex_. The
 * test thread takes the same lock for the images, the fault and the counters, and served_ wakes
 * WaitUntil after each frame. Stop wakes the thread through the pipe, joins it, then closes the
 * descriptors.
 */
#include "adsfixture.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Every header and data field is read and written little-endian, byte by byte, so the host's byte
// order does not matter.
uint16_t Get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Put16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Case-insensitive: "GVL.Outputs.Q1" and "OUTPUTS" go to the output image, and every other name,
// "Inputs" included, goes to the input image.
bool IsOutput(const std::string &name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("outputs") != std::string::npos;
}

constexpr uint32_t kErrService = 0x701, kErrGroup = 0x702, kErrSize = 0x705, kErrDevice = 0x700;

} // namespace

TAdsFixture::~TAdsFixture() { Stop(); }

bool TAdsFixture::Start(std::string *error)
{
    auto fail = [&](const char *what) {
        if (error)
            *error = std::string(what) + ": " + strerror(errno);
        return false;
    };
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return fail("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        return fail("bind");
    if (::listen(listenFd_, 8) != 0)
        return fail("listen");
    if (getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return fail("getsockname");
    port_ = ntohs(addr.sin_port);
    // Serve polls without a timeout, so this pipe is the only way Stop can wake it.
    if (pipe2(wakePipe_, O_CLOEXEC) != 0)
        return fail("pipe");
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void TAdsFixture::Stop()
{
    // The wake byte ends Serve, and the join comes before the closing so the thread never polls a
    // closed descriptor; a second Stop finds nothing to join and every descriptor at -1.
    if (thread_.joinable()) {
        const char c = 'x';
        [[maybe_unused]] const ssize_t n = write(wakePipe_[1], &c, 1);
        thread_.join();
    }
    for (int &fd : {std::ref(listenFd_), std::ref(wakePipe_[0]), std::ref(wakePipe_[1])}) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TAdsFixture::AddSymbol(uint16_t taskPort, const TSymbol &s)
{
    std::lock_guard lock(mutex_);
    TTask &task = tasks_[taskPort];
    task.symbols.push_back(s);
    // A BIT offset counts bits, so its byte is offset / 8: bit 13 of size 1 needs 13 / 8 + 1 = 2
    // bytes. Images only grow, zero-filled.
    const size_t end = (s.type == "BIT" ? s.offset / 8 : s.offset) + s.size;
    std::vector<uint8_t> &image = IsOutput(s.name) ? task.outputs : task.inputs;
    if (image.size() < end)
        image.resize(end, 0);
}

void TAdsFixture::AddBits(uint16_t task, const std::string &prefix, int count, bool outputs, uint32_t firstBit)
{
    // The outputs flag only chooses the group 0xF031 or 0xF021; which image a bit lands in still
    // follows its name through IsOutput.
    for (int i = 0; i < count; ++i)
        AddSymbol(task, TSymbol{prefix + std::to_string(i), "BIT", std::string(), outputs ? 0xF031u : 0xF021u,
                                firstBit + uint32_t(i), 1});
}

void TAdsFixture::SetInputBit(uint16_t task, uint32_t bit, bool on)
{
    std::lock_guard lock(mutex_);
    // operator[] creates an empty task for an unknown port, so the bit is dropped, but that port
    // then answers instead of giving AMS error 6.
    std::vector<uint8_t> &image = tasks_[task].inputs;
    if (bit / 8 >= image.size())
        return;
    if (on)
        image[bit / 8] |= uint8_t(1u << (bit % 8));
    else
        image[bit / 8] &= uint8_t(~(1u << (bit % 8)));
}

bool TAdsFixture::OutputBit(uint16_t task, uint32_t bit) const
{
    std::lock_guard lock(mutex_);
    const auto it = tasks_.find(task);
    if (it == tasks_.end() || bit / 8 >= it->second.outputs.size())
        return false;
    return (it->second.outputs[bit / 8] >> (bit % 8)) & 1;
}

void TAdsFixture::SetInputBytes(uint16_t task, uint32_t offset, const void *bytes, size_t size)
{
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> &image = tasks_[task].inputs;
    if (offset + size <= image.size())
        memcpy(image.data() + offset, bytes, size);
}

std::vector<uint8_t> TAdsFixture::InputImage(uint16_t task) const
{
    std::lock_guard lock(mutex_);
    const auto it = tasks_.find(task);
    return it == tasks_.end() ? std::vector<uint8_t>() : it->second.inputs;
}

std::vector<uint8_t> TAdsFixture::OutputImage(uint16_t task) const
{
    std::lock_guard lock(mutex_);
    const auto it = tasks_.find(task);
    return it == tasks_.end() ? std::vector<uint8_t>() : it->second.outputs;
}

void TAdsFixture::SetFault(TFault fault, int afterRequests)
{
    std::lock_guard lock(mutex_);
    fault_ = fault;
    // Counts from the requests already served: after 5 requests, SetFault(CloseAfterRequests, 2)
    // sets 7, so requests 6 and 7 are answered and the 8th closes the connection.
    faultAfter_ = requests_ + afterRequests;
}

int TAdsFixture::RequestCount() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

int TAdsFixture::ConnectionCount() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

bool TAdsFixture::WaitUntil(const std::function<bool()> &condition, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int seen;
        {
            std::lock_guard lock(mutex_);
            // The counter is taken before the condition is tested, so a request served between the
            // test and the wait changes it and the wait returns at once.
            seen = requests_;
        }
        // The condition runs without mutex_ held because it may call locked members such as
        // OutputBit, and the mutex is not recursive.
        if (condition())
            return true;
        std::unique_lock lock(mutex_);
        // False only when the deadline passes with no new request; the condition then gets one
        // last test.
        if (!served_.wait_until(lock, deadline, [&] { return requests_ != seen; })) {
            lock.unlock();
            return condition();
        }
    }
}

std::vector<uint8_t> TAdsFixture::SymbolTable(const TTask &task) const
{
    std::vector<uint8_t> out;
    for (const TSymbol &s : task.symbols) {
        // 30 header bytes and three zero-terminated strings: name "A", type "BIT" and an empty
        // comment give 30 + 2 + 4 + 1 = 37.
        const uint32_t length = uint32_t(30 + s.name.size() + 1 + s.type.size() + 1 + s.comment.size() + 1);
        Put32(out, length);
        Put32(out, s.group);
        Put32(out, s.offset);
        Put32(out, s.size);
        Put32(out, 0); // data type
        Put32(out, 0); // flags
        Put16(out, uint16_t(s.name.size()));
        Put16(out, uint16_t(s.type.size()));
        Put16(out, uint16_t(s.comment.size()));
        for (const std::string *text : {&s.name, &s.type, &s.comment}) {
            out.insert(out.end(), text->begin(), text->end());
            out.push_back(0);
        }
    }
    return out;
}

std::vector<uint8_t> TAdsFixture::Answer(const uint8_t *req, uint32_t length, bool *answer, bool *close)
{
    std::lock_guard lock(mutex_);
    // Every frame counts, malformed and unanswered ones included.
    ++requests_;
    if (fault_ == TFault::CloseAfterRequests && requests_ > faultAfter_) {
        // The close fault fires once; NoAnswer stays until SetFault changes it.
        fault_ = TFault::None;
        *close = true;
        return {};
    }
    if (fault_ == TFault::NoAnswer) {
        *answer = false;
        return {};
    }
    // A frame shorter than the 32-byte AMS header, or one whose data length runs past the frame,
    // gets no reply at all.
    if (length < 32)
        return {};
    // Target net id and port fill bytes 0 to 7 and the source 8 to 15; the command is at 16, the
    // data length at 20 and the invoke id at 28.
    const uint16_t targetPort = Get16(req + 6);
    const uint16_t command = Get16(req + 16);
    const uint32_t dataLength = Get32(req + 20);
    const uint8_t *data = req + 32;
    if (dataLength > length - 32)
        return {};

    uint32_t amsError = 0;
    std::vector<uint8_t> body;
    const auto taskIt = tasks_.find(targetPort);
    if (taskIt == tasks_.end()) {
        amsError = 6; // target port not found
    } else if (command == 2 && dataLength >= 12) { // read
        TTask &task = taskIt->second;
        const uint32_t group = Get32(data), offset = Get32(data + 4), want = Get32(data + 8);
        uint32_t result = 0;
        std::vector<uint8_t> bytes;
        // Answers two counts: the number of symbols and the table's byte length.
        if (group == 0xF00C) {
            const std::vector<uint8_t> table = SymbolTable(task);
            if (fault_ == TFault::SymbolInfoError)
                result = kErrDevice;
            else if (want < 8)
                result = kErrSize;
            Put32(bytes, uint32_t(task.symbols.size()));
            Put32(bytes, uint32_t(table.size()));
        } else if (group == 0xF00B) {
            bytes = SymbolTable(task);
            if (fault_ == TFault::TruncatedSymbolTable)
                bytes.resize(bytes.size() / 2);
            if (bytes.size() > want)
                bytes.resize(want);
        } else if (group == 0xF020 || group == 0xF030) {
            const std::vector<uint8_t> &image = group == 0xF020 ? task.inputs : task.outputs;
            // Summed in 64 bits, so offset 0xFFFFFFFF with want 2 cannot wrap to 1 and pass.
            if (uint64_t(offset) + want > image.size())
                result = kErrSize;
            else
                bytes.assign(image.begin() + offset, image.begin() + offset + want);
        } else {
            result = kErrGroup;
        }
        if (result != 0)
            bytes.clear();
        Put32(body, result);
        Put32(body, uint32_t(bytes.size()));
        body.insert(body.end(), bytes.begin(), bytes.end());
    } else if (command == 3 && dataLength >= 12) { // write
        TTask &task = taskIt->second;
        const uint32_t group = Get32(data), offset = Get32(data + 4), size = Get32(data + 8);
        uint32_t result = 0;
        std::vector<uint8_t> *image = group == 0xF020 ? &task.inputs : group == 0xF030 ? &task.outputs : nullptr;
        if (!image)
            result = kErrGroup;
        else if (size > dataLength - 12 || uint64_t(offset) + size > image->size())
            result = kErrSize;
        else
            memcpy(image->data() + offset, data + 12, size);
        Put32(body, result);
    } else {
        Put32(body, kErrService);
    }

    std::vector<uint8_t> out;
    Put16(out, 0);
    Put32(out, uint32_t(32 + body.size()));
    out.insert(out.end(), req + 8, req + 16); // the request's source is the answer's target
    out.insert(out.end(), req, req + 8);
    Put16(out, command);
    Put16(out, 0x0005);
    Put32(out, uint32_t(body.size()));
    Put32(out, amsError);
    out.insert(out.end(), req + 28, req + 32); // invoke id
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool TAdsFixture::Handle(TClient &client)
{
    for (;;) {
        // A frame is a 6-byte prefix and `length` bytes; the loop answers every complete frame and
        // leaves a partial one for the next recv.
        if (client.buffer.size() < 6)
            return true;
        const uint32_t length = Get32(client.buffer.data() + 2);
        if (length > (64u << 20))
            return false;
        if (client.buffer.size() < 6 + size_t(length))
            return true;
        bool answer = true, close = false;
        const std::vector<uint8_t> out = Answer(client.buffer.data() + 6, length, &answer, &close);
        // Notified after Answer has released mutex_, waking any WaitUntil to test its condition
        // again.
        served_.notify_all();
        client.buffer.erase(client.buffer.begin(), client.buffer.begin() + 6 + length);
        if (close)
            return false;
        if (answer && !out.empty()) {
            size_t sent = 0;
            while (sent < out.size()) {
                // A peer that went away gives an error here instead of a SIGPIPE for the whole
                // process; EINTR retries.
                const ssize_t n = ::send(client.fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    if (n < 0 && errno == EINTR)
                        continue;
                    return false;
                }
                sent += size_t(n);
            }
        }
    }
}

void TAdsFixture::Serve()
{
    std::vector<TClient> clients;
    for (;;) {
        // Rebuilt every round: index 0 is the wake pipe, 1 the listener, and from 2 on the clients
        // in order, so fds[i] belongs to clients[i - 2].
        std::vector<pollfd> fds{{wakePipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const TClient &c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                clients.push_back(TClient{fd, {}});
                std::lock_guard lock(mutex_);
                ++connections_;
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            TClient &c = clients[i - 2];
            uint8_t chunk[65536];
            const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
            bool keep = n > 0;
            if (keep) {
                c.buffer.insert(c.buffer.end(), chunk, chunk + n);
                keep = Handle(c);
            }
            if (!keep) {
                ::close(c.fd);
                // Marked closed and erased only after the loop, which keeps fds and clients
                // aligned while it runs.
                c.fd = -1;
            }
        }
        clients.erase(std::remove_if(clients.begin(), clients.end(), [](const TClient &c) { return c.fd < 0; }),
                      clients.end());
    }
    for (const TClient &c : clients)
        ::close(c.fd);
}
