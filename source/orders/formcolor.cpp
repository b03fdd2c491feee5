/*
 * Edits the colour table through a clone of the shared master "QueryAllColor", sorted by Code,
 * with two calculated fields that show the background and text colours as hexadecimal text.
 * Scrolling repaints the sample panel, and every post writes the table file at once and repaints
 * the sample. Loaded binds the grid and navigator found by name, opens the colour dialog on a
 * double click of either hex column, and paints each row in its own colours while showColors_ is
 * on. Save writes the file only when the table has unsaved changes, and it is reached from posts,
 * navigator actions, the close button, the close event and the destructor.
 */
#include "orders/formcolor.h"

#include "dialogs/ask.h"
#include "orders/mastertables.h"
#include "orders/tablefiles.h"
#include "settings/dbgridini.h"
#include "tables/dbnavigator.h"
#include "tables/gridlink.h"
#include "tables/memtable.h"
#include "tables/queryops.h"
#include "tables/tablemodel.h"
#include "toolkit/checkbox.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"

#include <QHeaderView>
#include <QTableView>

QString ColorToRgbHex(int color)
{
    // The low byte is red, as in a TColor laid out 0x00BBGGRR. For example, 0x00336699 gives r
    // 0x99, g 0x66 and b 0x33, which is the text "996633".
    const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    // Each part is masked to 0..255 and padded to two digits, so the result is always six
    // characters. toUpper turns "0a" into "0A".
    return QStringLiteral("%1%2%3")
        .arg(r, 2, 16, QLatin1Char('0'))
        .arg(g, 2, 16, QLatin1Char('0'))
        .arg(b, 2, 16, QLatin1Char('0'))
        .toUpper();
}

TFormColor::TFormColor(QObject *owner) : TForm(owner)
{
    SetName(QStringLiteral("FormColor"));
    SetCaption(tr("Color edit"));
    color_ = new TMemTable(this);
    color_->SetName(QStringLiteral("QueryColor"));
    // The clone is only made when the master table is registered; without it, color_ stays an
    // unlinked table.
    if (TMemTable *master = MasterTable(QStringLiteral("QueryAllColor")))
        color_->CloneCursor(master, true);
    SetSort(*color_, QStringLiteral("Code"));
    // The two colours are shown as red-green-blue hexadecimal numbers.
    for (const char *field : {"Back", "Text"}) {
        // The calculated fields are added in the order Back, then Text, so BackRGB is calc[0] and
        // TextRGB is calc[1] in the callback below. Reordering the list would swap them.
        TFieldDef hex = TFieldDef::Str(QLatin1String(field) + QStringLiteral("RGB"), 6);
        hex.DisplayLabel = QLatin1String(field) == QLatin1String("Back") ? tr("Back") : tr("Text");
        color_->AddCalcField(hex);
    }
    color_->SetOnCalcFields([](const TRowRef &row, QVector<QVariant> &calc) {
        calc[0] = ColorToRgbHex(row.Value(QStringLiteral("Back")).toInt());
        calc[1] = ColorToRgbHex(row.Value(QStringLiteral("Text")).toInt());
    });
    connect(color_, &TMemTable::AfterScroll, this, &TFormColor::ShowSample);
    // Each post is written to the file before the sample repaints, so a posted change is on disk
    // without waiting for the window to close.
    connect(color_, &TMemTable::AfterPost, this, [this] {
        Save();
        ShowSample();
    });
}

TFormColor::~TFormColor()
{
    // Saves before DestroyComponents tears down the owned components, color_ among them.
    Save();
    DestroyComponents();
}

void TFormColor::Loaded()
{
    TForm::Loaded();
    // grid_ stays null when the layout has no "GridColors"; everything after the check below needs
    // it.
    grid_ = qobject_cast<TDBGridIni *>(FindComponent(this, QStringLiteral("GridColors")));
    if (auto *nav = qobject_cast<TDBNavigator *>(FindComponent(this, QStringLiteral("NavColor")))) {
        nav->SetDataSet(color_);
        // An insert from the navigator goes through InsertColor, so a new row always gets a code,
        // a name and the default colours.
        nav->SetInsertHandler([this] { InsertColor(); });
        // Navigator actions such as delete are saved at once, as posts are.
        connect(nav, &TDBNavigator::AfterAction, this, [this] { Save(); });
    }
    if (!grid_)
        return;
    BindGrid(grid_, color_, {"Code", "Color", "BackRGB", "TextRGB"});
    grid_->View()->verticalHeader()->setDefaultSectionSize(40);
    // ColumnField maps the clicked column to its field, and left(4) turns "BackRGB" into "Back"
    // and "TextRGB" into "Text", which are the fields ChooseColor edits.
    connect(grid_->View(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const QString field = grid_->ColumnField(index.column());
        if (field == QLatin1String("BackRGB") || field == QLatin1String("TextRGB"))
            ChooseColor(field.left(4));
    });
    if (auto *model = qobject_cast<TTableModel *>(grid_->Model()))
        model->SetCellColors([this](int row, const QString &, QColor *back, QColor *text) {
            if (!showColors_)
                return false;
            const TColor b = color_->ValueAt(row, color_->FieldIndex(QStringLiteral("Back"))).toInt();
            TColor t = color_->ValueAt(row, color_->FieldIndex(QStringLiteral("Text"))).toInt();
            // Only the black-on-black pair is changed; other equal pairs are painted as stored.
            if (b == clBlack && t == clBlack)
                t = clWhite; // black on black could not be read
            *back = ColorToQColor(b);
            *text = ColorToQColor(t);
            return true;
        });
    ShowSample();
}

void TFormColor::SetShowColors(bool on)
{
    showColors_ = on;
    // Keeps the check box in step when this is called from code. It is only set when it differs.
    if (auto *check = qobject_cast<TCheckBox *>(FindComponent(this, QStringLiteral("CheckShowColors"))))
        if (check->Checked() != on)
            check->SetChecked(on);
    // The viewport is repainted so the cell colour callback runs again with the new flag.
    if (grid_)
        grid_->View()->viewport()->update();
}

void TFormColor::CheckShowColorsClick(QObject *)
{
    auto *check = qobject_cast<TCheckBox *>(FindComponent(this, QStringLiteral("CheckShowColors")));
    // A missing check box counts as off.
    SetShowColors(check && check->Checked());
}

bool TFormColor::ChooseColor(const QString &field)
{
    if (color_->IsEmpty())
        return false;
    // The stored colour is the dialog's starting value, and AskColor writes the chosen colour back
    // into value.
    int value = color_->Value(field).toInt();
    if (!AskColor(value))
        return false;
    // The error text is read before Cancel, and the half-made edit is then dropped, so a failed
    // step never leaves the row in edit.
    if (!color_->Edit() || !color_->SetValue(field, value) || !color_->Post()) {
        const QString error = color_->LastError();
        color_->Cancel();
        MessageDlg(error, TPromptIcon::Error, {mrOk});
        return false;
    }
    return true;
}

bool TFormColor::InsertColor()
{
    QStringList texts;
    // An empty code refuses the insert; an empty colour name is accepted.
    if (!AskTexts(tr("New color"), {tr("Code"), tr("Color")}, texts) || texts[0].isEmpty())
        return false;
    // Codes are looked up in upper case.
    if (!color_->Insert() || !color_->SetValue(QStringLiteral("Code"), texts[0].toUpper()) ||
        !color_->SetValue(QStringLiteral("Color"), texts[1]) || !color_->SetValue(QStringLiteral("Back"), clWhite) ||
        !color_->SetValue(QStringLiteral("Text"), clBlack) || !color_->Post()) {
        // If any step of the insert fails, the error is kept, the new row is cancelled and the
        // error is shown.
        const QString error = color_->LastError();
        color_->Cancel();
        MessageDlg(error, TPromptIcon::Error, {mrOk});
        return false;
    }
    return true;
}

// A click on the sample changes only the background colour.
void TFormColor::PanelSampleClick(QObject *) { ChooseColor(QStringLiteral("Back")); }

void TFormColor::ButtonCloseClick(QObject *)
{
    Save();
    Close();
}

void TFormColor::closeEvent(QCloseEvent *event)
{
    // A pending edit is posted on close. If the post fails, the edit is discarded, so the save
    // below writes only posted rows.
    if (color_->State() != TDataSetState::Browse && !color_->Post())
        color_->Cancel();
    Save();
    TForm::closeEvent(event);
}

void TFormColor::Save()
{
    // Checks for null because Save is also reached from the destructor.
    if (color_ && color_->Changed())
        SaveTableFile(*color_);
}

void TFormColor::ShowSample()
{
    auto *sample = qobject_cast<TPanel *>(FindComponent(this, QStringLiteral("PanelSample")));
    if (!sample)
        return;
    // White with black text is shown when the table has no rows.
    TColor back = clWhite, text = clBlack;
    if (!color_->IsEmpty()) {
        back = color_->Value(QStringLiteral("Back")).toInt();
        text = color_->Value(QStringLiteral("Text")).toInt();
    }
    sample->SetColor(back);
    sample->Font()->SetColor(text);
    sample->SetCaption(color_->Text(QStringLiteral("Color")));
}
