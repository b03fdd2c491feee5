/*
 * Maps the rows of the cursor's view and a resolved list of field numbers onto a Qt table model.
 * The constructor wires the cursor's DataChanged to Reset, StateChanged to a repaint of the
 * current row, and AfterScroll to CurrentRowChanged. Reset compares the resolved field list with
 * the one shown. A different list resets the model; the same list only adds or removes rows at the
 * end and repaints every cell. Cell text, colours, alignment and edits go to the cursor on each
 * request, so the model keeps no cell values.
 */
#include "tables/tablemodel.h"

#include "tables/memtable.h"
#include <QColor>

TTableModel::TTableModel(TMemTable *table, QObject *parent) : QAbstractTableModel(parent), table_(table)
{
    if (table_) {
        connect(table_, &TMemTable::DataChanged, this, &TTableModel::Reset);
        connect(table_, &TMemTable::StateChanged, this, [this] {
            // RecNo() is negative when no record is current; then nothing is repainted.
            if (table_ && table_->RecNo() >= 0)
                emit dataChanged(index(table_->RecNo(), 0), index(table_->RecNo(), columnCount() - 1));
        });
        connect(table_, &TMemTable::AfterScroll, this, [this] {
            if (table_)
                emit CurrentRowChanged(table_->RecNo());
        });
    }
    // The first Reset always takes the full-reset path, because shown_ is still false.
    Reset();
}

void TTableModel::SetColumns(const QStringList &fields)
{
    columns_ = fields;
    Reset();
}

void TTableModel::Reset()
{
    QVector<int> fields;
    if (table_) {
        if (columns_.isEmpty()) {
            for (int i = 0; i < table_->FieldCount(); ++i)
                fields << i;
        } else {
            for (const QString &c : columns_) {
                // Unknown names get no column, so columns "Nr" and "Bad" show one column.
                const int f = table_->FieldIndex(c);
                if (f >= 0)
                    fields << f;
            }
        }
    }
    const int rows = table_ ? table_->RecordCount() : 0;
    if (fields != fields_ || !shown_) {
        // Other columns: the grid starts afresh.
        beginResetModel();
        fields_ = fields;
        rows_ = rows;
        shown_ = true;
        endResetModel();
        return;
    }
    // Same columns: rows come or go at the end and every cell is read again, so the grid
    // keeps its column widths, scroll place and current cell.
    if (rows > rows_) {
        // With 10 rows shown and 12 now, rows 10..11 are inserted; with 8 now, rows 8..9 are
        // removed. The changed records are not known, so all remaining cells are repainted
        // afterwards.
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    if (rows_ > 0 && !fields_.isEmpty())
        emit dataChanged(index(0, 0), index(rows_ - 1, fields_.size() - 1));
}

int TTableModel::FieldOfColumn(int column) const
{
    // A column out of range gives -1.
    return fields_.value(column, -1);
}

int TTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat, so a valid parent has no rows; once the cursor is destroyed, the QPointer
    // is null and no rows show.
    return parent.isValid() || !table_ ? 0 : rows_;
}

int TTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : fields_.size();
}

void TTableModel::SetCellColors(TCellColors colors)
{
    cellColors_ = std::move(colors);
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1), {Qt::BackgroundRole, Qt::ForegroundRole});
}

QVariant TTableModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the cursor's live count, because rows_ can lag until the next
    // Reset.
    if (!table_ || !index.isValid() || index.row() >= table_->RecordCount())
        return {};
    const int f = FieldOfColumn(index.column());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const QVariant v = table_->ValueAt(index.row(), f);
        if (role == Qt::EditRole)
            return v;
        const TFieldDef def = table_->FieldDef(f);
        // A display format of "0.00" gives 2 decimals (4 characters minus 2) and "0." gives none;
        // other formats fall back to ValueToText.
        if (def.DisplayFormat.startsWith(QLatin1String("0.")) && v.isValid() && !v.isNull())
            return QString::number(v.toDouble(), 'f', def.DisplayFormat.size() - 2);
        return ValueToText(v);
    }
    if ((role == Qt::BackgroundRole || role == Qt::ForegroundRole) && cellColors_) {
        QColor back, text;
        // A false from the callback leaves the grid's own colours.
        if (!cellColors_(index.row(), table_->FieldDef(f).Name, &back, &text))
            return {};
        return role == Qt::BackgroundRole ? back : text;
    }
    if (role == Qt::TextAlignmentRole) {
        const TFieldDef def = table_->FieldDef(f);
        return IsNumericType(def.Type) ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant TTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !table_)
        return QAbstractTableModel::headerData(section, orientation, role);
    const TFieldDef def = table_->FieldDef(FieldOfColumn(section));
    if (role == FieldNameRole)
        return def.Name;
    if (role == Qt::DisplayRole)
        return def.DisplayLabel.isEmpty() ? def.Name : def.DisplayLabel;
    return {};
}

Qt::ItemFlags TTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only fields that are not calculated become editable.
    if (table_ && index.isValid() && !table_->IsCalcField(FieldOfColumn(index.column())))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!table_ || !index.isValid() || role != Qt::EditRole)
        return false;
    // The cursor moves to the edited row first, so editing a cell also changes the current record.
    table_->SetRecNo(index.row());
    if (!table_->Edit())
        return false;
    if (!table_->SetValue(FieldOfColumn(index.column()), value) || !table_->Post()) {
        table_->Cancel(); // the cursor's LastError says why
        return false;
    }
    return true;
}
