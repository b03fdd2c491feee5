/*
 * Tests the order-number and sort-list helpers as plain functions, then the order window
 * TFormOrderText on copies of the demo site's tables in a program sandbox. The fixture copies the
 * site's XML tables into the sandbox, makes them writable and points the table data folder there
 * before building the window. Tests set window options and parameters by name, queue dialog
 * answers through TScopedPrompts, and drive the window by its methods or by clicking its controls.
 * They then reload table files with OnDisk to check what was saved, independent of the master
 * tables the window shares.
 */
#include "orders/formordertext.h"
#include "orders/mastertables.h"
#include "orders/orderarchive.h"
#include "orders/ordernumbers.h"
#include "orders/materialcolor.h"
#include "orders/rolls.h"
#include "tables/memtable.h"
#include "tables/queryops.h"
#include "toolkit/control.h"
#include "toolkit/prompt.h"

#include "source/programsandbox.h"
#include "support/eventually.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

// Lets GoogleTest print QString values, quoted, in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// ---- Numbers

TEST(OrderNumbers, NextNumberKeepsPrefixWidthAndSortOrder)
{
    // Each row gives the last number, the width the whole number is padded to (prefix included)
    // and the expected next number.
    struct Case
    {
        const char *Text;
        int Width;
        const char *Next;
    } cases[] = {
        {"000041", 6, "000042"},
        {"000042", 6, "000043"},
        {"A0099", 6, "A001000"}, // A00100 would sort before A0099: a "0" is appended
        {"", 6, "000001"},
        {"ABC", 6, "ABC001"},
        {"X12345678", 4, "X12345679"},
        {"99", 0, "1000"}, // "100" sorts before "99"
        {"1002", 6, "0010030"},
        // A run longer than any machine integer counts up exactly.
        {"12345678901234567899", 20, "12345678901234567900"},
        {"99999999999999999999", 20, "1000000000000000000000"},
    };
    // "1002" with width 6 becomes 1003 padded to "001003", which would sort before "1002", so a
    // "0" is appended to give "0010030". "X12345678" with width 4 keeps all its digits, since
    // padding never cuts. "ABC" has no digits and counts from 0 to "ABC001".
    for (const Case &c : cases)
        EXPECT_EQ(NextOrderNr(QLatin1String(c.Text), c.Width), QLatin1String(c.Next)) << c.Text;
    // The prefix is everything before the trailing run of digits. The digits lose their leading
    // zeros, and a number without digits splits into its text and "0".
    EXPECT_EQ(SplitOrderNr("AB-007").Prefix, "AB-");
    EXPECT_EQ(SplitOrderNr("AB-007").Digits, "7");
    EXPECT_EQ(SplitOrderNr("AB").Digits, "0");
}

TEST(OrderNumbers, NewOrderNumberFromTableAndCurrentMax)
{
    // A one-field table whose OrderNr holds 20 characters, the limit the last check runs into.
    TMemTable orders;
    orders.CreateDataSet({TFieldDef::Str("OrderNr", 20)});
    // Among "000041", "000042" and "7", the greatest is "000042", so the next after filling is
    // "000043".
    EXPECT_EQ(NewOrderNr(orders, "", 6), "000001"); // empty table
    for (const char *nr : {"000041", "000042", "7"}) {
        ASSERT_TRUE(orders.Insert());
        orders.SetValue("OrderNr", QLatin1String(nr));
        ASSERT_TRUE(orders.Post());
    }
    EXPECT_EQ(NewOrderNr(orders, "", 6), "000043");
    EXPECT_EQ(NewOrderNr(orders, "000100", 6), "000101"); // the remembered maximum wins
    // The greatest is compared right-aligned: a longer number is the greater.
    ASSERT_TRUE(orders.Insert());
    orders.SetValue("OrderNr", "900");
    ASSERT_TRUE(orders.Post());
    // "900" is shorter than "000042" and so smaller, leaving "000043". "1000000" has seven
    // characters and wins next, giving "1000001" without padding.
    EXPECT_EQ(NewOrderNr(orders, "", 6), "000043");
    ASSERT_TRUE(orders.Insert());
    orders.SetValue("OrderNr", "1000000");
    ASSERT_TRUE(orders.Post());
    // The remembered 20-digit maximum below plus one needs 21 digits, one more than the field
    // holds, so an empty string comes back.
    EXPECT_EQ(NewOrderNr(orders, "", 6), "1000001");
    // A number that no longer fits the order field is refused, never cut.
    EXPECT_EQ(NewOrderNr(orders, "99999999999999999999", 6), QString());
}

TEST(OrderNumbers, KeypadDigitsRefuseWhatTheKeypadCannotHoldExactly)
{
    // Fractions are dropped. 2^53, the largest integer a double holds with every integer below it
    // exact, is still accepted, while 1e20 and negatives give an empty string.
    EXPECT_EQ(KeypadDigits(1234), "1234");
    EXPECT_EQ(KeypadDigits(1234.9), "1234");
    EXPECT_EQ(KeypadDigits(9007199254740992.0), "9007199254740992");
    EXPECT_EQ(KeypadDigits(1e20), QString());
    EXPECT_EQ(KeypadDigits(-1), QString());
}

TEST(OrderSort, SortListTitleAndText)
{
    // OrderSortText prefers the sort list, the first argument, over the last clicked title. A
    // trailing "-" becomes " desc", and both empty give no clause.
    EXPECT_EQ(OrderSortText("", ""), QString());
    EXPECT_EQ(OrderSortText("", "CustomerNr-"), " order by CustomerNr desc");
    EXPECT_EQ(OrderSortText("MachineNr,OrderNr-", "CustomerNr"), " order by MachineNr,OrderNr desc");
    // OrderSortFields appends the title to the list unless the list already names that field, with
    // or without "-".
    EXPECT_EQ(OrderSortFields("MachineNr", "CustomerNr-"), "MachineNr,CustomerNr-");
    EXPECT_EQ(OrderSortFields("MachineNr,CustomerNr", "CustomerNr-"), "MachineNr,CustomerNr");
    // SortListAdd replaces an entry of the same field where it stands, or else appends.
    // SortListRemoveLast drops the final entry and gives empty when none remains.
    EXPECT_EQ(SortListAdd("", "OrderNr"), "OrderNr");
    EXPECT_EQ(SortListAdd("OrderNr,MachineNr", "OrderNr-"), "OrderNr-,MachineNr"); // replaced in place
    EXPECT_EQ(SortListAdd("OrderNr", "MachineNr"), "OrderNr,MachineNr");
    EXPECT_EQ(SortListRemoveLast("OrderNr,MachineNr"), "OrderNr");
    EXPECT_EQ(SortListRemoveLast("OrderNr"), QString());
    // The title "Customer" maps to the field CustomerNr. A click on the field sorted ascending
    // turns it descending, a click on a descending one turns it ascending, and another field
    // starts ascending.
    EXPECT_EQ(ClickedTitle("", "Customer"), "CustomerNr");
    EXPECT_EQ(ClickedTitle("CustomerNr", "Customer"), "CustomerNr-");
    EXPECT_EQ(ClickedTitle("CustomerNr-", "CustomerNr"), "CustomerNr");
    EXPECT_EQ(ClickedTitle("OrderNr-", "CustomerNr"), "CustomerNr");
}

// ---- The window on the demo site's tables

namespace {

// The whole file as UTF-8 text, or an empty string if it cannot be opened.
QString ReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class OrderWindowTest : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        // The demo tables come from the source tree named by ILVO_SOURCE_DIR, and each file is
        // copied into the sandbox's xml folder.
        const QString site = qEnvironmentVariable("ILVO_SOURCE_DIR") + "/site/xml";
        QDir().mkpath(Path("xml"));
        for (const QString &f : QDir(site).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(site + "/" + f, Path("xml/" + f)));
        for (const QString &f : QDir(Path("xml")).entryList(QDir::Files))
            QFile(Path("xml/" + f)).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Master tables now load from and save to the sandbox copies. This is set before the
        // window is created, since creating it loads those tables.
        SetTableDataFolder(Path("xml"));
        window_ = std::make_unique<TFormOrderText>();
    }
    void TearDown() override
    {
        // The window goes first, then the sandbox. The data folder returns to "xml" so later tests
        // do not point into the removed sandbox.
        window_.reset();
        ProgramSandbox::TearDown();
        SetTableDataFolder(QStringLiteral("xml"));
    }
    // A table as its file holds it.
    std::unique_ptr<TMemTable> OnDisk(const QString &file)
    {
        // A fresh table loaded straight from the file, so checks see what was saved rather than
        // the master tables' state in memory.
        auto t = std::make_unique<TMemTable>();
        EXPECT_TRUE(t->LoadFromFile(Path("xml/" + file)));
        return t;
    }
    // Counts the records of the file that pass a filter such as "OrderNr='1001'".
    int Count(const QString &file, const QString &filter)
    {
        auto t = OnDisk(file);
        EXPECT_TRUE(t->SetFilter(filter));
        t->SetFiltered(true);
        return t->RecordCount();
    }
    bool Choose(const QString &order)
    {
        // Shows the orders for machine M1 as user "tester" with `order` preselected. Returns true
        // only when the dialog succeeds and hands back that same order.
        QString machine = "M1", chosen;
        return window_->ShowOrders(&machine, order, &chosen, true, "tester") && chosen == order;
    }
    void AddOrder(const QString &nr, const QString &machine)
    {
        // Added through the master table and saved at once, so both the file counts and the window
        // see it.
        TMemTable *orders = MasterTable("QueryAllOrderNr");
        ASSERT_TRUE(orders->Insert());
        orders->SetValue("OrderNr", nr);
        orders->SetValue("MachineNr", machine);
        ASSERT_TRUE(orders->Post());
        ASSERT_TRUE(SaveDataSet(*orders));
    }

    std::unique_ptr<TFormOrderText> window_;
};

} // namespace

TEST_F(OrderWindowTest, PublishesTheMastersAndShowsAnOrderWithItsLinesAndSums)
{
    // Master gives the window's own master tables, the same objects MasterTable returns, and null
    // for one the window does not use.
    EXPECT_EQ(window_->Master("QueryAllOrderNr"), MasterTable("QueryAllOrderNr"));
    EXPECT_EQ(window_->Master("QueryOrdMat"), MasterTable("QueryOrdMat"));
    EXPECT_EQ(window_->Master("QueryAllMaterial"), nullptr); // not one of the window's
    EXPECT_GE(MasterTable("QueryAllOrderln")->FieldIndex("DTime"), 0);

    ASSERT_TRUE(Choose("1001"));
    EXPECT_EQ(window_->Lines()->RecordCount(), 3);
    // The Customer column of an order shows the name looked up from the customer table by its
    // CustomerNr.
    EXPECT_EQ(window_->Orders()->Text("Customer"), MasterTable("QueryAllCustomer")->Lookup("CustomerNr", {"C100"}, "Name").toString());
    window_->SetOption("CBCountToDBase", true);
    // 2500×10 + 1800×6 + 1440×10 mm on a line 1250 / 1180 mm wide.
    EXPECT_EQ(window_->Sum(), QString::fromUtf8("1001 = 50.2 m, 62.75 m², 59.24 m²"));
    // With CBCountToDBase set, the metre sum is written to the order's Total_m in the file.
    auto orders = OnDisk("ordernr.xml");
    ASSERT_TRUE(orders->Locate("OrderNr", {"1001"}));
    EXPECT_DOUBLE_EQ(orders->Number("Total_m"), 50.2);
}

TEST_F(OrderWindowTest, TheSumIsNotWrittenWithoutCountToDatabase)
{
    ASSERT_TRUE(Choose("1001"));
    window_->SetOption("CBCountToDBase", false);
    window_->Sum();
    auto orders = OnDisk("ordernr.xml");
    ASSERT_TRUE(orders->Locate("OrderNr", {"1001"}));
    // Without that option, the file keeps the site's Total_m of 59.
    EXPECT_DOUBLE_EQ(orders->Number("Total_m"), 59.0);
}

TEST_F(OrderWindowTest, NewOrderAndSheetByPointingSurviveARestart)
{
    TScopedPrompts prompts;
    ASSERT_TRUE(Choose("1002"));
    window_->SetParam("ParamOrderNrWidth", 6);
    window_->SetParam("ParamNormalDelivery", 14);
    window_->SetOption("CheckBoxEdit", true);
    // NewOrder takes the material of 1002, the order current when it was called. The delivery date
    // is today plus ParamNormalDelivery days.
    ASSERT_TRUE(window_->NewOrder());
    const QString nr = window_->Orders()->Text("OrderNr");
    // After 1003 formatted to six, "001004" would sort before it: a "0" is appended.
    EXPECT_EQ(nr, "0010040");
    // The window remembers the new number as its current maximum, the value NewOrderNr counts on
    // from.
    EXPECT_EQ(window_->CurrentMaxOrderNr(), nr);
    EXPECT_EQ(window_->Orders()->Text("Material"), "ST07"); // from the order current before
    // AddSheet asks for length, then count. The length 1234.5 is stored as 1234.
    prompts->Answer(mrOk, 1234.5);
    prompts->Answer(mrOk, 7);
    ASSERT_TRUE(window_->AddSheet());
    ASSERT_EQ(prompts->Asked().size(), 2);
    EXPECT_EQ(prompts->Asked()[0].text, "Length");
    EXPECT_EQ(prompts->Asked()[1].text, "Count");
    EXPECT_EQ(window_->Lines()->RecordCount(), 1);

    // The window is destroyed and the master tables closed before the files are read, so the
    // checks show the order and line outlived both.
    window_.reset();
    CloseMasterTables();
    auto orders = OnDisk("ordernr.xml");
    ASSERT_TRUE(orders->Locate("OrderNr", {nr}));
    EXPECT_EQ(orders->Value("DeliveryDate").toDate(), QDate::currentDate().addDays(14));
    EXPECT_EQ(orders->Text("MachineNr"), "M1");
    EXPECT_EQ(orders->Text("UserNic"), "tester");
    auto lines = OnDisk("orderln.xml");
    ASSERT_TRUE(lines->Locate("OrderNr;Nr", {nr, 1}));
    EXPECT_DOUBLE_EQ(lines->Number("Len"), 1234);
    EXPECT_DOUBLE_EQ(lines->Number("Qty"), 7);
}

TEST_F(OrderWindowTest, NewLineNumberFollowsTheGreatestAndCancelLeavesItInInsertion)
{
    TMemTable *lines = MasterTable("QueryAllOrderln");
    ASSERT_TRUE(lines->Locate("OrderNr;Nr", {"1001", 3}));
    ASSERT_TRUE(lines->Edit());
    lines->SetValue("Nr", 7);
    ASSERT_TRUE(lines->Post());
    TScopedPrompts prompts;
    ASSERT_TRUE(Choose("1001"));
    window_->SetOption("CheckBoxEdit", true);
    prompts->Answer(mrCancel);
    // Cancelling the length dialog makes AddSheet fail, but the new line is left in Insert with
    // its number set. The test cancels it itself, and the file still has three lines.
    EXPECT_FALSE(window_->AddSheet());
    EXPECT_EQ(window_->Lines()->State(), TDataSetState::Insert);
    EXPECT_EQ(window_->Lines()->Value("Nr").toInt(), 8);
    window_->Lines()->Cancel();
    EXPECT_EQ(Count("orderln.xml", "OrderNr='1001'"), 3);
}

TEST_F(OrderWindowTest, DeletingArchivesTheOrderAndItsLinesButNeverOrderZero)
{
    TScopedPrompts prompts;
    // Order "0" is the one order that DeleteOrder must refuse.
    AddOrder("0", "M1");
    ASSERT_TRUE(Choose("1003") || window_->Orders()->Text("OrderNr") == "1003");
    // Deleting removes 1003 with its lines and coil reservations from the files. It appends them
    // to rordernr.txt and rorderln.txt, each then a header line plus one record, and 1003's only
    // line has length 1440.
    ASSERT_TRUE(window_->DeleteOrder());
    EXPECT_EQ(Count("ordernr.xml", "OrderNr='1003'"), 0);
    EXPECT_EQ(Count("orderln.xml", "OrderNr='1003'"), 0);
    EXPECT_EQ(Count("orderroll.xml", "OrderNr='1003'"), 0);
    const QStringList archived = ReadText(Path("xml/rordernr.txt")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(archived.size(), 2); // header and the order
    EXPECT_TRUE(archived[0].contains("OrderNr"));
    EXPECT_TRUE(archived[1].contains("1003"));
    const QStringList lines = ReadText(Path("xml/rorderln.txt")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains("1440"));

    ASSERT_TRUE(window_->Orders()->Locate("OrderNr", {"0"}));
    // Order "0" is not deleted and stays in the file.
    EXPECT_FALSE(window_->DeleteOrder());
    EXPECT_EQ(Count("ordernr.xml", "OrderNr='0'"), 1);

    // The delete hook may refuse; then nothing is archived.
    window_->Hooks().Delete = [](const QString &) { return false; };
    // With the Delete hook returning false, 1002 stays in the file, and the archive still holds
    // only its header and 1003.
    ASSERT_TRUE(window_->Orders()->Locate("OrderNr", {"1002"}));
    EXPECT_FALSE(window_->DeleteOrder());
    EXPECT_EQ(Count("ordernr.xml", "OrderNr='1002'"), 1);
    EXPECT_EQ(ReadText(Path("xml/rordernr.txt")).split('\n', Qt::SkipEmptyParts).size(), 2);
    EXPECT_EQ(prompts->Unexpected(), 0);
}

TEST_F(OrderWindowTest, AFailedAppendKeepsTheOrderAndItsLines)
{
    // The lines' archive cannot be written: a folder stands where its file should be.
    ASSERT_TRUE(QDir().mkpath(Path("xml/rorderln.txt")));
    TScopedPrompts prompts;
    ASSERT_TRUE(window_->Orders()->Locate("OrderNr", {"1003"}));
    // The lines' archive is blocked, so deleting 1003 fails with one dialog naming rordernr. The
    // order, its line and its reservations stay both on disk and in memory.
    EXPECT_FALSE(window_->DeleteOrder());
    ASSERT_EQ(prompts->Asked().size(), 1);
    EXPECT_TRUE(prompts->Asked()[0].text.startsWith("Error on moving to rordernr: ")) << prompts->Asked()[0].text.toStdString();
    EXPECT_EQ(Count("ordernr.xml", "OrderNr='1003'"), 1);
    EXPECT_EQ(Count("orderln.xml", "OrderNr='1003'"), 1);
    EXPECT_EQ(MasterTable("QueryAllOrderln")->Lookup("OrderNr", {"1003"}, "Len").toDouble(), 1440);
    // The reservation count on disk must match the one in memory, so neither side changed without
    // the other.
    EXPECT_EQ(Count("orderroll.xml", "OrderNr='1003'"), CountRecords(*MasterTable("QueryAllOrderRoll"), "OrderNr='1003'"));
}

TEST_F(OrderWindowTest, ExportReadyArchivesOnlyOrdersWithoutOpenLines)
{
    AddOrder("2000", "M1"); // no lines at all
    // ExportReadyOrders archives orders whose lines are all done, 1003 here, and orders with no
    // lines, 2000. 1001 and 1002 stay with all their lines.
    window_->ExportReadyOrders();
    EXPECT_EQ(Count("ordernr.xml", "OrderNr='1003'"), 0);
    EXPECT_EQ(Count("ordernr.xml", "OrderNr='2000'"), 0);
    EXPECT_EQ(Count("ordernr.xml", "OrderNr='1001'"), 1);
    EXPECT_EQ(Count("ordernr.xml", "OrderNr='1002'"), 1);
    EXPECT_EQ(Count("orderln.xml", "OrderNr='1001'"), 3);
    const QString archived = ReadText(Path("xml/rordernr.txt"));
    EXPECT_TRUE(archived.contains("1003"));
    EXPECT_TRUE(archived.contains("2000"));
    EXPECT_FALSE(archived.contains("1001"));
}

TEST_F(OrderWindowTest, ChoosingAnOrderOfAnotherMachine)
{
    TMemTable *machines = MasterTable("QueryAllMachine");
    ASSERT_TRUE(machines->Insert());
    machines->SetValue("MachineNr", "M2");
    ASSERT_TRUE(machines->Post());
    AddOrder("3000", "M2");
    TScopedPrompts prompts;
    // The operator picks machine M2 and its order, then OK.
    const auto pickOnM2 = [this] {
        // A zero-delay single shot runs once ShowOrders is waiting for input, so the picks and the
        // OK click happen while the dialog is open.
        QTimer::singleShot(0, window_.get(), [this] {
            ASSERT_TRUE(window_->Machines()->Locate("MachineNr", {"M2"}));
            ASSERT_TRUE(window_->Orders()->Locate("OrderNr", {"3000"}));
            window_->findChild<TControl *>("ButtonOK")->Click();
        });
    };
    // The same pick is made twice. With machine changes forbidden, a "Wrong machine!" dialog
    // refuses M2's order and the caller's machine and order are left alone; with them allowed,
    // both come back changed.
    for (bool allow : {false, true}) {
        window_->SetOption("CBAllowMachineChange", allow);
        QString machine = "M1", chosen;
        pickOnM2();
        const bool ok = window_->ShowOrders(&machine, "1001", &chosen, false, "tester");
        if (allow) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(chosen, "3000");
            EXPECT_EQ(machine, "M2");
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(chosen, "1001"); // the caller keeps its order
            EXPECT_EQ(machine, "M1");
            ASSERT_EQ(prompts->Asked().size(), 1);
            EXPECT_EQ(prompts->Asked()[0].text, "Wrong machine!\nM2 <> M1");
        }
    }
    // The caption names the user passed to ShowOrders.
    EXPECT_EQ(window_->Caption(), "Orders - tester");
}

TEST_F(OrderWindowTest, FindOrAddRefusesNumbersTheKeypadCannotHold)
{
    TScopedPrompts prompts;
    ASSERT_TRUE(Choose("1002"));
    window_->SetParam("ParamOrderNrWidth", 4);
    // 1e20 is more than the keypad can hold, so the search is refused with an error dialog and the
    // orders table stays in Browse.
    prompts->Answer(mrOk, 1e20);
    window_->FindOrAddOrder();
    ASSERT_EQ(prompts->Asked().size(), 2);
    EXPECT_EQ(prompts->Asked()[0].text, "Order nr to find or add");
    EXPECT_TRUE(prompts->Asked()[1].text.startsWith("Can not insert new record!"));
    EXPECT_EQ(window_->Orders()->State(), TDataSetState::Browse);

    // An existing order is found; a new one is asked for and inserted.
    prompts->Answer(mrOk, 1001);
    // 1001 exists and becomes current without a further dialog.
    window_->FindOrAddOrder();
    EXPECT_EQ(window_->Orders()->Text("OrderNr"), "1001");
    // 5000 does not exist, so a second dialog asks to insert it. OK leaves a new record in Insert,
    // and CancelOrder drops it.
    prompts->Answer(mrOk, 5000);
    prompts->Answer(mrOk);
    window_->FindOrAddOrder();
    EXPECT_EQ(prompts->Asked().last().text, "Insert new order 5000");
    EXPECT_EQ(window_->Orders()->State(), TDataSetState::Insert);
    EXPECT_EQ(window_->Orders()->Text("OrderNr"), "5000");
    window_->CancelOrder();
}

TEST_F(OrderWindowTest, SortByTitleClicksAndAStoredSortOfUnknownFields)
{
    window_->Machines()->First();
    // Clicking the title Customer sorts by CustomerNr, and a second click makes it descending, so
    // 1003, with customer C300, comes first.
    window_->TitleClick("Customer");
    EXPECT_EQ(window_->LastTitle(), "CustomerNr");
    window_->TitleClick("Customer");
    EXPECT_EQ(window_->SortText(), " order by CustomerNr desc");
    TMemTable *orders = window_->Orders();
    orders->First();
    EXPECT_EQ(orders->Text("OrderNr"), "1003"); // C300 first
    // SortAdd puts the last title into the sort list. SortRemove takes it out again, which clears
    // the title and sort text as well.
    window_->SortAdd();
    EXPECT_EQ(window_->SortList(), "CustomerNr-");
    window_->SortRemove();
    EXPECT_EQ(window_->SortList(), QString());
    EXPECT_EQ(window_->LastTitle(), QString());
    EXPECT_EQ(window_->SortText(), QString());

    // A field the tables do not have: the list stays whole, in its natural order.
    window_->TitleClick("NoSuchField");
    // Sorting by a field the tables lack still leaves all three orders of the first machine.
    EXPECT_EQ(orders->RecordCount(), 3);
}

TEST_F(OrderWindowTest, ExportGoesToTheOrdersOwnMachineFolder)
{
    TMemTable *machines = MasterTable("QueryAllMachine");
    ASSERT_TRUE(machines->Insert());
    machines->SetValue("MachineNr", "M2");
    // M2 gets its own relative folder "orders/M2", and both machine folders exist in the sandbox.
    machines->SetValue("Width", 1000);
    machines->SetValue("dir", "orders/M2");
    ASSERT_TRUE(machines->Post());
    QDir().mkpath(Path("orders/M1"));
    QDir().mkpath(Path("orders/M2"));
    AddOrder("3000", "M2");
    window_->SetOption("CBManualSum", true);
    window_->SetOption("CBShowExport", true);
    ASSERT_TRUE(Choose("1001"));
    // The sum is taken on an M1 order before the M2 order is exported, and the file must still go
    // to M2's folder.
    window_->Sum(); // the last sum is of an M1 order
    // Unfiltered, the orders table also shows M2's order 3000.
    window_->Orders()->SetFiltered(false);
    ASSERT_TRUE(window_->Orders()->Locate("OrderNr", {"3000"}));
    window_->ExportClick();
    EXPECT_TRUE(QFile::exists(Path("orders/M2/003000.ord")));
    EXPECT_FALSE(QFile::exists(Path("orders/M1/003000.ord")));
}

TEST_F(OrderWindowTest, NewRollIsNumberedAfterTheGreatest)
{
    ASSERT_TRUE(Choose("1001"));
    window_->ShowRollsTab();
    // All coils are shown, not only those fitting the order, so R1001 can be made current.
    window_->ShowAllRolls(true);
    ASSERT_TRUE(window_->Rolls()->Locate("RollNr", {"R1001"}));
    // The new coil is numbered after the greatest, R1003, giving R1004, and is saved with material
    // ST05.
    ASSERT_TRUE(window_->NewRoll());
    auto rolls = OnDisk("Rolls.xml");
    ASSERT_TRUE(rolls->Locate("RollNr", {"R1004"}));
    EXPECT_EQ(rolls->Text("Material"), "ST05");
    EXPECT_EQ(window_->Rolls()->Text("RollNr"), "R1004");
}


TEST_F(OrderWindowTest, TablesWithoutTimeStampGetOneAtCreation)
{
    window_.reset();
    CloseMasterTables();
    QString text = ReadText(Path("xml/orderln.xml"));
    // Both the field definition and each record's DTime attribute are removed from orderln.xml,
    // leaving a table without the field.
    text.remove(QRegularExpression(R"(<FIELD attrname="DTime"[^>]*/>\s*)"));
    text.remove(QRegularExpression(R"( DTime="[^"]*")"));
    ASSERT_FALSE(text.contains("DTime"));
    Write("xml/orderln.xml", text.toUtf8());
    // Creating the window again adds DTime to the loaded table and keeps all three lines of 1001.
    window_ = std::make_unique<TFormOrderText>();
    EXPECT_GE(MasterTable("QueryAllOrderln")->FieldIndex("DTime"), 0);
    EXPECT_EQ(Count("orderln.xml", "OrderNr='1001'"), 3); // nothing lost
    // The next line posted is stamped and the file carries the field from then on.
    TScopedPrompts prompts;
    ASSERT_TRUE(Choose("1001"));
    ASSERT_TRUE(window_->AddSheet());
    window_->Lines()->SetValue("Len", 1000);
    window_->Lines()->SetValue("Qty", 1);
    ASSERT_TRUE(window_->Lines()->Post());
    auto lines = OnDisk("orderln.xml");
    ASSERT_TRUE(lines->Locate("OrderNr;Nr", {"1001", 4}));
    EXPECT_EQ(lines->Text("DTime").size(), 18);
}

TEST_F(OrderWindowTest, EditingOrderFieldsByPointing)
{
    TScopedPrompts prompts;
    ASSERT_TRUE(Choose("1001"));
    window_->SetOption("CheckBoxEdit", true);
    // Width 4 also governs the CustomerNr case. The prefix C is kept and 77 is padded to "C077",
    // four characters in all.
    window_->SetParam("ParamOrderNrWidth", 4);
    // Each case gives the field, the dialog text (null when the field has no editor) and the
    // answer. An invalid answer is sent as Cancel.
    struct Case
    {
        const char *Field;
        const char *Prompt;
        QVariant Answer;
        QVariant Stored; // invalid: unchanged (the question was cancelled)
    } cases[] = {
        {"Prod", "Prod 0=no, 1=Posted, 2=Read in, 3=Done", 2, 2},
        {"DeliveryDate", "Delivery date", QDate(2031, 5, 6), QDate(2031, 5, 6)},
        {"OrderDate", "Order date", QVariant(), QVariant()},
        {"CustomerNr", "CustomerNr", 77, "C077"}, // the prefix stays, the number formatted to the width
        {"Instruction", nullptr, QVariant(), QVariant()}, // no editor: nothing asked
    };
    for (const Case &c : cases) {
        // The value before editing, which is expected to stay when the question is cancelled or
        // never asked.
        const QVariant before = window_->Orders()->Value(c.Field);
        const int asked = prompts->Asked().size();
        if (c.Prompt)
            prompts->Answer(c.Answer.isValid() ? mrOk : mrCancel, c.Answer);
        // After each edit the record must be back in Browse, and the reloaded file must hold the
        // expected text.
        window_->EditField(window_->Orders(), c.Field);
        EXPECT_EQ(prompts->Asked().size(), asked + (c.Prompt ? 1 : 0)) << c.Field;
        if (c.Prompt)
            EXPECT_EQ(prompts->Asked().last().text, QLatin1String(c.Prompt));
        EXPECT_EQ(window_->Orders()->State(), TDataSetState::Browse) << c.Field;
        auto orders = OnDisk("ordernr.xml");
        ASSERT_TRUE(orders->Locate("OrderNr", {"1001"}));
        EXPECT_EQ(orders->Text(c.Field), ValueToText(c.Stored.isValid() ? c.Stored : before)) << c.Field;
    }
    // A new customer number makes its customer record.
    EXPECT_TRUE(MasterTable("QueryAllCustomer")->Locate("CustomerNr", {"C077"}));
    EXPECT_EQ(prompts->Unexpected(), 0);
}

TEST_F(OrderWindowTest, APostingErrorAsksWhetherToCancelTheChange)
{
    TScopedPrompts prompts;
    ASSERT_TRUE(Choose("1001"));
    window_->SetOption("CheckBoxEdit", true);
    window_->SetParam("ParamOrderNrWidth", 4);
    // 1002 exists: the order number cannot be posted.
    prompts->Answer(mrOk, 1002);
    prompts->Answer(mrNo); // keep the edit
    // Changing OrderNr to 1002, which already exists, fails on posting. The error dialog ends with
    // "Cancel changes?", and No keeps the record in Edit.
    window_->EditField(window_->Orders(), "OrderNr");
    ASSERT_EQ(prompts->Asked().size(), 2);
    EXPECT_TRUE(prompts->Asked()[1].text.startsWith("Error: ")) << prompts->Asked()[1].text.toStdString();
    EXPECT_TRUE(prompts->Asked()[1].text.endsWith("\nCancel changes?"));
    EXPECT_EQ(window_->Orders()->State(), TDataSetState::Edit);
    // OK posts again; this time the change is cancelled.
    prompts->Answer(mrYes);
    // Clicking OK posts again, and this time Yes cancels the change, so each of the two orders is
    // still in the file exactly once.
    window_->findChild<TControl *>("ButtonOK")->Click();
    EXPECT_EQ(window_->Orders()->State(), TDataSetState::Browse);
    EXPECT_EQ(Count("ordernr.xml", "OrderNr='1001'"), 1);
    EXPECT_EQ(Count("ordernr.xml", "OrderNr='1002'"), 1);
}

TEST_F(OrderWindowTest, SumsFollowTheCurrentOrderUnlessManual)
{
    ASSERT_TRUE(Choose("1002"));
    ASSERT_FALSE(window_->Option("CBManualSum"));
    // The sum follows the current order at a later tick, so Eventually polls until the text has
    // changed.
    EXPECT_TRUE(Eventually([this] { return window_->SumText().startsWith("1002 = "); }));
    ASSERT_TRUE(window_->Orders()->Locate("OrderNr", {"1001"}));
    EXPECT_TRUE(Eventually([this] { return window_->SumText().startsWith("1001 = 50.2 m"); }));
    // A deleted line counts at the next tick.
    TScopedPrompts prompts;
    ASSERT_TRUE(window_->Lines()->Locate("Nr", {3}));
    ASSERT_TRUE(window_->DeleteSheet());
    EXPECT_TRUE(Eventually([this] { return window_->SumText().startsWith("1001 = 35.8 m"); }));
}

TEST_F(OrderWindowTest, ReservationsOfTheRollsTab)
{
    TScopedPrompts prompts;
    ASSERT_TRUE(Choose("1001"));
    window_->ShowRollsTab();
    // The tab first shows only coils of the order's material and color, one here, next to the
    // single existing reservation.
    EXPECT_EQ(window_->Rolls()->RecordCount(), 1); // only ST05/RED
    EXPECT_EQ(window_->OrderRolls()->RecordCount(), 1);
    window_->ShowAllRolls(true);
    EXPECT_EQ(window_->Rolls()->RecordCount(), 3);
    window_->SelectAllRolls();
    window_->InsertRolls(); // R1001 is reserved already: that one is passed over silently
    // R1001 was reserved already, so only the other two are added, giving three reservations for
    // 1001 and no dialog.
    EXPECT_EQ(Count("orderroll.xml", "OrderNr='1001'"), 3);
    EXPECT_EQ(prompts->Asked().size(), 0);
    // Declaring a coil empty asks first; No keeps it.
    ASSERT_TRUE(window_->Rolls()->Locate("RollNr", {"R1002"}));
    prompts->Answer(mrNo);
    // Answering No to the confirmation keeps R1002 in the coil file.
    window_->RollIsEmpty();
    EXPECT_EQ(Count("Rolls.xml", "RollNr='R1002'"), 1);
    ASSERT_EQ(prompts->Asked().size(), 1);
    EXPECT_EQ(prompts->Asked()[0].text, "Really tell that roll is empty?");
    // Deleting a coil takes its reservations with it.
    ASSERT_TRUE(window_->Rolls()->Locate("RollNr", {"R1003"}));
    // DeleteRollRecord removes R1003 from the coil file and its reservations from the reservation
    // file.
    ASSERT_TRUE(window_->DeleteRollRecord());
    EXPECT_EQ(Count("Rolls.xml", "RollNr='R1003'"), 0);
    EXPECT_EQ(Count("orderroll.xml", "RollNr='R1003'"), 0);
}

TEST_F(OrderWindowTest, MachineFolderDialogAndAMissingMachine)
{
    TScopedPrompts prompts;
    ASSERT_TRUE(Choose("1001"));
    QString askedFile, askedFolder;
    // The save dialog is replaced by a function that records what it was offered and returns a
    // path inside the sandbox.
    window_->SaveDialog() = [&](const QString &file, const QString &folder, const QString &) {
        askedFile = file;
        askedFolder = folder;
        return Path("exchange/M1/ord.ord");
    };
    window_->ChooseMachineFolder();
    // The dialog is offered M1's current folder "orders/M1" and a file name in it joined by a
    // backslash. The chosen file's folder then becomes M1's dir in the machine file.
    EXPECT_EQ(askedFile, "orders/M1\\ord.ord");
    EXPECT_EQ(askedFolder, "orders/M1");
    auto machines = OnDisk("machine.xml");
    ASSERT_TRUE(machines->Locate("MachineNr", {"M1"}));
    EXPECT_EQ(QDir(machines->Text("dir")), QDir(Path("exchange/M1")));

    // An order of a machine that has no record: told, nothing written, the order kept.
    window_->SetOption("CBShowExport", true);
    // Order 4000 belongs to M9, which has no machine record.
    AddOrder("4000", "M9");
    window_->Machines()->First();
    window_->Orders()->SetFiltered(false);
    ASSERT_TRUE(window_->Orders()->Locate("OrderNr", {"4000"}));
    // Exporting it shows at least one dialog, keeps the order and writes nothing into M1's folder.
    window_->ExportClick();
    EXPECT_GE(prompts->Asked().size(), 1);
    EXPECT_EQ(Count("ordernr.xml", "OrderNr='4000'"), 1);
    EXPECT_TRUE(QDir(Path("exchange/M1")).entryList(QDir::Files).isEmpty());
}

TEST_F(OrderWindowTest, PrintAndNextOrderGoThroughTheHooks)
{
    ASSERT_TRUE(Choose("1002"));
    QStringList calls;
    // The Print hook gets the current order number and what to print, ORDER or LABEL. NextOrder
    // takes no arguments.
    window_->Hooks().Print = [&](const QString &order, const QString &what) {
        calls << order + ":" + what;
        return true;
    };
    window_->Hooks().NextOrder = [&] {
        calls << "next";
        return true;
    };
    // With these options set, each click calls its hook once, in the order of the clicks.
    window_->SetOption("CBPrintOrder", true);
    window_->SetOption("CBPrintLabel", true);
    window_->SetOption("CBImportByGetNextOrder", true);
    for (const char *b : {"ButtonPrintOrder", "ButtonPrintLabel", "ButtonImport"})
        window_->findChild<TControl *>(b)->Click();
    EXPECT_EQ(calls, QStringList({"1002:ORDER", "1002:LABEL", "next"}));
}

TEST_F(OrderWindowTest, LinesOfAnOrderWithSingleLineMaterials)
{
    ASSERT_TRUE(Choose("1002")); // S = 1: line 2 has its own material
    TMemTable *lines = window_->Lines();
    ASSERT_TRUE(lines->Locate("Nr", {1}));
    EXPECT_EQ(lines->Text("Material"), "ST07"); // the order's
    ASSERT_TRUE(lines->Locate("Nr", {2}));
    EXPECT_EQ(lines->Text("Material"), "ST05");
    EXPECT_EQ(lines->Text("RollNr"), "R1001");

    // Choosing a material for line 1 makes its record in OrdMat.xml.
    SetChooseMaterialHook([](TMaterialColor *value, bool) {
        value->SetValues("AL07", "WHT");
        return true;
    });
    // The material hook answers AL07 in WHT instead of a dialog, and it is reset right after the
    // edit so no later test picks it up.
    ASSERT_TRUE(lines->Locate("Nr", {1}));
    window_->EditField(lines, "Material");
    SetChooseMaterialHook(nullptr);
    EXPECT_EQ(lines->Text("Material"), "AL07");
    EXPECT_EQ(lines->Text("Color"), "WHT");
    // The choice is saved to OrdMat.xml, keyed by order and line number and carrying the line's
    // coil.
    auto ordMat = OnDisk("OrdMat.xml");
    ASSERT_TRUE(ordMat->Locate("OrderNr;Nr", {"1002", 1}));
    EXPECT_EQ(ordMat->Text("Material"), "AL07");
    EXPECT_EQ(ordMat->Text("RollNr"), "R1002"); // the line's coil, the order's here
    EXPECT_EQ(lines->State(), TDataSetState::Browse);
}
