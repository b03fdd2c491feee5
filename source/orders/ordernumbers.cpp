/*
 * Treats order and coil numbers as a prefix plus a trailing run of ASCII digits, counts that digit
 * text up one character at a time and pads it back to a width. NewOrderNr and NewCoilNr scan a
 * table through a clone for the greatest value and take the next one. Values are compared as
 * strings after right-aligning them with blanks, so " 99" sorts below "100".
 */
#include "orders/ordernumbers.h"

#include "tables/memtable.h"

#include <cmath>
#include <memory>

TOrderNumber SplitOrderNr(const QString &text)
{
    int start = text.size();
    // Only ASCII digits count, since isDigit alone also accepts digits of other scripts. For
    // "AB0012" the scan stops at 2: prefix "AB", digits "0012", which become "12".
    while (start > 0 && text.at(start - 1).isDigit() && text.at(start - 1).unicode() < 128)
        --start;
    TOrderNumber n;
    n.Prefix = text.left(start);
    QString digits = text.mid(start);
    int zeros = 0;
    // Stops one short of the end, so an all-zero run such as "000" keeps a single "0".
    while (zeros < digits.size() - 1 && digits.at(zeros) == QLatin1Char('0'))
        ++zeros;
    digits = digits.mid(zeros);
    n.Digits = digits.isEmpty() ? QStringLiteral("0") : digits;
    return n;
}

QString IncrementDigits(const QString &digits)
{
    QString d = SplitOrderNr(digits).Digits; // normalised, "0" for none
    int i = d.size() - 1;
    while (i >= 0) {
        if (d.at(i) == QLatin1Char('9')) {
            d[i] = QLatin1Char('0');
            --i;
        } else {
            d[i] = QChar(d.at(i).unicode() + 1);
            return d;
        }
    }
    // Every digit was a 9 and became a 0, as in "999" → "000", so a "1" goes in front to give
    // "1000".
    return QLatin1Char('1') + d;
}

QString FormatOrderNr(const QString &prefix, const QString &digits, int width)
{
    const QString d = SplitOrderNr(digits).Digits;
    const int zeros = qMax(0, width - int(prefix.size()) - int(d.size()));
    return prefix + QString(zeros, QLatin1Char('0')) + d;
}

QString NextOrderNr(const QString &text, int width)
{
    const TOrderNumber n = SplitOrderNr(text);
    QString next = FormatOrderNr(n.Prefix, IncrementDigits(n.Digits), width);
    // For "A9" at width 1, the result "A10" sorts before "A9", so it becomes "A100".
    if (!(next > text))
        next += QLatin1Char('0');
    return next;
}

QString RightAligned(const QString &text, int width)
{
    return text.size() >= width ? text : QString(width - text.size(), QLatin1Char(' ')) + text;
}

QString GreatestNumber(TMemTable &table, const QString &field, int alignWidth, const QString &start)
{
    QString best = start.trimmed();
    QString bestKey = RightAligned(best, alignWidth);
    auto clone = std::make_unique<TMemTable>();
    clone->CloneCursor(&table, true);
    const int f = clone->FieldIndex(field);
    if (f < 0)
        return best;
    const int rows = clone->RecordCount();
    for (int row = 0; row < rows; ++row) {
        const QString v = ValueToText(clone->ValueAt(row, f)).trimmed();
        if (v.isEmpty())
            continue;
        const QString key = RightAligned(v, alignWidth);
        if (key > bestKey) {
            bestKey = key;
            best = v;
        }
    }
    return best;
}

QString NewOrderNr(TMemTable &orders, const QString &currentMax, int width)
{
    const QString greatest = GreatestNumber(orders, QStringLiteral("OrderNr"), 15, currentMax);
    QString next = NextOrderNr(greatest, width);
    const QString first = FormatOrderNr(QString(), QStringLiteral("1"), width);
    // With an empty table, greatest is empty and next is already the formatted "1" (at width 6,
    // "000001"). The check keeps the result from ever sorting below that value.
    if (first > next)
        next = first;
    return next.size() > kOrderNrFieldWidth ? QString() : next;
}

QString NewCoilNr(TMemTable &rolls)
{
    const QString greatest = GreatestNumber(rolls, QStringLiteral("RollNr"), 20, QString());
    // The width is the greatest number's own length, so "R0099" gives "R0100" and keeps its five
    // characters.
    return NextOrderNr(greatest, greatest.size());
}

QString KeypadDigits(double value)
{
    // Up to 2^53 every whole number is exact in a double. trunc drops any fraction, and the 'f'
    // format with 0 decimals avoids exponent notation.
    if (!std::isfinite(value) || value < 0 || value > 9007199254740992.0)
        return QString();
    return QString::number(std::trunc(value), 'f', 0);
}
