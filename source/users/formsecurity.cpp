/*
 * Edits the security levels of the windows' controls: a list of the windows that have security
 * bindings, and a grid of the chosen window's controls with hint, value, level and visibility.
 * Choosing a window shows it if hidden and records whether it was visible, so leaving it or hiding
 * the editor puts it back; choosing a row highlights its control and sets a red marker to its
 * left. Find hides the editor and filters every application event until the next mouse press,
 * which picks the window and control under the pointer. The test level goes to the security
 * control and is reset to -1 when the editor hides; filling_ mutes the list and grid signals while
 * the code itself changes them.
 */
#include "users/formsecurity.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "params/param.h"
#include "security/qsecurity.h"
#include "security/securitycontrol.h"
#include "security/securityforform.h"
#include "settings/inisave.h"
#include "toolkit/menu.h"
#include "toolkit/propertyaccess.h"
#include "users/formusers.h"

namespace {

// Buttons sized for touch use: at least 120 by 44 pixels.
QPushButton *Button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setMinimumSize(120, 44);
    return b;
}

// The text a control shows: its caption, text or value.
QString ValueOf(const QObject *control)
{
    // Tries the properties in this order and returns the first readable one that converts to a
    // string, so a control with both Caption and Text shows its Caption; empty when none fits.
    for (const char *name : {"Caption", "Text", "AsString"}) {
        const QMetaProperty p = FindProperty(control, QLatin1String(name));
        if (p.isValid() && p.isReadable()) {
            const QVariant v = p.read(control);
            if (v.canConvert<QString>())
                return v.toString();
        }
    }
    return {};
}

} // namespace

TFormSecurity::TFormSecurity(QObject *owner) : TForm(owner)
{
    QWidget *client = MakeTouchDialog(this, QStringLiteral("FormSecurity"), tr("Security levels"));
    SetBorderStyle(bsSizeable);
    SetBounds(40, 60, 900, 560);

    auto *top = new QVBoxLayout(client);
    auto *body = new QHBoxLayout;
    top->addLayout(body, 1);

    windows_ = new QListWidget(client);
    windows_->setObjectName(QStringLiteral("ListWindows"));
    windows_->setMaximumWidth(230);
    windows_->setToolTip(tr("The windows whose controls have levels"));
    body->addWidget(windows_);

    grid_ = new QTableWidget(0, 5, client);
    grid_->setObjectName(QStringLiteral("GridItems"));
    grid_->setHorizontalHeaderLabels({tr("Name"), tr("Hint"), tr("Value"), tr("Level"), tr("Visibility")});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setDefaultSectionSize(40);
    grid_->verticalHeader()->setVisible(false);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(colName, 170);
    grid_->setColumnWidth(colHint, 150);
    grid_->setColumnWidth(colValue, 130);
    grid_->setColumnWidth(colLevel, 60);
    // Digits typed in the grid reach eventFilter before the table handles them, so the quick level
    // and visibility work there.
    grid_->installEventFilter(this);
    body->addWidget(grid_, 1);

    auto *row = new QHBoxLayout;
    auto *row2 = new QHBoxLayout;
    top->addLayout(row);
    top->addLayout(row2);
    QPushButton *edit = Button(tr("&Edit"), client);
    QPushButton *find = Button(tr("&Find"), client);
    find->setToolTip(tr("Press here, then on a control of a window"));
    QPushButton *saveAll = Button(tr("Save all"), client);
    saveAll->setToolTip(tr("Save all rows to the file (not needed normally)"));
    quickLevel_ = new QCheckBox(tr("Quick &Level"), client);
    quickVisibility_ = new QCheckBox(tr("Quick &Visibility"), client);
    for (QCheckBox *c : {quickLevel_, quickVisibility_}) {
        c->setMinimumHeight(44);
        c->setToolTip(tr("A digit typed sets the chosen row at once"));
    }
    testLevel_ = new TqParam(this);
    testLevel_->SetName(QStringLiteral("ParamTestLevel"));
    testLevel_->Ini()->SetIniName(QStringLiteral("-"));
    testLevel_->SetCaption(tr("&Test level"));
    testLevel_->SetLabelWidth(110);
    testLevel_->SetPrompt(tr("Test level (-1: off)"));
    testLevel_->SetHint(tr("Shows every window as a user of this level sees it (-1: off)"));
    // Range -1 to 20 with no decimals, -1 meaning off; a new value comes back through AfterSet
    // into SetTestLevel.
    testLevel_->SetMinValue(-1);
    testLevel_->SetMaxValue(20);
    testLevel_->SetDesim(0);
    testLevel_->SetValue(-1);
    testLevel_->setFixedSize(220, 44);
    testLevel_->setParent(client);
    QPushButton *close = Button(tr("Close"), client);
    row->addWidget(edit);
    row->addWidget(find);
    row->addSpacing(20);
    row->addWidget(quickLevel_);
    row->addWidget(quickVisibility_);
    row->addStretch(1);
    row2->addWidget(testLevel_);
    row2->addStretch(1);
    row2->addWidget(saveAll);
    row2->addWidget(close);

    marker_ = new QLabel(QStringLiteral("->"));
    marker_->setObjectName(QStringLiteral("SecurityMarker"));
    // A frameless top-level window that stays on top and takes no focus, so it can stand beside a
    // control of another window without activating anything; it has no parent and the destructor
    // deletes it.
    marker_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus);
    marker_->setAttribute(Qt::WA_ShowWithoutActivating);
    marker_->setStyleSheet(QStringLiteral("QLabel { background: red; color: white; font-weight: bold; padding: 1px 3px; }"));
    marker_->adjustSize();

    // List entries read "name - caption"; only the first space-separated word, the form name, is
    // used.
    connect(windows_, &QListWidget::currentTextChanged, this, [this](const QString &text) {
        if (!filling_)
            SelectWindow(text.section(QLatin1Char(' '), 0, 0));
    });
    // The first argument of currentCellChanged is the new current row.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int r) {
        if (!filling_)
            RowChanged(r);
    });
    // A double click in the visibility column edits visibility; in any other column it edits the
    // level.
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column == colVisibility)
            EditVisibility();
        else
            EditLevel();
    });
    connect(edit, &QPushButton::clicked, this, [this] {
        if (grid_->currentColumn() == colVisibility)
            EditVisibility();
        else
            EditLevel();
    });
    connect(find, &QPushButton::clicked, this, [this] { StartFind(); });
    connect(saveAll, &QPushButton::clicked, this, [this] { SaveAll(); });
    connect(close, &QPushButton::clicked, this, [this] { Close(); });
    // The parameter's value is rounded to the nearest integer before it is applied.
    connect(testLevel_, &TqParam::AfterSet, this, [this](QObject *, double &v, bool &) { SetTestLevel(int(std::lround(v))); });
    auto *alt = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_T), this);
    connect(alt, &QShortcut::activated, this, [this] { testLevel_->Ask(); });
    // While the editor is visible it follows whichever bound window gets the focus.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { FollowActiveWindow(); });
}

TFormSecurity::~TFormSecurity()
{
    // Ends a running find and unhighlights the chosen control before the marker is deleted.
    SetFinding(false);
    ReleaseRow();
    delete marker_;
    DestroyComponents();
}

void TFormSecurity::SetFinding(bool on)
{
    // Keeps the application-wide filter installed at most once and removed only when installed.
    if (on == finding_)
        return;
    finding_ = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void TFormSecurity::SetSecurity(TSecurityControl *security) { security_ = security; }

void TFormSecurity::Populate()
{
    filling_ = true;
    // Remembered before the list is cleared, so the same window can be chosen again afterwards.
    const QString current = binding_ ? binding_->FormName() : QString();
    windows_->clear();
    if (security_)
        for (TSecurityForForm *b : security_->Bindings()) {
            const auto *w = qobject_cast<const TForm *>(b->Window());
            // The caption is appended after " - " only when it is not blank.
            windows_->addItem(b->FormName() + (w && !w->Caption().trimmed().isEmpty() ? QStringLiteral(" - ") + w->Caption() : QString()));
        }
    filling_ = false;
    // The window worked on before, else the main window.
    if (current.isEmpty() || !SelectWindow(current))
        SelectWindow(QStringLiteral("FormQ7100"));
}

QStringList TFormSecurity::WindowNames() const
{
    QStringList names;
    for (int i = 0; i < windows_->count(); ++i)
        names << windows_->item(i)->text().section(QLatin1Char(' '), 0, 0);
    return names;
}

bool TFormSecurity::SelectWindow(const QString &name)
{
    if (!security_)
        return false;
    TSecurityForForm *binding = nullptr;
    // Case-insensitive match; with duplicate names the last binding wins.
    for (TSecurityForForm *b : security_->Bindings())
        if (b->FormName().compare(name, Qt::CaseInsensitive) == 0)
            binding = b;
    if (!binding)
        return false;
    if (binding != binding_) {
        ReleaseRow();
        // The window shown before goes back to how it was.
        if (shownWindow_ && !shownWindowWasVisible_ && shownWindow_ != this)
            shownWindow_->hide();
        binding_ = binding;
        shownWindow_ = qobject_cast<QWidget *>(binding->Window());
        // Recorded before the window is shown, so it can be hidden again when another window is
        // chosen or the editor hides.
        shownWindowWasVisible_ = shownWindow_ && shownWindow_->isVisible();
        if (shownWindow_ && shownWindow_ != this && isVisible()) {
            shownWindow_->show();
            // The editor is raised above the window it just showed.
            raise();
        }
        FillGrid();
    }
    // filling_ keeps setCurrentRow's signal from calling SelectWindow again.
    filling_ = true;
    const QStringList names = WindowNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(binding->FormName(), Qt::CaseInsensitive) == 0)
            windows_->setCurrentRow(i);
    filling_ = false;
    // The test level follows the window chosen.
    SetTestLevel(int(std::lround(testLevel_->GetValue())));
    return true;
}

void TFormSecurity::FillGrid()
{
    filling_ = true;
    grid_->clearContents();
    const QList<TqSecurity *> items = binding_ ? binding_->SecurityItems() : QList<TqSecurity *>();
    grid_->setRowCount(int(items.size()));
    for (int r = 0; r < items.size(); ++r)
        ShowRow(r);
    filling_ = false;
    // Runs after filling_ is cleared, so RowChanged(-1) finds no item, clears any highlight and
    // hides the marker; a fresh grid has no chosen row.
    grid_->setCurrentCell(-1, -1);
}

TqSecurity *TFormSecurity::ItemAtRow(int row) const
{
    // A negative row (-1 when no row is current) or a row past the end gives null.
    if (!binding_ || row < 0)
        return nullptr;
    const QList<TqSecurity *> items = binding_->SecurityItems();
    return row < items.size() ? items[row] : nullptr;
}

void TFormSecurity::ShowRow(int row)
{
    TqSecurity *item = ItemAtRow(row);
    if (!item)
        return;
    QObject *c = item->ItemToControl();
    const auto *w = qobject_cast<QWidget *>(c);
    // Widgets give their tooltip; other controls their "Hint" property.
    const QString hint = w ? w->toolTip() : GetPropValue(c, QStringLiteral("Hint")).toString();
    // The texts follow the header order Name, Hint, Value, Level, Visibility; missing cells are
    // created on first use.
    const QStringList texts = {item->ControlName(), hint, ValueOf(c), QString::number(item->Level()),
                               QString::number(item->Visibility())};
    for (int col = 0; col < texts.size(); ++col) {
        QTableWidgetItem *cell = grid_->item(row, col);
        if (!cell) {
            cell = new QTableWidgetItem;
            grid_->setItem(row, col, cell);
        }
        cell->setText(texts[col]);
    }
}

TqSecurity *TFormSecurity::SelectedItem() const { return ItemAtRow(grid_->currentRow()); }

bool TFormSecurity::SelectControl(const QString &name)
{
    if (!binding_)
        return false;
    const QList<TqSecurity *> items = binding_->SecurityItems();
    for (int r = 0; r < items.size(); ++r)
        if (items[r]->ControlName().compare(name, Qt::CaseInsensitive) == 0) {
            // Keeps the user's column, or the level column when none is current.
            grid_->setCurrentCell(r, grid_->currentColumn() < 0 ? colLevel : grid_->currentColumn());
            RowChanged(r); // also when the row was current already
            return true;
        }
    return false;
}

void TFormSecurity::ReleaseRow()
{
    if (highlighted_)
        highlighted_->Highlight(false);
    highlighted_ = nullptr;
    if (marker_)
        marker_->hide();
}

void TFormSecurity::RowChanged(int row)
{
    TqSecurity *item = ItemAtRow(row);
    // Same item again: only the marker is moved, for example after the window moved.
    if (item == highlighted_) {
        PlaceMarker();
        return;
    }
    ReleaseRow();
    if (!item)
        return;
    // The control can be seen and found while its row is chosen.
    item->Highlight(true);
    highlighted_ = item;
    PlaceMarker();
}

void TFormSecurity::PlaceMarker()
{
    auto *w = highlighted_ ? qobject_cast<QWidget *>(highlighted_->ItemToControl()) : nullptr;
    // The marker hides when there is no widget, the editor is hidden, a find runs or the control
    // is not visible.
    if (!w || !isVisible() || finding_ || !w->isVisible()) {
        marker_->hide();
        return;
    }
    marker_->adjustSize();
    // Aims at the control's left edge, halfway down; the marker ends 2 pixels left of it and is
    // centred on that height.
    const QPoint at = w->mapToGlobal(QPoint(0, w->height() / 2));
    marker_->move(at.x() - marker_->width() - 2, at.y() - marker_->height() / 2);
    marker_->show();
    marker_->raise();
}

void TFormSecurity::Written(const QList<TqSecurity *> &items)
{
    // Writes each changed item, then redraws only the grid rows of the current window that are
    // among them.
    for (TqSecurity *item : items)
        item->Write();
    const QList<TqSecurity *> all = binding_ ? binding_->SecurityItems() : QList<TqSecurity *>();
    for (int r = 0; r < all.size(); ++r)
        if (items.contains(all[r]))
            ShowRow(r);
}

void TFormSecurity::SetLevel(int level)
{
    TqSecurity *item = SelectedItem();
    if (!item)
        return;
    item->SetLevel(level);
    // A new level also changes the item's lower containers, so they are written and redrawn with
    // it.
    QList<TqSecurity *> changed{item};
    changed += item->LowerContainers();
    Written(changed);
}

void TFormSecurity::SetVisibility(int visibility)
{
    TqSecurity *item = SelectedItem();
    if (!item)
        return;
    item->SetVisibility(visibility);
    Written({item});
}

bool TFormSecurity::EditLevel()
{
    TqSecurity *item = SelectedItem();
    if (!item || !item->AskLevel())
        return false;
    QList<TqSecurity *> changed{item};
    changed += item->LowerContainers();
    Written(changed);
    return true;
}

bool TFormSecurity::EditVisibility()
{
    TqSecurity *item = SelectedItem();
    if (!item || !item->AskVisibility())
        return false;
    Written({item});
    return true;
}

bool TFormSecurity::TypeDigit(int digit)
{
    TqSecurity *item = SelectedItem();
    // False for a digit outside 0..9 or when neither quick box is checked, so the key goes on to
    // normal handling; with both checked one digit sets level and visibility.
    if (!item || digit < 0 || digit > 9 || (!quickLevel_->isChecked() && !quickVisibility_->isChecked()))
        return false;
    if (quickLevel_->isChecked())
        SetLevel(digit);
    if (quickVisibility_->isChecked())
        SetVisibility(digit);
    return true;
}

void TFormSecurity::SetQuickLevel(bool on) { quickLevel_->setChecked(on); }
void TFormSecurity::SetQuickVisibility(bool on) { quickVisibility_->setChecked(on); }

void TFormSecurity::SetTestLevel(int level)
{
    // Anything below -1 means off; -5 becomes -1.
    if (level < -1)
        level = -1;
    // Set only when it differs, so the AfterSet call coming back here does not repeat.
    if (int(std::lround(testLevel_->GetValue())) != level)
        testLevel_->SetValue(level);
    if (security_)
        security_->SetTestLevel(level);
    // The chosen control stays in view whatever the test level hides.
    if (highlighted_) {
        // Off and then on again, so the highlight is applied anew under the new test level.
        TqSecurity *item = highlighted_;
        item->Highlight(false);
        item->Highlight(true);
    }
}

void TFormSecurity::StartFind()
{
    marker_->hide();
    // The editor hides so it covers no window; hideEvent sees finding_ set and keeps the window,
    // row and test level.
    Hide();
    SetFinding(true);
}

bool TFormSecurity::FindAt(const QPoint &globalPos)
{
    // The find ends at the first press, whether or not it hits a control.
    SetFinding(false);
    QWidget *under = QApplication::widgetAt(globalPos);
    TForm *window = nullptr;
    // Walks up from the widget under the pointer to the nearest TForm.
    for (QWidget *w = under; w && !window; w = w->parentWidget())
        window = qobject_cast<TForm *>(w);
    bool found = false;
    if (window && window != this && security_ && security_->BindingOf(window)) {
        SelectWindow(window->Name());
        // Above the client area: the window's main menu.
        const QPoint inClient = window->ClientWidget()->mapFromGlobal(globalPos);
        // A point above the client area of a window with a menu selects the menu's row.
        if (inClient.y() < 0 && window->Menu()) {
            found = SelectControl(AsComponent(window->Menu()) ? AsComponent(window->Menu())->Name() : QString());
        } else {
            // Walks up toward the window and stops at the first widget the binding lists.
            for (QWidget *w = under; w && w != window && !found; w = w->parentWidget())
                if (security_->BindingOf(window)->FindItem(w))
                    found = SelectControl(AsComponent(w) ? AsComponent(w)->Name() : QString());
        }
    }
    // The editor comes back whether or not a control was found.
    Show();
    raise();
    PlaceMarker();
    return found;
}

bool TFormSecurity::SaveAll() { return security_ && security_->WriteAll(); }

void TFormSecurity::FollowActiveWindow()
{
    if (!isVisible() || finding_ || !security_)
        return;
    QWindow *focus = QGuiApplication::focusWindow();
    for (TSecurityForForm *b : security_->Bindings()) {
        auto *w = qobject_cast<QWidget *>(b->Window());
        // Matched by native window handle; a binding whose widget has no handle yet is skipped.
        if (w && w != this && w->windowHandle() && w->windowHandle() == focus) {
            if (b != binding_)
                SelectWindow(b->FormName());
            return;
        }
    }
}

bool TFormSecurity::eventFilter(QObject *watched, QEvent *event)
{
    if (finding_ && event->type() == QEvent::MouseButtonPress) {
        // During a find every mouse press anywhere in the application is consumed here and never
        // reaches its widget.
        FindAt(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return true;
    }
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(event);
        // Only digits that TypeDigit accepted are consumed; other keys go to the grid.
        if (k->key() >= Qt::Key_0 && k->key() <= Qt::Key_9 && TypeDigit(k->key() - Qt::Key_0))
            return true;
    }
    return TForm::eventFilter(watched, event);
}

void TFormSecurity::keyPressEvent(QKeyEvent *event)
{
    // Digits typed outside the grid follow the same quick rules.
    if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9 && TypeDigit(event->key() - Qt::Key_0))
        return;
    TForm::keyPressEvent(event);
}

void TFormSecurity::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    // The marker is placed again once the editor is visible, since PlaceMarker hides it while the
    // editor is hidden.
    PlaceMarker();
}

void TFormSecurity::hideEvent(QHideEvent *event)
{
    // A hide during a find is temporary, so nothing is reset then.
    if (!finding_) {
        // Closing puts everything back: the row's control, the window shown, the user's level.
        ReleaseRow();
        if (shownWindow_ && !shownWindowWasVisible_)
            shownWindow_->hide();
        // Cleared so the next SelectWindow treats any window as new and shows it again.
        shownWindow_ = nullptr;
        binding_ = nullptr;
        SetTestLevel(-1);
    }
    marker_->hide();
    TForm::hideEvent(event);
}

TFormSecurity *ShowFormSecurity(TFormUsers *users, bool modal)
{
    if (!users)
        return nullptr;
    // One editor per users window: an existing one is reused.
    auto *editor = qobject_cast<TFormSecurity *>(users->FindOwned(QStringLiteral("FormSecurity")));
    if (!editor)
        editor = new TFormSecurity(users);
    // The security control is set and the list rebuilt on every call, so windows bound since the
    // last call appear.
    editor->SetSecurity(users->Security());
    editor->Populate();
    if (modal) {
        // With modal set the call returns only after the editor closes.
        editor->ShowModal();
    } else {
        editor->Show();
        editor->raise();
        editor->activateWindow();
    }
    return editor;
}
