// The booking of one cut sheet at a large site (10,000 orders, 100,000 lines): from "CutDone"
// to everything durable — the order line, the order, the records, the order state and the line
// model — side by side with the data module's IncDoneOrder alone, in the same run and folder.
#include "stats.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "orders/datam.h"
#include "orders/tablefiles.h"
#include "platform/filenames.h"
#include "production/productioncycle.h"
#include "settings/inireadorder.h"
#include "tables/queryops.h"
#include "toolkit/messages.h"

namespace {

constexpr int kOrders = 10000;
constexpr int kLinesPerOrder = 10;
constexpr int kRounds = 7;

// Order numbers run from "100000" to "109999"; the same function names the order booked in main.
QString OrderNr(int i) { return QString::number(100000 + i); }

// Every line has Len 1500, equal to the reading Machine reports, and Qty 1000, with Done starting
// at 0.
void MakeTables()
{
    TMemTable orders;
    orders.CreateDataSet(FindTableLayout("ordernr.xml")->Fields);
    TMemTable lines;
    lines.CreateDataSet(FindTableLayout("orderln.xml")->Fields);
    for (int o = 0; o < kOrders; ++o) {
        orders.Insert();
        orders.SetValue("OrderNr", OrderNr(o));
        orders.SetValue("Material", "ST05");
        orders.SetValue("Color", "RED");
        orders.Post();
        for (int n = 1; n <= kLinesPerOrder; ++n) {
            lines.Insert();
            lines.SetValue("OrderNr", OrderNr(o));
            lines.SetValue("Nr", n);
            lines.SetValue("Len", 1500.0);
            lines.SetValue("Qty", 1000.0);
            lines.SetValue("Done", 0.0);
            lines.Post();
        }
    }
    orders.SaveToFile(TablePath("ordernr.xml"));
    lines.SaveToFile(TablePath("orderln.xml"));
}

// Reports a fixed reading. Main sets it back to 1500 before each CutDone, so every booking sees
// the same reading.
struct Machine : TCycleMachine
{
    double Reading() const override { return reading; }
    void SetReading(double r) override { reading = r; }
    double reading = 1500;
};

// A positioning port that never starts and never reports running.
struct NoPositioning : TCyclePositioning
{
    bool Start(double, int, int) override { return false; }
    void Stop() override {}
    void Cancel() override {}
    bool Running() const override { return false; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    SetProgramFilePath(dir.filePath("q7100"));
    // The read order is reset before setup and again before exit.
    ResetIniReadOrder();
    QDir().mkpath(dir.filePath("xml"));
    SetTableDataFolder(dir.filePath("xml"));
    MakeTables();

    TDataM data;
    data.SetOrderNr(OrderNr(kOrders / 2));
    data.SetOrderlnNr(3);
    TqStatusContext ctx;
    TqStatus status(nullptr, ctx);
    Machine machine;
    NoPositioning pos;
    TProductionCycle::Ports ports;
    ports.Positioning = &pos;
    ports.Machine = &machine;
    TProductionCycle cycle(&status, &data, ports);
    cycle.Params().HydrTimeout = -1;
    cycle.StartEvent = [](const QString &) { return false; };
    // TakeLine runs once, before the rounds, after the ports, parameters and StartEvent are set.
    cycle.TakeLine();

    std::vector<double> alone, whole;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        // Times IncDoneOrder alone on the same order, so each round's pair is measured on the same
        // tables.
        data.IncDoneOrder(OrderNr(kOrders / 2), 4, "op");
        alone.push_back(t.nsecsElapsed() / 1e6);

        machine.reading = 1500;
        // Cutting is set before each CutDone, and the reading is reset just before it.
        status.SetCutting(true);
        t.restart();
        cycle.HandleMessage(Msg::CutDone, 0, 0);
        whole.push_back(t.nsecsElapsed() / 1e6);
        // A booking still pending after HandleMessage returns is printed with its error, but its
        // time is kept.
        if (cycle.Booking().Pending())
            std::printf("booking failed: %s\n", qPrintable(cycle.Booking().Error()));
    }
    const double a = Median(alone), w = Median(whole);
    std::printf("IncDoneOrder alone      %8.2f ms (median of %d)\n", a, kRounds);
    std::printf("CutDone to all durable  %8.2f ms (median of %d)\n", w, kRounds);
    // The whole booking's median divided by IncDoneOrder's median.
    std::printf("ratio                   %8.2f (goal: under 50 ms and at most 1.3)\n", w / a);
    ResetIniReadOrder();
    return 0;
}
