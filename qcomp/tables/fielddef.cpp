/*
 * Converts field values between the table file's text, the caller's text and QVariants of each
 * TFieldType, and orders them. ValueFromText parses text through the local ParseDouble, ParseDate
 * and ParseDateTime helpers. CoerceValue first handles inputs that already have the right type and
 * sends the rest through ValueFromText. ValueToFileText and ValueToText go the other way, and
 * CompareValues falls back to ValueToText when the two values are neither both numbers nor both
 * dates.
 */
#include "tables/fielddef.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <limits>

namespace {

// The types' names in the file; lookups in both directions scan this list.
const struct
{
    TFieldType type;
    const char *name;
} kTypeNames[] = {
    {TFieldType::String, "string"},  {TFieldType::SmallInt, "i2"},  {TFieldType::Integer, "i4"},
    {TFieldType::LargeInt, "i8"},    {TFieldType::Float, "r8"},     {TFieldType::Boolean, "boolean"},
    {TFieldType::Date, "date"},      {TFieldType::DateTime, "dateTime"},
};

// Trims the text, takes a "," as the decimal point and rejects results that are not finite: " 3,5
// " gives 3.5, while "1,234.5" becomes "1.234.5" and fails.
bool ParseDouble(QString text, double *out)
{
    text = text.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

bool ParseDate(const QString &text, QDate *out)
{
    const QString t = text.trimmed();
    // The formats are tried in this order, and the first valid date wins.
    for (const char *fmt : {"yyyyMMdd", "yyyy-MM-dd", "d.M.yyyy", "yyyy/MM/dd"}) {
        const QDate d = QDate::fromString(t, QLatin1String(fmt));
        if (d.isValid()) {
            *out = d;
            return true;
        }
    }
    // A date-time text of its own type gives its date.
    const QDateTime dt = QDateTime::fromString(t.left(17), QStringLiteral("yyyyMMddTHH:mm:ss"));
    // The text was cut to its first 17 characters, the length of the format, so a trailing
    // millisecond part is dropped before parsing; a valid date-time gives its date.
    if (dt.isValid()) {
        *out = dt.date();
        return true;
    }
    return false;
}

bool ParseDateTime(const QString &text, QDateTime *out)
{
    const QString t = text.trimmed();
    // Tries the file form with milliseconds, then without them, then ISO, and last a bare date
    // taken as midnight.
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyyMMddTHH:mm:sszzz"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyyMMddTHH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        QDate d;
        if (ParseDate(t, &d))
            dt = QDateTime(d, QTime(0, 0));
    }
    if (!dt.isValid())
        return false;
    *out = dt;
    return true;
}

// Bool counts as a number here, so CompareValues orders false before true and CoerceValue turns a
// number into a bool by testing it against 0.
bool IsNumberVariant(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
        return true;
    default:
        return false;
    }
}

} // namespace

QString FieldTypeName(TFieldType type)
{
    for (const auto &t : kTypeNames)
        if (t.type == type)
            return QLatin1String(t.name);
    // Fallback when no entry of kTypeNames matches.
    return QStringLiteral("string");
}

bool FieldTypeFromName(const QString &name, TFieldType *type)
{
    for (const auto &t : kTypeNames)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) {
            *type = t.type;
            return true;
        }
    // "string.uni" is also read as String. FieldTypeName never produces it, so a rewrite stores
    // "string".
    if (name.compare(QLatin1String("string.uni"), Qt::CaseInsensitive) == 0) {
        *type = TFieldType::String;
        return true;
    }
    return false;
}

bool IsNumericType(TFieldType type)
{
    return type == TFieldType::SmallInt || type == TFieldType::Integer ||
           type == TFieldType::LargeInt || type == TFieldType::Float;
}

int FindFieldDef(const TFieldDefs &defs, const QString &name)
{
    for (int i = 0; i < defs.size(); ++i)
        if (defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool ValueFromText(TFieldType type, const QString &text, QVariant *value)
{
    // Strings keep their text untrimmed, and only the empty text is null. For other types, a blank
    // text is null.
    if (type == TFieldType::String) {
        *value = text.isEmpty() ? QVariant() : QVariant(text);
        return true;
    }
    if (text.trimmed().isEmpty()) {
        *value = QVariant();
        return true;
    }
    switch (type) {
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::LargeInt: {
        double d = 0;
        // Accepts whole numbers only: "12.0" gives 12 and "12.5" fails. The range check then
        // rejects "40000" for SmallInt. LargeInt values become qint64, the other integer types
        // int.
        if (!ParseDouble(text, &d) || d != std::floor(d))
            return false;
        const double lo = type == TFieldType::SmallInt ? -32768.0
                          : type == TFieldType::Integer ? double(std::numeric_limits<int>::min())
                                                        : -9.2e18;
        const double hi = type == TFieldType::SmallInt ? 32767.0
                          : type == TFieldType::Integer ? double(std::numeric_limits<int>::max())
                                                        : 9.2e18;
        if (d < lo || d > hi)
            return false;
        *value = type == TFieldType::LargeInt ? QVariant(qint64(d)) : QVariant(int(d));
        return true;
    }
    case TFieldType::Float: {
        double d = 0;
        if (!ParseDouble(text, &d))
            return false;
        *value = d;
        return true;
    }
    case TFieldType::Boolean: {
        const QString t = text.trimmed().toLower();
        // Compared after lower-casing, so both written forms, "TRUE" and "True", read back.
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            *value = true;
        else if (t == QLatin1String("false") || t == QLatin1String("0"))
            *value = false;
        else
            return false;
        return true;
    }
    case TFieldType::Date: {
        QDate d;
        if (!ParseDate(text, &d))
            return false;
        *value = d;
        return true;
    }
    case TFieldType::DateTime: {
        QDateTime dt;
        if (!ParseDateTime(text, &dt))
            return false;
        *value = dt;
        return true;
    }
    case TFieldType::String:
        break;
    }
    return false;
}

bool CoerceValue(const TFieldDef &def, const QVariant &in, QVariant *out)
{
    // Null in gives null out, for every type.
    if (!in.isValid() || in.isNull()) {
        *out = QVariant();
        return true;
    }
    switch (def.Type) {
    case TFieldType::String: {
        // Any value goes through its caller text and is then cut: with Size 3, the double 3.25
        // becomes "3.25" and then "3.2". A text that ends up empty is null.
        QString s = ValueToText(in);
        if (def.Size > 0 && s.size() > def.Size)
            s.truncate(def.Size);
        *out = s.isEmpty() ? QVariant() : QVariant(s);
        return true;
    }
    case TFieldType::Date:
        if (in.typeId() == QMetaType::QDate) {
            *out = in;
            return true;
        }
        // A date-time loses its time of day; other inputs are parsed as text.
        if (in.typeId() == QMetaType::QDateTime) {
            *out = in.toDateTime().date();
            return true;
        }
        return ValueFromText(def.Type, in.toString(), out);
    case TFieldType::DateTime:
        if (in.typeId() == QMetaType::QDateTime) {
            *out = in;
            return true;
        }
        if (in.typeId() == QMetaType::QDate) {
            *out = QDateTime(in.toDate(), QTime(0, 0));
            return true;
        }
        return ValueFromText(def.Type, in.toString(), out);
    default:
        if (IsNumberVariant(in)) {
            const double d = in.toDouble();
            if (def.Type == TFieldType::Float) {
                *out = d;
                return std::isfinite(d);
            }
            if (def.Type == TFieldType::Boolean) {
                *out = d != 0;
                return true;
            }
            // For integer types the value is cut toward zero and range-checked through
            // ValueFromText: 7.9 gives 7, -7.9 gives -7, and 40000 fails for SmallInt.
            return ValueFromText(def.Type, QString::number(std::trunc(d), 'f', 0), out);
        }
        // Values that are not numbers, such as the text "12", are parsed by the field type's text
        // rules.
        return ValueFromText(def.Type, in.toString(), out);
    }
}

QString ValueToFileText(TFieldType type, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case TFieldType::Date:
        // Dates are written without separators and date-times with milliseconds, which are the
        // forms ParseDate and ParseDateTime try first.
        return value.toDate().toString(QStringLiteral("yyyyMMdd"));
    case TFieldType::DateTime:
        return value.toDateTime().toString(QStringLiteral("yyyyMMddTHH:mm:sszzz"));
    case TFieldType::Boolean:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
        return ValueToText(value);
    }
}

QString ValueToText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double: {
        // The shortest text that reads back as the same number, in plain digits where people
        // read them (a capacity of 300000 mm is "300000", not "3e+05").
        const double v = value.toDouble();
        const double a = std::fabs(v);
        // Example: 300000 and 0.1 are plain and give "300000" and "0.1". 1e20 and 1e-9 fall
        // outside the range and use the shortest exponent form.
        const bool plain = a == 0 || (a >= 1e-6 && a < 1e15);
        return QString::number(v, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

int CompareValues(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    // Two nulls are equal; a single null sorts first.
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (IsNumberVariant(a) && IsNumberVariant(b)) {
        // Two numbers, neither of them a double, are compared as qint64, so large LargeInt values
        // keep their exact order.
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double) {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QDate && b.typeId() == QMetaType::QDate) {
        const QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Anything else, such as a number against a text or a date against a date-time, is compared by
    // caller text. For example, the int 10 against the text "9" compares "10" with "9" and sorts
    // first.
    const int c = ValueToText(a).compare(ValueToText(b),
                                         caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
