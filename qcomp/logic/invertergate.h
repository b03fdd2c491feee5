// How the "Inverter" step reaches the inverters: the machine control window installs a gate
// while it exists (its inverters in the order of the parameter groups, "Line" first); without
// one the step resolves no inverter and does nothing.
//
// Threads: the gate is called from program threads. Modbus commands run on the caller's
// thread; whatever touches windows goes to the GUI thread through the cancellable call, and
// `cancel` (the program's flag) ends that wait.
#pragma once

#include <QString>
#include <atomic>
#include <memory>

class TInverterGate
{
public:
    virtual ~TInverterGate() = default;

    virtual int Count() const = 0;
    virtual QString Name(int index) const = 0;
    // The one gate of frequency commands: false when refused or not sent.
    virtual bool SetFrequency(int index, double hz, const std::atomic_bool *cancel) = 0;
    // Resets the inverter's drive (its fault); false when the drive did not take it.
    virtual bool ResetDrive(int index) = 0;
    // Watchdogs by number; negative: all; below -1 the pause also holds every frequency
    // setting but 0 Hz until the watchdogs are continued with a negative number.
    virtual void PauseWatchdogs(int nr) = 0;
    virtual void ContinueWatchdogs(int nr) = 0;
    // Resets all inverters; false (nothing done) while held.
    virtual bool ResetAll(const std::atomic_bool *cancel) = 0;
    // Enables or disables the inverter `nr` (-1: all); false when it did not happen.
    virtual bool EnableInverters(int nr, bool on, const std::atomic_bool *cancel) = 0;
    // Whether all frequency settings are held.
    virtual bool Held() const = 0;
};

// Installs the gate for `owner` (the latest installation wins). Any thread.
void InstallInverterGate(const void *owner, std::shared_ptr<TInverterGate> gate);
// Removes it when `owner` installed the one in use.
void RemoveInverterGate(const void *owner);
// The gate in use (kept alive by the caller while it uses it); null when none.
std::shared_ptr<TInverterGate> InverterGate();
