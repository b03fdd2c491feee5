// The demo communication module. Its "database" is a folder, "commdb" in the program's
// working folder (or $COMMORDER_DIR):
//   orders/*.ord     orders waiting for the machine, served one by one by CommGetNextOrder
//                    (the program renames a file it has read, so the next call gets the next)
//   coils/<coil>.ord an order file carrying the coil's data, the answer of CommGetCoilInfo
//   used/sheets.txt  where the program hands the used material over (sheets; the coils go to
//                    used/rsheets.txt); records not taken yet stay there and new ones follow
//   print.txt        one line per printed order or label
// Its options window ("CommunicationForDemo") shows the folder and the last log line and
// sends typed remote commands: the command waits in a queue, the module posts the remote
// message to the window CommStartRemote named, and CommGetCommand answers the command.
#include "commorder.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

namespace {

// Outcome text of the last call: every exported function that returns through Message overwrites
// it, and CommLastError hands it back, so it describes only the most recent such call.
QString gLastMessage;
// Latest text from CommTellString; it is also the starting text of the log label when the options
// window is built later.
QString gLastLog;
QString gOrderIn;
// Remote commands in typing order: the Send button appends and CommGetCommand takes from the
// front.
QStringList gCommands;
// Window handle from CommStartRemote; zero means remote is off, so Send only queues the command
// without posting anything.
int32_t gRemote = 0;
TExtPostError gPost = nullptr;
// Filled in by the program's register callback through its address; Log posts nothing until both
// this and gPost are set.
void *gType = nullptr;
QPointer<QWidget> gOptions;
QPointer<QLabel> gLogLabel;

// Resolved on every call against the current working folder, so changing the folder or
// COMMORDER_DIR between calls moves the whole database.
QString Folder()
{
    const QByteArray env = qgetenv("COMMORDER_DIR");
    return QDir(env.isEmpty() ? QStringLiteral("commdb") : QString::fromLocal8Bit(env)).absolutePath();
}

// A null pointer becomes an empty string, so every exported function accepts null text arguments.
QString Text(const char *text) { return text ? QString::fromLatin1(text) : QString(); }

// Copies at most COMM_BUFFER_SIZE - 1 bytes and then the terminating zero, so the caller's buffer
// must hold COMM_BUFFER_SIZE bytes and longer text is cut. It always returns 1.
int32_t Answer(char *buffer, const QString &text)
{
    const QByteArray bytes = text.toLatin1().left(COMM_BUFFER_SIZE - 1);
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = 0;
    return 1;
}

// Lets each exported function record its message and return its code in one statement.
int32_t Message(const QString &text, int32_t result)
{
    gLastMessage = text;
    return result;
}

void Log(const QString &text)
{
    if (gPost && gType)
        gPost(gType, text.toLatin1().constData());
}

// The window is built once; WA_DeleteOnClose deletes it on Close and the QPointer then reads null,
// so the next call builds a fresh one, while an open window is only shown and raised.
void ShowOptions()
{
    if (!gOptions) {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("CommunicationForDemo"));
        w->setWindowTitle(QObject::tr("Demo database"));
        w->setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(w);
        auto *folder = new QLabel(QObject::tr("Folder: %1").arg(Folder()), w);
        folder->setWordWrap(true);
        auto *log = new QLabel(gLastLog, w);
        log->setWordWrap(true);
        gLogLabel = log;
        auto *command = new QLineEdit(w);
        command->setObjectName(QStringLiteral("EditCommand"));
        command->setMinimumHeight(40);
        command->setPlaceholderText(QObject::tr("Remote command"));
        auto *send = new QPushButton(QObject::tr("Send command"), w);
        send->setObjectName(QStringLiteral("ButtonSend"));
        send->setMinimumHeight(44);
        auto *close = new QPushButton(QObject::tr("Close"), w);
        close->setMinimumHeight(44);
        layout->addWidget(folder);
        layout->addWidget(log);
        layout->addWidget(command);
        layout->addWidget(send);
        layout->addWidget(close);
        // The connection lives on the window, so the lambda and its captured line edit go away
        // together. Blank or whitespace-only input is ignored.
        QObject::connect(send, &QPushButton::clicked, w, [command] {
            const QString text = command->text().trimmed();
            if (text.isEmpty())
                return;
            gCommands << text;
            command->clear();
            if (gRemote) {
                // One remote message per command with no parameters; the receiving window fetches
                // the text itself through CommGetCommand.
                if (const TExtPostMessage post = CommFindPostMessage())
                    post(gRemote, COMM_MSG_REMOTE_COMMAND, 0, 0);
            }
        });
        QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);
        w->resize(420, 300);
        gOptions = w;
    }
    gOptions->show();
    gOptions->raise();
}

// The window goes with the module (while the application still exists).
struct TCleanup
{
    // Runs when the module's statics are destroyed; the window is deleted only while a Qt
    // application still exists, since deleting a widget needs one.
    ~TCleanup()
    {
        if (gOptions && QCoreApplication::instance())
            delete gOptions.data();
    }
} gCleanup;

} // namespace

extern "C" {

COMM_EXPORT int32_t CommGetNextOrder(char *answer)
{
    // Files sorted by name and the first one answered as a full path; nothing is moved here, so
    // the same file comes back until the program renames it. An empty folder answers 0.
    const QDir dir(Folder() + QStringLiteral("/orders"));
    const QStringList files = dir.entryList({QStringLiteral("*.ord")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        return Message(QStringLiteral("No order waiting in %1").arg(dir.path()), 0);
    Answer(answer, dir.filePath(files.first()));
    return Message(QStringLiteral("Next order: %1").arg(files.first()), 1);
}

COMM_EXPORT int32_t CommGetOrderFileName(char *answer)
{
    // Leaves an empty answer and returns 1.
    answer[0] = 0; // nothing waiting beyond what CommGetNextOrder serves
    return Message(QString(), 1);
}

COMM_EXPORT int32_t CommGetCoilList(const char *request, char *answer)
{
    // Leaves an empty answer and returns 1, whatever the request.
    answer[0] = 0;
    return Message(QStringLiteral("Coil list for %1: none kept here").arg(Text(request)), 1);
}

COMM_EXPORT int32_t CommGetCoilInfo(const char *coil, char *answer)
{
    const QString file = Folder() + QStringLiteral("/coils/") + Text(coil) + QStringLiteral(".ord");
    // A name with '/' is refused so it cannot reach outside the coils folder; for coil A17 the
    // answer is <folder>/coils/A17.ord, and a missing file answers 0.
    if (Text(coil).contains(QLatin1Char('/')) || !QFile::exists(file))
        return Message(QStringLiteral("Coil %1 is not known").arg(Text(coil)), 0);
    Answer(answer, file);
    return Message(QStringLiteral("Coil %1 found").arg(Text(coil)), 1);
}

COMM_EXPORT int32_t CommInformOrderIn(const char *order)
{
    gOrderIn = Text(order);
    return Message(QStringLiteral("Order %1 in").arg(gOrderIn), 1);
}

COMM_EXPORT int32_t CommInformOrderReadyInMachine(const char *order)
{
    return Message(QStringLiteral("Order %1 ready in machine").arg(Text(order)), 1);
}

COMM_EXPORT int32_t CommInformOrderReady(const char *order)
{
    return Message(QStringLiteral("Order %1 ready").arg(Text(order)), 1);
}

COMM_EXPORT int32_t CommPrintOrder(const char *order, const char *what)
{
    // The folder is created first so printing works on an empty database; each call appends one
    // tab-separated line of time, what and order.
    QDir().mkpath(Folder());
    QFile f(Folder() + QStringLiteral("/print.txt"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return Message(QStringLiteral("Cannot print: %1").arg(f.errorString()), 0);
    f.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char('\t') +
             Text(what) + QLatin1Char('\t') + Text(order) + QLatin1Char('\n'))
                .toLatin1());
    return Message(QStringLiteral("Printed %1 of %2").arg(Text(what), Text(order)), 1);
}

COMM_EXPORT int32_t CommInformStartProduction(const char *order)
{
    return Message(QStringLiteral("Production of %1").arg(Text(order)), 1);
}

COMM_EXPORT int32_t CommInformRollChange(const char *oldCoil, const char *newCoil)
{
    return Message(QStringLiteral("Coil %1 -> %2").arg(Text(oldCoil), Text(newCoil)), 1);
}

COMM_EXPORT int32_t CommInformRearCutDone(const char *coil)
{
    return Message(QStringLiteral("Rear cut on %1").arg(Text(coil)), 1);
}

COMM_EXPORT int32_t CommCancelOrder(const char *order)
{
    return Message(QStringLiteral("Order %1 may go").arg(Text(order)), 1);
}

COMM_EXPORT int32_t CommPrepareForUsedMaterial(char *fileName, char *text)
{
    (void)text;
    const QString used = Folder() + QStringLiteral("/used");
    // The used folder is created when missing; the answer is the full path of sheets.txt, and 0 is
    // returned only when the folder cannot be made.
    if (!QDir().mkpath(used))
        return Message(QStringLiteral("No folder %1").arg(used), 0);
    Answer(fileName, used + QStringLiteral("/sheets.txt"));
    return Message(QStringLiteral("Used material to %1").arg(used), 1);
}

COMM_EXPORT int32_t CommInformUsedMaterial(void)
{
    Log(QStringLiteral("Used material taken"));
    return Message(QStringLiteral("Used material taken"), 1);
}

COMM_EXPORT int32_t CommLastError(char *answer) { return Answer(answer, gLastMessage); }

COMM_EXPORT int32_t CommOptions(void)
{
    ShowOptions();
    return Message(QString(), 1);
}

// gPost is kept even without a register callback, but then gType stays null and the startup log
// line below is dropped.
COMM_EXPORT void CommTellErrorPointer(TExtRegisterError registerError, TExtPostError postError)
{
    gPost = postError;
    if (registerError)
        registerError(&gType, "cmo", "Comm demo module", 0, 1, 1);
    Log(QStringLiteral("Demo database in %1").arg(Folder()));
}

COMM_EXPORT int32_t CommStartRemote(int32_t window)
{
    gRemote = window;
    // Commands queued while remote was off get one message at once, however many are waiting; a
    // zero window just turns remote off.
    if (window && !gCommands.isEmpty())
        if (const TExtPostMessage post = CommFindPostMessage())
            post(window, COMM_MSG_REMOTE_COMMAND, 0, 0);
    return Message(window ? QStringLiteral("Remote on") : QStringLiteral("Remote off"), 1);
}

COMM_EXPORT int32_t CommGetCommand(char *answer)
{
    // An empty queue answers an empty string and 0, so a caller can drain the queue by calling
    // until it gets 0.
    if (gCommands.isEmpty()) {
        answer[0] = 0;
        return 0;
    }
    return Answer(answer, gCommands.takeFirst());
}

COMM_EXPORT int32_t CommTellString(const char *text)
{
    // Stored even when no window is open, so a window opened later shows it.
    gLastLog = Text(text);
    if (gLogLabel)
        gLogLabel->setText(gLastLog);
    return 1;
}

} // extern "C"
