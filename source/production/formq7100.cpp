/*
 * The main production window of the line. On load it finds or creates the order data module and
 * builds one adapter each for positioning, machine, line model, conveyor, carry, link and
 * materials. It then hands them with the press links to a TProductionCycle, which holds the run
 * logic while this window serves as its view. Operator clicks, timer ticks and posted messages
 * become cycle calls through Run, which afterwards writes the cycle's options and last-cut values
 * back to the screen. Option boxes and parameter fields are built from the tables below and copied
 * into the cycle by ReadOptions and ReadParams, together with values from the "FormSimuParams"
 * window. The readiness, coil, remote and hand-control helpers share the cycle and the data
 * module, so Loaded must have run before their handlers fire; the destructor takes back the hooks
 * placed in other windows before deleting cycle and status.
 */
#include "formq7100.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTime>

#include "drives/stopblock.h"
#include "fields/qspeedbutton.h"
#include "logic/progcontrols.h"
#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "fields/counter.h"
#include "io/inverter.h"
#include "io/iodriver.h"
#include "logic/allsteps.h"
#include "logic/formprog.h"
#include "machine/ohjaus.h"
#include "logic/postmsgs.h"
#include "orders/communicate.h"
#include "orders/datam.h"
#include "orders/formordertext.h"
#include "orders/materialcolor.h"
#include "orders/orderarchive.h"
#include "orders/rolls.h"
#include "simulator/fsimu.h"
#include "orders/selectroll.h"
#include "orders/tablefiles.h"
#include "params/param.h"
#include "positioning/parkio.h"
#include "positioning/parkyas.h"
#include "positioning/parkyastime.h"
#include "carry/formcarry.h"
#include "toolkit/groupbox.h"
#include "toolkit/prompt.h"
#include "production/coilchoice.h"
#include "production/cycleadapters.h"
#include "production/readiness.h"
#include "production/remotecommands.h"
#include "production/windowremote.h"
#include "production/presslinks.h"
#include "production/materialparams.h"
#include "production/productioncycle.h"
#include "press/pressform.h"
#include "settings/checkboxini.h"
#include "settings/dbgridini.h"
#include "settings/inireadorder.h"
#include "settings/editini.h"
#include "settings/editpanel.h"
#include "settings/savepanel.h"
#include "shell/application.h"
#include "shell/programevents.h"
#include "shell/windowregistry.h"
#include "simulator/formsimuparams.h"
#include "simulator/linemodel.h"
#include "tables/gridlink.h"
#include "tables/memtable.h"
#include "tables/tablemodel.h"
#include "toolkit/button.h"
#include "toolkit/checkbox.h"
#include "toolkit/label.h"
#include "toolkit/memo.h"
#include "toolkit/messages.h"
#include "toolkit/notebook.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/panel.h"
#include "toolkit/speedbutton.h"
#include "toolkit/statusbar.h"
#include "toolkit/timer.h"

namespace {

// Returns the "ld" cycle log, where this window posts its run, hand-control and page-change
// messages.
TCommError *LineDebug() { return CycleLogType(QStringLiteral("ld")); }
// A check box of the line parameters ("FormSimuParams"), `def` without it.
bool LineBox(const char *name, bool def);

// The run options of the Automatic tab: saved in the settings; the cycle's option each sets.
struct TOptionDef
{
    // The name is the component name the box is created and saved under; caption and hint go
    // through tr when the box is built.
    const char *name, *caption, *hint;
    // A pointer to the TCycleOptions member the box sets. Null entries ("Short", "Long", "Remote")
    // are skipped by ReadOptions and ShowOptions; their own click code handles them.
    bool TCycleOptions::*option;
};
// The order of entries is the layout. BuildOptions places entry i in column i % 2 and row i / 2,
// so "Rear Cut" (index 4) lands at x 8, y 92 and "Rear Done" (index 5) at x 212, y 92.
const TOptionDef kOptions[] = {
    {"CheckBoxRunAll", "Run all", "Run the whole order", &TCycleOptions::RunAll},
    {"CheckBoxCoG", "To CoG", "Run to the Center of Gravity", &TCycleOptions::CoG},
    {"CheckBoxShort", "Short", "Run short sheets to bottom", nullptr},
    {"CheckBoxLong", "Long", "Run long sheets to bottom", nullptr},
    {"CbRearCut", "Rear Cut", "Do rear cut on this order line", &TCycleOptions::RearCut},
    {"CBRearDone", "Rear Done", "Do rear cut on this order line", &TCycleOptions::RearDone},
    {"CBByHole", "By Hole", "Run cuttings by hole, slower", &TCycleOptions::ByHole},
    {"CBSecunda", "B-Choice", "Check this if your are running B-Choice material", &TCycleOptions::BChoice},
    {"CheckBoxDrop", "Drop", "Check this if you want to do drop", &TCycleOptions::Drop},
    {"CheckBoxPush", "Push", "Check this if you want to do push", &TCycleOptions::Push},
    {"CheckBoxSpray", "Spray", "Check this if you want to do spray", &TCycleOptions::Spray},
    {"CheckBoxEjector", "Ejector", "Check this if you want to use the ejector", &TCycleOptions::Ejector},
    {"cbRemote", "Remote", "Check this if you want remote control", nullptr},
};

// The line parameters' options (check boxes of "FormSimuParams").
const std::pair<const char *, bool TCycleOptions::*> kLineOptions[] = {
    {"cbFollowMode", &TCycleOptions::FollowMode},
    {"CBUseRunOut", &TCycleOptions::UseRunOut},
    {"cbAutoDriveOut", &TCycleOptions::AutoDriveOut},
    {"CBAddInCutPosAutomatically", &TCycleOptions::AddInCutPosAutomatically},
    {"CBDropSecunda", &TCycleOptions::DropSecunda},
    {"CBNoDropFromManualCut", &TCycleOptions::NoDropFromManualCut},
    {"CBRestorePosWhenCutDone", &TCycleOptions::RestorePosWhenCutDone},
    {"cbAutoCalibrate2ndEncoder", &TCycleOptions::AutoCalibrate2ndEncoder},
    {"cbDoFrontCorrectionAfterRealLength", &TCycleOptions::FrontCorrectionAfterRealLength},
};

// The parameters of the Parameters tab.
struct TParamDef
{
    // The name is the field's component and settings name; caption and hint go through tr.
    const char *name, *caption, *hint;
    // The value is shown before the saved value is loaded, so it stands only when nothing is
    // stored for the field yet.
    double value;
    int decimals;
    // The bounds are set on the field itself, e.g. "Back while cutting" accepts 0 to 2 with two
    // decimals.
    double min, max;
    // Null entries are shown and saved but not copied by ReadParams; "ParamRearNr" reaches the
    // cycle separately, truncated to an int.
    double TCycleParams::*param;
};
// Panel fields fill columns of nine, index i going to column i / 9 and row i % 9.
// "ParamLoadingSpeed" moves to TabLoading and does not advance i, so "Run out length" takes index
// 7 and "Next hole position" takes index 9 (column 1, row 0).
const TParamDef kParams[] = {
    {"ParamRealLength", "Real length", "Measured length of the last sheet", 0, 1, -1e9, 1e9, nullptr},
    {"ParamLastCut", "Last cut", "Cutter reading at the last cut", 0, 1, -1e9, 1e9, nullptr},
    {"ParamWasteLength", "Waste length", "Length of the waste after a rear cut", 1700, 1, 0, 100000,
     &TCycleParams::WasteLength},
    {"ParamBackWhileCutting", "Back while cutting", "How long to back while cutting (s)", 0, 2, 0, 2,
     &TCycleParams::BackWhileCutting},
    {"ParamBackWhenMoreThan", "Back when more than", "Back while cutting when the cut is longer than", -2, 1, -1000,
     1000, &TCycleParams::BackWhenMoreThan},
    {"ParamBackWCHz", "Back hz", "Speed to back while cutting", 2, 1, -50, 50, &TCycleParams::BackWCHz},
    {"ParamHydrTimeout", "Hydr. timeout",
     "How long wait before stopping the hydraulics, 0 = no timeout, -1 = no hydraulic", 20, 1, -1, 100000,
     &TCycleParams::HydrTimeout},
    {"ParamLoadingSpeed", "Loading speed", "Speed to use when loading", 20, 1, 0, 50, &TCycleParams::LoadingSpeed},
    {"ParamRunOutLength", "Run out length", "How much to measure when running sheet out", 2000, 1, 0, 100000,
     &TCycleParams::RunOutLength},
    {"ParamCutMarkPosition", "Cut mark position", "", 20000, 1, -1e9, 1e9, nullptr},
    {"ParamNextHolePosition", "Next hole position", "", 20000, 1, -1e9, 1e9, &TCycleParams::NextHolePosition},
    {"ParamAdjustPunchPositionCut", "Adjust punch pos. cut", "", 20000, 1, -1e9, 1e9, nullptr},
    {"ParamAdjustPunchPosNextHolePosition", "Adjust punch pos. next hole", "", 20000, 1, -1e9, 1e9, nullptr},
    {"ParamRearNr", "Rear Nr", "The line number on which the rear cut is made", 0, 0, 0, 10000, nullptr},
};

// The line parameters the cycle reads (fields of "FormSimuParams").
const std::pair<const char *, double TCycleParams::*> kLineParams[] = {
    {"ParamAlertPlus", &TCycleParams::AlertPlus},
    {"ParamAlertMinus", &TCycleParams::AlertMinus},
    {"ParamCutWaste", &TCycleParams::CutWaste},
    {"ParamLineLength", &TCycleParams::LineLength},
    {"ParamUseRunInSpeed", &TCycleParams::UseRunInSpeed},
    {"ParamAutoSavePeriod", &TCycleParams::AutoSavePeriod},
    {"ParamNextMustCutPosition", &TCycleParams::NextMustCutPosition},
    {"ParamNearHole", &TCycleParams::NearHole},
    {"ParamNearHoleTolerance", &TCycleParams::NearHoleTolerance},
    {"ParamOverHole", &TCycleParams::OverHole},
    {"ParamHoleParkingOverPass", &TCycleParams::HoleParkingOverPass},
    {"ParamWhenToUseHoleSpeed", &TCycleParams::WhenToUseHoleSpeed},
    {"ParamByHoleSpeed", &TCycleParams::ByHoleSpeed},
    {"ParamDropWhenLongerThan", &TCycleParams::DropWhenLongerThan},
    {"ParamPushAfterNSheets", &TCycleParams::PushAfterNSheets},
};

// Counters of the window that only keep state (the last cut, the manual order's lines).
struct TInternalCounter
{
    // The counter's component name; with saved false it gets the ini name "-", the same setting
    // the tab check boxes use.
    const char *name;
    int decimals;
    // When true the counter loads its stored value at build; of the table entries only
    // CounterLastZeroNr does.
    bool saved;
};
// The decimals give each hidden counter's precision, e.g. CounterPrevDiff keeps two places and the
// order and line numbers none.
const TInternalCounter kInternalCounters[] = {
    {"CounterLastZeroNr", 0, true},     {"CounterNextCut", 1, false},    {"CounterPrevDiff", 2, false},
    {"CounterLastCutEvent", 0, false},  {"CounterLastReadyOrderNr", 0, false},
    {"CounterLastReadyNr", 0, false},   {"CounterLastReadyShouldBe", 1, false},
};

// Order lines in the grid: done lines grey, lines whose sheets are all done or in the machine
// blue; the material cell in its colour when a colour lookup is given.
class TOrderLineDelegate : public QStyledItemDelegate
{
public:
    // The colour lookup starts empty, so material cells keep the default look until MaterialColor
    // is assigned.
    explicit TOrderLineDelegate(QObject *parent) : QStyledItemDelegate(parent) {}
    // Maps a material text to a background colour. An invalid QColor leaves the cell unchanged.
    std::function<QColor(const QString &material)> MaterialColor;

protected:
    // Looks up Done, Qty and Inside by the model's field-name header role, ignoring case, so the
    // grid's column order and any hidden columns do not matter.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QAbstractItemModel *m = index.model();
        auto value = [&](const char *field) {
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->headerData(c, Qt::Horizontal, TTableModel::FieldNameRole).toString()
                        .compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                    return m->index(index.row(), c).data(Qt::EditRole);
            return QVariant();
        };
        const double done = value("Done").toDouble(), qty = value("Qty").toDouble();
        const double inside = value("Inside").toDouble();
        // With Qty 10: Done 10 gives grey; Done 6 and Inside 4 gives blue; Done 6 and Inside 3
        // keeps the default. A Qty of 0 never colours the row.
        if (done >= qty && qty > 0)
            option->palette.setColor(QPalette::Text, Qt::gray);
        else if (done + inside >= qty && qty > 0)
            option->palette.setColor(QPalette::Text, Qt::blue);
        const QString field = m->headerData(index.column(), Qt::Horizontal, TTableModel::FieldNameRole).toString();
        // Only the Material column is recoloured, and only when a lookup is set. The row's grey or
        // blue text colour is then replaced by the contrast colour below.
        if (MaterialColor && field.compare(QLatin1String("Material"), Qt::CaseInsensitive) == 0) {
            const QColor c = MaterialColor(index.data().toString());
            if (c.isValid()) {
                option->backgroundBrush = c;
                // Dark backgrounds (lightness below 128, e.g. navy) get white text; light ones
                // (e.g. yellow) get black.
                option->palette.setColor(QPalette::Text, c.lightness() < 128 ? Qt::white : Qt::black);
            }
        }
    }
};

} // namespace

// Sets up the tab-switch and close handlers and registers with the stop block. The production
// parts are built later, in Loaded.
TFormQ7100::TFormQ7100(QObject *owner) : TForm(owner)
{
    // TabSwitch is posted by a tab check box with the page index in wParam. The resync afterwards
    // leaves only the active page's box checked.
    OnMessage(Msg::TabSwitch, [this](TMessage &m) {
        if (TPageControl *tabs = Tabs())
            tabs->SetActivePageIndex(int(m.wParam));
        SyncTabCheckBoxes();
    });
    // A close is refused while the line runs; when allowed the line stops and the order state
    // is kept.
    connect(this, &TForm::OnCloseQuery, this, [this](QObject *, bool &canClose) {
        // LineIdle decides; a refused close leaves the line running and the order state unsaved.
        canClose = LineIdle();
        if (canClose) {
            StopLine();
            SaveOrderState();
        }
    });
    // The machine-wide stop block: a STOP pressed in another instance or in the stop program
    // stops this line too. The stop program is started from the working folder when it is
    // there; without it the program runs on.
    StopBlock().RegisterWindow(Handle());
    // The path is relative to the process's current directory, not to the executable's folder.
    const QString stopp = QDir::current().filePath(QStringLiteral("stopp"));
    // Started only when the file is executable and the stop block knows of no running stop
    // program, so a second instance does not start another. startDetached leaves it running apart
    // from this window.
    if (QFileInfo(stopp).isExecutable() && !StopBlock().StopProgramPresent())
        QProcess::startDetached(stopp, {});
}

// Teardown undoes Loaded and BuildManual in roughly reverse order, so callbacks held by other
// windows never reach a destroyed cycle or window.
TFormQ7100::~TFormQ7100()
{
    // The timer goes first, so no tick calls into the cycle while it is being dismantled.
    if (TTimer *t = qobject_cast<TTimer *>(FindComponent(this, QStringLiteral("TimerLukema"))))
        t->SetEnabled(false);
    // Passing false stops the line but leaves the hydraulics as they are.
    StopLine(false);
    // The inverter handler is cleared only when BuildManual installed it, so another window's
    // handler is left alone.
    if (lineHandlerSet_)
        if (auto *o = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus")); o && o->Inverter(0))
            o->Inverter(0)->SetOnFreqChanged({});
    // Takes back the carry link Loaded gave the positioning window.
    if (auto *park = FindWindowAs<TParkYas>(QStringLiteral("ParkYas")))
        park->SetCarry({});
    // A handle of 0 unregisters the remote target, matching UpdateRemoteRegistration's off case.
    if (remoteRegistered_ && cycle_)
        cycle_->Link()->StartRemote(0);
    LineDebug()->Post(QStringLiteral("Q7100 form destroy!"));
    SaveOrderState();
    // Clears the coil-deletion callback installed in Loaded in the shared DeleteRoll object.
    DeleteRoll().Notification = nullptr;
    if (data_) {
        // Both hooks reach the press window and this window's line model; they are cleared before
        // line_ goes with the members.
        data_->Hooks().PressSheetLength = nullptr;
        data_->Hooks().Inside = nullptr;
    }
    StopBlock().CloseStopProgram(Handle());
    StopBlock().UnregisterWindow(Handle());
    // The cycle goes before the ports and the status it uses, the status before the ports.
    delete cycle_;
    cycle_ = nullptr;
    delete status_;
    status_ = nullptr;
    // Frees the components built by the Build methods after the cycle and status are gone.
    DestroyComponents();
}

// Components are found by name on each call. Each of these lookups returns null when the form has
// no such component, and callers check for that.
TStatusBar *TFormQ7100::StatusBar() const
{
    return qobject_cast<TStatusBar *>(FindComponent(this, QStringLiteral("StatusBar1")));
}

TPageControl *TFormQ7100::Tabs() const
{
    return qobject_cast<TPageControl *>(FindComponent(this, QStringLiteral("TabbedNotebookToiminto")));
}

TSpeedButton *TFormQ7100::SpeedButton(const QString &name) const
{
    return qobject_cast<TSpeedButton *>(FindComponent(this, name));
}

TCounter *TFormQ7100::Counter(const QString &name) const { return qobject_cast<TCounter *>(FindComponent(this, name)); }
TqParam *TFormQ7100::Param(const QString &name) const { return qobject_cast<TqParam *>(FindComponent(this, name)); }
TCheckBox *TFormQ7100::Box(const QString &name) const { return qobject_cast<TCheckBox *>(FindComponent(this, name)); }

// Every cycle call from the window goes through here. Without a cycle nothing runs; after the call
// the option boxes and last-cut fields are refreshed, so a change the cycle makes (e.g. ByHole)
// shows at once.
template <class F> void TFormQ7100::Run(F &&f)
{
    if (!cycle_)
        return;
    f();
    ShowOptions();
    ShowLastCut();
}

// Builds the production parts once; the order of steps matters because later ones use the ports,
// cycle, status and helpers made by earlier ones.
void TFormQ7100::Loaded()
{
    TForm::Loaded();
    // A second call, or a form without "StatusBar1", does nothing; status_ being set marks a
    // finished load.
    if (status_ || !StatusBar())
        return;
    // The order data comes from the window "DataM", else from the shared instance, else a new
    // module owned by this window.
    data_ = FindWindowAs<TDataM>(QStringLiteral("DataM"));
    if (!data_)
        data_ = TDataM::Instance();
    if (!data_)
        data_ = new TDataM(this); // a window made on its own (tests) still has its order data

    // A coil declared empty is forgotten when it is the one in the machine; "Inform delete
    // before" of the line parameters asks this before the coil goes.
    // The external database hears of it first; its refusal keeps the coil when the deletion
    // waits for the answer.
    DeleteRoll().Notification = [self = QPointer<TFormQ7100>(this)](const QString &coil) {
        // With no communication window the deletion counts as agreed.
        TFormCommunicate *link = TFormCommunicate::Instance();
        const bool agreed = !link || link->EmptiedCoil(coil);
        // A refusal stops the deletion here only when "Inform delete before" is on. Otherwise the
        // coil is still cleared below and the refusal is returned.
        if (!agreed && DeleteRoll().InformBefore)
            return false;
        // The QPointer check covers a deletion that arrives after this window is gone; only the
        // coil currently in the cycle is cleared.
        if (self && self->cycle_ && self->coil_ && self->cycle_->Roll() == coil) {
            self->coil_->TakeCoil(QString());
            // The cycle's current material becomes "-/-", and Run then shows it on the labels.
            self->Run([&] { self->cycle_->SetCurrentMaterial(QStringLiteral("-/-")); });
        }
        return agreed;
    };
    if (auto *lp = FindWindowAs<TFormSimuParams>(QStringLiteral("FormSimuParams")))
        if (TCheckBox *b = lp->Box(QStringLiteral("CBInformDeleteBefore"))) {
            // InformBefore follows the box now and on every later click.
            DeleteRoll().InformBefore = b->Checked();
            connect(b, &TControl::OnClick, this, [b](QObject *) { DeleteRoll().InformBefore = b->Checked(); });
        }

    // The adapters are owned here; the cycle only gets raw pointers through Ports, which is why
    // the cycle is deleted before them.
    positioning_ = std::make_unique<TParkYasPositioning>(Handle());
    machine_ = std::make_unique<TOhjausMachine>(Handle());
    // Read live from "ParamHz22" on each call; 50 when the field is missing.
    machine_->SecondSpeed = [this] {
        const TqParam *p = Param(QStringLiteral("ParamHz22"));
        return p ? p->GetValue() : 50.0;
    };
    line_ = std::make_unique<TLineModelLine>();
    // The tolerances come from the cycle's params on each call. The cycle is created below, so any
    // earlier call gets 5.0.
    line_->TolPlus = [this] { return cycle_ ? cycle_->Params().ToleP : 5.0; };
    line_->TolMinus = [this] { return cycle_ ? cycle_->Params().ToleM : 5.0; };
    TProductionCycle::Ports ports;
    ports.View = this;
    ports.Positioning = positioning_.get();
    ports.Machine = machine_.get();
    ports.Line = line_.get();
    conveyor_ = std::make_unique<TParkYasTimeConveyor>(Handle());
    ports.Conveyor = conveyor_.get();
    // The press port is the program-wide press links' cycle part, shared with the press window.
    ports.Press = &ProgramPressLinks().Cycle;
    carryPort_ = std::make_unique<TFormCarryCarry>();
    ports.Carry = carryPort_.get();
    link_ = std::make_unique<TCommLink>();
    ports.Link = link_.get();
    // LinkPress needs line_ and data_, so it follows their creation.
    LinkPress();
    // The line positioning's runs pass their top speed through the carry.
    if (auto *park = FindWindowAs<TParkYas>(QStringLiteral("ParkYas")))
        park->SetCarry(TFormCarryCarry::ParkLink());
    materials_ = std::make_unique<TMaterialParams>(data_, std::make_unique<TWindowMaterialParams>());
    ports.Materials = materials_.get();
    // The cycle is built only after every port exists.
    cycle_ = new TProductionCycle(nullptr, data_, ports, this);
    cycle_->SetWindow(Handle());
    cycle_->UserNick = [] { return CurrentUserNick(); };

    // The bar's panels are set up before the status object that writes to them.
    TqStatus::SetUpStatusBar(StatusBar());
    TqStatusContext ctx;
    ctx.log = [](const QString &line) { LineDebug()->Post(line); };
    // The status reads the cycle's wait mask through this reference, so the cycle must outlive the
    // status; the destructor keeps that order.
    ctx.waitMask = cycle_->WaitMaskRef();
    ctx.cutterReading = [this] { return machine_->Reading(); };
    ctx.clock = [] { return ClockValue(); }; // the speed panel follows the strip
    // The front-correction hooks are given only when a press window exists at load time. Each call
    // still looks the window up again and gives 0 without it.
    if (PressWindow()) { // the press window keeps the front-correction state
        ctx.frontCorrection = [] {
            const TPress *p = PressWindow();
            return p ? p->FrontCorrectionState() : 0;
        };
        ctx.setFrontCorrection = [](int v) {
            if (TPress *p = PressWindow())
                p->SetFrontCorrectionState(v);
        };
        ctx.pressInUse = [] { return ProgramPressLinks().Cycle.InUse(); };
    }
    // The status is made after the cycle and then handed back to it.
    status_ = new TqStatus(StatusBar(), ctx, this);
    cycle_->SetStatus(status_);
    // BuildManual passes status_ to the hand control, so it must come after the status exists.
    BuildManual();
    // Each activation re-checks the press hand controls and lets the cycle react.
    connect(this, &TForm::OnActivate, this, [this](QObject *) {
        ShowPressControls();
        Run([&] { cycle_->WindowActivated(); });
    });

    // A click on the status bar: the user panel (the rightmost 100 pixels) asks for a change of
    // user; while the line waits for its inputs the I/O window shows, while it waits for a
    // program the wait is cleared and the line stops.
    connect(StatusBar(), &TControl::OnClick, this, [this] {
        TStatusBar *bar = StatusBar();
        // The user panel is the rightmost 100 pixels: on an 800-pixel bar, clicks at x 700 and
        // above ask for a user change.
        if (bar && bar->mapFromGlobal(QCursor::pos()).x() >= bar->width() - 100) {
            emit ChangeUserRequested();
            return;
        }
        // In the input-wait state the I/O window opens; in the program-wait state the wait is
        // cleared and the line stops.
        if (status_->Run() == TqStatus::runWait) {
            if (auto *io = qobject_cast<TForm *>(FindWindow(QStringLiteral("FormIO"))))
                io->Show();
        } else if (status_->Run() == TqStatus::runProgWait) {
            // The mask is read before Run and sent as lParam with LineMustWait.
            const int mask = cycle_->WaitMask();
            Run([&] {
                cycle_->HandleMessage(Msg::LineMustWait, 0, mask);
                cycle_->StopLine(true);
            });
        }
    });

    // The boxes and fields must exist before ReadOptions and ReadParams below copy them into the
    // cycle.
    BuildOptions();
    BuildParams();
    // BuildAnswers needs cycle_ and data_ and sets up coil_, which the message routes below use.
    BuildAnswers();
    if (auto *grid = qobject_cast<TDBGridIni *>(FindComponent(this, QStringLiteral("DBGridOrder")))) {
        // The grid shows the order lines through the delegate's grey and blue colouring and cannot
        // be edited in place.
        BindGrid(grid, data_->QueryOrderln(), TDataM::OrderlnGridFields());
        grid->View()->setItemDelegate(new TOrderLineDelegate(grid->View()));
        grid->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->View()->verticalHeader()->setDefaultSectionSize(36); // rows a finger can pick
        // Until the operator sets his own, widths that show length, quantity and done without
        // scrolling (the order number stands above the grid too).
        TIniSave *ini = grid->Ini();
        // Default widths are written only when no width string is stored for the grid, so the
        // operator's own widths are kept.
        if (IniReadOrder().ReadString(ini->EffectiveIniName(), ini->EffectiveSection(), ini->EffectiveIdent()).isEmpty())
            grid->SetAsString(QStringLiteral("OrderNr=60,Nr=40,Len=80,Qty=50,Done=50,Inside=50,Material=65,Color=55,"
                                             "RollNr=70,UserNic=60"));
    }
    // A change of either tolerance or of "ParamHz22" reaches the cycle at once, without waiting
    // for the timer.
    for (const char *name : {"ParamToleM", "ParamToleP", "ParamHz22"})
        if (TqParam *p = Param(QLatin1String(name)))
            connect(p, &TCounter::AfterChange, this, [this](QObject *, double &) { ReadParams(); });
    // The programs post to this window; the simulator's blades answer it.
    RegisterMainWindowPostMsgs(Handle());
    // Message handlers are attached before the line model is told to post here.
    RouteMessages();
    if (TLineModel *m = line_->Model())
        m->SetMessageTarget(Handle());

    // Options and params are in the cycle before the saved order state is loaded.
    ReadOptions();
    ReadParams();
    cycle_->LoadOrderState();
    // The saved "Short" or "Long" box decides the line sort; "Short" wins when both are stored as
    // checked.
    if (TCheckBox *b = Box(QStringLiteral("CheckBoxShort")); b && b->Checked())
        data_->SetOrderlnSort(QStringLiteral("order by Len asc"));
    else if (TCheckBox *l = Box(QStringLiteral("CheckBoxLong")); l && l->Checked())
        data_->SetOrderlnSort(QStringLiteral("order by Len desc"));
    // Hydraulics are off at start-up until a program reports them on.
    Run([&] {
        // These run inside Run, so the boxes and labels reflect the state after the load.
        cycle_->SetHydraulics(false);
        cycle_->EvaluateReady();
        cycle_->ShowOverlay(opControls);
    });
    // Fills the counters and order heading from the loaded state.
    ShowCounters(cycle_->Counters());
    if (TPageControl *tabs = Tabs())
        if (auto *automatic = qobject_cast<TTabSheet *>(FindComponent(this, QStringLiteral("TabAutomatic"))))
            tabs->SetActivePage(automatic);
    // The timer starts last, once every part it ticks exists.
    if (auto *t = qobject_cast<TTimer *>(FindComponent(this, QStringLiteral("TimerLukema"))))
        t->SetEnabled(true);
}

// Ties posted messages to the cycle, plus a few handled by the window itself.
void TFormQ7100::RouteMessages()
{
    // Every message of the cycle: the positioning answers, the programs' posts, the stop block.
    QList<int> ids = {Msg::GoalSheet,    Msg::GoalTile,      Msg::GoalCoG,      Msg::RunNoMove,    Msg::TooMuchBack,
                      Msg::GoalConveyor, Msg::GoalRear,      Msg::GoalPunch,    Msg::GoalNearHole, Msg::GoalPunch2,
                      Msg::GoalMust,     Msg::GoalOverPass,  Msg::CutDone,      Msg::CutIsNotUp,   Msg::CutIsUp,
                      Msg::PressDone,    Msg::PressIsNotUp,  Msg::PressIsUp,    Msg::RearCutDone,  Msg::RearCutIsUp,
                      Msg::PunchDone,    Msg::PunchIsNotUp,  Msg::PunchIsUp,    Msg::Punch2Done,   Msg::Punch2IsUp,
                      Msg::Punch2IsNotUp, Msg::SimuDo,       Msg::LineMustWait, Msg::LineMustStop, Msg::ErrorPulse,
                      Msg::HydrStop,     Msg::HydrStart,     Msg::InverterError, Msg::EmergencyStop, Msg::LightPort,
                      Msg::RearCutHome,  Msg::GotInCarry,    Msg::InCutPosition, Msg::MustStartCreasing,
                      Msg::DoNotMove,    Msg::ContinueRun,   Msg::ShowMessage,  Msg::NewMustGoal,  Msg::StopChanged};
    // Adds each message the program posts list sends to this window or to target 0, skipping ids
    // already present so each id gets one handler.
    for (const TPostMsg &e : PostMsgs().Entries())
        if ((e.Target == Handle() || e.Target == 0) && !ids.contains(e.Msg))
            ids << e.Msg;
    for (int id : ids)
        OnMessage(id, [this](TMessage &m) {
            // A "no move" during loading (wParam 1) is taken over by NoMoveWhileLoading and does
            // not reach the cycle.
            if (m.msg == Msg::RunNoMove && m.wParam == 1 && NoMoveWhileLoading())
                return;
            // The cycle gets the message's id, both parameters and its text.
            Run([&] { cycle_->HandleMessage(m.msg, m.wParam, m.lParam, m.text); });
        });
    // From the simulator window: the material or coil in the machine, the coil; the conveyor
    // stack is cleared by its program.
    OnMessage(Msg::ChooseMaterial, [this](TMessage &) { coil_->ChangeMaterialOrCoil(); });
    OnMessage(Msg::ChooseCoil, [this](TMessage &) { coil_->AskCoil(QString()); });
    OnMessage(Msg::StackEmptied, [](TMessage &) { StartProgramEvent(QStringLiteral("ClearConveyerStack")); });
    // Handled as a no-op.
    OnMessage(Msg::TableChanged, [](TMessage &) {}); // nothing to do for the codes in use
    OnMessage(Msg::RemoteCommand, [this](TMessage &) { RemoteCommand(); });
}

// Builds the option boxes and the hidden state fields. Without "PanelOptions" none of them exist,
// and the later lookups return null.
void TFormQ7100::BuildOptions()
{
    auto *panel = qobject_cast<TPanel *>(FindComponent(this, QStringLiteral("PanelOptions")));
    if (!panel)
        return;
    int i = 0;
    for (const TOptionDef &d : kOptions) {
        auto *b = new TCheckBoxIni(this);
        b->SetName(QLatin1String(d.name));
        b->SetParentControl(panel);
        b->SetCaption(tr(d.caption));
        b->SetHint(tr(d.hint));
        // A 2-column grid of 196 by 40 cells; index 5 lands at x 8 + 204 = 212, y 4 + 2 * 44 = 92.
        b->SetBounds(8 + (i % 2) * 204, 4 + (i / 2) * 44, 196, 40);
        // Saved on each change and loaded now, so the boxes start in their last state before
        // ReadOptions runs.
        b->Ini()->SetAutoSave(true);
        b->Ini()->Load();
        connect(b, &TControl::OnClick, this, &TFormQ7100::OptionClick);
        // "Remote" gets both handlers: OptionClick re-reads the options, cbRemoteClick updates the
        // registration.
        if (qstrcmp(d.name, "cbRemote") == 0)
            connect(b, &TControl::OnClick, this, &TFormQ7100::cbRemoteClick);
        ++i;
    }
    // Internal state of the window, not shown.
    for (const TInternalCounter &c : kInternalCounters) {
        // Hidden counters sit on the same panel only to have a parent.
        auto *f = new TCounter(this);
        f->SetName(QLatin1String(c.name));
        f->SetParentControl(panel);
        f->SetDesim(c.decimals);
        f->SetVisible(false);
        // The first branch restores the stored value; the second gives ini name "-", as the tab
        // check boxes do.
        if (c.saved)
            f->Ini()->Load();
        else
            f->Ini()->SetIniName(QStringLiteral("-"));
    }
    // Holds the manual order's last logged line. It is loaded here, handed to the cycle in
    // BuildAnswers and saved on each new line.
    auto *edit = new TEditIni(this);
    edit->SetName(QStringLiteral("EditLastAddedOrderLn"));
    edit->SetParentControl(panel);
    edit->SetVisible(false);
    edit->Ini()->Load();
}

// Builds the parameter fields; nothing is built without "PanelParams".
void TFormQ7100::BuildParams()
{
    auto *panel = qobject_cast<TPanel *>(FindComponent(this, QStringLiteral("PanelParams")));
    if (!panel)
        return;
    int i = 0;
    auto *loadingTab = qobject_cast<TControl *>(FindComponent(this, QStringLiteral("TabLoading")));
    for (const TParamDef &d : kParams) {
        auto *f = new TqParam(this);
        f->SetName(QLatin1String(d.name));
        f->SetCaption(tr(d.caption));
        f->SetHint(tr(d.hint));
        f->SetLabelWidth(190);
        // The loading speed sits with the loading buttons.
        const bool onLoadingTab = loadingTab && qstrcmp(d.name, "ParamLoadingSpeed") == 0;
        // When TabLoading is missing, the loading speed stays on the panel and takes a grid slot
        // like the others.
        if (onLoadingTab) {
            f->SetParentControl(loadingTab);
            f->SetBounds(200, 120, 408, 44);
        } else {
            f->SetParentControl(panel);
            // Columns of nine fields, 344 pixels apart, with rows 46 pixels apart.
            f->SetBounds(8 + (i / 9) * 344, 4 + (i % 9) * 46, 336, 42);
        }
        f->SetDesim(d.decimals);
        f->SetMinValue(d.min);
        f->SetMaxValue(d.max);
        // The table's value is shown before the stored one is loaded over it.
        f->ShowValue(d.value);
        f->Ini()->Load();
        // Any field change copies all params into the cycle at once.
        connect(f, &TCounter::AfterChange, this, [this](QObject *, double &) { ReadParams(); });
        // Only panel fields advance i, so moving the loading speed leaves no gap in the grid.
        if (!onLoadingTab)
            ++i;
    }
    // A machine without hydraulics is always on; a new time-out takes effect at once.
    if (TqParam *h = Param(QStringLiteral("ParamHydrTimeout")))
        connect(h, &TCounter::AfterChange, this, [this](QObject *, double &v) {
            // A negative timeout marks the hydraulics as on at once, per the field's hint that -1
            // means no hydraulics.
            if (v < 0)
                Run([&] { cycle_->SetHydraulics(true); });
        });
}

// One-way copy from the screen into the cycle's options; a missing box leaves its option as it
// was.
void TFormQ7100::ReadOptions()
{
    if (!cycle_)
        return;
    TCycleOptions &o = cycle_->Options();
    for (const TOptionDef &d : kOptions)
        if (d.option)
            if (TCheckBox *b = Box(QLatin1String(d.name)))
                o.*d.option = b->Checked();
    // "CBTestRun" is not in the table but is copied both ways, here and in ShowOptions.
    if (TCheckBox *t = Box(QStringLiteral("CBTestRun")))
        o.TestRun = t->Checked();
    // The line options come from the line parameters window each time; without that window they
    // keep their last values.
    if (auto *lp = FindWindowAs<TFormSimuParams>(QStringLiteral("FormSimuParams")))
        for (const auto &[name, option] : kLineOptions)
            if (TCheckBox *b = lp->Box(QLatin1String(name)))
                o.*option = b->Checked();
    // The simulator's switch that lets the strip jump to the goal (off: positioning runs).
    if (QObject *simu = FindWindow(QStringLiteral("FSimu")))
        if (auto *jump = qobject_cast<TCheckBox *>(FindComponent(simu, QStringLiteral("CBSimuJump"))))
            o.SimulatorJump = jump->Checked();
}

// Called on every timer tick and on field changes, so values in the line parameters window reach
// the cycle within one tick.
void TFormQ7100::ReadParams()
{
    if (!cycle_)
        return;
    TCycleParams &p = cycle_->Params();
    // The tolerances are read separately, since they are not fields built from the table.
    if (TqParam *f = Param(QStringLiteral("ParamToleM")))
        p.ToleM = f->GetValue();
    if (TqParam *f = Param(QStringLiteral("ParamToleP")))
        p.ToleP = f->GetValue();
    for (const TParamDef &d : kParams)
        if (d.param)
            if (TqParam *f = Param(QLatin1String(d.name)))
                p.*d.param = f->GetValue();
    // Truncated to an int: a field showing 3 gives RearNr 3.
    if (TqParam *f = Param(QStringLiteral("ParamRearNr")))
        p.RearNr = int(f->GetValue());
    // Each line parameter is read only when that window has the field; others keep their cycle
    // values.
    if (auto *lp = FindWindowAs<TFormSimuParams>(QStringLiteral("FormSimuParams"))) {
        for (const auto &[name, param] : kLineParams)
            if (lp->Param(QLatin1String(name)))
                p.*param = lp->Value(QLatin1String(name));
        // An empty format text falls back to "%s".
        if (auto *format = qobject_cast<TEditPanel *>(FindComponent(lp, QStringLiteral("EditPanelExtraTextForMaterialString"))))
            p.MaterialFormat = format->Text().isEmpty() ? QStringLiteral("%s") : format->Text();
    }
}

// Writes the cycle's options back to the boxes. showingOptions_ makes OptionClick ignore the
// clicks this causes, so they do not re-read or re-sort.
void TFormQ7100::ShowOptions()
{
    if (!cycle_)
        return;
    showingOptions_ = true;
    const TCycleOptions &o = cycle_->Options();
    for (const TOptionDef &d : kOptions)
        if (d.option)
            if (TCheckBox *b = Box(QLatin1String(d.name)); b && b->Checked() != o.*d.option)
                b->SetChecked(o.*d.option);
    if (TCheckBox *t = Box(QStringLiteral("CBTestRun")); t && t->Checked() != o.TestRun)
        t->SetChecked(o.TestRun);
    showingOptions_ = false;
}

// Mirrors the cycle's last-cut and readiness values into counters and labels; a missing component
// is skipped.
void TFormQ7100::ShowLastCut()
{
    if (!cycle_)
        return;
    // Writes only when the value differs, so a tick with nothing new changes no counter.
    auto set = [this](const char *name, double v) {
        if (TCounter *c = Counter(QLatin1String(name)); c && c->GetValue() != v)
            c->SetValue(v);
    };
    set("CounterLastCutEvent", cycle_->LastCutEvent());
    set("CounterLastReadyOrderNr", cycle_->LastReadyOrder().toDouble());
    set("CounterLastReadyNr", cycle_->LastReadyNr());
    set("CounterLastReadyShouldBe", cycle_->LastReadyShouldBe());
    set("CounterLineReadyMachineOrderNr", cycle_->LastReadyOrder().toDouble());
    set("CounterLineReadyMachineNr", cycle_->LastReadyNr());
    set("CounterLineReadyMachineSB", cycle_->LastReadyShouldBe());
    set("CounterReadyOrderNr", cycle_->ReadyOrder().toDouble());
    set("CounterReadyOrderNrInm", cycle_->Counters().OrderNr.toDouble());
    set("ParamLastCut", cycle_->LastCut());
    set("ParamRealLength", cycle_->RealLength());
    // Labels, likewise, are set only when their text differs.
    auto label = [this](const char *name, const QString &text) {
        if (auto *l = qobject_cast<TLabel *>(FindComponent(this, QLatin1String(name))); l && l->Caption() != text)
            l->SetCaption(text);
    };
    label("LabelOrderMaterial", cycle_->OrderMaterial());
    label("LabelCurrentMaterial", cycle_->CurrentMaterial());
    label("LabelRoll", cycle_->Roll());
}

// Fills the customer, order and instruction labels for the current order; with an empty customer
// table the address labels are cleared.
void TFormQ7100::ShowOrderHeading()
{
    if (!data_)
        return;
    // Returns the label so the caller can change more than its caption.
    auto label = [this](const char *name, const QString &text) {
        if (auto *l = qobject_cast<TLabel *>(FindComponent(this, QLatin1String(name))))
            l->SetCaption(text);
        return qobject_cast<TLabel *>(FindComponent(this, QLatin1String(name)));
    };
    TMemTable *customer = data_->QueryCustomer();
    const bool has = customer && !customer->IsEmpty();
    label("LabelName", has ? customer->Text(QStringLiteral("Name")) : QString());
    label("LabelStreet", has ? customer->Text(QStringLiteral("Street")) : QString());
    label("LabelCity", has ? customer->Text(QStringLiteral("City")) : QString());
    const QString order = data_->GetOrderNr();
    // For order "1234" the label reads "Order 1234"; with no order it is blank.
    label("LabelOrderNr", order.isEmpty() ? QString() : tr("Order") + QLatin1Char(' ') + order);
    const QString instruction = order.isEmpty() ? QString() : data_->OrderField(order, QStringLiteral("Instruction"));
    // The instruction label shows only when the text has something besides whitespace.
    if (TLabel *l = label("LabelInstruction", instruction))
        l->SetVisible(!instruction.trimmed().isEmpty());
}

// An empty text clears the notice.
void TFormQ7100::SetNotice(const QString &text)
{
    if (auto *l = qobject_cast<TLabel *>(FindComponent(this, QStringLiteral("LabelNotice"))))
        l->SetCaption(text);
}

// Reads back the notice label; empty when the form has none.
QString TFormQ7100::Notice() const
{
    auto *l = qobject_cast<TLabel *>(FindComponent(this, QStringLiteral("LabelNotice")));
    return l ? l->Caption() : QString();
}

// Logs the request and shows it in the notice label, with the notice text going through tr.
void TFormQ7100::NotAvailable(const QString &what)
{
    LineDebug()->Post(what + QStringLiteral(": not available yet"));
    SetNotice(what + QLatin1String(": ") + tr("not available yet"));
}

// ---------------------------------------------------------------- the cycle's view

void TFormQ7100::ShowReady(int page)
{
    // The page index selects one of NBRun's pages. On the order-ready page the total of the
    // current order is shown too.
    if (auto *nb = qobject_cast<TNotebook *>(FindComponent(this, QStringLiteral("NBRun"))))
        nb->SetPageIndex(page);
    // "Total_m" is read from the current order's record each time the page is shown.
    if (page == TqStatus::rdyOrder && data_)
        if (auto *l = qobject_cast<TLabel *>(FindComponent(this, QStringLiteral("LabelTotalMm"))))
            l->SetCaption(data_->OrderField(data_->GetOrderNr(), QStringLiteral("Total_m")));
}

void TFormQ7100::ShowOverlay(int page)
{
    if (auto *nb = qobject_cast<TNotebook *>(FindComponent(this, QStringLiteral("NotebookOhjaimet"))))
        nb->SetPageIndex(page);
    // Returning to the controls page clears the error area text from the last error.
    if (page == opControls) {
        if (auto *l = qobject_cast<TLabel *>(FindComponent(this, QStringLiteral("LabelErrorArea"))))
            l->SetCaption(QString());
    }
}

void TFormQ7100::ShowDisplay(int page)
{
    if (auto *nb = qobject_cast<TNotebook *>(FindComponent(this, QStringLiteral("NotebookDisplay")))) {
        nb->SetPageIndex(page);
        // The display notebook hides on the dpNaytto page and shows on every other.
        nb->SetVisible(page != dpNaytto);
    }
}

// Shows an error and keeps its history; the error label, area label and memo are each optional.
void TFormQ7100::ShowError(const QString &text, const QStringList &area)
{
    // The hydraulics page has its own texts.
    if (cycle_ && cycle_->Overlay() == opHydr)
        return;
    if (auto *l = qobject_cast<TLabel *>(FindComponent(this, QStringLiteral("LabelError"))))
        l->SetCaption(text);
    if (auto *l = qobject_cast<TLabel *>(FindComponent(this, QStringLiteral("LabelErrorArea"))))
        l->SetCaption(area.join(QLatin1Char('\n')));
    // A text equal to the last one is not appended again, so a repeated error adds one memo line;
    // newlines become spaces there.
    if (errorHistory_.isEmpty() || errorHistory_.last() != text) {
        errorHistory_ << text;
        if (auto *memo = qobject_cast<TMemo *>(FindComponent(this, QStringLiteral("MemoError"))))
            memo->Append(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
}

void TFormQ7100::ShowSecunda(const QString &heading, const QString &text)
{
    // The heading is translated; the text is shown as given.
    if (auto *l = qobject_cast<TLabel *>(FindComponent(this, QStringLiteral("LabelSecundaHeading"))))
        l->SetCaption(tr(qPrintable(heading)));
    if (auto *l = qobject_cast<TLabel *>(FindComponent(this, QStringLiteral("LabelSecunda"))))
        l->SetCaption(text);
}

// With clear the memo is replaced by the lines; otherwise they are appended one by one.
void TFormQ7100::ShowMessageLines(const QStringList &lines, bool clear)
{
    auto *memo = qobject_cast<TMemo *>(FindComponent(this, QStringLiteral("MemoMessage")));
    if (!memo)
        return;
    if (clear)
        memo->SetLines(lines);
    else
        for (const QString &l : lines)
            memo->Append(l);
}

// Shows the cycle's counters, then refreshes the order heading from the data module.
void TFormQ7100::ShowCounters(const TCycleCounters &c)
{
    if (auto *p = qobject_cast<TPanel *>(FindComponent(this, QStringLiteral("CounterOrderNr")))) {
        // Long order numbers in smaller letters, so that they fit.
        p->Font()->SetSize(c.OrderNr.size() <= 5 ? 20 : c.OrderNr.size() <= 8 ? 14 : 10);
        p->SetCaption(c.OrderNr);
    }
    if (TCounter *f = Counter(QStringLiteral("CounterNro")))
        f->SetValue(c.Nro);
    if (TCounter *f = Counter(QStringLiteral("CounterMitta")))
        f->SetValue(c.Mitta);
    if (TCounter *f = Counter(QStringLiteral("CounterKpl")))
        f->SetValue(c.Kpl);
    // The progress counters' maximum follows the line: done counts up to the quantity, the reading
    // up to the length.
    if (auto *f = qobject_cast<TProgCounter *>(Counter(QStringLiteral("CounterTehtyja")))) {
        f->SetMaxValue(c.Kpl);
        f->SetValue(c.Tehtyja);
    }
    if (auto *f = qobject_cast<TProgCounter *>(Counter(QStringLiteral("CounterLukema")))) {
        f->SetMaxValue(c.Mitta);
        f->SetValue(c.Lukema);
    }
    // Shows the length while done is at most the quantity: with Kpl 10 and Mitta 2500, Tehtyja 10
    // shows 2500 and Tehtyja 11 shows 0.
    if (TCounter *f = Counter(QStringLiteral("CounterNextCut")))
        f->SetValue(c.Tehtyja <= c.Kpl ? c.Mitta : 0);
    ShowOrderHeading();
}

// A missing button is ignored.
void TFormQ7100::SetButton(const QString &name, bool down)
{
    if (TSpeedButton *b = SpeedButton(name))
        b->SetDown(down);
}

// Opens the Automatic tab and keeps the tab boxes in step.
void TFormQ7100::ActivateAutomaticTab()
{
    if (TPageControl *tabs = Tabs())
        if (auto *automatic = qobject_cast<TTabSheet *>(FindComponent(this, QStringLiteral("TabAutomatic"))))
            tabs->SetActivePage(automatic);
    SyncTabCheckBoxes();
}

// Links the line model, press window and data module to the program-wide press links.
void TFormQ7100::LinkPress()
{
    // The line model stores the press's shrinks in its stroke marks and gives the press window
    // the sheets cut off; the press window counts the marks on the sheet under it; the data
    // module sums the strip that open lines take.
    TPressLinks &links = ProgramPressLinks();
    if (TLineModel *m = line_->Model())
        m->SetPress(&links.Model);
    if (TPress *p = PressWindow())
        p->SetLine(&links.Press);
    if (!data_)
        return;
    // Returns false without a press window; otherwise total gets the gross length the press cycle
    // gives for the sheet length.
    data_->Hooks().PressSheetLength = [](double len, double *total) {
        if (!PressWindow())
            return false;
        *total = ProgramPressLinks().Cycle.GrossLength(len);
        return true;
    };
    // Captures the raw line adapter; the destructor clears this hook before the adapter is
    // destroyed.
    data_->Hooks().Inside = [line = line_.get()](const QString &order, int nr, double len) {
        return line->CountLineSheets(order, nr, len);
    };
}

// True only when the active page is named "TabLoading".
bool TFormQ7100::LoadingTabActive() const
{
    TPageControl *tabs = Tabs();
    return tabs && tabs->ActivePage() && tabs->ActivePage()->Name() == QLatin1String("TabLoading");
}

// ---------------------------------------------------------------- line, order state

void TFormQ7100::StopLine(bool hydraulicsToo)
{
    // Nothing is stopped before the cycle exists.
    if (!cycle_)
        return;
    Run([&] {
        cycle_->StopLine(true);
        // Hydraulics are stopped only on request and only when the status shows them on.
        if (hydraulicsToo && status_->Hydr())
            cycle_->StopHydraulics(); // "HydrStop"; the program answers that they are off
    });
}

// The order state is kept by the cycle; without one nothing is saved.
void TFormQ7100::SaveOrderState()
{
    if (cycle_)
        cycle_->SaveOrderState();
}

// ---------------------------------------------------------------- tab check boxes

TqSpeedButton *TFormQ7100::PictureButtonAt(const QPoint &globalPos)
{
    // Walks up from the deepest widget under the point, so a click on a button's child still finds
    // the button; null when none encloses it.
    for (QWidget *w = ClientWidget()->childAt(ClientWidget()->mapFromGlobal(globalPos)); w; w = w->parentWidget())
        if (auto *b = qobject_cast<TqSpeedButton *>(w))
            return b;
    return nullptr;
}

void TFormQ7100::contextMenuEvent(QContextMenuEvent *event)
{
    // QPointer, because the menu's event loop may destroy the button before a choice is made.
    QPointer<TqSpeedButton> button = PictureButtonAt(event->globalPos());
    if (!button) {
        TForm::contextMenuEvent(event);
        return;
    }
    // The context menu replaces the form's own only over a picture button.
    QMenu menu(this);
    menu.setStyleSheet(QStringLiteral("QMenu { font-size: 18px; } QMenu::item { padding: 10px 28px; }")); // finger-sized
    QAction *choose = menu.addAction(tr("&Button"));
    // The picture is chosen only when that action was picked and the button still exists.
    if (menu.exec(event->globalPos()) == choose && button)
        button->ChoosePicture(false);
}

// Creates one hidden check box per tab page, once; with the boxes already made, or no tabs,
// nothing happens.
void TFormQ7100::CreateTabCheckBoxes()
{
    TPageControl *tabs = Tabs();
    if (!tabs || !tabBoxes_.isEmpty())
        return;
    for (int i = 0; i < tabs->PageCount(); ++i) {
        TTabSheet *page = tabs->Pages(i);
        // Program-bound, so that a site's programs follow the tab; never stored.
        auto *box = new TqProgCheckBox(this);
        box->Ini()->SetIniName(QStringLiteral("-"));
        box->SetName(QStringLiteral("cb") + page->Name());
        // The tag is the page index the box stands for, used by the click handler and the sync.
        box->SetTag(i);
        box->SetVisible(false);
        box->SetParentControl(ClientWidget());
        connect(box, &TControl::OnClick, this, [this, box] {
            // Ignores checks made by SyncTabCheckBoxes and any unchecking; only a check of another
            // page's box switches tabs.
            if (syncing_ || !box->Checked())
                return;
            // The switch is posted, so the page changes after the click handler returns and the
            // TabSwitch handler then resyncs the boxes.
            if (TPageControl *t = Tabs(); t && box->Tag() != t->ActivePageIndex())
                PostMessage(Handle(), Msg::TabSwitch, box->Tag());
        });
        tabBoxes_.append(box);
    }
    SyncTabCheckBoxes();
}

// Returns the live boxes; entries whose box is gone are skipped.
QList<TCheckBox *> TFormQ7100::TabCheckBoxes() const
{
    QList<TCheckBox *> list;
    for (const auto &b : tabBoxes_)
        if (b)
            list.append(b.data());
    return list;
}

// Checks exactly the box whose tag equals the active page index. syncing_ keeps these changes from
// posting tab switches.
void TFormQ7100::SyncTabCheckBoxes()
{
    TPageControl *tabs = Tabs();
    if (!tabs)
        return;
    syncing_ = true;
    for (const auto &b : tabBoxes_)
        if (b)
            b->SetChecked(b->Tag() == tabs->ActivePageIndex());
    syncing_ = false;
}

// An empty nick shows the translated "User" on the button; the status bar panel gets the nick with
// a trailing space.
void TFormQ7100::ShowUser(const QString &nick)
{
    if (auto *b = qobject_cast<TButton *>(FindComponent(this, QStringLiteral("ButtonUser"))))
        b->SetCaption(nick.isEmpty() ? tr("User") : nick);
    if (TStatusBar *bar = StatusBar())
        bar->SetPanelText(TqStatus::pnUser, nick + QLatin1Char(' '));
}

// ---------------------------------------------------------------- operator actions

void TFormQ7100::ButtonStopClick(QObject *Sender)
{
    // The button's click has set its state; a call from elsewhere presses STOP.
    TSpeedButton *b = SpeedButton(QStringLiteral("ButtonStop"));
    // The button's own click passes its state; a call from any other sender presses STOP (down
    // true).
    const bool down = b && Sender == b ? b->Down() : true;
    Run([&] { cycle_->StopButton(down); });
    // During a safety stop the button stays as the stop is (only "Clear" releases it).
    if (b && cycle_)
        b->SetDown(cycle_->StopPressed());
}

// The user change is handled by whoever listens to ChangeUserRequested.
void TFormQ7100::ButtonUserClick(QObject *) { emit ChangeUserRequested(); }

void TFormQ7100::TabbedNotebookToimintoChange(QObject *)
{
    // A tab change restarts programs paused by service mode, through RestartPrograms' one-shot
    // flag.
    SyncTabCheckBoxes();
    RestartPrograms();
    // The side mover is active while its tab is.
    TPageControl *tabs = Tabs();
    const bool side = tabs && tabs->ActivePage() && tabs->ActivePage()->Name() == QLatin1String("TabSide");
    // The side events fire only on a change of state, so tab switches that neither enter nor leave
    // "TabSide" post nothing.
    if (side != sideActive_) {
        sideActive_ = side;
        StartProgramEvent(side ? QStringLiteral("SideActivate") : QStringLiteral("SideDeActivate"));
    }
}

// Also called by the readiness hook with a null sender; the request is logged to the "pc" log
// first.
void TFormQ7100::ButtonOtaClick(QObject *)
{
    CycleLogType(QStringLiteral("pc"))->Post(QStringLiteral("User asked next order line"));
    Run([&] {
        cycle_->TakeLine();
        cycle_->EvaluateReady();
    });
}

void TFormQ7100::ButtonBatchRunClick(QObject *)
{
    // Options and params are read first, so the batch starts with what the screen shows; the
    // button's down state is passed on.
    TSpeedButton *b = SpeedButton(QStringLiteral("ButtonBatchRun"));
    ReadOptions();
    ReadParams();
    Run([&] { cycle_->StartBatch(b && b->Down()); });
}

void TFormQ7100::ButtonSingleRunClick(QObject *)
{
    // As for the batch run, with the single-run button's state.
    TSpeedButton *b = SpeedButton(QStringLiteral("ButtonSingleRun"));
    ReadOptions();
    ReadParams();
    Run([&] { cycle_->StartSingle(b && b->Down()); });
}

// Handles clicks of the option boxes; ignored while ShowOptions or OptionsFromOrder change them,
// and before the cycle exists.
void TFormQ7100::OptionClick(QObject *Sender)
{
    if (showingOptions_ || !cycle_)
        return;
    const QString name = Sender ? Sender->objectName() : QString();
    auto *box = qobject_cast<TCheckBox *>(Sender);
    const bool on = box && box->Checked();
    // "Short" and "Long" exclude each other; either sorts the lines, neither sorts by number.
    if (name == QLatin1String("CheckBoxShort") || name == QLatin1String("CheckBoxLong")) {
        // Checking "Short" unchecks "Long" and sorts by length ascending; unchecking either clears
        // the sort.
        const bool shortSort = name == QLatin1String("CheckBoxShort");
        if (on)
            if (TCheckBox *other = Box(shortSort ? QStringLiteral("CheckBoxLong") : QStringLiteral("CheckBoxShort")))
                other->SetChecked(false);
        data_->SetOrderlnSort(!on ? QString() : shortSort ? QStringLiteral("order by Len asc")
                                                          : QStringLiteral("order by Len desc"));
    }
    // All options are re-read whichever box was clicked.
    ReadOptions();
    if (name == QLatin1String("CheckBoxSpray") && on)
        StartProgramEvent(QStringLiteral("Spray"));
    // "Drop" checked while the line stands and the strip is short drops at once.
    if (name == QLatin1String("CheckBoxDrop") && on && LineIdle()) {
        auto *lp = FindWindowAs<TFormSimuParams>(QStringLiteral("FormSimuParams"));
        // The threshold comes from the line parameters, 200 without them.
        const double less = lp && lp->Param(QStringLiteral("ParamDropWhenLessThan"))
                                ? lp->Value(QStringLiteral("ParamDropWhenLessThan")) : 200.0;
        TCheckBox *when = lp ? lp->Box(QStringLiteral("CBDropWhenChecked")) : nullptr;
        // A missing "CBDropWhenChecked" counts as checked. With the default 200, a reading of 150
        // drops at once and 250 does not.
        if ((!when || when->Checked()) && machine_->Reading() < less) {
            LineDebug()->Post(QStringLiteral("CheckBox drop checked"));
            Run([&] { cycle_->CommandDrop(false); });
        }
    }
}

// Each tick re-reads params, advances the cycle and the hand control, then shows the reading and
// the press controls.
void TFormQ7100::TimerLukemaTimer(QObject *)
{
    if (!cycle_)
        return;
    ReadParams();
    Run([&] { cycle_->Tick(); });
    // The hand control ticks with settings gathered fresh on each tick.
    if (manual_)
        Run([&] { manual_->Tick(ManualSettings()); });
    const double r = machine_->Reading();
    // The reading is written only when it changed.
    if (TCounter *f = Counter(QStringLiteral("CounterLukema")); f && f->GetValue() != r)
        f->SetValue(r);
    ShowPressControls();
}

void TFormQ7100::ShowPressControls()
{
    // The press's hand controls are there exactly when a press is in use ("Nr of tools").
    const bool press = ProgramPressLinks().Cycle.InUse();
    // Visibility changes only when it differs from the press state.
    for (const char *name : {"ButtonPress1", "ButtonPressMan", "ButtonLiftPress"})
        if (auto *c = qobject_cast<TControl *>(FindComponent(this, QLatin1String(name))); c && c->Visible() != press)
            c->SetVisible(press);
}

void TFormQ7100::ButtonClearSafetyClick(QObject *)
{
    // The STOP button then shows whether the cycle still holds a stop.
    Run([&] { cycle_->ClearSafety(); });
    if (TSpeedButton *b = SpeedButton(QStringLiteral("ButtonStop")))
        b->SetDown(cycle_ && cycle_->StopPressed());
}

// Closes the hydraulics overlay.
void TFormQ7100::ButtonHydrResumeClick(QObject *) { Run([&] { cycle_->CloseOverlay(opHydr); }); }

void TFormQ7100::ButtonErrorResumeClick(QObject *)
{
    // The history is cleared too, so the same error shows again if it returns; the encoder button
    // hides with it.
    Run([&] { cycle_->ClearError(opError); });
    errorHistory_.clear();
    if (auto *memo = qobject_cast<TMemo *>(FindComponent(this, QStringLiteral("MemoError"))))
        memo->SetLines({QString()});
    if (auto *b = qobject_cast<TButton *>(FindComponent(this, QStringLiteral("ButtonTryEncoder1"))))
        b->SetVisible(false);
}

void TFormQ7100::ButtonTryEncoder1Click(QObject *Sender)
{
    // Takes the second wheel out of use, then resumes as the error button does.
    if (auto *lp = FindWindowAs<TFormSimuParams>(QStringLiteral("FormSimuParams")))
        lp->SetWheel2InUse(false);
    ButtonErrorResumeClick(Sender);
}

void TFormQ7100::ButtonOverlayCloseClick(QObject *Sender)
{
    // The sender's tag names the overlay page to close; a non-control sender closes nothing.
    const auto *c = qobject_cast<TControl *>(Sender);
    if (c)
        Run([&] { cycle_->CloseOverlay(c->Tag()); });
}

// The B-choice answers go straight to the cycle.
void TFormQ7100::ButtonAcceptAnywayClick(QObject *) { Run([&] { cycle_->SecundaAccept(); }); }
void TFormQ7100::ButtonSecundaAwayClick(QObject *) { Run([&] { cycle_->SecundaAway(); }); }

void TFormQ7100::ButtonRearCutDoneClick(QObject *)
{
    // The program event goes out before the overlay closes.
    StartProgramEvent(QStringLiteral("RearCutManualDone"));
    Run([&] { cycle_->CloseOverlay(opManualRearCut); });
}

void TFormQ7100::ButtonManualRearCutCancelClick(QObject *)
{
    // Closing the overlay also lifts the model's rear cut, both inside one Run.
    Run([&] {
        cycle_->CloseOverlay(opManualRearCut);
        if (TLineModel *m = line_->Model())
            m->RearCutUp();
    });
}

void TFormQ7100::ButtonMessageResumeClick(QObject *) { Run([&] { cycle_->CloseMessagePage(); }); }

// ByHole is set in the cycle's options, and Run's ShowOptions then checks the "By Hole" box.
void TFormQ7100::ButtonRunToHoleClick(QObject *)
{
    Run([&] {
        cycle_->Options().ByHole = true;
        cycle_->CloseOverlay(opNoHolePos);
    });
}

void TFormQ7100::ButtonCutHereClick(QObject *)
{
    // The cut is commanded after the overlay closes.
    Run([&] {
        cycle_->CloseOverlay(opNoHolePos);
        cycle_->CommandCut();
    });
}

// Both use coil_ from BuildAnswers.
void TFormQ7100::AskRoll() { coil_->AskCoilScanned(); }
void TFormQ7100::RollEmpty() { coil_->CoilEmpty(); }

void TFormQ7100::ButtonEditOrderClick(QObject *) { EditOrders(); }

// Lets the operator pick an order and a machine, then resets readiness and options for the result.
void TFormQ7100::EditOrders()
{
    TFormOrderText *orders = TFormOrderText::Instance();
    // Without the order window, data or cycle it only reports that editing is unavailable.
    if (!orders || !data_ || !cycle_) {
        NotAvailable(tr("Edit Orders"));
        return;
    }
    // The machine is passed by pointer; the dialog may change it, and a change is saved to the
    // order state at once.
    QString machine = cycle_->Params().Machine;
    const QString before = data_->GetOrderNr();
    QString chosen = before;
    orders->ShowOrders(&machine, before, &chosen, false, CurrentUserNick());
    if (machine != cycle_->Params().Machine) {
        cycle_->Params().Machine = machine;
        cycle_->SaveOrderState();
    }
    // The chosen order (the same one if unchanged) is set with the dialog's sort text.
    data_->SetOrderNr(chosen, machine, nullptr, orders->SortText());
    // Another order than the one the window shows: its lines decide on a rear cut anew.
    if (data_->GetOrderNr() != cycle_->Counters().OrderNr)
        if (TCheckBox *b = Box(QStringLiteral("CbRearCut")))
            b->SetChecked(false);
    // The readiness forgets its asked order, and the new order's options are taken.
    readiness_->ClearAskedOrder();
    OptionsFromOrder();
    // Readiness is evaluated again for the new order.
    Run([&] { cycle_->EvaluateReady(); });
}

// Copies the current order's sort, CoG and rear-cut settings into the boxes; it does nothing
// unless the order row matches the current order number.
void TFormQ7100::OptionsFromOrder()
{
    TMemTable *orders = data_ ? data_->QueryOrderNr() : nullptr;
    if (!orders || orders->IsEmpty() || orders->Text(QStringLiteral("OrderNr")) != data_->GetOrderNr())
        return;
    // "1" means short first, "2" long first, anything else no length sort.
    const QString sort = orders->Text(QStringLiteral("SortOrder")).trimmed();
    const auto set = [this](const char *name, bool on) {
        if (TCheckBox *b = Box(QLatin1String(name)))
            b->SetChecked(on);
    };
    {
        // The previous flag is restored, so a call made while it was already set stays guarded.
        const bool was = showingOptions_;
        showingOptions_ = true; // the boxes change together, not one click at a time
        set("CheckBoxShort", sort == QLatin1String("1"));
        set("CheckBoxLong", sort == QLatin1String("2"));
        set("CheckBoxCoG", orders->Number(QStringLiteral("ToCoG")) > 0);
        // The order can only turn rear cut on here; a zero leaves the box as it was.
        if (orders->Number(QStringLiteral("RearCut")) > 0)
            set("CbRearCut", true);
        showingOptions_ = was;
    }
    // The sort mirrors the boxes set above.
    data_->SetOrderlnSort(sort == QLatin1String("1")   ? QStringLiteral("order by Len asc")
                          : sort == QLatin1String("2") ? QStringLiteral("order by Len desc")
                                                       : QString());
    // Box changes made under the guard reach the cycle only through this read.
    ReadOptions();
}

// Each readiness answer goes through Run, so boxes and labels follow what the answer changed.
void TFormQ7100::LabelLineReadyClick(QObject *) { Run([&] { readiness_->AnswerLineReady(); }); }
void TFormQ7100::PanelOrderReadyClick(QObject *) { Run([&] { readiness_->AnswerOrderReady(); }); }
void TFormQ7100::ButtonPrintLabelClick(QObject *) { Run([&] { readiness_->PrintLabel(); }); }
void TFormQ7100::ButtonIgnoreClick(QObject *) { Run([&] { readiness_->AnswerIgnore(); }); }
void TFormQ7100::ButtonEmptyClick(QObject *) { Run([&] { readiness_->DriveAway(); }); }
void TFormQ7100::LabelLineReadyInMachineClick(QObject *) { Run([&] { readiness_->AnswerLineReadyInMachine(); }); }
void TFormQ7100::ButtonOrderReadyInMachineClick(QObject *) { Run([&] { readiness_->AnswerOrderReadyInMachine(); }); }
void TFormQ7100::ButtonDriveSheetOutClick(QObject *) { Run([&] { readiness_->DriveOut(); }); }
// The material and coil changes go to the coil choice helper.
void TFormQ7100::ButtonChangeMaterialClick(QObject *) { Run([&] { coil_->ChangeMaterialOrCoil(); }); }
void TFormQ7100::LabelCurrentMaterialClick(QObject *) { Run([&] { coil_->ChangeMaterialOrCoil(); }); }
void TFormQ7100::LabelOrderMaterialClick(QObject *) { Run([&] { coil_->ChangeOrderMaterial(); }); }

// ---------------------------------------------------------------- answers and remote commands

void TFormQ7100::BuildAnswers()
{
    // Each helper logs through AddError into the cycle log of the kind given.
    auto log = [](const QString &kind, const QString &line) { AddError(CycleLogType(kind), line); };
    TReadinessHooks h;
    // The options are read on each call, with their defaults when the line parameters window or
    // its box is missing.
    h.Options = [] {
        TReadinessOptions o;
        o.AutoEmptyStack = LineBox("CBAutoEmptyStack", true);
        o.AutoEditOrders = LineBox("cbAutoEditOrders", false);
        return o;
    };
    h.EditOrders = [this] { EditOrders(); };
    h.OptionsFromOrder = [this] { OptionsFromOrder(); };
    h.TakeNextLine = [this] {
        // The line taken is the first one not done yet, unless the operator chose one.
        TMemTable *ln = data_->QueryOrderln();
        // When the current line is done, data_->FindFirstUndone is called first; then the line is
        // taken as the "next line" button does.
        if (ln && !ln->IsEmpty() && ln->Number(QStringLiteral("Done")) >= ln->Number(QStringLiteral("Qty")))
            data_->FindFirstUndone();
        ButtonOtaClick(nullptr);
    };
    // Archives through the order window when it exists; otherwise directly, with any error posted
    // to the "le" log.
    h.Archive = [this](const QString &order, bool current) {
        if (TFormOrderText *orders = TFormOrderText::Instance())
            return current ? orders->ArchiveOrder(data_->QueryOrderNr(), true) : orders->ArchiveOrderByNumber(order, true);
        QString error;
        const bool ok = current ? ArchiveOrderAt(*data_->QueryOrderNr(), true, false, &error)
                                : ArchiveOrderNumber(order, true, false, &error);
        if (!error.isEmpty())
            CycleLogType(QStringLiteral("le"))->Post(error);
        return ok;
    };
    // Driving away switches to the Manual tab and resyncs the tab boxes.
    h.DriveAway = [this] {
        if (TPageControl *tabs = Tabs())
            if (auto *manual = qobject_cast<TTabSheet *>(FindComponent(this, QStringLiteral("TabManual"))))
                tabs->SetActivePage(manual);
        SyncTabCheckBoxes();
    };
    h.Log = log;
    // The readiness shares the cycle and data with the window and calls back through the hooks
    // above.
    readiness_ = std::make_unique<TReadiness>(cycle_, data_, h);

    TCoilChoiceHooks c;
    c.Options = [] {
        TCoilOptions o;
        o.UseScanner = LineBox("CBUseScannerDialog", true);
        o.ShowWrongRolls = LineBox("CBShowWrongRolls", true);
        return o;
    };
    c.Changed = [this] { ShowLastCut(); };
    c.Log = log;
    // After any coil change the material and coil labels are refreshed.
    coil_ = std::make_unique<TCoilChoice>(cycle_, data_, c);

    remoteTarget_ = std::make_unique<TWindowRemoteTarget>(this);
    remote_ = std::make_unique<TRemoteCommands>(remoteTarget_.get(), log);
    // Registers for remote commands now when the stored "Remote" box is checked.
    UpdateRemoteRegistration(false);

    // The manual order's line log remembers its last line across runs.
    if (auto *edit = qobject_cast<TEditIni *>(FindComponent(this, QStringLiteral("EditLastAddedOrderLn")))) {
        // The last line saved by the hidden edit is handed to the cycle before any new line is
        // logged.
        cycle_->SetLastAddedOrderLn(edit->Text());
        // Each logged line is stored and saved at once, so it survives a restart.
        cycle_->OrderLineLogged = [edit](const QString &text) {
            edit->SetText(text);
            edit->Ini()->Save();
        };
    }
}

// Registers this window for remote commands exactly while "Remote" is checked. force re-registers
// an already registered window and never unregisters it.
void TFormQ7100::UpdateRemoteRegistration(bool force)
{
    TCheckBox *box = Box(QStringLiteral("cbRemote"));
    const bool wanted = box && box->Checked();
    // Nothing happens when the state already matches, unless forced while wanted; e.g. registered
    // and checked, a show of the Remote tab registers again.
    if (!cycle_ || (wanted == remoteRegistered_ && !(force && wanted)))
        return;
    cycle_->Link()->StartRemote(wanted ? Handle() : 0);
    remoteRegistered_ = wanted;
    LineDebug()->Post(wanted ? QStringLiteral("Remote commands on") : QStringLiteral("Remote commands off"));
}

// The "Remote" tab shows the commands as they come; only "Remote" lets a database control the
// line, so the tab never registers the window on its own.
void TFormQ7100::TabRemoteShow(QObject *) { UpdateRemoteRegistration(true); }
void TFormQ7100::TabRemoteHide(QObject *) { UpdateRemoteRegistration(false); }
void TFormQ7100::cbRemoteClick(QObject *) { UpdateRemoteRegistration(false); }

// Fetches one command from the link, shows and logs it, then runs it only while "Remote" is
// checked.
void TFormQ7100::RemoteCommand()
{
    if (!cycle_)
        return;
    QString command;
    cycle_->Link()->GetCommand(&command);
    const QString shown = RemoteLogText(command);
    if (auto *memo = qobject_cast<TMemo *>(FindComponent(this, QStringLiteral("MemoRemote")))) {
        memo->Append(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QLatin1Char(' ') + shown);
        QStringList lines = memo->Lines();
        // The memo is trimmed: at 501 lines it keeps the last 400.
        if (lines.size() > 500) // a module that never stops does not fill the memory
            memo->SetLines(lines.mid(lines.size() - 400));
    }
    CycleLogType(QStringLiteral("rd"))->Post(QStringLiteral("Ext command: ") + shown);
    // Empty commands are shown and logged but not run.
    if (command.isEmpty())
        return;
    // The box is checked again here, so a command still queued after "Remote" is unchecked is
    // refused and logged.
    TCheckBox *box = Box(QStringLiteral("cbRemote"));
    if (!box || !box->Checked()) {
        CycleLogType(QStringLiteral("le"))->Post(QStringLiteral("Ext command refused (Remote is off): ") + shown);
        return;
    }
    remote_->Execute(command);
    // Remote commands bypass Run, so the refresh is done here.
    ShowOptions();
    ShowLastCut();
}

void TFormQ7100::ShowMessageText(const QString &text)
{
    // The message page opens first; then each line of the split text is appended.
    Run([&] { cycle_->ShowOverlay(opPageMessage); });
    if (auto *memo = qobject_cast<TMemo *>(FindComponent(this, QStringLiteral("MemoMessage"))))
        for (const QString &line : SplitMessageText(text))
            memo->Append(line);
}

void TFormQ7100::ButtonRunOutClick(QObject *Sender)
{
    // The button is released, since the run-out is only reported as unavailable.
    if (auto *b = qobject_cast<TSpeedButton *>(Sender))
        b->SetDown(false);
    NotAvailable(tr("Run Out"));
}

void TFormQ7100::ButtonToNormalRunClick(QObject *)
{
    // Back to the normal run page, with the line stopped but hydraulics untouched.
    if (auto *nb = qobject_cast<TNotebook *>(FindComponent(this, QStringLiteral("NBDoRun"))))
        nb->SetPageIndex(0);
    StopLine(false);
}

void TFormQ7100::ButtonNotAvailableClick(QObject *Sender)
{
    const auto *c = qobject_cast<TControl *>(Sender);
    // The caption loses its accelerator ampersands, e.g. "&Run" becomes "Run".
    NotAvailable(c ? QString(c->Caption()).remove(QLatin1Char('&')) : QString());
}

void TFormQ7100::ButtonLeikkausMouseDown(QObject *)
{
    // Set even when the cut is not made, so the click that follows the press does not cut a second
    // time.
    cutByMouse_ = true;
    // A cut needs the hydraulics on.
    if (!status_ || !status_->Hydr())
        return;
    CycleLogType(QStringLiteral("ld"))->Post(QStringLiteral("Manual cut"));
    Run([&] { cycle_->CommandCut(true); });
}

void TFormQ7100::ButtonLeikkausMouseUp(QObject *)
{
    CycleLogType(QStringLiteral("ld"))->Post(QStringLiteral("Manual cut up"));
    if (TSpeedButton *b = SpeedButton(QStringLiteral("ButtonLeikkaus")))
        b->SetDown(false);
}

// A real press runs MouseDown, which sets the flag, then Click, which only clears it. A click
// without a press finds the flag clear and runs down and up itself.
void TFormQ7100::ButtonLeikkausClick(QObject *Sender)
{
    // A click without a finger on the button (a program, the keyboard) cuts as a press would.
    if (cutByMouse_) {
        cutByMouse_ = false;
        return;
    }
    ButtonLeikkausMouseDown(Sender);
    cutByMouse_ = false;
    ButtonLeikkausMouseUp(Sender);
}

// Both lift commands go straight to the cycle.
void TFormQ7100::ButtonLiftCutClick(QObject *) { Run([&] { cycle_->LiftCut(); }); }
void TFormQ7100::ButtonLiftPressClick(QObject *) { Run([&] { cycle_->LiftPress(1); }); }

// True only while the named button exists and is down.
bool TFormQ7100::ThisFirstDown(const char *name) const
{
    const TSpeedButton *b = SpeedButton(QLatin1String(name));
    return b && b->Down();
}

void TFormQ7100::ButtonThisFirstClick(QObject *)
{
    // The function buttons work for a second after "This first".
    if (auto *t = qobject_cast<TTimer *>(FindComponent(this, QStringLiteral("TimerThisFirst"))))
        t->SetEnabled(true);
}

// When the timer fires it stops and releases the three "first" buttons, so the function buttons
// stop working.
void TFormQ7100::TimerThisFirstTimer(QObject *)
{
    if (auto *t = qobject_cast<TTimer *>(FindComponent(this, QStringLiteral("TimerThisFirst"))))
        t->SetEnabled(false);
    for (const char *name : {"ButtonPress1", "ButtonPunch1", "ButtonRearCut1"})
        if (TSpeedButton *b = SpeedButton(QLatin1String(name)))
            b->SetDown(false);
}

void TFormQ7100::ButtonPressManClick(QObject *)
{
    // Works only while "ButtonPress1" is down; the jog is set to 0 before the press.
    if (!ThisFirstDown("ButtonPress1"))
        return;
    Run([&] {
        machine_->SetJog(0);
        cycle_->CommandPress(true, 1);
    });
}

void TFormQ7100::ButtonPunch2Click(QObject *)
{
    // As for the press, gated by "ButtonPunch1".
    if (!ThisFirstDown("ButtonPunch1"))
        return;
    Run([&] {
        machine_->SetJog(0);
        cycle_->CommandPunch(1);
    });
}

void TFormQ7100::ButtonRearCutClick(QObject *)
{
    // Gated by "ButtonRearCut1", then logged to "ld".
    if (!ThisFirstDown("ButtonRearCut1"))
        return;
    CycleLogType(QStringLiteral("ld"))->Post(QStringLiteral("Manual rear cut!"));
    Run([&] { cycle_->CommandRearCut(); });
}

// The hydraulics request, drop and front correction go straight to the cycle.
void TFormQ7100::ButtonHydrClick(QObject *) { Run([&] { cycle_->RequestHydraulics(); }); }
void TFormQ7100::ButtonDropClick(QObject *) { Run([&] { cycle_->CommandDrop(true); }); }
void TFormQ7100::ButtonFrontCorrectionClick(QObject *) { Run([&] { cycle_->DoFrontCorrection(false, false, true); }); }

void TFormQ7100::ButtonShowWindowClick(QObject *Sender)
{
    // Maps a button's name to the window it opens.
    static const std::pair<const char *, const char *> kWindows[] = {
        {"ButtonPark", "ParkYas"}, {"ButtonLineParams", "FormSimuParams"}, {"ButtonInverter", "Ohjaus"},
        {"ButtonInOut", "FormIO"}, {"ButtonPrgParam", "FormProg"}};
    const auto *c = qobject_cast<TControl *>(Sender);
    QString window;
    for (const auto &[button, name] : kWindows)
        if (c && c->Name() == QLatin1String(button))
            window = QLatin1String(name);
    // An unknown button gives an empty window name; when no window is found the button's caption
    // is reported as unavailable.
    if (auto *w = qobject_cast<TForm *>(FindWindow(window)))
        w->Show();
    else if (c)
        NotAvailable(QString(c->Caption()).remove(QLatin1Char('&')));
}

// ---------------------------------------------------------------- hand control

namespace {

// Milliseconds from the first call: the static timer starts then, so that call returns 0.
qint64 ManualClockMs()
{
    static QElapsedTimer t;
    if (!t.isValid())
        t.start();
    return t.elapsed();
}

// Each call looks the window up again, so a window closed later is not kept.
TFormSimuParams *LineParams() { return FindWindowAs<TFormSimuParams>(QStringLiteral("FormSimuParams")); }
TOhjaus *OhjausWindow() { return FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus")); }

// Returns def when the window or the box is missing.
bool LineBox(const char *name, bool def)
{
    TFormSimuParams *lp = LineParams();
    TCheckBox *b = lp ? lp->Box(QLatin1String(name)) : nullptr;
    return b ? b->Checked() : def;
}

} // namespace

// Builds the hand control with hooks into the cycle, the carry, the line parameters and this
// window, and links the jog speed fields to it.
void TFormQ7100::BuildManual()
{
    // The fallback carry, used by CarryLimit only when no "FormCarry" window exists.
    carry_ = std::make_unique<TParkHost>();
    TManualHooks h;
    h.CanRun = [this](bool report) { return cycle_->CanRun(report); };
    h.StopLine = [this](bool withEvent) { Run([&] { cycle_->StopLine(withEvent); }); };
    // Starts the carry at the given speed and returns the line speed it allows.
    h.CarryLimit = [this](double hz) {
        if (auto *c = FindWindowAs<TFormCarry>(QStringLiteral("FormCarry"))) {
            c->Core().StartCarry(hz);
            return c->Core().LimitLineHz(hz);
        }
        carry_->StartCarry(hz);
        return carry_->LimitLineHz(hz);
    };
    // The line inverter's new frequencies (any thread) go to the carry, which first passes them
    // to the stack conveyors' follower. Taken back when this window goes (it goes first).
    if (auto *c = FindWindowAs<TFormCarry>(QStringLiteral("FormCarry")))
        if (TOhjaus *o = OhjausWindow(); o && o->Inverter(0)) {
            // QPointer, so a conveyor window that is gone is skipped instead of called.
            QPointer<TParkYasTime> conv = FindWindowAs<TParkYasTime>(QStringLiteral("ParkYasTime"));
            c->Core().SetPreviousHandler([conv](double f) {
                if (conv)
                    conv->FollowLineSpeed(f);
            });
            // Installed only when both the carry window and inverter 0 exist; lineHandlerSet_
            // tells the destructor to take it back.
            o->Inverter(0)->SetOnFreqChanged([core = &c->Core()](double f) { core->LineFrequencyChanged(f); });
            lineHandlerSet_ = true;
        }
    // A new strip clears "Rear Done" and re-reads the options.
    h.NewStrip = [this] {
        if (TCheckBox *b = Box(QStringLiteral("CBRearDone")))
            b->SetChecked(false);
        ReadOptions();
    };
    // With the line parameters window the reading starts at minus the wheel distance; otherwise at
    // the present reading.
    h.StartReading = [this] {
        TFormSimuParams *lp = LineParams();
        return lp ? -lp->WheelDistance() : machine_->Reading();
    };
    h.ResetInverterView = [this] {
        if (TOhjaus *o = OhjausWindow())
            o->ResetInverterView(0);
    };
    // The simulator sheet is loaded, the reading set and a front correction made before the run
    // page is chosen.
    h.PlaceStrip = [this](double reading) {
        if (TFormSimuParams *lp = LineParams())
            lp->LoadSheetFromMain();
        machine_->SetReading(reading);
        Run([&] { cycle_->DoFrontCorrection(false, false, true); });
        // A new strip has no run-out: without "Use Run Out" the run page goes back to normal
        // (the line keeps loading).
        ReadOptions();
        if (auto *nb = qobject_cast<TNotebook *>(FindComponent(this, QStringLiteral("NBDoRun"))))
            if (!cycle_->Options().UseRunOut && nb->ActivePage() == QLatin1String("PgDoRunOut"))
                nb->SetActivePage(QStringLiteral("pgNormalRun"));
    };
    h.ChangeMaterialOrCoil = [this] { coil_->ChangeMaterialOrCoil(); };
    h.NormalRunPage = [this] {
        if (auto *nb = qobject_cast<TNotebook *>(FindComponent(this, QStringLiteral("NBDoRun"))))
            nb->SetActivePage(QStringLiteral("pgNormalRun"));
    };
    h.InverterLogicInRunIn = [] { return LineBox("CBCanUseInverterLogicInRunIn", false); };
    h.StartNextSheet = [this] {
        ReadParams();
        Run([&] { cycle_->StartNextSheet(); });
    };
    h.SetButton = [this](const QString &name, bool down) { SetButton(name, down); };
    // With no jog button recorded the pointer counts as held.
    h.PointerHeld = [this] { return !jogButton_ || jogButton_->Pressed(); };
    h.Log = [](const QString &line) { LineDebug()->Post(line); };
    // The hand control's clock is the shared millisecond timer above.
    h.Clock = [] { return ManualClockMs(); };
    // It gets the same machine and positioning adapters as the cycle, plus the status.
    manual_ = std::make_unique<TManualControl>(machine_.get(), positioning_.get(), status_, h);
    // The machine reports its stops to the hand control while one exists.
    machine_->Stopped = [this] {
        if (manual_)
            manual_->LineStopped();
    };

    // The jog speeds: "ParamHz2" on the Manual tab and "ParamHz22" of the run are one speed.
    auto follow = [this](const char *name, TManualControl::TSpeed speed) {
        TqParam *p = Param(QLatin1String(name));
        if (!p)
            return;
        manual_->SetSpeed(speed, p->GetValue());
        connect(p, &TCounter::AfterChange, this, [this, speed, name](QObject *, double &v) {
            if (syncingSpeeds_)
                return;
            syncingSpeeds_ = true;
            // The second speed is written to both "ParamHz2" and "ParamHz22", skipping the field
            // that changed.
            manual_->SetSpeed(speed, v);
            if (speed == TManualControl::spSecond)
                for (const char *other : {"ParamHz2", "ParamHz22"})
                    if (TqParam *o = Param(QLatin1String(other)); o && qstrcmp(other, name) != 0)
                        o->SetValue(manual_->Speed(speed));
            // If the hand control holds a different speed than was typed, the field is set back to
            // it.
            if (TqParam *self = Param(QLatin1String(name)); self && self->GetValue() != manual_->Speed(speed))
                self->SetValue(manual_->Speed(speed));
            syncingSpeeds_ = false;
        });
    };
    follow("ParamHz", TManualControl::spFirst);
    follow("ParamHz22", TManualControl::spSecond);
    follow("ParamHz2", TManualControl::spSecond);
    follow("ParamLoadingSpeed", TManualControl::spLoading);
    // The Manual tab's field starts from the shared second speed, after both fields have been
    // followed.
    if (TqParam *hz2 = Param(QStringLiteral("ParamHz2")))
        hz2->SetValue(manual_->Speed(TManualControl::spSecond));
    // The fields' bounds then come from the hand control.
    ApplyJogLimits();

    if (auto *nb = qobject_cast<TNotebook *>(FindComponent(this, QStringLiteral("NotebookOhjaimet"))))
        connect(nb, &TNotebook::OnPageChanged, this, [this](QObject *) { OverlayChanged(); });
    // Shows the loading or run-in page to match the stored box.
    CheckBoxRunInClick(nullptr);
}

// Takes the bounds from inverter 0 when present, then applies the hand control's limits and speeds
// to the four fields.
void TFormQ7100::ApplyJogLimits()
{
    TOhjaus *o = OhjausWindow();
    TcInverter *main = o ? o->Inverter(0) : nullptr;
    if (main)
        manual_->SetInverterRange(main->MinHz(), main->MaxHz());
    const std::pair<const char *, TManualControl::TSpeed> fields[] = {{"ParamHz", TManualControl::spFirst},
                                                                     {"ParamHz2", TManualControl::spSecond},
                                                                     {"ParamHz22", TManualControl::spSecond},
                                                                     {"ParamLoadingSpeed", TManualControl::spLoading}};
    // Writing the fields with the guard on keeps the follow handlers from feeding values back.
    syncingSpeeds_ = true;
    for (const auto &[name, speed] : fields)
        if (TqParam *p = Param(QLatin1String(name))) {
            p->SetMinValue(manual_->Min(speed));
            p->SetMaxValue(manual_->Max(speed));
            if (p->GetValue() != manual_->Speed(speed))
                p->SetValue(manual_->Speed(speed));
        }
    syncingSpeeds_ = false;
}

// The settings are gathered fresh for each hand-control tick.
TManualSettings TFormQ7100::ManualSettings() const
{
    TManualSettings s;
    s.ToleP = cycle_->Params().ToleP;
    if (auto *park = FindWindowAs<TParkYas>(QStringLiteral("ParkYas")))
        s.NoMoveSeconds = std::max(park->P("ParamDtNoMove"), 0.5);
    if (TFormSimuParams *lp = LineParams(); lp && lp->Param(QStringLiteral("ParamStopDistance")))
        s.StopDistance = lp->Value(QStringLiteral("ParamStopDistance"));
    if (TCheckBox *b = Box(QStringLiteral("CheckBoxStopAfter0")))
        s.StopAfter0 = b->Checked();
    return s;
}

// jogButton_ records the pressed button for PointerHeld; the jog limits are refreshed first.
void TFormQ7100::ButtonEteenMouseDown(QObject *Sender)
{
    jogButton_ = qobject_cast<TSpeedButton *>(Sender);
    ApplyJogLimits();
    Run([&] { manual_->Forward2Down(); });
}

void TFormQ7100::ButtonEteen1MouseDown(QObject *Sender)
{
    jogButton_ = qobject_cast<TSpeedButton *>(Sender);
    Run([&] { manual_->Forward1Down(); });
}

void TFormQ7100::ButtonTaakseMouseDown(QObject *Sender)
{
    jogButton_ = qobject_cast<TSpeedButton *>(Sender);
    Run([&] { manual_->BackDown(); });
}

// The record is dropped before the hand control hears the release.
void TFormQ7100::ButtonJogMouseUp(QObject *)
{
    jogButton_ = nullptr;
    Run([&] { manual_->JogUp(); });
}

// The click handlers call the hand control directly, outside Run.
void TFormQ7100::ButtonEteen1Click(QObject *) { manual_->Forward1Click(); }
void TFormQ7100::ButtonTaakseClick(QObject *) { manual_->BackClick(); }

// The conveyor jog goes through the conveyor positioning window: each checked conveyor gets
// the speed times its percentage, bounded so that every one of them can follow; a run of the
// positioning stops first. A stop (hz 0) goes to every conveyor, checked now or not.
void TFormQ7100::JogConveyors(double hz)
{
    // Without the conveyor positioning window the jog does nothing.
    auto *park = FindWindowAs<TParkYasTime>(QStringLiteral("ParkYasTime"));
    if (!park)
        return;
    // A stop always covers all four conveyors.
    if (hz == 0) {
        park->StopGroup(TConvGroup{true, true, true, true});
        return;
    }
    TConvGroup group{};
    // Boxes "CB1" to "CB4" fill group slots 0 to 3; a missing box leaves its conveyor out.
    for (int n = 1; n <= 4; ++n) {
        const TCheckBox *b = Box(QStringLiteral("CB%1").arg(n));
        group[size_t(n - 1)] = b && b->Checked();
    }
    if (park->Running())
        park->Stop();
    // The speed is clamped to what the group can follow: 30 against a top of 25 gives 25, and -30
    // gives -25.
    const double top = park->MaxGroupSpeed(group);
    park->DriveGroup(group, false, std::clamp(hz, -top, top));
}

void TFormQ7100::ButtonConvMouseDown(QObject *Sender)
{
    const auto *b = qobject_cast<TControl *>(Sender);
    const bool back = b && b->Name() == QLatin1String("ButtonBackT");
    // Refused while the stop block is pressed or when the cycle reports it cannot run.
    if (machine_->StopBlockPressed() || !cycle_->CanRun(true)) {
        LineDebug()->Post(QStringLiteral("Conveyer jog refused"));
        return;
    }
    const TqParam *p = Param(QStringLiteral("ParamConvHz"));
    // The jog speed defaults to 20 without the field; backward uses its negative.
    const double hz = p ? p->GetValue() : 20.0;
    LineDebug()->Post(QStringLiteral("Manual conveyer ") + (back ? QStringLiteral("back ") : QStringLiteral("forward ")) +
                      QString::number(hz, 'f', 1));
    JogConveyors(back ? -hz : hz);
}

// Releasing the button stops every conveyor.
void TFormQ7100::ButtonConvMouseUp(QObject *) { JogConveyors(0); }

void TFormQ7100::ButtonSideMouseDown(QObject *Sender)
{
    const auto *b = qobject_cast<TControl *>(Sender);
    const QString name = b ? b->Name() : QString();
    // Any sender other than the three named buttons lowers the lift.
    const char *event = name == QLatin1String("ButtonBackSide")  ? "SideLiftHome"
                        : name == QLatin1String("ButtonFwdSide") ? "SideLiftOut"
                        : name == QLatin1String("ButtonLiftUp")  ? "SideLiftUp"
                                                                 : "SideLiftDown";
    StartProgramEvent(QLatin1String(event));
}

// Releasing any side button stops the lift.
void TFormQ7100::ButtonSideMouseUp(QObject *) { StartProgramEvent(QStringLiteral("SideLiftStop")); }

void TFormQ7100::CBVacuumOnOffClick(QObject *)
{
    TCheckBox *b = Box(QStringLiteral("CBVacuumOnOff"));
    // One event each for on and off, chosen by the box.
    StartProgramEvent(b && b->Checked() ? QStringLiteral("SideVacuumOn") : QStringLiteral("SideVacuumOff"));
}

void TFormQ7100::ButtonLoadingMouseDown(QObject *Sender)
{
    // Loading holds no jog button, so PointerHeld counts the pointer as held.
    jogButton_ = nullptr;
    ApplyJogLimits();
    ReadParams();
    Run([&] { manual_->LoadDown(); });
    (void)Sender;
}

void TFormQ7100::ButtonLoadingMouseUp(QObject *) { Run([&] { manual_->LoadUp(); }); }

void TFormQ7100::ButtonLoadingClick(QObject *)
{
    // The button shows the loading; the hand control owns it.
    SetButton(QStringLiteral("ButtonLoading"), manual_->LoadDownNow());
    Run([&] { manual_->LoadClick(); });
}

void TFormQ7100::ButtonRunInMouseDown(QObject *)
{
    // Options and params are read fresh before the run-in starts.
    ReadOptions();
    ReadParams();
    Run([&] { manual_->RunInDown(); });
}

void TFormQ7100::ButtonRunInMouseUp(QObject *) { Run([&] { manual_->RunInUp(); }); }

void TFormQ7100::CheckBoxRunInClick(QObject *)
{
    // The notebook shows run-in when the box is checked, loading otherwise.
    TCheckBox *b = Box(QStringLiteral("CheckBoxRunIn"));
    if (auto *nb = qobject_cast<TNotebook *>(FindComponent(this, QStringLiteral("NBLoading"))))
        nb->SetActivePage(b && b->Checked() ? QStringLiteral("PgRunIn") : QStringLiteral("PgLoading"));
}

void TFormQ7100::ButtonStartManualClick(QObject *)
{
    // The line stops before the manual page opens.
    StopLine(false);
    Run([&] { cycle_->ShowOverlay(opManual); });
}

// Posts "ManualStop" on leaving the manual page and "ManualStart" on entering it; a repeat of the
// same page sends nothing.
void TFormQ7100::OverlayChanged()
{
    auto *nb = qobject_cast<TNotebook *>(FindComponent(this, QStringLiteral("NotebookOhjaimet")));
    if (!nb || nb->PageIndex() == lastOverlay_)
        return;
    const int was = lastOverlay_;
    lastOverlay_ = nb->PageIndex();
    LineDebug()->Post(QStringLiteral("Page change: ") + nb->ActivePage());
    if (was == opManual)
        StartProgramEvent(QStringLiteral("ManualStop"));
    if (lastOverlay_ == opManual)
        StartProgramEvent(QStringLiteral("ManualStart"));
}

// The positioning found that the strip does not move: while loading or running in, loading goes
// on in phase 2, or ("Ask before loading") the line stops and the simulator sheet is offered.
bool TFormQ7100::NoMoveWhileLoading()
{
    // Taken over only in the loading-1 and run-in states; in any other state the message goes on
    // to the cycle.
    const auto m = status_->Main();
    if (m != TqStatus::runLoading1 && m != TqStatus::runRunIn)
        return false;
    const bool ask = LineBox("CBAskBeforeLoading", true);
    LineDebug()->Post(QStringLiteral("No move while loading"));
    manual_->NoMoveWhileLoading(ask);
    // The hand control handles the stop first. The confirmation dialog is deferred so it opens
    // after the message handler returns.
    if (ask)
        QTimer::singleShot(0, this, [this] { ButtonLoadSimulatorSheetClick(nullptr); });
    return true;
}

void TFormQ7100::ButtonLoadSimulatorSheetClick(QObject *)
{
    // Only an OK answer loads the sheet.
    if (MessageDlg(tr("Sure to load simulator sheet?"), TPromptIcon::Question, {mrOk, mrCancel}) != mrOk)
        return;
    LoadSimulatorSheet();
}

void TFormQ7100::LoadSimulatorSheet()
{
    // The before and after events frame the load, so programs can react on both sides.
    StartProgramEvent(QStringLiteral("OnBeforeLoadSimulatorSheet"));
    TFormSimuParams *lp = LineParams();
    // The start reading is taken before the sheet is loaded, as the hand control's StartReading
    // does.
    const double reading = lp ? -lp->WheelDistance() : machine_->Reading();
    if (lp)
        lp->LoadSheetFromMain();
    machine_->SetReading(reading);
    StartProgramEvent(QStringLiteral("OnLoadSimulatorSheet"));
    if (auto *nb = qobject_cast<TNotebook *>(FindComponent(this, QStringLiteral("NBDoRun"))))
        nb->SetActivePage(QStringLiteral("pgNormalRun"));
    Run([&] {
        cycle_->DoFrontCorrection(false, false, false);
        // The must-cut position is pushed to 10000000 both in the cycle and in the line parameters
        // field, so the next ReadParams does not bring back the old value.
        cycle_->Params().NextMustCutPosition = 10000000.0;
    });
    if (lp)
        if (TqParam *must = lp->Param(QStringLiteral("ParamNextMustCutPosition")))
            must->SetValue(10000000.0);
    // The next hole position goes back to 20000, the field's table default.
    if (TqParam *hole = Param(QStringLiteral("ParamNextHolePosition")))
        hole->SetValue(20000.0);
    LineDebug()->Post(QStringLiteral("Simulator sheet loaded at ") + QString::number(reading, 'f', 1));
}

void TFormQ7100::ButtonStartServiceClick(QObject *)
{
    // The programs pause and the window hides its STOP: the line stops first.
    StopLine(false);
    // Asks for confirmation only when "CBConformServiceMode" is on or missing.
    if (LineBox("CBConformServiceMode", true) &&
        MessageDlg(tr("Sure to start service mode?"), TPromptIcon::Question, {mrOk, mrCancel}) != mrOk)
        return;
    LineDebug()->Post(QStringLiteral("Enter service mode!"));
    if (auto *prog = FindWindowAs<TFormProg>(QStringLiteral("FormProg")); prog && prog->Steps()) {
        prog->Steps()->PauseAll();
        // The flag makes the next tab change restart the paused programs.
        restartPrograms_ = true;
    }
    NotAvailable(tr("Service window"));
}

// One-shot: it runs once after service mode and clears its flag first.
void TFormQ7100::RestartPrograms()
{
    if (!restartPrograms_)
        return;
    restartPrograms_ = false;
    if (auto *prog = FindWindowAs<TFormProg>(QStringLiteral("FormProg")); prog && prog->Steps())
        prog->Steps()->RestartAll();
    LineDebug()->Post(QStringLiteral("Programs restarted"));
}

// Returns to the Automatic tab.
void TFormQ7100::ButtonReturnNormalClick(QObject *) { ActivateAutomaticTab(); }

void TFormQ7100::ButtonCreasingClick(QObject *) { NotAvailable(tr("Greasing window")); }
