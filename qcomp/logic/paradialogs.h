// The edit dialogs of the parameter steps and of the inverter step, asked through the prompt
// service (tests answer with TScriptedPrompts):
// - kind "steppara", window "Parameters" (caption: the command name): the parameter groups,
//   the chosen group's parameters as "name - explanation", "&Name", "Value" with the
//   parameter's decimals, "Pop from stack", "No repeat", "No Read". Choosing a parameter fills
//   the name, typing a name selects it. Values: "groups", "params" (per group, the lines),
//   "names" and "decimals" (per group), "group", "name", "value", "pop", "noRepeat",
//   "noRead"; the answer is a map of the last six.
// - kind "stepinverter", window "Run hz" (caption: the command name): the inverters, the eight
//   commands, the inverter's name, "Value" (-500 to 500), "Pop from stack". Values:
//   "inverters", "commands", "inverter", "command", "value", "pop"; the answer is a map of the
//   last four ("inverter" is the name).
// OK is taken only when the answer resolves: the window keeps OK off until then, and an answer
// that does not resolve is refused with the reason and asked again.
#pragma once

#include <QStringList>
#include <functional>

#include "toolkit/form.h"
#include "toolkit/prompt.h"

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;

struct TParaAnswer
{
    int group = 0;
    QString name;
    double value = 0;
    bool pop = false;
    bool noRepeat = false;
    bool noRead = false;
};
// The groups and parameters come from TAllParams. Preset from `a`, filled on OK.
bool AskPara(const QString &caption, TParaAnswer &a);

struct TInverterAnswer
{
    QString inverter;
    QString command;
    double value = 0;
    bool pop = false;
};
// `check` gives why an answer does not resolve (empty when it does).
bool AskInverter(const QString &caption, const QStringList &inverters, const QStringList &commands,
                 const std::function<QString(const TInverterAnswer &)> &check, TInverterAnswer &a);

class TFormStepPara : public TForm
{
    Q_OBJECT
public:
    explicit TFormStepPara(QObject *owner = nullptr);
    TPromptAnswer Answer(const TPromptRequest &request);

private:
    void ShowGroup(int group);
    void NameEdited();
    void UpdateOk();
    QListWidget *groups_;
    QListWidget *params_;
    QLineEdit *name_;
    QDoubleSpinBox *value_;
    QCheckBox *pop_, *noRepeat_, *noRead_;
    QPushButton *ok_;
    QVariantList lines_, names_, decimals_;
};

class TFormStepInverter : public TForm
{
    Q_OBJECT
public:
    explicit TFormStepInverter(QObject *owner = nullptr);
    TPromptAnswer Answer(const TPromptRequest &request);

private:
    void UpdateOk();
    QListWidget *inverters_;
    QListWidget *commands_;
    QLineEdit *name_;
    QDoubleSpinBox *value_;
    QCheckBox *pop_;
    QPushButton *ok_;
};
