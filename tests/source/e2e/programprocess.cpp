/*
 * Runs the program as a child process on a copied site folder and drives it through a local socket
 * control channel. PrepareSite fills dir_ with the site tree, the program and, when present, the
 * database module. SetIni edits the settings file in that folder. Start launches the program
 * offscreen, waits for its ready line on stdout, then connects and pings the socket. Command sends
 * one line and waits for one reply line, and Get and Quit build on it. Drain moves stdout and
 * stderr into out_ and err_ and is called from every wait loop. ReadSheetRows parses the sheet
 * record files into TSheetRow values.
 */
#include "programprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>
#include <csignal>

#include "orders/datam.h"
#include "settings/inifile.h"

namespace {

bool CopyTree(const QString &from, const QString &to, QString *error)
{
    // Walks regular files in all subfolders, so empty folders are not recreated; the first failed
    // copy stops the walk and names that file in error.
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(file, target)) {
            *error = QStringLiteral("cannot copy ") + file;
            return false;
        }
        // Copies keep the source permissions, so the owner write bit is added to let the running
        // program change files that were read-only in the source tree.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    }
    return true;
}

// Splits a record line: fields separated by `sep`, texts in double quotes.
QStringList SplitRecord(const QString &line, QChar sep)
{
    // Example with sep ',': the line a,"b,""c",d splits into a | b,"c | d, because the comma
    // inside quotes is kept and a doubled quote inside quotes becomes one quote.
    QStringList fields;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            if (quoted && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                cur += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == sep && !quoted) {
            fields << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last field is appended after the loop, so an empty line gives one empty field and a
    // trailing separator gives a trailing empty field.
    fields << cur;
    return fields;
}

} // namespace

TProgramProcess::TProgramProcess() = default;

TProgramProcess::~TProgramProcess()
{
    // A test that fails midway still has its child process killed here.
    if (Running())
        Kill();
}

bool TProgramProcess::PrepareSite(QString *error)
{
    const QString source = qEnvironmentVariable("ILVO_SOURCE_DIR");
    const QString bin = qEnvironmentVariable("ILVO_BIN_DIR", QCoreApplication::applicationDirPath());
    // Returns false when ILVO_SOURCE_DIR is unset or the site copy fails; the binary folder falls
    // back to the folder of the running test.
    if (source.isEmpty() || !CopyTree(source + QStringLiteral("/site"), dir_.path(), error))
        return false;
    const QString program = Path(QStringLiteral("q7100"));
    if (!QFile::copy(bin + QStringLiteral("/q7100"), program)) {
        *error = QStringLiteral("no program in ") + bin;
        return false;
    }
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    // The demo site's database module lives beside the program.
    const QString module = bin + QStringLiteral("/libcommorder.so");
    // The module is optional: a missing file passes, and only a failed copy fails.
    if (QFile::exists(module) && !QFile::copy(module, Path(QStringLiteral("libcommorder.so")))) {
        *error = QStringLiteral("cannot copy ") + module;
        return false;
    }
    return true;
}

bool TProgramProcess::SetIni(const QString &section, const QString &key, const QString &value)
{
    TIniFile ini(Path(QStringLiteral("q7100.ini")));
    ini.WriteString(section, key, value);
    // The result is whether the settings file could be saved.
    return ini.UpdateFile();
}

bool TProgramProcess::Start(QString *error)
{
    // A socket that a killed run left behind stays: the program takes it over itself.
    const QString channel = Path(QStringLiteral("control.sock"));
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ILVO_REGISTRY_DIR"), Path(QStringLiteral("registry")));
    process_->setProcessEnvironment(env);
    process_->setWorkingDirectory(QDir::rootPath()); // the program makes its own folder current
    // The buffers are cleared so that a second Start, as after Kill, does not find the ready line
    // from the earlier run.
    out_.clear();
    err_.clear();
    process_->start(Path(QStringLiteral("q7100")), {QStringLiteral("--test-control"), channel});
    if (!process_->waitForStarted(10000)) {
        *error = QStringLiteral("not started: ") + process_->errorString();
        return false;
    }
    QDeadlineTimer deadline(60000);
    // Polls every 200 ms for up to 60 s, and stops early if the process has exited.
    while (!out_.contains("q7100: test control on") && !deadline.hasExpired()) {
        if (process_->state() == QProcess::NotRunning)
            break;
        process_->waitForReadyRead(200);
        Drain();
    }
    if (!out_.contains("q7100: test control on")) {
        Drain();
        *error = QStringLiteral("no control channel: ") + QString::fromLocal8Bit(out_ + err_);
        return false;
    }
    // Drops any connection left from an earlier run before connecting to the new process.
    socket_.abort();
    socket_.connectToServer(channel);
    if (!socket_.waitForConnected(10000)) {
        *error = QStringLiteral("channel does not connect: ") + socket_.errorString();
        return false;
    }
    // Checks that the channel answers, not only that it connected.
    if (Command(QStringLiteral("ping")) != QLatin1String("ok pong")) {
        *error = QStringLiteral("channel does not answer");
        return false;
    }
    return true;
}

void TProgramProcess::Drain()
{
    if (!process_)
        return;
    out_ += process_->readAllStandardOutput();
    err_ += process_->readAllStandardError();
}

QString TProgramProcess::Command(const QString &line, int ms)
{
    // Returns an empty string when not connected, when the connection drops, or when no full reply
    // line arrives within ms. Replies are taken to be a single line.
    if (socket_.state() != QLocalSocket::ConnectedState)
        return {};
    socket_.write(line.toUtf8() + '\n');
    socket_.flush();
    QDeadlineTimer deadline(ms);
    while (!socket_.canReadLine() && !deadline.hasExpired()) {
        if (socket_.state() != QLocalSocket::ConnectedState)
            return {};
        socket_.waitForReadyRead(100);
        Drain();
    }
    if (!socket_.canReadLine())
        return {};
    return QString::fromUtf8(socket_.readLine()).trimmed();
}

QString TProgramProcess::Get(const QString &what, bool *ok)
{
    const QString answer = Command(QStringLiteral("get ") + what);
    const bool good = answer.startsWith(QLatin1String("ok"));
    if (ok)
        *ok = good;
    // An answer of "ok True" yields "True": the first three characters, "ok ", are dropped.
    return good ? answer.mid(3) : QString();
}

bool TProgramProcess::WaitUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    // The condition is checked before the deadline, so one that already holds returns true at
    // once. A process that has stopped returns false without waiting.
    while (!done()) {
        if (deadline.hasExpired() || !Running())
            return false;
        QThread::msleep(50); // a poll, not a wait for time to pass: the condition decides
        Drain();
    }
    return true;
}

int TProgramProcess::Quit(int ms)
{
    // Returns -1 if not running, -2 if quit is not acknowledged, -3 if the process does not end
    // within ms (it is then killed), -4 on a crash, and otherwise the exit code.
    if (!Running())
        return -1;
    if (Command(QStringLiteral("quit")) != QLatin1String("ok"))
        return -2;
    if (!process_->waitForFinished(ms)) {
        Kill();
        return -3;
    }
    Drain();
    return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -4;
}

void TProgramProcess::Kill()
{
    if (!process_)
        return;
    socket_.abort();
    if (process_->state() != QProcess::NotRunning) {
        ::kill(pid_t(process_->processId()), SIGKILL);
        process_->waitForFinished(30000);
    }
    Drain();
}

int TProgramProcess::WaitForEnd(int ms)
{
    // Uses the same codes as Quit but sends nothing, for a program that ends by itself.
    if (!process_)
        return -1;
    if (process_->state() != QProcess::NotRunning && !process_->waitForFinished(ms))
        return -3;
    Drain();
    return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -4;
}

bool TProgramProcess::Running() const { return process_ && process_->state() == QProcess::Running; }

QString TProgramProcess::LogTail(int lines) const
{
    QFile f(Path(QStringLiteral("errorlog.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(no errorlog.txt)");
    const QStringList all = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // With 5 lines and lines = 3, mid(2) keeps the last three. A trailing newline produces an
    // empty last element that counts as one of them.
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}

bool ReadSheetRows(const QString &path, QChar separator, QList<TSheetRow> *rows, QString *error)
{
    // Rows read before a bad line stay in rows when false is returned.
    rows->clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    // Empty lines are skipped, and carriage returns are stripped so CRLF files compare equal to
    // the header.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &l : lines)
        l.remove(QLatin1Char('\r'));
    // The expected header is kSheetHeader with each comma replaced by the separator, so the tab
    // file must carry the same names separated by tabs.
    const QString header = QString::fromLatin1(kSheetHeader).replace(QLatin1Char(','), separator);
    if (lines.isEmpty() || lines.first() != header) {
        *error = path + QStringLiteral(": header is not ") + header;
        return false;
    }
    for (const QString &line : lines.mid(1)) {
        const QStringList f = SplitRecord(line, separator);
        // Each record must split into exactly 13 fields, although only the first 11 are stored.
        if (f.size() != 13) {
            *error = path + QStringLiteral(": not a record: ") + line;
            return false;
        }
        TSheetRow r;
        r.DTime = f[0];
        r.OrderNr = f[1];
        r.Nr = f[2].toInt();
        r.Len = f[3].toDouble();
        r.Cut = f[4].toDouble();
        r.Brutto = f[5].toDouble();
        r.Material = f[6];
        r.Color = f[7];
        r.RollNr = f[8];
        r.UserNic = f[9];
        r.MachineNr = f[10];
        rows->append(r);
    }
    return true;
}
