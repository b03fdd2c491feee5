/*
 * The order window: a tabbed form over cloned cursors of the master order, line, customer,
 * machine, roll and order–roll tables. OpenViews fetches the masters and makes the views, ties
 * lines and customer to the current order, and saves each master as soon as its view posts. Build
 * then lays out the Options, Orders, Order sheet and Rolls tabs, whose buttons and grid double
 * clicks go through EditField, PostPending and the numbering, sum, sort, archive and roll helpers.
 * The option boxes drive ApplyVisibility, which shows and rows up the buttons and starts or stops
 * a one-second timer that re-sums a changed order. ShowOrders places the machine and order, shows
 * the window modally and reports the order chosen.
 */
#include "orders/formordertext.h"

#include "dialogs/ask.h"
#include "errors/errorlog.h"
#include "orders/addroll.h"
#include "orders/datam.h"
#include "orders/formreadorder.h"
#include "orders/mastertables.h"
#include "orders/orderarchive.h"
#include "orders/orderfiles.h"
#include "orders/ordernumbers.h"
#include "orders/rolls.h"
#include "orders/tablefiles.h"
#include "params/param.h"
#include "settings/checkboxini.h"
#include "settings/dbgridini.h"
#include "settings/editpanel.h"
#include "settings/savepanel.h"
#include "tables/gridlink.h"
#include "tables/memtable.h"
#include "tables/queryops.h"
#include "tables/tablemodel.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/label.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"
#include "toolkit/speedbutton.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <cmath>

namespace {

// Set by each constructor and read by Instance; the QPointer turns null when that window is
// destroyed, so Instance then returns nullptr.
QPointer<TFormOrderText> gInstance;

// Settings section under which every option box, parameter and save panel of the window loads and
// stores its value.
const char *const kSection = "FormOrderText";

// Fields of the order list grid, in column order, passed to MakeGrid and BindGrid; "Customer" is
// the lookup field that OpenViews adds to orders_.
const QStringList kOrderColumns = {"OrderNr", "MachineNr", "CustomerNr", "Customer", "OrderDate", "DeliveryDate",
                                   "Material", "Color", "RollNr", "S", "ToCoG", "SortOrder", "Total_m", "Prod",
                                   "RearCut", "UserNic", "Instruction"};
// Columns of the line grid on the Orders tab; Material, Color and RollNr here are the calc fields
// that CalcLine fills, and OrderChanged hides them unless the order's S field marks per-line
// material.
const QStringList kLineColumns = {"Nr", "Material", "Color", "RollNr", "Len", "Qty", "Done", "UserNic"};
// The same lines on the Order sheet tab, with only number, length, count and done.
const QStringList kSheetLineColumns = {"Nr", "Len", "Qty", "Done"};
// Roll grid columns; BuildRollsTab paints the Color cell in the roll's colour.
const QStringList kRollColumns = {"RollNr", "Location", "Material", "Color", "Capacity", "Used", "InDate",
                                  "LastUsedDate"};

// True when the trimmed text sorts after "0" in QString's code-unit comparison: "1" or "S" pass,
// an empty text or "0" fails, "-1" fails because '-' sorts before '0', and "00" passes because a
// longer text with the same start sorts after.
bool SingleLineMaterial(const QString &s) { return s.trimmed() > QLatin1String("0"); }

// Builds a filter term from the field name, '=' and the value as QuoteStr quotes it; used for
// SetFilter, MaxInteger and DeleteMatching.
QString Quoted(const QString &field, const QString &value) { return field + QLatin1Char('=') + QuoteStr(value); }

// The cells of the window's grids: pick lists, read-only columns, and a value that cannot be
// posted asked about instead of dropped.
class TOrderCellDelegate : public QStyledItemDelegate
{
public:
    // `table` is the view the grid shows and whose current record the editors read and write;
    // `post` runs after a value has been stored, and MakeGrid passes PostPending.
    TOrderCellDelegate(TMemTable *table, std::function<bool(TMemTable &)> post, QObject *parent)
        : QStyledItemDelegate(parent), table_(table), post_(std::move(post))
    {
    }
    // Field name to the item texts of a combo box editor; keys are matched case-sensitively by
    // QHash, unlike ReadOnly.
    QHash<QString, QStringList> Picks;
    // Fields that never get an inline editor, matched without regard to case.
    QStringList ReadOnly;
    // Optional test asked after ReadOnly each time an editor is wanted, so the answer can follow
    // an option that changes while the window is open.
    std::function<bool(const QString &field)> IsReadOnly;
    // Pick lists whose value is the position in the list (a number field shown as texts).
    QStringList ByIndex;

    // Reads the field name the model reports for the column header under
    // TTableModel::FieldNameRole, so every check below goes by field and not by column position or
    // caption.
    static QString Field(const QModelIndex &index)
    {
        return index.model()->headerData(index.column(), Qt::Horizontal, TTableModel::FieldNameRole).toString();
    }
    // Returning nullptr gives the cell no editor, so the view leaves it as it is; pick-list fields
    // get a combo box filled with their texts.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString field = Field(index);
        if (ReadOnly.contains(field, Qt::CaseInsensitive) || (IsReadOnly && IsReadOnly(field)))
            return nullptr;
        if (Picks.contains(field)) {
            auto *box = new QComboBox(parent);
            box->addItems(Picks.value(field));
            return box;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    // A combo box starts on the value of the table's current record. For ByIndex fields the stored
    // number is clamped to the list: Prod "2" selects "Read in", "7" selects the last item; a text
    // not in the list (findText gives -1) selects the first item.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            const QString field = Field(index);
            const QString text = table_->Text(field);
            if (ByIndex.contains(field))
                box->setCurrentIndex(qBound(0, text.toInt(), box->count() - 1));
            else
                box->setCurrentIndex(qMax(0, box->findText(text)));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    // The value goes to the table, not to the model argument, which is ignored: a combo box gives
    // its index for ByIndex fields or its text otherwise, and any other editor gives its user
    // property.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        const QString field = Field(index);
        QVariant value;
        if (auto *box = qobject_cast<QComboBox *>(editor))
            value = ByIndex.contains(field) ? QVariant(box->currentIndex()) : QVariant(box->currentText());
        else
            value = editor->property(editor->metaObject()->userProperty().name());
        // In browse state the edited row is made the current record and put in edit; if Edit fails
        // the value is dropped without a message.
        if (table_->State() == TDataSetState::Browse) {
            table_->SetRecNo(index.row());
            if (!table_->Edit())
                return;
        }
        // When the field refuses the value the operator is asked: Yes cancels every change of the
        // record, No leaves it in edit state with the rejected value not stored; either way
        // nothing is posted.
        if (!table_->SetValue(field, value)) {
            const QString error = table_->LastError();
            if (MessageDlg(QCoreApplication::translate("TFormOrderText", "Error:") + QLatin1Char(' ') + error +
                               QLatin1Char('\n') + QCoreApplication::translate("TFormOrderText", "Cancel changes?"),
                           TPromptIcon::Error, {mrYes, mrNo}) == mrYes)
                table_->Cancel();
            return;
        }
        // The post's result is not used here; PostPending asks about its own failures and updates
        // the buttons.
        post_(*table_);
    }

private:
    // The view is owned by the window, not by the delegate.
    TMemTable *table_;
    std::function<bool(TMemTable &)> post_;
};

} // namespace

// The order of steps matters: the views must exist before Build binds grids to them, and ApplySort
// and MachineChanged act only while orders_ is in browse state; ApplyVisibility comes last, after
// every button exists. The working folder is saved so the destructor can restore it.
TFormOrderText::TFormOrderText(QObject *owner) : TForm(owner)
{
    SetName(QStringLiteral("FormOrderText"));
    gInstance = this;
    startFolder_ = QDir::currentPath();
    // ChooseMachineFolder calls the dialog through this member; the default ignores the folder
    // argument, as the suggested file path already holds it.
    saveDialog_ = [](const QString &file, const QString &folder, const QString &filter) {
        Q_UNUSED(folder);
        return QFileDialog::getSaveFileName(nullptr, QString(), file, filter);
    };
    OpenViews();
    Build();
    ApplySort();
    MachineChanged();
    ApplyVisibility();
}

TFormOrderText::~TFormOrderText()
{
    // Stopped first so the timer cannot start a Sum while the grids and views are being torn down.
    if (sumTimer_)
        sumTimer_->stop();
    // The grids keep their columns while the views still have data, with the widths of the
    // material columns as they are when shown.
    for (TDBGridIni *g : {gridOrderNr_, gridOrder_, gridOrder2_, gridRolls_, gridOrderRoll_, gridMachine_}) {
        if (!g)
            continue;
        for (int c = 0; c < g->ColumnCount(); ++c)
            g->View()->setColumnHidden(c, false);
        g->Ini()->FinalSave();
    }
    // The detail views (lines, customer) are closed before orders_, which they follow.
    for (TMemTable *t : {lines_, customer_, orders_})
        if (t)
            t->Close();
    // Back to the folder that was current when the window was made, whatever the dialogs or
    // ShowOrders left.
    QDir::setCurrent(startFolder_);
    DestroyComponents();
}

// May return nullptr, before any window is made or after it is destroyed.
TFormOrderText *TFormOrderText::Instance() { return gInstance; }

// Matches the name without regard to case against the seven master tables this window uses and
// returns MasterTable of the listed spelling; any other name gives nullptr, even one MasterTable
// would know.
TMemTable *TFormOrderText::Master(const QString &name) const
{
    static const QStringList mine = {"QueryAllOrderNr", "QueryAllOrderln",   "QueryAllCustomer", "QueryAllRolls",
                                     "QueryAllOrderRoll", "QueryAllMachine", "QueryOrdMat"};
    for (const QString &m : mine)
        if (m.compare(name, Qt::CaseInsensitive) == 0)
            return MasterTable(m);
    return nullptr;
}

// ---- Views

void TFormOrderText::OpenViews()
{
    // The shared master tables; the DTime loop and the clones below use them without a null test.
    allOrderNr_ = MasterTable(QStringLiteral("QueryAllOrderNr"));
    allOrderln_ = MasterTable(QStringLiteral("QueryAllOrderln"));
    allCustomer_ = MasterTable(QStringLiteral("QueryAllCustomer"));
    allRolls_ = MasterTable(QStringLiteral("QueryAllRolls"));
    allOrderRoll_ = MasterTable(QStringLiteral("QueryAllOrderRoll"));
    allMachine_ = MasterTable(QStringLiteral("QueryAllMachine"));
    ordMat_ = MasterTable(QStringLiteral("QueryOrdMat"));
    // Older files lack the time stamp field.
    for (TMemTable *t : {allOrderNr_, allOrderln_, allRolls_}) {
        QString err;
        // A missing DTime column is added to the master; a failure is only logged under
        // ReadOrderError, and construction goes on.
        if (t->FieldIndex(QStringLiteral("DTime")) < 0 && !AddColumn(*t, QStringLiteral("DTime"), 0, 18, TFieldType::String, &err))
            AddError(ReadOrderError(), QStringLiteral("%1: DTime: %2").arg(t->FileName(), err));
    }
    // Each view is its own TMemTable owned by the window, cloned from its master with CloneCursor,
    // so filters and sorts on a view leave the master and the other views alone.
    const auto clone = [this](const char *name, TMemTable *master) {
        auto *t = new TMemTable(this);
        t->SetName(QLatin1String(name));
        t->CloneCursor(master, true);
        return t;
    };
    orders_ = clone("QueryOrderNrUse", allOrderNr_);
    // Shows the customer's Name (30 characters) for the order's CustomerNr, looked up in
    // allCustomer_ by its CustomerNr.
    orders_->AddLookupField(TFieldDef::Str(QStringLiteral("Customer"), 30), QStringLiteral("CustomerNr"), allCustomer_,
                            QStringLiteral("CustomerNr"), QStringLiteral("Name"));
    lines_ = clone("QueryNrOrderln", allOrderln_);
    // Lines come in order number, then sheet number order.
    lines_->SetIndexFieldNames(QStringLiteral("OrderNr;Nr"));
    // These three are calculated, 10 characters wide, by CalcLine from the order and ordMat_, not
    // stored in the line records.
    for (const char *f : {"Material", "Color", "RollNr"})
        lines_->AddCalcField(TFieldDef::Str(QLatin1String(f), 10));
    lines_->SetOnCalcFields([this](const TRowRef &row, QVector<QVariant> &calc) { CalcLine(row, calc); });
    // Len is shown eight wide with one decimal.
    lines_->SetFieldDisplay(QStringLiteral("Len"), QStringLiteral("Len"), 8, QStringLiteral("0.0"));
    // Master–detail links: lines_ shows only the current order's lines and customer_ only its
    // customer, which RefreshSheet and EnsureCustomer rely on.
    lines_->SetMasterSource(orders_, QStringLiteral("OrderNr"), QStringLiteral("OrderNr"));
    customer_ = clone("QueryCustomer", allCustomer_);
    customer_->SetMasterSource(orders_, QStringLiteral("CustomerNr"), QStringLiteral("CustomerNr"));
    machine_ = clone("QueryMachine", allMachine_);
    rolls_ = clone("QueryRolls", allRolls_);
    orderRoll_ = clone("QueryOrderRoll", allOrderRoll_);

    // What is posted is saved at once.
    const auto saveOn = [this](TMemTable *view, TMemTable *master) {
        // The master is held by QPointer, so a master destroyed before the view posts arrives as
        // null, which SaveMaster skips.
        connect(view, &TMemTable::AfterPost, this, [master = QPointer<TMemTable>(master)] { SaveMaster(master); });
    };
    saveOn(orders_, allOrderNr_);
    saveOn(lines_, allOrderln_);
    saveOn(customer_, allCustomer_);
    saveOn(machine_, allMachine_);
    saveOn(rolls_, allRolls_);
    saveOn(orderRoll_, allOrderRoll_);
    // Clearing the last summed order makes the timer re-sum the same order after any line post.
    connect(lines_, &TMemTable::AfterPost, this, [this] { lastSummed_.clear(); });
    connect(orders_, &TMemTable::AfterScroll, this, &TFormOrderText::OrderChanged);
    connect(orders_, &TMemTable::DataChanged, this, [this] { RefreshSheet(); });
    connect(machine_, &TMemTable::AfterScroll, this, &TFormOrderText::MachineChanged);
    // Both state handlers test pages_ because OpenViews runs before Build; a state change then
    // would reach ApplyVisibility before the buttons and grids it uses exist.
    connect(orders_, &TMemTable::StateChanged, this, [this] {
        if (pages_)
            ApplyVisibility();
    });
    connect(lines_, &TMemTable::StateChanged, this, [this] {
        if (pages_)
            ApplyVisibility();
    });
}

// Each line first takes the order's Material, Color and RollNr. Only when the order's S field
// marks per-line material is the ordMat_ row for (OrderNr, Nr) read, and each of its non-blank
// values replaces the order's: order M1/C1 with an ordMat_ row of blank Material and Color C2
// shows M1/C2. The values come from orders_' current record, which is the lines' order through the
// master link.
void TFormOrderText::CalcLine(const TRowRef &row, QVector<QVariant> &calc) const
{
    calc.resize(3);
    calc[0] = orders_->Value(QStringLiteral("Material"));
    calc[1] = orders_->Value(QStringLiteral("Color"));
    calc[2] = orders_->Value(QStringLiteral("RollNr"));
    if (!SingleLineMaterial(orders_->Text(QStringLiteral("S"))))
        return;
    if (!ordMat_)
        return;
    bool indexed = false;
    const QVariantList key{row.Value(QStringLiteral("OrderNr")), row.Value(QStringLiteral("Nr"))};
    // FindKey gives the record directly when it can; without a record each field is fetched by
    // Lookup on the same key.
    TRecordPtr r = ordMat_->FindKey(QStringLiteral("OrderNr;Nr"), key, &indexed);
    const char *fields[] = {"Material", "Color", "RollNr"};
    for (int i = 0; i < 3; ++i) {
        const QVariant v = r ? r->Values.value(ordMat_->FieldIndex(QLatin1String(fields[i])))
                             : ordMat_->Lookup(QStringLiteral("OrderNr;Nr"), key, QLatin1String(fields[i]));
        if (!ValueToText(v).trimmed().isEmpty())
            calc[i] = v;
    }
}

// ---- Building

TButton *TFormOrderText::MakeButton(TControl *parent, const char *name, const QString &caption, const QString &hint,
                                    std::function<void()> action)
{
    // The button is owned by the window and registered under its name in buttons_, where
    // ApplyVisibility and the Ctrl+E shortcut find it; a later button of the same name replaces
    // the entry.
    auto *b = new TButton(this);
    b->SetName(QLatin1String(name));
    b->SetParentControl(parent);
    b->SetCaption(caption);
    b->SetHint(hint);
    // A default size of 130 × 44; most callers set their own bounds afterwards.
    b->SetBounds(0, 0, 130, 44);
    // The sender is ignored; the action is copied into the connection.
    connect(b, &TControl::OnClick, this, [action](QObject *) { action(); });
    buttons_.insert(QLatin1String(name), b);
    return b;
}

// The widget argument is ignored. Every grid gets the same pick lists; they only take effect where
// the grid has such a column.
TDBGridIni *TFormOrderText::MakeGrid(const char *name, QWidget *, TControl *parent, TMemTable *table,
                                     const QStringList &columns)
{
    auto *g = new TDBGridIni(this);
    g->SetName(QLatin1String(name));
    g->SetParentControl(parent);
    g->SetAlign(alClient);
    // Rows 40 pixels high.
    g->View()->verticalHeader()->setDefaultSectionSize(40);
    // The view's own sorting is off; header clicks go to TitleClick, RollTitleClick or
    // OrderRollTitleClick, which sort the table itself.
    g->View()->setSortingEnabled(false);
    BindGrid(g, table, columns);
    // The delegate is owned by the grid and posts every cell change through PostPending.
    auto *cells = new TOrderCellDelegate(table, [this](TMemTable &t) { return PostPending(t); }, g);
    cells->Picks.insert(QStringLiteral("ToCoG"), {QStringLiteral("0"), QStringLiteral("1")});
    cells->Picks.insert(QStringLiteral("SortOrder"), {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    // Prod is stored as a number; ByIndex below maps 0 to 3 onto these four texts.
    cells->Picks.insert(QStringLiteral("Prod"), {QString(), tr("Posted"), tr("Read in"), tr("Done")});
    cells->ByIndex << QStringLiteral("Prod");
    if (table == lines_) {
        cells->ReadOnly << QStringLiteral("UserNic");
        // Done is editable inline only while DoneEditable is true, checked anew for each editor.
        cells->IsReadOnly = [this](const QString &field) {
            return field.compare(QLatin1String("Done"), Qt::CaseInsensitive) == 0 && !DoneEditable();
        };
    }
    // The order–roll pairs' key fields are never edited inline.
    if (table == orderRoll_)
        cells->ReadOnly << QStringLiteral("OrderNr") << QStringLiteral("RollNr");
    g->View()->setItemDelegate(cells);
    // Pointing opens the field's own editor; a cell editor opens by keyboard only.
    g->View()->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // A double click opens EditField for the column's field, which decides by field and by the
    // "Edit by pointing" option what is asked.
    connect(g->View(), &QAbstractItemView::doubleClicked, this, [this, g, table](const QModelIndex &index) {
        EditField(table, g->ColumnField(index.column()));
    });
    return g;
}

void TFormOrderText::Build()
{
    // ShowOrders later appends the user to this caption.
    SetCaption(tr("Orders - "));
    SetPosition(poScreenCenter);
    // The base size; the first ShowOrders enlarges it to fit the screen.
    SetBounds(0, 0, 800, 600);

    auto *bottom = new TPanel(this);
    bottom->SetName(QStringLiteral("PanelBottom"));
    bottom->SetParentControl(this);
    bottom->SetCaption(QString());
    bottom->SetBounds(0, 544, 800, 56);
    bottom->SetAlign(alBottom);
    // OK posts the pending order (which also makes sure its customer exists and re-sorts), lines
    // and customer, then saves lines and customers even when nothing was pending. The posts'
    // results are not checked; the window closes with mrOk either way, a failed post having been
    // asked about in PostOrAsk.
    TButton *ok = MakeButton(bottom, "ButtonOK", tr("O&K"), QString(), [this] {
        PostPending(*orders_);
        PostPending(*lines_);
        PostPending(*customer_);
        SaveMaster(allOrderln_);
        SaveMaster(allCustomer_);
        SetModalResult(mrOk);
    });
    ok->SetBounds(8, 6, 150, 44);
    // Cancel also posts pending order and line edits instead of discarding them; only the modal
    // result differs, and ShowOrders reads mrCancel as no choice.
    TButton *cancel = MakeButton(bottom, "ButtonCancel", tr("&Cancel"), QString(), [this] {
        PostPending(*orders_);
        PostPending(*lines_);
        SetModalResult(mrCancel);
    });
    cancel->SetCancel(true);
    cancel->SetBounds(166, 6, 150, 44);
    labelSum_ = new TLabel(this);
    labelSum_->SetName(QStringLiteral("LabelSum"));
    labelSum_->SetParentControl(bottom);
    labelSum_->SetBounds(324, 6, 310, 44);
    labelSum_->SetLayout(TLabel::tlCenter);
    // Shown only with "Manual sum"; otherwise the timer sums.
    TButton *sum = MakeButton(bottom, "ButtonSum", tr("&Sum"), QString(), [this] { Sum(); });
    sum->SetBounds(640, 6, 150, 44);

    pages_ = new TPageControl(this);
    pages_->SetName(QStringLiteral("PageControl"));
    pages_->SetParentControl(this);
    pages_->SetAlign(alClient);
    pages_->SetTabHeight(40);
    const auto page = [this](const char *name, const QString &caption) {
        auto *p = new TTabSheet(this);
        p->SetName(QLatin1String(name));
        p->SetParentControl(pages_);
        p->SetCaption(caption);
        return p;
    };
    tabOrders_ = page("TabSheetOrders", tr("Orders"));
    tabSheet_ = page("TabSheetOrderSheet", tr("Order sheet"));
    tabRolls_ = page("TabSheetRolls", tr("Rolls"));
    tabOptions_ = page("TabSheetOptions", tr("Options"));
    // Opening the Rolls tab re-applies its filters for the current order; opening the sheet
    // refills its labels.
    connect(tabRolls_, &TTabSheet::OnShow, this, [this](QObject *) { RefreshRollLists(); });
    connect(tabSheet_, &TTabSheet::OnShow, this, [this](QObject *) { RefreshSheet(); });
    BuildOptionsTab();
    BuildOrdersTab();
    BuildSheetTab();
    BuildRollsTab();

    // Every second, unless sums are manual, the current order is summed when it is not the order
    // summed last: moving to another order updates the sum label within a second, and a line post
    // clears lastSummed_ so the same order is summed again. Only ApplyVisibility starts the timer.
    sumTimer_ = new QTimer(this);
    sumTimer_->setInterval(1000);
    connect(sumTimer_, &QTimer::timeout, this, [this] {
        if (!Option(QStringLiteral("CBManualSum")) && orders_->Text(QStringLiteral("OrderNr")) != lastSummed_)
            Sum();
    });
}

void TFormOrderText::BuildOptionsTab()
{
    // Captions and hints are marked with QT_TR_NOOP and translated where the boxes are made.
    struct TBox
    {
        const char *Name;
        const char *Caption;
        const char *Hint;
    };
    static const TBox boxes[] = {
        {"CBManualSum", QT_TR_NOOP("Manual sum"), ""},
        {"CBStartOrderSheet", QT_TR_NOOP("Start order sheet"), ""},
        {"CBEditMachine", QT_TR_NOOP("Edit machine"), ""},
        {"CBShowImport", QT_TR_NOOP("Show import"), ""},
        {"CheckBoxEdit", QT_TR_NOOP("Edit by pointing"), ""},
        {"CBShowExport", QT_TR_NOOP("Show export"), ""},
        {"CBExportReady", QT_TR_NOOP("Show Export Ready"), ""},
        {"CBImportReady", QT_TR_NOOP("Show Import Ready"), ""},
        {"CBExportAll", QT_TR_NOOP("Show Export All"), ""},
        {"CBAutoExportReady", QT_TR_NOOP("Do export ready"), QT_TR_NOOP("Export ready orders to .rdy files")},
        {"CBAllowMachineChange", QT_TR_NOOP("Allow mach.change"), QT_TR_NOOP("Allow to choose with other machine")},
        {"CBNewRollByForm", QT_TR_NOOP("New roll by form"), QT_TR_NOOP("Use form when adding new rolls")},
        {"CBCountToDBase", QT_TR_NOOP("Count m to DB"), QT_TR_NOOP("Count total_m to database")},
        {"CBPrintOrder", QT_TR_NOOP("Print order"), ""},
        {"CBPrintLabel", QT_TR_NOOP("Print label"), ""},
        {"CBImportByGetNextOrder", QT_TR_NOOP("Import by Get Next Order"), QT_TR_NOOP("Import by calling Get Next Order")},
        {"CBAllowChangeDone", QT_TR_NOOP("Allow change done"), ""},
    };
    int row = 0;
    // The boxes stand in columns of ten, 320 pixels apart: box 12 goes to x = 8 + 320 = 328, y = 6
    // + 2 × 44 = 94.
    for (const TBox &b : boxes) {
        auto *box = new TCheckBoxIni(this);
        box->SetName(QLatin1String(b.Name));
        box->SetParentControl(tabOptions_);
        box->SetCaption(tr(b.Caption));
        box->SetHint(tr(b.Hint));
        box->SetBounds(8 + (row / 10) * 320, 6 + (row % 10) * 44, 310, 40);
        // Only this box has a third, grey state; DoneEditable counts grey as on, while Option
        // counts only a checked box.
        if (QLatin1String(b.Name) == QLatin1String("CBAllowChangeDone"))
            box->SetAllowGrayed(true);
        // Each box loads its stored state from the window's section under its own name.
        box->Ini()->SetIniSection(QLatin1String(kSection));
        box->Ini()->SetSaveName(QLatin1String(b.Name));
        box->Ini()->Load();
        options_.insert(QLatin1String(b.Name), box);
        // Any click on an option re-applies button visibility and the sum timer.
        connect(box, &TControl::OnClick, this, [this](QObject *) { ApplyVisibility(); });
        ++row;
    }
    // Continues the same grid of places after the 17 boxes, so the first parameter takes place 17:
    // x = 328, y = 6 + 7 × 44 = 314.
    const auto param = [&](const char *name, const QString &caption, const QString &hint, double value, double max) {
        auto *p = new TqParam(this);
        p->SetName(QLatin1String(name));
        p->SetParentControl(tabOptions_);
        p->SetCaption(caption);
        p->SetHint(hint);
        p->SetLabelWidth(200);
        p->SetBounds(8 + (row / 10) * 320, 6 + (row % 10) * 44, 310, 40);
        p->SetMinValue(0);
        p->SetMaxValue(max);
        p->SetDesim(0);
        // Load runs after ShowValue, so a stored value read by Load takes the place of the default
        // given here.
        p->ShowValue(value);
        p->Ini()->SetIniSection(QLatin1String(kSection));
        p->Ini()->SetSaveName(QLatin1String(name));
        p->Ini()->Load();
        params_.insert(QLatin1String(name), p);
        ++row;
    };
    // Normal delivery days (default 14), used by NewOrder for the delivery date; the order number
    // width (default 6) is used by every numbering step.
    param("ParamNormalDelivery", tr("Normal delivery time"), QString(), 14, 100000);
    param("ParamOrderNrWidth", tr("Order number width"), tr("How many characters is in order number"), 6, 20);
    // Place 19, below the two parameters. The highest order number handed out; it saves every
    // change, and NewOrder and FindOrAddOrder write it.
    editMaxOrderNr_ = new TEditPanel(this);
    editMaxOrderNr_->SetName(QStringLiteral("EditPanelMaxOrderNr"));
    editMaxOrderNr_->SetParentControl(tabOptions_);
    editMaxOrderNr_->SetCaption(tr("Current max OrderNr"));
    editMaxOrderNr_->SetLabelWidth(200);
    editMaxOrderNr_->SetBounds(8 + (row / 10) * 320, 6 + (row % 10) * 44, 310, 40);
    editMaxOrderNr_->Ini()->SetIniSection(QLatin1String(kSection));
    editMaxOrderNr_->Ini()->SetSaveName(QStringLiteral("EditPanelMaxOrderNr"));
    editMaxOrderNr_->Ini()->SetAutoSave(true);
    editMaxOrderNr_->Ini()->Load();
}

void TFormOrderText::BuildOrdersTab()
{
    auto *top = new TPanel(this);
    top->SetName(QStringLiteral("PanelOrdersTop"));
    top->SetParentControl(tabOrders_);
    top->SetCaption(QString());
    top->SetAlign(alTop);
    struct TB
    {
        const char *Name;
        QString Caption, Hint;
        std::function<void()> Action;
    };
    // Both rows go into ordersTopButtons_ in this order, and ApplyVisibility lays the visible ones
    // out six to a row.
    const QList<TB> row1 = {
        {"ButtonNewOrder", tr("N&ew order"), QString(), [this] { NewOrder(); }},
        {"ButtonCancelOrder", tr("Cancel order"), QString(), [this] { CancelOrder(); }},
        {"ButtonDeleteOrder", tr("&Delete order"), QString(),
         [this] {
             // Deletes only after a Yes; DeleteOrder then does its own checks.
             if (MessageDlg(tr("Delete order %1?").arg(orders_->Text(QStringLiteral("OrderNr"))), TPromptIcon::Question,
                            {mrYes, mrNo}) == mrYes)
                 DeleteOrder();
         }},
        {"ButtonAddSheet", tr("&Add sheet"), QString(), [this] { AddSheet(); }},
        {"ButtonDeleteSheet", tr("Delete sheet"), QString(),
         [this] {
             // Asks only when a line is current.
             if (lines_->CurrentRecord() &&
                 MessageDlg(tr("Delete sheet %1?").arg(lines_->Text(QStringLiteral("Nr"))), TPromptIcon::Question,
                            {mrYes, mrNo}) == mrYes)
                 DeleteSheet();
         }},
        {"ButtonFindOrder", tr("Order nr"), tr("Order nr to find or add"), [this] { FindOrAddOrder(); }},
        {"ButtonPrintOrder", tr("Print order"), QString(),
         [this] {
             // Printing runs only through the hook, when one is set, with the order number and the
             // kind "ORDER" or "LABEL".
             if (hooks_.Print)
                 hooks_.Print(orders_->Text(QStringLiteral("OrderNr")), QStringLiteral("ORDER"));
         }},
        {"ButtonPrintLabel", tr("Print label"), QString(),
         [this] {
             if (hooks_.Print)
                 hooks_.Print(orders_->Text(QStringLiteral("OrderNr")), QStringLiteral("LABEL"));
         }},
    };
    const QList<TB> row2 = {
        {"ButtonImport", tr("&Import"), QString(), [this] { ImportClick(); }},
        {"ButtonExport", tr("E&xport"), tr("Export current order to the disk"), [this] { ExportClick(); }},
        {"ButtonCheckState", tr("Check state"), tr("Check the state in production for orders"),
         [this] { CheckStateClick(); }},
        {"ButtonImportReady", tr("&Import ready"), tr("Import ready made orders form disk"),
         [this] { ImportReadyClick(); }},
        {"ButtonExportAll", tr("E&xport all"), tr("Export all orders to the disk"), [this] { ExportAllClick(); }},
        {"ButtonExportReady", tr("E&xport ready"), QString(), [this] { ExportReadyOrders(); }},
    };
    for (const QList<TB> *list : {&row1, &row2})
        for (const TB &b : *list)
            ordersTopButtons_ << MakeButton(top, b.Name, b.Caption, b.Hint, b.Action);
    // Kept so ApplyVisibility can size the panel to the rows of buttons shown.
    ordersTop_ = top;
    // Ctrl+E exports the current order while "E&xport" is enabled, as the button does.
    auto *exportKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    // Active while the window is the active window, whichever of its widgets has focus.
    exportKey->setContext(Qt::WindowShortcut);
    connect(exportKey, &QShortcut::activated, this, [this] {
        // The test is on Enabled, not on visibility: with only "Show Export All" checked the
        // button is hidden but enabled, and Ctrl+E still exports.
        if (TButton *b = buttons_.value(QStringLiteral("ButtonExport")); b && b->Enabled())
            ExportClick();
    });

    auto *left = new TPanel(this);
    left->SetName(QStringLiteral("PanelMachine"));
    left->SetParentControl(tabOrders_);
    left->SetCaption(QString());
    left->SetBounds(0, 104, 300, 400);
    left->SetAlign(alLeft);
    auto *sortBar = new TPanel(this);
    sortBar->SetName(QStringLiteral("PanelSortBar"));
    sortBar->SetParentControl(left);
    sortBar->SetCaption(QString());
    sortBar->SetBounds(0, 0, 300, 134);
    sortBar->SetAlign(alTop);
    const auto sortCaption = [this, sortBar](const char *name, const QString &text, int top) {
        auto *l = new TLabel(this);
        l->SetName(QLatin1String(name));
        l->SetParentControl(sortBar);
        l->SetCaption(text);
        l->SetBounds(6, top, 188, 20);
    };
    sortCaption("LabelSortList", tr("Sort list"), 2);
    sortCaption("LabelLastTitle", tr("Last clicked title"), 68);
    // Holds the saved sort list, written by SortAdd and SortRemove and read by ApplySort; it saves
    // each change itself.
    panelSortOrder_ = new TSavePanel(this);
    panelSortOrder_->SetName(QStringLiteral("PanelSortOrder"));
    panelSortOrder_->SetParentControl(sortBar);
    panelSortOrder_->SetAlign(alNone);
    panelSortOrder_->SetBounds(4, 22, 190, 42);
    panelSortOrder_->SetCaption(QString());
    panelSortOrder_->Ini()->SetIniSection(QLatin1String(kSection));
    panelSortOrder_->Ini()->SetSaveName(QStringLiteral("PanelSortOrder"));
    panelSortOrder_->Ini()->SetAutoSave(true);
    panelSortOrder_->Ini()->Load();
    // Holds the title last clicked in the order grid, as TitleClick records it.
    labelLastOrder_ = new TSavePanel(this);
    labelLastOrder_->SetName(QStringLiteral("LabelLastOrder"));
    labelLastOrder_->SetParentControl(sortBar);
    labelLastOrder_->SetAlign(alNone);
    labelLastOrder_->SetBounds(4, 88, 190, 42);
    labelLastOrder_->SetCaption(QString());
    labelLastOrder_->Ini()->SetIniSection(QLatin1String(kSection));
    labelLastOrder_->Ini()->SetSaveName(QStringLiteral("LabelLastOrder"));
    labelLastOrder_->Ini()->SetAutoSave(true);
    labelLastOrder_->Ini()->Load();
    MakeButton(sortBar, "ButtonSortAdd", QStringLiteral("+"), tr("Add field to sort list"), [this] { SortAdd(); })
        ->SetBounds(198, 22, 96, 42);
    MakeButton(sortBar, "ButtonSortRemove", QStringLiteral("-"), tr("Remove last  field from sort list"),
               [this] { SortRemove(); })
        ->SetBounds(198, 88, 96, 42);
    // Shows the selected machine's export folder, which MachineChanged fills; a double click on
    // its edit opens ChooseMachineFolder.
    editMachineDir_ = new TEditPanel(this);
    editMachineDir_->SetName(QStringLiteral("EditMachineDir"));
    editMachineDir_->SetParentControl(left);
    editMachineDir_->SetCaption(tr("Directory for machine export"));
    editMachineDir_->SetHint(tr("The directory for machines export/import"));
    editMachineDir_->SetLAlign(alTop);
    editMachineDir_->SetLabelHeight(20);
    editMachineDir_->SetBounds(0, 134, 300, 64);
    editMachineDir_->SetAlign(alTop);
    editMachineDir_->Ini()->SetIniName(QStringLiteral("-"));
    connect(editMachineDir_->Edit(), &TControl::OnDblClick, this, [this](QObject *) { ChooseMachineFolder(); });
    // Shows the material and colour of the current line or order, as OrderChanged and EditField
    // give it.
    labelMaterial_ = new TMatLabel(this);
    labelMaterial_->SetName(QStringLiteral("LabelMaterial"));
    labelMaterial_->SetParentControl(left);
    labelMaterial_->SetBounds(0, 140, 300, 44);
    labelMaterial_->SetAlign(alBottom);
    // Whether this grid edits inline is set by the "Edit machine" option in ApplyVisibility.
    gridMachine_ = MakeGrid("DBGridMachine", nullptr, left, machine_, {"MachineNr", "Name", "Width", "BWidth"});

    auto *right = new TPanel(this);
    right->SetName(QStringLiteral("PanelOrderLists"));
    right->SetParentControl(tabOrders_);
    right->SetCaption(QString());
    right->SetAlign(alClient);
    auto *lineHolder = new TPanel(this);
    lineHolder->SetName(QStringLiteral("PanelLines"));
    lineHolder->SetParentControl(right);
    lineHolder->SetCaption(QString());
    lineHolder->SetBounds(0, 300, 700, 220);
    lineHolder->SetAlign(alBottom);
    gridOrder_ = MakeGrid("DBGridOrder", nullptr, lineHolder, lines_, kLineColumns);
    gridOrderNr_ = MakeGrid("DBGridOrderNr", nullptr, right, orders_, kOrderColumns);
    // Header clicks record the clicked field for sorting instead of sorting the view.
    connect(gridOrderNr_->Header(), &QHeaderView::sectionClicked, this,
            [this](int column) { TitleClick(gridOrderNr_->ColumnField(column)); });
    // Pressing in the line grid first posts a pending order edit, so lines are entered against a
    // posted order.
    connect(gridOrder_->View(), &QAbstractItemView::pressed, this, [this] { PostPending(*orders_); });

    // Coloured material cells; lines made in full are grey.
    const auto paint = [](TMemTable *t, bool lines) {
        return [t, lines](int row, const QString &field, QColor *back, QColor *text) {
            if (lines) {
                const double qty = t->ValueAt(row, t->FieldIndex(QStringLiteral("Qty"))).toDouble();
                const double done = t->ValueAt(row, t->FieldIndex(QStringLiteral("Done"))).toDouble();
                if (done >= qty && !(field == QLatin1String("Material") || field == QLatin1String("Color") ||
                                     field == QLatin1String("RollNr"))) {
                    *back = QColor(Qt::white);
                    *text = QColor(Qt::gray);
                    return true;
                }
            }
            if (field != QLatin1String("Material") && field != QLatin1String("Color") && field != QLatin1String("RollNr"))
                return false;
            TColor b = clWhite, f = clBlack;
            if (!ColorOf(ValueToText(t->ValueAt(row, t->FieldIndex(QStringLiteral("Color")))), &b, &f))
                return false;
            *back = ColorToQColor(b);
            *text = ColorToQColor(f);
            return true;
        };
    };
    // Only a TTableModel takes the callback; any other model keeps its colours.
    if (auto *m = qobject_cast<TTableModel *>(gridOrderNr_->Model()))
        m->SetCellColors(paint(orders_, false));
    if (auto *m = qobject_cast<TTableModel *>(gridOrder_->Model()))
        m->SetCellColors(paint(lines_, true));
}

void TFormOrderText::BuildSheetTab()
{
    // Key names an order field or, when orders_ has no such field, a customer field, as
    // RefreshSheet reads them; Field is the order field a click edits.
    struct TField
    {
        const char *Key;
        QString Caption;
        const char *Field; // order field a click edits, empty for none
    };
    const QList<TField> fields = {
        {"OrderNr", tr("Order nr"), "OrderNr"},
        {"OrderDate", tr("Order date"), "OrderDate"},
        {"DeliveryDate", tr("Delivery date"), "DeliveryDate"},
        {"RollNr", tr("Roll Nr:"), ""},
        {"CustomerNr", tr("Customer nr"), "CustomerNr"},
        {"MachineNr", tr("Machine nr"), "MachineNr"},
        {"ToCoG", tr("To Center of gravity"), "ToCoG"},
        {"SortOrder", tr("Sort to bottom:"), "SortOrder"},
        {"RearCut", tr("Rear Cut"), "RearCut"},
        {"Instruction", tr("Instruction"), ""},
        {"Name", tr("Customer"), ""},
        {"Street", tr("Street"), ""},
        {"Zip", tr("Zip"), ""},
        {"City", tr("City"), ""},
        {"Phone1", tr("Phone"), ""},
        {"Phone2", tr("Phone"), ""},
        {"UserNic", tr("User"), ""},
        {"Prod", tr("State"), "Prod"},
    };
    // Six rows of 44 plus room for the sums label at y = 270.
    auto *form = new TPanel(this);
    form->SetName(QStringLiteral("PanelSheet"));
    form->SetParentControl(tabSheet_);
    form->SetCaption(QString());
    form->SetBounds(0, 0, 800, 6 * 44 + 50);
    form->SetAlign(alTop);
    int i = 0;
    for (const TField &f : fields) {
        // Six items to a column, 264 pixels apart: item 7 (SortOrder) goes to x = 268, y = 48.
        const int x = 4 + (i / 6) * 264, y = 4 + (i % 6) * 44;
        auto *caption = new TLabel(this);
        caption->SetName(QStringLiteral("LabelCaption") + QLatin1String(f.Key));
        caption->SetParentControl(form);
        caption->SetCaption(f.Caption);
        caption->SetAutoSize(false);
        caption->SetBounds(x, y, 110, 40);
        caption->SetLayout(TLabel::tlCenter);
        auto *value = new TLabel(this);
        value->SetName(QStringLiteral("LabelValue") + QLatin1String(f.Key));
        value->SetParentControl(form);
        value->SetAutoSize(false);
        value->SetBounds(x + 112, y, 148, 40);
        value->SetLayout(TLabel::tlCenter);
        sheetValues_.insert(QLatin1String(f.Key), value);
        const QString field = QLatin1String(f.Field);
        const QString key = QLatin1String(f.Key);
        // Caption and value answer the same click: RollNr opens the Rolls tab, OrderNr finds or
        // adds an order, other keys with a field edit it, and the rest do nothing.
        for (TLabel *l : {caption, value})
            connect(l, &TControl::OnClick, this, [this, field, key](QObject *) {
                if (key == QLatin1String("RollNr")) {
                    pages_->SetActivePage(tabRolls_);
                    return;
                }
                if (key == QLatin1String("OrderNr")) {
                    FindOrAddOrder();
                    return;
                }
                if (!field.isEmpty())
                    EditField(orders_, field);
            });
        ++i;
    }
    // Filled by Sum with the net and gross area.
    labelSheetSums_ = new TLabel(this);
    labelSheetSums_->SetName(QStringLiteral("LabelSheetSums"));
    labelSheetSums_->SetParentControl(form);
    labelSheetSums_->SetBounds(4, 6 * 44 + 6, 600, 40);
    // The same lines_ view as the Orders tab, with fewer columns.
    gridOrder2_ = MakeGrid("DBGridOrder2", nullptr, tabSheet_, lines_, kSheetLineColumns);
    connect(gridOrder2_->View(), &QAbstractItemView::pressed, this, [this] { PostPending(*orders_); });
}

void TFormOrderText::BuildRollsTab()
{
    auto *top = new TPanel(this);
    top->SetName(QStringLiteral("PanelRollsTop"));
    top->SetParentControl(tabRolls_);
    top->SetCaption(QString());
    top->SetBounds(0, 0, 800, 104);
    top->SetAlign(alTop);
    // Each toggle gets its own group number (x + 10, so 14 and 168) and may be released; the
    // action receives the button's Down state after the click.
    const auto toggle = [this, top](const char *name, const QString &caption, const QString &hint, int x,
                                    std::function<void(bool)> action) {
        auto *b = new TSpeedButton(this);
        b->SetName(QLatin1String(name));
        b->SetParentControl(top);
        b->SetCaption(caption);
        b->SetHint(hint);
        b->SetGroupIndex(x + 10);
        b->SetAllowAllUp(true);
        b->SetBounds(x, 4, 150, 44);
        connect(b, &TControl::OnClick, this, [b, action](QObject *) { action(b->Down()); });
        return b;
    };
    buttonAllRolls_ = toggle("ButtonShowAllRolls", tr("Show &all rolls"), tr("Show every roll in roll-list"), 4,
                             [this](bool on) { ShowAllRolls(on); });
    buttonAllOrders_ = toggle("ButtonShowAllOrders", tr("Show all &orders"), tr("Show all Order/Roll-pairs"), 158,
                              [this](bool on) { ShowAllOrders(on); });
    struct TB
    {
        const char *Name;
        QString Caption, Hint;
        std::function<void()> Action;
    };
    const QList<TB> row = {
        {"ButtonPreviousOrder", tr("&Previous order"), QString(),
         [this] {
             orders_->Prior();
             RefreshRollLists();
         }},
        {"ButtonNextOrder", tr("&Next order"), QString(),
         [this] {
             orders_->Next();
             RefreshRollLists();
         }},
        {"ButtonInsertRolls", tr("&Insert rolls"), tr("Insert selected rolls to current order"), [this] { InsertRolls(); }},
        {"ButtonRemoveRoll", tr("&Remove roll"), tr("Remove roll from this order"), [this] { RemoveRoll(); }},
        {"ButtonNewRoll", tr("N&ew roll"), tr("Insert a new roll to roll-list"), [this] { NewRoll(); }},
        {"ButtonSelectAllRolls", tr("S&elect all rolls"),
         tr("Select all rolls in roll-list for using under current order"), [this] { SelectAllRolls(); }},
        {"ButtonRollEmpty", tr("Roll is empt&y"), tr("Inform that roll is empty"), [this] { RollIsEmpty(); }},
        {"ButtonDeleteRoll", tr("Delete roll"), QString(),
         [this] {
             if (rolls_->CurrentRecord() &&
                 MessageDlg(tr("Delete roll %1?").arg(rolls_->Text(QStringLiteral("RollNr"))), TPromptIcon::Question,
                            {mrYes, mrNo}) == mrYes)
                 DeleteRollRecord();
         }},
    };
    // The buttons run from x = 312 in steps of 140 and wrap to x = 4, y = 54 when the next would
    // pass 796: three fit on the first row (312, 452, 592) and the other five go to 4, 144, 284,
    // 424 and 564.
    int x = 312;
    int y = 4;
    for (const TB &b : row) {
        MakeButton(top, b.Name, b.Caption, b.Hint, b.Action)->SetBounds(x, y, 136, 44);
        x += 140;
        if (x + 136 > 796) {
            x = 4;
            y = 54;
        }
    }
    auto *resv = new TPanel(this);
    resv->SetName(QStringLiteral("PanelOrderRoll"));
    resv->SetParentControl(tabRolls_);
    resv->SetCaption(QString());
    resv->SetBounds(600, 104, 320, 400);
    resv->SetAlign(alRight);
    labelOrderRollsTitle_ = new TLabel(this);
    labelOrderRollsTitle_->SetName(QStringLiteral("LabelOrderRolls"));
    labelOrderRollsTitle_->SetParentControl(resv);
    labelOrderRollsTitle_->SetBounds(0, 0, 320, 40);
    labelOrderRollsTitle_->SetAlign(alTop);
    labelOrderRollsTitle_->SetCaption(tr("Rolls that can be used in current order"));
    gridOrderRoll_ = MakeGrid("DBGridOrderRoll", nullptr, resv, orderRoll_, {"OrderNr", "RollNr"});
    // The pairs grid has no inline editing at all; a double click still reaches EditField, which
    // leaves this view unchanged.
    gridOrderRoll_->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    labelRollsTitle_ = new TLabel(this);
    labelRollsTitle_->SetName(QStringLiteral("LabelRolls"));
    labelRollsTitle_->SetParentControl(tabRolls_);
    labelRollsTitle_->SetBounds(0, 104, 600, 40);
    labelRollsTitle_->SetAlign(alTop);
    labelRollsTitle_->SetCaption(tr("Rolls that have same material than current order"));
    labelRollsTitle_->SetHint(tr("Current order nr"));
    // A click on the title re-applies the roll filters.
    connect(labelRollsTitle_, &TControl::OnClick, this, [this](QObject *) { RefreshRollLists(); });
    gridRolls_ = MakeGrid("DBGridRolls", nullptr, tabRolls_, rolls_, kRollColumns);
    // Several rows can be selected; InsertRolls reserves every selected coil.
    gridRolls_->View()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gridRolls_->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(gridRolls_->Header(), &QHeaderView::sectionClicked, this,
            [this](int c) { RollTitleClick(gridRolls_->ColumnField(c)); });
    connect(gridOrderRoll_->Header(), &QHeaderView::sectionClicked, this,
            [this](int c) { OrderRollTitleClick(gridOrderRoll_->ColumnField(c)); });
    // Only the Color column is painted, with the colours ColorOf gives for the roll's colour.
    if (auto *m = qobject_cast<TTableModel *>(gridRolls_->Model()))
        m->SetCellColors([this](int row, const QString &field, QColor *back, QColor *text) {
            if (field != QLatin1String("Color"))
                return false;
            TColor b = clWhite, f = clBlack;
            if (!ColorOf(ValueToText(rolls_->ValueAt(row, rolls_->FieldIndex(QStringLiteral("Color")))), &b, &f))
                return false;
            *back = ColorToQColor(b);
            *text = ColorToQColor(f);
            return true;
        });
    // The two lists follow each other on the coil number.
    connect(rolls_, &TMemTable::AfterScroll, this, [this] {
        // The flag stops the echo: Locate on the other list raises its AfterScroll, which finds
        // the flag set and returns. DeleteRollRecord sets it too.
        if (rollEcho_)
            return;
        rollEcho_ = true;
        orderRoll_->Locate(QStringLiteral("RollNr"), {rolls_->Value(QStringLiteral("RollNr"))});
        rollEcho_ = false;
    });
    connect(orderRoll_, &TMemTable::AfterScroll, this, [this] {
        if (rollEcho_)
            return;
        rollEcho_ = true;
        rolls_->Locate(QStringLiteral("RollNr"), {orderRoll_->Value(QStringLiteral("RollNr"))});
        rollEcho_ = false;
    });
    connect(orderRoll_, &TMemTable::AfterPost, this, [this] { SaveMaster(allOrderRoll_); });
}

// ---- Options and visibility

bool TFormOrderText::DoneEditable() const
{
    // On when the box is checked or grey; nullptr or unchecked gives false.
    TCheckBoxIni *b = options_.value(QStringLiteral("CBAllowChangeDone"));
    return b && b->State() != TCheckBox::cbUnchecked;
}

bool TFormOrderText::Option(const QString &name) const
{
    // An option name with no box reads as false.
    TCheckBoxIni *b = options_.value(name);
    return b && b->Checked();
}

void TFormOrderText::SetOption(const QString &name, bool on)
{
    // An unknown name changes nothing, but visibility is re-applied anyway.
    if (TCheckBoxIni *b = options_.value(name))
        b->SetChecked(on);
    ApplyVisibility();
}

// Unknown names are ignored; nothing else is updated.
void TFormOrderText::SetParam(const QString &name, double value)
{
    if (TqParam *p = params_.value(name))
        p->SetValue(value);
}

QString TFormOrderText::CurrentMaxOrderNr() const { return editMaxOrderNr_->AsString().trimmed(); }

void TFormOrderText::SetCurrentMaxOrderNr(const QString &value) { editMaxOrderNr_->SetAsString(value); }

void TFormOrderText::ApplyVisibility()
{
    const auto show = [this](const char *name, bool on) {
        if (TButton *b = buttons_.value(QLatin1String(name)))
            b->SetVisible(on);
    };
    // While a new order is being inserted, "Cancel order" stands in the place of "New order".
    const bool inserting = orders_->State() == TDataSetState::Insert;
    show("ButtonNewOrder", !inserting);
    show("ButtonCancelOrder", inserting);
    show("ButtonSum", Option(QStringLiteral("CBManualSum")));
    show("ButtonImport", Option(QStringLiteral("CBShowImport")));
    show("ButtonExport", Option(QStringLiteral("CBShowExport")));
    // Export is enabled by either export option but shown only by "Show export"; Check state is
    // shown by either.
    const bool anyExport = Option(QStringLiteral("CBShowExport")) || Option(QStringLiteral("CBExportAll"));
    show("ButtonCheckState", anyExport);
    if (TButton *b = buttons_.value(QStringLiteral("ButtonExport")))
        b->SetEnabled(anyExport);
    show("ButtonExportReady", Option(QStringLiteral("CBExportReady")));
    show("ButtonImportReady", Option(QStringLiteral("CBImportReady")));
    show("ButtonExportAll", Option(QStringLiteral("CBExportAll")));
    show("ButtonPrintOrder", Option(QStringLiteral("CBPrintOrder")));
    show("ButtonPrintLabel", Option(QStringLiteral("CBPrintLabel")));
    // The buttons shown stand six a row, so that the window fits a screen of 800 pixels.
    int i = 0;
    for (TButton *b : std::as_const(ordersTopButtons_))
        if (!b->isHidden()) {
            b->SetBounds(4 + (i % 6) * 132, 4 + (i / 6) * 48, 128, 44);
            ++i;
        }
    if (ordersTop_)
        ordersTop_->SetBounds(0, 0, 800, 4 + qMax(1, (i + 5) / 6) * 48);
    if (TButton *b = buttons_.value(QStringLiteral("ButtonAddSheet")))
        b->SetEnabled(lines_->State() == TDataSetState::Browse || lines_->State() == TDataSetState::Inactive);
    gridMachine_->View()->setEditTriggers(Option(QStringLiteral("CBEditMachine"))
                                              ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                              : QAbstractItemView::NoEditTriggers);
    if (sumTimer_) {
        // The timer stops for manual sums; with automatic sums it starts only after the first
        // ShowOrders has cleared firstShow_.
        if (Option(QStringLiteral("CBManualSum")))
            sumTimer_->stop();
        else if (!sumTimer_->isActive() && !firstShow_) // from the first opening on
            sumTimer_->start();
    }
}

// ---- Machine and order

QString TFormOrderText::SelectedMachine() const { return machine_->Text(QStringLiteral("MachineNr")); }

QString TFormOrderText::OrderMachine() const { return orders_->Text(QStringLiteral("MachineNr")); }

QString TFormOrderText::MachineFolderOf(const QString &machine) const { return MachineFolder(machine); }

// The folder shown follows the machine. The order list is filtered to the machine only in browse
// state, so an order being inserted or edited is not filtered away; an empty machine shows all
// orders. The current order is searched again afterwards, and when it belongs to another machine
// Locate finds nothing in the filtered list.
void TFormOrderText::MachineChanged()
{
    const QString m = SelectedMachine();
    if (editMachineDir_)
        editMachineDir_->SetText(machine_->Text(QStringLiteral("dir")));
    if (orders_->State() != TDataSetState::Browse)
        return;
    const TRecordPtr keep = orders_->CurrentRecord();
    if (m.isEmpty())
        orders_->SetFiltered(false);
    else {
        orders_->SetFilter(Quoted(QStringLiteral("MachineNr"), m));
        orders_->SetFiltered(true);
    }
    if (keep)
        orders_->Locate(QStringLiteral("OrderNr"), {keep->Values.value(orders_->FieldIndex(QStringLiteral("OrderNr")))});
}

// Runs after each move in the order list.
void TFormOrderText::OrderChanged()
{
    // The per-line material columns show only for orders whose lines carry their own.
    const bool hide = !SingleLineMaterial(orders_->Text(QStringLiteral("S")));
    for (const char *f : {"Material", "Color", "RollNr"}) {
        const int c = gridOrder_->FindColumn(QLatin1String(f));
        if (c >= 0)
            gridOrder_->View()->setColumnHidden(c, hide);
    }
    // The line calc fields depend on the order's fields and on ordMat_, so they are computed again
    // for the new order.
    lines_->RecalcFields();
    TMaterialColor m;
    // The label shows the current line's material and colour, or the order's when the order has no
    // lines.
    m.FromFields(*lines_, QStringLiteral("Material"), QStringLiteral("Color"));
    if (lines_->IsEmpty())
        m.FromDataset(*orders_);
    shownMat_ = m;
    labelMaterial_->Show(shownMat_);
    RefreshSheet();
    // The roll lists are refreshed only when their tab is showing; opening the tab refreshes them
    // otherwise.
    if (pages_->ActivePage() == tabRolls_)
        RefreshRollLists();
}

// Empty until BuildSheetTab has run, so data changes during construction do nothing here. Prod is
// shown as text by ProdStateText; keys that orders_ lacks come from customer_, which follows the
// order's customer.
void TFormOrderText::RefreshSheet()
{
    if (sheetValues_.isEmpty())
        return;
    for (auto it = sheetValues_.begin(); it != sheetValues_.end(); ++it) {
        const QString key = it.key();
        QString text;
        if (key == QLatin1String("Prod"))
            text = ProdStateText(orders_->Text(key));
        else if (orders_->FieldIndex(key) >= 0)
            text = orders_->Text(key);
        else
            text = customer_->Text(key);
        it.value()->SetCaption(text);
    }
}

// `machine` is read and may be changed; `chosen` is set to `order` at once and to the current
// order only on success, so after false it still holds the order asked for. With `silent` the
// window is not shown and the current order is judged as if OK had been chosen.
bool TFormOrderText::ShowOrders(QString *machine, const QString &order, QString *chosen, bool silent,
                                const QString &user)
{
    SetCaption(tr("Orders - ") + user);
    user_ = user;
    QString dummyMachine;
    if (!machine)
        machine = &dummyMachine;
    if (chosen)
        *chosen = order;
    // The machine list moves only when the requested machine differs from the current order's: an
    // empty request goes to the first machine.
    if (*machine != OrderMachine()) {
        if (machine->isEmpty())
            machine_->First();
        else
            machine_->Locate(QStringLiteral("MachineNr"), {*machine});
        MachineChanged();
    }
    if (!order.isEmpty() && order != orders_->Text(QStringLiteral("OrderNr")))
        orders_->Locate(QStringLiteral("OrderNr"), {order}); // not found: the cursor stays
    // The first showing picks the start page by option and sizes the window: on a 1920 × 1080 work
    // area min(1200, 1728) × min(860, 918) gives 1200 × 860; on 1024 × 768 it gives 921 × 652,
    // each never below 800 × 600.
    if (firstShow_) {
        firstShow_ = false;
        pages_->SetActivePage(Option(QStringLiteral("CBStartOrderSheet")) ? tabSheet_ : tabOrders_);
        // At least 800 × 600; on a larger screen the grids get most of it.
        QSize size(qMax(800, Width()), qMax(600, Height()));
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect room = screen->availableGeometry();
            size = size.expandedTo(QSize(qMin(1200, room.width() * 9 / 10), qMin(860, room.height() * 85 / 100)));
        }
        SetBounds(Left(), Top(), size.width(), size.height());
    }
    OrderChanged();
    ApplyVisibility();
    bool ok = true;
    if (!silent) {
        // The modal run may change the working folder through its dialogs; it is put back
        // afterwards.
        const QString here = QDir::currentPath();
        ok = ShowModal() == mrOk;
        QDir::setCurrent(here);
    }
    const QString current = orders_->Text(QStringLiteral("OrderNr"));
    // Cancel, or an order number that does not sort after "0" (empty or "0"), gives false.
    if (!ok || !(current.trimmed() > QLatin1String("0")))
        return false;
    const QString itsMachine = OrderMachine();
    // With "Allow mach.change" the caller's machine becomes the order's; otherwise false, with a
    // message only when the caller named a machine.
    if (itsMachine != *machine) {
        if (Option(QStringLiteral("CBAllowMachineChange")))
            *machine = itsMachine;
        else {
            if (!machine->isEmpty())
                ShowMessage(tr("Wrong machine!") + QLatin1Char('\n') + itsMachine + QStringLiteral(" <> ") + *machine);
            return false;
        }
    }
    if (chosen)
        *chosen = current;
    return true;
}

// ---- Posting

void TFormOrderText::SaveMaster(TMemTable *master)
{
    // A null master is skipped.
    if (master)
        SaveTableFile(*master);
}

// A failed post is logged with the table's name and the operator asked; Yes cancels the record's
// changes, No leaves them in edit. Either way the result is false.
bool TFormOrderText::PostOrAsk(TMemTable &t)
{
    if (t.Post())
        return true;
    const QString error = t.LastError();
    AddError(ReadOrderError(), QStringLiteral("%1: %2").arg(t.Name(), error));
    if (MessageDlg(tr("Error:") + QLatin1Char(' ') + error + QLatin1Char('\n') + tr("Cancel changes?"),
                   TPromptIcon::Error, {mrYes, mrNo}) == mrYes)
        t.Cancel();
    return false;
}

// Nothing pending counts as success. A posted order is also given a customer record and re-sorted;
// the buttons are updated after every attempt, as New order, Cancel order and Add sheet depend on
// the views' states.
bool TFormOrderText::PostPending(TMemTable &t)
{
    if (t.State() != TDataSetState::Edit && t.State() != TDataSetState::Insert)
        return true;
    const bool order = &t == orders_;
    const bool ok = PostOrAsk(t);
    if (ok && order) {
        EnsureCustomer();
        ApplySort();
    }
    ApplyVisibility();
    return ok;
}

// Searches a separate clone of customer_, so customer_ is not moved. When no customer has the
// order's number, a record holding only CustomerNr is added and the customer master saved; if the
// insert, value or post fails, the insert is cancelled. An empty number does nothing.
void TFormOrderText::EnsureCustomer()
{
    const QString nr = orders_->Text(QStringLiteral("CustomerNr")).trimmed();
    if (nr.isEmpty())
        return;
    TMemTable c;
    c.CloneCursor(customer_, true);
    if (c.Locate(QStringLiteral("CustomerNr"), {nr}))
        return;
    if (c.Insert() && c.SetValue(QStringLiteral("CustomerNr"), nr) && c.Post())
        SaveMaster(allCustomer_);
    else
        c.Cancel();
}

// ---- Numbering and new records

bool TFormOrderText::NewOrder()
{
    // A pending order edit is posted first; a refused post stops the new order.
    if (!PostPending(*orders_))
        return false;
    // The new order takes the current order's machine, or the machine list's selection when the
    // current order has none, and the current order's material and colour.
    rememberedMachine_ = OrderMachine().isEmpty() ? SelectedMachine() : OrderMachine();
    rememberedOrderMat_.FromDataset(*orders_);
    const int width = int(params_.value(QStringLiteral("ParamOrderNrWidth"))->GetValue());
    // The number comes from NewOrderNr with the stored highest number and the configured width; an
    // empty result means no number could be made.
    const QString nr = NewOrderNr(*orders_, CurrentMaxOrderNr(), width);
    if (nr.isEmpty()) {
        ShowMessage(tr("Can not insert new record!"));
        return false;
    }
    if (!orders_->Insert()) {
        ShowMessage(tr("Can not insert new record!") + QLatin1Char(' ') + nr);
        return false;
    }
    const QDate today = QDate::currentDate();
    const int days = int(params_.value(QStringLiteral("ParamNormalDelivery"))->GetValue());
    orders_->SetValue(QStringLiteral("OrderNr"), nr);
    orders_->SetValue(QStringLiteral("MachineNr"), rememberedMachine_);
    orders_->SetValue(QStringLiteral("Material"), rememberedOrderMat_.Material);
    orders_->SetValue(QStringLiteral("Color"), rememberedOrderMat_.Color);
    orders_->SetValue(QStringLiteral("UserNic"), user_);
    orders_->SetValue(QStringLiteral("OrderDate"), today);
    // Delivery is today plus the "Normal delivery time" days, for instance 14 days ahead.
    orders_->SetValue(QStringLiteral("DeliveryDate"), today.addDays(days));
    orders_->SetValue(QStringLiteral("DTime"), DTimeText());
    // The record stays in insert state, to be posted by PostPending later; the current cell moves
    // to the new row's CustomerNr column, row 0 when RecNo is -1.
    SetCurrentMaxOrderNr(nr);
    const int c = gridOrderNr_->FindColumn(QStringLiteral("CustomerNr"));
    if (c >= 0 && gridOrderNr_->Model())
        gridOrderNr_->View()->setCurrentIndex(gridOrderNr_->Model()->index(qMax(0, orders_->RecNo()), c));
    ApplyVisibility();
    return true;
}

void TFormOrderText::CancelOrder()
{
    if (orders_->State() == TDataSetState::Insert)
        orders_->Cancel();
    ApplySort();
    ApplyVisibility();
}

bool TFormOrderText::AddSheet()
{
    // The pending line and then the order are posted first, and the lines master saved; an order
    // without number gets no sheet.
    if (!PostPending(*lines_) || !PostPending(*orders_))
        return false;
    SaveMaster(allOrderln_);
    const QString order = orders_->Text(QStringLiteral("OrderNr"));
    if (order.trimmed().isEmpty())
        return false;
    rememberedLineMat_.FromFields(*lines_, QStringLiteral("Material"), QStringLiteral("Color"));
    const int nr = MaxInteger(*lines_, Quoted(QStringLiteral("OrderNr"), order), QStringLiteral("Nr"), 0) + 1;
    if (!lines_->Insert())
        return false;
    lines_->SetValue(QStringLiteral("OrderNr"), order);
    lines_->SetValue(QStringLiteral("Nr"), nr);
    lines_->SetValue(QStringLiteral("Done"), 0);
    lines_->SetValue(QStringLiteral("UserNic"), user_);
    lines_->SetValue(QStringLiteral("DTime"), DTimeText());
    ApplyVisibility();
    // Without "Edit by pointing" the line stays in insert state for the grid; with it, length and
    // count are asked (AskNumber gets 1 and 30000 for the length, 0 and 300 for the count),
    // truncated to whole numbers, and posted. Cancelling either question returns false with the
    // line still in insert state.
    if (!Option(QStringLiteral("CheckBoxEdit")))
        return true;
    double len = 0;
    if (!AskNumber(tr("Length"), len, 1, false, 30000, 0))
        return false;
    lines_->SetValue(QStringLiteral("Len"), std::trunc(len));
    double qty = 0;
    if (!AskNumber(tr("Count"), qty, 0, false, 300, 0))
        return false;
    lines_->SetValue(QStringLiteral("Qty"), std::trunc(qty));
    const bool ok = PostOrAsk(*lines_);
    if (ok)
        SaveMaster(allOrderln_);
    ApplyVisibility();
    return ok;
}

bool TFormOrderText::DeleteSheet()
{
    // A pending line edit is dropped, not posted, before the delete.
    if (lines_->State() != TDataSetState::Browse)
        lines_->Cancel();
    if (!lines_->CurrentRecord() || !lines_->Delete())
        return false;
    SaveMaster(allOrderln_);
    // Clearing the last sum makes the timer sum the order again.
    lastSummed_.clear();
    return true;
}

// Used for MachineNr, CustomerNr, RollNr and OrderNr: only the digits after the prefix are asked;
// KeypadDigits giving an empty text, as for a number the keypad cannot hold exactly, is refused,
// and the answer is put back with the old prefix at the configured width.
bool TFormOrderText::AskOrderNrPart(const QString &field)
{
    TMemTable *t = orders_;
    const TOrderNumber n = SplitOrderNr(t->Text(field));
    double value = n.Digits.toDouble();
    if (!AskNumber(field, value, 0, false, 30000000, 0))
        return false;
    const int width = int(params_.value(QStringLiteral("ParamOrderNrWidth"))->GetValue());
    const QString digits = KeypadDigits(value);
    if (digits.isEmpty())
        return false;
    return t->SetValue(field, FormatOrderNr(n.Prefix, digits, width));
}

// Material and Color are always edited by chooser; every other field only with "Edit by pointing".
// An empty view in browse is left alone; a browsing record is put in edit first.
void TFormOrderText::EditField(TMemTable *view, const QString &field)
{
    if (!view || field.isEmpty())
        return;
    const bool pointing = Option(QStringLiteral("CheckBoxEdit"));
    const bool material = field == QLatin1String("Material") || field == QLatin1String("Color");
    if (!material && !pointing)
        return;
    if (view->IsEmpty() && view->State() == TDataSetState::Browse)
        return;
    if (view->State() == TDataSetState::Browse && !view->Edit())
        return;
    // An unchanged field cancels the edit begun here, but an insert stays as it is; a changed
    // field is posted at once when in edit state, while an insert waits for a later post.
    const auto finish = [this, view](bool changed) {
        if (!changed) {
            if (view->State() == TDataSetState::Edit)
                view->Cancel();
            return;
        }
        if (view->State() == TDataSetState::Edit)
            PostPending(*view);
    };
    // The order's own material and colour are chosen and written to the order, and the material
    // label follows.
    if (view == orders_) {
        if (material) {
            TMaterialColor m;
            m.FromDataset(*orders_);
            if (!ChooseMaterial(&m, false))
                return finish(false);
            m.ToDataset(*orders_);
            shownMat_ = m;
            labelMaterial_->Show(m);
            return finish(true);
        }
        if (field == QLatin1String("MachineNr") || field == QLatin1String("CustomerNr") ||
            field == QLatin1String("RollNr") || field == QLatin1String("OrderNr")) {
            const bool changed = AskOrderNrPart(field);
            if (changed && field == QLatin1String("CustomerNr") && orders_->State() == TDataSetState::Edit) {
                PostPending(*orders_);
                return;
            }
            return finish(changed);
        }
        if (field == QLatin1String("OrderDate") || field == QLatin1String("DeliveryDate")) {
            QDate d = orders_->Value(field).toDate();
            if (!AskDate(field == QLatin1String("OrderDate") ? tr("Order date") : tr("Delivery date"), d))
                return finish(false);
            orders_->SetValue(field, d);
            return finish(true);
        }
        if (field == QLatin1String("Prod")) {
            double v = orders_->Number(field);
            if (!AskNumber(tr("Prod") + QLatin1Char(' ') + tr("0=no, 1=Posted, 2=Read in, 3=Done"), v, 0, false, 3, 0))
                return finish(false);
            orders_->SetValue(field, int(v));
            return finish(true);
        }
        return finish(false);
    }
    // A line's material is not stored in the line: it goes to the ordMat_ row for (OrderNr, Nr),
    // edited when found and added otherwise, together with the roll number the line shows. The
    // calc fields are then recomputed, and finish(false) cancels the line edit begun above, as the
    // line itself did not change.
    if (view == lines_) {
        const QString order = orders_->Text(QStringLiteral("OrderNr"));
        if (material) {
            TMaterialColor m;
            m.FromFields(*lines_, QStringLiteral("Material"), QStringLiteral("Color"));
            const QString coil = lines_->Text(QStringLiteral("RollNr"));
            const TMaterialColor before = m;
            if (!ChooseMaterial(&m, false))
                return finish(false);
            // Choosing the same material and colour writes nothing.
            if (!TMaterialColor::SameAs(&m, &before) && ordMat_) {
                TMemTable om;
                om.CloneCursor(ordMat_, true);
                const int nr = lines_->Value(QStringLiteral("Nr")).toInt();
                const bool found = om.Locate(QStringLiteral("OrderNr;Nr"), {order, nr});
                if (found ? om.Edit() : om.Insert()) {
                    om.SetValue(QStringLiteral("OrderNr"), order);
                    om.SetValue(QStringLiteral("Nr"), nr);
                    om.SetValue(QStringLiteral("Material"), m.Material);
                    om.SetValue(QStringLiteral("Color"), m.Color);
                    om.SetValue(QStringLiteral("RollNr"), coil);
                    if (PostOrAsk(om))
                        SaveMaster(ordMat_);
                }
                lines_->RecalcFields();
            }
            return finish(false);
        }
        // Qty, Nr and, when allowed, Done are asked (AskNumber gets 0 and 300) and truncated.
        if (field == QLatin1String("Qty") || field == QLatin1String("Nr") ||
            (field == QLatin1String("Done") && DoneEditable())) {
            double v = lines_->Number(field);
            if (!AskNumber(field, v, 0, false, 300, 0))
                return finish(false);
            lines_->SetValue(field, std::trunc(v));
            return finish(true);
        }
        if (field == QLatin1String("Len")) {
            double v = lines_->Number(field);
            if (!AskNumber(tr("Length"), v, 1, false, 30000, 0))
                return finish(false);
            lines_->SetValue(field, std::trunc(v));
            return finish(true);
        }
        return finish(false);
    }
    if (view == rolls_) {
        if (material) {
            TMaterialColor m;
            m.FromDataset(*rolls_);
            if (!ChooseMaterial(&m, false))
                return finish(false);
            m.ToDataset(*rolls_);
            return finish(true);
        }
        if (field == QLatin1String("Capacity") || field == QLatin1String("Used")) {
            // Stored in thousandths and asked in whole units: a stored 250000 is asked as 250, and
            // an answer of 300 is stored as 300000.
            double v = rolls_->Number(field) / 1000;
            if (!AskNumber(field, v, 1, false, 1e9, 0))
                return finish(false);
            rolls_->SetValue(field, v * 1000);
            return finish(true);
        }
        // Only the number at the end of the text is asked, and WithTrailingNumber puts the answer
        // back in place of it, keeping the text before.
        if (field == QLatin1String("RollNr") || field == QLatin1String("Location")) {
            const QString text = rolls_->Text(field);
            double v = double(TrailingNumber(text));
            if (!AskNumber(field, v, 0, false, 1e15, 0))
                return finish(false);
            rolls_->SetValue(field, WithTrailingNumber(text, qint64(v)));
            return finish(true);
        }
        return finish(false);
    }
    // For any other view (machines, order–roll pairs) the edit begun above is cancelled.
    finish(false);
}

void TFormOrderText::FindOrAddOrder()
{
    // While a new order is being inserted, the button edits that order's number.
    if (orders_->State() == TDataSetState::Insert) {
        EditField(orders_, QStringLiteral("OrderNr"));
        return;
    }
    const int width = int(params_.value(QStringLiteral("ParamOrderNrWidth"))->GetValue());
    const QString current = orders_->Text(QStringLiteral("OrderNr"));
    // The keypad proposes the number after the current order's, kept as prefix and digits.
    const TOrderNumber next = SplitOrderNr(NextOrderNr(current, width));
    double value = next.Digits.toDouble();
    if (!AskNumber(tr("Order nr to find or add"), value, 0, false, 1e20, 0))
        return;
    // The keypad holds a number exactly only up to 2^53; an answer left as it was keeps the
    // exact digits, a longer one typed is refused rather than rounded to another order.
    QString digits = value == next.Digits.toDouble() ? next.Digits : KeypadDigits(value);
    // A number found or added carries the current order's prefix; an empty or over-long number is
    // refused with a message.
    const QString prefix = SplitOrderNr(current).Prefix;
    const QString nr = digits.isEmpty() ? QString() : FormatOrderNr(prefix, digits, width);
    if (nr.isEmpty() || nr.size() > kOrderNrFieldWidth) {
        ShowMessage(tr("Can not insert new record!") + QLatin1Char(' ') + (nr.isEmpty() ? QString::number(value, 'f', 0) : nr));
        return;
    }
    // An existing order is simply made current.
    if (orders_->Locate(QStringLiteral("OrderNr"), {nr}))
        return;
    if (MessageDlg(tr("Insert new order") + QLatin1Char(' ') + nr, TPromptIcon::Question, {mrOk, mrCancel}) != mrOk)
        return;
    if (!NewOrder()) {
        ShowMessage(tr("Can not insert new record!") + QLatin1Char(' ') + nr);
        return;
    }
    // NewOrder gave the record its own number; it is replaced by the one asked for.
    orders_->SetValue(QStringLiteral("OrderNr"), nr);
    // The stored highest number moves only upward, compared as text: at equal width and prefix
    // "000130" beats "000125".
    SetCurrentMaxOrderNr(nr > CurrentMaxOrderNr() ? nr : CurrentMaxOrderNr());
}

// ---- Sums

QString TFormOrderText::Sum()
{
    const QString order = orders_->Text(QStringLiteral("OrderNr"));
    const QString machine = OrderMachine();
    // Recorded before the empty test, so the timer does not retry an order with no number.
    lastSummed_ = order;
    if (order.isEmpty())
        return sumText_;
    const TOrderSums s = OrderSums(*lines_, *machine_, order, machine);
    sumText_ = OrderSumText(order, s);
    labelSum_->SetCaption(sumText_);
    // Net and gross area in square metres, one decimal each.
    labelSheetSums_->SetCaption(QString::asprintf("%3.1f m\u00b2  %3.1f m\u00b2", s.Net, s.Gross));
    // With "Count m to DB", in browse state, a total that differs from the order's Total_m by more
    // than 1e-9 is written and posted; the line position is restored afterwards, as editing the
    // order may move the lines that follow it.
    if (std::fabs(s.Metres - orders_->Number(QStringLiteral("Total_m"))) > 1e-9 &&
        orders_->State() == TDataSetState::Browse && Option(QStringLiteral("CBCountToDBase"))) {
        const int line = lines_->RecNo();
        if (orders_->Edit()) {
            orders_->SetValue(QStringLiteral("Total_m"), s.Metres);
            PostOrAsk(*orders_);
        }
        if (line >= 0)
            lines_->SetRecNo(line);
    }
    return sumText_;
}

QString TFormOrderText::SumText() const { return sumText_; }

// ---- Sort

QString TFormOrderText::SortList() const { return panelSortOrder_->AsString(); }
QString TFormOrderText::LastTitle() const { return labelLastOrder_->AsString(); }

QString TFormOrderText::SortText() const { return OrderSortText(SortList(), LastTitle()); }

// Each click is recorded as the last title by ClickedTitle; the sort is applied at once only while
// the sort list is empty, otherwise the title waits for "+".
void TFormOrderText::TitleClick(const QString &field)
{
    if (field.isEmpty())
        return;
    labelLastOrder_->SetAsString(ClickedTitle(LastTitle(), field));
    if (SortList().isEmpty())
        ApplySort();
}

void TFormOrderText::SortAdd()
{
    // Appends the last clicked title to the saved sort list and sorts.
    panelSortOrder_->SetAsString(SortListAdd(SortList(), LastTitle()));
    ApplySort();
}

void TFormOrderText::SortRemove()
{
    // Removes the last field; when the list becomes empty the last title is cleared too.
    panelSortOrder_->SetAsString(SortListRemoveLast(SortList()));
    if (SortList().isEmpty())
        labelLastOrder_->SetAsString(QString());
    ApplySort();
}

void TFormOrderText::ApplySort()
{
    // Only in browse state, so an order being inserted or edited is not moved by a sort.
    if (orders_->State() != TDataSetState::Browse)
        return;
    panelSortOrder_->SetHint(SortList());
    QString fields = OrderSortFields(SortList(), LastTitle());
    // Every '-' in the field text becomes " desc" before SetSort reads it.
    fields.replace(QLatin1String("-"), QLatin1String(" desc"));
    // The current order is kept by its number and searched again after the sort.
    const TRecordPtr keep = orders_->CurrentRecord();
    QString err;
    if (fields.isEmpty())
        orders_->SetIndexFieldNames(QString());
    else if (!SetSort(*orders_, fields, QString(), &err)) {
        // A stored sort may name a field the tables no longer have: the list stays in its
        // natural order and the fault is told.
        AddError(ReadOrderError(), tr("Order sort \"%1\": %2").arg(fields, err));
        panelSortOrder_->SetHint(tr("Order sort \"%1\": %2").arg(fields, err));
        orders_->SetIndexFieldNames(QString());
    }
    if (keep)
        orders_->Locate(QStringLiteral("OrderNr"), {keep->Values.value(orders_->FieldIndex(QStringLiteral("OrderNr")))});
}

// ---- Delete, archive, import and export

bool TFormOrderText::DeleteOrder()
{
    // Only a browsing order with a number other than empty or "0" is deleted.
    if (orders_->State() != TDataSetState::Browse)
        return false;
    const QString order = orders_->Text(QStringLiteral("OrderNr")).trimmed();
    if (order.isEmpty() || order == QLatin1String("0") || !orders_->CurrentRecord())
        return false;
    const TRecordPtr record = orders_->CurrentRecord();
    // The delete hook, when set, can refuse; the current record is then checked to be the same
    // one, so the order archived and deleted is the one asked about.
    if (hooks_.Delete && !hooks_.Delete(order))
        return false;
    if (orders_->CurrentRecord() != record || !ArchiveOrder(orders_, false))
        return false;
    // The record is deleted by pointer, not by position; anything other than one record deleted
    // counts as failure.
    if (orders_->DeleteRecords({record}) != 1)
        return false;
    SaveMaster(allOrderNr_);
    SaveMaster(allOrderln_);
    lastSummed_.clear();
    return true;
}

bool TFormOrderText::ArchiveOrder(TMemTable *orders, bool del)
{
    if (!orders)
        return false;
    QString err;
    // Archives the table's current order; "Do export ready" is passed on, and any error text is
    // shown.
    const bool ok = ArchiveOrderAt(*orders, del, Option(QStringLiteral("CBAutoExportReady")), &err);
    if (!err.isEmpty())
        ShowMessage(err);
    return ok;
}

bool TFormOrderText::ArchiveOrderByNumber(const QString &order, bool del)
{
    QString err;
    const bool ok = ArchiveOrderNumber(order, del, Option(QStringLiteral("CBAutoExportReady")), &err);
    if (!err.isEmpty())
        ShowMessage(err);
    return ok;
}

void TFormOrderText::ExportReadyOrders()
{
    PostPending(*orders_);
    // The archiver is given one callback that lets the event loop run and one that shows each
    // error.
    ArchiveReadyOrders(
        Option(QStringLiteral("CBAutoExportReady")), [] { QCoreApplication::processEvents(); },
        [](const QString &error) { ShowMessage(error); });
    lastSummed_.clear();
}

void TFormOrderText::ImportClick()
{
    // With "Import by Get Next Order" only the hook runs, when set.
    if (Option(QStringLiteral("CBImportByGetNextOrder"))) {
        if (hooks_.NextOrder)
            hooks_.NextOrder();
        return;
    }
    const QString folder = MachineFolderOf(SelectedMachine());
    if (folder.isEmpty())
        return;
    // Reads .ord files from the selected machine's folder and makes the last order read current.
    const QString last = ShowReadOrder(folder, QStringLiteral(".ord"));
    if (!last.isEmpty())
        orders_->Locate(QStringLiteral("OrderNr"), {last});
}

void TFormOrderText::ExportClick()
{
    if (!PostPending(*orders_))
        return;
    const QString order = orders_->Text(QStringLiteral("OrderNr"));
    if (order.trimmed().isEmpty())
        return;
    // An order whose Prod is above zero is exported only after a Yes.
    if (orders_->Number(QStringLiteral("Prod")) > 0 &&
        MessageDlg(tr("Really export even allready") + QLatin1Char(' ') + ProdStateText(orders_->Text(QStringLiteral("Prod"))),
                   TPromptIcon::Question, {mrYes, mrCancel}) != mrYes)
        return;
    // Into the folder of the order's own machine (the last sum may be another order's).
    const QString folder = MachineFolderOf(OrderMachine());
    if (folder.isEmpty())
        return;
    WriteOrderByNumber(order, folder, QStringLiteral(".ord"));
}

void TFormOrderText::CheckStateClick()
{
    const QString folder = MachineFolderOf(SelectedMachine());
    if (!folder.isEmpty())
        CheckOrderStates(folder);
}

void TFormOrderText::ImportReadyClick()
{
    const QString folder = MachineFolderOf(SelectedMachine());
    if (!folder.isEmpty())
        ShowReadOrder(folder, QStringLiteral(".rdy"));
}

void TFormOrderText::ExportAllClick() { ExportOrders(QStringLiteral(".ord"), SelectedMachine(), QString()); }

void TFormOrderText::ChooseMachineFolder()
{
    // Nothing to do without machines.
    if (machine_->IsEmpty())
        return;
    const QString folder = machine_->Text(QStringLiteral("dir"));
    QString file = folder + QStringLiteral("\\ord.ord");
    // A folder ending in a backslash would give a doubled one: "C:\M1\" + "\ord.ord" becomes
    // "C:\M1\ord.ord".
    file.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    const QString chosen = saveDialog_(file, folder, tr("Exported (*.ord);;Read in (*.$$$);;Done (*.rdy);;All (*.*)"));
    if (chosen.isEmpty())
        return;
    // The folder of the chosen file becomes the machine's dir, in Qt's '/' form; the edit shows it
    // only after the post succeeds and the master is saved.
    const QString dir = QFileInfo(chosen).absolutePath();
    if (!machine_->Edit())
        return;
    machine_->SetValue(QStringLiteral("dir"), dir);
    if (PostOrAsk(*machine_)) {
        SaveMaster(allMachine_);
        editMachineDir_->SetText(dir);
    }
}

// ---- Rolls tab

void TFormOrderText::RefreshRollLists()
{
    const QString order = orders_->Text(QStringLiteral("OrderNr"));
    // "Show all rolls" down shows every roll; otherwise only rolls of the order's material and
    // colour.
    if (buttonAllRolls_ && buttonAllRolls_->Down())
        rolls_->SetFiltered(false);
    else {
        rolls_->SetFilter(QStringLiteral("Material =") + QuoteStr(orders_->Text(QStringLiteral("Material"))) +
                          QStringLiteral(" and Color =") + QuoteStr(orders_->Text(QStringLiteral("Color"))));
        rolls_->SetFiltered(true);
    }
    const int orderColumn = gridOrderRoll_->FindColumn(QStringLiteral("OrderNr"));
    // "Show all orders" down shows every pair with its OrderNr column; otherwise only the current
    // order's pairs, whose OrderNr column is hidden, as it is the same in every row.
    if (buttonAllOrders_ && buttonAllOrders_->Down()) {
        orderRoll_->SetFiltered(false);
        if (orderColumn >= 0)
            gridOrderRoll_->View()->setColumnHidden(orderColumn, false);
    } else {
        orderRoll_->SetFilter(QStringLiteral("OrderNr =") + QuoteStr(order));
        orderRoll_->SetFiltered(true);
        if (orderColumn >= 0)
            gridOrderRoll_->View()->setColumnHidden(orderColumn, true);
    }
    labelRollsTitle_->SetHint(tr("Current order nr") + QLatin1Char(' ') + order);
}

void TFormOrderText::ShowRollsTab()
{
    // Both lists go back to their natural order and the remembered sorts are cleared, so the next
    // title click sorts ascending.
    pages_->SetActivePage(tabRolls_);
    rolls_->SetIndexFieldNames(QString());
    orderRoll_->SetIndexFieldNames(QString());
    rollSort_.clear();
    orderRollSort_.clear();
    RefreshRollLists();
}

void TFormOrderText::ShowAllRolls(bool on)
{
    // Called from code too; the button is set to match.
    if (buttonAllRolls_->Down() != on)
        buttonAllRolls_->SetDown(on);
    // Showing all rolls changes which rows are listed, so the selection and the sort are dropped.
    if (on) {
        gridRolls_->View()->clearSelection();
        rolls_->SetIndexFieldNames(QString());
        rollSort_.clear();
    }
    RefreshRollLists();
}

void TFormOrderText::ShowAllOrders(bool on)
{
    if (buttonAllOrders_->Down() != on)
        buttonAllOrders_->SetDown(on);
    RefreshRollLists();
}

void TFormOrderText::InsertRolls()
{
    const QString order = orders_->Text(QStringLiteral("OrderNr"));
    if (order.trimmed().isEmpty())
        return;
    QStringList coils;
    const int fRoll = rolls_->FieldIndex(QStringLiteral("RollNr"));
    // View rows are read as table rows of rolls_; with no selection the current roll is taken.
    for (const QModelIndex &i : gridRolls_->View()->selectionModel()->selectedRows())
        coils << ValueToText(rolls_->ValueAt(i.row(), fRoll));
    if (coils.isEmpty() && rolls_->CurrentRecord())
        coils << rolls_->Text(QStringLiteral("RollNr"));
    TMemTable r;
    r.CloneCursor(orderRoll_, true);
    bool any = false;
    for (const QString &coil : coils) {
        // Each pair is posted through a clone of orderRoll_; the master is saved once when any
        // pair was added.
        if (!r.Insert())
            continue;
        r.SetValue(QStringLiteral("OrderNr"), order);
        r.SetValue(QStringLiteral("RollNr"), coil);
        if (r.Post())
            any = true;
        else
            r.Cancel(); // a pair that exists already
    }
    if (any)
        SaveMaster(allOrderRoll_);
}

void TFormOrderText::RemoveRoll()
{
    if (!orderRoll_->CurrentRecord())
        return;
    // Only the reservation goes; the coil stays in the roll list.
    if (orderRoll_->Delete())
        SaveMaster(allOrderRoll_);
}

bool TFormOrderText::NewRoll()
{
    // The new coil takes the current roll's material and colour.
    const QString nr = NewCoilNr(*rolls_);
    TMaterialColor m;
    m.FromDataset(*rolls_);
    // With "New roll by form" the AddRoll form adds the coil, and the coil it returns is made
    // current; an empty result is failure.
    if (Option(QStringLiteral("CBNewRollByForm"))) {
        const QString added = AddRoll(nr, m);
        if (!added.isEmpty())
            rolls_->Locate(QStringLiteral("RollNr"), {added});
        return !added.isEmpty();
    }
    pages_->SetActivePage(tabRolls_);
    // Location, in date and capacity are copied from the current roll; Used is reset to 0 only
    // when a capacity is copied.
    const QString location = rolls_->Text(QStringLiteral("Location"));
    const QVariant inDate = rolls_->Value(QStringLiteral("InDate"));
    const double capacity = rolls_->Number(QStringLiteral("Capacity"));
    // The new coil goes in through a clone so that the list's material filter cannot hide it
    // before it is posted.
    TMemTable r;
    r.CloneCursor(rolls_, true);
    if (!r.Insert()) {
        ShowMessage(r.LastError());
        return false;
    }
    r.SetValue(QStringLiteral("RollNr"), nr);
    r.SetValue(QStringLiteral("Location"), location);
    r.SetValue(QStringLiteral("Material"), m.Material);
    r.SetValue(QStringLiteral("Color"), m.Color);
    if (inDate.isValid() && !inDate.isNull() && inDate.toDate().isValid())
        r.SetValue(QStringLiteral("InDate"), inDate);
    if (capacity != 0) {
        r.SetValue(QStringLiteral("Capacity"), capacity);
        r.SetValue(QStringLiteral("Used"), 0);
    }
    r.SetValue(QStringLiteral("DTime"), DTimeText());
    if (!r.Post()) {
        const QString err = r.LastError();
        r.Cancel();
        ShowMessage(err);
        return false;
    }
    // After the save the new coil is made current in the list.
    SaveMaster(allRolls_);
    rolls_->Locate(QStringLiteral("RollNr"), {nr});
    return true;
}

void TFormOrderText::SelectAllRolls() { gridRolls_->View()->selectAll(); }

void TFormOrderText::RollIsEmpty()
{
    const QString coil = rolls_->Text(QStringLiteral("RollNr"));
    if (coil.isEmpty())
        return;
    if (MessageDlg(tr("Really tell that roll is empty?"), TPromptIcon::Question, {mrYes, mrNo}) != mrYes)
        return;
    RollEmpty(coil);
}

bool TFormOrderText::DeleteRollRecord()
{
    // The coil record is captured first, so the record deleted is this one even if the list moves.
    const TRecordPtr coilRecord = rolls_->CurrentRecord();
    if (!coilRecord)
        return false;
    const QString coil = rolls_->Text(QStringLiteral("RollNr"));
    // The reservation list follows the coil list and back: while the reservations go, the
    // coil list must not be moved onto another coil, which would then be deleted instead.
    rollEcho_ = true;
    QString err;
    // Removes the coil's reservations that DeleteMatching finds in orderRoll_.
    DeleteMatching(*orderRoll_, Quoted(QStringLiteral("RollNr"), coil), &err); // saves what it deleted
    const bool deleted = rolls_->DeleteRecords({coilRecord}) == 1;
    rollEcho_ = false;
    if (!deleted)
        return false;
    SaveMaster(allRolls_);
    return true;
}

void TFormOrderText::RollTitleClick(const QString &field)
{
    if (field.isEmpty())
        return;
    // Clicking the same field again sorts it descending; a third click sorts ascending again, as
    // "X desc" no longer equals "X".
    rollSort_ = rollSort_ == field ? field + QStringLiteral(" desc") : field;
    QString err;
    if (!SetSort(*rolls_, rollSort_, QString(), &err))
        AddError(ReadOrderError(), err);
}

void TFormOrderText::OrderRollTitleClick(const QString &field)
{
    if (field.isEmpty())
        return;
    orderRollSort_ = orderRollSort_ == field ? field + QStringLiteral(" desc") : field;
    const bool oneOrder = !(buttonAllOrders_ && buttonAllOrders_->Down());
    // OrderNr, or RollNr while only one order is shown, returns the list to its natural order
    // instead of sorting; the remembered sort still changes.
    if (field == QLatin1String("OrderNr") || (field == QLatin1String("RollNr") && oneOrder)) {
        orderRoll_->SetIndexFieldNames(QString());
        return;
    }
    QString err;
    if (!SetSort(*orderRoll_, orderRollSort_, QString(), &err))
        AddError(ReadOrderError(), err);
}
