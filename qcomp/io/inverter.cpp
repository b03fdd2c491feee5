/*
 * Runs the inverter field: the process-wide atomic flag that says whether drive communication is
 * simulated, the routing of each new frequency, and the colour. SetValue stores the value, sends
 * it either to the parameter set or to the simulator, calls the change handler and drives the lap
 * timer. SetParams points the set's simulated output back at this field's simulator, through a
 * QPointer so that the callback does nothing once the field is gone. UpdateColor picks one colour
 * from a fixed order of checks.
 */
#include "io/inverter.h"

#include <atomic>

namespace {
// Starts true: drives count as simulated until something clears the flag.
std::atomic<bool> driveCommSimulated{true};
constexpr int kGrey = 0x808080;
constexpr int kOlive = 0x008080;
} // namespace

bool DriveCommSimulated() { return driveCommSimulated.load(); }
void SetDriveCommSimulated(bool simulated) { driveCommSimulated.store(simulated); }

TcInverter::TcInverter(QObject *owner) : TCounter(owner), errorClr_(clRed), normalColor_(ValueColor()) {}

// When the simulator was a QObject, the QPointer goes null once that object is destroyed, and
// nullptr is returned; a simulator that is not a QObject is returned as stored.
TSimInverterInput *TcInverter::SimInverter() const { return simIsObject_ && !simObject_ ? nullptr : sim_; }

void TcInverter::SetSimInverter(TSimInverterInput *sim)
{
    sim_ = sim;
    // A null sim gives a null simObject_, and simIsObject_ is false.
    simObject_ = dynamic_cast<QObject *>(sim);
    simIsObject_ = simObject_ != nullptr;
}

void TcInverter::SetValue(double f)
{
    // A failed field ignores new values completely: no stored value, no command, no handler call
    // and no lap timing.
    if (failed_)
        return;
    TCounter::SetValue(f);
    // With communication simulated and the set not marked simulated, toSet is false and the value
    // goes to the simulator if there is one. With real communication, or with the set marked
    // simulated, it goes to the set.
    const bool toSet = params_ && (!DriveCommSimulated() || params_->MarkedSimulated());
    if (toSet)
        params_->SetFrequencyCommand(f); // a simulated set passes it on to the simulator itself
    else if (TSimInverterInput *sim = SimInverter(); DriveCommSimulated() && sim)
        sim->SetFrequency(f);
    if (onFreqChanged_)
        onFreqChanged_(f);
    lap_.RunWhileNonZero(f);
}

void TcInverter::SetParams(TInverterDrive *params)
{
    // Only when the set changes is the old set's output unhooked, so that the old set no longer
    // drives this field's simulator.
    if (params_ && params_ != params)
        params_->SetSimulatedOutput(nullptr);
    params_ = params;
    // Commands given to the set directly (its window, programs) move the simulated motor of
    // this field as the field's own commands do.
    if (params_)
        params_->SetSimulatedOutput([field = QPointer<TcInverter>(this)](double hz) {
            if (TSimInverterInput *sim = field ? field->SimInverter() : nullptr)
                sim->SetFrequency(hz);
        });
    UpdateColor();
}

// Without a parameter set the field counts as enabled.
bool TcInverter::GetEnabled() const { return params_ ? params_->Enabled() : true; }

void TcInverter::SetInverterEnabled(bool on)
{
    if (params_)
        params_->SetEnabled(on);
    UpdateColor();
}

// Needs a slave number above 0. For slave -1, HasSlave is true and IsActive is false, and the
// field shows grey.
bool TcInverter::IsActive() const { return !failed_ && params_ && params_->SlaveNumber() > 0; }
bool TcInverter::HasSlave() const { return params_ && params_->SlaveNumber() != kNoInverterSlave; }

void TcInverter::SetFailed(bool failed)
{
    // An unchanged state does not repaint.
    if (failed == failed_)
        return;
    failed_ = failed;
    UpdateColor();
}

double TcInverter::AccelRate() const { return params_ ? params_->AccelRate() : 1.0; }
double TcInverter::DecelRate() const { return params_ ? params_->DecelRate() : 1.0; }
double TcInverter::MaxHz() const { return params_ ? params_->MaxHz() : 1.0; }
double TcInverter::MinHz() const { return params_ ? params_->MinHz() : 1.0; }

void TcInverter::UpdateColor()
{
    TPanel *panel = ValuePanel();
    // The first match wins, in this order: no inverter black, slave not in use grey, failed,
    // disabled olive, simulated window colour, and otherwise the normal colour. A failed field
    // that is also disabled therefore shows the error colour.
    if (params_ && params_->SlaveNumber() == kNoInverterSlave)
        panel->SetColor(clBlack);
    else if (params_ && params_->SlaveNumber() < 0)
        panel->SetColor(kGrey);
    else if (failed_)
        panel->SetColor(errorClr_);
    else if (!GetEnabled())
        panel->SetColor(kOlive);
    else if (DriveCommSimulated() || (params_ && params_->MarkedSimulated()))
        panel->SetColor(clWindow);
    else
        panel->SetColor(normalColor_);
}
