// The I/O bits as the logic programs' steps name them: the definition line of every bit, in
// bit order, and the bit a text names. The I/O window installs this while it exists; without
// it, a step keeps the text it was given and takes the bit from a leading number only.
//
// GUI thread: steps read and write their texts there (program threads use the bit number the
// step resolved, never these functions).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct TIoBitNames
{
    // "3 i cut is up=W" for every bit, index = bit number.
    std::function<QStringList()> lines;
    // The bit whose name or number the text gives; -1 when it names none.
    std::function<int(const QString &)> indexOfBit;
};

// Installs the names for `owner` (the latest installation wins).
void InstallIoBitNames(const void *owner, TIoBitNames names);
// Removes them when `owner` installed the ones in use.
void RemoveIoBitNames(const void *owner);
bool HasIoBitNames();
// Empty without names.
QStringList IoBitDefinitionLines();
// -1 without names or when the text names no bit.
int IoBitIndexOf(const QString &text);
