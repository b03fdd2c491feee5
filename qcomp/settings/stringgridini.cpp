/*
 * Wraps a table widget as a grid of text cells whose column widths are kept in the settings as a
 * comma-separated list. A delegate passes each cell's state to an OnBeforeDraw handler before
 * drawing. The identifier is the plain component name, and a final save writes only when the
 * widths changed since load or the last save.
 */
#include "settings/stringgridini.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>

// Raises OnBeforeDraw for each cell and draws it in the rectangle the handler leaves.
class TStringGridDelegate : public QStyledItemDelegate
{
public:
    explicit TStringGridDelegate(TStringGridIni *grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Turns the Qt item state into the grid's flag set passed to the handler.
        int state = 0;
        if (option.state & QStyle::State_Selected)
            state |= TStringGridIni::gdSelected;
        if (option.state & QStyle::State_HasFocus)
            state |= TStringGridIni::gdFocused;
        // A cell counts as fixed when it is in the first FixedCols columns or the first FixedRows
        // rows.
        const bool fixed = index.column() < grid_->FixedCols() || index.row() < grid_->FixedRows();
        if (fixed)
            state |= TStringGridIni::gdFixed;
        QRect rect = option.rect;
        // The handler may shrink or move rect; drawing then happens inside what it leaves.
        emit grid_->OnBeforeDraw(grid_, index.column(), index.row(), state, rect);
        QStyleOptionViewItem changed = option;
        changed.rect = rect;
        if (fixed)
            painter->fillRect(rect, grid_->palette().color(QPalette::Button));
        QStyledItemDelegate::paint(painter, changed, index);
    }

private:
    TStringGridIni *grid_;
};

TStringGridIni::TStringGridIni(QObject *owner)
    : TControl(owner), ini_(new TIniSave(this)), table_(new QTableWidget(5, 5))
{
    SetInner(table_);
    resize(320, 120);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->setItemDelegate(new TStringGridDelegate(this));
    SetDefaultColWidth(defaultColWidth_);
    SetDefaultRowHeight(defaultRowHeight_);
    ini_->SetAutoSave(true);
    // With an empty GenName, DerivedIdent keeps the whole component name.
    ini_->SetGenName(QString()); // the identifier is the component name
    ini_->SetFinalSave([this] { ini_->SaveIfChanged(); });
}

TStringGridIni::~TStringGridIni()
{
    ini_->FinalSave();
}

int TStringGridIni::ColCount() const { return table_->columnCount(); }

void TStringGridIni::SetColCount(int count)
{
    const int old = table_->columnCount();
    table_->setColumnCount(qMax(0, count));
    // Only columns added by this call get the default width; existing widths stay.
    for (int c = old; c < table_->columnCount(); ++c)
        table_->setColumnWidth(c, defaultColWidth_);
}

int TStringGridIni::RowCount() const { return table_->rowCount(); }
void TStringGridIni::SetRowCount(int count) { table_->setRowCount(qMax(0, count)); }
// Repaints so the fixed-cell look follows the new count at once.
void TStringGridIni::SetFixedCols(int count) { fixedCols_ = qMax(0, count); table_->viewport()->update(); }
void TStringGridIni::SetFixedRows(int count) { fixedRows_ = qMax(0, count); table_->viewport()->update(); }

void TStringGridIni::SetDefaultColWidth(int width)
{
    defaultColWidth_ = qMax(0, width);
    table_->horizontalHeader()->setDefaultSectionSize(defaultColWidth_);
    for (int c = 0; c < ColCount(); ++c)
        table_->setColumnWidth(c, defaultColWidth_);
}

void TStringGridIni::SetDefaultRowHeight(int height)
{
    defaultRowHeight_ = qMax(0, height);
    // Lowers the minimum section size so small default row heights are not raised by the header.
    table_->verticalHeader()->setMinimumSectionSize(1);
    table_->verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
}

int TStringGridIni::ColWidths(int column) const { return table_->columnWidth(column); }
void TStringGridIni::SetColWidths(int column, int width) { table_->setColumnWidth(column, qMax(0, width)); }

QString TStringGridIni::Cells(int column, int row) const
{
    const QTableWidgetItem *item = table_->item(row, column);
    return item ? item->text() : QString();
}

void TStringGridIni::SetCells(int column, int row, const QString &text)
{
    // Writes outside the grid are ignored; items are created on first write.
    if (column < 0 || row < 0 || column >= ColCount() || row >= RowCount())
        return;
    if (QTableWidgetItem *item = table_->item(row, column))
        item->setText(text);
    else
        table_->setItem(row, column, new QTableWidgetItem(text));
}

void TStringGridIni::InsertRow(int row)
{
    // Out-of-range positions are clamped, so -1 inserts at the top and a large row appends.
    table_->insertRow(qBound(0, row, RowCount()));
}

// Three columns 40, 80 and 40 wide give "40,80,40".
QString TStringGridIni::AsString() const
{
    QStringList widths;
    for (int c = 0; c < ColCount(); ++c)
        widths << QString::number(ColWidths(c));
    return widths.join(QLatin1Char(','));
}

void TStringGridIni::SetAsString(const QString &value)
{
    const QStringList widths = value.split(QLatin1Char(','));
    // Extra entries are ignored, and each missing or unreadable one gets the default width.
    for (int c = 0; c < ColCount(); ++c) {
        bool ok = false;
        const int width = c < widths.size() ? widths[c].trimmed().toInt(&ok) : 0;
        SetColWidths(c, ok ? width : defaultColWidth_);
    }
}

void TStringGridIni::Loaded()
{
    TControl::Loaded();
    ini_->Load();
}
