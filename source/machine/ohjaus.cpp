/*
 * Builds and runs the machine control window. A control page has a group for each of eight
 * inverters (frequency field, inverter button, red problem label), plus encoder fields, and a
 * parameter page holds the line timing and watchdog fields. At start it creates one or two Modbus
 * lines, loads each inverter's parameter set and files, and applies the command-line port
 * arguments. It also installs TOhjausGate so that logic programs reach the inverters from their
 * own threads. Checks ask each active inverter for its status and take an unanswering one out of
 * use. One watchdog per line reports faults back as InverterFault messages to ReportFault.
 * pauseFlag_ is shared with those threads and, while set, blocks nonzero frequencies and checks.
 */
#include "machine/ohjaus.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <cmath>

#include "dialogs/ask.h"
#include "drives/formcom485.h"
#include "drives/formyas.h"
#include "drives/modbus.h"
#include "drives/watchdog.h"
#include "drives/yasparams.h"
#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "io/counters.h"
#include "io/encoder.h"
#include "io/iodriver.h"
#include "io/inverter.h"
#include "logic/invertergate.h"
#include "logic/progcontrols.h"
#include "params/param.h"
#include "positioning/convestimate.h"
#include "positioning/convthread.h"
#include "positioning/timepark.h"
#include "settings/checkboxini.h"
#include "settings/inireadorder.h"
#include "settings/inisave.h"
#include "platform/filenames.h"
#include "sim/simmotors.h"
#include "toolkit/component.h"
#include "toolkit/graphics.h"
#include "toolkit/label.h"
#include "shell/windowregistry.h"
#include "toolkit/button.h"
#include "toolkit/classregistry.h"
#include "toolkit/groupbox.h"
#include "toolkit/handles.h"
#include "toolkit/messages.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"

namespace {

// One inverter's fixed names: the form name (used in the settings section and by InverterName),
// the parameter set's object name and file prefix, the field's name, the group caption, and the
// default slave.
struct TInverterDef
{
    const char *name;
    const char *setName;
    const char *field;
    const char *caption;
    int slave;
};

// The order fixes the indices used throughout: 0 is the line and 1 the first conveyor, while
// ConveyorIndex maps conveyors 2–4 to 5–7. A negative default slave leaves an inverter out of use
// until a click on its field makes the slave positive.
constexpr TInverterDef kDefs[TOhjaus::kInverters] = {
    {"Line", "YasMotor", "MainInverter", "Main line", 1},
    {"Conveyer", "YasConv", "FInverterConv1", "Conveyer", -2},
    {"RearCutter", "YasRear", "InverterRear", "Rear Cutter", -3},
    {"Carry", "YasCarry", "InverterCarry", "Carry", -4},
    {"Side", "YasSide", "InverterSide", "Side move", -5},
    {"Conveyer2", "YasConv2", "FInverterConv2", "Conveyer 2", kNoInverterSlave},
    {"Conveyer3", "YasConv3", "FInverterConv3", "Conveyer 3", kNoInverterSlave},
    {"Conveyer4", "YasConv4", "FInverterConv4", "Conveyer 4", kNoInverterSlave},
};

const QString kModbus = QStringLiteral("Modbus");

// The error type is registered once, on the first call; Log writes only while it is active.
TCommError *LineDebug()
{
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("ld"), QStringLiteral("Line debug"), false, false, false);
        return t;
    }();
    return type;
}

// Inverter parameter files that are missing or unreadable: logged by default, since an
// inverter without them cannot be driven.
TCommError *InverterFileError()
{
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("ie"), QStringLiteral("Inverter files"), true, true, false);
        return t;
    }();
    return type;
}

QString ReadSetting(const QString &section, const QString &key, const QString &def)
{
    return IniReadOrder().ReadString(QString(), section, key, def);
}

int ReadInt(const QString &section, const QString &key, int def)
{
    // Text that is not an integer, such as "x", gives the default.
    bool ok = false;
    const int v = ReadSetting(section, key, QString::number(def)).trimmed().toInt(&ok);
    return ok ? v : def;
}

bool OnGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// The logic programs' way to the inverters ("Inverter" steps), from their threads: frequency
// commands and drive resets go out on the caller's thread (the line lock keeps them apart);
// enabling, which shows on the fields, runs on the GUI thread; the reset of all inverters is
// queued there (it may ask the operator), at most one at a time.
class TOhjausGate : public TInverterGate
{
public:
    // window_ is a QPointer, so calls made after the window is destroyed return false or do
    // nothing.
    explicit TOhjausGate(TOhjaus *window) : window_(window) {}

    int Count() const override { return TOhjaus::kInverters; }
    QString Name(int index) const override { return TOhjaus::InverterName(index); }
    bool SetFrequency(int index, double hz, const std::atomic_bool *) override
    {
        TOhjaus *w = window_.data();
        return w && w->Inverter(index) && w->SetFrequency(w->Inverter(index), hz);
    }
    bool ResetDrive(int index) override
    {
        TOhjaus *w = window_.data();
        TYasParams *set = w ? w->InverterParams(index) : nullptr;
        return set && set->ResetFault();
    }
    void PauseWatchdogs(int nr) override
    {
        if (TOhjaus *w = window_.data())
            w->PauseWatchdogs(nr);
    }
    void ContinueWatchdogs(int nr) override
    {
        if (TOhjaus *w = window_.data())
            w->ContinueWatchdogs(nr);
    }
    bool ResetAll(const std::atomic_bool *) override
    {
        TOhjaus *w = window_.data();
        if (!w || w->WatchdogsPaused())
            return false;
        // Only the first caller queues a check. The flag is cleared when the queued call starts,
        // so a request made while CheckInverters runs queues one more. A request that is already
        // queued still returns true.
        if (!checkQueued_->exchange(true))
            QMetaObject::invokeMethod(w, [queued = checkQueued_, w] {
                queued->store(false);
                w->CheckInverters();
            }, Qt::QueuedConnection);
        return true;
    }
    bool EnableInverters(int nr, bool on, const std::atomic_bool *cancel) override
    {
        // -1 stands for every inverter, as in TOhjaus::EnableInverters.
        if (nr < -1 || nr >= TOhjaus::kInverters)
            return false;
        QPointer<TOhjaus> w = window_;
        // Succeeds only when the call ran on the GUI thread and the window still exists
        // afterwards.
        return RunOnGuiThread([w, nr, on] {
            if (w)
                w->EnableInverters(nr, on);
        }, cancel) && w;
    }
    bool Held() const override
    {
        const TOhjaus *w = window_.data();
        return w && w->WatchdogsPaused();
    }

private:
    QPointer<TOhjaus> window_;
    // Shared with the queued call, so the flag outlives the gate.
    std::shared_ptr<std::atomic_bool> checkQueued_ = std::make_shared<std::atomic_bool>(false);
};

} // namespace

TOhjaus::TOhjaus(QObject *owner) : TForm(owner)
{
    SetName(QStringLiteral("Ohjaus"));
    SetCaption(tr("Control"));
    for (auto &f : failed_)
        f.store(false);
    hadFault_.fill(false);
    // The program clock reads seconds from now on.
    const TIoDriver &io = IoDriver();
    // Both driver hooks are optional; without them the clock counter is left as it was.
    if (io.SetCounterMultiplier && io.SetCounter) {
        io.SetCounterMultiplier(ClockCounter(), 0.0001);
        io.SetCounter(ClockCounter(), 0);
    }
    Log(QStringLiteral("Start program"));
    // The order matters: CreateLines uses the parameter fields from BuildWindow, LoadInverters
    // uses the lines and the inverter fields, and ApplyArguments uses the port windows.
    BuildWindow();
    CreateLines();
    LoadInverters();
    // The "Start all disabled" box from the parameter page.
    if (allDisabled_->Checked())
        EnableInverters(-1, false);
    ApplyArguments(QCoreApplication::arguments().mid(1));
    // wParam is taken as the inverter's index and a nonzero lParam as a fault.
    OnMessage(Msg::InverterFault, [this](TMessage &m) { ReportFault(int(m.wParam), m.lParam != 0); });
    OnMessage(Msg::ShowMachineControl, [this](TMessage &) { HideInverters(); });
    // The inverter window's port button shows the port window of the inverter's line.
    TFormYas::SetPortWindowHook([this](TModbus *line) {
        // Shows the port window of the line that matches; an unknown line shows nothing.
        for (int i = 0; i < LineCount(); ++i)
            if (lines_[size_t(i)].get() == line)
                portWindows_[size_t(i)]->Show();
    });
    InstallInverterGate(this, std::make_shared<TOhjausGate>(this));

    // The stack conveyors' estimate: fed by the conveyor inverters' new frequencies (any
    // thread; the estimate takes its own lock), shown in EncoderConv by a timer of this thread.
    convClock_ = std::make_unique<TSteadyParkClock>();
    convEst_ = std::make_unique<TConvEstimate>(*convClock_, [](const QString &line) { AddError(ConvErrorType(), line); });
    // n runs 1–4, mapped through ConveyorIndex; an absent conveyor gets no callback.
    for (int n = 1; n <= 4; ++n)
        if (TcInverter *inv = ConveyorInverter(n))
            inv->SetOnFreqChanged([this, n](double f) { convEst_->FreqChanged(n, f); });
    // Runs on the conveyor thread. A fault reset goes first when asked, unless drive comms or the
    // set are simulated. SetFrequency may still refuse the command.
    convCmd_ = std::make_unique<TConvThread>([this](int n, double hz, bool resetFirst) {
        TcInverter *inv = ConveyorInverter(n);
        if (!inv)
            return;
        if (resetFirst && !DriveCommSimulated())
            if (auto *set = static_cast<TYasParams *>(inv->Params()); set && !set->MarkedSimulated())
                set->ResetFault();
        SetFrequency(inv, hz);
    });
    convTimer_ = new QTimer(this);
    // Updates the field five times a second.
    convTimer_->setInterval(200);
    connect(convTimer_, &QTimer::timeout, this, &TOhjaus::UpdateConvEncoder);
    convTimer_->start();
}

void TOhjaus::UpdateConvEncoder()
{
    const double x = convEst_->Position();
    // The field is written only when the estimate moved.
    if (x != encoderConv_->GetValue())
        encoderConv_->SetValue(x);
}

TOhjaus::~TOhjaus()
{
    // The conveyor commands first: their thread sends through this window.
    convTimer_->stop();
    // Ends the conveyor thread before the callbacks that feed it are removed.
    convCmd_.reset();
    for (int n = 1; n <= 4; ++n)
        if (TcInverter *inv = ConveyorInverter(n))
            inv->SetOnFreqChanged({});
    RemoveInverterGate(this);
    TFormYas::SetPortWindowHook(nullptr);
    // The watchdogs first: they use the sets and the lines.
    for (auto &w : watchdogs_)
        if (w)
            w->Terminate();
    // Each line drops its watchdog pointer before the watchdogs are freed.
    for (auto &line : lines_)
        line->SetWatchDog(nullptr);
    watchdogs_.clear();
    // Components such as the port windows hold the lines' ports, so they go before lines_.
    DestroyComponents();
    lines_.clear();
}

void TOhjaus::Log(const QString &text) const
{
    if (TCommError *t = LineDebug(); t && t->Active())
        AddError(t, text);
}

TqParam *TOhjaus::AddParam(QWidget *parent, const char *name, const QString &caption, const QString &hint,
                           double value, double min, double max, int decimals, int row)
{
    auto *f = new TqParam(this);
    f->SetName(QLatin1String(name));
    f->SetParentControl(parent);
    f->SetCaption(caption);
    f->SetHint(hint);
    f->SetLabelWidth(150);
    // Six rows per 300-wide column, for example row 7 lands at x 308, y 40.
    f->SetBounds(8 + (row / 6) * 300, 8 + (row % 6) * 32, 290, 28);
    f->SetMinValue(min);
    f->SetMaxValue(max);
    f->SetDesim(decimals);
    f->ShowValue(value);
    f->Ini()->SetIniSection(QStringLiteral("Ohjaus"));
    f->Ini()->SetSaveName(QLatin1String(name));
    // Loaded after ShowValue, so a saved value replaces the default.
    f->Ini()->Load();
    return f;
}

void TOhjaus::BuildWindow()
{
    pages_ = new TPageControl(this);
    pages_->SetName(QStringLiteral("PageControl1"));
    pages_->SetParentControl(ClientWidget());
    pages_->SetAlign(alClient);
    controlPage_ = new TTabSheet(this);
    controlPage_->SetName(QStringLiteral("TabControl"));
    controlPage_->SetParentControl(pages_);
    controlPage_->SetCaption(tr("Control"));
    auto *paramPage = new TTabSheet(this);
    paramPage->SetName(QStringLiteral("TabParams"));
    paramPage->SetParentControl(pages_);
    paramPage->SetCaption(tr("Parameters"));

    for (int i = 0; i < kInverters; ++i) {
        auto *g = new TGroupBox(this);
        g->SetName(QStringLiteral("GroupBox%1").arg(i + 1));
        g->SetParentControl(controlPage_);
        g->SetCaption(tr(kDefs[i].caption));
        g->SetTag(i);
        // Two groups per row, 84 high. Index 5 lands at x 308, y 176, and the eight groups fill
        // four rows.
        g->SetBounds(8 + (i % 2) * 300, 8 + (i / 2) * 84, 290, 78);
        // Program-bound: a site's programs follow each inverter's frequency (tagged by index).
        auto *inv = new TProgInverter(this);
        inv->SetName(QLatin1String(kDefs[i].field));
        inv->SetParentControl(g);
        inv->SetCaption(tr("Hz"));
        inv->SetLabelWidth(40);
        inv->SetDesim(2);
        inv->SetTag(i);
        inv->SetBounds(8, 22, 150, 30);
        connect(inv, &TControl::OnClick, this, [this, i] { InverterFieldClick(i); });
        auto *b = new TButton(this);
        b->SetName(QStringLiteral("ButtonInverter%1").arg(i + 1));
        b->SetParentControl(g);
        b->SetCaption(tr("&Inverter"));
        b->SetTag(i);
        b->SetBounds(166, 20, 112, 36);
        connect(b, &TControl::OnClick, this, [this, i] { ShowInverterControl(i); });
        auto *problem = new TLabel(this);
        problem->SetName(QStringLiteral("LabelProblem%1").arg(i + 1));
        problem->SetParentControl(g);
        problem->SetBounds(8, 56, 276, 18);
        problem->SetParentFont(false);
        problem->Font()->SetColor(clRed);
        problem->SetVisible(false);
        problems_[size_t(i)] = problem;
        groups_[size_t(i)] = g;
        inverters_[size_t(i)] = inv;
    }

    // Just below the four rows of groups, at 344.
    const int y = 8 + 4 * 84;
    encoder_ = new TcEncoder(this);
    encoder_->SetName(QStringLiteral("Encoder"));
    encoder_->SetParentControl(controlPage_);
    encoder_->SetCaption(tr("Encoder"));
    encoder_->SetLabelWidth(80);
    encoder_->SetDesim(1);
    encoder_->SetBounds(8, y, 220, 30);
    encoderConv_ = new TcEncoder(this);
    encoderConv_->SetName(QStringLiteral("EncoderConv"));
    encoderConv_->SetParentControl(controlPage_);
    encoderConv_->SetCaption(tr("Conveyer"));
    encoderConv_->SetLabelWidth(80);
    encoderConv_->SetDesim(1);
    encoderConv_->SetBounds(236, y, 220, 30);
    connect(encoderConv_, &TControl::OnClick, this, [this] {
        double v = encoderConv_->GetValue();
        if (AskNumber(tr("Position for conveyer"), v, 1, false, 200000, -200000)) {
            convEst_->SetPosition(v); // the next segment starts from the typed position
            encoderConv_->SetValue(v);
        }
    });
    // Makes a 140×36 button on the control page and wires its click to the given slot.
    auto button = [this](std::nullptr_t, const char *name, const QString &caption, int left, int top, auto slot) {
        auto *b = new TButton(this);
        b->SetName(QLatin1String(name));
        b->SetParentControl(controlPage_);
        b->SetCaption(caption);
        b->SetBounds(left, top, 140, 36);
        connect(b, &TControl::OnClick, this, slot);
    };
    button(nullptr, "ButtonEncoder", tr("&Encoder"), 464, y - 3, [] {
        if (auto *w = FindWindowAs<TForm>(QStringLiteral("FormIO")))
            w->Show();
    });
    button(nullptr, "Button485", tr("485 params"), 8, y + 40, [this] { ShowPortWindows(); });
    button(nullptr, "ButtonShowAll", tr("Show all inverters"), 156, y + 40, [this] { ShowAllInverters(); });
    button(nullptr, "ButtonHide", tr("Hide inverters"), 304, y + 40, [this] { HideInverters(); });

    QWidget *pp = paramPage;
    // Default 0.01 within 0–20, three decimals, in row 0.
    minDt_ = AddParam(pp, "ParamMinDt", tr("Min dt sending"), tr("Min timeslice before next communication"), 0.01, 0,
                      20, 3, 0);
    // The default -1 defers to Min dt sending, as the hint says.
    minDtSame_ = AddParam(pp, "ParamMinDtSame", tr("Min dt same"),
                          tr("Min timeslice before next communication to same slave than last (-1 = min dt)"), -1.0,
                          -1, 20, 3, 1);
    resends_ = AddParam(pp, "ParamNrOfResends", tr("Nr of resends"), QString(), 3, 0, 20, 0, 2);
    wdTime_ = AddParam(pp, "ParamWDTime", tr("Watch Dog time"), tr("How often inverters is checked"), 1.0, 0.001,
                       3600, 3, 3);
    wdPriority_ = AddParam(pp, "ParamWDPriority", tr("WDog priority"), tr("Priority for watch dog"), 3, 0, 6, 0, 4);
    allDisabled_ = new TCheckBoxIni(this);
    allDisabled_->SetName(QStringLiteral("CBAllDisabled"));
    allDisabled_->SetParentControl(paramPage);
    allDisabled_->SetCaption(tr("Start all disabled"));
    // Placed in row 5 of the first column, under the five fields.
    allDisabled_->SetBounds(8, 8 + 5 * 32, 290, 28);
    allDisabled_->Ini()->SetIniSection(QStringLiteral("Ohjaus"));
    allDisabled_->Ini()->SetSaveName(QStringLiteral("CBAllDisabled"));
    allDisabled_->Ini()->Load();
    pages_->SetActivePage(controlPage_);
    SetClientWidth(620);
    SetClientHeight(500);
}

void TOhjaus::CreateLines()
{
    const int count = std::clamp(ReadInt(kModbus, QStringLiteral("Cnt"), 1), 1, 2);
    for (int i = 0; i < kInverters; ++i)
        lineOf_[size_t(i)] = std::clamp(ReadInt(kModbus, QStringLiteral("Inv%1").arg(i), 0), 0, count - 1);
    // Only a second line gets its own timing fields, in rows 6 and 7, which start the second
    // column.
    if (count == 2) {
        minDt2_ = AddParam(minDt_->parentWidget(), "ParamMinDt2", tr("Min dt sending") + QStringLiteral(" 2"),
                           minDt_->Hint(), -1, -1, 20, 3, 6);
        minDtSame2_ = AddParam(minDt_->parentWidget(), "ParamMinDtSame2", tr("Min dt same") + QStringLiteral(" 2"),
                               minDtSame_->Hint(), -1.0, -1, 20, 3, 7);
    }
    for (int i = 0; i < count; ++i) {
        auto pacing = std::make_unique<TPadBeforeByTime>();
        TPadBeforeByTime *p = pacing.get();
        // The loop reaches i == 1 only with two lines, the only case in which minDt2_ exists.
        TqParam *gap = i == 0 ? minDt_ : minDt2_;
        TqParam *same = i == 0 ? minDtSame_ : minDtSame2_;
        // A negative gap of the second line takes the first line's.
        const double g = gap->GetValue() < 0 ? minDt_->GetValue() : gap->GetValue();
        p->SetMinDt(g);
        p->SetMinDtSame(same->GetValue());
        // Rerun on any change of this line's fields, so the pacing always follows them.
        auto update = [this, p, gap, same](QObject *, double &, bool &) {
            p->SetMinDt(gap->GetValue() < 0 ? minDt_->GetValue() : gap->GetValue());
            p->SetMinDtSame(same->GetValue());
        };
        connect(gap, &TqParam::AfterSet, this, update);
        connect(same, &TqParam::AfterSet, this, update);
        // The line takes ownership of its pacing.
        auto line = std::make_unique<TModbus>(std::move(pacing));
        line->SetResends(resends_->GetValue());
        TModbus *raw = line.get();
        connect(resends_, &TqParam::AfterSet, this, [this, raw](QObject *, double &, bool &) {
            raw->SetResends(resends_->GetValue());
        });
        auto *window = new TFormCom485(&line->Com(), i == 0 ? QStringLiteral("Com485") : QStringLiteral("Com485_2"), this);
        portWindows_.push_back(window);
        lines_.push_back(std::move(line));
        // An empty slot that StartWatchdogs fills later.
        watchdogs_.emplace_back();
    }
}

QString TOhjaus::SetSection(int index) const
{
    // Index 3 ("Carry") gives "FormYasCarry-Params".
    return QStringLiteral("FormYas") + QLatin1String(kDefs[index].name) + QStringLiteral("-Params");
}

void TOhjaus::LoadInverters()
{
    for (int i = 0; i < kInverters; ++i) {
        const QString section = SetSection(i);
        auto *set = new TYasParams(this);
        set->setObjectName(QLatin1String(kDefs[i].setName));
        set->SetFormName(QLatin1String(kDefs[i].name));
        set->SetModbus(lines_[size_t(lineOf_[size_t(i)])].get());
        set->SetSlave(ReadInt(section, QStringLiteral("Slave"), kDefs[i].slave));
        set->SetSimulated(ReadInt(section, QStringLiteral("CBSimu"), 0) == 1);
        QString model = ReadSetting(section, QStringLiteral("Model"), QStringLiteral("P")).trimmed();
        // Models of up to two characters are uppercased, so "p" becomes "P"; longer ones are kept
        // as written.
        if (model.size() < 3)
            model = model.toUpper();
        sets_[size_t(i)] = set;
        inverters_[size_t(i)]->SetParams(set);
        AllParams().Insert(i, set);
        fileProblems_[size_t(i)].clear();
        // A model of "P" or none loads no files. The problem is recorded without a report unless
        // the slave is kNoInverterSlave, and StartInverters reports it later with real drives.
        if (model.isEmpty() || model == QLatin1String("P")) {
            // No parameter files: the set can run on the simulator only.
            if (set->Slave() != kNoInverterSlave)
                fileProblems_[size_t(i)] = tr("no inverter model set (\"Model\" of [%1])").arg(section);
            continue;
        }
        // With model "AB" the names are "comm\YasMotorAB.ini" and "comm\YaskawaAB.ini". A model
        // longer than four characters names the type file itself, as in "comm\ABCDE.ini".
        const QString valueFile = QStringLiteral("comm\\") + QLatin1String(kDefs[i].setName) + model + QStringLiteral(".ini");
        const QString typeFile = model.size() > 4 ? QStringLiteral("comm\\") + model + QStringLiteral(".ini")
                                                  : QStringLiteral("comm\\Yaskawa") + model + QStringLiteral(".ini");
        set->SetTypeIniName(typeFile);
        set->SetValueIniName(valueFile);
        set->SetValueSection(QStringLiteral("Params"));
        const QString typePath = ParamFilePath(typeFile);
        // A missing type file is reported and the set is left unloaded.
        if (!FileExistsNoCase(typePath)) {
            ReportFileProblem(i, tr("type file %1 is missing").arg(ToSlashes(typeFile)));
            continue;
        }
        QString message;
        // A failed load is reported, then also shown in a message box with both file names.
        if (!set->Load(message)) {
            ReportFileProblem(i, tr("type file %1 cannot be used: %2").arg(ToSlashes(typeFile), message));
            ShowMessage(valueFile + QLatin1Char('\n') + typeFile + QLatin1Char('\n') + message);
        }
    }
    encoder_->Setcnt(kMainChannel);
    encoderConv_->Setcnt(0);
}

void TOhjaus::ReportFileProblem(int index, const QString &text)
{
    fileProblems_[size_t(index)] = text;
    // The text is still kept, so FileProblem returns it.
    if (inverters_[size_t(index)] && sets_[size_t(index)]->Slave() == kNoInverterSlave)
        return; // not installed: its files are not needed
    // The log line is written only while the error type is active; the label is shown either way.
    if (TCommError *t = InverterFileError(); t && t->Active())
        AddError(t, QStringLiteral("Inverter %1 (slave %2): %3").arg(InverterName(index)).arg(sets_[size_t(index)]->Slave()).arg(text));
    ShowFileProblem(index);
}

void TOhjaus::ShowFileProblem(int index)
{
    TLabel *label = problems_[size_t(index)];
    const QString &text = fileProblems_[size_t(index)];
    if (!label)
        return;
    label->SetCaption(text);
    label->SetHint(text);
    // An empty text hides the label.
    label->SetVisible(!text.isEmpty());
}

QString TOhjaus::FileProblem(int index) const
{
    return (index >= 0 && index < kInverters) ? fileProblems_[size_t(index)] : QString();
}

void TOhjaus::ConnectSimulator()
{
    // The simulator's line inverter follows the line inverter, whoever commands it; its
    // conveyor inverter follows the first conveyor ("Conveyer"), ramping as that inverter's set
    // says. The conveyor's travel per Hz is the simulator's own: the program learns it only by
    // calibration, as on a real line.
    QObject *simu = FindWindow(QStringLiteral("FSimu"));
    if (!simu)
        return;
    // The simulator's line inverter is attached once and then kept.
    if (inverters_[0] && !inverters_[0]->SimInverter())
        if (auto *sim = qobject_cast<TsInverter *>(FindComponent(simu, QStringLiteral("InverterLine"))))
            inverters_[0]->SetSimInverter(sim);
    TcInverter *conv = ConveyorInverter(1);
    if (!conv || conv->SimInverter() || !conv->Params() || conv->Params()->SlaveNumber() <= 0)
        return; // a conveyor not in use leaves the stack on the program's reading
    if (auto *sim = qobject_cast<TsInverter *>(FindComponent(simu, QStringLiteral("InverterTransporter")))) {
        // The simulated conveyor ramps at the conveyor inverter's acceleration.
        sim->SetRampRate(conv->AccelRate());
        sim->SetDriven(true);
        conv->SetSimInverter(sim);
    }
}

TcInverter *TOhjaus::Inverter(int index) const
{
    return (index >= 0 && index < kInverters) ? inverters_[size_t(index)] : nullptr;
}

TYasParams *TOhjaus::InverterParams(int index) const
{
    return (index >= 0 && index < kInverters) ? sets_[size_t(index)] : nullptr;
}

int TOhjaus::IndexOf(const TcInverter *inverter) const
{
    for (int i = 0; i < kInverters; ++i)
        if (inverters_[size_t(i)] == inverter)
            return i;
    return -1;
}

// Conveyors 2–4 map to indices 5–7. Any other number, 1 included, maps to index 1.
static int ConveyorIndex(int n)
{
    switch (n) {
    case 2: return 5;
    case 3: return 6;
    case 4: return 7;
    default: return 1;
    }
}

TcInverter *TOhjaus::ConveyorInverter(int n) const { return Inverter(ConveyorIndex(n)); }
TYasParams *TOhjaus::ConveyorParams(int n) const { return InverterParams(ConveyorIndex(n)); }

QString TOhjaus::InverterName(int index)
{
    return (index >= 0 && index < kInverters) ? QLatin1String(kDefs[index].name) : QString();
}

TModbus *TOhjaus::Line(int line) const
{
    return (line >= 0 && line < LineCount()) ? lines_[size_t(line)].get() : nullptr;
}

TWatchDog *TOhjaus::WatchDog(int line) const
{
    return (line >= 0 && line < int(watchdogs_.size())) ? watchdogs_[size_t(line)].get() : nullptr;
}

TFormCom485 *TOhjaus::PortWindow(int line) const
{
    return (line >= 0 && line < int(portWindows_.size())) ? portWindows_[size_t(line)] : nullptr;
}

void TOhjaus::ApplyArguments(const QStringList &arguments)
{
    portsFromArguments_ = false;
    bool real = false;
    int line = 0;
    for (const QString &a : arguments) {
        if (a.trimmed().compare(QLatin1String("n"), Qt::CaseInsensitive) == 0) {
            real = true;
            continue;
        }
        // Other arguments (options of the toolkit, of a test runner) are no port numbers.
        bool number = false;
        const int port = a.toInt(&number);
        if (!number)
            continue;
        if (line < LineCount()) {
            portWindows_[size_t(line)]->SetPortNumber(port);
            portsFromArguments_ = true;
        }
        ++line;
    }
    if (real)
        SetDriveCommSimulated(false);
    // Lines are opened when the start asks for real drives; a start without arguments keeps
    // to simulated drives and does not touch the serial devices.
    if (!real && !portsFromArguments_)
        return;
    for (int i = 0; i < LineCount(); ++i) {
        TModbus *m = lines_[size_t(i)].get();
        portWindows_[size_t(i)]->Apply();
        if (m->Port() > 0 && m->Open() && i == 0)
            SetDriveCommSimulated(false);
    }
    // Colors are refreshed so the fields show the comm state just chosen.
    for (TcInverter *inv : inverters_)
        inv->UpdateColor();
}

bool TOhjaus::InverterOk(TcInverter *inverter, double f)
{
    if (!inverter)
        return false;
    const TYasParams *set = static_cast<TYasParams *>(inverter->Params());
    // An inverter passes when it is enabled and either active or marked simulated.
    if (inverter->GetEnabled() && (inverter->IsActive() || (set && set->MarkedSimulated())))
        return true;
    // A refused nonzero command to an inverter with a slave brings up this window through
    // HideInverters. The field is set to 0 either way.
    if (inverter->HasSlave() && f != 0)
        PostMessage(Handle(), Msg::ShowMachineControl);
    inverter->SetFreq(0);
    return false;
}

bool TOhjaus::SetFrequency(TcInverter *inverter, double f)
{
    // While the watchdogs are paused for good only stops pass: a stop is never dropped.
    if (pauseFlag_.load() && f != 0)
        return false;
    if (!InverterOk(inverter, f))
        return false;
    inverter->SetFreq(f);
    auto *set = static_cast<TYasParams *>(inverter->Params());
    // Without a set, or with simulated comms, writing the field is the whole command.
    if (!set || DriveCommSimulated() || set->MarkedSimulated())
        return true;
    if (set->LastCommandOk())
        return true;
    // The command did not reach the inverter; a stop is sent again at once.
    if (f == 0)
        return set->Stop();
    return false;
}

void TOhjaus::EnableInverters(int index, bool on)
{
    // An index of -1 covers every inverter.
    Log(QStringLiteral("Inv enable %1 %2").arg(index).arg(on ? 1 : 0));
    for (int i = 0; i < kInverters; ++i) {
        if (index != -1 && index != i)
            continue;
        inverters_[size_t(i)]->SetInverterEnabled(on);
        // Enabling refreshes the flags of the inverter's window, if it has one.
        if (on)
            ResetInverterView(i);
    }
}

void TOhjaus::ResetInverterView(int index)
{
    if (TYasParams *set = InverterParams(index); set && set->InverterWindow())
        set->InverterWindow()->RefreshFlags();
}

void TOhjaus::PauseWatchdogs(int line)
{
    Log(QStringLiteral("Pause WatchDog %1 %2").arg(line).arg(pauseFlag_.load() ? 1 : 0));
    // Below -1 (for example -2), the flag is also set, which blocks nonzero frequencies and
    // checks. -1 pauses every watchdog without the flag, and 0 or more pauses only that line's.
    if (line < -1)
        pauseFlag_.store(true);
    for (int i = 0; i < int(watchdogs_.size()); ++i)
        if ((line < 0 || line == i) && watchdogs_[size_t(i)])
            watchdogs_[size_t(i)]->Pause();
}

void TOhjaus::ContinueWatchdogs(int line)
{
    Log(QStringLiteral("Continue WatchDog %1 %2").arg(line).arg(pauseFlag_.load() ? 1 : 0));
    // Any negative line clears the flag; the inverters are checked again only if the flag was set.
    if (line < 0) {
        const bool wasPaused = pauseFlag_.exchange(false);
        if (wasPaused) {
            // The re-check may ask the operator: it runs on the window's thread.
            if (OnGuiThread())
                CheckInverters();
            else
                QMetaObject::invokeMethod(this, "CheckInverters", Qt::QueuedConnection);
        }
    }
    for (int i = 0; i < int(watchdogs_.size()); ++i)
        if ((line < 0 || line == i) && watchdogs_[size_t(i)])
            watchdogs_[size_t(i)]->Continue();
}

void TOhjaus::StartWatchdogs(int line)
{
    for (int l = 0; l < LineCount(); ++l) {
        if (line != -1 && line != l)
            continue;
        // An existing watchdog only resumes.
        if (watchdogs_[size_t(l)]) {
            watchdogs_[size_t(l)]->Continue();
            continue;
        }
        std::vector<TWatchedInverter> list;
        for (int i = 0; i < kInverters; ++i) {
            if (lineOf_[size_t(i)] != l)
                continue;
            TYasParams *set = sets_[size_t(i)];
            TWatchedInverter w;
            w.tag = i;
            // Reads failed_, which ReportFault sets.
            w.failed = [this, i] { return failed_[size_t(i)].load(); };
            w.usable = [set] { return set->ModbusSlave().IsUsable(); };
            w.faultFree = [set] { return set->IsFaultFree(); };
            list.push_back(std::move(w));
        }
        // A line without inverters gets no watchdog.
        if (list.empty())
            continue;
        TqParam *priority = wdPriority_, *period = wdTime_;
        // Priority and period are read through callbacks on each call, so a change of the fields
        // takes effect without a restart.
        auto dog = std::make_unique<TWatchDog>(
            std::move(list), [priority] { return int(priority->GetValue()); },
            [period] { return period->GetValue(); }, Msg::InverterFault, Handle());
        // The line gets a pointer; this window owns the watchdog.
        lines_[size_t(l)]->SetWatchDog(dog.get());
        watchdogs_[size_t(l)] = std::move(dog);
    }
}

void TOhjaus::StartInverters()
{
    ConnectSimulator();
    // With real drives an inverter in use without its parameter files cannot be commanded:
    // say so (an inverter whose named files are missing was reported when it was loaded).
    for (int i = 0; i < kInverters; ++i) {
        TYasParams *set = sets_[size_t(i)];
        // Skips an inverter with no recorded problem, no inverter (kNoInverterSlave) or no label.
        if (fileProblems_[size_t(i)].isEmpty() || set->Slave() == kNoInverterSlave || !problems_[size_t(i)])
            continue;
        // Reported only once, while the label is still hidden, and only with real drives, a
        // positive slave and a set not marked simulated.
        if (!problems_[size_t(i)]->Visible() && !DriveCommSimulated() && set->Slave() > 0 && !set->MarkedSimulated())
            ReportFileProblem(i, fileProblems_[size_t(i)]);
    }
    CheckInverters();
}

void TOhjaus::CheckInverters()
{
    // While paused for good nothing is checked; ContinueWatchdogs runs the check once the flag
    // clears.
    if (pauseFlag_.load())
        return;
    // The error window does not pop up during the checks; auto-show is restored after the
    // watchdogs start.
    SetErrorAutoShow(false);
    for (int i = 0; i < kInverters; ++i)
        CheckInverter(i, false);
    if (!DriveCommSimulated())
        StartWatchdogs(-1);
    SetErrorAutoShow(true);
}

void TOhjaus::SaveSlave(int index)
{
    // The current slave is written even when it is negative, so an inverter taken out of use stays
    // out after a restart.
    IniReadOrder().WriteString(QString(), SetSection(index), QStringLiteral("Slave"),
                               QString::number(sets_[size_t(index)]->Slave()));
}

bool TOhjaus::CheckInverter(int index, bool save)
{
    TcInverter *inv = Inverter(index);
    TYasParams *set = InverterParams(index);
    // A missing or inactive inverter counts as fine.
    if (!inv || !set || !inv->IsActive())
        return true;
    // Simulated drives are not asked: there is no line to ask them on.
    if (DriveCommSimulated() && !set->MarkedSimulated())
        return true;
    // Without its type file the status register is unknown; the missing file was reported. (A
    // simulated set without it would only be "not responding" for want of a register.)
    if (!set->CommandParam(QStringLiteral("run")))
        return true;
    // Asks again for as long as the operator picks OK. On Cancel, slave 3 becomes -3, which stays
    // -3 if already negative. The fault is then reported and the slave saved.
    for (;;) {
        bool answered = false;
        set->ReadParam(set->Names().invStatus, &answered);
        if (answered) {
            if (save)
                SaveSlave(index);
            return true;
        }
        const QString text = tr("Inverter") + QLatin1Char(' ') + QString::number(set->Slave()) +
                              QStringLiteral(" (") + tr(kDefs[index].name) + QStringLiteral(") ") +
                              tr("not responding!") + QLatin1Char('\n') + tr("Check Main power!") + QLatin1Char('\n') +
                              tr("Check Inverter fuse and power!") + QLatin1Char('\n') +
                              tr("Check line cable to inverter!") + QLatin1Char('\n') + tr("Try again?");
        if (MessageDlg(text, TPromptIcon::Warning, {mrOk, mrCancel}) == mrOk)
            continue;
        set->SetSlave(-std::abs(set->Slave()));
        ReportFault(index, true);
        SaveSlave(index);
        return false;
    }
}

void TOhjaus::ReportFault(int index, bool fault)
{
    TcInverter *inv = Inverter(index);
    TYasParams *set = InverterParams(index);
    if (!inv || !set)
        return;
    // The watchdog's failed callback reads this.
    failed_[size_t(index)].store(fault);
    if (fault) {
        hadFault_[size_t(index)] = true;
        if (TCommError *t = ModbusErrorType(); t && t->Active())
            AddError(t, QStringLiteral("Inverter fault: %1 slave %2 %3")
                            .arg(InverterName(index))
                            .arg(std::abs(set->Slave()))
                            .arg(set->StatusText()));
        // The message goes to mainWindow_, or else to FormQ7100. It carries the slave's absolute
        // value and the index counted from 1.
        THandle target = mainWindow_;
        if (!target)
            if (auto *main = FindWindowAs<TForm>(QStringLiteral("FormQ7100")))
                target = main->Handle();
        if (target)
            PostMessage(target, Msg::InverterError, std::abs(set->Slave()), index + 1);
        // Brings this window up, showing only the groups that failed or had a fault.
        HideInverters();
    }
    inv->SetFailed(fault);
    inv->SetHint(set->StatusText());
}

void TOhjaus::InverterFieldClick(int index)
{
    TcInverter *inv = Inverter(index);
    TYasParams *set = InverterParams(index);
    // Not installed: the click does nothing.
    if (!inv || !set || set->Slave() == kNoInverterSlave)
        return;
    EnableInverters(index, true);
    if (set->Slave() < 0) {
        // Taken out of use by an unanswered check: back in use, and asked afresh.
        failed_[size_t(index)].store(false);
        inv->SetFailed(false);
        set->SetSlave(-set->Slave());
        CheckInverter(index, true);
        inv->UpdateColor();
    }
    // Once the slave is usable, the fault state is read again from the set and the line's SetNext
    // gets this index.
    if (set->ModbusSlave().IsUsable()) {
        ReportFault(index, !set->IsFaultFree());
        set->Modbus()->SetNext(index);
    }
}

void TOhjaus::ShowAllInverters()
{
    // Clears past faults, so a later HideInverters hides the inverters that have recovered.
    hadFault_.fill(false);
    for (TGroupBox *g : groups_)
        g->SetVisible(true);
}

void TOhjaus::HideInverters()
{
    for (int i = 0; i < kInverters; ++i)
        groups_[size_t(i)]->SetVisible(failed_[size_t(i)].load() || hadFault_[size_t(i)]);
    pages_->SetActivePage(controlPage_);
    Show();
    raise();
}

void TOhjaus::ShowInverterParams(int index)
{
    // Calls the TParams version of ShowWindow explicitly.
    if (TYasParams *set = InverterParams(index))
        set->TParams::ShowWindow();
}

void TOhjaus::ShowInverterControl(int index)
{
    if (TYasParams *set = InverterParams(index)) {
        set->ShowInverterWindow();
        inverters_[size_t(index)]->UpdateColor();
    }
}

void TOhjaus::ShowPortWindows()
{
    for (TFormCom485 *w : portWindows_)
        w->Show();
}

// Makes TOhjaus known to the class registry.
void RegisterMachineClasses(TClassRegistry &registry) { registry.Register<TOhjaus>(); }
