/*
 * Builds and runs the security items of one window. TSecurityCollection keeps the explicit binding
 * records of the Items property and turns them into and out of property maps. A TSecurityForForm
 * belongs to one window and registers with at most one TSecurityControl. Scan rebuilds its
 * TqSecurity items, first from the collection, then from the window's named controls and menu
 * items matched against name and class patterns. ReadSection then overlays stored values, and
 * ApplyAll and WriteAll pass each call to every live item.
 */
#include "security/securityforform.h"

#include "security/qsecurity.h"
#include "security/securitycontrol.h"
#include "settings/inifile.h"
#include "toolkit/button.h"
#include "toolkit/form.h"
#include "toolkit/menu.h"
#include "toolkit/propertyaccess.h"
#include "toolkit/timer.h"

// ---- TSecurityCollection

TSecurityCollectionItem *TSecurityCollection::Add()
{
    // The collection is the item's QObject parent and also keeps it in its own list, which Clear
    // empties by deleting.
    auto *item = new TSecurityCollectionItem(this);
    items_.append(item);
    return item;
}

void TSecurityCollection::Clear()
{
    qDeleteAll(items_);
    items_.clear();
}

QVariantList TSecurityCollection::ToVariantList() const
{
    QVariantList list;
    for (const TSecurityCollectionItem *item : items_) {
        QVariantMap m;
        const QMetaObject *mo = item->metaObject();
        // Only properties declared from the item's own class on are copied, so inherited ones such
        // as objectName stay out.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
            m.insert(QString::fromLatin1(mo->property(i).name()), mo->property(i).read(item));
        list.append(m);
    }
    return list;
}

void TSecurityCollection::FromVariantList(const QVariantList &items)
{
    // Replaces every record rather than merging.
    Clear();
    for (const QVariant &v : items) {
        TSecurityCollectionItem *item = Add();
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) {
            const QMetaProperty p = FindProperty(item, it.key());
            if (p.isValid())
                p.write(item, p.metaType().id() == QMetaType::Int ? QVariant(it.value().toInt()) : it.value());
        }
    }
}

// ---- TSecurityForForm

namespace {

// Controls that show and hold rather than act: usable at any level unless the lists say
// otherwise.
bool IsPassiveClass(const QObject *component)
{
    // Compared with the exact class name that ClassNameOf reports.
    static const char *const classes[] = {"TPanel", "TLabel", "TDataSource", "TToolBar", "TTransparentPanel"};
    const QString name = ClassNameOf(component);
    for (const char *c : classes)
        if (name == QLatin1String(c))
            return true;
    return false;
}

// A button that answers a dialog (a modal result) or cancels it is never locked.
bool IsDialogButton(const QObject *component)
{
    const auto *b = qobject_cast<const TButton *>(component);
    return b && (b->ModalResult() != 0 || b->Cancel());
}

} // namespace

TSecurityForForm::TSecurityForForm(QObject *owner) : TNonVisual(owner), collection_(new TSecurityCollection(this)) {}

TSecurityForForm::~TSecurityForForm()
{
    if (control_)
        control_->Unregister(this);
}

void TSecurityForForm::SetSecurity(TSecurityControl *control)
{
    // Setting the same control again does nothing; a change unregisters from the old control
    // first, so no control lists a binding it no longer holds.
    if (control_ == control)
        return;
    if (control_)
        control_->Unregister(this);
    control_ = control;
    if (control_)
        control_->Register(this);
}

QObject *TSecurityForForm::SecurityControlObject() const { return control_; }
void TSecurityForForm::SetSecurityControlObject(QObject *control) { SetSecurity(qobject_cast<TSecurityControl *>(control)); }

QObject *TSecurityForForm::Window() const { return OwnerWindow(Owner()); }

QString TSecurityForForm::FormName() const
{
    const TComponent *w = AsComponent(Window());
    return w ? w->Name() : QString();
}

QString TSecurityForForm::SectionName() const { return QStringLiteral("Security-") + FormName(); }

QString TSecurityForForm::DefaultValueText() const
{
    if (!defaultSecurity_.isEmpty())
        return defaultSecurity_;
    // The value text falls back from the binding's own default to the control's, then to "4".
    return control_ ? control_->DefaultSecurity() : QStringLiteral("4");
}

QVariantList TSecurityForForm::ItemsList() const { return collection_->ToVariantList(); }
void TSecurityForForm::SetItemsList(const QVariantList &items) { collection_->FromVariantList(items); }

QList<TqSecurity *> TSecurityForForm::SecurityItems() const
{
    QList<TqSecurity *> list;
    for (const auto &i : items_)
        if (i)
            list.append(i);
    return list;
}

TqSecurity *TSecurityForForm::FindItem(const QObject *component) const
{
    if (!component)
        return nullptr;
    for (const auto &i : items_)
        if (i && i->ItemToControl() == component)
            return i;
    return nullptr;
}

TqSecurity *TSecurityForForm::FindItem(const QString &componentName) const
{
    for (const auto &i : items_)
        if (i && i->ControlName().compare(componentName, Qt::CaseInsensitive) == 0)
            return i;
    return nullptr;
}

TqSecurity *TSecurityForForm::MakeItem(QObject *component, const QString &valueText, bool fromLists)
{
    auto *item = new TqSecurity(this);
    int level = 0, visibility = 0;
    // Without a value from the lists, the window's default is used. Passive classes then drop to
    // level 0, and dialog buttons always do; visibility is never changed here.
    ReadSecurityValue(fromLists ? valueText : DefaultValueText(), &level, &visibility);
    if (!fromLists && IsPassiveClass(component))
        level = 0;
    if (IsDialogButton(component))
        level = 0;
    item->SetItemToControl(component);
    // Applied at the end of the scan: the window's section may still change the values.
    item->SetLevels(level, visibility, false);
    items_.append(item);
    return item;
}

void TSecurityForForm::Scan()
{
    // A rescan deletes the earlier items, explicit ones included, before building them again.
    for (const auto &i : items_)
        delete i.data();
    items_.clear();
    QObject *window = Window();
    TComponent *w = AsComponent(window);
    if (!w)
        return;

    // Explicit bindings first; the controls they name are not bound again.
    for (int n = 0; n < collection_->Count(); ++n) {
        const TSecurityCollectionItem *c = collection_->Item(n);
        QObject *component = FindComponent(window, c->ItemToControl);
        // Entries naming a missing component, or one already bound by an earlier entry, are
        // skipped.
        if (!component || FindItem(component))
            continue;
        // Explicit items keep the entry's own property names and values; the window's section may
        // still override the values.
        auto *item = new TqSecurityLevel(this);
        item->SetItemToControl(component);
        item->SetLevelProperty(c->LevelProperty);
        item->SetVisibilityProperty(c->VisibilityProperty);
        item->SetLevels(c->Level, c->Visibility, false);
        items_.append(item);
    }

    TPatternList names, classes;
    const QString formName = FormName();
    // The global lists come in only when addFromSecurity_ is set, then the binding's published
    // lines, then the window's own file sections.
    if (control_ && addFromSecurity_) {
        names.Add(control_->NameList());
        classes.Add(control_->ComponentList());
    }
    QStringList rejected;
    names.Add(names_, &rejected);
    classes.Add(components_, &rejected);
    if (control_) {
        names.Add(control_->SectionLines(formName + QStringLiteral("-SecurityNames")), &rejected);
        classes.Add(control_->SectionLines(formName + QStringLiteral("-SecurityComponents")), &rejected);
        // Rejected lines are reported only when a security control is attached.
        for (const QString &line : rejected)
            control_->Report(QStringLiteral("Security of %1: \"%2\" is no pattern entry; left out").arg(formName, line));
    }

    for (QObject *component : w->OwnedComponents()) {
        // Only what an operator touches is bound: controls and menu items. Other components
        // (inverters, counters, data sources, parameters) carry an Enabled of their own that
        // runs the machine; a user's level must never switch that off.
        if (!qobject_cast<TControl *>(component) && !qobject_cast<TMenuItem *>(component))
            continue;
        // Forms, timers and the security components themselves are never bound, even when they
        // pass the test above.
        if (!component || component == this || qobject_cast<TForm *>(component) || qobject_cast<TTimer *>(component) ||
            qobject_cast<TSecurityForForm *>(component) || qobject_cast<TqSecurity *>(component) ||
            qobject_cast<TSecurityControl *>(component))
            continue;
        const TComponent *c = AsComponent(component);
        // Unnamed components are skipped, as are those an explicit entry already bound.
        if (!c || c->Name().isEmpty() || FindItem(component))
            continue;
        QString nameValue;
        bool nameHas = false;
        // The name decides first. An included name binds with the name's value, no match falls
        // through to the class patterns, and any other result leaves the component unbound
        // whatever its class says.
        const TPatternResult byName = names.Match(c->Name(), &nameValue, &nameHas);
        if (byName == TPatternResult::Included) {
            MakeItem(component, nameValue, nameHas);
        } else if (byName == TPatternResult::NoMatch) {
            QString classValue;
            bool classHas = false;
            if (classes.Match(ClassNameOf(component), &classValue, &classHas) == TPatternResult::Included) {
                // A value the name lookup reported wins over the class's value.
                if (nameHas)
                    MakeItem(component, nameValue, true);
                else
                    MakeItem(component, classValue, classHas);
            }
        }
    }
}

void TSecurityForForm::ReadSection(const TIniFile &file)
{
    const QString section = SectionName();
    // Without the section, every item keeps its list or default values.
    if (!file.SectionExists(section))
        return;
    for (const auto &i : items_)
        if (i)
            i->Read(file, section);
}

void TSecurityForForm::ApplyAll()
{
    for (const auto &i : items_)
        if (i)
            i->Apply();
}

bool TSecurityForForm::WriteAll()
{
    bool ok = true;
    // Every item is tried even after one fails.
    for (const auto &i : items_)
        if (i && !i->Write())
            ok = false;
    return ok;
}
