/*
 * Tests FindKey, the key lookup of TMemTable, while the table's records change. Lines builds a
 * three-field table with a named index over OrderNr then Nr, and LenOf reads Len through the
 * lookup. The first test inserts and updates by key through TFieldsValues, moves a key by editing
 * and deletes records, checking after each step what the lookup finds. The second test adds the
 * index only after two records share one key, so the lookup must keep finding that key while one
 * of its records remains.
 */
#include "tables/memtable.h"
#include "tables/queryops.h"

#include <gtest/gtest.h>

namespace {

TMemTable *Lines(TMemTable &t)
{
    t.CreateDataSet({TFieldDef::Str("OrderNr", 20), TFieldDef::Of("Nr", TFieldType::SmallInt),
                     TFieldDef::Of("Len", TFieldType::Float)});
    TIndexDef key{"Main", {"OrderNr", "Nr"}, {}, true, true, false};
    t.AddIndex(key);
    return &t;
}

QString LenOf(const TMemTable &t, const QString &order, int nr)
{
    const TRecordPtr r = t.FindKey("OrderNr;Nr", {order, nr});
    // Values[2] is Len by its place in the field list; a key that is not found reads as "-", so a
    // vanished record compares as plain text.
    return r ? ValueToText(r->Values[2]) : QStringLiteral("-");
}

// The key lookup follows inserts, key changes and deletes, and an update by key writes the
// record it found.
TEST(KeyLookup, FollowsEditsAndDeletes)
{
    TMemTable t;
    Lines(t);
    TFieldsValues v;
    for (int n = 1; n <= 3; ++n) {
        v.Clear();
        v.Add("OrderNr", "A");
        v.Add("Nr", QString::number(n));
        v.Add("Len", QString::number(n * 100));
        ASSERT_TRUE(v.InsertOrUpdateByKey(t, "OrderNr;Nr", {"A", n}));
    }
    EXPECT_EQ(LenOf(t, "A", 2), "200");
    v.Clear();
    v.Add("Len", "250");
    // The key is passed as the text "2" against the SmallInt Nr, yet the existing record is found
    // and updated: the count stays 3, and the key fields that are not named keep their values.
    ASSERT_TRUE(v.InsertOrUpdateByKey(t, "OrderNr;Nr", {"A", "2"}));
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(LenOf(t, "A", 2), "250");

    // EditRecord opens the record that FindKey returned. Changing Nr from 3 to 9 moves it in the
    // lookup, so the old key finds nothing and the new one finds Len 300.
    ASSERT_TRUE(t.EditRecord(t.FindKey("OrderNr;Nr", {"A", 3})));
    t.SetValue("Nr", 9);
    ASSERT_TRUE(t.Post());
    EXPECT_EQ(LenOf(t, "A", 3), "-");
    EXPECT_EQ(LenOf(t, "A", 9), "300");

    EXPECT_EQ(t.DeleteRecords({t.FindKey("OrderNr;Nr", {"A", 1}), t.FindKey("OrderNr;Nr", {"A", 9})}), 2);
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(LenOf(t, "A", 1), "-");
    EXPECT_EQ(LenOf(t, "A", 2), "250");
    bool indexed = true;
    // A record with Len 250 exists, yet FindKey returns null and sets indexed to false.
    EXPECT_EQ(t.FindKey("Len", {250}, &indexed), nullptr);
    EXPECT_FALSE(indexed) << "no unique index over Len";
}

// A table read with a key twice: when one of them goes, the other is still found.
TEST(KeyLookup, ADuplicateKeyStaysFoundWhenOneGoes)
{
    TMemTable t;
    t.CreateDataSet({TFieldDef::Str("OrderNr", 20), TFieldDef::Of("Nr", TFieldType::SmallInt),
                     TFieldDef::Of("Len", TFieldType::Float)});
    for (int len : {1, 2}) {
        t.Insert();
        t.SetValue("OrderNr", "A");
        t.SetValue("Nr", 1);
        t.SetValue("Len", len);
        t.Post();
    }
    // Both records are already posted with key A/1 when the index arrives, so AddIndex has to
    // accept the duplicate.
    t.AddIndex(TIndexDef{"Main", {"OrderNr", "Nr"}, {}, true, true, false});
    const TRecordPtr first = t.FindKey("OrderNr;Nr", {"A", 1});
    ASSERT_NE(first, nullptr);
    t.DeleteRecords({first});
    const TRecordPtr other = t.FindKey("OrderNr;Nr", {"A", 1});
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
}

} // namespace
