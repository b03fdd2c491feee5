// Components: owner and name, separate from the Qt parent that places a control on screen.
//
// Every component class of the program is a QObject subclass that also derives from
// TComponent (QObject first, TComponent last: class TPanel : public TControl, ...). The owner
// gives a component its unique name and frees it; the parent (QWidget parent) places it.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

enum TComponentStateFlag {
    csLoading = 0x1,    // being read from a layout text; Loaded() clears it
    csDesigning = 0x2,  // in a designer: persistence neither reads nor writes
    csDestroying = 0x4, // going away; owned components are being freed
};

class TComponent
{
public:
    explicit TComponent(QObject *self);
    virtual ~TComponent();
    TComponent(const TComponent &) = delete;
    TComponent &operator=(const TComponent &) = delete;

    QObject *Self() const { return self_; }

    QString Name() const;
    // Sets the component name. Fails (returns false) when another component of the same
    // owner already has that name (compared without case), as the original did.
    bool SetName(const QString &name);

    QObject *Owner() const { return owner_; }
    // Moves the component to a new owner (nullptr: no owner). The name must stay unique
    // under the new owner; on a clash the component keeps no name.
    void SetOwner(QObject *owner);

    int ComponentCount() const { return int(owned_.size()); }
    QObject *Components(int index) const;
    QList<QObject *> OwnedComponents() const;
    // A component owned directly by this one, by name (case-insensitive).
    QObject *FindOwned(const QString &name) const;

    int ComponentState() const { return state_; }
    void SetComponentState(int flags, bool on);
    bool IsLoading() const { return state_ & csLoading; }
    bool IsDesigning() const { return state_ & csDesigning; }
    bool IsDestroying() const { return state_ & csDestroying; }

    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // Called once after a layout text has been read into the component and all its siblings;
    // ini-bound components load their values here. The base clears csLoading.
    virtual void Loaded();

    // A layout text nests `child` inside this component; a container that is no control
    // (a menu holding its items) takes it here. False: nothing to do with it.
    virtual bool AcceptChild(QObject *child) { (void)child; return false; }

    // Frees every owned component, last first. Window classes whose components need the
    // window's own members while they go away call this first in their destructor.
    void DestroyComponents();

private:
    void RemoveOwned(QObject *component);

    QObject *self_;
    QPointer<QObject> owner_;
    QList<QPointer<QObject>> owned_;
    int state_ = 0;
    int tag_ = 0;
};

// The TComponent side of a QObject, or nullptr when it is no component of ours.
TComponent *AsComponent(const QObject *object);

// Owner of a component (nullptr for a plain QObject or an unowned component).
QObject *OwnerOf(const QObject *object);

// The nearest window (TForm) up the owner chain, the object itself included.
QObject *OwnerWindow(const QObject *object);

// Looks up a component by dotted path below an owner: "Frame1.Counter1" finds Frame1 among
// the owner's components, then Counter1 among Frame1's. Names compare without case.
QObject *FindComponent(const QObject *owner, const QString &path);

// The class name the files use (the C++ class name of our components).
QString ClassNameOf(const QObject *object);
