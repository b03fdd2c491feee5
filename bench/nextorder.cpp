// "Next order" on a finished order at a large site (10,000 orders, 100,000 lines): from the
// operator's answer until the next order is current and the archive is durable (the records
// appended, the order and its lines gone from the table files), side by side with the booking
// of one cut sheet (CutDone until everything is durable), in the same run and folder.
#include "stats.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "orders/datam.h"
#include "orders/tablefiles.h"
#include "platform/filenames.h"
#include "production/productioncycle.h"
#include "production/readiness.h"
#include "settings/inireadorder.h"
#include "tables/memtable.h"
#include "tables/queryops.h"
#include "toolkit/messages.h"

namespace {

constexpr int kOrders = 10000;
constexpr int kLinesPerOrder = 10;
constexpr int kRounds = 7;
const int kBooked = kOrders / 2; // the order whose sheets are booked

QString OrderNr(int i) { return QString::number(100000 + i); }

// The first kRounds orders are finished; the others have work left.
void MakeTables()
{
    TMemTable orders;
    orders.CreateDataSet(FindTableLayout("ordernr.xml")->Fields);
    TMemTable lines;
    lines.CreateDataSet(FindTableLayout("orderln.xml")->Fields);
    for (int o = 0; o < kOrders; ++o) {
        orders.Insert();
        orders.SetValue("OrderNr", OrderNr(o));
        orders.SetValue("MachineNr", "M1");
        orders.SetValue("Material", "ST05");
        orders.SetValue("Color", "RED");
        orders.Post();
        for (int n = 1; n <= kLinesPerOrder; ++n) {
            lines.Insert();
            lines.SetValue("OrderNr", OrderNr(o));
            lines.SetValue("Nr", n);
            lines.SetValue("Len", 1500.0);
            lines.SetValue("Qty", o < kRounds ? 5.0 : 1000.0);
            lines.SetValue("Done", o < kRounds ? 5.0 : 0.0);
            lines.Post();
        }
    }
    orders.SaveToFile(TablePath("ordernr.xml"));
    lines.SaveToFile(TablePath("orderln.xml"));
}

struct Machine : TCycleMachine
{
    double Reading() const override { return reading; }
    void SetReading(double r) override { reading = r; }
    double reading = 1500;
};

struct NoPositioning : TCyclePositioning
{
    bool Start(double, int, int) override { return false; }
    void Stop() override {}
    void Cancel() override {}
    bool Running() const override { return false; }
};

bool InFile(const QString &file, const QString &order)
{
    TMemTable t;
    return t.LoadFromFile(TablePath(file)) && t.Locate("OrderNr", {order});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    SetProgramFilePath(dir.filePath("q7100"));
    ResetIniReadOrder();
    QDir().mkpath(dir.filePath("xml"));
    SetTableDataFolder(dir.filePath("xml"));
    MakeTables();
    std::printf("tables: %d orders, %d lines\n", kOrders, kOrders * kLinesPerOrder);

    TDataM data;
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
    TReadiness readiness(&cycle, &data, {});

    std::vector<double> next, booking;
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        // A finished order shown as ready.
        const QString order = OrderNr(round);
        data.SetOrderNr(order);
        data.SetOrderlnNr(kLinesPerOrder);
        cycle.TakeLine();
        if (cycle.EvaluateReady() != TqStatus::rdyOrder) {
            std::printf("order %s is not ready\n", qPrintable(order));
            return 1;
        }
        QElapsedTimer t;
        t.start();
        readiness.AnswerOrderReady();
        next.push_back(t.nsecsElapsed() / 1e6);
        if (data.GetOrderNr() == order || data.GetOrderNr().isEmpty() || InFile("ordernr.xml", order) ||
            InFile("orderln.xml", order))
            ++failures;

        // One sheet of an order with work left, booked from "CutDone".
        data.SetOrderNr(OrderNr(kBooked));
        data.SetOrderlnNr(3);
        cycle.TakeLine();
        machine.reading = 1500;
        status.SetCutting(true);
        t.restart();
        cycle.HandleMessage(Msg::CutDone, 0, 0);
        booking.push_back(t.nsecsElapsed() / 1e6);
        if (cycle.Booking().Pending())
            std::printf("booking failed: %s\n", qPrintable(cycle.Booking().Error()));
    }
    const double n = Median(next), b = Median(booking);
    std::printf("Next order until archived, durable and the next current  %8.2f ms (median of %d, p90 %.2f; goal: under 150 ms)\n",
                n, kRounds, Percentile(next, 0.9));
    std::printf("one sheet booked from CutDone until durable              %8.2f ms (median of %d)\n", b, kRounds);
    std::printf("ratio                                                    %8.2f\n", n / b);
    if (failures)
        std::printf("FAILED: %d rounds left the order in the tables or no order current\n", failures);
    ResetIniReadOrder();
    return failures ? 1 : 0;
}
