/*
 * Puts a checkable QPushButton inside the control but keeps the down state in down_, which
 * ShowState copies onto the inner button. The inner button's press and release become MouseDown
 * and MouseUp. Its click first overwrites Qt's own toggle with down_, then runs Click, which
 * applies the group rules before the base Click. ReleaseOthers looks through the parent's direct
 * children for buttons of the same group.
 */
#include "speedbutton.h"

#include <QPushButton>

TSpeedButton::TSpeedButton(QObject *owner) : TControl(owner), button_(new QPushButton)
{
    SetInner(button_);
    button_->setCheckable(true);
    button_->setFocusPolicy(Qt::NoFocus);
    resize(40, 40);
    connect(button_, &QPushButton::pressed, this, [this] { MouseDown(); });
    connect(button_, &QPushButton::released, this, [this] { MouseUp(); });
    // Qt toggles its own check state on a click; the button's state is ours.
    connect(button_, &QPushButton::clicked, this, [this] {
        ShowState();
        Click();
    });
}

void TSpeedButton::SetDown(bool down)
{
    // A button outside any group can never stay down.
    if (groupIndex_ == 0)
        down = false;
    down_ = down;
    if (down_)
        ReleaseOthers();
    ShowState();
}

void TSpeedButton::SetGlyphText(const QString &g)
{
    glyph_ = g;
    CaptionChanged();
}

void TSpeedButton::Click()
{
    if (groupIndex_ != 0) {
        // Down with AllowAllUp goes up, down without it stays down, and up goes down. Example: in
        // group 1 with AllowAllUp false, clicking a down button leaves it down.
        if (down_ && allowAllUp_)
            down_ = false;
        else if (!down_)
            down_ = true;
        if (down_)
            ReleaseOthers();
        ShowState();
    }
    TControl::Click();
}

void TSpeedButton::MouseDown()
{
    pressed_ = true;
    emit OnMouseDown(this);
}

void TSpeedButton::MouseUp()
{
    pressed_ = false;
    emit OnMouseUp(this);
}

void TSpeedButton::CaptionChanged()
{
    // "&&" is parked as \x01 while single ampersands are removed, then restored, so "Save &&
    // &Exit" shows "Save & Exit".
    const QString text = QString(caption_).replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'))
                             .replace(QLatin1Char('\x01'), QLatin1Char('&'));
    // Glyph alone, text alone, or the glyph then a space then the text.
    button_->setText(glyph_.isEmpty() ? text : text.isEmpty() ? glyph_ : glyph_ + QLatin1Char(' ') + text);
}

void TSpeedButton::ShowState()
{
    button_->setChecked(down_);
}

void TSpeedButton::ReleaseOthers()
{
    if (groupIndex_ == 0 || !parentWidget())
        return;
    // Only direct children of the same parent are checked, so buttons of one group index under
    // different parents stay independent.
    for (QObject *o : parentWidget()->children())
        if (auto *b = qobject_cast<TSpeedButton *>(o); b && b != this && b->groupIndex_ == groupIndex_ && b->down_) {
            b->down_ = false;
            b->ShowState();
        }
}
