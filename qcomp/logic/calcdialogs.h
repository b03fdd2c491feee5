// The edit dialogs of the calculation steps, asked through the prompt service (tests answer
// with TScriptedPrompts). OK stores, Cancel changes nothing. The caption is the one given.
// - kind "calcformula", "Give formula": the parameter box (the ids of every program
//   parameter, free text), the operator list, "Value to calc to parameter" (3 decimals,
//   -1000000 to 10000000) and "Pop". Values: "params", "operators", "operand", "operator",
//   "value", "pop", "usesValue" (per operator); answer map: "operand", "operator", "value",
//   "pop".
// - kind "stackformula", window "Stack calc formula": the operator list, "Takes from stack"
//   (the operator's pops), the value (shown only when the operator uses it and "Pop" is not
//   checked) and "Pop". Values: "operators", "pops", "usesValue", "operator", "value", "pop";
//   answer map: "operator", "value", "pop".
// - kind "controlformula", window "Parameter to calculate": the window names (sorted), the
//   chosen window's counters and ini check boxes (after the operator picks a window, also its
//   speed buttons; controls in frames as "Frame1.Counter1"), the operator list, the value and
//   "Pop". Values: "windows", "form", "control", "operators", "operator", "value", "pop",
//   "usesValue"; answer map: "form", "control", "operator", "value", "pop".
#pragma once

#include <QList>
#include <QStringList>

#include "toolkit/form.h"
#include "toolkit/prompt.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;

struct TFormulaAnswer
{
    QString operand; // parameter id ("calcformula")
    QString form;    // window and control ("controlformula")
    QString control;
    int op = 0;
    double value = 0;
    bool pop = false;
};

// usesValue: per operator, whether the value takes part.
bool AskParamFormula(const QString &caption, const QStringList &paramIds, const QStringList &operators,
                     const QList<bool> &usesValue, TFormulaAnswer &a);
bool AskStackFormula(const QString &caption, const QStringList &operators, const QList<int> &pops,
                     const QList<bool> &usesValue, TFormulaAnswer &a);
bool AskControlFormula(const QString &caption, const QStringList &operators, const QList<bool> &usesValue,
                       TFormulaAnswer &a);

// The value field's limits.
constexpr double kFormulaMin = -1000000;
constexpr double kFormulaMax = 10000000;

class TFormCalcFormula : public TForm
{
    Q_OBJECT
public:
    explicit TFormCalcFormula(QObject *owner = nullptr);
    TPromptAnswer Answer(const TPromptRequest &request);

private:
    void ShowValue();
    QComboBox *param_;
    QListWidget *operators_;
    QDoubleSpinBox *value_;
    QLabel *valueLabel_;
    QCheckBox *pop_;
    QList<bool> usesValue_;
};

class TFormStackFormula : public TForm
{
    Q_OBJECT
public:
    explicit TFormStackFormula(QObject *owner = nullptr);
    TPromptAnswer Answer(const TPromptRequest &request);
    QDoubleSpinBox *ValueBox() const { return value_; }
    QLabel *TakesLabel() const { return takes_; }
    QListWidget *Operators() const { return operators_; }
    QCheckBox *PopBox() const { return pop_; }

private:
    void ShowOperator();
    QListWidget *operators_;
    QLabel *takes_;
    QDoubleSpinBox *value_;
    QLabel *valueLabel_;
    QCheckBox *pop_;
    QList<int> pops_;
    QList<bool> usesValue_;
};

class TFormControlFormula : public TForm
{
    Q_OBJECT
public:
    explicit TFormControlFormula(QObject *owner = nullptr);
    TPromptAnswer Answer(const TPromptRequest &request);
    QListWidget *Windows() const { return windows_; }
    QListWidget *Controls() const { return controls_; }

private:
    // The window's counters and check boxes, and its speed buttons when `withButtons`.
    void FillControls(const QString &window, bool withButtons);
    void ShowValue();
    QListWidget *windows_;
    QListWidget *controls_;
    QListWidget *operators_;
    QDoubleSpinBox *value_;
    QLabel *valueLabel_;
    QCheckBox *pop_;
    QList<bool> usesValue_;
};
