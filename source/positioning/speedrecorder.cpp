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
    correcting_ = false;
    profiles_.clear();
    bars_ = theory_ = current_ = other_ = saved_ = TPolyLines::EmptyLine();
    if (picture_) {
        picture_->Clear();
        bars_ = picture_->AddLine(1, clYellow, QStringLiteral("Last speed change positions"), maxPoints_, 0);
        theory_ = picture_->AddLine(0, clBlack, QStringLiteral("Theoretical curve"), maxPoints_, 0);
        current_ = picture_->AddLine(0, clBlue, QStringLiteral("Current run curve"), maxPoints_, 0);
        other_ = picture_->AddLine(0, clGreen, QStringLiteral("Current run curve from other encoder"), maxPoints_, 0);
        saved_ = picture_->AddLine(0, clLime, QStringLiteral("Last saved run curve"), maxPoints_, 0);
    }
}

void TSpeedRecorder::SetPicture(std::shared_ptr<TPolyLines> picture, int maxPoints, std::function<double()> otherSpeed)
{
    picture_ = std::move(picture);
    maxPoints_ = maxPoints;
    otherSpeed_ = std::move(otherSpeed);
    bars_ = theory_ = current_ = other_ = saved_ = TPolyLines::EmptyLine();
}

void TSpeedRecorder::BrakeProfile(double t, const TBrakeProfile &profile)
{
    if (picture_)
        profiles_.emplace_back(t, profile);
}

void TSpeedRecorder::TopSpeed(double hz)
{
    // A later forward run of the same positioning is a correction after the first stop, at a
    // speed of its own: the record (its key, its reference, its OK) stays the first run's.
    if (record_.MaxHz() > 0) {
        correcting_ = true;
        return;
    }
    record_.SetMaxHz(hz);
    reference_ = history_.CopyFor(hz);
}

void TSpeedRecorder::Sample(double t, double pos, double speed, double hz)
{
    (void)hz;
    record_.AddSample(speed, pos, record_.StartTime() + t);
    if (!picture_)
        return;
    current_->Add(t, speed);
    if (otherSpeed_)
        other_->Add(t, otherSpeed_());
    picture_->Changed();
}

void TSpeedRecorder::Change(double hz, double speed, double pos, double t)
{
    record_.AddChange(hz, speed, pos, t);
    if (!picture_)
        return;
    bars_->Add(t - record_.StartTime(), speed);
    if (hz == 0 && speed == 0) {
        // The final stop: the braking the run planned, each profile as 200 points.
        constexpr int kProfilePoints = 200;
        for (const auto &[t0, profile] : profiles_)
            for (int i = 0; i < kProfilePoints; ++i) {
                const double dt = profile.Time() * i / (kProfilePoints - 1);
                theory_->Add(t0 + dt, profile.SpeedAt(dt));
            }
        profiles_.clear();
    }
    picture_->Changed();
}

void TSpeedRecorder::NotOK()
{
    if (!correcting_)
        record_.SetOK(false);
}

TSpeedRecorder::~TSpeedRecorder() { WaitSaved(); }

void TSpeedRecorder::WaitSaved() const
{
    if (saving_.valid())
        saving_.wait();
}

QString TSpeedRecorder::LastFile() const
{
    WaitSaved();
    return lastFile_;
}

void TSpeedRecorder::EndRun(bool ok)
{
    if (!(record_.MaxHz() > 0))
        return; // the run never chose a speed: nothing to keep
    timeShift_ = record_.StepDownTimeShift(reference_.get());
    if (ok && logSpeed_.load()) {
        // Written beside the run: its answer does not wait for the disk. One file at a time.
        WaitSaved();
        const QString name = SpeedFileName(QDateTime::currentDateTime());
        lastFile_ = folder_.isEmpty() ? name : QDir(folder_).filePath(name);
        saving_ = std::async(std::launch::async, [copy = std::make_shared<TSpeedData>(record_), file = lastFile_] {
            copy->SaveToFile(file); // a failure is logged there; the history goes on
        });
    }
    // A run that failed or was cancelled says nothing about its speed's record.
    if (ok && record_.OK())
        history_.AddOrReplace(record_);
    else if (ok)
        history_.MarkNotOK(record_.MaxHz());
    if (ok && picture_ && reference_) {
        for (const TSpeedSample &sample : reference_->Samples())
            saved_->Add(sample.Time + timeShift_, sample.Speed);
        picture_->Changed();
    }
}
