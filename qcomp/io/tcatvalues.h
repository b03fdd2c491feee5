// The symbols of one TwinCAT task as its symbol table lists them (TTCatValue), and the list
// (TTCatValues) with the sizes of the task's input and output images.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// Symbol type names and their codes: "BIT" 1, "BIT2".."BIT7" 2-7, "BYTE"/"UINT8" 8, "INT8" 9,
// "WORD"/"UINT16" 10, "INT16" 11, "UINT24" 12, "INT24" 13, "DWORD"/"UINT32" 14, "INT32" 15,
// "FLOAT" 16, "DOUBLE" 17; any other name 0, which reads back as "XX".
int SymbolTypeCode(const QString &typeName);
QString SymbolTypeName(int code);
enum : int { kSymBit = 1, kSymWord = 10, kSymInt16 = 11, kSymDWord = 14, kSymInt32 = 15, kSymDouble = 17 };

struct TTCatValue
{
    QString name;    // lower case
    QString comment;
    bool isInput = true; // the name does not contain "outputs"
    int type = 0;
    uint32_t size = 0;
    uint32_t offset = 0; // the index offset: bits for one-bit symbols, else bytes
    uint32_t group = 0;

    // Where the symbol starts and ends in its image, in bytes and in bits.
    uint64_t StartByte() const { return type == kSymBit ? offset / 8 : offset; }
    uint64_t EndByte() const { return StartByte() + size; }
    uint64_t BitPosition() const { return type == kSymBit ? offset : uint64_t(offset) * 8; }
};

class TTCatValues
{
public:
    // Adds a symbol and grows the image it belongs to.
    void Add(const TTCatValue &value);
    // Inputs first, then outputs, each by position in bits.
    void Sort();
    void Clear();

    const std::vector<TTCatValue> &Values() const { return values_; }
    int Count() const { return int(values_.size()); }
    const TTCatValue &At(int i) const { return values_[size_t(i)]; }
    // Image sizes in bytes: the largest end over the input (output) symbols.
    int InputSize() const { return inputSize_; }
    int OutputSize() const { return outputSize_; }

private:
    std::vector<TTCatValue> values_;
    int inputSize_ = 0;
    int outputSize_ = 0;
};

// Reads `count` entries of an ADS symbol table: per entry the entry length, index group, index
// offset, size, data type and flags (32-bit each), the name, type and comment lengths (16-bit
// each) and the three zero-terminated texts; the next entry starts entry-length bytes further.
// A table that ends early or an entry whose parts pass its end fails as a whole, with a reason.
bool ParseSymbolTable(const QByteArray &table, uint32_t count, TTCatValues *values, QString *error);

// The largest image a task may have: sizes are kept in 16 bits.
constexpr uint64_t kMaxImageSize = 0xFFFF;
