/*
 * Runs the coil window. Build lays out the controls once. Each SelectRoll clones the master coil
 * and reservation tables, binds the grid to the clone, resets the per-call state and shows the
 * window modally. ApplyView filters the list by the order's reservations, by the wanted material
 * or not at all, and falls on to the next view with a banner when one is empty. OK hands the
 * edit's text, emptyMode_ and page_ to RollOkStep, with CheckRoll bound to order_ and wanted_, and
 * carries out the action it returns. Finish and the Cancel button set rollText_, which SelectRoll
 * passes back in coilText.
 */
#include "orders/selectroll.h"

#include "orders/addroll.h"
#include "orders/mastertables.h"
#include "settings/dbgridini.h"
#include "settings/inireadorder.h"
#include "shell/windowregistry.h"
#include "tables/gridlink.h"
#include "tables/memtable.h"
#include "tables/queryops.h"
#include "tables/tablemodel.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/groupbox.h"
#include "toolkit/label.h"
#include "toolkit/menu.h"
#include "toolkit/notebook.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"
#include "toolkit/speedbutton.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

namespace {

constexpr TColor kYellow = clYellow;
constexpr TColor kRed = 0x8080FF; // a red that black text reads on

// The columns of the coil list: stored fields, and calculated ones for what is looked up or
// shown in metres. The calculated ones sort by the stored field they come from.
struct TRollColumn
{
    // The calculated or stored field shown in a grid column, as passed to BindGrid.
    const char *Field;
    const char *SortField; // empty: cannot be sorted
};
// The order here is the grid's column order. SortByColumn finds a clicked column's entry by field
// name, ignoring case, so a header click on Thick, which has no sort field, does nothing.
const TRollColumn kColumns[] = {
    {"RollNr", "RollNr"},     {"Location", "Location"}, {"Color", "Color"},  {"MatName", "Material"},
    {"Thick", ""},            {"Cap", "Capacity"},      {"UsedM", "Used"},
};

// Reads `key` under "ShortCut" in the order settings. A missing, non-numeric, zero or negative
// value gives `fallback`, so "abc" and "0" both fall back.
int ShortCut(const char *key, int fallback)
{
    bool ok = false;
    const int v = IniReadOrder().ReadString(QString(), QStringLiteral("ShortCut"), QLatin1String(key)).toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

} // namespace

// SelectRollWindow finds the window by this name.
TFormSelectRoll::TFormSelectRoll(QObject *owner) : TForm(owner)
{
    SetName(QStringLiteral("FormSelectRoll"));
    Build();
}

TFormSelectRoll::~TFormSelectRoll() { DestroyComponents(); }

// The notebook's page 0 is the coil grid and the message pages follow. ShowPage picks pages by
// name, so those names must match its table.
void TFormSelectRoll::Build()
{
    SetCaption(tr("Select roll"));
    SetPosition(poScreenCenter);
    SetBounds(0, 0, 800, 600);

    auto *top = new TPanel(this);
    top->SetName(QStringLiteral("PanelTop"));
    top->SetParentControl(this);
    top->SetCaption(QString());
    top->SetBounds(0, 0, 800, 112);
    top->SetAlign(alTop);

    labelOrder_ = new TLabel(this);
    labelOrder_->SetName(QStringLiteral("LabelOrder"));
    labelOrder_->SetParentControl(top);
    labelOrder_->SetBounds(8, 8, 170, 44);
    labelOrder_->SetLayout(TLabel::tlCenter);
    labelOrder_->SetHint(tr("Show the rolls of this order"));
    // Unlike the Show buttons, a click on a label does not set showTouched_, so it does not make
    // the grid show by itself.
    connect(labelOrder_, &TControl::OnClick, this, [this](QObject *) { ShowView(smOrder); });

    labelMaterial_ = new TMatLabel(this);
    labelMaterial_->SetName(QStringLiteral("LabelMaterial"));
    labelMaterial_->SetParentControl(top);
    labelMaterial_->SetBounds(186, 8, 260, 44);
    labelMaterial_->SetLayout(TLabel::tlCenter);
    labelMaterial_->SetHint(tr("Show the rolls of the needed material"));
    connect(labelMaterial_, &TControl::OnClick, this, [this](QObject *) { ShowView(smMaterial); });

    groupShow_ = new TGroupBox(this);
    groupShow_->SetName(QStringLiteral("GroupShow"));
    groupShow_->SetParentControl(top);
    groupShow_->SetCaption(tr("Show"));
    groupShow_->SetBounds(454, 0, 338, 64);
    const char *names[] = {"ButtonShowOrder", "ButtonShowMaterial", "ButtonShowAll"};
    const QString captions[] = {tr("&Order"), tr("&Material"), tr("&All")};
    // Button i is view i: 0 Order, 1 Material, 2 All, as in TShowMode. ApplyView keeps exactly the
    // current view's button down.
    for (int i = 0; i < 3; ++i) {
        auto *b = new TSpeedButton(this);
        b->SetName(QLatin1String(names[i]));
        b->SetParentControl(groupShow_);
        b->SetCaption(captions[i]);
        b->SetGroupIndex(1);
        b->SetBounds(8 + i * 108, 16, 104, 42);
        connect(b, &TControl::OnClick, this, [this, i](QObject *) {
            // The only place showTouched_ becomes true. From then on ListShown shows the grid in
            // every view, even with showMode_ 0.
            showTouched_ = true;
            ShowView(i);
        });
        showButtons_[i] = b;
    }

    auto *rollLabel = new TLabel(this);
    rollLabel->SetName(QStringLiteral("LabelRoll"));
    rollLabel->SetParentControl(top);
    rollLabel->SetCaption(tr("Roll"));
    rollLabel->SetBounds(8, 64, 60, 40);
    rollLabel->SetLayout(TLabel::tlCenter);
    editRoll_ = new TEdit(this);
    editRoll_->SetName(QStringLiteral("EditRoll"));
    editRoll_->SetParentControl(top);
    editRoll_->SetBounds(70, 64, 300, 40);
    // A scanner types the number and Enter: Enter is OK.
    connect(editRoll_->Line(), &QLineEdit::returnPressed, this, [this] { ButtonOKClick(editRoll_); });

    auto *buttons = new TPanel(this);
    buttons->SetName(QStringLiteral("PanelButtons"));
    buttons->SetParentControl(this);
    buttons->SetCaption(QString());
    buttons->SetBounds(0, 544, 800, 56);
    buttons->SetAlign(alBottom);
    auto *ok = new TButton(this);
    ok->SetName(QStringLiteral("ButtonOK"));
    ok->SetParentControl(buttons);
    ok->SetCaption(tr("O&K"));
    ok->SetBounds(8, 6, 160, 44);
    connect(ok, &TControl::OnClick, this, &TFormSelectRoll::ButtonOKClick);
    auto *cancel = new TButton(this);
    cancel->SetName(QStringLiteral("ButtonCancel"));
    cancel->SetParentControl(buttons);
    cancel->SetCaption(tr("&Cancel"));
    cancel->SetCancel(true);
    cancel->SetBounds(176, 6, 160, 44);
    // This goes through ButtonCancelClick rather than a modal result on the button, so rollText_
    // is cleared and SelectRoll hands back an empty text.
    connect(cancel, &TControl::OnClick, this, &TFormSelectRoll::ButtonCancelClick);

    banner_ = new TPanel(this);
    banner_->SetName(QStringLiteral("PanelBanner"));
    banner_->SetParentControl(this);
    banner_->SetCaption(QString());
    banner_->SetBounds(0, 504, 800, 40);
    banner_->SetAlign(alBottom);
    banner_->SetHint(tr("Forget the roll and just use the material needed"));
    // The banner, its text and its button all do the same thing: close with OK and an empty coil.
    connect(banner_, &TControl::OnClick, this, &TFormSelectRoll::ButtonNeededMaterialClick);
    bannerText_ = new TLabel(this);
    bannerText_->SetName(QStringLiteral("LabelBanner"));
    bannerText_->SetParentControl(banner_);
    bannerText_->SetTransparent(true);
    bannerText_->SetLayout(TLabel::tlCenter);
    bannerText_->SetBounds(8, 0, 560, 40);
    connect(bannerText_, &TControl::OnClick, this, &TFormSelectRoll::ButtonNeededMaterialClick);
    auto *needed = new TButton(this);
    needed->SetName(QStringLiteral("ButtonNeededMaterial"));
    needed->SetParentControl(banner_);
    needed->SetCaption(tr("Use needed material"));
    needed->SetHint(tr("Forget the roll and just use the material needed"));
    needed->SetBounds(576, 0, 216, 40);
    connect(needed, &TControl::OnClick, this, &TFormSelectRoll::ButtonNeededMaterialClick);
    // Hidden until ApplyView finds a view without coils.
    banner_->SetVisible(false);

    pages_ = new TNotebook(this);
    pages_->SetName(QStringLiteral("NotebookRoll"));
    pages_->SetParentControl(this);
    pages_->SetAlign(alClient);
    auto *list = new TPage(this);
    list->SetName(QStringLiteral("PageList"));
    list->SetCaption(QStringLiteral("PageList"));
    list->SetParentControl(pages_);
    grid_ = new TDBGridIni(this);
    grid_->SetName(QStringLiteral("DBGridRoll"));
    grid_->SetParentControl(list);
    grid_->SetAlign(alClient);
    grid_->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->View()->verticalHeader()->setDefaultSectionSize(40);
    // The view does not sort itself; header clicks sort the table through SortByColumn.
    grid_->View()->setSortingEnabled(false);
    connect(grid_->Header(), &QHeaderView::sectionClicked, this, &TFormSelectRoll::SortByColumn);
    connect(grid_->View(), &QAbstractItemView::clicked, this, [this] {
        // With showMode 2, a single click outside the Order view only shows a coil. A double click
        // still takes it into the edit.
        if (!(showMode_ == 2 && view_ != smOrder))
            TakeRowIntoEdit();
    });
    connect(grid_->View(), &QAbstractItemView::doubleClicked, this, [this] { TakeRowIntoEdit(); });

    const QString notMine = tr("This roll does not belong to this order.");
    AddMessagePage("PageRight", kYellow, {notMine, tr("Anyway the material and color is correct!")});
    // Only the wrong-material page offers "Use roll", which closes with the typed coil despite the
    // check.
    TPage *wrong = AddMessagePage("PageWrong", kRed, {notMine, tr("Even the material or color is wrong!")});
    auto *useRoll = new TButton(this);
    useRoll->SetName(QStringLiteral("ButtonUseRoll"));
    useRoll->SetParentControl(wrong);
    useRoll->SetCaption(tr("&Use roll"));
    useRoll->SetBounds(8, 200, 200, 44);
    connect(useRoll, &TControl::OnClick, this, &TFormSelectRoll::ButtonUseRollClick);
    AddMessagePage("PageNoOrder", kRed, {tr("There is no order with that number!")});
    // For an unknown coil the operator can add it here or close and ask for it from the server.
    TPage *noRoll = AddMessagePage("PageNoRoll", kRed, {tr("The roll does not exist!")});
    auto *add = new TButton(this);
    add->SetName(QStringLiteral("ButtonAddRoll"));
    add->SetParentControl(noRoll);
    add->SetCaption(tr("A&dd roll"));
    add->SetBounds(8, 200, 200, 44);
    connect(add, &TControl::OnClick, this, &TFormSelectRoll::ButtonAddRollClick);
    auto *query = new TButton(this);
    query->SetName(QStringLiteral("ButtonQueryRoll"));
    query->SetParentControl(noRoll);
    query->SetCaption(tr("&Query roll"));
    query->SetHint(tr("Query roll info from server"));
    query->SetBounds(216, 200, 200, 44);
    connect(query, &TControl::OnClick, this, &TFormSelectRoll::ButtonQueryRollClick);
    pages_->SetPageIndex(0);

    askRoll_ = new QAction(tr("Ask roll"), this);
    askRoll_->setObjectName(QStringLiteral("AskRoll"));
    // The settings value wins when it is positive, else the built-in key is used.
    askRoll_->setShortcut(ShortCutToKey(ShortCut("AskRoll", 0x4000 | 'R')));
    // The shortcut works wherever focus is inside this window.
    askRoll_->setShortcutContext(Qt::WindowShortcut);
    addAction(askRoll_);
    connect(askRoll_, &QAction::triggered, this, &TFormSelectRoll::AskRollAction);
    rollEmpty_ = new QAction(tr("Coil empty"), this);
    rollEmpty_->setObjectName(QStringLiteral("RollEmpty"));
    rollEmpty_->setShortcut(ShortCutToKey(ShortCut("RollEmpty", 0x4000 | 'Q')));
    rollEmpty_->setShortcutContext(Qt::WindowShortcut);
    addAction(rollEmpty_);
    connect(rollEmpty_, &QAction::triggered, this, &TFormSelectRoll::RollEmptyAction);
}

// Adds a coloured page named `name` with a large word-wrapped text; the two leading newlines push
// the text down. A click on the page or its text goes back to the coil list.
TPage *TFormSelectRoll::AddMessagePage(const char *name, TColor color, const QStringList &lines)
{
    auto *page = new TPage(this);
    page->SetName(QLatin1String(name));
    page->SetCaption(QLatin1String(name));
    page->SetParentControl(pages_);
    page->SetColor(color);
    auto *text = new TLabel(this);
    text->SetName(QLatin1String(name) + QStringLiteral("Text"));
    text->SetParentControl(page);
    text->SetTransparent(true);
    text->SetWordWrap(true);
    text->SetBounds(8, 8, 760, 180);
    text->Font()->SetSize(16);
    text->SetCaption(QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
    auto back = [this](QObject *) { ShowPage(TRollPage::None); };
    connect(page, &TControl::OnClick, this, back);
    connect(text, &TControl::OnClick, this, back);
    return page;
}

// ---------------------------------------------------------------- choosing

bool TFormSelectRoll::SelectRoll(const QString &order, const TMaterialColor *wanted, int showMode, bool acceptAtOnce,
                                 QString &coilText)
{
    // Fresh copies: what another window changed since the last choice shows.
    rolls_ = std::make_unique<TMemTable>();
    rolls_->CloneCursor(MasterTable(QStringLiteral("QueryAllRolls")), true);
    reservations_ = std::make_unique<TMemTable>();
    reservations_->CloneCursor(MasterTable(QStringLiteral("QueryAllOrderRoll")), true);
    // Order numbers in reservations must match exactly.
    TFilterExpr::Options exact;
    exact.NoPartialCompare = true;
    reservations_->SetFilterOptions(exact);
    // The coil table also compares without case. The reservations' options were set before this
    // line.
    exact.CaseInsensitive = true;
    rolls_->SetFilterOptions(exact);
    auto def = [](const char *name, TFieldType type, const QString &label) {
        TFieldDef d = TFieldDef::Of(QLatin1String(name), type);
        // Text fields hold 20 characters; numbers take no size.
        d.Size = type == TFieldType::String ? 20 : 0;
        d.DisplayLabel = label;
        return d;
    };
    rolls_->AddCalcField(def("MatName", TFieldType::String, tr("Material")));
    rolls_->AddCalcField(def("Thick", TFieldType::String, tr("Thickness")));
    rolls_->AddCalcField(def("Cap", TFieldType::Float, tr("Cap")));
    rolls_->AddCalcField(def("UsedM", TFieldType::Float, tr("Used")));
    rolls_->SetFieldDisplay(QStringLiteral("MatName"), tr("Material"), 15);
    rolls_->SetFieldDisplay(QStringLiteral("Thick"), tr("Thickness"), 6);
    rolls_->SetFieldDisplay(QStringLiteral("Cap"), tr("Cap"), 7, QStringLiteral("0"));
    rolls_->SetFieldDisplay(QStringLiteral("UsedM"), tr("Used"), 7, QStringLiteral("0"));
    // calc follows the AddCalcField order: MatName, Thick, Cap, UsedM. Capacity and Used are
    // divided by 1000, so a stored Used of 125000 shows as 125.
    rolls_->SetOnCalcFields([](const TRowRef &row, QVector<QVariant> &calc) {
        QString name, thickness;
        MaterialNameAndThickness(row.Text(QStringLiteral("Material")), &name, &thickness);
        calc[0] = name;
        calc[1] = thickness;
        calc[2] = row.Value(QStringLiteral("Capacity")).toDouble() / 1000;
        calc[3] = row.Value(QStringLiteral("Used")).toDouble() / 1000;
    });
    QStringList columns;
    for (const TRollColumn &c : kColumns)
        columns << QLatin1String(c.Field);
    // The old model stays bound until BindGrid replaces it, so it is deleted only afterwards.
    TTableModel *old = model_;
    model_ = BindGrid(grid_, rolls_.get(), columns);
    delete old; // the grid shows the new one
    // Moving through the list with the keys takes the coil as a click does.
    connect(rolls_.get(), &TMemTable::AfterScroll, this, [this] {
        // Only while the grid has focus, so the cursor moves made by Locate and First in this code
        // leave the edit alone.
        if (grid_->View()->hasFocus() && !(showMode_ == 2 && view_ != smOrder))
            TakeRowIntoEdit();
    });

    TMemTable *shown = rolls_.get();
    // Only the Color column is painted, in the colours named by the coil's Color value. Returning
    // false leaves every other cell as it is.
    model_->SetCellColors([shown](int row, const QString &field, QColor *back, QColor *text) {
        if (field.compare(QLatin1String("Color"), Qt::CaseInsensitive) != 0)
            return false;
        TColor b = clWhite, t = clBlack;
        ColorOf(ValueToText(shown->ValueAt(row, shown->FieldIndex(QStringLiteral("Color")))), &b, &t);
        *back = ColorToQColor(b);
        *text = ColorToQColor(t);
        return true;
    });
    // A new table starts unsorted, so the next header click sorts it ascending.
    sortField_.clear();
    sortDesc_ = false;

    order_ = order;
    showMode_ = showMode;
    queryRoll_ = false;
    showTouched_ = false;
    rollText_.clear();
    emptyMode_ = false;
    page_ = TRollPage::None;
    pages_->SetPageIndex(0);
    banner_->SetVisible(false);
    SetCaption(tr("Select roll"));
    editRoll_->SetText(QString());

    wanted_.Assign(wanted);
    labelOrder_->SetCaption(order);
    wanted_.ShowOn(labelMaterial_);

    // "-77" enters empty mode with coil 77 located and in the edit. "-" alone enters empty mode
    // with an empty edit. "R5" shows the Order view with R5 located and in the edit. "" shows the
    // Order view with an empty edit.
    const QString coil = coilText.trimmed();
    if (coil.startsWith(QLatin1Char('-'))) {
        // SetEmptyMode clears the edit, so the number is set only after it.
        SetEmptyMode();
        // A coil named after the "-" (a scanned number) stands ready to be confirmed.
        if (const QString number = coil.mid(1).trimmed(); !number.isEmpty()) {
            rolls_->Locate(QStringLiteral("RollNr"), {number});
            editRoll_->SetText(number);
        }
    } else {
        ApplyView(smOrder, false);
    }
    if (!coil.isEmpty() && !coil.startsWith(QLatin1Char('-'))) {
        rolls_->Locate(QStringLiteral("RollNr"), {coil}); // the list shows it when it holds it
        editRoll_->SetText(coil);
    }
    if (acceptAtOnce)
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                ButtonOKClick(this);
        });
    // Clears the result left by the previous close, so the window does not close at once.
    SetModalResult(mrNone);
    const int result = ShowModal();
    // After Cancel this is empty, because ButtonCancelClick cleared it.
    coilText = rollText_;
    return result == mrOk;
}

// Clears the edit and any message page, then lists every coil so the emptied one can be picked.
void TFormSelectRoll::SetEmptyMode()
{
    emptyMode_ = true;
    SetCaption(tr("Select roll that has became empty"));
    editRoll_->SetText(QString());
    ShowPage(TRollPage::None);
    ApplyView(smAll, false);
}

bool TFormSelectRoll::ListShown() const
{
    // The grid always shows in the Order view. In the Material and All views it shows only with a
    // nonzero showMode_, in empty mode, or after a Show button was pressed.
    return view_ == smOrder || showMode_ != 0 || emptyMode_ || showTouched_;
}

void TFormSelectRoll::ShowView(int mode)
{
    ShowPage(TRollPage::None);
    // Clamps the mode, so 5 becomes All and -1 becomes Order.
    ApplyView(TShowMode(qBound(0, mode, 2)), true);
}

void TFormSelectRoll::ApplyView(TShowMode mode, bool byOperator)
{
    if (!rolls_)
        return;
    // Without a real order ("0" or "") there are no reservations to show, so the Material view is
    // used.
    if (mode == smOrder && !OrderAboveZero(order_))
        mode = smMaterial;
    view_ = mode;
    QString filter;
    if (mode == smOrder) {
        // Coils with a number reserved for the order.
        QStringList reserved;
        reservations_->SetFilter(QStringLiteral("OrderNr=") + QuoteStr(order_));
        reservations_->SetFiltered(true);
        for (int i = 0; i < reservations_->RecordCount(); ++i)
            reserved << QStringLiteral("RollNr=") +
                            QuoteStr(ValueToText(reservations_->ValueAt(i, reservations_->FieldIndex(QStringLiteral("RollNr")))));
        // With no reservations, the filter matches no row, so the empty-view step below moves on.
        // With coils A and B reserved, it reads RollNr>'0' and (RollNr='A' or RollNr='B').
        filter = reserved.isEmpty() ? QStringLiteral("RollNr='' and RollNr<>''")
                                    : QStringLiteral("RollNr>'0' and (%1)").arg(reserved.join(QStringLiteral(" or ")));
    } else if (mode == smMaterial) {
        // An empty part of the wanted value matches any coil, as Satisfies does.
        if (OrderAboveZero(order_) || !wanted_.Material.isEmpty() || !wanted_.Color.isEmpty()) {
            QStringList parts;
            if (!wanted_.Material.isEmpty())
                parts << QStringLiteral("Material=") + QuoteStr(wanted_.Material);
            if (!wanted_.Color.isEmpty())
                parts << QStringLiteral("Color=") + QuoteStr(wanted_.Color);
            filter = parts.join(QStringLiteral(" and "));
        }
    }
    rolls_->SetFilter(filter);
    rolls_->SetFiltered(!filter.isEmpty());
    rolls_->First();
    for (int i = 0; i < 3; ++i)
        showButtons_[i]->SetDown(i == int(mode));
    grid_->SetVisible(ListShown());

    // Order without coils puts up a yellow "No roll for this order" and moves to Material.
    // Material without coils puts up a red banner and moves to All. All never falls on, so the
    // chain ends there.
    if (mode != smAll && rolls_->IsEmpty()) {
        const bool order = mode == smOrder;
        bannerText_->SetCaption(order ? tr("No roll for this order") : tr("No roll with that material"));
        banner_->SetColor(order ? kYellow : kRed);
        banner_->SetVisible(true);
        ApplyView(order ? smMaterial : smAll, false);
        return;
    }
    // A fallback call keeps the banner of the view that was empty. A choice made by the operator,
    // or an Order view with coils, hides it.
    if (byOperator || mode == smOrder)
        banner_->SetVisible(false);
}

QString TFormSelectRoll::Banner() const { return banner_->Visible() ? bannerText_->Caption() : QString(); }

void TFormSelectRoll::ShowPage(TRollPage page)
{
    page_ = page;
    // Indexed by TRollPage: None is the list page and the rest are the message pages in the enum's
    // order.
    static const char *names[] = {"PageList", "PageRight", "PageWrong", "PageNoOrder", "PageNoRoll"};
    pages_->SetActivePage(QLatin1String(names[int(page)]));
}

void TFormSelectRoll::TakeRowIntoEdit()
{
    // The current row's coil; an empty list leaves the edit unchanged.
    if (rolls_ && !rolls_->IsEmpty())
        editRoll_->SetText(rolls_->Text(QStringLiteral("RollNr")));
}

void TFormSelectRoll::SortByColumn(int column)
{
    if (!model_ || !rolls_)
        return;
    const int field = model_->FieldOfColumn(column);
    if (field < 0)
        return;
    const QString name = rolls_->FieldDef(field).Name;
    QString sortField;
    for (const TRollColumn &c : kColumns)
        if (name.compare(QLatin1String(c.Field), Qt::CaseInsensitive) == 0)
            sortField = QLatin1String(c.SortField);
    if (sortField.isEmpty())
        return;
    // Clicking the same column again flips the order, and another column starts ascending. For
    // example, Used twice gives "Used desc". UsedM sorts by its stored Used.
    sortDesc_ = sortField == sortField_ ? !sortDesc_ : false;
    sortField_ = sortField;
    SetSort(*rolls_, sortField + (sortDesc_ ? QStringLiteral(" desc") : QString()));
}

// ---------------------------------------------------------------- buttons

void TFormSelectRoll::Finish(const QString &coil)
{
    // Set before closing, so SelectRoll's coilText sees it when ShowModal returns.
    rollText_ = coil;
    SetModalResult(mrOk);
    Hide();
}

void TFormSelectRoll::ButtonOKClick(QObject *)
{
    // RollOkStep calls the check only when the coil must be checked, and the switch carries out
    // the action it returns.
    const TRollOkStep step = RollOkStep(editRoll_->Text(), emptyMode_, page_,
                                        [this](const QString &coil) { return CheckRoll(coil, order_, &wanted_); });
    switch (step.Action) {
    case TRollOkStep::Stay: break;
    case TRollOkStep::EmptyMode: SetEmptyMode(); break;
    case TRollOkStep::Close: Finish(step.Coil); break;
    case TRollOkStep::ShowPage: ShowPage(step.Page); break;
    case TRollOkStep::BackToList: ShowPage(TRollPage::None); break;
    }
}

void TFormSelectRoll::ButtonCancelClick(QObject *)
{
    rollText_.clear();
    SetModalResult(mrCancel);
    Hide();
}

// An empty result means the needed material without a coil.
void TFormSelectRoll::ButtonNeededMaterialClick(QObject *) { Finish(QString()); }

void TFormSelectRoll::ButtonUseRollClick(QObject *) { Finish(editRoll_->Text().trimmed()); }

void TFormSelectRoll::ButtonAddRollClick(QObject *)
{
    const QString added = AddRoll(editRoll_->Text().trimmed(), wanted_);
    // An empty result, or one starting with "-", leaves the window as it is. Otherwise the added
    // coil goes into the edit and through OK, so it is checked like a typed one.
    if (added.isEmpty() || added.startsWith(QLatin1Char('-')))
        return;
    editRoll_->SetText(added);
    ShowPage(TRollPage::None);
    ButtonOKClick(this);
}

void TFormSelectRoll::ButtonQueryRollClick(QObject *)
{
    // Read by the caller through QueryRoll once the window has closed.
    queryRoll_ = true;
    Finish(editRoll_->Text().trimmed());
}

void TFormSelectRoll::AskRollAction()
{
    // Ignored in empty mode, where the Order view would leave the empty-coil choice.
    if (emptyMode_)
        return;
    ShowView(smOrder);
    editRoll_->setFocus();
    editRoll_->Line()->setFocus();
    // Selecting the text makes the next scan replace it.
    editRoll_->Line()->selectAll();
}

void TFormSelectRoll::RollEmptyAction() { SetEmptyMode(); }

TFormSelectRoll *SelectRollWindow() { return FindWindowAs<TFormSelectRoll>(QStringLiteral("FormSelectRoll")); }
