// The users window "FormUsers" ("Users"; after a login "Curent user <nick>"): who works at the
// line. A grid of the users of "users.xml" (folder "xml", ordered by Nr); a user is chosen with
// "OK" or a double click and proves it with the personal id on the masked keypad. The window
// also holds the program's security control: the access levels of every control of every
// window follow the level of the current user.
//
// Nr, Passwd and SecLevel are shown only while a user is inserted or edited through the
// navigator (the window widens to 640 and the grid becomes editable); the Passwd cell can only
// be cleared there: ids are set with "Change Passwd", and a user with an id who is renamed
// gives the id first, so that the stored hash follows the new names.
#pragma once

#include <QPointer>
#include <QVariant>
#include <functional>

#include "security/securitycontrol.h"
#include "settings/dbgridini.h"
#include "toolkit/form.h"
#include "toolkit/timer.h"

class TClassRegistry;
class TMemTable;
struct TUserChoice;

class TFormUsers : public TForm
{
    Q_OBJECT

public:
    static constexpr int kAutoHideMs = 10000;
    static constexpr int kNarrowWidth = 430;
    static constexpr int kWideWidth = 640;

    explicit TFormUsers(QObject *owner = nullptr);
    ~TFormUsers() override;

    // Start-up, for the first user of the table: with an id the window is shown modally (no
    // auto-hide) and the result is whether it closed with a user chosen; without, that user
    // becomes the current user at once. An empty table: nobody, level 0, true.
    bool Login();
    // The switch of user: the window shown non-modally; it hides after 10 s without a click in
    // the grid and comes back with the next mouse press anywhere.
    void ShowUsers();
    // The personal id of the user at the grid cursor ("<nick>: <prompt>", masked, 0 to 9999);
    // a user without id is accepted at once. The default prompt is "Give personal id".
    bool AskPersonalId(const QString &prompt = QString());
    // Chooses the user at the grid cursor ("OK", a double click): a pending edit is posted;
    // another user than the current one gives the id, becomes current and the levels of all
    // windows follow. True when the user at the cursor is current afterwards.
    bool ChooseUser();
    // "Change Passwd": the old id, the new one twice; stored as its hash.
    bool ChangePasswd();
    // "Exit": hides the window, sets the exit flag and calls the notice hook.
    void Exit();

    int UserLevel() const { return level_; }
    QString CurrentNick() const { return nick_; }
    bool LoggedIn() const { return loggedIn_; }
    bool ExitChosen() const { return exitChosen_; }
    TUserChoice Choice() const;

    // The scan over every window and the current user's level applied.
    void ApplySecurity();
    TSecurityControl *Security() const { return security_; }
    TMemTable *Users() const { return users_; }
    TDBGridIni *Grid() const { return grid_; }
    TTimer *HideTimer() const { return timer_; }

    // Moves the grid cursor to the user with this nick name (without case).
    bool LocateNick(const QString &nick);
    // Moves the grid cursor back to the current user.
    void LocateCurrent();

    // Called after a user was chosen or after "Exit"; by default the shell's notice.
    void SetNoticeHook(std::function<void()> hook) { notice_ = std::move(hook); }

    // Editing through the navigator: the wide window with every column, an editable grid.
    bool Editing() const { return editing_; }
    // Posts a pending edit with the checks above; false when it was refused (nothing posted).
    bool PostEdit();
    // A new user: the next Nr, level 0, edited at once (Cancel takes it out again).
    bool InsertUser();
    // Whether the mouse is captured after an auto-hide.
    bool Capturing() const { return capturing_; }

public slots:
    // The security editor ("S&ecurity control...").
    void ShowSecurityEditor();
    void ButtonOKClick(QObject *Sender);
    void ButtonCancelClick(QObject *Sender);
    void ButtonExitClick(QObject *Sender);
    void ButtonChangePasswdClick(QObject *Sender);
    void TimerHideTimer(QObject *Sender);

protected:
    void Loaded() override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OpenUsers();
    void MakeCurrent();
    void Done();
    void Notice();
    void Save();
    void SetEditing(bool on);
    void StateChanged();
    void ShowNickOfCursor();
    void RestartTimer();
    void SetCapture(bool on);
    void CancelEdit();
    QString Text(const char *field) const;

    TMemTable *users_ = nullptr;
    QPointer<TDBGridIni> grid_;
    QPointer<TTimer> timer_;
    QPointer<TSecurityControl> security_;
    std::function<void()> notice_;
    QString nick_;
    QVariant nr_;
    int level_ = 0;
    bool loggedIn_ = false;
    bool chosen_ = false; // the last report chose a user (not Cancel)
    bool exitChosen_ = false;
    bool modal_ = false;
    bool editing_ = false;
    bool capturing_ = false;
    bool asking_ = false;
    QVariant insertedNr_;           // a user made by InsertUser and not posted by the operator yet
    QVector<QVariant> editBefore_;  // the record as it was when the edit began
};

// TFormUsers and the security editor, in place of the placeholder.
void RegisterUsersClasses(TClassRegistry &registry);
