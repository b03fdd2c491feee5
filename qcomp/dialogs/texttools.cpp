/*
 * Cuts and splits text at separator characters or strings, matches wildcard patterns, and formats
 * numbers and time stamps. The Next functions consume their input: each call removes the token and
 * its separator from the caller's string, so repeated calls walk along a line. NextInt, NextNumber
 * and NextIniNumber read through NextToken, and SplitAtFirst and SplitAtLast share one cutting
 * helper.
 */
#include "dialogs/texttools.h"

#include <QtGlobal>
#include <cmath>

#include "dialogs/numtext.h"

QString NextToken(QString &text, const QString &separators, const QString &def)
{
    const int at = FirstDelimiter(text, separators);
    QString token;
    if (at < 0) {
        token = text;
        text.clear();
    } else {
        token = text.left(at);
        text.remove(0, at + 1);
    }
    // Adjacent separators give an empty token and so `def`: "a,,b" with "," yields "a", then `def`
    // (leaving "b"), then "b".
    return token.isEmpty() ? def : token;
}

QString NextTokenStr(QString &text, const QString &separator, const QString &def)
{
    // An empty separator counts as not found, so the whole text is taken.
    const int at = separator.isEmpty() ? -1 : int(text.indexOf(separator));
    QString token;
    if (at < 0) {
        token = text;
        text.clear();
    } else {
        token = text.left(at);
        text.remove(0, at + separator.size());
    }
    return token.isEmpty() ? def : token;
}

int NextInt(QString &text, const QString &separators, int def)
{
    bool ok = false;
    // Trimmed before conversion, so " 12 " reads as 12; an empty or non-numeric token gives `def`.
    const int v = NextToken(text, separators).trimmed().toInt(&ok);
    return ok ? v : def;
}

double NextNumber(QString &text, const QString &separators, double def)
{
    return DisplayToFloat(NextToken(text, separators), def);
}

double NextIniNumber(QString &text, const QString &separators, double def)
{
    return IniToFloat(NextToken(text, separators), def);
}

QString NextTokenUpTo(QString &text, QChar c)
{
    // Unlike NextToken, an empty part is returned as it is, with no default.
    const int at = int(text.indexOf(c));
    if (at < 0) {
        QString all = text;
        text.clear();
        return all;
    }
    const QString token = text.left(at);
    text.remove(0, at + 1);
    return token;
}

int FirstDelimiter(const QString &text, const QString &delimiters)
{
    for (int i = 0; i < text.size(); ++i)
        if (delimiters.contains(text.at(i)))
            return i;
    return -1;
}

int LastDelimiter(const QString &text, const QString &delimiters)
{
    for (int i = int(text.size()) - 1; i >= 0; --i)
        if (delimiters.contains(text.at(i)))
            return i;
    return -1;
}

int CountDelimiters(const QString &text, const QString &delimiters)
{
    int n = 0;
    for (QChar c : text)
        if (delimiters.contains(c))
            ++n;
    return n;
}

static bool SplitAt(int at, const QString &text, QString *before, QString *after)
{
    // Either out pointer may be null, so callers can ask for one side only; the delimiter itself
    // goes to neither part.
    if (at < 0) {
        if (before)
            *before = text;
        if (after)
            after->clear();
        return false;
    }
    if (before)
        *before = text.left(at);
    if (after)
        *after = text.mid(at + 1);
    return true;
}

bool SplitAtFirst(const QString &text, const QString &delimiters, QString *before, QString *after)
{
    return SplitAt(FirstDelimiter(text, delimiters), text, before, after);
}

bool SplitAtLast(const QString &text, const QString &delimiters, QString *before, QString *after)
{
    return SplitAt(LastDelimiter(text, delimiters), text, before, after);
}

void SplitTwo(const QString &text, QString *first, QString *second, QChar separator)
{
    QString a, b;
    SplitAtFirst(text, QString(separator), &a, &b);
    if (first)
        *first = a.trimmed();
    if (second)
        *second = b.trimmed();
}

QStringList SplitFour(const QString &text, QChar separator)
{
    QStringList parts = text.split(separator);
    // Trace: "a;b;c;d;e" splits into five parts; the fifth is folded back into the fourth as
    // "d;e", leaving four.
    while (parts.size() > 4)
        parts[3] += separator + parts.takeAt(4);
    // "a" becomes "a", "", "", "".
    while (parts.size() < 4)
        parts.append(QString());
    for (QString &p : parts)
        p = p.trimmed();
    return parts;
}

QStringList SplitBySeparators(const QString &text, const QString &separators, QChar rest)
{
    constexpr int kMaxParts = 500;
    QStringList parts;
    QString left = text;
    while (!left.isEmpty()) {
        // Stopping one short of kMaxParts leaves the last slot for the unsplit remainder.
        if (parts.size() == kMaxParts - 1) {
            parts.append(left);
            break;
        }
        // Example: separators ",=" on "x,y=z;w" give "x", "y", then `rest` splits "z" and "w". An
        // empty text gives an empty list, and a trailing separator adds no empty part.
        const QChar sep = parts.size() < separators.size() ? separators.at(parts.size()) : rest;
        parts.append(NextTokenUpTo(left, sep));
    }
    return parts;
}

QString ReplaceAll(const QString &text, const QString &from, const QString &to)
{
    if (from.isEmpty())
        return text;
    QString out = text;
    return out.replace(from, to);
}

QString RemoveChars(const QString &text, const QString &chars)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!chars.contains(c))
            out += c;
    return out;
}

bool WildcardMatch(const QString &pattern, const QString &name)
{
    // Greedy with one back-track point: linear in practice, never exponential.
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    // starP remembers the last '*' and starN the name position its match began at. On a mismatch
    // the '*' absorbs one more character: "a*c" against "abc" fails 'c' against 'b', retries from
    // n=2 and matches.
    while (n < name.size()) {
        if (p < pattern.size() && (pattern.at(p) == QLatin1Char('?') || pattern.at(p) == name.at(n))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "ab*" matches "ab".
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

int DecimalsNeeded(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Fifteen significant digits hide binary noise, so 0.1 prints as "0.1" and needs 1 decimal.
    const QString s = QString::number(std::fabs(value), 'g', 15);
    const int e = int(s.indexOf(QLatin1Char('e')));
    const QString mantissa = e < 0 ? s : s.left(e);
    const int exponent = e < 0 ? 0 : s.mid(e + 1).toInt();
    const int dot = int(mantissa.indexOf(QLatin1Char('.')));
    const int fraction = dot < 0 ? 0 : int(mantissa.size()) - dot - 1;
    // Trace 1e-7: s is "1e-07", the mantissa "1" has no fraction and the exponent is -7, giving 7.
    // For 1.5e20 the result is 1 - 20, raised to 0.
    return std::max(0, fraction - exponent);
}

QString RightAligned(double value, int width, int decimals)
{
    return QStringLiteral("%1").arg(value, width, 'f', std::max(0, decimals));
}

QString TimeStamp(const QDateTime &time)
{
    // Hundredths are the milliseconds divided by 10 and truncated, padded to two digits: 987 ms
    // gives "98".
    return time.toString(QStringLiteral("yyMMdd HHmmss")) + QLatin1Char('.')
           + QStringLiteral("%1").arg(time.time().msec() / 10, 2, 10, QLatin1Char('0'));
}

QString TimeStamp() { return TimeStamp(QDateTime::currentDateTime()); }

// The name is converted with the local 8-bit encoding for the C-level lookup.
QString EnvironmentVariable(const QString &name) { return qEnvironmentVariable(name.toLocal8Bit().constData()); }
