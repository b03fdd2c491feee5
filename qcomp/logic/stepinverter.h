// The "Inverter" step: one command to the inverters through the machine control window's gate
// (logic/invertergate.h), with v = the step's value (or popped):
//   "Hz" sets the inverter's frequency to v; "Reset" resets its drive (with v = 0 also 0 Hz);
//   "ResetAndRun" resets the drive, then sets v; "WatchDogPause" pauses the watchdogs
//   numbered v rounded (negative: all; below -1 also holds every frequency setting but 0 Hz);
//   "WatchDogContinue" continues them (negative: all, ends the hold and resets all
//   inverters); "ResetAll" resets all inverters (nothing while held); "Disable"/"Enable" the
//   inverters numbered v rounded (negative: all; enabling also resets their drives).
// The condition is whether the command went through; the step never waits.
//
// Parameter text: "Line;Hz;30.0" (the inverter's name, the command, the value with one
// decimal, 5 while the command is unknown, or "Pop"). A name that names no inverter leaves
// the step unresolved: the text is kept exactly, "Illegal parameter group " is said and the
// step does nothing (never another inverter). An unknown command says "Illegal command: ".
// A text that cannot be read is kept as written, said once, and the step does nothing.
#pragma once

#include <QStringList>
#include <atomic>

#include "logic/stepbasic.h"

class TStepInverter : public TStepCond
{
public:
    enum TCommand { Hz, Reset, ResetAndRun, WatchDogContinue, WatchDogPause, ResetAll, Disable, Enable };
    static const QStringList &Commands();

    std::unique_ptr<TStepBasic> Create() const override;

    QString CommandText;
    qint32 Command = -1;
    // Index of the inverter in the gate's list; -1 when the text names none.
    qint32 InverterNr = 0;
    QString InverterName;
    qint32 CmdDecimals = 5;

    QString CommandName() const override { return QStringLiteral("Inverter"); }
    QString Explanation() const override { return QStringLiteral("Set frequency to inverter"); }
    int Decimals() const override { return CmdDecimals; }
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    // The "Run hz" window; OK only when the answer resolves.
    bool Ask() override;
    int Execute(TStepContext &context) override;

    // Looks the inverter and the command up; with `messages` a failure is said.
    bool Resolve(bool messages);
    bool Readable() const { return readable_; }

private:
    void Report(const QString &text);
    QString raw_;
    bool readable_ = true;
    TSayOnce reported_;
};
