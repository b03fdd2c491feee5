// TCheckBox: a check box with the states unchecked, checked and greyed. OnClick follows every
// change of state, by the operator or by the program, as the original's did.
#pragma once

#include "control.h"
#include "panel.h"

class QCheckBox;

class TCheckBox : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(TCheckBoxState State READ State WRITE SetState)
    Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)
    Q_PROPERTY(TPanel::TAlignment Alignment MEMBER alignment_)
    Q_PROPERTY(bool WordWrap MEMBER wordWrap_)

public:
    enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
    Q_ENUM(TCheckBoxState)

    explicit TCheckBox(QObject *owner = nullptr);

    bool Checked() const { return state_ == cbChecked; }
    void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState s);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool v);
    QCheckBox *Box() const { return box_; }

signals:
    // The operator toggled the box (old and new state); not raised for program changes.
    void UserToggled(int oldState, int newState);

protected:
    void CaptionChanged() override;
    // Called after every change of state, before OnClick.
    virtual void StateChanged() {}

private:
    QCheckBox *box_;
    TCheckBoxState state_ = cbUnchecked;
    TPanel::TAlignment alignment_ = TPanel::taRightJustify;
    bool allowGrayed_ = false;
    bool wordWrap_ = false;
    bool setting_ = false;
};
