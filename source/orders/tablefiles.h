// The table files of folder "xml": their fields and indexes, and opening one so that a bad
// file never costs data: a damaged file (empty, truncated, not a table, a wrong field or value)
// is renamed aside to "<name>.damaged-<time>" and the table starts empty with its fields; a
// missing file gives an empty table. Every fault is one "roe" line naming the file.
#pragma once

#include "tables/memtable.h"

class TCommError;

struct TTableLayout
{
    QString FileName;  // as the sites name it ("Rolls.xml"); found without case
    TFieldDefs Fields;
    QList<TIndexDef> Indexes;
    QString SortFields; // the cursor's sort when there is no primary index ("Nr" for users)
};

// The thirteen tables, in the order of the list of files.
const QList<TTableLayout> &TableLayouts();
// The layout of a file name (without case), or nullptr.
const TTableLayout *FindTableLayout(const QString &fileName);

// "roe" Read order error and "rod" Read order debug.
TCommError *ReadOrderError();
TCommError *ReadOrderDebug();

// Opens `fileName` (a name of TableLayouts, inside the data folder, found without case) into
// `table` with the layout's fields and indexes. False when the file was missing or damaged (the
// table is open and holds what could be read; a damaged file has been set aside).
bool OpenTableFile(TMemTable &table, const QString &fileName, QString *error = nullptr);
// Saves a table to its file; a failure is logged under "roe". True when saved or unchanged.
bool SaveTableFile(TMemTable &table);
