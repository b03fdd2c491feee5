// Materials and colours as the windows pass them around.
//
// TMaterialColor holds a material number and a colour code with the material's name and
// thickness looked up from the master material table. The last lookup is kept process-wide
// (TMaterialCache), so setting the same material again does not search. ColorOf gives the
// background and text colours of a colour code from the master colour table (white with black
// text for a code that has none). TMatLabel is a label that shows a material and colour
// painted in that colour.
//
// New material numbers are made from the name, a blank and the thickness; a number that would
// not fit the table's field, or that another material holds already, is shortened and made
// unique (NewMaterialNr). GUI thread only.
#pragma once

#include "toolkit/graphics.h"
#include "toolkit/label.h"

#include <QString>

class TMemTable;

// One material: its number, name and thickness text.
struct TMaterialCache
{
    QString Nr, Name, Thickness;
    bool Valid = false;
    void Clear() { *this = TMaterialCache(); }
};

// The colour lookup: whether the colour table has the code (compared in upper case, without
// regard to letter case); without it the background is white and the text black.
bool ColorOf(const QString &code, TColor *background, TColor *text);
// "Name Thickness" of a material number; false when the material does not exist.
bool MaterialText(const QString &nr, QString *text);
bool MaterialNameAndThickness(const QString &nr, QString *name, QString *thickness);
// Forgets the process-wide lookup (the material table changed under it).
void ForgetMaterialLookup();

// A thickness as the tables show it: the shortest general form with "." ("0.5", "1.25").
QString ThicknessText(double thickness);
// A number for a new material of `name` and `thickness` in `materials`: name, blank and
// thickness when that fits the Nr field and is free; otherwise the name is shortened and, when
// needed, marked "~2", "~3" … before the thickness until the number is free. A number other
// than the plain one is logged under "roe".
QString NewMaterialNr(TMemTable &materials, const QString &name, const QString &thickness);
// The number of the material of that name and thickness in `materials` (filter Material and
// Thickness), inserting a new one (NewMaterialNr) when none has them. Uses and updates
// `cache` (name and thickness → number). Empty without a name or a thickness, or on an error
// (`error` says which).
QString FindOrAddMaterial(TMemTable &materials, const QString &name, const QString &thickness,
                          TMaterialCache *cache, QString *error = nullptr);

class TMatLabel;

class TMaterialColor
{
public:
    QString Material;     // material number (Nr of the material table)
    QString Color;        // colour code (Code of the colour table)
    QString MaterialName; // looked up
    QString Thickness;    // looked up, as text

    TMaterialColor() = default;
    TMaterialColor(const QString &material, const QString &color) { SetValues(material, color); }

    // Copies all four texts; with no other, clears Material and Color.
    void Assign(const TMaterialColor *other);
    void SetValues(const QString &material, const QString &color);
    // Splits at the first ";" into Material and Color.
    void SetFromText(const QString &text);
    QString AsText() const { return Material + QLatin1Char(';') + Color; }
    QString AsLongText() const { return MaterialName + QLatin1Char(';') + Thickness + QLatin1Char(';') + Color; }
    // From or to fields of the current record of a table (a missing field is skipped). ToFields
    // needs the table in edit or insert state.
    void FromFields(const TMemTable &table, const QString &materialField, const QString &colorField);
    void ToFields(TMemTable &table, const QString &materialField, const QString &colorField) const;
    void FromDataset(const TMemTable &table) { FromFields(table, QStringLiteral("Material"), QStringLiteral("Color")); }
    void ToDataset(TMemTable &table) const { ToFields(table, QStringLiteral("Material"), QStringLiteral("Color")); }
    // Takes the other's Material and Color where they are not empty.
    void MergeFrom(const TMaterialColor &other);
    // Looks the material's name and thickness up again.
    void LookUp();
    // "Name Thickness Code" for a known material, "(Nr) Code" for an unknown one.
    QString Caption() const;
    // Shows the value on a material label (see TMatLabel).
    void ShowOn(TMatLabel *label) const;

    static bool IsIncomplete(const TMaterialColor *value);
    // True when there is no wanted value; otherwise when the materials are equal or the wanted
    // material is empty, and the colours equal or the wanted colour empty (without case).
    static bool Satisfies(const TMaterialColor *self, const TMaterialColor *wanted);
    static bool SameAs(const TMaterialColor *a, const TMaterialColor *b);
};

// A label showing a material and colour: the colour's background and text colours, and as
// caption "Name Thickness Code" for a known material or "(Nr) Code" for an unknown one. It
// repaints only when the material or colour it shows changes.
class TMatLabel : public TLabel
{
    Q_OBJECT
public:
    explicit TMatLabel(QObject *owner = nullptr);
    QString ShownMaterial() const { return material_; }
    QString ShownColor() const { return color_; }
    // Shows the value (ShowOn calls it); `force` repaints even when nothing changed.
    void Show(const TMaterialColor &value, bool force = false);

private:
    QString material_, color_;
    bool shown_ = false;
};
