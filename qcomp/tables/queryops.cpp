/*
 * Query-style helpers over TMemTable cursors. They resolve table file names under a shared data
 * folder, save a table or the root of its clone chain, build sorts from text, filter, locate,
 * aggregate and delete records, append delimited text tables, and collect field values to insert
 * or update records. The aggregates, deletion, export and Update work on a reset clone from
 * CloneOf. That way the caller's cursor keeps its position, filter and sort, while edits posted
 * through the clone show in every cursor of the shared data. TFieldsValues gathers name/value
 * pairs with Add or AddFrom, and its Insert, Update and InsertOrUpdate paths all end in Apply,
 * which sets each pair and posts.
 */
#include "tables/queryops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <climits>

namespace {

// Relative table names resolve under this folder; an empty folder leaves every name as given.
QString g_dataFolder = QStringLiteral("xml");

// A scratch cursor over the same data.
std::unique_ptr<TMemTable> CloneOf(TMemTable &table)
{
    // With reset true the clone drops the source's filter, sort and master link, so it starts from
    // every record of the shared data.
    auto c = std::make_unique<TMemTable>();
    c->CloneCursor(&table, true);
    return c;
}

// Line breaks become spaces so a field stays on one text line ("\r\n" first, so it yields one
// space, not two). Quotes are dropped only for non-comma separators, where no quoting protects
// them.
QString CleanField(QString f, bool commaSeparated)
{
    f.replace(QLatin1String("\r\n"), QLatin1String(" "));
    f.replace(QLatin1Char('\r'), QLatin1Char(' '));
    f.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (!commaSeparated)
        f.remove(QLatin1Char('"'));
    return f;
}

// Creates the folder if needed and writes the header only into a missing or empty file. `record`
// may hold several lines joined by '\n'. On failure the error reads "path: reason".
bool AppendLines(const QString &path, const QString &header, const QString &record, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Checked before opening, because opening in append mode creates the file.
    const bool needHeader = !f.exists() || f.size() == 0;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    QByteArray bytes;
    if (needHeader)
        bytes += header.toUtf8() + '\n';
    bytes += record.toUtf8() + '\n';
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// Comma records get CSV quoting. For any other separator, a separator inside a field becomes a
// space, e.g. with ";" the field "a;b" is written as "a b".
QString FormRecord(const QStringList &fields, const QString &separator)
{
    if (separator == QLatin1String(",")) {
        QStringList clean;
        for (const QString &f : fields)
            clean << CleanField(f, true);
        return JoinCommaText(clean);
    }
    QStringList clean;
    for (const QString &f : fields)
        clean << CleanField(f, false).replace(separator, QLatin1String(" "));
    return clean.join(separator);
}

} // namespace

QString TableDataFolder()
{
    return g_dataFolder;
}

void SetTableDataFolder(const QString &folder)
{
    g_dataFolder = folder;
}

// Backslashes become slashes. A name with a slash or a colon is treated as a path and kept, so
// "orders.xml" gives "xml/orders.xml" but "C:\d\o.xml" gives "C:/d/o.xml".
QString TablePath(const QString &fileName)
{
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(':')) || g_dataFolder.isEmpty())
        return name;
    return g_dataFolder + QLatin1Char('/') + name;
}

// Returns true without writing when the table is inactive, unchanged or has no file name.
bool SaveDataSet(TMemTable &table, QString *error)
{
    if (!table.Active() || !table.Changed())
        return true;
    table.MergeChangeLog();
    if (table.FileName().isEmpty())
        return true;
    return table.SaveToFile(TablePath(table.FileName()), error);
}

// Saves through the root of the clone chain. False comes both from an unchanged root (error
// untouched) and from a failed save.
bool SaveRoot(TMemTable &table, QString *error)
{
    TMemTable *root = &table;
    while (root->CloneSource())
        root = root->CloneSource();
    if (!root->Changed())
        return false;
    return SaveDataSet(*root, error);
}

// Builds or reuses a case-insensitive index named from the text; `prefix` fields come first.
// Example: text "Name, -Date" with prefix "Klant" gives the name "sxName___Date", fields Klant,
// Name, Date, and Date descending.
bool SetSort(TMemTable &table, const QString &text, const QString &prefix, QString *error)
{
    QString name = QStringLiteral("sx") + text.trimmed();
    for (const char *c : {" ", ",", ";", "-"})
        name.replace(QLatin1String(c), QLatin1String("_"));
    TIndexDef def;
    def.Name = name;
    def.CaseInsensitive = true;
    def.Fields = SplitFieldList(prefix);
    QString fields = text;
    fields.replace(QLatin1Char(','), QLatin1Char(';'));
    // Commas count as semicolons, so either separator works between fields.
    for (QString part : fields.split(QLatin1Char(';'))) {
        part = part.trimmed();
        bool desc = false;
        // The suffix is taken before the leading "-", so "-Date desc" is also descending.
        if (part.endsWith(QLatin1String(" desc"), Qt::CaseInsensitive)) {
            part.chop(5);
            desc = true;
        } else if (part.endsWith(QLatin1String(" asc"), Qt::CaseInsensitive)) {
            part.chop(4);
        }
        if (part.startsWith(QLatin1Char('-'))) {
            part.remove(0, 1);
            desc = true;
        }
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        def.Fields << part;
        if (desc)
            def.DescFields << part;
    }
    // Data() is null on an inactive cursor, so the table is opened before the index lookup.
    if (!table.Active())
        table.Open();
    QString err;
    // An index of the same name is reused, so the same sort text adds no second index.
    if (!table.Data()->FindIndex(name) && !table.AddIndex(def, &err)) {
        if (error)
            *error = err;
        return false;
    }
    if (!table.SetIndexName(name)) {
        if (error)
            *error = table.LastError();
        return false;
    }
    return true;
}

// A blank filter switches filtering off. False with `error` set on a syntax error. False with
// `error` untouched when no record passes, which is how callers tell the two apart.
bool OpenAndFilter(TMemTable &table, const QString &filter, QString *error)
{
    if (!table.Active())
        table.Open();
    const bool ok = table.SetFilter(filter);
    table.SetFiltered(!filter.trimmed().isEmpty());
    table.First();
    if (!ok) {
        if (error)
            *error = table.LastError();
        return false;
    }
    return !table.IsEmpty();
}

// Text is "Field=value" or "Field='it''s'"; surrounding quotes are stripped and doubled quotes
// undone. A blank field stays on the first record and succeeds. An unknown field fails.
bool LocateText(TMemTable &table, const QString &text)
{
    if (!table.Active())
        table.Open();
    table.First();
    const int eq = text.indexOf(QLatin1Char('='));
    const QString field = (eq < 0 ? text : text.left(eq)).trimmed();
    if (field.isEmpty())
        return true;
    QString value = eq < 0 ? QString() : text.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
        value = value.mid(1, value.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    const int f = table.FieldIndex(field);
    if (f < 0)
        return false;
    // Scans the view in view order and compares exact, case-sensitive text, so the table's own
    // filter and sort apply. When nothing matches the cursor is left on the last record.
    const int n = table.RecordCount();
    for (int row = 0; row < n; ++row)
        if (ValueToText(table.ValueAt(row, f)) == value) {
            table.SetRecNo(row);
            return true;
        }
    table.Last();
    return false;
}

// Largest whole value of the field among the filtered rows, never below `start`. A missing field
// or an unparsable filter gives `start`.
int MaxInteger(TMemTable &table, const QString &filter, const QString &field, int start)
{
    auto c = CloneOf(table);
    OpenAndFilter(*c, filter);
    const int f = c->FieldIndex(field);
    int best = start;
    for (int row = 0; f >= 0 && row < c->RecordCount(); ++row) {
        bool ok = false;
        const QString t = ValueToText(c->ValueAt(row, f)).trimmed();
        const double d = t.toDouble(&ok);
        // Text that is not a whole number in int range counts as INT_MIN, e.g. "12" gives 12 but
        // "12.5" or "abc" can never beat `start`.
        const int v = ok && d == double(qint64(d)) && d >= INT_MIN && d <= INT_MAX ? int(d) : INT_MIN;
        best = qMax(best, v);
    }
    return best;
}

// Padding to `width` makes shorter text rank lower, so numbers compare by value: with width 5, "
// 9" < "   10". Text longer than `width` is not cut.
bool MaxText(TMemTable &table, const QString &filter, const QString &field, int width, QString *value)
{
    auto c = CloneOf(table);
    OpenAndFilter(*c, filter);
    const int f = c->FieldIndex(field);
    if (f < 0)
        return false;
    QString best;
    bool any = false;
    for (int row = 0; row < c->RecordCount(); ++row) {
        const QString t = ValueToText(c->ValueAt(row, f)).rightJustified(width, QLatin1Char(' '));
        if (!any || t > best)
            best = t;
        any = true;
    }
    if (value)
        *value = best.trimmed();
    return any;
}

// A missing field gives 0; values that are not numbers count as 0.
double SumOfProducts(TMemTable &table, const QString &filter, const QString &a, const QString &b)
{
    auto c = CloneOf(table);
    OpenAndFilter(*c, filter);
    const int fa = c->FieldIndex(a), fb = c->FieldIndex(b);
    double sum = 0;
    for (int row = 0; fa >= 0 && fb >= 0 && row < c->RecordCount(); ++row)
        sum += c->ValueAt(row, fa).toDouble() * c->ValueAt(row, fb).toDouble();
    return sum;
}

int CountRecords(TMemTable &source, const QString &filter)
{
    auto c = CloneOf(source);
    OpenAndFilter(*c, filter.trimmed()); // a filter that does not parse counts nothing
    return c->RecordCount();
}

// Example: O'Brien becomes 'O''Brien'.
QString QuoteStr(const QString &text)
{
    // A quote inside is doubled, so that the filter reads the text back whole.
    return QLatin1Char('\'') + QString(text).replace(QLatin1String("'"), QLatin1String("''")) + QLatin1Char('\'');
}

// Quotes the current record's text of the field, for use inside filter text.
QString QuoteField(const TMemTable &table, const QString &field)
{
    return QuoteStr(table.Text(field));
}

// Deletes every shared record that passes the filter; a blank filter switches filtering off and so
// deletes all records. On a syntax error nothing is deleted and 0 is returned.
int DeleteMatching(TMemTable &table, const QString &filter, QString *error)
{
    auto c = CloneOf(table);
    QString err;
    OpenAndFilter(*c, filter, &err);
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return 0;
    }
    // Records are gathered first and removed in one DeleteRecords pass, so the view is not walked
    // while it shrinks.
    std::vector<TRecordPtr> doomed;
    const int n = c->RecordCount();
    doomed.reserve(n);
    for (int row = 0; row < n; ++row)
        doomed.push_back(c->RecordAt(row));
    const int count = c->DeleteRecords(doomed);
    // The root is saved only when `table` is itself a clone and something was deleted.
    if (count && table.CloneSource())
        SaveRoot(table, error);
    return count;
}

// An existing name returns true without comparing its type. The field goes to the root of the
// clone chain, which is then saved if it has a file name. Only string fields keep `size`.
bool AddColumn(TMemTable &table, const QString &name, int position, int size, TFieldType type, QString *error)
{
    if (!table.Active())
        table.Open();
    if (table.FieldIndex(name) >= 0)
        return true;
    TFieldDef def = TFieldDef::Of(name, type);
    def.Size = type == TFieldType::String ? size : 0;
    TMemTable *root = &table;
    while (root->CloneSource())
        root = root->CloneSource();
    if (!root->AddField(def, position))
        return false;
    if (root->FileName().isEmpty())
        return true;
    return root->SaveToFile(TablePath(root->FileName()), error);
}

// ---- Text tables

QStringList SplitCommaText(const QString &line)
{
    // A quote opens a quoted part only at the start of a field, and "" inside it yields one quote.
    // Elsewhere quotes are literal: a,"b,c",d""e splits into a | b,c | d""e. An empty line gives
    // one empty field.
    QStringList out;
    QString cur;
    bool inQuotes = false, quotedField = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                    cur += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                cur += c;
            }
        } else if (c == QLatin1Char('"') && (cur.isEmpty() && !quotedField)) {
            inQuotes = quotedField = true;
        } else if (c == QLatin1Char(',')) {
            out << cur;
            cur.clear();
            quotedField = false;
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// Fields with a space, comma, quote or line break are quoted with inner quotes doubled, e.g. say
// "hi" becomes "say ""hi""", which SplitCommaText reads back whole.
QString JoinCommaText(const QStringList &fields)
{
    QStringList out;
    for (QString f : fields) {
        if (f.contains(QLatin1Char(' ')) || f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) ||
            f.contains(QLatin1Char('\n')) || f.contains(QLatin1Char('\r'))) {
            f.replace(QLatin1String("\""), QLatin1String("\"\""));
            f = QLatin1Char('"') + f + QLatin1Char('"');
        }
        out << f;
    }
    return out.join(QLatin1Char(','));
}

// Header and line are given as comma text and rewritten with `separator` (comma when empty) into
// name.txt under the data folder.
bool AppendTextTable(const QString &name, const QString &header, const QString &separator,
                     const QString &line, QString *error)
{
    const QString sep = separator.isEmpty() ? QStringLiteral(",") : separator;
    const QString path = TablePath(name + QStringLiteral(".txt"));
    return AppendLines(path, FormRecord(SplitCommaText(header), sep), FormRecord(SplitCommaText(line), sep), error);
}

// Columns are the optional prefix column, every stored and calculated field, then the optional
// extra column. A filter syntax error returns false; no matching rows returns true without
// touching the file.
bool ExportRows(TMemTable &table, const QString &name, const QString &filter, const QString &separator,
                const QString &prefixColumn, const QString &prefixValue, const QString &extraColumn,
                const QString &extraValue, QString *error)
{
    auto c = CloneOf(table);
    QString err;
    OpenAndFilter(*c, filter, &err);
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return false;
    }
    const QString sep = separator.isEmpty() ? QStringLiteral(",") : separator;
    QStringList head;
    if (!prefixColumn.isEmpty())
        head << prefixColumn;
    for (const TFieldDef &f : c->AllFields())
        head << f.Name;
    if (!extraColumn.isEmpty())
        head << extraColumn;
    QString records;
    for (int row = 0; row < c->RecordCount(); ++row) {
        QStringList fields;
        if (!prefixColumn.isEmpty())
            fields << prefixValue;
        for (int f = 0; f < c->FieldCount(); ++f)
            fields << ValueToText(c->ValueAt(row, f));
        if (!extraColumn.isEmpty())
            fields << extraValue;
        if (row)
            records += QLatin1Char('\n');
        records += FormRecord(fields, sep);
    }
    // The row count check keeps a single row that formats to an empty line from being skipped.
    if (records.isEmpty() && c->RecordCount() == 0)
        return true;
    return AppendLines(TablePath(name + QStringLiteral(".txt")), FormRecord(head, sep), records, error);
}

// ---- TFieldsValues

void TFieldsValues::Add(const QString &name, const QString &value, const QString &override)
{
    // An override of "###" takes `value`, any other override replaces it. An empty result adds
    // nothing, so a field cannot be set to empty this way.
    const QString v = override == QLatin1String("###") ? value : override;
    if (v.isEmpty())
        return;
    pairs_ << qMakePair(name, v);
}

void TFieldsValues::AddFrom(const QString &name, const TMemTable &source)
{
    Add(name, source.Text(name));
}

// Needs the table in Edit or Insert. The first failed value or a failed Post cancels the whole
// edit and reports LastError.
bool TFieldsValues::Apply(TMemTable &table, QString *error) const
{
    for (const auto &p : pairs_)
        if (!table.SetValue(p.first, p.second)) {
            if (error)
                *error = table.LastError();
            table.Cancel();
            return false;
        }
    if (!table.Post()) {
        if (error)
            *error = table.LastError();
        table.Cancel();
        return false;
    }
    return true;
}

// No pairs returns false with no error text.
bool TFieldsValues::Insert(TMemTable &table, QString *error) const
{
    if (pairs_.isEmpty())
        return false;
    if (!table.Active())
        table.Open();
    table.Insert();
    return Apply(table, error);
}

// Strips the word "where", so "where Id=3" works. Only the first passing record, edited through a
// clone, is changed. No match fails with no error text.
bool TFieldsValues::Update(TMemTable &table, const QString &condition, QString *error) const
{
    QString cond = condition;
    cond.remove(QRegularExpression(QStringLiteral("\\bwhere\\b"), QRegularExpression::CaseInsensitiveOption));
    auto c = CloneOf(table);
    QString err;
    if (!OpenAndFilter(*c, cond.trimmed(), &err)) {
        if (error)
            *error = err;
        return false;
    }
    if (!c->Edit())
        return false;
    return Apply(*c, error);
}

// With a unique index over exactly these fields the record is found directly and edited on `table`
// itself. Otherwise a filter such as Id='7' and Code='x' is built and InsertOrUpdate takes over.
bool TFieldsValues::InsertOrUpdateByKey(TMemTable &table, const QString &keyFields, const QVariantList &keyValues,
                                        QString *error) const
{
    if (!table.Active())
        table.Open();
    bool indexed = false;
    const TRecordPtr found = table.FindKey(keyFields, keyValues, &indexed);
    if (!indexed) {
        const QStringList fields = SplitFieldList(keyFields);
        QStringList cond;
        for (int i = 0; i < fields.size(); ++i)
            cond << fields[i] + QLatin1Char('=') + QuoteStr(ValueToText(keyValues.value(i)));
        return InsertOrUpdate(table, cond.join(QStringLiteral(" and ")), error);
    }
    if (found) {
        if (!table.EditRecord(found)) {
            if (error)
                *error = table.LastError();
            return false;
        }
        return Apply(table, error);
    }
    return Insert(table, error);
}

// Error text beginning with "Filter" stops without inserting; any other failure, including no
// matching record, falls back to Insert.
bool TFieldsValues::InsertOrUpdate(TMemTable &table, const QString &condition, QString *error) const
{
    QString err;
    if (Update(table, condition, &err))
        return true;
    if (!err.isEmpty() && err.startsWith(QLatin1String("Filter"))) {
        if (error)
            *error = err;
        return false;
    }
    return Insert(table, error);
}
