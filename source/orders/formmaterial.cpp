/*
 * Shows a modal chooser for a material and one of its allowed colours, working on clones of shared
 * master tables. It uses the sorted materials, the colour list, a second colour clone used only
 * for lookups, the material-colour pairs linked to the material by Nr, and a last-code table that
 * remembers the colour chosen last for each material. ChooseMaterial locates the given value, runs
 * the dialog, and on OK writes Current() back. Moving through the materials jumps to the
 * remembered colour, or records the current one for a material not yet seen; moving through the
 * pairs updates the remembered colour. The following_ flag stops that remembering while the code
 * itself moves the cursors. Edit mode widens the window, shows the navigators and makes the
 * material grid editable; posts and navigator actions save the table files.
 */
#include "orders/formmaterial.h"

#include "dialogs/ask.h"
#include "orders/mastertables.h"
#include "orders/tablefiles.h"
#include "settings/dbgridini.h"
#include "shell/windowregistry.h"
#include "tables/dbnavigator.h"
#include "tables/gridlink.h"
#include "tables/memtable.h"
#include "tables/queryops.h"
#include "tables/tablemodel.h"
#include "toolkit/button.h"
#include "toolkit/menu.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

namespace {

// The width outside edit mode. Edit mode uses the larger of the layout width and this value.
constexpr int kNarrowWidth = 600;
constexpr TColor kEditModeColor = 0xD6F4FF; // the window's own colour while editing: a pale yellow

// A read-only grid has no edit triggers. An editable one starts editing on a double click, the
// edit key or any typed key.
void SetReadOnly(TDBGridIni *grid, bool readOnly)
{
    grid->View()->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                           : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                 QAbstractItemView::AnyKeyPressed);
}

// Sets 40-pixel rows with single, whole-row selection.
void TouchRows(TDBGridIni *grid)
{
    grid->View()->verticalHeader()->setDefaultSectionSize(40);
    grid->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->View()->setSelectionMode(QAbstractItemView::SingleSelection);
}

} // namespace

TFormMaterial::TFormMaterial(QObject *owner) : TForm(owner)
{
    SetName(QStringLiteral("FormMaterial"));
    SetCaption(tr("Select material and color"));
    material_ = Clone("QueryMaterial", "QueryAllMaterial");
    color_ = Clone("QueryColor", "QueryAllColor");
    // colorLookup_ serves the ColorName lookup field and ColorName(), separate from the cursor of
    // the color_ list.
    colorLookup_ = Clone("QueryCol", "QueryAllColor");
    matColor_ = Clone("QueryMatColor", "QueryMatColor");
    lastCode_ = Clone("QueryLastCode", "QueryLastCode");
    SetSort(*material_, QStringLiteral("Material, Thickness"));
    SetSort(*color_, QStringLiteral("Code"));
    // Links matColor_ to material_ as a detail, with Nr on both sides.
    matColor_->SetMasterSource(material_, QStringLiteral("Nr"), QStringLiteral("Nr"));
    TFieldDef name = TFieldDef::Str(QStringLiteral("ColorName"), 10);
    name.DisplayLabel = tr("Color");
    // ColorName is found by looking up ColorCode in colorLookup_'s Code and taking its Color.
    matColor_->AddLookupField(name, QStringLiteral("ColorCode"), colorLookup_, QStringLiteral("Code"),
                              QStringLiteral("Color"));
    matColor_->SetFieldDisplay(QStringLiteral("ColorCode"), tr("Code"), 8);
    material_->SetFieldDisplay(QStringLiteral("Weigth"), tr("Weight"), 6);

    connect(material_, &TMemTable::AfterScroll, this, &TFormMaterial::MaterialScrolled);
    connect(matColor_, &TMemTable::AfterScroll, this, &TFormMaterial::MatColorScrolled);
    connect(material_, &TMemTable::AfterPost, this, &TFormMaterial::MaterialPosted);
    connect(matColor_, &TMemTable::AfterPost, this, &TFormMaterial::MatColorPosted);
}

TFormMaterial::~TFormMaterial()
{
    // Only these three tables are saved, because color_ and colorLookup_ are only read by this
    // form.
    for (TMemTable *t : {material_, matColor_, lastCode_})
        if (t && t->Changed())
            SaveTableFile(*t);
    DestroyComponents();
}

TMemTable *TFormMaterial::Clone(const char *name, const char *master)
{
    auto *t = new TMemTable(this);
    t->SetName(QLatin1String(name));
    if (TMemTable *m = MasterTable(QLatin1String(master)))
        t->CloneCursor(m, true);
    return t;
}

void TFormMaterial::Loaded()
{
    TForm::Loaded();
    gridMaterial_ = qobject_cast<TDBGridIni *>(FindComponent(this, QStringLiteral("GridMaterial")));
    gridMatColor_ = qobject_cast<TDBGridIni *>(FindComponent(this, QStringLiteral("GridMatColor")));
    gridColor_ = qobject_cast<TDBGridIni *>(FindComponent(this, QStringLiteral("GridColor")));
    navMaterial_ = qobject_cast<TDBNavigator *>(FindComponent(this, QStringLiteral("NavMaterial")));
    navMatColor_ = qobject_cast<TDBNavigator *>(FindComponent(this, QStringLiteral("NavMatColor")));
    // If any control is missing, the form is left unbound and the rest of Loaded is skipped.
    if (!gridMaterial_ || !gridMatColor_ || !gridColor_ || !navMaterial_ || !navMatColor_)
        return; // made without its layout
    // The layout's width is kept as the width for edit mode.
    fullWidth_ = Width();
    BindGrid(gridMaterial_, material_, {"Nr", "Material", "Thickness", "Weigth"});
    BindGrid(gridMatColor_, matColor_, {"ColorCode", "ColorName"});
    BindGrid(gridColor_, color_, {"Code", "Color"});
    for (TDBGridIni *g : {gridMaterial_, gridMatColor_, gridColor_})
        TouchRows(g);
    // The two colour grids are read-only; pairs change only through TakeColorCode.
    SetReadOnly(gridMatColor_, true);
    SetReadOnly(gridColor_, true);
    // Colour names and codes are shown in their colours.
    auto paint = [this](TMemTable *t, const char *field) {
        // Paints each row's code in the colours ColorOf gives for it. It returns false, keeping
        // the grid colours, when the field is missing or the code is not known.
        return [this, t, field](int row, const QString &, QColor *back, QColor *text) {
            const int f = t->FieldIndex(QLatin1String(field));
            TColor b, c;
            if (f < 0 || !::ColorOf(ValueToText(t->ValueAt(row, f)), &b, &c))
                return false;
            *back = ColorToQColor(b);
            *text = ColorToQColor(c);
            return true;
        };
    };
    if (auto *m = qobject_cast<TTableModel *>(gridMatColor_->Model()))
        m->SetCellColors(paint(matColor_, "ColorCode"));
    if (auto *m = qobject_cast<TTableModel *>(gridColor_->Model()))
        m->SetCellColors(paint(color_, "Code"));
    // A double click in the colour list replaces the colour of the current pair, or inserts a pair
    // when the list is empty.
    connect(gridColor_->View(), &QAbstractItemView::doubleClicked, this, [this] { TakeColorCode(false); });
    navMaterial_->SetVisibleButtons({TDBNavigator::nbPrior, TDBNavigator::nbNext, TDBNavigator::nbInsert,
                                     TDBNavigator::nbDelete, TDBNavigator::nbEdit, TDBNavigator::nbPost,
                                     TDBNavigator::nbCancel});
    navMatColor_->SetVisibleButtons({TDBNavigator::nbInsert, TDBNavigator::nbDelete});
    navMaterial_->SetDataSet(material_);
    navMatColor_->SetDataSet(matColor_);
    navMaterial_->SetInsertHandler([this] { InsertMaterial(); });
    // An insert on the pair navigator adds the colour selected in the colour list.
    navMatColor_->SetInsertHandler([this] { TakeColorCode(true); });
    // A delete is saved as a post is.
    connect(navMaterial_, &TDBNavigator::AfterAction, this, [this] { SaveTableFile(*material_); });
    connect(navMatColor_, &TDBNavigator::AfterAction, this, [this] { SaveTableFile(*matColor_); });
    // Leaving the material list while inserting or editing posts the record.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (gridMaterial_ && old && gridMaterial_->isAncestorOf(old) && !(now && gridMaterial_->isAncestorOf(now)) &&
            material_->State() != TDataSetState::Browse && !material_->Post())
            MessageDlg(material_->LastError(), TPromptIcon::Error, {mrOk});
    });
    // Starts outside edit mode, then applies the remembered colour of the first material.
    SetEditMode(false);
    MaterialScrolled();
}

void TFormMaterial::resizeEvent(QResizeEvent *event)
{
    TForm::resizeEvent(event);
    PlaceBottom();
}

void TFormMaterial::PlaceBottom()
{
    // The two painted panels share the bottom half and half; label above, button below.
    auto *original = qobject_cast<TPanel *>(FindComponent(this, QStringLiteral("PanelOriginal")));
    auto *choice = qobject_cast<TPanel *>(FindComponent(this, QStringLiteral("PanelChoice")));
    if (!original || !choice)
        return;
    // Only PanelOriginal is sized here, to half the client width.
    original->SetWidth(ClientWidget()->width() / 2);
    for (TPanel *panel : {original, choice}) {
        // The inner width is 16 pixels less than the panel, but at least 40; a 300-pixel panel
        // gives 284.
        const int w = std::max(40, panel->Width() - 16);
        for (QObject *o : panel->children())
            if (auto *c = qobject_cast<TControl *>(o)) {
                // Labels sit at the top, 40 high, and the other controls sit from y 50, 44 high.
                if (qobject_cast<TMatLabel *>(c))
                    c->SetBounds(8, 6, w, 40);
                else
                    c->SetBounds(8, 50, w, 44);
            }
    }
}

void TFormMaterial::SetEditMode(bool on)
{
    editMode_ = on;
    if (auto *item = qobject_cast<TMenuItem *>(FindComponent(this, QStringLiteral("MenuEditMaterials"))))
        item->SetChecked(on);
    if (!gridMaterial_)
        return;
    auto *colors = qobject_cast<TControl *>(FindComponent(this, QStringLiteral("PanelColors")));
    if (colors)
        colors->SetVisible(on);
    navMaterial_->SetVisible(on);
    navMatColor_->SetVisible(on);
    SetReadOnly(gridMaterial_, !on);
    QTableView *view = gridMaterial_->View();
    // Columns 0 and 3 are Nr and Weigth in the BindGrid order above, and they are shown only in
    // edit mode.
    for (int column : {0, 3}) { // Nr and weight
        view->setColumnHidden(column, !on);
        // A column narrower than 40 pixels when shown is widened to 90.
        if (on && view->columnWidth(column) < 40)
            view->setColumnWidth(column, 90); // a width saved while hidden
    }
    for (const char *name : {"PanelMaterials", "PanelMatColor", "PanelColors", "PanelEditColors"})
        if (auto *panel = qobject_cast<TControl *>(FindComponent(this, QLatin1String(name))))
            panel->SetColor(on ? kEditModeColor : clBtnFace);
    // For example, a layout width of 800 gives 800 in edit mode and 600 outside it, and a layout
    // width of 500 gives 600 in both.
    SetWidth(on ? std::max(fullWidth_, kNarrowWidth) : kNarrowWidth);
    PlaceBottom();
    // Leaving edit mode posts a pending material edit; the result of that post is not checked
    // here.
    if (!on && material_->State() != TDataSetState::Browse)
        material_->Post();
}

void TFormMaterial::MenuEditMaterialsClick(QObject *) { SetEditMode(!editMode_); }

void TFormMaterial::MenuCancelClick(QObject *) { SetModalResult(mrCancel); }

void TFormMaterial::ButtonOKClick(QObject *)
{
    // OK closes the dialog only after a pending edit posts; a failed post shows the error and
    // keeps the dialog open.
    if (material_->State() != TDataSetState::Browse && !material_->Post()) {
        MessageDlg(material_->LastError(), TPromptIcon::Error, {mrOk});
        return;
    }
    SetModalResult(mrOk);
}

void TFormMaterial::PanelEditColorsClick(QObject *)
{
    // Does nothing when no "FormColor" window is registered.
    auto *colors = qobject_cast<TForm *>(FindWindow(QStringLiteral("FormColor")));
    if (!colors)
        return;
    // This form is hidden while the colour form runs modally, and shown again afterwards.
    Hide();
    colors->ShowModal();
    // The colour table may have changed under the lists.
    matColor_->RecalcFields();
    Show();
    ShowChoice();
}

TMaterialColor TFormMaterial::Current() const
{
    TMaterialColor v;
    v.SetValues(material_->Text(QStringLiteral("Nr")), matColor_->Text(QStringLiteral("ColorCode")));
    return v;
}

bool TFormMaterial::ChooseMaterial(TMaterialColor *value, bool initial)
{
    if (!value)
        return false;
    // A copy of the incoming value is kept for the original panel; LookUp runs on the copy only.
    original_ = *value;
    original_.LookUp();
    // With following_ set, the material locate does not jump to the remembered colour, so the
    // given colour wins.
    following_ = true;
    if (!value->Material.isEmpty())
        material_->Locate(QStringLiteral("Nr"), {value->Material});
    following_ = false;
    // Without a given colour, MaterialScrolled applies the remembered one.
    if (!value->Color.isEmpty())
        matColor_->Locate(QStringLiteral("ColorCode"), {value->Color}, true);
    else
        MaterialScrolled();
    if (auto *panel = qobject_cast<TPanel *>(FindComponent(this, QStringLiteral("PanelOriginal"))))
        Paint(panel, original_);
    // "No material yet" replaces the label only on an initial call with an empty material.
    if (initial && value->Material.isEmpty())
        if (auto *label = qobject_cast<TMatLabel *>(FindComponent(this, QStringLiteral("LabelOriginal"))))
            label->SetCaption(tr("No material yet"));
    ShowChoice();
    // value is changed only when the dialog ends with OK.
    const bool ok = ShowModal() == mrOk;
    if (ok) {
        const TMaterialColor now = Current();
        value->SetValues(now.Material, now.Color);
    }
    return ok;
}

void TFormMaterial::MaterialScrolled()
{
    // Nothing is remembered or jumped to during code-driven moves or in edit mode.
    if (following_ || editMode_) {
        ShowChoice();
        return;
    }
    const QString nr = material_->Text(QStringLiteral("Nr"));
    if (nr.isEmpty()) {
        ShowChoice();
        return;
    }
    // Searches lastCode_ through a separate clone cursor.
    TMemTable find;
    find.CloneCursor(lastCode_, true);
    // A remembered colour is located in the pair list, and following_ keeps MatColorScrolled from
    // writing it back.
    if (find.Locate(QStringLiteral("nr"), {nr})) {
        following_ = true;
        matColor_->Locate(QStringLiteral("ColorCode"), {find.Text(QStringLiteral("LastCode"))}, true);
        following_ = false;
    } else {
        TFieldsValues v;
        v.Add(QStringLiteral("nr"), nr);
        v.Add(QStringLiteral("LastCode"), matColor_->Text(QStringLiteral("ColorCode")));
        if (v.Insert(*lastCode_))
            SaveTableFile(*lastCode_);
    }
    ShowChoice();
}

void TFormMaterial::MatColorScrolled()
{
    ShowChoice();
    if (following_)
        return;
    const QString nr = material_->Text(QStringLiteral("Nr"));
    const QString code = matColor_->Text(QStringLiteral("ColorCode"));
    // Only the current material's own allowed colours move its last colour.
    if (nr.isEmpty() || code.isEmpty() || matColor_->Text(QStringLiteral("Nr")) != nr)
        return;
    TMemTable find;
    find.CloneCursor(lastCode_, true);
    // Writes only when the code differs, and saves only after the post succeeds.
    if (find.Locate(QStringLiteral("nr"), {nr}) && find.Text(QStringLiteral("LastCode")) != code && find.Edit() &&
        find.SetValue(QStringLiteral("LastCode"), code) && find.Post())
        SaveTableFile(*lastCode_);
}

void TFormMaterial::MaterialPosted()
{
    // A new material without a number gets one made of its name and thickness.
    if (material_->Text(QStringLiteral("Nr")).isEmpty() && !material_->Text(QStringLiteral("Material")).isEmpty()) {
        const QString nr = NewMaterialNr(*material_, material_->Text(QStringLiteral("Material")),
                                         material_->Text(QStringLiteral("Thickness")));
        if (material_->Edit() && material_->SetValue(QStringLiteral("Nr"), nr))
            material_->Post(); // posts again; saved by that call
        return;
    }
    SaveTableFile(*material_);
}

void TFormMaterial::MatColorPosted()
{
    // A pair without Nr gets the current material's Nr, and the re-entered slot then saves.
    if (matColor_->Text(QStringLiteral("Nr")).isEmpty() && !material_->Text(QStringLiteral("Nr")).isEmpty()) {
        if (matColor_->Edit() && matColor_->SetValue(QStringLiteral("Nr"), material_->Text(QStringLiteral("Nr"))))
            matColor_->Post();
        return;
    }
    SaveTableFile(*matColor_);
}

bool TFormMaterial::InsertMaterial()
{
    QStringList texts;
    // The material name is required; thickness and weight may be empty.
    if (!AskTexts(tr("New material"), {tr("Material"), tr("Thickness"), tr("Weight")}, texts) || texts[0].isEmpty())
        return false;
    const QString &name = texts[0], &thickness = texts[1], &weight = texts[2];
    // The thickness passed to NewMaterialNr is read back from the row, so it is empty when none
    // was given.
    if (!material_->Insert() || !material_->SetValue(QStringLiteral("Material"), name) ||
        (!thickness.isEmpty() && !material_->SetValue(QStringLiteral("Thickness"), thickness)) ||
        (!weight.isEmpty() && !material_->SetValue(QStringLiteral("Weigth"), weight)) ||
        !material_->SetValue(QStringLiteral("Nr"), NewMaterialNr(*material_, name, material_->Text(QStringLiteral("Thickness")))) ||
        !material_->Post()) {
        const QString error = material_->LastError();
        material_->Cancel();
        MessageDlg(error, TPromptIcon::Error, {mrOk});
        return false;
    }
    return true;
}

void TFormMaterial::TakeColorCode(bool insert)
{
    const QString code = color_->Text(QStringLiteral("Code"));
    // Needs both a selected colour and a current material with a number.
    if (code.isEmpty() || material_->Text(QStringLiteral("Nr")).isEmpty())
        return;
    // Parsed as (insert || empty) ? Insert : Edit, so a double click on a non-empty list
    // overwrites the current pair.
    const bool ok = insert || matColor_->IsEmpty() ? matColor_->Insert() : matColor_->Edit();
    if (!ok || !matColor_->SetValue(QStringLiteral("ColorCode"), code) || !matColor_->Post()) {
        const QString error = matColor_->LastError();
        matColor_->Cancel();
        MessageDlg(error, TPromptIcon::Error, {mrOk});
    }
}

QString TFormMaterial::ColorName(const QString &code) const
{
    // Codes are looked up in upper case.
    return colorLookup_->Lookup(QStringLiteral("Code"), {code.toUpper()}, QStringLiteral("Color")).toString();
}

void TFormMaterial::Paint(TPanel *panel, const TMaterialColor &value)
{
    TColor back = clWhite, text = clBlack;
    ::ColorOf(value.Color, &back, &text);
    panel->SetColor(back);
    panel->Font()->SetColor(text);
    // The buttons keep their own colours: a white text on a white button could not be read.
    for (QObject *o : panel->children())
        if (auto *b = qobject_cast<TButton *>(o)) {
            b->SetParentFont(false);
            b->Font()->SetColor(clBtnText);
        }
    // The label is chosen by the panel's name, so any panel other than PanelOriginal uses
    // LabelChoice.
    const QString name = panel->Name() == QLatin1String("PanelOriginal") ? QStringLiteral("LabelOriginal")
                                                                           : QStringLiteral("LabelChoice");
    if (auto *label = qobject_cast<TMatLabel *>(FindComponent(this, name))) {
        label->Show(value, true);
        const QString colorName = ColorName(value.Color);
        // The colour name is appended after the label's text only when the lookup found one.
        if (!colorName.isEmpty())
            label->SetCaption(label->Caption() + QLatin1Char(' ') + colorName);
    }
}

void TFormMaterial::ShowChoice()
{
    // The choice panel always shows Current(), which is the material and pair under the cursors.
    if (auto *panel = qobject_cast<TPanel *>(FindComponent(this, QStringLiteral("PanelChoice"))))
        Paint(panel, Current());
}
