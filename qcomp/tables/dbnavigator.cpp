/*
 * Builds the navigator's row of buttons and keeps each one enabled to match the bound table's
 * state. The constructor makes one tool button per entry of kButtons, in TNavigateBtn order, so
 * the enum value is also the index into buttons_ and into the enabled list of UpdateButtons.
 * SetDataSet connects the table's state, scroll and data signals to UpdateButtons. BtnClick runs
 * the chosen table action between the BeforeAction and AfterAction signals.
 */
#include "tables/dbnavigator.h"

#include "tables/memtable.h"
#include "toolkit/prompt.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

struct TButtonText
{
    const char *Face;
    const char *Hint;
};

// Faces and hints in TNavigateBtn order. QT_TRANSLATE_NOOP only marks the hints for translation;
// Tr translates them at run time in the same "TDBNavigator" context.
constexpr TButtonText kButtons[] = {
    {"|<", QT_TRANSLATE_NOOP("TDBNavigator", "First record")},
    {"<", QT_TRANSLATE_NOOP("TDBNavigator", "Prior record")},
    {">", QT_TRANSLATE_NOOP("TDBNavigator", "Next record")},
    {">|", QT_TRANSLATE_NOOP("TDBNavigator", "Last record")},
    {"+", QT_TRANSLATE_NOOP("TDBNavigator", "Insert record")},
    {"-", QT_TRANSLATE_NOOP("TDBNavigator", "Delete record")},
    {"\u270E", QT_TRANSLATE_NOOP("TDBNavigator", "Edit record")},
    {"\u2713", QT_TRANSLATE_NOOP("TDBNavigator", "Post edit")},
    {"\u2717", QT_TRANSLATE_NOOP("TDBNavigator", "Cancel edit")},
    {"\u21BB", QT_TRANSLATE_NOOP("TDBNavigator", "Refresh data")},
};

QString Tr(const char *text) { return QCoreApplication::translate("TDBNavigator", text); }

} // namespace

TDBNavigator::TDBNavigator(QObject *owner) : TControl(owner)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // One button per enum value up to nbRefresh, ten in all. The lambda keeps the index, so a
    // click calls BtnClick with that button.
    for (int i = 0; i <= nbRefresh; ++i) {
        auto *b = new QToolButton;
        b->setText(QString::fromUtf8(kButtons[i].Face));
        b->setToolTip(Tr(kButtons[i].Hint));
        b->setAccessibleName(Tr(kButtons[i].Hint));
        b->setMinimumSize(40, 40);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(b, &QToolButton::clicked, this, [this, i] { BtnClick(TNavigateBtn(i)); });
        layout->addWidget(b);
        buttons_ << b;
    }
    SetInner(row);
    resize(440, 44);
    UpdateButtons();
}

void TDBNavigator::SetDataSet(TMemTable *table)
{
    // Drops the connections to the previous table so that it no longer refreshes these buttons.
    for (const auto &c : std::as_const(links_))
        disconnect(c);
    links_.clear();
    table_ = table;
    if (table) {
        links_ << connect(table, &TMemTable::StateChanged, this, &TDBNavigator::UpdateButtons)
               << connect(table, &TMemTable::AfterScroll, this, &TDBNavigator::UpdateButtons)
               << connect(table, &TMemTable::DataChanged, this, &TDBNavigator::UpdateButtons);
    }
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(const QList<TNavigateBtn> &buttons)
{
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setVisible(buttons.contains(TNavigateBtn(i)));
}

void TDBNavigator::BtnClick(TNavigateBtn button)
{
    // Ignores the call while the button is disabled or hidden, including a call from code for a
    // hidden button.
    if (!table_ || !table_->Active() || !buttons_.value(button)->isEnabled() || buttons_.value(button)->isHidden())
        return;
    emit BeforeAction(button);
    // A BeforeAction handler may unbind or delete the table; the QPointer then reads null and no
    // action runs.
    if (!table_)
        return;
    TMemTable &t = *table_;
    bool ok = true;
    switch (button) {
    case nbFirst: t.First(); break;
    case nbPrior: t.Prior(); break;
    case nbNext: t.Next(); break;
    case nbLast: t.Last(); break;
    case nbInsert:
        if (insertHandler_)
            insertHandler_();
        else
            ok = t.Insert();
        break;
    case nbDelete:
        // Answering Cancel returns at once, so UpdateButtons and AfterAction are skipped.
        if (MessageDlg(Tr("Delete record?"), TPromptIcon::Question, {mrOk, mrCancel}) != mrOk)
            return;
        ok = t.Delete();
        break;
    case nbEdit: ok = t.Edit(); break;
    case nbPost: ok = t.Post(); break;
    case nbCancel: t.Cancel(); break;
    case nbRefresh: t.Refresh(); break;
    }
    // Only Insert without a handler, Delete, Edit and Post set ok, so the message appears only
    // when one of them fails and the table has error text.
    if (!ok && !t.LastError().isEmpty())
        MessageDlg(t.LastError(), TPromptIcon::Error, {mrOk});
    UpdateButtons();
    emit AfterAction(button);
}

void TDBNavigator::UpdateButtons()
{
    const bool active = table_ && table_->Active();
    const bool editing = active && table_->State() != TDataSetState::Browse;
    const bool empty = !active || table_->IsEmpty();
    // Example: in a table of 5 records at RecNo 4, atLast is true, so Next and Last are off. While
    // editing, only Post and Cancel are on, and an inactive table disables all ten.
    const bool atFirst = empty || table_->RecNo() <= 0;
    const bool atLast = empty || table_->RecNo() >= table_->RecordCount() - 1;
    const bool enabled[] = {active && !editing && !atFirst, active && !editing && !atFirst,
                            active && !editing && !atLast,  active && !editing && !atLast,
                            active && !editing,             active && !editing && !empty,
                            active && !editing && !empty,   editing,
                            editing,                        active && !editing};
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setEnabled(enabled[i]);
}
