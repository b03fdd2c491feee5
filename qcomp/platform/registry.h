// The registry stand-in: a folder of ini files, one per root key, under the user's
// configuration folder ($ILVO_REGISTRY_DIR when set, for tests). In a root's file every key is
// a section named by its full path below the root ("software\Ilvo\q7100\Pos"), holding the
// key's string values. Key paths compare without case, as the registry's do.
//
// Every change rewrites the root's file at once (temporary file, flush, rename), after taking
// in what another process may have written since it was read.
#pragma once

#include <QString>
#include <memory>

enum class TRegRoot {
    CurrentUser,
    LocalMachine,
    ClassesRoot,
    Users,
    CurrentConfig,
    DynData,
};

// The folder that holds the root files.
QString RegistryDir();
// The file of one root key ("HKEY_CURRENT_USER.ini" ...).
QString RegistryRootFile(TRegRoot root);
// The root's full name, "HKEY_CURRENT_USER" ...
QString RegistryRootName(TRegRoot root);

class TRegistryHive;

class TRegistry
{
public:
    explicit TRegistry(TRegRoot root = TRegRoot::CurrentUser);
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    TRegRoot Root() const { return root_; }

    // Opens a key (a path below the root, '\' between parts). Without canCreate it succeeds
    // only when the key exists; with it, a missing key and its parents are created.
    bool OpenKey(const QString &key, bool canCreate);
    void CloseKey();
    bool IsOpen() const { return open_; }
    QString CurrentPath() const { return path_; }
    bool KeyExists(const QString &key) const;

    // Values of the open key. Reading a value that is not there gives the default.
    bool ValueExists(const QString &name) const;
    QString ReadString(const QString &name, const QString &def = QString()) const;
    // Stores at once; fails without a change when no key is open or the file cannot be written.
    bool WriteString(const QString &name, const QString &value, QString *error = nullptr);

    // Sub-key access without opening it, for callers that keep one key open and address
    // sub-keys of it (the settings store's registry source).
    bool KeyExistsBelow(const QString &subKey) const;
    QString ReadValueBelow(const QString &subKey, const QString &name, const QString &def) const;
    bool WriteValueBelow(const QString &subKey, const QString &name, const QString &value,
                         QString *error = nullptr);

    // The last error text (reading or writing the root's file).
    QString LastError() const { return lastError_; }

    // Key paths as stored: parts joined by one '\', no '\' at either end.
    static QString NormaliseKey(const QString &key);

private:
    QString Join(const QString &subKey) const;

    TRegRoot root_;
    std::shared_ptr<TRegistryHive> hive_;
    bool open_ = false;
    QString path_;
    mutable QString lastError_;
};
