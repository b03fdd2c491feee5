// The data of one table, shared by every cursor (TMemTable) that opened it or was cloned from
// it: field definitions, the records in file order, the index definitions, the key counts of
// the unique indexes, and the list of cursors to tell about a change.
#pragma once

#include "tables/fielddef.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QVector>
#include <memory>
#include <vector>

class TMemTable;

struct TRecord : std::enable_shared_from_this<TRecord>
{
    QVector<QVariant> Values;
    // The record's row in the table file, kept between saves so that a save after one edit
    // writes only that row afresh. Whoever changes Values clears it.
    mutable QByteArray FileRow;
    bool Deleted = false; // taken out of the table (a cursor may still hold it)
};
using TRecordPtr = std::shared_ptr<TRecord>;

struct TIndexDef
{
    QString Name;
    QStringList Fields;     // in key order
    QStringList DescFields; // the fields that sort descending
    bool Primary = false;
    bool Unique = false;
    bool CaseInsensitive = false;
};

// Splits a field list "A;B" (also "A,B") into trimmed names.
QStringList SplitFieldList(const QString &list);

class TTableData
{
public:
    TFieldDefs Fields;
    std::vector<TRecordPtr> Records;
    QList<TIndexDef> Indexes;
    // Attributes of the file's PARAMS element, kept for a lossless rewrite.
    QList<QPair<QString, QString>> Params;
    QString FileName;      // where the table was read from and is saved to
    bool Changed = false;  // edits not yet saved
    quint64 Version = 0;   // raised on every change of records or fields

    // Adds an index definition (an existing one of the same name is replaced) and rebuilds the
    // key counts. False with an error text when a field is missing.
    bool AddIndex(const TIndexDef &def, QString *error);
    const TIndexDef *FindIndex(const QString &name) const;

    // The key of a record under a unique index (empty values count as "").
    QString KeyOf(int uniqueSlot, const QVector<QVariant> &values) const;
    // Whether `values` would break a unique index; `self` is the record being changed (its
    // own key does not count). Gives the error text "Key violation …".
    bool CheckUnique(const QVector<QVariant> &values, const TRecord *self, QString *error) const;
    void KeysRemove(const TRecord &r);
    void KeysAdd(const TRecord &r);
    void RebuildKeys();
    // The unique index over exactly these fields (names without case, in key order), or -1.
    int UniqueSlotOf(const QStringList &fields) const;
    // The key of `values` (one per field of the slot, converted to the field types) under that
    // slot; false when a value does not convert.
    bool KeyOfValues(int uniqueSlot, const QVariantList &values, QString *key) const;
    // The record holding that key under a unique index, or nullptr (O(1)).
    TRecordPtr FindByKey(int uniqueSlot, const QString &key) const;
    // Keys that occur more than once (a file with duplicate keys), for the error line.
    QStringList DuplicateKeys() const;

    // What a change did, so that cursors can mend their views instead of rebuilding them.
    enum class Change { Reset, Insert, Modify, Delete };
    // Raises the version and tells every cursor.
    void Touch(Change change = Change::Reset, const TRecordPtr &record = nullptr);

    QList<TMemTable *> Cursors;

private:
    struct UniqueSlot
    {
        int Index = -1;
        QVector<int> FieldIdx;
        bool CaseInsensitive = false;
        QHash<QString, int> Counts;
        QHash<QString, TRecord *> Holder; // a record holding each key
    };
    std::vector<UniqueSlot> unique_;
};
