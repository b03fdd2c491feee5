/*
 * Gives each table file of the data folder a fixed layout (fields, primary indexes, sort order)
 * and opens and saves tables with it. The layout list is built once and found by bare file name,
 * ignoring case. Opening resolves the path without case and loads with the layout's fields. A
 * damaged file is renamed aside under a timestamp and logged under "roe"; a missing one is logged
 * under "rod". The path, indexes and sort fields are then attached and duplicate keys reported.
 * Saving goes through SaveDataSet, with failures logged under "roe".
 */
#include "orders/tablefiles.h"

#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "platform/filenames.h"
#include "tables/queryops.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Short builders keep the layout list readable: S makes a string field of the given size, F a
// field of the given type.
TFieldDef S(const char *name, int size) { return TFieldDef::Str(QLatin1String(name), size); }
TFieldDef F(const char *name, TFieldType type) { return TFieldDef::Of(QLatin1String(name), type); }
constexpr TFieldType i2 = TFieldType::SmallInt;
constexpr TFieldType i4 = TFieldType::Integer;
constexpr TFieldType r8 = TFieldType::Float;
constexpr TFieldType date = TFieldType::Date;

// The index is marked both primary and unique; the fields come as one list string such as
// "OrderNr;Nr", split by SplitFieldList.
TIndexDef Primary(const char *name, const char *fields, bool caseInsensitive = false)
{
    TIndexDef d;
    d.Name = QLatin1String(name);
    d.Fields = SplitFieldList(QLatin1String(fields));
    d.Primary = d.Unique = true;
    d.CaseInsensitive = caseInsensitive;
    return d;
}

// Each entry gives file name, fields, indexes and sort fields. OrdMat, setting and lastcode have
// neither index nor sort. users has no index but sorts on "Nr". Only machine's index ignores case.
QList<TTableLayout> MakeLayouts()
{
    return {
        {"ordernr.xml",
         {S("DTime", 18), S("OrderNr", 20), S("MachineNr", 10), S("CustomerNr", 20), F("OrderDate", date),
          F("DeliveryDate", date), S("Material", 10), S("Color", 10), S("RollNr", 20), S("S", 1), F("ToCoG", i2),
          F("SortOrder", i2), F("Total_m", r8), S("UserNic", 10), F("Prod", i4), F("RearCut", i2),
          S("Instruction", 200)},
         {Primary("QueryOrderNrAllIndex1", "OrderNr")},
         {}},
        {"orderln.xml",
         {S("DTime", 18), S("OrderNr", 20), F("Nr", i2), F("Len", r8), F("Qty", r8), F("Done", r8), S("UserNic", 10)},
         {Primary("QueryAllOrderlnIndex3", "OrderNr;Nr")},
         {}},
        {"customer.xml",
         {S("CustomerNr", 20), S("Name", 20), S("Street", 20), S("Zip", 10), S("City", 20), S("Phone1", 20),
          S("Phone2", 20)},
         {Primary("QueryAllCustomerIndex3", "CustomerNr")},
         {}},
        {"OrdMat.xml", {S("OrderNr", 20), F("Nr", i2), S("Material", 10), S("Color", 10), S("RollNr", 20), F("Qty", r8)}, {}, {}},
        {"Rolls.xml",
         {S("DTime", 18), S("RollNr", 20), S("Material", 10), S("Color", 10), F("Capacity", r8), F("InDate", date),
          F("LastUsedDate", date), F("Used", r8), S("Location", 20)},
         {Primary("Main", "RollNr")},
         {}},
        {"orderroll.xml", {S("OrderNr", 20), S("RollNr", 20)}, {Primary("Main", "OrderNr;RollNr")}, {}},
        {"setting.xml", {S("Nr", 10), S("Setting", 20), S("Param", 10), F("PVal", r8)}, {}, {}},
        {"material.xml", {S("Nr", 10), S("Material", 15), F("Thickness", r8), F("Weigth", r8)}, {Primary("Nr", "Nr")}, {}},
        {"Color.xml", {S("Code", 10), S("Color", 10), F("Back", i4), F("Text", i4)}, {Primary("DEFAULT_ORDER", "Code")}, {}},
        {"matcolor.xml", {S("Nr", 10), S("ColorCode", 10)}, {Primary("NrColor", "Nr;ColorCode")}, {}},
        {"lastcode.xml", {S("nr", 10), S("LastCode", 10)}, {}, {}},
        {"machine.xml", {S("MachineNr", 10), S("Name", 20), F("Width", r8), F("BWidth", r8), S("dir", 100)},
         {Primary("Main", "MachineNr", true)},
         {}},
        {"users.xml", {F("Nr", r8), S("Name", 30), S("Nick name", 10), F("Passwd", r8), F("SecLevel", i4)}, {}, "Nr"},
    };
}

// The file in the data folder, found without case; the layout's spelling when it does not exist.
QString ResolveTableFile(const QString &fileName)
{
    const QString path = TablePath(fileName);
    const QString found = ResolvePathNoCase(path);
    // An empty result from ResolvePathNoCase means no file matched, so the layout's own spelling
    // is used and a later save creates it under that name.
    return found.isEmpty() ? path : found;
}

} // namespace

const QList<TTableLayout> &TableLayouts()
{
    // A function-local static is built on the first call only, with thread-safe initialisation, so
    // the references and pointers handed out stay valid for the whole run.
    static const QList<TTableLayout> layouts = MakeLayouts();
    return layouts;
}

const TTableLayout *FindTableLayout(const QString &fileName)
{
    // Only the name part is compared, so "xml/Rolls.xml" and "rolls.xml" find the same layout.
    const QString name = QFileInfo(fileName).fileName();
    for (const TTableLayout &s : TableLayouts())
        if (s.FileName.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

TCommError *ReadOrderError()
{
    // The pointer is filled by RegisterError on the first call and returned unchanged afterwards;
    // "rod" below differs from this type only in the last flag.
    static TCommError *type = nullptr;
    if (!type)
        RegisterError(type, QStringLiteral("roe"), QStringLiteral("Read order error"), true, true, true);
    return type;
}

TCommError *ReadOrderDebug()
{
    static TCommError *type = nullptr;
    if (!type)
        RegisterError(type, QStringLiteral("rod"), QStringLiteral("Read order debug"), true, true, false);
    return type;
}

bool OpenTableFile(TMemTable &table, const QString &fileName, QString *error)
{
    const TTableLayout *layout = FindTableLayout(fileName);
    // A name without a layout loads with an empty field list and later gets no indexes, sort or
    // duplicate check.
    const TFieldDefs fields = layout ? layout->Fields : TFieldDefs();
    const QString path = ResolveTableFile(fileName);
    // Checked before the load, so a failed load can be told apart: an existing file that fails is
    // damaged, an absent one is just missing.
    const bool existed = QFile::exists(path);
    QString err;
    bool ok = table.LoadFromFile(path, fields, &err);
    if (!ok && existed) {
        // Set the damaged file aside, so that the next save cannot overwrite it.
        const QString aside =
            path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        // If the rename fails, the message below says the file could not be set aside and it stays
        // at its path.
        const bool moved = QFile::rename(path, aside);
        // The three-argument arg fills %1 to %3 in one pass, so text in the load error is not
        // substituted again; the trailing arg fills %4 with the records already in the table.
        err = QStringLiteral("Table file %1 is damaged (%2); %3, the table holds %4 records read before the fault")
                  .arg(QDir::toNativeSeparators(path), err,
                       moved ? QStringLiteral("kept as %1").arg(QFileInfo(aside).fileName())
                             : QStringLiteral("it could not be set aside"))
                  .arg(table.RecordCount());
        AddError(ReadOrderError(), err);
    } else if (!ok) {
        err = QStringLiteral("Table file %1 not found; the table starts empty").arg(QDir::toNativeSeparators(path));
        AddError(ReadOrderDebug(), err);
    }
    // The path is kept on the table in every case, missing or damaged included, so SaveTableFile
    // later writes to it and names it.
    table.SetFileName(path);
    if (layout) {
        // Indexes and sort are applied after the load, to whatever records were read.
        for (const TIndexDef &idx : layout->Indexes)
            table.AddIndex(idx);
        if (!layout->SortFields.isEmpty())
            table.SetIndexFieldNames(layout->SortFields);
        // Duplicates are only reported; this code leaves every record in the table.
        const QStringList dups = table.Data()->DuplicateKeys();
        if (!dups.isEmpty())
            AddError(ReadOrderError(), QStringLiteral("Table file %1 holds the key %2 more than once")
                                           .arg(QDir::toNativeSeparators(path), dups.join(QStringLiteral(", "))));
    }
    // On success the caller gets whatever the load left in err, normally nothing.
    if (error)
        *error = err;
    return ok;
}

bool SaveTableFile(TMemTable &table)
{
    QString err;
    if (SaveDataSet(table, &err))
        return true;
    AddError(ReadOrderError(), QStringLiteral("Table file %1 not saved: %2")
                                   .arg(QDir::toNativeSeparators(table.FileName()), err));
    return false;
}
