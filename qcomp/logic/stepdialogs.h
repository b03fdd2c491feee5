// The edit dialogs of the I/O and counter steps, asked through the prompt service:
// - kind "stepiobit", "Input/Output": every definition line of the I/O window, the step's bit
//   preselected; OK or a double click answers the chosen index (values "lines", "index";
//   answer: the index);
// - kind "stepcounter", "Counter": "Counter index", "Counter value", "Pop" and, for
//   "SetCounter"/"GetCounter", "Map this if you want to map virtual to physical" (values and
//   answer map: "counter", "value", "decimals", "min", "max", "pop", "showMap", "map").
// The caption is the step's command name. Tests answer with TScriptedPrompts.
#pragma once

#include <QStringList>

#include "toolkit/form.h"
#include "toolkit/prompt.h"

class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QDoubleSpinBox;
class QListWidget;
class QSpinBox;

// The OK and Cancel buttons ("ButtonOK", "ButtonCancel") of a step's dialog, right-aligned,
// ending its modal loop; the OK button in *okOut when asked.
QHBoxLayout *OkCancelRow(TForm *form, QPushButton **okOut = nullptr);

// A dialog kind of the widget prompts answered by a window of class F made for each question
// (F has `TPromptAnswer Answer(const TPromptRequest &)`).
template <class F>
void RegisterFormPrompt(const QString &kind)
{
    TWidgetPrompts::RegisterDialog(kind, [](const TPromptRequest &r) {
        F form;
        return form.Answer(r);
    });
}

// The chosen line's index in *index (preselected from it); false on Cancel.
bool AskIoBit(const QString &caption, const QStringList &lines, int *index);

struct TCounterAnswer
{
    int counterNr = 1;
    double value = 0;
    bool pop = false;
    bool map = false;
};
// Preset from `a`, filled on OK; the map box only when `showMap`.
bool AskCounter(const QString &caption, bool showMap, int decimals, TCounterAnswer &a);

class TFormStepIoBit : public TForm
{
    Q_OBJECT
public:
    explicit TFormStepIoBit(QObject *owner = nullptr);
    TPromptAnswer Answer(const TPromptRequest &request);
    QListWidget *List() const { return list_; }

private:
    QListWidget *list_;
};

class TFormStepCounter : public TForm
{
    Q_OBJECT
public:
    explicit TFormStepCounter(QObject *owner = nullptr);
    TPromptAnswer Answer(const TPromptRequest &request);

private:
    QSpinBox *index_;
    QDoubleSpinBox *value_;
    QCheckBox *pop_;
    QCheckBox *map_;
};
