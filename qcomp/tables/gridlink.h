// Shows a cursor in a field grid (TFieldGrid, TDBGridIni): the grid gets a TTableModel of the
// cursor, its current row follows the cursor, and a row the operator selects becomes the
// cursor's current record. The model belongs to the grid.
#pragma once

#include <QStringList>

class TFieldGrid;
class TMemTable;
class TTableModel;

TTableModel *BindGrid(TFieldGrid *grid, TMemTable *table, const QStringList &columns = {});
