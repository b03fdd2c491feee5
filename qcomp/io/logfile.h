// TLogFile: the program log "log.txt". Lines are appended one at a time (the file is opened,
// written, flushed and closed per line, never truncated), each behind the line header of the
// error log's hook and a tab. Any thread may write.
#pragma once

#include <QString>
#include <functional>
#include <mutex>

class TLogFile
{
public:
    explicit TLogFile(const QString &fileName);

    QString FileName() const { return fileName_; }
    // False when the line could not be written. The first failure is shown to the operator
    // ("Can't write log file …!"); a later success clears the failed mark.
    bool Write(const QString &line);
    bool Failed() const;

private:
    const QString fileName_;
    mutable std::mutex mutex_;
    bool isNew_;
    bool failed_ = false;
};

// The program's log: "log.txt" in the current folder when first used, or the file opened here
// (start-up; tests). Opening another file replaces it.
TLogFile &ProgramLog();
void OpenProgramLog(const QString &fileName);

// Installs the line header of every log line: time, the clock (ClockValue) and the main length
// reading that `length` gives (default: counter 1, the main channel's counter with no offset).
void InstallIoLineHeader(std::function<double()> length = {});
