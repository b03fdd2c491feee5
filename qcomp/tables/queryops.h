// Query-like operations on the tables (used by the data module, the order import and the
// order, coil and material windows), the field-value collector TFieldsValues, and the text
// log tables that production appends to.
#pragma once

#include "tables/memtable.h"

#include <QStringList>

// The folder of the table files ("xml" beside the program by default). A table file name
// without a folder is taken inside it.
QString TableDataFolder();
void SetTableDataFolder(const QString &folder);
QString TablePath(const QString &fileName);

// Saves a table with unsaved changes to its file (atomically). True when nothing had to be
// saved or the save worked; false with the error text.
bool SaveDataSet(TMemTable &table, QString *error = nullptr);
// Walks up the clone sources to the table that owns the data and saves it when it has
// changes; true when it saved.
bool SaveRoot(TMemTable &table, QString *error = nullptr);
// Sort by a text such as "Len desc, Nr": index "sx" + the text (blanks, ",", ";", "-" as "_"),
// `prefix` fields first, descending fields marked " desc" or "-", compared without case. An
// index of that name is reused. False with the error text.
bool SetSort(TMemTable &table, const QString &text, const QString &prefix = {}, QString *error = nullptr);
// Opens when closed, sets the filter (on when not empty); whether a record passes. A filter
// with a syntax error gives false and the error text (no record passes it).
bool OpenAndFilter(TMemTable &table, const QString &filter, QString *error = nullptr);
// "Field=value" (the value may be in single quotes): moves to the first record whose field
// reads as that text. An empty field part succeeds at once. Not found: the cursor stays on the
// last record.
bool LocateText(TMemTable &table, const QString &text);
// The greatest whole value of a field over the records passing `filter` (on a clone), not below
// `start`; values that are no whole numbers count as the smallest integer.
int MaxInteger(TMemTable &table, const QString &filter, const QString &field, int start);
// The greatest value when the values are right-aligned to `width` with leading blanks.
bool MaxText(TMemTable &table, const QString &filter, const QString &field, int width, QString *value);
// Σ a × b over the records passing `filter`.
double SumOfProducts(TMemTable &table, const QString &filter, const QString &a, const QString &b);
// The number of records of `source` that pass the trimmed filter.
int CountRecords(TMemTable &source, const QString &filter);
// The text in single quotes (a quote inside doubled).
QString QuoteStr(const QString &text);
QString QuoteField(const TMemTable &table, const QString &field);
// Deletes every record passing `filter` (a filter that does not parse deletes nothing); the
// count. On a clone, the owner of the data is saved when anything was deleted.
int DeleteMatching(TMemTable &table, const QString &filter, QString *error = nullptr);
// Adds a stored field at `position` when missing and saves the table; false on an error.
bool AddColumn(TMemTable &table, const QString &name, int position, int size, TFieldType type,
               QString *error = nullptr);

// ---- Text log tables: "<folder>/<name>.txt", one record a line, a header line first.

// A comma text split into its fields (double-quoted fields may hold "," and doubled quotes).
QStringList SplitCommaText(const QString &line);
// Fields joined by ",", each enclosed in double quotes only when it holds a blank, a comma, a
// double quote or a line break (inner quotes doubled).
QString JoinCommaText(const QStringList &fields);
// Appends one record. The header and the line are comma texts; with `separator` "," the
// record is written as a comma text, otherwise the fields are joined by the separator with
// double quotes removed and separators inside a field turned into blanks, so a field never
// shifts the columns. Line breaks inside fields become blanks. A new or empty file gets the
// header first. False with the error text when the file cannot be written.
bool AppendTextTable(const QString &name, const QString &header, const QString &separator,
                     const QString &line, QString *error = nullptr);
// Appends the records passing `filter` in the form above; a new file gets a header of the
// field names (with the prefix and extra column names, when given, first and last).
bool ExportRows(TMemTable &table, const QString &name, const QString &filter, const QString &separator,
                const QString &prefixColumn, const QString &prefixValue, const QString &extraColumn,
                const QString &extraValue, QString *error = nullptr);

// Field name and value pairs for one record.
class TFieldsValues
{
public:
    void Clear() { pairs_.clear(); }
    // `value` is replaced by `override` unless that is "###"; empty values are not added.
    void Add(const QString &name, const QString &value, const QString &override = QStringLiteral("###"));
    // The value of the field of that name in the current record of `source`.
    void AddFrom(const QString &name, const TMemTable &source);
    int Count() const { return pairs_.size(); }
    // Appends one record with all pairs (posted); false when there are no pairs or the post fails.
    bool Insert(TMemTable &table, QString *error = nullptr) const;
    // "where" is dropped from the condition, which then selects the record (on a clone of the
    // table, so that the caller's filter stays); the first found gets all pairs. False when
    // none matches.
    bool Update(TMemTable &table, const QString &condition, QString *error = nullptr) const;
    bool InsertOrUpdate(TMemTable &table, const QString &condition, QString *error = nullptr) const;
    // The same with the condition "each key field equals its value", found through the table's
    // unique index over exactly those fields (no scan); without such an index, by the filter.
    // The record is written through `table` itself (its filter is not applied).
    bool InsertOrUpdateByKey(TMemTable &table, const QString &keyFields, const QVariantList &keyValues,
                             QString *error = nullptr) const;

private:
    bool Apply(TMemTable &table, QString *error) const;
    QList<QPair<QString, QString>> pairs_;
};
