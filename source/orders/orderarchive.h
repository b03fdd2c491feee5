// Archiving finished orders into the text tables "rordernr", "rOrdMat" and "rorderln" (folder
// "xml", ".txt"), the sums of an order and the sort text of the order list. Works on the
// master tables (mastertables.h) and the orders view it is given; no window. GUI thread only.
#pragma once

#include <QString>
#include <functional>

class TMemTable;

// Moves the order at the cursor of `orders` (any view over the master orders) to the text
// tables: with `writeReady` its ready file is written first into its machine's folder (nothing
// happens when that fails); then the order row, its per-line materials and its lines are
// appended. Only when all three were written are its lines, coil reservations and per-line
// materials removed, and with `del` the order record itself (the cursor moves to the next
// record); the tables that changed are saved. An order whose trimmed number does not sort
// after "0" is left alone. False with `error` set (empty when there was nothing to archive or
// the ready file was not written); a fault is also logged under "roe".
bool ArchiveOrderAt(TMemTable &orders, bool del, bool writeReady, QString *error = nullptr);
// The same for the order of that number, on a fresh clone of the master orders (false when
// there is none).
bool ArchiveOrderNumber(const QString &order, bool del, bool writeReady, QString *error = nullptr);
// Archives (with `del`) every order above "0" that has no open line, orders without lines
// included. `afterEach` runs after each archived order; `onError` gets each error text. The
// number archived.
int ArchiveReadyOrders(bool writeReady, const std::function<void()> &afterEach = {},
                       const std::function<void(const QString &)> &onError = {});

struct TOrderSums
{
    double Metres = 0; // Σ Len × Qty / 1000
    double Net = 0;    // Metres × Width / 1000 of the machine
    double Gross = 0;  // Metres × BWidth / 1000
};
// The sums of an order over `lines` (a view of the master lines; every record of the order
// counts, whatever the view's filter) with the machine record of `machine` in `machines`.
TOrderSums OrderSums(TMemTable &lines, TMemTable &machines, const QString &order, const QString &machine);
// "<order> = <m> m, <net> m², <gross> m²".
QString OrderSumText(const QString &order, const TOrderSums &sums);

// The sort text for the data module: " order by " and the sort list (or, when that is empty,
// the last clicked title), each "-" as " desc"; empty when both are empty.
QString OrderSortText(const QString &sortList, const QString &lastTitle);
// The sort for the table engine (SetSort): the sort list, then the last clicked title when it
// is not in the list already; "-" marks descending.
QString OrderSortFields(const QString &sortList, const QString &lastTitle);
// The sort list after "+": the title replaces the same field in place, else is appended.
QString SortListAdd(const QString &sortList, const QString &title);
// The sort list after "-": the last field removed.
QString SortListRemoveLast(const QString &sortList);
// The title after a click on a field's column title ("Customer" sorts by "CustomerNr"):
// the same field again toggles a trailing "-".
QString ClickedTitle(const QString &lastTitle, const QString &field);
// The text of a Prod value: 1 "Exported", 2 "Read in", 3 "Done", else empty.
QString ProdStateText(const QString &prod);
