/*
 * Returns seconds of the steady clock since static initialisation, or the installed manual clock's
 * reading while one exists.
 */
#include "io/iotime.h"

#include <chrono>

namespace {

const auto processStart = std::chrono::steady_clock::now();
std::atomic<TIoManualTime *> manual{nullptr};

} // namespace

double IoSeconds()
{
    if (const TIoManualTime *m = manual.load(std::memory_order_acquire))
        return m->Now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart).count();
}

TIoManualTime::TIoManualTime(double start)
    : now_(start)
{
    manual.store(this, std::memory_order_release);
}

TIoManualTime::~TIoManualTime()
{
    TIoManualTime *self = this;
    // Clears the pointer only while it still points here, so a manual clock installed later stays
    // in place.
    manual.compare_exchange_strong(self, nullptr);
}
