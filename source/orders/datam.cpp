/*
 * Holds the order data: the order heads, their lines, customers, per-line materials, rolls and the
 * "setting" table, each as a cursor over a shared master table, plus helpers that book finished
 * sheets, move between orders and append record text files. The constructor wires the cursors: the
 * lines and the customer follow the current order through master sources, and the lines'
 * calculated fields are recomputed when the order scrolls or its data changes. Bookings go through
 * separate cursors on the master tables and are written to disk before they count, so a failed
 * save leaves the memory as the file holds it. Other code changes behaviour only through `hooks_`;
 * each hook is checked before use.
 */
#include "orders/datam.h"

#include "errors/errorlog.h"
#include "orders/mastertables.h"
#include "orders/tablefiles.h"
#include "tables/queryops.h"
#include "toolkit/component.h"
#include "toolkit/prompt.h"

#include <QPointer>
#include <cmath>

#include "shell/windowregistry.h"

// Column order of the sheet records; SheetRecordLine writes its fields in this order.
const char *const kSheetHeader = "DTime,OrderNr,Nr,Len,Cut,Brutto,Material,Color,RollNr,UserNic,MachineNr,TimeInv,TimeRun";
const char *const kOrderLnHeader = "DTime,OrderNr,Nr,Len,Qty,Done,UserNic";

namespace {

// A QPointer, so Instance() gives nullptr once the object is destroyed; the last one constructed
// is the one returned.
QPointer<TDataM> g_instance;

// Wraps text in double quotes and doubles any quote inside, e.g. a"b becomes "a""b".
QString Quoted(const QString &text)
{
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

// Fixed one decimal, e.g. 12.34 gives "12.3".
QString OneDecimal(double v)
{
    return QString::number(v, 'f', 1);
}

// An order number "above 0" as the sites compare them: as texts.
bool AboveZero(const QString &order)
{
    // Text order, not number order: "10" and "00" count as above "0", while "" and "-1" do not.
    return order.compare(QLatin1String("0")) > 0;
}

} // namespace

// Appends hundredths of a second as two digits: 457 ms gives ".45" and 7 ms gives ".00".
QString DTimeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyyMMdd hhmmss")) + QLatin1Char('.') +
           QStringLiteral("%1").arg(time.time().msec() / 10, 2, 10, QLatin1Char('0'));
}

QString SheetRecordLine(const TSheetRecord &r)
{
    // Text fields are quoted and numbers are not, except TimeInv and TimeRun, which are quoted
    // one-decimal texts.
    return QStringList{Quoted(DTimeText(r.Time)), Quoted(r.OrderNr), QString::number(r.Nr), OneDecimal(r.Len),
                       OneDecimal(r.Cut), OneDecimal(r.Brutto), Quoted(r.Material), Quoted(r.Color),
                       Quoted(r.RollNr), Quoted(r.UserNic), Quoted(r.MachineNr), Quoted(OneDecimal(r.TimeInv)),
                       Quoted(OneDecimal(r.TimeRun))}
        .join(QLatin1Char(','));
}

TDataM::TDataM(QObject *owner) : TNonVisual(owner)
{
    SetName(QStringLiteral("DataM"));
    // Registered first so that anything reached during construction already finds this instance.
    g_instance = this;
    ReadOrderError();
    ReadOrderDebug();

    allOrderNr_ = MasterTable(QStringLiteral("QueryAllOrderNr"));
    allOrderln_ = MasterTable(QStringLiteral("QueryAllOrderln"));
    allCustomer_ = MasterTable(QStringLiteral("QueryAllCustomer"));
    ordMat_ = MasterTable(QStringLiteral("QueryOrdMat"));
    setting_ = OwnTable("QuerySetting", "setting.xml");
    // Rolls and order rolls get their own cursors, so moving them does not move the master tables'
    // cursors.
    rolls_ = Clone("QueryRolls", MasterTable(QStringLiteral("QueryAllRolls")));
    orderRoll_ = Clone("QueryOrderRoll", MasterTable(QStringLiteral("QueryAllOrderRoll")));
    incDone_ = new TMemTable(this);
    incDone_->SetName(QStringLiteral("QueryIncDone"));

    orderNr_ = new TMemTable(this);
    orderNr_->SetName(QStringLiteral("QueryOrderNr"));
    orderNr_->CloneCursor(allOrderNr_, true);
    // Every post of an order is saved at once.
    connect(orderNr_, &TMemTable::AfterPost, this, [this] { SaveTableFile(*allOrderNr_); });

    orderln_ = new TMemTable(this);
    orderln_->SetName(QStringLiteral("QueryOrderln"));
    orderln_->CloneCursor(allOrderln_, false, true);
    // The four calculated fields are added in this order; CalcLine fills calc[0]..calc[3] by
    // position, so the two must stay in step.
    orderln_->AddCalcField(TFieldDef::Str(QStringLiteral("Material"), 10));
    orderln_->AddCalcField(TFieldDef::Str(QStringLiteral("Color"), 10));
    orderln_->AddCalcField(TFieldDef::Str(QStringLiteral("RollNr"), 10));
    TFieldDef inside = TFieldDef::Of(QStringLiteral("Inside"), TFieldType::Integer);
    inside.DisplayLabel = QStringLiteral("In");
    orderln_->AddCalcField(inside);
    orderln_->SetFieldDisplay(QStringLiteral("Nr"), {}, 2);
    orderln_->SetFieldDisplay(QStringLiteral("Len"), QStringLiteral("Length"), 7, QStringLiteral("0.0"));
    orderln_->SetFieldDisplay(QStringLiteral("Qty"), {}, 3);
    orderln_->SetFieldDisplay(QStringLiteral("Done"), {}, 3);
    orderln_->SetOnCalcFields([this](const TRowRef &row, QVector<QVariant> &calc) { CalcLine(row, calc); });
    orderln_->SetMasterSource(orderNr_, QStringLiteral("OrderNr"), QStringLiteral("OrderNr"));
    // An empty sort text falls back to sorting by "Nr".
    SetOrderlnSort(QString());

    customer_ = new TMemTable(this);
    customer_->SetName(QStringLiteral("QueryCustomer"));
    customer_->CloneCursor(allCustomer_, false, true);
    customer_->SetMasterSource(orderNr_, QStringLiteral("CustomerNr"), QStringLiteral("CustomerNr"));

    ordMatLookup_ = new TMemTable(this);
    // A separate cursor for CalcLine's lookups over ordMat_.
    ordMatLookup_->CloneCursor(ordMat_, true);

    // The calculated fields of the lines follow the current order and the per-line materials.
    auto recalc = [this] { orderln_->RecalcFields(); };
    connect(orderNr_, &TMemTable::AfterScroll, this, recalc);
    connect(allOrderNr_, &TMemTable::DataChanged, this, recalc);
    connect(ordMat_, &TMemTable::DataChanged, this, recalc);
    // OrderChanged is emitted only when the order number really differs; lastOrder_ is seeded at
    // the end of the constructor, so no signal fires for the starting order.
    connect(orderNr_, &TMemTable::AfterScroll, this, [this] {
        const QString now = GetOrderNr();
        if (now != lastOrder_) {
            lastOrder_ = now;
            emit OrderChanged(now);
        }
    });
    connect(orderln_, &TMemTable::AfterScroll, this, [this] {
        const int now = GetOrderlnNr();
        if (now != lastLine_) {
            lastLine_ = now;
            emit LineChanged(now);
        }
    });
    // Seeded after all connections are made, so the first scroll compares against the starting
    // order and line.
    lastOrder_ = GetOrderNr();
    lastLine_ = GetOrderlnNr();
}

QStringList TDataM::OrderlnGridFields()
{
    return {QStringLiteral("OrderNr"), QStringLiteral("Nr"),  QStringLiteral("Material"),
            QStringLiteral("Color"),   QStringLiteral("RollNr"), QStringLiteral("Len"),
            QStringLiteral("Qty"),     QStringLiteral("Done"), QStringLiteral("UserNic"),
            QStringLiteral("Inside")};
}

TDataM::~TDataM()
{
    SaveAll();
}

TDataM *TDataM::Instance()
{
    return g_instance.data();
}

// A cursor of its own over `master`'s data, owned by this object.
TMemTable *TDataM::Clone(const char *name, TMemTable *master)
{
    auto *t = new TMemTable(this);
    t->SetName(QLatin1String(name));
    t->CloneCursor(master, true);
    return t;
}

// Unlike Clone, this table has its own data, loaded from `file`.
TMemTable *TDataM::OwnTable(const char *name, const char *file)
{
    auto *t = new TIlvoDataSet(this);
    t->SetName(QLatin1String(name));
    OpenTableFile(*t, QLatin1String(file));
    return t;
}

// Starts from the current order head's Material, Color and RollNr. When the head's "S" is above
// "0" and the row has an order and a non-blank Nr, each non-blank per-line value from ordMat for
// OrderNr;Nr replaces the head's value.
void TDataM::CalcLine(const TRowRef &row, QVector<QVariant> &calc) const
{
    QString material = orderNr_->Text(QStringLiteral("Material"));
    QString color = orderNr_->Text(QStringLiteral("Color"));
    QString roll = orderNr_->Text(QStringLiteral("RollNr"));
    const QString order = row.Text(QStringLiteral("OrderNr"));
    const QVariant nr = row.Value(QStringLiteral("Nr"));
    if (SingleLineMaterials() && !order.isEmpty() && ValueToText(nr).compare(QLatin1String(" ")) > 0) {
        const QVariantList key{order, nr};
        const QString keyFields = QStringLiteral("OrderNr;Nr");
        auto use = [&](const char *field, QString *target) {
            const QString v = ordMatLookup_->Lookup(keyFields, key, QLatin1String(field)).toString();
            if (v.compare(QLatin1String(" ")) > 0)
                *target = v;
        };
        use("Material", &material);
        use("Color", &color);
        use("RollNr", &roll);
    }
    // Empty texts become null, so the grid shows an empty cell.
    calc[0] = material.isEmpty() ? QVariant() : QVariant(material);
    calc[1] = color.isEmpty() ? QVariant() : QVariant(color);
    calc[2] = roll.isEmpty() ? QVariant() : QVariant(roll);
    int inside = 0;
    if (hooks_.Inside)
        inside = hooks_.Inside(order, nr.toInt(), row.Value(QStringLiteral("Len")).toDouble());
    // Without an Inside hook, or when it returns 0, the field stays null; SumUntil and
    // FindFirstUndone then read it as 0.
    calc[3] = inside ? QVariant(inside) : QVariant();
}

bool TDataM::SingleLineMaterials() const
{
    return orderNr_->Text(QStringLiteral("S")).compare(QLatin1String("0")) > 0;
}

// ---- Current order and line

QString TDataM::GetOrderNr() const
{
    return orderNr_->Text(QStringLiteral("OrderNr"));
}

// Does nothing when the order, filter and a previous call all match; the first call always runs,
// because filterSet_ starts false. Returns the order that is current afterwards, which stays
// unchanged when the requested one is not found. OrderExists relies on that.
QString TDataM::SetOrderNr(const QString &order, const QString &machine, QString *current, const QString &filter)
{
    if (order != GetOrderNr() || filter != filter_ || !filterSet_) {
        machine_ = machine;
        filter_ = filter;
        filterSet_ = true;
        const QString before = GetOrderNr();
        if (!order.isEmpty()) {
            const QString key = QStringLiteral("OrderNr=") + QuoteStr(order);
            // Only the manual order "0" is created when it is missing; other missing orders leave
            // the current order as it was.
            if (!LocateText(*orderNr_, key) && order == QLatin1String("0")) {
                orderNr_->Insert();
                orderNr_->SetValue(QStringLiteral("OrderNr"), order);
                orderNr_->SetValue(QStringLiteral("DTime"), DTimeText());
                if (!machine.isEmpty())
                    orderNr_->SetValue(QStringLiteral("MachineNr"), machine);
                // Posting orderNr_ triggers the AfterPost save connected in the constructor;
                // locating again makes the new row current.
                if (PostOrShow(*orderNr_)) // saved by the post
                    LocateText(*orderNr_, key);
            }
            // A second try with the differently spaced key "OrderNr =".
            if (GetOrderNr() != order)
                LocateText(*orderNr_, QStringLiteral("OrderNr =") + QuoteStr(order));
        }
        // The hook runs only on a real change, so calling again with the same order does not
        // notify again.
        if (GetOrderNr() != before && hooks_.OrderChanged)
            hooks_.OrderChanged(GetOrderNr());
    }
    const QString now = GetOrderNr();
    if (current)
        *current = now;
    return now;
}

int TDataM::GetOrderlnNr() const
{
    const QVariant v = orderln_->Value(QStringLiteral("Nr"));
    // -1 means no current line, e.g. an order without lines.
    return v.isValid() ? v.toInt() : -1;
}

int TDataM::SetOrderlnNr(int nr, int *current)
{
    // When nr is not found the current line stays, and the returned number shows this.
    LocateText(*orderln_, QStringLiteral("Nr =") + QString::number(nr));
    const int now = GetOrderlnNr();
    if (current)
        *current = now;
    return now;
}

// ---- Booking

bool TDataM::PostOrShow(TMemTable &t)
{
    // The error text is read before Cancel; the failure is logged with the table's file name and
    // shown through the hook or else a message box.
    if (t.Post())
        return true;
    const QString text = t.LastError();
    t.Cancel();
    AddError(ReadOrderError(), QStringLiteral("%1: %2").arg(t.FileName(), text));
    if (hooks_.ShowError)
        hooks_.ShowError(text);
    else
        MessageDlg(text, TPromptIcon::Error, {mrOk});
    return false;
}

bool TDataM::IncDoneOrder(const QString &order, int nr, const QString &user)
{
    // When the line is on screen it is booked there with Done + 1; otherwise the file's line is
    // booked with -1, which makes BookOrderLine increment the stored Done itself.
    if (GetOrderNr() == order && LocateText(*orderln_, QStringLiteral("Nr=") + QuoteStr(QString::number(nr))))
        return BookShownLine(nr, orderln_->Number(QStringLiteral("Done")) + 1, user);
    return BookOrderLine(order, nr, -1, user);
}

// Writes the shown line first and then the file's line with the same absolute `done`, so both hold
// one value. The old Done and UserNic are kept for the rollback below.
bool TDataM::BookShownLine(int nr, double done, const QString &user)
{
    const QVariant oldDone = orderln_->Value(QStringLiteral("Done"));
    const QVariant oldUser = orderln_->Value(QStringLiteral("UserNic"));
    if (!orderln_->Edit())
        return false;
    orderln_->SetValue(QStringLiteral("Done"), done);
    orderln_->SetValue(QStringLiteral("UserNic"), user);
    if (!PostOrShow(*orderln_))
        return false;
    if (BookOrderLine(GetOrderNr(), nr, done, user))
        return true;
    // Not on disk: the line shows what the file holds, so that a retry books the sheet once.
    if (orderln_->Edit()) {
        orderln_->SetValue(QStringLiteral("Done"), oldDone);
        orderln_->SetValue(QStringLiteral("UserNic"), oldUser);
        orderln_->Post();
    }
    return false;
}

bool TDataM::IncDone(int nr, const QString &user)
{
    return IncDoneOrder(GetOrderNr(), nr, user);
}

// Works on a cursor of its own filtered to one line of allOrderln_, so the shown order and line do
// not move; false when no line matches. `done` below 0 means stored Done + 1.
bool TDataM::BookOrderLine(const QString &order, int nr, double done, const QString &user)
{
    TMemTable line;
    line.CloneCursor(allOrderln_, true);
    if (!OpenAndFilter(line, QStringLiteral("OrderNr=") + QuoteStr(order) + QStringLiteral(" and Nr=") +
                                 QuoteStr(QString::number(nr))))
        return false;
    const QString now = DTimeText();
    const QStringList kept{QStringLiteral("Done"), QStringLiteral("UserNic"), QStringLiteral("DTime")};
    QVariantList before;
    for (const QString &f : kept)
        before << line.Value(f);
    // Done, UserNic and DTime are saved before the edit so that the rollback below can restore
    // exactly them.
    line.Edit();
    line.SetValue(QStringLiteral("Done"), done < 0 ? line.Number(QStringLiteral("Done")) + 1 : done);
    line.SetValue(QStringLiteral("UserNic"), user);
    line.SetValue(QStringLiteral("DTime"), now);
    if (!PostOrShow(line))
        return false;
    // A sheet is booked only when the line is on disk. A failed save (logged by SaveTableFile)
    // puts the line back as the file holds it, so a retry cannot count the sheet twice.
    if (!SaveTableFile(*allOrderln_)) {
        if (line.Edit()) {
            for (int i = 0; i < kept.size(); ++i)
                line.SetValue(kept[i], before[i]);
            line.Post();
        }
        return false;
    }
    // The head gets the booking time as well. The head has its own cursor, so the save connected
    // to orderNr_'s posts does not run for it and the file is saved here; a failure at this step
    // still leaves the result true, because the line is already on disk.
    TMemTable head;
    head.CloneCursor(allOrderNr_, true);
    if (OpenAndFilter(head, QStringLiteral("OrderNr=") + QuoteStr(order))) {
        head.Edit();
        head.SetValue(QStringLiteral("DTime"), now);
        if (PostOrShow(head))
            SaveTableFile(*allOrderNr_);
    }
    return true;
}

bool TDataM::SetDone(int nr, double done, const QString &user)
{
    // orderln_ shows only the current order's lines, so a line found there belongs to the current
    // order.
    if (LocateText(*orderln_, QStringLiteral("Nr=") + QuoteStr(QString::number(nr))))
        return BookShownLine(nr, done, user);
    return BookOrderLine(GetOrderNr(), nr, done, user);
}

// ---- Navigation and sums

bool TDataM::NextOrder(bool wrap)
{
    const QString start = GetOrderNr();
    // Searched on a scratch cursor, so that the lines follow only the order finally chosen.
    TMemTable scan;
    scan.CloneCursor(orderNr_, false, true);
    const int field = scan.FieldIndex(QStringLiteral("OrderNr"));
    const int n = scan.RecordCount();
    auto wanted = [&](int row) {
        const QString o = ValueToText(scan.ValueAt(row, field));
        return o != start && AboveZero(o);
    };
    int found = -1;
    // Scans forward from the row after the current one; with `wrap` it starts again at row 0. Rows
    // with the starting order or an order not above "0" are skipped. Example: rows "0","A1","B2"
    // with "B2" current: nothing comes after it, and the wrap skips "0" and takes "A1".
    for (int row = orderNr_->RecNo() + 1; row < n && found < 0; ++row)
        if (wanted(row))
            found = row;
    if (found < 0 && wrap)
        for (int row = 0; row < n && found < 0; ++row)
            if (wanted(row))
                found = row;
    if (found < 0)
        return false;
    orderNr_->SetRecNo(found);
    // The hook is called here because SetOrderNr, which calls it, is bypassed.
    if (hooks_.OrderChanged)
        hooks_.OrderChanged(GetOrderNr());
    return true;
}

void TDataM::NextIfManual()
{
    const QString o = GetOrderNr();
    // An empty order or "0" is the manual order; only then does it move on, wrapping round.
    if (o.isEmpty() || o == QLatin1String("0"))
        NextOrder(true);
}

void TDataM::SetOrderlnSort(const QString &text)
{
    sortText_ = text;
    QString sort = text;
    // Keeps only what follows "order by " in any case, e.g. "select * from t Order By Len desc"
    // gives "Len desc"; a text without it is used whole.
    const int at = sort.indexOf(QLatin1String("order by "), 0, Qt::CaseInsensitive);
    if (at >= 0)
        sort = sort.mid(at + 9);
    sort = sort.trimmed();
    if (sort.isEmpty())
        sort = QStringLiteral("Nr");
    QString err;
    // A bad sort is logged with the text as given and does not stop the caller; sortText_ keeps
    // that text either way.
    if (!SetSort(*orderln_, sort, QStringLiteral("OrderNr"), &err))
        AddError(ReadOrderError(), QStringLiteral("Order line sort \"%1\": %2").arg(text, err));
}

// Adds the open sheets' total length over the lines in shown order, up to and including line
// `last`, or over all lines when `last` is absent. One line (skippedOrder, skippedLine) is left
// out, but `last` still stops the loop there. Without the PressSheetLength hook the result is 0.
double TDataM::SumUntil(int last, const QString &skippedOrder, int skippedLine)
{
    if (!hooks_.PressSheetLength)
        return 0;
    const int fNr = orderln_->FieldIndex(QStringLiteral("Nr"));
    const int fOrder = orderln_->FieldIndex(QStringLiteral("OrderNr"));
    const int fQty = orderln_->FieldIndex(QStringLiteral("Qty"));
    const int fDone = orderln_->FieldIndex(QStringLiteral("Done"));
    const int fLen = orderln_->FieldIndex(QStringLiteral("Len"));
    const int fIn = orderln_->FieldIndex(QStringLiteral("Inside"));
    double sum = 0;
    for (int row = 0; row < orderln_->RecordCount(); ++row) {
        const int nr = orderln_->ValueAt(row, fNr).toInt();
        const bool skipped = ValueToText(orderln_->ValueAt(row, fOrder)) == skippedOrder && nr == skippedLine;
        if (!skipped) {
            // Open sheets = Qty - Done - Inside, e.g. 10 - 3 - 2 = 5. With a total length of 1.2
            // from the hook, this line adds 6.0; lines with nothing open, or where the hook fails,
            // add nothing.
            const double open = orderln_->ValueAt(row, fQty).toDouble() - orderln_->ValueAt(row, fDone).toDouble() -
                                orderln_->ValueAt(row, fIn).toDouble();
            double total = 0;
            if (open > 0 && hooks_.PressSheetLength(orderln_->ValueAt(row, fLen).toDouble(), &total))
                sum += open * total;
        }
        if (nr == last)
            break;
    }
    return sum;
}

// Makes the first line with Inside + Done < Qty current. `inside` gets the Inside sum up to and
// including that line, or over all lines when none is found; the current line then stays. Example:
// (Qty 5, Done 5, In 0) and then (Qty 4, Done 1, In 2) stops at the second line with inside 2.
bool TDataM::FindFirstUndone(int *inside)
{
    int in = 0;
    const int fQty = orderln_->FieldIndex(QStringLiteral("Qty"));
    const int fDone = orderln_->FieldIndex(QStringLiteral("Done"));
    const int fIn = orderln_->FieldIndex(QStringLiteral("Inside"));
    bool found = false;
    for (int row = 0; row < orderln_->RecordCount(); ++row) {
        const int lineIn = orderln_->ValueAt(row, fIn).toInt();
        in += lineIn;
        if (lineIn + orderln_->ValueAt(row, fDone).toDouble() < orderln_->ValueAt(row, fQty).toDouble()) {
            orderln_->SetRecNo(row);
            found = true;
            break;
        }
    }
    if (inside)
        *inside = in;
    return found;
}

QString TDataM::OrderField(const QString &order, const QString &field) const
{
    // Looks up through a scratch cursor, so the current order does not move.
    TMemTable c;
    c.CloneCursor(allOrderNr_, true);
    return ValueToText(c.Lookup(QStringLiteral("OrderNr"), {order}, field));
}

bool TDataM::OrderExists(const QString &order)
{
    // Not a pure check: a found order becomes current, and "0" is created if it is missing. The
    // stored machine and filter are passed, so only the order decides whether SetOrderNr does
    // anything.
    return SetOrderNr(order, machine_, nullptr, filter_) == order;
}

int TDataM::CountLines(const QString &order) const
{
    return CountRecords(*allOrderln_, QStringLiteral("OrderNr=") + QuoteStr(order));
}

// ---- Record tables and settings

bool TDataM::AppendTextTable(const QString &name, const QString &header, const QString &separator,
                             const QString &line)
{
    QString err;
    // Logs under the order error type, so callers only need the result.
    if (::AppendTextTable(name, header, separator, line, &err))
        return true;
    AddError(ReadOrderError(), QStringLiteral("Record table %1 not written: %2").arg(name, err));
    return false;
}

bool TDataM::AppendSheetRecord(const TSheetRecord &r)
{
    const QString line = SheetRecordLine(r);
    const QString header = QLatin1String(kSheetHeader);
    // Both files are written even when the first fails, since each call runs before the results
    // are combined.
    const bool a = AppendTextTable(QStringLiteral("rsheet"), header, QStringLiteral(","), line);
    const bool b = AppendTextTable(QStringLiteral("rsheet2"), header, QStringLiteral("\t"), line);
    return a && b;
}

bool TDataM::AppendOrderLnRecord(const QString &line)
{
    return AppendTextTable(QStringLiteral("rorderln"), QLatin1String(kOrderLnHeader), QStringLiteral(","), line);
}

QString TDataM::SettingText(const QString &field, const QString &text) const
{
    // Texts are kept cut to their field, so a key longer than its field finds the record it
    // was stored as.
    const int f = setting_->FieldIndex(field);
    // An unknown field, or one without a size, leaves the text uncut; with size 10, "ABCDEFGHIJKL"
    // becomes "ABCDEFGHIJ".
    const int size = f < 0 ? 0 : setting_->FieldDef(f).Size;
    return size > 0 ? text.left(size) : text;
}

QString TDataM::SettingFilter(const QString &nr, const QString &setting, const QString &param) const
{
    return QStringLiteral("nr=") + QuoteStr(SettingText(QStringLiteral("Nr"), nr)) + QStringLiteral(" and setting=") +
           QuoteStr(SettingText(QStringLiteral("Setting"), setting.isEmpty() ? QStringLiteral("-") : setting)) +
           QStringLiteral(" and Param=") + QuoteStr(SettingText(QStringLiteral("Param"), param));
}

// False when no record matches; `value` may be nullptr to test existence only. A null, non-numeric
// or infinite PVal gives NaN.
bool TDataM::GetSetting(const QString &nr, const QString &setting, const QString &param, double *value)
{
    TMemTable c;
    c.CloneCursor(setting_, true);
    if (!OpenAndFilter(c, SettingFilter(nr, setting, param)))
        return false;
    if (value) {
        const QVariant v = c.Value(QStringLiteral("PVal"));
        bool ok = false;
        const double d = v.isNull() ? 0.0 : v.toDouble(&ok);
        *value = ok && std::isfinite(d) ? d : std::nan("");
    }
    return true;
}

bool TDataM::SetSetting(const QString &nr, const QString &setting, const QString &param, double value)
{
    TMemTable c;
    c.CloneCursor(setting_, true);
    QString err;
    // An error is told apart from "not found" by `err`: only an error stops here, while a missing
    // record leads to an insert.
    const bool exists = OpenAndFilter(c, SettingFilter(nr, setting, param), &err);
    if (!err.isEmpty())
        return false;
    if (exists) {
        const QVariant old = c.Value(QStringLiteral("PVal"));
        // Values equal to 15 decimals write nothing and return false, so false means "not
        // written", not only failure.
        if (!old.isNull() && QString::number(old.toDouble(), 'f', 15) == QString::number(value, 'f', 15))
            return false;
        if (!c.Edit() || !c.SetValue(QStringLiteral("PVal"), value) || !c.Post()) {
            c.Cancel();
            return false;
        }
    } else {
        // An empty setting is stored as "-", the value the look-up asks for.
        if (!c.Insert() || !c.SetValue(QStringLiteral("Nr"), nr) ||
            !c.SetValue(QStringLiteral("Setting"), setting.isEmpty() ? QStringLiteral("-") : setting) ||
            !c.SetValue(QStringLiteral("Param"), param) || !c.SetValue(QStringLiteral("PVal"), value) || !c.Post()) {
            c.Cancel();
            return false;
        }
    }
    // The save's result is not checked; true means the record was posted in memory.
    SaveTableFile(*setting_);
    return true;
}

void TDataM::SaveAll()
{
    // The setting table is saved only when it is active and has changes; the destructor calls
    // this.
    SaveMasterTables();
    if (setting_ && setting_->Active() && setting_->Changed())
        SaveTableFile(*setting_);
}
