/*
 * Decides where each setting is read and written: a read-order name, such as "U", expands through
 * macro variables into a list of sources, ini files and registry keys, that are tried in turn.
 * TqMacroVarList does the expansion, guarded by caps on depth, length, entries and total work so
 * that a runaway set of variables stops quickly. TIniReadOrder caches each expanded read order and
 * keeps every source once in TIniList under a folded key, so that two read orders naming one file
 * share it. A change to any variable clears both caches. Between BeginUpdate and EndUpdate, file
 * sources hold writes in memory and write them when the outermost EndUpdate flushes.
 */
#include "settings/inireadorder.h"

#include "platform/filenames.h"
#include "toolkit/prompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// Expansion that goes deeper or grows longer than this is runaway, not a read order.
constexpr int kMaxExpandDepth = 32;
// A longer expanded token is not expanded any further; ExpandToken also stops building once it
// passes this size.
constexpr int kMaxExpandLength = 32 * 1024;
constexpr int kMaxExpandTokens = 10000; // variables that each name two others multiply fast
// The work of one whole expansion: a unit is a place in a token looked at, a name tried there or
// a character made. Read orders need a few thousand; a file built to explode stops in
// milliseconds instead of building millions of characters.
constexpr qint64 kMaxExpandWork = 1000000;

// Stands for "not there" when sources are asked in turn; a stored "§" reads as absent.
const QString kAbsent = QStringLiteral("\u00a7");

// A function-local static exists from its first use, whatever order static objects are set up in.
QString &ProgramPathOverride()
{
    static QString path;
    return path;
}

// Owns the process-wide store that IniReadOrder creates lazily and that SetIniReadOrder swaps.
std::unique_ptr<TIniReadOrder> &StoreSlot()
{
    static std::unique_ptr<TIniReadOrder> store;
    return store;
}

// Entries as the read order compares them: trimmed, '/' as '\', no doubled '\'.
QString NormaliseEntry(const QString &entry)
{
    // Example: " C:/a//b " becomes "C:\a\b"; a doubled "\\" at the start is reduced in the same
    // way.
    QString s = entry.trimmed();
    s.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == QLatin1Char('\\') && out.endsWith(QLatin1Char('\\')))
            continue;
        out += c;
    }
    return out;
}

// Runaway expansions make huge tokens; an error text shows only their start.
QString Abbrev(const QString &text)
{
    // 37 characters plus "..." keeps each shown text at 40 characters or fewer.
    return text.size() <= 40 ? text : text.left(37) + QStringLiteral("...");
}

QString ChainText(const QStringList &chain)
{
    QStringList shown;
    for (int i = 0; i < chain.size(); ++i) {
        // A chain longer than six is shown as its start, "...", and its end.
        if (chain.size() > 6 && i == 3) {
            shown << QStringLiteral("...");
            i = int(chain.size()) - 3;
            continue;
        }
        shown << Abbrev(chain[i]);
    }
    return shown.join(QStringLiteral(" -> "));
}

bool IsRegistryLocation(const QString &location)
{
    // The second test lets a location with one leading character, such as "\HKLM\x", count as
    // registry.
    return location.mid(0, 2) == QLatin1String("HK") || location.mid(1, 2) == QLatin1String("HK");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Program path and the ini-name rule

QString ProgramFilePath()
{
    // An explicit path set by SetProgramFilePath wins over the running program.
    if (!ProgramPathOverride().isEmpty())
        return ProgramPathOverride();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without an application object, the path is taken from the Linux process link.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

void SetProgramFilePath(const QString &path)
{
    // An empty path clears the override; any other is made absolute after ToSlashes.
    ProgramPathOverride() = path.isEmpty() ? QString() : QFileInfo(ToSlashes(path)).absoluteFilePath();
}

QString ProgramDir()
{
    // The trailing '/' lets callers append a file name directly.
    return QFileInfo(ProgramFilePath()).absolutePath() + QLatin1Char('/');
}

QString IniName(const QString &nameIn, const QString &defaultExtension)
{
    QString name = nameIn;
    QString extension = defaultExtension;
    const bool hasSeparator = name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/'));
    // A bare name starting with '.' is an extension: IniName(".cfg", ".ini") uses ".cfg" with the
    // program's name.
    if (name.startsWith(QLatin1Char('.')) && !hasSeparator) {
        extension = name;
        name.clear();
    }
    // A name holding a folder is used exactly as given, with no extension added and no search.
    if (hasSeparator)
        return name;
    // "-" stands for no file at all.
    if (name == QLatin1String("-"))
        return QString();
    if (name.isEmpty()) {
        name = QFileInfo(ProgramFilePath()).fileName();
        // Everything from the first '.' goes: "q7100.exe" and "q7100.test.exe" both give
        // "q7100", and no name can keep an extension of the program file's.
        const int dot = name.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            name.truncate(dot);
    }
    // A name that has any dot keeps its own extension.
    if (!name.contains(QLatin1Char('.')))
        name += extension;
    const QString local = QDir::currentPath() + QLatin1Char('/') + name;
    // The current folder comes first, matched without case; when nothing is found there the
    // program's folder is returned, whether or not the file exists.
    if (FileExistsNoCase(local))
        return local;
    return ProgramDir() + name;
}

TRegRoot GetRegRoot(QString &path)
{
    struct RootName
    {
        const char *name;
        TRegRoot root;
    };
    static const RootName names[] = {
        {"HKEY_LOCAL_MACHINE", TRegRoot::LocalMachine}, {"HKLM", TRegRoot::LocalMachine},
        {"Machine", TRegRoot::LocalMachine},            {"HKEY_CLASSES_ROOT", TRegRoot::ClassesRoot},
        {"HKCR", TRegRoot::ClassesRoot},                {"HKEY_CURRENT_USER", TRegRoot::CurrentUser},
        {"HKCU", TRegRoot::CurrentUser},                {"User", TRegRoot::CurrentUser},
        {"HKEY_USERS", TRegRoot::Users},                {"HKU", TRegRoot::Users},
        {"Users", TRegRoot::Users},                     {"HKEY_CURRENT_CONFIG", TRegRoot::CurrentConfig},
        {"HKCC", TRegRoot::CurrentConfig},              {"HKEY_DYN_DATA", TRegRoot::DynData},
        {"HKDD", TRegRoot::DynData},
    };
    // The leading backslash is removed even when no root is recognised, since path is passed by
    // reference.
    if (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    const int slash = path.indexOf(QLatin1Char('\\'));
    // A path without a backslash has no root part; it stays as it is and is read under the current
    // user.
    if (slash < 0)
        return TRegRoot::CurrentUser;
    const QString root = path.left(slash);
    for (const RootName &entry : names) {
        // Root names compare with case: "HKLM\x" is recognised, while "hklm\x" keeps its first
        // part and falls to the current user.
        if (root == QLatin1String(entry.name)) {
            path.remove(0, slash + 1);
            return entry.root;
        }
    }
    return TRegRoot::CurrentUser;
}

// ---------------------------------------------------------------------------------------------
// Macro variables

TqMacroVarList::TqMacroVarList(QObject *parent) : QObject(parent) {}

QString TqMacroVarList::Value(const QString &name) const
{
    const int i = IndexOf(name);
    // An unknown name and a variable set to empty both give an empty string.
    return i < 0 ? QString() : values_[i];
}

void TqMacroVarList::SetVar(const QString &name, const QString &value)
{
    const int i = IndexOf(name);
    // Changed is emitted only for a real change, so setting a variable to its own value does not
    // clear the store's sources.
    if (i >= 0) {
        if (values_[i] == value)
            return;
        values_[i] = value;
    } else {
        // New names go to the end, and list order decides which name wins where several match.
        names_ << name;
        values_ << value;
    }
    emit Changed();
}

void TqMacroVarList::Configure(const QString &separator, int shortTokenLimit, int longNameMin)
{
    // An empty separator would split nothing, so ";" is used instead; longNameMin is at least 1.
    separator_ = separator.isEmpty() ? QStringLiteral(";") : separator;
    shortTokenLimit_ = shortTokenLimit;
    longNameMin_ = qMax(1, longNameMin);
}

bool TqMacroVarList::Spend(qint64 units) const
{
    // The counters are mutable state of a const expansion, and Expand resets them before each run.
    expandWork_ += units;
    if (expandWork_ <= kMaxExpandWork)
        return true;
    if (!expandOverBudget_) {
        expandOverBudget_ = true;
        const QString why = QStringLiteral("Macro expansion stopped: it takes too much work (more than %1 steps); "
                                           "the rest is left out")
                                .arg(kMaxExpandWork);
        // Only the first problem of a run is recorded, since it is usually the cause of the rest.
        if (lastExpandError_.isEmpty())
            lastExpandError_ = why;
    }
    return false;
}

QString TqMacroVarList::ExpandToken(const QString &token) const
{
    QString out;
    // A token shorter than shortTokenLimit_ is read letter by letter: each character that names a
    // one-letter variable is replaced by that variable's value, and every other character stays.
    if (token.size() < shortTokenLimit_) {
        for (QChar c : token) {
            // letterIndex_ holds the first variable of each one-letter name, as Expand built it.
            const int i = letterIndex_.value(c, -1);
            const QString &part = i >= 0 ? values_[i] : QString(c);
            if (!Spend(1 + part.size()))
                return out;
            out += part;
        }
        return out;
    }
    int pos = 0;
    while (pos < token.size()) {
        // Only the names that start with this character can match here; the first in list
        // order wins.
        const QList<int> candidates = byFirstChar_.value(token[pos]);
        // Each position costs one unit plus one per name tried, so a long token with many
        // candidates uses the budget fast.
        if (!Spend(1 + candidates.size()))
            return out;
        bool matched = false;
        for (int i : candidates) {
            const QString &name = names_[i];
            if (QStringView(token).mid(pos).startsWith(name)) {
                if (!Spend(values_[i].size()))
                    return out;
                out += values_[i];
                pos += int(name.size());
                matched = true;
                break;
            }
        }
        if (!matched)
            out += token[pos++];
        // Past this the caller drops the token anyway: no need to build the rest of it.
        if (out.size() > kMaxExpandLength)
            return out;
    }
    return out;
}

void TqMacroVarList::ExpandInto(const QString &text, QStringList &out, QStringList &chain, int depth) const
{
    // Empty pieces between separators are skipped, so ";;" adds no entry.
    const QStringList tokens = text.split(separator_, Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        // Once the work budget is spent, the remaining tokens of every level are left out.
        if (expandOverBudget_)
            return;
        if (++expandTokens_ > kMaxExpandTokens) {
            if (lastExpandError_.isEmpty())
                lastExpandError_ = QStringLiteral("Macro expansion stopped: more than %1 entries; the rest is left out")
                                       .arg(kMaxExpandTokens);
            return;
        }
        const QString changed = ExpandToken(token);
        if (expandOverBudget_)
            return;
        // A token that expands to itself is final and becomes an entry of its own.
        if (changed == token) {
            out << token;
            continue;
        }
        QString why;
        // The chain holds the tokens being expanded above this one, so a token reappearing within
        // its own expansion is a cycle.
        if (chain.contains(token))
            why = QStringLiteral("\"%1\" comes back in its own expansion").arg(Abbrev(token));
        else if (depth >= kMaxExpandDepth)
            why = QStringLiteral("more than %1 levels deep").arg(kMaxExpandDepth);
        else if (changed.size() > kMaxExpandLength)
            why = QStringLiteral("it grows beyond %1 characters").arg(kMaxExpandLength);
        if (!why.isEmpty()) {
            if (lastExpandError_.isEmpty()) {
                lastExpandError_ = QStringLiteral("Macro expansion stopped at \"%1\" (%2): %3; the entry is left out")
                                       .arg(Abbrev(token), ChainText(chain + QStringList{token}), why);
            }
            // Only this token is dropped; its siblings are still expanded.
            continue;
        }
        chain << token;
        // The expansion may hold separators, so one token can turn into several entries at the
        // next level.
        ExpandInto(changed, out, chain, depth + 1);
        chain.removeLast();
    }
}

QString TqMacroVarList::Expand(const QString &text) const
{
    // Every run starts with fresh limits and lookup tables, so variables set since the last run
    // are seen.
    lastExpandError_.clear();
    expandTokens_ = 0;
    expandWork_ = 0;
    expandOverBudget_ = false;
    letterIndex_.clear();
    byFirstChar_.clear();
    for (int i = 0; i < names_.size(); ++i) {
        const QString &name = names_[i];
        // Among one-letter names only the first in the list counts, matching list order in the
        // long-name scan.
        if (name.size() == 1 && !letterIndex_.contains(name[0]))
            letterIndex_.insert(name[0], i);
        if (name.size() >= longNameMin_)
            byFirstChar_[name[0]].append(i);
    }
    QStringList out;
    QStringList chain;
    ExpandInto(text, out, chain, 0);
    return out.join(separator_);
}

// ---------------------------------------------------------------------------------------------
// Sources

TqLocalIniFile::TqLocalIniFile(const QString &location, const QString &fileName)
    : TqCustomIniFile(location), fileName_(fileName)
{
    // The name is set before Load, so it stays even when Load fails and keeps ini_ as it was.
    ini_.SetFileName(fileName_);
    Load(nullptr);
    // A file that exists but may not be written is a read-only source: a site locks settings so.
    if (loadError_.isEmpty() && IsReadOnlyFile(fileName_))
        readOnly_ = true;
}

TqLocalIniFile::~TqLocalIniFile()
{
    QString error;
    // A destructor cannot report upward, so a failed write of deferred values is only logged.
    if (!Flush(&error))
        qWarning().noquote() << error;
}

bool TqLocalIniFile::Load(QString *error)
{
    QString why;
    // Loading goes into a fresh object, so a failure leaves ini_ and saved_ as they were.
    TIniFile fresh;
    // loads_ counts each attempt, failed ones included.
    ++loads_;
    if (!fresh.LoadFromFile(fileName_, &why)) {
        loadError_ = why;
        if (error)
            *error = why;
        return false;
    }
    for (const QString &warning : fresh.Warnings())
        qWarning().noquote() << warning;
    loadError_.clear();
    ini_ = fresh;
    // saved_ mirrors what the file holds, for WriteNow to fall back to.
    saved_ = fresh;
    return true;
}

bool TqLocalIniFile::Exists() const
{
    return QFileInfo::exists(fileName_);
}

QString TqLocalIniFile::ReadString(const QString &section, const QString &ident, const QString &def)
{
    // Reads come from memory only; a change on disk is picked up when a write reloads the file.
    return ini_.ReadString(section, ident, def);
}

bool TqLocalIniFile::WriteString(const QString &section, const QString &ident, const QString &value,
                                 QString *error)
{
    // Returning true makes the read order count the value as stored, although it is dropped.
    if (readOnly_)
        return true;
    if (!loadError_.isEmpty()) {
        // Retry: the file may have become readable. Never write over what could not be read.
        if (!Load(error)) {
            if (error)
                *error += QStringLiteral("; not written, so that its contents are kept");
            return false;
        }
    }
    if (deferred_) {
        if (!ini_.WriteString(section, ident, value, error))
            return false;
        // The value is in memory at once, so later reads see it; the file is written when Flush
        // runs.
        pending_.append({section, ident, value});
        return true;
    }
    // The file is reloaded before the change is made, so the write goes on top of what others
    // wrote.
    if (ini_.ChangedOnDisk() && !Load(error))
        return false; // someone else's changes would be lost
    if (!ini_.WriteString(section, ident, value, error))
        return false;
    return WriteNow(error);
}

bool TqLocalIniFile::WriteNow(QString *error)
{
    if (!ini_.IsDirty())
        return true;
    if (!ini_.UpdateFile(error)) {
        ini_ = saved_; // memory stays what the file holds
        return false;
    }
    ++writes_;
    saved_ = ini_;
    return true;
}

bool TqLocalIniFile::Flush(QString *error)
{
    if (pending_.isEmpty())
        return true;
    // The list is taken out first, so a failure below drops these writes rather than keeping them
    // for another try.
    const QList<Pending> pending = pending_;
    pending_.clear();
    if (ini_.ChangedOnDisk()) {
        // Someone else wrote the file meanwhile: take theirs and put ours on top.
        if (!Load(error)) {
            // Memory falls back to the last saved contents.
            ini_ = saved_;
            return false;
        }
        // The values passed WriteString when they were deferred, so the results are not checked
        // again.
        for (const Pending &p : pending)
            ini_.WriteString(p.section, p.ident, p.value);
    }
    return WriteNow(error);
}

TqRegistryIniFile::TqRegistryIniFile(const QString &location) : TqCustomIniFile(location)
{
    QString path = location;
    // GetRegRoot removes the root from the path, so keyPath_ is relative to root_.
    root_ = GetRegRoot(path);
    keyPath_ = TRegistry::NormaliseKey(path);
    reg_ = std::make_unique<TRegistry>(root_);
    // The key is opened for reading only; OpenSource asks whether this worked to handle the "n"
    // flag.
    openedAtConstruction_ = reg_->OpenKey(keyPath_, false);
    // Opening counts as one load, as for ini files.
    ++loads_;
}

bool TqRegistryIniFile::Exists() const
{
    return reg_->KeyExists(keyPath_);
}

QString TqRegistryIniFile::ReadString(const QString &section, const QString &ident, const QString &def)
{
    // A closed key is opened again, so a key created after construction can still be read.
    if (!reg_->IsOpen() && !reg_->OpenKey(keyPath_, false))
        return def;
    return reg_->ReadValueBelow(section, ident, def);
}

bool TqRegistryIniFile::WriteString(const QString &section, const QString &ident, const QString &value,
                                    QString *error)
{
    if (readOnly_)
        return true;
    const QString keyName = RegistryRootName(root_) + QLatin1Char('\\') + keyPath_;
    // Opening for write happens once; later writes reuse the open key.
    if (!openForWrite_) {
        reg_->CloseKey();
        if (!reg_->OpenKey(keyPath_, true)) {
            // Not dropped silently: the caller then tries its next source.
            if (error)
                *error = QStringLiteral("Cannot create registry key %1: %2").arg(keyName, reg_->LastError());
            // The key is opened for reading again, so reads keep working after a failed create.
            reg_->OpenKey(keyPath_, false);
            return false;
        }
        openForWrite_ = true;
    }
    QString why;
    if (!reg_->WriteValueBelow(section, ident, value, &why)) {
        if (error)
            *error = QStringLiteral("Cannot write %1 in registry key %2\\%3: %4").arg(ident, keyName, section, why);
        return false;
    }
    ++writes_;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Read orders and the list of sources

QStringList TOneReadOrder::Entries() const
{
    QStringList list;
    for (const TEntry &e : entries_)
        list << e.entry;
    return list;
}

bool TOneReadOrder::Contains(const TqCustomIniFile *source) const
{
    for (const TEntry &e : entries_) {
        // Sources compare as objects, so the same file spelt two ways counts once.
        if (e.source == source)
            return true;
    }
    return false;
}

TqCustomIniFile *TIniList::Find(const QString &key) const
{
    auto it = sources_.find(key);
    return it == sources_.end() ? nullptr : it->second.get();
}

TqCustomIniFile *TIniList::Add(const QString &key, std::unique_ptr<TqCustomIniFile> source)
{
    TqCustomIniFile *raw = source.get();
    // A source under an existing key replaces it.
    sources_[key] = std::move(source);
    return raw;
}

QStringList TIniList::Keys() const
{
    QStringList keys;
    for (const auto &pair : sources_)
        keys << pair.first;
    return keys;
}

QList<TqCustomIniFile *> TIniList::Sources() const
{
    QList<TqCustomIniFile *> list;
    for (const auto &pair : sources_)
        list << pair.second.get();
    return list;
}

// ---------------------------------------------------------------------------------------------
// The store

TIniReadOrder::TIniReadOrder(QObject *parent) : QObject(parent), vars_(new TqMacroVarList(this))
{
    // The separator ";", a short-token limit of 6 and long names of at least 2 characters are what
    // the values below are written for.
    vars_->Configure(QStringLiteral(";"), 6, 2);
    // HasIniReadOrder guards the call, since IniReadOrder would otherwise run StartUp and build
    // another store inside this one.
    const QString company = HasIniReadOrder() ? IniReadOrder().Vars()->Value(QStringLiteral("%COMPANY%"))
                                              : QString();
    const QFileInfo program(ProgramFilePath());
    // Example, with these values: "U" is one letter, so it becomes "uimI"; that four-letter token
    // is read letter by letter into
    // "%HKCU%;%LOCALDIR%\%PROGNAME%.ini|n;%HKLM%;%PROGDIR%\%PROGNAME%.ini;", whose pieces are long
    // enough for the name scan that fills in the registry keys and file paths.
    const QList<QPair<QString, QString>> initial = {
        {QStringLiteral("U"), QStringLiteral("uimI")},
        {QStringLiteral("P"), QStringLiteral("pimI")},
        {QStringLiteral("L"), QStringLiteral("imI")},
        {QStringLiteral("M"), QStringLiteral("mI")},
        {QStringLiteral("G"), QStringLiteral("I")},
        {QStringLiteral("u"), QStringLiteral("%HKCU%;")},
        {QStringLiteral("p"), QStringLiteral("%HKCU%\\%SUBKEY%;")},
        {QStringLiteral("i"), QStringLiteral("%LOCALDIR%\\%PROGNAME%.ini|n;")},
        {QStringLiteral("m"), QStringLiteral("%HKLM%;")},
        {QStringLiteral("I"), QStringLiteral("%PROGDIR%\\%PROGNAME%.ini;")},
        {QStringLiteral("%COMPANY%"), company.isEmpty() ? QStringLiteral("Ilvo") : company},
        {QStringLiteral("%PROGNAME%"), program.completeBaseName()},
        {QStringLiteral("%SUBKEY%"), QString()},
        {QStringLiteral("%HKCU%"), QStringLiteral("HKEY_CURRENT_USER\\software\\%COMPANY%\\%PROGNAME%")},
        {QStringLiteral("%HKLM%"), QStringLiteral("HKEY_LOCAL_MACHINE\\software\\%COMPANY%\\%PROGNAME%")},
        {QStringLiteral("%PROGDIR%"), program.absolutePath() + QLatin1Char('/')},
    };
    for (const auto &pair : initial)
        vars_->SetVar(pair.first, pair.second);
    SetLocalDir();
    // The link is made only after the defaults are set, so filling them in clears nothing.
    connect(vars_, &TqMacroVarList::Changed, this, &TIniReadOrder::ClearSources);
}

TIniReadOrder::~TIniReadOrder()
{
    // With the link cut, no Changed signal reaches ClearSources while the store is being taken
    // down.
    disconnect(vars_, nullptr, this, nullptr);
    // Read orders hold plain pointers to sources, so they go before the sources do.
    readOrders_.clear();
    sources_.Clear(); // each source writes what is pending
}

std::unique_ptr<TIniReadOrder> TIniReadOrder::StartUp(const QString &settingsFile)
{
    auto store = std::make_unique<TIniReadOrder>();
    store->ReadSettings(settingsFile);
    // This comes after ReadSettings, so the default read order U gives the program's own name: a
    // program "q7100" gets the single entry "q7100", which IniName turns into "q7100.ini" in the
    // current or the program's folder.
    store->SetVar(QStringLiteral("U"), QStringLiteral("%PROGNAME%"));
    return store;
}

void TIniReadOrder::SetLocalDir()
{
    SetVar(QStringLiteral("%LOCALDIR%"), QDir::currentPath());
}

bool TIniReadOrder::ReadSettings(const QString &fileName)
{
    // The name follows the IniName rules, so an empty name means the program's own ini file.
    const QString path = ResolvePathNoCase(IniName(fileName, QStringLiteral(".ini")));
    TIniFile ini;
    QString error;
    // An unreadable settings file keeps every variable and setting as it was; a missing file reads
    // as empty and keeps the defaults.
    if (!ini.LoadFromFile(path, &error)) {
        qWarning().noquote() << error;
        return false;
    }
    for (const QString &warning : ini.Warnings())
        qWarning().noquote() << warning;
    const QString section = QStringLiteral("IniReadOrder");
    writeAll_ = ini.ReadBool(section, QStringLiteral("WriteAll"), writeAll_);
    createLocalIni_ = ini.ReadBool(section, QStringLiteral("CreateLocalIni"), createLocalIni_);
    for (const auto &pair : ini.ReadSectionValues(QStringLiteral("IniReadOrderVars"))) {
        QString name = pair.first;
        // Ini keys ignore case, variables do not: a quote in front tells "'u" from "U".
        if (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('\'')))
            name.remove(0, 1);
        if (!name.isEmpty())
            SetVar(name, pair.second);
    }
    // Sources and read orders are dropped, so the next use expands with the new variables.
    ClearSources();
    return true;
}

void TIniReadOrder::ClearReadOrders()
{
    // Only the cached expansions go; the sources stay open.
    readOrders_.clear();
}

void TIniReadOrder::ClearSources()
{
    // Deferred writes are written before the sources holding them are destroyed.
    if (sources_.Count() > 0)
        Flush();
    readOrders_.clear();
    sources_.Clear();
    // Loops that may show a dialog compare this number to notice that the sources they hold were
    // destroyed meanwhile.
    ++generation_;
}

TqCustomIniFile *TIniReadOrder::OpenSource(const QString &location, const QString &flag)
{
    // The flag "n" means "do not create": a location that does not exist is left out of the read
    // order.
    const bool noCreate = flag == QLatin1String("n");
    if (IsRegistryLocation(location)) {
        QString path = location;
        const TRegRoot root = GetRegRoot(path);
        // The key is built from the root and the normalised path with case folded, so "HKCU\A" and
        // "HKEY_CURRENT_USER\a" share one source.
        const QString key = RegistryRootName(root) + QLatin1Char('\\') + TRegistry::NormaliseKey(path).toCaseFolded();
        if (TqCustomIniFile *existing = sources_.Find(key))
            return noCreate && !existing->Exists() ? nullptr : existing;
        auto source = std::make_unique<TqRegistryIniFile>(location);
        // A key that cannot be opened is not kept, so a later read order without "n" creates the
        // source anew.
        if (noCreate && !source->OpenedAtConstruction())
            return nullptr;
        return sources_.Add(key, std::move(source));
    }

    const QString fileName =
        QDir::cleanPath(QFileInfo(ResolvePathNoCase(IniName(location, QStringLiteral(".ini")))).absoluteFilePath());
    // The cleaned absolute path with case folded is the key, so two spellings of one file share
    // one source.
    const QString key = fileName.toCaseFolded();
    if (TqCustomIniFile *existing = sources_.Find(key))
        return noCreate && !existing->Exists() ? nullptr : existing;
    const QFileInfo info(fileName);
    if (!info.exists()) {
        if (noCreate)
            return nullptr;
        QDir().mkpath(info.absolutePath()); // a failure shows on the first write
    }
    auto source = std::make_unique<TqLocalIniFile>(location, fileName);
    if (!source->LoadError().isEmpty())
        qWarning().noquote() << source->LoadError();
    if (updateDepth_ > 0)
        source->SetDeferred(true);
    return sources_.Add(key, std::move(source));
}

TOneReadOrder *TIniReadOrder::GetReadOrder(const QString &nameIn)
{
    QString name = nameIn.trimmed();
    // An empty name means the read order "U".
    if (name.isEmpty())
        name = QStringLiteral("U");
    // "-" means no read order at all: reads give their default and writes are skipped.
    if (name == QLatin1String("-"))
        return nullptr;
    auto it = readOrders_.find(name);
    // Each read order is expanded once; ClearSources empties this cache when a variable changes.
    if (it != readOrders_.end())
        return it->second.get();

    auto order = std::make_unique<TOneReadOrder>(name);
    const QString expanded = vars_->Expand(name);
    if (!vars_->LastExpandError().isEmpty()) {
        // The error is kept for the caller and logged; whatever was expanded before the stop is
        // still used.
        lastExpandError_ = QStringLiteral("Read order \"%1\": %2").arg(name, vars_->LastExpandError());
        qWarning().noquote() << lastExpandError_;
    } else {
        lastExpandError_.clear();
    }
    for (const QString &raw : expanded.split(vars_->Separator())) {
        const QString entry = NormaliseEntry(raw);
        // Entries that are equal after normalising are opened once per read order.
        if (entry.isEmpty() || order->Entries().contains(entry))
            continue;
        const int bar = entry.indexOf(QLatin1Char('|'));
        const QString location = bar < 0 ? entry : entry.left(bar).trimmed();
        // Of the flags, only "n" (do not create) and "r" (read-only) are acted on here; the text
        // after '|' is compared whole.
        const QString flag = bar < 0 ? QString() : entry.mid(bar + 1).trimmed();
        if (location.isEmpty())
            continue;
        TqCustomIniFile *source = OpenSource(location, flag);
        if (!source || order->Contains(source))
            continue; // left out, or the same file spelt another way
        order->entries_.append({entry, source, flag == QLatin1String("r")});
    }
    TOneReadOrder *raw = order.get();
    readOrders_[name] = std::move(order);
    return raw;
}

QString TIniReadOrder::ReadString(const QString &readOrder, const QString &section, const QString &ident,
                                  const QString &def)
{
    if (section.isEmpty() || ident.isEmpty())
        return def;
    TOneReadOrder *order = GetReadOrder(readOrder);
    if (!order)
        return def;
    for (int i = 0; i < order->Count(); ++i) {
        // Asking with kAbsent tells a missing key from one stored empty: the first source that
        // holds the key wins, even with an empty value.
        const QString value = order->Source(i)->ReadString(section, ident, kAbsent);
        if (value != kAbsent)
            return value;
    }
    return def;
}

bool TIniReadOrder::WriteString(const QString &readOrder, const QString &section, const QString &ident,
                                const QString &value)
{
    // A missing section or key name counts as success without writing.
    if (readOrder.trimmed() == QLatin1String("-") || section.isEmpty() || ident.isEmpty())
        return true;
    TOneReadOrder *order = GetReadOrder(readOrder);
    if (!order)
        return true;
    const quint64 generation = generation_;
    // The entries are copied, since a dialog shown by ReportWriteError can clear the read orders
    // during the loop.
    const QList<TOneReadOrder::TEntry> entries = order->entries_;
    bool stored = false;
    for (const TOneReadOrder::TEntry &entry : entries) {
        if (generation != generation_)
            break; // the sources were closed while an error was shown
        QString error;
        if (entry.readOnly || entry.source->WriteString(section, ident, value, &error)) {
            stored = true; // a read-only source takes the value and drops it
            // Unless writeAll_ is set, the first source that takes the value ends the loop,
            // matching the first source that reads would find.
            if (!writeAll_)
                break;
            continue;
        }
        // A failing source does not stop the loop, so the next one can still take the value.
        ReportWriteError(error);
    }
    // False only when no source took the value.
    return stored;
}

void TIniReadOrder::ReportWriteError(const QString &text)
{
    qWarning().noquote() << text;
    if (!stopShowingErrors_) {
        // The dialog offers Cancel and "yes to all"; any answer other than Cancel stops further
        // dialogs, while logging and the signal go on.
        const int answer = MessageDlg(text + QStringLiteral("\nStop showing errors?"), TPromptIcon::Error,
                                      {mrCancel, mrYesToAll});
        if (answer != mrCancel)
            stopShowingErrors_ = true;
    }
    lastErrorMessage_ = text;
    emit OnWriteError(this);
}

void TIniReadOrder::BeginUpdate()
{
    // Only the outermost BeginUpdate defers; nested calls only count.
    if (updateDepth_++ == 0) {
        for (TqCustomIniFile *source : sources_.Sources())
            source->SetDeferred(true);
    }
}

bool TIniReadOrder::EndUpdate()
{
    // An EndUpdate without a BeginUpdate does nothing; inner calls only count down.
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return true;
    for (TqCustomIniFile *source : sources_.Sources())
        source->SetDeferred(false);
    return Flush();
}

bool TIniReadOrder::Flush()
{
    bool ok = true;
    const quint64 generation = generation_;
    for (TqCustomIniFile *source : sources_.Sources()) {
        // Showing an error may clear the sources, and the list taken above would then hold
        // destroyed objects.
        if (generation != generation_)
            break;
        QString error;
        if (!source->Flush(&error)) {
            ok = false;
            ReportWriteError(error);
        }
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// The process-wide store

TIniReadOrder &IniReadOrder()
{
    std::unique_ptr<TIniReadOrder> &store = StoreSlot();
    // The first use builds the store from the program's default settings file.
    if (!store)
        store = TIniReadOrder::StartUp();
    return *store;
}

std::unique_ptr<TIniReadOrder> SetIniReadOrder(std::unique_ptr<TIniReadOrder> store)
{
    // The old store goes back to the caller, and destroying it writes what it has pending.
    std::unique_ptr<TIniReadOrder> old = std::move(StoreSlot());
    StoreSlot() = std::move(store);
    return old;
}

void ResetIniReadOrder()
{
    // Destroying the store writes its deferred values through each source's destructor.
    StoreSlot().reset();
}

bool HasIniReadOrder()
{
    // Unlike IniReadOrder, this never creates the store.
    return StoreSlot() != nullptr;
}
