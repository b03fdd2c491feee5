// TFieldGrid: a grid over a Qt item model whose columns are bound to fields by name (the
// model's horizontal header data under FieldNameRole). It stands in for the data grid until
// the table engine exists; TDBGridIni is to be re-based on that data grid then.
#pragma once

#include "toolkit/control.h"

class QAbstractItemModel;
class QHeaderView;
class QTableView;

class TFieldGrid : public TControl
{
    Q_OBJECT

public:
    // Header data role under which a column names its field.
    static constexpr int FieldNameRole = Qt::UserRole + 0x4642;

    explicit TFieldGrid(QObject *owner = nullptr);

    // The model shown (not owned); nullptr shows nothing.
    void SetModel(QAbstractItemModel *model);
    QAbstractItemModel *Model() const;
    QTableView *View() const { return view_; }
    QHeaderView *Header() const;

    int ColumnCount() const;
    // The field of a column (model column number); empty when it is bound to none.
    QString ColumnField(int column) const;
    // The model column bound to a field (compared without case), or -1.
    int FindColumn(const QString &field) const;
    // The model column shown at a display position.
    int ColumnAt(int position) const;
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    // Moves a column to a display position.
    void MoveColumn(int column, int position);
    // Whether the operator is dragging a column header right now.
    bool MovingColumn() const { return movingColumn_; }

signals:
    // The model became shown or was reset (the data link became active).
    void LinkActive();
    // The operator resized or moved a column.
    void ColumnsChangedByUser();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableView *view_;
    bool movingColumn_ = false;
    bool programChange_ = false;
};
