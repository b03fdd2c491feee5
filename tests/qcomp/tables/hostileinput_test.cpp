// Filter texts and table files made to break the readers: deep nesting, long chains, a packet
// whose field list changes after its rows.
#include "tables/filterexpr.h"
#include "tables/xmlpacket.h"

#include <gtest/gtest.h>

namespace {

TFieldDefs Fields() { return {TFieldDef::Str("Name", 20), TFieldDef::Of("Prod", TFieldType::Integer)}; }

QString Repeat(const QString &s, int n) { return s.repeated(n); }

// Whether the filter passes a record with Prod = prod.
bool Passes(const TFilterExpr &f, int prod)
{
    return f.Matches([&](int i) { return i == 1 ? QVariant(prod) : QVariant(QStringLiteral("x")); });
}

TEST(FilterNesting, TooDeepIsAnErrorNotACrash)
{
    const struct
    {
        const char *what;
        QString text;
    } cases[] = {
        {"brackets", Repeat("(", 2300) + "Prod=1" + Repeat(")", 2300)},
        {"unclosed brackets", Repeat("(", 100000)},
        {"not chain", Repeat("not ", 20000) + "Prod=1"},
        {"brackets and not", Repeat("not (", 5000) + "Prod=1" + Repeat(")", 5000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TFilterExpr f;
        QString err;
        EXPECT_FALSE(f.Compile(c.text, Fields(), {}, &err));
        EXPECT_TRUE(err.contains("nested deeper")) << err.left(200).toStdString();
        EXPECT_TRUE(f.IsEmpty());
    }
}

TEST(FilterNesting, ReasonableDepthStillWorks)
{
    TFilterExpr f;
    QString err;
    ASSERT_TRUE(f.Compile(Repeat("(", 90) + "Prod=1" + Repeat(")", 90), Fields(), {}, &err)) << err.toStdString();
    EXPECT_TRUE(Passes(f, 1));
    EXPECT_FALSE(Passes(f, 2));
    // An even number of "not" leaves the comparison as it is, an odd one turns it round.
    ASSERT_TRUE(f.Compile(Repeat("not ", 60) + "Prod=1", Fields(), {}, &err)) << err.toStdString();
    EXPECT_TRUE(Passes(f, 1));
    ASSERT_TRUE(f.Compile(Repeat("not ", 61) + "Prod=1", Fields(), {}, &err)) << err.toStdString();
    EXPECT_FALSE(Passes(f, 1));
}

// A long flat chain is no nesting: it must compile, evaluate and go away without deep recursion.
TEST(FilterNesting, LongChainsAreFlat)
{
    TFilterExpr f;
    QString err;
    ASSERT_TRUE(f.Compile(Repeat("Prod=7 or ", 200000) + "Prod=1", Fields(), {}, &err)) << err.toStdString();
    EXPECT_TRUE(Passes(f, 1));
    EXPECT_TRUE(Passes(f, 7));
    EXPECT_FALSE(Passes(f, 2));
    ASSERT_TRUE(f.Compile(Repeat("Prod>0 and ", 200000) + "Prod<5", Fields(), {}, &err)) << err.toStdString();
    EXPECT_TRUE(Passes(f, 3));
    EXPECT_FALSE(Passes(f, 5));
    ASSERT_TRUE(f.Compile("Prod=1 or Prod=2 and Name='y'", Fields(), {}, &err));
    EXPECT_TRUE(Passes(f, 1)); // "and" binds closer than "or"
    EXPECT_FALSE(Passes(f, 2));
}

const char *const kHead = "<?xml version=\"1.0\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\">";

TEST(DataPacket, ASecondFieldListIsRefused)
{
    const QByteArray cases[] = {
        // New fields after rows, then a change-log row naming a new field.
        QByteArray(kHead) +
            "<METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA>"
            "<ROWDATA><ROW A=\"1\"/></ROWDATA>"
            "<METADATA><FIELDS><FIELD attrname=\"B\" fieldtype=\"i4\"/><FIELD attrname=\"C\" fieldtype=\"i4\"/>"
            "</FIELDS></METADATA>"
            "<ROWDATA><ROW RowState=\"8\" C=\"5\"/></ROWDATA></DATAPACKET>",
        // Two field lists in one METADATA.
        QByteArray(kHead) +
            "<METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS>"
            "<FIELDS><FIELD attrname=\"B\" fieldtype=\"i4\"/></FIELDS></METADATA>"
            "<ROWDATA><ROW A=\"1\"/></ROWDATA></DATAPACKET>",
    };
    for (const QByteArray &bytes : cases) {
        TTableData data;
        QString err;
        EXPECT_FALSE(ReadDataPacket(bytes, data, &err));
        EXPECT_TRUE(err.contains("second field list")) << err.toStdString();
        for (const TRecordPtr &r : data.Records)
            EXPECT_EQ(r->Values.size(), data.Fields.size());
    }
}

TEST(DataPacket, ChangeLogRowsMergeAndRoundTrip)
{
    const QByteArray bytes =
        QByteArray(kHead) +
        "<METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"B\" fieldtype=\"string\" "
        "WIDTH=\"5\"/></FIELDS><PARAMS/></METADATA>"
        "<ROWDATA><ROW A=\"1\" B=\"x\"/><ROW RowState=\"8\" B=\"y\"/><ROW A=\"2\"/><ROW RowState=\"2\"/>"
        "</ROWDATA></DATAPACKET>";
    TTableData data;
    QString err;
    ASSERT_TRUE(ReadDataPacket(bytes, data, &err)) << err.toStdString();
    ASSERT_EQ(data.Records.size(), 1u);
    EXPECT_EQ(data.Records[0]->Values[1].toString(), "y");
    const QByteArray written = WriteDataPacket(data);
    TTableData again;
    ASSERT_TRUE(ReadDataPacket(written, again, &err)) << err.toStdString();
    EXPECT_EQ(WriteDataPacket(again), written);
}

} // namespace
