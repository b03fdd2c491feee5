/*
 * Runs the conveyor positioning window, which drives conveyors for a time worked out from an
 * estimate of where they are, rather than from the line's length. The fields feed the TTimePark
 * core and the conveyor estimate through Settings and ApplySettings, and THost carries the core's
 * answers and end-of-run reports back onto the window's thread. When the machine control window is
 * found, its clock, estimate and command thread are used. Otherwise the window makes its own, and
 * the commands feed their frequencies straight into that estimate. Each TConvGroupBox picks which
 * of conveyors 1 to 4 take part in a test, a move, following or a CoG run.
 */
#include "parkyastime.h"

#include <QTimer>
#include <cmath>

#include "drives/yasparams.h"
#include "errors/errorlog.h"
#include "io/encoder.h"
#include "io/inverter.h"
#include "fields/counter.h"
#include "machine/ohjaus.h"
#include "params/param.h"
#include "positioning/convestimate.h"
#include "positioning/convthread.h"
#include "settings/checkboxini.h"
#include "settings/inisave.h"
#include "shell/windowregistry.h"
#include "toolkit/button.h"
#include "toolkit/messages.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"

namespace {

// The ini section shared by TPark's fields and by the four group boxes, so their saved states live
// together.
const QString kSection = QStringLiteral("ParkYasTime");

// Each entry becomes a TPark field that is read back by its name through P(). qParamM is the ratio
// the estimate uses, and ParamUseConv is the conveyor linked to the encoder.
const TPark::TParamDef kTimeParams[] = {
    {"qParamM", "M", 2, 2, -100000, 100000, "Ratio M: v = M Hz"},
    {"ParamTestTime", "Test time", 10, 2, 0.5, 60, "Time to drive on test"},
    {"ParamTestDistance", "Test distance", 0, 1, -30000, 30000, "Measured test  distance in mm"},
    {"ParamMoveAfter1st", "1st move", 0, 1, -30000, 30000, "How much to move conveyer after 1st dropped sheet"},
    {"ParamMoveAfterNth", "nth move", 0, 1, -30000, 30000, "How much to move conveyer after n:th dropped sheet"},
    {"ParamN", "n", 0, 0, -30000, 30000, "n = Move after n sheet"},
    {"ParamProsForw", "% forw.speed", 0, 1, -100, 300, "How many % of line speed to go forward"},
    {"ParamProsBack", "% back speed", 0, 1, -100, 300, "How many % of line speed to back"},
    {"ParamFollowAfter", "Follow after", -30, 1, -30000, 30000, "Follow after measure greater than this"},
    {"ParamUseConv", "Conv. to encoder", 1, 0, 0, 100000, "Connect conv# to encoder"},
    {"ParamConv1Pros", "Conv 1 %", 100, 1, -1000, 1000, ""},
    {"ParamConv2Pros", "%", 80, 1, 1, 1000, "How many % from conv. 1 speed is used for conv. 2"},
    {"ParamConv3Pros", "Conv 3 %", 80, 1, 1, 1000, "How many % from conv. 1 speed is used for conv. 3"},
    {"ParamConv4Pros", "Conv 4 %", 80, 1, 1, 1000, "How many % from conv. 1 speed is used for conv. 4"},
};

// Added with the extra flag set. ThreadDone writes the finished run's total time into this field.
const TPark::TParamDef kTimeDisplays[] = {
    {"CounterTotalTime", "Total time", 0, 2, -1e9, 1e9, "Duration of the last run"},
};

// The window's own defaults of the shared fields.
void TimeDefaults(TPark::TParamDef &d)
{
    // TPark applies this to each shared field's definition. Only the two tolerances (20) and the
    // maximum back move (2000) get this window's own defaults, and every other default stays as
    // TPark sets it.
    if (qstrcmp(d.name, "ParamToleP") == 0 || qstrcmp(d.name, "ParamToleM") == 0)
        d.value = 20;
    else if (qstrcmp(d.name, "ParamMaxBack") == 0)
        d.value = 2000;
}

constexpr int kColumn = 214;  // the parameter columns of TPark
constexpr int kTouch = 44;    // touch-friendly height of buttons and boxes

} // namespace

// ---------------------------------------------------------------------------- TConvGroupBox

TConvGroupBox::TConvGroupBox(QObject *owner, const QString &name, const QString &caption, const QString &hint,
                             const QString &section, bool firstChecked)
    : TGroupBox(owner)
{
    SetName(name);
    SetCaption(caption);
    SetHint(hint);
    // Box n sits at x = 10 + (n - 1) * 48, so box 3 is at 106. Only box 1 can start checked, and
    // Load runs after SetChecked, so a saved state overrides that default.
    for (int n = 1; n <= 4; ++n) {
        auto *b = new TCheckBoxIni(owner);
        b->SetName(name + QStringLiteral("CB%1").arg(n));
        b->SetParentControl(this);
        b->SetCaption(QString::number(n));
        b->SetHint(hint);
        b->SetTag(n);
        b->SetBounds(10 + (n - 1) * 48, 22, 46, kTouch);
        b->SetChecked(n == 1 && firstChecked);
        b->Ini()->SetIniSection(section);
        b->Ini()->SetSaveName(name + QStringLiteral(".CB%1").arg(n));
        b->Ini()->Load();
        // Any box's click is passed on as the group's Clicked signal.
        connect(b, &TControl::OnClick, this, [this] { emit Clicked(); });
        boxes_[size_t(n - 1)] = b;
    }
}

// A hidden box counts as unchecked, so it never joins a group.
TConvGroup TConvGroupBox::Group() const
{
    TConvGroup g{};
    for (int n = 1; n <= 4; ++n)
        g[size_t(n - 1)] = boxes_[size_t(n - 1)]->Visible() && boxes_[size_t(n - 1)]->Checked();
    return g;
}

// ---------------------------------------------------------------------------- TParkYasTime

// The core's reports: answers and the end of a run come to the window's thread.
class TParkYasTime::THost : public TParkHost
{
public:
    explicit THost(TParkYasTime *w) : w_(w) {}
    // PosTooFarBack is answered at once with the window's handle. Every other message is taken as
    // the end of a run, with a nonzero wParam meaning success. It is queued so that ThreadDone
    // runs on the window's thread, not the core's.
    void Post(int msg, qintptr wParam, qintptr lParam) override
    {
        Q_UNUSED(lParam)
        if (msg == Msg::PosTooFarBack) {
            w_->PostAnswer(msg, 0, w_->Handle());
            return;
        }
        QMetaObject::invokeMethod(w_, [w = w_, ok = wParam != 0] { w->ThreadDone(ok); }, Qt::QueuedConnection);
    }
    // Unlike Post and Status, logging is not queued. It writes from whichever thread calls it.
    void Log(const QString &line) override { AddError(ConvErrorType(), line); }
    void Status(const QString &text) override
    {
        QMetaObject::invokeMethod(w_, [w = w_, text] { w->SetStatus(text); }, Qt::QueuedConnection);
    }

private:
    TParkYasTime *w_;
};

// The parameter tables are added before the layout below, because Param() can only find fields
// that already exist.
TParkYasTime::TParkYasTime(QObject *owner)
    : TPark(owner, kSection, &TimeDefaults), host_(std::make_unique<THost>(this))
{
    SetCaption(QStringLiteral("ParkTime"));
    NextColumn();
    AddParams(kTimeParams, int(std::size(kTimeParams)));
    AddParams(kTimeDisplays, int(std::size(kTimeDisplays)), true);
    ConvErrorType();

    // "Conv 1 %" is not shown; "Conv 2 %" to "Conv 4 %" share one row captioned "%".
    Param(QStringLiteral("ParamConv1Pros"))->SetVisible(false);
    // Conv 2 shrinks to 100 wide with a 30-wide label. Conv 3 and Conv 4 follow without labels at
    // left + 100 and left + 154, each 52 wide.
    if (TCounter *c2 = Param(QStringLiteral("ParamConv2Pros"))) {
        const QRect r(c2->Left(), c2->Top(), c2->Width(), c2->Height());
        c2->SetBounds(r.left(), r.top(), 100, r.height());
        c2->SetLabelWidth(30);
        for (int n = 3; n <= 4; ++n) {
            TCounter *c = Param(QStringLiteral("ParamConv%1Pros").arg(n));
            c->SetCaption(QString());
            c->SetLabelWidth(0);
            c->SetBounds(r.left() + 100 + (n - 3) * 54, r.top(), 52, r.height());
        }
    }

    // The groups and the calibration buttons, laid out for the touch screen.
    const int x = 2 * kColumn + 8;
    // Rows are 80 apart, so the fourth group (CoG) sits at top 246. Only Follow starts with box 1
    // unchecked.
    auto group = [this, x](const char *name, const QString &caption, const QString &hint, int row, bool first) {
        auto *g = new TConvGroupBox(this, QLatin1String(name), caption, hint, kSection, first);
        g->SetParentControl(ParamPanel());
        g->SetBounds(x, 6 + row * 80, 206, 74);
        return g;
    };
    test_ = group("FTest", tr("Test"), tr("Test with conveyer"), 0, true);
    move_ = group("FMove", tr("Move"), tr("Move with conveyer"), 1, true);
    follow_ = group("FFollow", tr("Follow"), tr("Follow line speed or not"), 2, false);
    cog_ = group("FCoG", tr("CoG"), tr("Run to CoG with conveyer"), 3, true);
    // Settings are applied first so the core sees the current percentages, and then the core gets
    // the new group together with the line encoder's present value.
    connect(follow_, &TConvGroupBox::Clicked, this, [this] {
        ApplySettings();
        core_->FollowClicked(follow_->Group(), LineEncoder());
    });

    auto button = [this, x](const char *name, const QString &caption, int top, auto slot) {
        auto *b = new TButton(this);
        b->SetName(QLatin1String(name));
        b->SetParentControl(ParamPanel());
        b->SetCaption(caption);
        b->SetBounds(x, top, 206, kTouch);
        b->SetTabStop(true);
        connect(b, &TControl::OnClick, this, slot);
        return b;
    };
    // Run Test and Cancel Test share one place at top 330, and only one of them is visible at a
    // time. InvParam sits below them at 330 + 44 + 8 = 382.
    runTest_ = button("ButtonRunTest", tr("Run Test"), 6 + 4 * 80 + 4, [this] { RunTestClick(); });
    cancelTest_ = button("ButtonCancelTest", tr("Cancel Test"), 6 + 4 * 80 + 4, [this] { CancelTestClick(); });
    cancelTest_->SetVisible(false);
    // Here ParamUseConv is truncated by int(), while ApplySettings and Prepare round it.
    button("ButtonInvParam", tr("&InvParam"), 6 + 4 * 80 + 4 + kTouch + 8, [this] {
        if (ohjaus_)
            ohjaus_->ShowInverterParams(ohjaus_->IndexOf(ohjaus_->ConveyorInverter(int(P("ParamUseConv")))));
    });

    // Single-shot, so a test ends once, when its test time is up.
    testTimer_ = new QTimer(this);
    testTimer_->setSingleShot(true);
    connect(testTimer_, &QTimer::timeout, this, &TParkYasTime::TestTimeUp);

    // The machine control window's estimate and commands; else this window's own.
    ohjaus_ = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus"));
    TParkClock *clock;
    TConvThread *commands;
    if (ohjaus_) {
        clock = &ohjaus_->ConvClock();
        est_ = &ohjaus_->ConvEstimate();
        commands = &ohjaus_->ConvCommands();
    } else {
        // The clock has to exist before the estimate that takes it by reference, and the estimate
        // before the command thread that writes into it.
        ownClock_ = std::make_unique<TSteadyParkClock>();
        ownEst_ = std::make_unique<TConvEstimate>(*ownClock_, [](const QString &l) { AddError(ConvErrorType(), l); });
        // No drives: the commands go straight to the estimate, as if every conveyor obeyed.
        ownCmd_ = std::make_unique<TConvThread>([this](int n, double hz, bool) { ownEst_->FreqChanged(n, hz); });
        clock = ownClock_.get();
        est_ = ownEst_.get();
        commands = ownCmd_.get();
    }
    // The core is built last because it holds references to the clock, host, estimate and command
    // thread chosen above.
    core_ = std::make_unique<TTimePark>(*clock, *host_, *est_, *commands, true);
    // The top field shows where the conveyors are (the estimate), not the line's length.
    Encoder()->SetName(QStringLiteral("EncoderConvPos"));
    Encoder()->SetCaption(tr("Conv."));
    Encoder()->Setcnt(0);
    positionTimer_ = new QTimer(this);
    positionTimer_->setInterval(200);
    connect(positionTimer_, &QTimer::timeout, this, [this] { Encoder()->SetValue(est_->Position()); });
    connect(this, &TForm::OnShow, this, [this](QObject *) {
        Encoder()->SetValue(est_->Position());
        positionTimer_->start();
    });
    connect(this, &TForm::OnHide, this, [this](QObject *) { positionTimer_->stop(); });
    // "M", the percentages and the link reach the estimate as soon as they change.
    for (const char *name : {"qParamM", "ParamUseConv", "ParamConv1Pros", "ParamConv2Pros", "ParamConv3Pros", "ParamConv4Pros"})
        if (auto *p = qobject_cast<TqParam *>(Param(QLatin1String(name))))
            connect(p, &TqParam::AfterSet, this, [this](QObject *, double &, bool &) { ApplySettings(); });
    // Run once here so the core and the estimate start from the loaded field values.
    ApplySettings();
}

// Timers stop first so that no tick reaches a half-destroyed window. The core's run is cancelled
// and joined, and a running test is cancelled, before the core is released and the components go.
TParkYasTime::~TParkYasTime()
{
    testTimer_->stop();
    positionTimer_->stop();
    if (core_) {
        core_->Cancel();
        core_->Join();
        if (core_->Testing())
            core_->CancelTest();
        core_.reset();
    }
    DestroyComponents();
}

// Returns nullptr when no group has that name.
TConvGroupBox *TParkYasTime::GroupBox(const QString &name) const
{
    for (TConvGroupBox *g : {test_, move_, follow_, cog_})
        if (g->Name() == name)
            return g;
    return nullptr;
}

// A snapshot of the fields. The core keeps its own copy, so later edits do not reach a run.
TTimeParkSettings TParkYasTime::Settings() const
{
    TTimeParkSettings s;
    s.toleP = P("ParamToleP");
    s.toleM = P("ParamToleM");
    s.maxBack = P("ParamMaxBack");
    s.slowSpeed = P("ParamSlowSpeed");
    s.topSpeed = P("ParamTopSpeed");
    s.backSpeed = P("ParamBackSpeed");
    s.slowRun = P("qParamSlowRun");
    s.moveAfter1st = P("ParamMoveAfter1st");
    s.moveAfterNth = P("ParamMoveAfterNth");
    s.n = P("ParamN");
    s.prosForw = P("ParamProsForw");
    s.prosBack = P("ParamProsBack");
    s.followAfter = P("ParamFollowAfter");
    s.testTime = P("ParamTestTime");
    return s;
}

void TParkYasTime::ApplySettings()
{
    if (!core_)
        return;
    // A run reads the settings while it lasts: they change only at rest.
    if (!core_->Running() && !core_->Testing())
        core_->Settings() = Settings();
    // Unlike the run settings, the estimate's ratio, percentages and link are updated even while a
    // run goes on.
    est_->SetM(P("qParamM"));
    for (int n = 1; n <= 4; ++n)
        est_->SetPercent(n, P(QStringLiteral("ParamConv%1Pros").arg(n).toLatin1().constData()));
    // Rounded, so a field value of 1.6 links conveyor 2.
    const int linked = int(std::lround(P("ParamUseConv")));
    est_->SetLinked(linked);
    if (!ohjaus_)
        return;
    // A missing inverter is reported to the core as no slave and 0 Hz.
    for (int n = 1; n <= 4; ++n) {
        TcInverter *inv = ohjaus_->ConveyorInverter(n);
        core_->SetInverter(n, inv && inv->HasSlave(), inv ? inv->MaxHz() : 0);
    }
    // The linked inverter's ramps in conveyor-1 Hz per second.
    const double pct = std::fabs(est_->Percent(est_->Linked()));
    if (TcInverter *inv = ohjaus_->ConveyorInverter(est_->Linked()); inv && inv->Params() && pct > 0)
        est_->SetRamp(inv->AccelRate() * 100 / pct, inv->DecelRate() * 100 / pct);
}

// Gives 0 when there is no machine window or it has no main encoder.
double TParkYasTime::LineEncoder() const
{
    return ohjaus_ && ohjaus_->MainEncoder() ? ohjaus_->MainEncoder()->GetValue() : 0.0;
}

bool TParkYasTime::Start() { return StartGroup(cog_->Group()); }

// Refuses while a run goes on or when no completion is set. The running flag and stop button
// change only after the core accepts the group.
bool TParkYasTime::StartGroup(const TConvGroup &group)
{
    if (core_->Running() || !HasCompletion())
        return false;
    ApplySettings();
    core_->SetGoal(P("ParamGoal"));
    cancelled_ = false;
    if (!core_->StartGroup(group, DoneMsg()))
        return false;
    running_ = true;
    ShowStopButton(true);
    SetStatus(QStringLiteral("Running"));
    return true;
}

// The core works out the goal from the sheet counts, and it is written back into ParamGoal so the
// field shows it.
bool TParkYasTime::MoveAfterSheets(int count, int lastCount)
{
    if (core_->Running() || !HasCompletion())
        return false;
    ApplySettings();
    if (!core_->MoveAfterSheets(move_->Group(), count, lastCount))
        return false;
    SetP("ParamGoal", core_->Goal());
    cancelled_ = false;
    running_ = true;
    ShowStopButton(true);
    return true;
}

void TParkYasTime::Stop()
{
    running_ = false;
    core_->Stop();
}

// The cancelled flag is set before the core is told to cancel.
void TParkYasTime::Cancel()
{
    cancelled_ = true;
    core_->Cancel();
    running_ = false;
}

// Clears a fault on the linked conveyor's inverter unless its parameters are marked simulated. The
// static_cast takes the parameters to be TYasParams.
void TParkYasTime::Prepare()
{
    if (!ohjaus_)
        return;
    if (TcInverter *inv = ohjaus_->ConveyorInverter(int(std::lround(P("ParamUseConv")))))
        if (auto *set = static_cast<TYasParams *>(inv->Params()); set && !set->MarkedSimulated())
            set->ResetFault();
}

// The core is joined before TotalTime is read, so the run's thread has ended.
void TParkYasTime::ThreadDone(bool ok)
{
    core_->Join();
    running_ = false;
    ShowStopButton(false);
    SetStatus(QStringLiteral("Waiting command"));
    if (TCounter *t = Param(QStringLiteral("CounterTotalTime")))
        t->ShowValue(core_->TotalTime());
    Finish(ok ? 1 : 0, true); // reported after Cancel too
}

void TParkYasTime::DriveGroup(const TConvGroup &group, bool resetFirst, double f)
{
    core_->DriveGroup(group, resetFirst, f);
}

double TParkYasTime::MaxGroupSpeed(const TConvGroup &group)
{
    ApplySettings();
    return core_->MaxGroupSpeed(group);
}

void TParkYasTime::FollowLineSpeed(double f) { core_->FollowLineSpeed(f, LineEncoder()); }

// Does nothing while a test or run is going on. The operator must confirm the marked start, and
// the test time in seconds becomes milliseconds, so 10 s gives a 10000 ms timer.
void TParkYasTime::RunTestClick()
{
    if (core_->Testing() || core_->Running())
        return;
    if (MessageDlg(tr("Mark start position for conveyer!"), TPromptIcon::Warning, {mrOk, mrCancel}) != mrOk)
        return;
    ApplySettings();
    testTimer_->setInterval(int(P("ParamTestTime") * 1000));
    core_->StartTest(test_->Group());
    testTimer_->start();
    runTest_->SetVisible(false);
    cancelTest_->SetVisible(true);
}

// The Testing check covers a test that was cancelled before the timer fired. TestDone's result
// replaces the test time. When the operator enters the measured distance, the core uses it to
// update the estimate, and the estimate's new M is copied back into qParamM.
void TParkYasTime::TestTimeUp()
{
    testTimer_->stop();
    if (!core_->Testing())
        return;
    SetP("ParamTestTime", core_->TestDone());
    cancelTest_->SetVisible(false);
    runTest_->SetVisible(true);
    auto *distance = qobject_cast<TqParam *>(Param(QStringLiteral("ParamTestDistance")));
    if (distance && distance->Ask()) {
        core_->TestDistance(P("ParamTestDistance"));
        SetP("qParamM", est_->M());
    }
}

void TParkYasTime::CancelTestClick()
{
    // The timer is stopped first so that TestTimeUp cannot fire for a test that is already
    // cancelled.
    testTimer_->stop();
    core_->CancelTest();
    cancelTest_->SetVisible(false);
    runTest_->SetVisible(true);
}
