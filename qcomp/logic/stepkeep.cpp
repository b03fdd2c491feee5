/*
 * Copies a kept command with its name, explanation and kind, and stores a program parameter's
 * value together with the mark that one was given.
 */
#include "logic/stepkeep.h"

TStepKeep::TStepKeep(const QString &command, const QString &explanation, TKind kind)
    : command_(command), explanation_(explanation), kind_(kind)
{
}

std::unique_ptr<TStepBasic> TStepKeep::Create() const
{
    return std::make_unique<TStepKeep>(command_, explanation_, kind_);
}

bool TStepKeep::SetValue(double value)
{
    value_.store(value, std::memory_order_relaxed);
    hasValue_.store(true, std::memory_order_relaxed);
    return true;
}
