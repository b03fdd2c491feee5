// TProgressWindow: the small window of a long run on the window thread: its caption, a bar of
// `total` steps and a Cancel button. The run calls Step after each piece of work; Step shows
// the count, lets the screen repaint and take the Cancel press, and says whether to go on.
// While it is shown the other windows take no input (the run owns the window thread).
#pragma once

#include "toolkit/form.h"

class QProgressBar;
class QPushButton;

class TProgressWindow : public TForm
{
    Q_OBJECT

public:
    explicit TProgressWindow(const QString &caption, int total, QObject *owner = nullptr);

    // Shows `done` of the total (the window appears on the first call). False once Cancel was
    // pressed or the window was closed.
    bool Step(int done);
    bool Cancelled() const { return cancelled_; }
    // As a press of Cancel.
    void Cancel() { cancelled_ = true; }
    int Total() const;
    int Done() const;
    QPushButton *CancelButton() const { return cancel_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QProgressBar *bar_;
    QPushButton *cancel_;
    bool cancelled_ = false;
};
