// A batch on the demo site, end to end: the program started as a process on a copy of the
// site, the operator's "Batch run" pressed by name (the first press starts the hydraulics, the
// next runs the batch), the strip positioned on the simulated line and cut by the simulator's
// blade, every sheet booked into the order data and recorded. Then the same batch killed in
// the middle and started again: it finishes with each sheet counted and recorded once. And the
// simulator's "Jump to goal", switched on by the operator, reaches the cycle.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QDate>
#include <QSet>
#include <cmath>

#include "programprocess.h"
#include "settings/inifile.h"
#include "tables/memtable.h"

namespace {

// The line the demo site takes at start: order 1001 line 2, six sheets of 1800 mm.
const QString kOrder = QStringLiteral("1001");
constexpr int kLine = 2;
constexpr int kQty = 6;
constexpr double kLen = 1800.0;
constexpr int kBatchMs = 240000; // a deadline for a stuck batch, far beyond what it takes

// Done of an order line as the order-line file holds it now; -1 when it cannot be read.
double DoneOnDisk(const QString &path, const QString &order, int nr)
{
    TMemTable t;
    if (!t.LoadFromFile(path))
        return -1;
    for (t.First(); !t.Eof(); t.Next())
        if (t.Text(QStringLiteral("OrderNr")) == order && int(t.Number(QStringLiteral("Nr"))) == nr)
            return t.Number(QStringLiteral("Done"));
    return -1;
}

class Batch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(p_.Valid());
        QString error;
        ASSERT_TRUE(p_.PrepareSite(&error)) << error.toStdString();
        // Blade strokes at 1 ms ticks; the strip is positioned, not put at its goals.
        ASSERT_TRUE(p_.SetIni(QStringLiteral("FSimu"), QStringLiteral("CBFastSimu"), QStringLiteral("1")));
        ASSERT_TRUE(p_.SetIni(QStringLiteral("FSimu"), QStringLiteral("CBSimuJump"), QStringLiteral("0")));
    }

    QString OrderLines() const { return p_.Path(QStringLiteral("xml/orderln.xml")); }

    std::string Why() { return (p_.LogTail() + QStringLiteral("\n--- stderr:\n") + QString::fromLocal8Bit(p_.Errors())).toStdString(); }

    // Whether the main window shows its "Error" overlay.
    bool ErrorShown()
    {
        bool ok = false;
        return p_.Get(QStringLiteral("FormQ7100.NotebookOhjaimet.PageIndex"), &ok) == QLatin1String("3") && ok;
    }

    // "Batch run" as the operator uses it: the first press finds the hydraulics off and starts
    // them, and once they are on the next press runs the batch.
    void StartBatch()
    {
        EXPECT_EQ(p_.Get(QStringLiteral("FormQ7100.Status.Hydr")), QStringLiteral("False"));
        ASSERT_EQ(p_.Command(QStringLiteral("click FormQ7100.ButtonBatchRun")), QStringLiteral("ok"));
        ASSERT_TRUE(p_.WaitUntil([&] { return p_.Get(QStringLiteral("FormQ7100.Status.Hydr")) == QLatin1String("True"); }, 30000))
            << Why();
        ASSERT_TRUE(p_.WaitUntil([&] { return p_.Get(QStringLiteral("FormQ7100.ButtonBatchRun.Down")) == QLatin1String("False"); }, 30000));
        ASSERT_EQ(p_.Command(QStringLiteral("click FormQ7100.ButtonBatchRun")), QStringLiteral("ok"));
        EXPECT_EQ(p_.Get(QStringLiteral("FormQ7100.ButtonBatchRun.Down")), QStringLiteral("True"));
    }

    // Until the page "Line ready"; false on a shown error or when the deadline passes.
    bool WaitLineReady()
    {
        bool error = false;
        const bool ready = p_.WaitUntil(
            [&] {
                error = ErrorShown();
                return error || p_.Get(QStringLiteral("FormQ7100.NBRun.PageIndex")) == QLatin1String("1");
            },
            kBatchMs);
        return ready && !error;
    }

    void ExpectSixSheetsOnceEach()
    {
        EXPECT_EQ(DoneOnDisk(OrderLines(), kOrder, kLine), kQty);
        // The other lines of the order are as they were.
        EXPECT_EQ(DoneOnDisk(OrderLines(), kOrder, 1), 4);
        EXPECT_EQ(DoneOnDisk(OrderLines(), kOrder, 3), 0);
        for (const auto &[file, sep] : {std::pair{QStringLiteral("xml/rsheet.txt"), QChar(',')},
                                        std::pair{QStringLiteral("xml/rsheet2.txt"), QChar('\t')}}) {
            SCOPED_TRACE(file.toStdString());
            QList<TSheetRow> rows;
            QString error;
            ASSERT_TRUE(ReadSheetRows(p_.Path(file), sep, &rows, &error)) << error.toStdString();
            ASSERT_EQ(rows.size(), kQty);
            QSet<QString> stamps;
            for (const TSheetRow &r : rows) {
                EXPECT_EQ(r.OrderNr, kOrder);
                EXPECT_EQ(r.Nr, kLine);
                EXPECT_EQ(r.Len, kLen);
                EXPECT_NEAR(r.Cut, kLen, 5.0); // within the sheet tolerances
                EXPECT_EQ(r.Material, QStringLiteral("ST05"));
                EXPECT_EQ(r.Color, QStringLiteral("RED"));
                EXPECT_EQ(r.RollNr, QStringLiteral("R1001"));
                EXPECT_EQ(r.MachineNr, QStringLiteral("M1"));
                stamps.insert(r.DTime);
            }
            EXPECT_EQ(stamps.size(), kQty) << "a sheet recorded twice";
        }
    }

    TProgramProcess p_;
};

} // namespace

TEST_F(Batch, SixSheetsAreCutBookedAndRecorded)
{
    QString error;
    ASSERT_TRUE(p_.Start(&error)) << error.toStdString();
    ASSERT_EQ(p_.Get(QStringLiteral("FormQ7100.CounterKpl.Value")).toDouble(), kQty);
    ASSERT_EQ(p_.Get(QStringLiteral("FormQ7100.CounterMitta.Value")).toDouble(), kLen);
    // A channel command that names nothing says so instead of doing something else.
    EXPECT_TRUE(p_.Command(QStringLiteral("click FormQ7100.NoSuchButton")).startsWith(QLatin1String("error")));

    StartBatch();
    ASSERT_TRUE(WaitLineReady()) << Why();
    EXPECT_EQ(p_.Get(QStringLiteral("FormQ7100.CounterTehtyja.Value")).toDouble(), kQty);
    EXPECT_EQ(p_.Get(QStringLiteral("FormQ7100.Status.Main")), QStringLiteral("runStop"));
    EXPECT_EQ(p_.Quit(), 0) << Why();

    ExpectSixSheetsOnceEach();
    // The site's programs cut the sheets: each cut counted in their parameter, and the strip's
    // reading at each cut logged with three decimals.
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(p_.Path(QStringLiteral("q7100.ini"))));
    EXPECT_DOUBLE_EQ(ini.ReadString(QStringLiteral("ProgramParams"), QStringLiteral("SheetsCut?")).toDouble(), kQty);
    const QStringList readings =
        p_.LogTail(100000).split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("Message: Value = -?\\d+\\.\\d{3}$")));
    EXPECT_EQ(readings.size(), kQty) << Why();
    // The order carries the time of its last booking.
    TMemTable orders;
    ASSERT_TRUE(orders.LoadFromFile(p_.Path(QStringLiteral("xml/ordernr.xml"))));
    ASSERT_TRUE(orders.Locate(QStringLiteral("OrderNr"), {kOrder}));
    EXPECT_GT(orders.Text(QStringLiteral("DTime")), QStringLiteral("20240305 101010.00"));
    // The coil in the machine gave the strip: its Used grew by the sheets' gross lengths, each
    // booked to a whole millimetre (the records keep one decimal), and it was used today.
    QList<TSheetRow> rows;
    ASSERT_TRUE(ReadSheetRows(p_.Path(QStringLiteral("xml/rsheet.txt")), QChar(','), &rows, &error));
    double gross = 0;
    for (const TSheetRow &r : rows)
        gross += r.Brutto;
    TMemTable rolls;
    ASSERT_TRUE(rolls.LoadFromFile(p_.Path(QStringLiteral("xml/Rolls.xml"))));
    ASSERT_TRUE(rolls.Locate(QStringLiteral("RollNr"), {QStringLiteral("R1001")}));
    const double used = rolls.Number(QStringLiteral("Used"));
    EXPECT_EQ(used, std::round(used));
    EXPECT_NEAR(used - 120000, gross, kQty * 0.55);
    // The sheets as cut, and the strip their tiles took: the demo's press makes five tiles of
    // a sheet of 1800 mm, each 11 + 3 mm of strip.
    EXPECT_NEAR(gross, kQty * (kLen + 5 * 14.0), kQty * 5.0);
    EXPECT_EQ(rolls.Value(QStringLiteral("LastUsedDate")).toDate(), QDate::currentDate());
}

TEST_F(Batch, KilledInTheMiddleResumesAndCountsEverySheetOnce)
{
    QString error;
    ASSERT_TRUE(p_.Start(&error)) << error.toStdString();
    StartBatch();
    // Killed while the batch runs, right after the second sheet's count is on disk.
    ASSERT_TRUE(p_.WaitUntil([&] { return DoneOnDisk(OrderLines(), kOrder, kLine) >= 2; }, kBatchMs)) << Why();
    p_.Kill();
    const double doneAtKill = DoneOnDisk(OrderLines(), kOrder, kLine);
    EXPECT_GE(doneAtKill, 2);
    EXPECT_LT(doneAtKill, kQty);

    ASSERT_TRUE(p_.Start(&error)) << error.toStdString();
    // The window shows what the data holds: no sheet lost, none counted twice.
    EXPECT_EQ(p_.Get(QStringLiteral("FormQ7100.CounterTehtyja.Value")).toDouble(), DoneOnDisk(OrderLines(), kOrder, kLine));
    StartBatch();
    ASSERT_TRUE(WaitLineReady()) << Why();
    EXPECT_EQ(p_.Quit(), 0) << Why();
    ExpectSixSheetsOnceEach();
}

TEST_F(Batch, JumpToGoalOnTheSimulatorPutsTheStripAtEachGoal)
{
    QString error;
    ASSERT_TRUE(p_.Start(&error)) << error.toStdString();
    // The operator's switch on the simulator window reaches the cycle: no positioning, the
    // strip stands at each goal exactly.
    ASSERT_EQ(p_.Command(QStringLiteral("click FSimu.CBSimuJump")), QStringLiteral("ok"));
    ASSERT_EQ(p_.Get(QStringLiteral("FSimu.CBSimuJump.Checked")), QStringLiteral("True"));
    StartBatch();
    ASSERT_TRUE(WaitLineReady()) << Why();
    EXPECT_EQ(p_.Quit(), 0) << Why();
    ExpectSixSheetsOnceEach();
    QList<TSheetRow> rows;
    ASSERT_TRUE(ReadSheetRows(p_.Path(QStringLiteral("xml/rsheet.txt")), QChar(','), &rows, &error));
    for (const TSheetRow &r : rows)
        EXPECT_EQ(r.Cut, kLen);
}
