/*
 * Builds the line parameters window: ten tab pages of numeric fields, check boxes and buttons laid
 * out in columns of eleven rows. Each field and box loads from one INI section under its own
 * component name. Every field change or box click runs Apply, which copies the values into the
 * line model of the "FSimu" window and places the punch and the measuring wheels there. While the
 * window is shown, hair lines mark the active page's dimension on the picture. Choosing a wheel
 * rebinds counter channels 1 to 4 between saving and restoring channel positions. Calibration and
 * cut-punch correction change their fields and the channel counters together.
 */
#include "simulator/formsimuparams.h"

#include <cmath>

#include "errors/errorlog.h"
#include "io/counters.h"
#include "io/iodriver.h"
#include "params/param.h"
#include "settings/checkboxini.h"
#include "settings/editpanel.h"
#include "settings/inireadorder.h"
#include "settings/inisave.h"
#include "shell/windowregistry.h"
#include "sim/scale.h"
#include "simulator/linemodel.h"
#include "toolkit/button.h"
#include "toolkit/classregistry.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"

namespace {
// Rows a finger can pick one by one.
constexpr int kRowHeight = 44;
// Every field, every box and the edit panel of this window load from this INI section, each under
// its own component name as save name.
const QString kSection = QStringLiteral("FormSimuParams");
} // namespace

// Pages are built in tab order. rows_ counts the rows already used on each page, so a later call
// can still add to an earlier page and continue below what is already there.
TFormSimuParams::TFormSimuParams(QObject *owner) : TForm(owner)
{
    SetCaption(tr("Simu Parameters"));
    // Wide enough for three columns of fields (the "Run" page has more than two).
    SetBounds(20, 100, 980, 600);
    pages_ = new TPageControl(this);
    pages_->SetName(QStringLiteral("PageControl1"));
    pages_->SetParentControl(ClientWidget());
    pages_->SetAlign(alClient);

    TTabSheet *haspel = AddPage("TabHaspel", QStringLiteral("Haspel"));
    // After the hint come the default shown before the stored value is loaded, the minimum, the
    // maximum and the number of decimals (0 here, so whole numbers).
    AddParam(haspel, "ParamRearHaspel", tr("Rear-Haspel"), tr("Distance from the rear cutter to the coil"), 1500, 0,
             100000, 0);
    // Loads a sheet whose front stands at minus the first wheel's picture position: with "Encoder
    // pos" 2200 the sheet is loaded at -2200. Nothing happens while no model is found.
    connect(AddButton(haspel, tr("Load Simulator Sheet")), &TControl::OnClick, this, [this](QObject *) {
        if (TLineModel *m = Model())
            m->LoadSheet(-m->SheetEncoder->GetX());
    });

    TTabSheet *line = AddPage("TabLine", QStringLiteral("Line"));
    AddParam(line, "ParamLineLength", tr("Line Length"), QString(), 8400, 0, 100000, 0);
    AddParam(line, "ParamCutWaste", tr("Waste in cut"), tr("How much sheet is lost in every cut"), 100, 0, 10000, 1);
    AddParam(line, "ParamStopDistance", tr("Stop Distance"), tr("Distance to drive in loading before stopping the line."),
             20, 0, 10000, 1);
    connect(AddButton(line, tr("Edit Lower Rolls")), &TControl::OnClick, this,
            [this](QObject *) { if (TLineModel *m = Model()) m->sLineLower->Edit(); });
    connect(AddButton(line, tr("Edit Upper Rolls")), &TControl::OnClick, this,
            [this](QObject *) { if (TLineModel *m = Model()) m->sLineUpper->Edit(); });

    TTabSheet *press = AddPage("TabPress", QStringLiteral("Press"));
    AddBox(press, "CBHidePressMask", tr("Hide press mask"), QString(), false);

    TTabSheet *punch = AddPage("TabPunch", QStringLiteral("Punch"));
    AddBox(punch, "CBUsePunch", tr("Use punch"), QString(), false);
    AddParam(punch, "ParamPunchDistance", tr("Punch distance"), QString(), 7400, -100000, 100000, 1);
    AddParam(punch, "ParamCutPunchDiff", tr("Cut-punch diff."), QString(), 0, -1000, 1000, 2);
    AddParam(punch, "ParamCutPunchDMax", tr("Cut-punch dmax"), tr("Max abs. value for Cut-Punch diff"), 50, 0, 1000, 1);
    AddParam(punch, "ParamPunchWidth", tr("Punch width"), QString(), 0, 0, 10000, 1);
    AddParam(punch, "ParamPunchFrontCor", tr("Punch front.cor."), QString(), 0, -10000, 10000, 1);
    AddBox(punch, "CBDoPunchComparedToPress", tr("Do punch compared to press"), QString(), false);
    AddBox(punch, "CBAutoAdjust", tr("Auto adjust"), QString(), false);
    // -1 is both the default and the minimum of the four tolerances and means unset:
    // PunchTolerancePlus and PunchToleranceMinus then return the caller's default.
    AddParam(punch, "ParamPunchTolP", tr("Punch tolerance +"), QString(), -1, -1, 1000, 1);
    AddParam(punch, "ParamPunchTolM", tr("Punch tolerance -"), QString(), -1, -1, 1000, 1);
    AddParam(punch, "ParamPunch2TolP", tr("Punch 2 tolerance +"), QString(), -1, -1, 1000, 1);
    AddParam(punch, "ParamPunch2TolM", tr("Punch 2 tolerance -"), QString(), -1, -1, 1000, 1);

    // The Conveyer page holds only its button; its dimension in ShowDimension comes from the
    // conveyor object itself, not from a field.
    TTabSheet *conv = AddPage("TabConveyer", QStringLiteral("Conveyer"));
    connect(AddButton(conv, tr("Edit Conveyer Rolls")), &TControl::OnClick, this,
            [this](QObject *) { if (TLineModel *m = Model()) m->sLineConveyer->Edit(); });

    TTabSheet *enc = AddPage("TabEncoder", QStringLiteral("Encoder"));
    AddParam(enc, "ParamEncoderPos", tr("Encoder pos"), QString(), 2200, -100000, 100000, 1);
    AddParam(enc, "ParamEncoder2Pos", tr("Encoder 2 pos"), QString(), 0, -100000, 100000, 1);
    AddBox(enc, "CBEncoder2InUse", tr("Encoder 2 in use"), QString(), false);
    AddBox(enc, "cbAuto2ndEncoder", tr("Automatic 2nd encoder use"), QString(), false);
    // The last-cut lengths of the two wheels, filled in by Calibrate2ndEncoder from channels 5 and
    // 6.
    AddParam(enc, "ParamEncoder1LastCut", tr("Encoder 1 last cut"), QString(), 0, -1e9, 1e9, 1);
    AddParam(enc, "ParamEncoder2LastCut", tr("Encoder 2 last cut"), QString(), 0, -1e9, 1e9, 1);
    // Default 1, kept with eight decimals, the same precision the calibration prompt shows for the
    // old and new factor.
    AddParam(enc, "ParamEncoder2Factor", tr("Encoder 2 factor"), QString(), 1, -1e9, 1e9, 8);
    connect(AddButton(enc, tr("Calibrate 2nd encoder")), &TControl::OnClick, this,
            [this](QObject *) { Calibrate2ndEncoder(); });
    // Besides the Apply that every box runs on click, this box also rebinds the counter channels;
    // SetWheel2InUse clears it again when "Encoder 2 pos" is 0.
    connect(Box(QStringLiteral("CBEncoder2InUse")), &TControl::OnClick, this,
            [this](QObject *) { SetWheel2InUse(Box(QStringLiteral("CBEncoder2InUse"))->Checked()); });

    TTabSheet *cutter = AddPage("TabCutter", QStringLiteral("Cutter"));
    AddParam(cutter, "ParamFirstCut", tr("First cut"), QString(), 500, 0, 100000, 1);
    AddParam(cutter, "ParamSheetThickness", tr("Sheet thickness"), QString(), 30, 0.1, 1000, 1);
    // Zooms only when the roll sheet has a scale to zoom.
    connect(AddButton(cutter, tr("Zoom simu")), &TControl::OnClick, this, [this](QObject *) {
        if (TLineModel *m = Model())
            if (m->SheetRoll->Scale())
                m->SheetRoll->Scale()->Zoom();
    });
    // What the main window's cycle reads of dropping, pushing and the cut.
    TTabSheet *drop = AddPage("TabDrop", QStringLiteral("Drop"));
    AddParam(drop, "ParamDropWhenLongerThan", tr("Drop when longer than"), tr("Drop a cut sheet longer than this"),
             -10000, -100000, 100000, 1);
    AddParam(drop, "ParamDropWhenLessThan", tr("Drop when less than"),
             tr("Drop at once when Drop is checked and the strip is out less than this"), 200, -100000, 100000, 1);
    AddBox(drop, "CBDropWhenChecked", tr("Drop when checked"), tr("Drop at once when Drop is checked"), true);
    AddBox(drop, "CBDropSecunda", tr("Drop secunda"), tr("Drop a sheet cut from a wrong place"), false);
    AddBox(drop, "CBNoDropFromManualCut", tr("No drop from manual cut"), tr("Do not drop a sheet cut by hand"), false);
    AddParam(drop, "ParamPushAfterNSheets", tr("Push after n sheets"), tr("Push the stack after this many sheets"), 200,
             0, 100000, 0);
    // These boxes go on the Cutter page even though the Drop page was made before them; they take
    // Cutter rows 3 to 5, below the Zoom button.
    AddBox(cutter, "CBRestorePosWhenCutDone", tr("Restore pos when cut done"),
           tr("Put the reading back where the cut started"), false);
    AddBox(cutter, "CBAddInCutPosAutomatically", tr("Add automatically"),
           tr("Add without question sheet that is inside alert tolerance"), false);
    AddBox(cutter, "cbAllowSimuChange", tr("Allow simu change"), tr("Allow change the simu picture after cut from sensor"),
           false);
    {
        // The material text of the sheet records: each "%s" stands for the material code; the
        // rest is the operator's own text, never a format read as such.
        const int row = rows_[cutter]++;
        auto *e = new TEditPanel(this);
        e->SetName(QStringLiteral("EditPanelExtraTextForMaterialString"));
        e->SetParentControl(cutter);
        e->SetCaption(tr("Format material string"));
        e->SetHint(tr("Extra text put after material string in Rsheet.txt"));
        e->SetLabelWidth(170);
        e->SetBounds(8 + (row / 11) * 320, 8 + (row % 11) * kRowHeight, 310, 40);
        e->SetText(QStringLiteral("%s"));
        e->Ini()->SetIniSection(kSection);
        e->Ini()->SetSaveName(QStringLiteral("EditPanelExtraTextForMaterialString"));
        e->Ini()->SetAutoSave(true);
        e->Ini()->Load();
    }

    TTabSheet *run = AddPage("TabRun", QStringLiteral("Run"));
    AddParam(run, "ParamUseRunInSpeed", tr("Use RunIn speed"), tr("Use RunIn speed when sheet is out less than"), -100,
             -100000, 100000, 1);
    AddParam(run, "ParamAutoSavePeriod", tr("AutoSave period"), tr("AutoSave period in seconds"), 2, 0, 100000, 1);
    AddParam(run, "ParamAlertPlus", tr("Alert tolerance +"), tr("How much sheet is allowed to be too long before allert"),
             5, 0, 10000, 1);
    AddParam(run, "ParamAlertMinus", tr("Alert tolerance -"),
             tr("How much sheet is allowed to be too short before allert"), 5, 0, 10000, 1);
    // The maximum equals the default, 10000000, so this field can only be lowered from its
    // default.
    AddParam(run, "ParamNextMustCutPosition", tr("Next must cut pos"), tr("Next cut position that must be cut"),
             10000000, -1e9, 10000000, 1);
    AddParam(run, "ParamNearHole", tr("Near hole"), tr("How close to hole to drive with run"), 20, 0, 10000, 1);
    AddParam(run, "ParamNearHoleTolerance", tr("Hole tolerance"), tr("Tolerance to park near hole"), 3, 0, 10000, 1);
    AddParam(run, "ParamOverHole", tr("Over hole"), tr("How much priority for punch in mm"), 20, 0, 10000, 1);
    AddParam(run, "ParamHoleParkingOverPass", tr("Hole over pass"),
             tr("How much allowed to go over cut mark if hole parking i use."), 20, 0, 10000, 1);
    AddParam(run, "ParamWhenToUseHoleSpeed", tr("When to use"), tr("How far from cut pos to use hole speed"), 250, 0,
             100000, 1);
    AddParam(run, "ParamByHoleSpeed", tr("By hole speed"), tr("Fast speed to by hole parking, Hz"), 20, 0, 400, 1);
    AddBox(run, "cbFollowMode", tr("Follow mode"), tr("Follow holes and warn if cut pos far from holes"), false);
    AddBox(run, "CBUseRunOut", tr("Use Run Out"), tr("Use RunOut-mode to drive sheet's out from the line"), false);
    AddBox(run, "CBUseRunOutAfterRearCut", tr("Use Run Out After RearCut"),
           tr("Change to RunOut-mode allways when RearCut is done"), false);
    AddBox(run, "cbAutoDriveOut", tr("Auto drive-out"), tr("Do drive-out automatically after rearcut"), false);
    AddBox(run, "CBAutoEmptyStack", tr("Auto clear simulator stack"),
           tr("Clear autmatically simulator stack when order ready"), true);
    AddBox(run, "CBAskBeforeLoading", tr("Ask before loading"), tr("Ask before starting loading-mode"), true);
    AddBox(run, "cbAutoEditOrders", tr("Automatic Edit orders when possible"),
           tr("Go to Edit orders every time it is needed and possible to go"), false);
    AddBox(run, "cbAutoCalibrate2ndEncoder", tr("Automatic 2nd encoder calibration"),
           tr("Calibrate 2nd encoder when 1st encoder is calibrated"), false);
    AddBox(run, "cbDoFrontCorrectionAfterRealLength", tr("Front correction after real length"),
           tr("Do we front correction after giving real length"), true);
    AddBox(run, "CBUseScannerDialog", tr("Use scanner dialog for coils"), QString(), true);
    AddBox(run, "CBShowWrongRolls", tr("Show coils not in the order"), QString(), true);
    AddBox(run, "CBInformDeleteBefore", tr("Inform delete before"), QString(), false);
    AddBox(run, "CBConformServiceMode", tr("Conform service mode"), tr("Ask before starting the service mode"), true);
    AddBox(run, "CBCanUseInverterLogicInRunIn", tr("Can use inverter logic in RunIn"),
           tr("The positioning may use the inverter's own logic in run-in"), false);

    // Which parameters are kept per material and follow the material in the machine.
    TTabSheet *material = AddPage("TabMaterial", QStringLiteral("Material"));
    AddBox(material, "CBSaveShrinkByMaterial", tr("Save shrink by material"),
           tr("Keep the press shrinks per material"), false);
    AddBox(material, "CBSaveMultByMaterial", tr("Save mult by material"),
           tr("Keep the multipliers of counters 1 to 3 per material"), false);
    AddBox(material, "CBSaveMByMaterial", tr("Save M by material"),
           tr("Keep the line positioning's ratio M per material"), false);

    auto *bottom = new TPanel(this);
    bottom->SetName(QStringLiteral("PanelButtons"));
    bottom->SetParentControl(ClientWidget());
    bottom->SetAlign(alBottom);
    bottom->SetHeight(44);
    int left = 8;
    // Both buttons run the same handler. Each field was already applied when it changed, so
    // closing only brings back the "FSimu" window, when there is one, and closes this window.
    for (const QString &caption : {tr("OK"), tr("Cancel")}) {
        auto *b = new TButton(this);
        b->SetParentControl(bottom);
        b->SetCaption(caption);
        b->SetBounds(left, 2, 100, 40);
        left += 108;
        connect(b, &TControl::OnClick, this, [this](QObject *) {
            if (auto *simu = qobject_cast<TForm *>(FindWindow(QStringLiteral("FSimu"))))
                simu->Show();
            Close();
        });
    }

    // The hair lines follow the page: changing page or showing the window redraws the dimension,
    // and hiding the window takes it off the picture.
    connect(pages_, &TPageControl::OnChange, this, [this](QObject *) { ShowDimension(); });
    connect(this, &TForm::OnShow, this, [this](QObject *) { ShowDimension(); });
    connect(this, &TForm::OnHide, this, [this](QObject *) { HideDimension(); });

    // The wheels: channel 5 on "Counter 1", channel 6 on "Counter 3", positions kept.
    SaveChannelPositions();
    BindChannel(5, 1);
    BindChannel(6, 3);
    RestoreChannelPositions();
    // Pushes the loaded fields into the model. It returns at once while Model() finds neither a
    // set model nor an "FSimu" window holding one.
    Apply();
}

TFormSimuParams::~TFormSimuParams() { DestroyComponents(); }

TTabSheet *TFormSimuParams::AddPage(const char *name, const QString &caption)
{
    // Entering the page in rows_ with 0 starts its row count and also lists it for ShowPage, which
    // finds pages only through rows_.
    auto *page = new TTabSheet(this);
    page->SetName(QLatin1String(name));
    page->SetParentControl(pages_);
    page->SetCaption(caption);
    rows_[page] = 0;
    return page;
}

TqParam *TFormSimuParams::AddParam(TTabSheet *page, const char *name, const QString &caption, const QString &hint,
                                   double value, double min, double max, int decimals)
{
    // Row n goes to column n / 11 and line n % 11. For example, row 12 lands at x = 8 + 320 = 328
    // and y = 8 + 44 = 52. Fields are 36 high inside 44-high rows.
    const int row = rows_[page]++;
    auto *f = new TqParam(this);
    f->SetName(QLatin1String(name));
    f->SetParentControl(page);
    f->SetCaption(caption);
    f->SetHint(hint);
    f->SetLabelWidth(170);
    f->SetBounds(8 + (row / 11) * 320, 8 + (row % 11) * kRowHeight, 310, 36);
    f->SetMinValue(min);
    f->SetMaxValue(max);
    f->SetDesim(decimals);
    f->ShowValue(value);
    f->Ini()->SetIniSection(kSection);
    f->Ini()->SetSaveName(QLatin1String(name));
    f->Ini()->Load();
    // Kept by name for Param and Value; a second field with the same name would replace the first
    // in this lookup.
    params_.insert(QLatin1String(name), f);
    // Every committed change reapplies all fields to the model, not only this one.
    connect(f, &TCounter::AfterChange, this, [this](QObject *, double &) { Apply(); });
    return f;
}

TCheckBoxIni *TFormSimuParams::AddBox(TTabSheet *page, const char *name, const QString &caption, const QString &hint,
                                      bool on)
{
    const int row = rows_[page]++;
    auto *b = new TCheckBoxIni(this);
    b->SetName(QLatin1String(name));
    b->SetParentControl(page);
    b->SetCaption(caption);
    b->SetHint(hint);
    // Boxes use the same grid as fields but are 40 high.
    b->SetBounds(8 + (row / 11) * 320, 8 + (row % 11) * kRowHeight, 310, 40);
    b->SetChecked(on);
    b->Ini()->SetIniSection(kSection);
    b->Ini()->SetSaveName(QLatin1String(name));
    b->Ini()->Load();
    boxes_.insert(QLatin1String(name), b);
    // A click runs Apply, so the box's new state reaches the model at once.
    connect(b, &TControl::OnClick, this, [this](QObject *) { Apply(); });
    return b;
}

TButton *TFormSimuParams::AddButton(TTabSheet *page, const QString &caption)
{
    const int row = rows_[page]++;
    auto *b = new TButton(this);
    b->SetParentControl(page);
    b->SetCaption(caption);
    // Buttons are narrower (220) and are not named, stored or looked up; callers connect their
    // OnClick themselves.
    b->SetBounds(8 + (row / 11) * 320, 8 + (row % 11) * kRowHeight, 220, 40);
    return b;
}

double TFormSimuParams::Value(const QString &name) const
{
    const TqParam *p = Param(name);
    // An unknown name reads as 0, and callers such as Apply and ShowDimension use that 0 like a
    // real value.
    return p ? p->GetValue() : 0.0;
}

TLineModel *TFormSimuParams::Model() const
{
    // A model set through SetModel wins. Otherwise the model is looked up anew on each call as the
    // TLineModel child of the "FSimu" window, so the result is nullptr until that window exists.
    if (model_)
        return model_;
    QObject *simu = FindWindow(QStringLiteral("FSimu"));
    return simu ? simu->findChild<TLineModel *>() : nullptr;
}

void TFormSimuParams::Apply()
{
    TLineModel *m = Model();
    // Re-entry guard: a call that arrives while Apply is still running returns at once, so changes
    // made below cannot recurse into it.
    if (!m || applying_)
        return;
    applying_ = true;
    TLineParams &p = m->Params;
    p.WasteInCut = Value(QStringLiteral("ParamCutWaste"));
    p.PunchWidth = Value(QStringLiteral("ParamPunchWidth"));
    p.AlertTolMinus = Value(QStringLiteral("ParamAlertMinus"));
    p.FirstCut = Value(QStringLiteral("ParamFirstCut"));
    p.UsePunch = Box(QStringLiteral("CBUsePunch"))->Checked();
    p.PunchComparedToPress = Box(QStringLiteral("CBDoPunchComparedToPress"))->Checked();
    p.PunchFrontCor = Value(QStringLiteral("ParamPunchFrontCor"));
    p.RearHaspel = Value(QStringLiteral("ParamRearHaspel"));
    p.HidePressMask = Box(QStringLiteral("CBHidePressMask"))->Checked();
    m->SetSheetThickness(Value(QStringLiteral("ParamSheetThickness")));
    m->SetLineLength(Value(QStringLiteral("ParamLineLength")));
    m->CtPunch->SetVisible(p.UsePunch);
    // The punch stands at its distance plus the cut-punch difference, plus press 1's position when
    // it is measured from the press. With the box unchecked: 7400 + 20 + 0 = 7420.
    m->CtPunch->SetX(Value(QStringLiteral("ParamPunchDistance")) + Value(QStringLiteral("ParamCutPunchDiff"))
                     + (p.PunchComparedToPress ? m->Press()->PressX(1) : 0));
    m->SheetEncoder->SetX(Value(QStringLiteral("ParamEncoderPos")));
    const double x2 = Value(QStringLiteral("ParamEncoder2Pos"));
    m->SheetEncoder2->SetX(x2);
    // An "Encoder 2 pos" of 0 means the line has no second wheel: its shape is hidden, and below
    // "Encoder 2 in use" is cleared.
    m->SheetEncoder2->SetShapeVisible(x2 != 0);
    m->AttachWheels();
    if (x2 == 0 && Box(QStringLiteral("CBEncoder2InUse"))->Checked())
        Box(QStringLiteral("CBEncoder2InUse"))->SetChecked(false);
    // The wheel in use is drawn 0x800080. The other wheel gets 0xF0F0F0, the background colour the
    // simulator window gives its picture.
    const bool two = WheelInUse() == 2;
    m->SheetEncoder->SetBrushColor(two ? 0xF0F0F0 : 0x800080);
    m->SheetEncoder2->SetBrushColor(two ? 0x800080 : 0xF0F0F0);
    applying_ = false;
    // The dimension can depend on positions just applied (punch, wheels, rear cutter), so it is
    // redrawn while the window is shown.
    if (isVisible())
        ShowDimension();
}

void TFormSimuParams::ShowPage(const QString &caption)
{
    // Pages are found through rows_. When no caption matches, the active page stays as it was and
    // the window is still shown.
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it)
        if (it.key()->Caption() == caption)
            pages_->SetActivePage(it.key());
    Show();
    ShowDimension();
}

void TFormSimuParams::HideDimension()
{
    if (TLineModel *m = Model())
        for (THairLine *h : {m->HairMeasure, m->HairLeft, m->HairRight})
            h->SetShapeVisible(false);
}

void TFormSimuParams::ShowDimension()
{
    TLineModel *m = Model();
    if (!m)
        return;
    // With no active page the caption is empty, so no branch below matches.
    const QString page = pages_->ActivePage() ? pages_->ActivePage()->Caption() : QString();
    // len stays -1 for Drop, Run, Material and for no page, and that hides the lines.
    double from = 0, len = -1;
    // Each page measures from 0 unless it sets from. Punch measures to the punch, Line to the rear
    // cutter, Press to press 1 and Encoder to the first wheel. Haspel starts at the rear cutter
    // and spans Rear-Haspel. Conveyer covers the conveyor's own length. Cutter spans the first
    // wheel plus First cut, so 2200 + 500 = 2700.
    if (page == QLatin1String("Punch"))
        len = m->CtPunch->GetX();
    else if (page == QLatin1String("Haspel"))
        from = m->CutterRear->GetX(), len = Value(QStringLiteral("ParamRearHaspel"));
    else if (page == QLatin1String("Line"))
        len = m->CutterRear->GetX();
    else if (page == QLatin1String("Press"))
        len = m->CtPress1->GetX();
    else if (page == QLatin1String("Conveyer"))
        from = m->sLineConveyer->GetX(), len = m->sLineConveyer->GetLen();
    else if (page == QLatin1String("Encoder"))
        len = m->SheetEncoder->GetX();
    else if (page == QLatin1String("Cutter"))
        len = m->SheetEncoder->GetX() + Value(QStringLiteral("ParamFirstCut"));
    // A negative length, such as a punch placed before 0, also hides the lines, while a length of
    // 0 still shows them.
    if (len < 0 || !isVisible()) {
        HideDimension();
        return;
    }
    // The left hair marks the start, the measure spans len from there, and the right hair marks
    // the end; raise keeps all three above the other objects on the picture.
    m->HairLeft->SetX(from);
    m->HairMeasure->SetX(from);
    m->HairMeasure->SetLen(len);
    m->HairRight->SetX(from + len);
    for (THairLine *h : {m->HairMeasure, m->HairLeft, m->HairRight}) {
        h->SetShapeVisible(true);
        h->raise();
    }
}

// Only the box decides; Apply and SetWheel2InUse keep it unchecked while "Encoder 2 pos" is 0.
int TFormSimuParams::WheelInUse() const { return Box(QStringLiteral("CBEncoder2InUse"))->Checked() ? 2 : 1; }

double TFormSimuParams::WheelDistance() const
{
    return Value(WheelInUse() == 2 ? QStringLiteral("ParamEncoder2Pos") : QStringLiteral("ParamEncoderPos"));
}

void TFormSimuParams::SetWheel2InUse(bool on)
{
    TCheckBoxIni *box = Box(QStringLiteral("CBEncoder2InUse"));
    if (on && Value(QStringLiteral("ParamEncoder2Pos")) == 0)
        on = false; // no second wheel on the line
    box->SetChecked(on);
    // Channels 1 to 4 follow the chosen wheel's counter (3 for wheel 2, 1 for wheel 1). Channels 5
    // and 6 are bound again to 1 and 3, so each keeps one wheel. Positions are saved before the
    // binding and restored after it, as in the constructor.
    SaveChannelPositions();
    for (int ch = 1; ch <= 4; ++ch)
        BindChannel(ch, on ? 3 : 1);
    BindChannel(5, 1);
    BindChannel(6, 3);
    RestoreChannelPositions();
    Apply();
}

void TFormSimuParams::UseWheel(int wheel, bool force)
{
    // Returns when the switch is neither forced nor automatic, or when the wheel is already in
    // use. For example, UseWheel(2, false) with the automatic box unchecked changes nothing.
    if (!(force || Box(QStringLiteral("cbAuto2ndEncoder"))->Checked()) || wheel == WheelInUse())
        return;
    // SetWheel2InUse can still refuse wheel 2 when "Encoder 2 pos" is 0.
    SetWheel2InUse(wheel == 2);
}

void TFormSimuParams::LoadSheetFromMain()
{
    // Wheel 2 is chosen only when automatic use is on. The sheet is then loaded at minus the
    // distance of whichever wheel is in use, for example -2200 for wheel 1 at 2200.
    UseWheel(2, false);
    if (TLineModel *m = Model()) {
        m->LoadSheet(-WheelDistance());
        // Both wheel channels start from the model's cut reading after the load, so their next
        // lengths are measured from the same point.
        SetChannelPosition(5, m->CutReading());
        SetChannelPosition(6, m->CutReading());
    }
}

void TFormSimuParams::Calibrate2ndEncoder()
{
    TqParam *l1 = Param(QStringLiteral("ParamEncoder1LastCut")), *l2 = Param(QStringLiteral("ParamEncoder2LastCut"));
    // The lengths are read back from the fields after they are set, so the check and the ratio use
    // the values as the fields store them.
    l1->SetValue(ChannelPosition(5));
    l2->SetValue(ChannelPosition(6));
    const double w1 = l1->GetValue(), w2 = l2->GetValue();
    // Both wheels must have measured at least 500 before calibrating; otherwise nothing changes.
    if (w1 < 500 || w2 < 500) {
        ShowMessage(tr("Too short meeasure to calibrate"));
        return;
    }
    TqParam *factor = Param(QStringLiteral("ParamEncoder2Factor"));
    const double old = factor->GetValue();
    // The factor scales wheel 2 to wheel 1. With old factor 1, wheel 1 at 1000 and wheel 2 at 995,
    // the new factor is 1 × 1000 / 995 = 1.00502513.
    const double now = old * (w1 / w2);
    const QString text = tr("New encoder 2 factor?") + QString(36, QLatin1Char(' ')) + QLatin1Char('\n') + tr("Old:")
                         + QStringLiteral(" \t") + QString::number(old, 'f', 8) + QLatin1Char('\n') + tr("New:")
                         + QStringLiteral(" \t") + QString::number(now, 'f', 8);
    // Any answer but OK leaves the factor, the driver and the channels untouched.
    if (MessageDlg(text, TPromptIcon::Warning, {mrOk, mrCancel}) != mrOk)
        return;
    factor->SetValue(now);
    // The new factor goes into the IO driver as the multiplier of the counter mapped as 3. Channel
    // 6 is then set to channel 5's position so both wheels start even.
    IoDriver().SetCounterMultiplier(CounterMapEntry(3), now);
    SetChannelPosition(6, ChannelPosition(5));
}

bool TFormSimuParams::CutPunchAccepts(double d) const
{
    // Differences of 0.1 or less count as no correction and are refused.
    if (std::fabs(d) <= 0.1)
        return false;
    // Accepted when the resulting difference stays within Cut-punch dmax. With diff 30 and dmax
    // 50, d 15 gives 45 and is accepted; d 25 gives 55 and is refused.
    return std::fabs(d + Value(QStringLiteral("ParamCutPunchDiff"))) <= Value(QStringLiteral("ParamCutPunchDMax"));
}

bool TFormSimuParams::CorrectCutPunch(double d)
{
    // A correction too small to count returns false without a log entry; only refused corrections
    // are logged.
    if (std::fabs(d) <= 0.1)
        return false;
    TqParam *p = Param(QStringLiteral("ParamCutPunchDiff"));
    const double old = p->GetValue();
    if (!CutPunchAccepts(d)) {
        AddError(SimulatorLog(), QStringLiteral("No accept change: %1=%2 d: %3")
                                     .arg(p->Name(), QString::number(old), QString::number(d, 'f', 1)));
        return false;
    }
    // The difference grows by d while channels 5 and 6 move by -d. Apply then moves the punch by
    // d, because its position includes the difference.
    p->SetValue(old + d);
    AddToChannelCounter(5, -d);
    AddToChannelCounter(6, -d);
    AddError(SimulatorLog(), QStringLiteral("%1: %2 => %3 d: %4")
                                 .arg(p->Name(), QString::number(old), QString::number(old + d), QString::number(d, 'f', 1)));
    Apply();
    return true;
}

double TFormSimuParams::PunchTolerancePlus(int punch, double def) const
{
    const double v = Value(punch == 2 ? QStringLiteral("ParamPunch2TolP") : QStringLiteral("ParamPunchTolP"));
    // A field at -1 gives the caller's default. For example, a tolerance of -1 with default 3
    // returns 3, while a tolerance of 0 returns 0.
    return v >= 0 ? v : def;
}

double TFormSimuParams::PunchToleranceMinus(int punch, double def) const
{
    const double v = Value(punch == 2 ? QStringLiteral("ParamPunch2TolM") : QStringLiteral("ParamPunchTolM"));
    return v >= 0 ? v : def;
}

// Registering the class lets the window registry create this window in place of its placeholder.
void RegisterSimulatorClasses(TClassRegistry &r) { r.Register<TFormSimuParams>(); }
