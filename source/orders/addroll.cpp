/*
 * Lets the user enter one new roll, or mark a roll as empty. Start builds a single inserted record
 * in a memory table cloned from the master "QueryAllRolls" cursor and fills it with the number,
 * material and colour, today's date and the default capacity. EditField changes fields through
 * prompts, and ShowRecord repaints the value labels from that record. OK writes the typed number
 * and location, posts the record and saves the master table; a number starting with "-", or any
 * number entered after a lone "-", goes to RollEmpty instead. Cancel, or closing without a result,
 * cancels the pending insert, and AddRoll runs the window modally.
 */
#include "orders/addroll.h"

#include "dialogs/ask.h"
#include "orders/mastertables.h"
#include "orders/rolls.h"
#include "params/param.h"
#include "settings/inireadorder.h"
#include "tables/memtable.h"
#include "tables/queryops.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/label.h"
#include "toolkit/menu.h"
#include "toolkit/prompt.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QLineEdit>
#include <cmath>

namespace {

// The fields as the window lists them: field, label, and how a row shows it.
struct TAddRollRow
{
    // Field is both the dataset field and the suffix of the control names ("Label", "Edit" or
    // "Value" plus Field); Label is the caption passed through tr.
    const char *Field;
    const char *Label;
};
// Eight rows: RollNr and Location get edits, and the other six get value labels.
const TAddRollRow kRows[] = {
    {"RollNr", "RollNr"},     {"Location", "Location"}, {"Material", "Material"},   {"Color", "Color"},
    {"Capacity", "Capacity/mm"}, {"Used", "Used/mm"},   {"InDate", "In date"},      {"LastUsedDate", "Last used date"},
};
// Each row is 48 px high and its controls are 44 px, which leaves 4 px between rows.
constexpr int kRowHeight = 48;
// Upper bound in metres for capacity and used, for both the default parameter and the prompt; the
// record itself holds millimetres.
constexpr double kMaxMetres = 30000000;

// Finds the edit by object name, for example "EditRollNr"; it is null for a field shown by a
// label, such as "Color".
TEdit *EditOf(QObject *form, const char *field)
{
    return form->findChild<TEdit *>(QStringLiteral("Edit") + QLatin1String(field));
}

} // namespace

TFormAddRoll::TFormAddRoll(QObject *owner) : TForm(owner)
{
    SetName(QStringLiteral("FormAddRoll"));
    Build();
}

TFormAddRoll::~TFormAddRoll() { DestroyComponents(); }

void TFormAddRoll::Build()
{
    SetCaption(tr("Add new roll"));
    SetPosition(poScreenCenter);
    // The height is 8 + 9*48 + 64 = 504: eight field rows, the Def/m row, and room for the
    // buttons, which sit at 448 and end at 492.
    SetBounds(0, 0, 560, 8 + 9 * kRowHeight + 64);
    int row = 0;
    for (const TAddRollRow &r : kRows) {
        const QString field = QLatin1String(r.Field);
        auto *label = new TLabel(this);
        label->SetName(QStringLiteral("Label") + field);
        label->SetParentControl(this);
        label->SetCaption(tr(r.Label));
        label->SetAutoSize(false);
        label->SetLayout(TLabel::tlCenter);
        label->SetBounds(8, 8 + row * kRowHeight, 170, 44);
        label->SetHint(tr("Click to change"));
        // Clicking a caption opens the same prompt as double-clicking its value.
        connect(label, &TControl::OnClick, this, [this, field](QObject *) { EditField(field); });
        // The number and the place are typed (a scanner types too); the rest is shown and
        // changed by a double click.
        if (field == QLatin1String("RollNr") || field == QLatin1String("Location")) {
            auto *edit = new TEdit(this);
            edit->SetName(QStringLiteral("Edit") + field);
            edit->SetParentControl(this);
            edit->SetBounds(186, 8 + row * kRowHeight, 360, 44);
            connect(edit, &TControl::OnDblClick, this, [this, field](QObject *) { EditField(field); });
            if (field == QLatin1String("RollNr"))
                connect(edit->Line(), &QLineEdit::returnPressed, this, [this] { ButtonOKClick(this); });
        } else {
            auto *value = new TLabel(this);
            value->SetName(QStringLiteral("Value") + field);
            value->SetParentControl(this);
            value->SetAutoSize(false);
            value->SetLayout(TLabel::tlCenter);
            // A white field, as the edits: it is changed by a touch.
            value->SetTransparent(false);
            value->SetColor(clWindow);
            value->SetBounds(186, 8 + row * kRowHeight, 360, 44);
            connect(value, &TControl::OnDblClick, this, [this, field](QObject *) { EditField(field); });
        }
        ++row;
    }
    // The default capacity is kept in whole metres and loaded from the ini; Start multiplies it by
    // 1000 for the record.
    defaultCapacity_ = new TqParam(this);
    defaultCapacity_->SetName(QStringLiteral("ParamDefM"));
    defaultCapacity_->SetParentControl(this);
    defaultCapacity_->SetCaption(QStringLiteral("Def/m"));
    defaultCapacity_->SetHint(tr("Default capacity for rolls/m"));
    defaultCapacity_->SetPrompt(QStringLiteral("Def/m"));
    defaultCapacity_->SetLabelWidth(170);
    defaultCapacity_->SetBounds(8, 8 + row * kRowHeight, 360, 44);
    defaultCapacity_->SetMinValue(0);
    defaultCapacity_->SetMaxValue(kMaxMetres);
    defaultCapacity_->SetDesim(0);
    defaultCapacity_->ShowValue(300);
    defaultCapacity_->Ini()->SetIniSection(QStringLiteral("FormAddRoll"));
    defaultCapacity_->Ini()->SetSaveName(QStringLiteral("Def/m"));
    defaultCapacity_->Ini()->Load();
    ++row;

    auto *ok = new TButton(this);
    ok->SetName(QStringLiteral("ButtonOK"));
    ok->SetParentControl(this);
    ok->SetCaption(tr("O&K"));
    ok->SetBounds(8, 8 + row * kRowHeight + 8, 160, 44);
    connect(ok, &TControl::OnClick, this, &TFormAddRoll::ButtonOKClick);
    auto *cancel = new TButton(this);
    cancel->SetName(QStringLiteral("ButtonCancel"));
    cancel->SetParentControl(this);
    cancel->SetCaption(tr("&Cancel"));
    cancel->SetCancel(true);
    cancel->SetBounds(176, 8 + row * kRowHeight + 8, 160, 44);
    connect(cancel, &TControl::OnClick, this, &TFormAddRoll::ButtonCancelClick);

    rollNrAction_ = new QAction(QStringLiteral("RollNr"), this);
    rollNrAction_->setObjectName(QStringLiteral("RollNr"));
    bool known = false;
    // A key that is missing, not a number, or not positive falls back to 0x4000 | 'R'.
    const int key = IniReadOrder().ReadString(QString(), QStringLiteral("ShortCut"), QStringLiteral("AskRoll")).toInt(&known);
    rollNrAction_->setShortcut(ShortCutToKey(known && key > 0 ? key : 0x4000 | 'R'));
    addAction(rollNrAction_);
    // The shortcut focuses the number edit and selects its text, so the next scan or typed number
    // replaces it.
    connect(rollNrAction_, &QAction::triggered, this, [this] {
        if (TEdit *e = EditOf(this, "RollNr")) {
            e->Line()->setFocus();
            e->Line()->selectAll();
        }
    });
}

void TFormAddRoll::Start(const QString &number, const TMaterialColor &value)
{
    // Each Start replaces the memory table, so an earlier unsaved table goes with its unique_ptr.
    value_ = value;
    result_.clear();
    emptyMode_ = false;
    rolls_ = std::make_unique<TMemTable>();
    rolls_->CloneCursor(MasterTable(QStringLiteral("QueryAllRolls")), true);
    // The record stays in insert state until OK posts it, and EditField acts only while it does.
    rolls_->Insert();
    rolls_->SetValue(QStringLiteral("RollNr"), number);
    value_.ToDataset(*rolls_);
    rolls_->SetValue(QStringLiteral("InDate"), QDate::currentDate());
    // For example, Def/m 300 gives Capacity 300000.
    rolls_->SetValue(QStringLiteral("Capacity"), defaultCapacity_->GetValue() * 1000);
    rolls_->SetValue(QStringLiteral("Used"), 0.0);
    if (TEdit *e = EditOf(this, "RollNr"))
        e->SetText(number);
    if (TEdit *e = EditOf(this, "Location"))
        e->SetText(QString());
    ShowRecord();
}

void TFormAddRoll::ShowRecord()
{
    if (!rolls_)
        return;
    auto show = [this](const char *field, const QString &text) {
        if (auto *l = findChild<TLabel *>(QStringLiteral("Value") + QLatin1String(field)))
            l->SetCaption(text);
    };
    // Shows the material name and thickness, or the bare material when it has no name.
    show("Material", value_.MaterialName.isEmpty() ? value_.Material
                                                   : value_.MaterialName + QLatin1Char(' ') + value_.Thickness);
    show("Color", value_.Color);
    show("Capacity", QString::number(rolls_->Number(QStringLiteral("Capacity")), 'f', 0));
    show("Used", QString::number(rolls_->Number(QStringLiteral("Used")), 'f', 0));
    auto date = [this](const char *field) {
        const QDate d = rolls_->Value(QLatin1String(field)).toDate();
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    };
    show("InDate", date("InDate"));
    show("LastUsedDate", date("LastUsedDate"));
    // Material and colour are painted in the colour.
    TColor back = clWhite, text = clBlack;
    ColorOf(value_.Color, &back, &text);
    for (const char *field : {"Material", "Color"})
        if (auto *l = findChild<TLabel *>(QStringLiteral("Value") + QLatin1String(field))) {
            l->SetColor(back);
            l->Font()->SetColor(text);
        }
}

void TFormAddRoll::EditField(const QString &field)
{
    // Once the record is posted or cancelled, clicks change nothing.
    if (!rolls_ || rolls_->State() != TDataSetState::Insert)
        return;
    if (field == QLatin1String("Material") || field == QLatin1String("Color")) {
        TMaterialColor chosen = value_;
        if (ChooseMaterial(&chosen, false)) {
            value_ = chosen;
            value_.ToDataset(*rolls_);
        }
    } else if (field == QLatin1String("Capacity") || field == QLatin1String("Used")) {
        // The prompt works in metres and the record in millimetres: 300000 shows as 300, and an
        // entry of 12.4 rounds to 12 and is stored as 12000.
        double metres = rolls_->Number(field) / 1000;
        if (AskNumber(field + QStringLiteral("/m"), metres, 0, false, kMaxMetres, 0))
            rolls_->SetValue(field, std::round(metres) * 1000);
    } else if (field == QLatin1String("RollNr") || field == QLatin1String("Location")) {
        TEdit *edit = EditOf(this, field == QLatin1String("RollNr") ? "RollNr" : "Location");
        const QString text = edit ? edit->Text() : QString();
        // Only the number that TrailingNumber takes from the text is prompted; WithTrailingNumber
        // writes the answer back into that text.
        double number = double(TrailingNumber(text));
        if (AskNumber(field, number, 0, false, 1e15, 0) && edit)
            edit->SetText(WithTrailingNumber(text, qint64(std::llround(number))));
    } else if (field == QLatin1String("InDate") || field == QLatin1String("LastUsedDate")) {
        QDate d = rolls_->Value(field).toDate();
        if (AskDate(field == QLatin1String("InDate") ? tr("Roll came in") : tr("Roll is last used on"), d))
            rolls_->SetValue(field, d);
    }
    ShowRecord();
}

void TFormAddRoll::Drop()
{
    // Cancels the pending insert unless the table is already browsing.
    if (rolls_ && rolls_->State() != TDataSetState::Browse)
        rolls_->Cancel();
}

void TFormAddRoll::ButtonOKClick(QObject *)
{
    TEdit *edit = EditOf(this, "RollNr");
    const QString number = edit ? edit->Text().trimmed() : QString();
    // An empty number closes the window as Cancel does.
    if (number.isEmpty()) {
        ButtonCancelClick(this);
        return;
    }
    // A lone "-" switches to empty mode: the caption changes, the edit clears, and the next number
    // names the roll that became empty.
    if (number == QLatin1String("-")) {
        emptyMode_ = true;
        SetCaption(tr("Select roll that has became empty"));
        edit->SetText(QString());
        return;
    }
    // In empty mode "123" becomes "-123", and "-123" stays as typed either way; the insert is
    // dropped before RollEmpty gets the number.
    if (emptyMode_ || number.startsWith(QLatin1Char('-'))) {
        result_ = number.startsWith(QLatin1Char('-')) ? number : QStringLiteral("-") + number;
        Drop();
        ::RollEmpty(result_);
        SetModalResult(mrOk);
        Hide();
        return;
    }
    QString err;
    // Number and location are taken from the edits only now, because they are typed rather than
    // changed in the record.
    bool ok = rolls_->SetValue(QStringLiteral("RollNr"), number);
    if (ok)
        if (TEdit *place = EditOf(this, "Location"))
            ok = rolls_->SetValue(QStringLiteral("Location"), place->Text());
    if (ok)
        ok = rolls_->Post();
    if (!ok) {
        err = rolls_->LastError();
    } else if (!SaveDataSet(*MasterTable(QStringLiteral("QueryAllRolls")), &err)) {
        // The table stays as it was: the coil goes again and the window keeps its values.
        const QString place = EditOf(this, "Location") ? EditOf(this, "Location")->Text() : QString();
        // If saving the master table fails, the posted row is deleted and Start builds a fresh
        // insert with the same number and material. Capacity, used, dates and location are then
        // put back so the user can try again.
        const QVariantList kept = {rolls_->Value(QStringLiteral("Capacity")), rolls_->Value(QStringLiteral("Used")),
                                   rolls_->Value(QStringLiteral("InDate")), rolls_->Value(QStringLiteral("LastUsedDate"))};
        rolls_->Delete();
        Start(number, value_);
        rolls_->SetValue(QStringLiteral("Capacity"), kept[0]);
        rolls_->SetValue(QStringLiteral("Used"), kept[1]);
        rolls_->SetValue(QStringLiteral("InDate"), kept[2]);
        rolls_->SetValue(QStringLiteral("LastUsedDate"), kept[3]);
        if (TEdit *e = EditOf(this, "Location"))
            e->SetText(place);
        ShowRecord();
        // Keeps the window open and shows the save error.
        ok = false;
    }
    if (!ok) {
        MessageDlg(err, TPromptIcon::Error, {mrOk});
        return;
    }
    result_ = number;
    SetModalResult(mrOk);
    Hide();
}

void TFormAddRoll::ButtonCancelClick(QObject *)
{
    Drop();
    result_.clear();
    SetModalResult(mrCancel);
    Hide();
}

void TFormAddRoll::closeEvent(QCloseEvent *event)
{
    // Closing the window with no modal result cancels the insert; OK and Cancel have already
    // settled the record.
    if (ModalResult() == mrNone)
        Drop();
    TForm::closeEvent(event);
}

QString AddRoll(const QString &number, const TMaterialColor &value)
{
    TFormAddRoll form;
    form.Start(number, value);
    form.ShowModal();
    // Anything but OK gives an empty string; after OK it is the saved number, or the "-" number of
    // an emptied roll.
    if (form.ModalResult() != mrOk)
        return QString();
    return form.Result();
}
