/*
 * Builds the parameter list of one set from a type file and a value file, and runs operations over
 * the whole list. Load first tries a CSV cache beside the type file, accepted only when its header
 * matches the type file and every row parses. Otherwise it parses the type file, expanding each
 * named group over its range of numbers, and writes a new cache. Either way each parameter takes
 * its value from the value file's section through TakeValue. Problems gather as warnings instead
 * of failing the load, and index_ maps each unique name to its position.
 */
#include "params/paramlist.h"

#include <QDateTime>
#include <QFileInfo>

#include "dialogs/numtext.h"
#include "params/params.h"
#include "params/typetext.h"
#include "platform/filenames.h"
#include "platform/textfile.h"
#include "settings/inifile.h"

namespace {

const QString kCacheMark = QStringLiteral("KTR2");
constexpr int kMaxGroups = 10000;
// Range numbers tried by all groups of one type file together: far more than any device has
// parameters, and few enough that a type file of ranges like "-99999" still loads at once.
constexpr int kMaxTypeFileNumbers = 100000;
// The fields of each cache row after the header: name, short name, type text, explanation,
// decimals, factory, multiplier and index.
constexpr int kCacheFields = 8;

// Shortest text that reads back as exactly the same double.
QString ExactNumber(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

QString CsvField(const QString &field)
{
    // A field containing a comma, space, quote or tab is wrapped in quotes with each inner quote
    // doubled; any other field is written as it is.
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char(' ')) && !field.contains(QLatin1Char('"'))
        && !field.contains(QLatin1Char('\t')))
        return field;
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvLine(const QStringList &fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString &f : fields)
        out << CsvField(f);
    return out.join(QLatin1Char(','));
}

// False for a line whose quotes do not close.
bool SplitCsv(const QString &line, QStringList *fields)
{
    fields->clear();
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote is one literal quote, while a single quote ends
                // the quoting and any text after it joins the same field.
                if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            // A quote outside quoting starts quoting even in the middle of a field.
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields->append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field is appended even when empty, so an empty line gives one empty field and a
    // trailing comma gives an empty last field.
    fields->append(field);
    return !quoted;
}

bool ReadInt(const QString &text, int *n)
{
    bool ok = false;
    *n = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

TParamList::TParamList(TParams *owner) : owner_(owner) {}

TParamList::~TParamList() = default;

void TParamList::Clear()
{
    values_.clear();
    index_.clear();
}

std::unique_ptr<TParamValue> TParamList::CreateValue(const QString &name)
{
    (void)name;
    // The owning set makes the value, so a set can supply its own kind of TParamValue; without an
    // owner a plain one is made. The name is not used.
    if (owner_)
        return owner_->CreateValue();
    return std::make_unique<TParamValue>();
}

QString TParamList::TypeFilePath() const { return ParamFilePath(typeFile_); }

QString TParamList::CacheFilePath() const
{
    const QString type = TypeFilePath();
    if (type.isEmpty())
        return QString();
    const QFileInfo fi(type);
    // The cache takes the type file's folder and base name with extension .ktr, resolved without
    // regard to case.
    return ResolvePathNoCase(fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".ktr"));
}

bool TParamList::Add(std::unique_ptr<TParamValue> value)
{
    if (!value || value->Name().isEmpty())
        return false;
    // A duplicate name is refused with a warning, so the first definition wins and index_ stays
    // one to one with values_.
    if (index_.contains(value->Name())) {
        warnings_ << QStringLiteral("%1: parameter %2 is given twice; the first one is kept").arg(typeFile_, value->Name());
        return false;
    }
    // The index is stored before the push, so it equals the new element's position.
    index_.insert(value->Name(), int(values_.size()));
    values_.push_back(std::move(value));
    return true;
}

void TParamList::TakeValue(TParamValue &p, const TIniFile &values)
{
    p.SetIni(valueFile_);
    p.SetSec(section_);
    // A value that lives only in the device starts at 0, whichever way the set was loaded.
    if (p.NoSave()) {
        p.SetValue(0);
        return;
    }
    const QString text = values.ReadString(section_, p.Name());
    // A blank value takes the factory value silently; unreadable text is warned about, with the
    // factory passed as IniToFloat's fallback.
    if (text.trimmed().isEmpty()) {
        p.SetValue(p.Factory());
        return;
    }
    bool ok = false;
    const double v = IniToFloat(text, p.Factory(), &ok);
    p.SetValue(v);
    if (!ok)
        warnings_ << QStringLiteral("%1 [%2] %3=%4 is no number; the factory value %5 is used")
                         .arg(valueFile_, section_, p.Name(), text, p.StoredText(p.Factory()));
}

bool TParamList::Load(const QString &typeFile, const QString &valueFile, QString &message, const QString &section)
{
    // Clearing first means a failed load leaves an empty list, not the previous set.
    Clear();
    typeFile_ = typeFile;
    valueFile_ = valueFile;
    section_ = section;
    model_ = QStringLiteral("Params");
    warnings_.clear();
    fromCache_ = false;
    message.clear();

    TIniFile values;
    QString error;
    const QString valuePath = ParamFilePath(valueFile);
    // An unreadable value file is only a warning; the load goes on.
    if (!valuePath.isEmpty() && !values.LoadFromFile(valuePath, &error))
        warnings_ << QStringLiteral("Can't read value file %1: %2; factory values are used").arg(valueFile, error);

    if (LoadFromCache(values)) {
        fromCache_ = true;
    } else {
        // A cache rejected part way may already have added parameters, so the list is cleared
        // again before the type file is parsed.
        Clear();
        model_ = QStringLiteral("Params");
        const QString typePath = TypeFilePath();
        if (typePath.isEmpty() || !FileExistsNoCase(typePath)) {
            message = QStringLiteral("No type file %1").arg(typeFile);
            return false;
        }
        TIniFile type;
        if (!type.LoadFromFile(typePath, &error)) {
            message = QStringLiteral("Can't read type file %1: %2").arg(typeFile, error);
            return false;
        }
        for (const QString &w : type.Warnings())
            warnings_ << w;
        ParseTypeFile(type, values);
        // A cache that cannot be written is only a warning; the parsed list is still used.
        if (!WriteCache(&error))
            warnings_ << QStringLiteral("Can't write cache file %1: %2").arg(CacheFilePath(), error);
    }
    // Warnings still count as success: the message is the first warning, and with three warnings
    // it ends with (and 2 more).
    if (!warnings_.isEmpty())
        message = warnings_.size() == 1 ? warnings_.first()
                                        : QStringLiteral("%1 (and %2 more)").arg(warnings_.first()).arg(warnings_.size() - 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Type file

bool TParamList::ParseTypeFile(const TIniFile &type, const TIniFile &values)
{
    const QString model = type.ReadString(QStringLiteral("Params"), QStringLiteral("Model")).trimmed();
    model_ = model.isEmpty() ? QStringLiteral("Params") : model;
    const QString params = QStringLiteral("Params");
    // A name of a range gives a parameter only where its section has a type text: asking a
    // set first is much cheaper than asking the file for every number of a wide range.
    typedSections_.clear();
    for (const QString &section : type.Sections())
        if (!type.ReadString(section, QStringLiteral("t")).trimmed().isEmpty())
            typedSections_.insert(section.trimmed().toCaseFolded());
    // One number budget is shared by all groups of this file and used up in file order.
    numbersLeft_ = kMaxTypeFileNumbers;
    // Groups come in two forms, read one after the other: keys name0, Range0, fill0, len0 and
    // base0 in [Params], then sections name0, name1 and on with the same keys inside. Each run
    // stops at the first missing name, so a gap ends it.
    for (int n = 0; n <= kMaxGroups; ++n) {
        const QString num = QString::number(n);
        const QString prefix = type.ReadString(params, QStringLiteral("name") + num);
        if (prefix.isEmpty())
            break;
        ExpandGroup(type, values, prefix, type.ReadString(params, QStringLiteral("Range") + num),
                    type.ReadString(params, QStringLiteral("fill") + num), type.ReadString(params, QStringLiteral("len") + num),
                    type.ReadString(params, QStringLiteral("base") + num));
    }
    for (int n = 0; n <= kMaxGroups; ++n) {
        const QString section = QStringLiteral("name") + QString::number(n);
        const QString prefix = type.ReadString(section, QStringLiteral("name"));
        if (prefix.isEmpty())
            break;
        ExpandGroup(type, values, prefix, type.ReadString(section, QStringLiteral("Range")),
                    type.ReadString(section, QStringLiteral("fill")), type.ReadString(section, QStringLiteral("len")),
                    type.ReadString(section, QStringLiteral("base")));
    }
    return true;
}

void TParamList::ExpandGroup(const TIniFile &type, const TIniFile &values, const QString &prefix, const QString &range,
                             const QString &fill, const QString &lenText, const QString &baseText)
{
    // A blank range skips the group, while a range that yields no numbers gives one parameter
    // named by the prefix alone.
    if (range.trimmed().isEmpty())
        return;
    int len = 50, base = 0;
    if (!lenText.trimmed().isEmpty() && !ReadInt(lenText, &len))
        warnings_ << QStringLiteral("%1: group %2 has a length that is no number: %3").arg(typeFile_, prefix, lenText);
    if (!baseText.trimmed().isEmpty() && !ReadInt(baseText, &base))
        warnings_ << QStringLiteral("%1: group %2 has a base that is no number: %3").arg(typeFile_, prefix, baseText);
    if (numbersLeft_ <= 0) {
        warnings_ << QStringLiteral("%1: group %2 left out: the ranges name more than %3 numbers")
                         .arg(typeFile_, prefix).arg(kMaxTypeFileNumbers);
        return;
    }
    // One more number than the budget is requested so an overflow can be seen; when more come back
    // than remain, the list is cut to the budget and a warning is given.
    QList<int> numbers = RangeNumbers(range, numbersLeft_ + 1);
    if (numbers.size() > numbersLeft_) {
        numbers.resize(numbersLeft_);
        warnings_ << QStringLiteral("%1: group %2 cut: the ranges name more than %3 numbers")
                         .arg(typeFile_, prefix).arg(kMaxTypeFileNumbers);
    }
    numbersLeft_ -= int(numbers.size());
    const bool single = numbers.isEmpty();
    if (single)
        numbers.append(0);

    for (int q : numbers) {
        // The name is the prefix plus the last len characters of fill followed by the number:
        // prefix P, fill 000, len 3 and number 7 give 0007 cut to 007, so P007. A negative len
        // gives the bare prefix.
        const QString name = prefix + (single ? QString() : (fill + QString::number(q)).right(std::max(0, len)));
        // Names are first checked against typedSections_, trimmed and case-folded, so most numbers
        // of a wide range cost no file lookup; the type text is then read by exact name.
        if (!typedSections_.contains(name.trimmed().toCaseFolded()))
            continue;
        const QString typeText = type.ReadString(name, QStringLiteral("t"));
        if (typeText.trimmed().isEmpty())
            continue;
        std::unique_ptr<TParamValue> p = CreateValue(name);
        p->SetName(name);
        p->SetCName(type.ReadString(name, QStringLiteral("cn")));
        p->SetExpl(type.ReadString(name, QStringLiteral("n")));
        p->SetTypeText(typeText);

        auto number = [&](const char *key, double def) {
            const QString text = type.ReadString(name, QLatin1String(key));
            if (text.trimmed().isEmpty())
                return def;
            bool ok = false;
            const double v = IniToFloat(text, def, &ok);
            if (!ok)
                warnings_ << QStringLiteral("%1 [%2] %3=%4 is no number").arg(typeFile_, name, QLatin1String(key), text);
            return v;
        };
        auto whole = [&](const char *key, int def) {
            const QString text = type.ReadString(name, QLatin1String(key));
            int v = def;
            if (!text.trimmed().isEmpty() && !ReadInt(text, &v)) {
                warnings_ << QStringLiteral("%1 [%2] %3=%4 is no whole number").arg(typeFile_, name, QLatin1String(key), text);
                v = def;
            }
            return v;
        };
        p->SetFactory(number("f", 0));
        p->SetMult(number("m", 1));
        // The index defaults to base plus the group number, or 0 when that is below 1; an i key
        // overrides it.
        const int defaultInd = base + q;
        p->SetInd(whole("i", defaultInd < 1 ? 0 : defaultInd));
        // Decimals default to those implied by the multiplier, so the multiplier must be set
        // before des is read.
        const int des = whole("des", TParamValue::DesOfMult(p->Mult()));
        p->SetDes(des);
        if (des > TParamValue::kMaxDes)
            warnings_ << QStringLiteral("%1 [%2] des=%3: at most %4 decimals are kept")
                             .arg(typeFile_, name).arg(des).arg(TParamValue::kMaxDes);
        // The value is taken only after factory and decimals are set, since the fallback and the
        // warning text use them.
        TakeValue(*p, values);
        Add(std::move(p));
    }
}

// ---------------------------------------------------------------------------------------------
// Cache

bool TParamList::WriteCache(QString *error) const
{
    const QString cache = CacheFilePath();
    // Without a type file path there is nowhere to cache, which counts as success.
    if (cache.isEmpty())
        return true;
    const QFileInfo type(TypeFilePath());
    QStringList lines;
    lines.reserve(Count() + 1);
    // The header holds the mark, the type file's size, its modification time in milliseconds, the
    // row count and the model; LoadFromCache checks all but the model.
    lines << CsvLine({kCacheMark, QString::number(type.size()),
                      QString::number(type.lastModified().toMSecsSinceEpoch()), QString::number(Count()), model_});
    for (const auto &p : values_)
        lines << CsvLine({p->Name(), p->CName(), p->TypeText(), p->Expl(), QString::number(p->Des()),
                          ExactNumber(p->Factory()), ExactNumber(p->Mult()), QString::number(p->Ind())});
    return WriteFileAtomic(cache, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), error);
}

bool TParamList::LoadFromCache(const TIniFile &values)
{
    const QString cache = CacheFilePath();
    if (cache.isEmpty() || !FileExistsNoCase(cache))
        return false;
    QString text;
    if (!ReadTextFile(cache, &text))
        return false;
    QStringList lines = text.split(QLatin1Char('\n'));
    // Carriage returns are stripped and trailing blank lines dropped, so the row count matches
    // whatever line endings the file has.
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return false;

    // The cache stands for the type file it was made from, and for no other.
    QStringList header;
    if (!SplitCsv(lines.first(), &header) || header.size() != 5 || header[0] != kCacheMark)
        return false;
    const QString typePath = TypeFilePath();
    // When the type file is missing, size and time are not checked, so the set loads from the
    // cache alone.
    if (FileExistsNoCase(typePath)) {
        const QFileInfo type(typePath);
        if (header[1] != QString::number(type.size())
            || header[2] != QString::number(type.lastModified().toMSecsSinceEpoch()))
            return false;
    }
    int count = 0;
    // The row count must match exactly, catching a cache cut short or with rows added.
    if (!ReadInt(header[3], &count) || count != lines.size() - 1)
        return false;

    QStringList f;
    for (int i = 1; i < lines.size(); ++i) {
        // Any bad row rejects the whole cache; Load then clears the rows already added and parses
        // the type file.
        if (!SplitCsv(lines[i], &f) || f.size() != kCacheFields || f[0].isEmpty())
            return false;
        int des = 0, ind = 0;
        bool okFactory = false, okMult = false;
        const double factory = IniToFloat(f[5], 0, &okFactory);
        const double mult = IniToFloat(f[6], 1, &okMult);
        if (!ReadInt(f[4], &des) || !ReadInt(f[7], &ind) || !okFactory || !okMult || f[2].trimmed().isEmpty())
            return false;
        std::unique_ptr<TParamValue> p = CreateValue(f[0]);
        p->SetName(f[0]);
        p->SetCName(f[1]);
        p->SetTypeText(f[2]);
        p->SetExpl(f[3]);
        p->SetDes(des);
        p->SetFactory(factory);
        p->SetMult(mult);
        p->SetInd(ind);
        TakeValue(*p, values);
        // A duplicate name also rejects the cache.
        if (!Add(std::move(p)))
            return false;
    }
    model_ = header[4];
    return true;
}

// ---------------------------------------------------------------------------------------------
// Access and operations

TParamValue *TParamList::Param(int index) const
{
    // An index out of range, including -1 from IndexOf for an unknown name, gives null, which the
    // accessors below turn into empty text, 0 or false.
    return index >= 0 && index < Count() ? values_[size_t(index)].get() : nullptr;
}

int TParamList::IndexOf(const QString &name) const { return index_.value(name, -1); }

TParamValue *TParamList::ParamByName(const QString &name) const { return Param(IndexOf(name)); }

QString TParamList::Name(int index) const
{
    const TParamValue *p = Param(index);
    return p ? p->Name() : QString();
}

double TParamList::Value(int index) const
{
    const TParamValue *p = Param(index);
    return p ? p->Value() : 0.0;
}

double TParamList::ValueByName(const QString &name) const { return Value(IndexOf(name)); }

QString TParamList::ValueText(int index) const
{
    const TParamValue *p = Param(index);
    return p ? p->AsString() : QString();
}

bool TParamList::IsFactory(int index) const
{
    const TParamValue *p = Param(index);
    return p && p->IsFactoryValue();
}

void TParamList::WriteValue(int index, double x, QString &message)
{
    if (TParamValue *p = Param(index))
        p->WriteValue(message, x);
}

void TParamList::WriteBit(int index, int bit, bool on, QString &message)
{
    if (TParamValue *p = Param(index))
        p->WriteBit(message, bit, on, true);
}

void TParamList::SetBit(int index, int bit, bool on)
{
    if (TParamValue *p = Param(index))
        p->SetBit(bit, on);
}

bool TParamList::TestBit(int index, int bit) const
{
    const TParamValue *p = Param(index);
    return p && p->TestBit(bit);
}

QString TParamList::Read(int index)
{
    QString message;
    if (TParamValue *p = Param(index))
        p->Read(message);
    return message;
}

void TParamList::ReadAll(QString &message)
{
    // Only the last non-empty message of all reads is kept; none at all means success.
    QString last;
    for (const auto &p : values_) {
        QString m;
        p->Read(m);
        if (!m.isEmpty())
            last = m;
    }
    message = last.isEmpty() ? QStringLiteral("Read ok") : last;
}

bool TParamList::SaveAll(QString &message)
{
    QString last;
    bool ok = true;
    {
        // The batch is scoped so it is finished and gone before AfterSaveAll runs; a failed Finish
        // replaces the message and fails the save.
        TValueFileBatch batch;
        for (const auto &p : values_) {
            QString m;
            if (!p->SaveToIni(m))
                ok = false;
            if (!m.isEmpty())
                last = m;
        }
        QString m;
        if (!batch.Finish(m)) {
            ok = false;
            last = m;
        }
    }
    message = last;
    if (owner_)
        owner_->AfterSaveAll();
    return ok;
}

void TParamList::WriteAllValues(QString &message)
{
    QString last;
    TValueFileBatch batch;
    for (const auto &p : values_) {
        QString m;
        // Each parameter's current value is written back within one batch; a failed Finish
        // supplies the message, while a failed write shows only through its own message.
        p->WriteValue(m, p->Value());
        if (!m.isEmpty())
            last = m;
    }
    QString m;
    if (!batch.Finish(m))
        last = m;
    message = last;
}
