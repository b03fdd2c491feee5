/*
 * Wraps a QComboBox as a TControl whose style switches between an editable box and a fixed list.
 * The setting_ flag is raised around every change the program makes, so only the operator's choice
 * or typing reaches Changed and OnChange.
 */
#include "combobox.h"

#include <QComboBox>
#include <QLineEdit>

TComboBox::TComboBox(QObject *owner) : TControl(owner), combo_(new QComboBox)
{
    SetInner(combo_);
    combo_->setEditable(true);
    // NoInsert keeps typed text out of the item list, so Enter adds no entry.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    resize(145, 21);
    // The operator's choice or typing raises OnChange; program changes do not, as in the original.
    connect(combo_, &QComboBox::activated, this, [this] { Changed(); });
    connect(combo_, &QComboBox::editTextChanged, this, [this] {
        // Typing counts only while the line edit has focus, so text changes that Qt makes itself
        // do not raise OnChange.
        if (!setting_ && combo_->lineEdit() && combo_->lineEdit()->hasFocus())
            Changed();
    });
}

void TComboBox::SetStyle(TComboBoxStyle s)
{
    style_ = s;
    // The text is read before the switch, so that an editable box gets back the text it showed.
    const QString text = Text();
    setting_ = true;
    combo_->setEditable(!IsListStyle());
    if (!IsListStyle() && combo_->lineEdit())
        combo_->lineEdit()->setText(text);
    setting_ = false;
}

QStringList TComboBox::Items() const
{
    QStringList list;
    for (int i = 0; i < combo_->count(); ++i)
        list << combo_->itemText(i);
    return list;
}

void TComboBox::SetItems(const QStringList &items)
{
    setting_ = true;
    const QString text = combo_->currentText();
    combo_->clear();
    QStringList list = items;
    if (sorted_)
        list.sort(Qt::CaseInsensitive);
    combo_->addItems(list);
    // No item is selected after a refill. An editable box gets its old text back; a list box shows
    // nothing.
    combo_->setCurrentIndex(-1);
    if (!IsListStyle())
        combo_->setEditText(text);
    setting_ = false;
}

int TComboBox::ItemIndex() const { return combo_->currentIndex(); }

void TComboBox::SetItemIndex(int i)
{
    setting_ = true;
    combo_->setCurrentIndex(i >= 0 && i < combo_->count() ? i : -1);
    setting_ = false;
}

QString TComboBox::Text() const
{
    return combo_->isEditable() ? combo_->currentText()
                                : (combo_->currentIndex() >= 0 ? combo_->currentText() : QString());
}

void TComboBox::SetText(const QString &t)
{
    setting_ = true;
    if (combo_->isEditable()) {
        // An exact, case-sensitive match selects that item, else the index becomes -1 and the text
        // is still shown. A list box ignores text that matches no item.
        const int i = combo_->findText(t, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        combo_->setCurrentIndex(i);
        combo_->setEditText(t);
    } else {
        const int i = combo_->findText(t, Qt::MatchFixedString);
        if (i >= 0)
            combo_->setCurrentIndex(i);
    }
    setting_ = false;
}

void TComboBox::SetSorted(bool v)
{
    sorted_ = v;
    if (v)
        SetItems(Items());
}

int TComboBox::DropDownCount() const { return combo_->maxVisibleItems(); }
void TComboBox::SetDropDownCount(int v) { combo_->setMaxVisibleItems(std::max(1, v)); }

void TComboBox::Changed() { emit OnChange(this); }
