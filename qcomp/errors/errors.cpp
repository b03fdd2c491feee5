/*
 * Holds the error window, which creates the process's error log as its child. It connects the
 * log's shown lines to the memo and the log's show requests to the form. The options form supplies
 * the line limit, first from its stored parameter and then on each change. The window records
 * itself as the instance that new error types add option rows to. Free functions make one window
 * on demand and route trace hooks into the log.
 */
#include "errors/errors.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThread>

#include "errors/formerrorcomment.h"
#include "errors/formerroropt.h"
#include "errors/registererrors.h"
#include "params/param.h"
#include "settings/inisave.h"
#include "toolkit/checkbox.h"
#include "toolkit/memo.h"

namespace {

QPointer<TErrors> &Window()
{
    static QPointer<TErrors> window;
    return window;
}

// The window EnsureErrorLog made, and whether it ever made one.
QPointer<TErrors> &AutoWindow()
{
    static QPointer<TErrors> window;
    return window;
}
bool gAutoMade = false;

bool OnGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

TErrors::TErrors(QObject *owner, const QString &fileName)
    : TForm(owner), log_(new TErrorLog(fileName, this))
{
    InitErrorsResources();
    SetName(QStringLiteral("Errors"));
    QString error;
    if (!LoadLayoutFile(QStringLiteral(":/errors/errors.lay"), &error))
        qWarning("Errors layout: %s", qPrintable(error));
    TranslateWindowTexts(this, "TErrors");
    if (TMemo *screen = Screen()) {
        // The list keeps at most kMaxListLines blocks, so once Append adds more, the oldest lines
        // fall off the top.
        screen->Editor()->setMaximumBlockCount(kMaxListLines);
        // Long lines wrap and the scroll bar takes a finger: nothing to scroll sideways.
        screen->Editor()->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 36px; }"));
        connect(log_, &TErrorLog::LineShown, screen, &TMemo::Append);
    }
    if (auto *box = qobject_cast<TCheckBox *>(FindComponent(this, QStringLiteral("CheckBoxShowErrors"))))
        box->Box()->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 30px; height: 30px; }"));
    connect(log_, &TErrorLog::ShowRequested, this, [this] { Show(); });

    options_ = new TFormErrorOpt(this);
    options_->SetFileName(log_->FileName());
    // The stored limit is applied once here; later changes arrive through LimitChanged.
    if (TqParam *limit = options_->ParamErrorLimit())
        log_->SetLimit(int(limit->GetValue()));
    connect(options_, &TFormErrorOpt::LimitChanged, log_, &TErrorLog::SetLimit);

    Window() = this;
    AddError(ErrorTypeDebug(), QStringLiteral("Load form: ") + Name());
}

TErrors::~TErrors()
{
    // The file line is on disk before Close below stops the log and later reports are dropped.
    AddErrorNow(ErrorTypeDebug(), QStringLiteral("Destroy errors : ") + Name());
    log_->Close();
    // The instance is cleared only while it still points here, so a newer window stays registered.
    if (Window() == this)
        Window() = nullptr;
    DestroyComponents();
}

TErrors *TErrors::Instance() { return Window(); }

QObject *TErrors::ErrorScreen() const { return Screen(); }

TMemo *TErrors::Screen() const
{
    return qobject_cast<TMemo *>(FindComponent(this, QStringLiteral("ErrorScreen")));
}

QStringList TErrors::Lines() const
{
    TMemo *screen = Screen();
    return screen ? screen->Lines() : QStringList();
}

bool TErrors::ShowErrorsChecked() const
{
    auto *box = qobject_cast<TCheckBox *>(FindComponent(this, QStringLiteral("CheckBoxShowErrors")));
    // Without the box, lines are shown.
    return !box || box->Checked();
}

void TErrors::showEvent(QShowEvent *event)
{
    // Opening the window takes the showing switch from the box and restarts the auto-show count.
    log_->SetShowing(ShowErrorsChecked());
    log_->ResetCount();
    TForm::showEvent(event);
}

void TErrors::hideEvent(QHideEvent *event)
{
    // Closed by the operator: nothing more in the list and no pop-up until opened again.
    log_->SetShowing(false);
    log_->ResetCount();
    TForm::hideEvent(event);
}

void TErrors::CheckBoxShowErrorsClick(QObject *)
{
    // While the window is hidden the switch stays off; showEvent reads the box when the window
    // opens.
    if (isVisible())
        log_->SetShowing(ShowErrorsChecked());
}

void TErrors::ButtonClearClick(QObject *)
{
    if (TMemo *screen = Screen())
        screen->SetText(QString());
    // Forgetting the last message lets the next line through even if it repeats the one before the
    // clear.
    log_->Clear();
}

void TErrors::ButtonMarkClick(QObject *) { Mark(); }

void TErrors::ButtonOptionsClick(QObject *)
{
    if (options_)
        options_->Show();
}

void TErrors::ButtonCommentClick(QObject *) { AskComment(); }

void TErrors::ButtonCloseClick(QObject *) { Close(); }

void EnsureErrorLog()
{
    // At most one window is made per process, and only on the GUI thread of a widget application
    // when no log exists.
    if (gAutoMade || TErrorLog::Instance() || !OnGuiThread() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    gAutoMade = true;
    AutoWindow() = new TErrors(nullptr);
}

// Deletes only the window EnsureErrorLog made; if that window is already gone, the QPointer gives
// nullptr and the delete does nothing.
void CloseErrorLog() { delete AutoWindow().data(); }

void ErrorTypeAdded(TCommError *type)
{
    // From another thread, the call is queued on the application object, so the row is added on
    // the GUI thread.
    if (!OnGuiThread()) {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [type] { ErrorTypeAdded(type); }, Qt::QueuedConnection);
        return;
    }
    if (TErrors *window = TErrors::Instance(); window && window->Options())
        window->Options()->AddRow(type);
}

void ConnectErrorTraces()
{
    TCommError *change = nullptr;
    // "pc" starts with every switch off, and its stored switches apply once the options window has
    // its row.
    RegisterError(change, QStringLiteral("pc"), QStringLiteral("Param change"), false, false, false);
    SetCheckBoxTraceHook([change](const QString &text) { AddError(change, text); });
    SetParamChangeHook([change](const QString &text) { AddError(change, text); });
    // Save-position traces are written at once, since windows may be going away when they arrive.
    SetSavePosTraceHook([](const QString &text) { AddErrorNow(ErrorTypeDebug(), text); });
}
