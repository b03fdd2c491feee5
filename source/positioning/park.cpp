/*
 * A positioning window whose parameters, laid out in columns and partly kept in an ini section,
 * drive a timer-run move of the strip to a goal. Start checks prerequisites and StartTimerRun
 * resets the run state and starts a 50 ms timer. Each Tick reads the encoder, stops on no movement
 * and reports overshoot beyond Max back. It then picks a frequency by distance zone and, once the
 * strip has stood inside the tolerance band for StopTime, ends with result 1. Finish reports to
 * the caller window or onDone_ unless the run was cancelled. The carry hooks are swapped under
 * carryLock_ and called outside it.
 */
#include "park.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "io/counters.h"
#include "io/encoder.h"
#include "io/inverter.h"
#include "fields/counter.h"
#include "params/param.h"
#include "shell/programevents.h"
#include "toolkit/button.h"
#include "toolkit/label.h"
#include "toolkit/messages.h"
#include "toolkit/panel.h"

namespace {

constexpr int kFieldWidth = 214;
constexpr int kFieldHeight = 24;
// Parameter grid: 22 rows of 26 pixels per column, columns 214 wide.
constexpr int kRows = 22;

// Monotonic seconds for the run clock, unaffected by changes of the wall clock.
double SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

const TPark::TParamDef kParkParams[] = {
    {"ParamSlowingDistance", "Slowing distance", 300, 0, 0, 100000, "Distance to drive with slow speed"},
    {"ParamToleP", "+ tolerance", 2, 2, 0, 1000, "Accepted overshoot"},
    {"ParamToleM", "- tolerance", 2, 2, 0, 1000, "Accepted shortfall"},
    {"ParamSlowSpeed", "Slow speed", 2, 2, 0, 400, "Slowest speed Hz"},
    {"ParamTopSpeed", "Top speed", 20, 2, 0, 400, "Top speed Hz"},
    {"ParamBackSpeed", "Back speed", 20, 2, 0, 400, "Backing top speed Hz"},
    {"ParamGoal", "Goal", 50, 1, -1e9, 1e9, "What distance to drive"},
    {"ParamMoveDiff", "Move diff", 50, 1, -100000, 100000, "Relative move"},
    {"ParamStopTime", "StopTime", 1, 3, 0, 100, "Time the strip must stand still"},
    {"ParamAdv", "Advance", 1, 2, -500, 100000, "Fixed extra advance"},
    {"qParamSlowRun", "Slow Run", 5, 1, 0, 100000, "Distance to use low speed"},
    {"ParamMinRun", "Min.run", 5, 1, 0, 100000, "Shortest distance to drive"},
    {"ParamMaxBack", "Max back", 20, 1, 0, 100000, "Max backing in mm"},
    {"ParamDtNoMove", "No move", 5, 2, 0.5, 1000, "Timeslice to stay before judged not to move"},
    {"ParamTopSpeed2", "Top speed 2", 20, 2, 0, 400, "Top speed 2 Hz"},
    {"ParamUseTop2", "Use top 2", -100000, 0, -100000, 1e9, "Use top speed 2 when less than"},
    {"ParamMoveDiffUnit", "Move diff unit", 50, 1, -100000, 100000, "Move in encoder units"},
    {"ParamEncoderNr", "Encoder number", 1, 0, 0, 200, "Encoder channel"},
};

} // namespace

TCommError *ParkErrorType()
{
    // Built once by the lambda, with thread-safe static initialisation, so "pk" is registered a
    // single time.
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("pk"), QStringLiteral("Positioning"), true, false, false);
        return t;
    }();
    return type;
}

TPark::TPark(QObject *owner) : TPark(owner, QStringLiteral("Park"), false) {}

namespace {

// The line window's defaults (StopTime 0.05, Advance 0, "No move time").
void YasDefaults(TPark::TParamDef &d)
{
    // Only these three entries change; every other parameter keeps the shared defaults.
    if (qstrcmp(d.name, "ParamStopTime") == 0) {
        d.value = 0.05;
        d.hint = "Use in first try";
    } else if (qstrcmp(d.name, "ParamAdv") == 0) {
        d.value = 0;
    } else if (qstrcmp(d.name, "ParamDtNoMove") == 0) {
        d.caption = "No move time";
    }
}

} // namespace

TPark::TPark(QObject *owner, const QString &section, bool yas)
    : TPark(owner, section, yas ? &YasDefaults : nullptr)
{
}

TPark::TPark(QObject *owner, const QString &section, void (*adjust)(TParamDef &))
    : TForm(owner), doneMsg_(Msg::PosDone), clock_(SteadySeconds), section_(section)
{
    // The width fits four parameter columns plus margins.
    SetBounds(60, 40, 4 * kFieldWidth + 24, 730);
    top_ = new TPanel(this);
    top_->SetName(QStringLiteral("PanelTop"));
    top_->SetParentControl(ClientWidget());
    top_->SetAlign(alTop);
    top_->SetHeight(128); // room for the status line and, in "ParkYas", what was learned
    auto button = [this](const char *name, const QString &caption, int left, auto slot) {
        auto *b = new TButton(this);
        b->SetName(QLatin1String(name));
        b->SetParentControl(top_);
        b->SetCaption(caption);
        b->SetBounds(left, 6, 96, 30);
        connect(b, &TControl::OnClick, this, slot);
        return b;
    };
    button("ButtonClose", tr("&Close"), 8, &TPark::ButtonCloseClick);
    stop_ = button("ButtonStop", tr("Stop"), 112, &TPark::ButtonStopClick);
    stop_->SetVisible(false);
    status_ = new TLabel(this);
    status_->SetName(QStringLiteral("LabelStatus"));
    status_->SetParentControl(top_);
    status_->SetBounds(8, 76, 4 * kFieldWidth, 24);
    status_->SetCaption(QStringLiteral("Waiting command"));

    params_ = new TPanel(this);
    params_->SetName(QStringLiteral("PanelParams"));
    params_->SetParentControl(ClientWidget());
    params_->SetAlign(alClient);

    encoder_ = new TcEncoder(this);
    encoder_->SetName(QStringLiteral("EncoderLength"));
    encoder_->SetParentControl(top_);
    encoder_->SetCaption(tr("Length"));
    encoder_->SetLabelWidth(60);
    encoder_->SetDesim(1);
    encoder_->SetBounds(540, 6, 170, 30);
    encoder_->Setcnt(kMainChannel);

    // A local copy, so adjust changes only this window's defaults and never the shared table.
    TParamDef defs[std::size(kParkParams)];
    std::copy(std::begin(kParkParams), std::end(kParkParams), defs);
    if (adjust)
        for (TParamDef &d : defs)
            adjust(d);
    AddParams(defs, int(std::size(defs)));

    timer_ = new QTimer(this);
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, &TPark::Tick);
    // Hides the Stop button when a run-ended message arrives, whatever path ended the run.
    OnMessage(Msg::PosRunEnded, [this](TMessage &) { ShowStopButton(false); });
    ParkErrorType();
}

TPark::~TPark()
{
    // The timer stops before the components go, so no Tick runs against destroyed fields.
    timer_->stop();
    DestroyComponents();
}

// Advances only when the current column holds something, so repeated calls leave no empty columns.
void TPark::NextColumn()
{
    if (row_ > 0) {
        ++column_;
        row_ = 0;
    }
}

void TPark::AddParams(const TParamDef *defs, int count, bool display)
{
    for (int i = 0; i < count; ++i) {
        const TParamDef &d = defs[i];
        if (row_ >= kRows)
            NextColumn();
        // Displays show a number only; parameters ask for a new value when clicked.
        TqParam *param = display ? nullptr : new TqParam(this);
        TCounter *f = param ? param : new TCounter(this);
        f->SetName(QLatin1String(d.name));
        f->SetParentControl(params_);
        f->SetCaption(tr(d.caption));
        f->SetHint(tr(d.hint));
        f->SetLabelWidth(130);
        // Column 1, row 3 lands at left 8+214 = 222, top 6+3·26 = 84.
        f->SetBounds(8 + column_ * kFieldWidth, 6 + row_ * (kFieldHeight + 2), kFieldWidth - 8, kFieldHeight);
        f->SetDesim(d.decimals);
        f->ShowValue(d.value);
        if (param) {
            param->SetMinValue(d.min);
            param->SetMaxValue(d.max);
            // Parameters are stored under this window's section by their name; Load replaces the
            // default shown above with the saved value.
            f->Ini()->SetIniSection(section_);
            f->Ini()->SetSaveName(QLatin1String(d.name));
            f->Ini()->Load();
        }
        fields_.insert(QLatin1String(d.name), f);
        ++row_;
    }
}

TCounter *TPark::Param(const QString &name) const { return fields_.value(name); }

double TPark::P(const char *name) const
{
    const TCounter *f = fields_.value(QLatin1String(name));
    // An unknown name reads as 0, which in Tick turns a missing tolerance or distance into zero.
    return f ? f->GetValue() : 0.0;
}

void TPark::SetP(const char *name, double value)
{
    if (TCounter *f = fields_.value(QLatin1String(name)))
        f->SetValue(value);
}

void TPark::SetCaller(THandle window, int doneMsg)
{
    caller_ = window;
    // A doneMsg of 0 keeps the default PosDone message.
    doneMsg_ = doneMsg ? doneMsg : Msg::PosDone;
}

void TPark::SetGoal(double x) { SetP("ParamGoal", x); }

void TPark::SetStatus(const QString &text)
{
    if (status_)
        status_->SetCaption(text);
}

QString TPark::StatusText() const { return status_ ? status_->Caption() : QString(); }

void TPark::ShowStopButton(bool on) { stop_->SetVisible(on); }

void TPark::PostAnswer(int msg, qintptr wParam, qintptr lParam)
{
    // Without a caller the answer goes to the window's own handle.
    PostMessage(caller_ ? caller_ : Handle(), msg, wParam, lParam);
}

void TPark::Finish(int result, bool evenCancelled)
{
    // A cancelled run reports nothing unless evenCancelled forces it.
    if (cancelled_.load() && !evenCancelled)
        return;
    // A caller window takes precedence; onDone_ is used only when there is none.
    if (caller_)
        PostMessage(caller_, doneMsg_, result, 0);
    else if (onDone_)
        onDone_(result);
}

bool TPark::Start()
{
    // Completion by event or by message: either is enough.
    if (running_.load() || !encoder_ || !inverter_ || !HasCompletion())
        return false;
    cancelled_ = false;
    StartTimerRun();
    return true;
}

void TPark::SetCarry(TParkCarry carry)
{
    std::lock_guard lock(carryLock_);
    carry_ = std::move(carry);
}

double TPark::CarryLimitHz(double hz)
{
    std::function<double(double)> f;
    {
        std::lock_guard lock(carryLock_);
        // The hook is copied under the lock and called outside it, so a hook that calls SetCarry
        // does not deadlock on the non-recursive mutex.
        f = carry_.limitLineHz;
    }
    if (!f)
        return hz;
    const double limited = f(hz);
    // A non-finite limit is ignored and the asked frequency stands.
    return std::isfinite(limited) ? limited : hz;
}

void TPark::CarryStart(double hz)
{
    std::function<void(double)> f;
    {
        std::lock_guard lock(carryLock_);
        f = carry_.startCarry;
    }
    if (f)
        f(hz);
}

void TPark::CarryStopLimit()
{
    std::function<void()> f;
    {
        std::lock_guard lock(carryLock_);
        f = carry_.stopSpeedLimit;
    }
    if (f)
        f();
}

void TPark::EndCarryLimit()
{
    // carryTop_ at 1e300 means no limit is in force; the stop hook therefore runs at most once per
    // run, and only after the carry started.
    if (carryStarted_ && carryTop_ < 1e299) {
        carryTop_ = 1e300;
        CarryStopLimit();
    }
}

int TPark::RaiseRun(double hz)
{
    // Returns -1 without a timer run, 0 when refused, 1 when the new top is taken.
    if (!running_.load() || !timerRun_)
        return -1;
    // Taken while the run still drives at its top speed; the next tick commands it.
    if (!carryStarted_ || carryTop_ > 1e299 || !(hz > 0))
        return 0;
    carryTop_ = hz;
    return 1;
}

void TPark::StartTimerRun()
{
    running_ = true;
    timerRun_ = true;
    carryStarted_ = false;
    carryTop_ = 1e300;
    // The no-move timing starts at the run start, at the encoder value of that moment.
    lastPos_ = encoder_->GetValue();
    lastChange_ = Now();
    // -1 means the strip is not counting its stand inside the band.
    stopTimer_ = -1;
    maxBackReported_ = false;
    ShowStopButton(true);
    SetStatus(QStringLiteral("Running"));
    timer_->start();
}

void TPark::StopTimerRun(int result)
{
    // The timer stops first, so no Tick can command the inverter again after the 0 Hz below.
    timer_->stop();
    EndCarryLimit();
    inverter_->SetFreq(0);
    running_ = false;
    timerRun_ = false;
    ShowStopButton(false);
    SetStatus(QStringLiteral("Waiting command"));
    Finish(result);
}

void TPark::Stop()
{
    // Outside a timer run only the flag is cleared and no result is sent.
    if (timerRun_) {
        if (running_.load())
            StopTimerRun(0);
        return;
    }
    running_ = false;
}

void TPark::Cancel()
{
    // Set before Stop, so the Finish inside StopTimerRun sends nothing.
    cancelled_ = true;
    Stop();
}

void TPark::Tick()
{
    if (!running_.load() || !timerRun_)
        return;
    const double now = Now();
    const double pos = encoder_->GetValue();
    const double goal = P("ParamGoal");
    const bool moved = pos != lastPos_;
    if (moved) {
        lastPos_ = pos;
        lastChange_ = now;
    } else if (now - lastChange_ > std::max(P("ParamDtNoMove"), 0.5) && inverter_->GetValue() != 0) {
        timer_->stop();
        EndCarryLimit();
        inverter_->SetFreq(0);
        running_ = false;
        timerRun_ = false;
        ShowStopButton(false);
        AddError(ParkErrorType(), QStringLiteral("Park: no move at %1 for %2 s").arg(pos, 0, 'f', 1).arg(now - lastChange_, 0, 'f', 1));
        if (!StartProgramEvent(QStringLiteral("RunNoMove")))
            PostAnswer(Msg::PosNoMoveOrWrongDir, 1, 0);
        SetStatus(QStringLiteral("Waiting command"));
        Finish(0);
        return;
    }
    // Too far past the goal: the tick returns without commanding the inverter, which keeps its
    // last frequency.
    if (pos - goal > P("ParamMaxBack")) {
        // One report per distance and goal, not one per tick.
        if (!maxBackReported_ || maxBackDist_ != pos - goal || maxBackGoal_ != goal) {
            maxBackReported_ = true;
            maxBackDist_ = pos - goal;
            maxBackGoal_ = goal;
            PostAnswer(Msg::PosTooFarBack, 0, Handle());
        }
        return;
    }
    const double slowing = P("ParamSlowingDistance"), tp = P("ParamToleP"), tm = P("ParamToleM");
    const double slow = P("ParamSlowSpeed");
    double target = 0;
    // Zones with goal 1000, slowing 300, advance 1, tolerances 2: pos 500 gives top speed, 800
    // slow, 1003 minus slow, 1400 minus back speed, and 999.5 gives 0.
    if (goal > pos + slowing) {
        target = P("ParamTopSpeed");
        // The first time at top speed the carry limits it and starts with what is commanded.
        if (!carryStarted_) {
            carryStarted_ = true;
            carryTop_ = CarryLimitHz(target);
            CarryStart(std::min(target, carryTop_));
        }
        // The carry limit caps the top speed until RaiseRun lifts it or the limit ends.
        target = std::min(target, carryTop_);
    } else if (goal > pos + P("ParamAdv"))
        target = slow;
    else if (pos > goal + slowing)
        target = -P("ParamBackSpeed");
    else if (pos > goal + tp)
        target = -slow;
    else if (goal > pos + tm)
        target = slow;
    // Within the slowing distance the limit ends, so RaiseRun is refused from then on.
    if (goal <= pos + slowing)
        EndCarryLimit(); // slowing down: no raise from now on
    // Inside the tolerance the strip still creeps on to the advance point: a stop at the edge
    // of the band would leave every sheet almost a tolerance short.
    const bool creep = target > 0 && goal > pos + P("ParamAdv");
    // Outside the band, or still creeping toward the advance point, the target is commanded and
    // the stand timing restarts.
    if (pos <= goal - tm || pos >= goal + tp || creep) {
        if (target != inverter_->GetValue())
            inverter_->SetFreq(target);
        stopTimer_ = -1;
        return;
    }
    if (inverter_->GetValue() != 0)
        inverter_->SetFreq(0);
    // The stop timer runs on the monotonic clock: midnight does not end or stretch it.
    if (moved || stopTimer_ < 0) {
        stopTimer_ = now;
        return;
    }
    // The strip has stood for StopTime inside the band, so the run ends with result 1.
    if (now - stopTimer_ >= P("ParamStopTime"))
        StopTimerRun(1);
}

void TPark::ButtonCloseClick(QObject *) { Close(); }

void TPark::ButtonStopClick(QObject *) { Stop(); }
