// TTableModel: a Qt item model over a cursor, so that grids show a table live. A change of the
// records reads every cell again without resetting the grid (widths, scroll place and current
// cell stay); only other columns reset it. Rows are the
// cursor's view, columns its fields (stored, then calculated, or the ones chosen); the header
// names each column's field under TFieldGrid::FieldNameRole, so the ini-bound grids keep
// their column widths by field. The current row follows the cursor; edits in a cell are
// posted through the cursor (errors go to LastError of the cursor and the cell keeps its
// value).
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

#include <functional>

class TMemTable;

class TTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int FieldNameRole = Qt::UserRole + 0x4642; // as TFieldGrid

    explicit TTableModel(TMemTable *table, QObject *parent = nullptr);

    // Shows these fields, in this order (all fields when empty).
    void SetColumns(const QStringList &fields);
    TMemTable *Table() const { return table_; }
    // Paints cells in colours of their own: the function gets the row of the view and the
    // field, and gives the background and text colours, or false for the grid's own.
    using TCellColors = std::function<bool(int row, const QString &field, QColor *back, QColor *text)>;
    void SetCellColors(TCellColors colors);
    int FieldOfColumn(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The cursor moved to this row.
    void CurrentRowChanged(int row);

private:
    void Reset();

    QPointer<TMemTable> table_;
    TCellColors cellColors_;
    QStringList columns_;
    QVector<int> fields_;
    int rows_ = 0;
    bool shown_ = false;
};
