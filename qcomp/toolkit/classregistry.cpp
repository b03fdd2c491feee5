/*
 * Maps class names to factories, so that components can be made from names read in files. Keys are
 * lower-cased, so lookups ignore case, and every access to the map holds the mutex. Instance
 * builds the registry once and fills it through RegisterQcompClasses on first use;
 * RegisterToolkitClasses adds the toolkit's widget classes.
 */
#include "classregistry.h"

#include "button.h"
#include "checkbox.h"
#include "combobox.h"
#include "edit.h"
#include "form.h"
#include "groupbox.h"
#include "image.h"
#include "label.h"
#include "listbox.h"
#include "memo.h"
#include "menu.h"
#include "notebook.h"
#include "pagecontrol.h"
#include "panel.h"
#include "progressbar.h"
#include "speedbutton.h"
#include "statusbar.h"
#include "timer.h"

TClassRegistry &TClassRegistry::Instance()
{
    static TClassRegistry registry;
    // A static local set by a lambda runs the registration exactly once. C++ makes that first run
    // thread-safe, so concurrent first calls all see a filled registry.
    static const bool registered = [] {
        RegisterQcompClasses(registry);
        return true;
    }();
    (void)registered;
    return registry;
}

void TClassRegistry::Register(const QMetaObject *meta, Factory factory)
{
    std::lock_guard lock(mutex_);
    // insert replaces an entry with the same lower-cased name, so a later registration wins.
    classes_.insert(QString::fromLatin1(meta->className()).toLower(), Entry{meta, std::move(factory)});
}

QObject *TClassRegistry::Create(const QString &className, QObject *owner) const
{
    Factory f;
    {
        std::lock_guard lock(mutex_);
        auto it = classes_.find(className.toLower());
        if (it == classes_.end())
            return nullptr;
        // The factory is copied out and called after the lock is released, so a constructor that
        // itself uses the registry does not deadlock on the non-recursive mutex.
        f = it->factory;
    }
    return f(owner);
}

bool TClassRegistry::Contains(const QString &className) const
{
    std::lock_guard lock(mutex_);
    return classes_.contains(className.toLower());
}

const QMetaObject *TClassRegistry::MetaObject(const QString &className) const
{
    std::lock_guard lock(mutex_);
    auto it = classes_.find(className.toLower());
    return it == classes_.end() ? nullptr : it->meta;
}

QStringList TClassRegistry::ClassNames() const
{
    std::lock_guard lock(mutex_);
    QStringList names;
    for (const Entry &e : classes_)
        names << QString::fromLatin1(e.meta->className());
    names.sort();
    return names;
}

bool TClassRegistry::InheritsFrom(const QObject *object, const QString &className)
{
    if (!object)
        return false;
    // Walks up the meta-object chain from the object's own class, comparing each class name
    // without case.
    for (const QMetaObject *m = object->metaObject(); m; m = m->superClass())
        if (className.compare(QLatin1String(m->className()), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void RegisterToolkitClasses(TClassRegistry &r)
{
    r.Register<TForm>();
    r.Register<TPanel>();
    r.Register<TGroupBox>();
    r.Register<TLabel>();
    r.Register<TButton>();
    r.Register<TCheckBox>();
    r.Register<TEdit>();
    r.Register<TComboBox>();
    r.Register<TMemo>();
    r.Register<TPageControl>();
    r.Register<TNotebook>();
    r.Register<TPage>();
    r.Register<TSpeedButton>();
    r.Register<TTabSheet>();
    r.Register<TStatusBar>();
    r.Register<TTimer>();
    r.Register<TMainMenu>();
    r.Register<TMenuItem>();
    r.Register<TImage>();
    r.Register<TProgressBar>();
    r.Register<TListBox>();
}
