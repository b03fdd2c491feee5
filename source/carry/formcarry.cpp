/*
 * Builds the carry parameter window: a field for each kFields entry in two columns of nine, three
 * boxes and three buttons, all loaded from the "FormCarry" ini section. The window owns a
 * TCarryDrive. Each field change is saved and copied into its settings. Each box click is saved
 * and passed on, and ShowBoxes then writes the core's box states back to the boxes, ignoring
 * clicks while it does. MachineHooks ties the core to the machine control window, the line
 * positioning window, the logic programs and the error log. SetHooks builds a new core with other
 * hooks, keeping the settings and box states.
 */
#include "formcarry.h"

#include <QPointer>
#include <QThread>
#include <iterator>

#include "drives/yasparams.h"
#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "fields/counter.h"
#include "io/encoder.h"
#include "io/inverter.h"
#include "logic/formprog.h"
#include "machine/ohjaus.h"
#include "params/param.h"
#include "positioning/parkyas.h"
#include "settings/checkboxini.h"
#include "shell/programevents.h"
#include "shell/windowregistry.h"
#include "toolkit/button.h"
#include "toolkit/classregistry.h"
#include "toolkit/panel.h"

namespace {

const QString kSection = QStringLiteral("FormCarry");
// The carry's index among the machine control window's inverters, used by both buttons.
constexpr int kCarryInverter = 3; // "Carry" of the machine control window
constexpr int kTouch = 44;        // touch-friendly height of fields, boxes and buttons
constexpr int kFieldWidth = 300;
// Field i goes to column i/9 and row i%9, so the 18 fields fill two columns; the window is 9·48 +
// 20 = 452 pixels high.
constexpr int kRows = 9;

// name is the object name, the ini key and the key Settings() looks the field up by. value is the
// default shown before the ini entry is loaded.
struct TFieldDef
{
    const char *name;
    const char *caption;
    const char *hint;
    double value;
    double min, max;
    int decimals;
};

const TFieldDef kFields[] = {
    {"ParamProsLineSpeed", "% from line speed", "How many % to use from line speed before collision", 90.0, 0, 100000, 1},
    {"ParamCutCarry", "From cutter to carry", "Distance from cutter to carry waiting position", 1000.0, 0, 100000, 1},
    {"ParamMeetingPos", "Meeting pos", "How far from home is the meeting with sheet (- = no meet)", 200.0, -1000, 3000, 1},
    {"ParamM", "M", "Ratio M: v = M Hz  (v = mm/s)", 60.0, -100000, 100000, 2},
    {"ParamAccel", "Accel Hz/s2", "Acceleration time from inverter", 100.0, -100000, 100000, 2},
    {"ParamMaxHz", "Max Hz", "Max inverter frequency", 100.0, -100000, 100000, 1},
    {"ParamMinUseCarry", "Min.len to use carry", "Min. length to use carry", 1300.0, 0, 100000, 1},
    {"ParamProsLineBack", "% from line back", "How many % to use from line speed when driving carry backwards", 110.0, 0, 100000, 1},
    {"ParamSlowTime", "Slow time", "Time to slow carry", 0, -100000, 100000, 3},
    {"ParamFastBackHz", "Fast back Hz", "Hz when returning carry and no sheet is out", 50.0, -100000, 100000, 1},
    {"ParamSlowBackHz", "Slow back Hz", "Hz when returning carry while sheet is out", 10.0, -100000, 100000, 1},
    {"ParamSlowLimit", "Slow limit Hz", "Min difference in line speed to slow carry", 30.0, 0, 500, 1},
    {"ParamSlowingHz", "Slowing hz", "Hz to use slowing the carry (0=count)", 4.0, -100, 100, 1},
    {"ParamAllwaysStartTime", "Allways start time", "Time allways use when starting carry", 0, -20, 20, 2},
    {"ParamReagTime", "Start reag.time", "Reagtion time in carry start", 0, -100, 100, 3},
    {"ParamMaxLineHz", "Max. line hz", "Max line hz to use before far enough (<=0 don't use)", 20.0, -100, 200, 1},
    {"ParamMaxHzUntil", "Max hz until", "Use max line hz until this far", 500.0, -100, 5000, 1},
    {"ParamWhenCarryRet", "When ret carry", "0=no ret, 1=cut down, 2=cut up", 2, -100000, 100000, 0},
};

// Registered once on first use through a function-local static, under the code "ca". The three
// flags are countsToLimit true, show false and log false.
TCommError *CarryErrorType()
{
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("ca"), QStringLiteral("Carry"), true, false, false);
        return t;
    }();
    return type;
}

bool OnGuiThread(const QObject *o) { return QThread::currentThread() == o->thread(); }

} // namespace

TFormCarry::TFormCarry(QObject *owner) : TForm(owner)
{
    SetCaption(QStringLiteral("Carry parameters"));
    SetBounds(80, 60, 2 * kFieldWidth + 260, kRows * (kTouch + 4) + 20);
    params_ = new TPanel(this);
    params_->SetName(QStringLiteral("PanelParams"));
    params_->SetParentControl(ClientWidget());
    params_->SetAlign(alClient);

    int i = 0;
    for (const TFieldDef &d : kFields) {
        auto *f = new TqParam(this);
        f->SetName(QLatin1String(d.name));
        f->SetParentControl(params_);
        f->SetCaption(tr(d.caption));
        f->SetHint(tr(d.hint));
        f->SetLabelWidth(170);
        // Example: i = 12 gives x = 8 + 300 = 308 and y = 6 + 3·48 = 150.
        f->SetBounds(8 + (i / kRows) * kFieldWidth, 6 + (i % kRows) * (kTouch + 4), kFieldWidth - 8, kTouch);
        f->SetDesim(d.decimals);
        f->ShowValue(d.value);
        f->SetMinValue(d.min);
        f->SetMaxValue(d.max);
        f->Ini()->SetIniSection(kSection);
        f->Ini()->SetSaveName(QLatin1String(d.name));
        f->Ini()->Load();
        fields_.insert(QLatin1String(d.name), f);
        ++i;
    }

    // The boxes and buttons share a third column right of the fields, stacked by the shared row
    // counter.
    const int x = 2 * kFieldWidth + 8;
    int row = 0;
    auto box = [&](const char *name, const QString &caption, const QString &hint) {
        auto *b = new TCheckBoxIni(this);
        b->SetName(QLatin1String(name));
        b->SetParentControl(params_);
        b->SetCaption(caption);
        b->SetHint(hint);
        b->SetBounds(x, 6 + row++ * (kTouch + 4), 240, kTouch);
        b->Ini()->SetIniSection(kSection);
        b->Ini()->SetSaveName(QLatin1String(name));
        b->Ini()->Load();
        return b;
    };
    useCarry_ = box("cbUseCarry", tr("Use carry"), tr("Check this if you want to use carry"));
    nowUse_ = box("cbNowUseCarry", tr("Use carry now (temp)"), tr("Check this off, if temp. don't want to use carry"));
    away_ = box("CBCarryIsAway", tr("Carry is away"), tr("Shows if carry is away or not"));
    auto button = [&](const char *name, const QString &caption, const QString &hint, auto slot) {
        auto *b = new TButton(this);
        b->SetName(QLatin1String(name));
        b->SetParentControl(params_);
        b->SetCaption(caption);
        b->SetHint(hint);
        b->SetBounds(x, 6 + row++ * (kTouch + 4), 240, kTouch);
        b->SetTabStop(true);
        connect(b, &TControl::OnClick, this, slot);
        return b;
    };
    // This leaves one empty row between the boxes and the buttons.
    ++row;
    button("ButtonInverter", tr("&Inverter"), QString(), [this] { InverterClick(); });
    button("ButtonUpdate", tr("&Update"), tr("Update from inverter"), [this] { UpdateClick(); });
    button("ButtonOK", tr("OK"), QString(), [this] { Close(); });

    // The error type is registered before the core can log anything.
    CarryErrorType();
    core_ = std::make_unique<TCarryDrive>(MachineHooks());
    core_->SetSettings(Settings());
    // LoadBoxes drops "Use carry now" without "Use carry". ShowBoxes then unchecks and saves that
    // box if it was loaded checked.
    core_->LoadBoxes(useCarry_->Checked(), nowUse_->Checked(), away_->Checked());
    ShowBoxes(); // "Use carry now (temp)" holds only with "Use carry"

    // The handlers are connected only once core_ exists, since each one calls into it.
    for (TCounter *f : std::as_const(fields_))
        connect(f, &TCounter::AfterChange, this, [this, f] { FieldChanged(f); });
    for (TCheckBoxIni *b : {useCarry_, nowUse_, away_})
        connect(b, &TControl::OnClick, this, [this, b] { BoxClicked(b); });
}

TFormCarry::~TFormCarry() { DestroyComponents(); }

// A field missing from fields_ reads as 0. whenCarryRet is rounded, so 1.6 becomes 2.
TCarrySettings TFormCarry::Settings() const
{
    auto p = [this](const char *name) {
        const TCounter *f = fields_.value(QLatin1String(name));
        return f ? f->GetValue() : 0.0;
    };
    TCarrySettings s;
    s.prosLineSpeed = p("ParamProsLineSpeed");
    s.cutCarry = p("ParamCutCarry");
    s.meetingPos = p("ParamMeetingPos");
    s.m = p("ParamM");
    s.accel = p("ParamAccel");
    s.maxHz = p("ParamMaxHz");
    s.minUseCarry = p("ParamMinUseCarry");
    s.prosLineBack = p("ParamProsLineBack");
    s.slowTime = p("ParamSlowTime");
    s.fastBackHz = p("ParamFastBackHz");
    s.slowBackHz = p("ParamSlowBackHz");
    s.slowLimit = p("ParamSlowLimit");
    s.slowingHz = p("ParamSlowingHz");
    s.allwaysStartTime = p("ParamAllwaysStartTime");
    s.reagTime = p("ParamReagTime");
    s.maxLineHz = p("ParamMaxLineHz");
    s.maxHzUntil = p("ParamMaxHzUntil");
    s.whenCarryRet = qRound(p("ParamWhenCarryRet"));
    return s;
}

void TFormCarry::FieldChanged(TCounter *field)
{
    // The fields are not saved by themselves: every change goes to the settings now.
    field->Ini()->Save();
    core_->SetSettings(Settings());
}

void TFormCarry::BoxClicked(TCheckBoxIni *box)
{
    // This skips clicks raised while ShowBoxes sets the boxes, so they do not go back into the
    // core.
    if (mirroring_)
        return;
    box->Ini()->Save();
    if (box == useCarry_)
        core_->SetUseCarry(box->Checked());
    else if (box == nowUse_)
        core_->SetNowUseCarry(box->Checked());
    else
        core_->LoadBoxes(core_->UseCarry(), core_->NowUseCarry(), box->Checked());
    // The boxes then show what the core made of the click. For example, "Use carry now" checked
    // without "Use carry" is unchecked again.
    ShowBoxes();
}

void TFormCarry::ShowBoxes()
{
    // boxesChanged can come from positioning threads; the mirror is re-posted to the window's
    // thread.
    if (!OnGuiThread(this)) {
        QMetaObject::invokeMethod(this, [this] { ShowBoxes(); }, Qt::QueuedConnection);
        return;
    }
    mirroring_ = true;
    const std::pair<TCheckBoxIni *, bool> states[] = {
        {useCarry_, core_->UseCarry()}, {nowUse_, core_->NowUseCarry()}, {away_, core_->CarryIsAway()}};
    // Only boxes whose state differs are set and saved.
    for (const auto &[b, on] : states)
        if (b->Checked() != on) {
            b->SetChecked(on);
            b->Ini()->Save();
        }
    mirroring_ = false;
}

void TFormCarry::SetHooks(TCarryHooks hooks)
{
    // boxesChanged is always replaced, so the window keeps mirroring whatever hooks the caller
    // gives.
    hooks.boxesChanged = [this] { ShowBoxes(); };
    const TCarrySettings s = core_->Settings();
    const bool use = core_->UseCarry(), now = core_->NowUseCarry(), away = core_->CarryIsAway();
    core_ = std::make_unique<TCarryDrive>(std::move(hooks));
    core_->SetSettings(s);
    core_->LoadBoxes(use, now, away);
}

TCarryHooks TFormCarry::MachineHooks()
{
    // The machine control window and the line positioning window, looked up on this thread
    // and kept for the positioning threads.
    auto ohjaus = std::make_shared<QPointer<TOhjaus>>();
    // The QPointers are shared by the hooks and become null if a window goes away. Lookups happen
    // only on the window thread, so other threads use the cached pointer or get nothing, e.g. a
    // reading of 0.
    auto park = std::make_shared<QPointer<TParkYas>>();
    auto findOhjaus = [this, ohjaus]() -> TOhjaus * {
        if (!*ohjaus && OnGuiThread(this))
            *ohjaus = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus"));
        return ohjaus->data();
    };
    TCarryHooks h;
    h.reading = [findOhjaus] {
        TOhjaus *o = findOhjaus();
        return o && o->MainEncoder() ? o->MainEncoder()->GetValue() : 0.0;
    };
    h.lineRatio = [this, park] {
        if (!*park && OnGuiThread(this))
            *park = FindWindowAs<TParkYas>(QStringLiteral("ParkYas"));
        // The positioning parameter qParamM is the line ratio; it is 0 without the positioning
        // window.
        return *park ? (*park)->P("qParamM") : 0.0;
    };
    h.raiseRun = [this, park](double hz) {
        if (!*park && OnGuiThread(this))
            *park = FindWindowAs<TParkYas>(QStringLiteral("ParkYas"));
        // Any RaiseRun result of 0 or more counts as taken by a run.
        return *park && (*park)->RaiseRun(hz) >= 0;
    };
    h.setLineHz = [findOhjaus](double hz) {
        if (TOhjaus *o = findOhjaus())
            o->SetFrequency(o->Inverter(0), hz);
    };
    h.command = [this](const QString &name, const TCarryParams &params) {
        // name and params are captured by value, so a queued run still has them after the caller
        // returns.
        auto run = [name, params] {
            if (auto *prog = FindWindowAs<TFormProg>(QStringLiteral("FormProg")))
                for (const auto &[param, value] : params)
                    prog->SetProgramParam(param, value);
            StartProgramEvent(name);
        };
        // Logic programs are started on this thread.
        if (OnGuiThread(this))
            run();
        else
            QMetaObject::invokeMethod(this, run, Qt::QueuedConnection);
    };
    // All carry log lines go under the "ca" error type.
    h.log = [](const QString &line) { AddError(CarryErrorType(), line); };
    h.boxesChanged = [this] { ShowBoxes(); };
    return h;
}

void TFormCarry::InverterClick()
{
    if (TOhjaus *o = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus")))
        o->ShowInverterParams(kCarryInverter);
}

void TFormCarry::UpdateClick()
{
    TOhjaus *o = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus"));
    TYasParams *p = o ? o->InverterParams(kCarryInverter) : nullptr;
    // Without the machine control window or the carry inverter's parameters, the fields stay as
    // they are.
    if (!p)
        return;
    fields_.value(QStringLiteral("ParamMaxHz"))->SetValue(p->MaxHz());
    fields_.value(QStringLiteral("ParamAccel"))->SetValue(p->AccelRate());
}

// Makes TFormCarry known to the class registry.
void RegisterCarryClasses(TClassRegistry &registry) { registry.Register<TFormCarry>(); }
