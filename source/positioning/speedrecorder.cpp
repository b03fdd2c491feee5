#include "positioning/speedrecorder.h"

#include <QDateTime>
#include <QDir>

double TSpeedRecorder::Blend(double hz, double theoretical, double percentTheory, double &nextHz)
{
    return BlendStepDownDistance(reference_.get(), hz, theoretical, percentTheory, nextHz);
}

void TSpeedRecorder::BeginRun(double start, double pos, double goal)
{
    record_ = TSpeedData();
    record_.SetTimePerSpeed(timePerSpeed_.load());
    record_.SetStartTime(start);
    record_.SetStartPoint(pos); // before the goal: the goal is kept relative to it
    record_.SetGoal(goal);
    record_.SetOK(true);
    reference_.reset();
    timeShift_ = 0;
}

void TSpeedRecorder::TopSpeed(double hz)
{
    record_.SetMaxHz(hz);
    reference_ = history_.CopyFor(hz);
}

void TSpeedRecorder::Sample(double t, double pos, double speed, double hz)
{
    (void)hz;
    record_.AddSample(speed, pos, record_.StartTime() + t);
}

void TSpeedRecorder::Change(double hz, double speed, double pos, double t) { record_.AddChange(hz, speed, pos, t); }

void TSpeedRecorder::NotOK() { record_.SetOK(false); }

void TSpeedRecorder::EndRun(bool ok)
{
    if (!(record_.MaxHz() > 0))
        return; // the run never chose a speed: nothing to keep
    timeShift_ = record_.StepDownTimeShift(reference_.get());
    if (ok && logSpeed_.load()) {
        const QString name = SpeedFileName(QDateTime::currentDateTime());
        lastFile_ = folder_.isEmpty() ? name : QDir(folder_).filePath(name);
        record_.SaveToFile(lastFile_); // a failure is logged there; the history goes on
    }
    // A run that failed or was cancelled says nothing about its speed's record.
    if (ok && record_.OK())
        history_.AddOrReplace(record_);
    else if (ok)
        history_.MarkNotOK(record_.MaxHz());
}
