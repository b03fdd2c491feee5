// The program's start-up, its user and its end.
#pragma once

#include <QString>
#include <functional>

// Registers the program's window classes with the class registry.
void RegisterProgramClasses();

// Starts the program: single instance, working folder, settings, error log, the windows of
// the registry behind the splash, the wiring, the first program events and the message loop.
// Returns the process exit code.
int RunApplication(int argc, char **argv);

// The user: who logs in at start-up and after "Change user". The users window installs the
// gate while it exists; without it the program runs with no user (no id asked).
struct TUserChoice
{
    bool ok = true;      // a user was taken
    bool leave = false;  // the operator chose to leave the program
    QString nick;
    int level = 0;
};
struct TUserGate
{
    // Start-up: who works (ok false: nobody, the program ends).
    std::function<TUserChoice()> login;
    // "Change user": shows the users window; the choice comes back through UserNotice.
    std::function<void()> showUsers;
};
void SetUserGate(TUserGate gate);
// Start-up: the gate's login (no gate: the user stays who it was, none).
TUserChoice LoginUser();
// Shows the users window for a change of user; false without one.
bool ShowUsersWindow();
// The users window's notice after a choice: "Exit" ends the program (when the line stands),
// otherwise the user is taken (TakeUser) and the working layout shown again.
void UserNotice(const TUserChoice &choice);
// The user at start-up, without a log line or a program event.
void SetCurrentUser(const TUserChoice &choice);
// Takes a new user: logs "User change: ..." (when the nick changed), shows the nick on the
// main window and starts the program event "UserChange".
void TakeUser(const TUserChoice &choice);
QString CurrentUserNick();
int CurrentUserLevel();
