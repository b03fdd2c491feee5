// Speed records: appending, the settling of step-downs, what a reference run tells the next run
// at the same top speed, the history shared by the positioning thread and the window, and the
// record's text file (its exact bytes, reading it back, files cut short, files that cannot be
// written).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "errors/errorlog.h"
#include "positioning/speeddata.h"
#include "support/files.h"

namespace {

// A run at top speed 30 Hz stepping down to 15 and 5 Hz before its final stop, relative to a
// start point of 0 unless the case says otherwise; the 5 Hz change held speed 100 and had run
// 40 units at the settled 15 Hz speed.
TSpeedData SteppedRun(bool ok, double startPoint, double goal, bool withStop = true)
{
    // Built from raw changes, so the settle values are taken as written rather than computed from
    // samples. The fields are time, position, speed, Hz, settle distance and settle time. The 30
    // -> 15 Hz step-down is at 800 and the stop is at 1010, which puts the stop 210 past the
    // step-down.
    TSpeedData r;
    r.SetStartPoint(startPoint);
    r.SetGoal(goal);
    r.SetMaxHz(30);
    r.SetOK(ok);
    r.SetTimePerSpeed(0.05);
    r.AddChangeRaw({0.1, 0, 0, 30, 0, 0});
    r.AddChangeRaw({2.0, 800, 1500, 15, 0, 0});
    r.AddChangeRaw({3.0, 950, 100, 5, 40, 0.4});
    if (withStop)
        r.AddChangeRaw({4.0, 1010, 0, 0, 0, 0});
    return r;
}

// Three samples and three changes, the last the final stop, at a start point of 5000.
TSpeedData SmallRecord()
{
    // Changes go through AddChange(Hz, speed, position, time), which works out the settling from
    // the samples already added; positions and times are kept relative to 5000 and 100.
    TSpeedData r;
    r.SetStartTime(100);
    r.SetStartPoint(5000);
    r.SetGoal(6020);
    r.SetMaxHz(30);
    r.AddSample(0, 5000, 100);
    r.AddSample(100.5, 5012.345, 101.2345);
    r.AddSample(123456.789, 4996.5, 102.5);
    r.AddChange(30, 0, 5000, 100);
    r.AddChange(15, 100.5, 5012.345, 101.2345);
    r.AddChange(0, 0, 5010.25, 103);
    return r;
}

// The file holds the samples first as time, position and speed, then the changes with Hz, settle
// distance and settle time added, and finally the start time, start point, relative goal and top
// speed. The columns are fixed-width, but speed 123456.789 overflows its 8 columns and prints
// whole as 123456.79. Sample 3's 4996.5 - 5000 gives -3.500.
const QByteArray kSmallRecordText = "  0.0000,   0.000,    0.00\n"
                                    "  1.2345,  12.345,  100.50\n"
                                    "  2.5000,  -3.500,123456.79\n"
                                    "=======================================\n"
                                    "  0.0000,   0.000,    0.00, 30.00, 0.000, 0.00\n"
                                    "  1.2345,  12.345,  100.50, 15.00,12.345, 1.23\n"
                                    "  3.0000,  10.250,    0.00,  0.00, 0.000, 0.00\n"
                                    "=======================================\n"
                                    "100.0000,5000.000,1020.000, 30.00\n";

// Exact comparison: values parsed from a cut text must equal those parsed from the full text.
void ExpectSameSample(const TSpeedSample &a, const TSpeedSample &b)
{
    EXPECT_EQ(a.Time, b.Time);
    EXPECT_EQ(a.Pos, b.Pos);
    EXPECT_EQ(a.Speed, b.Speed);
}

void ExpectSameChange(const TSpeedChange &a, const TSpeedChange &b)
{
    EXPECT_EQ(a.Time, b.Time);
    EXPECT_EQ(a.Pos, b.Pos);
    EXPECT_EQ(a.Speed, b.Speed);
    EXPECT_EQ(a.Hz, b.Hz);
    EXPECT_EQ(a.SettleDist, b.SettleDist);
    EXPECT_EQ(a.SettleTime, b.SettleTime);
}

} // namespace

TEST(SpeedDataTest, SamplesAreRelativeAndTheArraysGrowByHalf)
{
    TSpeedData r;
    r.SetStartTime(50);
    r.SetStartPoint(-200);
    r.SetGoal(800);
    // The relative goal is the goal minus the start point: 800 - (-200) = 1000, while Goal keeps
    // 800.
    EXPECT_EQ(r.RelativeGoal(), 1000);
    EXPECT_EQ(r.Goal(), 800);

    std::vector<int> capacities;
    for (int i = 0; i < 40; ++i) {
        // AddSample takes speed, position and time, in that order.
        r.AddSample(i * 10, -200 + i, 50 + i / 10.0);
        if (capacities.empty() || capacities.back() != r.SampleCapacity())
            capacities.push_back(r.SampleCapacity());
    }
    // The array starts at 10 and grows by half, truncated: 15, then 22 (from 22.5), 33 and 49
    // (from 49.5), which is enough for 40.
    EXPECT_EQ(capacities, (std::vector<int>{10, 15, 22, 33, 49}));
    EXPECT_EQ(r.Count(), 40);
    // Sample 7: time 50.7 - 50 = 0.7, position -193 - (-200) = 7, and speed 70 as given.
    EXPECT_NEAR(r.Sample(7).Time, 0.7, 1e-9);
    EXPECT_EQ(r.Sample(7).Pos, 7);
    EXPECT_EQ(r.Sample(7).Speed, 70);
    // An index outside 0..Count-1 gives an all-zero sample and change rather than failing.
    for (int out : {-1, 40, 1000}) {
        EXPECT_EQ(r.Sample(out).Time, 0);
        EXPECT_EQ(r.Sample(out).Speed, 0);
        EXPECT_EQ(r.Change(out).Hz, 0);
    }

    for (int i = 0; i < 11; ++i)
        r.AddChange(5, 0, 0, 50);
    // Changes grow the same way: 11 changes go past 10, so the capacity becomes 15.
    EXPECT_EQ(r.ChangeCapacity(), 15);
    EXPECT_EQ(r.StopPos(), 0) << "no change at 0 Hz and speed 0";
}

// The strip ramps to speed 1000 at 30 Hz in the first second, gets 15 Hz at t = 1, slows
// until t = 1.5 and holds 500 until 5 Hz is commanded at t = 3.
TEST(SpeedDataTest, AStepDownRecordsHowLongTheStripRanAtTheSettledSpeed)
{
    TSpeedData r;
    r.SetStartTime(100);
    const auto speedAt = [](int i) { return i <= 10 ? 100.0 * i : i <= 15 ? 1000.0 - 100 * (i - 10) : 500.0; };
    const auto posAt = [](int i) { return 10.0 * i * i; };
    r.AddChange(30, 0, 0, 100);
    for (int i = 0; i <= 30; ++i) {
        r.AddSample(speedAt(i), posAt(i), 100 + i / 10.0);
        if (i == 10)
            r.AddChange(15, 1000, posAt(i), 101);
    }
    r.AddChange(5, 500, posAt(30), 103);
    r.AddChange(10, 300, posAt(30), 103.5); // a rise: nothing to settle
    // The 15 Hz change: from the 30 Hz command to it the strip never ran faster than the
    // settled limit, so all of that second counts.
    EXPECT_EQ(r.Change(1).SettleDist, posAt(10) - posAt(0));
    EXPECT_EQ(r.Change(1).SettleTime, 1.0);
    // The 5 Hz change: the samples still above 1.12 x 500 + 10 (up to t = 1.4) do not count.
    EXPECT_EQ(r.Change(2).SettleDist, posAt(30) - posAt(15));
    EXPECT_EQ(r.Change(2).SettleTime, 1.5);
    // A rise from 5 to 10 Hz and the first change record no settling.
    EXPECT_EQ(r.Change(3).SettleDist, 0);
    EXPECT_EQ(r.Change(0).SettleDist, 0);

    struct TCase
    {
        const char *name;
        double stepTime; // the step-down 30 -> 15 Hz, at speed 800
        double commandSpeed;
    };
    // A step-down dated before the first sample, or one commanded at speed 0, records no settling.
    const TCase cases[] = {
        {"before any sample", 99.5, 800},
        {"at speed 0", 102, 0},
    };
    for (const TCase &c : cases) {
        TSpeedData s;
        s.SetStartTime(100);
        s.AddChange(30, 0, 0, 99);
        for (int i = 0; i <= 30; ++i)
            s.AddSample(speedAt(i), posAt(i), 100 + i / 10.0);
        s.AddChange(15, c.commandSpeed, 0, c.stepTime);
        EXPECT_EQ(s.Change(1).SettleDist, 0) << c.name;
        EXPECT_EQ(s.Change(1).SettleTime, 0) << c.name;
    }
}

// DistanceAfterStepDown(hz) finds the step-down from hz and returns how far the reference ran from
// it to the stop; it also sets hz to the Hz stepped down to.
TEST(SpeedDataTest, DistanceAfterAStepDownComesFromTheReferenceRun)
{
    struct TCase
    {
        const char *name;
        bool ok;
        double startPoint;
        double goal;
        double hz;
        double expect;
        double expectHz;
        bool withStop = true;
    };
    // From 30 Hz the distance is 1010 - 800 = 210. An OK run stopped 10 short of 1020 takes off
    // the next change's settle distance of 40 and adds its speed times the time per speed, 100 ×
    // 0.05, giving 175; a run past its goal keeps 210. From 15 Hz the next change is the stop, so
    // the distance is 1010 - 950 = 60 and hz becomes 5. With no stop, or no change from hz, the
    // result is 0 and hz is left as it was.
    const TCase cases[] = {
        {"not OK: stop minus step-down", false, 0, 1020, 30, 210, 15},
        {"never commanded", false, 0, 1020, 25, 0, 25},
        {"OK, stopped short of its goal", true, 0, 1020, 30, 210 - 40 + 100 * 0.05, 15},
        {"OK, stopped beyond its goal", true, 0, 1000, 30, 210, 15},
        {"start point 5000, short of the goal", true, 5000, 6020, 30, 175, 15},
        {"start point 5000, beyond the goal", true, 5000, 6000, 30, 210, 15},
        {"negative start point, short of the goal", true, -3000, -1980, 30, 175, 15},
        {"from 15 Hz, the next change is the stop", true, 0, 1020, 15, 60, 5},
        {"from 5 Hz, the step-down is the stop", true, 0, 1020, 5, 0, 0},
        {"no stop change", false, 0, 1020, 30, 0, 30, false},
    };
    for (const TCase &c : cases) {
        const TSpeedData r = SteppedRun(c.ok, c.startPoint, c.goal, c.withStop);
        double hz = c.hz;
        EXPECT_DOUBLE_EQ(r.DistanceAfterStepDown(hz), c.expect) << c.name;
        EXPECT_EQ(hz, c.expectHz) << c.name;
    }
}

TEST(SpeedDataTest, TheStepDownDecisionBlendsTheoryWithTheReference)
{
    // BlendStepDownDistance mixes a theoretical 500 with the reference's distance after its
    // step-down, with the percent giving the theory's share. This reference steps down from 30 to
    // 15 at 800 and stops at 1200, 400 later, so 60 % gives 0.6 × 500 + 0.4 × 400 = 460.
    TSpeedData ref;
    ref.SetMaxHz(30);
    ref.SetOK(false);
    ref.AddChangeRaw({0.1, 0, 0, 30, 0, 0});
    ref.AddChangeRaw({2.0, 800, 1500, 15, 0, 0});
    ref.AddChangeRaw({4.0, 1200, 0, 0, 0, 0});
    TSpeedData noStop = SteppedRun(false, 0, 1020, false);

    struct TCase
    {
        const char *name;
        const TSpeedData *reference;
        double hz;
        double percent;
        double plannedNext;
        double expect;
        double expectNext;
    };
    // The planned next Hz drops to the reference's 15 when it is higher (20) and stays when it is
    // lower (10). At 100 % it stays at 20, and at 0 % it becomes 15. Without a usable reference
    // (none at all, no stop, or never at 25 Hz) the result is all theory.
    const TCase cases[] = {
        {"60 % theory", &ref, 30, 60, 10, 460, 10},
        {"the reference stepped lower", &ref, 30, 60, 20, 460, 15},
        {"all theory", &ref, 30, 100, 20, 500, 20},
        {"all reference", &ref, 30, 0, 20, 400, 15},
        {"no reference", nullptr, 30, 60, 20, 500, 20},
        {"the reference never stopped", &noStop, 30, 60, 20, 500, 20},
        {"the reference never ran at that speed", &ref, 25, 60, 20, 500, 20},
    };
    for (const TCase &c : cases) {
        double next = c.plannedNext;
        EXPECT_DOUBLE_EQ(BlendStepDownDistance(c.reference, c.hz, 500, c.percent, next), c.expect) << c.name;
        EXPECT_EQ(next, c.expectNext) << c.name;
    }
}

TEST(SpeedDataTest, TheTimeShiftComparesTheStepDownsFromTheTopSpeed)
{
    TSpeedData run = SteppedRun(true, 0, 1020);
    TSpeedData ref;
    ref.SetMaxHz(30);
    ref.AddChangeRaw({0.1, 0, 0, 30, 0, 0});
    ref.AddChangeRaw({1.7, 700, 1500, 20, 0, 0});
    // The shift is this run's time of its step-down from the top speed minus the reference's: 2.0
    // - 1.7 = 0.3, and the reverse gives -0.3.
    EXPECT_DOUBLE_EQ(run.StepDownTimeShift(&ref), 2.0 - 1.7);
    EXPECT_DOUBLE_EQ(ref.StepDownTimeShift(&run), 1.7 - 2.0);
    EXPECT_EQ(run.StepDownTimeShift(nullptr), 0);

    TSpeedData other = ref;
    other.SetMaxHz(20);
    // The shift is 0 with no reference, with another top speed, or with no step-down on either
    // side.
    EXPECT_EQ(run.StepDownTimeShift(&other), 0) << "another top speed";
    TSpeedData noStep;
    noStep.SetMaxHz(30);
    noStep.AddChangeRaw({0.1, 0, 0, 30, 0, 0});
    EXPECT_EQ(run.StepDownTimeShift(&noStep), 0) << "the reference never stepped down";
    EXPECT_EQ(noStep.StepDownTimeShift(&run), 0);
}

TEST(SpeedDataTest, TheHistoryKeepsTheLastRunPerTopSpeed)
{
    TSpeedDatas history;
    TSpeedData first = SteppedRun(true, 0, 1020);
    first.AddSample(1, 2, 3);
    // The history keeps one record per top speed: SmallRecord, also at 30 Hz, replaces the first
    // run, and the 20 Hz run adds a second entry.
    history.AddOrReplace(first);
    TSpeedData second = SmallRecord();
    history.AddOrReplace(second);
    TSpeedData at20 = SteppedRun(true, 0, 1020);
    at20.SetMaxHz(20);
    history.AddOrReplace(at20);
    EXPECT_EQ(history.Count(), 2);

    // CopyFor gives the caller its own copy, or null when no record has that top speed.
    std::unique_ptr<TSpeedData> copy = history.CopyFor(30);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Count(), 3) << "the later run at 30 Hz";
    EXPECT_EQ(copy->StopIndex(), 2);
    // The stop position is 5010.25 - 5000 = 10.25, relative to the start point.
    EXPECT_EQ(copy->StopPos(), 10.25);
    EXPECT_EQ(copy->StartPoint(), 5000);
    EXPECT_EQ(copy->RelativeGoal(), 1020);
    copy->Clear();
    EXPECT_EQ(history.CopyFor(30)->Count(), 3) << "a copy is the caller's own";
    EXPECT_FALSE(history.CopyFor(25));

    // MarkNotOK clears OK on the record for that top speed and keeps its data; 25 Hz has no
    // record, so nothing changes.
    history.MarkNotOK(30);
    history.MarkNotOK(25);
    copy = history.CopyFor(30);
    EXPECT_FALSE(copy->OK());
    EXPECT_EQ(copy->Count(), 3) << "the data stay";
    EXPECT_EQ(copy->ChangeCount(), 3);
    EXPECT_TRUE(history.CopyFor(20)->OK());
    EXPECT_EQ(history.CopyFor(20)->TimePerSpeed(), 0.05);

    // Adding SmallRecord again replaces the marked record, and its copy is OK again.
    history.AddOrReplace(second);
    EXPECT_TRUE(history.CopyFor(30)->OK()) << "a new successful run replaces the marked one";
    history.Clear();
    EXPECT_EQ(history.Count(), 0);
    EXPECT_FALSE(history.CopyFor(30));
}

// The window clears the history while the positioning thread replaces and copies records (of
// a real run's size, whose arrays the allocator gives back to the system when freed).
TEST(SpeedDataTest, TheHistoryCanBeClearedWhileARunUsesIt)
{
    constexpr int kSamples = 20000;
    TSpeedDatas history;
    TSpeedData run = SteppedRun(true, 0, 1020);
    for (int i = 0; i < kSamples; ++i)
        run.AddSample(i, i, i);
    std::atomic_bool done{false};
    std::atomic_int bad{0};
    // The thread cycles through top speeds 10, 11 and 12, replacing one record and copying the
    // next while the main thread clears the history. Any copy it gets must be whole: all 20000
    // samples, 4 changes and the last sample intact.
    std::thread positioning([&] {
        for (int i = 0; i < 300; ++i) {
            run.SetMaxHz(10 + i % 3);
            history.AddOrReplace(run);
            // A null copy, as after a clear, is not counted.
            if (std::unique_ptr<TSpeedData> ref = history.CopyFor(10 + (i + 1) % 3))
                if (ref->Count() != kSamples || ref->ChangeCount() != 4 || ref->Sample(kSamples - 1).Pos != kSamples - 1)
                    ++bad;
            history.MarkNotOK(10 + i % 3);
        }
        done = true;
    });
    while (!done) {
        history.Clear();
        // Only three top speeds are used, so Count may never exceed 3.
        if (history.Count() > 3)
            ++bad;
    }
    positioning.join();
    EXPECT_EQ(bad, 0);
}

TEST(SpeedDataTest, TheFileHoldsFixedWidthColumns)
{
    QTemporaryDir dir;
    const TSpeedData r = SmallRecord();
    EXPECT_EQ(r.ToText(), kSmallRecordText);
    // A backslash in the name counts as a folder separator: the record lands in speed/, which
    // SaveToFile creates.
    const QString name = dir.filePath(QStringLiteral("speed\\261213 153012.45.txt"));
    ASSERT_TRUE(r.SaveToFile(name)) << "the missing folder is made";
    EXPECT_EQ(ReadBytes(dir.filePath(QStringLiteral("speed/261213 153012.45.txt"))), kSmallRecordText);

    TSpeedData empty;
    // An empty record still writes both separators and a closing line of zeros.
    EXPECT_EQ(empty.ToText(), "=======================================\n"
                              "=======================================\n"
                              "  0.0000,   0.000,   0.000,  0.00\n");

    const QDateTime t(QDate(2026, 3, 5), QTime(7, 8, 9, 456));
    // Each field has two digits, and the milliseconds 456 give 45: cut, not rounded.
    EXPECT_EQ(SpeedFileName(t), QStringLiteral("speed/260305 070809.45.txt"));
}

TEST(SpeedDataTest, AFileReadsBackAsItWasWritten)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("r.txt"));
    ASSERT_TRUE(SmallRecord().SaveToFile(name));
    TSpeedData r;
    // Loading replaces what the record held, so the sample added here is gone.
    r.AddSample(9, 9, 9); // what was there before goes
    ASSERT_TRUE(r.LoadFromFile(name));
    EXPECT_EQ(r.ToText(), kSmallRecordText);
    EXPECT_EQ(r.StartTime(), 100);
    EXPECT_EQ(r.StartPoint(), 5000);
    EXPECT_EQ(r.Goal(), 6020);
    EXPECT_EQ(r.MaxHz(), 30);
    EXPECT_EQ(r.StopIndex(), 2);
    // The settle values come back as written: 12.345.
    EXPECT_EQ(r.Change(1).SettleDist, 12.345);

    QByteArray crlf = kSmallRecordText;
    // CRLF line ends read the same as LF.
    crlf.replace("\n", "\r\n");
    TSpeedData w;
    ASSERT_TRUE(w.FromText(crlf));
    EXPECT_EQ(w.ToText(), kSmallRecordText);

    // A missing file fails and leaves the record empty, with the content read before it cleared.
    EXPECT_FALSE(w.LoadFromFile(dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_EQ(w.Count(), 0);
}

// Every cut of the file keeps the complete lines before it, exactly as the whole file has them.
TEST(SpeedDataTest, AFileCutShortKeepsWhatWasRead)
{
    TSpeedData full;
    ASSERT_TRUE(full.FromText(kSmallRecordText));
    for (int cut = 0; cut < kSmallRecordText.size(); ++cut) {
        const QByteArray part = kSmallRecordText.left(cut);
        TSpeedData r;
        r.SetMaxHz(77);
        EXPECT_FALSE(r.FromText(part)) << cut;
        const int complete = int(part.count('\n'));
        const int samples = std::min(complete, 3);
        const int changes = std::clamp(complete - 4, 0, 3);
        ASSERT_EQ(r.Count(), samples) << cut;
        ASSERT_EQ(r.ChangeCount(), changes) << cut;
        for (int i = 0; i < samples; ++i)
            ExpectSameSample(r.Sample(i), full.Sample(i));
        for (int i = 0; i < changes; ++i)
            ExpectSameChange(r.Change(i), full.Change(i));
        // StopIndex is 2 only once the third change, at 0 Hz, has been read; otherwise it is -1.
        EXPECT_EQ(r.StopIndex(), changes == 3 ? 2 : -1) << cut;
        // The MaxHz set before reading stays, as only the closing line sets it.
        EXPECT_EQ(r.MaxHz(), 77) << "the closing line was not read: " << cut;
    }

    // A line that is not numbers ends the reading there.
    QByteArray bad = kSmallRecordText;
    // The third sample line is spoiled: the two lines before it are kept, and no change is read.
    bad.replace("  2.5000,  -3.500,", "  2.5000,  -3.5x0,");
    TSpeedData r;
    EXPECT_FALSE(r.FromText(bad));
    EXPECT_EQ(r.Count(), 2);
    EXPECT_EQ(r.ChangeCount(), 0);
}

TEST(SpeedDataTest, ARecordThatCannotBeWrittenIsLoggedAndStaysAsItWas)
{
    QTemporaryDir dir;
    TErrorLog log(dir.filePath(QStringLiteral("errorlog.txt")));
    // A file named speed blocks the folder, and other/taken.txt is a folder where the file would
    // go.
    WriteBytes(dir.filePath(QStringLiteral("speed")), "a file where the folder should be");
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("other/taken.txt")));

    const QString names[] = {dir.filePath(QStringLiteral("speed/a.txt")),
                             dir.filePath(QStringLiteral("other/taken.txt"))};
    for (const QString &name : names) {
        const TSpeedData r = SmallRecord();
        EXPECT_FALSE(r.SaveToFile(name)) << qPrintable(name);
        EXPECT_EQ(r.ToText(), kSmallRecordText);
    }
    log.Drain();
    // Each failed save leaves a line naming its target.
    const QByteArray text = ReadBytes(log.FileName());
    for (const QString &name : names)
        EXPECT_TRUE(text.contains(("Speed record not saved to " + name).toUtf8())) << text.constData();
    // Neither blocker is touched: the file keeps its bytes, and taken.txt is still a folder.
    EXPECT_EQ(ReadBytes(dir.filePath(QStringLiteral("speed"))), "a file where the folder should be");
    EXPECT_TRUE(QFileInfo(names[1]).isDir());
}
