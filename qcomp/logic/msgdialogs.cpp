/*
 * Four modal prompt forms for editing logic steps: posting a message, choosing where the message
 * text is written, picking a component with a program, and picking a component with a property and
 * new text. The Ask functions register the forms once and send a TPromptRequest, whose kind picks
 * the form and whose values map seeds it; they then read back the answer's value map. Each form's
 * Answer fills its widgets from those keys, runs ShowModal and packs the keys the Ask side reads.
 * An OK with an incomplete choice is turned into mrCancel. The key strings on both sides must stay
 * in step.
 */
#include "logic/msgdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <mutex>

#include "logic/cmpprog.h"
#include "logic/findcontrol.h"
#include "logic/stepdialogs.h"
#include "logic/stepextra.h"

namespace {

// These kind names tie RegisterMsgPrompts to the requests below, so both sides must use the same
// constant.
const QString kPost = QStringLiteral("post");
const QString kWhere = QStringLiteral("postwhere");
const QString kExtra = QStringLiteral("extraprog");
const QString kText = QStringLiteral("textprog");

// A missing key gives an empty string.
QString Str(const QVariantMap &v, const char *key) { return v.value(QLatin1String(key)).toString(); }

void Select(QComboBox *box, const QString &text)
{
    // MatchFixedString compares without letter case. Text that is not found goes into an editable
    // box's edit field, and a fixed box keeps its current choice.
    const int i = box->findText(text, Qt::MatchFixedString);
    if (i >= 0)
        box->setCurrentIndex(i);
    else if (box->isEditable())
        box->setEditText(text);
}

// Every window's name, the given one chosen, without telling the box's listeners.
void FillWindows(QComboBox *box, const QString &select)
{
    // Signals are blocked so that adding items does not fire currentTextChanged into FillControls
    // with no selection. The Answer methods fill the controls themselves right after this.
    const QSignalBlocker block(box);
    box->addItems(QWindowNames());
    Select(box, select);
}

QComboBox *Combo(const char *name, bool editable = false)
{
    auto *c = new QComboBox;
    c->setObjectName(QLatin1String(name));
    c->setEditable(editable);
    c->setMinimumWidth(320);
    return c;
}

} // namespace

void RegisterMsgPrompts()
{
    static std::once_flag once;
    // Every Ask function calls this first, so all four forms are registered before the first
    // request from any of them.
    std::call_once(once, [] {
        RegisterFormPrompt<TFormPostMsg>(kPost);
        RegisterFormPrompt<TFormWhereText>(kWhere);
        RegisterFormPrompt<TFormExtraProg>(kExtra);
        RegisterFormPrompt<TFormTextProg>(kText);
    });
}

bool AskWhereText(int *wParam)
{
    RegisterMsgPrompts();
    TPromptRequest r;
    r.kind = kWhere;
    r.title = QStringLiteral("Where to write the message text");
    r.buttons = {mrOk, mrCancel};
    r.values.insert(QStringLiteral("value"), *wParam);
    const TPromptAnswer a = Prompts().Ask(r);
    bool ok = false;
    const int v = a.value.toInt(&ok);
    // On any failure *wParam is left unchanged. The 0..0xFFFF range matches the spin boxes of both
    // forms.
    if (a.result != mrOk || !ok || v < 0 || v > 0xFFFF)
        return false;
    *wParam = v;
    return true;
}

bool AskExtraProg(TExtraCValue &value, const QStringList &programs)
{
    RegisterMsgPrompts();
    TPromptRequest r;
    r.kind = kExtra;
    r.title = QStringLiteral("Choose component and program");
    r.buttons = {mrOk, mrCancel};
    r.values = {{QStringLiteral("form"), value.FormName},        {QStringLiteral("control"), value.ControlPath},
                {QStringLiteral("event"), value.EventNr},        {QStringLiteral("program"), value.ProgramName},
                {QStringLiteral("programs"), programs}};
    const TPromptAnswer a = Prompts().Ask(r);
    if (a.result != mrOk)
        return false;
    const QVariantMap v = a.value.toMap();
    value.FormName = Str(v, "form").trimmed();
    value.ControlPath = Str(v, "control").trimmed();
    // A negative event number is clamped to 0.
    value.EventNr = std::max(0, v.value(QStringLiteral("event")).toInt());
    value.ProgramName = Str(v, "program").trimmed();
    return true;
}

bool AskTextProg(TTextCValue &value)
{
    RegisterMsgPrompts();
    TPromptRequest r;
    r.kind = kText;
    r.title = QStringLiteral("Choose component and write property and value");
    r.buttons = {mrOk, mrCancel};
    r.values = {{QStringLiteral("form"), value.FormName},
                {QStringLiteral("control"), value.ControlPath},
                {QStringLiteral("property"), value.PropName},
                {QStringLiteral("text"), value.NewText}};
    const TPromptAnswer a = Prompts().Ask(r);
    if (a.result != mrOk)
        return false;
    const QVariantMap v = a.value.toMap();
    value.FormName = Str(v, "form").trimmed();
    value.ControlPath = Str(v, "control").trimmed();
    value.PropName = Str(v, "property").trimmed();
    // The new text is kept as typed, spaces included, unlike the trimmed names.
    value.NewText = Str(v, "text");
    return true;
}

// --- "Post message"

TFormPostMsg::TFormPostMsg(QObject *owner) : TForm(owner)
{
    QWidget *client = MakeTouchDialog(this, QStringLiteral("FormPostMsg"), tr("Post message"));
    auto *grid = new QGridLayout(client);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setSpacing(10);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("ListMessages"));
    w_ = new QSpinBox;
    w_->setObjectName(QStringLiteral("EditW"));
    // W is limited to 16 bits, the same range AskWhereText accepts.
    w_->setRange(0, 0xFFFF);
    w_->setToolTip(tr("Word param for the message"));
    l_ = new QSpinBox;
    l_->setObjectName(QStringLiteral("EditL"));
    // L takes the full signed 32-bit range.
    l_->setRange(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    l_->setToolTip(tr("Long param for the message"));
    lLabel_ = new QLabel(tr("  L"));
    text_ = new QLineEdit;
    text_->setObjectName(QStringLiteral("EditText"));
    textLabel_ = new QLabel(tr("Text"));
    where_ = new QPushButton(tr("Set where"));
    where_->setObjectName(QStringLiteral("ButtonSetWhere"));
    where_->setToolTip(tr("Press this to change the WParam"));
    grid->addWidget(list_, 0, 0, 1, 4);
    grid->addWidget(new QLabel(tr("W")), 1, 0);
    grid->addWidget(w_, 1, 1);
    grid->addWidget(where_, 1, 2);
    grid->addWidget(lLabel_, 2, 0);
    grid->addWidget(l_, 2, 1);
    grid->addWidget(textLabel_, 3, 0);
    grid->addWidget(text_, 3, 1, 1, 3);
    grid->addLayout(OkCancelRow(this), 4, 0, 1, 4);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(3, 1);
    connect(list_, &QListWidget::currentRowChanged, this, [this] { ShowEntry(); });
    connect(where_, &QPushButton::clicked, this, [this] {
        // The nested prompt starts from the current W and writes back only on OK.
        int w = w_->value();
        if (AskWhereText(&w))
            w_->setValue(w);
    });
    SetClientWidth(560);
    SetClientHeight(600);
}

void TFormPostMsg::ShowEntry()
{
    const int row = list_->currentRow();
    // hasText_ may be shorter than the list; rows beyond its end count as messages without text.
    const bool hasText = row >= 0 && row < hasText_.size() && hasText_.at(row);
    text_->setVisible(hasText);
    textLabel_->setVisible(hasText);
    where_->setVisible(hasText);
    l_->setVisible(!hasText);
    lLabel_->setVisible(!hasText);
    // For a text message W can be changed only through Set where, not typed in.
    w_->setEnabled(!hasText);
}

TPromptAnswer TFormPostMsg::Answer(const TPromptRequest &request)
{
    const QVariantMap &v = request.values;
    if (!request.title.isEmpty())
        SetCaption(request.title);
    const QStringList items = v.value(QStringLiteral("items")).toStringList();
    hasText_.clear();
    // hastext is read as a list of booleans parallel to items.
    for (const QVariant &b : v.value(QStringLiteral("hastext")).toList())
        hasText_ << b.toBool();
    list_->addItems(items);
    w_->setValue(v.value(QStringLiteral("w")).toInt());
    l_->setValue(v.value(QStringLiteral("l")).toInt());
    text_->setText(Str(v, "text"));
    // The trailing space keeps key 1 from matching an item '12 ...'. If several items match, the
    // last one stays selected.
    const QString key = v.value(QStringLiteral("key")).toString() + QLatin1Char(' ');
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).startsWith(key))
            list_->setCurrentRow(i);
    ShowEntry();
    TPromptAnswer answer;
    answer.result = ShowModal();
    if (answer.result != mrOk)
        return answer;
    // OK with no row selected counts as cancel, since there is no key to return.
    if (list_->currentRow() < 0) {
        answer.result = mrCancel;
        return answer;
    }
    // The key is the first word of the chosen item, so '12 Reset' gives 12; a first word that is
    // not a number gives 0.
    answer.value = QVariantMap{{QStringLiteral("key"), list_->currentItem()->text().section(QLatin1Char(' '), 0, 0).toInt()},
                               {QStringLiteral("w"), w_->value()},
                               {QStringLiteral("l"), l_->value()},
                               {QStringLiteral("text"), text_->text()}};
    return answer;
}

// --- "Where to write the message text"

namespace {

struct TFlagText
{
    const char *box;
    const char *hint;
};

// Entry i stands for bit 1 << i of WParam, so the order of this table fixes what each bit means.
constexpr TFlagText kFlags[TFormWhereText::kFlags] = {
    {"Write log file", "Write the message to log file"},
    {"Do not stop process", "Do not stop the process when writing the message"},
    {"Write to screen", "Write the message also to the screen"},
    {"Clear screen before write", "Clear message area before write"},
    {"Write text as external message", "Write an external message with Msg:"},
    {"Write to extrenal raw", "Write just the same text to as external message"},
};

// With 0, writing to the screen and clearing it count as selected.
constexpr int kZeroMeaning = 4 | 8;

} // namespace

TFormWhereText::TFormWhereText(QObject *owner) : TForm(owner)
{
    QWidget *client = MakeTouchDialog(this, QStringLiteral("FormWhereText"), tr("Where to write the message text"));
    auto *box = new QVBoxLayout(client);
    box->setContentsMargins(14, 14, 14, 14);
    box->setSpacing(8);
    auto *row = new QHBoxLayout;
    value_ = new QSpinBox;
    value_->setObjectName(QStringLiteral("EditWParam"));
    value_->setRange(0, 0xFFFF);
    value_->setToolTip(tr("WParam for the message.  Use check boxes to choose."));
    meaning_ = new QLabel;
    meaning_->setObjectName(QStringLiteral("LabelMeaning"));
    row->addWidget(new QLabel(tr("WParam")));
    row->addWidget(value_);
    row->addWidget(meaning_, 1);
    box->addLayout(row);
    for (int i = 0; i < kFlags; ++i) {
        boxes_[i] = new QCheckBox(tr(::kFlags[i].box));
        boxes_[i]->setObjectName(QStringLiteral("CheckFlag%1").arg(i));
        boxes_[i]->setToolTip(tr(::kFlags[i].hint));
        box->addWidget(boxes_[i]);
        connect(boxes_[i], &QCheckBox::toggled, this, [this] { BoxesToValue(); });
    }
    box->addStretch();
    box->addLayout(OkCancelRow(this));
    connect(value_, &QSpinBox::valueChanged, this, [this] { ValueToBoxes(); });
    SetClientWidth(560);
    SetClientHeight(470);
}

void TFormWhereText::ValueToBoxes()
{
    if (syncing_)
        return;
    // setChecked below fires toggled. This flag makes BoxesToValue ignore those calls, so a
    // half-updated set of boxes never writes back into the spin box.
    syncing_ = true;
    const int v = value_->value();
    // Example: 5 checks the first and third boxes, while 0 checks the third and fourth instead of
    // none.
    const int shown = v == 0 ? kZeroMeaning : v;
    for (int i = 0; i < kFlags; ++i)
        boxes_[i]->setChecked(shown & (1 << i));
    meaning_->setText(v == 0 ? tr("Clear screen, Write to screen and stop") : QString());
    syncing_ = false;
}

void TFormWhereText::BoxesToValue()
{
    if (syncing_)
        return;
    // Example: 320 with only the first box checked keeps 320 & ~63 = 320, then ORs in 1 to give
    // 321. From 0, whose boxes show 4 and 8, checking the first box gives 13, so the implied bits
    // become real ones.
    int v = value_->value() & ~((1 << kFlags) - 1); // bits beyond the boxes stay
    for (int i = 0; i < kFlags; ++i)
        if (boxes_[i]->isChecked())
            v |= 1 << i;
    // setValue re-enters ValueToBoxes through valueChanged, which sets the boxes to the states
    // they already have.
    value_->setValue(v);
}

TPromptAnswer TFormWhereText::Answer(const TPromptRequest &request)
{
    if (!request.title.isEmpty())
        SetCaption(request.title);
    value_->setValue(request.values.value(QStringLiteral("value")).toInt());
    // This is called explicitly because setValue does not signal when the value is unchanged. For
    // example, 0 on a fresh form would not signal, and the boxes would not show what 0 means.
    ValueToBoxes();
    TPromptAnswer answer;
    answer.result = ShowModal();
    if (answer.result == mrOk)
        answer.value = value_->value();
    return answer;
}

// --- "Choose component and program"

TFormExtraProg::TFormExtraProg(QObject *owner) : TForm(owner)
{
    QWidget *client = MakeTouchDialog(this, QStringLiteral("FormExtraProg"), tr("Choose component and program"));
    auto *grid = new QGridLayout(client);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setSpacing(10);
    form_ = Combo("ComboForm");
    control_ = Combo("ComboComponent");
    event_ = Combo("ComboFunction");
    current_ = new QLabel;
    current_->setObjectName(QStringLiteral("LabelCurrent"));
    program_ = Combo("ComboProgram", true);
    grid->addWidget(new QLabel(tr("Form name")), 0, 0);
    grid->addWidget(form_, 0, 1);
    grid->addWidget(new QLabel(tr("Component name")), 1, 0);
    grid->addWidget(control_, 1, 1);
    grid->addWidget(new QLabel(tr("Function to assign")), 2, 0);
    grid->addWidget(event_, 2, 1);
    grid->addWidget(new QLabel(tr("Current program:")), 3, 0);
    grid->addWidget(current_, 3, 1);
    grid->addWidget(new QLabel(tr("Program to run")), 4, 0);
    grid->addWidget(program_, 4, 1);
    grid->setRowStretch(5, 1);
    grid->addLayout(OkCancelRow(this), 6, 0, 1, 2);
    // The chain form, then FillControls, then FillEvents, then ShowCurrent keeps each lower box in
    // step with the boxes above it.
    connect(form_, &QComboBox::currentTextChanged, this, [this] { FillControls(QString()); });
    connect(control_, &QComboBox::currentTextChanged, this, [this] { FillEvents(0); });
    connect(event_, &QComboBox::currentIndexChanged, this, [this] { ShowCurrent(); });
    SetClientWidth(600);
    SetClientHeight(400);
}

void TFormExtraProg::FillControls(const QString &select)
{
    // Signals are blocked so that clearing and refilling do not run FillEvents on every change;
    // FillEvents is called once at the end instead.
    const QSignalBlocker block(control_);
    control_->clear();
    for (const TBoundControl &b : BoundControls(FindQWindow(form_->currentText())))
        control_->addItem(b.name);
    Select(control_, select);
    FillEvents(0);
}

void TFormExtraProg::FillEvents(int select)
{
    const QSignalBlocker block(event_);
    event_->clear();
    // max(ExplCount, Count) entries are listed, so an event is offered if it has either an
    // explanation or a program. Each item reads 'index explanation'.
    if (TCmpProg *progs = ProgsOf(FindQControl(form_->currentText(), control_->currentText())))
        for (int i = 0; i < std::max(progs->ExplCount(), progs->Count()); ++i)
            event_->addItem(QStringLiteral("%1 %2").arg(i).arg(progs->Explanation(i)));
    // An out-of-range selection keeps the first entry, which the refill made current.
    if (select >= 0 && select < event_->count())
        event_->setCurrentIndex(select);
    // This explicit call is needed because event_'s signals are blocked, so currentIndexChanged
    // did not run ShowCurrent.
    ShowCurrent();
}

void TFormExtraProg::ShowCurrent()
{
    TCmpProg *progs = ProgsOf(FindQControl(form_->currentText(), control_->currentText()));
    current_->setText(progs ? progs->GetName(event_->currentIndex()) : QString());
}

TPromptAnswer TFormExtraProg::Answer(const TPromptRequest &request)
{
    const QVariantMap &v = request.values;
    if (!request.title.isEmpty())
        SetCaption(request.title);
    FillWindows(form_, Str(v, "form"));
    // FillControls ends with FillEvents(0), and the next line then restores the requested event.
    FillControls(Str(v, "control"));
    FillEvents(v.value(QStringLiteral("event")).toInt());
    // The leading empty item allows no program to be chosen. Because the box is editable, an
    // unlisted name can also be typed.
    program_->addItem(QString());
    program_->addItems(v.value(QStringLiteral("programs")).toStringList());
    Select(program_, Str(v, "program"));
    TPromptAnswer answer;
    answer.result = ShowModal();
    if (answer.result == mrOk) {
        // OK without a component or an event returns mrCancel, so AskExtraProg leaves the step's
        // value unchanged.
        if (control_->currentText().isEmpty() || event_->currentIndex() < 0) {
            answer.result = mrCancel;
            return answer;
        }
        answer.value = QVariantMap{{QStringLiteral("form"), form_->currentText()},
                                   {QStringLiteral("control"), control_->currentText()},
                                   {QStringLiteral("event"), event_->currentIndex()},
                                   {QStringLiteral("program"), program_->currentText()}};
    }
    return answer;
}

// --- "Component to assign new text"

TFormTextProg::TFormTextProg(QObject *owner) : TForm(owner)
{
    QWidget *client = MakeTouchDialog(this, QStringLiteral("FormTextProg"), tr("Component to assign new text"));
    auto *grid = new QGridLayout(client);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setSpacing(10);
    form_ = Combo("ComboForm");
    control_ = Combo("ComboComponent");
    property_ = new QLineEdit;
    property_->setObjectName(QStringLiteral("EditProperty"));
    text_ = new QLineEdit;
    text_->setObjectName(QStringLiteral("EditNewValue"));
    grid->addWidget(new QLabel(tr("Form name")), 0, 0);
    grid->addWidget(form_, 0, 1);
    grid->addWidget(new QLabel(tr("Component name")), 1, 0);
    grid->addWidget(control_, 1, 1);
    grid->addWidget(new QLabel(tr("Property name")), 2, 0);
    grid->addWidget(property_, 2, 1);
    grid->addWidget(new QLabel(tr("New value")), 3, 0);
    grid->addWidget(text_, 3, 1);
    grid->setRowStretch(4, 1);
    grid->addLayout(OkCancelRow(this), 5, 0, 1, 2);
    connect(form_, &QComboBox::currentTextChanged, this, [this] { FillControls(QString()); });
    SetClientWidth(600);
    SetClientHeight(340);
}

void TFormTextProg::FillControls(const QString &select)
{
    // No signal blocker is needed here, since nothing is connected to control_.
    control_->clear();
    // Every component path of the window is offered, not only the counter-like ones.
    control_->addItems(QControlPaths(FindQWindow(form_->currentText())));
    Select(control_, select);
}

TPromptAnswer TFormTextProg::Answer(const TPromptRequest &request)
{
    const QVariantMap &v = request.values;
    if (!request.title.isEmpty())
        SetCaption(request.title);
    FillWindows(form_, Str(v, "form"));
    FillControls(Str(v, "control"));
    property_->setText(Str(v, "property"));
    text_->setText(Str(v, "text"));
    TPromptAnswer answer;
    answer.result = ShowModal();
    if (answer.result == mrOk) {
        // A blank property also turns OK into cancel. The property is returned trimmed, and the
        // text is returned as typed.
        if (control_->currentText().isEmpty() || property_->text().trimmed().isEmpty()) {
            answer.result = mrCancel;
            return answer;
        }
        answer.value = QVariantMap{{QStringLiteral("form"), form_->currentText()},
                                   {QStringLiteral("control"), control_->currentText()},
                                   {QStringLiteral("property"), property_->text().trimmed()},
                                   {QStringLiteral("text"), text_->text()}};
    }
    return answer;
}
