/*
 * Wraps a QTableView as a control whose columns are named by each model's header field name. Width
 * and move calls made in code raise programChange_, so the header's resize and move signals report
 * only operator changes as ColumnsChangedByUser. An event filter on the header viewport tracks
 * whether a mouse button is held there.
 */
#include "settings/fieldgrid.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>

TFieldGrid::TFieldGrid(QObject *owner) : TControl(owner), view_(new QTableView)
{
    SetInner(view_);
    resize(320, 120);
    QHeaderView *header = view_->horizontalHeader();
    header->setSectionsMovable(true);
    header->setMinimumSectionSize(0); // stored widths apply as they are, narrow ones too
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (!programChange_)
            emit ColumnsChangedByUser();
    });
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        if (!programChange_)
            emit ColumnsChangedByUser();
    });
}

void TFieldGrid::SetModel(QAbstractItemModel *model)
{
    // Signals from the previous model are cut from this grid, so its resets no longer emit
    // LinkActive.
    if (QAbstractItemModel *old = view_->model())
        disconnect(old, nullptr, this, nullptr);
    view_->setModel(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::modelReset, this, &TFieldGrid::LinkActive);
    // LinkActive fires at once for a new model and again on every reset of it.
    emit LinkActive();
}

QAbstractItemModel *TFieldGrid::Model() const
{
    return view_->model();
}

QHeaderView *TFieldGrid::Header() const
{
    return view_->horizontalHeader();
}

int TFieldGrid::ColumnCount() const
{
    return Model() ? Model()->columnCount() : 0;
}

QString TFieldGrid::ColumnField(int column) const
{
    if (!Model() || column < 0 || column >= ColumnCount())
        return QString();
    return Model()->headerData(column, Qt::Horizontal, FieldNameRole).toString();
}

int TFieldGrid::FindColumn(const QString &field) const
{
    if (field.isEmpty())
        return -1;
    for (int c = 0; c < ColumnCount(); ++c) {
        // Field names compare without regard to case; an empty name or no match gives -1.
        if (ColumnField(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

int TFieldGrid::ColumnAt(int position) const
{
    // Maps a display position to the model column shown there.
    return Header()->logicalIndex(position);
}

int TFieldGrid::ColumnWidth(int column) const
{
    return Header()->sectionSize(column);
}

void TFieldGrid::SetColumnWidth(int column, int width)
{
    programChange_ = true;
    Header()->resizeSection(column, qMax(0, width));
    programChange_ = false;
}

void TFieldGrid::MoveColumn(int column, int position)
{
    programChange_ = true;
    // The header moves sections by visual index, so the logical column is converted first.
    Header()->moveSection(Header()->visualIndex(column), position);
    programChange_ = false;
}

bool TFieldGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Header()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress)
            movingColumn_ = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            movingColumn_ = false;
    }
    return TControl::eventFilter(watched, event);
}
