/*
 * Builds and drives a model of the line: the constructor creates and places the picture objects
 * (line bodies, roll lines, coil, strips, stack, encoders, inverters, cutters, presses, punch,
 * masks, hair lines) and routes each cutter's upper-blade events back into the model. Two sheets
 * take turns as the current strip (strip_). SheetRoll is current while the strip still comes from
 * the coil, SheetIn after a rear cut, and the encoder wheels are attached to whichever one is
 * current. The animation calls move blades. The booking calls (CutDone, RearCutDone, PressDone)
 * cut or shorten the strip and keep the cut, press and punch readings in step. The mark calls
 * first run Sync, so marks are placed against the strip as the cut reading puts it. The state is
 * saved and restored key by key in one settings section, and each key is checked before it is
 * applied.
 */
#include "simulator/linemodel.h"

#include <cmath>

#include "dialogs/numtext.h"
#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "io/counters.h"
#include "io/encoder.h"
#include "io/formio.h"
#include "io/inverter.h"
#include "settings/inireadorder.h"
#include "shell/windowregistry.h"
#include "toolkit/messages.h"

namespace {

// Half the coil picture's width; the coil shape is placed this far left of the haspel, and the
// haspel sits at the strip's FromRoll point.
constexpr double kCoilRadius = 800;

// One row per station that answers handshakes: BladeEvent picks the row whose tag equals the
// station's tag.
struct TStationHandshake
{
    // The station tag this row is matched against.
    int tag;
    // Message ids posted to the target in message mode: done when the stroke ends, home when the
    // blade is back.
    int done, home;
    // Names of the input bits set in bit mode; an empty name makes the setter in BladeEvent return
    // without touching any bit.
    const char *down, *up, *service;
};

const TStationHandshake kHandshakes[] = {
    {1, Msg::PressDone, Msg::PressIsUp, "i press is down", "i press is up", "i press in service"},
    {2, Msg::PressDone, Msg::PressIsUp, "i press 2 is down", "i press 2 is up", "i press 2 in service"},
    {10, Msg::CutDone, Msg::CutIsUp, "i cut is down", "i cut is up", ""},
    {11, Msg::RearCutDone, Msg::RearCutIsUp, "i rearcut is down", "i rearcut is up", ""},
    {12, Msg::PunchDone, Msg::PunchIsUp, "i punch down", "i punch up", ""},
    {13, Msg::Punch2Done, Msg::Punch2IsUp, "i punch2 down", "i punch2 up", ""},
};

// Creates an object of type T with the given owner and gives it its object name.
template <class T> T *Make(QObject *owner, const char *name)
{
    auto *o = new T(owner);
    o->SetName(QString::fromLatin1(name));
    return o;
}

// Sets a picture object's box in one go: notifications are off while origin, size and position are
// written, so no half-set box is reported, and then a single BoxChanged follows.
void Place(TaSimuObject *o, double x, double y, double w, double h, TLinkDirX rx, TLinkDirY ry, int colour)
{
    o->Box().SetNotify(false);
    o->Box().OrigoRefX = rx;
    o->Box().OrigoRefY = ry;
    o->Box().dp.Set(w, h);
    o->Box().p.Set(x, y);
    o->Box().SetNotify(true);
    o->SetBrushColor(colour);
    o->BoxChanged();
}

QString Num(double v, int decimals) { return QString::number(v, 'f', decimals); }

} // namespace

// The error type for simulator entries; the function-local static registers it once, on first use,
// and later calls return the same pointer.
TCommError *SimulatorLog()
{
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("sm"), QStringLiteral("Simulator"), true, false, false);
        return t;
    }();
    return type;
}

// Makes a cutter, records it under its tag so Station(tag) finds it, and sends its upper blade's
// events to BladeEvent together with the cutter.
TCutter *TLineModel::NewCutter(QObject *owner, const char *name, int tag)
{
    auto *c = Make<TCutter>(owner, name);
    c->SetTag(tag);
    stations_[size_t(tag)] = c;
    c->SetOnBladeUpper([this, c](TBlade *, TBladeMessage m) { BladeEvent(c, m); });
    return c;
}

// Geometry is in line units with x growing to the right; the line body starts at 0, where the
// cutter stands, and the conveyor and stack lie at negative x.
TLineModel::TLineModel(QObject *owner) : QObject(owner)
{
    BodyLine = Make<TaSimuObject>(owner, "BodyLine");
    Place(BodyLine, 0, -500, 8550, 1400, ldLeft, ldBottom, 0xC8D0D4);
    BodyConv = Make<TaSimuObject>(owner, "BodyConv");
    Place(BodyConv, -6000, -900, 5300, 400, ldLeft, ldBottom, 0xC8D0D4);

    sLineLower = Make<TsLine>(owner, "sLineLower");
    Place(sLineLower, 2000, 0, 5300, 500, ldLeft, ldTop, 0x808080);
    sLineLower->SetRpm(2000);
    sLineLower->SetRatio(-0.0003);
    sLineUpper = Make<TsLine>(owner, "sLineUpper");
    Place(sLineUpper, 3200, 170, 4100, 500, ldLeft, ldBottom, 0x808080);
    sLineUpper->SetRollCount(4);
    sLineConveyer = Make<TsLine>(owner, "sLineConveyer");
    Place(sLineConveyer, -6000, 0, 5300, 500, ldLeft, ldTop, 0x606060);
    sLineConveyer->SetRpm(1000);
    sLineConveyer->SetRatio(-0.001);

    ShapeRoll = Make<TaSimuObject>(owner, "ShapeRoll");
    Haspel = Make<TaSimuObject>(owner, "Haspel");
    SheetIn = Make<TSheet>(owner, "SheetIn");
    Place(SheetIn, 9000, 0, 1000, 170, ldLeft, ldBottom, 0xC0C0C0);
    SheetIn->SetShapeVisible(false);
    SheetRoll = Make<TSheetFromRoll>(owner, "SheetRoll");
    Place(SheetRoll, 0, 0, 10000, 170, ldLeft, ldBottom, 0xC0C0C0);
    SheetRoll->SetFromRoll(10000);

    SheetStackTP = Make<TSheetStack>(owner, "SheetStackTP");
    SheetStackTP->Box().OrigoRefY = ldBottom;
    SheetStackTP->SetBrushColor(0xC0C0C0);
    SheetStackTP->SetEmptyLimit(-5000);
    SheetStackTP->SetEmptyLimitR(20000);
    // The stack's empty limits and start are set before Empty(), and OnStackChange is only hooked
    // at the end of the constructor, so this Empty() cannot reach StackChanged.
    SheetStackTP->SetStartX(-2000);
    SheetStackTP->Empty();
    SheetStackTP->SetHint(QStringLiteral("EmptyStack"));
    sLineConveyer->SetSheet(SheetStackTP);

    // Both strip wheels take the simulation flag as it is at construction; they are not updated
    // later here.
    const bool sim = Simulation();
    SheetEncoder = Make<TsEncoder>(owner, "SheetEncoder");
    Place(SheetEncoder, 2200, 170, 250, 250, ldMid, ldBottom, 0x00C0FF);
    SheetEncoder->SetCounterNr(5);
    SheetEncoder->SetSimulationOn(sim);
    SheetEncoder2 = Make<TsEncoder>(owner, "SheetEncoder2");
    Place(SheetEncoder2, 0, 170, 250, 250, ldMid, ldBottom, 0x00C0FF);
    SheetEncoder2->SetCounterNr(6);
    SheetEncoder2->SetSimulationOn(sim);
    SheetEncoder2->SetShapeVisible(false);
    EncoderTP = Make<TsEncoder>(owner, "EncoderTP");
    Place(EncoderTP, -3000, -500, 250, 250, ldMid, ldTop, 0x00C0FF);
    EncoderTP->SetCounterNr(0);
    EncoderTP->SetReading(0);
    sLineConveyer->SetEncoder(EncoderTP); // on the rolls: it measures the conveyor's own travel

    InverterLine = Make<TsInverter>(owner, "InverterLine");
    Place(InverterLine, 5000, -1200, 400, 250, ldLeft, ldBottom, 0x00A000);
    InverterLine->SetMotor(sLineLower);
    // The line's inverter ramps (0.1 s from 50 Hz), so a stop runs out and has an advance to learn.
    InverterLine->SetRampRate(500);
    InverterTransporter = Make<TsInverter>(owner, "InverterTransporter");
    Place(InverterTransporter, -4000, -1200, 400, 250, ldLeft, ldBottom, 0x00A000);
    InverterTransporter->SetMotor(sLineConveyer);

    // The five cutters are registered in stations_ by tag through NewCutter; the two presses and
    // the punch start hidden.
    Cutter = NewCutter(owner, "Cutter", kCutterTag);
    Place(Cutter, 0, -300, 300, 800, ldMid, ldBottom, 0xFFFFFF);
    Cutter->SetBladeLine(blUpperLeft);
    CtPress1 = NewCutter(owner, "CtPress1", 1);
    Place(CtPress1, 1000, -300, 300, 800, ldMid, ldBottom, 0xFFFFFF);
    CtPress2 = NewCutter(owner, "CtPress2", 2);
    Place(CtPress2, 1500, -300, 300, 800, ldMid, ldBottom, 0xFFFFFF);
    CutterRear = NewCutter(owner, "CutterRear", kRearCutterTag);
    Place(CutterRear, 8550, -300, 300, 800, ldMid, ldBottom, 0xFFFFFF);
    CutterRear->SetBladeLine(blUpperRight);
    CtPunch = NewCutter(owner, "CtPunch", kPunchTag);
    Place(CtPunch, 7400, -300, 300, 800, ldMid, ldBottom, 0xFFFFFF);
    CtPunch->SetVisible(false);
    // The cutter, rear cutter and punch share one upper-blade travel and hole; the presses below
    // use a two-blade set-up with their own times.
    for (TCutter *c : {Cutter, CutterRear, CtPunch}) {
        TBlade *u = c->BladeUpper();
        u->Min = -200;
        u->Max = 300;
        u->Org = -100;
        u->SetHole(200);
    }
    for (TCutter *c : {CtPress1, CtPress2}) {
        TBlade *u = c->BladeUpper(), *l = c->BladeLower();
        // The upper blade works from its hole down to 0, where the stroke is done (below its
        // lowest point 0 a stroke would end short of done).
        u->Max = 300;
        u->TimeWork = 0.5;
        u->TimeRet = 0.3;
        u->SetHole(200);
        l->Min = -100;
        l->Max = 300;
        l->Org = -10;
        l->Direction = 1;
        l->TimeWork = 0.5;
        l->TimeRet = 0.3;
        l->SetHole(-50);
        c->SetVisible(false);
    }
    for (TCutter *c : {Cutter, CtPress1, CtPress2, CutterRear, CtPunch})
        c->LayoutBlades();

    MaskCutterRear = Make<TMaskPiece>(owner, "MaskCutterRear");
    Place(MaskCutterRear, 8400, 250, 600, 500, ldLeft, ldBottom, 0xA0A0A0);
    MaskPress1 = Make<TMaskPiece>(owner, "MaskPress1");
    Place(MaskPress1, 800, 250, 500, 500, ldLeft, ldBottom, 0xA0A0A0);
    MaskPress1->SetShapeVisible(false);
    MaskPress2 = Make<TMaskPiece>(owner, "MaskPress2");
    Place(MaskPress2, 1300, 250, 500, 500, ldLeft, ldBottom, 0xA0A0A0);
    MaskPress2->SetShapeVisible(false);
    HairMeasure = Make<THairLine>(owner, "HairMeasure");
    HairLeft = Make<THairLine>(owner, "HairLeft");
    HairRight = Make<THairLine>(owner, "HairRight");
    Place(HairMeasure, 0, 1200, 1000, 1, ldLeft, ldBottom, 0x0000FF);
    HairMeasure->SetLineDirection(THairLine::hldHorizontal);
    for (THairLine *h : {HairLeft, HairRight}) {
        Place(h, 0, 600, 1, 800, ldLeft, ldBottom, 0x0000FF);
        h->SetLineDirection(THairLine::hldVertical);
    }
    for (THairLine *h : {HairMeasure, HairLeft, HairRight})
        h->SetShapeVisible(false);

    EncoderCut = Make<TcEncoder>(owner, "EncoderCut");
    EncoderCut->Setcnt(1);
    EncoderCut->SetCaption(tr("Cutter"));
    EncoderPress = Make<TcEncoder>(owner, "EncoderPress");
    EncoderPress->Setcnt(2);
    EncoderPress->SetCaption(tr("Press"));
    EncoderPunch = Make<TcEncoder>(owner, "EncoderPunch");
    EncoderPunch->Setcnt(3);
    EncoderPunch->SetCaption(tr("Punch"));

    // With a negative length the rear cutter keeps its place and only the coil side is recomputed;
    // this has to run before the coil is placed, because ShapeRoll and Haspel below take Haspel's
    // new x.
    SetLineLength(-1);
    Place(ShapeRoll, Haspel->GetX() - kCoilRadius, -600, 2 * kCoilRadius, 1600, ldLeft, ldBottom, 0xC0C0C0);
    Place(Haspel, Haspel->GetX(), -900, 300, 300, ldMid, ldBottom, 0x404040);
    SheetIn->SetX(ShapeRoll->GetX());
    // Hooked last: from here on, every change of the stack runs StackChanged.
    SheetStackTP->OnStackChange = [this] { StackChanged(); };
    // Starts with the coil's strip as the current strip and the wheels attached to it.
    MakeRollCurrent();
}

TLineModel::~TLineModel() = default;

// A hook, when set, decides whether the line is simulated; otherwise the drive communication's
// simulated flag does.
bool TLineModel::Simulation() const { return SimulationHook ? SimulationHook() : DriveCommSimulated(); }

// Fast mode reaches only the two presses and the front cutter.
void TLineModel::SetFastSimu(bool on)
{
    for (TCutter *c : {CtPress1, CtPress2, Cutter})
        c->SetFast(on);
}

// Reports a change to the one OnChanged listener, if any; the booking and mark calls end with
// this.
void TLineModel::Changed()
{
    if (OnChanged)
        OnChanged();
}

// Tags outside 1..kStations give nullptr, so callers such as PressLift and SimuDo can pass any
// number.
TCutter *TLineModel::Station(int tag) const
{
    return tag >= 1 && tag <= kStations ? stations_[size_t(tag)] : nullptr;
}

// The three readings are held in the TcEncoder objects and go through them, so saving and
// restoring see the same values.
double TLineModel::CutReading() const { return EncoderCut->GetValue(); }
void TLineModel::SetCutReading(double v) { EncoderCut->SetValue(v); }
double TLineModel::PressReading() const { return EncoderPress->GetValue(); }
void TLineModel::SetPressReading(double v) { EncoderPress->SetValue(v); }
double TLineModel::PunchReading() const { return EncoderPunch->GetValue(); }
void TLineModel::SetPunchReading(double v) { EncoderPunch->SetValue(v); }

// Switches back to the coil's strip. SheetIn is hidden, loses its wheels and is put back at the
// coil; the lower roll line then drives SheetRoll.
void TLineModel::MakeRollCurrent()
{
    SheetIn->SetShapeVisible(false);
    SheetIn->SetEncoder(nullptr);
    SheetIn->SetEncoder2(nullptr);
    sLineLower->SetSheet(SheetRoll);
    SheetIn->SetX(ShapeRoll->GetX());
    strip_ = SheetRoll;
    AttachWheels();
}

// Makes the cut-off strip the current one: it is shown, SheetRoll loses its wheels, and the lower
// roll line drives SheetIn.
void TLineModel::MakeInCurrent()
{
    SheetIn->SetShapeVisible(true);
    SheetRoll->SetEncoder(nullptr);
    SheetRoll->SetEncoder2(nullptr);
    sLineLower->SetSheet(SheetIn);
    strip_ = SheetIn;
    AttachWheels();
}

// Attaches the wheels to whichever sheet strip_ now points to; both Make…Current methods call this
// last.
void TLineModel::AttachWheels()
{
    strip_->SetEncoder(SheetEncoder);
    // A second wheel at x 0 is not on the line: it must not count (its channel may share the
    // first wheel's counter).
    strip_->SetEncoder2(SheetEncoder2->GetX() != 0 ? SheetEncoder2 : nullptr);
}

// Lines the model up before marks are read or placed: the presses go to their places, and the
// strip's front is put at minus the cut reading (a reading of 300 puts the strip at x -300).
void TLineModel::Sync()
{
    PlacePresses();
    strip_->SetX(-CutReading());
}

void TLineModel::PlacePresses()
{
    // The press window's geometry places the stations, whether or not the picture is painted:
    // the press encoder and the stroke marks are measured from them.
    for (int i : {1, 2}) {
        // Stations 1 and 2 are always registered by the constructor, so this lookup does not fail
        // here.
        TCutter *press = Station(i);
        const bool used = press_->InUse(i);
        press->SetVisible(used);
        const double x = press_->PressX(i);
        // A press is moved only when it is in use, has a nonzero position, and is not already
        // there; an unused press keeps its last x.
        if (used && x != 0 && press->GetX() != x)
            press->SetX(x);
    }
}

// Moves the current strip and reports the change.
void TLineModel::SetStripPosition(double x)
{
    strip_->SetX(x);
    Changed();
}

// Starts a new strip from the coil. A reading of exactly 1e6 puts the front 10 short of the lower
// roll line's right end; any other reading r puts it at -r. Example: r 300 gives x -300, a cut
// reading of 300, and a press reading of CtPress1's x plus 300 (1300 with the press at 1000).
void TLineModel::LoadSheet(double reading)
{
    MakeRollCurrent();
    SheetIn->Marks().Clear();
    SheetIn->MarksChanged();
    SheetRoll->Marks().Clear();
    // Both sheets' marks are cleared before the new front is set, so no old mark stays on the new
    // strip.
    SheetRoll->SetX(reading == 1e6 ? sLineLower->GetX() + sLineLower->GetLen() - 10 : -reading);
    SetCutReading(-SheetRoll->GetX());
    SetPressReading(CtPress1->GetX() + CutReading());
    SheetRoll->Rederive();
    SheetRoll->MarksChanged();
    // Without a punch, a first cut mark of length FirstCut is placed; it is confirmed only when
    // the press window gives no strokes for that length.
    if (!Params.UsePunch)
        AddCutMark(QStringLiteral("-1"), -1, press_->StrokesFor(Params.FirstCut) == 0, Params.FirstCut);
    // The rear cutter's blade is sent back up for the new strip.
    RearCutUp();
    Changed();
}

// A positive length moves the rear cutter and the line body's length; the coil then follows the
// rear cutter by RearHaspel. Example: rear cutter 8550 and RearHaspel 1000 give FromRoll 9550, the
// haspel at 9550, the coil shape at 8750 and the mask at 8400.
void TLineModel::SetLineLength(double len)
{
    if (len > 0) {
        CutterRear->SetX(len);
        BodyLine->SetLen(len);
    }
    SheetRoll->SetFromRoll(CutterRear->GetX() + Params.RearHaspel);
    Haspel->SetX(SheetRoll->FromRoll());
    ShapeRoll->SetX(SheetRoll->FromRoll() - kCoilRadius);
    MaskCutterRear->SetX(CutterRear->GetX() - 150);
    Changed();
}

// Animations.

void TLineModel::CutStart()
{
    // While programsAnimate_ is set (SimuDo with 99, 1), the front cutter, press and punch
    // animations here do nothing; the rear cutter calls below do not check it.
    if (programsAnimate_)
        return;
    Cutter->LayoutBlades();
    Cutter->BladeUpper()->StartWork();
}

void TLineModel::CutUp()
{
    if (programsAnimate_)
        return;
    Cutter->BladeUpper()->Stop();
    Cutter->BladeUpper()->StartReturn();
}

void TLineModel::CutLift()
{
    if (!programsAnimate_)
        Cutter->BladeUpper()->StartReturn();
}

void TLineModel::RearCutStart()
{
    CutterRear->LayoutBlades();
    CutterRear->BladeUpper()->StartWork();
}

void TLineModel::RearCutUp()
{
    CutterRear->BladeUpper()->Stop();
    CutterRear->BladeUpper()->StartReturn();
}

void TLineModel::RearCutHome() { CutterRear->BladeUpper()->StartReturn(); }

// Index 0 or below, or a tag with no station, does nothing.
void TLineModel::PressStart(int index)
{
    TCutter *st = index > 0 ? Station(index) : nullptr;
    if (programsAnimate_ || !st)
        return;
    st->LayoutBlades();
    st->StartBlades();
}

void TLineModel::PressUp(int index)
{
    TCutter *st = index > 0 ? Station(index) : nullptr;
    if (programsAnimate_ || !st)
        return;
    st->BladeUpper()->Stop();
    // In simulation the upper blade is only stopped here and stays down; outside simulation it is
    // also sent back.
    if (!Simulation())
        st->BladeUpper()->StartReturn();
    st->BladeLower()->Stop();
}

void TLineModel::PressLift(int index)
{
    if (programsAnimate_)
        return;
    // An index of 0 or below lifts every press that the press window has in use.
    if (index <= 0) {
        for (int i : {1, 2})
            if (press_->InUse(i))
                Station(i)->ReturnBlades();
        return;
    }
    if (TCutter *st = Station(index))
        st->ReturnBlades();
}

void TLineModel::PunchStart(bool second)
{
    if (programsAnimate_)
        return;
    // Retagging the punch station makes BladeEvent answer with the second punch's row of
    // kHandshakes.
    CtPunch->SetTag(second ? kPunch2Tag : kPunchTag);
    CtPunch->LayoutBlades();
    CtPunch->StartBlades();
}

void TLineModel::PunchDown()
{
    if (!programsAnimate_)
        CtPunch->BladeUpper()->Stop();
}

void TLineModel::PunchLift()
{
    if (!programsAnimate_)
        CtPunch->ReturnBlades();
}

// Bookings.

void TLineModel::CutDone(double width, double reading, double at)
{
    // The strip is first put at the reading; a negative reading books no piece.
    SetStripPosition(-reading);
    if (reading < 0)
        return;
    // The piece of the given width is cut where the strip's coordinate is -at; with WasteInCut
    // set, a second cut just behind it takes the waste, which is deleted at once.
    TSheet *piece = strip_->CutAt(width, -at);
    if (Params.WasteInCut != 0)
        delete strip_->CutAt(width, Params.WasteInCut - at);
    // The cut reading is taken again from the shortened strip's new front.
    SetCutReading(-strip_->GetX());
    if (piece) {
        // The piece is placed with its right end at 0, left of the cutter, before it is given to
        // the stack.
        piece->SetX(-piece->GetLen());
        if (SheetStackTP->AddSheetObject(piece, false)) {
            // On the stack it is one of the stacked sheets; the piece stays the last sheet.
            piece->SetShapeVisible(false);
            // The previous last piece is deleted, so one piece at a time is kept as the last
            // sheet.
            delete lastPiece_.data();
            lastPiece_ = piece;
        } else {
            // A full stack: the pieces pile up visibly above the line instead of being lost.
            piece->RaiseBy(stackingOffset_);
            // Each further piece that the stack refuses lies one sheet thickness higher than the
            // one before.
            stackingOffset_ += Params.SheetThickness;
        }
        press_->TakeLastSheet(piece);
        // When the stack's right end reaches 0 or beyond, the conveyor reading becomes minus that
        // end, as in StackChanged.
        const double right = SheetStackTP->GetX() + SheetStackTP->GetLen();
        if (right >= 0)
            conveyor_->SetReading(-right);
    }
    Cutter->BladeUpper()->Stop();
    Changed();
}

void TLineModel::RearCutDone()
{
    CutterRear->BladeUpper()->Stop();
    // A rear cut counts only when the rear cutter lies right of the coil strip's front; otherwise
    // the blade is only stopped.
    if (!(CutterRear->GetX() > SheetRoll->GetX()))
        return;
    const double x = SheetRoll->GetX();
    // The part between the strip's front and the rear cutter becomes SheetIn, which takes over all
    // of SheetRoll's marks; SheetRoll goes back to the coil.
    MakeInCurrent();
    SheetIn->Marks().Clear();
    SheetIn->Marks().TakeAll(SheetRoll->Marks());
    SheetIn->SetX(x);
    SheetIn->SetLen(CutterRear->GetX() - x);
    SheetIn->MarksChanged();
    SheetRoll->SetX(ShapeRoll->GetX());
    SheetRoll->MarksChanged();
    Changed();
}

bool TLineModel::PressDone(int index)
{
    // Index below 1 or with no station counts as done (true) without touching the strip.
    if (index < 1)
        return true;
    TCutter *st = Station(index);
    if (!st)
        return true;
    st->StopBlades();
    // A stroke shortens the strip by the press's front and back shrink. Example: shrinks 2 and 3
    // take a cut reading of 400 to 395, and the marks from 395 plus the press's x onward are
    // shifted back by 5.
    const double shrink = press_->FrontShrink(index) + press_->BackShrink(index);
    const double reading = CutReading() - shrink;
    SetCutReading(reading);
    strip_->Marks().ShiftFrom<TSheetMark>(-shrink, reading + st->GetX());
    // The result is whether the press mark could be placed, that is, whether the station's
    // position on the strip is not negative.
    const bool added = AddPressMark(st);
    UpdatePressEncoder();
    return added;
}

void TLineModel::FrontCorrection(double x)
{
    // With no mark on the strip, x is used as given. Otherwise d is the distance from CtPress1's
    // position to the last mark. Example: last mark at 1200 and press position 1000 give d 200;
    // with x 50, e is 150 and x becomes -150. A press-punch mark with PunchWidth 30 gives e 230
    // instead.
    if (const TSheetMark *m = strip_->Marks().Last<TSheetMark>()) {
        Sync();
        const double d = m->Pos - StationPos(CtPress1);
        const double e = m->Is<TPressPunchMark>() ? d + Params.PunchWidth : d - x;
        if (e > 0)
            x = -e;
    }
    // The confirmed mark goes at CtPress1's position minus x.
    AddConfirmedCutMarkAt(CtPress1, QStringLiteral("-1"), -1, 0, -x);
}

// Marks.

void TLineModel::AddCutMark(const QString &orderId, int lineNr, bool confirmed, double len)
{
    // The new mark lies len after the last possible cut mark. When a press-punch mark lies more
    // than 5 past that mark, the cut moves to the punch's end and the punch mark is taken off.
    // Example: last at 1000 and len 2000 give 3000; a punch mark at 1500 with width 30 gives 1530
    // instead.
    Sync();
    const double pc = LastPossibleCutMarkPos();
    double p = pc + len;
    if (const TPressPunchMark *pp = strip_->Marks().NextAfter<TPressPunchMark>(pc + 5)) {
        p = pp->Pos + Params.PunchWidth;
        strip_->Marks().Remove(pp); // freed here
    }
    if (confirmed)
        strip_->AddConfirmedCutMark(orderId, lineNr, len, p);
    else
        strip_->AddCutMark(orderId, lineNr, len, p);
    // The press reading then counts to the new mark from CtPress1, less the waste.
    SetPressReading(CtPress1->GetX() - strip_->GetX() - p - Params.WasteInCut);
    Changed();
}

// Places an unconfirmed mark at a station's position on the strip plus an offset.
void TLineModel::AddCutMarkAt(TCutter *station, const QString &orderId, int lineNr, double len, double offset)
{
    Sync();
    strip_->AddCutMark(orderId, lineNr, len, StationPos(station) + offset);
    Changed();
}

// Places an unconfirmed mark at the sum of the two given values.
void TLineModel::AddCutMarkAtPos(const QString &orderId, int lineNr, double len, double a, double b)
{
    Sync();
    strip_->AddCutMark(orderId, lineNr, len, a + b);
    Changed();
}

void TLineModel::AddConfirmedCutMarkAt(TCutter *station, const QString &orderId, int lineNr, double len,
                                       double offset)
{
    Sync();
    const double p = StationPos(station) + offset;
    // Taken before the add: afterwards the new mark itself would be the last one.
    const double last = LastPossibleCutMarkPos();
    // The press window is told how far the new mark lies from the last possible cut mark.
    press_->CutMarkDistance(p - last);
    strip_->AddConfirmedCutMark(orderId, lineNr, len, p);
    // The press reading is reset only when the new mark lies past the previous last one.
    if (p > last)
        SetPressReading(-offset - Params.WasteInCut);
    Changed();
}

bool TLineModel::AddPressPunchMark(TCutter *station, const QString &orderId, int lineNr, double len)
{
    Sync();
    // The punch mark ends at the station, so it begins PunchWidth before it; a start before the
    // strip's front places nothing and returns false.
    const double p = StationPos(station) - Params.PunchWidth;
    if (p < 0)
        return false;
    auto m = std::make_unique<TPressPunchMark>();
    m->OrderId = orderId;
    m->LineNr = lineNr;
    m->Len = len;
    m->Pos = p;
    strip_->AddMarkObject(std::move(m));
    // If the last cut mark lies after the punch, and less than AlertTolMinus past the punch's end,
    // it is pulled back to the punch's end.
    if (TCutMark *c = strip_->Marks().Last<TCutMark>();
        c && c->Pos > p && c->Pos - p - Params.PunchWidth < Params.AlertTolMinus) {
        c->Pos = p + Params.PunchWidth;
        // Moved backwards it may pass other marks: back into its place in the order.
        strip_->Marks().Reinsert(c);
        strip_->MarksChanged();
    }
    Changed();
    return true;
}

bool TLineModel::AddPunch2Mark(TCutter *station)
{
    Sync();
    // A position before the strip's front places nothing; a position before the last cut mark is
    // pushed just past it, so the mark never lands before that cut.
    const double p = StationPos(station);
    if (p < 0)
        return false;
    const double lc = LastCutMarkPos();
    strip_->AddMark<TPunch2Mark>(p < lc ? lc + 0.1 : p);
    Changed();
    return true;
}

bool TLineModel::AddPressMark(TCutter *station)
{
    Sync();
    // The press mark keeps the press's tag and its shrinks, so later counts can read them from the
    // mark.
    const double p = StationPos(station);
    if (p < 0)
        return false;
    auto m = std::make_unique<TPressMark>();
    m->Pos = p;
    m->PressIndex = station->Tag();
    m->FrontShrink = press_->FrontShrink(station->Tag());
    m->BackShrink = press_->BackShrink(station->Tag());
    strip_->AddMarkObject(std::move(m));
    Changed();
    return true;
}

// Places a mark made by the caller; the strip takes ownership.
void TLineModel::AddMark(std::unique_ptr<TSheetMark> mark)
{
    Sync();
    strip_->AddMarkObject(std::move(mark));
    Changed();
}

// The first cut mark past position 0, or x when there is none.
double TLineModel::NextCutMarkPosOr(double x) const
{
    const TCutMark *m = strip_->Marks().NextAfter<TCutMark>(0);
    return m ? m->Pos : x;
}

// These lookups give 0 when the strip has no mark of their kind.
double TLineModel::LastCutMarkPos() const
{
    const TCutMark *m = strip_->Marks().Last<TCutMark>();
    return m ? m->Pos : 0;
}

double TLineModel::LastPossibleCutMarkPos() const
{
    const TPossibleCutMark *m = strip_->Marks().Last<TPossibleCutMark>();
    return m ? m->Pos : 0;
}

double TLineModel::LastConfirmedCutMarkPos() const
{
    const TConfirmedCutMark *m = strip_->Marks().Last<TConfirmedCutMark>();
    return m ? m->Pos : 0;
}

// Where the press counts from: the last confirmed cut mark plus the waste in a cut, or 0 without
// one.
double TLineModel::PressFrontPos() const
{
    const TConfirmedCutMark *m = strip_->Marks().Last<TConfirmedCutMark>();
    return m ? m->Pos + Params.WasteInCut : 0;
}

// Counts the press marks from PressFrontPos onward.
int TLineModel::CountPressMarks() const { return strip_->Marks().CountFrom<TPressMark>(PressFrontPos()); }

// Near the station's position, taken as the cut reading plus the station's x.
bool TLineModel::PressMarkNear(int index, double tol) const
{
    const TCutter *st = Station(index);
    return st && strip_->Marks().Near<TPressMark>(tol, CutReading() + st->GetX());
}

int TLineModel::CountLineSheets(const QString &orderId, int lineNr, double tolPlus, double tolMinus, double len) const
{
    // The length goes through the press window's length correction before the marks are counted.
    return strip_->Marks().CountLineSheets(orderId, lineNr, press_->LengthCorrection(len), Params.WasteInCut, tolPlus,
                                           tolMinus, len);
}

int TLineModel::CountCutMarks(const QString &orderId, double tolPlus, double tolMinus) const
{
    return strip_->Marks().CountCutMarks(orderId, tolPlus, tolMinus);
}

// Swaps the given mark for a confirmed one on the strip and repaints the marks.
TConfirmedCutMark *TLineModel::ConfirmMark(const TSheetMark *mark)
{
    TConfirmedCutMark *c = strip_->Marks().Confirm(mark);
    strip_->MarksChanged();
    return c;
}

// Stack.

void TLineModel::EmptyStack()
{
    // Emptying also zeroes the conveyor reading and tells the target window.
    SheetStackTP->Empty();
    conveyor_->SetReading(0);
    PostMessage(target_, Msg::StackEmptied);
}

void TLineModel::RemoveTopSheet() { SheetStackTP->RemoveTop(); }

bool TLineModel::ConveyorDriven() const { return InverterTransporter->Driven(); }

void TLineModel::SyncStack()
{
    // While the conveyor's inverter drives the rolls, only the limits are set and the stack is not
    // moved by the reading.
    if (ConveyorDriven()) {
        // The stack leaves the line where the rolls end.
        SheetStackTP->SetEmptyLimit(sLineConveyer->GetX());
        SheetStackTP->SetEmptyLimitR(sLineConveyer->GetX() + sLineConveyer->GetLen() + 2000);
        return;
    }
    const double c = conveyor_->Reading();
    // a is how far the stack stands from where the conveyor reading puts it. Example: stack at
    // -3000, length 2000 and reading 1000 give 0, so nothing moves; a reading of 1200 gives -200,
    // and the stack is moved by -200. Differences up to 1 are ignored.
    const double a = -SheetStackTP->GetLen() - c - SheetStackTP->GetX();
    if (std::fabs(a) <= 1)
        return;
    SheetStackTP->SetEmptyLimit(sLineConveyer->GetX());
    SheetStackTP->SetEmptyLimitR(sLineConveyer->GetX() + sLineConveyer->GetLen() + 2000);
    // An empty stack cannot follow the reading, so the reading goes back to 0 instead.
    if (SheetStackTP->IsEmpty())
        conveyor_->SetReading(0);
    else
        SheetStackTP->Move(a);
}

void TLineModel::StackChanged()
{
    // Without the drive, the conveyor reading follows the stack: minus its right end.
    if (!ConveyorDriven())
        conveyor_->SetReading(-(SheetStackTP->GetX() + SheetStackTP->GetLen()));
    Changed();
}

void TLineModel::SetSheetThickness(double h)
{
    // The thickness is always stored; the stack's sheet height changes only for a positive value.
    Params.SheetThickness = h;
    if (h > 0)
        SheetStackTP->SetSheetHeight(h);
}

void TLineModel::UpdatePressEncoder()
{
    PlacePresses();
    // The press reading is CtPress1's x less the strip's x and PressFrontPos, taken after the
    // presses are placed.
    SetPressReading(CtPress1->GetX() - strip_->GetX() - PressFrontPos());
    strip_->update();
}

void TLineModel::UpdatePunchEncoder()
{
    // When compared to the press, the punch reading is the punch's distance from the cutter, less
    // how far the last cut mark lies beyond the cut reading; otherwise it is minus PunchFrontCor.
    if (Params.PunchComparedToPress)
        SetPunchReading(CtPunch->GetX() - Cutter->GetX() - (LastCutMarkPos() - CutReading()));
    else
        SetPunchReading(-Params.PunchFrontCor);
}

// Handshakes.

void TLineModel::SimuDo(int w, int l)
{
    // Station 99 is not a station: with l 1 it switches on programsAnimate_, which stays on, and
    // any other l is ignored.
    if (w == 99) {
        if (l == 1)
            programsAnimate_ = true;
        return;
    }
    TCutter *st = Station(w);
    // l is split into a group (tens digit) and an operation (units digit). Group 0 acts on both
    // blades, 1 on the upper and 2 on the lower; operations 0 to 3 are stop, work, return and
    // home. Example: 12 sends the upper blade back, and 3 puts both blades home. A larger group or
    // operation does nothing.
    const int group = l / 10, op = l % 10;
    if (!st || l < 0 || group > 2 || op > 3)
        return;
    for (TBlade *b : {st->BladeLower(), st->BladeUpper()}) {
        if ((group == 1 && b != st->BladeUpper()) || (group == 2 && b != st->BladeLower()))
            continue;
        switch (op) {
        case 0: b->Stop(); break;
        case 1: b->StartWork(); break;
        case 2: b->StartReturn(); break;
        case 3: b->PutHome(); break;
        }
    }
}

void TLineModel::BladeEvent(TCutter *station, TBladeMessage m)
{
    // Blade events are answered only in simulation with IO Simu on, and only for stations with a
    // row in kHandshakes.
    if (!Simulation() || ioSimu_ == ioSimuOff)
        return;
    const TStationHandshake *h = nullptr;
    for (const TStationHandshake &e : kHandshakes)
        if (e.tag == station->Tag())
            h = &e;
    if (!h)
        return;
    // In message mode, only done and home are posted, carrying the row's tag.
    if (ioSimu_ == ioSimuMessages) {
        if (m == blmsgDone)
            PostMessage(target_, h->done, h->tag, 0);
        else if (m == blmsgHome)
            PostMessage(target_, h->home, h->tag, 0);
        return;
    }
    // Bit mode: a hook, when set, receives the bit; otherwise the bit is set by name on the FormIO
    // window if it exists.
    auto set = [this](const char *name, bool on) {
        const QString n = QString::fromLatin1(name);
        if (n.isEmpty())
            return;
        if (SetBitHook)
            SetBitHook(n, on);
        else if (auto *io = FindWindowAs<TFormIO>(QStringLiteral("FormIO")))
            io->SetBitByName(n, on);
    };
    switch (m) {
    // Done sets down and clears up and service; home clears down and sets up; over-home sets
    // service only; start clears all three; going home clears down.
    case blmsgDone: set(h->service, false); set(h->up, false); set(h->down, true); break;
    case blmsgHome:
    case blmsgPutHome: set(h->service, false); set(h->up, true); set(h->down, false); break;
    case blmsgOverHome: set(h->service, true); break;
    case blmsgStartCut: set(h->service, false); set(h->up, false); set(h->down, false); break;
    case blmsgGoHome: set(h->down, false); break;
    case blmsgOverDone: break;
    }
}

// Saved state.

namespace {
// The keys saved, in this order, and read back in the same order; each key is one entry in the
// section.
const char *const kStateKeys[] = {"sLineLower", "sLineUpper", "sLineConveyer", "SheetFromRoll", "SheetIn",
                                  "SheetStackTP", "EncoderCut", "EncoderPress", "EncoderPunch"};
}

// An unknown key gives an empty text.
QString TLineModel::StateText(const QString &key) const
{
    if (key == QLatin1String("sLineLower"))
        return sLineLower->GetAsString();
    if (key == QLatin1String("sLineUpper"))
        return sLineUpper->GetAsString();
    if (key == QLatin1String("sLineConveyer"))
        return sLineConveyer->GetAsString();
    if (key == QLatin1String("SheetFromRoll"))
        return SheetRoll->SheetText();
    if (key == QLatin1String("SheetIn"))
        return SheetIn->SheetText();
    if (key == QLatin1String("SheetStackTP"))
        return SheetStackTP->Model().AsString();
    if (key == QLatin1String("EncoderCut"))
        return Num(CutReading(), 2);
    if (key == QLatin1String("EncoderPress"))
        return Num(PressReading(), 2);
    if (key == QLatin1String("EncoderPunch"))
        return Num(PunchReading(), 2);
    return {};
}

// Walks backwards so removing a mark does not move the ones still to be checked; a position that
// does not compare as at most the length, NaN included, is dropped.
int TLineModel::DropMarksBeyond(TSheet *sheet, const QString &key)
{
    TSheetMarks &marks = sheet->Marks();
    int dropped = 0;
    for (int i = marks.Count() - 1; i >= 0; --i)
        if (!(marks.At(i)->Pos <= sheet->GetLen())) {
            marks.Remove(marks.At(i));
            ++dropped;
        }
    if (dropped) {
        AddError(SimulatorLog(), QStringLiteral("Saved %1: %2 marks beyond the sheet's end dropped").arg(key).arg(dropped));
        sheet->MarksChanged();
    }
    return dropped;
}

bool TLineModel::ApplyStateText(const QString &key, const QString &text)
{
    int skipped = 0;
    bool ok = true;
    // The encoder keeps its value unless the text reads as a finite number.
    auto readNumber = [&](TcEncoder *e) {
        bool good = false;
        const double v = IniToFloat(text, 0, &good);
        if (good && std::isfinite(v))
            e->SetValue(v);
        ok = good && std::isfinite(v);
    };
    auto readSheet = [&](TSheet *s) {
        // The front and length must read back; otherwise the sheet keeps what it has.
        const QString head = text.section(QLatin1Char(';'), 0, 0);
        bool okX = false, okLen = false;
        const double x = IniToFloat(head.section(QLatin1Char(','), 0, 0), 0, &okX);
        const double len = IniToFloat(head.section(QLatin1Char(','), 1, 1), 0, &okLen);
        if (!okX || !okLen || !std::isfinite(x) || !std::isfinite(len) || !text.contains(QLatin1Char(';'))) {
            ok = false;
            return;
        }
        s->ReadSheetText(text, &skipped);
    };
    if (key == QLatin1String("sLineLower") || key == QLatin1String("sLineUpper")
        || key == QLatin1String("sLineConveyer")) {
        TsLine *line = key == QLatin1String("sLineLower")   ? sLineLower
                       : key == QLatin1String("sLineUpper") ? sLineUpper
                                                            : sLineConveyer;
        // A roll-line text is applied only if it starts with '$' and holds at least one '|'.
        ok = text.startsWith(QLatin1Char('$')) && text.count(QLatin1Char('|')) >= 1;
        if (ok)
            line->SetAsString(text);
    } else if (key == QLatin1String("SheetFromRoll")) {
        readSheet(SheetRoll);
        // SheetRoll is re-derived even when its text was refused.
        SheetRoll->Rederive();
    } else if (key == QLatin1String("SheetIn")) {
        readSheet(SheetIn);
        // Marks that were dropped make the key count as not restored, without the logs below.
        if (DropMarksBeyond(SheetIn, key))
            return false;
    } else if (key == QLatin1String("SheetStackTP")) {
        bool okX = false;
        const double x = IniToFloat(text.section(QLatin1Char(','), 0, 0), 0, &okX);
        // The stack's text needs a finite number before its first comma and at least one '|'.
        ok = okX && std::isfinite(x) && text.contains(QLatin1Char('|'));
        if (ok)
            SheetStackTP->Model().SetAsString(text, &skipped);
    } else if (key == QLatin1String("EncoderCut")) {
        readNumber(EncoderCut);
    } else if (key == QLatin1String("EncoderPress")) {
        readNumber(EncoderPress);
    } else if (key == QLatin1String("EncoderPunch")) {
        readNumber(EncoderPunch);
    } else {
        return false;
    }
    if (!ok)
        AddError(SimulatorLog(), QStringLiteral("Saved %1 unreadable, not restored: %2").arg(key, text.left(80)));
    else if (skipped)
        AddError(SimulatorLog(), QStringLiteral("Saved %1: %2 unreadable pieces left out").arg(key).arg(skipped));
    // True only when the key was read and nothing in it was left out.
    return ok && !skipped;
}

bool TLineModel::SaveState(const QString &section) const
{
    // The writes are grouped between BeginUpdate and EndUpdate, and the result of EndUpdate is
    // returned.
    TIniReadOrder *store = &IniReadOrder();
    store->BeginUpdate();
    for (const char *key : kStateKeys)
        store->WriteString(QString(), section, QString::fromLatin1(key), StateText(QString::fromLatin1(key)));
    return store->EndUpdate();
}

bool TLineModel::RestoreState(const QString &section)
{
    TIniReadOrder *store = &IniReadOrder();
    bool all = true;
    for (const char *key : kStateKeys) {
        const QString k = QString::fromLatin1(key);
        // The section sign is the default for a missing key; a key read back as exactly that is
        // skipped and keeps its current value.
        const QString text = store->ReadString(QString(), section, k, QStringLiteral("\u00a7"));
        if (text == QStringLiteral("\u00a7"))
            continue; // never saved
        // ApplyStateText comes first, so it still runs for every key after an earlier failure.
        all = ApplyStateText(k, text) && all;
    }
    // A saved rear cut leaves SheetIn left of the coil's strip: it is the current strip then.
    if (SheetIn->GetX() > SheetRoll->GetX())
        MakeRollCurrent();
    else
        MakeInCurrent();
    // The conveyor reading is taken from the restored stack, and Sync then puts the current strip
    // at the restored cut reading.
    conveyor_->SetReading(-(SheetStackTP->GetX() + SheetStackTP->GetLen()));
    Sync();
    Changed();
    return all;
}
