#include "tables/tabledata.h"

#include "tables/memtable.h"

#include <QRegularExpression>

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
    for (const QString &f : def.Fields + def.DescFields)
        if (FindFieldDef(Fields, f) < 0) {
            if (error)
                *error = QStringLiteral("Index %1: field \"%2\" not found").arg(def.Name, f);
            return false;
        }
    bool replaced = false;
    for (TIndexDef &d : Indexes)
        if (d.Name.compare(def.Name, Qt::CaseInsensitive) == 0) {
            d = def;
            replaced = true;
        }
    if (!replaced)
        Indexes << def;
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

QString TTableData::KeyOf(int slot, const QVector<QVariant> &values) const
{
    const UniqueSlot &u = unique_[slot];
    QString key;
    for (int i = 0; i < u.FieldIdx.size(); ++i) {
        if (i)
            key += QChar(0x1f);
        key += ValueToFileText(Fields[u.FieldIdx[i]].Type, values.value(u.FieldIdx[i]));
    }
    return u.CaseInsensitive ? key.toCaseFolded() : key;
}

bool TTableData::CheckUnique(const QVector<QVariant> &values, const TRecord *self, QString *error) const
{
    for (int s = 0; s < int(unique_.size()); ++s) {
        const QString key = KeyOf(s, values);
        int count = unique_[s].Counts.value(key);
        if (self && KeyOf(s, self->Values) == key)
            --count;
        if (count > 0) {
            if (error) {
                QStringList parts;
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
        auto it = unique_[s].Counts.find(KeyOf(s, r.Values));
        if (it != unique_[s].Counts.end() && --it.value() <= 0)
            unique_[s].Counts.erase(it);
    }
}

void TTableData::KeysAdd(const TRecord &r)
{
    for (int s = 0; s < int(unique_.size()); ++s)
        ++unique_[s].Counts[KeyOf(s, r.Values)];
}

void TTableData::RebuildKeys()
{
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
    const QList<TMemTable *> cursors = Cursors;
    for (TMemTable *c : cursors)
        if (Cursors.contains(c))
            c->DataTouched(change, record);
}
