// TFormSimuParams: the line parameters window "FormSimuParams" ("Simu Parameters"). Its fields
// are the line's geometry and options that the production cycle and the line model read; each
// change is applied to the simulator window's model at once. It also draws the dimension of its
// active page on the line picture, chooses the measuring wheel in use, calibrates the second
// wheel and takes the cut-punch corrections.
#pragma once

#include <QHash>

#include "toolkit/form.h"

class TButton;
class TCheckBoxIni;
class TLineModel;
class TPageControl;
class TqParam;
class TTabSheet;

class TFormSimuParams : public TForm
{
    Q_OBJECT

public:
    explicit TFormSimuParams(QObject *owner = nullptr);
    ~TFormSimuParams() override;

    TqParam *Param(const QString &name) const { return params_.value(name); }
    TCheckBoxIni *Box(const QString &name) const { return boxes_.value(name); }
    double Value(const QString &name) const;

    // The simulator window's model (none while it does not exist).
    TLineModel *Model() const;
    void SetModel(TLineModel *model) { model_ = model; }
    // Pushes every field into the model: parameters, stations, wheels, line length.
    void Apply();

    // The page by its caption ("Haspel", "Line", "Press", "Punch", "Conveyer", "Encoder",
    // "Cutter", "Drop", "Run"); shows the window on it.
    void ShowPage(const QString &caption);
    // The dimension of the active page on the picture (hair lines); hidden for none.
    void ShowDimension();
    void HideDimension();

    // The wheel in use: 2 when "Encoder 2 in use" is checked, else 1; its distance from the cutter.
    int WheelInUse() const;
    double WheelDistance() const;
    // Honoured when "Automatic 2nd encoder use" is checked or forced, and the wheel differs.
    void UseWheel(int wheel, bool force);
    void SetWheel2InUse(bool on);
    // Loading from the main window: wheel 2, channels 5 and 6 at the new cutter reading.
    void LoadSheetFromMain();
    // "Calibrate 2nd encoder" (asks through the prompt service).
    void Calibrate2ndEncoder();
    // A correction of "Cut-punch diff.": whether it would be accepted, and taking it.
    bool CutPunchAccepts(double d) const;
    bool CorrectCutPunch(double d);
    // Punch tolerances: the caller's default unless the field is 0 or more.
    double PunchTolerancePlus(int punch, double def) const;
    double PunchToleranceMinus(int punch, double def) const;

private:
    TqParam *AddParam(TTabSheet *page, const char *name, const QString &caption, const QString &hint, double value,
                      double min, double max, int decimals);
    TCheckBoxIni *AddBox(TTabSheet *page, const char *name, const QString &caption, const QString &hint, bool on);
    TButton *AddButton(TTabSheet *page, const QString &caption);
    TTabSheet *AddPage(const char *name, const QString &caption);

    TPageControl *pages_ = nullptr;
    QHash<QString, TqParam *> params_;
    QHash<QString, TCheckBoxIni *> boxes_;
    QHash<TTabSheet *, int> rows_;
    TLineModel *model_ = nullptr;
    bool applying_ = false;
};

class TClassRegistry;
// Registers the simulator window and the line parameters window (in place of placeholders).
void RegisterSimulatorClasses(TClassRegistry &registry);
