/*
 * Keeps the unique-index bookkeeping of TTableData. RebuildKeys makes one slot per unique or
 * primary index whose fields all exist; each slot counts the records per key text and keeps one
 * record that holds each key. KeysAdd and KeysRemove keep the counts in step as records come and
 * go, and CheckUnique reads the counts before a write. FindByKey answers a key lookup from the
 * holder map without a scan. Touch raises Version and passes each change to the cursors that are
 * still registered.
 */
#include "tables/tabledata.h"

#include "tables/memtable.h"

#include <QRegularExpression>

// Splits on every ";" or ","; blanks around names and empty parts are dropped, so " A;;B , " gives
// A and B.
QStringList SplitFieldList(const QString &list)
{
    QStringList out;
    for (QString part : list.split(QRegularExpression(QStringLiteral("[;,]")))) {
        part = part.trimmed();
        if (!part.isEmpty())
            out << part;
    }
    return out;
}

bool TTableData::AddIndex(const TIndexDef &def, QString *error)
{
    // Every key field, ascending or descending, must exist before the definition is taken; on
    // failure nothing changes.
    for (const QString &f : def.Fields + def.DescFields)
        if (FindFieldDef(Fields, f) < 0) {
            if (error)
                *error = QStringLiteral("Index %1: field \"%2\" not found").arg(def.Name, f);
            return false;
        }
    bool replaced = false;
    // Names compare without case, so a new "IxNr" overwrites every "ixnr" already in the list.
    for (TIndexDef &d : Indexes)
        if (d.Name.compare(def.Name, Qt::CaseInsensitive) == 0) {
            d = def;
            replaced = true;
        }
    if (!replaced)
        Indexes << def;
    // Slots depend on index positions and field numbers, so they are built afresh from all
    // records.
    RebuildKeys();
    return true;
}

const TIndexDef *TTableData::FindIndex(const QString &name) const
{
    for (const TIndexDef &d : Indexes)
        if (d.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// Joins the file texts of the slot's fields with the 0x1f separator: two fields give text1, 0x1f,
// text2. A case-insensitive index folds the whole key, so "ABC" and "abc" collide.
QString TTableData::KeyOf(int slot, const QVector<QVariant> &values) const
{
    const UniqueSlot &u = unique_[slot];
    QString key;
    for (int i = 0; i < u.FieldIdx.size(); ++i) {
        if (i)
            key += QChar(0x1f);
        // values.value() gives an empty QVariant when the vector is shorter than the field list.
        key += ValueToFileText(Fields[u.FieldIdx[i]].Type, values.value(u.FieldIdx[i]));
    }
    return u.CaseInsensitive ? key.toCaseFolded() : key;
}

bool TTableData::CheckUnique(const QVector<QVariant> &values, const TRecord *self, QString *error) const
{
    for (int s = 0; s < int(unique_.size()); ++s) {
        const QString key = KeyOf(s, values);
        // Counts.value gives 0 for a key that no record has.
        int count = unique_[s].Counts.value(key);
        // The edited record's own entry is taken off when it already has this key. A count of 1
        // becomes 0 and the write passes; a count of 2 (a duplicate already in the file) stays 1
        // and is refused.
        if (self && KeyOf(s, self->Values) == key)
            --count;
        if (count > 0) {
            if (error) {
                QStringList parts;
                // The message shows the new values in the index's field order, joined by ";".
                for (int f : unique_[s].FieldIdx)
                    parts << ValueToText(values.value(f));
                *error = QStringLiteral("Key violation: %1 already has %2 = %3")
                             .arg(Indexes[unique_[s].Index].Name,
                                  Indexes[unique_[s].Index].Fields.join(QLatin1Char(';')),
                                  parts.join(QLatin1Char(';')));
            }
            return false;
        }
    }
    return true;
}

void TTableData::KeysRemove(const TRecord &r)
{
    for (int s = 0; s < int(unique_.size()); ++s) {
        UniqueSlot &u = unique_[s];
        const QString key = KeyOf(s, r.Values);
        auto it = u.Counts.find(key);
        // A key that is not counted in this slot is skipped.
        if (it == u.Counts.end())
            continue;
        // left tells whether another record still has the key. At zero the count entry is erased,
        // so CheckUnique and DuplicateKeys see no stale key.
        const bool left = --it.value() > 0;
        if (!left)
            u.Counts.erase(it);
        auto h = u.Holder.find(key);
        // The holder changes only when this record was the holder; otherwise another record holds
        // the key already.
        if (h == u.Holder.end() || h.value() != &r)
            continue;
        u.Holder.erase(h);
        if (left) // a file with that key twice: the other record holds it now (rare)
            for (const TRecordPtr &o : Records)
                if (o.get() != &r && !o->Deleted && KeyOf(s, o->Values) == key) {
                    u.Holder.insert(key, o.get());
                    break;
                }
    }
}

void TTableData::KeysAdd(const TRecord &r)
{
    for (int s = 0; s < int(unique_.size()); ++s) {
        const QString key = KeyOf(s, r.Values);
        // operator[] creates the count at 0 before raising it.
        ++unique_[s].Counts[key];
        unique_[s].Holder.insert(key, const_cast<TRecord *>(&r)); // the newest holds it
    }
}

int TTableData::UniqueSlotOf(const QStringList &fields) const
{
    for (int s = 0; s < int(unique_.size()); ++s) {
        const UniqueSlot &u = unique_[s];
        if (u.FieldIdx.size() != fields.size())
            continue;
        bool same = true;
        // Fields must match position by position, so (A;B) does not find an index over (B;A).
        for (int i = 0; i < fields.size() && same; ++i)
            same = FindFieldDef(Fields, fields[i]) == u.FieldIdx[i];
        if (same)
            return s;
    }
    return -1;
}

bool TTableData::KeyOfValues(int slot, const QVariantList &values, QString *key) const
{
    // Range and count are checked first: two values for a one-field slot give false.
    if (slot < 0 || slot >= int(unique_.size()) || values.size() != unique_[slot].FieldIdx.size())
        return false;
    // A full-width row with only the slot's fields filled, because KeyOf reads values by field
    // number.
    QVector<QVariant> row(Fields.size());
    for (int i = 0; i < values.size(); ++i) {
        const int f = unique_[slot].FieldIdx[i];
        // Each value is converted to its field's type, so the key text comes out as KeyOf would
        // make it for a stored record.
        if (!CoerceValue(Fields[f], values[i], &row[f]))
            return false;
    }
    *key = KeyOf(slot, row);
    return true;
}

TRecordPtr TTableData::FindByKey(int slot, const QString &key) const
{
    if (slot < 0 || slot >= int(unique_.size()))
        return nullptr;
    TRecord *r = unique_[slot].Holder.value(key);
    // Holder keeps raw pointers; shared_from_this gives back shared ownership of a record owned
    // through Records.
    return r ? r->shared_from_this() : nullptr;
}

void TTableData::RebuildKeys()
{
    // Slot numbers can shift here, so a slot from UniqueSlotOf holds only until the next rebuild.
    unique_.clear();
    for (int i = 0; i < Indexes.size(); ++i) {
        const TIndexDef &d = Indexes[i];
        if (!d.Unique && !d.Primary)
            continue;
        UniqueSlot u;
        u.Index = i;
        u.CaseInsensitive = d.CaseInsensitive;
        for (const QString &f : d.Fields)
            u.FieldIdx << FindFieldDef(Fields, f);
        // An index naming a field that the table lacks gets no slot and checks nothing.
        if (u.FieldIdx.contains(-1))
            continue;
        unique_.push_back(u);
    }
    for (const TRecordPtr &r : Records)
        KeysAdd(*r);
}

QStringList TTableData::DuplicateKeys() const
{
    QStringList out;
    for (const UniqueSlot &u : unique_)
        for (auto it = u.Counts.begin(); it != u.Counts.end(); ++it)
            if (it.value() > 1)
                out << QString(it.key()).replace(QChar(0x1f), QLatin1Char(';'));
    out.sort();
    return out;
}

void TTableData::Touch(Change change, const TRecordPtr &record)
{
    ++Version;
    // A copy of the list is walked because DataTouched may take cursors out of Cursors; the
    // contains check skips those already taken out.
    const QList<TMemTable *> cursors = Cursors;
    for (TMemTable *c : cursors)
        if (Cursors.contains(c))
            c->DataTouched(change, record);
}
