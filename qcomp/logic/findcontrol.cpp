/*
 * Resolves window and component names by scanning TForm::Windows() in its order, and lists names
 * and paths for choosers. Addresses are split at the first dot into a window name and a path. The
 * path goes to FindComponent within one window, or is tried in each window in turn when the window
 * name is empty.
 */
#include "logic/findcontrol.h"

#include "toolkit/component.h"
#include "toolkit/form.h"

#include <algorithm>

TForm *FindQWindow(const QString &name)
{
    const QString n = name.trimmed();
    // A blank name matches no window, not even one that has no name.
    if (n.isEmpty())
        return nullptr;
    for (TForm *w : TForm::Windows())
        if (w->Name().compare(n, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

QObject *FindQControl(const QString &formName, const QString &controlPath)
{
    const QString path = controlPath.trimmed();
    if (path.isEmpty())
        return nullptr;
    if (!formName.trimmed().isEmpty()) {
        TForm *w = FindQWindow(formName);
        // If the named window is not found the result is null; other windows are not searched.
        return w ? FindComponent(w, path) : nullptr;
    }
    for (TForm *w : TForm::Windows())
        if (QObject *o = FindComponent(w, path))
            return o;
    return nullptr;
}

QStringList QWindowNames()
{
    QStringList names;
    // The duplicate check is case-sensitive while the sort is not, so 'Form1' and 'FORM1' are both
    // listed.
    for (TForm *w : TForm::Windows())
        if (!w->Name().isEmpty() && !names.contains(w->Name()))
            names << w->Name();
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

namespace {

void CollectPaths(const QObject *owner, const QString &prefix, bool (*accept)(const QObject *),
                  QStringList *paths, int depth)
{
    const TComponent *c = AsComponent(owner);
    // The depth > 8 test stops the walk nine levels below the window.
    if (!c || depth > 8)
        return;
    QList<const QObject *> withChildren;
    for (QObject *o : c->OwnedComponents()) {
        const TComponent *oc = AsComponent(o);
        // An unnamed component is skipped together with everything it owns, since it could not
        // appear in a dotted path.
        if (!oc || oc->Name().isEmpty())
            continue;
        if (!accept || accept(o))
            paths->append(prefix + oc->Name());
        if (!oc->OwnedComponents().isEmpty())
            withChildren << o;
    }
    // Nested owners are walked only after all their siblings are listed, so each level's paths
    // come before the paths nested in it.
    for (const QObject *o : std::as_const(withChildren))
        CollectPaths(o, prefix + AsComponent(o)->Name() + QLatin1Char('.'), accept, paths, depth + 1);
}

} // namespace

QStringList QControlPaths(const QObject *window, bool (*accept)(const QObject *))
{
    QStringList paths;
    CollectPaths(window, QString(), accept, &paths, 0);
    return paths;
}

void SplitControlAddress(const QString &address, QString *formName, QString *controlPath)
{
    // Without a dot the whole address becomes the window name and the path is empty.
    const int dot = address.indexOf(QLatin1Char('.'));
    *formName = dot < 0 ? address : address.left(dot);
    *controlPath = dot < 0 ? QString() : address.mid(dot + 1);
}
