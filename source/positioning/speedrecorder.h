// TSpeedRecorder: the line positioning's speed records. A run fills one record (its samples and
// every frequency the inverter took, the final stop included); the record kept for the run's top
// speed is its reference, whose run-out after a step-down blends into the step-down decision.
// A good run replaces the history's record of its top speed; a run that had to drop straight to
// the slow speed marks that record not OK. With "Log speed" each good run is also saved as a file
// in the folder "speed". Called on the positioning thread, one run at a time; the history takes
// its own lock, so the window may clear it at any time.
#pragma once

#include <QString>
#include <atomic>
#include <memory>

#include "positioning/parkio.h"
#include "positioning/speeddata.h"

class TSpeedRecorder : public TParkSpeedRecords
{
public:
    explicit TSpeedRecorder(TSpeedDatas &history) : history_(history) {}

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
    QString LastFile() const { return lastFile_; }

    double Blend(double hz, double theoretical, double percentTheory, double &nextHz) override;
    void BeginRun(double start, double pos, double goal) override;
    void TopSpeed(double hz) override;
    void Sample(double t, double pos, double speed, double hz) override;
    void Change(double hz, double speed, double pos, double t) override;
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
    QString lastFile_;
};
