/*
 * Builds a bit-properties request from a TqIoBit, asks it through the prompt service and applies
 * the answer map back to the bit. TFormAskBit answers kind "iobit" on screen. Fill loads the
 * request's values into the widgets, and Values reads them back under the same keys. Answer runs
 * Fill, ShowModal and Values in that order.
 */
#include "io/formaskbit.h"

#include "io/iobits.h"
#include "io/iodriver.h"
#include "io/qiobit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <mutex>

namespace {

void RegisterBitPrompt()
{
    // call_once registers the handler a single time, however many bits are asked. Each prompt
    // builds its own TFormAskBit on the stack.
    static std::once_flag once;
    std::call_once(once, [] {
        TWidgetPrompts::RegisterDialog(QStringLiteral("iobit"), [](const TPromptRequest &r) {
            TFormAskBit form;
            return form.Answer(r);
        });
    });
}

} // namespace

QStringList BitFilterTexts()
{
    // The list index is the filter code; Fill clamps the code to 0..9.
    return {QStringLiteral("0= no filter"),   QStringLiteral("1=   0.01 ms"), QStringLiteral("2=   0.05 ms"),
            QStringLiteral("3=   0.1  ms"),   QStringLiteral("4=   0.5  ms"), QStringLiteral("5=   1.0  ms"),
            QStringLiteral("6=   5.0  ms"),   QStringLiteral("7=  10.0  ms"), QStringLiteral("8=  50.0  ms"),
            QStringLiteral("9=100.0  ms")};
}

TPromptRequest BitPropertiesRequest(const TqIoBit &bit)
{
    TPromptRequest r;
    r.kind = QStringLiteral("iobit");
    r.title = QCoreApplication::translate("TFormAskBit", "Bit properties");
    r.buttons = {mrOk, mrCancel};
    QStringList names;
    // Position names come only from a TqIoBits owner, translated in its context; with another
    // owner the list is empty.
    if (const auto *bits = qobject_cast<const TqIoBits *>(bit.Owner()))
        for (const QString &n : bits->PosNames())
            names.append(QCoreApplication::translate("TqIoBits", qPrintable(n)));
    r.values = {{kBitKeyNr, bit.BitNr()},
                {kBitKeyName, bit.GetCaption()},
                {kBitKeyPosIndex, bit.PosIndex()},
                {kBitKeyPosNames, names},
                {kBitKeyLink, bit.GetLinkName()},
                {kBitKeyInverted, bit.Inverted()},
                {kBitKeyMust, int(bit.MustBeOn())},
                {kBitKeySimulated, bit.Simulated()},
                {kBitKeyFilter, bit.Filter()},
                {kBitKeyIrq, bit.HWInterrupt()},
                {kBitKeyIrqPossible, IoDriver().PossibleBitHWIRQ(bit.BitNr()) != 0}};
    return r;
}

void ApplyBitProperties(TqIoBit &bit, TqIoBits &bits, const QVariantMap &a)
{
    // Missing gives -1, and an index past the names also gives -1, a free name. With three names,
    // posIndex 5 becomes -1.
    const int posIndex = a.value(kBitKeyPosIndex, -1).toInt();
    bit.SetPosIndex(posIndex >= 0 && posIndex < bits.PosNames().size() ? posIndex : -1);
    // A missing key keeps the bit's current value, so an answer changes only what it carries. The
    // bit number and link are never applied.
    bit.SetCaption(a.value(kBitKeyName, bit.GetCaption()).toString().trimmed());
    bit.SetInverted(a.value(kBitKeyInverted, bit.Inverted()).toBool());
    bit.SetMustBeOn(a.value(kBitKeyMust, int(bit.MustBeOn())).toInt());
    bit.SetSimulated(a.value(kBitKeySimulated, bit.Simulated()).toBool());
    bit.SetFilter(a.value(kBitKeyFilter, bit.Filter()).toInt());
    bit.SetHWInterrupt(a.value(kBitKeyIrq, bit.HWInterrupt()).toBool());
    bit.ShowState();
    bit.UpdateHint();
    // The definition for this bit number is rebuilt after every property is set.
    bits.UpdateDefinition(bit.BitNr());
}

bool AskBitProperties(TqIoBit &bit, TqIoBits &bits)
{
    RegisterBitPrompt();
    const TPromptAnswer answer = Prompts().Ask(BitPropertiesRequest(bit));
    // Cancel or any result other than OK leaves the bit untouched.
    if (answer.result != mrOk)
        return false;
    ApplyBitProperties(bit, bits, answer.value.toMap());
    return true;
}

TFormAskBit::TFormAskBit(QObject *owner) : TForm(owner)
{
    QWidget *client = MakeTouchDialog(this, QStringLiteral("FormAskBit"), tr("Bit properties"));
    auto *grid = new QGridLayout(client);
    grid->setSpacing(10);
    grid->setContentsMargins(14, 14, 14, 14);

    name_ = new QComboBox;
    name_->setEditable(true);
    nr_ = new QLabel;
    link_ = new QLabel;
    grid->addWidget(new QLabel(tr("Name")), 0, 0);
    grid->addWidget(name_, 0, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Bit")), 1, 0);
    grid->addWidget(nr_, 1, 1);
    grid->addWidget(link_, 1, 2);

    auto *behaviour = new QGroupBox(tr("Behaviour"));
    behaviour->setToolTip(tr("How bit is behaving"));
    auto *states = new QGroupBox(tr("Normal state"));
    states->setToolTip(tr("State where the IObit should normally be.  If wait on/off, does not stop process, just waits."));
    auto *stateBox = new QVBoxLayout(states);
    must_ = new QButtonGroup(this);
    // The button id is the index here, so ids 0 to 5 are the must codes stored for the bit.
    const QStringList mustTexts{tr("O&ff"), tr("&On"), tr("W&ait off"), tr("&Wait on"), tr("&Don't care"), tr("Wa&rn not on")};
    for (int i = 0; i < mustTexts.size(); ++i) {
        auto *radio = new QRadioButton(mustTexts[i]);
        must_->addButton(radio, i);
        stateBox->addWidget(radio);
    }
    auto *behaviourBox = new QVBoxLayout(behaviour);
    inverted_ = new QCheckBox(tr("Inverted"));
    inverted_->setToolTip(tr("Is bit inverted or not"));
    simulated_ = new QCheckBox(tr("Simulated"));
    simulated_->setToolTip(tr("Is bit just simulated, not read form real hardware"));
    irq_ = new QCheckBox(tr("Hardware interrupt"));
    irq_->setToolTip(tr("Use hardware interrupt"));
    filter_ = new QComboBox;
    filter_->addItems(BitFilterTexts());
    filter_->setToolTip(tr("How long filter is used before change is accepted"));
    behaviourBox->addWidget(inverted_);
    behaviourBox->addWidget(simulated_);
    behaviourBox->addWidget(irq_);
    behaviourBox->addWidget(new QLabel(tr("Filter")));
    behaviourBox->addWidget(filter_);
    behaviourBox->addStretch();
    grid->addWidget(states, 2, 0, 1, 2);
    grid->addWidget(behaviour, 2, 2);

    auto *ok = new QPushButton(tr("OK"));
    auto *cancel = new QPushButton(tr("Cancel"));
    ok->setDefault(true);
    // Each button sets the modal result, which ends ShowModal in Answer.
    connect(ok, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 3);
    SetClientWidth(560);
    SetClientHeight(480);
}

void TFormAskBit::Fill(const QVariantMap &v)
{
    name_->clear();
    name_->addItems(v.value(kBitKeyPosNames).toStringList());
    // A valid position index selects that entry; otherwise nothing is selected and the bit's own
    // name is put in as edit text.
    const int pos = v.value(kBitKeyPosIndex, -1).toInt();
    if (pos >= 0 && pos < name_->count())
        name_->setCurrentIndex(pos);
    else {
        name_->setCurrentIndex(-1);
        name_->setEditText(v.value(kBitKeyName).toString());
    }
    nr_->setText(QString::number(v.value(kBitKeyNr).toInt()));
    link_->setText(v.value(kBitKeyLink).toString());
    inverted_->setChecked(v.value(kBitKeyInverted).toBool());
    simulated_->setChecked(v.value(kBitKeySimulated).toBool());
    irq_->setChecked(v.value(kBitKeyIrq).toBool());
    irq_->setEnabled(v.value(kBitKeyIrqPossible).toBool());
    // A missing filter gives 3, and 12 is clamped to 9.
    filter_->setCurrentIndex(qBound(0, v.value(kBitKeyFilter, 3).toInt(), 9));
    // A missing must gives 4, "Don't care". An id with no button leaves the group as it was.
    if (QAbstractButton *b = must_->button(v.value(kBitKeyMust, 4).toInt()))
        b->setChecked(true);
}

QVariantMap TFormAskBit::Values() const
{
    const QString text = name_->currentText().trimmed();
    // A typed name that is not the chosen position name is a free name.
    int pos = name_->currentIndex();
    // If the operator picked "Pump" and then typed "Pump 2", the index becomes that of an exact
    // "Pump 2" entry, or -1.
    if (pos >= 0 && name_->itemText(pos) != text)
        pos = name_->findText(text, Qt::MatchExactly);
    return {{kBitKeyName, text},
            {kBitKeyPosIndex, pos},
            {kBitKeyInverted, inverted_->isChecked()},
            {kBitKeyMust, must_->checkedId() < 0 ? 4 : must_->checkedId()},
            {kBitKeySimulated, simulated_->isChecked()},
            {kBitKeyFilter, filter_->currentIndex()},
            {kBitKeyIrq, irq_->isChecked()}};
}

TPromptAnswer TFormAskBit::Answer(const TPromptRequest &request)
{
    Fill(request.values);
    TPromptAnswer answer;
    answer.result = ShowModal();
    // A value comes back only on OK; on Cancel it stays empty.
    if (answer.result == mrOk)
        answer.value = Values();
    return answer;
}
