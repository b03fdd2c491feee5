/*
 * Runs the users window: it loads the user table, lets the operator log in or switch user by nick
 * name and personal id, and edits users in place. Login either returns at once or shows the window
 * modally. ShowUsers shows it modelessly, and Done, Exit or Cancel close it and report through
 * Notice. A navigator edit opens with StateChanged, which keeps a copy of the record. PostEdit
 * checks that edit against the copy before posting and saving the file. While the window is idle,
 * a timer hides it, and a filter on the whole application then turns the next mouse press into
 * showing it again.
 */
#include "users/formusers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cmath>

#include "dialogs/ask.h"
#include "errors/commerror.h"
#include "orders/tablefiles.h"
#include "security/securitycontrol.h"
#include "settings/dbgridini.h"
#include "shell/application.h"
#include "tables/dbnavigator.h"
#include "tables/gridlink.h"
#include "tables/memtable.h"
#include "toolkit/classregistry.h"
#include "toolkit/edit.h"
#include "toolkit/notebook.h"
#include "toolkit/prompt.h"
#include "toolkit/timer.h"
#include "users/formsecurity.h"
#include "users/idhash.h"

namespace {

const QStringList kColumns = {QStringLiteral("Nr"), QStringLiteral("Name"), QStringLiteral("Nick name"),
                              QStringLiteral("Passwd"), QStringLiteral("SecLevel")};
// Shown only while a user is edited.
const QStringList kEditColumns = {QStringLiteral("Nr"), QStringLiteral("Passwd"), QStringLiteral("SecLevel")};

// An id on the masked keypad (0 to 9999). `abandoned` closes the question (a program's).
bool AskId(const QString &prompt, int *id, std::function<bool()> abandoned = {})
{
    RegisterDialogPrompts();
    TPromptRequest request;
    request.kind = QStringLiteral("number");
    request.title = QCoreApplication::translate("TFormNumerot", "Input");
    request.text = prompt;
    request.values.insert(QStringLiteral("value"), 0.0);
    request.values.insert(QStringLiteral("min"), 0.0);
    request.values.insert(QStringLiteral("max"), 9999.0);
    request.values.insert(QStringLiteral("decimals"), 0);
    request.values.insert(QStringLiteral("masked"), true);
    request.values.insert(QStringLiteral("prompt"), prompt);
    request.abandoned = std::move(abandoned);
    for (int i = 0; i < 10; ++i) {
        const TPromptAnswer answer = Prompts().Ask(request);
        if (answer.result != mrOk || (request.abandoned && request.abandoned()))
            return false;
        bool ok = false;
        const double v = answer.value.toDouble(&ok);
        // An answer of 12.6 passes and is stored as 13 through lround. An answer of 10000, or one
        // that is not a number, asks again.
        if (ok && std::isfinite(v) && v >= 0 && v <= 9999) {
            *id = int(std::lround(v));
            return true;
        }
    }
    return false;
}

// The grid's cells while a user is edited: values go into the edit buffer, never straight
// into the table; the Passwd cell shows no hash and takes no id (only clearing).
class TUsersDelegate : public QStyledItemDelegate
{
public:
    // The grid owns the delegate as its Qt parent. The form is kept only as a raw pointer.
    TUsersDelegate(TFormUsers *form, TDBGridIni *grid) : QStyledItemDelegate(grid), form_(form), grid_(grid) {}

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The column is matched by field name, so the cell is masked wherever the Passwd column
        // sits. An empty cell stays empty and so shows that no id is set.
        if (IsPasswd(index) && !option->text.isEmpty())
            option->text = QStringLiteral("****");
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The last editor opened and its index are remembered so that CommitOpen can write a cell
        // whose editing has not been finished.
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor_ = editor;
        index_ = index;
        return editor;
    }
    // The cell being typed goes into the edit buffer (before a post).
    void CommitOpen()
    {
        // The model argument is null because setModelData writes through the form's table and
        // never uses the model.
        if (editor_ && index_.isValid())
            setModelData(editor_, nullptr, index_);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && IsPasswd(index)) {
            line->clear();
            line->setPlaceholderText(QCoreApplication::translate("TFormUsers", "empty: no id"));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        TMemTable *users = form_->Users();
        auto *line = qobject_cast<QLineEdit *>(editor);
        // The write is dropped unless the form is editing, the dataset is in Edit state (not
        // Insert), and the cell lies on the current record. This keeps a stale editor from writing
        // to another user.
        if (!form_->Editing() || !line || users->State() != TDataSetState::Edit || index.row() != users->RecNo())
            return;
        const QString field = grid_->ColumnField(index.column());
        const QString text = line->text().trimmed();
        if (IsPasswd(index)) {
            // Any typed text is refused with a warning and the stored value stays. Only an empty
            // cell gets through, and it clears the id.
            if (!text.isEmpty()) {
                MessageDlg(QCoreApplication::translate(
                               "TFormUsers", "A personal id is set with \"Change Passwd\"; here it can only be cleared."),
                           TPromptIcon::Warning, {mrOk});
                return;
            }
            users->SetValue(field, QVariant());
        } else if (!users->SetValue(field, text.isEmpty() ? QVariant() : QVariant(text))) {
            MessageDlg(users->LastError(), TPromptIcon::Warning, {mrOk});
            return;
        }
        // The view is repainted by hand because the value went into the table and not through the
        // model.
        grid_->View()->viewport()->update();
    }

private:
    bool IsPasswd(const QModelIndex &index) const
    {
        return grid_->ColumnField(index.column()).compare(QLatin1String("Passwd"), Qt::CaseInsensitive) == 0;
    }
    TFormUsers *form_;
    TDBGridIni *grid_;
    mutable QPointer<QWidget> editor_;
    mutable QPersistentModelIndex index_;
};

} // namespace

TFormUsers::TFormUsers(QObject *owner) : TForm(owner)
{
    SetName(QStringLiteral("FormUsers"));
    SetCaption(tr("Users"));
    users_ = new TIlvoDataSet(this);
    users_->SetName(QStringLiteral("QueryUsers"));
    OpenUsers();
    connect(users_, &TMemTable::StateChanged, this, &TFormUsers::StateChanged);
    connect(users_, &TMemTable::AfterScroll, this, &TFormUsers::ShowNickOfCursor);

    TUserGate gate;
    // The login gate's choice carries the nick and level only when Login succeeded. The leave flag
    // is set either way.
    gate.login = [this] {
        TUserChoice c;
        c.ok = Login();
        if (c.ok) {
            c.nick = nick_;
            c.level = level_;
        }
        c.leave = exitChosen_;
        return c;
    };
    gate.showUsers = [this] { ShowUsers(); };
    SetUserGate(gate);
    // The logic programs' "CondAskPasswd": the current user's id.
    TWidgetPrompts::RegisterDialog(QStringLiteral("userpassword"), [this](const TPromptRequest &r) {
        // When the window is hidden the cursor may have moved, so it is put back on the logged-in
        // user before that user's id is checked.
        if (!isVisible())
            LocateCurrent();
        TPromptAnswer a;
        bool right = false;
        // An empty table makes the answer false. A user without an id is accepted without a
        // question.
        if (!users_->IsEmpty()) {
            if (!HasPasswd(users_->Value(QStringLiteral("Passwd")))) {
                right = true;
            } else {
                int id = 0;
                const QString prompt = Text("Nick name") + QStringLiteral(": ") + tr("Give personal id");
                right = AskId(prompt, &id, r.abandoned) &&
                        PasswdMatches(users_->Value(QStringLiteral("Passwd")), id, Text("Nick name"), Text("Name"));
            }
        }
        // The answer is always mrOk, and whether the id was right travels in the value. Abandoning
        // the question therefore yields a false value, not a cancelled prompt.
        a.result = mrOk;
        a.value = right;
        return a;
    });
    // Every request to show the security editor opens this form's editor, whichever security
    // control asked.
    TSecurityControl::SetEditorHook([this](TSecurityControl *, bool modal) { ShowFormSecurity(this, modal); });
}

TFormUsers::~TFormUsers()
{
    // The hooks installed in the constructor are removed before the components go, so no
    // registered lambda keeps a captured this that no longer exists.
    SetCapture(false);
    SetUserGate({});
    TWidgetPrompts::RegisterDialog(QStringLiteral("userpassword"), {});
    TSecurityControl::SetEditorHook({});
    DestroyComponents();
}

QString TFormUsers::Text(const char *field) const { return users_->Text(QLatin1String(field)); }

void TFormUsers::OpenUsers()
{
    QString error;
    // Records are dropped only when the file failed to open after some of them were read. A
    // failure with nothing read leaves the table as it is.
    if (!OpenTableFile(*users_, QStringLiteral("users.xml"), &error) && users_->RecordCount() > 0) {
        // A damaged file (set aside by the table layer) gives nobody, not the users read
        // before the fault.
        users_->EmptyDataSet();
    }
    users_->SetFieldDisplay(QStringLiteral("Nick name"), tr("Nick name"), 10);
    users_->SetFieldDisplay(QStringLiteral("Name"), tr("Name"), 22);
    users_->SetFieldDisplay(QStringLiteral("SecLevel"), tr("SecLevel"), 6);
    users_->SetFieldDisplay(QStringLiteral("Passwd"), tr("Passwd"), 8);
    // Nr gets a display format of "0", so the number is shown without a decimal part.
    users_->SetFieldDisplay(QStringLiteral("Nr"), tr("Nr"), 4, QStringLiteral("0"));
    if (users_->IsEmpty())
        SecurityError()->Post(QStringLiteral("No users in %1: nobody is logged in (level 0)").arg(users_->FileName()));
    users_->First();
}

void TFormUsers::Loaded()
{
    TForm::Loaded();
    grid_ = qobject_cast<TDBGridIni *>(FindComponent(this, QStringLiteral("GridUsers")));
    timer_ = qobject_cast<TTimer *>(FindComponent(this, QStringLiteral("TimerHide")));
    security_ = qobject_cast<TSecurityControl *>(FindComponent(this, QStringLiteral("SecurityControl1")));
    // The layout may not provide a security control. A default one is then made over the forms "*"
    // and "-*FormNumerot*".
    if (!security_) {
        // A layout without one still protects the windows.
        security_ = new TSecurityControl(this);
        security_->SetName(QStringLiteral("SecurityControl1"));
        security_->SetForms({QStringLiteral("*"), QStringLiteral("-*FormNumerot*")});
    }
    // The level applied here is the one already held when Loaded runs. Login and MakeCurrent
    // update it later.
    security_->SetUserSecurityLevel(level_);
    if (auto *nav = qobject_cast<TDBNavigator *>(FindComponent(this, QStringLiteral("NavUsers")))) {
        nav->SetDataSet(users_);
        nav->SetInsertHandler([this] { InsertUser(); });
        // Navigation buttons other than Cancel and Edit first post a pending edit. Cancel undoes
        // it in AfterAction instead.
        connect(nav, &TDBNavigator::BeforeAction, this, [this](TDBNavigator::TNavigateBtn b) {
            // Every way out of an edit goes through the checks of PostEdit.
            if (editing_ && b != TDBNavigator::nbCancel && b != TDBNavigator::nbEdit)
                PostEdit();
        });
        connect(nav, &TDBNavigator::AfterAction, this, [this](TDBNavigator::TNavigateBtn b) {
            if (b == TDBNavigator::nbCancel) {
                CancelEdit();
            } else if (b == TDBNavigator::nbDelete) {
                // A delete is written to the file at once, like every other change.
                Save();
            }
        });
    }
    if (auto *edit = qobject_cast<TEdit *>(FindComponent(this, QStringLiteral("EditNick"))))
        connect(edit->Line(), &QLineEdit::returnPressed, this, [this, edit] {
            // Return in the nick field chooses that user only when the trimmed nick is found.
            if (LocateNick(edit->Text()))
                ChooseUser();
        });
    if (grid_) {
        BindGrid(grid_, users_, kColumns);
        QTableView *view = grid_->View();
        view->setItemDelegate(new TUsersDelegate(this, grid_));
        view->verticalHeader()->setDefaultSectionSize(44);
        view->horizontalHeader()->setStretchLastSection(true);
        if (const int name = grid_->FindColumn(QStringLiteral("Name")); name >= 0)
            view->setColumnWidth(name, 220);
        // Cells are read-only while browsing. SetEditing turns on the edit triggers only during an
        // edit.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        QFont f = view->font();
        f.setPointSize(std::max(f.pointSize(), 13));
        view->setFont(f);
        // A double click chooses the user only while browsing. During an edit the same click opens
        // the cell editor.
        connect(view, &QAbstractItemView::doubleClicked, this, [this] {
            if (!editing_)
                ChooseUser();
        });
        // Any press on the grid counts as activity and delays the auto-hide.
        connect(view, &QAbstractItemView::pressed, this, [this] { RestartTimer(); });
        // The filter sits on both the view and its viewport: key presses reach the view, and mouse
        // presses reach the viewport.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    // Starts in browse layout: the edit columns are hidden and the narrow width is set.
    SetEditing(false);
    ShowNickOfCursor();
}

TUserChoice TFormUsers::Choice() const
{
    TUserChoice c;
    c.ok = chosen_;
    c.leave = exitChosen_;
    c.nick = nick_;
    c.level = level_;
    return c;
}

bool TFormUsers::Login()
{
    // Login always starts from the first record, so the first user is the one who may skip the id.
    exitChosen_ = false;
    users_->First();
    // With no users, nobody is logged in and the level drops to 0, yet the login counts as a
    // success.
    if (users_->IsEmpty()) {
        nick_.clear();
        level_ = 0;
        if (security_)
            security_->SetUserSecurityLevel(0);
        return true;
    }
    // If the first user has no id, that user is made current without showing the window.
    if (!HasPasswd(users_->Value(QStringLiteral("Passwd")))) {
        MakeCurrent();
        return true;
    }
    modal_ = true;
    if (timer_) {
        timer_->SetEnabled(false);
        timer_->SetInterval(10000000); // the login never hides by itself
    }
    const int result = ShowModal();
    modal_ = false;
    if (timer_)
        timer_->SetInterval(kAutoHideMs);
    // All three must hold. Cancel leaves the old user and Exit sets exitChosen_, so either one
    // makes the login fail.
    return result == mrOk && loggedIn_ && !exitChosen_;
}

void TFormUsers::ShowUsers()
{
    exitChosen_ = false;
    chosen_ = false;
    // An explicit show ends any wait for a press after an auto-hide.
    SetCapture(false);
    if (timer_)
        timer_->SetInterval(kAutoHideMs);
    Show();
    raise();
    activateWindow();
    RestartTimer();
}

void TFormUsers::RestartTimer()
{
    // The timer does not run while the login is modal, while a user is edited, or while the window
    // is hidden, so it cannot hide the window at those times.
    if (!timer_ || modal_ || editing_ || !isVisible())
        return;
    // Disabling and then enabling makes the countdown start again from the full interval.
    timer_->SetEnabled(false);
    timer_->SetEnabled(true);
}

bool TFormUsers::AskPersonalId(const QString &prompt)
{
    if (users_->IsEmpty())
        return false;
    const QVariant passwd = users_->Value(QStringLiteral("Passwd"));
    if (!HasPasswd(passwd))
        return true;
    const QString nick = Text("Nick name");
    int id = 0;
    // asking_ stops TimerHideTimer from hiding the window while the keypad is open.
    asking_ = true;
    const bool given = AskId(nick + QStringLiteral(": ") + (prompt.isEmpty() ? tr("Give personal id") : prompt), &id);
    asking_ = false;
    return given && PasswdMatches(passwd, id, nick, Text("Name"));
}

bool TFormUsers::ChooseUser()
{
    if (editing_ && !PostEdit())
        return false;
    if (timer_)
        timer_->SetEnabled(false);
    if (users_->IsEmpty())
        return false;
    // Choosing the user who is already logged in, matched by Nr and nick, asks no id again.
    const bool same = loggedIn_ && users_->Value(QStringLiteral("Nr")) == nr_ && Text("Nick name") == nick_;
    if (!same) {
        // A wrong or cancelled id keeps both the window and the current user.
        if (!AskPersonalId()) {
            RestartTimer(); // a wrong id: the window stays
            return false;
        }
        MakeCurrent();
    }
    chosen_ = true;
    Done();
    return true;
}

void TFormUsers::MakeCurrent()
{
    nr_ = users_->Value(QStringLiteral("Nr"));
    nick_ = Text("Nick name");
    // A missing or non-numeric SecLevel gives level 0 through toInt.
    level_ = users_->Value(QStringLiteral("SecLevel")).toInt();
    loggedIn_ = true;
    SetCaption(tr("Curent user ") + nick_);
    auto *pages = qobject_cast<TNotebook *>(FindComponent(this, QStringLiteral("NotebookUsers")));
    // The ChangingLevel page is shown and painted only when the window is visible. It stays up
    // while the new level is applied to the security control, which may take a while, and then the
    // Users page returns.
    const bool show = pages && isVisible();
    if (show) {
        pages->SetActivePage(QStringLiteral("ChangingLevel"));
        repaint();
    }
    if (security_)
        security_->SetUserSecurityLevel(level_);
    if (show)
        pages->SetActivePage(QStringLiteral("Users"));
}

void TFormUsers::Done()
{
    // In modal use the modal result ends ShowModal, and Login reads the outcome there. Otherwise
    // the window hides and reports.
    if (modal_) {
        SetModalResult(mrOk);
        return;
    }
    Hide();
    Notice();
}

void TFormUsers::Notice()
{
    if (modal_)
        return; // the start-up takes the login's result itself
    // A notice handler installed on the form takes the place of the general user notice.
    if (notice_)
        notice_();
    else
        UserNotice(Choice());
}

void TFormUsers::Exit()
{
    // Any pending edit is posted before leaving, but a refused post does not stop the exit.
    if (editing_)
        PostEdit();
    if (timer_)
        timer_->SetEnabled(false);
    exitChosen_ = true;
    chosen_ = false;
    if (modal_) {
        SetModalResult(mrAbort);
        return;
    }
    Hide();
    Notice();
}

bool TFormUsers::ChangePasswd()
{
    if (editing_ && !PostEdit())
        return false;
    if (users_->IsEmpty())
        return false;
    if (timer_)
        timer_->SetEnabled(false);
    const QString nick = Text("Nick name");
    const QString name = Text("Name");
    bool stored = false;
    int first = 0, second = 0;
    // The current id is asked first, so a user without an id passes this step at once. The new id
    // is then asked twice.
    if (AskPersonalId(tr("Give OLD id"))) {
        asking_ = true;
        const bool given = AskId(nick + QStringLiteral(": ") + tr("Give NEW personal id"), &first) &&
                           AskId(nick + QStringLiteral(": ") + tr("Write one more time"), &second);
        asking_ = false;
        // If the two new ids differ, nothing is stored. For example, 1234 and then 1243 only gives
        // the warning.
        if (given && first != second) {
            MessageDlg(tr("The two numbers did not match!"), TPromptIcon::Warning, {mrOk});
        } else if (given) {
            // The table stores only a hash of the new id together with the user's nick and name,
            // written as a double. This is why a rename in PostEdit has to rebuild it.
            if (users_->Edit() && users_->SetValue(QStringLiteral("Passwd"), double(IdHash(first, nick, name))) &&
                users_->Post()) {
                stored = true;
                Save();
            } else {
                // The error is read before Cancel, which may clear it.
                const QString error = users_->LastError();
                users_->Cancel();
                MessageDlg(error, TPromptIcon::Error, {mrOk});
            }
        }
    }
    RestartTimer();
    return stored;
}

void TFormUsers::ApplySecurity()
{
    if (!security_)
        return;
    security_->SetUserSecurityLevel(level_);
    security_->ApplySecurity();
}

bool TFormUsers::LocateNick(const QString &nick)
{
    const QString wanted = nick.trimmed();
    if (wanted.isEmpty())
        return false;
    // The third argument to Locate is true. The nick is trimmed first, and an empty nick matches
    // nothing.
    return users_->Locate(QStringLiteral("Nick name"), {wanted}, true);
}

void TFormUsers::LocateCurrent()
{
    // The cursor is not moved during an edit or insert, nor when nobody is logged in.
    if (!loggedIn_ || users_->State() != TDataSetState::Browse)
        return;
    // Nr is tried first because it survives a rename. The nick is the fallback.
    if (!users_->Locate(QStringLiteral("Nr"), {nr_}))
        LocateNick(nick_);
}

void TFormUsers::ShowNickOfCursor()
{
    auto *edit = qobject_cast<TEdit *>(FindComponent(this, QStringLiteral("EditNick")));
    // The field is not overwritten while the operator is typing a nick into it.
    if (edit && !edit->Line()->hasFocus())
        edit->SetText(users_->IsEmpty() ? QString() : Text("Nick name"));
}

void TFormUsers::Save()
{
    // The file is written only when the table reports changes.
    if (users_->Changed())
        SaveTableFile(*users_);
}

void TFormUsers::StateChanged()
{
    const bool edit = users_->State() == TDataSetState::Edit || users_->State() == TDataSetState::Insert;
    // The record is copied once, when browsing turns into Edit or Insert. PostEdit compares
    // against this copy, so later state changes during the same edit must not replace it.
    if (edit && !editing_) {
        const TRecordPtr rec = users_->CurrentRecord();
        editBefore_ = rec ? rec->Values : QVector<QVariant>();
    }
    if (edit != editing_)
        SetEditing(edit);
}

void TFormUsers::SetEditing(bool on)
{
    editing_ = on;
    if (grid_) {
        QTableView *view = grid_->View();
        // Nr, Passwd and SecLevel are shown only during an edit. Browsing shows just the names.
        for (const QString &field : kEditColumns) {
            const int column = grid_->FindColumn(field);
            if (column >= 0)
                view->setColumnHidden(column, !on);
        }
        view->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::AnyKeyPressed
                                 : QAbstractItemView::NoEditTriggers);
    }
    // The window grows to the wide width for editing and goes back to the narrow width afterwards.
    SetWidth(on ? kWideWidth : kNarrowWidth);
    if (on) {
        if (timer_)
            timer_->SetEnabled(false);
    } else {
        RestartTimer();
    }
}

bool TFormUsers::PostEdit()
{
    // Outside Edit and Insert there is nothing to check, so the result is true.
    if (users_->State() != TDataSetState::Edit && users_->State() != TDataSetState::Insert)
        return true;
    // The cell still open is committed first, so its text is part of the checks.
    if (grid_)
        if (auto *delegate = dynamic_cast<TUsersDelegate *>(grid_->View()->itemDelegate()))
            delegate->CommitOpen();
    const int fPass = users_->FieldIndex(QStringLiteral("Passwd"));
    const int fNick = users_->FieldIndex(QStringLiteral("Nick name"));
    const int fName = users_->FieldIndex(QStringLiteral("Name"));
    const QVariant oldPass = editBefore_.value(fPass);
    const QString oldNick = ValueToText(editBefore_.value(fNick));
    const QString oldName = ValueToText(editBefore_.value(fName));
    const QVariant newPass = users_->Value(fPass);
    // An id is never typed into the table in clear: the cell may only be cleared.
    if (HasPasswd(newPass) && !(HasPasswd(oldPass) && newPass.toDouble() == oldPass.toDouble())) {
        users_->SetValue(fPass, oldPass);
        MessageDlg(tr("A personal id is set with \"Change Passwd\"; here it can only be cleared."),
                   TPromptIcon::Warning, {mrOk});
    }
    const QString newNick = users_->Text(QStringLiteral("Nick name"));
    const QString newName = users_->Text(QStringLiteral("Name"));
    // A rename of a user whose id is kept needs that id, checked against the old names. The hash
    // is then rebuilt from the same id and the new names, so the user keeps logging in with the
    // same number.
    if ((newNick != oldNick || newName != oldName) && HasPasswd(oldPass) && HasPasswd(users_->Value(fPass))) {
        // The hash holds the names: the id is given before the rename, and the hash follows.
        int id = 0;
        asking_ = true;
        const bool given = AskId(oldNick + QStringLiteral(": ") + tr("Give personal id"), &id);
        asking_ = false;
        if (!given || !PasswdMatches(oldPass, id, oldNick, oldName)) {
            // A missing or wrong id cancels the whole edit, not just the rename.
            users_->Cancel();
            MessageDlg(tr("The name was not changed: the user's personal id is needed for it."),
                       TPromptIcon::Warning, {mrOk});
            return false;
        }
        users_->SetValue(fPass, double(IdHash(id, newNick, newName)));
    }
    const QVariant nr = users_->Value(QStringLiteral("Nr"));
    // The current user is recognised by the Nr held before the edit, so changing Nr keeps the
    // login attached.
    const bool current = loggedIn_ && editBefore_.value(users_->FieldIndex(QStringLiteral("Nr"))) == nr_;
    if (!users_->Post()) {
        const QString error = users_->LastError();
        users_->Cancel();
        MessageDlg(error, TPromptIcon::Error, {mrOk});
        return false;
    }
    // After a successful post the new user is kept, and a later Cancel no longer deletes it.
    insertedNr_ = QVariant();
    Save();
    if (current) {
        nr_ = nr;
        nick_ = newNick;
        SetCaption(tr("Curent user ") + nick_);
    }
    return true;
}

bool TFormUsers::InsertUser()
{
    if (editing_ && !PostEdit())
        return false;
    double next = 1;
    // The new Nr is one more than the largest whole Nr in the table, and at least 1. For example,
    // Nrs 1, 3 and 7.5 give floor(7.5)+1 = 8.
    for (int row = 0; row < users_->RecordCount(); ++row)
        next = std::max(next, std::floor(users_->ValueAt(row, users_->FieldIndex(QStringLiteral("Nr"))).toDouble()) + 1);
    // The new record is posted and saved at once with level 0, then reopened for editing.
    // insertedNr_ remembers it so that CancelEdit can remove it.
    if (!users_->Insert() || !users_->SetValue(QStringLiteral("Nr"), next) ||
        !users_->SetValue(QStringLiteral("SecLevel"), 0) || !users_->Post()) {
        const QString error = users_->LastError();
        users_->Cancel();
        MessageDlg(error, TPromptIcon::Error, {mrOk});
        return false;
    }
    Save();
    users_->Locate(QStringLiteral("Nr"), {next});
    insertedNr_ = next;
    return users_->Edit();
}

void TFormUsers::SetCapture(bool on)
{
    // Repeated calls with the same value do nothing, so the application filter is never installed
    // twice.
    if (on == capturing_)
        return;
    capturing_ = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool TFormUsers::eventFilter(QObject *watched, QEvent *event)
{
    // While capturing, any press anywhere in the application is swallowed, including presses on
    // other windows, and it brings the users window back.
    if (capturing_ && event->type() == QEvent::MouseButtonPress) {
        // The press after an auto-hide only brings the users window back.
        SetCapture(false);
        ShowUsers();
        return true;
    }
    if (editing_ && grid_ && (watched == grid_->View() || watched == grid_->View()->viewport())) {
        // While a user is edited the cursor stays on that user.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            const auto *m = static_cast<QMouseEvent *>(event);
            const QModelIndex at = grid_->View()->indexAt(m->position().toPoint());
            // A press on another row is dropped, while a press on the edited row or on empty space
            // goes through.
            if (at.isValid() && at.row() != users_->RecNo())
                return true;
        } else if (event->type() == QEvent::KeyPress) {
            // Keys that would move the cursor to another record are dropped during an edit. Other
            // keys still reach the cell editor.
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
                key == Qt::Key_Home || key == Qt::Key_End)
                return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

void TFormUsers::hideEvent(QHideEvent *event)
{
    if (timer_)
        timer_->SetEnabled(false);
    // Hiding posts any pending edit and puts the cursor back on the logged-in user, so the next
    // show starts there.
    if (editing_)
        PostEdit();
    LocateCurrent();
    TForm::hideEvent(event);
}

void TFormUsers::resizeEvent(QResizeEvent *event)
{
    // The operator resizing the window keeps it up.
    if (event->spontaneous() && timer_ && isVisible())
        timer_->SetEnabled(false);
    TForm::resizeEvent(event);
}

void TFormUsers::ShowSecurityEditor()
{
    if (security_)
        security_->ShowEditor(false);
}

void TFormUsers::ButtonOKClick(QObject *) { ChooseUser(); }

void TFormUsers::CancelEdit()
{
    // Cancel only undoes the open edit. A user added by InsertUser was already posted, so it is
    // located by its Nr and deleted.
    users_->Cancel();
    if (insertedNr_.isValid()) {
        // A new user the operator never posted goes again.
        if (users_->Locate(QStringLiteral("Nr"), {insertedNr_}))
            users_->Delete();
        insertedNr_ = QVariant();
        Save();
    }
}

void TFormUsers::ButtonCancelClick(QObject *)
{
    // During an edit, Cancel only drops the edit and the window stays up.
    if (editing_) {
        CancelEdit();
        return;
    }
    if (timer_)
        timer_->SetEnabled(false);
    if (modal_) {
        SetModalResult(mrCancel);
        return;
    }
    // The user stays who it was.
    chosen_ = false;
    Hide();
    Notice();
}

void TFormUsers::ButtonExitClick(QObject *) { Exit(); }
void TFormUsers::ButtonChangePasswdClick(QObject *) { ChangePasswd(); }

void TFormUsers::TimerHideTimer(QObject *)
{
    // The timer fires once per start. RestartTimer starts it again.
    if (timer_)
        timer_->SetEnabled(false);
    // The same guards as in RestartTimer apply, plus asking_, because a keypad may be open when
    // the timer fires.
    if (modal_ || editing_ || asking_ || !isVisible())
        return;
    Hide();
    // After hiding, the next press anywhere shows the window again through eventFilter.
    SetCapture(true);
}

void RegisterUsersClasses(TClassRegistry &r)
{
    // Both forms are registered so that layouts can create them by class.
    r.Register<TFormUsers>();
    r.Register<TFormSecurity>();
}
