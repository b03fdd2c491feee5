/*
 * Wraps a QListWidget as a control whose rows never fall below a settable height and which reports
 * a click when the operator selects a row. The setting_ flag marks changes made by the program, so
 * currentRowChanged does not report them; SetItems and SetItemIndex raise it around their changes.
 */
#include "listbox.h"

#include <QApplication>
#include <QListWidget>
#include <QStyledItemDelegate>

namespace {

// Rows at least the list's item height.
class TRowHeightDelegate : public QStyledItemDelegate
{
public:
    // The delegate keeps a pointer to the list box's itemHeight_, so a later SetItemHeight takes
    // effect without replacing the delegate. Example: a style hint of 16 with an item height of 20
    // gives rows of 20.
    TRowHeightDelegate(const int *height, QObject *parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), *height_));
        return size;
    }

private:
    const int *height_;
};

} // namespace

TListBox::TListBox(QObject *owner) : TControl(owner), list_(new QListWidget)
{
    SetInner(list_);
    resize(121, 97);
    SetParentColor(false);
    SetColor(clWindow);
    list_->setItemDelegate(new TRowHeightDelegate(&itemHeight_, list_));
    // The operator's selection is a click, as in the original; program changes are not.
    connect(list_, &QListWidget::itemClicked, this, [this] { Click(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { emit OnDblClick(this); });
    connect(list_, &QListWidget::currentRowChanged, this, [this] {
        // Keys move the selection; a touch is clicked once, by itemClicked on release.
        if (!setting_ && list_->hasFocus() && QApplication::mouseButtons() == Qt::NoButton)
            Click();
    });
}

QStringList TListBox::Items() const
{
    QStringList items;
    for (int i = 0; i < list_->count(); ++i)
        items << list_->item(i)->text();
    return items;
}

void TListBox::SetItems(const QStringList &items)
{
    setting_ = true;
    list_->clear();
    QStringList sorted = items;
    if (sorted_)
        sorted.sort(Qt::CaseInsensitive);
    list_->addItems(sorted);
    setting_ = false;
}

void TListBox::SetItemHeight(int v)
{
    itemHeight_ = v;
    // Relayout so the delegate's sizeHint is asked again with the new height.
    list_->doItemsLayout();
}

int TListBox::Count() const { return list_->count(); }
int TListBox::ItemIndex() const { return list_->currentRow(); }

void TListBox::SetItemIndex(int index)
{
    setting_ = true;
    // An index out of range, such as 5 with 3 items, clears the selection with -1.
    list_->setCurrentRow(index >= 0 && index < list_->count() ? index : -1);
    setting_ = false;
}

QString TListBox::SelectedText() const
{
    const int i = ItemIndex();
    return i >= 0 ? list_->item(i)->text() : QString();
}

void TListBox::SetSorted(bool v)
{
    sorted_ = v;
    // Sorting reuses SetItems on the current texts, while turning sorting off leaves the order as
    // it is.
    if (v)
        SetItems(Items());
}
