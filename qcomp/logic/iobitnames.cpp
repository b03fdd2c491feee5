/*
 * Keeps one installed set of bit-name functions behind a mutex, tagged with its owner so that only
 * that owner's removal clears it. Readers copy the shared pointer under the lock and call the
 * functions after releasing it. A concurrent removal therefore cannot destroy the functions during
 * a call.
 */
#include "logic/iobitnames.h"

#include <memory>
#include <mutex>

namespace {

struct TInstalled
{
    const void *owner = nullptr;
    std::shared_ptr<const TIoBitNames> names;
};

std::mutex &Lock()
{
    static std::mutex lock;
    return lock;
}

TInstalled &Installed()
{
    static TInstalled installed;
    return installed;
}

std::shared_ptr<const TIoBitNames> Current()
{
    std::lock_guard lock(Lock());
    return Installed().names;
}

} // namespace

void InstallIoBitNames(const void *owner, TIoBitNames names)
{
    auto made = std::make_shared<const TIoBitNames>(std::move(names));
    std::lock_guard lock(Lock());
    Installed() = TInstalled{owner, std::move(made)};
}

void RemoveIoBitNames(const void *owner)
{
    std::lock_guard lock(Lock());
    if (Installed().owner == owner)
        Installed() = TInstalled{};
}

bool HasIoBitNames() { return Current() != nullptr; }

QStringList IoBitDefinitionLines()
{
    const auto names = Current();
    // Either function may be empty, which reads the same as having no names.
    return names && names->lines ? names->lines() : QStringList();
}

int IoBitIndexOf(const QString &text)
{
    const auto names = Current();
    // An empty indexOfBit is treated like having no names and gives -1.
    return names && names->indexOfBit ? names->indexOfBit(text) : -1;
}
