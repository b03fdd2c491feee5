/*
 * Tests the order-file exchange between an office program folder and a machine program folder that
 * share one exchange folder. The fixture writes XML tables into each folder. Use switches the
 * current folder and program path so the master tables load from the chosen one, and
 * CloseMasterTables runs between switches so the next access reloads. On the office side,
 * ExportOrders and WriteOrderByNumber write one text file per order and set its Prod. On the
 * machine side, ReadOneFile and TOrderFiles parse such files into the tables and rename them, and
 * CheckOrderStates maps file extensions back to Prod.
 */
#include "orders/orderfiles.h"

#include "errors/errorlog.h"
#include "orders/mastertables.h"
#include "orders/tablefiles.h"
#include "settings/inireadorder.h"
#include "tables/queryops.h"
#include "toolkit/prompt.h"
#include "source/writetable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/files.h"

// Lets GoogleTest print QString values, quoted, in failure messages instead of as raw bytes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The office and the machine as two program folders sharing M1's exchange folder.
class OrderFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QTemporaryDir can fail to create its folder, and every path below lives in it, so the
        // test stops here rather than writing elsewhere.
        ASSERT_TRUE(root_.isValid());
        // The current folder is process-wide and Use changes it, so TearDown restores this saved
        // value.
        oldDir_ = QDir::currentPath();
        office_ = root_.filePath("office");
        machine_ = root_.filePath("machine");
        exchange_ = root_.filePath("exchange");
        // Both program folders get an "xml" subfolder for their tables. The exchange folder stands
        // apart and is named only by machine M1's record below.
        for (const QString &d : {office_ + "/xml", machine_ + "/xml", exchange_})
            QDir().mkpath(d);
        log_ = std::make_unique<TErrorLog>(root_.filePath("errorlog.txt"));
        // With showing on, each logged line is emitted as LineShown, which the connection collects
        // into logged_ for LoggedWith.
        log_->SetShowing(true);
        QObject::connect(log_.get(), &TErrorLog::LineShown, [this](const QString &line) { logged_ << line; });
        // The machine starts with only a material table, so reading an order must match its
        // material by name and thickness rather than copy the office's material rows.
        Use(machine_);
        WriteTable("material.xml", {{{"Nr", "ST05"}, {"Material", "Steel 0.5"}, {"Thickness", 0.5}}});
        Use(office_);
        // Four orders cover the export filter. 1001 is complete with Prod 0, 1002 has no Prod at
        // all, 1003 has Prod 1 and so counts as exported, and 2001 belongs to machine M2.
        WriteTable("ordernr.xml",
                   {{{"DTime", "20240305 101010.00"}, {"OrderNr", "1001"}, {"MachineNr", "M1"}, {"CustomerNr", "C100"},
                     {"OrderDate", "20240301"}, {"DeliveryDate", "20240315"}, {"Material", "ST05"}, {"Color", "RED"},
                     {"RollNr", "R1001"}, {"S", "0"}, {"ToCoG", 1}, {"SortOrder", 1}, {"Total_m", 60.2}, {"Prod", 0},
                     {"RearCut", 0}, {"Instruction", "Stack by length"}},
                    {{"OrderNr", "1002"}, {"MachineNr", "M1"}, {"Material", "ST05"}},
                    {{"OrderNr", "1003"}, {"MachineNr", "M1"}, {"Prod", 1}},
                    {{"OrderNr", "2001"}, {"MachineNr", "M2"}}});
        // Order 1001 has three lines so each shape of exported line appears: one with Done, a user
        // and a time stamp, one with Done 0, and one with neither. 1002 has a single line.
        WriteTable("orderln.xml", {{{"DTime", "20240305 101010.00"}, {"OrderNr", "1001"}, {"Nr", 1}, {"Len", 2500.0},
                                    {"Qty", 10.0}, {"Done", 4.0}, {"UserNic", "demo"}},
                                   {{"OrderNr", "1001"}, {"Nr", 2}, {"Len", 1800.0}, {"Qty", 6.0}, {"Done", 0.0}},
                                   {{"OrderNr", "1001"}, {"Nr", 3}, {"Len", 1200.5}, {"Qty", 12.0}},
                                   {{"OrderNr", "1002"}, {"Nr", 1}, {"Len", 3000.0}, {"Qty", 4.0}}});
        WriteTable("customer.xml", {{{"CustomerNr", "C100"}, {"Name", "Nordic Roofing"}, {"City", "Seaport"}}});
        WriteTable("material.xml", {{{"Nr", "ST05"}, {"Material", "Steel 0.5"}, {"Thickness", 0.5}}});
        // M1's folder is the absolute exchange path. M2's is a relative path with a backslash,
        // which the relative-folder test resolves against the office folder.
        WriteTable("machine.xml", {{{"MachineNr", "M1"}, {"dir", exchange_}}, {{"MachineNr", "M2"}, {"dir", "orders\\M2"}}});
    }
    void TearDown() override
    {
        // Master tables stay loaded across calls, so closing them keeps the next test from seeing
        // this test's data. The global program path and ini order are reset before the saved
        // folder comes back.
        CloseMasterTables();
        log_.reset();
        SetProgramFilePath(QString());
        ResetIniReadOrder();
        QDir::setCurrent(oldDir_);
    }
    // Makes a program folder the running one (its "xml" holds the tables).
    void Use(const QString &program)
    {
        // The current folder is set together with the program path so that relative table paths
        // such as "xml" resolve into this program folder.
        QDir::setCurrent(program);
        SetProgramFilePath(program + "/q7100");
        ResetIniReadOrder();
    }
    QStringList Logged()
    {
        // Drain delivers pending log lines through LineShown before logged_ is read, so a check
        // made right after a call sees that call's lines.
        log_->Drain();
        return logged_;
    }
    bool LoggedWith(const QString &text)
    {
        // True when any collected line contains the text, so checks can name just a stable part of
        // a message.
        for (const QString &l : Logged())
            if (l.contains(text))
                return true;
        return false;
    }
    // A field of a record of a master table, found by key.
    static QString Field(const char *master, const QString &keys, const QVariantList &key, const char *field)
    {
        // FindKey takes a semicolon list of key fields with matching values, as in "OrderNr;Nr"
        // with {"1001", 3}.
        TMemTable *t = MasterTable(QLatin1String(master));
        const TRecordPtr r = t->FindKey(keys, key);
        return r ? ValueToText(r->Values.value(t->FieldIndex(QLatin1String(field)))) : QStringLiteral("<none>");
    }
    static int Count(const char *master, const QString &filter = {})
    {
        // With an empty filter, every record of the master table is counted.
        return CountRecords(*MasterTable(QLatin1String(master)), filter);
    }
    QString Exchange(const QString &name) const { return exchange_ + "/" + name; }
    // An order file for the machine: the order section of 1001 with `extra` lines after it.
    void WriteOrderFile(const QString &name, const QByteArray &order, const QByteArray &rest = {})
    {
        // Every order file starts with order 1001 for M1 and names its material by text and
        // thickness, as an export does. `order` lands inside that section, so an empty one leaves
        // a blank line, and `rest` usually opens further sections.
        WriteBytes(Exchange(name), "[OrderNr]\nOrderNr=1001\nMachineNr=M1\nMaterial=Steel 0.5\nThickness=0.5\n"
                                   "ColorCode=RED\n" + order + "\n" + rest);
    }

    // Removed with all its content when the fixture is destroyed, which happens after TearDown has
    // restored the current folder.
    QTemporaryDir root_;
    QString oldDir_, office_, machine_, exchange_;
    // Owned here so that TearDown can destroy it after the master tables are closed and before the
    // program path is cleared.
    std::unique_ptr<TErrorLog> log_;
    QStringList logged_;
    // Answer queues replies, Asked records each dialog's text and buttons, and fallback replies
    // when a test sets it.
    TScopedPrompts prompts_;
};

TEST_F(OrderFilesTest, OfficeExportsMachineReadsOfficeSeesTheState)
{
    // Each file is named by the order number padded to six digits, so order 1001 becomes
    // 001001.ord.
    ExportOrders(".ord", "M1", "");
    const QByteArray file = ReadBytes(Exchange("001001.ord"));
    EXPECT_TRUE(file.contains("\nLine1=2500;10/4/demo # 20240305 101010.00\n")) << file.constData();
    EXPECT_TRUE(file.contains("\nLine3=1200.5;12\n")) << file.constData();
    // The material number ST05 is written as its name and thickness from the material table, which
    // is what the machine matches on when reading.
    EXPECT_TRUE(file.contains("\nMaterial=Steel 0.5\nThickness=0.5\n")) << file.constData();
    EXPECT_TRUE(file.contains("[Customer]\nName=Nordic Roofing\n")) << file.constData();
    EXPECT_TRUE(QFile::exists(Exchange("001002.ord"))) << "an order without Prod is exported too";
    EXPECT_FALSE(QFile::exists(Exchange("001003.ord"))) << "already exported";
    EXPECT_FALSE(QFile::exists(Exchange("002001.ord"))) << "another machine";
    // Exactly two files, 001001.ord and 001002.ord, means no file used while writing remains.
    EXPECT_EQ(QDir(exchange_).entryList(QDir::Files).size(), 2) << "no temporary file is left";
    // Exporting sets Prod to 1, while the other machine's order keeps its empty Prod.
    EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {"1001"}, "Prod"), "1");
    EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {"2001"}, "Prod"), "");
    // Closed so the next Use reloads the tables from the machine folder.
    CloseMasterTables();

    Use(machine_);
    // ReadOneFile returns the order number it stored and renames the file from .ord to .$$$, the
    // mark that the machine has read it.
    EXPECT_EQ(ReadOneFile(Exchange("001001.ord")), "1001");
    EXPECT_FALSE(QFile::exists(Exchange("001001.ord")));
    EXPECT_TRUE(QFile::exists(Exchange("001001.$$$")));
    // The order is already in the saved table file once the rename is seen, because the save comes
    // before the rename.
    EXPECT_TRUE(ReadBytes(machine_ + "/xml/ordernr.xml").contains("OrderNr=\"1001\"")) << "saved before the rename";
    // Reading sets Prod to 2. The date comes back as ISO text, and the material name with
    // thickness turns into the existing number ST05.
    EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {"1001"}, "Prod"), "2");
    EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {"1001"}, "Material"), "ST05");
    EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {"1001"}, "OrderDate"), "2024-03-01");
    EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {"1001"}, "Total_m"), "60.2");
    EXPECT_EQ(Field("QueryAllCustomer", "CustomerNr", {"C100"}, "Name"), "Nordic Roofing");
    EXPECT_EQ(Field("QueryAllOrderln", "OrderNr;Nr", {"1001", 1}, "UserNic"), "demo");
    EXPECT_EQ(Field("QueryAllOrderln", "OrderNr;Nr", {"1001", 3}, "Done"), "");
    // Three lines, all of 1001, because 1002 was exported but not read here.
    EXPECT_EQ(Count("QueryAllOrderln"), 3);
    EXPECT_EQ(Count("QueryAllMaterial"), 1) << "found by name and thickness, not added";
    CloseMasterTables();

    Use(office_);
    // On the office, each file found in the exchange folder sets its order's Prod. 001001.$$$
    // gives 2, while 001002.ord, still unread, gives 1.
    CheckOrderStates(exchange_);
    EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {"1001"}, "Prod"), "2");
    EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {"1002"}, "Prod"), "1");
    // A clean exchange asks nothing.
    EXPECT_EQ(prompts_->Asked().size(), 0);
}

TEST_F(OrderFilesTest, ARefusedFileChangesNoTableAndKeepsItsName)
{
    Use(machine_);
    WriteTable("orderln.xml", {{{"OrderNr", "1001"}, {"Nr", 7}, {"Len", 100.0}}});
    WriteTable("Rolls.xml", {{{"RollNr", "R5"}}});
    WriteOrderFile("001001.ord", "OrderDate=20240230",
                   "[SQL]\nSQL1=delete from Rolls where RollNr=\"R5\"\n[Rolls]\nRoll1=R6;A1\n"
                   "[OrderLn]\nLine1=2500;10\n");
    const QByteArray linesBefore = ReadBytes(machine_ + "/xml/orderln.xml");
    // The refusal dialog is answered with Abort, which the reader then reports through Aborted().
    prompts_->Answer(mrAbort);
    TOrderTableSet set;
    TOrderFiles files(set.Tables());
    // The invalid order date makes the whole file fail, even though its SQL, Rolls and OrderLn
    // sections are well formed. The same call with true is used for .rdy files further down.
    EXPECT_FALSE(files.ReadOrderFile(Exchange("001001.ord"), false));
    ASSERT_EQ(prompts_->Asked().size(), 1);
    const TPromptRequest asked = prompts_->Asked().first();
    // The dialog has a title line naming the order, then the file name, field, value and reason.
    // The log line carries the same parts joined by colons.
    EXPECT_EQ(asked.text, "Can not read order 1001\n001001.ord OrderDate: \"20240230\" is no valid date");
    EXPECT_EQ(asked.buttons, (QList<int>{mrOk, mrAbort}));
    EXPECT_TRUE(files.Aborted());
    EXPECT_TRUE(LoggedWith("Can not read order 1001: 001001.ord OrderDate"));
    EXPECT_TRUE(QFile::exists(Exchange("001001.ord")));
    EXPECT_EQ(Count("QueryAllOrderNr"), 0);
    EXPECT_EQ(Count("QueryAllRolls"), 1) << "the delete statement was not applied";
    EXPECT_EQ(Field("QueryAllOrderln", "OrderNr;Nr", {"1001", 7}, "Len"), "100");
    EXPECT_EQ(Count("QueryAllMaterial"), 1);
    // Saving after the refusal writes orderln.xml byte for byte as before, so even the in-memory
    // copy of the lines was left unchanged.
    set.Save();
    EXPECT_EQ(ReadBytes(machine_ + "/xml/orderln.xml"), linesBefore);
}

// Each bad file either is refused (with the dialog) or stored with a "roe" line naming the key.
TEST_F(OrderFilesTest, BadInputIsRefusedOrStoredWithALine)
{
    // One row per malformed input. If `whole` is set, `file` is written as the entire file;
    // otherwise it is appended after a CustomerNr=C9 line in 1001's section. `read` says whether
    // the file is taken with no dialog or refused with one.
    struct Case
    {
        const char *name;
        QByteArray file; // whole file; empty `order` lines are added to 1001's section otherwise
        bool whole;
        bool read;
        const char *logged;   // part of a line under "roe"
        const char *field;    // field of order 1001 to check when read
        const char *expected; // its value
    };
    // Numbers that overflow, are not numbers or have two points are stored as 0 with a logged
    // line, while "1 234,5" reads as 1234.5 silently. An invalid date refuses the file, but a
    // four-character one is kept as empty. 201 characters of text or 21 of a key refuse it. SQL
    // lines that are not delete statements are logged and skipped.
    const Case cases[] = {
        {"empty", "", true, false, "holds no order number", nullptr, nullptr},
        {"binary", QByteArray("\x00\x01\xff\xfe[\x02]\x00=\x01", 11), true, false, "holds no order number", nullptr, nullptr},
        {"infinity", "Total_m=1e999", false, true, "Total_m: \"1e999\" is no number", "Total_m", "0"},
        {"nan", "Total_m=nan", false, true, "Total_m: \"nan\"", "Total_m", "0"},
        {"two points", "Total_m=1.2.3", false, true, "Total_m: \"1.2.3\"", "Total_m", "0"},
        {"thousands", "Total_m=1 234,5", false, true, nullptr, "Total_m", "1234.5"},
        {"no date", "OrderDate=2024-13-45", false, false, "OrderDate: \"2024-13-45\" is no valid date", nullptr, nullptr},
        {"short date", "OrderDate=2024", false, true, nullptr, "OrderDate", ""},
        {"long text", "Instruction=" + QByteArray(201, 'x'), false, false, "Instruction: \"xxx", nullptr, nullptr},
        {"long key", "RollNr=" + QByteArray(21, 'R'), false, false, "longer than 20 characters", nullptr, nullptr},
        {"no number", "ToCoG=abc", false, false, "ToCoG: \"abc\" is not a valid value", nullptr, nullptr},
        {"unknown sql", "[SQL]\nSQL1=drop table OrderNr\nSQL2=delete from Users where 1=1", false, true,
         "SQL1: not a delete statement", "MachineNr", "M1"},
        {"latin-1", "[Customer]\nName=J\xe4rvi Oy", false, true, nullptr, "CustomerNr", "C9"},
    };
    Use(machine_);
    // Every dialog without a queued answer is answered OK.
    prompts_->fallback = {mrOk, {}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so LoggedWith sees only this case's lines.
        logged_.clear();
        const QString path = Exchange("001001.ord");
        if (c.whole)
            WriteBytes(path, c.file);
        else
            WriteOrderFile("001001.ord", "CustomerNr=C9", c.file);
        // The dialog count before the read, so the check after it counts only this case's dialog.
        const int asked = prompts_->Asked().size();
        const QString got = ReadOneFile(path);
        EXPECT_EQ(got, c.read ? "1001" : "");
        EXPECT_EQ(prompts_->Asked().size() - asked, c.read ? 0 : 1);
        if (!c.read) {
            EXPECT_TRUE(QFile::exists(path));
            // A refused file keeps its name and leaves neither the order nor the C9 customer
            // behind.
            EXPECT_EQ(Count("QueryAllOrderNr"), 0);
            EXPECT_EQ(Count("QueryAllCustomer"), 0);
        }
        if (QByteArray(c.name) == "latin-1")
            EXPECT_EQ(Field("QueryAllCustomer", "CustomerNr", {"C9"}, "Name"), QString::fromUtf8("J\xc3\xa4rvi Oy"));
        if (c.logged)
            EXPECT_TRUE(LoggedWith(c.logged)) << Logged().join('\n').toStdString();
        if (c.field)
            EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {"1001"}, c.field), c.expected);
        // A read file has become .$$$, so both names are removed and both tables emptied, and each
        // case starts with no order and no customer.
        QFile::remove(path);
        QFile::remove(Exchange("001001.$$$"));
        MasterTable("QueryAllOrderNr")->EmptyDataSet();
        MasterTable("QueryAllCustomer")->EmptyDataSet();
    }
}

TEST_F(OrderFilesTest, BadLinesAreLeftOutAndNamed)
{
    Use(machine_);
    // Line1's user part runs only to the "|", and the rest up to "#" is dropped. LineX and Line0
    // have no valid line number, and Line2 and the final line lack the ";" between length and
    // count. "Text" is not taken as a line, and Line3's blanks around values are trimmed.
    WriteOrderFile("001001.ord", "",
                   "[OrderLn]\nLine1=2500;10/4/a/b|ignored#20240305 101010.00\nLineX=1;1\nLine0=1;1\nLine2=1800\n"
                   "Text=5;5\nLine3 = 900 ; 2\nLine4=18");
    EXPECT_EQ(ReadOneFile(Exchange("001001.ord")), "1001");
    EXPECT_EQ(Count("QueryAllOrderln"), 2);
    EXPECT_EQ(Field("QueryAllOrderln", "OrderNr;Nr", {"1001", 1}, "UserNic"), "a/b");
    EXPECT_EQ(Field("QueryAllOrderln", "OrderNr;Nr", {"1001", 1}, "DTime"), "20240305 101010.00");
    EXPECT_EQ(Field("QueryAllOrderln", "OrderNr;Nr", {"1001", 3}, "Len"), "900");
    EXPECT_TRUE(LoggedWith("OrderLn LineX: no line number"));
    EXPECT_TRUE(LoggedWith("OrderLn Line0: no line number"));
    EXPECT_TRUE(LoggedWith("OrderLn Line2: \"1800\" has no \";\""));
    EXPECT_TRUE(LoggedWith("OrderLn Line4: \"18\" has no \";\"")) << "a file cut short";
}

TEST_F(OrderFilesTest, ReadingAgainReplacesLinesAndAnEmptySectionKeepsThem)
{
    Use(machine_);
    WriteOrderFile("001001.ord", "", "[OrderLn]\nLine1=100;1\nLine2=200;2\n");
    ASSERT_EQ(ReadOneFile(Exchange("001001.ord")), "1001");
    WriteOrderFile("001001.ord", "", "[OrderLn]\nLine2=250;2\n");
    ASSERT_EQ(ReadOneFile(Exchange("001001.ord")), "1001");
    EXPECT_EQ(Count("QueryAllOrderln"), 1);
    EXPECT_EQ(Field("QueryAllOrderln", "OrderNr;Nr", {"1001", 2}, "Len"), "250");
    // An [OrderLn] section with no lines keeps the stored lines rather than emptying the order.
    WriteOrderFile("001001.ord", "", "[OrderLn]\n");
    ASSERT_EQ(ReadOneFile(Exchange("001001.ord")), "1001");
    EXPECT_EQ(Count("QueryAllOrderln"), 1);
    EXPECT_FALSE(QFile::exists(Exchange("001001.ord")));
    EXPECT_TRUE(QFile::exists(Exchange("001001.$$$"))) << "the old .$$$ was replaced";
}

TEST_F(OrderFilesTest, CoilsTakeTheOrdersDefaultsAndNewMaterialsAreMade)
{
    Use(machine_);
    // An older reservation of coil R0OLD for 1001, which the file's OrderRolls section should
    // replace.
    WriteTable("orderroll.xml", {{{"OrderNr", "1001"}, {"RollNr", "R0OLD"}}});
    // Roll1 of [Rolls] gives only a number, so the order's material and color fill in, and Roll2
    // has number 0 and is skipped. The OrderRolls line carries, among others, material name and
    // thickness, color, a used length with a decimal comma and, last, the last-used date.
    WriteOrderFile("001001.ord", "",
                   "[Rolls]\nRoll1=R7\nRoll2=0;skipped\n"
                   "[OrderRolls]\nRoll1=R8;Bay 2;Aluminium;0.7;WHT;300000;1500,5;20240301;20240302\n");
    ASSERT_EQ(ReadOneFile(Exchange("001001.ord")), "1001");
    EXPECT_EQ(Field("QueryAllRolls", "RollNr", {"R7"}, "Material"), "ST05");
    EXPECT_EQ(Field("QueryAllRolls", "RollNr", {"R7"}, "Color"), "RED");
    EXPECT_EQ(Count("QueryAllRolls"), 2);
    // Aluminium at 0.7 has no material record, so one is made. Its number is the first six letters
    // of the name, a blank and the thickness: "Alumin 0.7".
    const QString made = Field("QueryAllRolls", "RollNr", {"R8"}, "Material");
    EXPECT_EQ(made, "Alumin 0.7") << "name, blank and thickness, made to fit";
    EXPECT_EQ(Field("QueryAllMaterial", "Nr", {made}, "Material"), "Aluminium");
    EXPECT_EQ(Field("QueryAllRolls", "RollNr", {"R8"}, "Used"), "1500.5");
    EXPECT_EQ(Field("QueryAllRolls", "RollNr", {"R8"}, "LastUsedDate"), "2024-03-02");
    EXPECT_EQ(Field("QueryAllMaterial", "Nr", {made}, "Thickness"), "0.7");
    EXPECT_EQ(Count("QueryAllOrderRoll"), 1) << "the old reservation went";
    EXPECT_EQ(Field("QueryAllOrderRoll", "OrderNr;RollNr", {"1001", "R8"}, "RollNr"), "R8");
}

TEST_F(OrderFilesTest, AMaterialNumberTooLongForItsFieldIsMadeToFit)
{
    Use(machine_);
    // The name already carries a thickness and the thickness field differs, so no existing
    // material matches. The number made must still fit the order's Material field, which the test
    // checks by length rather than by exact text.
    WriteBytes(Exchange("001001.ord"), "[OrderNr]\nOrderNr=1001\nMachineNr=M1\nMaterial=Aluminium 0.7\nThickness=0.8\n");
    ASSERT_EQ(ReadOneFile(Exchange("001001.ord")), "1001");
    const QString nr = Field("QueryAllOrderNr", "OrderNr", {"1001"}, "Material");
    EXPECT_FALSE(nr.isEmpty());
    EXPECT_LE(nr.size(), 10);
    EXPECT_EQ(Field("QueryAllMaterial", "Nr", {nr}, "Material"), "Aluminium 0.7");
}

TEST_F(OrderFilesTest, AReadyFileBecomesBakAndItsOrderGoes)
{
    Use(machine_);
    WriteOrderFile("001001.rdy", "CustomerNr=C9", "[Customer]\nName=Kept\n[OrderLn]\nLine1=1;1\n");
    TOrderTableSet set;
    TOrderFiles files(set.Tables());
    // With true, a .rdy file is read, its order and lines are removed, and the file is renamed to
    // .bak. Its customer section still updates the customer table.
    ASSERT_TRUE(files.ReadOrderFile(Exchange("001001.rdy"), true));
    EXPECT_TRUE(QFile::exists(Exchange("001001.bak")));
    EXPECT_EQ(Count("QueryAllOrderNr"), 0);
    EXPECT_EQ(Count("QueryAllOrderln"), 0);
    EXPECT_EQ(Field("QueryAllCustomer", "CustomerNr", {"C9"}, "Name"), "Kept");
}

TEST_F(OrderFilesTest, AFileWhoseTablesCannotBeSavedKeepsItsName)
{
    Use(machine_);
    // Opening the table before the folder is made means only the save, not the load, meets the
    // folder.
    MasterTable("QueryAllOrderNr");
    QDir().mkpath(machine_ + "/xml/ordernr.xml"); // a folder where the table file should go
    WriteOrderFile("001001.ord", "");
    // The read still reports the order, but the rename is held back and the log says so. The
    // office therefore still sees the file as .ord, that is Prod 1.
    EXPECT_EQ(ReadOneFile(Exchange("001001.ord")), "1001");
    EXPECT_TRUE(QFile::exists(Exchange("001001.ord")));
    EXPECT_TRUE(LoggedWith("001001.ord keeps its name"));
}

TEST_F(OrderFilesTest, AnExportedFileReadAndWrittenAgainIsTheSameButForProd)
{
    // WriteOrderByNumber returns the path it wrote: the folder, then the padded number and the
    // extension.
    ASSERT_EQ(WriteOrderByNumber("1001", exchange_, ".ord"), exchange_ + "/001001.ord");
    const QByteArray first = ReadBytes(Exchange("001001.ord"));
    CloseMasterTables();
    Use(machine_);
    ASSERT_EQ(ReadOneFile(Exchange("001001.ord")), "1001");
    QDir().mkpath(root_.filePath("back"));
    // Written back as .rdy into another folder after the machine read it, so the two files can be
    // compared without one overwriting the other.
    ASSERT_EQ(WriteOrderByNumber("1001", root_.filePath("back"), ".rdy"), root_.filePath("back/001001.rdy"));
    QByteArray second = ReadBytes(root_.filePath("back/001001.rdy"));
    EXPECT_TRUE(first.contains("\nProd=0\n"));
    EXPECT_TRUE(second.contains("\nProd=2\n"));
    // Reading set Prod from 0 to 2. With that undone, writing reproduces the exported bytes, so
    // the round trip loses or alters no other field.
    second.replace("\nProd=2\n", "\nProd=0\n");
    EXPECT_EQ(first, second);
}

TEST_F(OrderFilesTest, OrderNumbersThatAreNoFileNamesWriteNothing)
{
    // Each of these numbers holds a separator or "..", so used as a file name it would point
    // outside the target folder.
    WriteTable("ordernr.xml", {{{"OrderNr", "9/../x"}}, {{"OrderNr", "a/b"}}, {{"OrderNr", "a\\b"}}, {{"OrderNr", "x/../.."}}});
    const QStringList numbers = {"9/../x", "a/b", "a\\b", "x/../.."};
    for (const QString &nr : numbers) {
        SCOPED_TRACE(nr.toStdString());
        prompts_->Answer(mrOk);
        // Each number is refused with an empty result and a logged reason, and Prod stays
        // unchanged.
        EXPECT_EQ(WriteOrderByNumber(nr, exchange_ + "/sub", ".ord"), "");
        EXPECT_TRUE(LoggedWith("Can not write order " + nr + ": the order number cannot name a file"));
        EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {nr}, "Prod"), "");
    }
    // No .ord file exists anywhere under the test root, not even outside the exchange folder.
    QDirIterator it(root_.path(), {"*.ord"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
}

TEST_F(OrderFilesTest, AFailedWriteLeavesTheOrderNotExported)
{
    prompts_->Answer(mrAbort);
    // The folder is missing, so writing fails. Answering Abort makes the call return "Read error!
    // Abort!", and the order keeps Prod 0, so a later export picks it up again.
    EXPECT_EQ(WriteOrderByNumber("1001", root_.filePath("missing"), ".ord"), "Read error! Abort!");
    ASSERT_EQ(prompts_->Asked().size(), 1);
    EXPECT_TRUE(prompts_->Asked().first().text.startsWith("Can not write order 1001\n"));
    EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {"1001"}, "Prod"), "0");
    // Too short a folder writes nothing and asks nothing.
    EXPECT_EQ(WriteOrderByNumber("1001", "ab", ".ord"), "");
    // Order number "0" is not written either. Neither of these two calls shows a dialog, since the
    // count stays at one.
    EXPECT_EQ(WriteOrderByNumber("0", exchange_, ".ord"), "");
    EXPECT_EQ(prompts_->Asked().size(), 1);
}

TEST_F(OrderFilesTest, RelativeAndBackslashFoldersAreFromTheProgramFolder)
{
    QDir().mkpath(office_ + "/orders/M2");
    // M2's folder "orders\M2" is relative and uses a backslash. The file lands under the office
    // folder, the program folder set by Use in SetUp.
    ExportOrders(".ord", "M2", "");
    EXPECT_TRUE(QFile::exists(office_ + "/orders/M2/002001.ord"));
}

TEST_F(OrderFilesTest, CheckStateMatchesPaddedNamesAndDropsOnlyTheExtension)
{
    // 42, 4.2 and 4 check how file names map back to order numbers, and 1234567 is longer than six
    // digits.
    WriteTable("ordernr.xml", {{{"OrderNr", "42"}}, {{"OrderNr", "4.2"}}, {{"OrderNr", "4"}}, {{"OrderNr", "1234567"}}});
    // 000099.ord has no order, and order 4 has no file.
    for (const char *name : {"000042.ord", "0004.2.$$$", "1234567.rdy", "000099.ord"})
        WriteBytes(Exchange(name), "");
    // .ord gives Prod 1, .$$$ gives 2 and .rdy gives 3. Leading zeros match by padding the order
    // number, and only the text after the last point counts as extension, so 0004.2.$$$ stands for
    // 4.2 and not 4.
    CheckOrderStates(exchange_);
    EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {"42"}, "Prod"), "1");
    EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {"4.2"}, "Prod"), "2");
    EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {"4"}, "Prod"), "");
    EXPECT_EQ(Field("QueryAllOrderNr", "OrderNr", {"1234567"}, "Prod"), "3");
    // Padding fills to six digits and leaves a longer number as it is.
    EXPECT_EQ(PaddedOrderNr("42"), "000042");
    EXPECT_EQ(PaddedOrderNr("1234567"), "1234567");
}

TEST_F(OrderFilesTest, MachineFolderIsCachedUntilAMachineIsPosted)
{
    // The first call reads M1's folder from the machine table and keeps it.
    EXPECT_EQ(MachineFolder("M1"), exchange_);
    TMemTable edit;
    // Editing through a cloned cursor of the master table and posting is what drops the kept
    // folders, so the next lookup sees "elsewhere".
    edit.CloneCursor(MasterTable("QueryAllMachine"), true);
    ASSERT_TRUE(edit.EditRecord(edit.FindKey("MachineNr", {"M1"})));
    edit.SetValue("dir", "elsewhere");
    ASSERT_TRUE(edit.Post());
    EXPECT_EQ(MachineFolder("m1"), "elsewhere") << "machine numbers without case";
    // An unknown machine gives an empty folder and one dialog naming it.
    EXPECT_EQ(MachineFolder("M9"), "");
    ASSERT_EQ(prompts_->Asked().size(), 1);
    EXPECT_TRUE(prompts_->Asked().first().text.startsWith("Problems reading machine M9. "));
    CloseMasterTables();
    // With a record whose MachineNr is empty, an unknown machine gets that record's folder.
    WriteTable("machine.xml", {{{"MachineNr", ""}, {"dir", "default"}}});
    EXPECT_EQ(MachineFolder("M9"), "default");
}

TEST_F(OrderFilesTest, OpenLines)
{
    TMemTable *lines = MasterTable("QueryAllOrderln");
    // Order 1001 has lines not yet done, so the result is 1. Unknown orders, "0" and "" all give
    // -1.
    EXPECT_EQ(OrderHasOpenLines(*lines, "1001"), 1);
    EXPECT_EQ(OrderHasOpenLines(*lines, "9999"), -1);
    EXPECT_EQ(OrderHasOpenLines(*lines, "0"), -1);
    EXPECT_EQ(OrderHasOpenLines(*lines, ""), -1);
    WriteTable("orderln.xml", {{{"OrderNr", "7"}, {"Nr", 1}, {"Qty", 3.0}, {"Done", 3.0}}, {{"OrderNr", "7"}, {"Nr", 2}}});
    // Closed so the master table reloads the file just written.
    CloseMasterTables();
    EXPECT_EQ(OrderHasOpenLines(*MasterTable("QueryAllOrderln"), "7"), 0);
}

TEST(OrderFileValues, NumbersDatesAndRearCut)
{
    // Blanks, including the UTF-8 no-break space, are thousands separators, and a comma is the
    // decimal point. Text after a number is dropped, and an empty string stays empty. Overflow,
    // nan, two points and letters give "0".
    const std::pair<const char *, const char *> numbers[] = {
        {"2500", "2500"}, {"1 234,5", "1234.5"}, {"1\xc2\xa0" "000.25", "1000.25"}, {"12mm", "12"},
        {"-0", "0"}, {"1e3", "1000"}, {"", ""}, {"1e999", "0"}, {"nan", "0"}, {"1.2.3", "0"}, {"abc", "0"}};
    for (const auto &[in, out] : numbers)
        EXPECT_EQ(LenientNumber(QString::fromUtf8(in)), out) << in;
    const std::pair<const char *, const char *> dates[] = {
        {"20240305", "20240305"}, {"2024xx05", "20240105"}, {"202403xx99", "20240301"}, {"2024", ""}, {"", ""}};
    for (const auto &[in, out] : dates) {
        QString d;
        EXPECT_TRUE(OrderFileDate(in, &d)) << in;
        EXPECT_EQ(d, out) << in;
    }
    QString d;
    // A day the month lacks, a month over 12 or letters in the year make the date invalid.
    for (const char *bad : {"20240230", "2024-13-45", "abcd0101", "20241301"})
        EXPECT_FALSE(OrderFileDate(bad, &d)) << bad;
    const std::pair<const char *, const char *> rear[] = {
        {"YES", "1"}, {"yes", "1"}, {"TRUE", "1"}, {"1", "1"}, {"NO", ""}, {"no", ""}, {"false", ""}, {"abc", "0"}, {"3", "3"}};
    for (const auto &[in, out] : rear)
        EXPECT_EQ(RearCutValue(in), out) << in;
}

} // namespace
