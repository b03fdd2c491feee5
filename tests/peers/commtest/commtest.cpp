// A communication module for the link's tests. It journals every call with its arguments, one
// line each ("CommPrintOrder(42,LABEL)"), and answers from a control file of "key=value" lines
// read afresh at every call:
//   <Entry>=<answer>        the answer text (entries with an answer buffer)
//   <Entry>.result=0        the result (default 1)
//   <Entry>.order=<nr>      also write the answer as an order file of that order first
//   <Entry>=@unterminated   256 bytes without a terminating zero
//   <Entry>=@overrun        300 bytes and a zero: past the buffer
//   journal=<file>          the journal (else $COMMTEST_JOURNAL, else "commtest.journal")
//   register=<code>         the error type registered on CommTellErrorPointer (default "ctm")
//   remote.posts=<n>        CommStartRemote(h) starts a thread that posts n remote-command
//                           messages to h and n lines to the registered type
//   remote.queue=<file>     remote commands, one a line: while a window is registered
//                           (CommStartRemote(h), h not 0) every line appended to the file
//                           is posted to it once, and CommGetCommand answers the lines in
//                           their order (then as the control file says)
// The control file is $COMMTEST_CONTROL, else "commtest.ctl" in the working folder.
// Built with COMMTEST_PARTIAL it lacks CommInformOrderIn, CommCancelOrder and CommLastError.
#include "commorder.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex gMutex;
TExtRegisterError gRegister = nullptr;
TExtPostError gPost = nullptr;
void *gType = nullptr;

std::string Env(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? v : fallback;
}

std::map<std::string, std::string> Control()
{
    std::map<std::string, std::string> c;
    std::ifstream in(Env("COMMTEST_CONTROL", "commtest.ctl"));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            c[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return c;
}

std::string Get(const std::map<std::string, std::string> &c, const std::string &key, const std::string &fallback = {})
{
    const auto it = c.find(key);
    return it == c.end() ? fallback : it->second;
}

void Journal(const std::string &line)
{
    const auto c = Control();
    std::lock_guard lock(gMutex);
    const std::string path = Get(c, "journal", Env("COMMTEST_JOURNAL", "commtest.journal"));
    std::ofstream out(path, std::ios::app);
    out << line << '\n';
}

std::string Call(const char *name, std::initializer_list<const char *> args = {})
{
    std::string line = std::string(name) + "(";
    bool first = true;
    for (const char *a : args) {
        if (!first)
            line += ',';
        line += a ? a : "(null)";
        first = false;
    }
    line += ")";
    return line;
}

int32_t Result(const std::map<std::string, std::string> &c, const char *name)
{
    return Get(c, std::string(name) + ".result", "1") == "0" ? 0 : 1;
}

void WriteOrder(const std::string &path, const std::string &order)
{
    std::ofstream out(path, std::ios::trunc);
    out << "[OrderNr]\nOrderNr=" << order << "\nMachineNr=M1\nMaterial=Steel 0.5\nThickness=0.5\n"
        << "ColorCode=RED\nOrderDate=20240301\n[OrderLn]\nLine1=2500;10\n";
}

int32_t Answer(const char *name, char *buffer, std::initializer_list<const char *> args = {})
{
    Journal(Call(name, args));
    const auto c = Control();
    const std::string answer = Get(c, name);
    const std::string order = Get(c, std::string(name) + ".order");
    if (!order.empty() && !answer.empty())
        WriteOrder(answer, order);
    if (answer == "@unterminated")
        std::memset(buffer, 'U', COMM_BUFFER_SIZE);
    else if (answer == "@overrun") {
        std::memset(buffer, 'O', 300);
        buffer[300] = 0;
    } else {
        std::strncpy(buffer, answer.c_str(), COMM_BUFFER_SIZE - 1);
        buffer[COMM_BUFFER_SIZE - 1] = 0;
    }
    return Result(c, name);
}

int32_t Tell(const char *name, std::initializer_list<const char *> args)
{
    Journal(Call(name, args));
    return Result(Control(), name);
}

// Threads that post; stopped and joined before the library goes.
struct TThreads
{
    std::vector<std::thread> threads;
    std::atomic_bool stop{false};
    ~TThreads()
    {
        stop = true;
        for (auto &t : threads)
            if (t.joinable())
                t.join();
        Journal("unload");
    }
};
TThreads gThreads;

// The command queue: lines posted and lines fetched so far, the window posted to.
std::atomic<int> gQueueWindow{0};
std::atomic<bool> gQueueWatching{false};
std::mutex gQueueMutex;
size_t gQueueFetched = 0;

std::vector<std::string> QueueLines(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void WatchQueue(std::string path)
{
    const TExtPostMessage post = CommFindPostMessage();
    size_t posted = 0;
    while (!gThreads.stop) {
        const int window = gQueueWindow;
        if (window != 0 && post) {
            const size_t n = QueueLines(path).size();
            for (; posted < n && !gThreads.stop; ++posted)
                post(window, COMM_MSG_REMOTE_COMMAND, int32_t(posted), 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

struct TLoadNote
{
    TLoadNote() { Journal("load"); }
} gLoadNote;

} // namespace

extern "C" {

COMM_EXPORT int32_t CommGetNextOrder(char *answer) { return Answer("CommGetNextOrder", answer); }
COMM_EXPORT int32_t CommGetOrderFileName(char *answer) { return Answer("CommGetOrderFileName", answer); }
COMM_EXPORT int32_t CommGetCoilList(const char *request, char *answer)
{
    return Answer("CommGetCoilList", answer, {request});
}
COMM_EXPORT int32_t CommGetCoilInfo(const char *coil, char *answer) { return Answer("CommGetCoilInfo", answer, {coil}); }
#ifndef COMMTEST_PARTIAL
COMM_EXPORT int32_t CommInformOrderIn(const char *order) { return Tell("CommInformOrderIn", {order}); }
COMM_EXPORT int32_t CommCancelOrder(const char *order) { return Tell("CommCancelOrder", {order}); }
COMM_EXPORT int32_t CommLastError(char *answer) { return Answer("CommLastError", answer); }
#endif
COMM_EXPORT int32_t CommInformOrderReadyInMachine(const char *order)
{
    return Tell("CommInformOrderReadyInMachine", {order});
}
COMM_EXPORT int32_t CommInformOrderReady(const char *order) { return Tell("CommInformOrderReady", {order}); }
COMM_EXPORT int32_t CommPrintOrder(const char *order, const char *what) { return Tell("CommPrintOrder", {order, what}); }
COMM_EXPORT int32_t CommInformStartProduction(const char *order) { return Tell("CommInformStartProduction", {order}); }
COMM_EXPORT int32_t CommInformRollChange(const char *oldCoil, const char *newCoil)
{
    return Tell("CommInformRollChange", {oldCoil, newCoil});
}
COMM_EXPORT int32_t CommInformRearCutDone(const char *coil) { return Tell("CommInformRearCutDone", {coil}); }
COMM_EXPORT int32_t CommPrepareForUsedMaterial(char *fileName, char *text)
{
    (void)text;
    return Answer("CommPrepareForUsedMaterial", fileName);
}
COMM_EXPORT int32_t CommInformUsedMaterial(void) { return Tell("CommInformUsedMaterial", {}); }
COMM_EXPORT int32_t CommOptions(void) { return Tell("CommOptions", {}); }
COMM_EXPORT void CommTellErrorPointer(TExtRegisterError registerError, TExtPostError postError)
{
    Journal(Call("CommTellErrorPointer", {registerError ? "register" : "-", postError ? "post" : "-"}));
    gRegister = registerError;
    gPost = postError;
    const std::string code = Get(Control(), "register", "ctm");
    if (gRegister)
        gRegister(&gType, code.c_str(), "Comm test module", 1, 1, 1);
    if (gPost)
        gPost(gType, "Comm test module ready");
}
COMM_EXPORT int32_t CommStartRemote(int32_t window)
{
    Journal(Call("CommStartRemote", {std::to_string(window).c_str()}));
    const auto control = Control();
    const int posts = std::atoi(Get(control, "remote.posts", "0").c_str());
    const std::string queue = Get(control, "remote.queue");
    gQueueWindow = window;
    if (!queue.empty() && !gQueueWatching.exchange(true))
        gThreads.threads.emplace_back(WatchQueue, queue);
    if (window != 0 && posts > 0) {
        gThreads.threads.emplace_back([window, posts] {
            const TExtPostMessage post = CommFindPostMessage();
            for (int i = 0; i < posts && !gThreads.stop; ++i) {
                if (post)
                    post(window, COMM_MSG_REMOTE_COMMAND, i, 0);
                if (gPost)
                    gPost(gType, ("Comm test thread line " + std::to_string(i)).c_str());
            }
            Journal(post ? "posted" : "no post function");
        });
    }
    return 1;
}
COMM_EXPORT int32_t CommGetCommand(char *answer)
{
    const std::string queue = Get(Control(), "remote.queue");
    if (!queue.empty()) {
        std::lock_guard lock(gQueueMutex);
        const std::vector<std::string> lines = QueueLines(queue);
        if (gQueueFetched < lines.size()) {
            Journal(Call("CommGetCommand"));
            std::strncpy(answer, lines[gQueueFetched++].c_str(), COMM_BUFFER_SIZE - 1);
            answer[COMM_BUFFER_SIZE - 1] = 0;
            return 1;
        }
    }
    return Answer("CommGetCommand", answer);
}
COMM_EXPORT int32_t CommTellString(const char *text) { return Tell("CommTellString", {text}); }

} // extern "C"
