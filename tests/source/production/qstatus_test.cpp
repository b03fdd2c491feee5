/*
 * Tests the status bar helper of the production line: state panels that log a line only when their
 * value changes, owner-drawn alarm panels, the hydraulics panel trading width with the cut and
 * press panels, speed from the cutter reading over time, run time that counts only running states,
 * and texts looked up by run number. The fixture gives the helper a fake clock, cutter reading and
 * wait mask through the context callbacks. Each test moves time or the reading just by assigning a
 * field.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "production/qstatus.h"
#include "toolkit/statusbar.h"

namespace {

struct StatusFixture : ::testing::Test
{
    StatusFixture()
    {
        // The C locale makes numbers format with a dot, so the expected texts such as "60.0 m/min"
        // hold on any machine.
        QLocale::setDefault(QLocale::c());
        // The bar is prepared before the status object is built on that same bar.
        TqStatus::SetUpStatusBar(&bar);
        TqStatusContext ctx;
        // These lambdas read the fixture's fields each time they are called, so a later assignment
        // to now or reading is seen at once.
        ctx.log = [this](const QString &line) { log << line; };
        ctx.clock = [this] { return now; };
        ctx.cutterReading = [this] { return reading; };
        // SetRun(runProgWait) reads this mask through the pointer, which is how mask = 5 becomes
        // "Prg.Wait:5".
        ctx.waitMask = &mask;
        status = std::make_unique<TqStatus>(&bar, ctx);
        // Lines logged while the fixture was being built are dropped, so each test counts only its
        // own lines.
        log.clear();
    }
    TStatusBar bar;
    QStringList log;
    // Time is in seconds and the reading in millimetres: 1000 mm over 1.0 s gives 1 m/s, which is
    // 60.0 m/min.
    double now = 100.0;
    double reading = 0.0;
    int mask = 0;
    std::unique_ptr<TqStatus> status;
};

TEST_F(StatusFixture, StatesShowLogOnceAndAlarmPanelsAreRed)
{
    status->SetMain(TqStatus::runBatch);
    // The same state set a second time logs nothing, so exactly one line is expected.
    status->SetMain(TqStatus::runBatch);
    EXPECT_EQ(log, QStringList({"Line status: Batch"}));
    EXPECT_EQ(bar.PanelText(TqStatus::pnMain), QStringLiteral("Batch"));

    mask = 5;
    status->SetRun(TqStatus::runProgWait);
    EXPECT_EQ(bar.PanelText(TqStatus::pnRun), QStringLiteral("Prg.Wait:5"));
    // Owner drawing is the mark of an alarm panel; leaving the wait state for runSheet clears it
    // again.
    EXPECT_TRUE(bar.Panel(TqStatus::pnRun).ownerDraw);
    EXPECT_EQ(log.last(), QStringLiteral("Line run: Prg.Wait:5"));
    status->SetRun(TqStatus::runSheet);
    EXPECT_FALSE(bar.Panel(TqStatus::pnRun).ownerDraw);

    // With hydraulics off, the Hydr panel takes 100 pixels and the cut and press panels are hidden
    // at width 0; switching it on reverses this.
    status->SetHydr(false);
    EXPECT_EQ(bar.PanelText(TqStatus::pnHydr), QStringLiteral("Hydr. off"));
    EXPECT_TRUE(bar.Panel(TqStatus::pnHydr).ownerDraw);
    EXPECT_EQ(bar.Panel(TqStatus::pnHydr).width, 100);
    EXPECT_EQ(bar.Panel(TqStatus::pnCut).width, 0);
    EXPECT_EQ(bar.Panel(TqStatus::pnPress).width, 0);
    status->SetHydr(true);
    EXPECT_EQ(bar.Panel(TqStatus::pnHydr).width, 0);
    EXPECT_EQ(bar.Panel(TqStatus::pnCut).width, 50);

    log.clear();
    status->SetFrontCorrection(2);
    status->SetFrontCorrection(2); // already stored: the panel changes, no second line
    EXPECT_EQ(log, QStringList({"Front cor: Front correction 2"}));
    EXPECT_EQ(bar.PanelText(TqStatus::pnInfo), QStringLiteral("Front correction 2"));
    EXPECT_TRUE(bar.Panel(TqStatus::pnInfo).ownerDraw);
}

TEST_F(StatusFixture, SpeedFromTheLastStartMark)
{
    EXPECT_EQ(status->SpeedText(0), QStringLiteral("0 m/min")); // no division for a zero reading
    reading = 500;
    status->SetCutting(false); // restarts the speed reference
    now += 1.0;
    reading = 1500;
    // The reading went from 500 to 1500 mm in 1.0 s, so 1000 mm/s times 60 gives 60.0 m/min.
    EXPECT_EQ(status->UpdateSpeed(), QStringLiteral("60.0 m/min"));
    EXPECT_EQ(bar.PanelText(TqStatus::pnSpeed), QStringLiteral("60.0 m/min"));
    // Given 1500 with the same reference, the last-speed panel shows the same 60.0.
    status->ShowLastSpeed(1500);
    EXPECT_EQ(bar.PanelText(TqStatus::pnLastSpeed), QStringLiteral("60.0 m/min"));
}

TEST_F(StatusFixture, RunTimeCountsOnlyWhileTheLineRuns)
{
    // runSingle adds 10 s and runBatch adds 5 s, while the 100 s in runStop add nothing: 10 + 5 =
    // 15.
    status->SetMain(TqStatus::runSingle);
    now += 10;
    status->SetMain(TqStatus::runStop);
    now += 100;
    status->SetMain(TqStatus::runBatch);
    now += 5;
    EXPECT_DOUBLE_EQ(status->RunTime(), 15.0);
    // After a restart, only the 2 s that follow are counted.
    status->RestartRunTime();
    now += 2;
    EXPECT_DOUBLE_EQ(status->RunTime(), 2.0);
}

TEST(StatusTexts, GoalLogNumbers)
{
    EXPECT_EQ(TqStatus::RunTextByNumber(0), QString());
    EXPECT_EQ(TqStatus::RunTextByNumber(5), QStringLiteral("Prg.Wait"));
    EXPECT_EQ(TqStatus::RunTextByNumber(13), QStringLiteral("Run punch2"));
    EXPECT_EQ(TqStatus::RunTextByNumber(14), QStringLiteral("???"));
}

} // namespace

// The reading re-based after a cut (1800 to -100 at once) is no run backwards: the speed panel
// never shows the leap, and the next move is measured from the new reading.
TEST_F(StatusFixture, AReadingSetAnewIsNoSpeed)
{
    reading = 0;
    status->FollowReading();
    // Each step adds 150 mm in 0.15 s, which is 1000 mm/s or 60.0 m/min.
    for (int i = 1; i <= 12; ++i) { // 1 m/s
        now += 0.15;
        reading += 150;
        status->FollowReading();
    }
    EXPECT_EQ(bar.PanelText(TqStatus::pnSpeed), QStringLiteral("60.0 m/min"));
    now += 0.15;
    reading = -100;
    status->FollowReading();
    EXPECT_EQ(bar.PanelText(TqStatus::pnSpeed), QStringLiteral("60.0 m/min"));
    now += 0.15;
    reading = -70; // 0.2 m/s from the new reading
    // From the new base, 30 mm in 0.15 s is 200 mm/s, which is 12.0 m/min.
    status->FollowReading();
    EXPECT_EQ(bar.PanelText(TqStatus::pnSpeed), QStringLiteral("12.0 m/min"));

    // A re-base within a strip's speed, while the blade is down, is no speed either.
    status->SetCutting(true);
    now += 0.15;
    reading = -670; // 4 m/s if it were run
    status->FollowReading();
    EXPECT_EQ(bar.PanelText(TqStatus::pnSpeed), QStringLiteral("12.0 m/min"));
    status->SetCutting(false);
    now += 0.15;
    reading = -640;
    // Measured from -670, 30 mm in 0.15 s is again 12.0 m/min, so the leap while the blade was
    // down was not measured.
    status->FollowReading();
    EXPECT_EQ(bar.PanelText(TqStatus::pnSpeed), QStringLiteral("12.0 m/min"));
}
