/*
 * Sets up and runs the positioning loop (cParkThread) from a parameter window. The window
 * registers its parameter and display fields, and builds two adapters: TMachineIo gives the loop a
 * clock, a length channel and the line inverter, and THost gives it logging, status, programs and
 * the carry limits. At start, Prepare picks the inverter and its rates, Settings copies the fields
 * into a TParkSettings snapshot, and the loop is started on its own thread. The end of a run
 * reaches the GUI thread through a queued call to ThreadDone, which copies and shows the
 * diagnostics, then logs and finishes or reports a test run. The learned advance (learning_)
 * belongs to the window and carries over from run to run.
 */
#include "parkyas.h"

#include <QDir>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <thread>

#include "dialogs/ask.h"
#include "errors/errorlog.h"
#include "io/counters.h"
#include "io/encoder.h"
#include "io/inverter.h"
#include "io/iodriver.h"
#include "io/logfile.h"
#include "drives/stopblock.h"
#include "drives/yasparams.h"
#include "machine/ohjaus.h"
#include "params/param.h"
#include "positioning/speedpicture.h"
#include "settings/checkboxini.h"
#include "settings/inisave.h"
#include "shell/programevents.h"
#include "shell/windowregistry.h"
#include "sim/simmotors.h"
#include "toolkit/button.h"
#include "toolkit/component.h"
#include "toolkit/label.h"
#include "toolkit/messages.h"
#include "toolkit/panel.h"

namespace {

// Settings() reads most of these fields by name into TParkSettings, so renaming an entry here
// means renaming its read there. ParamRunning is the flag THost sets during a run, ParamMaxP
// bounds the picture and ParamAutoAdvance seeds the learned average.
const TPark::TParamDef kYasParams[] = {
    {"ParamMoveSpeed", "Move speed", 2, 2, 0, 400, "Speed to use for moving when not driving"},
    {"ParamNoMoveDist", "No move dist", 5, 1, 0, 100000, "Distance (in mm) to be moved in no move time"},
    {"ParamAlertWrongDir", "Alert wrong direction", 5, 1, 0, 100000,
     "Max distance to go wrong direction (in case of wrong in encoder or inverter direction)"},
    {"ParamStopTime2", "StopTime 2", 0.05, 3, 0, 100, "Use when correcting the place"},
    {"ParamRunning", "Running", 0, 0, 0, 1, "Is line running"},
    {"ParamDt2NoMove", "No move time 2", 10, 2, 0.5, 1000,
     "Timeslice to stay before judged not to move if prog RunNoMove exists"},
    {"ParamInverterLogicWait", "Wait", 10, 0, 0, 10000, "Inverter logic wait ms"},
    {"ParamAPros", "a %", 95, 1, 0, 100, "% to use from maximun declaration in calculations (<=100)"},
    {"qParamAf", "af", 0, 3, -1000, 1000, "Coefficent for speed up"},
    {"qParamM", "M", 10, 4, -100000, 100000, "Ratio M: v = M Hz"},
    {"qParamDt", "dt", 0.0005, 4, -1, 1, "Timeslice to follow speed"},
    {"qParamPri", "Pri", 3, 0, 0, 6, "Priviledge to the park thread"},
    {"qParamSTime", "S-time", 0.2, 3, 0, 10, "S-curve time"},
    {"qParamVlower", "Vlower", 5, 2, 0, 400, "Speed lower than that not adjusted Hz"},
    {"ParamSpeedN", "ns", 4, 0, 1, 200, "Number to average speed"},
    {"qParamNoAAdj", "AAdjust", 1, 3, 0, 1000, "Time not to to any adjust acceleration"},
    {"qParamNoDAdj", "NoDAdj", 0.03, 3, 0, 1000, "Time not to to any adjust decceleration"},
    {"ParamMaxP", "Max points", 1500, 0, 0, 1000000, "Max point to the picture"},
    {"ParamMaxAdv", "Max adv", 150, 0, 1, 199, "Max speed to use advance table"},
    {"qParamDtp", "dt pict.", 0.005, 4, -1, 10, "Timeslice to draw the picture"},
    {"ParamSlowFactor", "Slow fact", 0.3, 3, 0, 0.95, "By which is speed multiplied when slowing"},
    {"ParamCompFactor", "Comp.fact", 1.2, 3, 0, 100, "Speed approved when < Comp.fact * Wanted speed"},
    {"ParamTSpeed", "t/speed", 0, 3, 0, 100, "Min time to drive with every speed"},
    {"ParamMoveTry", "Mov.try", 3, 0, 0, 1000, "How many times to try before increasing the goal in move mode"},
    {"ParamMoveInc", "Mov.inc", 1, 2, 0, 1000, "How much to increment goal in move if no move"},
    {"ParamCommDt", "Com. dt", 0.035, 4, 0, 10, "Time counted for communication, 0=automatic"},
    {"ParamProsHz", "% Hz", 100, 1, 0, 100, "How many % weight for Hz when counting speed"},
    {"ParamTTop", "t/top", 0.05, 3, 0, 100, "Min time to drive with top speed"},
    {"ParamConstAdv", "Const.adv", 50, 1, 0, 200, "Below what speed const advance is used"},
    {"ParamConstAdvN", "Adv.N", 5, 0, 1, 200, "How many times average to use to count advance"},
    {"ParamAutoAdvance", "AAdv", 1, 2, -20, 300, "Value for automatic advance"},
    {"ParamVStep1", "VStep1 Hz", 10, 2, 0, 400, "Speed in Hz for step 1"},
    {"ParamVCond1", "VCond1", 2, 2, 0, 100, "Step used when v>VCond1*VStep1"},
    {"ParamVStep2", "VStep2 Hz", 0, 2, 0, 400, "Speed in Hz for step 2"},
    {"ParamVCond2", "VCond2", 2, 2, 0, 100, "Step used when v>VCond2*VStep2"},
    {"ParamChangePrio", "Pri change", 1000, 0, 0, 1e9, "How far from goal to change priority"},
    {"ParamProsFromTheory", "% Theory", 100, 0, 0, 100, "How many % count from theory, rest is counted from last stop"},
    {"Param1stExtradt", "1st extra", 0, 3, 0, 10, "How much extra time needed to start declaration to first declaration"},
};

// Added in a second column as displays; ShowDiagnostics fills them by name from TParkDiagnostics.
const TPark::TParamDef kDisplays[] = {
    {"Counter1Delay", "1. delay", 0, 4, -1e9, 1e9, "Time of the first frequency command"},
    {"CounterA", "a", 0, 1, -1e9, 1e9, "Measured deceleration"},
    {"CounterMaxV", "Max v", 0, 1, -1e9, 1e9, "Speed at the first slow-down"},
    {"CounterSlowT", "Slow t", 0, 3, -1e9, 1e9, "Time from first slow-down to stop"},
    {"CounterDtMin", "dt min", 0, 5, -1e9, 1e9, "Shortest loop time"},
    {"CounterDtMax", "dt max", 0, 5, -1e9, 1e9, "Longest time without prosessor time"},
    {"CounterSlowStart", "slow start", 0, 1, -1e9, 1e9, "Place to start the first decl."},
    {"Counter1stT", "1st t", 0, 3, -1e9, 1e9, ""},
    {"CounterNLoop", "n loop", 0, 0, -1e9, 1e9, "How many times looped the park loop"},
    {"CounterCommDx", "comm dx", 0, 2, -1e9, 1e9, ""},
    {"CounterNSpeed", "n speed", 0, 0, -1e9, 1e9, "How many times speed is adjusted"},
    {"CounterNOut", "n out th.", 0, 0, -1e9, 1e9, "How many times out from the park thread"},
    {"CounterM", "M", 0, 3, -1e9, 1e9, "MaxV/MaxHZ = M value"},
    {"CounterVStop", "v stop", 0, 1, -1e9, 1e9, "Speed where started the final stop"},
    {"CounterAd", "ad", 0, 1, -1e9, 1e9, "Decceleration"},
    {"CounterAa", "aa", 0, 1, -1e9, 1e9, "Acceleration"},
    {"CounterDiff", "Diff", 0, 2, -1e9, 1e9, "How far the first stop was from goal"},
    {"CounterNrPark", "NrPark", 0, 0, -1e9, 1e9, "How many time to adjust during park"},
    {"CounterTotalTime", "Total time", 0, 2, -1e9, 1e9, ""},
    {"CounterAdv", "Adv.", 0, 2, -1e9, 1e9, "How much advance"},
    {"CounterXStop", "x stop", 0, 2, -1e9, 1e9, "Where to start final stop"},
};

// Only differences of this value are used (TMachineIo subtracts steady0_, the reader divides by
// elapsed time), so the steady clock's origin never shows.
double SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The speed of an encoder channel as the picture draws it: the counter's own reading, or on the
// simulated back end (which keeps no counter speed) the change of position over 60 ms or more.
// Called on the positioning thread only.
std::function<double()> ChannelSpeedReader(int channel)
{
    // Only the simulated back end lacks a counter speed; every other back end reads the counter
    // directly.
    if (IoBackEnd() != TIoBackEnd::Simulated)
        return [channel] { return ChannelSpeed(channel); };
    // The mutable captures keep one window per reader; t0 = -1 marks that no sample has been taken
    // yet.
    return [channel, t0 = -1.0, x0 = 0.0, speed = 0.0]() mutable {
        const double t = SteadySeconds(), x = ChannelPosition(channel);
        // Example: the first call stores t0 and x0 and returns 0. A call 0.06 s later with x moved
        // 3 mm returns 50 mm/s and restarts the window, and calls in between return the last
        // speed.
        if (t0 < 0 || t - t0 >= 0.06) {
            if (t0 >= 0)
                speed = (x - x0) / (t - t0);
            t0 = t;
            x0 = x;
        }
        return speed;
    };
}

// The inverter rates of a line without a parameter set (the simulator's line).
constexpr double kSimRate = 50, kSimMinHz = 0, kSimMaxHz = 60;

} // namespace

// The machine as the loop sees it: the clock in seconds (monotonic, on ClockValue's origin),
// the length channel, and the line inverter field.
class TParkYas::TMachineIo : public TParkClock, public TParkEncoder, public TParkInverter
{
public:
    // base_ and steady0_ are taken together, so Now() starts at ClockValue() and then advances
    // with the steady clock. differentiate_ is fixed for the adapter's lifetime.
    TMachineIo(int channel, TcInverter *inverter, TOhjaus *gate, double accel, double decel, double minHz, double maxHz)
        : channel_(channel), inverter_(inverter), gate_(gate), accel_(accel), decel_(decel), minHz_(minHz), maxHz_(maxHz),
          base_(ClockValue()), steady0_(SteadySeconds()), differentiate_(IoBackEnd() == TIoBackEnd::Simulated)
    {
    }
    // Example: ClockValue() is 1000 at construction, so 2.5 s later this returns 1002.5.
    double Now() override { return base_ + SteadySeconds() - steady0_; }
    // Blocks the calling thread, which is the loop's own thread during a thread run.
    void Sleep(double s) override { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }
    double Position() override { return ChannelPosition(channel_); }
    double Speed() override
    {
        if (!differentiate_)
            return ChannelSpeed(channel_);
        // The simulated back end keeps no counter speed: differences over 60 ms, where the
        // simulator's 20 ms steps average out.
        const double t = Now(), x = Position();
        // The first call only stores the sample and returns the initial speed_ of 0.
        if (t - t0_ >= 0.06 || t0_ < 0) {
            if (t0_ >= 0)
                speed_ = (x - x0_) / (t - t0_);
            t0_ = t;
            x0_ = x;
        }
        return speed_;
    }
    // Returns false when the command was not passed on; the loop learns of a refused command only
    // through this result.
    bool SetFrequency(double hz) override
    {
        // Refused when the field is failed or nothing would carry the command.
        if (!inverter_ || inverter_->Failed())
            return false;
        // The machine control window is the one gate to real inverters; a line simulated
        // without an inverter of its own drives the simulator directly.
        if (gate_ && (!DriveCommSimulated() || inverter_->IsActive()))
            return gate_->SetFrequency(inverter_, hz);
        // With simulated drive communication, a field with neither a simulator inverter nor
        // parameters is refused; otherwise a field without parameters is refused.
        if (DriveCommSimulated() ? !inverter_->SimInverter() && !inverter_->Params() : !inverter_->Params())
            return false;
        // Set on the field directly; true here means only that the value was handed over.
        inverter_->SetFreq(hz);
        return true;
    }
    double AccelRate() const override { return accel_; }
    double DecelRate() const override { return decel_; }
    double MinHz() const override { return minHz_; }
    double MaxHz() const override { return maxHz_; }

private:
    int channel_;
    // A QPointer reads as null once its object is destroyed, so a deleted field or gate makes
    // SetFrequency refuse.
    QPointer<TcInverter> inverter_;
    QPointer<TOhjaus> gate_;
    double accel_, decel_, minHz_, maxHz_;
    double base_, steady0_;
    bool differentiate_;
    // t0_ = -1 means no sample yet; see Speed().
    double t0_ = -1, x0_ = 0, speed_ = 0;
};

// The loop's callbacks into the window. They are called on the loop's thread, so Status and
// RunProgram move their work to the GUI thread.
class TParkYas::THost : public TParkHost
{
public:
    explicit THost(TParkYas *w) : w_(w) {}
    void Post(int msg, qintptr wParam, qintptr lParam) override
    {
        // For PosTooFarBack, the window's own handle is posted in place of the loop's lParam.
        w_->PostAnswer(msg, wParam, msg == Msg::PosTooFarBack ? w_->Handle() : lParam);
    }
    void Log(const QString &line) override { AddError(ParkErrorType(), line); }
    void Status(const QString &text) override
    {
        // Queued: SetStatus runs later on the window's thread, with the text captured by value.
        QMetaObject::invokeMethod(w_, [w = w_, text] { w->SetStatus(text); }, Qt::QueuedConnection);
    }
    bool StopRequested() override { return StopBlock().StopRequested(); }
    void SetRunningFlag(bool on) override { w_->SetP("ParamRunning", on ? 1 : 0); }
    bool RunningFlag() override { return w_->P("ParamRunning") != 0; }
    bool RunProgram(const QString &name) override
    {
        bool started = false;
        // started stays false unless the lambda actually runs. The cancel flag and 2000 are passed
        // to RunOnGuiThread as they stand.
        RunOnGuiThread([&] { started = StartProgramEvent(name); }, &cancel, 2000);
        return started;
    }
    double LimitLineHz(double hz) override { return w_->CarryLimitHz(hz); }
    void StartCarry(double hz) override { w_->CarryStart(hz); }
    void StopSpeedLimit() override { w_->CarryStopLimit(); }
    // Set by the window's destructor before the loop is terminated, and cleared by StartThread for
    // each new run.
    std::atomic_bool cancel{false};

private:
    TParkYas *w_;
};

// The parameter fields fill the first column; NextColumn puts the displays beside them.
TParkYas::TParkYas(QObject *owner) : TPark(owner, QStringLiteral("ParkYas"), true), host_(std::make_unique<THost>(this))
{
    SetCaption(QStringLiteral("ParkYas"));
    AddParams(kYasParams, int(std::size(kYasParams)));
    NextColumn();
    AddParams(kDisplays, int(std::size(kDisplays)), true);

    // Each box loads its saved state from the "ParkYas" section at once, so Checked() already
    // holds the last saved value when Settings() or StartThread read it.
    auto check = [this](const char *name, const QString &caption, const QString &hint, int left) {
        auto *c = new TCheckBoxIni(this);
        c->SetName(QLatin1String(name));
        c->SetParentControl(TopPanel());
        c->SetCaption(caption);
        c->SetHint(hint);
        c->SetBounds(left, 44, 160, 24);
        c->Ini()->SetIniSection(QStringLiteral("ParkYas"));
        c->Ini()->SetSaveName(QLatin1String(name));
        c->Ini()->Load();
        return c;
    };
    runInverterLogic_ = check("CBRunInverterLogic", tr("Run inverter logic"), tr("Line is runned by inverter logic"), 8);
    logFile_ = check("CheckBoxLogFile", tr("Log file"), tr("Write one line per run to the program log"), 176);
    logSpeed_ = check("CBLogSpeed", tr("Log speed"), tr("Save each run's speed record"), 344);

    // The slot is a member-function pointer of TParkYas, connected to the button's click with this
    // window as context.
    auto button = [this](const char *name, const QString &caption, int left, auto slot) {
        auto *b = new TButton(this);
        b->SetName(QLatin1String(name));
        b->SetParentControl(TopPanel());
        b->SetCaption(caption);
        b->SetBounds(left, 6, 96, 30);
        b->SetTabStop(true);
        connect(b, &TControl::OnClick, this, slot);
    };
    button("ButtonInvParam", tr("&InvParam"), 216, &TParkYas::ButtonInvParamClick);
    button("ButtonPicture", tr("&Picture"), 320, &TParkYas::ButtonPictureClick);
    button("ButtonClear", tr("C&lear"), 424, &TParkYas::ButtonClearClick);
    button("ButtonTestRun", tr("&Test run"), 740, &TParkYas::ButtonTestRunClick);

    // The line inverter: the machine control window's when it offers one, else a field of
    // this window that drives the simulator's line.
    ownInverter_ = new TcInverter(this);
    ownInverter_->SetName(QStringLiteral("InverterLine"));
    ownInverter_->SetParentControl(TopPanel());
    ownInverter_->SetCaption(tr("Hz"));
    ownInverter_->SetLabelWidth(60);
    ownInverter_->SetDesim(2);
    ownInverter_->SetBounds(540, 42, 170, 28);
    SetInverter(ownInverter_);

    // What the runs taught: the learned average and the advance table, refreshed after each run.
    learnedLabel_ = new TLabel(this);
    learnedLabel_->SetName(QStringLiteral("LabelLearned"));
    learnedLabel_->SetParentControl(TopPanel());
    learnedLabel_->SetBounds(8, 102, 1000, 22);
    // Length and Hz follow the strip during a thread run (the worker only stores values).
    live_ = new QTimer(this);
    live_->setInterval(100);
    connect(live_, &QTimer::timeout, this, &TParkYas::RefreshLive);

    QDir().mkpath(QStringLiteral("speed")); // a failure is ignored: records are not saved then
    BindChannel(8, 3);
    // StartThread resizes the average again, so a changed ParamConstAdvN takes effect at the next
    // run.
    learning_.learned.Resize(int(P("ParamConstAdvN")));
    learning_.learned.Reset(P("ParamAutoAdvance"));
    // Answers of a test run come to this window.
    OnMessage(Msg::PosNoMoveOrWrongDir, [this](TMessage &m) {
        // wParam 2 reports a wrong direction; any other value reports no movement.
        SetStatus(m.wParam == 2 ? tr("Wrong direction") : tr("No move"));
    });
    OnMessage(Msg::PosTooFarBack, [this](TMessage &) { SetStatus(tr("Too far back")); });
    // Editing ParamAutoAdvance resets the learned average to the new value; the advance table is
    // kept.
    if (auto *aadv = qobject_cast<TqParam *>(Param(QStringLiteral("ParamAutoAdvance"))))
        connect(aadv, &TqParam::AfterSet, this, [this](QObject *, double &v, bool &) {
            learning_.learned.Reset(v);
            ShowLearned();
        });
    ShowLearned();
}

// Order matters: cancel any pending GUI call, ask the loop to end, then join it before the thread
// object is destroyed. Only an injected inverter is given a final 0 Hz here.
TParkYas::~TParkYas()
{
    if (thread_) {
        host_->cancel = true;
        thread_->Terminate();
        thread_->Join();
        if (inverterIo_)
            inverterIo_->SetFrequency(0);
        thread_.reset();
    }
    DestroyComponents();
}

// Any adapter left null is taken from the machine adapter in StartThread. A non-null encoder also
// makes Start use the thread even when drive communication is simulated.
void TParkYas::SetParkIo(TParkClock *clock, TParkEncoder *encoder, TParkInverter *inverter)
{
    clock_ = clock;
    encoder_ = encoder;
    inverterIo_ = inverter;
}

// Links the field to the simulator window's "InverterLine" only when it has no simulator inverter
// yet, so repeated calls change nothing.
void TParkYas::ConnectSimulator()
{
    TcInverter *inv = Inverter();
    if (!inv || inv->SimInverter())
        return;
    if (QObject *simu = FindWindow(QStringLiteral("FSimu")))
            if (auto *sim = qobject_cast<TsInverter *>(FindComponent(simu, QStringLiteral("InverterLine"))))
                inv->SetSimInverter(sim);
}

// Does nothing when the line runs by inverter logic, so the rates from earlier stay in place.
// Otherwise it picks the inverter, resets any pending fault and fills accel_, decel_, minHz_ and
// maxHz_ before StartThread builds TMachineIo from them.
void TParkYas::Prepare()
{
    if (inverterLogic_ && runInverterLogic_->Checked())
        return;
    // The line inverter of the machine control window, unless a caller gave another.
    if (auto *ohjaus = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus"))) {
        gate_ = ohjaus;
        // Only the window's own field is replaced, so an inverter set by a caller stays.
        if (Inverter() == ownInverter_ && ohjaus->Inverter(0))
            SetInverter(ohjaus->Inverter(0));
    }
    ConnectSimulator();
    TcInverter *inv = Inverter();
    if (inv && inv->Params() && inv->IsActive()) {
        // A fault left from before would refuse the run's first command.
        auto *set = dynamic_cast<TYasParams *>(inv->Params());
        // The fault is reset only over real drive communication; a failed reset is logged and the
        // run still goes on.
        if (set && !DriveCommSimulated() && !set->ResetFault())
            AddError(ParkErrorType(), QStringLiteral("Park: the line inverter's fault could not be reset"));
        accel_ = inv->AccelRate();
        decel_ = inv->DecelRate();
        minHz_ = inv->MinHz();
        maxHz_ = inv->MaxHz();
    }
    // A set without its parameters (no type file, or only simulated) gives no rates: the
    // loop then plans with those of the simulator's line rather than with 0 Hz/s.
    const bool rates = std::isfinite(accel_) && accel_ > 0 && std::isfinite(decel_) && decel_ > 0
                       && std::isfinite(maxHz_) && maxHz_ > 0 && std::isfinite(minHz_) && minHz_ >= 0;
    if (!(inv && inv->Params() && inv->IsActive()) || !rates) {
        accel_ = decel_ = kSimRate;
        minHz_ = kSimMinHz;
        maxHz_ = kSimMaxHz;
    }
}

// cParkThread keeps its goal in an atomic, so the GUI thread can move the goal of a running loop.
void TParkYas::SetGoal(double x)
{
    TPark::SetGoal(x);
    if (thread_)
        thread_->SetGoal(x);
}

// A snapshot: the thread stores its own copy, so a field edited during a run reaches only the next
// run. maxTravel, stopDeadBand, stopWaitLimit and maxRounds keep their struct defaults.
TParkSettings TParkYas::Settings() const
{
    TParkSettings s;
    s.slowingDistance = P("ParamSlowingDistance");
    s.toleP = P("ParamToleP");
    s.toleM = P("ParamToleM");
    s.slowSpeed = P("ParamSlowSpeed");
    s.topSpeed = P("ParamTopSpeed");
    s.backSpeed = P("ParamBackSpeed");
    s.stopTime = P("ParamStopTime");
    s.advance = P("ParamAdv");
    s.slowRun = P("qParamSlowRun");
    s.minRun = P("ParamMinRun");
    s.maxBack = P("ParamMaxBack");
    s.dtNoMove = P("ParamDtNoMove");
    s.topSpeed2 = P("ParamTopSpeed2");
    s.useTop2 = P("ParamUseTop2");
    s.moveSpeed = P("ParamMoveSpeed");
    s.noMoveDist = P("ParamNoMoveDist");
    s.alertWrongDir = P("ParamAlertWrongDir");
    s.stopTime2 = P("ParamStopTime2");
    s.dt2NoMove = P("ParamDt2NoMove");
    s.aPros = P("ParamAPros");
    s.af = P("qParamAf");
    s.m = P("qParamM");
    s.dt = P("qParamDt");
    s.pri = P("qParamPri");
    s.sTime = P("qParamSTime");
    s.vLower = P("qParamVlower");
    s.speedN = P("ParamSpeedN");
    s.aAdjust = P("qParamNoAAdj");
    s.noDAdj = P("qParamNoDAdj");
    s.maxAdv = P("ParamMaxAdv");
    s.dtp = P("qParamDtp");
    s.slowFactor = P("ParamSlowFactor");
    s.compFactor = P("ParamCompFactor");
    s.tSpeed = P("ParamTSpeed");
    s.moveTry = P("ParamMoveTry");
    s.moveInc = P("ParamMoveInc");
    s.commDt = P("ParamCommDt");
    s.prosHz = P("ParamProsHz");
    s.tTop = P("ParamTTop");
    s.constAdv = P("ParamConstAdv");
    s.constAdvN = P("ParamConstAdvN");
    s.vStep1 = P("ParamVStep1");
    s.vCond1 = P("ParamVCond1");
    s.vStep2 = P("ParamVStep2");
    s.vCond2 = P("ParamVCond2");
    s.changePrio = P("ParamChangePrio");
    s.prosFromTheory = P("ParamProsFromTheory");
    s.firstExtraDt = P("Param1stExtradt");
    // True only when inverter logic is set and its box is checked, the same test Prepare uses to
    // skip itself.
    s.inverterLogic = inverterLogic_ && runInverterLogic_->Checked();
    s.inverterLogicWait = P("ParamInverterLogicWait");
    return s;
}

// The base class's run is used only with simulated drive communication, outside a test run and
// without an injected encoder; every other case uses the thread.
bool TParkYas::Start()
{
    if (DriveCommSimulated() && !testRun_ && !encoder_)
        return TPark::Start();
    return StartThread();
}

// While a loop runs, returns 1 when it took the raise and 0 when it refused it; otherwise the base
// class decides.
int TParkYas::RaiseRun(double hz)
{
    if (thread_ && !thread_->Finished())
        return thread_->Raise(hz) ? 1 : 0;
    return TPark::RaiseRun(hz);
}

bool TParkYas::StartThread()
{
    // Refuses a second run while one is active or its thread object is still held.
    if (running_.load() || thread_ || !Encoder() || !Inverter() || !HasCompletion())
        return false;
    cancelled_ = false;
    timerRun_ = false;
    Prepare();
    learning_.learned.Resize(int(P("ParamConstAdvN")));
    if (!encoder_) {
        // The encoder's active channel is used when it is positive; otherwise kMainChannel is
        // used.
        machine_ = std::make_unique<TMachineIo>(Encoder()->ActiveChannel() > 0 ? Encoder()->ActiveChannel() : kMainChannel,
                                                Inverter(), gate_, accel_, decel_, minHz_, maxHz_);
    }
    // Each of the three pieces is chosen separately: an injected adapter when given, otherwise the
    // machine adapter.
    TParkClock &clock = clock_ ? *clock_ : static_cast<TParkClock &>(*machine_);
    TParkEncoder &encoder = encoder_ ? *encoder_ : static_cast<TParkEncoder &>(*machine_);
    TParkInverter &inverter = inverterIo_ ? *inverterIo_ : static_cast<TParkInverter &>(*machine_);
    running_ = true;
    stopPressed_ = false;
    host_->cancel = false;
    SetP("ParamRunning", 1);
    ShowStopButton(true);
    recorder_.SetLogSpeed(logSpeed_ && logSpeed_->Checked());
    recorder_.SetTimePerSpeed(P("ParamTSpeed"));
    // The run draws into the picture window (which takes no points while it is hidden);
    // encoder channel 8 is the second encoder of the line.
    if (auto *picture = FindWindowAs<TFormSpeedPicture>(QStringLiteral("FormSpeedPicture")))
        recorder_.SetPicture(picture->Lines(), int(P("ParamMaxP")), ChannelSpeedReader(8));
    else
        recorder_.SetPicture(nullptr, 0);
    // The loop gets the settings snapshot, the goal field's current value and the window's
    // recorder for speed records.
    thread_ = std::make_unique<cParkThread>(clock, encoder, inverter, *host_, learning_, Settings(), P("ParamGoal"),
                                            &recorder_);
    // The callback runs on the loop's thread, which cannot join itself, so ThreadDone is queued to
    // the GUI thread, where the join and reset happen.
    thread_->Start([this](bool ok) {
        QMetaObject::invokeMethod(this, [this, ok] { ThreadDone(ok); }, Qt::QueuedConnection);
    });
    live_->start();
    return true;
}

void TParkYas::ThreadDone(bool ok)
{
    // With no thread held, there is nothing to collect and the call returns at once.
    if (!thread_)
        return;
    thread_->Join();
    // Copied before reset(), which destroys the thread object together with its diagnostics.
    lastDiag_ = thread_->Diagnostics();
    thread_.reset();
    live_->stop();
    // One last refresh after the timer has stopped, so the fields show where the strip came to
    // rest.
    RefreshLive();
    // STOP from this window or from the machine's stop block.
    const bool stopped = !ok && (stopPressed_ || host_->StopRequested());
    lastResult_ = ok ? 1 : 0;
    SetP("ParamRunning", 0);
    ShowDiagnostics(lastDiag_);
    if (logFile_->Checked())
        ProgramLog().Write(ParkLogLine(lastDiag_));
    if (testRun_) {
        testRun_ = false;
        SetCaller(savedCaller_, DoneMsg());
        const double pos = Encoder()->GetValue();
        const QString how = ok ? tr("stopped") : stopped ? tr("ended by STOP") : tr("failed");
        // Example: goal 1500 with the strip at 1502.3 shows error 2.30; the sign is position minus
        // goal.
        SetStatus(tr("Test run %1: at %2, goal %3, error %4")
                      .arg(how)
                      .arg(pos, 0, 'f', 2).arg(testGoal_, 0, 'f', 2).arg(pos - testGoal_, 0, 'f', 2));
    } else {
        Finish(lastResult_);
        if (stopped)
            SetStatus(tr("Positioning ended by STOP at %1").arg(Encoder()->GetValue(), 0, 'f', 2));
    }
    PostMessage(Handle(), Msg::PosRunEnded);
    // Cleared last, so StartThread and TestRun keep refusing until the run has been fully
    // reported.
    running_ = false;
}

void TParkYas::Stop()
{
    // A run driven by the base class's timer is stopped by the base class.
    if (timerRun_) {
        TPark::Stop();
        return;
    }
    running_ = false;
    if (thread_) {
        // The thread is not joined here; ThreadDone sees stopPressed_ when the loop reports.
        stopPressed_ = true;
        thread_->Terminate(); // the thread ends on its own and reports
    }
}

void TParkYas::ShowDiagnostics(const TParkDiagnostics &d)
{
    const std::pair<const char *, double> values[] = {
        {"Counter1Delay", d.firstDelay}, {"CounterA", d.a},          {"CounterMaxV", d.maxV},
        {"CounterSlowT", d.slowT},       {"CounterDtMin", d.dtMin},  {"CounterDtMax", d.dtMax},
        {"CounterSlowStart", d.slowStart}, {"Counter1stT", d.firstT}, {"CounterNLoop", d.nLoop},
        {"CounterCommDx", d.commDx},     {"CounterNSpeed", d.nSpeed}, {"CounterNOut", d.nOut},
        {"CounterM", d.mValue},          {"CounterVStop", d.vStop},  {"CounterAd", d.ad},
        {"CounterAa", d.aa},             {"CounterDiff", d.diff},    {"CounterNrPark", d.nrPark},
        {"CounterTotalTime", d.totalTime}, {"CounterAdv", d.adv},    {"CounterXStop", d.xStop},
    };
    // A name with no field is skipped; NaN or infinite values are shown as 0.
    for (const auto &[name, v] : values)
        if (TCounter *f = Param(QLatin1String(name)))
            f->ShowValue(std::isfinite(v) ? v : 0);
    if (TCounter *aadv = Param(QStringLiteral("ParamAutoAdvance")))
        aadv->ShowValue(learning_.learned.Mean());
    ShowLearned();
}

QString TParkYas::LearnedText() const
{
    QStringList parts;
    // Only speeds with a positive learned value are listed. Example text: "Learned advance 48.20
    // mm (of 5 values); by stop speed (mm/s): 3: 1.50  10: 4.00".
    for (int speed = 0; speed < TAdvList::kSize; ++speed) {
        const double v = learning_.table.At(speed);
        if (v > 0)
            parts << QStringLiteral("%1: %2").arg(speed).arg(v, 0, 'f', 2);
    }
    const QString table = parts.isEmpty() ? tr("nothing yet") : parts.join(QStringLiteral("  "));
    return tr("Learned advance %1 mm (of %2 values); by stop speed (mm/s): %3")
        .arg(learning_.learned.Mean(), 0, 'f', 2)
        .arg(learning_.learned.Count())
        .arg(table);
}

void TParkYas::ShowLearned()
{
    if (learnedLabel_)
        learnedLabel_->SetCaption(LearnedText());
}

// Runs on the GUI thread from the timer. Reading the fields here lets them update their displays
// while the worker only stores values.
void TParkYas::RefreshLive()
{
    // The fields read the channel and the commanded frequency; the worker only stores them.
    if (TcEncoder *e = Encoder())
        e->GetValue();
    // When the line uses another window's inverter, the own field mirrors its value.
    if (TcInverter *inv = Inverter(); inv && inv != ownInverter_)
        ownInverter_->ShowValue(inv->GetValue());
}

bool TParkYas::TestRun(double length)
{
    if (running_.load() || thread_ || !std::isfinite(length))
        return false;
    ConnectSimulator();
    testRun_ = true;
    // The goal lies length ahead of the current position: at 250 a test of 1500 gives a goal of
    // 1750. The injected encoder is used when present.
    testGoal_ = (encoder_ ? encoder_->Position() : Encoder()->GetValue()) + length;
    SetP("ParamGoal", testGoal_);
    // A test run reports in the status line; its answers come to this window.
    savedCaller_ = Caller();
    // While the test runs, its done message comes to this window; the previous caller is restored
    // by ThreadDone, or here when the start fails.
    SetCaller(Handle(), DoneMsg());
    const bool ok = StartThread();
    if (!ok) {
        testRun_ = false;
        SetCaller(savedCaller_, DoneMsg());
    }
    return ok;
}

void TParkYas::ButtonTestRunClick(QObject *)
{
    // The length proposed in the dialog; nothing happens when the dialog is cancelled.
    double length = 1500;
    if (!AskNumber(tr("Length to drive"), length, 1, false, 100000, 1))
        return;
    if (!TestRun(length))
        SetStatus(tr("Test run not started: a run is going on or the line has no inverter"));
}

void TParkYas::ButtonClearClick(QObject *)
{
    // What this window learned goes back to its start, and the speed records go (the history
    // takes its own lock: a run may be using it).
    speedHistory_.Clear();
    learning_.table.Clear();
    learning_.learned.Reset(P("ParamAutoAdvance"));
    ShowLearned();
}

void TParkYas::ButtonPictureClick(QObject *)
{
    // Shows the picture window only when it exists.
    if (auto *w = FindWindowAs<TForm>(QStringLiteral("FormSpeedPicture")))
        w->Show();
}

void TParkYas::ButtonInvParamClick(QObject *)
{
    // Opens the parameters of the machine control window's first inverter, when that window
    // exists.
    if (auto *w = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus")))
        w->ShowInverterParams(0);
}
