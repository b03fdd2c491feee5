/*
 * Builds and runs the simulator window: a top bar of counters, option boxes and labels over a
 * scaled picture of a line model that the window owns. A timer runs FollowStep, which puts the
 * strip at the control window's main encoder reading, or at the model's own cut reading, and
 * refreshes the encoder fields, stack counters, station names and press masks. Clicks on labels
 * and sheets post material and coil choices to the main window's handle. While the parameters
 * window is shown, presses on the picture edit objects or open its pages through eventFilter
 * instead. The model state and the zoom are restored under StateSection() in the constructor and
 * saved in the destructor.
 */
#include "fsimu.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>

#include "fields/counter.h"
#include "simulator/formsimuparams.h"
#include "io/encoder.h"
#include "io/inverter.h"
#include "machine/ohjaus.h"
#include "settings/checkboxini.h"
#include "settings/inireadorder.h"
#include "settings/inisave.h"
#include "settings/savepos.h"
#include "shell/windowregistry.h"
#include "sim/scale.h"
#include "toolkit/button.h"
#include "toolkit/label.h"
#include "toolkit/messages.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"
#include "toolkit/timer.h"

namespace {

// The conveyor encoder of the machine control window; a local reading while there is none.
class TOhjausConveyor : public TLineConveyor
{
public:
    // Reads the conveyor encoder of the control window while that window exists, else the base
    // class's own reading.
    double Reading() const override
    {
        if (TcEncoder *e = Encoder())
            return e->GetValue();
        return TLineConveyor::Reading();
    }
    void SetReading(double v) override
    {
        // The base reading is written first, so it still holds the value once no control window is
        // found, then the encoder when there is one.
        TLineConveyor::SetReading(v);
        if (TcEncoder *e = Encoder())
            e->SetValue(v);
    }

private:
    static TcEncoder *Encoder()
    {
        // Looked up on each call, so the conveyor follows the "Ohjaus" window as it appears or
        // goes.
        auto *o = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus"));
        return o ? o->ConveyorEncoder() : nullptr;
    }
};

} // namespace

TFSimu::TFSimu(QObject *owner) : TForm(owner)
{
    // Below the main window, where the line picture goes.
    SetBounds(0, 730, 1024, 260);
    // The caption tells whether the drive communication is simulated; it is set again on every
    // show.
    SetCaption(DriveCommSimulated() ? tr("Ilvo 7100 Simulator") : tr("Ilvo 7100 Display"));
    Build();
    // The place the operator gave the window comes back (section "Pos", under the window's
    // name once it has one); the default above stands until then.
    auto *savePos = new TSavePos(this);
    savePos->SetName(QStringLiteral("SavePos1"));
    savePos->Loaded();
    // The picture's scale as the operator left it.
    const QString zoom = IniReadOrder().ReadString(QString(), StateSection(), QStringLiteral("Zoom"));
    if (!zoom.isEmpty())
        scale_->SetAsString(zoom);
    // The conveyor is owned by this window and handed to the model before the model's state is
    // restored.
    conveyor_ = std::make_unique<TOhjausConveyor>();
    model_->SetConveyor(conveyor_.get());
    model_->RestoreState(StateSection());
    model_->SetFastSimu(fastSimu_->Checked());
    // The stack position, the counters and the picture are brought in line with the restored state
    // before the first show.
    PlaceStackOnConveyor();
    StackShown();
    RefreshPicture();
}

TFSimu::~TFSimu()
{
    // The timer stops first, so no FollowStep runs while the window is torn down.
    if (timer_)
        timer_->SetEnabled(false);
    SaveState();
    // The model's change callback captures this window. Clearing it and detaching the conveyor
    // this window owns keeps the model from reaching either while DestroyComponents runs.
    model_->OnChanged = nullptr;
    model_->SetConveyor(nullptr);
    DestroyComponents();
}

void TFSimu::Build()
{
    top_ = new TPanel(this);
    top_->SetName(QStringLiteral("PanelTop"));
    top_->SetParentControl(ClientWidget());
    top_->SetAlign(alTop);
    top_->SetHeight(46);

    scale_ = new TScale(this);
    scale_->SetName(QStringLiteral("ScaleSimu"));
    scale_->SetParentControl(ClientWidget());
    scale_->SetAlign(alClient);
    scale_->SetColor(0xF0F0F0);
    scale_->SetFac(0.03, 0.03);
    scale_->SetOrigo(320, 80);

    model_ = new TLineModel(this);
    TLineModel &m = *model_;
    // Back to front: the body under everything, the masks over the strip.
    for (TaSimuObject *o : std::initializer_list<TaSimuObject *>{
             m.BodyLine, m.BodyConv, m.ShapeRoll, m.Haspel, m.sLineLower, m.sLineConveyer, m.InverterLine,
             m.InverterTransporter, m.SheetRoll, m.SheetIn, m.SheetStackTP, m.sLineUpper, m.Cutter, m.CtPress1,
             m.CtPress2, m.CutterRear, m.CtPunch, m.MaskCutterRear, m.MaskPress1, m.MaskPress2, m.SheetEncoder,
             m.SheetEncoder2, m.EncoderTP, m.HairMeasure, m.HairLeft, m.HairRight})
        o->PlaceOn(scale_);
    for (TCutter *c : {m.Cutter, m.CtPress1, m.CtPress2, m.CutterRear, m.CtPunch})
        c->LayoutBlades();

    int left = 4;
    // Lays counters left to right in the top bar: each takes its width plus 4. A first encoder at
    // 4 with width 128 puts the next at 136, and its label is 128 / 2 - 8 = 56 wide.
    auto field = [&](TCounter *c, int width) {
        c->SetParentControl(top_);
        c->SetLabelWidth(width / 2 - 8);
        c->SetBounds(left, 3, width, 40);
        left += width + 4;
    };
    for (TcEncoder *e : {m.EncoderCut, m.EncoderPress}) {
        // The encoders are stored with two more decimals than before and shown with one.
        e->SetIniDesim(e->IniDesim() + 2);
        e->SetDesim(1);
        field(e, 128);
    }
    stackLength_ = new TCounter(this);
    stackLength_->SetName(QStringLiteral("CounterStackLength"));
    stackLength_->SetCaption(tr("Stack"));
    stackLength_->SetHint(tr("Length of the stcak"));
    field(stackLength_, 120);
    stackN_ = new TCounter(this);
    stackN_->SetName(QStringLiteral("CounterStackN"));
    stackN_->SetCaption(tr("N"));
    stackN_->SetHint(tr("Number of sheets in the stack"));
    field(stackN_, 80);
    connect(stackN_, &TCounter::AfterChange, this, [this](QObject *, double &) {
        // Set to 0 by hand (a program step): the stack goes. The notice comes queued, so the
        // field's value now decides, not the value that was set then.
        if (!settingStackN_ && stackN_->GetValue() == 0 && !model_->StackIsEmpty())
            model_->EmptyStack();
    });
    nextCut_ = new TCounter(this);
    nextCut_->SetName(QStringLiteral("ParamNextCutComingOut"));
    nextCut_->SetCaption(tr("Next cut"));
    field(nextCut_, 130);

    stackEmpty_ = new TButton(this);
    stackEmpty_->SetName(QStringLiteral("ButtonStackEmpty"));
    stackEmpty_->SetParentControl(top_);
    stackEmpty_->SetCaption(tr("Empty"));
    stackEmpty_->SetHint(tr("Makes simulator stack empty"));
    stackEmpty_->SetBounds(left, 3, 60, 40);
    left += 64;
    connect(stackEmpty_, &TControl::OnClick, this, [this](QObject *) { AskEmptyStack(); });

    ioSimu_ = new TCheckBoxIni(this);
    ioSimu_->SetName(QStringLiteral("CheckBoxIOSimu"));
    ioSimu_->SetParentControl(top_);
    ioSimu_->SetCaption(tr("IO Simu"));
    // Three states: checked simulates IO as messages, grayed as bits, and clear turns IO
    // simulation off (see ioState).
    ioSimu_->SetAllowGrayed(true);
    ioSimu_->SetBounds(left, 3, 80, 40);
    left += 84;
    fastSimu_ = new TCheckBoxIni(this);
    fastSimu_->SetName(QStringLiteral("CBFastSimu"));
    fastSimu_->SetParentControl(top_);
    fastSimu_->SetCaption(tr("Fast simu"));
    fastSimu_->SetBounds(left, 3, 90, 40);
    left += 94;
    simuJump_ = new TCheckBoxIni(this);
    simuJump_->SetName(QStringLiteral("CBSimuJump"));
    simuJump_->SetParentControl(top_);
    simuJump_->SetCaption(tr("Jump to goal"));
    simuJump_->SetHint(tr("The simulated strip is put at each sheet's goal at once instead of being positioned"));
    simuJump_->SetBounds(left, 3, 110, 40);
    left += 114;
    // All three boxes load from section "FSimu" under their own names.
    for (TCheckBoxIni *c : {ioSimu_, fastSimu_, simuJump_}) {
        c->Ini()->SetIniSection(QStringLiteral("FSimu"));
        c->Ini()->SetSaveName(c->Name());
        c->Ini()->Load();
    }
    auto ioState = [this] {
        model_->SetIoSimu(ioSimu_->State() == TCheckBox::cbChecked  ? TLineModel::ioSimuMessages
                          : ioSimu_->State() == TCheckBox::cbGrayed ? TLineModel::ioSimuBits
                                                                    : TLineModel::ioSimuOff);
    };
    // Applied once after loading so the model starts in the stored state, then again on each
    // click.
    ioState();
    connect(ioSimu_, &TControl::OnClick, this, [ioState](QObject *) { ioState(); });
    connect(fastSimu_, &TControl::OnClick, this, [this](QObject *) { model_->SetFastSimu(fastSimu_->Checked()); });
    // Jump is not acted on here, only announced through SimulatorJumpChanged.
    connect(simuJump_, &TControl::OnClick, this, [this](QObject *) { emit SimulatorJumpChanged(simuJump_->Checked()); });

    // The punch encoder joins the bar after the boxes, with the same change of decimals as the
    // other two encoders.
    m.EncoderPunch->SetIniDesim(m.EncoderPunch->IniDesim() + 2);
    m.EncoderPunch->SetDesim(1);
    field(m.EncoderPunch, 128);

    labelMaterial_ = new TLabel(this);
    labelMaterial_->SetName(QStringLiteral("LabelMaterial"));
    labelMaterial_->SetParentControl(top_);
    labelMaterial_->SetBounds(left, 13, 110, 20);
    left += 114;
    labelRollNr_ = new TLabel(this);
    labelRollNr_->SetName(QStringLiteral("LabelRollNr"));
    labelRollNr_->SetParentControl(top_);
    labelRollNr_->SetBounds(left, 13, 100, 20);
    // Posts to the model's message target, resolving the main window's handle first when none is
    // set yet.
    auto post = [this](int msg) {
        ResolveTarget();
        PostMessage(model_->MessageTarget(), msg);
    };
    connect(labelMaterial_, &TControl::OnClick, this, [post](QObject *) { post(Msg::ChooseMaterial); });
    for (TSheet *s : {static_cast<TSheet *>(m.SheetRoll), m.SheetIn})
        connect(s, &TControl::OnClick, this, [post](QObject *) { post(Msg::ChooseMaterial); });
    connect(labelRollNr_, &TControl::OnClick, this, [post](QObject *) { post(Msg::ChooseCoil); });
    // A click on the coil opens the coil choice only while the parameters window is hidden; while
    // it is shown, presses on the picture are handled in eventFilter.
    for (TaSimuObject *o : {m.ShapeRoll, m.Haspel})
        connect(o, &TControl::OnClick, this, [this, post](QObject *) {
            auto *params = qobject_cast<TForm *>(FindWindow(QStringLiteral("FormSimuParams")));
            if (!params || !params->isVisible())
                post(Msg::ChooseCoil);
        });
    // A click puts the conveyor wheel's reading, with one decimal, into the wheel's hint.
    connect(m.EncoderTP, &TControl::OnClick, this,
            [this](QObject *) { model_->EncoderTP->SetHint(QString::number(model_->EncoderTP->Reading(), 'f', 1)); });

    // The filter is installed on each simulation object directly under the scale, so presses on
    // those objects reach eventFilter first.
    for (QObject *o : scale_->children())
        if (qobject_cast<TaSimuObject *>(o))
            o->installEventFilter(this);
    // The stations by name, so that an operator new to the picture finds his way.
    const std::pair<const char *, QWidget *> stations[] = {
        {"LabelStationCoil", m.Haspel}, {"LabelStationCutter", m.Cutter},
        {"LabelStationPress", m.CtPress1}, {"LabelStationStack", m.SheetStackTP}};
    const QString names[] = {tr("Coil"), tr("Cutter"), tr("Press"), tr("Stack")};
    for (int i = 0; i < 4; ++i) {
        auto *label = new TLabel(this);
        label->SetName(QLatin1String(stations[i].first));
        label->SetParentControl(scale_);
        label->SetCaption(names[i]);
        label->SetBounds(0, 0, 70, 18);
        label->SetAlignment(TPanel::taCenter);
        // Each label is paired with the object it names; PlaceStationNames positions the labels
        // from these pairs.
        stationNames_.append({label, stations[i].second});
    }
    // The conveyor wheel's reading beside it: the travel the program's calibration asks for.
    convTravel_ = new TLabel(this);
    convTravel_->SetName(QStringLiteral("LabelConvTravel"));
    convTravel_->SetParentControl(scale_);
    convTravel_->SetBounds(0, 0, 120, 18);
    convTravel_->SetAlignment(TPanel::taLeftJustify);
    convTravel_->SetHint(tr("Travel of the conveyor, measured by the simulator"));
    // Appended last and placed by its own rule: below and to the right of its wheel, and never
    // moved upwards.
    stationNames_.append({convTravel_, m.EncoderTP});
    ShowConvTravel();
    // Names are placed again on each resize of the scale, besides each RefreshPicture.
    connect(scale_, &TControl::OnResize, this, [this](QObject *) { PlaceStationNames(); });
    // Any model change refreshes the stack counters; the destructor clears this callback before
    // teardown.
    m.OnChanged = [this] { StackShown(); };
    // wParam and lParam are passed to the model's SimuDo as ints.
    OnMessage(Msg::SimuDo, [this](TMessage &msg) { model_->SimuDo(int(msg.wParam), int(msg.lParam)); });
    connect(m.sLineConveyer, &TaSimuObject::OnAfterChange, this, [this](QObject *) { PlaceStackOnConveyor(); });
    // With real drive communication the timer runs only while the window is shown. With simulated
    // communication it was enabled in Build and keeps running while the window is hidden.
    connect(this, &TForm::OnShow, this, [this](QObject *) {
        SetCaption(DriveCommSimulated() ? tr("Ilvo 7100 Simulator") : tr("Ilvo 7100 Display"));
        if (!DriveCommSimulated())
            timer_->SetEnabled(true);
        PlaceStackOnConveyor();
    });
    connect(this, &TForm::OnHide, this, [this](QObject *) {
        if (!DriveCommSimulated())
            timer_->SetEnabled(false);
    });

    timer_ = new TTimer(this);
    timer_->SetName(QStringLiteral("Timer1"));
    timer_->SetInterval(150); // the picture follows the strip several times a second
    connect(timer_, &TTimer::OnTimer, this, [this](QObject *) { FollowStep(); });
    timer_->SetEnabled(DriveCommSimulated());
}

void TFSimu::ResolveTarget()
{
    // Resolved once: a set target is kept, and the target stays unset until the main window
    // exists.
    if (model_->MessageTarget())
        return;
    if (auto *main = qobject_cast<TForm *>(FindWindow(QStringLiteral("FormQ7100"))))
        model_->SetMessageTarget(main->Handle());
}

void TFSimu::ShowConvTravel()
{
    const QString text = tr("Conv. %1").arg(model_->EncoderTP->Reading(), 0, 'f', 1);
    // The text is set only when it changes, as this runs on every timer step.
    if (convTravel_->Caption() != text)
        convTravel_->SetCaption(text);
}

QString TFSimu::RollNr() const { return labelRollNr_->Caption(); }
void TFSimu::SetRollNr(const QString &nr) { labelRollNr_->SetCaption(nr); }
void TFSimu::SetMaterialText(const QString &text) { labelMaterial_->SetCaption(text); }

void TFSimu::SetMaterial(const TMaterialColor &value)
{
    material_ = value;
    labelMaterial_->SetCaption(value.Caption());
    TColor colour = clWhite;
    // clWhite is the value handed to ColorOf. The resulting colour fills the coil, the incoming
    // sheet and the roll shape.
    ColorOf(value.Color, &colour, nullptr);
    for (TaSimuObject *o : {static_cast<TaSimuObject *>(model_->SheetRoll), static_cast<TaSimuObject *>(model_->SheetIn),
                            model_->ShapeRoll})
        o->SetBrushColor(colour);
}

bool TFSimu::SaveState()
{
    // The zoom is written first and the model state is saved in every case; the result is true
    // only when both succeed.
    const bool zoomSaved = IniReadOrder().WriteString(QString(), StateSection(), QStringLiteral("Zoom"), scale_->AsString());
    return model_->SaveState(StateSection()) && zoomSaved;
}

void TFSimu::PlaceStationNames()
{
    // Names over their stations; the conveyor's travel under its wheel and to its right, clear
    // of the rolls and of the conveyor's inverter left of it. Stations close together at this
    // scale (the cutter and a press a few hundred millimetres away) stack their names upwards.
    QList<QRect> placed;
    // Labels are placed in list order, with the conveyor travel last. Each shown label is added to
    // placed. A later name that overlaps one is moved to sit just above it, up to 8 times and
    // never above the top: an 18-high label over a name at top 40 moves to 21.
    for (const auto &[label, station] : std::as_const(stationNames_)) {
        const QRect r = station->geometry();
        const bool travel = label == convTravel_;
        // Names are centred over their station, 2 above it. The travel label starts 4 right of its
        // wheel's centre and 4 below its bottom. Both are clamped at 0.
        const int x = travel ? r.center().x() + 4 : r.center().x() - label->Width() / 2;
        int y = travel ? r.bottom() + 4 : r.top() - label->Height() - 2;
        QRect at(std::max(0, x), std::max(0, y), label->Width(), label->Height());
        const bool shown = station->isVisible();
        for (int guard = 0; shown && !travel && guard < 8; ++guard) {
            const auto hit = std::find_if(placed.begin(), placed.end(), [&](const QRect &o) { return o.intersects(at); });
            if (hit == placed.end() || at.top() - at.height() - 1 < 0)
                break;
            at.moveTop(hit->top() - at.height() - 1);
        }
        label->SetBounds(at.x(), at.y(), at.width(), at.height());
        // A hidden station hides its name, and the name takes no room from the others.
        label->SetVisible(shown);
        label->raise();
        if (shown)
            placed << at;
    }
}

void TFSimu::PlaceStackOnConveyor()
{
    const TDBox &c = model_->sLineConveyer->Box();
    // The stack box is set at the conveyor box's bottom plus its dp.y, so the stack follows the
    // conveyor whenever the conveyor changes.
    model_->SheetStackTP->Box().p.SetY(c.Bottom() + c.dp.y());
}

void TFSimu::StackShown()
{
    const TSheetStack *st = model_->SheetStackTP;
    // settingStackN_ marks this N change as the program's own, so the N field's AfterChange does
    // not empty the stack.
    settingStackN_ = true;
    // An empty stack shows length 0.
    stackLength_->SetValue(st->IsEmpty() ? 0 : st->GetLen());
    stackN_->SetValue(st->NrOfSheets());
    settingStackN_ = false;
    nextCut_->SetValue(model_->NextCutMarkPosOr(0));
}

void TFSimu::RefreshPicture()
{
    TLineModel &m = *model_;
    // The incoming sheet is drawn only while it is the model's strip, and the second wheel only
    // when its position is not 0.
    m.SheetIn->SetShapeVisible(m.Strip() == m.SheetIn);
    m.SheetEncoder2->SetShapeVisible(m.SheetEncoder2->GetX() != 0);
    m.EncoderPunch->SetVisible(m.Params.UsePunch);
    m.PlacePresses();
    // The press masks show when either press is in use and "Hide press mask" is off.
    const bool anyPress = m.Press()->InUse(1) || m.Press()->InUse(2);
    m.MaskPress1->SetShapeVisible(anyPress && !m.Params.HidePressMask);
    m.MaskPress2->SetShapeVisible(anyPress && !m.Params.HidePressMask);
    PlaceStationNames();
    scale_->update();
}

void TFSimu::FollowStep()
{
    ResolveTarget();
    TLineModel &m = *model_;
    auto follow = [&] {
        auto *ohjaus = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus"));
        // The control window's main encoder reading leads when it exists; otherwise the model's
        // cut reading is used.
        const double reading = ohjaus && ohjaus->MainEncoder() ? ohjaus->MainEncoder()->GetValue() : m.CutReading();
        // The strip sits at minus the reading and moves only when it is off by more than 0.01. For
        // example, a reading of 1234.5 with the strip at -1234.5 leaves it where it is.
        if (std::fabs(reading + m.Strip()->GetX()) > 0.01)
            m.SetStripPosition(-reading);
    };
    // With real communication the strip follows before the stack and encoders update; with
    // simulated communication it follows after them.
    if (!DriveCommSimulated())
        follow();
    m.SyncStack();
    m.EncoderCut->GetValue(); // refreshes its display
    // The press and punch encoders are read only while their cutters are shown.
    if (m.CtPress1->Visible())
        m.EncoderPress->GetValue();
    if (m.CtPunch->Visible())
        m.EncoderPunch->GetValue();
    if (DriveCommSimulated())
        follow();
    ShowConvTravel();
    StackShown();
    RefreshPicture();
}

bool TFSimu::SimulatorJump() const { return simuJump_->Checked(); }

// A change is saved and announced by the box's click, as the operator's would be.
void TFSimu::SetSimulatorJump(bool on) { simuJump_->SetChecked(on); }

void TFSimu::AskEmptyStack()
{
    // Only OK empties the stack.
    if (MessageDlg(tr("Make stack empty?"), TPromptIcon::Warning, {mrOk, mrCancel}) == mrOk)
        model_->EmptyStack();
}

bool TFSimu::eventFilter(QObject *watched, QEvent *event)
{
    // Only mouse presses are handled here; every other event goes to the form.
    if (event->type() != QEvent::MouseButtonPress)
        return TForm::eventFilter(watched, event);
    auto *object = qobject_cast<TaSimuObject *>(watched);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    auto *params = FindWindowAs<TFormSimuParams>(QStringLiteral("FormSimuParams"));
    // Presses on anything but a simulation object pass on unhandled.
    if (!object)
        return false;
    if (params && params->isVisible()) {
        // Editing the line: the right button edits the object, the others show its page.
        if (mouse->button() == Qt::RightButton) {
            object->Edit();
            return true;
        }
        // An unnamed object takes the name of the component that owns it.
        QString name = object->Name();
        if (name.isEmpty())
            if (TComponent *owner = AsComponent(object->parent()))
                name = owner->Name();
        QString page;
        // Order matters: any name containing "Roll" goes to Haspel first, so "SheetRoll" and
        // "ShapeRoll" open Haspel. A press with no matching page, such as one on "SheetEncoder2",
        // is still consumed.
        if (name == QLatin1String("Haspel") || name.contains(QLatin1String("Roll")))
            page = QStringLiteral("Haspel");
        else if (name == QLatin1String("sLineLower") || name == QLatin1String("sLineUpper")
                 || name == QLatin1String("CutterRear"))
            page = QStringLiteral("Line");
        else if (name == QLatin1String("sLineConveyer"))
            page = QStringLiteral("Conveyer");
        else if (name.contains(QLatin1String("CtPress")))
            page = QStringLiteral("Press");
        else if (name == QLatin1String("CtPunch"))
            page = QStringLiteral("Punch");
        else if (name == QLatin1String("SheetEncoder"))
            page = QStringLiteral("Encoder");
        else if (name == QLatin1String("Cutter"))
            page = QStringLiteral("Cutter");
        if (!page.isEmpty())
            params->ShowPage(page);
        return true;
    }
    // Outside editing, a right press on the coil or the incoming sheet lists the strip's marks;
    // every other press passes on.
    if (mouse->button() == Qt::RightButton && (object == model_->SheetRoll || object == model_->SheetIn)) {
        // The strip's marks, one text per line.
        ShowMessage(static_cast<TSheet *>(object)->Marks().Text(QStringLiteral("\n")));
        return true;
    }
    return false;
}
