// The settings window: where the program's settings come from (the expanded read order and its
// files) and what they hold, with a few operator settings kept through ini-bound controls.
#pragma once

#include "toolkit/form.h"

class TFormSettingsView : public TForm
{
    Q_OBJECT
public:
    explicit TFormSettingsView(QObject *owner = nullptr);
    // Fills the text view from the settings store and the files of the default read order.
    void ShowSettings();

public slots:
    void ButtonReloadClick(QObject *Sender);
};
