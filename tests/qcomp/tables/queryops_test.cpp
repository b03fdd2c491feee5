/*
 * Exercises the table query helpers against a TMemTable of four known rows built by Fill:
 * aggregates, locating, sorting, filtered deletes, adding a column, batched field values and
 * text-table files. Each expected value is worked out by hand from those rows, so changing Fill
 * changes most of the numbers below. The text-table test points the shared data folder at a
 * temporary directory and sets it back to "xml" at its end.
 */
#include "tables/queryops.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Lets gtest print QString values in failure messages as quoted text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Defines Code as a 10-character string plus two float fields, then appends four rows; ASSERT_TRUE
// inside a void helper only leaves Fill, so a failed Post does not stop the calling test.
void Fill(TMemTable &t)
{
    t.CreateDataSet({TFieldDef::Str("Code", 10), TFieldDef::Of("N", TFieldType::Float), TFieldDef::Of("Q", TFieldType::Float)});
    const struct
    {
        const char *code;
        double n, q;
    } rows[] = {{"7", 2, 3}, {"10", 1.5, 2}, {"x", 4, 0.5}, {"9", -1, 1}};
    for (const auto &r : rows) {
        t.Insert();
        t.SetValue("Code", r.code);
        t.SetValue("N", r.n);
        t.SetValue("Q", r.q);
        ASSERT_TRUE(t.Post());
    }
}

} // namespace

TEST(QueryOps, AggregatesLocateAndSort)
{
    TMemTable t;
    Fill(t);
    EXPECT_EQ(MaxInteger(t, "", "Code", 0), 10); // "x" counts as the smallest integer
    // Only the row with Code 9 passes N<0, yet 20 comes back, so the last argument is not beaten
    // by a smaller match.
    EXPECT_EQ(MaxInteger(t, "N<0", "Code", 20), 20);
    QString max;
    // The filter drops "x", and codes are compared padded to width 5, so "10" beats "9".
    ASSERT_TRUE(MaxText(t, "Code<>'x'", "Code", 5, &max));
    EXPECT_EQ(max, "10"); // right-aligned: "   10" > "    9"
    // N>0 keeps three rows: 2*3 + 1.5*2 + 4*0.5 = 11.
    EXPECT_EQ(SumOfProducts(t, "N>0", "N", "Q"), 2 * 3 + 1.5 * 2 + 4 * 0.5);
    // Spaces around the filter are accepted; N values 2, 1.5 and 4 exceed 1, giving 3.
    EXPECT_EQ(CountRecords(t, "  N > 1  "), 3);
    EXPECT_EQ(t.RecordCount(), 4); // the scratch cursors leave the table's view alone
    EXPECT_TRUE(LocateText(t, "Code='10'"));
    EXPECT_EQ(t.Number("N"), 1.5);
    EXPECT_FALSE(LocateText(t, "Code = 'none'"));
    EXPECT_EQ(t.RecNo(), 3); // stays on the last record
    // A filter with nothing before "=" is expected to report a match.
    EXPECT_TRUE(LocateText(t, "=anything"));
    // Embedded single quotes are doubled and the whole text is wrapped in single quotes.
    EXPECT_EQ(QuoteStr("O'Neil"), "'O''Neil'");
    t.First();
    EXPECT_EQ(QuoteField(t, "Code"), "'7'");

    // The index name is "sx" plus the sort text with each space and comma turned into "_": "N
    // desc, Code" gives "N_desc__Code". The largest N, 4, belongs to "x".
    ASSERT_TRUE(SetSort(t, "N desc, Code"));
    EXPECT_EQ(t.IndexName(), "sxN_desc__Code");
    t.First();
    EXPECT_EQ(t.Text("Code"), "x");
    // Neither ascending nor descending Q puts "10" first (its Q is 2, between 0.5 and 3), so the
    // result matches ordering by Code as text, where "10" precedes "7".
    ASSERT_TRUE(SetSort(t, "-Q", "Code"));
    t.First();
    EXPECT_EQ(t.Text("Code"), "10");
    QString err;
    // An unknown field makes SetSort fail and fill err.
    EXPECT_FALSE(SetSort(t, "Nope", {}, &err));
    EXPECT_FALSE(err.isEmpty());
}

TEST(QueryOps, DeleteMatchingNeverDeletesOnABadFilter)
{
    QTemporaryDir dir;
    TMemTable master;
    Fill(master);
    master.SetFileName(dir.filePath("t.xml"));
    TMemTable clone;
    clone.CloneCursor(&master, true);
    QString err;
    // A malformed filter deletes nothing and returns 0 with an error, as the master count of 4
    // confirms.
    EXPECT_EQ(DeleteMatching(clone, "N >", &err), 0);
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(master.RecordCount(), 4);
    // N > 1.5 is strict, so only N = 2 and N = 4 go, leaving 2 rows.
    EXPECT_EQ(DeleteMatching(clone, "N > 1.5"), 2);
    EXPECT_EQ(master.RecordCount(), 2);
    EXPECT_FALSE(master.Changed()); // the owner of the data was saved
    TMemTable back;
    // Reloading the file proves the delete was written through the clone to the master's file.
    ASSERT_TRUE(back.LoadFromFile(dir.filePath("t.xml")));
    EXPECT_EQ(back.RecordCount(), 2);
}

TEST(QueryOps, AddColumnKeepsTheRecords)
{
    QTemporaryDir dir;
    TMemTable t;
    Fill(t);
    t.SetFileName(dir.filePath("t.xml"));
    // Inserts "Note" at field position 1 with size 12, and the file is rewritten with the new
    // layout.
    ASSERT_TRUE(AddColumn(t, "Note", 1, 12, TFieldType::String));
    EXPECT_EQ(t.FieldDef(1).Name, "Note");
    TMemTable back;
    ASSERT_TRUE(back.LoadFromFile(dir.filePath("t.xml")));
    ASSERT_EQ(back.FieldCount(), 4);
    EXPECT_EQ(back.FieldDef(1).Size, 12);
    // Existing values survive the layout change: Code "10" still has Q = 2.
    EXPECT_EQ(back.Lookup("Code", {"10"}, "Q").toDouble(), 2.0);
    // The name match ignores case, so AddColumn succeeds without adding a fifth field.
    EXPECT_TRUE(AddColumn(t, "note", 0, 5, TFieldType::String)); // there already
    EXPECT_EQ(t.FieldCount(), 4);
}

TEST(QueryOps, FieldsValuesInsertAndUpdate)
{
    TMemTable t;
    Fill(t);
    t.SetFilter("Code='7'");
    t.SetFiltered(true);
    TFieldsValues fv;
    EXPECT_FALSE(fv.Insert(t)); // no pairs
    fv.Add("Code", "11");
    // The third argument replaces the second, so N is written as 6.
    fv.Add("N", "5", "6"); // the override wins
    fv.Add("Q", "");       // empty values are not written
    ASSERT_TRUE(fv.Insert(t));
    // The count finds the new row although the table's own filter is Code='7', so CountRecords
    // does not depend on that filter.
    EXPECT_EQ(CountRecords(t, "Code='11' and N=6 and Q is null"), 1);
    fv.Clear();
    fv.Add("Q", "9");
    EXPECT_TRUE(fv.Update(t, "where Code = '11'"));
    // Update returns false when its where clause matches no row.
    EXPECT_FALSE(fv.Update(t, "where Code = '12'"));
    EXPECT_EQ(CountRecords(t, "Code='11' and Q=9 and N=6"), 1);
    fv.Add("Code", "12");
    // fv now holds Q = 9 and Code = 12; no row has Code 12 yet, so this inserts one.
    EXPECT_TRUE(fv.InsertOrUpdate(t, "Code='12'"));
    EXPECT_EQ(CountRecords(t, "Code='12'"), 1);
    EXPECT_EQ(t.Filter(), "Code='7'"); // the caller's filter stays
}

TEST(TextTables, CommaTextAndSeparatedForms)
{
    QTemporaryDir dir;
    SetTableDataFolder(dir.path());
    const QString line = R"("a b",plain,"with,comma","say ""hi""","multi)" "\n" R"(line")";
    // Quoted fields keep commas, a doubled quote becomes one quote, and a newline inside quotes
    // stays in the value.
    EXPECT_EQ(SplitCommaText(line), QStringList({"a b", "plain", "with,comma", "say \"hi\"", "multi\nline"}));
    ASSERT_TRUE(AppendTextTable("t", "A,B,C,D,E", ",", line));
    // The header is written only once, on the first append to t.txt.
    ASSERT_TRUE(AppendTextTable("t", "A,B,C,D,E", ",", "1,2,3,4,5"));
    QFile f(dir.filePath("t.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    // On writing, the newline inside a value becomes a space, and only values holding a space,
    // comma or quote get quotes, so "plain" and the digits stay bare.
    EXPECT_EQ(lines, QStringList({"A,B,C,D,E", R"("a b",plain,"with,comma","say ""hi""","multi line")", "1,2,3,4,5", ""}));
    ASSERT_TRUE(AppendTextTable("s", "A,B", ";", "\"x;y\",2"));
    QFile s(dir.filePath("s.txt"));
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    // With ";" as separator, the separator inside "x;y" becomes a space and no quotes are added.
    EXPECT_EQ(QString::fromUtf8(s.readAll()), "A;B\nx y;2\n");
    // Export of rows: a header of the field names with the extra columns.
    TMemTable t;
    Fill(t);
    // N>1.5 selects the rows with Code 7 and x; the first extra column goes before the table
    // fields and the second after them, and values with a space or comma are quoted.
    ASSERT_TRUE(ExportRows(t, "e", "N>1.5", ",", "Machine", "M 1", "Tag", "t,1"));
    QFile e(dir.filePath("e.txt"));
    ASSERT_TRUE(e.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(e.readAll()), "Machine,Code,N,Q,Tag\n\"M 1\",7,2,3,\"t,1\"\n\"M 1\",x,4,0.5,\"t,1\"\n");
    // Points the data folder back at "xml" so nothing later writes into the removed temporary
    // directory.
    SetTableDataFolder("xml");
}
