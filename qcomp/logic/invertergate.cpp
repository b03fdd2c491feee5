/*
 * Keeps at most one installed gate behind a mutex. Installing replaces it, and removal clears it
 * only for the owner that installed it, so a late removal by an earlier owner leaves a newer gate
 * in place.
 */
#include "logic/invertergate.h"

#include <mutex>

namespace {

struct TInstalledGate
{
    const void *owner = nullptr;
    std::shared_ptr<TInverterGate> gate;
};

std::mutex &Lock()
{
    static std::mutex lock;
    return lock;
}

TInstalledGate &Installed()
{
    static TInstalledGate installed;
    return installed;
}

} // namespace

void InstallInverterGate(const void *owner, std::shared_ptr<TInverterGate> gate)
{
    std::lock_guard lock(Lock());
    Installed() = TInstalledGate{owner, std::move(gate)};
}

void RemoveInverterGate(const void *owner)
{
    std::lock_guard lock(Lock());
    if (Installed().owner == owner)
        Installed() = TInstalledGate{};
}

std::shared_ptr<TInverterGate> InverterGate()
{
    std::lock_guard lock(Lock());
    return Installed().gate;
}
