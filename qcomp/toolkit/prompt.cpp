/*
 * Routes operator questions through one replaceable service kept in a function-local static.
 * Prompts returns the service, SetPromptService swaps it, and MessageDlg and ShowMessage build a
 * request and ask it. The widget service shows message boxes itself and hands other kinds to
 * handlers registered by kind. A timer-driven watch closes the modal window of an abandoned
 * question. The scripted service answers from a mutex-guarded queue and logs each request, and
 * TScopedPrompts installs one for a scope and restores the previous service when it ends.
 */
#include "prompt.h"

#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

std::unique_ptr<TPromptService> &Current()
{
    // Created on first use, so Prompts has a widget service before anything is installed.
    static std::unique_ptr<TPromptService> service = std::make_unique<TWidgetPrompts>();
    return service;
}

QHash<QString, TWidgetPrompts::Handler> &Dialogs()
{
    static QHash<QString, TWidgetPrompts::Handler> dialogs;
    return dialogs;
}

struct ButtonText { int result; const char *text; QMessageBox::ButtonRole role; };
// Texts are only marked for translation here and are translated when the box is built; the role
// decides where the style places each button.
constexpr ButtonText kButtons[] = {
    {mrOk, QT_TRANSLATE_NOOP("Prompt", "OK"), QMessageBox::AcceptRole},
    {mrCancel, QT_TRANSLATE_NOOP("Prompt", "Cancel"), QMessageBox::RejectRole},
    {mrAbort, QT_TRANSLATE_NOOP("Prompt", "&Abort"), QMessageBox::RejectRole},
    {mrRetry, QT_TRANSLATE_NOOP("Prompt", "&Retry"), QMessageBox::AcceptRole},
    {mrIgnore, QT_TRANSLATE_NOOP("Prompt", "&Ignore"), QMessageBox::AcceptRole},
    {mrYes, QT_TRANSLATE_NOOP("Prompt", "&Yes"), QMessageBox::YesRole},
    {mrNo, QT_TRANSLATE_NOOP("Prompt", "&No"), QMessageBox::NoRole},
    {mrClose, QT_TRANSLATE_NOOP("Prompt", "&Close"), QMessageBox::RejectRole},
    {mrHelp, QT_TRANSLATE_NOOP("Prompt", "&Help"), QMessageBox::HelpRole},
    {mrAll, QT_TRANSLATE_NOOP("Prompt", "&All"), QMessageBox::AcceptRole},
    {mrNoToAll, QT_TRANSLATE_NOOP("Prompt", "N&o to All"), QMessageBox::NoRole},
    {mrYesToAll, QT_TRANSLATE_NOOP("Prompt", "Yes to &All"), QMessageBox::YesRole},
};

} // namespace

TPromptService &Prompts() { return *Current(); }

std::unique_ptr<TPromptService> SetPromptService(std::unique_ptr<TPromptService> service)
{
    std::unique_ptr<TPromptService> previous = std::move(Current());
    // A null argument installs a fresh widget service, so Current never holds null.
    Current() = service ? std::move(service) : std::make_unique<TWidgetPrompts>();
    return previous;
}

int MessageDlg(const QString &text, TPromptIcon icon, const QList<int> &buttons, int defaultButton,
               const QString &title)
{
    TPromptRequest r;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    r.title = title;
    return Prompts().Ask(r).result;
}

void ShowMessage(const QString &text) { MessageDlg(text, TPromptIcon::None, {mrOk}); }

void TWidgetPrompts::RegisterDialog(const QString &kind, Handler handler)
{
    if (!handler) {
        Dialogs().remove(kind);
        return;
    }
    // insert replaces any handler already registered for the same kind.
    Dialogs().insert(kind, std::move(handler));
}

namespace {

// Closes the modal window of a question that was abandoned while it was open: the window
// opened on top of the one active when the question began.
class TAbandonWatch
{
public:
    explicit TAbandonWatch(const std::function<bool()> &abandoned) : abandoned_(abandoned)
    {
        if (!abandoned_)
            return;
        // The modal widget active now is remembered so that only a window opened later is closed.
        // QPointer turns null if that window is destroyed meanwhile.
        before_ = QApplication::activeModalWidget();
        // Every 50 ms the callback asks abandoned. The timer runs inside the modal event loop of
        // exec or the dialog handler and stops when the watch is destroyed at the end of Ask.
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!abandoned_())
                return;
            QWidget *top = QApplication::activeModalWidget();
            if (top && top != before_)
                top->close();
        });
        timer_.start();
    }

private:
    std::function<bool()> abandoned_;
    QPointer<QWidget> before_;
    QTimer timer_;
};

} // namespace

TPromptAnswer TWidgetPrompts::Ask(const TPromptRequest &request)
{
    // A question already abandoned is answered Cancel at once, without any window.
    if (request.abandoned && request.abandoned())
        return TPromptAnswer{mrCancel, QVariant()};
    TAbandonWatch watch(request.abandoned);
    if (request.kind != QLatin1String("message")) {
        auto it = Dialogs().find(request.kind);
        // An unregistered kind is answered Cancel.
        if (it == Dialogs().end())
            return TPromptAnswer{mrCancel, QVariant()};
        return it.value()(request);
    }
    QMessageBox box(QApplication::activeWindow());
    // An empty title falls back to the application display name.
    box.setWindowTitle(request.title.isEmpty() ? QApplication::applicationDisplayName() : request.title);
    box.setText(request.text);
    switch (request.icon) {
    case TPromptIcon::Information: box.setIcon(QMessageBox::Information); break;
    case TPromptIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case TPromptIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case TPromptIcon::Question: box.setIcon(QMessageBox::Question); break;
    case TPromptIcon::None: break;
    }
    QHash<QAbstractButton *, int> results;
    for (int result : request.buttons) {
        for (const auto &b : kButtons) {
            if (b.result != result)
                continue;
            // The outer loop keeps the request's button order; a result with no entry in kButtons
            // adds no button.
            QPushButton *button = box.addButton(QCoreApplication::translate("Prompt", b.text), b.role);
            button->setMinimumSize(96, 40); // touch screens
            results.insert(button, result);
            // Example: buttons {mrYes, mrNo} with defaultButton mrNone make Yes the default,
            // because results holds exactly one entry just after Yes is added.
            if (result == request.defaultButton || (request.defaultButton == mrNone && results.size() == 1))
                box.setDefaultButton(button);
            // Escape picks Cancel or No; when both are offered, the later one in the list replaces
            // the earlier.
            if (result == mrCancel || result == mrNo)
                box.setEscapeButton(button);
        }
    }
    box.exec();
    // A clicked button not found in results, including none at all, maps to mrCancel.
    const int result = results.value(box.clickedButton(), mrCancel);
    return TPromptAnswer{result, QVariant()};
}

void TScriptedPrompts::Answer(int result, const QVariant &value)
{
    // result and value are captured by copy, so the answer outlives the caller's arguments.
    AnswerWith([result, value](const TPromptRequest &) { return TPromptAnswer{result, value}; });
}

void TScriptedPrompts::AnswerWith(Responder responder)
{
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(responder));
}

TPromptAnswer TScriptedPrompts::Ask(const TPromptRequest &request)
{
    Responder next;
    {
        std::lock_guard lock(mutex_);
        // Every request is recorded, expected or not, before the queue is checked.
        asked_.append(request);
        if (queue_.empty()) {
            ++unexpected_;
            return fallback;
        }
        next = std::move(queue_.front());
        queue_.pop_front();
    }
    // The responder runs outside the lock, so it may queue further answers without deadlocking on
    // the non-recursive mutex.
    return next(request);
}

QList<TPromptRequest> TScriptedPrompts::Asked() const
{
    std::lock_guard lock(mutex_);
    return asked_;
}

int TScriptedPrompts::Unexpected() const
{
    std::lock_guard lock(mutex_);
    return unexpected_;
}

TScopedPrompts::TScopedPrompts()
{
    auto scripted = std::make_unique<TScriptedPrompts>();
    // The raw pointer stays valid only while the scripted service remains installed, since Current
    // owns it.
    scripted_ = scripted.get();
    previous_ = SetPromptService(std::move(scripted));
}

// Restoring previous_ destroys the scripted service; a null previous_ installs a fresh widget
// service instead.
TScopedPrompts::~TScopedPrompts() { SetPromptService(std::move(previous_)); }
