// Order files at a large site: a 10,000-line order file read into tables that hold 10,000
// orders and 100,000 lines (the order's lines replaced, the tables saved, the file renamed),
// then the order written out again; beside them the ini class alone reading and writing
// that file.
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
#include "orders/mastertables.h"
#include "orders/orderfiles.h"
#include "orders/tablefiles.h"
#include "settings/inifile.h"
#include "tables/queryops.h"

namespace {

constexpr int kOrders = 10000;
constexpr int kLinesPerOrder = 10;
// The order file has 10,000 lines, far more than the 10 that order 100500 holds in the tables.
constexpr int kFileLines = 10000;
// With 5 rounds, Median returns the third sorted time.
constexpr int kRounds = 5;

// Saves 10,000 orders numbered 100000 upward, each with 10 lines, into the table folder. Order
// 100500 is among them, so each import replaces existing lines.
void MakeTables()
{
    TMemTable orders;
    orders.CreateDataSet(FindTableLayout("ordernr.xml")->Fields);
    TMemTable lines;
    lines.CreateDataSet(FindTableLayout("orderln.xml")->Fields);
    for (int o = 0; o < kOrders; ++o) {
        const QString nr = QString::number(100000 + o);
        orders.Insert();
        orders.SetValue("OrderNr", nr);
        orders.SetValue("MachineNr", "M1");
        orders.SetValue("Material", "ST05");
        orders.Post();
        for (int n = 1; n <= kLinesPerOrder; ++n) {
            lines.Insert();
            lines.SetValue("OrderNr", nr);
            lines.SetValue("Nr", n);
            lines.SetValue("Len", 500.0 + n);
            lines.SetValue("Qty", 5.0);
            lines.Post();
        }
    }
    orders.SaveToFile(TablePath("ordernr.xml"));
    lines.SaveToFile(TablePath("orderln.xml"));
}

QByteArray OrderFile()
{
    QByteArray f = "[OrderNr]\nDTime=20240305 101010.00\nOrderNr=100500\nMachineNr=M1\nCustomerNr=C1\n"
                   "ColorCode=RED\nMaterial=Steel 0.5\nThickness=0.5\nOrderDate=20240301\n[Customer]\nName=Big One\n"
                   "[OrderLn]\n";
    for (int n = 1; n <= kFileLines; ++n)
        f += "Line" + QByteArray::number(n) + "=" + QByteArray::number(500 + n % 4000) + ";" +
             QByteArray::number(1 + n % 20) + "/0/op # 20240305 101010.00\n";
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QDir().mkpath("xml");
    QDir().mkpath("exchange");
    SetTableDataFolder(dir.filePath("xml"));
    MakeTables();
    const QByteArray file = OrderFile();
    const QString path = dir.filePath("exchange/100500.ord");

    std::vector<double> imports, exports, iniReads, iniWrites;
    for (int r = 0; r < kRounds; ++r) {
        QFile::remove(dir.filePath("exchange/100500.$$$"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(file);
        f.close();
        QElapsedTimer t;
        t.start();
        const QString got = ReadOneFile(path);
        imports.push_back(t.nsecsElapsed() / 1e6);
        // Expected line count: 100,000 + 10,000 − 10 = 109,990, because the order's 10 existing
        // lines are replaced by the file's 10,000.
        if (got != "100500" || CountRecords(*MasterTable("QueryAllOrderln"), {}) != kOrders * kLinesPerOrder + kFileLines - kLinesPerOrder) {
            std::fprintf(stderr, "import failed\n");
            return 1;
        }
        t.restart();
        // Returns the path of the written file, or an empty string on failure, which ends the run.
        const QString out = WriteOrderByNumber("100500", dir.filePath("exchange"), ".rdy");
        exports.push_back(t.nsecsElapsed() / 1e6);
        if (out.isEmpty())
            return 1;

        // Baseline: the ini class alone loads the exported file and reads its OrderLn section. The
        // next block writes the same values to a fresh file, so the import and export times can be
        // compared with plain ini work on the same data.
        t.restart();
        TIniFile ini;
        ini.LoadFromFile(out);
        const auto values = ini.ReadSectionValues("OrderLn");
        iniReads.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        TIniFile copy;
        for (const auto &kv : values)
            copy.WriteString("OrderLn", kv.first, kv.second);
        copy.SetFileName(dir.filePath("copy.ini"));
        copy.UpdateFile();
        iniWrites.push_back(t.nsecsElapsed() / 1e6);
    }
    // Each figure is the median of its 5 rounds. The printed ratios divide import by ini read and
    // export by ini write.
    const double imp = Median(imports), exp = Median(exports), ir = Median(iniReads), iw = Median(iniWrites);
    std::printf("order file of %d lines, tables of %d orders and %d lines (median of %d)\n", kFileLines, kOrders,
                kOrders * kLinesPerOrder, kRounds);
    std::printf("  import (read, lines replaced, tables saved, renamed): %8.1f ms  (%.1f x ini read)\n", imp, imp / ir);
    std::printf("  export (order written whole, Prod set):               %8.1f ms  (%.1f x ini write)\n", exp, exp / iw);
    std::printf("  ini read of that file alone:                          %8.1f ms\n", ir);
    std::printf("  ini write of that file alone:                         %8.1f ms\n", iw);
    CloseMasterTables();
    return 0;
}
