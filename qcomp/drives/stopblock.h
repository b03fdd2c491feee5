// TStop: the machine-wide stop block, a small named shared memory block ("TStop mapping")
// through which the STOP state reaches every registered window of every running instance and
// the separate stop program. The state is a real Boolean word (0 released, 1 pressed).
//
// Window handles are local to a process here, so each registration carries its process id;
// a process posts the stop message (0x5F4) to its own windows, and learns of a change made by
// another process from the block's change counter (Poll, run by a timer on the GUI thread).
// A block whose processes have all ended is started afresh by the next one, so a STOP left by
// a crashed instance does not stay; registrations of ended processes are dropped.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>

#include "toolkit/handles.h"

class TNamedSharedMemory;

class TStop
{
public:
    static constexpr int kMaxWindows = 20;

    // The block of that name (the environment's ILVO_STOP_BLOCK, else "TStop mapping"); when
    // it cannot be mapped a private block serves this process only.
    explicit TStop(const QString &name = DefaultName());
    ~TStop();
    TStop(const TStop &) = delete;
    TStop &operator=(const TStop &) = delete;
    static QString DefaultName();

    bool Shared() const { return shared_; }
    bool Created() const { return created_; }

    // False when 20 windows are registered; true when registered or already there.
    bool RegisterWindow(THandle handle);
    bool UnregisterWindow(THandle handle);
    int WindowCount() const;
    // Writes the state and tells every registered window but `handle`.
    void SetStop(THandle handle, bool pressed);
    // Any thread, read plainly in loops.
    bool StopRequested() const;
    bool StopProgramPresent() const;
    // Asks the stop program to close when no window but `handle` is registered.
    bool CloseStopProgram(THandle handle);

    // The stop program's side.
    void SetStopProgram(bool present);
    bool CloseRequested() const;

    // Delivers changes made by other processes to this process's windows (GUI thread).
    void Poll();
    // Polls every `ms` on the GUI thread from now on (started by the first registration).
    void StartPolling(int ms = 50);

private:
    struct Layout;
    void Lock() const;
    void Unlock() const;
    void Attach();
    void PostToLocal(THandle except, int state);

    std::unique_ptr<TNamedSharedMemory> memory_;
    std::unique_ptr<Layout> privateBlock_;
    Layout *block_ = nullptr;
    bool shared_ = false;
    bool created_ = false;
    uint32_t seenChange_ = 0;
    QPointer<QTimer> timer_;
};

// The block of this process, made on first use.
TStop &StopBlock();
