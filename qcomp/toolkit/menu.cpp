/*
 * Converts stored short-cut codes to and from Qt key sequences and text, and builds the menu tree
 * from nested items. Each TMenuItem owns a QAction, and each Add or Remove on a container re-fills
 * the Qt side. A TMainMenu puts its top items' actions on a QMenuBar once AttachTo has been
 * called, and a TMenuItem with children gives its action a QMenu built from theirs. Children
 * arrive through AcceptChild, and containers and items clear each other's back-links when
 * destroyed.
 */
#include "menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// Virtual key codes of the original platform that are not plain ASCII letters or digits.
struct VkKey { int vk; Qt::Key key; };
constexpr VkKey kVkKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab}, {0x0D, Qt::Key_Return}, {0x1B, Qt::Key_Escape},
    {0x20, Qt::Key_Space}, {0x21, Qt::Key_PageUp}, {0x22, Qt::Key_PageDown}, {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home}, {0x25, Qt::Key_Left}, {0x26, Qt::Key_Up}, {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down}, {0x2D, Qt::Key_Insert}, {0x2E, Qt::Key_Delete},
    {0x6A, Qt::Key_Asterisk}, {0x6B, Qt::Key_Plus}, {0x6D, Qt::Key_Minus}, {0x6F, Qt::Key_Slash},
};

// Digits and capital letters keep their codes, because Qt's key values for them equal ASCII; 0x70
// to 0x87 map to F1 to F24 in order; the rest go through the table, and anything else gives
// Key_unknown.
Qt::Key VkToKey(int vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return Qt::Key(vk);
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key(Qt::Key_F1 + (vk - 0x70));
    for (const auto &k : kVkKeys)
        if (k.vk == vk)
            return k.key;
    return Qt::Key_unknown;
}

// The inverse of VkToKey; 0 means the key has no stored code.
int KeyToVk(int key)
{
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    for (const auto &k : kVkKeys)
        if (k.key == key)
            return k.vk;
    return 0;
}

} // namespace

QKeySequence ShortCutToKey(int shortCut)
{
    if (shortCut == 0)
        return QKeySequence();
    // Only the low byte names the key: 0x4053 gives 'S', and bit 0x4000 adds Control, so the
    // result is Ctrl+S. An unknown key gives an empty sequence, whatever the modifier bits are.
    const Qt::Key key = VkToKey(shortCut & 0xFF);
    if (key == Qt::Key_unknown)
        return QKeySequence();
    Qt::KeyboardModifiers mods;
    if (shortCut & 0x2000)
        mods |= Qt::ShiftModifier;
    if (shortCut & 0x4000)
        mods |= Qt::ControlModifier;
    if (shortCut & 0x8000)
        mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, key));
}

int KeyToShortCut(const QKeySequence &key)
{
    if (key.isEmpty())
        return 0;
    // Only the first chord of a multi-chord sequence is stored.
    const QKeyCombination kc = key[0];
    const int vk = KeyToVk(kc.key());
    if (vk == 0)
        return 0;
    int code = vk;
    if (kc.keyboardModifiers() & Qt::ShiftModifier)
        code |= 0x2000;
    if (kc.keyboardModifiers() & Qt::ControlModifier)
        code |= 0x4000;
    if (kc.keyboardModifiers() & Qt::AltModifier)
        code |= 0x8000;
    return code;
}

QString ShortCutToText(int shortCut) { return ShortCutToKey(shortCut).toString(QKeySequence::PortableText); }
int TextToShortCut(const QString &text) { return KeyToShortCut(QKeySequence::fromString(text, QKeySequence::PortableText)); }

TMenuItem *TMenuContainer::Items(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index).data() : nullptr;
}

void TMenuContainer::Add(TMenuItem *item)
{
    // An item belongs to at most one container, so it is taken out of its old one first; adding it
    // again to the same container moves it to the end.
    if (item->parentMenu_)
        item->parentMenu_->Remove(item);
    item->parentMenu_ = this;
    items_.append(item);
    ItemsChanged();
}

void TMenuContainer::Remove(TMenuItem *item)
{
    items_.removeAll(item);
    item->parentMenu_ = nullptr;
    ItemsChanged();
}

TMainMenu::TMainMenu(QObject *owner) : TNonVisual(owner) {}

TMainMenu::~TMainMenu()
{
    // Children still listed lose their back-link, so their destructors do not call Remove on this
    // menu.
    DestroyComponents();
    for (const auto &i : items_)
        if (i)
            i->parentMenu_ = nullptr;
}

void TMainMenu::AttachTo(QMenuBar *bar)
{
    bar_ = bar;
    Rebuild();
}

void TMainMenu::Rebuild()
{
    // Nothing is built until AttachTo supplies a bar, and bar_ reads null again once that bar is
    // destroyed.
    if (!bar_)
        return;
    bar_->clear();
    for (const auto &i : items_)
        if (i)
            bar_->addAction(i->Action());
}

TMenuItem::TMenuItem(QObject *owner) : TNonVisual(owner), action_(new QAction(this))
{
    connect(action_, &QAction::triggered, this, [this] {
        if (autoCheck_)
            action_->setChecked(action_->isChecked());
        emit OnClick(this);
    });
}

TMenuItem::~TMenuItem()
{
    DestroyComponents();
    if (parentMenu_)
        parentMenu_->Remove(this);
    for (const auto &i : items_)
        if (i)
            i->parentMenu_ = nullptr;
    // The submenu was created without a parent, so the item has to delete it itself.
    delete submenu_;
}

void TMenuItem::SetCaption(const QString &c)
{
    caption_ = c;
    // A caption of "-" turns the action into a separator, and any other caption turns it back.
    action_->setSeparator(IsSeparator());
    action_->setText(c);
}

void TMenuItem::SetShortCut(int s)
{
    shortCut_ = s;
    action_->setShortcut(ShortCutToKey(s));
    // Menu short-cuts work in every window of the program, as the original's did.
    action_->setShortcutContext(Qt::ApplicationShortcut);
}

bool TMenuItem::Checked() const { return action_->isChecked(); }

void TMenuItem::SetChecked(bool v)
{
    // A QAction holds a checked state only when it is checkable, so setting Checked makes the
    // action checkable, even for false.
    action_->setCheckable(true);
    action_->setChecked(v);
}

bool TMenuItem::Enabled() const { return action_->isEnabled(); }
void TMenuItem::SetEnabled(bool v) { action_->setEnabled(v); }
bool TMenuItem::Visible() const { return action_->isVisible(); }
void TMenuItem::SetVisible(bool v) { action_->setVisible(v); }

void TMenuItem::SetAutoCheck(bool v)
{
    autoCheck_ = v;
    if (v)
        action_->setCheckable(true);
}

QString TMenuItem::Hint() const { return action_->statusTip(); }
void TMenuItem::SetHint(const QString &h) { action_->setStatusTip(h); action_->setToolTip(h); }

// trigger emits triggered, so this takes the same path as a user's click, including OnClick.
void TMenuItem::Click() { action_->trigger(); }

void TMenuItem::ItemsChanged()
{
    // With no children the action loses its menu, but the QMenu is kept for reuse.
    if (items_.isEmpty()) {
        action_->setMenu(nullptr);
        return;
    }
    if (!submenu_)
        submenu_ = new QMenu;
    // The submenu is rebuilt from scratch on each change, skipping deleted items.
    Populate(submenu_);
    action_->setMenu(submenu_);
}

void TMenuItem::Populate(QMenu *menu)
{
    menu->clear();
    for (const auto &i : items_)
        if (i)
            menu->addAction(i->Action());
}

bool TMainMenu::AcceptChild(QObject *child)
{
    auto *item = qobject_cast<TMenuItem *>(child);
    if (item)
        Add(item);
    // Returns whether the child was taken; anything that is not a TMenuItem is left to the caller.
    return item != nullptr;
}

bool TMenuItem::AcceptChild(QObject *child)
{
    auto *item = qobject_cast<TMenuItem *>(child);
    if (item)
        Add(item);
    return item != nullptr;
}

QMenuBar *TMainMenu::Bar() const { return bar_.data(); }
