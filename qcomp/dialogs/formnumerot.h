// TFormNumerot: the on-screen numeric keypad ("Input"), built for a touch screen. It shows a
// TKeypad: the question, the starting value, the entry, the limits and the keys. One window
// serves the whole run (FormNumerotTR()).
#pragma once

#include "dialogs/keypad.h"
#include "toolkit/form.h"
#include "toolkit/prompt.h"

class TPanel;

class TFormNumerot : public TForm
{
    Q_OBJECT

public:
    explicit TFormNumerot(QObject *owner = nullptr);

    // Shows the keypad modally until OK with a result within the limits (true, `value` set)
    // or Cancel (false).
    bool Ask(const QString &prompt, double &value, int decimals, double upper, double lower);
    // A "number" request of the prompt service.
    TPromptAnswer Answer(const TPromptRequest &request);

    // Prepares a question without showing the window (Ask does this first).
    void Prepare(const QString &prompt, double value, int decimals, double upper, double lower);
    TKeypad &Keypad() { return keypad_; }
    void SetMasked(bool on);
    // Shows the keypad's state.
    void Refresh();

public slots:
    void KeyClick(QObject *Sender);
    void StartClick(QObject *Sender);
    void SpinUpClick(QObject *Sender);
    void SpinDownClick(QObject *Sender);
    void LimitClick(QObject *Sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    TPanel *Panel(const char *name) const;

    TKeypad keypad_;
};

// The keypad of the program's window registry ("FormNumerotTR"). The first one made becomes
// the keypad of the run that FormNumerotTR() returns.
class TFormNumerotTR : public TFormNumerot
{
    Q_OBJECT
public:
    explicit TFormNumerotTR(QObject *owner = nullptr);
};

// The keypad window of the run, created on first use.
TFormNumerot *FormNumerotTR();
// Frees it (at the end of the run, or of a test); the next use creates a new one.
void ReleaseFormNumerot();

class TClassRegistry;
void RegisterDialogsClasses(TClassRegistry &registry);
