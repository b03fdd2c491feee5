// The two frame windows beside the background window: the back window, a borderless,
// maximised, disabled backdrop behind all others, and the status window, a borderless strip
// at the bottom of the screen that hosts the main window's status bar.
#pragma once

#include "toolkit/form.h"

class TStatusBar;

class TFormBack : public TForm
{
    Q_OBJECT
public:
    explicit TFormBack(QObject *owner = nullptr);
    void SetVisible(bool v) override;
};

class TFormStatus : public TForm
{
    Q_OBJECT
public:
    explicit TFormStatus(QObject *owner = nullptr);
    // Takes the main window's status bar into the strip.
    void Host(TStatusBar *bar);
    void SetVisible(bool v) override;
};
