// TMainMenu and TMenuItem: a window's menu bar. Items nest; an item with the caption "-" is
// a separator. ShortCut keeps the stored short-cut code (virtual key + 0x2000 Shift,
// 0x4000 Ctrl, 0x8000 Alt).
#pragma once

#include <QKeySequence>
#include <QList>
#include <QPointer>

#include "control.h"

class QAction;
class QMenu;
class QMenuBar;
class TMenuItem;

// Stored short-cut code <-> key sequence.
QKeySequence ShortCutToKey(int shortCut);
int KeyToShortCut(const QKeySequence &key);
// "Ctrl+S" style text of a short-cut code, and back (0 when not understood).
QString ShortCutToText(int shortCut);
int TextToShortCut(const QString &text);

// Holds an ordered list of child menu items and calls ItemsChanged after each Add and Remove, so
// the subclass can rebuild its Qt menu.
class TMenuContainer
{
public:
    virtual ~TMenuContainer() = default;
    // Counts list entries; Items returns null for an index outside the list or for a deleted item.
    int Count() const { return int(items_.size()); }
    TMenuItem *Items(int index) const;
    void Add(TMenuItem *item);
    void Remove(TMenuItem *item);

protected:
    virtual void ItemsChanged() = 0;
    // Guarded pointers: an item deleted elsewhere reads as null, and every loop over the list
    // skips null entries.
    QList<QPointer<TMenuItem>> items_;
};

class TMainMenu : public TNonVisual, public TMenuContainer
{
    Q_OBJECT
    Q_PROPERTY(bool AutoHotkeys MEMBER autoHotkeys_)

public:
    explicit TMainMenu(QObject *owner = nullptr);
    ~TMainMenu() override;
    void AttachTo(QMenuBar *bar);
    QMenuBar *Bar() const;
    void Rebuild();
    bool AcceptChild(QObject *child) override;

protected:
    void ItemsChanged() override { Rebuild(); }

private:
    QPointer<QMenuBar> bar_;
    // A MEMBER property: it is stored and read back with no setter logic.
    bool autoHotkeys_ = true;
};

class TMenuItem : public TNonVisual, public TMenuContainer
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool RadioItem READ RadioItem WRITE SetRadioItem)
    Q_PROPERTY(bool AutoCheck READ AutoCheck WRITE SetAutoCheck)
    Q_PROPERTY(int GroupIndex MEMBER groupIndex_)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(int ImageIndex MEMBER imageIndex_)
    Q_PROPERTY(bool Default MEMBER default_)

public:
    explicit TMenuItem(QObject *owner = nullptr);
    ~TMenuItem() override;

    QString Caption() const { return caption_; }
    void SetCaption(const QString &c);
    int ShortCut() const { return shortCut_; }
    void SetShortCut(int s);
    bool Checked() const;
    void SetChecked(bool v);
    bool Enabled() const;
    void SetEnabled(bool v);
    bool Visible() const;
    void SetVisible(bool v);
    bool RadioItem() const { return radioItem_; }
    // Only records the flag; the action is left unchanged.
    void SetRadioItem(bool v) { radioItem_ = v; }
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool v);
    QString Hint() const;
    void SetHint(const QString &h);
    // SetCaption uses this test to turn the action into a separator.
    bool IsSeparator() const { return caption_ == QLatin1String("-"); }

    TMenuContainer *ParentMenu() const { return parentMenu_; }
    QAction *Action() const { return action_; }
    void Click();
    bool AcceptChild(QObject *child) override;

signals:
    void OnClick(QObject *Sender);

protected:
    void ItemsChanged() override;

private:
    // Add, Remove and the TMainMenu destructor write parentMenu_ directly.
    friend class TMenuContainer;
    friend class TMainMenu;
    void Populate(QMenu *menu);

    QAction *action_;
    // Created by ItemsChanged when the first child arrives, and deleted by the destructor.
    QMenu *submenu_ = nullptr;
    // The container that lists this item, or null. It is a plain pointer, kept correct by Add,
    // Remove and both destructors.
    TMenuContainer *parentMenu_ = nullptr;
    QString caption_;
    // The stored code, not the key sequence: ShortCut returns it as it was set, even when no key
    // sequence exists for it.
    int shortCut_ = 0;
    // GroupIndex, ImageIndex and Default are MEMBER properties, stored and read back with no
    // setter logic.
    int groupIndex_ = 0;
    int imageIndex_ = -1;
    bool radioItem_ = false;
    bool autoCheck_ = false;
    bool default_ = false;
};
