#include "checkbox.h"

#include <QCheckBox>

namespace {

// The whole box is the touch target, not only the mark and the text's line: a box made as
// high as a finger then takes a finger's touch anywhere on it.
class TTouchCheckBox : public QCheckBox
{
protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

} // namespace

TCheckBox::TCheckBox(QObject *owner) : TControl(owner), box_(new TTouchCheckBox)
{
    SetInner(box_);
    resize(97, 17);
    connect(box_, &QCheckBox::stateChanged, this, [this](int qs) {
        if (setting_)
            return;
        const TCheckBoxState old = state_;
        const TCheckBoxState next = qs == Qt::Checked ? cbChecked : qs == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
        SetState(next);
        emit UserToggled(old, next);
    });
}

void TCheckBox::SetState(TCheckBoxState s)
{
    if (s == cbGrayed && !allowGrayed_ && !IsLoading())
        box_->setTristate(true);
    const bool changed = s != state_;
    state_ = s;
    setting_ = true;
    box_->setCheckState(s == cbChecked ? Qt::Checked : s == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
    setting_ = false;
    if (changed) {
        StateChanged();
        if (!IsLoading())
            Click();
    }
}

void TCheckBox::SetAllowGrayed(bool v)
{
    allowGrayed_ = v;
    box_->setTristate(v || state_ == cbGrayed);
}

void TCheckBox::CaptionChanged() { box_->setText(caption_); }
