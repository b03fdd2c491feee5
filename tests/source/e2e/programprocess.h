// The program as an operator meets it, for end-to-end tests: a copy of the demo site in a
// temporary folder with the program beside it, started as a process without a screen and
// driven through its test control channel by component name.
#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class TProgramProcess
{
public:
    TProgramProcess();
    ~TProgramProcess();

    bool Valid() const { return dir_.isValid(); }
    QString Path(const QString &name) const { return dir_.filePath(name); }
    // Copies the demo site and the program into the folder; false with a reason.
    bool PrepareSite(QString *error);
    // Changes one value of the site's settings file before a start.
    bool SetIni(const QString &section, const QString &key, const QString &value);

    // Starts the program with the control channel and waits until the channel answers.
    bool Start(QString *error);
    // One command, its answer line ("ok ...", "error ..."); empty when the channel is gone.
    QString Command(const QString &line, int ms = 10000);
    // The value of "get <what>" ("ok " taken off); empty with `ok` false on an error answer.
    QString Get(const QString &what, bool *ok = nullptr);
    // Polls `done` until it holds; false after `ms`. Each poll lets the process run.
    bool WaitUntil(const std::function<bool()> &done, int ms);
    // Ends the program by "quit" (as SIGTERM ends it); its exit code, or a negative number.
    int Quit(int ms = 30000);
    // Waits until the program ends by itself; its exit code, or a negative number.
    int WaitForEnd(int ms = 30000);
    // Kills the program at once (SIGKILL): nothing of it runs any more.
    void Kill();
    bool Running() const;

    QByteArray Output() const { return out_; }
    QByteArray Errors() const { return err_; }
    // The last lines of the program's error log, for failure messages.
    QString LogTail(int lines = 40) const;

private:
    void Drain();

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    QLocalSocket socket_;
    QByteArray out_, err_;
};

// A sheet record of "rsheet.txt" / "rsheet2.txt", split into its fields.
struct TSheetRow
{
    QString DTime, OrderNr;
    int Nr = 0;
    double Len = 0, Cut = 0, Brutto = 0;
    QString Material, Color, RollNr, UserNic, MachineNr;
};
// The records of a record table (its header line checked and left out); false with a reason.
bool ReadSheetRows(const QString &path, QChar separator, QList<TSheetRow> *rows, QString *error);
