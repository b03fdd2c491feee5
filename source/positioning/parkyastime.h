// TParkYasTime ("ParkYasTime", caption "ParkTime"): the stack conveyors' positioning window.
// A TPark with its own defaults (tolerances 20, "Max back" 2000) and fields, four conveyor
// groups ("Test", "Move", "Follow", "CoG") and the calibration drive ("Run Test" / "Cancel
// Test"). It owns the timed core (TTimePark) on the machine control window's conveyor
// estimate and command thread (its own when there is no such window, as in tests); the fields
// are copied into the core before every run, test and follow.
#pragma once

#include <QPointer>
#include <memory>

#include "positioning/park.h"
#include "positioning/timepark.h"
#include "toolkit/groupbox.h"

class QTimer;
class TButton;
class TCheckBoxIni;
class TConvEstimate;
class TConvThread;
class TOhjaus;

// A conveyor group frame: a caption and the boxes "1" to "4" (CB1 to CB4, kept in the
// settings under the frame's name).
class TConvGroupBox : public TGroupBox
{
    Q_OBJECT

public:
    TConvGroupBox(QObject *owner, const QString &name, const QString &caption, const QString &hint,
                  const QString &section, bool firstChecked);
    TConvGroup Group() const;
    TCheckBoxIni *Box(int n) const { return boxes_[size_t(n - 1)]; }

signals:
    void Clicked();

private:
    std::array<TCheckBoxIni *, 4> boxes_{};
};

class TParkYasTime : public TPark
{
    Q_OBJECT

public:
    explicit TParkYasTime(QObject *owner = nullptr);
    ~TParkYasTime() override; // a run is stopped and joined

    // The centre-of-gravity move: a run of the "CoG" group toward "Goal".
    bool Start() override;
    void Stop() override;
    void Cancel() override;
    // Resets the faults of the encoder-linked conveyor's inverter.
    void Prepare() override;

    bool StartGroup(const TConvGroup &group);
    // The stack holds `count` sheets, the conveyors last moved at `lastCount`.
    bool MoveAfterSheets(int count, int lastCount);
    void DriveGroup(const TConvGroup &group, bool resetFirst, double f);
    void StopGroup(const TConvGroup &group) { DriveGroup(group, false, 0); }
    double MaxGroupSpeed(const TConvGroup &group);
    // The line inverter's new frequency (any thread).
    void FollowLineSpeed(double f);

    TConvGroupBox *GroupBox(const QString &name) const;
    TTimePark &Core() { return *core_; }
    TConvEstimate &Estimate() const { return *est_; }
    // The core's settings as the fields hold them now.
    TTimeParkSettings Settings() const;
    bool RunningThread() const { return core_->Running(); }
    // Passes "M", the percentages, the link and the conveyors' inverters to the estimate and
    // the core (the settings only at rest); the fields' changes call it.
    void ApplySettings();

    // The calibration drive: "Run Test" after the operator confirms, its end when
    // "Test time" is over (the timer) and "Cancel Test".
    void RunTestClick();
    void TestTimeUp();
    void CancelTestClick();

private:
    class THost;
    void ThreadDone(bool ok);
    double LineEncoder() const;

    std::unique_ptr<THost> host_;
    QPointer<TOhjaus> ohjaus_;
    // Without the machine control window: an estimate and command thread of its own.
    std::unique_ptr<TParkClock> ownClock_;
    std::unique_ptr<TConvEstimate> ownEst_;
    std::unique_ptr<TConvThread> ownCmd_;
    TConvEstimate *est_ = nullptr;
    std::unique_ptr<TTimePark> core_;
    TConvGroupBox *test_ = nullptr, *move_ = nullptr, *follow_ = nullptr, *cog_ = nullptr;
    TButton *runTest_ = nullptr, *cancelTest_ = nullptr;
    QTimer *positionTimer_ = nullptr;
    QTimer *testTimer_ = nullptr;
};
