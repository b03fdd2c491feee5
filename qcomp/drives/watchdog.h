// TWatchDog: one thread per RS-485 line that polls the line's inverters for faults while the
// line is quiet, and posts the inverter fault notice (1124) to the machine control window.
//
// Every good write on the line resets the period, so the watchdog polls only after a whole
// period without traffic. Pause is cooperative: the thread finishes the poll it is in (a poll
// is at most one transaction, so the line lock is released) and parks between polls; it never
// stops while holding the line.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "drives/modbus.h"
#include "toolkit/handles.h"

// One inverter of the line as the watchdog sees it (any thread calls these).
struct TWatchedInverter
{
    int tag = 0;                       // its index 0..7, sent with the notice
    std::function<bool()> failed;      // already known as failed
    std::function<bool()> usable;      // its slave is usable
    std::function<bool()> faultFree;   // asks the inverter (a transaction)
};

class TWatchDog : public TWatchDogS
{
public:
    // Starts polling at once: one poll, then one per period of quiet. `period` and
    // `priority` are read at every round, so the parameter fields may change them.
    TWatchDog(std::vector<TWatchedInverter> inverters, std::function<int()> priority,
              std::function<double()> period, int message, THandle window);
    ~TWatchDog() override;

    void Reset() override;
    // Up to six nested pauses; Continue polls at once when the last one ends.
    void Pause() override;
    void Continue() override;
    void SetNext(int inverter) override;
    // Ends the thread and joins it (the destructor does too).
    void Terminate();

    bool Paused() const;
    int Polls() const;
    // For tests: waits until at least `n` polls were made (false on the time-out).
    bool WaitPolls(int n, int timeoutMs) const;

private:
    void Run();
    void Poll();

    std::vector<TWatchedInverter> inverters_;
    std::function<int()> priority_;
    std::function<double()> period_;
    int message_;
    THandle window_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    int current_ = 0;
    int next_ = -1;
    int paused_ = 0;
    int polls_ = 0;
    bool reset_ = false;
    bool continue_ = false;
    bool terminated_ = false;
    std::thread thread_;
};
