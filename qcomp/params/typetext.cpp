/*
 * Reads the texts of parameter type files. RangeNumbers turns a range text into a list of numbers,
 * NumberRange splits a value range into two bounds, and OptionTexts gathers a list's option texts
 * by reading one type-file entry for each number of a range. OptionTexts passes the work to
 * CollectOptions, which follows "[Section]range" includes recursively. A single Collect is shared
 * by every level of that recursion, holding the results, the chain of includes now open and a step
 * count, so cycles and wide fan-outs stop at fixed limits.
 */
#include "params/typetext.h"

#include <QRegularExpression>
#include <algorithm>

#include "dialogs/numtext.h"
#include "settings/inifile.h"

namespace {

// The ceiling on any `max` given to RangeNumbers, so a text such as "0-2000000000" still yields a
// bounded list.
constexpr int kMaxRangeNumbers = 100000;
constexpr int kMaxIncludeDepth = 8;
constexpr int kMaxOptions = 10000; // what a list or a bit page can sensibly show
// Entries looked at for one list, includes counted: a few includes that each name many
// entries of another would otherwise multiply without end.
constexpr int kMaxOptionSteps = 2 * kMaxOptions;

// Blanks around the number are allowed; anything else, such as "5x", gives false.
bool ToInt(const QString &text, int *n)
{
    bool ok = false;
    *n = text.trimmed().toInt(&ok);
    return ok;
}

struct Collect
{
    QList<TOptionText> out;
    QStringList chain; // the entries ("section\nnumber", folded) being included, outermost first
    // Counts every entry looked at, include entries too, over all depths of one OptionTexts call.
    int steps = 0;
};

void CollectOptions(const TIniFile &type, const QString &section, const QString &range, int depth, Collect &c)
{
    static const QRegularExpression include(QStringLiteral("^\\s*\\[([^\\]]+)\\](.*)$"));
    static const QRegularExpression tab(QStringLiteral("\\\\t *"));
    // The numbers are capped at kMaxOptionSteps, since no more entries than that can be looked at
    // anyway.
    for (int q : RangeNumbers(range.trimmed().isEmpty() ? QStringLiteral("0,1") : range, kMaxOptionSteps)) {
        // Collect is shared, so once a limit is hit every enclosing loop returns on its next
        // number as well.
        if (c.out.size() >= kMaxOptions || ++c.steps > kMaxOptionSteps)
            return;
        QString text = type.ReadString(section, QString::number(q));
        const QRegularExpressionMatch m = include.match(text);
        if (m.hasMatch()) {
            // The section is case-folded, so the same include spelled in another case is still
            // recognised as a cycle.
            const QString entry = section.trimmed().toCaseFolded() + QLatin1Char('\n') + QString::number(q);
            if (depth < kMaxIncludeDepth && !c.chain.contains(entry)) {
                c.chain.append(entry);
                CollectOptions(type, m.captured(1).trimmed(), m.captured(2), depth + 1, c);
                // Only the current include path is kept, so a sibling may include the same entry
                // again; only true cycles are cut.
                c.chain.removeLast();
            }
            // An include entry adds no option of its own.
            continue;
        }
        TOptionText option;
        option.number = q;
        const int close = int(text.indexOf(QLatin1Char(')')));
        // For "(On) Motor on" the label is "On" and the text "Motor on"; mid(close + 2) skips the
        // ')' and the blank assumed to follow it.
        if (text.startsWith(QLatin1Char('(')) && close > 0) {
            option.label = text.mid(1, close - 1);
            text = text.mid(close + 2);
        }
        option.text = text.replace(tab, QStringLiteral("\t"));
        c.out.append(option);
    }
}

} // namespace

QList<int> RangeNumbers(const QString &textIn, int max)
{
    max = std::clamp(max, 0, kMaxRangeNumbers);
    static const QRegularExpression dash(QStringLiteral("\\s*-\\s*"));
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QString text = textIn;
    // Blanks around a dash are removed first, so "3 - 5" stays one token "3-5" when the text is
    // split on blanks.
    text.replace(dash, QStringLiteral("-"));
    QList<int> numbers;
    int previousFirst = 0;
    for (const QString &token : text.split(separators, Qt::SkipEmptyParts)) {
        if (numbers.size() >= max)
            break;
        const int at = int(token.indexOf(QLatin1Char('-')));
        int first = 0, last = 0;
        if (at < 0) {
            if (ToInt(token, &first))
                numbers.append(first);
        } else {
            const QString a = token.left(at), b = token.mid(at + 1);
            // For "2-4,-6" this gives 2,3,4 and then 2..6: duplicates are kept.
            if (a.isEmpty())
                first = previousFirst;
            else if (!ToInt(a, &first))
                continue;
            if (b.isEmpty())
                last = 20;
            else if (!ToInt(b, &last))
                continue;
            // Only ranges update this; a single number leaves it as it was.
            previousFirst = first;
            // The 64-bit counter keeps `i <= last` from overflowing when last is the largest int.
            for (qint64 i = first; i <= last && numbers.size() < max; ++i)
                numbers.append(int(i));
        }
        if (numbers.size() >= max)
            break;
    }
    return numbers;
}

bool NumberRange(const QString &textIn, double *min, double *max)
{
    *min = 0;
    *max = 100;
    const QString text = textIn.trimmed();
    if (text.isEmpty())
        return true;
    QString low, high;
    // "-50" with no second dash gives 0..50.
    if (text.startsWith(QLatin1Char('-')) && text.indexOf(QLatin1Char('-'), 1) < 0) {
        low = QStringLiteral("0");
        high = text.mid(1);
    } else {
        // A leading dash is skipped in the search, so "-10-10" splits into "-10" and "10"; "5"
        // alone gives 5..100.
        const int at = int(text.indexOf(QLatin1Char('-'), text.startsWith(QLatin1Char('-')) ? 1 : 0));
        low = at < 0 ? text : text.left(at);
        high = at < 0 ? QStringLiteral("100") : text.mid(at + 1);
    }
    bool okLow = false, okHigh = false;
    const double a = IniToFloat(low, 0, &okLow);
    const double b = IniToFloat(high, 100, &okHigh);
    // The 0..100 set at the top is left in place on failure.
    if (!okLow || !okHigh)
        return false;
    *min = std::min(a, b);
    *max = std::max(a, b);
    return true;
}

QList<TOptionText> OptionTexts(const TIniFile &typeFile, const QString &section, const QString &range)
{
    // Each call starts from a fresh Collect, so the limits and the chain apply per call.
    Collect c;
    CollectOptions(typeFile, section, range, 0, c);
    return c.out;
}
