// Parameters that follow the material in the machine: the press shrinks, the multipliers of
// counters 1 to 3 and the line positioning's speed ratio M. Each is kept in the data module's
// per-material settings under the material number, the settings name and its key ("FShrink",
// "BShrink", "FShrink2", "BShrink2", "Mult", "Mult2", "Mult3", "M"); a box of the line
// parameters window decides per group whether it follows the material.
//
// TMaterialParams does the saving and loading without a window; the parameters are reached
// through TMaterialParamTarget, which the program gives on its windows
// (TWindowMaterialParams) and tests give on plain values. GUI thread.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "production/cycleports.h"

class TDataM;

// The groups of parameters, each with its box on the line parameters window.
enum class TMaterialGroup { Shrink, Mult, M };

class TMaterialParamTarget
{
public:
    virtual ~TMaterialParamTarget() = default;
    // Whether the group's box is checked.
    virtual bool FollowsMaterial(TMaterialGroup group) const = 0;
    virtual int ToolCount() const = 0;
    // The parameter's value; false when it is not there (its window is missing).
    virtual bool Value(const QString &key, double *value) const = 0;
    virtual void SetValue(const QString &key, double value) = 0;
    // Each press tool's "Last" takes its back shrink.
    virtual void AdoptBackShrinks() = 0;
};

// The material number of a material-and-colour value: the text before the first ";" (the text
// form of the material window), or, without one, before the first "/" (as the cycle keeps it).
QString MaterialNrOf(const QString &value);

// The settings name: the file name of section "Settings", key "Settings" of the main settings
// file, without folder and with everything from its first "." removed.
QString SettingsNameFromIni();

class TMaterialParams : public TCycleMaterials
{
public:
    TMaterialParams(TDataM *data, std::unique_ptr<TMaterialParamTarget> target);
    ~TMaterialParams() override;

    // Mode bit 2 (value 2): the old material's values are written; bit 1 (value 1): the new
    // material's stored values are taken, then the tools adopt their back shrinks. Nothing
    // when both have the same material number; an empty material is neither written nor read.
    // A stored value that is no number is logged and leaves the parameter as it is.
    void ChangeMaterialParams(const QString &oldMaterial, const QString &newMaterial, int mode) override;

    TMaterialParamTarget &Target() { return *target_; }
    // Default: SettingsNameFromIni, asked at each change.
    std::function<QString()> SettingsName;
    // Default: the "Parameter change" log ("pc").
    std::function<void(const QString &)> Log;

private:
    bool Follows(const QString &key) const;
    void Save(const QString &nr, const QString &setting);
    void Load(const QString &nr, const QString &setting);

    TDataM *data_;
    std::unique_ptr<TMaterialParamTarget> target_;
};

// The program's parameters: the press window "Press", the counters window "FormCounters", the
// line positioning "ParkYas" and the boxes of "FormSimuParams", each found by name when used.
// A missing window's parameters are not there; a missing box counts as not checked.
class TWindowMaterialParams : public TMaterialParamTarget
{
public:
    bool FollowsMaterial(TMaterialGroup group) const override;
    int ToolCount() const override;
    bool Value(const QString &key, double *value) const override;
    void SetValue(const QString &key, double value) override;
    void AdoptBackShrinks() override;
};
