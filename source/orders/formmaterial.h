// TFormMaterial ("FormMaterial", "Select material and color"): the operator picks a material and
// one of the colours allowed for it. Three lists: materials, the allowed colours of the selected
// material, and every colour code (edit mode only). The bottom shows the material the window
// was opened with beside the Cancel button and the current choice beside OK, each painted in
// its colour. "&Edit materials" switches to edit mode: every list and navigator shown, the
// material list editable. Every post to the materials or the allowed colours is saved at once.
//
// The window works on clones of the master tables (orders/mastertables.h): materials, colours,
// allowed colours per material ("matcolor.xml") and the last colour chosen per material
// ("lastcode.xml"). It is created at start-up and reused.
#pragma once

#include "orders/materialcolor.h"
#include "toolkit/form.h"

class TDBGridIni;
class TDBNavigator;
class TMemTable;
class TPanel;

class TFormMaterial : public TForm
{
    Q_OBJECT

public:
    explicit TFormMaterial(QObject *owner = nullptr);
    ~TFormMaterial() override;

    // Shows the window modally on the value's material and colour; with OK the value takes the
    // selected material's Nr and the selected allowed colour's code. Whether OK was chosen.
    // `initial`: the value is the first choice for a new record (the original panel then reads
    // as "no material yet" when the value is empty).
    Q_INVOKABLE bool ChooseMaterial(TMaterialColor *value, bool initial = false);
    // The lookups, as every window uses them.
    static bool ColorOf(const QString &code, TColor *background, TColor *text) { return ::ColorOf(code, background, text); }
    static bool MaterialText(const QString &nr, QString *text) { return ::MaterialText(nr, text); }
    static bool MaterialNameAndThickness(const QString &nr, QString *name, QString *thickness)
    {
        return ::MaterialNameAndThickness(nr, name, thickness);
    }

    bool EditMode() const { return editMode_; }
    void SetEditMode(bool on);
    // The selection now: material Nr and allowed colour code.
    TMaterialColor Current() const;

    TMemTable *QueryMaterial() const { return material_; }
    TMemTable *QueryMatColor() const { return matColor_; }
    TMemTable *QueryColor() const { return color_; }
    TMemTable *QueryLastCode() const { return lastCode_; }

    void Loaded() override;

public slots:
    void ButtonOKClick(QObject *Sender);
    void MenuCancelClick(QObject *Sender);
    void MenuEditMaterialsClick(QObject *Sender);
    void PanelEditColorsClick(QObject *Sender);
    // The selected colour code taken into the allowed colours of the material: as a new allowed
    // colour, or in place of the selected one (a double click on the code).
    void TakeColorCode(bool insert);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlaceBottom();
    TMemTable *Clone(const char *name, const char *master);
    void MaterialScrolled();
    void MatColorScrolled();
    void MaterialPosted();
    void MatColorPosted();
    void ShowChoice();
    void Paint(TPanel *panel, const TMaterialColor &value);
    // The colour's name from the colour table.
    QString ColorName(const QString &code) const;
    bool InsertMaterial();

    TMemTable *material_ = nullptr, *color_ = nullptr, *colorLookup_ = nullptr;
    TMemTable *matColor_ = nullptr, *lastCode_ = nullptr;
    TDBGridIni *gridMaterial_ = nullptr, *gridMatColor_ = nullptr, *gridColor_ = nullptr;
    TDBNavigator *navMaterial_ = nullptr, *navMatColor_ = nullptr;
    TMaterialColor original_;
    bool editMode_ = false;
    bool following_ = false; // moving one list because another moved
    int fullWidth_ = 920;
};
