/*
 * Reads order files (ini text) into the master tables and writes them back out, and runs those
 * reads and writes over folders and order lists. Parse checks a whole file into a TParsed before
 * any table changes; Apply then runs its delete statements and updates or adds the material,
 * order, customer, coils, lines and coil reservations. ReadOrderFile saves the tables and then
 * renames the file. WriteOrderFile builds the same layout from an order record and marks the order
 * exported. Each run works on a TOrderTableSet of clones that saves its masters when it goes out
 * of scope; the material cache, the progress factory and the machine folder cache are shared
 * across runs.
 */
#include "orders/orderfiles.h"

#include "errors/errorlog.h"
#include "orders/mastertables.h"
#include "orders/materialcolor.h"
#include "orders/tablefiles.h"
#include "platform/filenames.h"
#include "platform/textfile.h"
#include "settings/inifile.h"
#include "settings/inireadorder.h"
#include "tables/queryops.h"
#include "toolkit/prompt.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace {

// Used both as ini section names and as field names: the order's values sit in section "OrderNr",
// the customer's in section "Customer".
const QString kOrderNr = QStringLiteral("OrderNr");
const QString kCustomer = QStringLiteral("Customer");

// The material looked up last, kept as long as the program runs.
TMaterialCache &Cache()
{
    static TMaterialCache cache;
    return cache;
}

// Steps go to the debug log and faults to the error log; logging a fault never stops the run by
// itself.
void Trace(const QString &text)
{
    AddError(ReadOrderDebug(), text);
}

void Fault(const QString &text)
{
    AddError(ReadOrderError(), text);
}

std::unique_ptr<TMemTable> CloneOf(TMemTable *source)
{
    // A new cursor cloned from `source`, so the filter set here is kept off `source` itself.
    auto c = std::make_unique<TMemTable>();
    c->CloneCursor(source, true);
    return c;
}

// The records of `table` passing the filter (one pass over a clone).
std::vector<TRecordPtr> Matching(TMemTable *table, const QString &filter)
{
    std::vector<TRecordPtr> out;
    auto c = CloneOf(table);
    // A filter that cannot be set gives no records, the same as a filter that matches none.
    if (!OpenAndFilter(*c, filter))
        return out;
    const int n = c->RecordCount();
    out.reserve(n);
    for (int row = 0; row < n; ++row)
        out.push_back(c->RecordAt(row));
    return out;
}

QString ValueOf(const TMemTable &table, const TRecordPtr &rec, const QString &field)
{
    const int f = table.FieldIndex(field);
    // Empty text when the record is null or the table has no such field.
    return rec && f >= 0 ? ValueToText(rec->Values.value(f)) : QString();
}

QString DateOf(const TMemTable &table, const TRecordPtr &rec, const QString &field)
{
    const int f = table.FieldIndex(field);
    const QVariant v = rec && f >= 0 ? rec->Values.value(f) : QVariant();
    // Dates are written as "yyyyMMdd"; a null record, a missing field or a value that is no valid
    // date gives empty text.
    return v.isValid() && v.toDate().isValid() ? v.toDate().toString(QStringLiteral("yyyyMMdd")) : QString();
}

const TFieldDef *FieldOf(const TMemTable *table, const QString &name)
{
    // The definition is copied into one static, so the pointer stays good only until the next
    // call.
    static TFieldDef none;
    const int f = table->FieldIndex(name);
    if (f < 0)
        return nullptr;
    none = table->FieldDef(f);
    return &none;
}

// Whether the text can be stored in the field: not longer than a text field, a value of a
// number field. The error names the key it came from.
bool Fits(const TMemTable *table, const QString &field, const QString &value, const QString &key, QString *error)
{
    // Empty values and unknown fields always fit.
    if (value.isEmpty())
        return true;
    const TFieldDef *def = FieldOf(table, field);
    if (!def)
        return true;
    if (def->Type == TFieldType::String) {
        // A size of 0 sets no limit. With size 10, a 12-character value fails with "<key>:
        // "<value>" is longer than 10 characters".
        if (def->Size > 0 && value.size() > def->Size) {
            *error = QStringLiteral("%1: \"%2\" is longer than %3 characters").arg(key, value).arg(def->Size);
            return false;
        }
        return true;
    }
    QVariant v;
    // Non-text fields only need a value CoerceValue accepts; the converted value is dropped.
    if (!CoerceValue(*def, value, &v)) {
        *error = QStringLiteral("%1: \"%2\" is not a valid value").arg(key, value);
        return false;
    }
    return true;
}

bool SortsAfterZero(const QString &nr)
{
    // A plain ordinal comparison of text: "" and "-5" do not sort after "0", while "00", "1" and
    // "A" do.
    return QString::compare(nr, QStringLiteral("0")) > 0;
}

TOrderProgressFactory &ProgressFactory()
{
    // Empty until SetOrderProgressFactory is called; MakeOrderProgress then returns null and runs
    // go on without progress.
    static TOrderProgressFactory factory;
    return factory;
}

} // namespace

// ---- Helpers

QString LenientNumber(const QString &text, bool *bad)
{
    // Spaces, no-break spaces, narrow no-break spaces and tabs are dropped, and each comma becomes
    // a dot.
    QString s;
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QChar(0x00a0) && c != QChar(0x202f) && c != QLatin1Char('\t'))
            s += c == QLatin1Char(',') ? QLatin1Char('.') : c;
    int end = 0;
    // Only the leading run of ASCII digits, "E", "e", ".", "-" and "+" is kept. For example "1
    // 234,5 mm" becomes "1234.5mm", which is cut to "1234.5".
    while (end < s.size() && (s[end].isDigit() || QStringLiteral("Ee.-+").contains(s[end])) && s[end].unicode() < 128)
        ++end;
    s.truncate(end);
    // Blank text gives empty text and does not set `bad`.
    if (text.trimmed().isEmpty())
        return {};
    bool ok = false;
    const double v = s.toDouble(&ok);
    // Text with no readable number, such as "abc" (cut to ""), gives "0" and sets `bad`.
    if (!ok || !std::isfinite(v)) {
        if (bad)
            *bad = true;
        return QStringLiteral("0");
    }
    // Negative zero prints as "0"; other values use the shortest text that reads back to the same
    // double.
    return QString::number(v == 0 ? 0.0 : v, 'g', QLocale::FloatingPointShortest);
}

bool OrderFileDate(const QString &text, QString *date)
{
    date->clear();
    const QString t = text.trimmed();
    // Text under eight characters after trimming counts as "no date": it succeeds and leaves
    // `date` empty. Characters after the eighth are ignored.
    if (t.size() < 8)
        return true;
    bool okY = false, okM = false, okD = false;
    const int y = t.mid(0, 4).toInt(&okY);
    int m = t.mid(4, 2).toInt(&okM);
    int d = t.mid(6, 2).toInt(&okD);
    // An unreadable month or day becomes 1, but the year must read and the whole date must be
    // valid (a month of 13 fails).
    if (!okM)
        m = 1;
    if (!okD)
        d = 1;
    const QDate q(y, m, d);
    if (!okY || !q.isValid())
        return false;
    *date = q.toString(QStringLiteral("yyyyMMdd"));
    return true;
}

QString RearCutValue(const QString &text)
{
    const QString t = text.trimmed().toUpper();
    // "TRUE"/"YES" give "1"; "FALSE", "NO" and blank give empty; a whole number stays as it is
    // ("2" gives "2"); any other text gives "0".
    if (t == QLatin1String("TRUE") || t == QLatin1String("YES"))
        return QStringLiteral("1");
    if (t == QLatin1String("FALSE") || t == QLatin1String("NO") || t.isEmpty())
        return {};
    bool ok = false;
    const int v = t.toInt(&ok);
    return QString::number(ok ? v : 0);
}

QString PaddedOrderNr(const QString &orderNr)
{
    // Zeros are added in front up to six characters: "123" becomes "000123", and "1234567" stays
    // as it is.
    return orderNr.size() >= 6 ? orderNr : QString(6 - orderNr.size(), QLatin1Char('0')) + orderNr;
}

bool SafeOrderNr(const QString &orderNr)
{
    // Used before the number names a file: path separators, "..", leading or trailing whitespace,
    // control characters and ":", "*" or "?" are refused.
    if (orderNr.contains(QLatin1Char('/')) || orderNr.contains(QLatin1Char('\\')) ||
        orderNr.contains(QLatin1String("..")) || orderNr.trimmed() != orderNr)
        return false;
    for (QChar c : orderNr)
        if (c.unicode() < 32 || c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?'))
            return false;
    return true;
}

QString ResolveOrderFolder(const QString &folder)
{
    QString f = ToSlashes(folder.trimmed());
    if (f.isEmpty())
        return f;
    // A relative folder is taken from the program file's folder, or from the application folder
    // when the program path is unknown.
    if (QDir::isRelativePath(f)) {
        const QString program = ProgramFilePath();
        const QString base = program.isEmpty() ? QCoreApplication::applicationDirPath()
                                               : QFileInfo(program).absolutePath();
        f = QDir(base).filePath(f);
    }
    return QDir::cleanPath(f);
}

void SetOrderProgressFactory(TOrderProgressFactory factory)
{
    ProgressFactory() = std::move(factory);
}

std::unique_ptr<TOrderProgress> MakeOrderProgress(const QString &caption, int total)
{
    return ProgressFactory() ? ProgressFactory()(caption, total) : nullptr;
}

// ---- Tables

TOrderTableSet::TOrderTableSet()
{
    // Each name pairs with the cursor at the same index in `cursors`, so both arrays must keep the
    // same order.
    const char *names[6] = {"QueryAllOrderNr", "QueryAllOrderln",   "QueryAllCustomer",
                            "QueryAllMaterial", "QueryAllRolls", "QueryAllOrderRoll"};
    TMemTable **cursors[6] = {&tables_.Orders,    &tables_.Lines, &tables_.Customers,
                            &tables_.Materials, &tables_.Rolls, &tables_.OrderRolls};
    for (int i = 0; i < 6; ++i) {
        // `owned_` keeps the clones alive; `tables_` only holds pointers into it.
        owned_[i] = std::make_unique<TMemTable>();
        owned_[i]->CloneCursor(MasterTable(QLatin1String(names[i])), true);
        *cursors[i] = owned_[i].get();
    }
}

TOrderTableSet::~TOrderTableSet()
{
    // Every set saves its masters when it goes out of scope, and the result is not checked.
    Save();
}

bool TOrderTableSet::Save()
{
    bool ok = true;
    for (auto &t : owned_)
        if (TMemTable *master = t->CloneSource())
            ok = SaveTableFile(*master) && ok;
    return ok;
}

// ---- Reading

struct TOrderFiles::TParsed
{
    // Everything a file says, as checked text, kept apart from the tables so that a failing file
    // changes nothing.
    struct Roll
    {
        QString Nr, Location, Material, Thickness, Color, Capacity, Used, InDate, LastUsed;
    };
    struct Line
    {
        QString Nr, Len, Qty, Done, Nick, Time;
    };
    struct Sql
    {
        // `Key` is the ini key the statement came from, used in fault messages.
        TMemTable *Table = nullptr;
        QString Condition, Key;
    };
    QString OrderNr, MachineNr, CustomerNr, Color, MaterialName, Thickness;
    QList<QPair<QString, QString>> OrderFields; // field, value (Material filled in later)
    bool HasCustomer = false;
    QList<QPair<QString, QString>> CustomerFields;
    QList<Sql> Statements;
    QList<Roll> Rolls, OrderRolls;
    // Set when the section has any key, even if every entry was skipped, so the order's old
    // reservations are still replaced.
    bool HasOrderRolls = false;
    QList<Line> Lines;
    // Set when the section holds any value; only then are the order's stored lines replaced.
    bool HasLines = false;
};

void TOrderFiles::OrderError(const QString &verb, const QString &orderNr, const QString &error)
{
    const QString head = QStringLiteral("Can not %1 order ").arg(verb) + orderNr;
    Fault(head + QStringLiteral(": ") + error);
    // With asking on, choosing Abort sets `aborted_`, and nothing here clears it again.
    if (ask_ && MessageDlg(head + QLatin1Char('\n') + error, TPromptIcon::Error, {mrOk, mrAbort}) == mrAbort)
        aborted_ = true;
}

bool TOrderFiles::Parse(const QString &file, TParsed *p, QString *error)
{
    const QString name = QFileInfo(file).fileName();
    Trace(QStringLiteral("Create ini"));
    TIniFile ini;
    // The comma expression sets the error and returns false in one statement.
    if (!QFileInfo(file).isFile())
        return *error = QStringLiteral("%1: no such file").arg(file), false;
    if (!ini.LoadFromFile(file, error))
        return false;

    auto fits = [&](const TMemTable *table, const QString &field, const QString &value, const QString &key) {
        // Each fault names the file and the ini key, and the text goes to `error`.
        return Fits(table, field, value, name + QLatin1Char(' ') + key, error);
    };
    auto number = [&](const QString &text, const QString &key) {
        bool bad = false;
        const QString v = LenientNumber(text, &bad);
        // A bad number is logged and read as "0"; it does not fail the parse.
        if (bad)
            Fault(QStringLiteral("%1 %2: \"%3\" is no number, read as 0").arg(name, key, text));
        return v;
    };
    auto date = [&](const QString &text, const QString &key, QString *out) {
        // A bad date fails the whole file.
        if (OrderFileDate(text, out))
            return true;
        *error = QStringLiteral("%1 %2: \"%3\" is no valid date").arg(name, key, text);
        return false;
    };

    // The order.
    Trace(QStringLiteral("Read order"));
    auto rd = [&](const QString &key) { return ini.ReadString(kOrderNr, key).trimmed(); };
    p->OrderNr = rd(kOrderNr);
    if (p->OrderNr.isEmpty())
        return *error = QStringLiteral("%1: the file holds no order number").arg(name), false;
    p->MachineNr = rd(QStringLiteral("MachineNr"));
    p->CustomerNr = rd(QStringLiteral("CustomerNr"));
    p->Color = rd(QStringLiteral("ColorCode"));
    p->MaterialName = rd(QStringLiteral("Material"));
    p->Thickness = number(rd(QStringLiteral("Thickness")), QStringLiteral("Thickness"));
    QString orderDate, deliveryDate;
    if (!date(rd(QStringLiteral("OrderDate")), QStringLiteral("OrderDate"), &orderDate) ||
        !date(rd(QStringLiteral("DeliveryDate")), QStringLiteral("DeliveryDate"), &deliveryDate))
        return false;
    // Ini keys are mapped to field names ("ColorCode" to Color, "PerformRearCut" to RearCut). Prod
    // is always set to "2", so a read order counts as read in.
    p->OrderFields = {
        {QStringLiteral("DTime"), rd(QStringLiteral("DTime"))},
        {kOrderNr, p->OrderNr},
        {QStringLiteral("MachineNr"), p->MachineNr},
        {QStringLiteral("CustomerNr"), p->CustomerNr},
        {QStringLiteral("Color"), p->Color},
        {QStringLiteral("RollNr"), rd(QStringLiteral("RollNr"))},
        {QStringLiteral("OrderDate"), orderDate},
        {QStringLiteral("DeliveryDate"), deliveryDate},
        {QStringLiteral("ToCoG"), rd(QStringLiteral("ToCoG"))},
        {QStringLiteral("SortOrder"), rd(QStringLiteral("SortOrder"))},
        {QStringLiteral("Total_m"), number(rd(QStringLiteral("Total_m")), QStringLiteral("Total_m"))},
        {QStringLiteral("Prod"), QStringLiteral("2")},
        {QStringLiteral("UserNic"), rd(QStringLiteral("UserNic"))},
        {QStringLiteral("RearCut"), RearCutValue(rd(QStringLiteral("PerformRearCut")))},
        {QStringLiteral("Instruction"), rd(QStringLiteral("Instruction"))},
    };
    // Every value is checked against its Orders field before anything is stored; the field name
    // also serves as the key in the message.
    for (const auto &f : p->OrderFields)
        if (!fits(t_.Orders, f.first, f.second, f.first))
            return false;

    // The customer.
    const QString customerName = ini.ReadString(kCustomer, QStringLiteral("Name")).trimmed();
    // The customer is only touched when the file gives both a name and a customer number.
    if (!customerName.isEmpty() && !p->CustomerNr.isEmpty()) {
        p->HasCustomer = true;
        p->CustomerFields << qMakePair(QStringLiteral("CustomerNr"), p->CustomerNr);
        for (const char *key : {"Name", "Street", "Zip", "City", "Phone1", "Phone2"}) {
            const QString k = QLatin1String(key);
            const QString v = ini.ReadString(kCustomer, k).trimmed();
            if (!fits(t_.Customers, k, v, QStringLiteral("Customer ") + k))
                return false;
            p->CustomerFields << qMakePair(k, v);
        }
    }

    // Delete statements: any other form is left out (and said).
    static const QRegularExpression sqlForm(QStringLiteral("^\\s*delete\\s+from\\s+(\\w+)\\s+where\\s+(.+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression like(QStringLiteral("\\blike\\b"), QRegularExpression::CaseInsensitiveOption);
    const QList<QPair<QString, TMemTable *>> sqlTables = {
        {QStringLiteral("OrderNr"), t_.Orders}, {QStringLiteral("OrderLn"), t_.Lines},
        {QStringLiteral("Material"), t_.Materials}, {QStringLiteral("Customer"), t_.Customers},
        {QStringLiteral("Rolls"), t_.Rolls}, {QStringLiteral("OrderRoll"), t_.OrderRolls}};
    for (const auto &kv : ini.ReadSectionValues(QStringLiteral("SQL"))) {
        // Keys of the section that do not start with "SQL" are skipped without a message.
        if (!kv.first.startsWith(QLatin1String("SQL"), Qt::CaseInsensitive))
            continue;
        const auto m = sqlForm.match(kv.second);
        TMemTable *table = nullptr;
        if (m.hasMatch())
            for (const auto &st : sqlTables)
                if (st.first.compare(m.captured(1), Qt::CaseInsensitive) == 0)
                    table = st.second;
        if (!table) {
            Fault(QStringLiteral("%1 %2: not a delete statement of an order table, left out").arg(name, kv.first));
            continue;
        }
        QString cond = m.captured(2).trimmed();
        // Double quotes become single quotes, "%" becomes "*" and the word LIKE becomes "=". For
        // example `OrderNr like "12%"` becomes `OrderNr = '12*'`.
        cond.replace(QLatin1Char('"'), QLatin1Char('\'')).replace(QLatin1Char('%'), QLatin1Char('*'));
        cond.replace(like, QStringLiteral("="));
        p->Statements << TParsed::Sql{table, cond, kv.first};
    }

    // Coils.
    auto rolls = [&](const QString &section, QList<TParsed::Roll> *out) {
        for (const auto &kv : ini.ReadSectionValues(section)) {
            // Fields in order: number; location; material; thickness; color; capacity; used; date
            // in; date last used. Missing fields read as empty.
            const QStringList f = kv.second.split(QLatin1Char(';'));
            auto at = [&](int i) { return f.value(i).trimmed(); };
            TParsed::Roll r;
            r.Nr = at(0);
            // Entries with an empty number, or one that does not sort after "0", are skipped.
            if (r.Nr.isEmpty() || QString::compare(r.Nr, QStringLiteral("0")) <= 0)
                continue;
            const QString key = section + QLatin1Char(' ') + kv.first;
            r.Location = at(1);
            // An empty material, thickness or color takes the order's own value.
            r.Material = at(2).isEmpty() ? p->MaterialName : at(2);
            r.Thickness = at(3).isEmpty() ? p->Thickness : number(at(3), key);
            r.Color = at(4).isEmpty() ? p->Color : at(4);
            r.Capacity = number(at(5), key);
            r.Used = number(at(6), key);
            if (!date(at(7), key, &r.InDate) || !date(at(8), key, &r.LastUsed))
                return false;
            if (!fits(t_.Rolls, QStringLiteral("RollNr"), r.Nr, key) ||
                !fits(t_.Rolls, QStringLiteral("Location"), r.Location, key) ||
                !fits(t_.Rolls, QStringLiteral("Color"), r.Color, key) ||
                !fits(t_.Materials, QStringLiteral("Material"), r.Material, key) ||
                (section == QLatin1String("OrderRolls") && !fits(t_.OrderRolls, kOrderNr, p->OrderNr, key)))
                return false;
            *out << r;
        }
        return true;
    };
    Trace(QStringLiteral("Read rolls"));
    if (!rolls(QStringLiteral("Rolls"), &p->Rolls))
        return false;
    p->HasOrderRolls = !ini.ReadSection(QStringLiteral("OrderRolls")).isEmpty();
    if (!rolls(QStringLiteral("OrderRolls"), &p->OrderRolls))
        return false;

    // Lines: a key that is no "Line" and a number, or a value without ";", is left out (and said).
    Trace(QStringLiteral("Read order lines"));
    const auto lines = ini.ReadSectionValues(QStringLiteral("OrderLn"));
    p->HasLines = !lines.isEmpty();
    QSet<QString> seen;
    p->Lines.reserve(lines.size());
    for (const auto &kv : lines) {
        if (!kv.first.startsWith(QLatin1String("Line"), Qt::CaseInsensitive))
            continue;
        const QString key = QStringLiteral("OrderLn ") + kv.first;
        bool ok = false;
        // "Line12" gives 12. Keys whose number does not read, or falls outside 1 to 32767, are
        // skipped with a fault.
        const int nr = kv.first.mid(4).trimmed().toInt(&ok);
        if (!ok || nr < 1 || nr > 32767) {
            Fault(QStringLiteral("%1 %2: no line number, left out").arg(name, key));
            continue;
        }
        QString v = kv.second;
        TParsed::Line l;
        l.Nr = QString::number(nr);
        // "1200;5/3/op1 # 0815" gives time "0815", then length 1200, quantity 5, done 3 and nick
        // "op1". The time is everything after the first "#"; before it, text from the first "|" on
        // is dropped.
        const int hash = v.indexOf(QLatin1Char('#'));
        if (hash >= 0) {
            l.Time = v.mid(hash + 1).trimmed();
            v.truncate(hash);
        }
        const int bar = v.indexOf(QLatin1Char('|'));
        if (bar >= 0)
            v.truncate(bar);
        const int semi = v.indexOf(QLatin1Char(';'));
        if (semi < 0) {
            Fault(QStringLiteral("%1 %2: \"%3\" has no \";\" between length and quantity, left out").arg(name, key, kv.second));
            continue;
        }
        l.Len = number(v.left(semi), key);
        const QStringList rest = v.mid(semi + 1).split(QLatin1Char('/'));
        l.Qty = number(rest.value(0), key);
        l.Done = number(rest.value(1), key);
        // Any further "/" stays inside the nick.
        l.Nick = rest.mid(2).join(QLatin1Char('/')).trimmed();
        if (!fits(t_.Lines, QStringLiteral("UserNic"), l.Nick, key) ||
            !fits(t_.Lines, QStringLiteral("DTime"), l.Time, key))
            return false;
        // Both copies stay in the list; Apply stores them under the same key, so the last one read
        // is kept.
        if (seen.contains(l.Nr))
            Fault(QStringLiteral("%1 %2: line %3 given twice, the last one counts").arg(name, key, l.Nr));
        seen.insert(l.Nr);
        p->Lines << l;
    }
    return true;
}

void TOrderFiles::Apply(const TParsed &p, const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    auto failed = [&](const QString &what, const QString &err) {
        Fault(QStringLiteral("%1: %2: %3").arg(name, what, err));
    };
    Trace(QStringLiteral("ReadSQL"));
    // The delete statements run before anything is stored, so the file's own records replace what
    // they removed.
    for (const TParsed::Sql &s : p.Statements) {
        QString err;
        auto probe = CloneOf(s.Table);
        // A statement whose filter reports an error is skipped; the others still run.
        if (!OpenAndFilter(*probe, s.Condition, &err) && !err.isEmpty()) {
            failed(s.Key, err);
            continue;
        }
        std::vector<TRecordPtr> doomed;
        for (int row = 0, n = probe->RecordCount(); row < n; ++row)
            doomed.push_back(probe->RecordAt(row));
        // The matching records are collected first and then deleted in one call.
        probe->DeleteRecords(doomed);
    }

    QString err;
    // The order's material is found or added by name and thickness; a failure is logged and the
    // order is stored with whatever number came back.
    const QString material = FindOrAddMaterial(*t_.Materials, p.MaterialName, p.Thickness, &Cache(), &err);
    if (!err.isEmpty())
        failed(QStringLiteral("Material"), err);
    // Without a machine number the order and its lines are not stored, but the customer, coils and
    // reservations still are.
    const bool stored = !p.MachineNr.isEmpty();
    if (stored) {
        TFieldsValues v;
        for (const auto &f : p.OrderFields)
            v.Add(f.first, f.second);
        v.Add(QStringLiteral("Material"), material);
        if (!v.InsertOrUpdateByKey(*t_.Orders, kOrderNr, {p.OrderNr}, &err))
            failed(kOrderNr, err);
    }
    if (p.HasCustomer) {
        TFieldsValues v;
        for (const auto &f : p.CustomerFields)
            v.Add(f.first, f.second);
        if (!v.InsertOrUpdateByKey(*t_.Customers, QStringLiteral("CustomerNr"), {p.CustomerNr}, &err))
            failed(kCustomer, err);
    }
    auto storeRoll = [&](const TParsed::Roll &r) {
        TFieldsValues v;
        v.Add(QStringLiteral("RollNr"), r.Nr);
        v.Add(QStringLiteral("Location"), r.Location);
        // Each coil's material is looked up the same way; errors from this lookup are not
        // reported.
        v.Add(QStringLiteral("Material"), FindOrAddMaterial(*t_.Materials, r.Material, r.Thickness, &Cache()));
        v.Add(QStringLiteral("Color"), r.Color);
        v.Add(QStringLiteral("Capacity"), r.Capacity);
        v.Add(QStringLiteral("Used"), r.Used);
        v.Add(QStringLiteral("InDate"), r.InDate);
        v.Add(QStringLiteral("LastUsedDate"), r.LastUsed);
        if (!v.InsertOrUpdateByKey(*t_.Rolls, QStringLiteral("RollNr"), {r.Nr}, &err))
            failed(r.Nr, err);
    };
    for (const TParsed::Roll &r : p.Rolls)
        storeRoll(r);

    if (stored && p.HasLines) {
        // All stored lines of the order are deleted first, so lines missing from the file are gone
        // afterwards.
        t_.Lines->DeleteRecords(Matching(t_.Lines, kOrderNr + QLatin1Char('=') + QuoteStr(p.OrderNr)));
        for (const TParsed::Line &l : p.Lines) {
            TFieldsValues v;
            v.Add(QStringLiteral("DTime"), l.Time);
            v.Add(kOrderNr, p.OrderNr);
            v.Add(QStringLiteral("Nr"), l.Nr);
            v.Add(QStringLiteral("Len"), l.Len);
            v.Add(QStringLiteral("Qty"), l.Qty);
            v.Add(QStringLiteral("Done"), l.Done);
            v.Add(QStringLiteral("UserNic"), l.Nick);
            if (!v.InsertOrUpdateByKey(*t_.Lines, QStringLiteral("OrderNr;Nr"), {p.OrderNr, l.Nr}, &err))
                failed(QStringLiteral("Line") + l.Nr, err);
        }
    }

    Trace(QStringLiteral("Read order rolls"));
    if (p.HasOrderRolls) {
        // The order's old reservations are dropped. Each coil is stored, and a reservation is
        // added unless the order number does not sort after "0" or the coil is listed twice.
        t_.OrderRolls->DeleteRecords(Matching(t_.OrderRolls, kOrderNr + QLatin1Char('=') + QuoteStr(p.OrderNr)));
        for (const TParsed::Roll &r : p.OrderRolls) {
            storeRoll(r);
            if (!SortsAfterZero(p.OrderNr) || t_.OrderRolls->FindKey(QStringLiteral("OrderNr;RollNr"), {p.OrderNr, r.Nr}))
                continue;
            TFieldsValues v;
            v.Add(kOrderNr, p.OrderNr);
            v.Add(QStringLiteral("RollNr"), r.Nr);
            v.Insert(*t_.OrderRolls); // a reservation that cannot be stored is left out
        }
    }
}

bool TOrderFiles::ReadOrderFile(const QString &file, bool ready)
{
    TParsed p;
    QString error;
    if (!Parse(file, &p, &error)) {
        // When the order number could not be read, the message names the file instead.
        const QString nr = p.OrderNr.isEmpty() ? QFileInfo(file).fileName() : p.OrderNr;
        OrderError(QStringLiteral("read"), nr, error);
        return false;
    }
    Apply(p, file);
    if (ready && !p.MachineNr.isEmpty()) {
        // A ready order with a machine is removed together with its lines right after being
        // applied; the customer, coils, materials and reservations it brought stay.
        t_.Orders->DeleteRecords(Matching(t_.Orders, kOrderNr + QLatin1Char('=') + QuoteStr(p.OrderNr)));
        t_.Lines->DeleteRecords(Matching(t_.Lines, kOrderNr + QLatin1Char('=') + QuoteStr(p.OrderNr)));
    }
    lastOrder_ = p.OrderNr;

    // The tables are saved before the file says it was read.
    bool saved = true;
    for (TMemTable *t : {t_.Orders, t_.Lines, t_.Customers, t_.Materials, t_.Rolls, t_.OrderRolls})
        if (TMemTable *master = t->CloneSource())
            saved = SaveTableFile(*master) && saved;
    // When a save fails the file keeps its name, so it is read again next time; the call still
    // reports true.
    if (!saved) {
        Fault(QStringLiteral("%1 keeps its name: the tables could not be saved").arg(file));
        return true;
    }
    Trace(QStringLiteral("rename"));
    const QFileInfo info(file);
    // A ready file is renamed to ".bak", any other to ".$$$".
    const QString target = info.dir().filePath(info.completeBaseName() + (ready ? QStringLiteral(".bak") : QStringLiteral(".$$$")));
    if (QFileInfo::exists(target)) {
        Trace(QStringLiteral("delete"));
        // An existing target is removed first, because QFile::rename does not overwrite.
        QFile::remove(target);
    }
    QFile f(file);
    if (!f.rename(target))
        Fault(QStringLiteral("%1 could not be renamed to %2: %3").arg(file, target, f.errorString()));
    return true;
}

// ---- Writing

QString TOrderFiles::WriteOrderFile(const QString &orderNr, const QString &folderText, const QString &extension)
{
    // Numbers that do not sort after "0" are skipped without an error.
    if (!SortsAfterZero(orderNr))
        return {};
    auto fail = [&](const QString &error) {
        OrderError(QStringLiteral("write"), orderNr, error);
        // After the user aborted, callers get kReadAbort instead of empty text.
        return aborted_ ? kReadAbort : QString();
    };
    if (!SafeOrderNr(orderNr))
        return fail(QStringLiteral("the order number cannot name a file"));
    QString folder = folderText;
    // Empty text, or a few spaces, sorts before seven spaces and takes the default folder.
    if (QString::compare(folder, QString(7, QLatin1Char(' '))) < 0)
        folder = defaultFolder_;
    if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // Too short a folder writes nothing and reports nothing: "C:\" loses its separator, leaves
    // "C:" of two characters, and returns empty.
    if (QString::compare(folder, QString(5, QLatin1Char(' '))) < 0 || folder.size() < 3)
        return {};
    folder = ResolveOrderFolder(folder);
    if (!QFileInfo(folder).isDir())
        return fail(QStringLiteral("the folder %1 does not exist").arg(folder));

    const TRecordPtr order = t_.Orders->FindKey(kOrderNr, {orderNr});
    if (!order)
        return fail(QStringLiteral("no such order"));
    const TMemTable &o = *t_.Orders;
    auto ov = [&](const char *field) { return ValueOf(o, order, QLatin1String(field)); };

    TIniFile ini;
    auto put = [&](const QString &section, const QString &key, QString value) {
        // Line breaks become spaces and NUL characters are dropped, so each value stays on one ini
        // line.
        value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        value.remove(QChar(0));
        ini.WriteString(section, key, value);
    };
    const QString material = ov("Material");
    const std::vector<TRecordPtr> mats = material.isEmpty() ? std::vector<TRecordPtr>()
                                          : std::vector<TRecordPtr>{t_.Materials->FindKey(QStringLiteral("Nr"), {material})};
    const TRecordPtr mat = mats.empty() ? nullptr : mats.front();
    put(kOrderNr, QStringLiteral("DTime"), ov("DTime"));
    put(kOrderNr, kOrderNr, orderNr);
    put(kOrderNr, QStringLiteral("MachineNr"), ov("MachineNr"));
    put(kOrderNr, QStringLiteral("CustomerNr"), ov("CustomerNr"));
    put(kOrderNr, QStringLiteral("ColorCode"), ov("Color"));
    // The material is written as name and thickness from the materials table, the form Parse reads
    // back through FindOrAddMaterial.
    put(kOrderNr, QStringLiteral("Material"), ValueOf(*t_.Materials, mat, QStringLiteral("Material")));
    put(kOrderNr, QStringLiteral("Thickness"), ValueOf(*t_.Materials, mat, QStringLiteral("Thickness")));
    put(kOrderNr, QStringLiteral("RollNr"), ov("RollNr"));
    put(kOrderNr, QStringLiteral("OrderDate"), DateOf(o, order, QStringLiteral("OrderDate")));
    put(kOrderNr, QStringLiteral("DeliveryDate"), DateOf(o, order, QStringLiteral("DeliveryDate")));
    put(kOrderNr, QStringLiteral("ToCoG"), ov("ToCoG"));
    put(kOrderNr, QStringLiteral("SortOrder"), ov("SortOrder"));
    put(kOrderNr, QStringLiteral("Total_m"), ov("Total_m"));
    put(kOrderNr, QStringLiteral("UserNic"), ov("UserNic"));
    put(kOrderNr, QStringLiteral("PerformRearCut"), ov("RearCut"));
    put(kOrderNr, QStringLiteral("Prod"), ov("Prod"));
    put(kOrderNr, QStringLiteral("Instruction"), ov("Instruction"));
    const QString customerNr = ov("CustomerNr");
    const TRecordPtr cust = customerNr.isEmpty() ? nullptr : t_.Customers->FindKey(QStringLiteral("CustomerNr"), {customerNr});
    // The customer section is written only for a customer with a name, matching what Parse needs
    // to store one.
    if (cust && !ValueOf(*t_.Customers, cust, QStringLiteral("Name")).isEmpty())
        for (const char *key : {"Name", "Street", "Zip", "City", "Phone1", "Phone2"})
            put(kCustomer, QLatin1String(key), ValueOf(*t_.Customers, cust, QLatin1String(key)));

    // The lines, in table order. A nick name holding "#" or "|" would end the value early.
    const TMemTable &l = *t_.Lines;
    const int fNr = l.FieldIndex(QStringLiteral("Nr")), fLen = l.FieldIndex(QStringLiteral("Len")),
              fQty = l.FieldIndex(QStringLiteral("Qty")), fDone = l.FieldIndex(QStringLiteral("Done")),
              fNick = l.FieldIndex(QStringLiteral("UserNic")), fTime = l.FieldIndex(QStringLiteral("DTime"));
    const QString section = QStringLiteral("OrderLn");
    // The section is written even for an order without lines; such a section reads back empty and
    // leaves stored lines alone.
    ini.AddSection(section);
    for (const TRecordPtr &r : Matching(t_.Lines, kOrderNr + QLatin1Char('=') + QuoteStr(orderNr))) {
        const QString nr = ValueToText(r->Values.value(fNr));
        // The value mirrors Parse: length 1200, quantity 5, done 3 and nick "op1" give
        // "1200;5/3/op1". The "/done/nick" part is added only when Done is set, and " # time" only
        // when DTime is set.
        QString value = ValueToText(r->Values.value(fLen)) + QLatin1Char(';') + ValueToText(r->Values.value(fQty));
        const QString done = ValueToText(r->Values.value(fDone));
        if (!done.isEmpty()) {
            QString nick = ValueToText(r->Values.value(fNick));
            // Parse splits values at "#" and "|", so both are replaced by "_" and the change is
            // logged.
            if (nick.contains(QLatin1Char('#')) || nick.contains(QLatin1Char('|'))) {
                const QString was = nick;
                nick.replace(QLatin1Char('#'), QLatin1Char('_')).replace(QLatin1Char('|'), QLatin1Char('_'));
                Fault(QStringLiteral("Order %1 Line%2: user nick name \"%3\" written as \"%4\"").arg(orderNr, nr, was, nick));
            }
            value += QLatin1Char('/') + done + QLatin1Char('/') + nick;
        }
        const QString time = ValueToText(r->Values.value(fTime));
        if (!time.isEmpty())
            value += QStringLiteral(" # ") + time;
        put(section, QStringLiteral("Line") + nr, value);
    }

    // Written whole under a temporary name, then renamed into place.
    const QString base = QDir(folder).filePath(PaddedOrderNr(orderNr));
    const QString target = base + extension;
    QString err;
    if (!WriteFileAtomic(target, ini.Text().toUtf8(), &err))
        return fail(err);
    // A leftover ".$$$" of the same order, the name a read file gets, is removed.
    if (QFileInfo::exists(base + QStringLiteral(".$$$")))
        QFile::remove(base + QStringLiteral(".$$$"));
    lastOrder_ = orderNr;
    // Exported only now that the file is in place.
    TMemTable edit;
    edit.CloneCursor(t_.Orders, true);
    // Prod is set to 1 through a separate clone; if that fails, it is logged and the written file
    // is still returned.
    if (!edit.EditRecord(order) || !edit.SetValue(QStringLiteral("Prod"), 1) || !edit.Post())
        Fault(QStringLiteral("Order %1 written but not marked exported: %2").arg(orderNr, edit.LastError()));
    return target;
}

// ---- Runs

QString MachineFolder(const QString &machine)
{
    struct TCached
    {
        TMemTable *Table = nullptr;
        quint64 Version = 0;
        QString Machine, Dir;
        bool Valid = false;
    };
    static TCached cache;
    TMemTable *machines = MasterTable(QStringLiteral("QueryAllMachine"));
    const quint64 version = machines && machines->Data() ? machines->Data()->Version : 0;
    if (cache.Valid && cache.Table == machines && cache.Version == version && cache.Machine == machine)
        return cache.Dir;
    TRecordPtr rec = machines ? machines->FindKey(QStringLiteral("MachineNr"), {machine}) : nullptr;
    // A machine number with no record falls back to the record whose MachineNr is empty.
    if (!rec && machines)
        rec = machines->FindKey(QStringLiteral("MachineNr"), {QString()});
    if (!rec) {
        MessageDlg(QStringLiteral("Problems reading machine ") + machine + QStringLiteral(". ") +
                       QStringLiteral("No machine has that number and none is without one."),
                   TPromptIcon::Error, {mrOk});
        // Nothing is cached on failure, so the next call asks again.
        return {};
    }
    cache = {machines, version, machine, ValueOf(*machines, rec, QStringLiteral("dir")), true};
    return cache.Dir;
}

int OrderHasOpenLines(TMemTable &lines, const QString &orderNr)
{
    // -1 means "no answer": an empty number, "0", or an order with no lines.
    if (orderNr.isEmpty() || orderNr == QLatin1String("0"))
        return -1;
    const std::vector<TRecordPtr> recs = Matching(&lines, kOrderNr + QLatin1Char('=') + QuoteStr(orderNr));
    if (recs.empty())
        return -1;
    auto whole = [&](const TRecordPtr &r, const QString &field) {
        bool ok = false;
        // A Qty or Done that does not read as a whole number counts as 0.
        const int v = ValueOf(lines, r, field).toInt(&ok);
        return ok ? v : 0;
    };
    for (const TRecordPtr &r : recs)
        if (whole(r, QStringLiteral("Qty")) - whole(r, QStringLiteral("Done")) > 0)
            return 1;
    return 0;
}

namespace {

QString ReadOne(const QString &file, bool *aborted, bool ask)
{
    Trace(QStringLiteral("Start read ") + file);
    // Each file gets its own table set, so its masters are saved again when this returns.
    TOrderTableSet set;
    TOrderFiles files(set.Tables());
    files.SetAskOnError(ask);
    // Always read as not ready, so the file is renamed to ".$$$" and the order stays in the
    // tables.
    const bool ok = files.ReadOrderFile(file, false);
    if (aborted)
        *aborted = files.Aborted();
    Trace(QStringLiteral("File read"));
    return ok ? files.LastOrder() : QString();
}

QStringList FilesOf(const QString &folder, const QString &mask)
{
    // Files only, sorted by name.
    return QDir(folder).entryList({mask}, QDir::Files, QDir::Name);
}

} // namespace

QString ReadOneFile(const QString &file, bool ask)
{
    return ReadOne(file, nullptr, ask);
}

void ImportFolder(const QString &folderText, const QString &mask, const QString &except, bool ask)
{
    const QString folder = ResolveOrderFolder(folderText);
    QStringList files = FilesOf(folder, mask);
    if (!except.isEmpty())
        files.removeAll(except);
    auto progress = MakeOrderProgress(QStringLiteral("Importing files!"), files.size());
    for (int i = 0; i < files.size(); ++i) {
        bool aborted = false;
        ReadOne(QDir(folder).filePath(files[i]), &aborted, ask);
        // The run stops after the user aborts on an error or cancels the progress.
        if (aborted || (progress && !progress->Step(i + 1)))
            break;
    }
}

QString WriteOrderByNumber(const QString &orderNr, const QString &folder, const QString &extension)
{
    TOrderTableSet set;
    TOrderFiles files(set.Tables());
    return files.WriteOrderFile(orderNr, folder, extension);
}

void ExportOrders(const QString &extension, const QString &machine, const QString &orderNr)
{
    TOrderTableSet set;
    TOrderFiles files(set.Tables());
    QString filter;
    // With a number, that order is written whatever its Prod. Without one, each order whose Prod
    // is not 1 is written, limited to `machine` when it is given.
    if (!orderNr.isEmpty())
        filter = QStringLiteral("OrderNr=") + QuoteStr(orderNr);
    else {
        filter = QStringLiteral("((prod=0) or (prod<>%1))").arg(1);
        if (!machine.isEmpty())
            filter += QStringLiteral(" and MachineNr=") + QuoteStr(machine);
    }
    // The numbers first: writing an order takes it out of the filter.
    const std::vector<TRecordPtr> recs = Matching(set.Tables().Orders, filter);
    std::unique_ptr<TOrderProgress> progress;
    if (orderNr.isEmpty())
        progress = MakeOrderProgress(QStringLiteral("Exporting orders!"), int(recs.size()));
    int done = 0;
    for (const TRecordPtr &r : recs) {
        const QString nr = ValueOf(*set.Tables().Orders, r, kOrderNr);
        // Each order is written into the folder of its own machine; an abort stops the whole run.
        if (SortsAfterZero(nr)) {
            const QString dir = MachineFolder(ValueOf(*set.Tables().Orders, r, QStringLiteral("MachineNr")));
            if (files.WriteOrderFile(nr, dir, extension) == kReadAbort)
                break;
        }
        // Skipped orders count as progress steps too.
        if (progress && !progress->Step(++done))
            break;
    }
}

void CheckOrderStates(const QString &folderText)
{
    const QString folder = ResolveOrderFolder(folderText);
    TMemTable orders;
    orders.CloneCursor(MasterTable(QStringLiteral("QueryAllOrderNr")), true);
    // Files are named by the padded number: find orders by it, and by the number itself.
    QHash<QString, TRecordPtr> byName;
    const int fOrder = orders.FieldIndex(kOrderNr);
    if (orders.Data())
        for (const TRecordPtr &r : orders.Data()->Records) {
            const QString nr = ValueToText(r->Values.value(fOrder));
            // When two numbers pad to the same name, as "123" and "000123" do, the one already in
            // padded form wins; otherwise the first one seen is kept.
            if (!byName.contains(PaddedOrderNr(nr)) || PaddedOrderNr(nr) == nr)
                byName.insert(PaddedOrderNr(nr), r);
        }
    // The index of the mask plus one becomes Prod: ".ord" gives 1, ".$$$" gives 2 and ".rdy" gives
    // 3. Masks are handled in this order, so when several files exist for one order the later
    // state wins.
    const QStringList masks = {QStringLiteral("*.ord"), QStringLiteral("*.$$$"), QStringLiteral("*.rdy")};
    QList<QStringList> lists;
    int total = 0;
    for (const QString &m : masks) {
        lists << FilesOf(folder, m);
        total += lists.last().size();
    }
    auto progress = MakeOrderProgress(QStringLiteral("Checking order states!"), total);
    int done = 0;
    for (int k = 0; k < masks.size(); ++k)
        for (const QString &name : lists[k]) {
            // The base is the name up to the last dot, so "000123.rdy" looks up "000123".
            const QString base = name.left(name.lastIndexOf(QLatin1Char('.')));
            const TRecordPtr r = byName.value(base);
            if (r && orders.EditRecord(r)) {
                orders.SetValue(QStringLiteral("Prod"), k + 1);
                if (!orders.Post())
                    Fault(QStringLiteral("Order state of %1: %2").arg(name, orders.LastError()));
            }
            if (progress && !progress->Step(++done))
                goto stop;
        }
stop:
    if (TMemTable *master = orders.CloneSource())
        SaveTableFile(*master);
}
