/*
 * Builds and runs the I/O window: a bottom bar with buttons and the main encoder's position and
 * speed, and a scrolling grid of bit check boxes made by TqIoBits, to which the window hands its
 * name look-ups, state checks and simulation calls. The constructor creates the driver before
 * Build, because the grid is laid out from the driver's bit and card counts, then starts the
 * counter setup, makes the counters window over it and only then enables I/O. A 500 ms timer
 * refreshes bits and readouts while the window is shown. The destructor removes the name service,
 * deletes the counters window and saves the bit definitions.
 */
#include "io/formio.h"

#include "fields/counter.h"
#include "io/encoder.h"
#include "io/formaskbit.h"
#include "io/formcounters.h"
#include "io/inverter.h"
#include "io/iobits.h"
#include "io/iodriver.h"
#include "io/qiobit.h"
#include "logic/iobitnames.h"
#include "toolkit/button.h"
#include "toolkit/classregistry.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"
#include "toolkit/timer.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

std::function<void(bool)> &ClearHook()
{
    // A function-local static, so there is one hook for the whole program, shared by every
    // TFormIO, and it is constructed on first use whatever the order of static initialisation.
    static std::function<void(bool)> hook;
    return hook;
}

TButton *MakeButton(TPanel *panel, const QString &name, const QString &caption, int left)
{
    // Buttons are 150 wide and 54 high, 8 from the top of the 70 px bar; the callers step them by
    // 158 (8, 166, 324, 482), which leaves an 8 px gap between buttons.
    auto *b = new TButton(panel->Owner());
    b->SetName(name);
    b->SetParentControl(panel);
    b->SetCaption(caption);
    b->SetBounds(left, 8, 150, 54);
    return b;
}

TCounter *MakeCounter(TPanel *panel, const QString &name, const QString &caption, int left, int desim)
{
    // Readouts are 230 wide with a 90 px label, at the same top and height as the buttons; 650 +
    // 230 leaves a 10 px gap before the second one at 890.
    auto *c = new TCounter(panel->Owner());
    c->SetName(name);
    c->SetParentControl(panel);
    c->SetBounds(left, 8, 230, 54);
    c->SetLabelWidth(90);
    c->SetCaption(caption);
    c->SetDesim(desim);
    c->Ini()->SetIniName(QStringLiteral("-"));
    return c;
}

} // namespace

void TFormIO::SetClearHook(std::function<void(bool)> hook) { ClearHook() = std::move(hook); }

TFormIO::TFormIO(QObject *owner) : TForm(owner)
{
    SetName(QStringLiteral("FormIO"));
    SetCaption(tr("Input/Output"));
    // Must come before Build: TqIoBits reads the bit and card counts from the driver when it lays
    // out the grid.
    IoDriver().CreateDriver(0, 0);
    Build();
    // The setup is started before the counters window is made, because that window keeps a
    // reference to it.
    counters_.StartUp();
    // Owned by this window's owner when there is one, else by this window itself.
    countersWindow_ = new TFormCounters(Owner() ? Owner() : this, counters_);
    // I/O is switched on only once the grid and the counters exist.
    IoDriver().EnableIO(kIoTrue);
    // The logic programs' I/O steps name their bits by these lines.
    InstallIoBitNames(this, TIoBitNames{[this] { return DefinitionLines(); },
                                        [this](const QString &text) { return IndexOfBit(text, true); }});
}

TFormIO::~TFormIO()
{
    // Removed first, because the name service's callbacks capture this window and use bits_.
    RemoveIoBitNames(this);
    // The counters window works on this window's counter rows.
    delete countersWindow_.data();
    // Saved before DestroyComponents, which may free the bit set.
    if (bits_)
        bits_->Save();
    DestroyComponents();
}

void TFormIO::Build()
{
    QFont big = font();
    big.setPixelSize(15);
    setFont(big);
    SetBounds(20, 60, 1240, 700);
    // Touch: scroll bars a finger can take, boxes as large as their row.
    setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 28px; } QScrollBar:horizontal { height: 28px; }"
                                 "QCheckBox::indicator { width: 24px; height: 24px; }"));

    // The button bar is docked at the bottom; the bit panel below fills what is left of the
    // window.
    auto *bottom = new TPanel(this);
    bottom->SetName(QStringLiteral("PanelButtons"));
    bottom->SetParentControl(ClientWidget());
    bottom->SetBounds(0, 0, 1240, 70);
    bottom->SetAlign(alBottom);
    bottom->SetCaption(QString());
    auto *close = MakeButton(bottom, QStringLiteral("ButtonClose"), tr("&Close"), 8);
    auto *clear = MakeButton(bottom, QStringLiteral("ButtonClear"), tr("Cl&ear"), 166);
    buttonSimu_ = MakeButton(bottom, QStringLiteral("ButtonSimu"), tr("Clear Simu"), 324);
    auto *counters = MakeButton(bottom, QStringLiteral("ButtonCounters"), tr("Cou&nters..."), 482);
    position_ = MakeCounter(bottom, QStringLiteral("CounterPos"), tr("Position"), 650, 1);
    speed_ = MakeCounter(bottom, QStringLiteral("CounterSpeed"), tr("Speed"), 890, 1);
    connect(close, &TControl::OnClick, this, &TFormIO::ButtonCloseClick);
    connect(clear, &TControl::OnClick, this, &TFormIO::ButtonClearClick);
    connect(buttonSimu_, &TControl::OnClick, this, &TFormIO::ButtonSimuClick);
    connect(counters, &TControl::OnClick, this, &TFormIO::ButtonCountersClick);

    auto *panel = new TPanel(this);
    panel->SetName(QStringLiteral("PanelBits"));
    panel->SetParentControl(ClientWidget());
    panel->SetAlign(alClient);
    panel->SetCaption(QString());
    // The scroll area sits in the bit panel through a zero-margin layout, so a grid larger than
    // the window scrolls instead of being squeezed.
    scroll_ = new QScrollArea;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    auto *grid = new QWidget;
    grid->setFont(big);
    bits_ = new TqIoBits(this, grid);
    // The minimum size keeps the grid at its laid-out size, so the scroll area shows scroll bars
    // rather than shrinking it.
    grid->setMinimumSize(bits_->GridSize());
    grid->resize(bits_->GridSize());
    scroll_->setWidget(grid);
    connect(bits_, &TqIoBits::BitPropertiesRequested, this, [this](TqIoBit *bit) { EditBit(bit); });

    timer_ = new TTimer(this);
    timer_->SetName(QStringLiteral("Timer1"));
    // Starts disabled; the show and hide handlers below switch it on and off.
    timer_->SetEnabled(false);
    timer_->SetInterval(500);
    connect(timer_, &TTimer::OnTimer, this, &TFormIO::TimerTick);
    // The grid is refreshed only while someone looks at it.
    connect(this, &TForm::OnShow, this, [this](QObject *) {
        // One tick at once, so the values are current on showing without waiting the first 500 ms.
        TimerTick(this);
        timer_->SetEnabled(true);
    });
    connect(this, &TForm::OnHide, this, [this](QObject *) { timer_->SetEnabled(false); });
}

const QStringList &TFormIO::OrigNames() const { return bits_->OrigNames(); }

QStringList TFormIO::DefinitionLines() const
{
    QStringList lines;
    if (!bits_)
        return lines;
    const QStringList &orig = bits_->OrigNames();
    for (int nr = 0; nr < bits_->nBits(); ++nr) {
        const TqIoBit *bit = bits_->Bit(nr);
        // Gives the box's current definition; without a box, the stored line; and when there is no
        // stored line either, the bare bit number.
        lines << (bit ? bit->GetDefinition() : orig.value(nr, QString::number(nr)));
    }
    return lines;
}
int TFormIO::IndexOfBit(const QString &text, bool notFoundIsMinusOne) const
{
    return bits_->IndexOfBit(text, notFoundIsMinusOne);
}
bool TFormIO::GetBitByName(const QString &text) const { return bits_->GetBitByName(text); }
bool TFormIO::SetBitByName(const QString &text, bool v) { return bits_->SetBitByName(text, v); }
QString TFormIO::DisplayNames(const QString &numberList, const QString &separator) const
{
    return bits_->DisplayNames(numberList, separator);
}
int TFormIO::CheckStates(QString *report) { return bits_->CheckStates(report); }
void TFormIO::SetAllSimulated(bool v) { bits_->SetAllSimulated(v); }
void TFormIO::TranslateCaptions() { bits_->TranslateCaptions(); }

bool TFormIO::EditBit(TqIoBit *bit)
{
    // False for a null bit without opening the dialog.
    return bit && AskBitProperties(*bit, *bits_);
}

void TFormIO::ButtonCloseClick(QObject *)
{
    // Closing writes changed definitions to the names file first.
    bits_->Save();
    Close();
}

void TFormIO::ButtonClearClick(QObject *)
{
    // Any answer but OK leaves the card untouched.
    if (MessageDlg(tr("Sure to clear counter!"), TPromptIcon::Warning, {mrOk, mrCancel}) != mrOk)
        return;
    // The hook is unbound until SetClearHook is called, so it is tested before both calls. The
    // true and false calls bracket the whole clear, including the re-enabling of I/O.
    if (ClearHook())
        ClearHook()(true);
    IoDriver().LoadQ4xIoCardChips(-1, 0, 0);
    // After the card is reloaded, the counter rows are applied again and the counters window shows
    // zero values.
    counters_.ReapplyAfterClear();
    if (countersWindow_)
        countersWindow_->ZeroValues();
    IoDriver().EnableIO(kIoTrue);
    if (ClearHook())
        ClearHook()(false);
}

void TFormIO::ButtonSimuClick(QObject *)
{
    // Toggles. The first click, with nextSimulated_ false, clears simulation on every bit and sets
    // the caption to "Set simu"; the next click sets simulation on every bit and sets the caption
    // to "Clear simu".
    const bool v = nextSimulated_;
    bits_->SetAllSimulated(v);
    buttonSimu_->SetCaption(v ? tr("Clear simu") : tr("Set simu"));
    nextSimulated_ = !v;
}

void TFormIO::ButtonCountersClick(QObject *)
{
    if (countersWindow_) {
        countersWindow_->Show();
        // raise brings the window in front when it was already shown behind others.
        countersWindow_->raise();
    }
}

void TFormIO::TimerTick(QObject *)
{
    // Refreshes the boxes and their state colours; the worst-state result is not needed here.
    bits_->CheckStates();
    position_->SetValue(ChannelPosition(kMainChannel));
    speed_->SetValue(ChannelSpeed(kMainChannel));
}

void RegisterIoClasses(TClassRegistry &registry)
{
    registry.Register<TFormIO>();
    registry.Register<TcEncoder>();
    registry.Register<TcInverter>();
}
