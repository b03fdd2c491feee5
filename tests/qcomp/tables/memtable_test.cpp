/*
 * Tests TMemTable end to end. It writes and reads the XML data-packet file, merges a change log,
 * and falls back to given fields on damaged files. It also keeps duplicate keys found in a file,
 * filters records, shares data between cloned cursors and a TTableModel, enforces unique indexes,
 * links master and detail with calculated and lookup fields, checks values and turns numbers into
 * text. FillOrders builds four order rows that the filter and cursor tests share. Column reads
 * whatever the cursor's current view holds, so index order, filter and master range all show in
 * its result.
 */
#include "tables/memtable.h"
#include "tables/tablemodel.h"
#include "tables/xmlpacket.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/files.h"

// Lets googletest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

TFieldDefs OrderFields()
{
    // AddRow sets values by position, so the order of these six fields is what the value lists in
    // FillOrders follow.
    return {TFieldDef::Str("OrderNr", 20), TFieldDef::Str("Material", 10), TFieldDef::Of("ToCoG", TFieldType::SmallInt),
            TFieldDef::Of("Total_m", TFieldType::Float), TFieldDef::Of("Prod", TFieldType::Integer),
            TFieldDef::Of("OrderDate", TFieldType::Date)};
}

// Adds a record of values in field order (null for an invalid QVariant).
bool AddRow(TMemTable &t, const QVariantList &values)
{
    // If a SetValue fails, the function returns with the insert still open; the caller decides
    // whether to mend it or Cancel.
    if (!t.Insert())
        return false;
    for (int i = 0; i < values.size(); ++i)
        if (values[i].isValid() && !t.SetValue(i, values[i]))
            return false;
    return t.Post();
}

QStringList Column(TMemTable &t, const QString &field)
{
    QStringList out;
    // FieldIndex is looked up once. The row loop then goes through RecordCount and ValueAt, which
    // see only the records of the current view.
    const int f = t.FieldIndex(field);
    for (int r = 0; r < t.RecordCount(); ++r)
        out << ValueToText(t.ValueAt(r, f));
    return out;
}

void FillOrders(TMemTable &t)
{
    t.CreateDataSet(OrderFields());
    // The rows are picked for the filter cases. 1003 has null ToCoG, Prod and OrderDate. Material
    // mixes upper and lower case. 2001 holds a quote character for the quoting cases.
    ASSERT_TRUE(AddRow(t, {"1001", "ST05", 1, 12.5, 0, QDate(2024, 3, 1)}));
    ASSERT_TRUE(AddRow(t, {"1002", "al07", 0, 3.25, 1, QDate(2024, 3, 2)}));
    ASSERT_TRUE(AddRow(t, {"1003", "ST07", QVariant(), 0.0, QVariant(), QVariant()}));
    ASSERT_TRUE(AddRow(t, {"2001", "O'Neil", 2, 100.0, 2, QDate(2023, 12, 31)}));
}

} // namespace

TEST(TableFile, WritesAndReadsBackEveryTypeExactly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("material.xml");
    TMemTable t;
    t.CreateDataSet({TFieldDef::Str("Nr", 10), TFieldDef::Str("Material", 15), TFieldDef::Of("Thickness", TFieldType::Float),
                     TFieldDef::Of("Weigth", TFieldType::Float), TFieldDef::Of("Small", TFieldType::SmallInt),
                     TFieldDef::Of("Big", TFieldType::Integer), TFieldDef::Of("Day", TFieldType::Date)});
    // Values sit at the limits of their types: SmallInt -32768 and 32767, and the largest 32-bit
    // Integer. The strings carry leading and trailing blanks, XML special characters, a tab, a
    // newline and non-ASCII letters.
    ASSERT_TRUE(AddRow(t, {"1", "  blanks kept ", 0.1, 7.85, -32768, 2147483647, QDate(2010, 5, 18)}));
    ASSERT_TRUE(AddRow(t, {"2", "<&\"'>\ttab\nline", 1e-9, 1.0 / 3.0, 32767, -5, QDate(1999, 1, 2)}));
    // A row of nulls apart from its number checks that a null survives the file for every type.
    ASSERT_TRUE(AddRow(t, {"3", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}));
    ASSERT_TRUE(AddRow(t, {"4", QString::fromUtf8("Säge ÄÖ €"), 2.5, 0.0, 0, 0, QVariant()}));
    ASSERT_TRUE(t.SaveToFile(path));
    // A successful save clears Changed.
    EXPECT_FALSE(t.Changed());

    TMemTable r;
    QString err;
    ASSERT_TRUE(r.LoadFromFile(path, {}, &err)) << err.toStdString();
    ASSERT_EQ(r.FieldCount(), 7);
    EXPECT_EQ(r.FieldDef(3).Name, "Weigth"); // as stored, never "corrected"
    EXPECT_EQ(r.FieldDef(1).Size, 15);
    EXPECT_EQ(r.FieldDef(4).Type, TFieldType::SmallInt);
    ASSERT_EQ(r.RecordCount(), 4);
    for (int row = 0; row < 4; ++row)
        for (int f = 0; f < 7; ++f)
            EXPECT_EQ(r.ValueAt(row, f), t.ValueAt(row, f)) << row << "," << f;
    // A null string field reads back as null, not as an empty string.
    EXPECT_TRUE(r.ValueAt(2, 1).isNull());
    // A second write gives the same bytes.
    ASSERT_TRUE(r.SaveToFile(dir.filePath("again.xml")));
    // Reading a file and saving it again gives byte-identical output, so repeated saves produce no
    // spurious differences.
    EXPECT_EQ(ReadBytes(path), ReadBytes(dir.filePath("again.xml")));
}

TEST(TableFile, KeepsUnknownAttributesAndMergesAChangeLog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("users.xml");
    WriteBytes(path, R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="Nr" fieldtype="r8"/><FIELD attrname="Nick name" fieldtype="string" WIDTH="10" required="true"/>
</FIELDS><PARAMS CHANGE_LOG="1 0 4 2 1 8" LCID="1035"/></METADATA><ROWDATA>
<ROW RowState="4" Nr="1" Nick_name="x"/>
<ROW RowState="4" Nr="2" Nick name="b"/>
<ROW RowState="1" Nr="3" Nick name="old"/><ROW RowState="8" Nick name="new"/>
<ROW RowState="1" Nr="4"/><ROW RowState="2" Nr="4"/>
</ROWDATA></DATAPACKET>)");
    // "Nick name" with a blank cannot be an XML attribute: the file above is not well formed.
    TMemTable bad;
    QString err;
    // An attribute name containing a blank cannot be parsed, so the whole load fails.
    EXPECT_FALSE(bad.LoadFromFile(path, {}, &err));

    WriteBytes(path, R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="Nr" fieldtype="r8"/><FIELD attrname="Nick" fieldtype="string" WIDTH="10" required="true"/>
</FIELDS><PARAMS CHANGE_LOG="1 0 4" LCID="1035"/></METADATA><ROWDATA>
<ROW RowState="4" Nr="2" Nick="b"/>
<ROW RowState="1" Nr="3" Nick="old"/><ROW RowState="8" Nick="new"/>
<ROW RowState="1" Nr="4"/><ROW RowState="2" Nr="4"/>
</ROWDATA></DATAPACKET>)");
    TMemTable t;
    ASSERT_TRUE(t.LoadFromFile(path, {}, &err)) << err.toStdString();
    // From the expected column: the Nr=3 row followed by its "new" row merges into one record, and
    // the Nr=4 pair leaves nothing. The field is also found by the lower-case name "nick".
    EXPECT_EQ(Column(t, "nick"), QStringList({"b", "new"}));
    ASSERT_TRUE(t.SaveToFile(dir.filePath("out.xml")));
    const QByteArray out = ReadBytes(dir.filePath("out.xml"));
    // Attributes the table does not use itself, such as required and LCID, survive the save.
    EXPECT_TRUE(out.contains(R"(required="true")"));
    EXPECT_TRUE(out.contains(R"(LCID="1035")"));
    // The change log is folded into plain rows, so neither RowState nor CHANGE_LOG is written
    // back.
    EXPECT_FALSE(out.contains("RowState"));
    EXPECT_FALSE(out.contains("CHANGE_LOG"));
}

TEST(TableFile, DamagedFilesGiveAnErrorAndTheFallbackFields)
{
    QTemporaryDir dir;
    const QByteArray good = R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="OrderNr" fieldtype="string" WIDTH="20"/><FIELD attrname="Prod" fieldtype="i4"/></FIELDS><PARAMS/></METADATA><ROWDATA>
<ROW OrderNr="1" Prod="1"/><ROW OrderNr="2" Prod="2"/>
<ROW OrderNr="3"/></ROWDATA></DATAPACKET>)";
    // write false leaves the file absent. rowsKept is how many rows must survive the damage.
    // errorPart must appear in the error text, and an empty part matches any text.
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool write;
        int rowsKept;
        const char *errorPart;
    };
    const Case cases[] = {
        {"missing", {}, false, 0, "not found"},
        {"empty", "", true, 0, "empty"},
        {"truncated", good.left(good.indexOf("<ROW OrderNr=\"2\"")), true, 1, "line"},
        {"not xml", "OrderNr;Prod\n1;1\n", true, 0, ""},
        {"wrong root", "<?xml version=\"1.0\"?><TABLE/>", true, 0, "DATAPACKET"},
        {"unknown type", QByteArray(good).replace("\"i4\"", "\"bogus\""), true, 0, "bogus"},
        {"bad value", QByteArray(good).replace("Prod=\"2\"", "Prod=\"two\""), true, 3, "two"},
        {"too big for i2", QByteArray(good).replace("\"i4\"", "\"i2\"").replace("Prod=\"2\"", "Prod=\"40000\""), true, 3, "40000"},
    };
    const TFieldDefs fallback = {TFieldDef::Str("OrderNr", 20), TFieldDef::Of("Prod", TFieldType::Integer),
                                 TFieldDef::Str("Extra", 5)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString("t_%1.xml").arg(c.name).replace(' ', '_'));
        if (c.write)
            WriteBytes(path, c.bytes);
        TMemTable t;
        QString err;
        // Every case fails, yet the table ends up active and holds the fallback fields, including
        // Extra, which the file never has. This holds even when rows from the file are kept.
        EXPECT_FALSE(t.LoadFromFile(path, fallback, &err));
        EXPECT_TRUE(err.contains(c.errorPart)) << err.toStdString();
        EXPECT_TRUE(t.Active());
        EXPECT_EQ(t.RecordCount(), c.rowsKept);
        EXPECT_GE(t.FieldIndex("Extra"), 0); // the fields the program needs are there
    }
}

TEST(TableFile, DuplicateKeysInAFileAreKeptAndNamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("customer.xml");
    WriteBytes(path, R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="CustomerNr" fieldtype="string" WIDTH="20"/><FIELD attrname="Name" fieldtype="string" WIDTH="20"/>
</FIELDS><PARAMS/></METADATA><ROWDATA><ROW CustomerNr="C1" Name="a"/><ROW CustomerNr="C1" Name="b"/><ROW CustomerNr="C2"/>
</ROWDATA></DATAPACKET>)");
    TIlvoDataSet t;
    ASSERT_TRUE(t.LoadFromFile(path));
    TIndexDef idx;
    idx.Name = "QueryAllCustomerIndex3";
    idx.Fields = QStringList{"CustomerNr"};
    // The index is added after loading, while C1 is already held twice.
    idx.Primary = idx.Unique = true;
    ASSERT_TRUE(t.AddIndex(idx));
    EXPECT_EQ(t.RecordCount(), 3); // nothing dropped
    // The duplicate is kept and its key is reported by DuplicateKeys, not dropped.
    EXPECT_EQ(t.Data()->DuplicateKeys(), QStringList({"C1"}));
    t.Insert();
    t.SetValue("CustomerNr", "C2");
    // The unique index still guards new records: C2 already exists, so the post is refused and
    // Cancel leaves the insert.
    EXPECT_FALSE(t.Post());
    t.Cancel();
    // A refresh reads the file again (another window wrote it).
    WriteBytes(path, R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="CustomerNr" fieldtype="string" WIDTH="20"/><FIELD attrname="Name" fieldtype="string" WIDTH="20"/>
</FIELDS><PARAMS/></METADATA><ROWDATA><ROW CustomerNr="C9" Name="z"/></ROWDATA></DATAPACKET>)");
    t.Refresh();
    EXPECT_EQ(Column(t, "CustomerNr"), QStringList({"C9"}));
    t.Insert();
    t.SetValue("CustomerNr", "C9");
    // Refresh reloads the rows but keeps the index, so a second C9 is refused.
    EXPECT_FALSE(t.Post()); // the index came along
}

TEST(TableFilter, SelectsTheRightRows)
{
    TMemTable t;
    FillOrders(t);
    struct Case
    {
        const char *filter;
        bool caseInsensitive;
        const char *expected; // order numbers joined by ","
    };
    // Notable cases: a null Prod passes "<>1"; field names ignore case; an unquoted number
    // compares with a string field; '*' is a wildcard for "=" and "<>"; quotes escape by doubling
    // or by switching to double quotes. A null OrderDate counts as earlier than any date, two
    // nulls compare equal, and "and" binds closer than "or".
    const Case cases[] = {
        {"((prod=0) or (prod<>1))", false, "1001,1003,2001"}, // an empty Prod is "not 1"
        {"prod=0", false, "1001"},
        {"Prod is null", false, "1003"},
        {"prod is not null and prod>=1", false, "1002,2001"},
        {"ORDERNR='1002'", false, "1002"},
        {"OrderNr = '1002' and ToCoG=0", false, "1002"},
        {"ordernr=1002", false, "1002"},
        {"OrderNr='1*'", false, "1001,1002,1003"},
        {"OrderNr<>'1*'", false, "2001"},
        {"Material='st*'", false, ""},
        {"Material='st*'", true, "1001,1003"},
        {"Material='AL07'", true, "1002"},
        {"Material like 'ST%'", false, "1001,1003"},
        {"Material='O''Neil'", false, "2001"},
        {"Material=\"O'Neil\"", false, "2001"},
        {"Total_m > 3.25 and not (Total_m >= 100)", false, "1001"},
        {"Total_m<=3.25", false, "1002,1003"},
        {"OrderDate < '2024-03-02'", false, "1001,1003,2001"},
        {"OrderDate = '20240302'", false, "1002"},
        {"ToCoG = Prod", false, "1003,2001"}, // two empty values are equal
        {"Material = ''", false, ""},
        {"Material <> '' and ToCoG<>1 or OrderNr='1001'", false, "1001,1002,1003,2001"},
        {"'1'='1'", false, "1001,1002,1003,2001"},
        {"", false, "1001,1002,1003,2001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        TFilterExpr::Options o;
        // The options are set before SetFilter each time, so every filter is compiled with the
        // case setting of its own case, not the one before it.
        o.CaseInsensitive = c.caseInsensitive;
        t.SetFilterOptions(o);
        ASSERT_TRUE(t.SetFilter(c.filter)) << t.LastError().toStdString();
        t.SetFiltered(true);
        EXPECT_EQ(Column(t, "OrderNr").join(','), QString(c.expected));
    }
}

TEST(TableFilter, ASyntaxErrorPassesNoRecord)
{
    TMemTable t;
    FillOrders(t);
    // The cases cover an unclosed string or bracket, a missing operator, an unknown field, a
    // dangling "and", an unknown symbol and a stray closing bracket.
    for (const char *bad : {"OrderNr='1", "(Prod=1", "Prod 1", "Nope=1", "Prod=1 and", "Prod ! 1", "Prod=1)"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(t.SetFilter(bad));
        EXPECT_TRUE(t.LastError().startsWith("Filter")) << t.LastError().toStdString();
        t.SetFiltered(true);
        // A filter that failed to compile passes no record while filtering is on. Turning
        // filtering off shows all four again.
        EXPECT_EQ(t.RecordCount(), 0);
        t.SetFiltered(false);
        EXPECT_EQ(t.RecordCount(), 4);
    }
}

TEST(TableCursor, ClonesShareDataAndTellEveryListener)
{
    TMemTable master;
    FillOrders(master);
    TMemTable clone;
    clone.CloneCursor(&master, true);
    TTableModel model(&clone);
    ASSERT_EQ(model.rowCount(), 4);
    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });

    ASSERT_TRUE(master.Locate("OrderNr", {"1002"}));
    ASSERT_TRUE(master.Edit());
    ASSERT_TRUE(master.SetValue("Material", "CU10"));
    // The master's edit is not yet posted, so the clone still sees the stored value.
    EXPECT_EQ(clone.Lookup("OrderNr", {"1002"}, "Material").toString(), "al07"); // not posted yet
    ASSERT_TRUE(master.Post());
    EXPECT_EQ(clone.Lookup("OrderNr", {"1002"}, "Material").toString(), "CU10");
    // Posting in one cursor notifies the model on the other cursor through dataChanged.
    EXPECT_GE(changes, 1);
    // Model row 1, column 1 is order 1002's Material, by FillOrders order and field order.
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "CU10");
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, TTableModel::FieldNameRole).toString(), "Total_m");

    // An edit through the model reaches the master.
    ASSERT_TRUE(model.setData(model.index(0, 1), "NEW"));
    EXPECT_EQ(master.Lookup("OrderNr", {"1001"}, "Material").toString(), "NEW");
    // A record deleted in one cursor leaves the other.
    ASSERT_TRUE(clone.Locate("OrderNr", {"2001"}));
    // Deleting through the clone removes the shared record: the master's count, the model's rows
    // and the master's Changed flag all follow.
    ASSERT_TRUE(clone.Delete());
    EXPECT_EQ(master.RecordCount(), 3);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(master.Changed());
}

TEST(TableCursor, UniqueIndexRefusesADuplicateKey)
{
    TMemTable t;
    t.CreateDataSet({TFieldDef::Str("OrderNr", 20), TFieldDef::Of("Nr", TFieldType::SmallInt), TFieldDef::Of("Len", TFieldType::Float)});
    TIndexDef idx;
    idx.Name = "QueryAllOrderlnIndex3";
    idx.Fields = QStringList{"OrderNr", "Nr"};
    idx.Primary = idx.Unique = true;
    ASSERT_TRUE(t.AddIndex(idx));
    ASSERT_TRUE(AddRow(t, {"A", 1, 100.0}));
    ASSERT_TRUE(AddRow(t, {"A", 2, 200.0}));
    // The key check happens at Post. AddRow returns false and leaves the table in Insert state,
    // which the next lines show.
    EXPECT_FALSE(AddRow(t, {"A", 1, 300.0}));
    EXPECT_TRUE(t.LastError().contains("Key violation")) << t.LastError().toStdString();
    EXPECT_EQ(t.State(), TDataSetState::Insert); // the insert can be mended or cancelled
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 2);
    // Editing a record to another's key is refused; to its own key is fine.
    ASSERT_TRUE(t.Locate("OrderNr;Nr", {"A", 2}));
    ASSERT_TRUE(t.Edit());
    t.SetValue("Nr", 1);
    // Moving record A/2 onto A/1 is refused. Setting its own key back and changing Len then posts,
    // because a record never clashes with itself.
    EXPECT_FALSE(t.Post());
    t.SetValue("Nr", 2);
    t.SetValue("Len", 250);
    EXPECT_TRUE(t.Post());
    // After a key changed, the old key is free again.
    ASSERT_TRUE(t.Edit());
    t.SetValue("Nr", 3);
    ASSERT_TRUE(t.Post());
    // After A/2 became A/3, the key A/2 is free for a new record.
    EXPECT_TRUE(AddRow(t, {"A", 2, 1.0}));
    // Case-insensitive keys.
    TIndexDef ci;
    ci.Name = "Main";
    ci.Fields = QStringList{"OrderNr"};
    ci.Unique = ci.CaseInsensitive = true;
    TMemTable m;
    m.CreateDataSet({TFieldDef::Str("OrderNr", 20)});
    m.AddIndex(ci);
    ASSERT_TRUE(AddRow(m, {"abc"}));
    // With CaseInsensitive set, "ABC" clashes with "abc".
    EXPECT_FALSE(AddRow(m, {"ABC"}));
}

TEST(TableCursor, MasterDetailSortLocateAndCalculatedFields)
{
    TMemTable orders;
    FillOrders(orders);
    TMemTable lines;
    lines.CreateDataSet({TFieldDef::Str("OrderNr", 20), TFieldDef::Of("Nr", TFieldType::SmallInt),
                         TFieldDef::Of("Len", TFieldType::Float), TFieldDef::Of("Qty", TFieldType::Float)});
    // Lines are added out of key order, so the detail's sorting by OrderNr;Nr is what puts Nr 1,
    // 2, 3 in order.
    ASSERT_TRUE(AddRow(lines, {"1002", 2, 500.0, 3.0}));
    ASSERT_TRUE(AddRow(lines, {"1001", 1, 1000.0, 2.0}));
    ASSERT_TRUE(AddRow(lines, {"1002", 1, 700.0, 1.0}));
    ASSERT_TRUE(AddRow(lines, {"1002", 3, 600.0, 4.0}));

    TMemTable detail;
    detail.CloneCursor(&lines, true);
    detail.AddCalcField(TFieldDef::Of("Meters", TFieldType::Float));
    detail.AddLookupField(TFieldDef::Str("Material", 10), "OrderNr", &orders, "OrderNr", "Material");
    int calcCalls = 0;
    // calc[0] is the first and only calculated field, Meters. For Len 700 and Qty 1 it is 700 * 1
    // / 1000 = 0.7.
    detail.SetOnCalcFields([&](const TRowRef &row, QVector<QVariant> &calc) {
        ++calcCalls;
        calc[0] = row.Value("Len").toDouble() * row.Value("Qty").toDouble() / 1000.0;
    });
    ASSERT_TRUE(detail.SetIndexFieldNames("OrderNr;Nr"));
    // The master source is set after the index, and the detail shows only lines whose OrderNr
    // equals the master's current OrderNr.
    detail.SetMasterSource(&orders, "OrderNr", "OrderNr");

    orders.First();
    // The master's first record is 1001, which has one line. Next moves to 1002, with three lines.
    EXPECT_EQ(Column(detail, "Nr"), QStringList({"1"}));
    orders.Next();
    EXPECT_EQ(Column(detail, "Nr"), QStringList({"1", "2", "3"}));
    // The values are 700*1, 500*3 and 600*4, each divided by 1000, giving 0.7, 1.5 and 2.4.
    EXPECT_EQ(Column(detail, "Meters"), QStringList({"0.7", "1.5", "2.4"}));
    // The lookup field takes Material from the orders record whose OrderNr matches the current
    // detail line.
    EXPECT_EQ(detail.Text("Material"), "al07");
    EXPECT_GT(calcCalls, 0);

    // Descending named index.
    TIndexDef byLen;
    byLen.Name = "ByLen";
    byLen.Fields = QStringList{"Len"};
    byLen.DescFields = QStringList{"Len"};
    ASSERT_TRUE(detail.AddIndex(byLen));
    ASSERT_TRUE(detail.SetIndexName("ByLen"));
    // DescFields makes Len descending, and the master range still applies: 700, 600, 500.
    EXPECT_EQ(Column(detail, "Len"), QStringList({"700", "600", "500"}));
    // A filter on a calculated field.
    ASSERT_TRUE(detail.SetFilter("Meters > 1"));
    detail.SetFiltered(true);
    // Under ByLen order, Len 600 (Meters 2.4, Nr 3) comes before Len 500 (Meters 1.5, Nr 2). The
    // 0.7 line is filtered out.
    EXPECT_EQ(Column(detail, "Nr"), QStringList({"3", "2"}));
    detail.SetFiltered(false);

    // Locate keeps the cursor on the record found; an insert takes the master's key.
    ASSERT_TRUE(detail.Locate("Nr", {3}));
    EXPECT_EQ(detail.Number("Len"), 600.0);
    EXPECT_FALSE(detail.Locate("Nr", {9}));
    ASSERT_TRUE(detail.Insert());
    detail.SetValue("Nr", 4);
    detail.SetValue("Len", 100);
    ASSERT_TRUE(detail.Post());
    // The new line takes OrderNr 1002 from the master's current record without it being set. It is
    // counted in the detail and in the shared lines.
    EXPECT_EQ(detail.Text("OrderNr"), "1002");
    EXPECT_EQ(detail.RecordCount(), 4);
    EXPECT_EQ(lines.RecordCount(), 5);

    // The master's lookup value change shows in the detail's look-up field.
    ASSERT_TRUE(orders.Edit());
    orders.SetValue("Material", "ZN");
    ASSERT_TRUE(orders.Post());
    EXPECT_EQ(detail.Text("Material"), "ZN");

    // A master without records: no detail records.
    TMemTable empty;
    empty.CreateDataSet(OrderFields());
    detail.SetMasterSource(&empty, "OrderNr", "OrderNr");
    // Switching to a master with no records leaves the detail empty rather than unfiltered.
    EXPECT_EQ(detail.RecordCount(), 0);
}

TEST(TableCursor, BadValuesAreRefusedAndStringsCut)
{
    TMemTable t;
    t.CreateDataSet({TFieldDef::Str("Code", 4), TFieldDef::Of("N", TFieldType::SmallInt), TFieldDef::Of("D", TFieldType::Date)});
    ASSERT_TRUE(t.Insert());
    EXPECT_FALSE(t.SetValue("N", "abc"));
    // 70000 is beyond the SmallInt range.
    EXPECT_FALSE(t.SetValue("N", 70000));
    EXPECT_FALSE(t.SetValue("D", "yesterday"));
    EXPECT_FALSE(t.SetValue("Nope", 1));
    EXPECT_TRUE(t.SetValue("N", "12"));
    // A string longer than the field's size of 4 is accepted and cut to its first four characters.
    EXPECT_TRUE(t.SetValue("Code", "ABCDEFG"));
    // A date in day.month.year form is taken, while "yesterday" above is refused.
    EXPECT_TRUE(t.SetValue("D", "18.5.2010"));
    ASSERT_TRUE(t.Post());
    EXPECT_EQ(t.Text("Code"), "ABCD");
    EXPECT_EQ(t.Value("N").toInt(), 12);
    EXPECT_EQ(t.Value("D").toDate(), QDate(2010, 5, 18));
    // After Post the table is no longer editing, so any SetValue fails.
    EXPECT_FALSE(t.SetValue("N", 1)); // not editing
}

TEST(TableFile, NamesWithBlanksAndRowsChangedBetweenSaves)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("users.xml");
    TMemTable t;
    // The field name contains a blank, which the file must still write and read back.
    t.CreateDataSet({TFieldDef::Of("Nr", TFieldType::Float), TFieldDef::Str("Nick name", 10)});
    ASSERT_TRUE(AddRow(t, {1.0, "ann"}));
    ASSERT_TRUE(AddRow(t, {2.0, QString("b\x01") + "ob"})); // no XML file may hold \x01
    ASSERT_TRUE(t.SaveToFile(path));
    ASSERT_TRUE(t.Locate("Nr", {1}));
    ASSERT_TRUE(t.Edit());
    t.SetValue("Nick name", "anna");
    ASSERT_TRUE(t.Post());
    // The second save writes the edited row afresh and keeps the other row.
    ASSERT_TRUE(t.SaveToFile(path)); // the edited row is written afresh, the other kept
    TMemTable r;
    QString err;
    ASSERT_TRUE(r.LoadFromFile(path, {}, &err)) << err.toStdString();
    // The control character \x01 is gone after the round trip, so the second name reads "bob".
    EXPECT_EQ(Column(r, "Nick name"), QStringList({"anna", "bob"}));
    // An added field reaches every row.
    ASSERT_TRUE(r.AddField(TFieldDef::Str("Extra", 4)));
    ASSERT_TRUE(r.Locate("Nr", {2}));
    r.Edit();
    r.SetValue("Extra", "x");
    r.Post();
    ASSERT_TRUE(r.SaveToFile(path));
    TMemTable again;
    ASSERT_TRUE(again.LoadFromFile(path));
    // The added field reaches the row that was never set, which shows as empty text.
    EXPECT_EQ(Column(again, "Extra"), QStringList({"", "x"}));
}

TEST(TableCursor, MendedViewsEqualRebuiltOnes)
{
    // Cursors over shared data keep their views up to date edit by edit; each must equal a
    // cursor built afresh with the same settings.
    TMemTable master;
    master.CreateDataSet({TFieldDef::Str("G", 2), TFieldDef::Of("N", TFieldType::Integer), TFieldDef::Of("V", TFieldType::Float)});
    TMemTable groups;
    groups.CreateDataSet({TFieldDef::Str("G", 2)});
    AddRow(groups, {"a"});
    AddRow(groups, {"b"});
    groups.First();
    // Each bit of kind adds one setting: 1 sorts by V;N, 2 filters V >= 10, and 4 ties G to the
    // groups cursor, which stands on "a". The eight kinds cover every combination.
    auto configure = [&](TMemTable &c, int kind) {
        c.CloneCursor(&master, true);
        if (kind & 1)
            c.SetIndexFieldNames("V;N");
        if (kind & 2) {
            c.SetFilter("V >= 10");
            c.SetFiltered(true);
        }
        if (kind & 4)
            c.SetMasterSource(&groups, "G", "G");
    };
    std::vector<std::unique_ptr<TMemTable>> cursors;
    for (int kind = 0; kind < 8; ++kind) {
        cursors.push_back(std::make_unique<TMemTable>());
        configure(*cursors.back(), kind);
        // Asking for RecordCount builds each cursor's view once before the edits begin.
        cursors.back()->RecordCount();
    }
    TMemTable editor;
    editor.CloneCursor(&master, true);
    unsigned seed = 7;
    auto rnd = [&](int n) {
        // A fixed-seed linear congruential generator makes every run take the same 300 steps, so a
        // failing step can be reproduced.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(n));
    };
    for (int step = 0; step < 300; ++step) {
        // Every seventh step moves each cursor to a random row, so the check below sees many
        // different current records.
        if (step % 7 == 0)
            for (auto &c : cursors)
                if (c->RecordCount())
                    c->SetRecNo(rnd(c->RecordCount()));
        std::vector<TRecordPtr> before;
        // Each cursor's current record is noted before the edit, to tell afterwards whether it
        // stayed put.
        for (auto &c : cursors)
            before.push_back(c->CurrentRecord());
        const int op = rnd(3);
        // An empty editor always adds, so edit and delete always have a record to pick.
        if (op == 0 || editor.IsEmpty()) {
            ASSERT_TRUE(AddRow(editor, {rnd(2) ? "a" : "b", step, double(rnd(20))}));
        } else if (op == 1) {
            editor.SetRecNo(rnd(editor.RecordCount()));
            editor.Edit();
            editor.SetValue("V", double(rnd(20)));
            if (rnd(2))
                editor.SetValue("G", rnd(2) ? "a" : "b");
            ASSERT_TRUE(editor.Post());
        } else {
            editor.SetRecNo(rnd(editor.RecordCount()));
            ASSERT_TRUE(editor.Delete());
        }
        for (int kind = 0; kind < 8; ++kind) {
            TMemTable fresh;
            configure(fresh, kind);
            // A cursor built afresh with the same settings gives the expected view. The record
            // pointers must match row by row, not only the values.
            ASSERT_EQ(cursors[kind]->RecordCount(), fresh.RecordCount()) << "kind " << kind << " step " << step;
            for (int row = 0; row < fresh.RecordCount(); ++row)
                ASSERT_EQ(cursors[kind]->RecordAt(row), fresh.RecordAt(row)) << "kind " << kind << " step " << step;
            const TMemTable &c = *cursors[kind];
            if (c.RecordCount())
                ASSERT_EQ(c.RecordAt(c.RecNo()), c.CurrentRecord()) << "kind " << kind << " step " << step;
            // A cursor stays on its record while the record stays in its view.
            bool stillThere = false;
            for (int row = 0; row < fresh.RecordCount(); ++row)
                stillThere = stillThere || fresh.RecordAt(row) == before[kind];
            // The cursor must stay on its record if that record is still in its view after the
            // edit. A record that left the view frees the cursor to move.
            if (before[kind] && stillThere)
                ASSERT_EQ(c.CurrentRecord(), before[kind]) << "kind " << kind << " step " << step << " op " << op;
        }
    }
}

// Numbers are written (files, grids, text tables) in the shortest text that reads back as the
// same number, in plain digits unless very large or very small.
TEST(FieldValues, NumbersAsTextReadBackExactly)
{
    const struct
    {
        double value;
        const char *text;
    } cases[] = {
        {300000, "300000"},       {0.5, "0.5"},   {-2.25, "-2.25"}, {1234567.891, "1234567.891"},
        {0, "0"},                 {0.1 + 0.2, "0.30000000000000004"},
        {1e-9, "1e-09"},          {1e300, "1e+300"},
    };
    for (const auto &c : cases) {
        const QString text = ValueToText(QVariant(c.value));
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        // Reading the text back must give the identical double, not merely a close one.
        EXPECT_EQ(text.toDouble(), c.value) << c.text;
    }
}
