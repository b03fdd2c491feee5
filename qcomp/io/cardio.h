// The I/O card back end: the card's driver library, a shared library exporting the driver's
// operations 1-39 as C functions under their own names (LoadQ4xIoCardChips …), loaded at run
// time. Entries 1-34 must all exist; 35-39 are taken when "GetCountOfBits" exists, else the
// simulated ones stay; entry 40 names bits "Ilvo i/o <n>".
#pragma once

#include "io/iodriver.h"

#include <QString>

// The library's file name and where it is looked for: beside the program, then by name on the
// library path.
QString CardLibraryFileName();
// Loads the library (`path`: a file, or empty for the usual places) and fills `driver`: the
// simulated table with the library's entries over it. False with a reason when the library
// does not load or lacks an export of 1-34 (an empty reason when none exists in the usual
// places); nothing stays loaded then.
bool LoadCardIo(TIoDriver *driver, QString *error, const QString &path = QString());
// The loaded library's file, or empty.
QString CardIoPath();
// Unloads the library (after the table stopped pointing into it).
void ReleaseCardIo();
