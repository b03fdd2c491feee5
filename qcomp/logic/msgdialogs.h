// The dialogs of the "Post", "SetExtraProg" and "SetTextProg" steps, asked through the prompt
// service (tests answer with TScriptedPrompts):
// - kind "post", "Post message": the registered messages ("key name"), "W", "  L", the text
//   and "Set where" (values "items", "hastext", "key", "w", "l", "text"; answer map "key",
//   "w", "l", "text");
// - kind "postwhere", "Where to write the message text": "WParam" and its six flag boxes
//   (value and answer: the number);
// - kind "extraprog", "Choose component and program" (answer map "form", "control", "event",
//   "program"; the program list in "programs");
// - kind "textprog", "Component to assign new text" (answer map "form", "control",
//   "property", "text").
// The window and control lists are read from the live windows (user-interface thread).
#pragma once

#include <QStringList>

#include "toolkit/form.h"
#include "toolkit/prompt.h"

struct TExtraCValue;
struct TTextCValue;

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

// Registers the four dialogs with the widget prompts (idempotent).
void RegisterMsgPrompts();

// The ShowMessage flags: bit i is box i; 0 means "Clear screen, Write to screen and stop".
bool AskWhereText(int *wParam);
bool AskExtraProg(TExtraCValue &value, const QStringList &programs);
bool AskTextProg(TTextCValue &value);

class TFormPostMsg : public TForm
{
    Q_OBJECT
public:
    explicit TFormPostMsg(QObject *owner = nullptr);
    TPromptAnswer Answer(const TPromptRequest &request);

private:
    void ShowEntry();

    QListWidget *list_;
    QSpinBox *w_;
    QSpinBox *l_;
    QLabel *lLabel_;
    QLineEdit *text_;
    QLabel *textLabel_;
    QPushButton *where_;
    QList<bool> hasText_;
};

class TFormWhereText : public TForm
{
    Q_OBJECT
public:
    explicit TFormWhereText(QObject *owner = nullptr);
    TPromptAnswer Answer(const TPromptRequest &request);
    static constexpr int kFlags = 6;

private:
    void ValueToBoxes();
    void BoxesToValue();

    QSpinBox *value_;
    QLabel *meaning_;
    QCheckBox *boxes_[kFlags];
    bool syncing_ = false;
};

class TFormExtraProg : public TForm
{
    Q_OBJECT
public:
    explicit TFormExtraProg(QObject *owner = nullptr);
    TPromptAnswer Answer(const TPromptRequest &request);

private:
    void FillControls(const QString &select);
    void FillEvents(int select);
    void ShowCurrent();

    QComboBox *form_;
    QComboBox *control_;
    QComboBox *event_;
    QLabel *current_;
    QComboBox *program_;
};

class TFormTextProg : public TForm
{
    Q_OBJECT
public:
    explicit TFormTextProg(QObject *owner = nullptr);
    TPromptAnswer Answer(const TPromptRequest &request);

private:
    void FillControls(const QString &select);

    QComboBox *form_;
    QComboBox *control_;
    QLineEdit *property_;
    QLineEdit *text_;
};
