// TErrors: the error window ("Errors"). It shows the process's error log: the list of shown
// lines, the "Show Errors" box, and the buttons Clear, Mark, Options, Comment and Close. It
// owns the log (TErrorLog) and the options window, and is created once, hidden, before the
// other windows; destroying it writes the lines still waiting for the file and ends the log.
#pragma once

#include <QPointer>
#include <memory>

#include "errors/errorlog.h"
#include "toolkit/form.h"

class TFormErrorOpt;
class TMemo;

class TErrors : public TForm
{
    Q_OBJECT
    Q_PROPERTY(QObject *ErrorScreen READ ErrorScreen)

public:
    // GUI thread. `fileName` as for TErrorLog (default: errorlog.txt in the current folder).
    explicit TErrors(QObject *owner = nullptr, const QString &fileName = QString());
    ~TErrors() override;

    // The process's error window, or nullptr.
    static TErrors *Instance();

    TErrorLog *Log() const { return log_; }
    TFormErrorOpt *Options() const { return options_; }
    QObject *ErrorScreen() const;
    TMemo *Screen() const;
    // The lines in the list.
    QStringList Lines() const;

    // How many lines the list keeps; older ones scroll out (the log file keeps everything).
    static constexpr int kMaxListLines = 5000;

public slots:
    void CheckBoxShowErrorsClick(QObject *Sender);
    void ButtonClearClick(QObject *Sender);
    void ButtonMarkClick(QObject *Sender);
    void ButtonOptionsClick(QObject *Sender);
    void ButtonCommentClick(QObject *Sender);
    void ButtonCloseClick(QObject *Sender);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool ShowErrorsChecked() const;

    TErrorLog *log_;
    TFormErrorOpt *options_ = nullptr;
};

// The process's error log, created with its window when there is none yet (GUI thread, with
// an application object). Once the auto-made window has been closed, none is made again: a
// registration at shutdown must not bring the window back.
void EnsureErrorLog();
// Destroys the window made by EnsureErrorLog, first of all windows at the end of the run.
void CloseErrorLog();
// A type was registered: its row goes into the options window (any thread).
void ErrorTypeAdded(TCommError *type);
// Connects the process-wide traces to the log: check-box toggles and parameter changes to
// "pc", window-position savers going away to "fd" (written at once).
void ConnectErrorTraces();
