// Reaction of a waiting thread to a bit set by another thread, on the simulated back end:
// median and 99th percentile over 10,000 changes (goal: p99 under 0.5 ms).
#include "io/iodriver.h"
#include "io/simio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

int main()
{
    using Clock = std::chrono::steady_clock;
    constexpr int kChanges = 10000;
    constexpr int32_t kBit = 12;
    InstallIoDriver(SimulatedIoDriver(), TIoBackEnd::Simulated);
    const TIoDriver &d = IoDriver();

    std::vector<double> micros(kChanges);
    std::atomic<int64_t> setAt{0};
    std::atomic<int> handled{0};
    std::thread waiter([&] {
        for (int i = 0; i < kChanges; ++i) {
            const bool on = (i % 2) == 0;
            on ? d.WaitBitConditionOn(kBit, kIoWaitForever, 0) : d.WaitBitConditionOff(kBit, kIoWaitForever, 0);
            const int64_t now = Clock::now().time_since_epoch().count();
            micros[size_t(i)] = double(now - setAt.load()) / 1000.0;
            handled.store(i + 1);
        }
    });
    for (int i = 0; i < kChanges; ++i) {
        // Give the waiter time to be asleep again, so each change wakes a sleeping thread.
        const auto settle = Clock::now() + std::chrono::microseconds(100);
        while (Clock::now() < settle)
            std::this_thread::yield();
        setAt.store(Clock::now().time_since_epoch().count());
        d.SetBit(kBit, IoBool(i % 2 == 0));
        while (handled.load() != i + 1)
            std::this_thread::yield();
    }
    waiter.join();

    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros[size_t(q * (kChanges - 1))]; };
    std::printf("bit reaction, simulated back end, %d changes\n", kChanges);
    std::printf("  median %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us (goal p99 < 500 us)\n",
                at(0.5), at(0.9), at(0.99), micros.back());
    return 0;
}
