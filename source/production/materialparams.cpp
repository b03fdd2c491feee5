/*
 * Saves and loads machine parameters that follow the material (press shrinks, the multipliers of
 * counter rows 1 to 3, and M) in the data module's per-material settings when the material
 * changes. TMaterialParams goes through a key table, skips any group whose box is unchecked and
 * the second-tool keys when there is at most one tool, and reads and writes each value through a
 * TMaterialParamTarget. Mode bit 2 saves the old material's values before mode bit 1 loads the new
 * one's, and a load always ends with the tools adopting their back shrinks. TWindowMaterialParams
 * is the target on the program's windows, which it looks up by name on every call.
 */
#include "production/materialparams.h"

#include <QFileInfo>
#include <cmath>

#include "errors/errorlog.h"
#include "fields/counter.h"
#include "io/formcounters.h"
#include "io/formio.h"
#include "orders/datam.h"
#include "params/param.h"
#include "positioning/parkyas.h"
#include "press/pressform.h"
#include "production/productioncycle.h"
#include "settings/checkboxini.h"
#include "settings/inireadorder.h"
#include "settings/inisave.h"
#include "shell/windowregistry.h"
#include "simulator/formsimuparams.h"

namespace {

// One table row: the settings key, the group whose box decides whether the key is used, and
// whether the key belongs to the second press tool.
struct TKey
{
    const char *key;
    TMaterialGroup group;
    bool secondTool; // kept only with more than one press tool
};

// The order values are written in, and the order they are taken in: the second tool last.
const TKey kSaveOrder[] = {
    {"FShrink", TMaterialGroup::Shrink, false}, {"BShrink", TMaterialGroup::Shrink, false},
    {"FShrink2", TMaterialGroup::Shrink, true}, {"BShrink2", TMaterialGroup::Shrink, true},
    {"Mult", TMaterialGroup::Mult, false},      {"Mult2", TMaterialGroup::Mult, false},
    {"Mult3", TMaterialGroup::Mult, false},     {"M", TMaterialGroup::M, false},
};
// The same eight keys as kSaveOrder, but with the second-tool shrinks taken after M. A key added
// to one table must also be added to the other, or it is saved without being loaded, or loaded
// without being saved.
const TKey kLoadOrder[] = {
    {"FShrink", TMaterialGroup::Shrink, false}, {"BShrink", TMaterialGroup::Shrink, false},
    {"Mult", TMaterialGroup::Mult, false},      {"Mult2", TMaterialGroup::Mult, false},
    {"Mult3", TMaterialGroup::Mult, false},     {"M", TMaterialGroup::M, false},
    {"FShrink2", TMaterialGroup::Shrink, true}, {"BShrink2", TMaterialGroup::Shrink, true},
};

// Fixed three decimals for the log line of a stored value that is not a number, e.g. 1.5 becomes
// "1.500".
QString Number(double v) { return QString::number(v, 'f', 3); }

} // namespace

// Examples: "123;red" gives "123", "123/red" gives "123", and "123" gives "123", because a section
// with no "/" is the whole text. An empty value gives an empty number, which ChangeMaterialParams
// neither saves nor loads.
QString MaterialNrOf(const QString &value)
{
    const int semicolon = value.indexOf(QLatin1Char(';'));
    if (semicolon >= 0)
        return value.left(semicolon);
    return value.section(QLatin1Char('/'), 0, 0);
}

QString SettingsNameFromIni()
{
    // Without a read order the name is empty, and the values are then kept under an empty settings
    // name.
    if (!HasIniReadOrder())
        return {};
    QString file = IniReadOrder().ReadString(QString(), QStringLiteral("Settings"), QStringLiteral("Settings"),
                                             QString());
    // Backslashes become slashes so that QFileInfo also strips a Windows-style folder on platforms
    // whose separator is "/". For example, "C:\cfg\line.a.ini" gives "line".
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(file.trimmed()).fileName().section(QLatin1Char('.'), 0, 0);
}

TMaterialParams::TMaterialParams(TDataM *data, std::unique_ptr<TMaterialParamTarget> target)
    : data_(data), target_(std::move(target))
{
    // Both function members are public and can be replaced, e.g. by tests. Because the settings
    // name is asked for on every change, an edited settings file is picked up without rebuilding
    // the object.
    SettingsName = [] { return SettingsNameFromIni(); };
    Log = [](const QString &text) { AddError(CycleLogType(QStringLiteral("pc")), text); };
}

TMaterialParams::~TMaterialParams() = default;

// Only material numbers are compared, so a colour change alone ("12/red" to "12/blue") neither
// saves nor loads. A null data module or target makes every change do nothing. The same settings
// name is used for the save and the load of one change.
void TMaterialParams::ChangeMaterialParams(const QString &oldMaterial, const QString &newMaterial, int mode)
{
    const QString oldNr = MaterialNrOf(oldMaterial);
    const QString newNr = MaterialNrOf(newMaterial);
    if (!data_ || !target_ || oldNr == newNr)
        return;
    const QString setting = SettingsName ? SettingsName() : QString();
    // Saving before loading lets the old material keep the values that were in use, before the new
    // material's stored values replace them.
    if ((mode & 2) && !oldNr.isEmpty())
        Save(oldNr, setting);
    if ((mode & 1) && !newNr.isEmpty())
        Load(newNr, setting);
}

void TMaterialParams::Save(const QString &nr, const QString &setting)
{
    const int tools = target_->ToolCount();
    for (const TKey &k : kSaveOrder) {
        // tools <= 1 includes 0, which TWindowMaterialParams reports while the press window is
        // missing, so the second-tool shrinks are then skipped.
        if (!target_->FollowsMaterial(k.group) || (k.secondTool && tools <= 1))
            continue;
        const QString key = QLatin1String(k.key);
        double v = 0;
        // A key whose window is missing is skipped, so whatever was stored for it earlier stays as
        // it was.
        if (!target_->Value(key, &v))
            continue;
        // A NaN or infinite value is logged and not written, so the material keeps its earlier
        // stored value.
        if (!std::isfinite(v)) {
            Log(QStringLiteral("Material %1: %2 is no number, not kept").arg(nr, key));
            continue;
        }
        data_->SetSetting(nr, setting, key, v);
    }
}

void TMaterialParams::Load(const QString &nr, const QString &setting)
{
    const int tools = target_->ToolCount();
    for (const TKey &k : kLoadOrder) {
        if (!target_->FollowsMaterial(k.group) || (k.secondTool && tools <= 1))
            continue;
        const QString key = QLatin1String(k.key);
        double old = 0;
        // The current value is read first: a parameter whose window is missing is neither looked
        // up in the data nor set. The value read here is also what the log line reports as kept.
        if (!target_->Value(key, &old))
            continue;
        double v = 0;
        if (!data_->GetSetting(nr, setting, key, &v))
            continue; // none stored: the value stays
        if (!std::isfinite(v)) {
            Log(QStringLiteral("Material %1: stored %2 is no number, %3 kept").arg(nr, key, Number(old)));
            continue;
        }
        // The comparison is exact. An equal value is not set again, so its field is not saved
        // again either.
        if (v != old)
            target_->SetValue(key, v);
    }
    // This runs after the loop and every time, even when no group follows the material, so the
    // tools take back shrinks that already include any loaded BShrink values.
    target_->AdoptBackShrinks();
}

// ---------------------------------------------------------------- the program's windows

namespace {

// Looked up on each call, so the result is null while the press window does not exist.
TPress *Press() { return FindWindowAs<TPress>(QStringLiteral("Press")); }

// The standalone counters window is used first, then the counters window owned by FormIO.
TFormCounters *Counters()
{
    if (auto *c = FindWindowAs<TFormCounters>(QStringLiteral("FormCounters")))
        return c;
    auto *io = FindWindowAs<TFormIO>(QStringLiteral("FormIO"));
    return io ? io->CountersWindow() : nullptr;
}

// "Mult", "Mult2", "Mult3": the counter row 1 to 3; 0 for other keys.
int CounterRow(const QString &key)
{
    if (key == QLatin1String("Mult"))
        return 1;
    if (key == QLatin1String("Mult2"))
        return 2;
    if (key == QLatin1String("Mult3"))
        return 3;
    return 0;
}

// The press field or the positioning's field of a key; nullptr for the counters' keys and
// while the window is missing.
TCounter *Field(const QString &key)
{
    // M is not a press parameter: it is the line positioning's "qParamM" field.
    if (key == QLatin1String("M")) {
        auto *park = FindWindowAs<TParkYas>(QStringLiteral("ParkYas"));
        return park ? park->Param(QStringLiteral("qParamM")) : nullptr;
    }
    // Mult keys are handled by row in Value and SetValue, so they have no field here.
    if (CounterRow(key) > 0)
        return nullptr;
    TPress *press = Press();
    // Press fields are named "Param" plus the key, e.g. "ParamFShrink2".
    return press ? press->Param(QStringLiteral("Param") + key) : nullptr;
}

} // namespace

// A missing parameters window or a missing box counts as unchecked. Any group other than Shrink
// and Mult reads the M box.
bool TWindowMaterialParams::FollowsMaterial(TMaterialGroup group) const
{
    auto *params = FindWindowAs<TFormSimuParams>(QStringLiteral("FormSimuParams"));
    if (!params)
        return false;
    const char *name = group == TMaterialGroup::Shrink ? "CBSaveShrinkByMaterial"
                       : group == TMaterialGroup::Mult ? "CBSaveMultByMaterial"
                                                       : "CBSaveMByMaterial";
    const TCheckBoxIni *box = params->Box(QLatin1String(name));
    return box && box->Checked();
}

// 0 without a press window, which makes Save and Load skip the second-tool keys.
int TWindowMaterialParams::ToolCount() const
{
    TPress *press = Press();
    return press ? press->ToolCount() : 0;
}

bool TWindowMaterialParams::Value(const QString &key, double *value) const
{
    // A Mult key reports its value only when the counters window exists and has that row. The
    // value is the row's multiplier, not a field.
    if (const int row = CounterRow(key)) {
        TFormCounters *counters = Counters();
        if (!counters || !counters->Row(row))
            return false;
        *value = counters->RowMultiplier(row);
        return true;
    }
    const TCounter *f = Field(key);
    if (!f)
        return false;
    *value = f->GetValue();
    return true;
}

// A missing window or row drops the value without any report.
void TWindowMaterialParams::SetValue(const QString &key, double value)
{
    if (const int row = CounterRow(key)) {
        if (TFormCounters *counters = Counters())
            counters->SetRowMultiplier(row, value); // stored with the counter's row
        return;
    }
    if (TCounter *f = Field(key)) {
        f->SetValue(value);
        // The field is written to its settings store right away, but only when it has one.
        if (f->Ini())
            f->Ini()->Save();
    }
}

void TWindowMaterialParams::AdoptBackShrinks()
{
    if (TPress *press = Press())
        press->AdoptBackShrinks();
}
