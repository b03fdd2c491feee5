/*
 * Passes the box's checked state to one switch of its bound error type each time the state
 * changes.
 */
#include "errors/errcheckbox.h"

#include "errors/commerror.h"

TqErrCheckBox::TqErrCheckBox(QObject *owner) : TCheckBoxIni(owner) {}

void TqErrCheckBox::Bind(TCommError *type, TSwitch which)
{
    type_ = type;
    switch_ = which;
}

void TqErrCheckBox::StateChanged()
{
    TCheckBoxIni::StateChanged();
    // An unbound box only keeps its stored state.
    if (!type_)
        return;
    const bool on = Checked();
    switch (switch_) {
    case swShow: type_->SetShow(on); break;
    case swLog: type_->SetLog(on); break;
    case swExt: type_->SetExt(on); break;
    }
}
