// The prompt service: every question to the operator goes through here (message boxes,
// OK/Cancel questions, the numeric keypad, the date dialog, login). The program installs the
// widget implementation; tests install a scripted one and answer without a screen.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Modal results, numbered as the original's (mrNone .. mrYesToAll).
enum TModalResult {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14,
};

enum class TPromptIcon { None, Information, Warning, Error, Question };

struct TPromptRequest
{
    // What is asked: "message" (a message box with buttons), or the kind of a registered
    // dialog ("number", "date", "login", ...). Dialogs read their inputs from `values`.
    QString kind = QStringLiteral("message");
    QString title;
    QString text;
    TPromptIcon icon = TPromptIcon::None;
    QList<int> buttons{mrOk};   // modal results offered, in order
    int defaultButton = mrNone; // mrNone: the first button
    QVariantMap values;         // dialog inputs (value, limits, decimals ...)
    // When set, asked while the question is open: true closes it, answered with Cancel (a
    // question of a program that was paused or stopped meanwhile).
    std::function<bool()> abandoned;
};

struct TPromptAnswer
{
    int result = mrCancel; // the modal result
    QVariant value;        // what a dialog returns (a number, a date ...)
};

class TPromptService
{
public:
    virtual ~TPromptService() = default;
    // Asks the operator. Must be called on the GUI thread.
    virtual TPromptAnswer Ask(const TPromptRequest &request) = 0;
};

// The service in use. Never null: until one is installed, the widget service is used.
TPromptService &Prompts();
// Installs a service and returns the previous one (the caller keeps it alive if wanted).
std::unique_ptr<TPromptService> SetPromptService(std::unique_ptr<TPromptService> service);

// Shorthands for message boxes.
int MessageDlg(const QString &text, TPromptIcon icon, const QList<int> &buttons,
               int defaultButton = mrNone, const QString &title = QString());
void ShowMessage(const QString &text);

// The service that shows real windows: message boxes itself, dialogs through handlers that
// the dialog modules register by kind.
class TWidgetPrompts : public TPromptService
{
public:
    using Handler = std::function<TPromptAnswer(const TPromptRequest &)>;
    // An empty handler takes the kind away again.
    static void RegisterDialog(const QString &kind, Handler handler);
    TPromptAnswer Ask(const TPromptRequest &request) override;
};

// For tests: answers from a queue, in order, and records every request. An unexpected
// question (empty queue) is answered with the `fallback` answer and counted.
class TScriptedPrompts : public TPromptService
{
public:
    using Responder = std::function<TPromptAnswer(const TPromptRequest &)>;

    void Answer(int result, const QVariant &value = QVariant());
    void AnswerWith(Responder responder);
    TPromptAnswer Ask(const TPromptRequest &request) override;

    QList<TPromptRequest> Asked() const;
    int Unexpected() const;
    TPromptAnswer fallback{mrCancel, QVariant()};

private:
    mutable std::mutex mutex_;
    std::deque<Responder> queue_;
    QList<TPromptRequest> asked_;
    int unexpected_ = 0;
};

// Installs a scripted service for the lifetime of the guard and puts the previous one back.
class TScopedPrompts
{
public:
    TScopedPrompts();
    ~TScopedPrompts();
    TScriptedPrompts &operator*() { return *scripted_; }
    TScriptedPrompts *operator->() { return scripted_; }

private:
    TScriptedPrompts *scripted_;
    std::unique_ptr<TPromptService> previous_;
};
