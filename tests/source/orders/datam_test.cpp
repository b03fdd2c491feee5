/*
 * Tests the order data model, TDataM, against XML table files written into a temporary folder. The
 * fixture points the table code at that folder, and each test either writes its own tables or
 * copies the demo site's tables. TDataM is then driven through its public calls: choosing orders
 * and lines, booking done counts, sums, per-material settings and record logs. Results are checked
 * both in memory and by reading the files back. TearDown closes the shared master tables so that
 * the next test loads its own files again. The change-notice list and the time-stamp text are also
 * checked.
 */
#include "orders/datam.h"
#include "orders/mastertables.h"
#include "orders/informchange.h"
#include "orders/tablefiles.h"
#include "tables/queryops.h"
#include "tables/tablemodel.h"

#include "toolkit/form.h"
#include "toolkit/messages.h"
#include "source/writetable.h"

#include <QCoreApplication>
#include <cmath>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/files.h"

// gtest looks for a PrintTo overload to show a value in a failure message; without it, QString
// values would print as raw bytes rather than as quoted text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class DataMTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test at once, so no test runs without its own empty folder.
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.filePath("xml");
        QDir().mkpath(folder_);
        // Every table file the code opens or saves goes to this temporary folder, so no test reads
        // or writes the real data folder.
        SetTableDataFolder(folder_);
    }
    void TearDown() override
    {
        // The master tables are shared between TDataM objects and stay loaded until closed.
        // Closing them here makes the next test read its own folder instead of this test's tables.
        CloseMasterTables();
        SetTableDataFolder(QStringLiteral("xml"));
    }

    void WriteOrders()
    {
        // Order 1001 has S "0" and Prod 0, order 1002 has S "1" and customer C1, and order 1003
        // has Prod 1 and neither colour nor roll.
        WriteTable("ordernr.xml", {{{"OrderNr", "1001"}, {"Material", "ST05"}, {"Color", "RED"}, {"RollNr", "R1"}, {"S", "0"}, {"Prod", 0}},
                                   {{"OrderNr", "1002"}, {"Material", "AL07"}, {"Color", "BLU"}, {"RollNr", "R2"}, {"S", "1"}, {"CustomerNr", "C1"}},
                                   {{"OrderNr", "1003"}, {"Material", "ST05"}, {"Prod", 1}}});
        WriteTable("orderln.xml", {{{"OrderNr", "1001"}, {"Nr", 1}, {"Len", 1000.0}, {"Qty", 2.0}, {"Done", 0.0}},
                                   {{"OrderNr", "1002"}, {"Nr", 2}, {"Len", 1500.0}, {"Qty", 3.0}, {"Done", 1.0}},
                                   {{"OrderNr", "1002"}, {"Nr", 1}, {"Len", 2000.0}, {"Qty", 2.0}, {"Done", 2.0}},
                                   {{"OrderNr", "1002"}, {"Nr", 3}, {"Len", 500.0}, {"Qty", 4.0}},
                                   {{"OrderNr", "1003"}, {"Nr", 1}, {"Len", 700.0}, {"Qty", 1.0}}});
        WriteTable("customer.xml", {{{"CustomerNr", "C1"}, {"Name", "Builder Ltd"}, {"City", "Town"}}});
        WriteTable("OrdMat.xml", {{{"OrderNr", "1002"}, {"Nr", 2}, {"Material", "CU10"}, {"RollNr", "R9"}}});
    }

    // The table file read back by a fresh cursor.
    QString FileValue(const QString &file, const QString &keys, const QVariantList &key, const QString &field)
    {
        // A separate table loaded from disk sees only what was saved, not what the shared
        // in-memory tables hold.
        TMemTable t;
        EXPECT_TRUE(t.LoadFromFile(TablePath(file)));
        return ValueToText(t.Lookup(keys, key, field));
    }

    QTemporaryDir dir_;
    QString folder_;
};

} // namespace

TEST_F(DataMTest, CurrentOrderLinesAndCalculatedFields)
{
    WriteOrders();
    TDataM dm;
    // SetOrderNr answers with the order number it selected.
    EXPECT_EQ(dm.SetOrderNr("1002"), "1002");
    EXPECT_EQ(dm.QueryCustomer()->Text("Name"), "Builder Ltd");
    // Lines of the order, sorted by Nr; a line with its own material keeps the order's colour.
    TMemTable *ln = dm.QueryOrderln();
    ASSERT_EQ(ln->RecordCount(), 3);
    QStringList seen;
    for (int r = 0; r < 3; ++r)
        seen << QString("%1:%2/%3/%4").arg(ln->ValueAt(r, ln->FieldIndex("Nr")).toInt())
                    .arg(ValueToText(ln->ValueAt(r, ln->FieldIndex("Material"))),
                         ValueToText(ln->ValueAt(r, ln->FieldIndex("Color"))),
                         ValueToText(ln->ValueAt(r, ln->FieldIndex("RollNr"))));
    EXPECT_EQ(seen, QStringList({"1:AL07/BLU/R2", "2:CU10/BLU/R9", "3:AL07/BLU/R2"}));
    // With S = "0" the per-line materials do not count.
    dm.SetOrderNr("1001");
    // Order 1001 has S "0", so its lines show the order's own material ST05.
    EXPECT_EQ(ln->Text("Material"), "ST05");
    EXPECT_EQ(dm.SetOrderlnNr(1), 1);
    // Inside comes from the line model; 0 reads as empty.
    dm.Hooks().Inside = [](const QString &order, int nr, double) { return order == "1002" && nr == 3 ? 2 : 0; };
    dm.SetOrderNr("1002");
    ln->RecalcFields();
    EXPECT_EQ(ln->ValueAt(2, ln->FieldIndex("Inside")).toInt(), 2);
    EXPECT_TRUE(ln->ValueAt(0, ln->FieldIndex("Inside")).isNull());
    // A sort text after "order by", always behind the order number.
    dm.SetOrderlnSort("select * from orderln order by Len desc");
    EXPECT_EQ(ln->ValueAt(0, ln->FieldIndex("Nr")).toInt(), 1);
    EXPECT_EQ(ln->ValueAt(2, ln->FieldIndex("Nr")).toInt(), 3);
    // Field of an order, existence.
    EXPECT_EQ(dm.OrderField("1003", "Material"), "ST05");
    // An order that does not exist gives an empty text rather than a failure.
    EXPECT_EQ(dm.OrderField("9999", "Material"), "");
    EXPECT_EQ(dm.CountLines("1002"), 3);
    // The main window's grid: its columns, labels and the length with one decimal.
    TTableModel model(ln);
    model.SetColumns(TDataM::OrderlnGridFields());
    // The grid's ten columns come from OrderlnGridFields. Column 5 is labelled "Length", and
    // column 9 is labelled "In" while its field name stays "Inside".
    ASSERT_EQ(model.columnCount(), 10);
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), "Length");
    EXPECT_EQ(model.headerData(9, Qt::Horizontal).toString(), "In");
    EXPECT_EQ(model.headerData(9, Qt::Horizontal, TTableModel::FieldNameRole).toString(), "Inside");
    EXPECT_EQ(model.data(model.index(0, 5)).toString(), "2000.0");
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), "CU10");
}

TEST_F(DataMTest, BookingUpdatesLineAndOrderAndSurvivesARestart)
{
    WriteOrders();
    {
        TDataM dm;
        dm.SetOrderNr("1002");
        dm.SetOrderlnNr(2);
        // The bytes are kept to prove that booking a line also rewrites the order file.
        const QByteArray ordersBefore = ReadBytes(TablePath("ordernr.xml"));
        // The current order's line.
        ASSERT_TRUE(dm.IncDoneOrder("1002", 2, "ann"));
        EXPECT_EQ(dm.QueryOrderln()->Number("Done"), 2.0);
        EXPECT_EQ(FileValue("orderln.xml", "OrderNr;Nr", {"1002", 2}, "Done"), "2");
        EXPECT_EQ(FileValue("orderln.xml", "OrderNr;Nr", {"1002", 2}, "UserNic"), "ann");
        const QString stamp = FileValue("orderln.xml", "OrderNr;Nr", {"1002", 2}, "DTime");
        // The stamp has the 18 characters of the DTimeText form checked at the end of this file,
        // for example "20100518 001221.05".
        EXPECT_EQ(stamp.size(), 18);
        // The order record is stamped with the same time as the line that was booked.
        EXPECT_EQ(FileValue("ordernr.xml", "OrderNr", {"1002"}, "DTime"), stamp);
        EXPECT_NE(ReadBytes(TablePath("ordernr.xml")), ordersBefore);
        // A line of another order: exactly one more, saved at once.
        ASSERT_TRUE(dm.IncDoneOrder("1001", 1, "bob"));
        EXPECT_EQ(FileValue("orderln.xml", "OrderNr;Nr", {"1001", 1}, "Done"), "1");
        ASSERT_TRUE(dm.IncDoneOrder("1001", 1, "bob"));
        EXPECT_EQ(FileValue("orderln.xml", "OrderNr;Nr", {"1001", 1}, "Done"), "2");
        // A line that does not exist books nothing.
        EXPECT_FALSE(dm.IncDoneOrder("1001", 7, "bob"));
        // A correction sets the absolute count.
        ASSERT_TRUE(dm.SetDone(3, 4, "cid"));
        EXPECT_EQ(FileValue("orderln.xml", "OrderNr;Nr", {"1002", 3}, "Done"), "4");
        // Changed being false shows that no edit is left unsaved in the shared line table.
        EXPECT_FALSE(dm.QueryAllOrderln()->Changed());
    }
    // After the master tables are closed, the new TDataM must load what was saved.
    CloseMasterTables(); // a restart reads the files again
    TDataM again;
    again.SetOrderNr("1002");
    ASSERT_TRUE(again.QueryOrderln()->Locate("Nr", {2}));
    EXPECT_EQ(again.QueryOrderln()->Number("Done"), 2.0);
    EXPECT_EQ(again.QueryOrderln()->Text("UserNic"), "ann");
}

// A booking whose line file cannot be written is no booking: it answers false, the file keeps
// what it had, and the line is not left counted in memory, so that the retry books it once.
// (The file is replaced by a folder: even root cannot save over that.)
TEST_F(DataMTest, ABookingThatCannotBeSavedIsNotCounted)
{
    WriteOrders();
    TDataM dm;
    dm.SetOrderNr("1002");
    dm.SetOrderlnNr(2);
    const QString file = TablePath("orderln.xml");
    const QByteArray before = ReadBytes(file);
    // A folder at the file's path makes every save of the line table fail.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    struct Case { const char *order; int nr; };
    // Both the current order and another order are tried, since the two may take different paths.
    for (const Case c : {Case{"1002", 2}, Case{"1001", 1}}) { // the current order and another
        SCOPED_TRACE(c.order);
        EXPECT_FALSE(dm.IncDoneOrder(c.order, c.nr, "ann"));
    }
    EXPECT_FALSE(dm.SetDone(3, 4, "ann"));
    ASSERT_TRUE(dm.QueryOrderln()->Locate("Nr", {2}));
    EXPECT_EQ(dm.QueryOrderln()->Number("Done"), 1.0);
    EXPECT_EQ(ValueToText(dm.QueryAllOrderln()->Lookup("OrderNr;Nr", {"1001", 1}, "Done")), "0");
    EXPECT_EQ(ValueToText(dm.QueryAllOrderln()->Lookup("OrderNr;Nr", {"1002", 3}, "Done")), "");

    // The original file is restored from the saved bytes before the retry.
    ASSERT_TRUE(QDir().rmdir(file));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    ASSERT_TRUE(dm.IncDoneOrder("1002", 2, "ann"));
    ASSERT_TRUE(dm.IncDoneOrder("1001", 1, "ann"));
    // Each retry counts exactly once: 1 becomes 2, and 0 becomes 1.
    EXPECT_EQ(FileValue("orderln.xml", "OrderNr;Nr", {"1002", 2}, "Done"), "2");
    EXPECT_EQ(FileValue("orderln.xml", "OrderNr;Nr", {"1001", 1}, "Done"), "1");
}

TEST_F(DataMTest, ManualOrderIsMadeOnDemandAndNextOrderWraps)
{
    {
        TDataM dm; // no table files at all
        EXPECT_EQ(dm.QueryAllOrderNr()->RecordCount(), 0);
        // With no order file, selecting "0" creates the manual order and saves it.
        EXPECT_EQ(dm.SetOrderNr("0"), "0");
        EXPECT_EQ(FileValue("ordernr.xml", "OrderNr", {"0"}, "OrderNr"), "0");
        // NextOrder(true) answers false when the manual order is the only one.
        EXPECT_FALSE(dm.NextOrder(true)); // only the manual order
    }
    CloseMasterTables(); // a restart on new files
    WriteOrders();
    TDataM dm;
    dm.SetOrderNr("1003");
    // From 1003, NextOrder(false) answers false, while NextOrder(true) goes on to 1001 and then to
    // 1002.
    ASSERT_TRUE(dm.NextOrder(false) == false);
    ASSERT_TRUE(dm.NextOrder(true));
    EXPECT_EQ(dm.GetOrderNr(), "1001");
    ASSERT_TRUE(dm.NextOrder(true));
    EXPECT_EQ(dm.GetOrderNr(), "1002");
    EXPECT_EQ(dm.QueryOrderln()->RecordCount(), 3); // the lines followed
    dm.SetOrderNr("0");
    // From the manual order "0", NextIfManual moves to order 1001.
    dm.NextIfManual();
    EXPECT_EQ(dm.GetOrderNr(), "1001");
}

TEST_F(DataMTest, SumUntilAndFirstUndone)
{
    WriteOrders();
    TDataM dm;
    dm.SetOrderNr("1002");
    // Without a PressSheetLength hook, SumUntil gives 0.
    EXPECT_EQ(dm.SumUntil(3), 0.0); // no press
    // The hook makes each sheet 10 longer than the line's length, so 1500 becomes 1510 and 500
    // becomes 510.
    dm.Hooks().PressSheetLength = [](double len, double *total) {
        *total = len + 10;
        return true;
    };
    dm.Hooks().Inside = [](const QString &, int nr, double) { return nr == 3 ? 1 : 0; };
    dm.QueryOrderln()->RecalcFields();
    // The row is kept to show that SumUntil leaves the cursor where it was.
    const int row = dm.QueryOrderln()->RecNo();
    // Line 1: 2-2 = 0; line 2: (3-1) × 1510; line 3: (4-0-1) × 510.
    EXPECT_EQ(dm.SumUntil(3), 2 * 1510.0 + 3 * 510.0);
    EXPECT_EQ(dm.SumUntil(2), 2 * 1510.0);
    EXPECT_EQ(dm.SumUntil(3, "1002", 2), 3 * 510.0);
    EXPECT_EQ(dm.QueryOrderln()->RecNo(), row);
    int inside = -1;
    ASSERT_TRUE(dm.FindFirstUndone(&inside));
    EXPECT_EQ(dm.GetOrderlnNr(), 2);
    EXPECT_EQ(inside, 0);
}

TEST_F(DataMTest, PerMaterialSettingsAreSavedWhenChanged)
{
    TDataM dm;
    double v = 0;
    // No record exists yet, so there is nothing to read.
    EXPECT_FALSE(dm.GetSetting("M1", "", "Speed", &v));
    // True means the value changed and was saved.
    EXPECT_TRUE(dm.SetSetting("M1", "", "Speed", 1.25));
    // A difference below 15 decimals counts as the same value, so nothing is saved and the call
    // answers false.
    EXPECT_FALSE(dm.SetSetting("M1", "", "Speed", 1.25 + 1e-17)); // same to 15 decimals
    EXPECT_TRUE(dm.GetSetting("M1", "", "Speed", &v));
    EXPECT_EQ(v, 1.25);
    EXPECT_EQ(dm.QuerySetting()->RecordCount(), 1); // found again, not added twice
    EXPECT_TRUE(dm.SetSetting("M1", "", "Speed", 2.5));
    // An empty setting name and "thin" are separate records, so the file ends with two.
    EXPECT_TRUE(dm.SetSetting("M1", "thin", "Speed", 3));
    EXPECT_FALSE(dm.QuerySetting()->Changed());
    TMemTable file;
    ASSERT_TRUE(file.LoadFromFile(TablePath("setting.xml")));
    EXPECT_EQ(file.RecordCount(), 2);
    // An empty setting name is stored as "-".
    EXPECT_EQ(file.Lookup("Nr;Setting;Param", {"M1", "-", "Speed"}, "PVal").toDouble(), 2.5);
}

TEST_F(DataMTest, PerMaterialSettingsFindLongNamesAgainAndReportAnEmptyValue)
{
    // A settings name longer than its field of 20 is stored cut; it must still find its record
    // rather than adding another one at each save.
    const QString name = "line-two-thick-coils-winter";
    // This record has no PVal, which the second half of the test relies on.
    WriteTable("setting.xml", {{{"Nr", "ST05"}, {"Setting", "-"}, {"Param", "FShrink"}}});
    TDataM dm;
    EXPECT_TRUE(dm.SetSetting("ST05", name, "BShrink", 2.5));
    EXPECT_FALSE(dm.SetSetting("ST05", name, "BShrink", 2.5));
    double v = 0;
    ASSERT_TRUE(dm.GetSetting("ST05", name, "BShrink", &v));
    EXPECT_EQ(v, 2.5);
    // Two records: the FShrink one and the one added for the long name, found again instead of
    // being added twice.
    EXPECT_EQ(dm.QuerySetting()->RecordCount(), 2);
    // A record without a value is there, but gives no number; writing 0 fills it in.
    ASSERT_TRUE(dm.GetSetting("ST05", "", "FShrink", &v));
    EXPECT_TRUE(std::isnan(v));
    EXPECT_TRUE(dm.SetSetting("ST05", "", "FShrink", 0));
    ASSERT_TRUE(dm.GetSetting("ST05", "", "FShrink", &v));
    EXPECT_EQ(v, 0.0);
    // Writing NaN to a record that holds 0 reports no change.
    EXPECT_FALSE(dm.SetSetting("ST05", "", "FShrink", std::nan("")));
}

TEST_F(DataMTest, RecordTablesKeepTheirColumns)
{
    TDataM dm;
    TSheetRecord r;
    // With 57 ms the stamp shows .05, since the text keeps hundredths without rounding.
    r.Time = QDateTime(QDate(2010, 5, 18), QTime(0, 12, 21, 57));
    r.OrderNr = "1002";
    r.Nr = 2;
    r.Len = 1500;
    r.Cut = 1500.04;
    r.Brutto = 1512.26;
    r.Material = "AL 0,7";
    r.Color = "say \"red\"";
    r.RollNr = "R2";
    r.UserNic = "ann";
    r.MachineNr = "M1";
    r.TimeInv = 3.14;
    r.TimeRun = 2;
    ASSERT_TRUE(dm.AppendSheetRecord(r));
    ASSERT_TRUE(dm.AppendSheetRecord(r));
    // Two appends give a header and two rows; the final newline leaves an empty fourth part.
    const QStringList csv = QString::fromUtf8(ReadBytes(TablePath("rsheet.txt"))).split('\n');
    ASSERT_EQ(csv.size(), 4);
    EXPECT_EQ(csv[0], QString(kSheetHeader));
    // Numbers get one decimal (1500.04 → 1500.0, 1512.26 → 1512.3, 3.14 → 3.1, 2 → 2.0). The time
    // and any text with a comma or quote are quoted, with inner quotes doubled.
    EXPECT_EQ(csv[1], R"("20100518 001221.05",1002,2,1500.0,1500.0,1512.3,"AL 0,7","say ""red""",R2,ann,M1,3.1,2.0)");
    // SplitCommaText keeps the quoted comma inside its field, so there are 13 fields, as in the
    // header.
    EXPECT_EQ(SplitCommaText(csv[1]).size(), 13);
    const QStringList tab = QString::fromUtf8(ReadBytes(TablePath("rsheet2.txt"))).split('\n');
    EXPECT_EQ(tab[0], QString(kSheetHeader).replace(',', '\t'));
    const QStringList fields = tab[1].split('\t');
    ASSERT_EQ(fields.size(), 13); // the comma of the material does not shift the columns
    EXPECT_EQ(fields[6], "AL 0,7");
    // In the tab-separated copy the quotes are dropped from the text.
    EXPECT_EQ(fields[7], "say red");
    // The manual order's line log.
    ASSERT_TRUE(dm.AppendOrderLnRecord("20100518 001221.05,0,1,1000,2,2,\"a,b\""));
    const QStringList ol = QString::fromUtf8(ReadBytes(TablePath("rorderln.txt"))).split('\n');
    EXPECT_EQ(ol[0], QString(kOrderLnHeader));
    // The time field is quoted when written, and the quoted "a,b" is kept as one field.
    EXPECT_EQ(ol[1], R"("20100518 001221.05",0,1,1000,2,2,"a,b")");
    // A table that cannot be written is reported, not taken as written.
    QDir().mkpath(TablePath("blocked.txt"));
    EXPECT_FALSE(dm.AppendTextTable("blocked", "A,B", ",", "1,2"));
}

TEST_F(DataMTest, ADamagedTableFileIsSetAsideNeverOverwritten)
{
    WriteOrders();
    // The first 300 bytes of the file give a cut-off XML document.
    const QByteArray damaged = ReadBytes(TablePath("ordernr.xml")).left(300);
    {
        QFile f(TablePath("ordernr.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
    }
    TDataM dm;
    // The unreadable order file loads as an empty table.
    EXPECT_EQ(dm.QueryAllOrderNr()->RecordCount(), 0);
    EXPECT_EQ(dm.SetOrderNr("0"), "0"); // the program goes on and saves a new file
    // The damaged file is kept under a name beginning with "ordernr.xml.damaged-", and a new
    // ordernr.xml is saved beside it.
    const QStringList aside = QDir(folder_).entryList({"ordernr.xml.damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ReadBytes(QDir(folder_).filePath(aside[0])), damaged);
    EXPECT_EQ(FileValue("ordernr.xml", "OrderNr", {"0"}, "OrderNr"), "0");
    // The lines were fine and are all there.
    EXPECT_EQ(dm.QueryAllOrderln()->RecordCount(), 5);
}

TEST_F(DataMTest, TableFilesAreFoundWithoutCase)
{
    WriteTable("Rolls.xml", {{{"RollNr", "R1"}, {"Capacity", 100000.0}}});
    // Only the case of the name differs, yet OpenTableFile with "Rolls.xml" still finds the file.
    QFile::rename(TablePath("Rolls.xml"), TablePath("rolls.xml"));
    TMemTable t;
    ASSERT_TRUE(OpenTableFile(t, "Rolls.xml"));
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_TRUE(t.FileName().endsWith("rolls.xml"));
    // Its unique key holds.
    ASSERT_TRUE(t.Insert());
    t.SetValue("RollNr", "R1");
    // Inserting a second R1 fails on Post because RollNr stays a unique key.
    EXPECT_FALSE(t.Post());
}

TEST(InformChangeList, PostsTheChangeNoticeToEveryListedWindow)
{
    TForm a, b, other;
    QList<QPair<int, qintptr>> gotA, gotB, gotOther;
    a.OnMessage(Msg::TableChanged, [&](TMessage &m) { gotA << qMakePair(int(m.wParam), m.lParam); });
    b.OnMessage(Msg::TableChanged, [&](TMessage &m) { gotB << qMakePair(int(m.wParam), m.lParam); });
    other.OnMessage(Msg::TableChanged, [&](TMessage &m) { gotOther << qMakePair(int(m.wParam), m.lParam); });
    TInformChangeList list;
    list.Add(&a);
    // The same form added twice, and a null handle, are not counted, so two entries remain.
    list.Add(&a);
    list.Add(b.Handle());
    list.Add(THandle(0));
    EXPECT_EQ(list.Count(), 2);
    // a and b each receive wParam 3 with lParam 77; after b is removed, only a receives 2 and 5.
    list.Inform(3, 77);
    list.Remove(&b);
    list.Inform(2, 5);
    // The notices are posted, so they arrive only once the event queue is processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(Msg::TableChanged, 0x784);
    EXPECT_EQ(gotA, (QList<QPair<int, qintptr>>{{3, 77}, {2, 5}}));
    EXPECT_EQ(gotB, (QList<QPair<int, qintptr>>{{3, 77}}));
    EXPECT_TRUE(gotOther.isEmpty());
    // 59 ms shows as .05: the stamp keeps hundredths without rounding.
    EXPECT_EQ(DTimeText(QDateTime(QDate(2010, 5, 18), QTime(0, 12, 21, 59))), "20100518 001221.05");
}

TEST_F(DataMTest, DemoSiteTablesLoadAndAnswerTheQueries)
{
    // ILVO_SOURCE_DIR must point at the source tree; the demo site's tables are copied into the
    // temporary folder.
    const QString site = qEnvironmentVariable("ILVO_SOURCE_DIR") + "/site/xml";
    const QStringList files = QDir(site).entryList({"*.xml"}, QDir::Files);
    ASSERT_GE(files.size(), 10);
    for (const QString &f : files)
        ASSERT_TRUE(QFile::copy(QDir(site).filePath(f), QDir(folder_).filePath(f)));
    for (const QString &f : files) {
        SCOPED_TRACE(f.toStdString());
        TMemTable t;
        QString err;
        EXPECT_TRUE(OpenTableFile(t, f, &err)) << err.toStdString();
        EXPECT_GT(t.RecordCount(), 0);
        // Each demo table must load, hold records and have no duplicate keys.
        EXPECT_TRUE(t.Data()->DuplicateKeys().isEmpty());
    }
    TDataM dm;
    // Orders not yet produced, an empty Prod included.
    TMemTable orders;
    orders.CloneCursor(dm.QueryAllOrderNr(), true);
    // The test expects the "prod<>1" branch to let through an order whose Prod is empty.
    ASSERT_TRUE(OpenAndFilter(orders, "((prod=0) or (prod<>1)) and MachineNr='M1'"));
    QStringList found;
    for (orders.First(); !orders.Eof(); orders.Next())
        found << orders.Text("OrderNr");
    EXPECT_EQ(found, QStringList({"1001", "1002"}));
    // The sum of Len × Qty over the three lines of order 1001.
    EXPECT_EQ(SumOfProducts(*dm.QueryAllOrderln(), "OrderNr='1001'", "Len", "Qty"), 2500 * 10 + 1800 * 6 + 1440 * 10.0);
    EXPECT_EQ(MaxInteger(*dm.QueryAllOrderln(), "OrderNr='1001'", "Nr", 0), 3);
    // The per-line material of the demo's single-line order.
    dm.SetOrderNr("1002");
    dm.SetOrderlnNr(2);
    EXPECT_EQ(dm.QueryOrderln()->Text("Material"), "ST05");
    EXPECT_EQ(dm.QueryCustomer()->Text("City"), "Millbrook");
    // The material file keeps its field name as stored.
    TMemTable mat;
    ASSERT_TRUE(OpenTableFile(mat, "material.xml"));
    // The field name is kept as spelled in the file, and the test expects that spelling.
    EXPECT_EQ(mat.FieldDef(3).Name, "Weigth");
}

TEST_F(DataMTest, DemoSiteSettingReadsBack)
{
    const QString site = qEnvironmentVariable("ILVO_SOURCE_DIR") + "/site/xml";
    ASSERT_TRUE(QFile::copy(site + "/setting.xml", TablePath("setting.xml")));
    TDataM dm;
    double v = 0;
    ASSERT_TRUE(dm.GetSetting("AL07", "", "Speed", &v));
    // The demo setting for AL07 with no setting name reads back as 0.8.
    EXPECT_EQ(v, 0.8);
}
