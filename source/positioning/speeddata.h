// Speed records of the line's forward runs. A record holds the strip's speed and position
// sampled over one run and every frequency command with the speed and position of that
// moment; the history keeps the last successful run per top speed, and the run at the same
// top speed takes it as its reference: how far the strip really ran after each step-down.
//
// A record is filled by one thread (the positioning thread) and is not locked. The history is
// changed by the positioning thread at the end of a run and cleared from the window, so it
// holds a lock and hands out copies only.
//
// Times are in seconds since the record's StartTime, positions in encoder units from its
// StartPoint, speeds in units per second, frequencies in Hz.
#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

struct TSpeedSample
{
    double Time = 0;
    double Pos = 0;
    double Speed = 0;
};

struct TSpeedChange
{
    double Time = 0;
    double Pos = 0;
    double Speed = 0;       // the strip's speed when the command went out
    double Hz = 0;          // the commanded frequency
    double SettleDist = 0;  // step-downs only: how far the strip ran at the previous step's
    double SettleTime = 0;  // settled speed before this command, and for how long
};

class TSpeedData
{
public:
    TSpeedData() = default;
    virtual ~TSpeedData() = default;
    TSpeedData(const TSpeedData &other) { Assign(other); }
    TSpeedData &operator=(const TSpeedData &other)
    {
        Assign(other);
        return *this;
    }
    TSpeedData(TSpeedData &&) = default;
    TSpeedData &operator=(TSpeedData &&) = default;

    // The run's top speed (Hz): the key of the history.
    double MaxHz() const { return maxHz_; }
    void SetMaxHz(double hz) { maxHz_ = hz; }
    // The goal is kept relative to StartPoint: set StartPoint first.
    double Goal() const { return startPoint_ + relativeGoal_; }
    void SetGoal(double goal) { relativeGoal_ = goal - startPoint_; }
    double StartPoint() const { return startPoint_; }
    void SetStartPoint(double pos) { startPoint_ = pos; }
    double StartTime() const { return startTime_; }
    void SetStartTime(double t) { startTime_ = t; }
    double RelativeGoal() const { return relativeGoal_; }
    void SetRelativeGoal(double g) { relativeGoal_ = g; }
    int Count() const { return int(samples_.size()); }
    int ChangeCount() const { return int(changes_.size()); }
    // The relative position of the final stop change; 0 when none was recorded.
    double StopPos() const { return stopIndex_ >= 0 ? changes_[size_t(stopIndex_)].Pos : 0; }
    // False when the run had to drop straight to the slow speed.
    bool OK() const { return ok_; }
    void SetOK(bool ok) { ok_ = ok; }
    // "t/speed": the least time the strip drives at each step speed.
    double TimePerSpeed() const { return timePerSpeed_; }
    void SetTimePerSpeed(double t) { timePerSpeed_ = t; }

    // A zero record when the index is out of range.
    const TSpeedSample &Sample(int i) const;
    const TSpeedChange &Change(int i) const;
    const std::vector<TSpeedSample> &Samples() const { return samples_; }
    const std::vector<TSpeedChange> &Changes() const { return changes_; }
    // Room before the next growth (the arrays grow by half, at least to 10).
    int SampleCapacity() const { return int(samples_.capacity()); }
    int ChangeCapacity() const { return int(changes_.capacity()); }
    // The index of the final stop change, -1 when none.
    int StopIndex() const { return stopIndex_; }

    // Fills in the settled distance and time of change k when it stepped down.
    virtual void ComputeSettle(int k);
    // Appends a sample as it is (already relative).
    virtual void AddSampleRaw(const TSpeedSample &sample);
    // Appends the reading of the moment `time` (clock) at `position` (encoder).
    virtual void AddSample(double speed, double position, double time);
    // A frequency command (hz) at that moment. hz 0 at speed 0 is the final stop.
    virtual void AddChange(double hz, double speed, double position, double time);
    // Appends a change as it is (a file's), without computing its settling.
    virtual void AddChangeRaw(const TSpeedChange &change);
    // Writes the record as text; a failure is logged ("pk") and only returns false.
    virtual bool SaveToFile(const QString &fileName) const;
    // Reads a record written by SaveToFile. Only complete lines count: a file cut short (or
    // with a bad line) leaves what was read before that point and returns false.
    virtual bool LoadFromFile(const QString &fileName);
    // Forgets the samples, the changes and the stop; the run's settings stay.
    virtual void Clear();
    // How much later than the reference this run stepped down from its top speed (s); 0
    // without a comparable reference.
    virtual double StepDownTimeShift(const TSpeedData *reference) const;
    // How far this run still travelled after stepping down from `hz` to its final stop; `hz`
    // becomes the frequency it stepped down to. 0 when it never did or never stopped.
    virtual double DistanceAfterStepDown(double &hz) const;
    // Copies everything.
    void Assign(const TSpeedData &source);

    // The index of the first change below `hz` after a change at exactly `hz`; -1 when none.
    int StepDownIndex(double hz) const;

    // The text SaveToFile writes.
    QByteArray ToText() const;
    // Reads text as LoadFromFile does.
    bool FromText(const QByteArray &text);

private:
    double maxHz_ = 0;
    double startPoint_ = 0;
    double startTime_ = 0;
    double relativeGoal_ = 0;
    bool ok_ = true;
    double timePerSpeed_ = 0;
    int stopIndex_ = -1;
    std::vector<TSpeedSample> samples_;
    std::vector<TSpeedChange> changes_;
};

// The history: at most one record per top speed (compared exactly). Any thread.
class TSpeedDatas
{
public:
    // Keeps a copy of the record, replacing the one of the same top speed.
    void AddOrReplace(const TSpeedData &record);
    void Clear();
    // A copy of the record of that top speed, or none.
    std::unique_ptr<TSpeedData> CopyFor(double hz) const;
    // The record of that top speed keeps its data but is no longer OK.
    void MarkNotOK(double hz);
    int Count() const;

private:
    TSpeedData *FindLocked(double hz) const;

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<TSpeedData>> records_;
};

// The distance the step-down decision plans with from commanded frequency `hz`: the
// theoretical distance blended by "% Theory" with how far the reference ran after its
// step-down from `hz`. The reference's next frequency replaces `nextHz` when lower.
double BlendStepDownDistance(const TSpeedData *reference, double hz, double theory, double percentTheory,
                             double &nextHz);

// The name a run's record is saved under: "speed/yymmdd hhnnss.hh.txt" (hundredths).
QString SpeedFileName(const QDateTime &time);
