/*
 * Ties one control to two thresholds and switches two of its Boolean properties on or off as the
 * owning binding's security control allows. The properties are found by name through Qt's
 * meta-object system. The held flags remember which property a threshold itself took away, so only
 * those are handed back. Highlight forces both properties on for the editor and blocks Apply until
 * it is turned off. Read and Write move the "level;visibility" text between the item and the
 * security file.
 */
#include "security/qsecurity.h"

#include <QMetaProperty>

#include "dialogs/ask.h"
#include "security/securitycontrol.h"
#include "security/securityforform.h"
#include "security/securitypatterns.h"
#include "settings/inifile.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/propertyaccess.h"

namespace {

// A writable Boolean property of the object, or an invalid one.
QMetaProperty BoolProperty(const QObject *object, const QString &name)
{
    // A non-Boolean, read-only or missing property gives an invalid one, which every caller here
    // treats as nothing to do.
    if (!object || name.isEmpty())
        return {};
    const QMetaProperty p = FindProperty(object, name);
    if (!p.isValid() || p.metaType().id() != QMetaType::Bool || !p.isWritable())
        return {};
    return p;
}

} // namespace

TqSecurity::TqSecurity(QObject *owner) : TNonVisual(owner) {}

TqSecurity::~TqSecurity() = default;

void TqSecurity::SetItemToControl(QObject *control) { control_ = control; }

QString TqSecurity::ControlName() const
{
    // A null or deleted control gives an empty name, which makes Read and Write return false.
    if (const TComponent *c = AsComponent(control_))
        return c->Name();
    return control_ ? control_->objectName() : QString();
}

QString TqSecurity::EffectiveLevelProperty() const
{
    return levelProperty_.isEmpty() ? QStringLiteral("Enabled") : levelProperty_;
}

QString TqSecurity::EffectiveVisibilityProperty() const
{
    if (!visibilityProperty_.isEmpty())
        return visibilityProperty_;
    return qobject_cast<TTabSheet *>(control_) ? QStringLiteral("TabVisible") : QStringLiteral("Visible");
}

// Only an item owned directly by a TSecurityForForm has a binding; otherwise Security() is null
// and Apply does nothing.
TSecurityForForm *TqSecurity::Binding() const { return qobject_cast<TSecurityForForm *>(Owner()); }

TSecurityControl *TqSecurity::Security() const
{
    TSecurityForForm *b = Binding();
    return b ? b->Security() : nullptr;
}

void TqSecurity::SetLevel(int level)
{
    level_ = level;
    Apply();
}

void TqSecurity::SetVisibility(int visibility)
{
    visibility_ = visibility;
    Apply();
}

void TqSecurity::SetLevels(int level, int visibility, bool apply)
{
    level_ = level;
    visibility_ = visibility;
    if (apply)
        Apply();
}

// Example: Enabled is true, the threshold is 5 and the user is at 3, so it is not allowed: Enabled
// is set false and held is set. At level 5 it is allowed and held, so Enabled comes back. Had the
// window already set Enabled false, held stays false and the control is never switched on.
void TqSecurity::ApplyProperty(const QString &name, bool allowed, bool &held)
{
    const QMetaProperty p = BoolProperty(control_, name);
    if (!p.isValid())
        return; // a component without such a property is left alone
    const bool now = p.read(control_).toBool();
    if (!allowed) {
        if (now) {
            p.write(control_, false);
            held = true;
        }
    } else if (held) {
        held = false;
        if (!now)
            p.write(control_, true);
    }
}

void TqSecurity::Apply()
{
    TSecurityControl *security = Security();
    // While highlighted, the editor owns the properties; Highlight(false) calls Apply again.
    if (!control_ || !security || highlighted_)
        return;
    ApplyProperty(EffectiveLevelProperty(), security->Allowed(level_), heldLevel_);
    // The signals follow each pass even when nothing was written.
    emit OnLevel(this);
    ApplyProperty(EffectiveVisibilityProperty(), security->Allowed(visibility_), heldVisibility_);
    emit OnVisibility(this);
}

bool TqSecurity::AskLevel()
{
    int v = level_;
    // A cancelled prompt leaves the level as it was.
    if (!AskInteger(tr("Give security for ") + ControlName(), v, 0, false, 10))
        return false;
    SetLevel(v);
    return true;
}

bool TqSecurity::AskVisibility()
{
    int v = visibility_;
    if (!AskInteger(tr("Give visibility for ") + ControlName(), v, 0, false, 20))
        return false;
    SetVisibility(v);
    return true;
}

void TqSecurity::SetFromDigit(int digit, bool level, bool visibility)
{
    // Digits outside 0 to 9 change nothing and are not applied.
    if (digit < 0 || digit > 9)
        return;
    if (level)
        level_ = digit;
    if (visibility)
        visibility_ = digit;
    Apply();
}

QString TqSecurity::ValueText() const { return SecurityValueText(level_, visibility_); }

bool TqSecurity::Write() const
{
    TSecurityControl *security = Security();
    TSecurityForForm *binding = Binding();
    if (!security || !binding || ControlName().isEmpty())
        return false;
    return security->WriteValue(binding->SectionName(), ControlName(), ValueText());
}

bool TqSecurity::Read(const TIniFile &file, const QString &section)
{
    const QString name = ControlName();
    // Read does not apply the values; the scan applies all items after every section is read.
    if (name.isEmpty() || !file.ValueExists(section, name))
        return false;
    int level = 0, visibility = 0;
    if (!ParseSecurityValue(file.ReadString(section, name), &level, &visibility)) {
        if (TSecurityControl *security = Security())
            security->Report(QStringLiteral("Security file %1: [%2] %3 is no \"level;visibility\"; the defaults stay")
                                 .arg(security->FileName(), section, name));
        return false;
    }
    level_ = level;
    visibility_ = visibility;
    return true;
}

QList<TqSecurity *> TqSecurity::LowerContainers()
{
    QList<TqSecurity *> changed;
    TSecurityForForm *binding = Binding();
    auto *widget = qobject_cast<QWidget *>(control_);
    if (!binding || !widget)
        return changed;
    QObject *window = binding->Window();
    // Walks the parent widgets up to, but not including, the window. Example: a button at level 2
    // inside a panel at level 5 lowers the panel to 2, and SetLevel applies it at once.
    for (QWidget *p = widget->parentWidget(); p; p = p->parentWidget()) {
        if (p == window)
            break;
        // A control hosted in an inner widget of ours (a page's client) is bound as that control.
        TqSecurity *item = binding->FindItem(p);
        if (item && item != this && item->Level() > level_) {
            item->SetLevel(level_);
            changed.append(item);
        }
    }
    return changed;
}

void TqSecurity::Highlight(bool on)
{
    if (on == highlighted_ || !control_)
        return;
    const QMetaProperty lp = BoolProperty(control_, EffectiveLevelProperty());
    const QMetaProperty vp = BoolProperty(control_, EffectiveVisibilityProperty());
    if (on) {
        // The current values are saved before both are forced on, so switching off writes them
        // back before Apply runs.
        savedLevelValue_ = lp.isValid() ? lp.read(control_) : QVariant();
        savedVisibilityValue_ = vp.isValid() ? vp.read(control_) : QVariant();
        highlighted_ = true;
        if (lp.isValid())
            lp.write(control_, true);
        if (vp.isValid())
            vp.write(control_, true);
    } else {
        // Cleared first, or the Apply below would return at once.
        highlighted_ = false;
        if (lp.isValid() && savedLevelValue_.isValid())
            lp.write(control_, savedLevelValue_);
        if (vp.isValid() && savedVisibilityValue_.isValid())
            vp.write(control_, savedVisibilityValue_);
        Apply();
    }
}
