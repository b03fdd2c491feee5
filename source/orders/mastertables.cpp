/*
 * Opens each master table from its file on first use and keeps it in a process-wide hash under its
 * fixed name, together with the absolute data folder it was read from. A request made after the
 * data folder changed saves and frees the old copy, then opens the file of the new folder. An exit
 * routine is registered on the first use of the hash; it saves and frees every master.
 */
#include "orders/mastertables.h"

#include "orders/tablefiles.h"
#include "tables/queryops.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QPointer>

namespace {

struct TMasterFile
{
    const char *Name;
    const char *File;
};

// Fixed pairs of master name and table file; MasterTable matches the names without regard to case.
constexpr TMasterFile kMasters[] = {
    {"QueryAllOrderNr", "ordernr.xml"},   {"QueryAllOrderln", "orderln.xml"},
    {"QueryAllCustomer", "customer.xml"}, {"QueryAllRolls", "Rolls.xml"},
    {"QueryAllOrderRoll", "orderroll.xml"}, {"QueryAllMachine", "machine.xml"},
    {"QueryOrdMat", "OrdMat.xml"},        {"QueryAllMaterial", "material.xml"},
    {"QueryAllColor", "Color.xml"},       {"QueryMatColor", "matcolor.xml"},
    {"QueryLastCode", "lastcode.xml"},
};

struct TOpenMaster
{
    // A guarded pointer, so a table deleted elsewhere reads as null and is skipped by the saves.
    QPointer<TMemTable> Table;
    QString Folder; // the data folder it was read from
};

QHash<QString, TOpenMaster> &Open()
{
    static QHash<QString, TOpenMaster> open;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        // The last saves happen while the application object still exists.
        qAddPostRoutine([] { CloseMasterTables(); });
    }
    return open;
}

void SaveAndDelete(TOpenMaster &m)
{
    if (!m.Table)
        return;
    // Only an active table with unsaved changes is written; the table is deleted in either case.
    if (m.Table->Active() && m.Table->Changed())
        SaveTableFile(*m.Table);
    delete m.Table.data();
}

} // namespace

QStringList MasterTableNames()
{
    QStringList names;
    for (const TMasterFile &m : kMasters)
        names << QLatin1String(m.Name);
    return names;
}

TMemTable *MasterTable(const QString &name)
{
    const TMasterFile *file = nullptr;
    for (const TMasterFile &m : kMasters)
        if (name.compare(QLatin1String(m.Name), Qt::CaseInsensitive) == 0)
            file = &m;
    if (!file)
        return nullptr;
    auto &open = Open();
    const QString key = QLatin1String(file->Name);
    const QString folder = QDir(TableDataFolder()).absolutePath();
    auto it = open.find(key);
    // The open copy is reused only when its pointer is alive and its folder matches; otherwise it
    // is saved and replaced.
    if (it != open.end() && it->Table && it->Folder == folder)
        return it->Table;
    if (it != open.end())
        SaveAndDelete(*it);
    auto *t = new TIlvoDataSet;
    t->SetName(key);
    OpenTableFile(*t, QLatin1String(file->File));
    open.insert(key, {t, folder});
    return t;
}

void SaveMasterTables()
{
    for (TOpenMaster &m : Open())
        if (m.Table && m.Table->Active() && m.Table->Changed())
            SaveTableFile(*m.Table);
}

void CloseMasterTables()
{
    auto &open = Open();
    for (TOpenMaster &m : open)
        SaveAndDelete(m);
    open.clear();
}
