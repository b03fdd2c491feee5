// The texts of parameter type files: range texts of numbers, the value range of a number
// parameter, and the option and bit texts of list and bit-set parameters.
#pragma once

#include <QList>
#include <QString>

class TIniFile;

// The numbers of a range text, in order: numbers separated by commas or blanks, ranges
// "first-last"; "5-" runs to 20 and "-3" starts from the previous range's first number (0 at
// first). Words that are no numbers are skipped; at most `max` numbers (100000 by default).
QList<int> RangeNumbers(const QString &text, int max = 100000);

// The value range "r" of a number parameter: "min-max"; a single number is the minimum with
// 100 as maximum; "-n" alone is 0 to n; otherwise a leading "-" belongs to a negative
// minimum. Reversed bounds are swapped; an empty text is 0 to 100. False (and 0 to 100) when
// a bound is no number.
bool NumberRange(const QString &text, double *min, double *max);

struct TOptionText
{
    int number = 0;
    QString label; // shown instead of the number when the text began with "(label)"
    QString text;
};

// The option texts of a list parameter or the bit texts ("name|off|on") of a bit set, for the
// numbers of `range` (default "0,1"), read from the parameter's section. A text "[Section]range"
// takes that section's entries for that range instead, recursively (at most 8 deep; an entry
// that includes itself, directly or through others, is left out, and so is everything past
// 20000 entries looked at). "\t" followed by blanks becomes one tab.
QList<TOptionText> OptionTexts(const TIniFile &typeFile, const QString &section, const QString &range);
