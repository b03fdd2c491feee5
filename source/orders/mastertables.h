// The master copies of the order, coil and material tables: one in-memory table per file,
// shared by every window of the program. Windows and core classes work on clones of these
// (TMemTable::CloneCursor), so an edit posted through one clone shows in all of them, and a
// save of the master writes what every clone changed.
//
// A master is opened from its file in the data folder on first use. When the data folder
// changes (tests, a second program folder in one process), the next use saves the old copy
// and opens the file of the new folder. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

class TMemTable;

// The master of that name ("QueryAllOrderNr", "QueryAllOrderln", "QueryAllCustomer",
// "QueryAllRolls", "QueryAllOrderRoll", "QueryAllMachine", "QueryOrdMat", "QueryAllMaterial",
// "QueryAllColor", "QueryMatColor", "QueryLastCode"), or nullptr for another name.
TMemTable *MasterTable(const QString &name);
// The names above.
QStringList MasterTableNames();
// Saves every master with unsaved changes (a failed save is logged under "roe").
void SaveMasterTables();
// Saves and forgets every master: the next use reads the files again. Clones made before keep
// the data they share.
void CloseMasterTables();
