// TFormCarry ("FormCarry", caption "Carry parameters"): the carry drive's window. Its fields
// are the carry's settings (each written to the settings when it changes), the boxes "Use
// carry", "Use carry now (temp)" and "Carry is away" mirror the core, "&Inverter" opens the
// carry inverter's parameters and "&Update" takes "Max Hz" and "Accel Hz/s2" from them. The
// core (TCarryDrive) reaches the machine through the machine control window, the line
// positioning window and the logic programs; tests give hooks of their own.
#pragma once

#include <QHash>
#include <memory>

#include "carry/carrydrive.h"
#include "toolkit/form.h"

class TCheckBoxIni;
class TCounter;
class TPanel;

class TFormCarry : public TForm
{
    Q_OBJECT

public:
    explicit TFormCarry(QObject *owner = nullptr);
    ~TFormCarry() override;

    TCarryDrive &Core() { return *core_; }
    // Replaces the machine hooks (tests); the boxes keep being mirrored.
    void SetHooks(TCarryHooks hooks);

    TCounter *Param(const QString &name) const { return fields_.value(name); }
    TCheckBoxIni *UseCarryBox() const { return useCarry_; }
    TCheckBoxIni *NowUseCarryBox() const { return nowUse_; }
    TCheckBoxIni *CarryIsAwayBox() const { return away_; }

    // The carry's settings as the fields hold them now.
    TCarrySettings Settings() const;
    void InverterClick();
    void UpdateClick();

private:
    TCarryHooks MachineHooks();
    void FieldChanged(TCounter *field);
    void BoxClicked(TCheckBoxIni *box);
    // The core's boxes into the check boxes (owner's thread).
    void ShowBoxes();

    std::unique_ptr<TCarryDrive> core_;
    QHash<QString, TCounter *> fields_;
    TPanel *params_ = nullptr;
    TCheckBoxIni *useCarry_ = nullptr, *nowUse_ = nullptr, *away_ = nullptr;
    bool mirroring_ = false;
};

class TClassRegistry;
void RegisterCarryClasses(TClassRegistry &registry);
