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
// gate; until it exists the program runs with no user (no password asked).
struct TUserChoice
{
    bool ok = true;      // a user was taken
    bool leave = false;  // the operator chose to leave the program
    QString nick;
    int level = 0;
};
using TUserGate = std::function<TUserChoice(bool atStart)>;
void SetUserGate(TUserGate gate);
TUserChoice AskUser(bool atStart);
// Takes a new user: logs "User change: ..." (when the nick changed), shows the nick on the
// main window and starts the program event "UserChange".
void TakeUser(const TUserChoice &choice);
QString CurrentUserNick();
int CurrentUserLevel();
