/*
 * Provides three modal edit dialogs for the calculation steps and the Ask functions that drive
 * them through the prompt service. Each Ask function makes sure the dialog kinds are registered,
 * packs the current TFormulaAnswer and per-operator data into a TPromptRequest values map, and
 * hands it to Prompts().Ask. The dialog's Answer fills its widgets from that map, runs ShowModal
 * and returns a map of the choices. The Ask function validates that map into a copy and writes the
 * caller's answer only when every check passes.
 */
#include "logic/calcdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "fields/counter.h"
#include "logic/findcontrol.h"
#include "logic/stepdialogs.h"
#include "settings/checkboxini.h"
#include "toolkit/speedbutton.h"

namespace {

const QString kKindParam = QStringLiteral("calcformula");
const QString kKindStack = QStringLiteral("stackformula");
const QString kKindControl = QStringLiteral("controlformula");

void RegisterCalcPrompts()
{
    // call_once keeps the three registrations to exactly one, even if Ask functions are first
    // reached from several threads at once.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterFormPrompt<TFormCalcFormula>(kKindParam);
        RegisterFormPrompt<TFormStackFormula>(kKindStack);
        RegisterFormPrompt<TFormControlFormula>(kKindControl);
    });
}

QString Tr(const char *text) { return QCoreApplication::translate("TFormCalcDialogs", text); }

// The request's values are QVariants, so the per-operator flags travel as a QVariantList and
// BoolList turns them back; a variant that is not a list gives an empty list.
QVariantList ToVariants(const QList<bool> &list)
{
    QVariantList v;
    for (bool b : list)
        v << b;
    return v;
}

QList<bool> BoolList(const QVariant &v)
{
    QList<bool> list;
    for (const QVariant &x : v.toList())
        list << x.toBool();
    return list;
}

// The box's range and 3 decimals match the limits TakeCommon checks, so a value entered in the box
// stays within what is accepted.
QDoubleSpinBox *MakeValueBox()
{
    auto *box = new QDoubleSpinBox;
    box->setObjectName(QStringLiteral("EditValue"));
    box->setDecimals(3);
    box->setRange(kFormulaMin, kFormulaMax);
    return box;
}

// A row is selected only when `current` is a valid row; otherwise the list starts with no
// selection.
QListWidget *OperatorList(const QStringList &operators, int current)
{
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("ListOperators"));
    list->addItems(operators);
    if (current >= 0 && current < list->count())
        list->setCurrentRow(current);
    return list;
}

// The value sent to the dialog is clamped to the box's range, and NaN or infinity become 0, so
// 20000000 is shown as 10000000.
double ShownValue(double v) { return std::isfinite(v) ? std::clamp(v, kFormulaMin, kFormulaMax) : 0.0; }

// The common part of an answer: operator, value, pop; false when it cannot be taken.
bool TakeCommon(const QVariantMap &m, int operatorCount, TFormulaAnswer &a)
{
    bool okOp = false;
    bool okValue = false;
    // A missing key falls back to the current field, so an answer map without "operator" keeps
    // a.op; okOp and okValue turn false when the variant cannot be converted.
    const int op = m.value(QStringLiteral("operator"), a.op).toInt(&okOp);
    const double value = m.value(QStringLiteral("value"), a.value).toDouble(&okValue);
    // The whole answer is rejected when the operator is not a row of the operator list, or the
    // value is non-finite or outside kFormulaMin..kFormulaMax; with 4 operators, op 4 fails, and
    // so does 10000000.5.
    if (!okOp || op < 0 || op >= operatorCount || !okValue || !std::isfinite(value) || value < kFormulaMin ||
        value > kFormulaMax)
        return false;
    a.op = op;
    a.value = value;
    // pop is not range-checked: any variant converts to a bool, and a missing key keeps the old
    // flag.
    a.pop = m.value(QStringLiteral("pop"), a.pop).toBool();
    return true;
}

// The controls offered for a window are counters and ini check boxes; ControlOrButton also admits
// speed buttons.
bool ControlListed(const QObject *o) { return qobject_cast<const TCounter *>(o) || qobject_cast<const TCheckBoxIni *>(o); }

bool ControlOrButton(const QObject *o) { return ControlListed(o) || qobject_cast<const TSpeedButton *>(o); }

} // namespace

bool AskParamFormula(const QString &caption, const QStringList &paramIds, const QStringList &operators,
                     const QList<bool> &usesValue, TFormulaAnswer &a)
{
    RegisterCalcPrompts();
    TPromptRequest r;
    r.kind = kKindParam;
    r.title = caption;
    r.buttons = {mrOk, mrCancel};
    r.values = {{QStringLiteral("params"), paramIds},     {QStringLiteral("operators"), operators},
                {QStringLiteral("usesValue"), ToVariants(usesValue)},
                {QStringLiteral("operand"), a.operand},   {QStringLiteral("operator"), a.op},
                {QStringLiteral("value"), ShownValue(a.value)}, {QStringLiteral("pop"), a.pop}};
    // The answer holds the pressed button in result and the dialog's choices as a map in value.
    const TPromptAnswer answer = Prompts().Ask(r);
    if (answer.result != mrOk)
        return false;
    const QVariantMap m = answer.value.toMap();
    // Working on a copy means any failed check returns false with the caller's answer untouched.
    TFormulaAnswer next = a;
    if (!TakeCommon(m, int(operators.size()), next))
        return false;
    // The operand comes from an editable combo box, so it is free text; it is trimmed before the
    // blank check, and an empty operand passes.
    next.operand = m.value(QStringLiteral("operand"), a.operand).toString().trimmed();
    if (next.operand.contains(QLatin1Char(' ')))
        return false; // a blank would cut the line's text apart
    a = next;
    return true;
}

bool AskStackFormula(const QString &caption, const QStringList &operators, const QList<int> &pops,
                     const QList<bool> &usesValue, TFormulaAnswer &a)
{
    RegisterCalcPrompts();
    // The pops travel as a QVariantList; operand, form and control are neither sent nor read, and
    // the copy below keeps the caller's values for them.
    QVariantList popList;
    for (int p : pops)
        popList << p;
    TPromptRequest r;
    r.kind = kKindStack;
    r.title = caption;
    r.buttons = {mrOk, mrCancel};
    r.values = {{QStringLiteral("operators"), operators}, {QStringLiteral("pops"), popList},
                {QStringLiteral("usesValue"), ToVariants(usesValue)}, {QStringLiteral("operator"), a.op},
                {QStringLiteral("value"), ShownValue(a.value)},       {QStringLiteral("pop"), a.pop}};
    const TPromptAnswer answer = Prompts().Ask(r);
    if (answer.result != mrOk)
        return false;
    TFormulaAnswer next = a;
    if (!TakeCommon(answer.value.toMap(), int(operators.size()), next))
        return false;
    a = next;
    return true;
}

bool AskControlFormula(const QString &caption, const QStringList &operators, const QList<bool> &usesValue,
                       TFormulaAnswer &a)
{
    RegisterCalcPrompts();
    TPromptRequest r;
    r.kind = kKindControl;
    r.title = caption;
    r.buttons = {mrOk, mrCancel};
    // The window names are gathered when the dialog is asked for, so they are the windows existing
    // at that moment.
    r.values = {{QStringLiteral("windows"), QWindowNames()}, {QStringLiteral("form"), a.form},
                {QStringLiteral("control"), a.control},      {QStringLiteral("operators"), operators},
                {QStringLiteral("usesValue"), ToVariants(usesValue)}, {QStringLiteral("operator"), a.op},
                {QStringLiteral("value"), ShownValue(a.value)},       {QStringLiteral("pop"), a.pop}};
    const TPromptAnswer answer = Prompts().Ask(r);
    if (answer.result != mrOk)
        return false;
    const QVariantMap m = answer.value.toMap();
    TFormulaAnswer next = a;
    if (!TakeCommon(m, int(operators.size()), next))
        return false;
    next.form = m.value(QStringLiteral("form"), a.form).toString().trimmed();
    next.control = m.value(QStringLiteral("control"), a.control).toString().trimmed();
    // A window name may not contain a blank or a dot, and a control may not contain a blank; dots
    // are allowed in the control because they separate a frame from its control.
    if (next.form.contains(QLatin1Char(' ')) || next.form.contains(QLatin1Char('.')) ||
        next.control.contains(QLatin1Char(' ')))
        return false;
    a = next;
    return true;
}

// --- "Give formula"

TFormCalcFormula::TFormCalcFormula(QObject *owner) : TForm(owner)
{
    // Widgets are built here with empty lists; Answer refills every list and value for each
    // request.
    QWidget *client = MakeTouchDialog(this, QStringLiteral("FormCalcFormula"), tr("Give formula"));
    auto *grid = new QGridLayout(client);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setSpacing(10);
    param_ = new QComboBox;
    param_->setObjectName(QStringLiteral("ComboParam"));
    param_->setEditable(true);
    operators_ = OperatorList({}, -1);
    value_ = MakeValueBox();
    valueLabel_ = new QLabel(tr("Value to calc to parameter"));
    pop_ = new QCheckBox(tr("Pop"));
    pop_->setObjectName(QStringLiteral("CheckPop"));
    grid->addWidget(new QLabel(tr("Parameter")), 0, 0);
    grid->addWidget(param_, 0, 1);
    grid->addWidget(operators_, 1, 0, 1, 2);
    grid->addWidget(valueLabel_, 2, 0);
    grid->addWidget(value_, 2, 1);
    grid->addWidget(pop_, 3, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->addLayout(OkCancelRow(this), 4, 0, 1, 2);
    // Toggling pop or changing the operator re-runs ShowValue, so the value box follows the
    // current operator and the pop flag.
    connect(pop_, &QCheckBox::toggled, this, [this] { ShowValue(); });
    connect(operators_, &QListWidget::currentRowChanged, this, [this] { ShowValue(); });
    SetClientWidth(520);
    SetClientHeight(560);
}

void TFormCalcFormula::ShowValue()
{
    // An operator beyond usesValue, or no current row, counts as using the value; with usesValue
    // [true, false] and row 1, both value and pop are disabled.
    const bool uses = usesValue_.value(operators_->currentRow(), true);
    value_->setEnabled(uses && !pop_->isChecked());
    pop_->setEnabled(uses);
}

TPromptAnswer TFormCalcFormula::Answer(const TPromptRequest &request)
{
    const QVariantMap &v = request.values;
    // An empty title keeps the caption the dialog was built with.
    if (!request.title.isEmpty())
        SetCaption(request.title);
    usesValue_ = BoolList(v.value(QStringLiteral("usesValue")));
    param_->clear();
    param_->addItems(v.value(QStringLiteral("params")).toStringList());
    // On an editable combo box setCurrentText shows the operand even when it is not among the
    // parameter ids.
    param_->setCurrentText(v.value(QStringLiteral("operand")).toString());
    operators_->clear();
    operators_->addItems(v.value(QStringLiteral("operators")).toStringList());
    operators_->setCurrentRow(v.value(QStringLiteral("operator")).toInt());
    value_->setValue(v.value(QStringLiteral("value")).toDouble());
    pop_->setChecked(v.value(QStringLiteral("pop")).toBool());
    // Called directly because setting a row or check state that does not change emits no signal,
    // and the enabled states must still match the new request.
    ShowValue();
    TPromptAnswer answer;
    answer.result = ShowModal();
    // The value is sent even when its box is disabled, and an operator list with no current row
    // (-1) is sent as 0.
    if (answer.result == mrOk)
        answer.value = QVariantMap{{QStringLiteral("operand"), param_->currentText()},
                                   {QStringLiteral("operator"), std::max(0, operators_->currentRow())},
                                   {QStringLiteral("value"), value_->value()},
                                   {QStringLiteral("pop"), pop_->isChecked()}};
    return answer;
}

// --- "Stack calc formula"

TFormStackFormula::TFormStackFormula(QObject *owner) : TForm(owner)
{
    // Same structure as the parameter dialog, plus the "takes" label that shows the selected
    // operator's pop count.
    QWidget *client = MakeTouchDialog(this, QStringLiteral("FormStackFormula"), tr("Stack calc formula"));
    auto *grid = new QGridLayout(client);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setSpacing(10);
    operators_ = OperatorList({}, -1);
    takes_ = new QLabel;
    takes_->setObjectName(QStringLiteral("LabelTakes"));
    value_ = MakeValueBox();
    valueLabel_ = new QLabel(tr("Value"));
    pop_ = new QCheckBox(tr("Pop"));
    pop_->setObjectName(QStringLiteral("CheckPop"));
    grid->addWidget(operators_, 0, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Takes from stack")), 1, 0);
    grid->addWidget(takes_, 1, 1);
    grid->addWidget(valueLabel_, 2, 0);
    grid->addWidget(value_, 2, 1);
    grid->addWidget(pop_, 3, 0, 1, 2);
    grid->setRowStretch(0, 1);
    grid->addLayout(OkCancelRow(this), 4, 0, 1, 2);
    connect(pop_, &QCheckBox::toggled, this, [this] { ShowOperator(); });
    // Both signals re-run ShowOperator, so the pop count and the visibility of pop and value
    // follow the operator.
    connect(operators_, &QListWidget::currentRowChanged, this, [this] { ShowOperator(); });
    SetClientWidth(480);
    SetClientHeight(600);
}

void TFormStackFormula::ShowOperator()
{
    const int row = operators_->currentRow();
    // pops_ and usesValue_ are read by operator row; a missing entry shows 0 pops and, unlike the
    // other two dialogs, counts as not using the value, which hides pop and value.
    takes_->setText(QString::number(pops_.value(row, 0)));
    const bool uses = usesValue_.value(row, false);
    pop_->setVisible(uses);
    // Visibility is used here, not the enabled state: with pop checked, the value and its label
    // disappear.
    const bool shown = uses && !pop_->isChecked();
    value_->setVisible(shown);
    valueLabel_->setVisible(shown);
}

TPromptAnswer TFormStackFormula::Answer(const TPromptRequest &request)
{
    const QVariantMap &v = request.values;
    if (!request.title.isEmpty())
        SetCaption(request.title);
    pops_.clear();
    // Each pop count is converted to int; entries that do not convert become 0.
    for (const QVariant &p : v.value(QStringLiteral("pops")).toList())
        pops_ << p.toInt();
    usesValue_ = BoolList(v.value(QStringLiteral("usesValue")));
    operators_->clear();
    operators_->addItems(v.value(QStringLiteral("operators")).toStringList());
    operators_->setCurrentRow(v.value(QStringLiteral("operator")).toInt());
    value_->setValue(v.value(QStringLiteral("value")).toDouble());
    pop_->setChecked(v.value(QStringLiteral("pop")).toBool());
    ShowOperator();
    TPromptAnswer answer;
    answer.result = ShowModal();
    // pop is reported as checked only together with the check box being visible, and ShowOperator
    // ties that visibility to the operator using the value.
    if (answer.result == mrOk)
        answer.value = QVariantMap{{QStringLiteral("operator"), std::max(0, operators_->currentRow())},
                                   {QStringLiteral("value"), value_->value()},
                                   {QStringLiteral("pop"), pop_->isVisible() && pop_->isChecked()}};
    return answer;
}

// --- "Parameter to calculate"

TFormControlFormula::TFormControlFormula(QObject *owner) : TForm(owner)
{
    // Three side-by-side lists: windows, the controls of the chosen window, and operators.
    QWidget *client = MakeTouchDialog(this, QStringLiteral("FormControlFormula"), tr("Parameter to calculate"));
    auto *grid = new QGridLayout(client);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setSpacing(10);
    windows_ = new QListWidget;
    windows_->setObjectName(QStringLiteral("ListWindows"));
    controls_ = new QListWidget;
    controls_->setObjectName(QStringLiteral("ListControls"));
    operators_ = OperatorList({}, -1);
    value_ = MakeValueBox();
    valueLabel_ = new QLabel(tr("Value"));
    pop_ = new QCheckBox(tr("Pop"));
    pop_->setObjectName(QStringLiteral("CheckPop"));
    grid->addWidget(new QLabel(tr("Window")), 0, 0);
    grid->addWidget(new QLabel(tr("Control")), 0, 1);
    grid->addWidget(new QLabel(tr("Operator")), 0, 2);
    grid->addWidget(windows_, 1, 0);
    grid->addWidget(controls_, 1, 1);
    grid->addWidget(operators_, 1, 2);
    grid->addWidget(valueLabel_, 2, 0);
    grid->addWidget(value_, 2, 1);
    grid->addWidget(pop_, 2, 2);
    grid->setRowStretch(1, 1);
    grid->addLayout(OkCancelRow(this), 3, 0, 1, 3);
    // Clicking a window refills the controls with speed buttons included; the first fill in Answer
    // leaves buttons out.
    connect(windows_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { FillControls(item->text(), true); });
    connect(pop_, &QCheckBox::toggled, this, [this] { ShowValue(); });
    connect(operators_, &QListWidget::currentRowChanged, this, [this] { ShowValue(); });
    SetClientWidth(760);
    SetClientHeight(600);
}

void TFormControlFormula::FillControls(const QString &window, bool withButtons)
{
    // The selected control's text is kept and selected again after the refill when the new list
    // has an item of that text, matched without case.
    const QString kept = controls_->currentItem() ? controls_->currentItem()->text() : QString();
    controls_->clear();
    // A window name that FindQWindow does not find leaves the control list empty.
    if (const TForm *w = FindQWindow(window))
        controls_->addItems(QControlPaths(w, withButtons ? ControlOrButton : ControlListed));
    const QList<QListWidgetItem *> found = controls_->findItems(kept, Qt::MatchFixedString);
    if (!found.isEmpty())
        controls_->setCurrentItem(found.first());
}

void TFormControlFormula::ShowValue()
{
    const bool uses = usesValue_.value(operators_->currentRow(), true);
    value_->setEnabled(uses && !pop_->isChecked());
    pop_->setEnabled(uses);
}

TPromptAnswer TFormControlFormula::Answer(const TPromptRequest &request)
{
    const QVariantMap &v = request.values;
    if (!request.title.isEmpty())
        SetCaption(request.title);
    usesValue_ = BoolList(v.value(QStringLiteral("usesValue")));
    windows_->clear();
    windows_->addItems(v.value(QStringLiteral("windows")).toStringList());
    const QString form = v.value(QStringLiteral("form")).toString();
    // The given window and control are matched without case; a name that is not found leaves that
    // list without a selection made here.
    const QList<QListWidgetItem *> win = windows_->findItems(form, Qt::MatchFixedString);
    if (!win.isEmpty())
        windows_->setCurrentItem(win.first());
    // FillControls runs even when the window was not found, which clears controls left from an
    // earlier request.
    FillControls(form, false);
    const QList<QListWidgetItem *> ctl = controls_->findItems(v.value(QStringLiteral("control")).toString(), Qt::MatchFixedString);
    if (!ctl.isEmpty())
        controls_->setCurrentItem(ctl.first());
    operators_->clear();
    operators_->addItems(v.value(QStringLiteral("operators")).toStringList());
    operators_->setCurrentRow(v.value(QStringLiteral("operator")).toInt());
    value_->setValue(v.value(QStringLiteral("value")).toDouble());
    pop_->setChecked(v.value(QStringLiteral("pop")).toBool());
    ShowValue();
    TPromptAnswer answer;
    answer.result = ShowModal();
    // OK without both a window and a control selected becomes Cancel, so AskControlFormula returns
    // false and the answer stays unchanged.
    if (answer.result == mrOk) {
        const QListWidgetItem *w = windows_->currentItem();
        const QListWidgetItem *c = controls_->currentItem();
        if (!w || !c) {
            answer.result = mrCancel;
            return answer;
        }
        answer.value = QVariantMap{{QStringLiteral("form"), w->text()},
                                   {QStringLiteral("control"), c->text()},
                                   {QStringLiteral("operator"), std::max(0, operators_->currentRow())},
                                   {QStringLiteral("value"), value_->value()},
                                   {QStringLiteral("pop"), pop_->isChecked()}};
    }
    return answer;
}
