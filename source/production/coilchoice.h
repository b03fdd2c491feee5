// TCoilChoice: the material and the coil in the machine as the main window's operator changes
// them: the coil choice for the current line (with the coil list from the external database
// first), a coil typed or scanned, a coil declared empty, the material alone on a site that
// keeps no coils, and the material the current line needs.
//
// The coil, the material in the machine and the line's material are the production cycle's;
// a new coil is one the database accepts (a refused coil opens the choice again). The coil
// windows ("Select roll", "Give roll number") and the material window are the program's own,
// shown modally. GUI thread.
#pragma once

#include <QString>
#include <functional>

class TDataM;
class TMaterialColor;
class TProductionCycle;

struct TCoilOptions
{
    bool UseScanner = true;     // "Use scanner dialog for coils"
    bool ShowWrongRolls = true; // "Show coils not in the order"
};

struct TCoilChoiceHooks
{
    std::function<TCoilOptions()> Options;
    // The window shows the cycle's materials and coil anew.
    std::function<void()> Changed;
    std::function<void(const QString &kind, const QString &line)> Log;
};

// The cycle's text of a material and colour ("ST05/RED") and back.
QString MaterialCycleText(const TMaterialColor &m);
TMaterialColor MaterialFromCycleText(const QString &text);

class TCoilChoice
{
public:
    TCoilChoice(TProductionCycle *cycle, TDataM *data, TCoilChoiceHooks hooks);

    // The wrong-material page's "Change", a click on the materials or the coil, the end of
    // loading: the coil choice, or the material choice on a site without coils.
    void ChangeMaterialOrCoil();
    // "Needed material": the material the current line needs.
    void ChangeOrderMaterial();
    // The coil choice starting from `coil` (empty: the coil in the machine).
    void AskCoil(const QString &coil);
    // "Ask coil": a number from the scanner dialog first (when it is used).
    void AskCoilScanned();
    // "Coil empty": the coil (from the scanner dialog) declared empty.
    void CoilEmpty();
    // The coil in the machine from now on (empty: none): the line's and the simulator's; the
    // coil's material becomes the material in the machine, or `needed` without a coil (the
    // simulator's strip shows it). False when the database refused the coil.
    bool TakeCoil(const QString &coil, const TMaterialColor *needed = nullptr);

private:
    void Log(const QString &kind, const QString &line) const;
    TCoilOptions Options() const;
    void Changed() const;
    // The chosen coil stored as the coil of the shown order.
    void StoreInOrder(const QString &coil);

    TProductionCycle *cycle_;
    TDataM *data_;
    TCoilChoiceHooks hooks_;
};
