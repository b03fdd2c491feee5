/*
 * Serves the test command protocol on a local socket. Listen accepts connections, Read takes whole
 * lines from each one, and Execute splits off the command word and answers it, with Resolve
 * turning a dotted name into a component and Click delivering the click. ArmTestControl stores the
 * path and registers a pre-routine, so the channel opens from the message loop once the
 * application object exists. TakeTestControlArgument removes the switch from argv before that.
 * busy_ keeps a socket alive while its commands run.
 */
#include "shell/testcontrol.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/windowregistry.h"
#include "toolkit/component.h"
#include "toolkit/control.h"
#include "toolkit/menu.h"
#include "toolkit/propertyaccess.h"

namespace {

// A command line longer than this is not a test's: the connection is dropped.
constexpr qint64 kMaxLine = 4096;

// One path shared by ArmTestControl, which sets it, and the deferred opener, which listens on it.
QString &ArmedPath()
{
    static QString path;
    return path;
}

// Searches depth-first through every level of owned components, matching names case-insensitively,
// and appends every match so the caller can tell a unique name from a repeated one.
void CollectNamed(QObject *owner, const QString &name, QList<QObject *> *found)
{
    const TComponent *c = AsComponent(owner);
    if (!c)
        return;
    for (QObject *o : c->OwnedComponents()) {
        if (const TComponent *oc = AsComponent(o); oc && oc->Name().compare(name, Qt::CaseInsensitive) == 0)
            found->append(o);
        CollectNamed(o, name, found);
    }
}

// Joins with dots the component names from the outermost owner below the application object down
// to o, e.g. "FormSelWind.ButtonOK". Owners that are not components add nothing.
QString PathOf(QObject *o)
{
    QStringList names;
    for (QObject *p = o; p && p != TApplicationObject::Instance(); p = OwnerOf(p))
        if (const TComponent *c = AsComponent(p))
            names.prepend(c->Name());
    return names.join(QLatin1Char('.'));
}

// The component that the leading parts name; `*used` says how many parts it took. A first
// part that is a window starts there; any other must be a name that one component holds.
QObject *Resolve(const QStringList &parts, int *used, QString *error)
{
    *used = 0;
    if (parts.isEmpty() || parts.first().isEmpty()) {
        *error = QStringLiteral("no component given");
        return nullptr;
    }
    // A window name wins over any component of the same name inside a window.
    QObject *o = FindWindow(parts.first());
    if (!o) {
        QList<QObject *> found;
        if (TApplicationObject *app = TApplicationObject::Instance())
            CollectNamed(app, parts.first(), &found);
        if (found.isEmpty()) {
            *error = QStringLiteral("no component ") + parts.first();
            return nullptr;
        }
        if (found.size() > 1) {
            QStringList where;
            for (QObject *f : std::as_const(found))
                where << PathOf(f);
            *error = QStringLiteral("%1 is not unique: %2").arg(parts.first(), where.join(QStringLiteral(", ")));
            return nullptr;
        }
        o = found.first();
    }
    *used = 1;
    // Descends while the next part names a component of the current one, and stops at the first
    // part that does not. For "FormIO.Panel1.Caption", where Panel1 holds no component called
    // Caption, *used is 2 and the caller takes "Caption" as the property.
    while (*used < parts.size()) {
        QObject *next = FindComponent(o, parts.at(*used));
        if (!next)
            break;
        o = next;
        ++*used;
    }
    return o;
}

QString OneLine(QString text)
{
    // Backslashes are doubled before line breaks become "\n", so a literal backslash followed by n
    // stays distinguishable: "a\b", newline, "c" becomes "a\\b\nc".
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\r'), QString());
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text;
}

QString Click(QObject *o)
{
    // Only widgets are checked here for being shown and enabled; a menu item is checked further
    // down for being enabled.
    if (auto *w = qobject_cast<QWidget *>(o)) {
        if (!w->isVisible())
            return QStringLiteral("error %1 is not visible").arg(PathOf(o));
        if (!w->isEnabled())
            return QStringLiteral("error %1 is disabled").arg(PathOf(o));
    }
    // A button or check box takes the click where the operator's touch lands, on its own
    // button: toggles and groups then behave as they do for the operator.
    if (auto *b = qobject_cast<QAbstractButton *>(o)) {
        b->click();
        return QStringLiteral("ok");
    }
    // A control that is not a button itself but holds one as a direct child is clicked through
    // that child.
    if (auto *b = o->findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        b->click();
        return QStringLiteral("ok");
    }
    // Other controls, and after them menu items, take their own Click; anything else is refused
    // with its path.
    if (auto *c = qobject_cast<TControl *>(o)) {
        c->Click();
        return QStringLiteral("ok");
    }
    if (auto *m = qobject_cast<TMenuItem *>(o)) { // a menu command, as chosen from its menu
        if (!m->Enabled())
            return QStringLiteral("error %1 is disabled").arg(PathOf(o));
        m->Click();
        return QStringLiteral("ok");
    }
    return QStringLiteral("error %1 cannot be clicked").arg(PathOf(o));
}

} // namespace

TTestControl::TTestControl(QObject *parent) : QObject(parent)
{
    // By default "quit" sends SIGTERM to this process, so the program ends by the same path as a
    // signal from outside.
    quit_ = [] { ::kill(::getpid(), SIGTERM); };
}

TTestControl::~TTestControl() = default;

bool TTestControl::Listen(const QString &path, QString *error)
{
    // Another channel's socket is never taken over, nor a file that is no socket; a socket
    // that nobody answers on is what a killed run left, and goes.
    struct stat st {};
    // lstat rather than stat, so a symbolic link at the path counts as no socket instead of being
    // followed.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            if (error)
                *error = QStringLiteral("%1 exists and is no socket").arg(path);
            return false;
        }
        QLocalSocket probe;
        probe.connectToServer(path);
        // A server that accepts within one second is a live channel.
        if (probe.waitForConnected(1000)) {
            if (error)
                *error = QStringLiteral("%1 is in use").arg(path);
            return false;
        }
        // Removes the socket file left behind so that listen can bind the path.
        QLocalServer::removeServer(path);
    }
    // A second Listen replaces the earlier server.
    if (server_)
        server_->close();
    delete server_;
    server_ = new QLocalServer(this);
    // UserAccessOption limits connections to the user running the program.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        if (error)
            *error = server_->errorString();
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // Takes every pending connection on each signal. A socket is deleted on hang-up unless one
        // of its commands is running; in that case Read deletes it when done.
        while (QLocalSocket *s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] { Read(s); });
            connect(s, &QLocalSocket::disconnected, this, [this, s] {
                if (!busy_.contains(s))
                    s->deleteLater();
            });
        }
    });
    return true;
}

void TTestControl::Read(QLocalSocket *socket)
{
    // A command may run a window's own event loop (a modal question), in which the client can
    // hang up: the socket stays until its commands are done and nobody is answered then.
    if (busy_.contains(socket))
        return; // read on by the run below once the command in hand is done
    busy_.insert(socket);
    while (socket->canReadLine() && socket->state() == QLocalSocket::ConnectedState) {
        // A line that has no newline within the limit is too long or cut off, and the whole
        // connection is dropped.
        const QByteArray raw = socket->readLine(kMaxLine + 1);
        if (!raw.endsWith('\n')) {
            socket->abort();
            break;
        }
        const QString answer = Execute(QString::fromUtf8(raw).trimmed());
        // If the client hung up during the command, its answer is dropped and no further lines are
        // read.
        if (socket->state() != QLocalSocket::ConnectedState)
            break;
        socket->write(answer.toUtf8() + '\n');
        socket->flush();
    }
    // Data that still holds no line end yet already exceeds the limit can never become a valid
    // line, so the connection is dropped rather than buffered further.
    if (socket->state() == QLocalSocket::ConnectedState && socket->bytesAvailable() > kMaxLine)
        socket->abort();
    busy_.remove(socket);
    // The disconnected handler skipped this socket while it was busy, so it is deleted here.
    if (socket->state() != QLocalSocket::ConnectedState)
        socket->deleteLater();
}

QString TTestControl::Execute(const QString &line)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    const QString rest = line.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty);
    if (command == QLatin1String("ping"))
        return QStringLiteral("ok pong");
    if (command == QLatin1String("quit")) {
        // The answer goes out first; the end comes from the message loop.
        QTimer::singleShot(0, this, [this] {
            if (quit_)
                quit_();
        });
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("click")) {
        const QStringList parts = rest.trimmed().split(QLatin1Char('.'));
        int used = 0;
        QString error;
        QObject *o = Resolve(parts, &used, &error);
        if (!o)
            return QStringLiteral("error ") + error;
        // Every part must name a component for a click: "FormIO.Nope" reports Nope as missing in
        // FormIO.
        if (used < parts.size())
            return QStringLiteral("error no component %1 in %2").arg(parts.at(used), PathOf(o));
        return Click(o);
    }
    if (command == QLatin1String("get") || command == QLatin1String("set")) {
        // For get the whole rest is the target; for set only its first word is, and the remainder
        // is the value.
        const QString target = command == QLatin1String("get") ? rest.trimmed() : rest.section(QLatin1Char(' '), 0, 0);
        const QStringList parts = target.split(QLatin1Char('.'));
        int used = 0;
        QString error;
        QObject *o = Resolve(parts, &used, &error);
        if (!o)
            return QStringLiteral("error ") + error;
        // At least one part must be left after the components to serve as the property.
        if (used == parts.size())
            return QStringLiteral("error no property given for ") + PathOf(o);
        // The leftover parts are rejoined, so "Font.Size" reaches a sub-property through
        // ResolvePropertyPath.
        const QString property = parts.mid(used).join(QLatin1Char('.'));
        QObject *holder = nullptr;
        QMetaProperty meta;
        if (!ResolvePropertyPath(o, property, &holder, &meta, &error))
            return QStringLiteral("error ") + error;
        if (command == QLatin1String("get")) {
            const QVariant value = meta.read(holder);
            // A property holding an object pointer answers with the object's class name, or with
            // an empty value when the pointer is null.
            if (value.canConvert<QObject *>() && meta.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
                QObject *sub = value.value<QObject *>();
                return QStringLiteral("ok ") + (sub ? QString::fromLatin1(sub->metaObject()->className()) : QString());
            }
            return QStringLiteral("ok ") + OneLine(PropValueToText(meta, value));
        }
        // The value is everything after the target: "set FormIO.Edit1.Text hello world" writes
        // "hello world".
        const QString value = rest.section(QLatin1Char(' '), 1, -1);
        if (!SetPropValue(o, property, value, &error))
            return QStringLiteral("error ") + error;
        return QStringLiteral("ok");
    }
    return QStringLiteral("error unknown command ") + command;
}

QString TakeTestControlArgument(int &argc, char **argv, bool *bad)
{
    if (bad)
        *bad = false;
    QString path;
    // Every occurrence of the switch is removed; when there are several, the last path given wins.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--test-control") != 0)
            continue;
        // An empty argument after the switch counts as no path: only the switch is removed and
        // *bad is set.
        const bool hasPath = i + 1 < argc && argv[i + 1][0] != '\0';
        if (hasPath)
            path = QString::fromLocal8Bit(argv[i + 1]);
        else if (bad)
            *bad = true;
        const int take = hasPath ? 2 : 1;
        // Shifts the following arguments left over the removed ones: {prog, --test-control,
        // /tmp/s, -x} with argc 4 becomes prog, -x with argc 2 and argv[2] null.
        for (int j = i; j + take <= argc; ++j)
            argv[j] = j + take < argc ? argv[j + take] : nullptr;
        argc -= take;
        // The slot now holds the next argument, so it is checked again.
        --i;
    }
    return path;
}

namespace {

void OpenArmedChannel()
{
    // Called from the application object's constructor: the channel opens from the message
    // loop, when the application is whole.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        // Parented to the application object, the control lives as long as the application does.
        auto *control = new TTestControl(QCoreApplication::instance());
        QString error;
        if (control->Listen(ArmedPath(), &error)) {
            // The printed line tells a waiting test that the channel is up; flushing stdout makes
            // it arrive through a pipe at once.
            std::printf("q7100: test control on %s\n", qPrintable(ArmedPath()));
        } else {
            std::fprintf(stderr, "q7100: test control not opened on %s: %s\n", qPrintable(ArmedPath()),
                         qPrintable(error));
            delete control;
        }
        std::fflush(stdout);
    });
}

} // namespace

void ArmTestControl(const QString &path)
{
    if (path.isEmpty())
        return;
    // Only the first non-empty path registers the pre-routine; later calls only change the path
    // that it opens.
    const bool first = ArmedPath().isEmpty();
    ArmedPath() = path;
    if (first)
        qAddPreRoutine(OpenArmedChannel);
}
