/*
 * Moves finished orders into the archive tables, and computes order sums and sort texts for the
 * order windows. Archiving first appends the order record, its material rows and its lines to
 * rordernr, rOrdMat and rorderln. It then deletes the lines, the reservations, the material rows
 * and, when asked, the order record from the masters, saving each changed master. The sort helpers
 * work on a comma list of field names, where a trailing "-" means descending.
 */
#include "orders/orderarchive.h"

#include "errors/errorlog.h"
#include "orders/mastertables.h"
#include "orders/orderfiles.h"
#include "orders/tablefiles.h"
#include "tables/memtable.h"
#include "tables/queryops.h"

#include <QCoreApplication>
#include <memory>

namespace {

std::unique_ptr<TMemTable> FreshClone(const char *master)
{
    auto c = std::make_unique<TMemTable>();
    c->CloneCursor(MasterTable(QLatin1String(master)), true);
    return c;
}

QString FieldName(const QString &entry)
{
    // Gives the field name of a sort entry: blanks and one trailing "-" are dropped, so " Len- "
    // gives "Len".
    QString f = entry.trimmed();
    if (f.endsWith(QLatin1Char('-')))
        f.chop(1);
    return f.trimmed();
}

} // namespace

bool ArchiveOrderAt(TMemTable &orders, bool del, bool writeReady, QString *error)
{
    if (error)
        error->clear();
    const QString order = orders.Text(QStringLiteral("OrderNr")).trimmed();
    // The number must sort after "0" as text, so an empty number or "0" is refused without an
    // error.
    if (!(order > QLatin1String("0")) || !orders.CurrentRecord())
        return false;
    const TRecordPtr record = orders.CurrentRecord();
    const QString filter = QStringLiteral("OrderNr=") + QuoteStr(order);
    // Each failure is logged with the order number, and the same text is returned through `error`.
    const auto fail = [&](const QString &text) {
        const QString message = QStringLiteral("Error on moving to rordernr: ") + text;
        AddError(ReadOrderError(), QStringLiteral("%1: %2").arg(order, message));
        if (error)
            *error = message;
        return false;
    };
    if (writeReady) {
        const QString folder = MachineFolder(orders.Text(QStringLiteral("MachineNr")));
        // A machine without a folder, or a failed .rdy write, returns false without logging and
        // leaves `error` empty.
        if (folder.isEmpty() || WriteOrderByNumber(order, folder, QStringLiteral(".rdy")).isEmpty())
            return false;
    }
    TMemTable *lines = MasterTable(QStringLiteral("QueryAllOrderln"));
    TMemTable *ordMat = MasterTable(QStringLiteral("QueryOrdMat"));
    TMemTable *reservations = MasterTable(QStringLiteral("QueryAllOrderRoll"));
    if (!lines || !ordMat || !reservations)
        return fail(QStringLiteral("the order tables are not open"));
    QString err;
    // The three appends first; nothing is removed unless every one was written.
    if (!ExportRows(orders, QStringLiteral("rordernr"), filter, QStringLiteral(","), {}, {}, {}, {}, &err))
        return fail(err);
    if (!ExportRows(*ordMat, QStringLiteral("rOrdMat"), filter, QStringLiteral(","), {}, {}, {}, {}, &err))
        return fail(err);
    if (!ExportRows(*lines, QStringLiteral("rorderln"), filter, QStringLiteral(","), {}, {}, {}, {}, &err))
        return fail(err);

    QStringList errors;
    const auto removeFrom = [&](TMemTable *master) {
        QString e;
        // A save is tried only when rows were deleted; a delete or save error is collected, and
        // the remaining tables are still handled.
        if (DeleteMatching(*master, filter, &e) > 0 && !SaveDataSet(*master, &e))
            errors << e;
        else if (!e.isEmpty())
            errors << e;
    };
    removeFrom(lines);
    removeFrom(reservations);
    if (del) {
        // The record found at the start, wherever a listener moved the cursor meanwhile.
        if (orders.DeleteRecords({record}) != 1)
            errors << orders.LastError();
        else {
            TMemTable *master = MasterTable(QStringLiteral("QueryAllOrderNr"));
            QString e;
            if (!SaveDataSet(*master, &e))
                errors << e;
        }
    }
    removeFrom(ordMat);
    // The errors of all removal steps are reported together, joined with "; ".
    if (!errors.isEmpty())
        return fail(errors.join(QStringLiteral("; ")));
    return true;
}

bool ArchiveOrderNumber(const QString &order, bool del, bool writeReady, QString *error)
{
    if (error)
        error->clear();
    auto orders = FreshClone("QueryAllOrderNr");
    if (!orders->Locate(QStringLiteral("OrderNr"), {order}))
        return false;
    return ArchiveOrderAt(*orders, del, writeReady, error);
}

int ArchiveReadyOrders(bool writeReady, const std::function<void()> &afterEach,
                       const std::function<void(const QString &)> &onError)
{
    auto orders = FreshClone("QueryAllOrderNr");
    auto lines = FreshClone("QueryAllOrderln");
    int archived = 0;
    orders->First();
    while (!orders->Eof() && orders->CurrentRecord()) {
        const QString order = orders->Text(QStringLiteral("OrderNr")).trimmed();
        const TRecordPtr before = orders->CurrentRecord();
        bool done = false;
        // Only orders whose number sorts after "0" and that have no open lines in the line clone
        // are archived, always deleting the record.
        if (order > QLatin1String("0") && OrderHasOpenLines(*lines, order) <= 0) {
            QString err;
            done = ArchiveOrderAt(*orders, true, writeReady, &err);
            if (!err.isEmpty() && onError)
                onError(err);
        }
        if (done) {
            ++archived;
            if (afterEach)
                afterEach();
            // The deletion moved the cursor to the next record; a record that stayed (its
            // deletion failed) is passed over.
            if (orders->CurrentRecord() == before)
                orders->Next();
        } else {
            orders->Next();
        }
    }
    return archived;
}

TOrderSums OrderSums(TMemTable &lines, TMemTable &machines, const QString &order, const QString &machine)
{
    TOrderSums s;
    if (order.isEmpty())
        return s;
    auto c = std::make_unique<TMemTable>();
    c->CloneCursor(&lines, true);
    const int fOrder = c->FieldIndex(QStringLiteral("OrderNr"));
    const int fLen = c->FieldIndex(QStringLiteral("Len"));
    const int fQty = c->FieldIndex(QStringLiteral("Qty"));
    // When any of the three fields is missing, the sums stay zero.
    if (fOrder < 0 || fLen < 0 || fQty < 0)
        return s;
    double sum = 0;
    // Every row is read by index; only lines whose OrderNr text equals `order` exactly add Len
    // times Qty.
    const int rows = c->RecordCount();
    for (int row = 0; row < rows; ++row) {
        if (ValueToText(c->ValueAt(row, fOrder)) != order)
            continue;
        sum += c->ValueAt(row, fLen).toDouble() * c->ValueAt(row, fQty).toDouble();
    }
    s.Metres = sum / 1000;
    const QVariant width = machines.Lookup(QStringLiteral("MachineNr"), {machine}, QStringLiteral("Width"));
    const QVariant bwidth = machines.Lookup(QStringLiteral("MachineNr"), {machine}, QStringLiteral("BWidth"));
    s.Net = s.Metres * width.toDouble() / 1000;
    s.Gross = s.Metres * bwidth.toDouble() / 1000;
    return s;
}

QString OrderSumText(const QString &order, const TOrderSums &sums)
{
    // For example, "A1 = 13.0 m, 16.25 m², 16.90 m²".
    return QString::asprintf("%s = %3.1f m, %3.2f m\u00b2, %3.2f m\u00b2", order.toUtf8().constData(), sums.Metres,
                             sums.Net, sums.Gross);
}

QString OrderSortText(const QString &sortList, const QString &lastTitle)
{
    // The sort list takes precedence over the last title. Every "-" becomes " desc", so
    // "Len-,OrderNr" gives " order by Len desc,OrderNr"; with neither a list nor a title the
    // result is empty.
    QString s = sortList.trimmed().isEmpty() ? lastTitle.trimmed() : sortList.trimmed();
    if (s.isEmpty())
        return QString();
    s.replace(QLatin1String("-"), QLatin1String(" desc"));
    return QStringLiteral(" order by ") + s;
}

QString OrderSortFields(const QString &sortList, const QString &lastTitle)
{
    QString s = sortList.trimmed();
    const QString title = lastTitle.trimmed();
    // The title is appended unless an entry names the same field, ignoring case and direction:
    // "OrderNr,Len" with "len-" stays unchanged, and with "Qty" becomes "OrderNr,Len,Qty".
    if (!title.isEmpty()) {
        bool inList = false;
        for (const QString &entry : s.split(QLatin1Char(','), Qt::SkipEmptyParts))
            inList = inList || FieldName(entry).compare(FieldName(title), Qt::CaseInsensitive) == 0;
        if (!inList)
            s = s.isEmpty() ? title : s + QLatin1Char(',') + title;
    }
    return s;
}

QString SortListAdd(const QString &sortList, const QString &title)
{
    const QString t = title.trimmed();
    if (t.isEmpty())
        return sortList;
    // Empty entries are dropped. An entry for the same field is replaced in place, so "Len,Qty"
    // with "len-" gives "len-,Qty"; otherwise the title is appended.
    QStringList entries = sortList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString &e : entries)
        if (FieldName(e).compare(FieldName(t), Qt::CaseInsensitive) == 0) {
            e = t;
            return entries.join(QLatin1Char(','));
        }
    entries << t;
    return entries.join(QLatin1Char(','));
}

QString SortListRemoveLast(const QString &sortList)
{
    const int at = sortList.lastIndexOf(QLatin1Char(','));
    // "A,B,C" gives "A,B"; a list with a single entry gives empty.
    return at < 0 ? QString() : sortList.left(at);
}

QString ClickedTitle(const QString &lastTitle, const QString &field)
{
    // A Customer column sorts by CustomerNr. Clicking the last title's field flips its direction
    // ("Len" becomes "Len-", "Len-" becomes "Len"); any other field starts ascending.
    const QString f = field.compare(QLatin1String("Customer"), Qt::CaseInsensitive) == 0 ? QStringLiteral("CustomerNr")
                                                                                        : field;
    if (lastTitle == f)
        return f + QLatin1Char('-');
    if (lastTitle == f + QLatin1Char('-'))
        return f;
    return f;
}

QString ProdStateText(const QString &prod)
{
    // Only codes 1 to 3 have a text; any other value, including text that is not a number, gives
    // empty.
    switch (prod.trimmed().toInt()) {
    case 1:
        return QCoreApplication::translate("TFormOrderText", "Exported");
    case 2:
        return QCoreApplication::translate("TFormOrderText", "Read in");
    case 3:
        return QCoreApplication::translate("TFormOrderText", "Done");
    default:
        return QString();
    }
}
