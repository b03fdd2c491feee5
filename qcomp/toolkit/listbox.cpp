#include "listbox.h"

#include <QListWidget>

TListBox::TListBox(QObject *owner) : TControl(owner), list_(new QListWidget)
{
    SetInner(list_);
    resize(121, 97);
    SetParentColor(false);
    SetColor(clWindow);
    // The operator's selection is a click, as in the original; program changes are not.
    connect(list_, &QListWidget::itemClicked, this, [this] { Click(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { emit OnDblClick(this); });
    connect(list_, &QListWidget::currentRowChanged, this, [this] {
        if (!setting_ && list_->hasFocus())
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

int TListBox::Count() const { return list_->count(); }
int TListBox::ItemIndex() const { return list_->currentRow(); }

void TListBox::SetItemIndex(int index)
{
    setting_ = true;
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
    if (v)
        SetItems(Items());
}
