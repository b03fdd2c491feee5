// TSpeedRecorder: the line positioning's speed records. A run fills one record (its samples and
// every frequency the inverter took, the final stop included); the record kept for the run's top
// speed is its reference, whose run-out after a step-down blends into the step-down decision.
// A good run replaces the history's record of its top speed; a run that had to drop straight to
// the slow speed marks that record not OK. With "Log speed" each good run is also saved as a file
// in the folder "speed", by a writer beside the run so that the run answers without waiting for
// the disk. Called on the positioning thread, one run at a time; the history takes its own lock,
// so the window may clear it at any time.
//
// With a picture given, each run also draws into it: the current run's speed and that of a
// second encoder, a bar per frequency command, the planned braking profiles once the final
// stop is commanded, and after a good run the reference's speeds aligned at the step-down.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "positioning/parkio.h"
#include "positioning/parkmath.h"
#include "positioning/polylines.h"
#include "positioning/speeddata.h"

class TSpeedRecorder : public TParkSpeedRecords
{
public:
    explicit TSpeedRecorder(TSpeedDatas &history) : history_(history) {}
    ~TSpeedRecorder() override; // waits for a file still being written

    // "Log speed": save each good run.
    void SetLogSpeed(bool on) { logSpeed_.store(on); }
    // "t/speed" of the records.
    void SetTimePerSpeed(double t) { timePerSpeed_.store(t); }
    // Where the files go (the working folder when empty).
    void SetFolder(const QString &folder) { folder_ = folder; }
    // The last run's record (after EndRun; the positioning thread has let go of it).
    const TSpeedData &Last() const { return record_; }
    // The last run's time shift against its reference, for drawing them aligned.
    double LastTimeShift() const { return timeShift_; }
    // The file of the last run with "Log speed", once it is written: the run answers first and
    // its record goes to the file on a writer of its own.
    QString LastFile() const;
    void WaitSaved() const;
    // The picture the next runs draw into (none: no drawing), each line holding at most
    // `maxPoints`; `otherSpeed` reads the second encoder's speed. Set between runs.
    void SetPicture(std::shared_ptr<TPolyLines> picture, int maxPoints, std::function<double()> otherSpeed = {});

    double Blend(double hz, double theoretical, double percentTheory, double &nextHz) override;
    void BeginRun(double start, double pos, double goal) override;
    void TopSpeed(double hz) override;
    void Sample(double t, double pos, double speed, double hz) override;
    void Change(double hz, double speed, double pos, double t) override;
    void BrakeProfile(double t, const TBrakeProfile &profile) override;
    void NotOK() override;
    void EndRun(bool ok) override;

private:
    TSpeedDatas &history_;
    std::atomic<bool> logSpeed_{false};
    std::atomic<double> timePerSpeed_{0};
    QString folder_;
    TSpeedData record_;
    std::unique_ptr<TSpeedData> reference_;
    double timeShift_ = 0;
    bool correcting_ = false; // a forward run after the run's first one
    QString lastFile_;
    mutable std::future<void> saving_;

    std::shared_ptr<TPolyLines> picture_;
    int maxPoints_ = 0;
    std::function<double()> otherSpeed_;
    TPolyLinePtr bars_, theory_, current_, other_, saved_;
    std::vector<std::pair<double, TBrakeProfile>> profiles_;
};
