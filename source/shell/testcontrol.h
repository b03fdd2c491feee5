// The test control channel: a local socket through which an end-to-end test drives the running
// program as an operator would, by component name. It is opened only when the program is
// started with "--test-control <socket path>"; a normal start has no channel at all.
//
// One command a line, one answer line each ("ok" or "ok <value>", else "error <why>"):
//   ping                              ok pong
//   click <Component>                 the component's click, as a touch gives it; refused for
//                                     a control that is hidden or disabled
//   get <Component>.<Property>        the published property as text (dotted sub-properties too)
//   set <Component>.<Property> <v>    writes the published property
//   quit                              ends the program as SIGTERM does (line stopped, state saved)
// <Component> is "Window.Component" or a component name that only one window holds; a window
// alone ("FormQ7100") names the window itself. Line breaks in a value come as "\n".
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

class TTestControl : public QObject
{
    Q_OBJECT

public:
    explicit TTestControl(QObject *parent = nullptr);
    ~TTestControl() override;

    // Listens on `path` (only this user may connect). A socket another channel answers on, or
    // a file that is no socket, is not taken over; a socket left by a killed run is.
    bool Listen(const QString &path, QString *error = nullptr);
    // One command line; the answer without its line end. GUI thread.
    QString Execute(const QString &line);

    // What "quit" does; by default SIGTERM to this process.
    void SetQuitHandler(std::function<void()> quit) { quit_ = std::move(quit); }

private:
    void Read(QLocalSocket *socket);

    QLocalServer *server_ = nullptr;
    std::function<void()> quit_;
    // Sockets whose commands are running: one that hangs up meanwhile goes once they are done.
    QSet<QLocalSocket *> busy_;
};

// Takes "--test-control <path>" out of the start arguments (so that no other part reads it as
// a port) and returns the path; empty when the switch is not given. `*bad` is set when the
// switch is given without a path.
QString TakeTestControlArgument(int &argc, char **argv, bool *bad = nullptr);

// Opens the channel on `path` once the application object exists (main() calls this before
// the program starts).
void ArmTestControl(const QString &path);
