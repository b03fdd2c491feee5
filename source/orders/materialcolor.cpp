/*
 * Looks material numbers and colour codes up in the master tables, and finds or adds material
 * records for imported orders. A single process-wide lookup keeps the last material number asked,
 * together with the table data and version it came from, so a repeated question skips the search.
 * TMaterialColor refreshes its name and thickness through it whenever its material is set, and
 * TMatLabel paints using ColorOf and Caption.
 */
#include "orders/materialcolor.h"

#include "errors/errorlog.h"
#include "orders/mastertables.h"
#include "orders/tablefiles.h"
#include "tables/memtable.h"
#include "tables/queryops.h"

#include <QLocale>

namespace {

// The number → name and thickness lookup of the whole program, with the version of the
// material data it was made from.
struct TLookup
{
    TMaterialCache Entry; // Valid: the material exists
    bool Made = false;
    // Together, Data and Version identify the table contents the entry came from; another data
    // object or version makes the next call search again.
    const TTableData *Data = nullptr;
    quint64 Version = 0;
};
TLookup &Lookup()
{
    static TLookup lookup;
    return lookup;
}

// The first record of `table` whose `field` reads as `text` (without case when asked).
const TRecord *FindRecord(const TMemTable *table, const QString &field, const QString &text, bool noCase)
{
    // A missing or inactive table, or a missing field, gives no record. Otherwise the search is
    // linear and returns the first match.
    if (!table || !table->Active())
        return nullptr;
    const auto data = table->Data();
    const int f = FindFieldDef(data->Fields, field);
    if (f < 0)
        return nullptr;
    for (const TRecordPtr &r : data->Records)
        if (ValueToText(r->Values.value(f)).compare(text, noCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
            return r.get();
    return nullptr;
}

QString FieldText(const TMemTable *table, const TRecord *r, const char *field)
{
    const int f = FindFieldDef(table->Data()->Fields, QLatin1String(field));
    return f < 0 ? QString() : ValueToText(r->Values.value(f));
}

int FieldWidth(TMemTable &table, const char *field, int fallback)
{
    const int f = table.FieldIndex(QLatin1String(field));
    // The field's declared size is used, or the fallback when the field is missing or its size is
    // not positive.
    const int size = f < 0 ? 0 : table.FieldDef(f).Size;
    return size > 0 ? size : fallback;
}

} // namespace

bool ColorOf(const QString &code, TColor *background, TColor *text)
{
    const TMemTable *colors = MasterTable(QStringLiteral("QueryAllColor"));
    // An empty code never searches; the code is upper-cased and still compared without regard to
    // case.
    const TRecord *r = code.isEmpty() ? nullptr : FindRecord(colors, QStringLiteral("Code"), code.toUpper(), true);
    if (background)
        *background = r ? FieldText(colors, r, "Back").toInt() : clWhite;
    if (text)
        *text = r ? FieldText(colors, r, "Text").toInt() : clBlack;
    return r != nullptr;
}

bool MaterialNameAndThickness(const QString &nr, QString *name, QString *thickness)
{
    TLookup &l = Lookup();
    const TMemTable *materials = MasterTable(QStringLiteral("QueryAllMaterial"));
    const TTableData *data = materials && materials->Active() ? materials->Data().get() : nullptr;
    // A hit and a miss are both remembered until another number is asked or the table changes.
    if (!l.Made || l.Entry.Nr != nr || l.Data != data || (data && l.Version != data->Version)) {
        // The reset runs first, so a miss after a hit reports empty name and thickness.
        l = TLookup();
        l.Made = true;
        l.Data = data;
        l.Version = data ? data->Version : 0;
        l.Entry.Nr = nr;
        if (const TRecord *r = nr.isEmpty() ? nullptr : FindRecord(materials, QStringLiteral("Nr"), nr, false)) {
            l.Entry.Name = FieldText(materials, r, "Material");
            l.Entry.Thickness = FieldText(materials, r, "Thickness");
            l.Entry.Valid = true;
        }
    }
    if (name)
        *name = l.Entry.Name;
    if (thickness)
        *thickness = l.Entry.Thickness;
    return l.Entry.Valid;
}

bool MaterialText(const QString &nr, QString *text)
{
    QString name, thickness;
    const bool found = MaterialNameAndThickness(nr, &name, &thickness);
    if (text)
        *text = found ? name + QLatin1Char(' ') + thickness : QString();
    return found;
}

void ForgetMaterialLookup() { Lookup() = TLookup(); }

QString ThicknessText(double thickness)
{
    // The shortest text that reads back as the same value, always with "." because QString::number
    // ignores the locale: 0.5 gives "0.5", 2.0 gives "2".
    return QString::number(thickness, 'g', QLocale::FloatingPointShortest);
}

QString NewMaterialNr(TMemTable &materials, const QString &name, const QString &thickness)
{
    // The number may not be longer than the Nr field's size; 10 is used when the table gives no
    // size.
    const int width = FieldWidth(materials, "Nr", 10);
    const QString plain = (name + QLatin1Char(' ') + thickness).trimmed();
    auto taken = [&](const QString &nr) { return FindRecord(&materials, QStringLiteral("Nr"), nr, true) != nullptr; };
    if (plain.size() <= width && !taken(plain))
        return plain;
    QString nr;
    // The first trial has no mark; later trials add "~n". Example: width 10, name "Aluminium",
    // thickness "0.5". The plain "Aluminium 0.5" has 13 letters. Trial n=1 tries "Alumin 0.5"
    // (room 10−4=6); if that is taken, n=2 tries "Alum~2 0.5" (room 4).
    for (int n = 1; n < 10000; ++n) {
        const QString mark = n == 1 ? QString() : QStringLiteral("~%1").arg(n);
        const QString tail = thickness.isEmpty() ? mark : mark + QLatin1Char(' ') + thickness;
        const int room = width - tail.size();
        if (room < 1) { // not even one letter of the name fits beside the thickness
            // Here the number is the name's first letter plus the mark, cut to the width. The
            // markless first trial is never accepted, so the first candidate is, for example,
            // "A~2".
            nr = (name.left(1) + mark).left(width);
            if (n > 1 && !taken(nr))
                break;
            continue;
        }
        nr = name.trimmed().left(room).trimmed() + tail;
        if (!taken(nr))
            break;
    }
    // Reached only when the plain number was not used, so every shortened or marked number is
    // logged with its reason.
    AddError(ReadOrderError(), QStringLiteral("Material \"%1\" %2: the number \"%3\" %4; it gets the number \"%5\"")
                                   .arg(name, thickness, plain,
                                        plain.size() > width ? QStringLiteral("is too long") : QStringLiteral("is taken"),
                                        nr));
    return nr;
}

QString FindOrAddMaterial(TMemTable &materials, const QString &fullName, const QString &thickness, TMaterialCache *cache,
                          QString *error)
{
    if (fullName.isEmpty() || thickness.isEmpty())
        return {};
    // A name longer than its field is stored cut, so it is looked for cut as well: otherwise
    // every import of it would add the material again.
    const QString name = fullName.left(FieldWidth(materials, "Material", 15));
    // A cache entry for the same cut name and thickness returns its number without filtering.
    if (cache && cache->Valid && cache->Name == name && cache->Thickness == thickness)
        return cache->Nr;
    TMemTable find;
    // The filter runs on a clone, so `materials` itself is not filtered; an insert through the
    // clone goes into the shared data.
    find.CloneCursor(&materials, true);
    QString err;
    QString nr;
    if (OpenAndFilter(find, QStringLiteral("Material=%1 and Thickness=%2").arg(QuoteStr(name), QuoteStr(thickness)), &err)) {
        nr = find.Text(QStringLiteral("Nr"));
    } else if (err.isEmpty()) {
        nr = NewMaterialNr(materials, name, thickness);
        TFieldsValues v;
        v.Add(QStringLiteral("Nr"), nr);
        v.Add(QStringLiteral("Material"), name);
        v.Add(QStringLiteral("Thickness"), thickness);
        if (!v.Insert(find, &err))
            nr.clear();
    }
    // An empty number here comes from a filter error, a failed insert or a match whose Nr is
    // empty; in each of these cases the cache is left unchanged.
    if (nr.isEmpty()) {
        if (error)
            *error = err;
        return {};
    }
    // The cache holds the cut name, so a later call with the same long name hits it.
    if (cache) {
        cache->Nr = nr;
        cache->Name = name;
        cache->Thickness = thickness;
        cache->Valid = true;
    }
    return nr;
}

// ---- TMaterialColor

void TMaterialColor::Assign(const TMaterialColor *other)
{
    // With no other value, Material and Color are cleared; MaterialName and Thickness keep their
    // texts.
    if (!other) {
        Material.clear();
        Color.clear();
        return;
    }
    *this = *other;
}

void TMaterialColor::SetValues(const QString &material, const QString &color)
{
    Material = material;
    Color = color;
    LookUp();
}

void TMaterialColor::SetFromText(const QString &text)
{
    // Only the first ";" splits: "ST1;RED;X" gives Material "ST1" and Color "RED;X". Without any
    // ";", the whole text becomes the material and the colour is empty.
    const int sep = text.indexOf(QLatin1Char(';'));
    SetValues(sep < 0 ? text : text.left(sep), sep < 0 ? QString() : text.mid(sep + 1));
}

void TMaterialColor::FromFields(const TMemTable &table, const QString &materialField, const QString &colorField)
{
    // A missing field leaves that member as it was; the lookup runs either way.
    if (table.FieldIndex(materialField) >= 0)
        Material = table.Text(materialField);
    if (table.FieldIndex(colorField) >= 0)
        Color = table.Text(colorField);
    LookUp();
}

void TMaterialColor::ToFields(TMemTable &table, const QString &materialField, const QString &colorField) const
{
    if (table.FieldIndex(materialField) >= 0)
        table.SetValue(materialField, Material);
    if (table.FieldIndex(colorField) >= 0)
        table.SetValue(colorField, Color);
}

void TMaterialColor::MergeFrom(const TMaterialColor &other)
{
    if (!other.Material.isEmpty())
        Material = other.Material;
    if (!other.Color.isEmpty())
        Color = other.Color;
    LookUp();
}

void TMaterialColor::LookUp()
{
    MaterialNameAndThickness(Material, &MaterialName, &Thickness);
}

QString TMaterialColor::Caption() const
{
    QString name;
    // For example "Steel 0.5 RED" for a known material, and "(X9) RED" for an unknown number "X9".
    if (MaterialText(Material, &name))
        return name + QLatin1Char(' ') + Color;
    return QLatin1Char('(') + Material + QStringLiteral(") ") + Color;
}

void TMaterialColor::ShowOn(TMatLabel *label) const
{
    if (label)
        label->Show(*this);
}

bool TMaterialColor::IsIncomplete(const TMaterialColor *value)
{
    return !value || value->Material.isEmpty() || value->Color.isEmpty();
}

bool TMaterialColor::Satisfies(const TMaterialColor *self, const TMaterialColor *wanted)
{
    if (!wanted)
        return true;
    // A null value satisfies only a wanted value whose material and colour are both empty.
    if (!self)
        return wanted->Material.isEmpty() && wanted->Color.isEmpty();
    const bool material = wanted->Material.isEmpty() || self->Material.compare(wanted->Material, Qt::CaseInsensitive) == 0;
    const bool color = wanted->Color.isEmpty() || self->Color.compare(wanted->Color, Qt::CaseInsensitive) == 0;
    return material && color;
}

bool TMaterialColor::SameAs(const TMaterialColor *a, const TMaterialColor *b)
{
    if (!a || !b)
        return !a && !b;
    return a->Material.compare(b->Material, Qt::CaseInsensitive) == 0 &&
           a->Color.compare(b->Color, Qt::CaseInsensitive) == 0;
}

// ---- TMatLabel

TMatLabel::TMatLabel(QObject *owner) : TLabel(owner) {}

void TMatLabel::Show(const TMaterialColor &value, bool force)
{
    // Repainting is skipped when the shown texts match exactly (case counts here, unlike in
    // SameAs), unless `force` is set or nothing was shown yet.
    if (shown_ && !force && value.Material == material_ && value.Color == color_)
        return;
    shown_ = true;
    material_ = value.Material;
    color_ = value.Color;
    TColor back = clWhite, text = clBlack;
    // For an unknown code, ColorOf sets white and black itself.
    ColorOf(value.Color, &back, &text);
    SetColor(back);
    Font()->SetColor(text);
    SetTransparent(false);
    SetCaption(value.Caption());
}
