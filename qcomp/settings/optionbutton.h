// TOptionButton: the OK, Cancel, Save and Restore buttons of settings windows. After the
// ordinary click it saves or restores every ini-bound value of its window.
#pragma once

#include "toolkit/button.h"

class TOptionButton : public TButton
{
    Q_OBJECT
    Q_PROPERTY(TOptionButtonType ButtonType READ ButtonType WRITE SetButtonType)

public:
    enum TOptionButtonType { obOK, obCancel, obSave, obRestore };
    Q_ENUM(TOptionButtonType)

    explicit TOptionButton(QObject *owner = nullptr);

    TOptionButtonType ButtonType() const { return buttonType_; }
    // Also names the button ("ButtonOK" ...) and, while its caption still holds "Button",
    // gives it the usual caption.
    void SetButtonType(TOptionButtonType type);

    void Click() override;

private:
    TOptionButtonType buttonType_ = obOK;
};
