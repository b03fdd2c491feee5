// TFormCounters: the counters window ("Counters"). One row per logical counter shown
// ("Timer 1", "Counter 1" to "Counter 6"): the driver counter behind it, enable, multiplier,
// direction swap, simulation, the value (which the operator may set) and the speed. Every
// change acts on the driver at once through the I/O window's counter rows and is stored; the
// values refresh every 400 ms while the window is shown.
#pragma once

#include <array>

#include "toolkit/form.h"
#include "toolkit/panel.h"

class TCheckBox;
class TCounter;
class TCounterSetup;
class TqParam;
class TTimer;

class TFrameCounter : public TPanel
{
    Q_OBJECT

public:
    // `logical` is the row's logical counter index (its tag).
    TFrameCounter(QObject *owner, TCounterSetup &setup, int logical, const QString &caption);

    void ShowRow();       // the stored row into the fields
    void RefreshValues(); // value and speed from the driver

    TqParam *ParamIndex() const { return paramIndex_; }
    TCheckBox *CBEnabled() const { return cbEnabled_; }
    TqParam *ParamMult() const { return paramMult_; }
    TCheckBox *CBSwap() const { return cbSwap_; }
    TqParam *Counter() const { return counter_; }
    TCounter *CounterSpeed() const { return counterSpeed_; }
    TCheckBox *CBSimulate() const { return cbSimulate_; }

private:
    void UpdateSimulatedColor();

    TCounterSetup &setup_;
    int logical_;
    TqParam *paramIndex_;
    TCheckBox *cbEnabled_;
    TqParam *paramMult_;
    TCheckBox *cbSwap_;
    TqParam *counter_;
    TCounter *counterSpeed_;
    TCheckBox *cbSimulate_;
};

class TFormCounters : public TForm
{
    Q_OBJECT

public:
    TFormCounters(QObject *owner, TCounterSetup &setup);

    // Row by logical index, null where no row is shown.
    TFrameCounter *Row(int logical) const;
    void ApplyAllRows();
    void ZeroValues();
    void SetRowMultiplier(int index, double m);
    double RowMultiplier(int index) const;
    void Refresh();

public slots:
    void ButtonCloseClick(QObject *Sender);

private:
    TCounterSetup &setup_;
    std::array<TFrameCounter *, 17> rows_{};
    int physicalCount_ = 0;
    TTimer *timer_ = nullptr;
};
