/*
 * Runs the production line: it takes order lines into the counters, chooses each next positioning
 * goal (cut, press tile, punch, near hole, must, over pass or rear cut), starts the positioning
 * and reacts to the controller's messages. Missing ports other than Positioning, Machine and View
 * are replaced at construction by inert members. Answers are matched to runs_ by serial, and
 * messages that arrive while an operator question is open are queued in deferred_. A run goes from
 * StartSingle or StartBatch through StartNextSheet, NextStep, CountNewGoal and StartPositioning to
 * a OneDriveOK handler and a Command, and the done and up handlers then come back through
 * ContinueRun. Every cut is booked through booking_, and the counters and materials are kept in
 * the "Orders" settings section.
 */
#include "production/productioncycle.h"

#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "orders/datam.h"
#include "settings/inireadorder.h"
#include "shell/programevents.h"
#include "tables/memtable.h"
#include "tables/queryops.h"
#include "toolkit/messages.h"

#include <QTimer>
#include <cmath>

namespace {

const QString kOrders = QStringLiteral("Orders");
// Far beyond any sheet goal, so the test rear <= goal in CountNewGoal fails for it unless the goal
// itself is farther.
constexpr double kNever = 20000000.0;

QString F1(double v) { return QString::number(v, 'f', 1); }

} // namespace

TCommError *CycleLogType(const QString &kind)
{
    // Each log kind is registered once, on its first use, and keeps its pointer for the life of
    // the program.
    static TCommError *le = nullptr, *ld = nullptr, *pc = nullptr, *rs = nullptr, *rd = nullptr;
    if (kind == QLatin1String("le")) {
        if (!le)
            RegisterError(le, QStringLiteral("le"), QStringLiteral("Line error"), true, false, false);
        return le;
    }
    if (kind == QLatin1String("pc")) {
        if (!pc)
            RegisterError(pc, QStringLiteral("pc"), QStringLiteral("Parameter change"), true, false, false);
        return pc;
    }
    if (kind == QLatin1String("rs")) {
        if (!rs)
            RegisterError(rs, QStringLiteral("rs"), QStringLiteral("Ready State debug"), false, false, false);
        return rs;
    }
    if (kind == QLatin1String("rd")) {
        if (!rd)
            RegisterError(rd, QStringLiteral("rd"), QStringLiteral("Remote debug"), false, false, false);
        return rd;
    }
    // Any other kind, including an unknown one, logs to "ld".
    if (!ld)
        RegisterError(ld, QStringLiteral("ld"), QStringLiteral("Line debug"), false, false, false);
    return ld;
}

TProductionCycle::TProductionCycle(TqStatus *status, TDataM *data, Ports ports, QObject *parent)
    : QObject(parent), status_(status), data_(data), p_(ports), booking_(data, nullptr)
{
    // Replacing null ports with inert members lets the handlers call p_.Line, p_.Press and the
    // like without null checks. Positioning and Machine are not replaced, and View is checked at
    // each use.
    if (!p_.Line)
        p_.Line = &noLine_;
    if (!p_.Press)
        p_.Press = &noPress_;
    if (!p_.Punch)
        p_.Punch = &noPunch_;
    if (!p_.Conveyor)
        p_.Conveyor = &noConveyor_;
    if (!p_.Carry)
        p_.Carry = &noCarry_;
    if (!p_.Materials)
        p_.Materials = &noMaterials_;
    if (!p_.Link)
        p_.Link = &noLink_;
    // The booking is rebuilt once p_.Line is known. The initializer list only had a null line,
    // because the port could still be missing there.
    booking_ = TSheetBooking(data, p_.Line);
    // The order state written with a booking holds the count that booking made.
    booking_.WriteOrderState = [this] {
        SyncDoneFromData();
        WriteOrderStateKeys();
    };
    StartEvent = [](const QString &name) { return StartProgramEvent(name); };
    hydrTimer_ = new QTimer(this);
    // Both timers are single-shot and restarted explicitly: the hydraulics idle timer by
    // RequestHydraulics, SetHydraulics and RestartHydrIdle, and the back timer by
    // StartBackWhileCut.
    hydrTimer_->setSingleShot(true);
    connect(hydrTimer_, &QTimer::timeout, this, [this] { HydrIdleTimeout(); });
    backTimer_ = new QTimer(this);
    backTimer_->setSingleShot(true);
    connect(backTimer_, &QTimer::timeout, this, [this] { BackTimerDone(); });
    // All five kinds are registered up front, so each exists before the first message needs it.
    for (const char *k : {"le", "ld", "pc", "rs", "rd"})
        CycleLogType(QString::fromLatin1(k));
}

TProductionCycle::~TProductionCycle() = default;

void TProductionCycle::Log(const QString &kind, const QString &text) const
{
    AddError(CycleLogType(kind), text);
}

bool TProductionCycle::Event(const QString &name)
{
    Log(QStringLiteral("ld"), QStringLiteral("Event: ") + name);
    // True only when a program named name was started. With StartEvent cleared, no event starts
    // anything.
    return StartEvent ? StartEvent(name) : false;
}

TPromptAnswer TProductionCycle::Ask(const TPromptRequest &r)
{
    // The depth counts nested questions. While it is above 0, HandleMessage queues every message
    // that the question's own event loop delivers.
    ++promptDepth_;
    const TPromptAnswer a = Prompts().Ask(r);
    --promptDepth_;
    return a;
}

int TProductionCycle::AskOkCancel(const QString &text, TPromptIcon icon)
{
    TPromptRequest r;
    r.text = text;
    r.icon = icon;
    r.buttons = {mrOk, mrCancel};
    return Ask(r).result;
}

// ---------------------------------------------------------------- messages

bool TProductionCycle::HandleMessage(int msg, qintptr w, qintptr l, const QString &text)
{
    if (promptDepth_ > 0 || draining_) {
        // An operator question is open (it pumps messages): this one runs after it.
        deferred_.push_back({msg, w, l, text});
        return true;
    }
    const bool handled = Dispatch(msg, w, l, text);
    while (promptDepth_ == 0 && !deferred_.empty()) {
        // The front is copied before it is popped, because Dispatch may push new messages behind
        // it.
        const TDeferred d = deferred_.front();
        deferred_.pop_front();
        draining_ = true;
        // A message handled from the queue may ask again; what comes meanwhile waits too.
        draining_ = false;
        Dispatch(d.msg, d.w, d.l, d.text);
    }
    return handled;
}

// Example: runs with serials 3, 4 and 5, and an answer with L = 4. Runs 3 and 4 are erased and run
// 4 is checked. With L <= 0 the oldest run is taken. The answer is used only when its run is
// neither stale nor retagged to another message.
bool TProductionCycle::AcceptAnswer(int msg, qintptr w, qintptr l)
{
    // Match the answer to its run: by serial when the controller carries it, else in order.
    auto it = runs_.end();
    if (l > 0) {
        for (auto i = runs_.begin(); i != runs_.end(); ++i)
            if (i->serial == int(l)) {
                it = i;
                break;
            }
    } else if (!runs_.empty()) {
        it = runs_.begin();
    }
    if (it == runs_.end()) {
        Log(QStringLiteral("ld"), QStringLiteral("Answer 0x%1 W=%2 without a running positioning dropped")
                                      .arg(msg, 0, 16).arg(w));
        return false;
    }
    const TRun run = *it;
    // Answers come in order: runs before this one will not answer any more.
    runs_.erase(runs_.begin(), it + 1);
    if (run.stale || run.msg != msg) {
        Log(QStringLiteral("ld"), QStringLiteral("Answer 0x%1 W=%2 of a stopped or replaced run %3 dropped")
                                      .arg(msg, 0, 16).arg(w).arg(run.serial));
        // The stale answer of a run stopped by LineMustWait resumes the line here, once no run is
        // left and no wait bit is set.
        if (resumeAfterWait_ && runs_.empty() && waitMask_ == 0) {
            resumeAfterWait_ = false;
            ContinueRun();
        }
        return false;
    }
    return true;
}

bool TProductionCycle::Dispatch(int msg, qintptr w, qintptr l, const QString &text)
{
    // For goal answers W is the positioning's result, and 0 leads ShouldStop to stop the line.
    const int W = int(w);
    switch (msg) {
    // Goal answers pass through AcceptAnswer, so the answer of a stopped or replaced run is never
    // acted on.
    case Msg::GoalSheet: if (AcceptAnswer(msg, w, l)) OneDriveOKSheet(W); return true;
    case Msg::GoalTile: if (AcceptAnswer(msg, w, l)) OneDriveOKTile(W); return true;
    case Msg::GoalRear: if (AcceptAnswer(msg, w, l)) OneDriveOKRear(W); return true;
    case Msg::GoalPunch: if (AcceptAnswer(msg, w, l)) OneDriveOKPunch(W, 1); return true;
    case Msg::GoalPunch2: if (AcceptAnswer(msg, w, l)) OneDriveOKPunch(W, 2); return true;
    case Msg::GoalNearHole: if (AcceptAnswer(msg, w, l)) OneDriveOKNearHole(W); return true;
    case Msg::GoalMust: if (AcceptAnswer(msg, w, l)) OneDriveOKMust(W); return true;
    case Msg::GoalOverPass: if (AcceptAnswer(msg, w, l)) OneDriveOKOverPass(W); return true;
    case Msg::GoalCoG:
        // The CoG move comes from the conveyor, not from runs_, so it bypasses AcceptAnswer.
        RestartHydrIdle(); // the idle time counts from the end of the move
        status_->SetRun(TqStatus::runNo);
        if (!ShouldStop(W))
            ContinueRun();
        return true;
    case Msg::GoalConveyor: {
        RestartHydrIdle();
        if (status_->Run() == TqStatus::runMoveConv)
            status_->SetRun(TqStatus::runNo);
        // A waiting cut goes on once, with this answer or never (a stopped move).
        const bool cutWaited = cutWaitsConveyor_;
        cutWaitsConveyor_ = false;
        if (!ShouldStop(W) && cutWaited)
            ContinueRun();
        return true;
    }
    case Msg::RunNoMove: OnRunNoMove(W); return true;
    case Msg::TooMuchBack:
        ShowError(QStringLiteral("le"), {QStringLiteral("Park announce:"), QStringLiteral("\n"),
                                         QStringLiteral("Too much backwards!"), QStringLiteral("\n"),
                                         QStringLiteral("must go to value:"), QStringLiteral(" ") + F1(goal_),
                                         QStringLiteral("\n"), QStringLiteral("while doing:"),
                                         QStringLiteral(" ") + TqStatus::RunText(goalKind_)});
        return true;
    case Msg::CutDone: OnCutDone(); return true;
    case Msg::CutIsNotUp: ShowError(QStringLiteral("le"), {QStringLiteral("Cutter is not up!")}); return true;
    case Msg::CutIsUp: OnCutIsUp(); return true;
    case Msg::PressDone: OnPressDone(W); return true;
    case Msg::PressIsNotUp:
        if (p_.Press->InUse())
            ShowError(QStringLiteral("le"), {QStringLiteral("Press is not up!")});
        return true;
    case Msg::PressIsUp: OnPressIsUp(W); return true;
    case Msg::PunchDone: OnPunchDone(1); return true;
    case Msg::Punch2Done: OnPunchDone(2); return true;
    case Msg::PunchIsUp: OnPunchIsUp(1); return true;
    case Msg::Punch2IsUp: OnPunchIsUp(2); return true;
    case Msg::PunchIsNotUp:
    case Msg::Punch2IsNotUp: return true; // no handler: posting them has no effect
    case Msg::RearCutDone: OnRearCutDone(W); return true;
    case Msg::RearCutIsUp:
        Log(QStringLiteral("ld"), QStringLiteral("RearCut up"));
        p_.Line->Notice(QStringLiteral("RearCutUp"), 0);
        return true;
    case Msg::RearCutHome:
        Log(QStringLiteral("ld"), QStringLiteral("RearCutHome"));
        p_.Line->Notice(QStringLiteral("RearCutHome"), 0);
        return true;
    // W selects set or clear, and L carries the wait bits.
    case Msg::LineMustWait: LineMustWait(W, int(l)); return true;
    case Msg::LineMustStop:
        // W = 1 cancels a running positioning and forgets every run. Any other W reports an error,
        // unless the line already stands in stop mode.
        if (W == 1) {
            if (p_.Positioning->Running()) {
                for (TRun &r : runs_)
                    r.stale = true;
                runs_.clear(); // a cancelled run does not answer
                p_.Positioning->Cancel();
            }
        } else if (status_->Main() != TqStatus::runStop) {
            ShowError(QStringLiteral("le"), {QStringLiteral("Program asked stop!"), QStringLiteral(" ") + QString::number(l)});
        }
        return true;
    case Msg::ErrorPulse:
        // Only W = 1 stops the line with an error; any other W is only logged.
        if (W == 1)
            ShowError(QStringLiteral("le"), {QStringLiteral("Error pulse!"), QStringLiteral(" ") + QString::number(l)});
        else
            Log(QStringLiteral("le"), QStringLiteral("Error pulse! ") + QString::number(l));
        return true;
    case Msg::HydrStart: SetHydraulics(true); return true;
    case Msg::HydrStop: SetHydraulics(false); return true;
    case Msg::EmergencyStop: OnEmergencyStop(); return true;
    case Msg::LightPort: OnLightPort(W); return true;
    case Msg::InverterError:
        ShowError(QStringLiteral("le"), {QStringLiteral("Inverter"), QStringLiteral(" ") + QString::number(l) + QStringLiteral(" "),
                                         QStringLiteral("error!"), QStringLiteral(" "), QStringLiteral("Slave:"),
                                         QStringLiteral("  ") + QString::number(w)});
        return true;
    case Msg::InCutPosition: OnInCutPosition(); return true;
    case Msg::ShowMessage: OnShowMessage(W, text); return true;
    case Msg::SimuDo: p_.Line->SimuDo(W, int(l)); return true;
    // A nonzero value keeps NextStep from moving the conveyors after dropped sheets.
    case Msg::DoNotMove: doNotMove_ = W; return true;
    case Msg::ContinueRun:
        // Only L = 0, the answer of the "OnStartRun" program, goes on with the run.
        if (l == 0) {
            onStartRunPending_ = false;
            NextStep();
        }
        return true;
    case Msg::NewMustGoal: {
        // The must position arrives whole in L.
        const double pos = double(l);
        Log(QStringLiteral("ld"), QStringLiteral("New must pos: ") + F1(pos));
        mustPos_ = pos;
        // A must position only pulls the running goal nearer. For example, with goal 1500 and must
        // 1200, the goal becomes 1200 and the run is retagged GoalMust, so its answer reaches
        // OneDriveOKMust. A farther must is only stored for CountNewGoal.
        if (p_.Positioning->Running() && goal_ > pos && !runs_.empty()) {
            goal_ = pos;
            p_.Positioning->SetGoal(pos);
            runs_.back().msg = Msg::GoalMust;
            goalMsg_ = Msg::GoalMust;
            status_->SetRun(TqStatus::runInCutPos);
        }
        return true;
    }
    case Msg::GotInCarry:
        p_.Carry->SheetInCarry();
        return true;
    case Msg::MustStartCreasing:
        return true; // greasing is not part of this line
    case Msg::StopChanged:
        // Handled only without a safety display. "StopPressed" starts only on the change from
        // released to pressed.
        if (safety_ == dpNaytto) {
            StopLine(false);
            Log(QStringLiteral("ld"), QStringLiteral("User pressed external stop"));
            const bool was = stopPressed_;
            stopPressed_ = W != 0;
            if (p_.View)
                p_.View->SetButton(QStringLiteral("ButtonStop"), stopPressed_);
            if (stopPressed_ && !was)
                Event(QStringLiteral("StopPressed"));
        }
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- counters and lines

bool TProductionCycle::IsManualOrder() const
{
    return c_.OrderNr.isEmpty() || c_.OrderNr == QLatin1String("0");
}

// These orders are counted on the window only, never in the order data: the manual order ("" or
// "0") and the run-out.
bool TProductionCycle::WindowOnlyOrder(const QString &order)
{
    return order.isEmpty() || order == QLatin1String("0") || order == QLatin1String("runout");
}

bool TProductionCycle::PressOrPunchInUse() const
{
    return p_.Press->InUse() || p_.Punch->InUse(1) || p_.Punch->InUse(2);
}

void TProductionCycle::WriteOrderLineLog()
{
    // Only the manual order "0" with at least one done sheet is logged.
    if (c_.OrderNr != QLatin1String("0") || c_.Tehtyja <= 0)
        return;
    QString nick = UserNick ? UserNick() : QString();
    if (nick.contains(QLatin1Char(',')))
        nick = QLatin1Char('"') + nick + QLatin1Char('"');
    // One CSV line: order, line, length, quantity, done and user, e.g. "0,3,1200.0,10,4,op". A
    // user name containing a comma is quoted.
    const QString text = QStringLiteral("%1,%2,%3,%4,%5,%6")
                             .arg(c_.OrderNr.isEmpty() ? QStringLiteral("0") : c_.OrderNr)
                             .arg(c_.Nro)
                             .arg(F1(c_.Mitta))
                             .arg(c_.Kpl)
                             .arg(c_.Tehtyja)
                             .arg(nick);
    // An unchanged line is not appended twice.
    if (text == lastAddedOrderLn_)
        return;
    // lastAddedOrderLn_ changes only on success, so a failed append is tried again with the next
    // change.
    if (!data_->AppendOrderLnRecord(DTimeText() + QLatin1Char(',') + text))
        return; // logged by the data module; the next change tries again
    lastAddedOrderLn_ = text;
    if (OrderLineLogged)
        OrderLineLogged(text);
}

// Keeps the current length and quantity, and restarts the done count of the manual line at 0.
void TProductionCycle::StartManualLine(int nr)
{
    c_.OrderNr = QStringLiteral("0");
    c_.Nro = nr;
    repositions_ = 0;
    SetDone(0);
    Log(QStringLiteral("pc"), QStringLiteral("New goal+qty: %1:%2 %3 %4").arg(c_.OrderNr).arg(c_.Nro).arg(F1(c_.Mitta)).arg(c_.Kpl));
    EvaluateReady();
}

void TProductionCycle::DriveOut()
{
    Log(QStringLiteral("ld"), QStringLiteral("Drive out"));
    c_.OrderNr = QStringLiteral("runout");
    // Line number -2 with one sheet of RunOutLength. SetReady turns the counters back into the
    // empty manual order once the strip end has left the machine.
    c_.Nro = -2;
    repositions_ = 0;
    SetQty(1);
    SetLength(par_.RunOutLength);
    SetDone(0);
    EvaluateReady();
}

// Empty when the press accepts the length, e.g. "Not possible length: 500.0 (possible: 300.0 -
// 2000.0  2500.0 - 6000.0)". The shortening check runs only for a length that is in range.
QString TProductionCycle::LengthRefusal(double len)
{
    std::array<double, 4> r{};
    const QString why = p_.Press->CheckLength(len, &r);
    if (!why.isEmpty())
        return QStringLiteral("%1 %2 (possible: %3 - %4  %5 - %6)")
            .arg(why, F1(len), F1(r[0]), F1(r[1]), F1(r[2]), F1(r[3]));
    if (!p_.Press->MayShorten(len))
        return QStringLiteral("Not possible to change shorter length: ") + F1(len);
    return {};
}

void TProductionCycle::ShowCounters()
{
    if (p_.View)
        p_.View->ShowCounters(c_);
    if (c_.OrderNr != shownOrder_) {
        shownOrder_ = c_.OrderNr;
        // The link hears of a production start only when the shown order number changes.
        p_.Link->StartProduction(c_.OrderNr);
    }
}

void TProductionCycle::SetLength(double l)
{
    c_.Mitta = l;
    ShowCounters();
    // The carry port chooses its use from the new length.
    p_.Carry->UseByLength(l);
}
void TProductionCycle::SetDone(double d)
{
    // Rounded, e.g. 4.6 becomes 5. Every set also tries the manual-order line log.
    c_.Tehtyja = int(std::lround(d));
    ShowCounters();
    WriteOrderLineLog();
}
void TProductionCycle::SetQty(double q) { c_.Kpl = int(std::lround(q)); ShowCounters(); }

void TProductionCycle::SetReading(double r)
{
    // The machine's reading is set as well as the shown counter.
    p_.Machine->SetReading(r);
    c_.Lukema = r;
    ShowCounters();
}

void TProductionCycle::SetOrderMaterial(const QString &m)
{
    // Only recorded and logged. EvaluateReady compares it with the current material.
    if (m == orderMaterial_)
        return;
    Log(QStringLiteral("pc"), QStringLiteral("Order material change! %1 => %2").arg(orderMaterial_, m));
    orderMaterial_ = m;
}

void TProductionCycle::SetCurrentMaterial(const QString &m)
{
    if (m == currentMaterial_)
        return;
    // Mode 3 saves the parameters of the old material and loads those of the new one. It is called
    // before currentMaterial_ changes, so both values are passed.
    p_.Materials->ChangeMaterialParams(currentMaterial_, m, 3);
    Log(QStringLiteral("pc"), QStringLiteral("Current material change! %1 => %2").arg(currentMaterial_, m));
    currentMaterial_ = m;
    EvaluateReady();
}

// Refuses the current order line before any counter changes when the press refuses its length or a
// shortening. An order with no lines only tries the database order.
void TProductionCycle::TakeLine()
{
    const double len = data_->QueryOrderln()->Number(QStringLiteral("Len"));
    std::array<double, 4> ranges{};
    const QString why = p_.Press->CheckLength(len, &ranges);
    if (!why.isEmpty()) {
        ShowError(QStringLiteral("le"), {why, QStringLiteral(" ") + F1(len), QStringLiteral("\n"), QStringLiteral("Possible:"),
                                         QStringLiteral(" ") + F1(ranges[0]) + QStringLiteral(" -") + QStringLiteral(" ") + F1(ranges[1]) +
                                             QStringLiteral("  ") + F1(ranges[2]) + QStringLiteral(" -") + QStringLiteral(" ") + F1(ranges[3])});
        return;
    }
    if (!p_.Press->MayShorten(len)) {
        ShowError(QStringLiteral("le"), {QStringLiteral("Not possible to change shorter length:"), QStringLiteral(" ") + F1(len)},
                  {QStringLiteral("Drive old out or"), QStringLiteral("1. choose front correction"),
                   QStringLiteral("2. change new meassure"), QStringLiteral("3. do front correction.")});
        return;
    }
    // Accepting a line closes an error overlay left by an earlier refusal.
    if (overlay_ == opError)
        CloseOverlay(opError);
    TMemTable *ln = data_->QueryOrderln();
    if (ln->IsEmpty()) {
        Log(QStringLiteral("ld"), QStringLiteral("Take line: the order has no lines"));
        TakeDatabaseOrder();
        return;
    }
    c_.Nro = int(ln->Number(QStringLiteral("Nr")));
    c_.OrderNr = data_->GetOrderNr();
    SetQty(ln->Number(QStringLiteral("Qty")));
    SetLength(len);
    SetDone(ln->Number(QStringLiteral("Done")));
    // Stored as "material/colour", the form that MaterialNrOf splits at "/" and that EvaluateReady
    // compares.
    SetOrderMaterial(ln->Text(QStringLiteral("Material")) + QLatin1Char('/') + ln->Text(QStringLiteral("Color")));
    repositions_ = 0;
    Log(QStringLiteral("pc"), QStringLiteral("New goal+qty: %1:%2 %3 %4").arg(c_.OrderNr).arg(c_.Nro).arg(F1(c_.Mitta)).arg(c_.Kpl));
    // Only logged here. NextStep refuses to run such a line.
    if (c_.Mitta <= 0 || c_.Kpl <= 0)
        Log(QStringLiteral("le"), QStringLiteral("Order line %1:%2 has no length or quantity (Len %3, Qty %4)")
                                      .arg(c_.OrderNr).arg(c_.Nro).arg(F1(c_.Mitta)).arg(c_.Kpl));
    WriteOrderLineLog();
    TakeDatabaseOrder();
}

void TProductionCycle::TakeDatabaseOrder()
{
    // The manual order gives way to the order the external database read last.
    const QString current = data_->GetOrderNr();
    // A real data order stays; only the manual order gives way.
    if (!current.isEmpty() && current != QLatin1String("0"))
        return;
    const QString order = p_.Link->CurrentOrder().trimmed();
    // This is a text comparison, so an empty or "0" order never replaces the manual one. The order
    // must also exist in the data.
    if (order > QLatin1String("0") && data_->OrderExists(order))
        data_->SetOrderNr(order);
    EvaluateReady();
}

int TProductionCycle::SheetsInMachine() const
{
    // Sheets of the current order, line and length that the line model holds but that are not
    // booked yet.
    return p_.Line->CountLineSheets(c_.OrderNr, c_.Nro, c_.Mitta);
}

bool TProductionCycle::UndoneLineExists() const
{
    TMemTable *ln = data_->QueryOrderln();
    const int fQty = ln->FieldIndex(QStringLiteral("Qty"));
    const int fDone = ln->FieldIndex(QStringLiteral("Done"));
    // Any row of the loaded order lines with Done < Qty counts.
    for (int row = 0; row < ln->RecordCount(); ++row)
        if (ln->ValueAt(row, fDone).toDouble() < ln->ValueAt(row, fQty).toDouble())
            return true;
    return false;
}

// ---------------------------------------------------------------- starting

void TProductionCycle::StartSingle(bool down)
{
    p_.Positioning->SetRunInverterLogic(true);
    // Releasing the button stops the line and positioning, including the conveyor, and pauses the
    // run.
    if (!down) {
        StopLine(true);
        StopPositionings(true);
        Event(QStringLiteral("RunPaused"));
        status_->SetMain(TqStatus::runStop);
        status_->SetRun(TqStatus::runNo);
        return;
    }
    // A booking that has not reached the disk blocks every start until ClearError retries it.
    if (booking_.Pending()) {
        ShowError(QStringLiteral("le"), {QStringLiteral("A booking is pending:"), QStringLiteral(" ") + booking_.Error()});
        return;
    }
    status_->SetMain(TqStatus::runSingle);
    // While a positioning runs, only the mode changes, and its answer carries the run on in the
    // new mode.
    if (p_.Positioning->Running())
        return;
    p_.Positioning->Prepare();
    StartNextSheet();
}

void TProductionCycle::StartBatch(bool down)
{
    p_.Positioning->SetRunInverterLogic(true);
    if (!down) {
        // Releasing either run button stops in the same way.
        StartSingle(false);
        return;
    }
    if (booking_.Pending()) {
        ShowError(QStringLiteral("le"), {QStringLiteral("A booking is pending:"), QStringLiteral(" ") + booking_.Error()});
        return;
    }
    status_->SetMain(TqStatus::runBatch);
    if (p_.Positioning->Running())
        return;
    p_.Positioning->Prepare();
    StartNextSheet();
}

void TProductionCycle::StartNextSheet()
{
    TCycleMark m;
    const double next = p_.Line->NextCutMark(p_.Machine->Reading(), &m) ? m.Pos : (c_.Tehtyja <= c_.Kpl ? c_.Mitta : 0);
    (void)next;
    // "OnStartRun" takes over when it exists and answers with "ContinueRun" (L = 0).
    if (Event(QStringLiteral("OnStartRun"))) {
        onStartRunPending_ = true;
        onStartRunTicks_ = 0;
        return;
    }
    NextStep();
}

// The checks run in this order, and the first that fails ends the step: inverter, hydraulics (not
// during run-in), inputs and stop, run mode, pending booking, counters, readiness, CoG move,
// conveyor move, then the goal.
void TProductionCycle::NextStep()
{
    inCutPos_ = false;
    if (!p_.Machine->InverterReady()) {
        StopLine(false);
        return;
    }
    if (status_->Main() != TqStatus::runRunIn && !RequestHydraulics())
        return;
    if (!CanRun(true) || ShouldStop(1))
        return;
    if (status_->Main() != TqStatus::runSingle && status_->Main() != TqStatus::runBatch &&
        status_->Main() != TqStatus::runRunIn) {
        StopLine(false);
        return;
    }
    if (booking_.Pending()) {
        ShowError(QStringLiteral("le"), {QStringLiteral("A booking is pending:"), QStringLiteral(" ") + booking_.Error()});
        return;
    }
    if (c_.Mitta <= 0 || c_.Kpl <= 0) {
        ShowError(QStringLiteral("le"), {QStringLiteral("Order line has no length or quantity!")});
        return;
    }
    // Any state other than nothing to do stops, including a done line, a line already in the
    // machine and a wrong material.
    const int rdy = EvaluateReady();
    if (rdy != TqStatus::rdyNothing) {
        if (p_.View)
            p_.View->ActivateAutomaticTab();
        if (!IsManualOrder() && !p_.Press->InUse() && !p_.Punch->InUse(1))
            ShowError(QStringLiteral("ld"), {QStringLiteral("Give the next order first!")});
        StopLine(false);
        return;
    }
    // The stack to its centre of gravity before the sheet, once per sheet.
    if (opt_.CoG && !cogDone_) {
        const double t = p_.Conveyor->Tolerance();
        // Example: length 2000 and stack offset 100 give g = -1100. With a tolerance of 50 the
        // conveyor goes to Position + 1100. An offset within tolerance moves nothing.
        const double g = -c_.Mitta / 2 - p_.Conveyor->StackOffset();
        if (std::fabs(g) > t) {
            const double goal = p_.Conveyor->Position() - g;
            // Set before the move starts, so the CoG answer's ContinueRun does not move again.
            // OnCutDone clears it for the next sheet.
            cogDone_ = true;
            status_->SetRun(TqStatus::runCoG);
            Log(QStringLiteral("ld"), QStringLiteral("CoG goal: ") + F1(goal));
            if (p_.Conveyor->StartMove(goal, Msg::GoalCoG))
                return; // its answer continues the run
            status_->SetRun(TqStatus::runNo);
        }
    }
    // The conveyors after dropped sheets.
    if (doNotMove_ == 0) {
        const int count = p_.Line->StackCount();
        // An empty stack restarts the count, so the next drops are counted from 0.
        if (count < 1)
            conveyorSheets_ = 0;
        if (count != conveyorSheets_) {
            const int last = conveyorSheets_;
            conveyorSheets_ = std::max(0, count);
            // The conveyor gets the new and the previous count. NextStep does not wait for this
            // move; CommandCut does.
            if (p_.Conveyor->MoveAfterSheets(count, last, Msg::GoalConveyor))
                status_->SetRun(TqStatus::runMoveConv);
        }
    }
    if (!CountNewGoal())
        return;
    status_->SetRun(goalKind_);
    if (!CanRun(true))
        return;
    if (opt_.SimulatorJump && p_.Machine->DrivesSimulated()) {
        // The simulated strip jumps to the goal; the answer comes as from a positioning.
        const int serial = ++serial_;
        runs_.push_back({serial, goalMsg_, false});
        p_.Line->StripJumped(goal_ - p_.Machine->Reading());
        p_.Machine->SetReading(goal_);
        PostMessage(window_, goalMsg_, 1, serial);
        return;
    }
    Log(QStringLiteral("ld"), QStringLiteral("Line goal: ") + F1(goal_));
    StartPositioning(goal_, goalMsg_);
}

bool TProductionCycle::StartPositioning(double goal, int msg)
{
    const int serial = ++serial_;
    // The run is recorded before Start, so an answer that comes at once still finds it. It is
    // removed again if the start fails.
    runs_.push_back({serial, msg, false});
    if (!p_.Positioning->Start(goal, msg, serial)) {
        runs_.pop_back();
        ShowError(QStringLiteral("le"), {QStringLiteral("Positioning did not start!")});
        return false;
    }
    return true;
}

void TProductionCycle::StopPositionings(bool both)
{
    // ShouldStop reads this flag while Stop runs, to tell a deliberate stop from a stop request.
    stoppingPositionings_ = true;
    if (p_.Positioning->Running()) {
        // The stopped run still answers; that answer is not for any later run.
        for (TRun &r : runs_)
            r.stale = true;
        p_.Positioning->Stop();
    }
    if (both)
        p_.Conveyor->Stop();
    stoppingPositionings_ = false;
}

double TProductionCycle::RearCutGoal()
{
    if (!opt_.RearCut)
        return kNever;
    // A rear-cut mark on the line wins; values at or below -1e29 mean there is none.
    const double mark = p_.Line->RearCutMarkPos();
    if (mark > -1e29)
        return mark;
    const int left = c_.Kpl - c_.Tehtyja - SheetsInMachine();
    // Example: quantity 10, done 4 and 2 in the machine leave 4. With length 1000 and CutWaste 5,
    // need = 4 × 1005 - 5 = 4015. With WasteLength 200 the goal is 4215, plus the SumUntil total
    // when RearNr > 0.
    double need = left * (c_.Mitta + par_.CutWaste) - par_.CutWaste;
    if (par_.RearNr > 0)
        need += data_->SumUntil(par_.RearNr, c_.OrderNr, c_.Nro);
    const double pos = need + par_.WasteLength;
    // The strip is already past the rear-cut point. OK cuts now and returns -500000, which
    // CountNewGoal reads as "no goal". Cancel turns the rear cut off for this run.
    if (p_.Machine->Reading() - par_.ToleM > pos) {
        const double waste = p_.Machine->Reading() - pos + par_.WasteLength;
        if (AskOkCancel(QStringLiteral("If rear cut is done now,\nwaste is: ") + F1(waste) +
                        QStringLiteral("\nDo rear cut now?")) == mrOk) {
            StopLine(false);
            CommandRearCut();
            return -500000.0;
        }
        opt_.RearCut = false;
        return kNever;
    }
    return pos;
}

bool TProductionCycle::CountNewGoal()
{
    // The line tolerances are set first; punch and near-hole goals replace them below.
    p_.Positioning->SetTolerances(par_.ToleP, par_.ToleM);
    const double reading = p_.Machine->Reading();
    double top = p_.Machine->TopSpeed();
    // Run-in, and readings below UseRunInSpeed, limit the speed to LoadingSpeed.
    if (status_->Main() == TqStatus::runRunIn || reading < par_.UseRunInSpeed)
        top = std::min(top, par_.LoadingSpeed);
    p_.Positioning->SetTopSpeed(top, -20000000.0);

    const bool punch = p_.Punch->InUse(1);
    // While punching, the sheet goal is far away, so punch positions and holes decide the goal.
    double sheet = punch ? 10000000.0 : c_.Mitta;
    TCycleMark mark;
    const bool hasMark = p_.Line->NextCutMark(reading, &mark);
    if (hasMark && !opt_.ByHole)
        sheet = mark.Pos;
    double goal = sheet;
    goalKind_ = TqStatus::runSheet;
    goalMsg_ = Msg::GoalSheet;

    double pressGoal = 0;
    int index = 1;
    pressLength_ = p_.Line->PressSheetLength(c_.Mitta);
    if (p_.Press->NextPressGoal(pressLength_, &pressGoal, &index)) {
        pressIndex_ = index;
        pressFollowsCut_ = false;
        // Example: front shrink 10, sheet 1000, press goal 1008 and tolerance 5 give |1008 - 1010|
        // = 2 < 5. The line stops once for the tile, and the cut follows the press when
        // PressWhenCut is set.
        if (std::abs(pressGoal - (p_.Press->FrontShrink(index) + sheet)) < p_.Press->CutPressTolerance() &&
            p_.Press->CutWhenPress()) {
            goal = pressGoal;
            goalKind_ = TqStatus::runTile;
            goalMsg_ = Msg::GoalTile;
            pressFollowsCut_ = p_.Press->PressWhenCut();
        } else if (sheet - par_.ToleM > pressGoal) {
            goal = pressGoal;
            goalKind_ = TqStatus::runTile;
            goalMsg_ = Msg::GoalTile;
        }
    }
    // When punching, the line stops NearHole before the sheet position if that comes first.
    if (punch && !opt_.ByHole && par_.NearHole > 0 && sheet - par_.NearHole < goal) {
        goal = sheet - par_.NearHole;
        goalKind_ = TqStatus::runNearHole;
        goalMsg_ = Msg::GoalNearHole;
    }
    if (opt_.ByHole) {
        // Without a mark, over is 1e30 and never wins. A winning value of 100000 or more is
        // replaced by NextHolePosition.
        const double over = hasMark ? mark.Pos + par_.HoleParkingOverPass : 1e30;
        if (over <= goal) {
            goal = over < 100000 ? over : par_.NextHolePosition;
            goalKind_ = TqStatus::runToHole;
            goalMsg_ = Msg::GoalOverPass;
        }
        // mustPos_ is 1e30 once passed, so only a must position still ahead can win.
        if (mustPos_ <= goal) {
            goal = mustPos_;
            goalKind_ = TqStatus::runInCutPos;
            goalMsg_ = Msg::GoalMust;
        }
    }
    const double rear = RearCutGoal();
    // A rear cut has just been commanded, or turned into an operator decision, so no positioning
    // starts.
    if (rear < -100000) {
        Log(QStringLiteral("ld"), QStringLiteral("Count new goal: rear cut now"));
        return false;
    }
    if (rear <= goal) {
        goal = rear;
        goalKind_ = TqStatus::runRear;
        goalMsg_ = Msg::GoalRear;
    }
    for (int which = 1; which <= 2; ++which) {
        if (!p_.Punch->InUse(which))
            continue;
        const double pos = p_.Punch->Position(which);
        // Example: OverHole 20, NearHole 30 and goal 1000 with the punch at 1040 give 1050 >=
        // 1040, so the line goes to the punch. Punch 2 is checked last and can replace punch 1.
        if (par_.OverHole + goal + par_.NearHole >= pos) {
            goal = pos;
            goalKind_ = which == 1 ? TqStatus::runPunch : TqStatus::runPunch2;
            goalMsg_ = which == 1 ? Msg::GoalPunch : Msg::GoalPunch2;
            p_.Positioning->SetTolerances(p_.Punch->TolPlus(which), p_.Punch->TolMinus(which));
        }
    }
    if (goalKind_ == TqStatus::runNearHole)
        p_.Positioning->SetTolerances(std::max(par_.ToleP, par_.NearHoleTolerance), std::max(par_.ToleM, par_.NearHoleTolerance));
    goal_ = goal;
    Log(QStringLiteral("ld"), QStringLiteral("Count new goal for ") + TqStatus::RunTextByNumber(goalKind_) +
                                  QStringLiteral(" : ") + F1(goal) + QLatin1Char(' ') + F1(goal - reading));
    // A goal this far means nothing real was found, e.g. a punch sheet with no mark and no punch
    // due, so the operator takes the sheet out.
    if (goal >= 90000) {
        ShowError(QStringLiteral("ld"), {QStringLiteral("Manually take out the sheet"), QStringLiteral("\n"),
                                         QStringLiteral("and then Load Simulator sheet")});
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- positioning answers

bool TProductionCycle::ReadingWithin(double goal, double extra) const
{
    const double r = p_.Machine->Reading();
    // Example: goal 1000, ToleM 0.5, ToleP 0.3 and extra 0.05 accept readings from 999.45 to
    // 1000.35.
    return r >= goal - par_.ToleM - extra && r <= goal + par_.ToleP + extra;
}

void TProductionCycle::OneDriveOKSheet(int result)
{
    c_.Lukema = p_.Machine->Reading();
    ShowCounters();
    // During loading step 2 the answer only updates the shown reading.
    if (status_->Main() == TqStatus::runLoading2)
        return;
    // While program wait bits are set, the wait stays shown.
    if (waitMask_ == 0)
        status_->SetRun(TqStatus::runNo);
    if (ShouldStop(result))
        return;
    // Front correction state 1 cuts where the line stands, whatever the reading.
    if (!ReadingWithin(goal_, 0.05) && status_->GetFrontCorrection() != 1) {
        // Example: with MaxRepositions 2, the third miss in a row reports an error instead of
        // trying again.
        if (++repositions_ > par_.MaxRepositions) {
            repositions_ = 0;
            ShowError(QStringLiteral("le"), {QStringLiteral("Positioning does not reach the goal!"),
                                             QStringLiteral(" ") + F1(goal_) + QStringLiteral(" -> ") + F1(p_.Machine->Reading())});
            return;
        }
        Log(QStringLiteral("ld"), QStringLiteral("Not in tolerance, again: ") + F1(p_.Machine->Reading()));
        StartNextSheet();
        return;
    }
    repositions_ = 0;
    CommandCut();
}

void TProductionCycle::OneDriveOKTile(int result)
{
    if (status_->Main() != TqStatus::runLoading2)
        status_->SetRun(TqStatus::runNo);
    // The tool was chosen by CountNewGoal in pressIndex_.
    if (!ShouldStop(result))
        CommandPress(false, pressIndex_);
}

void TProductionCycle::OneDriveOKRear(int result)
{
    status_->SetRun(TqStatus::runNo);
    if (ShouldStop(result))
        return;
    // Marks the strip end for the last-sheet question in CutDoneBooking and OnRunNoMove.
    opt_.RearDone = true;
    CommandRearCut();
}

void TProductionCycle::OneDriveOKPunch(int result, int which)
{
    if (status_->Main() == TqStatus::runLoading2 || ShouldStop(result))
        return;
    status_->SetRun(TqStatus::runNo);
    const double pos = p_.Punch->Position(which);
    const double r = p_.Machine->Reading();
    // The punch window adds 0.05 on each side, as the sheet check does.
    const bool at = r >= pos - p_.Punch->TolMinus(which) - 0.05 && r <= pos + p_.Punch->TolPlus(which) + 0.05;
    if (!at && status_->GetFrontCorrection() != 1)
        StartNextSheet();
    else
        CommandPunch(which);
}

void TProductionCycle::OneDriveOKNearHole(int result)
{
    status_->SetRun(TqStatus::runNo);
    if (!ShouldStop(result))
        ContinueRun();
}

void TProductionCycle::OneDriveOKMust(int result)
{
    Log(QStringLiteral("ld"), QStringLiteral("Must run OK: ") + F1(mustPos_));
    if (status_->Main() == TqStatus::runLoading2 || ShouldStop(result))
        return;
    TCycleMark m;
    // A cut mark is searched from AlertMinus + ToleM behind the reading. Without one, a by-hole
    // line asks for the punch position, and any other line stops and reports no run-out.
    if (p_.Line->NextCutMark(p_.Machine->Reading() - par_.AlertMinus - par_.ToleM, &m)) {
        status_->SetRun(TqStatus::runInCutPos);
        inCutPos_ = true;
        CommandCut();
    } else if (opt_.ByHole) {
        ShowOverlay(opAdjustPunchPosition);
    } else {
        StopLine(false);
        ShowOverlay(opNoRunOut);
    }
}

void TProductionCycle::OneDriveOKOverPass(int result)
{
    Log(QStringLiteral("ld"), QStringLiteral("Over hole pass: ") + F1(mustPos_));
    if (ShouldStop(result))
        return;
    // The over-pass cuts only inside the line tolerance; otherwise the hole position is reported.
    if (ReadingWithin(goal_, 0.05)) {
        CommandCut();
    } else {
        StopLine(false);
        ShowOverlay(opNoHolePos);
    }
}

void TProductionCycle::LineMustWait(int w, int l)
{
    // W = 1 or 2 sets the bits of L and stops a running positioning, with the conveyor as well
    // only for W = 1. Any other W clears the bits of L. For example, mask 3 cleared by 1 leaves 2,
    // and the line still waits.
    if (w == 1 || w == 2) {
        waitMask_ |= l;
        // Shown at once: the line waits for the program, whatever it was doing.
        status_->SetRun(TqStatus::runProgWait);
        if (p_.Positioning->Running()) {
            resumeAfterWait_ = true;
            StopPositionings(w == 1);
        } else if (w == 1) {
            p_.Conveyor->Stop();
        }
        return;
    }
    waitMask_ &= ~l;
    if (waitMask_ != 0) {
        status_->SetRun(TqStatus::runNo); // the shown mask changes
        status_->SetRun(TqStatus::runProgWait);
        return;
    }
    // The timer goes on once the stopped run has answered.
    if (!runs_.empty())
        resumeAfterWait_ = true;
}

void TProductionCycle::OnRunNoMove(int w)
{
    // W = 2 means the wrong direction. Anything else means no movement.
    if (w == 2) {
        ShowError(QStringLiteral("le"), {QStringLiteral("Park announce:"), QStringLiteral("\n"), QStringLiteral("Goes wrong direction!")},
                  {QStringLiteral("Check inverter direction"), QStringLiteral("and encoder direction"), QStringLiteral("!")});
        return;
    }
    ShowError(QStringLiteral("le"), {QStringLiteral("Park announce:"), QStringLiteral("\n"), QStringLiteral("Does not move!")});
    // After a rear cut with no waste length and no cut mark left, the sheet still in the machine
    // may be the last good one.
    if (opt_.RearDone && par_.WasteLength == 0) {
        TCycleMark m;
        if (!p_.Line->NextCutMark(-1e30, &m))
            AskGoodLastSheet(p_.Machine->Reading());
    }
}

// ---------------------------------------------------------------- stop, wait, run

bool TProductionCycle::ShouldStop(int result)
{
    // A nonzero result with the stop button released means go on.
    if (result != 0 && !stopPressed_)
        return false;
    // A nested call (StopLine can lead back here) only answers true.
    if (shouldStopGuard_)
        return true;
    shouldStopGuard_ = true;
    // A positioning stopped on purpose without the stop button, and a program wait, both return
    // true without stopping the line, so the run can resume.
    if (!((stoppingPositionings_ && !stopPressed_) || waitMask_ != 0)) {
        ReleaseRunButtons();
        status_->SetMain(TqStatus::runStop);
        StopLine(true);
    }
    shouldStopGuard_ = false;
    return true;
}

void TProductionCycle::ReleaseRunButtons()
{
    if (!p_.View)
        return;
    for (const char *b : {"ButtonBatchRun", "ButtonSingleRun", "ButtonRunIn"})
        p_.View->SetButton(QString::fromLatin1(b), false);
}

void TProductionCycle::StopMotion()
{
    // StopPositionings(true) stops the conveyor as well; otherwise the conveyor is stopped alone.
    if (p_.Positioning->Running())
        StopPositionings(true);
    else
        p_.Conveyor->Stop();
    pressFollowsCut_ = false;
    p_.Machine->SetJog(0);
}

void TProductionCycle::StopLine(bool withEvent)
{
    // StopMotion, the status setters and the "StopRun" program can all lead back here, and the
    // guard makes such a call do nothing.
    if (stopLineGuard_)
        return;
    stopLineGuard_ = true;
    // A stop also ends the wait for "OnStartRun", so Tick does not report it later.
    onStartRunPending_ = false;
    StopMotion();
    status_->SetMain(TqStatus::runStop);
    status_->SetRun(TqStatus::runNo);
    ReleaseRunButtons();
    if (withEvent)
        Event(QStringLiteral("StopRun"));
    stopLineGuard_ = false;
}

bool TProductionCycle::CanRun(bool report)
{
    // Checked in this order: program wait, backing while cutting, then inputs.
    if (waitMask_ != 0) {
        status_->SetRun(TqStatus::runProgWait);
        return false;
    }
    if (backTimer_->isActive()) {
        status_->SetRun(TqStatus::runBackWhileCut);
        return false;
    }
    QString names;
    const int level = p_.Machine->CheckInputs(&names);
    // Level 2 or more stops with the names of the inputs when report is set. Without report (from
    // Tick), it only waits like level 1.
    if (level >= 2 && report) {
        ShowError(QStringLiteral("le"), {QStringLiteral("Not all inputs as they should be!"), QStringLiteral(" ") + names},
                  names.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        return false;
    }
    if (level >= 1) {
        status_->SetRun(TqStatus::runWait);
        return false;
    }
    return true;
}

void TProductionCycle::ContinueRun()
{
    // In stop mode, ShouldStop(0) applies the stop instead of going on.
    if (status_->Main() == TqStatus::runStop) {
        if (p_.View)
            p_.View->SetButton(QStringLiteral("ButtonSingleRun"), false);
        ShouldStop(0);
        return;
    }
    // Example: quantity 10, done 7 and 2 in the machine give 10 > 9, so one more sheet is run.
    if (c_.Kpl > c_.Tehtyja + SheetsInMachine()) {
        StartNextSheet();
        return;
    }
    const int rdy = EvaluateReady();
    // With "run all" on a data order, the next undone line is taken when this line and order are
    // not ready.
    if (rdy != TqStatus::rdyOrder && rdy != TqStatus::rdyOrderInMachine && opt_.RunAll && !IsManualOrder()) {
        // "Run all" goes on with the first line not done yet.
        if (data_->FindFirstUndone()) {
            TakeLine();
            EvaluateReady();
            StartNextSheet();
            return;
        }
    }
    // Nothing left to run: the run pauses and the batch button is released.
    status_->SetMain(TqStatus::runStop);
    if (p_.View)
        p_.View->SetButton(QStringLiteral("ButtonBatchRun"), false);
    Event(QStringLiteral("RunPaused"));
}

int TProductionCycle::EvaluateReady()
{
    int r = TqStatus::rdyNothing;
    const bool lineDone = c_.Tehtyja >= c_.Kpl;
    // The checks are in priority order: no strip end in the machine with line -1, line done, line
    // covered by the sheets in the machine, then wrong material. Only the first match counts.
    if (!p_.Line->StripEndInMachine() && c_.Nro == -1) {
        r = TqStatus::rdyOrder;
    } else if (lineDone) {
        // A manual order, or an order with an undone line, is only line-ready; otherwise the whole
        // order is ready.
        r = IsManualOrder() || UndoneLineExists() ? TqStatus::rdyLine : TqStatus::rdyOrder;
        if (r == TqStatus::rdyOrder)
            readyOrder_ = c_.OrderNr;
    } else if (c_.Tehtyja + SheetsInMachine() >= c_.Kpl) {
        r = IsManualOrder() || UndoneLineExists() ? TqStatus::rdyLineInMachine : TqStatus::rdyOrderInMachine;
    } else if (!orderMaterial_.isEmpty() && !currentMaterial_.isEmpty() && orderMaterial_ != currentMaterial_) {
        r = TqStatus::rdyWrongMaterial;
    }
    SetReady(r);
    return r;
}

void TProductionCycle::SetReady(int page)
{
    static const char *const kEvents[] = {"ReadyToDo", "OrderLineIsReady", "OrderIsReady", "WrongMaterial",
                                          "StackNotEmpty", "OrderLineIsReadyIn", "OrderIsReadyIn"};
    static const char *const kNames[] = {"rdyNothing", "rdyLine", "rdyOrder", "rdyWrongMaterial",
                                         "rdyStackNotEmpty", "rdyLineInMachine", "rdyOrderInMachine"};
    // Pages index the two tables, so only 0 to 6 are shown.
    if (page < 0 || page > 6)
        return;
    // A run-out that has ended leaves the manual order with empty counters.
    if ((page == TqStatus::rdyLine || page == TqStatus::rdyOrder) && c_.OrderNr == QLatin1String("runout") &&
        !p_.Line->StripEndInMachine()) {
        c_.OrderNr = QStringLiteral("0");
        c_.Nro = 0;
        c_.Mitta = 0;
        c_.Kpl = 0;
        c_.Tehtyja = 0;
        ShowCounters();
    }
    // The view is updated on every call; the log, the link and the event run only on a change.
    if (p_.View)
        p_.View->ShowReady(page);
    if (page == ready_)
        return;
    Log(QStringLiteral("rs"), QString::fromLatin1(kNames[page]) + QStringLiteral(": %1 => %2").arg(ready_).arg(page));
    ready_ = page;
    if (page == TqStatus::rdyLine)
        p_.Link->Tell(QStringLiteral("LineReady"),
                      QStringLiteral("%1/%2:%3/%4").arg(c_.OrderNr).arg(c_.Nro).arg(F1(c_.Mitta)).arg(c_.Kpl));
    Event(QString::fromLatin1(kEvents[page]));
}

// ---------------------------------------------------------------- errors and overlays

void TProductionCycle::ShowError(const QString &kind, const QStringList &parts, const QStringList &area)
{
    // Every error stops the line first. A repeated text is not added to the history again.
    const QString text = parts.join(QString());
    StopLine(false);
    if (text != errorText_)
        errorHistory_ << text;
    errorText_ = text;
    ShowOverlay(opError);
    if (p_.View)
        p_.View->ShowError(text, area);
    QString logged = text;
    // Newlines become two spaces, so the log entry stays on one line.
    logged.replace(QLatin1Char('\n'), QStringLiteral("  "));
    Log(kind, logged);
}

void TProductionCycle::ClearError(int page)
{
    // Under a safety display the stop page takes the place of the closed one.
    if (safety_ != dpNaytto)
        ShowOverlay(opStop);
    else
        CloseOverlay(page);
    errorText_.clear();
    errorHistory_.clear();
    // A booking that did not reach the disk is tried again now.
    if (booking_.Pending()) {
        // A successful retry clears the failure flag and takes the count the booking wrote.
        if (booking_.Retry()) {
            Log(QStringLiteral("ld"), QStringLiteral("Pending booking done"));
            bookingFailed_ = false;
            SyncDoneFromData();
        } else {
            ReportBookingFailure();
        }
    }
}

void TProductionCycle::ShowOverlay(int page)
{
    if (page < 0 || page >= OverlayPageCount)
        return;
    // The controls page is the bottom page, and it empties the stack.
    if (page == opControls) {
        overlayStack_.clear();
    } else if (page != overlay_ && (overlayStack_.isEmpty() || overlayStack_.last() != overlay_)) {
        overlayStack_.append(overlay_);
        while (overlayStack_.size() > 20)
            overlayStack_.removeFirst();
    }
    overlay_ = page;
    if (p_.View)
        p_.View->ShowOverlay(page);
}

void TProductionCycle::CloseOverlay(int page)
{
    // Every copy of the page leaves the stack. A page that is not shown closes without changing
    // the display.
    overlayStack_.removeAll(page);
    if (overlay_ != page)
        return;
    // The page below is shown, or controls when the stack is empty.
    int next = opControls;
    while (!overlayStack_.isEmpty()) {
        next = overlayStack_.takeLast();
        if (next != overlay_)
            break;
        next = opControls;
    }
    overlay_ = next;
    if (next == opControls)
        overlayStack_.clear();
    if (p_.View)
        p_.View->ShowOverlay(next);
}

// ---------------------------------------------------------------- handshakes

void TProductionCycle::CommandCut(bool manual)
{
    // The cut goes on only when SetJog(0) reports true and the stop button is released.
    const bool jogStopped = p_.Machine->SetJog(0) && !stopPressed_;
    if (!jogStopped)
        return;
    // The cut waits for a conveyor still moving: its answer resumes the cycle.
    if (p_.Conveyor->Running()) {
        status_->SetRun(TqStatus::runMoveConv);
        cutWaitsConveyor_ = true;
        return;
    }
    manualCut_ = manual;
    status_->SetCutting(true);
    // The start reading is kept for RestorePosWhenCutDone, and lastCut_ for backing and
    // press-after-cut.
    cutStartPos_ = p_.Machine->Reading();
    lastCut_ = cutStartPos_;
    realLength_ = c_.Mitta;
    p_.Carry->CarryOutAtCut();
    // The ejector runs unless a manual cut is set not to drop.
    if (opt_.Ejector && !(manual && opt_.NoDropFromManualCut))
        Event(QStringLiteral("Ejector"));
    // The knife command needs hydraulics and SafetyOrStop() false, while the ejector above runs
    // regardless.
    if (RequestHydraulics() && !SafetyOrStop()) {
        Event(QStringLiteral("Cut"));
        p_.Line->Notice(QStringLiteral("Cut"), 0);
    }
}

void TProductionCycle::CommandRearCut()
{
    p_.Machine->SetJog(0);
    if (SafetyOrStop())
        return;
    // opt_.RearCut is switched off only when the rear cut was commanded.
    Event(QStringLiteral("RearCut"));
    p_.Line->Notice(QStringLiteral("RearCut"), 0);
    opt_.RearCut = false;
}

void TProductionCycle::CommandPress(bool manual, int index)
{
    if (!RequestHydraulics() || SafetyOrStop() || index < 0)
        return;
    // Index 0 presses all tools. With one tool, every index above 1 becomes 1.
    if (p_.Press->Count() < 2 && index > 1)
        index = 1;
    status_->SetPressing(true);
    p_.Press->SetBefore();
    static const char *const kAuto[] = {"PressAll", "Press", "Press2"};
    static const char *const kMan[] = {"PressManAll", "PressMan", "PressMan2"};
    // Event names by index: 0 for all tools, 1 and 2 for each tool. Higher indexes use the tool 2
    // name.
    Event(QString::fromLatin1(manual ? kMan[std::min(index, 2)] : kAuto[std::min(index, 2)]));
    p_.Line->Notice(QStringLiteral("Press"), index);
    if (opt_.Spray)
        Event(QStringLiteral("StartSpray"));
}

void TProductionCycle::CommandPunch(int which)
{
    punchStartPos_ = p_.Machine->Reading();
    if (which == 2)
        status_->Setpunching2(true);
    else
        status_->Setpunching(true);
    // punchDone_ is indexed 1 and 2, so any other value of which counts as punch 1.
    punchDone_[which == 2 ? 2 : 1] = false;
    Event(which == 2 ? QStringLiteral("Punch2") : QStringLiteral("Punch"));
    p_.Line->Notice(which == 2 ? QStringLiteral("Punch2") : QStringLiteral("Punch"), which);
}

void TProductionCycle::CommandDrop(bool force)
{
    if (SafetyOrStop())
        return;
    // With push on, the stack reaching PushAfterNSheets pushes as it drops.
    if ((force || opt_.Drop) && opt_.Push && p_.Line->StackCount() >= par_.PushAfterNSheets)
        Event(QStringLiteral("DropPush"));
    else if (force || opt_.Drop)
        Event(QStringLiteral("Drop"));
}

void TProductionCycle::LiftCut()
{
    Event(QStringLiteral("CutLiftUp"));
    p_.Line->Notice(QStringLiteral("CutLift"), 0);
}

void TProductionCycle::LiftPress(int index)
{
    // With fewer than two tools, every index, including 0 (all), becomes 1.
    if (p_.Press->Count() < 2)
        index = 1;
    static const char *const kLift[] = {"PressLiftUpAll", "PressLiftUp", "PressLiftUp2"};
    Event(QString::fromLatin1(kLift[std::clamp(index, 0, 2)]));
    p_.Line->Notice(QStringLiteral("PressLift"), index);
}

bool TProductionCycle::StartBackWhileCut()
{
    // Only after a cut at or beyond BackWhenMoreThan, and only with a back time over 1 ms.
    if (!(par_.BackWhenMoreThan <= lastCut_ && par_.BackWhileCutting > 0.001))
        return false;
    status_->SetRun(TqStatus::runBackWhileCut);
    p_.Machine->SetJog(-par_.BackWCHz);
    // Seconds to milliseconds, e.g. 0.4 gives 400. CanRun refuses while the timer runs.
    backTimer_->start(int(par_.BackWhileCutting * 1000));
    Log(QStringLiteral("ld"), QStringLiteral("Backing while cut start"));
    return true;
}

void TProductionCycle::BackTimerDone()
{
    backTimer_->stop();
    p_.Machine->SetJog(0);
    Log(QStringLiteral("ld"), QStringLiteral("Backing while cut stop"));
    status_->SetRun(TqStatus::runNo);
    // The blade lifts only after backing, so the jog has stopped first.
    LiftCut();
}

void TProductionCycle::AfterCutPress()
{
    int index = 1;
    // A press due at this cut comes first. Otherwise the line backs while the blade is down, or
    // the blade lifts at once.
    if (p_.Press->PressAfterCut(c_.Mitta, lastCut_, par_.ToleP, par_.ToleM, &index))
        CommandPress(false, index);
    else if (!StartBackWhileCut())
        LiftCut();
}

void TProductionCycle::OnCutDone()
{
    // Read before booking, which may stop the line.
    const bool wasCutting = status_->Cutting();
    CutDoneBooking();
    inCutPos_ = false;
    cogDone_ = false; // the next sheet gets its own centre-of-gravity move
    if (opt_.RestorePosWhenCutDone)
        p_.Machine->SetReading(cutStartPos_);
    // Example: must 1200, AlertPlus 10 and reading 1195 give 1190 < 1195, so the passed must
    // position is cleared.
    if (mustPos_ - par_.AlertPlus < p_.Machine->Reading())
        mustPos_ = 1e30;
    Log(QStringLiteral("ld"), QStringLiteral("Cut done"));
    const auto m = status_->Main();
    // Single run, run-in and test run stop after each cut.
    if (m == TqStatus::runSingle || m == TqStatus::runRunIn || opt_.TestRun) {
        status_->SetMain(TqStatus::runStop);
        ReleaseRunButtons();
    }
    if (!wasCutting) {
        // Reported, but the sheet is booked and the blade lifted as usual.
        const QString text = QStringLiteral("Cutter blade down without command!");
        Log(QStringLiteral("le"), text);
        // No error screen while a booking failure is already shown.
        if (!bookingFailed_)
            ShowError(QStringLiteral("le"), {text});
    }
}

void TProductionCycle::OnCutIsUp()
{
    Log(QStringLiteral("ld"), QStringLiteral("Cut up"));
    p_.Line->Notice(QStringLiteral("CutUp"), 0);
    p_.Carry->ReturnAt(2);
    // State 1 comes from CutDoneBooking when the press is in use and a cut was not accepted.
    if (status_->GetFrontCorrection() == 1) {
        if (status_->Cutting()) {
            ShowError(QStringLiteral("le"), {QStringLiteral("Cut from wrong place!"), QStringLiteral("\n"), QStringLiteral("Must do front correction!")});
            ShowOverlay(opSecunda);
        } else {
            ShowError(QStringLiteral("le"), {QStringLiteral("Cut without command!"), QStringLiteral("\n"), QStringLiteral("Must do front correction!")});
        }
        DoFrontCorrection(false, false, true);
    }
    status_->SetCutting(false);
    const auto m = status_->Main();
    if (m == TqStatus::runSingle || m == TqStatus::runRunIn || opt_.TestRun) {
        status_->SetMain(TqStatus::runStop);
        // Only cuts above 1000 are offered for the real-length question.
        if (opt_.TestRun && lastCut_ > 1000) {
            TPromptRequest r;
            r.kind = QStringLiteral("number");
            r.text = QStringLiteral("Real length");
            r.values.insert(QStringLiteral("value"), lastCut_);
            r.values.insert(QStringLiteral("decimals"), 1);
            r.buttons = {mrOk, mrCancel};
            const TPromptAnswer a = Ask(r);
            if (a.result == mrOk)
                RealLengthGiven(a.value.toDouble());
        }
    }
    EvaluateReady();
    // A press still down continues the run from OnPressIsUp instead.
    if (!status_->Pressing())
        ContinueRun();
}

void TProductionCycle::OnPressDone(int index)
{

    if (!p_.Press->InUse())
        return;
    // With one tool, every index above 1 becomes 1.
    if (p_.Press->Count() < 2 && index > 1)
        index = 1;
    status_->SetFrontCorrection(0);
    if (status_->Cutting())
        LiftCut();
    Log(QStringLiteral("ld"), index == 0 ? QStringLiteral("Press done all") : QStringLiteral("Press done %1").arg(index));
    // A stroke near a previous press mark is refused, and the tool lifts without recording it. A
    // stroke with pressIndex_ and index both 0 skips this check.
    if ((pressIndex_ != 0 || index != 0) && p_.Line->PressMarkNear(index, p_.Press->BackWarn())) {
        LiftPress(index);
        ShowError(QStringLiteral("le"), {QStringLiteral("Press from previos place or double pulse from press down!")});
        return;
    }
    const double pressReading = p_.Press->PressReading(); // when the press came down
    // The line model refused the stroke, so the front is corrected and all tools lift.
    if (!p_.Line->PressDone(index)) {
        ShowError(QStringLiteral("le"), {QStringLiteral("No proper front correction!"), QStringLiteral("\n"),
                                         QStringLiteral("Must do front correction!")});
        DoFrontCorrection(false, false, true);
        LiftPress(0);
        return;
    }
    const bool current = index == pressIndex_;
    // The length the tiles were planned for; a stroke without a planned goal (by hand)
    // works to the ordered length.
    const double len = pressLength_ > 0 ? pressLength_ : c_.Mitta;
    bool good = true;
    if (current) {
        const double exp = p_.Press->ExpectedPressPos(index);
        const double tol = p_.Press->BackWarn();
        const double r = p_.Machine->Reading();
        // Example: expected 500, ToleM 0.5, ToleP 0.3 and BackWarn 2 accept 497.5 to 502.3. Only
        // the planned tool is checked.
        good = r >= exp - par_.ToleM - tol && r <= exp + par_.ToleP + tol;
        if (!good) {
            status_->SetFrontCorrection(3);
            if (!(p_.View && p_.View->LoadingTabActive()))
                ShowError(QStringLiteral("le"), {QStringLiteral("Press down in wrong place!"), QStringLiteral(" ") + F1(exp) + QStringLiteral(" ->"),
                                                 QStringLiteral(" ") + F1(r), QStringLiteral("\n"), QStringLiteral("Maybe change in backshrink!"),
                                                 QStringLiteral("\n"), QStringLiteral("Check holding preasure!")});
        }
    }
    p_.Press->RecordStroke(good, index, len, pressReading);
    p_.Press->SetBefore();
    // The last tile of the planned tool finishes the sheet on the line model.
    if (current && p_.Press->AllTilesPressed(len)) {
        p_.Line->PressedSheetDone(c_.OrderNr, c_.Nro, len);
        lastCutEvent_ = 2;
    }
    if (!status_->Pressing())
        ShowError(QStringLiteral("le"), {QStringLiteral("Press down without command!")});
    if (current) {
        // A cut that was planned together with this press follows it now.
        if (pressFollowsCut_)
            CommandCut();
        LiftPress(index);
    }
}

void TProductionCycle::OnPressIsUp(int index)
{
    if (!p_.Press->InUse())
        return;
    if (p_.Press->Count() < 2 && index > 1)
        index = 1;
    Log(QStringLiteral("ld"), index == 0 ? QStringLiteral("Press up all") : QStringLiteral("Press up %1").arg(index));
    p_.Line->Notice(QStringLiteral("PressUp"), index);
    // With two or more tools, only the planned tool's "up" goes on.
    if (index != pressIndex_ && p_.Press->Count() >= 2)
        return;
    // Pressing ends only once the line sees every press up.
    status_->SetPressing(!p_.Line->AllPressesUp());
    if (!status_->Cutting())
        ContinueRun();
}

void TProductionCycle::OnPunchDone(int which)
{
    Log(QStringLiteral("ld"), which == 2 ? QStringLiteral("Punch2 done") : QStringLiteral("Punch done"));
    p_.Line->Notice(QStringLiteral("PunchDown"), which);
    // The lift is requested as soon as the punch is down.
    Event(which == 2 ? QStringLiteral("PunchLiftUp2") : QStringLiteral("PunchLiftUp"));
    p_.Line->Notice(QStringLiteral("PunchLift"), which);
    status_->SetFrontCorrection(0);
    punchDone_[which == 2 ? 2 : 1] = true;
    lastCutEvent_ = 2;
}

void TProductionCycle::OnPunchIsUp(int which)
{
    Log(QStringLiteral("ld"), which == 2 ? QStringLiteral("Punch2 up") : QStringLiteral("Punch up"));
    if (which == 2)
        status_->Setpunching2(false);
    else
        status_->Setpunching(false);
    const auto m = status_->Main();
    // Single run, run-in and test run stop after each punch.
    if (m == TqStatus::runSingle || m == TqStatus::runRunIn || opt_.TestRun)
        StopLine(false);
    EvaluateReady();
    if (!status_->Pressing())
        ContinueRun();
}

void TProductionCycle::OnRearCutDone(int w)
{
    // W = 2 leaves the rear cut to the operator.
    if (w == 2) {
        StopLine(false);
        ShowOverlay(opManualRearCut);
        return;
    }
    Log(QStringLiteral("ld"), QStringLiteral("RearCutDone"));
    p_.Line->RearCutDone();
    p_.Link->RearCutDone(roll_);
    ContinueRun();
}

void TProductionCycle::OnInCutPosition()
{
    Log(QStringLiteral("ld"), QStringLiteral("In cut position"));
    TCycleMark m;
    const double r = p_.Machine->Reading();
    // The mark must lie between AlertMinus + ToleM behind the reading and AlertPlus ahead of it.
    if (p_.Line->NextCutMark(r - par_.AlertMinus - par_.ToleM, &m) && m.Pos <= r + par_.AlertPlus) {
        if (p_.Positioning->Running()) {
            // The cut takes over from a running positioning, which is cancelled without an answer.
            runs_.clear(); // a cancelled run does not answer
            p_.Positioning->Cancel();
        }
        status_->SetRun(TqStatus::runInCutPos);
        inCutPos_ = true;
        CommandCut();
    } else {
        StopLine(false);
        ShowOverlay(opNoRunOut);
    }
}

void TProductionCycle::OnShowMessage(int w, const QString &text)
{
    if (w == 0)
        w = 4 | 8; // clear, write and stop
    // Bits: 1 logs, 2 keeps the line running, 4 shows the message page, 8 goes to the view with
    // the lines, 16 tells the link as "Msg", and 32 tells it with an empty name.
    if (w & 1)
        Log(QStringLiteral("ld"), QStringLiteral("Message: ") + text);
    if (!(w & 2))
        StopLine(false);
    if (w & 4) {
        if (p_.View)
            p_.View->ShowMessageLines(text.split(QStringLiteral("\\n")), w & 8);
        ShowOverlay(opPageMessage);
    }
    if (w & 16)
        p_.Link->Tell(QStringLiteral("Msg"), text);
    if (w & 32)
        p_.Link->Tell(QString(), text);
}

void TProductionCycle::CloseMessagePage()
{
    CloseOverlay(opPageMessage);
    Event(QStringLiteral("MessagePageOk"));
}

// ---------------------------------------------------------------- hydraulics and safety

bool TProductionCycle::RequestHydraulics()
{
    // A negative timeout means hydraulics are not controlled, so they always count as ready.
    if (par_.HydrTimeout < 0)
        return true;
    hydrTimer_->start(int(par_.HydrTimeout * 1000));
    // A timeout of 0 keeps the pump running with no idle stop.
    if (par_.HydrTimeout == 0)
        hydrTimer_->stop(); // an interval of 0 never fires
    if (status_->Hydr())
        return true;
    // Hydraulics are off: the line stops and the start is requested. The "HydrStart" message later
    // calls SetHydraulics(true).
    hydrTimer_->stop();
    StopLine(true);
    Event(QStringLiteral("HydrStart"));
    ShowOverlay(opHydr);
    if (p_.View)
        p_.View->ShowError(QStringLiteral("Startting hydraulic!\nWait!"), {});
    return false;
}

void TProductionCycle::SetHydraulics(bool on)
{
    // Uncontrolled hydraulics are always on.
    if (par_.HydrTimeout < 0)
        on = true;
    status_->SetHydr(on);
    if (on) {
        if (overlay_ == opHydr)
            CloseOverlay(opHydr);
        StopLine(true);
        // The idle timer runs only for a positive timeout.
        if (par_.HydrTimeout > 0)
            hydrTimer_->start(int(par_.HydrTimeout * 1000));
    } else {
        hydrTimer_->stop();
    }
}

bool TProductionCycle::LineBusy() const
{
    return p_.Conveyor->Running() || p_.Positioning->Running();
}

void TProductionCycle::HydrIdleTimeout()
{
    // A conveyor or line run in progress is work, not idleness: the idle time starts again.
    if (status_->Hydr() && par_.HydrTimeout > 0 && LineBusy()) {
        hydrTimer_->start(int(par_.HydrTimeout * 1000));
        return;
    }
    StopHydraulics();
}

void TProductionCycle::RestartHydrIdle()
{
    // Only a running timer restarts, so a stopped timer (timeout 0, or hydraulics off) stays
    // stopped.
    if (hydrTimer_->isActive())
        hydrTimer_->start(int(par_.HydrTimeout * 1000));
}

void TProductionCycle::StopHydraulics()
{
    hydrTimer_->stop();
    // No stop event is sent for uncontrolled hydraulics.
    if (par_.HydrTimeout >= 0)
        Event(QStringLiteral("HydrStop"));
    StopLine(false);
}

bool TProductionCycle::HydrTimerActive() const { return hydrTimer_->isActive(); }
int TProductionCycle::HydrTimerInterval() const { return hydrTimer_->interval(); }
bool TProductionCycle::BackTimerActive() const { return backTimer_->isActive(); }

void TProductionCycle::StopButton(bool down)
{
    // Ignored under a safety display; ClearSafety releases the stop block.
    if (safety_ != dpNaytto)
        return;
    if (down) {
        StopLine(false);
        // "StopPressed" runs only on the change from released to pressed.
        if (!stopPressed_)
            Event(QStringLiteral("StopPressed"));
        Log(QStringLiteral("ld"), QStringLiteral("User pressed stop"));
        ShowOverlay(opStop);
    } else {
        CloseOverlay(opStop);
    }
    stopPressed_ = down;
    p_.Machine->SetStopBlock(down);
}

void TProductionCycle::OnEmergencyStop()
{
    StopLine(false);
    // The emergency stop also takes away hydraulics, so the next run must request them again.
    hydrTimer_->stop();
    status_->SetHydr(false);
    Log(QStringLiteral("le"), QStringLiteral("External Emergency Stop!"));
    safety_ = display_ = dpEmergencyStop;
    if (p_.View) {
        p_.View->ShowDisplay(display_);
        p_.View->SetButton(QStringLiteral("ButtonStop"), true);
    }
    stopPressed_ = true;
    p_.Machine->SetStopBlock(true);
}

void TProductionCycle::OnLightPort(int w)
{
    if (w == 1) {
        // Only a shown light-port page is cleared; anything else stays as it is.
        if (safety_ == dpLightPort)
            ClearSafety();
        else
            Log(QStringLiteral("ld"), QStringLiteral("LightPort clear without a light-port stop ignored"));
        return;
    }
    // A light port does not replace an existing safety display.
    if (safety_ != dpNaytto)
        return;
    StopLine(false);
    Log(QStringLiteral("le"), QStringLiteral("Safety Area!"));
    safety_ = display_ = dpLightPort;
    if (p_.View) {
        p_.View->ShowDisplay(display_);
        p_.View->SetButton(QStringLiteral("ButtonStop"), true);
    }
    stopPressed_ = true;
    p_.Machine->SetStopBlock(true);
}

void TProductionCycle::ClearSafety()
{
    if (safety_ == dpNaytto)
        return;
    const bool emergency = safety_ == dpEmergencyStop;
    safety_ = display_ = dpNaytto;
    if (p_.View) {
        p_.View->ShowDisplay(display_);
        p_.View->SetButton(QStringLiteral("ButtonStop"), false);
    }
    // The event names the kind of safety stop that was cleared.
    Event(emergency ? QStringLiteral("ClearEmergency") : QStringLiteral("ClearLightPort"));
    stopPressed_ = false;
    p_.Machine->SetStopBlock(false);
}

void TProductionCycle::DoFrontCorrection(bool ask, bool force, bool withPress)
{
    // Guards against a second correction started from within the question's event loop.
    if (inFrontCorrection_)
        return;
    inFrontCorrection_ = true;
    if (!ask || AskOkCancel(QStringLiteral("Sure to do front correction?"), TPromptIcon::Question) == mrOk) {
        // The line is corrected by the press's start correction only when the press is in use and
        // withPress is set.
        if (withPress && p_.Press->InUse())
            p_.Line->FrontCorrection(p_.Press->StartFrontCorrection(), force);
        status_->SetPressing(false);
        // State 2 makes CutDoneBooking treat the next cut near reading 0 as the correction cut.
        status_->SetFrontCorrection(2);
    }
    inFrontCorrection_ = false;
}

void TProductionCycle::WindowActivated()
{
    // Only state 4 with the press in use is handled.
    if (!p_.Press->InUse() || status_->GetFrontCorrection() != 4)
        return;
    status_->SetFrontCorrection(3);
    ShowError(QStringLiteral("le"), {QStringLiteral("Press params changed!")});
    DoFrontCorrection(false, true, true);
}

// ---------------------------------------------------------------- booking

QString TProductionCycle::FormatMaterial(const QString &format, const QString &code)
{
    QString s = format;
    // Every "%s" is replaced, e.g. "M-%s" with "12" gives "M-12". A format without it stays
    // unchanged.
    return s.replace(QStringLiteral("%s"), code);
}

bool TProductionCycle::AcceptedLength(double r) const
{
    const double w = p_.Press->BackWarn();
    // Example: length 1000, ToleM 0.5, AlertMinus 2 and BackWarn 1 give a lower bound of 997. The
    // wider of the tolerance and the alert is used on each side.
    return r >= c_.Mitta - std::max(par_.ToleM, par_.AlertMinus) - w &&
           r <= c_.Mitta + std::max(par_.ToleP, par_.AlertPlus) + w;
}

TSheetRecord TProductionCycle::MakeRecord(const QString &order, int nr, double shouldBe, double reading, double gross)
{
    TSheetRecord rec;
    rec.Time = QDateTime::currentDateTime();
    rec.OrderNr = order;
    rec.Nr = nr;
    rec.Len = shouldBe;
    rec.Cut = reading;
    // A negative gross length is computed from the reading by the press.
    rec.Brutto = gross < 0 ? p_.Press->GrossLength(reading) : gross;
    // The code is the text before the first "/", and the colour is everything after it.
    const QString code = currentMaterial_.section(QLatin1Char('/'), 0, 0);
    rec.Material = FormatMaterial(par_.MaterialFormat, code);
    rec.Color = currentMaterial_.section(QLatin1Char('/'), 1);
    rec.RollNr = roll_;
    rec.UserNic = UserNick ? UserNick() : QString();
    rec.MachineNr = par_.Machine;
    const double inv = p_.Machine->InverterRunTime();
    // The inverter time and run time are counted since the previous record, so each record holds
    // only its own share.
    rec.TimeInv = inv - lastInvTime_;
    lastInvTime_ = inv;
    rec.TimeRun = status_->RunTime();
    status_->RestartRunTime();
    return rec;
}

void TProductionCycle::SyncDoneFromData()
{
    // The window's count follows what the data holds for the current line.
    const QVariant d = data_->QueryAllOrderln()->Lookup(QStringLiteral("OrderNr;Nr"), {c_.OrderNr, c_.Nro},
                                                        QStringLiteral("Done"));
    // The manual order is counted on the window, so the data never overwrites its count.
    if (!IsManualOrder() && d.isValid())
        SetDone(d.toDouble());
}

void TProductionCycle::ReportBookingFailure()
{
    bookingFailed_ = true;
    // Order and line come from the request that failed, or are empty and 0 without one.
    const TSheetBookingRequest *q = booking_.PendingRequest();
    const QString order = q ? q->Record.OrderNr : QString();
    const int nr = q ? q->Record.Nr : 0;
    ShowError(QStringLiteral("le"), {QStringLiteral("Sheet not booked: "), order, QStringLiteral(" / "), QString::number(nr),
                                     QStringLiteral(": "), booking_.Error()});
    SyncDoneFromData();
}

bool TProductionCycle::BookSheet(const QString &order, int nr, double shouldBe, double reading, double correction)
{
    TSheetBookingRequest q;
    // Counted unless B choice is on, the line number is negative or the order is "-1".
    q.Count = !opt_.BChoice && nr >= 0 && order != QLatin1String("-1");
    q.WriteRecord = reading > 0;
    q.Record = MakeRecord(order, nr, shouldBe, reading, -1);
    q.TolPlus = par_.AlertPlus;
    q.Reading = reading;
    // Corrections at or below -1000000 count as none.
    q.Correction = correction > -1000000 ? correction : 0;
    if (!booking_.Book(q)) {
        ReportBookingFailure();
        return false;
    }
    bookingFailed_ = false;
    if (q.Count && order == c_.OrderNr && nr == c_.Nro)
        SyncDoneFromData();
    return true;
}

void TProductionCycle::ShowSecunda(const QString &order, int nr, double shouldBe, double reading)
{
    // A text comparison: an order before "0", such as "-1", is a secunda, and any other order was
    // cut in the wrong place.
    const QString heading = order < QLatin1String("0") ? QStringLiteral("Secunda:") : QStringLiteral("Cut from wrong pos:");
    QString text = QStringLiteral("Order nr: %1 / %2\nShould be: %3 mm\nCut was from: %4 mm")
                       .arg(order).arg(nr).arg(F1(shouldBe), F1(reading));
    if (!(order < QLatin1String("0")))
        text += QStringLiteral("\nDiff: ") + F1(reading - shouldBe);
    Log(QStringLiteral("ld"), QStringLiteral("Secunda: ") + QStringLiteral("%1 %2: %3 => %4").arg(order).arg(nr).arg(F1(shouldBe), F1(reading)));
    StopLine(false);
    ShowOverlay(opSecunda);
    if (p_.View)
        p_.View->ShowSecunda(heading, text);
}

// Books the sheet of a finished cut against the cut mark it belongs to, or against the counters,
// and then chooses between drop, press, back and lift.
void TProductionCycle::CutDoneBooking()
{
    const double reading = p_.Machine->Reading();
    QString order = c_.OrderNr;
    int nr = c_.Nro;
    double shouldBe = c_.Mitta;
    realLength_ = shouldBe;
    bool count = true;
    bool secunda = false;

    if (status_->GetFrontCorrection() == 2) {
        const double w = p_.Press->BackWarn();
        status_->SetFrontCorrection(0);
        // With correction state 2, a cut within tolerance of 0 is the correction cut. It is
        // recorded with length 0 and never counted.
        if (reading >= -par_.ToleM - w && reading <= par_.ToleP + w) {
            // The correction cut: recorded and taken off the model, never counted.
            count = false;
            shouldBe = 0;
        }
    }
    // A negative reading outside the cut position is not a sheet: the model takes the cut and the
    // blade backs or lifts, with no booking.
    if (count && reading < 0 && !inCutPos_) {
        lastCut_ = reading;
        p_.Line->CutDone(par_.AlertPlus, reading, 0);
        if (!StartBackWhileCut())
            LiftCut();
        return;
    }
    TCycleMark m;
    // The first cut mark counts when it lies no farther than AlertPlus + ToleP + 0.05 beyond the
    // reading.
    const bool hasMark = count && p_.Line->NextCutMark(-1e30, &m) && m.Pos <= reading + par_.AlertPlus + par_.ToleP + 0.05;
    if (count) {
        if (hasMark) {
            order = m.OrderNr;
            nr = m.Nr;
            shouldBe = m.Len;
            realLength_ = shouldBe;
            // Example: ToleM 0.5, ToleP 0.3, AlertMinus 2 and AlertPlus 1 give 2.05. A cut in the
            // cut position is always accepted.
            const double tol = 0.05 + std::max(std::max(par_.ToleM, par_.ToleP), std::max(par_.AlertMinus, par_.AlertPlus));
            if (order == QLatin1String("-1"))
                secunda = true;
            else if (!(std::abs(reading - m.Pos) <= tol || inCutPos_))
                secunda = true;
        } else if (order == QLatin1String("-1") || !AcceptedLength(reading)) {
            secunda = true;
            if (p_.Press->InUse()) {
                shouldBe = 0;
                status_->SetFrontCorrection(1);
            }
        }
        if (opt_.BChoice)
            secunda = true;
    }
    readyOrder_ = order;
    lastReadyOrder_ = order;
    lastReadyNr_ = nr;
    lastReadyShouldBe_ = shouldBe;
    lastCutEvent_ = 1;
    lastCut_ = reading;
    status_->ShowLastSpeed(reading);
    // A sheet without a length passes its reading to the press instead.
    p_.Press->SheetCut(reading, shouldBe > 0 ? shouldBe : reading);

    TSheetBookingRequest q;
    // Only good sheets of data orders are counted in the data. A manual line counts on the window
    // just below.
    q.Count = count && !secunda && !WindowOnlyOrder(order);
    // A sheet of the manual line counts on the window; the order state written with the
    // booking keeps it.
    if (count && !secunda && WindowOnlyOrder(order) && order == c_.OrderNr && nr == c_.Nro)
        SetDone(c_.Tehtyja + 1);
    q.WriteRecord = reading > 0;
    q.Record = MakeRecord(order, nr, shouldBe, reading, -1);
    q.TolPlus = par_.AlertPlus;
    q.Reading = reading;
    q.Correction = 0;
    if (!booking_.Book(q)) {
        ReportBookingFailure();
    } else {
        bookingFailed_ = false;
        if (q.Count && order == c_.OrderNr && nr == c_.Nro)
            SyncDoneFromData();
        // Only counted sheets longer than DropWhenLongerThan are dropped, and not after a manual
        // cut set not to drop.
        if (q.Count && reading > par_.DropWhenLongerThan && !(manualCut_ && opt_.NoDropFromManualCut))
            CommandDrop(false);
    }
    p_.Carry->ReturnAt(1);
    if (secunda) {
        ShowSecunda(order, nr, shouldBe, reading);
        // Kept for SecundaAccept, which may still count the sheet.
        pendingSecunda_.order = order;
        pendingSecunda_.nr = nr;
        pendingSecunda_.shouldBe = shouldBe;
        pendingSecunda_.reading = reading;
        pendingSecunda_.valid = true;
    }
    if (status_->Main() == TqStatus::runRunIn || status_->Main() == TqStatus::runLoading1 ||
        status_->Main() == TqStatus::runLoading2)
        StopLine(true);
    // Example: sheet 1000 asks when 1200 or less of the strip is left.
    if (!bookingFailed_ && opt_.RearDone && par_.WasteLength == 0 && p_.Line->StripLeft() <= 1.2 * shouldBe)
        AskGoodLastSheet(p_.Line->StripLeft());
    // Runs after the booking, whether it succeeded or not.
    AfterCutPress();
    inCutPos_ = false;
}

void TProductionCycle::AskGoodLastSheet(double len)
{
    if (AskOkCancel(QStringLiteral("Is the last sheet in machine a good sheet?\n") + F1(len) +
                    QStringLiteral("\nIncrement number of done by 1?")) != mrOk)
        return;
    // The question is asked once per rear cut.
    opt_.RearDone = false;
    // The sheet is booked to its own order and line, not to whatever line is current.
    const QString order = lastReadyOrder_.isEmpty() ? c_.OrderNr : lastReadyOrder_;
    const int nr = lastReadyOrder_.isEmpty() ? c_.Nro : lastReadyNr_;
    TSheetBookingRequest q;
    q.Count = !WindowOnlyOrder(order);
    q.WriteRecord = len > 0;
    q.CutModel = false;
    // The given length serves as length, cut and gross.
    q.Record = MakeRecord(order, nr, len, len, len);
    // A window-only order counts here, because the booking does not count it.
    if (!q.Count && order == c_.OrderNr && nr == c_.Nro)
        SetDone(c_.Tehtyja + 1);
    if (!booking_.Book(q)) {
        ReportBookingFailure();
        return;
    }
    if (order == c_.OrderNr && nr == c_.Nro)
        SyncDoneFromData();
}

void TProductionCycle::SecundaAccept()
{
    CloseOverlay(opSecunda);
    if (!pendingSecunda_.valid)
        return;
    pendingSecunda_.valid = false;
    TSheetBookingRequest q;
    // The record stays unwritten and the model untouched. Only the count is added.
    q.Count = !WindowOnlyOrder(pendingSecunda_.order);
    q.WriteRecord = false; // its record was written at the cut
    q.CutModel = false;
    q.Record = MakeRecord(pendingSecunda_.order, pendingSecunda_.nr, pendingSecunda_.shouldBe, pendingSecunda_.reading, -1);
    if (!q.Count && pendingSecunda_.order == c_.OrderNr && pendingSecunda_.nr == c_.Nro)
        SetDone(c_.Tehtyja + 1);
    if (!booking_.Book(q)) {
        ReportBookingFailure();
        return;
    }
    if (pendingSecunda_.order == c_.OrderNr && pendingSecunda_.nr == c_.Nro)
        SyncDoneFromData();
}

void TProductionCycle::SecundaAway()
{
    // The sheet is dropped without a count.
    pendingSecunda_.valid = false;
    CloseOverlay(opSecunda);
}

void TProductionCycle::RealLengthGiven(double real)
{
    Log(QStringLiteral("pc"), QStringLiteral("New real length: ") + F1(real));
    realLength_ = real;
    // Without press strokes on the last sheet, the encoder factor is corrected. Otherwise the
    // press is corrected by the difference.
    if (p_.Press->LastSheetPressCount() == 0) {
        if (real == 0 || lastCut_ == 0)
            return;
        const double old = p_.Machine->EncoderFactor();
        // Example: old 1.0, real 1002 and cut 1000 give 1.002. The ratio 0.998 is then accepted.
        const double f = old * real / lastCut_;
        if (f == old)
            return;
        if (AskOkCancel(QStringLiteral("New factor?\nOld: %1\nNew: %2").arg(QString::number(old, 'f', 8), QString::number(f, 'f', 8)),
                        TPromptIcon::Question) != mrOk)
            return;
        const double ratio = old / f;
        // Factors more than twice or less than half the old one are refused.
        if (!(ratio >= 0.5 && ratio <= 2)) {
            TPromptRequest r;
            r.text = QStringLiteral("New factor lot different than old one\nNew: %1\nChange the factor manually!").arg(QString::number(f, 'f', 8));
            r.icon = TPromptIcon::Error;
            Ask(r);
            return;
        }
        p_.Machine->SetEncoderFactor(f);
        Log(QStringLiteral("pc"), QStringLiteral("New encoder factor: ") + QString::number(f, 'f', 8));
    } else {
        p_.Press->CorrectByRealLength(real - lastCut_);
        if (opt_.FrontCorrectionAfterRealLength)
            DoFrontCorrection(false, false, true);
    }
}

// ---------------------------------------------------------------- timer and order state

void TProductionCycle::Tick()
{
    // Example: with AutoSavePeriod 60, the save runs at the 301st tick. It saves the material
    // parameters and, without a pending booking, the order state.
    if (++ticks_ > 0 && par_.AutoSavePeriod < ticks_ / 5.0) {
        ticks_ = 0;
        p_.Materials->ChangeMaterialParams(currentMaterial_, QString(), 2);
        if (!booking_.Pending())
            booking_.CommitState();
    }
    c_.Lukema = p_.Machine->Reading();
    // A start program that never answers does not leave the line waiting without a word.
    if (onStartRunPending_ && ++onStartRunTicks_ >= kOnStartRunTicks) {
        onStartRunPending_ = false;
        ShowError(QStringLiteral("le"), {QStringLiteral("Program OnStartRun did not answer!")});
    }
    // A waiting line resumes once no run, start program, positioning or booking is pending and
    // CanRun allows it.
    if ((status_->Run() == TqStatus::runWait || status_->Run() == TqStatus::runProgWait) && runs_.empty() &&
        !onStartRunPending_ && !p_.Positioning->Running() && !booking_.Pending() && CanRun(false)) {
        resumeAfterWait_ = false;
        status_->SetRun(TqStatus::runNo);
        ContinueRun();
    }
}

void TProductionCycle::WriteOrderStateKeys()
{
    TIniReadOrder &ini = IniReadOrder();
    // The reading stored is taken fresh from the machine.
    c_.Lukema = p_.Machine->Reading();
    auto w = [&](const char *k, const QString &v) { ini.WriteString(QString(), kOrders, QString::fromLatin1(k), v); };
    w("Machine", par_.Machine);
    w("LastLength", QString::number(c_.Mitta, 'f', 1));
    w("LastReading", QString::number(c_.Lukema, 'f', 1));
    w("LastQty", QString::number(c_.Kpl));
    w("LastDone", QString::number(c_.Tehtyja));
    w("LastOrderNr", c_.OrderNr);
    w("LastDBOrderNr", data_->GetOrderNr());
    w("LastLineNr", QString::number(c_.Nro));
    w("OrderMaterial", orderMaterial_);
    w("CurrentMaterial", currentMaterial_);
    w("SimuRollNr", roll_);
}

bool TProductionCycle::SetRoll(const QString &roll)
{
    if (roll_ == roll)
        return true;
    Log(QStringLiteral("pc"), QStringLiteral("Roll change! %1 => %2").arg(roll_, roll));
    // The link may refuse a roll change. The refusal counts only for a non-empty roll, and then
    // the roll stays.
    if (!p_.Link->RollChange(roll_, roll) && !roll.isEmpty())
        return false;
    roll_ = roll;
    SaveOrderState();
    return true;
}

void TProductionCycle::SaveOrderState()
{
    // Mode 2 with an empty new material only saves.
    p_.Materials->ChangeMaterialParams(currentMaterial_, QString(), 2);
    if (!booking_.CommitState())
        Log(QStringLiteral("le"), QStringLiteral("Order state not saved: ") + IniReadOrder().LastErrorMessage());
}

// Reads the counters first, so a non-manual order's TakeLine can overwrite them from the data. The
// interrupted booking is then completed, and the parameters are loaded last.
void TProductionCycle::LoadOrderState()
{
    TIniReadOrder &ini = IniReadOrder();
    auto r = [&](const char *k, const QString &def = QString()) {
        return ini.ReadString(QString(), kOrders, QString::fromLatin1(k), def);
    };
    par_.Machine = r("Machine", QStringLiteral("1"));
    SetLength(r("LastLength", QStringLiteral("0")).toDouble());
    SetReading(r("LastReading", QStringLiteral("0")).toDouble());
    SetQty(r("LastQty", QStringLiteral("0")).toDouble());
    SetDone(r("LastDone", QStringLiteral("0")).toDouble());
    c_.OrderNr = r("LastOrderNr", QStringLiteral("0"));
    c_.Nro = r("LastLineNr", QStringLiteral("0")).toInt();
    orderMaterial_ = r("OrderMaterial");
    currentMaterial_ = r("CurrentMaterial");
    roll_ = r("SimuRollNr");
    const QString db = r("LastDBOrderNr");
    if (!db.isEmpty())
        data_->SetOrderNr(db);
    if (!IsManualOrder()) {
        data_->SetOrderlnNr(c_.Nro);
        TakeLine();
    }
    // What a crash cut short between a booking and its records is finished now, once.
    bool found = false;
    if (!booking_.CompletePending(&found))
        Log(QStringLiteral("le"), QStringLiteral("Interrupted booking not completed: ") + booking_.Error());
    else if (found) {
        Log(QStringLiteral("ld"), QStringLiteral("Interrupted booking completed"));
        SyncDoneFromData();
    }
    // The parameters take the stored values of the material in the machine.
    p_.Materials->ChangeMaterialParams(QString(), currentMaterial_, 3);
    errorText_.clear();
    ShowCounters();
}
