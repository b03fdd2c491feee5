/*
 * Parses and matches the entries of the security pattern lists and reads and writes
 * "level;visibility" value texts. ParsePatternEntry splits a line into kind, pattern and value,
 * checking the value with ParseSecurityValue. TPatternList keeps the parsed entries in order, so
 * Match can walk them and let the last matching one decide.
 */
#include "security/securitypatterns.h"

#include "dialogs/texttools.h"

namespace {

bool ReadInt(const QString &text, int *out)
{
    // Blanks around the number are allowed; on failure *out keeps what it held.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        *out = v;
    return ok;
}

} // namespace

bool ParseSecurityValue(const QString &text, int *level, int *visibility)
{
    const int semi = int(text.indexOf(QLatin1Char(';')));
    const QString l = semi < 0 ? text : text.left(semi);
    const QString v = semi < 0 ? QString() : text.mid(semi + 1);
    int lv = 0, vv = 0;
    if (!ReadInt(l, &lv))
        return false;
    // An empty or blank visibility part is allowed, so "2;" gives level 2 and visibility 0, while
    // "2;x" fails and so does "" (its level part is no number).
    if (!v.trimmed().isEmpty() && !ReadInt(v, &vv))
        return false;
    *level = lv;
    *visibility = vv;
    return true;
}

void ReadSecurityValue(const QString &text, int *level, int *visibility)
{
    const int semi = int(text.indexOf(QLatin1Char(';')));
    *level = 0;
    *visibility = 0;
    // Both values are zeroed first and each part is read on its own, so "x;5" gives level 0 and
    // visibility 5.
    ReadInt(semi < 0 ? text : text.left(semi), level);
    if (semi >= 0)
        ReadInt(text.mid(semi + 1), visibility);
}

QString SecurityValueText(int level, int visibility)
{
    return QString::number(level) + QLatin1Char(';') + QString::number(visibility);
}

bool ParsePatternEntry(const QString &line, TPatternEntry *entry)
{
    QString t = line.trimmed();
    TPatternEntry e;
    if (t.startsWith(QLatin1Char('+'))) {
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1Char('-'))) {
        e.Kind = TPatternEntry::Exclude;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1Char('!'))) {
        e.Kind = TPatternEntry::DefaultOnly;
        t.remove(0, 1);
    }
    const int eq = int(t.indexOf(QLatin1Char('=')));
    if (eq >= 0) {
        e.Value = t.mid(eq + 1).trimmed();
        e.HasValue = true;
        t = t.left(eq);
        int level = 0, visibility = 0;
        // The value text is only checked here, so a line such as "Edit*=a" is rejected whole
        // rather than kept with a bad value.
        if (!ParseSecurityValue(e.Value, &level, &visibility))
            return false;
    }
    // For "-Btn*=2;5" this leaves kind Exclude, pattern "btn*" and value "2;5"; a line of only
    // "=4" has an empty pattern and is rejected.
    e.Pattern = t.trimmed().toCaseFolded();
    if (e.Pattern.isEmpty())
        return false;
    *entry = e;
    return true;
}

bool PatternMatches(const QString &foldedPattern, const QString &name)
{
    return WildcardMatch(foldedPattern, name.toCaseFolded());
}

void TPatternList::Add(const QStringList &lines, QStringList *rejected)
{
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        if (!Add(line) && rejected)
            rejected->append(line);
    }
}

bool TPatternList::Add(const QString &line)
{
    TPatternEntry e;
    if (!ParsePatternEntry(line, &e))
        return false;
    entries_.append(e);
    return true;
}

TPatternResult TPatternList::Match(const QString &name, QString *value, bool *hasValue) const
{
    const int eq = int(name.indexOf(QLatin1Char('=')));
    // Only the part before the first "=" is matched, so "Edit1=3" is tested as "edit1".
    const QString folded = (eq < 0 ? name : name.left(eq)).toCaseFolded();
    TPatternResult result = TPatternResult::NoMatch;
    QString v;
    bool has = false;
    for (const TPatternEntry &e : entries_) {
        if (!WildcardMatch(e.Pattern, folded))
            continue;
        switch (e.Kind) {
        case TPatternEntry::Include:
            result = TPatternResult::Included;
            if (e.HasValue) {
                v = e.Value;
                has = true;
            }
            break;
        case TPatternEntry::Exclude:
            result = TPatternResult::Excluded;
            break;
        // A "!" entry sets the value but not the result: with the entries "*", "-Edit*" and
        // "!Edit1=2;0", Edit1 ends Excluded with value "2;0".
        case TPatternEntry::DefaultOnly:
            if (e.HasValue) {
                v = e.Value;
                has = true;
            }
            break;
        }
    }
    if (value)
        *value = has ? v : QString();
    if (hasValue)
        *hasValue = has;
    return result;
}
