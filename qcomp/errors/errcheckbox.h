// TqErrCheckBox: one switch of an error type in the options window, an ini-bound check box
// (stored "0"/"1" in FormErrorOpt-Params under its component name) that sets its switch on
// the type whenever its state changes: when loaded from the settings and when clicked.
#pragma once

#include "settings/checkboxini.h"

class TCommError;

class TqErrCheckBox : public TCheckBoxIni
{
    Q_OBJECT

public:
    enum TSwitch { swShow, swLog, swExt };
    Q_ENUM(TSwitch)

    explicit TqErrCheckBox(QObject *owner = nullptr);

    // The type is the process's (types are never freed); the box only refers to it.
    TCommError *ErrorType() const { return type_; }
    TSwitch Switch() const { return switch_; }
    void Bind(TCommError *type, TSwitch which);

protected:
    void StateChanged() override;

private:
    TCommError *type_ = nullptr;
    TSwitch switch_ = swShow;
};
