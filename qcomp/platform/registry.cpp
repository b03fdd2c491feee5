/*
 * Keeps keys and string values in one ini file per root key. All TRegistry objects of one root
 * share a TRegistryHive from TRegistryHive::For, which holds that file's contents in memory.
 * Readers call Refresh first, so a file changed on disk is taken in. Writers go through Modify: it
 * refreshes, applies the change, writes the file, and restores the copy in memory when any step
 * fails. TRegistry holds only the open key's path, and the sub-key calls join their path onto it.
 */
#include "platform/registry.h"

#include "settings/inifile.h"

#include <QDir>
#include <QHash>
#include <QStandardPaths>
#include <QStringList>
#include <mutex>

QString RegistryDir()
{
    // A set environment variable replaces the usual folder.
    const QString over = qEnvironmentVariable("ILVO_REGISTRY_DIR");
    if (!over.isEmpty())
        return QDir::cleanPath(over);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/ilvo7100/registry");
}

QString RegistryRootName(TRegRoot root)
{
    switch (root) {
    case TRegRoot::CurrentUser: return QStringLiteral("HKEY_CURRENT_USER");
    case TRegRoot::LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case TRegRoot::ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT");
    case TRegRoot::Users: return QStringLiteral("HKEY_USERS");
    case TRegRoot::CurrentConfig: return QStringLiteral("HKEY_CURRENT_CONFIG");
    case TRegRoot::DynData: return QStringLiteral("HKEY_DYN_DATA");
    }
    // Reached only for a value outside the listed cases.
    return QStringLiteral("HKEY_CURRENT_USER");
}

QString RegistryRootFile(TRegRoot root)
{
    return RegistryDir() + QLatin1Char('/') + RegistryRootName(root) + QStringLiteral(".ini");
}

// One root file, shared by every TRegistry of the process that uses it, so that they all see
// one another's changes without reading the file again.
class TRegistryHive
{
public:
    explicit TRegistryHive(const QString &fileName) : fileName_(fileName) {}

    // Takes in the file when someone else changed it. A file that cannot be read leaves the
    // copy in memory as it was.
    bool Refresh(QString *error)
    {
        // The file is read the first time and afterwards only when ChangedOnDisk says it changed.
        if (loaded_ && !ini_.ChangedOnDisk())
            return true;
        // Loading goes into a separate object, so a failed read leaves ini_ untouched.
        TIniFile fresh;
        if (!fresh.LoadFromFile(fileName_, error))
            return false;
        ini_ = fresh;
        loaded_ = true;
        return true;
    }

    const TIniFile &Ini() const { return ini_; }

    // Applies a change and writes the file; on any failure nothing changes, on disk or here.
    template <typename Change>
    bool Modify(Change change, QString *error)
    {
        if (!Refresh(error))
            return false; // writing now would replace what we could not read
        TIniFile before = ini_;
        // When change fails, UpdateFile is not called; in either failure the saved copy is
        // restored.
        if (!change(ini_) || !ini_.UpdateFile(error)) {
            ini_ = before;
            return false;
        }
        return true;
    }

    // The map holds weak pointers: a hive is freed when its last TRegistry goes, and a later For
    // makes a new one that reads the file again. The mutex guards only the map, not the hive's
    // contents.
    static std::shared_ptr<TRegistryHive> For(const QString &fileName)
    {
        static std::mutex mutex;
        static QHash<QString, std::weak_ptr<TRegistryHive>> hives;
        std::lock_guard<std::mutex> lock(mutex);
        // A missing or expired entry locks to null, and the insert below replaces it.
        std::shared_ptr<TRegistryHive> hive = hives.value(fileName).lock();
        if (!hive) {
            hive = std::make_shared<TRegistryHive>(fileName);
            hives.insert(fileName, hive);
        }
        return hive;
    }

private:
    QString fileName_;
    TIniFile ini_;
    bool loaded_ = false;
};

QString TRegistry::NormaliseKey(const QString &key)
{
    // "\Software\\Keys\" becomes "Software\Keys"; a text of only backslashes becomes empty, the
    // root.
    QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

TRegistry::TRegistry(TRegRoot root)
    : root_(root), hive_(TRegistryHive::For(RegistryRootFile(root)))
{
}

TRegistry::~TRegistry() = default;

QString TRegistry::Join(const QString &subKey) const
{
    const QString sub = NormaliseKey(subKey);
    if (path_.isEmpty())
        return sub;
    return sub.isEmpty() ? path_ : path_ + QLatin1Char('\\') + sub;
}

namespace {

// Parents are not stored as sections, so a key exists when it has a section or any section lies
// below it (prefix compared without case).
bool KeyIn(const TIniFile &ini, const QString &path)
{
    if (path.isEmpty())
        return true; // the root itself
    if (ini.SectionExists(path))
        return true;
    const QString prefix = path + QLatin1Char('\\');
    for (const QString &section : ini.Sections()) {
        if (section.startsWith(prefix, Qt::CaseInsensitive))
            return true; // a parent of a stored key exists with it
    }
    return false;
}

} // namespace

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QString path = NormaliseKey(key);
    // The result is not checked: a failed read leaves the old copy and its message in lastError_.
    hive_->Refresh(&lastError_);
    if (!KeyIn(hive_->Ini(), path)) {
        if (!canCreate)
            return false;
        // Only the full path becomes a section; its parents then exist through KeyIn's prefix
        // rule.
        if (!hive_->Modify([&](TIniFile &ini) { return ini.AddSection(path, &lastError_); }, &lastError_))
            return false;
    }
    // A key that was open before is replaced.
    path_ = path;
    open_ = true;
    return true;
}

void TRegistry::CloseKey()
{
    open_ = false;
    path_.clear();
}

bool TRegistry::KeyExists(const QString &key) const
{
    hive_->Refresh(&lastError_);
    return KeyIn(hive_->Ini(), NormaliseKey(key));
}

bool TRegistry::KeyExistsBelow(const QString &subKey) const
{
    if (!open_)
        return false;
    hive_->Refresh(&lastError_);
    return KeyIn(hive_->Ini(), Join(subKey));
}

bool TRegistry::ValueExists(const QString &name) const
{
    if (!open_)
        return false;
    hive_->Refresh(&lastError_);
    return hive_->Ini().ValueExists(path_, name);
}

QString TRegistry::ReadString(const QString &name, const QString &def) const
{
    // An empty sub-key reads the open key's own values.
    return ReadValueBelow(QString(), name, def);
}

QString TRegistry::ReadValueBelow(const QString &subKey, const QString &name, const QString &def) const
{
    if (!open_)
        return def;
    hive_->Refresh(&lastError_);
    return hive_->Ini().ReadString(Join(subKey), name, def);
}

bool TRegistry::WriteString(const QString &name, const QString &value, QString *error)
{
    return WriteValueBelow(QString(), name, value, error);
}

bool TRegistry::WriteValueBelow(const QString &subKey, const QString &name, const QString &value,
                                QString *error)
{
    QString why;
    bool ok = false;
    if (!open_) {
        why = QStringLiteral("no registry key is open");
    } else {
        const QString path = Join(subKey);
        // An empty path means the open key is the root itself, which has no section to hold
        // values.
        if (path.isEmpty())
            why = QStringLiteral("values directly under %1 are not supported").arg(RegistryRootName(root_));
        else
            ok = hive_->Modify([&](TIniFile &ini) { return ini.WriteString(path, name, value, &why); }, &why);
    }
    if (!ok) {
        // lastError_ changes only on failure; a success leaves the previous message.
        lastError_ = why;
        if (error)
            *error = why;
    }
    return ok;
}
