// The settings store: read orders and the sources behind them.
//
// A read order is a short name ("U", "G", a site's own name) that macro-expands to a list of
// sources separated by ';', each an ini file or a registry key, optionally followed by "|n"
// (leave out when missing) or "|r" (read only). Reading takes the first source that has the
// value; writing goes to the first source that takes it (every source with WriteAll).
// One store exists per process (IniReadOrder()); it belongs to the GUI thread.
//
// Sources are opened once and kept: a file is read when its source opens and rewritten (whole,
// through a temporary file and rename) on each write, or once at EndUpdate() when writes are
// batched. One file or registry key has one source object however its entries spell it.
#pragma once

#include "platform/registry.h"
#include "settings/inifile.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

// The program file whose name and folder the settings use. By default the running
// executable; tests set another. An empty path goes back to the default.
QString ProgramFilePath();
void SetProgramFilePath(const QString &path);
// The program's folder with a trailing '/'.
QString ProgramDir();

// The ini-name rule: the full path of a settings or data file named `name`.
// - ".ext" (no separator) replaces the default extension and stands for an empty name;
// - a name holding '\' or '/' is returned as it is;
// - "-" gives an empty path;
// - otherwise an empty name becomes the program's name (up to its first '.'), the extension
//   is added when the name has none, and the file is taken from the current folder when it
//   exists there (any case), else from the program's folder.
QString IniName(const QString &name = QString(), const QString &defaultExtension = QStringLiteral(".ini"));

// The root key of a registry path ("HKLM\software\x", "\HKCU\x", "software\x"); the root
// name and its backslash are removed from `path`. Unknown or missing root names mean the
// current user, with the path kept whole.
TRegRoot GetRegRoot(QString &path);

// The macro variables of the store: an ordered list of (name, value), names case-sensitive.
class TqMacroVarList : public QObject
{
    Q_OBJECT
public:
    explicit TqMacroVarList(QObject *parent = nullptr);

    int Count() const { return int(names_.size()); }
    QString Name(int index) const { return names_.value(index); }
    QString ValueAt(int index) const { return values_.value(index); }
    int IndexOf(const QString &name) const { return names_.indexOf(name); }
    QString Value(const QString &name) const;
    bool Contains(const QString &name) const { return names_.contains(name); }
    // Adds a variable or changes its value; emits Changed() when anything changed.
    void SetVar(const QString &name, const QString &value);

    QString Separator() const { return separator_; }
    int ShortTokenLimit() const { return shortTokenLimit_; }
    int LongNameMin() const { return longNameMin_; }
    void Configure(const QString &separator, int shortTokenLimit, int longNameMin);

    // Expands a text into its final tokens joined by the separator. Tokens shorter than the
    // short-token limit are expanded letter by letter, longer ones by names of at least
    // LongNameMin characters; a changed token is expanded again. A token that would expand
    // forever (it comes back in its own expansion, or the expansion grows too deep or too
    // long) is dropped and LastExpandError() says why; else LastExpandError() is empty.
    QString Expand(const QString &text) const;
    QString LastExpandError() const { return lastExpandError_; }

signals:
    void Changed();

private:
    QString ExpandToken(const QString &token) const;
    void ExpandInto(const QString &text, QStringList &out, QStringList &chain, int depth) const;
    // Counts work against the bound of one expansion; false (with the error) once it is spent.
    bool Spend(qint64 units) const;

    QStringList names_;
    QStringList values_;
    QString separator_ = QStringLiteral(";");
    int shortTokenLimit_ = 6;
    int longNameMin_ = 2;
    mutable QString lastExpandError_;
    mutable int expandTokens_ = 0;
    mutable qint64 expandWork_ = 0;
    mutable bool expandOverBudget_ = false;
    // Made at the start of each expansion: one-letter names, and the long names by first letter.
    mutable QHash<QChar, int> letterIndex_;
    mutable QHash<QChar, QList<int>> byFirstChar_;
};

// One settings source: an ini file or a registry key, read and written by section and ident.
class TqCustomIniFile
{
public:
    virtual ~TqCustomIniFile() = default;

    // The location as the read order named it (after normalising).
    QString Location() const { return location_; }
    // Whether the file or key exists now.
    virtual bool Exists() const = 0;
    virtual QString ReadString(const QString &section, const QString &ident, const QString &def) = 0;
    // True when the value was written or dropped by a read-only source; false with a reason
    // when it could not be written (nothing stored then changes).
    virtual bool WriteString(const QString &section, const QString &ident, const QString &value,
                             QString *error) = 0;
    // Batched writes: while deferred, writes are kept and written at Flush().
    virtual void SetDeferred(bool deferred) { (void)deferred; }
    virtual bool Flush(QString *error) { (void)error; return true; }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // How often the file was read and written, for diagnostics and the benchmark.
    int Loads() const { return loads_; }
    int Writes() const { return writes_; }

protected:
    explicit TqCustomIniFile(const QString &location) : location_(location) {}
    QString location_;
    bool readOnly_ = false;
    int loads_ = 0;
    int writes_ = 0;
};

// An ini-file source. A file that exists but cannot be read gives no values and refuses
// writes, so its contents are never replaced by ours.
class TqLocalIniFile : public TqCustomIniFile
{
public:
    // `fileName` is a path of the file system; the file is read at once.
    TqLocalIniFile(const QString &location, const QString &fileName);
    ~TqLocalIniFile() override; // writes what is pending

    QString FileName() const { return fileName_; }
    // Why the file could not be read, empty when it could.
    QString LoadError() const { return loadError_; }
    const TIniFile &Ini() const { return ini_; }

    bool Exists() const override;
    QString ReadString(const QString &section, const QString &ident, const QString &def) override;
    bool WriteString(const QString &section, const QString &ident, const QString &value,
                     QString *error) override;
    void SetDeferred(bool deferred) override { deferred_ = deferred; }
    bool Flush(QString *error) override;

private:
    bool Load(QString *error);
    bool WriteNow(QString *error);

    struct Pending
    {
        QString section, ident, value;
    };
    QString fileName_;
    TIniFile ini_;
    TIniFile saved_; // as last read or written, to go back to when a write fails
    QString loadError_;
    bool deferred_ = false;
    QList<Pending> pending_;
};

// A registry source: sections are sub-keys of the key, identifiers string values in them.
class TqRegistryIniFile : public TqCustomIniFile
{
public:
    explicit TqRegistryIniFile(const QString &location);

    QString KeyPath() const { return keyPath_; }
    TRegRoot RootKey() const { return root_; }
    bool OpenedAtConstruction() const { return openedAtConstruction_; }
    bool OpenForWrite() const { return openForWrite_; }

    bool Exists() const override;
    QString ReadString(const QString &section, const QString &ident, const QString &def) override;
    bool WriteString(const QString &section, const QString &ident, const QString &value,
                     QString *error) override;

private:
    TRegRoot root_;
    QString keyPath_;
    std::unique_ptr<TRegistry> reg_;
    bool openedAtConstruction_ = false;
    bool openForWrite_ = false;
};

// The sources of one read order, in reading order. It does not own them.
class TOneReadOrder
{
public:
    struct TEntry
    {
        QString entry;           // the normalised entry text, flag included
        TqCustomIniFile *source; // owned by the store's TIniList
        bool readOnly;           // flag "r": writes are dropped
    };
    explicit TOneReadOrder(const QString &name) : name_(name) {}
    QString Name() const { return name_; }
    int Count() const { return int(entries_.size()); }
    const TEntry &Entry(int index) const { return entries_[index]; }
    TqCustomIniFile *Source(int index) const { return entries_[index].source; }
    QStringList Entries() const;
    bool Contains(const TqCustomIniFile *source) const;

private:
    friend class TIniReadOrder;
    QString name_;
    QList<TEntry> entries_;
};

// Every source opened so far, by normalised location (the absolute file path, or root and
// key path, without regard to case). Owns the sources.
class TIniList
{
public:
    TqCustomIniFile *Find(const QString &key) const;
    TqCustomIniFile *Add(const QString &key, std::unique_ptr<TqCustomIniFile> source);
    int Count() const { return int(sources_.size()); }
    QStringList Keys() const;
    QList<TqCustomIniFile *> Sources() const;
    void Clear() { sources_.clear(); }

private:
    std::map<QString, std::unique_ptr<TqCustomIniFile>> sources_;
};

class TIniReadOrder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool WriteAll READ WriteAll WRITE SetWriteAll)
    Q_PROPERTY(bool CreateLocalIni READ CreateLocalIni WRITE SetCreateLocalIni)
    Q_PROPERTY(bool StopShowingErrors READ StopShowingErrors WRITE SetStopShowingErrors)
    Q_PROPERTY(QString LastErrorMessage READ LastErrorMessage)
    Q_PROPERTY(TqMacroVarList *Vars READ Vars CONSTANT)

public:
    // A store with the built-in variables and %LOCALDIR% set; the program's name and folder
    // come from ProgramFilePath(). %COMPANY% is taken over from the process-wide store when
    // one exists.
    explicit TIniReadOrder(QObject *parent = nullptr);
    ~TIniReadOrder() override;

    // The start-up sequence: a new store, its settings file read, and U set to "%PROGNAME%",
    // so that by default everything goes to the program's own ini file.
    static std::unique_ptr<TIniReadOrder> StartUp(const QString &settingsFile = QStringLiteral("qini.ini"));

    bool WriteAll() const { return writeAll_; }
    void SetWriteAll(bool on) { writeAll_ = on; }
    bool CreateLocalIni() const { return createLocalIni_; }
    void SetCreateLocalIni(bool on) { createLocalIni_ = on; }
    bool StopShowingErrors() const { return stopShowingErrors_; }
    void SetStopShowingErrors(bool on) { stopShowingErrors_ = on; }
    QString LastErrorMessage() const { return lastErrorMessage_; }
    TqMacroVarList *Vars() const { return vars_; }

    void SetVar(const QString &name, const QString &value) { vars_->SetVar(name, value); }
    // Sets %LOCALDIR% to the current folder.
    void SetLocalDir();
    // Reads the store's own settings file ([IniReadOrder] WriteAll, CreateLocalIni and the
    // variables of [IniReadOrderVars]; a leading quote of a name is dropped). False when the
    // file exists but cannot be read; nothing changes then.
    bool ReadSettings(const QString &fileName);

    // The read order of a name, built on first use; nullptr for "-"; "" means "U".
    TOneReadOrder *GetReadOrder(const QString &name);
    // Forgets the built read orders (sources stay open).
    void ClearReadOrders();
    // Forgets all read orders and closes all sources (pending writes are written first).
    void ClearSources();
    void Refresh() { ClearSources(); }

    // The value from the first source of the read order that has it, else `def`.
    QString ReadString(const QString &readOrder, const QString &section, const QString &ident,
                       const QString &def = QString());
    // Stores the value. True when a source took it (or there was nothing to store: read order
    // "-", empty section or ident); false when no source took it. Write errors are shown to
    // the operator until told to stop, kept in LastErrorMessage and announced by OnWriteError.
    bool WriteString(const QString &readOrder, const QString &section, const QString &ident,
                     const QString &value);

    // Batches writes: between the outermost BeginUpdate and EndUpdate each file is written
    // once, at EndUpdate. A file that cannot be written then keeps its old contents (also in
    // memory) and the error is reported as for any write; EndUpdate returns false.
    void BeginUpdate();
    bool EndUpdate();
    // Writes every source's pending changes.
    bool Flush();

    // The error of the last macro expansion that had to stop, empty when it went well.
    QString LastExpandError() const { return lastExpandError_; }
    const TIniList &Sources() const { return sources_; }

signals:
    void OnWriteError(QObject *Sender);

private:
    TqCustomIniFile *OpenSource(const QString &location, const QString &flag);
    void ReportWriteError(const QString &text);

    TqMacroVarList *vars_;
    bool writeAll_ = false;
    bool createLocalIni_ = false;
    bool stopShowingErrors_ = false;
    QString lastErrorMessage_;
    QString lastExpandError_;
    std::map<QString, std::unique_ptr<TOneReadOrder>> readOrders_; // names case-sensitive, as variables
    TIniList sources_;
    int updateDepth_ = 0;
    quint64 generation_ = 0; // counts ClearSources, so a loop notices its sources went away
};

// The process-wide store, created by TIniReadOrder::StartUp() on first use.
TIniReadOrder &IniReadOrder();
// Installs a store (nullptr: none, the next use starts a new one) and returns the old one.
std::unique_ptr<TIniReadOrder> SetIniReadOrder(std::unique_ptr<TIniReadOrder> store);
// Destroys the process-wide store (its files are written); the next use starts a new one.
void ResetIniReadOrder();
// Whether a process-wide store exists now.
bool HasIniReadOrder();
