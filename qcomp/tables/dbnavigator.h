// TDBNavigator: the row of buttons that moves through a table and edits it: first, prior,
// next, last, insert, delete (asks first), edit, post, cancel, refresh. Buttons that cannot act
// in the table's state are disabled; each has a hint. Failed posts and deletes are shown in a
// message box with the table's error text.
#pragma once

#include "tables/memtable.h"
#include "toolkit/control.h"

#include <QPointer>
#include <functional>

class QHBoxLayout;
class QToolButton;

class TDBNavigator : public TControl
{
    Q_OBJECT

public:
    enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    Q_ENUM(TNavigateBtn)

    explicit TDBNavigator(QObject *owner = nullptr);

    void SetDataSet(TMemTable *table);
    TMemTable *DataSet() const { return table_; }
    // Carries out what the button does (tests and keyboard use this too).
    void BtnClick(TNavigateBtn button);
    QToolButton *Button(TNavigateBtn button) const { return buttons_.value(button); }
    // Shows only these buttons (all by default), so that a narrow row keeps buttons a finger
    // can hit.
    void SetVisibleButtons(const QList<TNavigateBtn> &buttons);
    // Inserting done by the window instead of an empty record in the table (a dialog that
    // makes the whole record, say). Empty: the table's own Insert.
    void SetInsertHandler(std::function<void()> handler) { insertHandler_ = std::move(handler); }

signals:
    // Before and after a button's action (the window may post or save around it).
    void BeforeAction(TNavigateBtn button);
    void AfterAction(TNavigateBtn button);

private:
    void UpdateButtons();

    QPointer<TMemTable> table_;
    std::function<void()> insertHandler_;
    QList<QToolButton *> buttons_;
    QList<QMetaObject::Connection> links_;
};
