// TLineModel: what lies on the line between coil and stack, and the stations that work on it.
// The strip from the coil (SheetRoll), the strip piece left in the machine after a rear cut
// (SheetIn), the stack on the conveyor, the cutter, presses, rear cutter and punch with their
// blades, the roll lines, the measuring wheels and the three readings (cutter, press, punch on
// channels 1, 2, 3). Every operation the main window calls on the simulator window lives here,
// so it runs and is tested without a window; TFSimu draws these objects on its scale panel.
//
// Positions: millimetres along the line, material toward smaller x, the cutter at x = 0; a
// mark's position is measured from its strip's front end. The press window and the conveyor
// come through small interfaces with "no press" and a local conveyor reading as defaults.
// GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

#include "sim/cutter.h"
#include "sim/sheet.h"
#include "toolkit/handles.h"

class TcEncoder;
class TCommError;

// What the press geometry window gives the line model. The default is a line without a press.
class TLinePress
{
public:
    virtual ~TLinePress() = default;
    virtual bool InUse(int index) const { (void)index; return false; }
    virtual double FrontShrink(int index) const { (void)index; return 0; }
    virtual double BackShrink(int index) const { (void)index; return 0; }
    // Press strokes a sheet of this length needs.
    virtual int StrokesFor(double len) const { (void)len; return 0; }
    // Length correction of a sheet of this length (CountLineSheets' extra).
    virtual double LengthCorrection(double len) const { (void)len; return 0; }
    // Distance of a new confirmed cut mark from the last possible cut mark.
    virtual void CutMarkDistance(double d) { (void)d; }
    // The cut-off piece as the last sheet (counts its press marks). The model keeps the piece.
    virtual void TakeLastSheet(const TSheet *piece) { (void)piece; }
    // Where press `index` stands ("Cutter-Press" for press 1); 0 keeps the station where it is.
    virtual double PressX(int index) const { (void)index; return 0; }
    virtual double TileLen() const { return 0; }
};

// The conveyor encoder of the machine control window. The default keeps a local reading.
class TLineConveyor
{
public:
    virtual ~TLineConveyor() = default;
    virtual double Reading() const { return reading_; }
    virtual void SetReading(double v) { reading_ = v; }

private:
    double reading_ = 0;
};

// The line parameters the model reads (the line parameters window sets them).
struct TLineParams
{
    double WasteInCut = 0;
    double PunchWidth = 0;
    double AlertTolMinus = 0;
    double FirstCut = 0;
    bool UsePunch = false;
    bool PunchComparedToPress = false;
    double PunchFrontCor = 0;
    double RearHaspel = 1500;
    double SheetThickness = 30;
    bool HidePressMask = false;
};

class TLineModel : public QObject
{
    Q_OBJECT

public:
    enum TIoSimu { ioSimuOff, ioSimuMessages, ioSimuBits };
    static constexpr int kStations = 15;
    static constexpr int kCutterTag = 10, kRearCutterTag = 11, kPunchTag = 12, kPunch2Tag = 13;

    // The objects are owned by `owner` (the simulator window, or a holder in tests).
    explicit TLineModel(QObject *owner);
    ~TLineModel() override;

    // Objects of the line.
    TsLine *sLineLower, *sLineUpper, *sLineConveyer;
    TsInverter *InverterLine, *InverterTransporter;
    TSheetFromRoll *SheetRoll;
    TSheet *SheetIn;
    TSheetStack *SheetStackTP;
    TsEncoder *SheetEncoder, *SheetEncoder2, *EncoderTP;
    TCutter *Cutter, *CtPress1, *CtPress2, *CutterRear, *CtPunch;
    TaSimuObject *ShapeRoll, *Haspel, *BodyLine, *BodyConv;
    TMaskPiece *MaskCutterRear, *MaskPress1, *MaskPress2;
    THairLine *HairMeasure, *HairLeft, *HairRight;
    TcEncoder *EncoderCut, *EncoderPress, *EncoderPunch;

    TLineParams Params;
    void SetPress(TLinePress *press) { press_ = press ? press : &noPress_; }
    TLinePress *Press() const { return press_; }
    void SetConveyor(TLineConveyor *conveyor) { conveyor_ = conveyor ? conveyor : &ownConveyor_; }
    TLineConveyor *Conveyor() const { return conveyor_; }
    // Where the handshake messages go (the main window).
    void SetMessageTarget(THandle h) { target_ = h; }
    THandle MessageTarget() const { return target_; }
    TIoSimu IoSimu() const { return ioSimu_; }
    void SetIoSimu(TIoSimu s) { ioSimu_ = s; }
    // Simulated input bits by name (default: the I/O window's SetBitByName).
    std::function<void(const QString &name, bool on)> SetBitHook;
    // Simulation mode (drive communication simulated) unless a test says otherwise.
    std::function<bool()> SimulationHook;
    bool Simulation() const;
    void SetFastSimu(bool on);
    // Called after the model changed in a way the picture shows (marks, strip, stack).
    std::function<void()> OnChanged;

    // The current strip: SheetRoll, or SheetIn after a rear cut.
    TSheet *Strip() const { return strip_; }
    void MakeRollCurrent();
    void MakeInCurrent();
    // The measuring wheels on the current strip (the second only while it stands on the line).
    void AttachWheels();
    bool StripEndInMachine() const { return strip_ == SheetIn; }
    TCutter *Station(int tag) const;
    double StationPos(const TCutter *station) const { return station->GetX() - strip_->GetX(); }
    double CutReading() const;
    void SetCutReading(double v);
    double PressReading() const;
    void SetPressReading(double v);
    double PunchReading() const;
    void SetPunchReading(double v);
    bool ProgramsAnimate() const { return programsAnimate_; }

    // Strip position and loading.
    void Sync();
    void SetStripPosition(double x);
    void LoadSheet(double reading);
    void SetLineLength(double len);

    // Station animations asked by the main window (skipped once programs animate).
    void CutStart();
    void CutUp();
    void CutLift();
    void RearCutStart();
    void RearCutUp();
    void RearCutHome();
    void PressStart(int index);
    void PressUp(int index);
    void PressLift(int index);
    void PunchStart(bool second = false);
    void PunchDown();
    void PunchLift();

    // Bookings.
    void CutDone(double width, double reading, double at);
    void RearCutDone();
    bool PressDone(int index);
    void FrontCorrection(double x);

    // Marks.
    void AddCutMark(const QString &orderId, int lineNr, bool confirmed, double len);
    void AddCutMarkAt(TCutter *station, const QString &orderId, int lineNr, double len, double offset);
    void AddCutMarkAtPos(const QString &orderId, int lineNr, double len, double a, double b);
    void AddConfirmedCutMarkAt(TCutter *station, const QString &orderId, int lineNr, double len, double offset);
    bool AddPressPunchMark(TCutter *station, const QString &orderId, int lineNr, double len);
    bool AddPunch2Mark(TCutter *station);
    bool AddPressMark(TCutter *station);
    void AddMark(std::unique_ptr<TSheetMark> mark);
    template <class T> T *NextMark(double x) const { return strip_->Marks().NextAfter<T>(x); }
    template <class T> double NextMarkPos(double x) const { return strip_->Marks().NextPosAfter<T>(x); }
    double NextCutMarkPosOr(double x) const;
    double LastCutMarkPos() const;
    double LastPossibleCutMarkPos() const;
    double LastConfirmedCutMarkPos() const;
    // Where the sheet under the press begins: past the last confirmed cut and the strip that
    // cut takes ("Waste in cut"); the strip front when no cut is confirmed. The press encoder
    // and the count of stroke marks are measured from here.
    double PressFrontPos() const;
    int CountPressMarks() const;
    bool PressMarkNear(int index, double tol) const;
    int CountLineSheets(const QString &orderId, int lineNr, double tolPlus, double tolMinus, double len) const;
    int CountCutMarks(const QString &orderId, double tolPlus, double tolMinus) const;
    TConfirmedCutMark *ConfirmMark(const TSheetMark *mark);
    template <class T> void RemoveMarksOf()
    {
        strip_->Marks().RemoveUpTo<T>(0, 1e300);
        strip_->MarksChanged();
        Changed();
    }

    // Stack.
    bool StackIsEmpty() const { return SheetStackTP->IsEmpty(); }
    void EmptyStack();
    void RemoveTopSheet();
    // Keeps the stack on the program's conveyor reading, unless the conveyor is driven: then the
    // stack moves only with the conveyor's rolls, and the program's reading is set only when a
    // sheet lands (EncoderTP, a wheel on the rolls, measures the travel).
    void SyncStack();
    bool ConveyorDriven() const;
    // Sets the stack's sheet thickness (the line parameter "Sheet thickness").
    void SetSheetThickness(double h);
    double StackingOffset() const { return stackingOffset_; }

    // The press stations where the press window says (shown only when in use).
    void PlacePresses();
    void UpdatePressEncoder();
    void UpdatePunchEncoder();
    double PressRelative(double x) const { return x - PressReading() + CutReading(); }
    double PunchRelative(double x) const { return x - PunchReading() + CutReading(); }

    // "SimuDo" from a logic program.
    void SimuDo(int w, int l);

    // The blade events of a station's upper blade, turned into handshakes.
    void BladeEvent(TCutter *station, TBladeMessage m);

    // Saves the sheets, the stack, the roll lines and the three readings in `section` of the
    // settings. Restoring keeps what it can read and logs the rest; true when all was read.
    bool SaveState(const QString &section) const;
    bool RestoreState(const QString &section);
    // The state as one text per key (tests and the benchmark).
    QString StateText(const QString &key) const;
    bool ApplyStateText(const QString &key, const QString &text);

private:
    void Changed();
    void StackChanged();
    int DropMarksBeyond(TSheet *sheet, const QString &key);
    TCutter *NewCutter(QObject *owner, const char *name, int tag);

    std::array<TCutter *, kStations + 1> stations_{};
    TSheet *strip_ = nullptr;
    QPointer<TSheet> lastPiece_; // the last cut piece, kept for the press window
    TLinePress noPress_;
    TLinePress *press_ = &noPress_;
    TLineConveyor ownConveyor_;
    TLineConveyor *conveyor_ = &ownConveyor_;
    THandle target_ = 0;
    TIoSimu ioSimu_ = ioSimuOff;
    double stackingOffset_ = -1000.0;
    bool programsAnimate_ = false;
};

// The "Simulator" error type ("sm").
TCommError *SimulatorLog();
