/*
 * Writes the program log one line at a time, under a mutex per file. The program-wide log is the
 * last file opened, or "log.txt" made on first use. The line header comes from the error log's
 * hook, which InstallIoLineHeader sets to the clock and a length reading from the driver.
 */
#include "io/logfile.h"

#include "errors/errorlog.h"
#include "io/iodriver.h"
#include "toolkit/handles.h"
#include "toolkit/prompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <memory>
#include <vector>

namespace {

// Every log made stays for the process, so a reference a writer holds never dangles.
std::mutex programLogMutex;
// Allocated and never freed, so the logs outlive static destruction and any late writer.
std::vector<std::unique_ptr<TLogFile>> *programLogs = new std::vector<std::unique_ptr<TLogFile>>;

// The operator sees the failure on the GUI thread; a worker that writes must not wait for it.
void ShowWriteError(const QString &text)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // On a worker the message is queued to the GUI thread, so the writer returns without waiting.
    if (QThread::currentThread() == app->thread())
        ShowMessage(text);
    else
        QMetaObject::invokeMethod(app, [text] { ShowMessage(text); }, Qt::QueuedConnection);
}

} // namespace

TLogFile::TLogFile(const QString &fileName)
    : fileName_(fileName), isNew_(!QFileInfo::exists(fileName))
{
}

bool TLogFile::Failed() const
{
    std::lock_guard lock(mutex_);
    return failed_;
}

bool TLogFile::Write(const QString &line)
{
    // The line, with its header, is built before taking the lock, so the header hook never runs
    // under it.
    const QByteArray bytes = (LineHeader() + QLatin1Char('\t') + line + QLatin1Char('\n')).toUtf8();
    std::lock_guard lock(mutex_);
    QFile file(fileName_);
    if (isNew_) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            failed_ = true;
            return false;
        }
        file.close();
        isNew_ = false;
    }
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (ok) {
        ok = file.write(bytes) == bytes.size() && file.flush();
        file.close();
    }
    if (ok) {
        failed_ = false;
        return true;
    }
    // The message appears once per run of failures; a success in between clears the mark and
    // re-arms it.
    if (!failed_)
        ShowWriteError(QStringLiteral("Can't write log file ") + fileName_ + QLatin1Char('!'));
    failed_ = true;
    return false;
}

TLogFile &ProgramLog()
{
    std::lock_guard lock(programLogMutex);
    // The default name is resolved against the current folder at first use, not at start-up.
    if (programLogs->empty())
        programLogs->push_back(std::make_unique<TLogFile>(QDir::current().absoluteFilePath(QStringLiteral("log.txt"))));
    // The last file opened is the one returned; earlier ones stay alive for writers that hold
    // them.
    return *programLogs->back();
}

void OpenProgramLog(const QString &fileName)
{
    std::lock_guard lock(programLogMutex);
    programLogs->push_back(std::make_unique<TLogFile>(fileName));
}

void InstallIoLineHeader(std::function<double()> length)
{
    if (!length)
        length = [] { return IoDriver().ReadCounter(1); };
    SetLineHeaderHook([length] { return ClockLineHeader(ClockValue(), length()); });
}
