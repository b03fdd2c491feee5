// The order tables at a large site: an order-line table of 100,000 lines read and written
// (atomic, flushed), a filter over it, and the booking of one sheet by the data module with
// 10,000 orders and 100,000 lines, both table files saved durably each time.
#include "stats.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "orders/datam.h"
#include "orders/tablefiles.h"
#include "tables/queryops.h"

namespace {

// 10,000 orders at 10 lines each make the 100,000-line table; every timing is taken kRounds times
// and reported as a median.
constexpr int kOrders = 10000;
constexpr int kLinesPerOrder = 10;
constexpr int kRounds = 5;

QString OrderNr(int i)
{
    // Numbers start at 100000: i = 500 gives "100500", the literal in the filter, and kOrders / 2
    // gives "105000".
    return QStringLiteral("%1").arg(100000 + i);
}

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
        // Customers repeat every 300 orders, and every third order (o % 3 == 0) has a null Prod
        // while the others have 1 or 2.
        orders.SetValue("CustomerNr", QStringLiteral("C%1").arg(o % 300));
        orders.SetValue("Material", "ST05");
        orders.SetValue("Color", "RED");
        orders.SetValue("S", "0");
        orders.SetValue("Prod", o % 3 == 0 ? QVariant() : QVariant(o % 3));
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
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.filePath("xml");
    QDir().mkpath(folder);
    // The data folder is set before the tables are written into it and before the data module is
    // made further down.
    SetTableDataFolder(folder);
    MakeTables(folder);
    const QString linesFile = folder + "/orderln.xml";
    std::printf("order-line table: %d lines, %lld bytes\n", kOrders * kLinesPerOrder,
                static_cast<long long>(QFile(linesFile).size()));

    std::vector<double> load, save, filter, packet;
    for (int r = 0; r < kRounds; ++r) {
        // A new table each round makes every load read and parse the file again.
        TMemTable t;
        QElapsedTimer timer;
        timer.start();
        t.LoadFromFile(linesFile);
        load.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        t.SaveToFile(dir.filePath("copy.xml"));
        save.push_back(timer.nsecsElapsed() / 1e6);
        // Once saved, a save after one edit writes only the edited row afresh.
        t.SetRecNo(r * 1000);
        t.Edit();
        t.SetValue("Done", 1.0);
        t.Post();
        timer.restart();
        t.SaveToFile(dir.filePath("copy.xml"));
        packet.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        // The filter timing covers setting the filter, switching it on and counting the rows that
        // pass.
        t.SetFilter("((Qty>8) and (Len<2000)) or OrderNr='100500'");
        t.SetFiltered(true);
        const int n = t.RecordCount();
        filter.push_back(timer.nsecsElapsed() / 1e6);
        if (r == 0)
            std::printf("filter passes %d rows\n", n);
    }
    std::printf("load 100,000 lines:   median %.1f ms\n", Median(load));
    std::printf("save 100,000 lines:   median %.1f ms (atomic, flushed to disk; row texts made while loading)\n", Median(save));
    std::printf("save after one edit:  median %.1f ms\n", Median(packet));
    std::printf("filter 100,000 rows:  median %.1f ms\n", Median(filter));

    TDataM dm;
    dm.SetOrderNr(OrderNr(kOrders / 2));
    dm.SetOrderlnNr(3);
    std::vector<double> booking, other;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        dm.IncDoneOrder(OrderNr(kOrders / 2), 3, "bench");
        booking.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        dm.IncDoneOrder(OrderNr(7), 2, "bench");
        other.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("book the first sheet after start: %.1f ms\n", booking[0]);
    std::printf("book one sheet, current line (10,000 orders, 100,000 lines, both files saved): median %.1f ms\n",
                Median(booking));
    std::printf("book one sheet, line of another order: median %.1f ms\n", Median(other));
    return 0;
}
