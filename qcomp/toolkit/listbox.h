// TListBox: a list of text items with one selected.
#pragma once

#include <QStringList>

#include "control.h"

class QListWidget;

class TListBox : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)

public:
    explicit TListBox(QObject *owner = nullptr);

    QStringList Items() const;
    void SetItems(const QStringList &items);
    int Count() const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    QString SelectedText() const;
    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    QListWidget *List() const { return list_; }
    // Rows are at least this high (a list for a finger); the designer's 13 leaves the font's.
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int v);

private:
    QListWidget *list_;
    int itemHeight_ = 13;
    bool sorted_ = false;
    bool setting_ = false;
};
