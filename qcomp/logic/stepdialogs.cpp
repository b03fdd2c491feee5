/*
 * Builds the two modal step dialogs, a list of I/O bits and a counter form, together with the
 * functions that ask through them. AskIoBit and AskCounter first register both form kinds once.
 * They then send a TPromptRequest holding the current values through Prompts(). Each form's Answer
 * fills its widgets from the request, runs ShowModal and returns the chosen values, which the ask
 * functions check before writing them back. OkCancelRow gives both forms the same OK and Cancel
 * buttons, each setting the modal result.
 */
#include "logic/stepdialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Prompt kinds that link the requests below to the forms registered for them.
const QString kKindIoBit = QStringLiteral("stepiobit");
const QString kKindCounter = QStringLiteral("stepcounter");

// The value bound, sent as the form's min/max and checked again on the answer.
constexpr double kValueLimit = 100000;

void RegisterStepPrompts()
{
    // call_once registers each form kind a single time, however many asks come and from whichever
    // thread.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterFormPrompt<TFormStepIoBit>(kKindIoBit);
        RegisterFormPrompt<TFormStepCounter>(kKindCounter);
    });
}

} // namespace

QHBoxLayout *OkCancelRow(TForm *form, QPushButton **okOut)
{
    auto *ok = new QPushButton(QCoreApplication::translate("TFormStepDialogs", "OK"));
    ok->setObjectName(QStringLiteral("ButtonOK"));
    auto *cancel = new QPushButton(QCoreApplication::translate("TFormStepDialogs", "Cancel"));
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    // OK is the default button, so Enter accepts the dialog.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, form, [form] { form->SetModalResult(mrOk); });
    QObject::connect(cancel, &QPushButton::clicked, form, [form] { form->SetModalResult(mrCancel); });
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    if (okOut)
        *okOut = ok;
    return row;
}

bool AskIoBit(const QString &caption, const QStringList &lines, int *index)
{
    RegisterStepPrompts();
    TPromptRequest r;
    r.kind = kKindIoBit;
    r.title = caption;
    r.buttons = {mrOk, mrCancel};
    // The current index is sent so the list opens on the present choice.
    r.values = {{QStringLiteral("lines"), lines}, {QStringLiteral("index"), *index}};
    const TPromptAnswer a = Prompts().Ask(r);
    if (a.result != mrOk)
        return false;
    bool ok = false;
    const int chosen = a.value.toInt(&ok);
    // A missing, non-integer or out-of-range answer counts as a cancel and leaves *index
    // unchanged.
    if (!ok || chosen < 0 || chosen >= lines.size())
        return false;
    *index = chosen;
    return true;
}

bool AskCounter(const QString &caption, bool showMap, int decimals, TCounterAnswer &a)
{
    RegisterStepPrompts();
    TPromptRequest r;
    r.kind = kKindCounter;
    r.title = caption;
    r.buttons = {mrOk, mrCancel};
    // With 0 decimals the shown value is rounded first, so 2.6 shows as 3. A non-finite value
    // shows as 0, and others are clamped to ±100000.
    const double shown = decimals > 0 ? a.value : std::round(a.value);
    r.values = {{QStringLiteral("counter"), a.counterNr},
                {QStringLiteral("value"), std::isfinite(shown) ? std::clamp(shown, -kValueLimit, kValueLimit) : 0.0},
                {QStringLiteral("decimals"), decimals},
                {QStringLiteral("min"), -kValueLimit},
                {QStringLiteral("max"), kValueLimit},
                {QStringLiteral("pop"), a.pop},
                {QStringLiteral("showMap"), showMap},
                {QStringLiteral("map"), a.map}};
    const TPromptAnswer answer = Prompts().Ask(r);
    if (answer.result != mrOk)
        return false;
    const QVariantMap v = answer.value.toMap();
    bool okCounter = false;
    bool okValue = false;
    const int counter = v.value(QStringLiteral("counter"), a.counterNr).toInt(&okCounter);
    const double value = v.value(QStringLiteral("value"), a.value).toDouble(&okValue);
    // Any bad field refuses the whole answer and leaves a unchanged.
    if (!okCounter || !okValue || !std::isfinite(value) || std::fabs(value) > kValueLimit)
        return false;
    a.counterNr = counter;
    a.value = value;
    a.pop = v.value(QStringLiteral("pop"), a.pop).toBool();
    // The map flag is read back only when its box was shown; otherwise it is kept.
    if (showMap)
        a.map = v.value(QStringLiteral("map"), a.map).toBool();
    return true;
}

// --- "Input/Output"

TFormStepIoBit::TFormStepIoBit(QObject *owner) : TForm(owner)
{
    QWidget *client = MakeTouchDialog(this, QStringLiteral("FormStepIoBit"), tr("Input/Output"));
    auto *box = new QVBoxLayout(client);
    box->setContentsMargins(14, 14, 14, 14);
    box->setSpacing(10);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("ListBits"));
    box->addWidget(list_, 1);
    box->addLayout(OkCancelRow(this));
    // A double-click accepts the clicked row as OK.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { SetModalResult(mrOk); });
    SetClientWidth(520);
    SetClientHeight(600);
}

TPromptAnswer TFormStepIoBit::Answer(const TPromptRequest &request)
{
    // An empty title keeps the form's own caption.
    if (!request.title.isEmpty())
        SetCaption(request.title);
    list_->clear();
    list_->addItems(request.values.value(QStringLiteral("lines")).toStringList());
    // A missing index is -1, which selects nothing.
    const int index = request.values.value(QStringLiteral("index"), -1).toInt();
    if (index >= 0 && index < list_->count()) {
        list_->setCurrentRow(index);
        list_->scrollToItem(list_->item(index), QAbstractItemView::PositionAtCenter);
    }
    TPromptAnswer answer;
    answer.result = ShowModal();
    if (answer.result == mrOk) {
        // OK with no row selected is turned into a cancel.
        if (list_->currentRow() < 0)
            answer.result = mrCancel;
        else
            answer.value = list_->currentRow();
    }
    return answer;
}

// --- "Counter"

TFormStepCounter::TFormStepCounter(QObject *owner) : TForm(owner)
{
    QWidget *client = MakeTouchDialog(this, QStringLiteral("FormStepCounter"), tr("Counter"));
    auto *grid = new QGridLayout(client);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setSpacing(10);
    index_ = new QSpinBox;
    index_->setObjectName(QStringLiteral("EditIndex"));
    // Counter indexes are limited to 0..200.
    index_->setRange(0, 200);
    value_ = new QDoubleSpinBox;
    value_->setObjectName(QStringLiteral("EditValue"));
    pop_ = new QCheckBox(tr("Pop"));
    pop_->setObjectName(QStringLiteral("CheckPop"));
    map_ = new QCheckBox(tr("Map this if you want to map virtual to physical"));
    map_->setObjectName(QStringLiteral("CheckMap"));
    map_->setToolTip(tr("Map Round(value) => virtual counter index"));
    grid->addWidget(new QLabel(tr("Counter index")), 0, 0);
    grid->addWidget(index_, 0, 1);
    grid->addWidget(new QLabel(tr("Counter value")), 1, 0);
    grid->addWidget(value_, 1, 1);
    grid->addWidget(pop_, 2, 0, 1, 2);
    grid->addWidget(map_, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    grid->addLayout(OkCancelRow(this), 5, 0, 1, 2);
    // With Pop on, the value comes from the stack, so the value edit is disabled.
    connect(pop_, &QCheckBox::toggled, value_, [this](bool on) { value_->setEnabled(!on); });
    SetClientWidth(520);
    SetClientHeight(330);
}

TPromptAnswer TFormStepCounter::Answer(const TPromptRequest &request)
{
    const QVariantMap &v = request.values;
    if (!request.title.isEmpty())
        SetCaption(request.title);
    index_->setValue(v.value(QStringLiteral("counter"), 1).toInt());
    // Decimals are clamped to 0..6 (default 1) and set before the range and value, so the value is
    // shown at that precision.
    value_->setDecimals(std::clamp(v.value(QStringLiteral("decimals"), 1).toInt(), 0, 6));
    value_->setRange(v.value(QStringLiteral("min"), -kValueLimit).toDouble(), v.value(QStringLiteral("max"), kValueLimit).toDouble());
    // The value is set after the range, so it is not clamped to a range left over from an earlier
    // request.
    value_->setValue(v.value(QStringLiteral("value")).toDouble());
    pop_->setChecked(v.value(QStringLiteral("pop")).toBool());
    // setChecked does not emit toggled when the state is unchanged, so the enabled state is set
    // explicitly.
    value_->setEnabled(!pop_->isChecked());
    // The map box is hidden for steps without a map field, yet its state is still returned.
    map_->setVisible(v.value(QStringLiteral("showMap")).toBool());
    map_->setChecked(v.value(QStringLiteral("map")).toBool());
    TPromptAnswer answer;
    answer.result = ShowModal();
    // These keys are the ones AskCounter reads back.
    if (answer.result == mrOk)
        answer.value = QVariantMap{{QStringLiteral("counter"), index_->value()},
                                   {QStringLiteral("value"), value_->value()},
                                   {QStringLiteral("pop"), pop_->isChecked()},
                                   {QStringLiteral("map"), map_->isChecked()}};
    return answer;
}
