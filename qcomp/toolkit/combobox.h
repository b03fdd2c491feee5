// TComboBox: a drop-down list, editable (csDropDown) or a fixed list (csDropDownList).
#pragma once

#include <QStringList>

#include "control.h"

class QComboBox;

// Items, ItemIndex and Text read and write the inner combo directly; only the style, sorting and
// item height are held here.
class TComboBox : public TControl
{
    Q_OBJECT
    Q_PROPERTY(TComboBoxStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
    Q_PROPERTY(int DropDownCount READ DropDownCount WRITE SetDropDownCount)
    Q_PROPERTY(int ItemHeight MEMBER itemHeight_)

public:
    // Only csDropDown and csSimple are editable; the other three all act as a fixed list (see
    // IsListStyle).
    enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
    Q_ENUM(TComboBoxStyle)

    explicit TComboBox(QObject *owner = nullptr);

    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle s);
    bool IsListStyle() const { return style_ != csDropDown && style_ != csSimple; }
    QStringList Items() const;
    void SetItems(const QStringList &items);
    int ItemIndex() const;
    void SetItemIndex(int i);
    QString Text() const;
    void SetText(const QString &t);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    int DropDownCount() const;
    void SetDropDownCount(int v);
    QComboBox *Combo() const { return combo_; }

signals:
    // Raised with this component as Sender, only for the operator's choice or typing.
    void OnChange(QObject *Sender);

protected:
    virtual void Changed();

private:
    QComboBox *combo_;
    TComboBoxStyle style_ = csDropDown;
    int itemHeight_ = 13;
    bool sorted_ = false;
    // Raised while the program changes the inner combo, so that its signals do not raise OnChange.
    bool setting_ = false;
};
