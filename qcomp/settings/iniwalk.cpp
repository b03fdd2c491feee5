/*
 * Walks the components a window owns and applies an action to each persistence object it finds,
 * with helpers to restore or save them all. Each component with an Ini property is handled and not
 * searched further; the others are searched recursively. Saving wraps the walk in a store update,
 * so each file is written once and a write failure comes back as false.
 */
#include "settings/iniwalk.h"

#include "settings/inireadorder.h"
#include "settings/inisave.h"
#include "toolkit/component.h"

#include <QMetaProperty>
#include <QObject>
#include <QPointer>

// Reads the published Ini property through the meta-object; the cast gives nullptr when the
// property holds something other than a TIniSave.
TIniSave *IniSaveOf(const QObject *component)
{
    if (!component)
        return nullptr;
    const QMetaObject *meta = component->metaObject();
    const int index = meta->indexOfProperty("Ini");
    if (index < 0)
        return nullptr;
    return qobject_cast<TIniSave *>(meta->property(index).read(component).value<QObject *>());
}

namespace {

void Walk(QObject *owner, const std::function<void(TIniSave *)> &action)
{
    const TComponent *component = AsComponent(owner);
    if (!component)
        return;
    // Guarded: an action may free components (a restored value can rebuild a list).
    QList<QPointer<QObject>> owned;
    for (QObject *child : component->OwnedComponents())
        owned << child;
    // A child freed by an earlier action shows up as a null pointer and is skipped.
    for (const QPointer<QObject> &child : owned) {
        if (!child)
            continue;
        if (TIniSave *ini = IniSaveOf(child))
            action(ini);
        else
            Walk(child, action);
    }
}

// Copies the name and action into the returned closure; the compare is exact and case-sensitive.
std::function<void(TIniSave *)> Only(const QString &iniName, std::function<void(TIniSave *)> action)
{
    return [iniName, action](TIniSave *ini) {
        if (ini->IniName() == iniName)
            action(ini);
    };
}

// Remembers even when WriteToIni stored nothing, so a later Restore gives back the value shown at
// save time.
void SaveOne(TIniSave *ini)
{
    ini->WriteToIni();
    ini->Remember();
}

bool SaveAll(QObject *owner, const std::function<void(TIniSave *)> &action)
{
    TIniReadOrder &store = IniReadOrder();
    // Writes made during the walk are collected until EndUpdate, whose result reports whether
    // every file was written.
    store.BeginUpdate();
    Walk(owner, action);
    return store.EndUpdate();
}

} // namespace

void ForEachIniSave(QObject *owner, const std::function<void(TIniSave *)> &action)
{
    Walk(owner, action);
}

void IniRestoreAll(QObject *owner)
{
    Walk(owner, [](TIniSave *ini) { ini->Restore(); });
}

void IniRestoreAll(QObject *owner, const QString &iniName)
{
    Walk(owner, Only(iniName, [](TIniSave *ini) { ini->Restore(); }));
}

bool IniSaveAll(QObject *owner)
{
    return SaveAll(owner, SaveOne);
}

bool IniSaveAll(QObject *owner, const QString &iniName)
{
    return SaveAll(owner, Only(iniName, SaveOne));
}
