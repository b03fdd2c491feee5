/*
 * Two modal edit dialogs, one for a parameter step and one for an inverter step, are driven
 * through the prompt service. AskPara and AskInverter each register both form kinds once. Each
 * then packs the choices and a working copy of the answer into a request and asks. It copies the
 * returned map back over the working copy and validates it; on a problem it warns and asks again,
 * and only a valid answer reaches the caller. The forms' Answer methods load the request into
 * their widgets, run modally and return a map on OK, with OK enabled only while the selection
 * resolves.
 */
#include "logic/paradialogs.h"

#include <QCheckBox>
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

#include "logic/stepdialogs.h"
#include "params/params.h"

namespace {

// These kinds must match between the registration below and the requests of AskPara and
// AskInverter, or the prompt service cannot route the request to the form.
const QString kKindPara = QStringLiteral("steppara");
const QString kKindInverter = QStringLiteral("stepinverter");

// The limit bounds a parameter value both before it is sent and after it returns, and is also the
// spin box range, so the box never receives a value it would silently clip.
constexpr double kParaLimit = 1e9;
constexpr double kHzLimit = 500;

// call_once makes repeated or concurrent asks register the two forms only once.
void RegisterParaPrompts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterFormPrompt<TFormStepPara>(kKindPara);
        RegisterFormPrompt<TFormStepInverter>(kKindInverter);
    });
}

QString Tr(const char *text) { return QCoreApplication::translate("TFormStepPara", text); }

// A non-finite value (NaN or infinity) becomes 0, and any other is clamped to plus or minus the
// limit; for example 2e9 with kParaLimit gives 1e9, and -700 with kHzLimit gives -500.
double Finite(double v, double limit) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0; }

// Why the answer names no parameter; empty when it does.
QString ParaProblem(const TParaAnswer &a)
{
    // A group number with no set, as At reports with null, is a problem, as is a name absent from
    // that group's list or a group whose list is null.
    const TParams *set = AllParams().At(a.group);
    if (!set)
        return QStringLiteral("Illegal parameter group ") + QString::number(a.group);
    const TParamList *list = set->Params();
    if (!list || list->IndexOf(a.name) < 0)
        return QStringLiteral("Illegal param name: ") + a.name;
    return QString();
}

} // namespace

bool AskPara(const QString &caption, TParaAnswer &a)
{
    RegisterParaPrompts();
    QStringList groups;
    QVariantList lines, names, decimals;
    // Each group adds exactly one element to groups, lines, names and decimals, with an empty name
    // for a null set, so index g in every list is group g. The decimals list is wrapped in a
    // QVariant so it is appended as one element instead of being spliced in.
    for (int g = 0; g < AllParams().Count(); ++g) {
        const TParams *set = AllParams().At(g);
        const TParamList *list = set ? set->Params() : nullptr;
        groups << (set ? set->FormName() : QString());
        QStringList l, n;
        QVariantList d;
        for (int i = 0; list && i < list->Count(); ++i) {
            const TParamValue *p = list->Param(i);
            l << p->Name() + QStringLiteral(" - ") + p->Expl();
            n << p->Name();
            d << p->Des();
        }
        lines << l;
        names << n;
        decimals << QVariant(d);
    }
    // The caller's answer stays untouched on cancel and until a valid answer arrives, so all edits
    // go to this copy.
    TParaAnswer asked = a;
    for (;;) {
        TPromptRequest r;
        r.kind = kKindPara;
        r.title = caption;
        r.buttons = {mrOk, mrCancel};
        r.values = {{QStringLiteral("groups"), groups},
                    {QStringLiteral("params"), lines},
                    {QStringLiteral("names"), names},
                    {QStringLiteral("decimals"), decimals},
                    {QStringLiteral("group"), asked.group},
                    {QStringLiteral("name"), asked.name},
                    {QStringLiteral("value"), Finite(asked.value, kParaLimit)},
                    {QStringLiteral("pop"), asked.pop},
                    {QStringLiteral("noRepeat"), asked.noRepeat},
                    {QStringLiteral("noRead"), asked.noRead}};
        const TPromptAnswer answer = Prompts().Ask(r);
        if (answer.result != mrOk)
            return false;
        // Each field falls back to the previous value when its key is missing, so a partial answer
        // map changes only the fields it names.
        const QVariantMap v = answer.value.toMap();
        asked.group = v.value(QStringLiteral("group"), asked.group).toInt();
        asked.name = v.value(QStringLiteral("name"), asked.name).toString();
        asked.value = Finite(v.value(QStringLiteral("value"), asked.value).toDouble(), kParaLimit);
        asked.pop = v.value(QStringLiteral("pop"), asked.pop).toBool();
        asked.noRepeat = v.value(QStringLiteral("noRepeat"), asked.noRepeat).toBool();
        asked.noRead = v.value(QStringLiteral("noRead"), asked.noRead).toBool();
        // The validation mirrors UpdateOk's rule but also catches answers that bypass the window,
        // such as scripted ones.
        const QString problem = ParaProblem(asked);
        if (problem.isEmpty()) {
            a = asked;
            return true;
        }
        // After the warning the loop shows the dialog again with the user's edited answer, not the
        // original one.
        MessageDlg(problem, TPromptIcon::Warning, {mrOk}, mrNone, caption);
    }
}

// The loop is the same as in AskPara, but validation is delegated to check; a null check accepts
// any answer on OK.
bool AskInverter(const QString &caption, const QStringList &inverters, const QStringList &commands,
                 const std::function<QString(const TInverterAnswer &)> &check, TInverterAnswer &a)
{
    RegisterParaPrompts();
    TInverterAnswer asked = a;
    for (;;) {
        TPromptRequest r;
        r.kind = kKindInverter;
        r.title = caption;
        r.buttons = {mrOk, mrCancel};
        r.values = {{QStringLiteral("inverters"), inverters},
                    {QStringLiteral("commands"), commands},
                    {QStringLiteral("inverter"), asked.inverter},
                    {QStringLiteral("command"), asked.command},
                    {QStringLiteral("value"), Finite(asked.value, kHzLimit)},
                    {QStringLiteral("pop"), asked.pop}};
        const TPromptAnswer answer = Prompts().Ask(r);
        if (answer.result != mrOk)
            return false;
        const QVariantMap v = answer.value.toMap();
        asked.inverter = v.value(QStringLiteral("inverter"), asked.inverter).toString();
        asked.command = v.value(QStringLiteral("command"), asked.command).toString();
        asked.value = Finite(v.value(QStringLiteral("value"), asked.value).toDouble(), kHzLimit);
        asked.pop = v.value(QStringLiteral("pop"), asked.pop).toBool();
        const QString problem = check ? check(asked) : QString();
        if (problem.isEmpty()) {
            a = asked;
            return true;
        }
        MessageDlg(problem, TPromptIcon::Warning, {mrOk}, mrNone, caption);
    }
}

// --- "Parameters"

TFormStepPara::TFormStepPara(QObject *owner) : TForm(owner)
{
    // The groups list spans the six rows of column 0, and the parameter list sits at the top of
    // columns 1 and 2 above the edits. Row 0 stretches so the lists take the extra height.
    QWidget *client = MakeTouchDialog(this, QStringLiteral("Parameters"), tr("Parameters"));
    auto *grid = new QGridLayout(client);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setSpacing(10);
    groups_ = new QListWidget;
    groups_->setObjectName(QStringLiteral("ListGroups"));
    params_ = new QListWidget;
    params_->setObjectName(QStringLiteral("ListParams"));
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("EditName"));
    auto *nameLabel = new QLabel(tr("&Name"));
    nameLabel->setBuddy(name_);
    value_ = new QDoubleSpinBox;
    value_->setObjectName(QStringLiteral("EditValue"));
    value_->setRange(-kParaLimit, kParaLimit);
    auto *valueLabel = new QLabel(tr("Value"));
    valueLabel->setBuddy(value_);
    pop_ = new QCheckBox(tr("Pop from stack"));
    pop_->setObjectName(QStringLiteral("CheckPop"));
    noRepeat_ = new QCheckBox(tr("No repeat"));
    noRepeat_->setObjectName(QStringLiteral("CheckNoRepeat"));
    noRead_ = new QCheckBox(tr("No Read"));
    noRead_->setObjectName(QStringLiteral("CheckNoRead"));
    grid->addWidget(groups_, 0, 0, 6, 1);
    grid->addWidget(params_, 0, 1, 1, 2);
    grid->addWidget(nameLabel, 1, 1);
    grid->addWidget(name_, 1, 2);
    grid->addWidget(valueLabel, 2, 1);
    grid->addWidget(value_, 2, 2);
    grid->addWidget(pop_, 3, 1, 1, 2);
    grid->addWidget(noRepeat_, 4, 1, 1, 2);
    grid->addWidget(noRead_, 5, 1, 1, 2);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->addLayout(OkCancelRow(this, &ok_), 6, 0, 1, 3);
    groups_->setMaximumWidth(200);
    connect(groups_, &QListWidget::currentRowChanged, this, [this](int row) { ShowGroup(row); });
    // Rows outside the current group's names, such as -1 after the list is cleared, are ignored.
    // The name is rewritten only when it differs, so a row that NameEdited selected keeps the
    // typed text and cursor.
    connect(params_, &QListWidget::currentRowChanged, this, [this](int row) {
        const QStringList names = names_.value(groups_->currentRow()).toStringList();
        if (row < 0 || row >= names.size())
            return;
        if (name_->text() != names.at(row))
            name_->setText(names.at(row));
        const QVariantList d = decimals_.value(groups_->currentRow()).toList();
        // The parameter's Des value sets the spin box decimals: a missing entry gives 3 and a
        // negative one gives 6, then the result is clamped to 0..6. For example, Des 2 gives 2,
        // Des -1 gives 6 and Des 9 gives 6.
        value_->setDecimals(std::clamp(d.value(row, 3).toInt() < 0 ? 6 : d.value(row, 3).toInt(), 0, 6));
        UpdateOk();
    });
    // textEdited fires only on user edits, not on setText, so filling the name from code does not
    // re-enter NameEdited.
    connect(name_, &QLineEdit::textEdited, this, [this] { NameEdited(); });
    // The value editor stays disabled while "Pop from stack" is checked.
    connect(pop_, &QCheckBox::toggled, value_, [this](bool on) { value_->setEnabled(!on); });
    SetClientWidth(760);
    SetClientHeight(560);
}

// An out-of-range group yields an empty list through value(). Re-matching the typed name
// afterwards keeps the selection following the name when the group changes.
void TFormStepPara::ShowGroup(int group)
{
    params_->clear();
    params_->addItems(lines_.value(group).toStringList());
    NameEdited();
}

// Only an exact match in the current group selects a row. That selection fires the parameter
// list's row handler, which also sets the decimals. With no match the selection is cleared, which
// the handler ignores.
void TFormStepPara::NameEdited()
{
    const QStringList names = names_.value(groups_->currentRow()).toStringList();
    const int row = names.indexOf(name_->text());
    if (row >= 0) {
        params_->setCurrentRow(row);
        params_->scrollToItem(params_->item(row), QAbstractItemView::PositionAtCenter);
    } else {
        params_->setCurrentRow(-1);
    }
    UpdateOk();
}

// OK is enabled only when the typed name is exactly one of the current group's names; with no
// current group the list is empty and OK stays off.
void TFormStepPara::UpdateOk()
{
    ok_->setEnabled(names_.value(groups_->currentRow()).toStringList().contains(name_->text()));
}

// The order matters. The three per-group lists and the name are set before the groups are filled,
// because setting the current group runs ShowGroup, which reads them and matches the name. That
// match sets the decimals before setValue, so the value is shown with the chosen parameter's
// decimals.
TPromptAnswer TFormStepPara::Answer(const TPromptRequest &request)
{
    const QVariantMap &v = request.values;
    if (!request.title.isEmpty())
        SetCaption(request.title);
    lines_ = v.value(QStringLiteral("params")).toList();
    names_ = v.value(QStringLiteral("names")).toList();
    decimals_ = v.value(QStringLiteral("decimals")).toList();
    name_->setText(v.value(QStringLiteral("name")).toString());
    groups_->clear();
    groups_->addItems(v.value(QStringLiteral("groups")).toStringList());
    groups_->setCurrentRow(v.value(QStringLiteral("group")).toInt());
    value_->setValue(v.value(QStringLiteral("value")).toDouble());
    pop_->setChecked(v.value(QStringLiteral("pop")).toBool());
    // The enabled state is set explicitly because toggled does not fire when the checked state
    // does not change.
    value_->setEnabled(!pop_->isChecked());
    noRepeat_->setChecked(v.value(QStringLiteral("noRepeat")).toBool());
    noRead_->setChecked(v.value(QStringLiteral("noRead")).toBool());
    UpdateOk();
    name_->setFocus();
    TPromptAnswer answer;
    answer.result = ShowModal();
    // Only OK yields a map; for any other result the answer value stays empty and the caller sees
    // the result alone.
    if (answer.result == mrOk)
        answer.value = QVariantMap{{QStringLiteral("group"), groups_->currentRow()},
                                   {QStringLiteral("name"), name_->text()},
                                   {QStringLiteral("value"), value_->value()},
                                   {QStringLiteral("pop"), pop_->isChecked()},
                                   {QStringLiteral("noRepeat"), noRepeat_->isChecked()},
                                   {QStringLiteral("noRead"), noRead_->isChecked()}};
    return answer;
}

// --- "Run hz"

TFormStepInverter::TFormStepInverter(QObject *owner) : TForm(owner)
{
    // Row 0 holds the inverter and command lists and takes the extra height; the name, value and
    // pop box sit below them, with the OK row at the bottom.
    QWidget *client = MakeTouchDialog(this, QStringLiteral("RunHz"), tr("Run hz"));
    auto *grid = new QGridLayout(client);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setSpacing(10);
    inverters_ = new QListWidget;
    inverters_->setObjectName(QStringLiteral("ListInverters"));
    commands_ = new QListWidget;
    commands_->setObjectName(QStringLiteral("ListCommands"));
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("EditName"));
    value_ = new QDoubleSpinBox;
    value_->setObjectName(QStringLiteral("EditValue"));
    value_->setRange(-kHzLimit, kHzLimit);
    value_->setDecimals(1);
    auto *valueLabel = new QLabel(tr("Value"));
    valueLabel->setBuddy(value_);
    pop_ = new QCheckBox(tr("Pop from stack"));
    pop_->setObjectName(QStringLiteral("CheckPop"));
    grid->addWidget(inverters_, 0, 0);
    grid->addWidget(commands_, 0, 1, 1, 2);
    grid->addWidget(name_, 1, 0);
    grid->addWidget(valueLabel, 1, 1);
    grid->addWidget(value_, 1, 2);
    grid->addWidget(pop_, 2, 1, 1, 2);
    grid->setRowStretch(0, 1);
    grid->addLayout(OkCancelRow(this, &ok_), 3, 0, 1, 3);
    // Choosing an inverter copies its text into the name, rewriting it only when it differs.
    connect(inverters_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && name_->text() != inverters_->item(row)->text())
            name_->setText(inverters_->item(row)->text());
        UpdateOk();
    });
    // Typing selects the inverter whose text matches exactly, or clears the selection, which also
    // turns OK off.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString &text) {
        const auto found = inverters_->findItems(text, Qt::MatchExactly);
        inverters_->setCurrentRow(found.isEmpty() ? -1 : inverters_->row(found.first()));
        UpdateOk();
    });
    connect(commands_, &QListWidget::currentRowChanged, this, [this] { UpdateOk(); });
    connect(pop_, &QCheckBox::toggled, value_, [this](bool on) { value_->setEnabled(!on); });
    SetClientWidth(620);
    SetClientHeight(520);
}

// Both an inverter and a command must be selected, so a typed name that matches no inverter keeps
// OK off.
void TFormStepInverter::UpdateOk()
{
    ok_->setEnabled(inverters_->currentRow() >= 0 && commands_->currentRow() >= 0);
}

TPromptAnswer TFormStepInverter::Answer(const TPromptRequest &request)
{
    const QVariantMap &v = request.values;
    if (!request.title.isEmpty())
        SetCaption(request.title);
    inverters_->clear();
    inverters_->addItems(v.value(QStringLiteral("inverters")).toStringList());
    commands_->clear();
    commands_->addItems(v.value(QStringLiteral("commands")).toStringList());
    const QString inverter = v.value(QStringLiteral("inverter")).toString();
    name_->setText(inverter);
    // The lists are refilled first so that the incoming inverter and command can be found. A
    // missing item leaves no selection.
    const auto found = inverters_->findItems(inverter, Qt::MatchExactly);
    inverters_->setCurrentRow(found.isEmpty() ? -1 : inverters_->row(found.first()));
    const auto command = commands_->findItems(v.value(QStringLiteral("command")).toString(), Qt::MatchExactly);
    commands_->setCurrentRow(command.isEmpty() ? -1 : commands_->row(command.first()));
    value_->setValue(v.value(QStringLiteral("value")).toDouble());
    pop_->setChecked(v.value(QStringLiteral("pop")).toBool());
    value_->setEnabled(!pop_->isChecked());
    UpdateOk();
    TPromptAnswer answer;
    answer.result = ShowModal();
    // The inverter is the name's text, which equals the selected item whenever OK was enabled. The
    // command is empty when no command is current.
    if (answer.result == mrOk)
        answer.value = QVariantMap{{QStringLiteral("inverter"), name_->text()},
                                   {QStringLiteral("command"), commands_->currentItem() ? commands_->currentItem()->text() : QString()},
                                   {QStringLiteral("value"), value_->value()},
                                   {QStringLiteral("pop"), pop_->isChecked()}};
    return answer;
}
