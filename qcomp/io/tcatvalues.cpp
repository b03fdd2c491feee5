/*
 * Turns an ADS symbol table into a sorted list of task symbols and works out from them how large
 * the input and output images are. ParseSymbolTable walks the entries by their length fields,
 * checks each against the table's end, builds a TTCatValue and adds it. Add keeps each image size
 * as the largest end byte seen. SymbolTypeCode and SymbolTypeName map between symbol type names
 * and small codes.
 */
#include "io/tcatvalues.h"

#include <QtEndian>
#include <algorithm>

int SymbolTypeCode(const QString &typeName)
{
    static const struct
    {
        const char *name;
        int code;
    } table[] = {
        {"BIT", 1},    {"BIT2", 2},   {"BIT3", 3},    {"BIT4", 4},   {"BIT5", 5},    {"BIT6", 6},
        {"BIT7", 7},   {"BYTE", 8},   {"UINT8", 8},   {"INT8", 9},   {"WORD", 10},   {"UINT16", 10},
        {"INT16", 11}, {"UINT24", 12}, {"INT24", 13}, {"DWORD", 14}, {"UINT32", 14}, {"INT32", 15},
        {"FLOAT", 16}, {"DOUBLE", 17},
    };
    // Linear search with an exact, case-sensitive match; some codes have two names, e.g. "BYTE"
    // and "UINT8" both give 8.
    for (const auto &row : table)
        if (typeName == QLatin1String(row.name))
            return row.code;
    return 0;
}

QString SymbolTypeName(int code)
{
    static const char *const names[] = {"XX",    "BIT",   "BIT2",   "BIT3",  "BIT4",  "BIT5",
                                        "BIT6",  "BIT7",  "BYTE",   "INT8",  "WORD",  "INT16",
                                        "UINT24", "INT24", "DWORD", "INT32", "FLOAT", "DOUBLE"};
    // Each code reads back as one name, e.g. 8 as "BYTE" and 12 as "UINT24"; codes outside 0 to 17
    // read as "XX".
    return QString::fromLatin1(code >= 0 && code <= 17 ? names[code] : names[0]);
}

void TTCatValues::Add(const TTCatValue &value)
{
    values_.push_back(value);
    // Example: a one-bit input at offset 77 of size 1 starts at byte 9 and ends at byte 10, so the
    // input size becomes at least 10; ends are capped at kMaxImageSize.
    const int end = int(std::min<uint64_t>(value.EndByte(), kMaxImageSize));
    int &size = value.isInput ? inputSize_ : outputSize_;
    size = std::max(size, end);
}

void TTCatValues::Sort()
{
    // The sort is stable, so symbols at the same position keep the order of the table.
    std::stable_sort(values_.begin(), values_.end(), [](const TTCatValue &a, const TTCatValue &b) {
        if (a.isInput != b.isInput)
            return a.isInput;
        return a.BitPosition() < b.BitPosition();
    });
}

void TTCatValues::Clear()
{
    values_.clear();
    inputSize_ = outputSize_ = 0;
}

bool ParseSymbolTable(const QByteArray &table, uint32_t count, TTCatValues *values, QString *error)
{
    // The fixed head of each entry is 30 bytes: six 32-bit fields, then three 16-bit lengths.
    constexpr qsizetype kHead = 6 * 4 + 3 * 2;
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<uint32_t>(table.constData() + at); };
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<uint16_t>(table.constData() + at); };

    // Entries are collected in a local list, and *values is replaced only on success, so a failure
    // leaves it as it was.
    TTCatValues out;
    qsizetype pos = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The error names the entry by its number from 1 and its start byte, e.g. "entry 3 of 10
        // at byte 96 of 400".
        auto failHere = [&](const QString &why) {
            if (error)
                *error = QStringLiteral("entry %1 of %2 at byte %3 of %4: %5")
                             .arg(i + 1).arg(count).arg(pos).arg(table.size()).arg(why);
            return false;
        };
        if (table.size() - pos < kHead)
            return failHere(QStringLiteral("the table ends"));
        const uint32_t entryLength = u32(pos);
        // The length must cover at least the head and must not run past the table's end.
        if (entryLength < kHead || entryLength > uint64_t(table.size() - pos))
            return failHere(QStringLiteral("entry length %1 does not fit").arg(entryLength));
        const uint16_t nameLength = u16(pos + 24);
        const uint16_t typeLength = u16(pos + 26);
        const uint16_t commentLength = u16(pos + 28);
        // The three texts plus their three terminators must fit in the entry; 64-bit sums keep
        // large lengths from wrapping.
        const uint64_t texts = uint64_t(nameLength) + typeLength + commentLength + 3;
        if (kHead + texts > entryLength)
            return failHere(QStringLiteral("texts pass the entry's end"));
        const char *p = table.constData() + pos + kHead;
        TTCatValue v;
        v.group = u32(pos + 4);
        v.offset = u32(pos + 8);
        v.size = u32(pos + 12);
        v.name = QString::fromLatin1(p, nameLength).toLower();
        p += nameLength + 1;
        v.type = SymbolTypeCode(QString::fromLatin1(p, typeLength));
        p += typeLength + 1;
        v.comment = QString::fromLatin1(p, commentLength);
        // Names are lower-cased first, so "Outputs" in any letter case makes the symbol an output.
        v.isInput = !v.name.contains(QLatin1String("outputs"));
        out.Add(v);
        // The next entry starts entryLength bytes on, so any bytes after the texts are skipped.
        pos += entryLength;
    }
    out.Sort();
    *values = std::move(out);
    return true;
}
