// The order window at a large site: 10,000 orders and 100,000 lines. Opening it on an order
// (silent) until painted, a title click that re-sorts the order list, a move to another order
// with its lines, one automatic sum; beside them the table engine's own sort and filter on the
// same tables, as the floor the window's steps stand on.
#include "stats.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "orders/datam.h"
#include "orders/formordertext.h"
#include "orders/mastertables.h"
#include "orders/tablefiles.h"
#include "tables/memtable.h"
#include "tables/queryops.h"

namespace {

// kOrders and kLinesPerOrder size the tables MakeTables writes, and main checks that a moved-to
// order shows exactly kLinesPerOrder lines. Each median and 90th percentile is taken over kRounds
// samples.
constexpr int kOrders = 10000;
constexpr int kLinesPerOrder = 10;
constexpr int kRounds = 9;

// Order numbers start at 100000, so each has six digits: index 0 gives "100000" and index 9999
// gives "109999".
QString OrderNr(int i) { return QStringLiteral("%1").arg(100000 + i); }

// Builds the three tables the window reads and saves them into folder. Each table is built in
// memory on the field layout FindTableLayout returns for its file name.
void MakeTables(const QString &folder)
{
    TMemTable orders;
    orders.CreateDataSet(FindTableLayout("ordernr.xml")->Fields);
    TMemTable lines;
    lines.CreateDataSet(FindTableLayout("orderln.xml")->Fields);
    for (int o = 0; o < kOrders; ++o) {
        orders.Insert();
        orders.SetValue("DTime", DTimeText());
        orders.SetValue("OrderNr", OrderNr(o));
        orders.SetValue("MachineNr", "M1");
        // Customer numbers cycle through 300 values, so the "Customer" sort works on a column full
        // of duplicates: order 1 gets C37 and order 9 gets C33.
        orders.SetValue("CustomerNr", QStringLiteral("C%1").arg((o * 37) % 300));
        orders.SetValue("Material", "ST05");
        orders.SetValue("Color", "RED");
        orders.SetValue("S", "0");
        orders.Post();
        for (int n = 1; n <= kLinesPerOrder; ++n) {
            lines.Insert();
            lines.SetValue("OrderNr", OrderNr(o));
            lines.SetValue("Nr", n);
            lines.SetValue("Len", 500.0 + (o * 7 + n * 13) % 5000);
            lines.SetValue("Qty", double(5 + n));
            lines.SetValue("Done", 0.0);
            lines.Post();
        }
    }
    orders.SaveToFile(folder + "/ordernr.xml");
    lines.SaveToFile(folder + "/orderln.xml");
    // One machine row, "M1", matching each order's MachineNr and the machine main passes to
    // ShowOrders.
    TMemTable machines;
    machines.CreateDataSet(FindTableLayout("machine.xml")->Fields);
    machines.Insert();
    machines.SetValue("MachineNr", "M1");
    machines.SetValue("Width", 1250.0);
    machines.SetValue("BWidth", 1180.0);
    machines.Post();
    machines.SaveToFile(folder + "/machine.xml");
}

// Milliseconds since the timer's last start or restart, from its nanosecond count.
double Ms(QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

// Queued events are processed first, then repaint paints at once, so every timed step includes the
// painting.
void Paint(QWidget *w)
{
    QCoreApplication::processEvents();
    w->repaint();
}

} // namespace

int main(int argc, char **argv)
{
    // Falls back to the offscreen platform so no display is needed; a platform already set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The data folder lives in the temporary directory, which is removed when dir goes out of
    // scope at the end of main.
    QDir::setCurrent(dir.path());
    const QString folder = dir.filePath("xml");
    QDir().mkpath(folder);
    SetTableDataFolder(folder);
    MakeTables(folder);
    std::printf("tables: %d orders, %d lines\n", kOrders, kOrders * kLinesPerOrder);

    QElapsedTimer timer;
    timer.start();
    // This timing covers the window's constructor, which the printed label ties to reading the
    // master tables.
    auto window = std::make_unique<TFormOrderText>();
    window->SetOption("CBManualSum", true); // the sums are measured on their own
    std::printf("create the window (masters read):   %.1f ms\n", Ms(timer));

    std::vector<double> open, sort, move, sum, engineSort, engineFilter;
    // Each round opens the window, re-sorts it, moves to another order and sums. It then times the
    // engine on fresh cloned cursors and hides the window, so the next round opens it again.
    for (int r = 0; r < kRounds; ++r) {
        QString machine = "M1", chosen;
        timer.restart();
        // The opened order steps by 1237 modulo 10000: rounds 0, 1 and 2 open 100000, 101237 and
        // 102474.
        window->ShowOrders(&machine, OrderNr((r * 1237) % kOrders), &chosen, true, "bench");
        window->Show();
        Paint(window.get());
        open.push_back(Ms(timer));

        timer.restart();
        window->TitleClick("Customer");
        Paint(window.get());
        sort.push_back(Ms(timer));

        timer.restart();
        // The row steps by 3571 modulo 10000, so round 1 moves to row 3571. The line count is read
        // inside the timed span.
        window->Orders()->SetRecNo((r * 3571) % kOrders);
        const int lines = window->Lines()->RecordCount();
        Paint(window.get());
        move.push_back(Ms(timer));
        // A wrong line count is only printed; the round's time is still kept.
        if (lines != kLinesPerOrder)
            std::printf("unexpected: %d lines\n", lines);

        timer.restart();
        window->Sum();
        sum.push_back(Ms(timer));

        // Each round sorts its own cursor over QueryAllOrderNr. First() is inside the timed span.
        TMemTable orders;
        orders.CloneCursor(MasterTable("QueryAllOrderNr"), true);
        timer.restart();
        // Odd rounds sort descending and even rounds ascending.
        SetSort(orders, r % 2 ? "CustomerNr desc" : "CustomerNr");
        orders.First();
        engineSort.push_back(Ms(timer));

        TMemTable lineView;
        lineView.CloneCursor(MasterTable("QueryAllOrderln"), true);
        timer.restart();
        // Filters on the order index the window moved to in this round. RecordCount is called so
        // that the filter is evaluated inside the timed span.
        lineView.SetFilter("OrderNr=" + QuoteStr(OrderNr((r * 3571) % kOrders)));
        lineView.SetFiltered(true);
        lineView.RecordCount();
        engineFilter.push_back(Ms(timer));
        window->Hide();
    }
    // The window's medians are divided by these two engine medians to give the printed multiples.
    const double es = Median(engineSort), ef = Median(engineFilter);
    std::printf("ShowOrders (silent) until painted:  median %.1f ms, p90 %.1f ms\n", Median(open), Percentile(open, 0.9));
    std::printf("title click re-sort until painted:   median %.1f ms, p90 %.1f ms (%.1f × engine sort)\n", Median(sort),
                Percentile(sort, 0.9), Median(sort) / es);
    std::printf("move to another order with lines:   median %.1f ms, p90 %.1f ms (%.1f × engine filter)\n", Median(move),
                Percentile(move, 0.9), Median(move) / ef);
    std::printf("one automatic sum:                  median %.1f ms, p90 %.1f ms (%.1f × engine filter)\n", Median(sum),
                Percentile(sum, 0.9), Median(sum) / ef);
    std::printf("engine sort of 10,000 orders:       median %.1f ms\n", es);
    std::printf("engine filter of 100,000 lines:     median %.1f ms\n", ef);
    // The window is destroyed before the master tables are closed.
    window.reset();
    CloseMasterTables();
    return 0;
}
