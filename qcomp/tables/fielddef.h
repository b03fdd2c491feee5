// Fields of the in-memory tables: their definitions as the table files keep them, and the
// values. A value is a QVariant of the field's type (QString, int, qint64, double, bool,
// QDate, QDateTime); an invalid QVariant is the empty value (null).
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

enum class TFieldType {
    String,   // "string", text of at most Size characters
    SmallInt, // "i2"
    Integer,  // "i4"
    LargeInt, // "i8"
    Float,    // "r8"
    Boolean,  // "boolean"
    Date,     // "date", stored as yyyymmdd
    DateTime, // "dateTime", stored as yyyymmddThh:mm:sszzz
};

// The file's name of a type ("string", "i2" …), and back. False for a name we do not know.
QString FieldTypeName(TFieldType type);
bool FieldTypeFromName(const QString &name, TFieldType *type);
bool IsNumericType(TFieldType type);

struct TFieldDef
{
    QString Name; // exactly as stored ("Weigth" stays "Weigth")
    TFieldType Type = TFieldType::String;
    int Size = 0; // strings only
    // Further attributes of the file's FIELD element, kept in order for a lossless rewrite.
    QList<QPair<QString, QString>> Extra;

    // Display settings of grids (not stored in the table file).
    QString DisplayLabel;
    int DisplayWidth = 0;
    QString DisplayFormat;

    static TFieldDef Str(const QString &name, int size) { return {name, TFieldType::String, size, {}, {}, 0, {}}; }
    static TFieldDef Of(const QString &name, TFieldType type) { return {name, type, 0, {}, {}, 0, {}}; }
};

using TFieldDefs = QList<TFieldDef>;

// Index of a field by name, compared without case; -1 when missing.
int FindFieldDef(const TFieldDefs &defs, const QString &name);

// Converts a text to a value of the type: "" gives null; false when the text is no value of
// that type. Numbers use "." (a "," is taken as the decimal point too); dates accept
// yyyymmdd, yyyy-mm-dd and dd.mm.yyyy.
bool ValueFromText(TFieldType type, const QString &text, QVariant *value);
// Converts any value to the field's type (numbers from texts, texts from numbers); strings are
// cut to `size` when it is above 0. False when it cannot be converted.
bool CoerceValue(const TFieldDef &def, const QVariant &in, QVariant *out);
// The stored text of a value (file form: "." decimals, shortest exact form; dates yyyymmdd).
QString ValueToFileText(TFieldType type, const QVariant &value);
// The text a caller reads (AsString): numbers as in the file, dates as yyyy-mm-dd.
QString ValueToText(const QVariant &value);
// Compares two values of the same field: null first; numbers as numbers, texts as texts
// (optionally without case). Returns <0, 0, >0.
int CompareValues(const QVariant &a, const QVariant &b, bool caseInsensitive = false);
