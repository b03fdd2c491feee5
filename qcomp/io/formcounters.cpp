/*
 * The counters window shows one TFrameCounter per shown logical counter, each row laid out in
 * seven fixed columns over the shared TCounterSetup. Operator edits arrive through AfterSet and
 * UserToggled and go to setup_, which acts on the driver and stores the row. ShowRow and
 * RefreshValues only display. A 400 ms timer runs while the form is shown and refreshes values and
 * speeds.
 */
#include "io/formcounters.h"

#include "io/countersetup.h"
#include "io/iodriver.h"
#include "params/param.h"
#include "toolkit/button.h"
#include "toolkit/checkbox.h"
#include "toolkit/graphics.h"
#include "toolkit/label.h"
#include "toolkit/timer.h"

namespace {

constexpr int kRowHeight = 58;
constexpr int kHeadHeight = 30;
// Column lefts and widths: index, enable, multiplier, swap, value, simulate, speed.
constexpr int kLeft[] = {4, 214, 270, 500, 556, 786, 842};
constexpr int kWidth[] = {206, 52, 226, 52, 226, 52, 190};

// Every field is 50 px high (kRowHeight - 8) at y 4. The label width is 110 only when there is a
// caption.
TqParam *MakeParam(TFrameCounter *frame, const QString &name, const QString &caption, int column,
                   int desim, double minV, double maxV)
{
    auto *p = new TqParam(frame);
    p->SetName(name);
    p->SetParentControl(frame);
    p->SetBounds(kLeft[column], 4, kWidth[column], kRowHeight - 8);
    p->SetLabelWidth(caption.isEmpty() ? 0 : 110);
    p->SetCaption(caption);
    p->SetDesim(desim);
    p->SetMinValue(minV);
    p->SetMaxValue(maxV);
    p->Ini()->SetIniName(QStringLiteral("-")); // the row stores itself
    return p;
}

TCheckBox *MakeBox(TFrameCounter *frame, const QString &name, int column)
{
    auto *b = new TCheckBox(frame);
    b->SetName(name);
    b->SetParentControl(frame);
    b->SetCaption(QString());
    // Check boxes sit 12 px in from their column's left edge.
    b->SetBounds(kLeft[column] + 12, 4, kWidth[column] - 12, kRowHeight - 8);
    return b;
}

} // namespace

TFrameCounter::TFrameCounter(QObject *owner, TCounterSetup &setup, int logical, const QString &caption)
    : TPanel(owner), setup_(setup), logical_(logical)
{
    SetName(QStringLiteral("FrameCounter%1").arg(logical));
    SetTag(logical);
    SetCaption(QString());
    // The 0..20 range matches the clamp in SetCounterNr.
    paramIndex_ = MakeParam(this, QStringLiteral("ParamIndex"), caption, 0, 0, 0, 20);
    paramIndex_->SetLabelWidth(130);
    cbEnabled_ = MakeBox(this, QStringLiteral("CBEnabled"), 1);
    paramMult_ = MakeParam(this, QStringLiteral("ParamMult"), QString(), 2, 8, -100000, 100000);
    paramMult_->SetIniDesim(1);
    paramMult_->SetHint(tr("= OldFactor * ( Measured / Counter )"));
    cbSwap_ = MakeBox(this, QStringLiteral("CBSwap"), 3);
    counter_ = MakeParam(this, QStringLiteral("Counter"), QString(), 4, 5, -1000000, 1000000);
    counter_->SetHint(tr("Give the counter value"));
    counter_->SetPrompt(tr("Counter value"));
    cbSimulate_ = MakeBox(this, QStringLiteral("CBSimulate"), 5);
    counterSpeed_ = new TCounter(this);
    counterSpeed_->SetName(QStringLiteral("CounterSpeed"));
    counterSpeed_->SetParentControl(this);
    counterSpeed_->SetBounds(kLeft[6], 4, kWidth[6], kRowHeight - 8);
    counterSpeed_->SetLabelWidth(0);
    counterSpeed_->SetCaption(QString());
    counterSpeed_->SetDesim(5);
    counterSpeed_->Ini()->SetIniName(QStringLiteral("-"));
    // The row is filled before the handlers below are connected.
    ShowRow();

    // Only what the operator does acts on the driver; showing the row does not.
    connect(paramIndex_, &TqParam::AfterSet, this, [this](QObject *, double &v, bool &) {
        // The value is rounded, so 3.6 selects driver counter 4. ShowRow then shows the clamped
        // number.
        setup_.SetCounterNr(logical_, qRound(v));
        ShowRow();
    });
    connect(paramMult_, &TqParam::AfterSet, this, [this](QObject *, double &v, bool &) {
        setup_.SetMultiplier(logical_, v);
        ShowRow();
    });
    connect(counter_, &TqParam::AfterSet, this, [this](QObject *, double &v, bool &) {
        // The value is not stored; RefreshValues reads back what the driver now holds.
        setup_.SetCounterValue(logical_, v);
        RefreshValues();
    });
    connect(cbEnabled_, &TCheckBox::UserToggled, this, [this](int, int) {
        setup_.SetEnabled(logical_, cbEnabled_->Checked());
    });
    connect(cbSwap_, &TCheckBox::UserToggled, this, [this](int, int) {
        setup_.SetSwapped(logical_, cbSwap_->Checked());
    });
    connect(cbSimulate_, &TCheckBox::UserToggled, this, [this](int, int) {
        setup_.SetSimulated(logical_, cbSimulate_->Checked());
        ShowRow(); // the box shows what the driver took
    });
}

void TFrameCounter::ShowRow()
{
    const TCounterRow &row = setup_.Row(logical_);
    paramIndex_->ShowValue(row.counterNr);
    paramMult_->ShowValue(row.multiplier);
    cbEnabled_->SetChecked(row.enabled);
    cbSwap_->SetChecked(row.swapped);
    cbSimulate_->SetChecked(row.simulated);
    UpdateSimulatedColor();
}

void TFrameCounter::UpdateSimulatedColor()
{
    // A simulated counter's value is drawn in red.
    counter_->SetValueColor(setup_.Row(logical_).simulated ? clRed : clWindow);
}

void TFrameCounter::RefreshValues()
{
    counter_->ShowValue(setup_.CounterValue(logical_));
    counterSpeed_->ShowValue(setup_.CounterSpeed(logical_));
}

TFormCounters::TFormCounters(QObject *owner, TCounterSetup &setup) : TForm(owner), setup_(setup)
{
    SetName(QStringLiteral("FormCounters"));
    SetCaption(tr("Counters"));
    QFont big = font();
    big.setPixelSize(15);
    setFont(big);
    setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 24px; height: 24px; }")); // a finger's size
    // The driver counter count is read once; Refresh and the row-multiplier accessors limit
    // indexes to it.
    physicalCount_ = IoDriver().GetCountOfFysCounters();

    static const char *const kHeads[] = {QT_TR_NOOP("Name      index"), QT_TR_NOOP("enb"),
                                         QT_TR_NOOP("Multiplier"), QT_TR_NOOP("Swap"),
                                         QT_TR_NOOP("Value"), QT_TR_NOOP("sim"), QT_TR_NOOP("Speed")};
    for (int c = 0; c < 7; ++c) {
        auto *head = new TLabel(this);
        head->SetName(QStringLiteral("LabelHead%1").arg(c));
        head->SetParentControl(ClientWidget());
        head->SetCaption(tr(kHeads[c]));
        head->SetBounds(kLeft[c] + 4, 6, kWidth[c], kHeadHeight - 6);
    }

    const int shown = TCounterSetup::kShownRows;
    for (int i = 0; i < shown; ++i) {
        // Row 0 is "Timer 1"; row i is "Counter i".
        const QString caption = i == 0 ? tr("Timer 1") : tr("Counter %1").arg(i);
        auto *row = new TFrameCounter(this, setup_, i, caption);
        row->SetParentControl(ClientWidget());
        // Row i sits at y = 30 + i * 58, so row 6 is at 378. Every row is 842 + 190 + 8 = 1040 px
        // wide.
        row->SetBounds(0, kHeadHeight + i * kRowHeight, kLeft[6] + kWidth[6] + 8, kRowHeight);
        rows_[i] = row;
    }
    // bottom = 30 + 7 * 58 = 436. The close button sits at 444, and the client is 506 px high.
    const int bottom = kHeadHeight + shown * kRowHeight;
    auto *close = new TButton(this);
    close->SetName(QStringLiteral("ButtonClose"));
    close->SetParentControl(ClientWidget());
    close->SetCaption(tr("&Close"));
    // The close button is right-aligned with the speed column: 842 + 190 - 150 = 882.
    close->SetBounds(kLeft[6] + kWidth[6] - 150, bottom + 8, 150, 54);
    connect(close, &TControl::OnClick, this, &TFormCounters::ButtonCloseClick);
    SetClientWidth(kLeft[6] + kWidth[6] + 8);
    SetClientHeight(bottom + 70);

    timer_ = new TTimer(this);
    timer_->SetName(QStringLiteral("Timer1"));
    timer_->SetEnabled(false);
    timer_->SetInterval(400);
    connect(timer_, &TTimer::OnTimer, this, [this](QObject *) { Refresh(); });
    // Rows are shown again on each show, since the setup may have changed while the form was
    // hidden. Values are refreshed once before the timer starts.
    connect(this, &TForm::OnShow, this, [this](QObject *) {
        for (TFrameCounter *row : rows_)
            if (row)
                row->ShowRow();
        Refresh();
        timer_->SetEnabled(true);
    });
    connect(this, &TForm::OnHide, this, [this](QObject *) { timer_->SetEnabled(false); });
}

TFrameCounter *TFormCounters::Row(int logical) const
{
    // A bad index gives null.
    return logical >= 0 && logical < int(rows_.size()) ? rows_[logical] : nullptr;
}

void TFormCounters::Refresh()
{
    // Rows 0 to physicalCount_ are refreshed, capped at the seven rows. With 4 driver counters,
    // rows 0 to 4 are refreshed.
    for (int i = 0; i <= physicalCount_ && i < int(rows_.size()); ++i)
        if (rows_[i])
            rows_[i]->RefreshValues();
}

void TFormCounters::ApplyAllRows()
{
    // Applies every row to the driver, then redraws the rows from the setup.
    setup_.ApplyAll();
    for (TFrameCounter *row : rows_)
        if (row)
            row->ShowRow();
}

void TFormCounters::ZeroValues()
{
    // Only the displayed values become 0; the driver counters are not touched.
    for (TFrameCounter *row : rows_)
        if (row)
            row->Counter()->ShowValue(0);
}

void TFormCounters::SetRowMultiplier(int index, double m)
{
    // Uses the same index limit as Refresh, so rows past physicalCount_ are ignored.
    if (index < 0 || index > physicalCount_ || !Row(index))
        return;
    setup_.SetMultiplier(index, m);
    Row(index)->ShowRow();
}

double TFormCounters::RowMultiplier(int index) const
{
    // Out of range gives 0.0.
    if (index < 0 || index > physicalCount_ || !Row(index))
        return 0.0;
    return setup_.Row(index).multiplier;
}

void TFormCounters::ButtonCloseClick(QObject *) { Close(); }
