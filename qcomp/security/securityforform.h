// TSecurityForForm: the security binding of one window. The scan makes one for every window
// that has none of its own (named "SecurityForForm"); a window may carry its own in its layout
// to name the controls bound explicitly (`Items`) and the name and class patterns of its own.
// The binding owns the items (TqSecurity) of its window's controls.
#pragma once

#include <QPointer>
#include <QVariantList>

#include "security/securitypatterns.h"
#include "toolkit/control.h"

class TIniFile;
class TqSecurity;
class TSecurityControl;

// One explicitly bound control as the window's layout keeps it.
class TSecurityCollectionItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString ItemToControl MEMBER ItemToControl)
    Q_PROPERTY(int Level MEMBER Level)
    Q_PROPERTY(int Visibility MEMBER Visibility)
    Q_PROPERTY(QString LevelProperty MEMBER LevelProperty)
    Q_PROPERTY(QString VisibilityProperty MEMBER VisibilityProperty)
    Q_PROPERTY(QString OnLevel MEMBER OnLevel)
    Q_PROPERTY(QString OnVisibility MEMBER OnVisibility)

public:
    explicit TSecurityCollectionItem(QObject *owner = nullptr) : QObject(owner) {}
    QString ItemToControl; // the control's name in the window
    int Level = 0;
    int Visibility = 0;
    QString LevelProperty, VisibilityProperty;
    QString OnLevel, OnVisibility; // handler names, kept for the layout
};

// The explicit bindings of a window: a collection in the layout text
// (Items = < item ItemToControl = DBNavigator1 Level = 4 end >).
class TSecurityCollection : public QObject
{
    Q_OBJECT
public:
    explicit TSecurityCollection(QObject *owner = nullptr) : QObject(owner) {}
    int Count() const { return int(items_.size()); }
    TSecurityCollectionItem *Item(int index) const { return items_.value(index); }
    TSecurityCollectionItem *Add();
    void Clear();
    QVariantList ToVariantList() const;
    // Each map gives the item's properties by name (unknown names are left out).
    void FromVariantList(const QVariantList &items);

private:
    QList<TSecurityCollectionItem *> items_;
};

class TSecurityForForm : public TNonVisual
{
    Q_OBJECT
    Q_PROPERTY(QString DefaultSecurity READ DefaultSecurity WRITE SetDefaultSecurity)
    Q_PROPERTY(QObject *SecurityControl READ SecurityControlObject WRITE SetSecurityControlObject)
    Q_PROPERTY(QStringList Components READ Components WRITE SetComponents)
    Q_PROPERTY(QStringList Names READ Names WRITE SetNames)
    Q_PROPERTY(QString FormName READ FormName)
    Q_PROPERTY(QVariantList Items READ ItemsList WRITE SetItemsList)
    Q_PROPERTY(bool AddFromSecurity READ AddFromSecurity WRITE SetAddFromSecurity)

public:
    explicit TSecurityForForm(QObject *owner = nullptr);
    ~TSecurityForForm() override;

    // Empty: the security control's.
    QString DefaultSecurity() const { return defaultSecurity_; }
    void SetDefaultSecurity(const QString &text) { defaultSecurity_ = text; }
    TSecurityControl *Security() const { return control_; }
    void SetSecurity(TSecurityControl *control);
    QObject *SecurityControlObject() const;
    void SetSecurityControlObject(QObject *control);
    QStringList Components() const { return components_; }
    void SetComponents(const QStringList &lines) { components_ = lines; }
    QStringList Names() const { return names_; }
    void SetNames(const QStringList &lines) { names_ = lines; }
    bool AddFromSecurity() const { return addFromSecurity_; }
    void SetAddFromSecurity(bool on) { addFromSecurity_ = on; }
    QString FormName() const;
    QVariantList ItemsList() const;
    void SetItemsList(const QVariantList &items);
    TSecurityCollection *Collection() const { return collection_; }

    // The window the binding belongs to (its owner).
    QObject *Window() const;
    // "Security-" + the window's name: where the items' values are kept.
    QString SectionName() const;
    // The default value text in force: its own, else the security control's.
    QString DefaultValueText() const;

    // Binds the window's controls: the explicit items first, then every component whose name
    // (or, without a verdict on the name, class) the lists include. Items made before go.
    void Scan();
    // Takes the values stored in the window's section of the security file.
    void ReadSection(const TIniFile &file);
    void ApplyAll();
    // Writes every item; false when one could not be written.
    bool WriteAll();

    QList<TqSecurity *> SecurityItems() const;
    TqSecurity *FindItem(const QObject *component) const;
    TqSecurity *FindItem(const QString &componentName) const;

private:
    TqSecurity *MakeItem(QObject *component, const QString &valueText, bool fromLists);

    QPointer<TSecurityControl> control_;
    QString defaultSecurity_;
    QStringList components_;
    QStringList names_;
    bool addFromSecurity_ = true;
    TSecurityCollection *collection_;
    QList<QPointer<TqSecurity>> items_;
};
