// TqSecurity: the access thresholds of one control. The control is enabled only while the
// user's level reaches `Level`, and shown only while it reaches `Visibility`. A negative
// threshold stands for the first number of the security control's default value text.
//
// The thresholds only ever take away: a control that is not allowed has its Boolean property
// ("Enabled", "Visible", "TabVisible" for a tab page, or the ones named) set false, and gets it
// back when it is allowed again. A control the window itself keeps disabled or hidden is left
// so; the thresholds never show a control the window hid.
#pragma once

#include <QPointer>

#include "toolkit/control.h"

class TIniFile;
class TSecurityControl;
class TSecurityForForm;

class TqSecurity : public TNonVisual
{
    Q_OBJECT
    Q_PROPERTY(int Level READ Level WRITE SetLevel)
    Q_PROPERTY(int Visibility READ Visibility WRITE SetVisibility)
    Q_PROPERTY(QObject *ItemToControl READ ItemToControl WRITE SetItemToControl)
    Q_PROPERTY(QString LevelProperty READ LevelProperty WRITE SetLevelProperty)
    Q_PROPERTY(QString VisibilityProperty READ VisibilityProperty WRITE SetVisibilityProperty)

public:
    explicit TqSecurity(QObject *owner = nullptr);
    ~TqSecurity() override;

    int Level() const { return level_; }
    // Each applies at once.
    void SetLevel(int level);
    int Visibility() const { return visibility_; }
    void SetVisibility(int visibility);
    void SetLevels(int level, int visibility, bool apply = true);
    QObject *ItemToControl() const { return control_; }
    void SetItemToControl(QObject *control);
    QString ControlName() const;
    QString LevelProperty() const { return levelProperty_; }
    void SetLevelProperty(const QString &name) { levelProperty_ = name; }
    QString VisibilityProperty() const { return visibilityProperty_; }
    void SetVisibilityProperty(const QString &name) { visibilityProperty_ = name; }
    // The properties in use: the ones named, else "Enabled" and "Visible" ("TabVisible" for
    // a tab page).
    QString EffectiveLevelProperty() const;
    QString EffectiveVisibilityProperty() const;

    // The window binding that owns the item, and its security control.
    TSecurityForForm *Binding() const;
    TSecurityControl *Security() const;

    // Sets the two properties from the user's level (see the header).
    void Apply();
    // The keypad: "Give security for <name>" (0 to 10), "Give visibility for <name>" (0 to 20).
    bool AskLevel();
    bool AskVisibility();
    // A digit typed in the editor sets the level, the visibility, or both.
    void SetFromDigit(int digit, bool level, bool visibility);

    // "level;visibility".
    QString ValueText() const;
    // Writes the value under the item's control name in the window's section, through the
    // security control's file (written at once). False when it could not be written.
    bool Write() const;
    // Takes the value stored for the control in `section`; false (nothing changed) when there
    // is none or it is malformed.
    bool Read(const TIniFile &file, const QString &section);

    // Lowers every bound container of the control (its parents up to the window) whose level
    // is above this item's to it, so a container never locks an allowed control; returns the
    // items changed.
    QList<TqSecurity *> LowerContainers();

    // The editor's look at the control: enabled and shown whatever the thresholds say; off
    // puts back what the control had and applies the thresholds again.
    void Highlight(bool on);
    bool Highlighted() const { return highlighted_; }

signals:
    void OnLevel(QObject *Sender);
    void OnVisibility(QObject *Sender);

private:
    void ApplyProperty(const QString &name, bool allowed, bool &held);

    QPointer<QObject> control_;
    int level_ = 0;
    int visibility_ = 0;
    QString levelProperty_;
    QString visibilityProperty_;
    bool heldLevel_ = false;      // the level took the control's property away
    bool heldVisibility_ = false; // the visibility did
    bool highlighted_ = false;
    QVariant savedLevelValue_, savedVisibilityValue_;
};

// The item class of a window's explicit bindings (`Items`).
class TqSecurityLevel : public TqSecurity
{
    Q_OBJECT
public:
    explicit TqSecurityLevel(QObject *owner = nullptr) : TqSecurity(owner) {}
};
