// Symbol tables as a TwinCAT task lists them, the type table, and the AMS frame on the wire.
#include "io/adstransport.h"
#include "io/tcatvalues.h"

#include <QStringList>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// One symbol as a test table holds it: its three texts, then its index group, offset and size.
struct Entry
{
    QByteArray name, type, comment;
    uint32_t group, offset, size;
};

// Four little-endian bytes of v, the byte order the symbol table and the AMS frame use for
// numbers; e.g. 44 gives 2c 00 00 00.
QByteArray U32(uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray U16(uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}

// Builds one table entry: a 30-byte head (entry length, group, offset, size, two zero words, then
// the three text lengths as 16-bit values), followed by the texts, each ending in a zero byte, and
// `padding` more zeros. The entry length counts the head and all texts, so padding makes an entry
// longer than its texts need. E.g. name "Inputs.A", type "BIT" and an empty comment give texts of
// 9 + 4 + 1 = 14 bytes, so the entry length is 44.
QByteArray EntryBytes(const Entry &e, int padding = 0)
{
    QByteArray texts = e.name + '\0' + e.type + '\0' + e.comment + '\0' + QByteArray(padding, '\0');
    return U32(uint32_t(30 + texts.size())) + U32(e.group) + U32(e.offset) + U32(e.size) + U32(0) + U32(0)
        + U16(uint16_t(e.name.size())) + U16(uint16_t(e.type.size())) + U16(uint16_t(e.comment.size())) + texts;
}

// Names must match exactly: "bit" in lower case and the unlisted "LREAL" both give 0, while
// synonyms share a code (BYTE and UINT8 are both 8). Code 0 and codes past the table both name
// back as "XX".
TEST(SymbolTypes, NamesAndCodes)
{
    const std::pair<const char *, int> rows[] = {
        {"BIT", 1},    {"BIT2", 2},  {"BIT7", 7},    {"BYTE", 8},   {"UINT8", 8},   {"INT8", 9},
        {"WORD", 10},  {"UINT16", 10}, {"INT16", 11}, {"UINT24", 12}, {"INT24", 13}, {"DWORD", 14},
        {"UINT32", 14}, {"INT32", 15}, {"FLOAT", 16}, {"DOUBLE", 17}, {"LREAL", 0},  {"bit", 0},
    };
    for (const auto &[name, code] : rows)
        EXPECT_EQ(SymbolTypeCode(QString::fromLatin1(name)), code) << name;
    EXPECT_EQ(SymbolTypeName(0), QStringLiteral("XX"));
    EXPECT_EQ(SymbolTypeName(10), QStringLiteral("WORD"));
    EXPECT_EQ(SymbolTypeName(99), QStringLiteral("XX"));
}

TEST(SymbolTable, ParsesSortsAndSizesTheImages)
{
    // Entries are given out of order and with mixed groups. In the result, In0 (bit 2) comes
    // before In1 (bit 9), and both come before the word at byte 4, which is bit 32. The padded
    // entry checks that the parser follows the entry length, not the text lengths.
    const QByteArray table = EntryBytes({"Outputs.Out0", "BIT", "", 0xF031, 3, 1})
        + EntryBytes({"Inputs.Word", "WORD", "#Encoder x", 0xF020, 4, 2}, 3) // padded entry
        + EntryBytes({"Inputs.In1", "BIT", "", 0xF021, 9, 1})
        + EntryBytes({"Inputs.In0", "BIT", "", 0xF021, 2, 1})
        + EntryBytes({"Outputs.Dbl", "DOUBLE", "", 0xF030, 8, 8});
    TTCatValues values;
    QString error;
    // The count 5 matches the five entries built above; names come back in lower case.
    ASSERT_TRUE(ParseSymbolTable(table, 5, &values, &error)) << error.toStdString();
    ASSERT_EQ(values.Count(), 5);
    QStringList order;
    for (const TTCatValue &v : values.Values())
        order << v.name;
    // Inputs first, then by place in bits (a byte offset counts eight bits).
    EXPECT_EQ(order.join(QLatin1Char(' ')),
              QStringLiteral("inputs.in0 inputs.in1 inputs.word outputs.out0 outputs.dbl"));
    EXPECT_EQ(values.At(2).comment, QStringLiteral("#Encoder x"));
    EXPECT_EQ(values.At(2).type, kSymWord);
    EXPECT_FALSE(values.At(3).isInput);
    EXPECT_EQ(values.InputSize(), 6);   // the word at 4..5
    EXPECT_EQ(values.OutputSize(), 16); // the double at 8..15
}

TEST(SymbolTable, DamagedTablesFailWhole)
{
    // A single good entry of 44 bytes. Each case below spoils one length in it or cuts it short.
    const QByteArray good = EntryBytes({"Inputs.A", "BIT", "", 0xF021, 0, 1});
    QByteArray shortLength = good;
    // An entry length of 10 is shorter than the 30-byte head alone.
    shortLength.replace(0, 4, U32(10));
    QByteArray longLength = good;
    // An entry length one byte past the end of the table.
    longLength.replace(0, 4, U32(uint32_t(good.size() + 1)));
    QByteArray longName = good;
    // Bytes 24..25 hold the name length, after six 32-bit words. A length of 200 runs past the
    // 44-byte entry.
    longName.replace(24, 2, U16(200));

    const struct
    {
        const char *name;
        QByteArray table;
        uint32_t count;
    } cases[] = {
        {"fewer entries than counted", good + good, 3},
        {"cut in an entry's head", good + good.left(20), 2},
        {"cut in an entry's texts", good + good.left(good.size() - 2), 2},
        {"entry length below the head", shortLength, 1},
        {"entry length past the table", longLength, 1},
        {"name past the entry", longName, 1},
    };
    // Each list starts with one entry, "kept", so a parse that fails part way shows up as a
    // changed count.
    for (const auto &c : cases) {
        TTCatValues values;
        values.Add(TTCatValue{QStringLiteral("kept"), {}, true, 1, 1, 0, 0});
        QString error;
        EXPECT_FALSE(ParseSymbolTable(c.table, c.count, &values, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(values.Count(), 1) << c.name << ": the list is left as it was";
    }
}

TEST(AmsFrame, AReadRequestOnTheWire)
{
    TAmsPacket p;
    ASSERT_TRUE(TAmsNetId::Parse(QStringLiteral("5.1.2.3.1.1"), &p.target.netId));
    p.target.port = 301;
    ASSERT_TRUE(TAmsNetId::Parse(QStringLiteral("10.0.0.7.1.1"), &p.source.netId));
    p.source.port = 32905;
    p.command = kAdsRead;
    p.invokeId = 0x01020304;
    p.data = QByteArray::fromHex("0cf00000" "00000000" "08000000");
    // The 6-byte AMS/TCP head gives the length of what follows it: a 32-byte AMS head plus 12 data
    // bytes makes 44. Port 301 is 0x012d and 32905 is 0x8089, both written low byte first.
    const QByteArray expected = QByteArray::fromHex(
        "0000" "2c000000"               // AMS/TCP: reserved, length 44
        "050102030101" "2d01"           // target net id, port 301
        "0a0000070101" "8980"           // source net id, port 32905
        "0200" "0400" "0c000000"        // read, request, 12 data bytes
        "00000000" "04030201"           // error, invoke id
        "0cf00000" "00000000" "08000000"); // index group 0xF00C, offset 0, length 8
    EXPECT_EQ(EncodeAmsTcp(p).toHex(), expected.toHex());

    TAmsPacket back;
    // The decoder takes the AMS part alone, so the 6-byte AMS/TCP head is cut off first.
    ASSERT_TRUE(DecodeAmsPacket(expected.mid(6), &back));
    EXPECT_EQ(back.target.port, 301);
    EXPECT_EQ(back.source.netId.ToString(), QStringLiteral("10.0.0.7.1.1"));
    EXPECT_EQ(back.invokeId, 0x01020304u);
    EXPECT_EQ(back.data, p.data);
    // 40 bytes are the 32-byte head plus 8 data bytes, while the head announces 12.
    EXPECT_FALSE(DecodeAmsPacket(expected.mid(6, 40), &back)) << "data shorter than its length";
}

TEST(AmsNetId, Parse)
{
    TAmsNetId id;
    // Blanks around the id are trimmed. Only six dot-separated numbers, each from 0 to 255, parse;
    // five or seven parts, an empty text, 256 and a letter all fail.
    EXPECT_TRUE(TAmsNetId::Parse(QStringLiteral(" 192.168.0.10.1.1 "), &id));
    EXPECT_EQ(id.ToString(), QStringLiteral("192.168.0.10.1.1"));
    for (const char *bad : {"1.2.3.4.5", "1.2.3.4.5.256", "1.2.3.4.5.x", "", "1.2.3.4.5.6.7"})
        EXPECT_FALSE(TAmsNetId::Parse(QString::fromLatin1(bad), &id)) << bad;
}

} // namespace
