// The definition line of one I/O bit in "ionames.txt" and its parsing, without a window.
// Written form: "<nr> <name>" and, when a setting is not default, "=" and the flags in the
// order i (inverted), the normal-state letter, the filter digit, h (hardware interrupt).
// Read forms: the same equals form (flags in any order) or the old semicolon form
// "<nr> name;inverted;state;filter;irq".
#pragma once

#include <QString>
#include <QStringList>

// The normal state of a bit, in the order of the names file's letters "fOwW R".
enum TeMust { mustOff, mustOn, mustWaitOff, mustWaitOn, mustDoC, mustWarnOn };

constexpr int kDefaultBitFilter = 3;

struct TIoBitDef
{
    QString name;
    bool inverted = false;
    TeMust must = mustDoC;
    int filter = kDefaultBitFilter;
    bool hwIrq = false;
    int posIndex = -1; // index of the name in the position names, -1 for a free name
    bool operator==(const TIoBitDef &) const = default;
};

// Parses a definition line; `posNames` gives the position index of an equals-form name.
// Problems that were worked around (unknown flag characters, a filter out of 0..9) are
// appended to `problems` when given.
TIoBitDef ParseBitDefinition(const QString &line, const QStringList &posNames,
                             QStringList *problems = nullptr);
// The line as written to the names file: the equals form, or the old form for a name that
// holds "=", so that the line reads back as the same definition.
QString FormatBitDefinition(int bitNr, const QString &name, bool inverted, TeMust must,
                            int filter, bool hwIrq);
// The flags part ("" or "=" and the flags).
QString BitFlagsText(bool inverted, TeMust must, int filter, bool hwIrq);
// The name part used for look-ups: leading number and blank dropped, cut at "=", trimmed.
QString BitNamePart(const QString &text);
// The number at the start of a text (before the first blank, else "=", else its first nine
// characters); false when there is none.
bool LeadingBitNumber(const QString &text, int *number);

inline bool IsWaitState(int code) { return code == mustWaitOff || code == mustWaitOn; }
inline bool IsErrorState(int code) { return code == mustOff || code == mustOn; }
