// The class registry: class name (as the files spell it) -> factory. The layout-text reader,
// the extra components file and run-time type tests use it.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

class TClassRegistry
{
public:
    using Factory = std::function<QObject *(QObject *owner)>;

    // The process-wide registry, with every class of the component library registered.
    static TClassRegistry &Instance();

    void Register(const QMetaObject *meta, Factory factory);
    template <class T>
    void Register()
    {
        Register(&T::staticMetaObject, [](QObject *owner) -> QObject * { return new T(owner); });
    }

    // A new component of the class, owned by `owner`; nullptr for an unknown class.
    QObject *Create(const QString &className, QObject *owner) const;
    bool Contains(const QString &className) const;
    const QMetaObject *MetaObject(const QString &className) const;
    QStringList ClassNames() const;

    // Run-time type test by name: true when `object` is of the class or derives from it.
    static bool InheritsFrom(const QObject *object, const QString &className);

private:
    struct Entry
    {
        const QMetaObject *meta = nullptr;
        Factory factory;
    };
    mutable std::mutex mutex_;
    QHash<QString, Entry> classes_; // key: lower-case class name
};

// Registers the toolkit's own classes (called by the registry itself).
void RegisterToolkitClasses(TClassRegistry &registry);
// Registers every class of the component library; the registry calls it once.
void RegisterQcompClasses(TClassRegistry &registry);
