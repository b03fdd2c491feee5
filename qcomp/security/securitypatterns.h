// Pattern entries of the security lists and the value texts of access thresholds.
//
// An entry is an optional first character "+" (include, the default), "-" (exclude) or "!"
// (give a default value only), a pattern in which "*" matches any run of characters and "?"
// any one character (nothing else is special), and optionally "=" and a value text
// "level;visibility". Patterns match without regard to case, against a name cut at its first
// "=". In a list the last matching entry decides; a "!" entry supplies its value text and
// leaves the result as it was.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Level and visibility of a value text: "4" is level 4, visibility 0; "2;5" level 2,
// visibility 5. False for a text that is no such pair (the values are left alone).
bool ParseSecurityValue(const QString &text, int *level, int *visibility);
// The same, forgiving: a missing or unreadable part gives 0.
void ReadSecurityValue(const QString &text, int *level, int *visibility);
QString SecurityValueText(int level, int visibility);

struct TPatternEntry
{
    enum TKind { Include, Exclude, DefaultOnly };
    TKind Kind = Include;
    QString Pattern;  // folded to lower case
    QString Value;    // the value text after "="
    bool HasValue = false;
};

enum class TPatternResult { NoMatch, Included, Excluded };

// Reads one entry. False for a line that is no entry: an empty pattern, or a value text that
// is no "level;visibility" (such a line is left out, so the defaults stay).
bool ParsePatternEntry(const QString &line, TPatternEntry *entry);
// "*" and "?" as wildcards, without regard to case.
bool PatternMatches(const QString &foldedPattern, const QString &name);

class TPatternList
{
public:
    TPatternList() = default;
    // Adds the lines that are entries; the others are returned in `rejected` when given.
    explicit TPatternList(const QStringList &lines, QStringList *rejected = nullptr) { Add(lines, rejected); }
    void Add(const QStringList &lines, QStringList *rejected = nullptr);
    bool Add(const QString &line);
    void Add(const TPatternList &other) { entries_ += other.entries_; }
    int Count() const { return int(entries_.size()); }
    bool IsEmpty() const { return entries_.isEmpty(); }

    // The result for `name`; `value` gets the value text supplied by the deciding entries
    // (and `hasValue` whether there was one).
    TPatternResult Match(const QString &name, QString *value = nullptr, bool *hasValue = nullptr) const;

private:
    QList<TPatternEntry> entries_;
};
