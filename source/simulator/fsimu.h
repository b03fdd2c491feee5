// The simulator window "FSimu": the picture of the whole line, coil on the right, stack on the
// left, drawn from the line model (TLineModel), which the window owns and which the main window
// calls through it. In simulation the roll line moves the strip from the line inverter's
// frequency and the blades answer the handshakes ("IO Simu"); in display mode the picture
// follows the machine's main encoder. The model's state is restored when the window is made
// and saved when it goes and on request (SaveState).
#pragma once

#include "orders/materialcolor.h"

#include <memory>

#include "simulator/linemodel.h"
#include "toolkit/form.h"

class TButton;
class TCheckBoxIni;
class TCounter;
class TLabel;
class TPanel;
class TScale;
class TTimer;

class TFSimu : public TForm
{
    Q_OBJECT
    Q_PROPERTY(QString RollNr READ RollNr WRITE SetRollNr)

public:
    explicit TFSimu(QObject *owner = nullptr);
    ~TFSimu() override;

    TLineModel *Model() const { return model_; }
    TScale *ScaleSimu() const { return scale_; }
    // What the positioning window's test run and its tests use.
    TScale *ScaleLine() const { return scale_; }
    TsLine *LineLower() const { return model_->sLineLower; }
    TsInverter *InverterLine() const { return model_->InverterLine; }
    TsEncoder *EncoderLength() const { return model_->SheetEncoder; }
    TSheet *Strip() const { return model_->Strip(); }

    QString RollNr() const;
    void SetRollNr(const QString &nr);
    void SetMaterialText(const QString &text);
    // The material of the strip: a copy is kept, its name and colour code are shown in
    // LabelMaterial, the strip and the coil are painted in the colour's background.
    void SetMaterial(const TMaterialColor &value);
    const TMaterialColor &Material() const { return material_; }
    bool SaveState();
    // The settings section of the saved line model.
    static QString StateSection() { return QStringLiteral("FSimu"); }
    // Visibility of SheetIn and the second wheel, the press pictures.
    void RefreshPicture();
    // One step of the follow timer (tests call it).
    void FollowStep();
    // "Empty": asks, then empties the stack.
    void AskEmptyStack();
    // "Jump to goal" (CBSimuJump, saved in section "FSimu"): on the simulated line the strip is
    // put straight at each sheet's goal instead of being positioned. Off unless the operator
    // sets it; the production cycle takes it as its SimulatorJump option.
    bool SimulatorJump() const;
    void SetSimulatorJump(bool on);

signals:
    void SimulatorJumpChanged(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Build();
    void StackShown();
    void PlaceStackOnConveyor();
    void ResolveTarget();
    // The station names over the picture, kept over their stations as the picture moves.
    void PlaceStationNames();
    // The conveyor wheel's reading on its label.
    void ShowConvTravel();

    TLineModel *model_ = nullptr;
    std::unique_ptr<TLineConveyor> conveyor_;
    TScale *scale_ = nullptr;
    TPanel *top_ = nullptr;
    TCheckBoxIni *ioSimu_ = nullptr;
    TCheckBoxIni *fastSimu_ = nullptr;
    TCheckBoxIni *simuJump_ = nullptr;
    TButton *stackEmpty_ = nullptr;
    TCounter *stackLength_ = nullptr;
    TCounter *stackN_ = nullptr;
    TCounter *nextCut_ = nullptr;
    TLabel *labelMaterial_ = nullptr;
    TMaterialColor material_;
    TLabel *labelRollNr_ = nullptr;
    TTimer *timer_ = nullptr;
    QList<QPair<TLabel *, QWidget *>> stationNames_;
    TLabel *convTravel_ = nullptr;
    bool settingStackN_ = false;
};
