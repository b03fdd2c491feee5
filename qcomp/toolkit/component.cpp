/*
 * Implements ownership and naming for components, kept apart from Qt's parent tree. Each component
 * keeps a guarded pointer to its owner and a list of guarded pointers to what it owns. SetOwner
 * adds the component to the new owner's list, and a change of owner or the destructor removes it
 * from the old one. Names are unique per owner, compared without case, and the free helpers walk
 * owner chains and dotted name paths.
 */
#include "component.h"

#include <QMetaObject>
#include "form.h"

TComponent::TComponent(QObject *self) : self_(self) {}

TComponent::~TComponent()
{
    DestroyComponents();
    if (TComponent *owner = AsComponent(owner_))
        owner->RemoveOwned(self_);
}

QString TComponent::Name() const { return self_->objectName(); }

bool TComponent::SetName(const QString &name)
{
    // A rename that only changes case, or that clears the name, skips the clash check; for example
    // "Edit1" to "EDIT1" always succeeds.
    if (name.compare(self_->objectName(), Qt::CaseInsensitive) != 0 && !name.isEmpty()) {
        if (TComponent *owner = AsComponent(owner_)) {
            QObject *other = owner->FindOwned(name);
            if (other && other != self_)
                return false;
        }
    }
    self_->setObjectName(name);
    return true;
}

void TComponent::SetOwner(QObject *owner)
{
    if (owner == owner_)
        return;
    if (TComponent *old = AsComponent(owner_))
        old->RemoveOwned(self_);
    // Cleared before the checks, so a null or non-component target leaves the component with no
    // owner.
    owner_ = nullptr;
    TComponent *next = AsComponent(owner);
    if (!next)
        return;
    if (!self_->objectName().isEmpty()) {
        QObject *other = next->FindOwned(self_->objectName());
        if (other && other != self_)
            self_->setObjectName(QString());
    }
    owner_ = owner;
    next->owned_.append(QPointer<QObject>(self_));
}

QObject *TComponent::Components(int index) const
{
    return index >= 0 && index < owned_.size() ? owned_.at(index).data() : nullptr;
}

QList<QObject *> TComponent::OwnedComponents() const
{
    QList<QObject *> list;
    list.reserve(owned_.size());
    for (const auto &p : owned_)
        if (p)
            list.append(p.data());
    return list;
}

QObject *TComponent::FindOwned(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    for (const auto &p : owned_)
        if (p && p->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return p.data();
    return nullptr;
}

void TComponent::SetComponentState(int flags, bool on)
{
    state_ = on ? (state_ | flags) : (state_ & ~flags);
}

void TComponent::Loaded() { SetComponentState(csLoading, false); }

void TComponent::DestroyComponents()
{
    state_ |= csDestroying;
    // Taken out first: each component removes itself from this list as it goes.
    while (!owned_.isEmpty()) {
        QPointer<QObject> last = owned_.takeLast();
        // Null entries are components already deleted elsewhere, which QPointer has cleared.
        if (!last)
            continue;
        // It keeps its owner while it goes, so that its last save still finds the window its
        // settings section is named after; it is no longer in the list it leaves.
        delete last.data();
    }
}

void TComponent::RemoveOwned(QObject *component)
{
    // Walks backwards so that removeAt does not shift entries still to be visited; dead null
    // entries are pruned on the way.
    for (qsizetype i = owned_.size() - 1; i >= 0; --i)
        if (owned_.at(i) == component || owned_.at(i).isNull())
            owned_.removeAt(i);
}

TComponent *AsComponent(const QObject *object)
{
    // dynamic_cast across to the sibling base finds a class that derives from both QObject and
    // TComponent; a plain QObject gives nullptr.
    return dynamic_cast<TComponent *>(const_cast<QObject *>(object));
}

QObject *OwnerOf(const QObject *object)
{
    TComponent *c = AsComponent(object);
    return c ? c->Owner() : nullptr;
}

QObject *OwnerWindow(const QObject *object)
{
    for (QObject *o = const_cast<QObject *>(object); o; o = OwnerOf(o))
        if (qobject_cast<TForm *>(o))
            return o;
    return nullptr;
}

QObject *FindComponent(const QObject *owner, const QString &path)
{
    QObject *current = const_cast<QObject *>(owner);
    if (!current || path.isEmpty())
        return nullptr;
    // Each part is trimmed, so "Frame1 . Counter1" also works. A missing name or a non-component
    // along the way ends the search with nullptr.
    const QStringList parts = path.split(QLatin1Char('.'));
    for (const QString &part : parts) {
        TComponent *c = AsComponent(current);
        if (!c)
            return nullptr;
        current = c->FindOwned(part.trimmed());
        if (!current)
            return nullptr;
    }
    return current;
}

QString ClassNameOf(const QObject *object)
{
    return object ? QString::fromLatin1(object->metaObject()->className()) : QString();
}
