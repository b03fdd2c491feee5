// Text helpers for tokens, separators and patterns, used by the settings, parameter, order,
// security and logic-program modules.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The part of `text` before the first of the separator characters; it and that separator are
// removed from `text`. Without a separator the whole text is taken. An empty part gives `def`.
QString NextToken(QString &text, const QString &separators, const QString &def = QString());
// The same with one separator that is a whole string.
QString NextTokenStr(QString &text, const QString &separator, const QString &def = QString());
// The next token read as a whole number, a display-form number or an ini-form number; `def`
// when it is none.
int NextInt(QString &text, const QString &separators, int def);
double NextNumber(QString &text, const QString &separators, double def);
double NextIniNumber(QString &text, const QString &separators, double def);
// The part before the first `c` (or the whole text), removed from `text` with the `c`.
QString NextTokenUpTo(QString &text, QChar c);

// Position of the first (last) of the delimiter characters in `text`, -1 when none.
int FirstDelimiter(const QString &text, const QString &delimiters);
int LastDelimiter(const QString &text, const QString &delimiters);
int CountDelimiters(const QString &text, const QString &delimiters);
// The parts before and after the first (last) delimiter. Without one: false, `before` gets
// the whole text and `after` is empty.
bool SplitAtFirst(const QString &text, const QString &delimiters, QString *before, QString *after);
bool SplitAtLast(const QString &text, const QString &delimiters, QString *before, QString *after);
// "a;b" into two trimmed parts; the second is empty without a separator.
void SplitTwo(const QString &text, QString *first, QString *second, QChar separator = QLatin1Char(';'));
// Four trimmed parts (missing ones empty; the fourth keeps any further separators).
QStringList SplitFour(const QString &text, QChar separator = QLatin1Char(';'));
// The i-th separator character of `separators` splits off the i-th part; `rest` splits the
// remaining parts. At most 500 parts: the last one keeps what is left.
QStringList SplitBySeparators(const QString &text, const QString &separators, QChar rest = QLatin1Char(';'));

// Every occurrence of `from` replaced by `to`, scanning on after each replacement.
QString ReplaceAll(const QString &text, const QString &from, const QString &to);
// `text` without any of the characters in `chars`.
QString RemoveChars(const QString &text, const QString &chars);
// "*" matches any run of characters, "?" any one, everything else itself (case as given).
bool WildcardMatch(const QString &pattern, const QString &name);

// Decimals the fraction of `value` needs in the shortest general form (0.125 -> 3, 1e-7 -> 7).
int DecimalsNeeded(double value);
// `value` with `decimals` decimals, right-aligned in `width` characters ("." as point).
QString RightAligned(double value, int width, int decimals);

// "yymmdd hhnnss.cc" (hundredths), of now or of a given time.
QString TimeStamp();
QString TimeStamp(const QDateTime &time);
// The value of an environment variable, empty when it is not set.
QString EnvironmentVariable(const QString &name);
