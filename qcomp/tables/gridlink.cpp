/*
 * Binds a cursor to a field grid: a TTableModel parented to the grid becomes the grid's model, the
 * view selects one whole row at a time, and signal links keep the view's current row and the
 * cursor's record number equal in both directions.
 */
#include "tables/gridlink.h"

#include "settings/fieldgrid.h"
#include "tables/memtable.h"
#include "tables/tablemodel.h"

#include <QItemSelectionModel>
#include <QTableView>

TTableModel *BindGrid(TFieldGrid *grid, TMemTable *table, const QStringList &columns)
{
    if (!grid)
        return nullptr;
    auto *model = new TTableModel(table, grid);
    model->SetColumns(columns);
    grid->SetModel(model);
    QTableView *view = grid->View();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Moves the current cell to a row, keeping the column (0 when none); the row test skips a row
    // already current, so the two links do not keep setting each other.
    auto showCurrent = [view, model](int row) {
        if (row < 0 || !view->selectionModel())
            return;
        const QModelIndex at = model->index(row, qMax(0, view->currentIndex().column()));
        if (view->currentIndex().row() != row)
            view->setCurrentIndex(at);
    };
    QObject::connect(model, &TTableModel::CurrentRowChanged, view, showCurrent);
    QObject::connect(model, &QAbstractItemModel::modelReset, view, [model, showCurrent] {
        if (model->Table())
            showCurrent(model->Table()->RecNo());
    });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, model,
                     [model](const QModelIndex &current) {
                         if (current.isValid() && model->Table() && model->Table()->RecNo() != current.row())
                             model->Table()->SetRecNo(current.row());
                     });
    if (table)
        showCurrent(table->RecNo());
    return model;
}
