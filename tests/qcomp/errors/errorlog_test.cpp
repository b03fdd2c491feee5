// The error log without windows: destinations per type, the repeat filter, the limit, the file,
// reports from many threads and reports after the log has gone.
#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "errorfixture.h"

namespace {

// Each test gets a fresh TErrorLog whose shown lines, show requests and extra writer lines are
// collected in the fields below.
class ErrorLog : public ErrorSandbox
{
protected:
    void SetUp() override
    {
        ErrorSandbox::SetUp();
        log_ = std::make_unique<TErrorLog>();
        QObject::connect(log_.get(), &TErrorLog::LineShown, [this](const QString &line) { shown_ << line; });
        QObject::connect(log_.get(), &TErrorLog::ShowRequested, [this] { ++showRequests_; });
        log_->SetExtraWriter([this](const QString &line) {
            extra_ << line;
            return true;
        });
    }
    void TearDown() override
    {
        // The log is destroyed before the sandbox's TearDown closes the log and restores the queue
        // limits.
        log_.reset();
        ErrorSandbox::TearDown();
    }

    std::unique_ptr<TErrorLog> log_;
    QStringList shown_;
    QStringList extra_;
    int showRequests_ = 0;
};

} // namespace

TEST_F(ErrorLog, EachSwitchSendsTheLineWhereItSays)
{
    struct Case
    {
        const char *code;
        bool show, log, ext, showing;
        bool toList, toFile, toExtra;
    };
    // Each case sets the type's show, log and ext switches and whether the window is showing, then
    // says where the line must land; for example, d4 is logged and ext but not shown, so it
    // reaches the file and the extra writer but not the list.
    const Case cases[] = {
        {"d1", true, false, false, true, true, false, false},
        {"d2", false, true, false, true, false, true, false},
        {"d3", true, true, true, true, true, true, true},
        {"d4", false, true, true, true, false, true, true},
        // Ext alone sends nothing: the extra writer only gets shown or logged lines.
        {"d5", false, false, true, true, false, false, false},
        // The window closed: shown-only lines are dropped, logged ones still go to the file.
        {"d6", true, false, true, false, false, false, false},
        {"d7", true, true, false, false, false, true, false},
        {"d8", false, false, false, true, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        shown_.clear();
        extra_.clear();
        // Removing the file lets each case see only its own line.
        QFile::remove(LogPath());
        log_->SetShowing(c.showing);
        TCommError *type = Type(QString::fromLatin1(c.code), c.show, c.log, c.ext);
        type->Post(QStringLiteral("message of ") + QLatin1String(c.code));
        // Drain delivers queued lines at once, so the checks right after it see them without
        // pumping events.
        log_->Drain();
        const QString body = QLatin1String(c.code) + QStringLiteral("\tmessage of ") + QLatin1String(c.code);
        EXPECT_EQ(Bodies(shown_), c.toList ? QStringList{body} : QStringList());
        EXPECT_EQ(FileLines(), c.toFile ? QStringList{body} : QStringList());
        EXPECT_EQ(Bodies(extra_), c.toExtra ? QStringList{body} : QStringList());
    }
}

TEST_F(ErrorLog, LinesCarryTheHeaderOfTheHookOrTheTime)
{
    TCommError *type = Type(QStringLiteral("hd"), false, true);
    type->Post(QStringLiteral("plain"));
    // The hook is set between the two posts: the first line keeps the time header and the second
    // gets "HOOK", so the header is fixed when a line is posted, not when it is drained.
    SetLineHeaderHook([] { return QStringLiteral("HOOK"); });
    type->Post(QStringLiteral("hooked"));
    log_->Drain();
    const QStringList lines = RawFileLines();
    ASSERT_EQ(lines.size(), 2);
    // The time header is six digits, a space, six digits, a dot, two digits and a space, followed
    // by the tab before the code.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{6} \d{6}\.\d\d \thd\tplain$)")).match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("HOOK\thd\thooked"));
}

// The tail is the clock's seconds, with at most two integer digits and four decimals, then a tab
// and the length right-aligned to six characters with one decimal: 12323.45123 gives 23.4512,
// 199.99999 rounds to 200.0000 and keeps 00.0000, and 123456.78 overflows the width as 123456.8.
TEST(ErrorLogHeader, ClockHeaderKeepsTwoDigitsOfSecondsAndAlignsTheLength)
{
    const struct
    {
        double clock, length;
        const char *tail;
    } cases[] = {
        {12323.45123, 12.34, " 23.4512\t  12.3"},
        {5.5, -3.26, " 5.5000\t  -3.3"},
        {199.99999, 123456.78, " 00.0000\t123456.8"},
        {0, 0, " 0.0000\t   0.0"},
    };
    for (const auto &c : cases) {
        const QString header = ClockLineHeader(c.clock, c.length);
        EXPECT_TRUE(header.endsWith(QLatin1String(c.tail))) << header.toStdString() << " for " << c.clock;
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{6} \d{6}\.\d\d )")).match(header).hasMatch());
    }
}

// The filter compares each text with the last one passed, whatever the type: rb "same" right after
// ra "same" is dropped, "other" breaks the run so ra "same" passes again, and Clear lets rb "same"
// through.
TEST_F(ErrorLog, ARepeatedMessageIsDroppedWhateverItsTypeUntilCleared)
{
    TCommError *a = Type(QStringLiteral("ra"), true, true);
    TCommError *b = Type(QStringLiteral("rb"), true, true);
    a->Post(QStringLiteral("same"));
    b->Post(QStringLiteral("same"));
    a->Post(QStringLiteral("other"));
    a->Post(QStringLiteral("same"));
    log_->Clear();
    b->Post(QStringLiteral("same"));
    log_->Drain();
    const QStringList expected{QStringLiteral("ra\tsame"), QStringLiteral("ra\tother"), QStringLiteral("ra\tsame"),
                               QStringLiteral("rb\tsame")};
    EXPECT_EQ(FileLines(), expected);
    EXPECT_EQ(Bodies(shown_), expected);
}

// With a limit of 5, only counting types advance the count: twenty free lines leave it alone, four
// counted lines bring it to 4, and the fifth raises one show request and resets it to 0.
TEST_F(ErrorLog, CountedLinesAskForTheWindowAtTheLimit)
{
    TCommError *counted = Type(QStringLiteral("lc"), true, false, false, true);
    TCommError *free = Type(QStringLiteral("lf"), true, false, false, false);
    log_->SetLimit(5);
    log_->SetAutoShow(true);
    for (int i = 0; i < 20; ++i)
        free->Post(QStringLiteral("free %1").arg(i));
    log_->Drain();
    EXPECT_EQ(showRequests_, 0) << "types that do not count never pop the window up";
    for (int i = 1; i <= 4; ++i)
        counted->Post(QStringLiteral("counted %1").arg(i));
    log_->Drain();
    EXPECT_EQ(showRequests_, 0);
    EXPECT_EQ(log_->Count(), 4);
    counted->Post(QStringLiteral("counted 5"));
    log_->Drain();
    EXPECT_EQ(showRequests_, 1);
    EXPECT_EQ(log_->Count(), 0) << "the count starts again";

    log_->SetAutoShow(false);
    for (int i = 6; i <= 10; ++i)
        counted->Post(QStringLiteral("counted %1").arg(i));
    log_->Drain();
    // The second five counted lines reach the limit again and reset the count, but raise no
    // request.
    EXPECT_EQ(showRequests_, 1) << "without auto-show the limit only restarts the count";
    EXPECT_EQ(log_->Count(), 0);
}

TEST_F(ErrorLog, LinesFromManyThreadsArriveOnceEachInOrderPerThread)
{
    // More lines than a queue holds: workers wait for the GUI thread instead of overwriting.
    TErrorLog::SetQueueLimits(1000, 10000);
    TCommError *type = Type(QStringLiteral("mt"), true, true, true);
    // 12000 lines against a queue limit of 1000, so workers must block until the GUI thread
    // drains.
    constexpr int kThreads = 6, kEach = 2000;
    std::atomic_int reported{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                type->Post(QStringLiteral("t%1 n%2").arg(t).arg(i));
                ++reported;
            }
        });
    // The GUI thread starts draining only once the queues are full.
    while (reported < TErrorLog::QueueCapacity())
        std::this_thread::yield();
    // Events are pumped while workers still post, so draining through events and blocked workers
    // take turns until every line is reported.
    const bool done = PumpUntil([&] { return reported == kThreads * kEach; });
    for (auto &th : threads)
        th.join();
    ASSERT_TRUE(done);
    // The final Drain collects lines that were still queued when the last worker finished.
    log_->Drain();

    auto check = [&](const QStringList &bodies, const char *where) {
        SCOPED_TRACE(where);
        ASSERT_EQ(bodies.size(), kThreads * kEach);
        std::vector<int> next(kThreads, 0);
        for (const QString &body : bodies) {
            // The text after the tab is "tN nM"; one leading character is dropped from each part
            // to get the thread index and its sequence number.
            const QStringList parts = body.section(QLatin1Char('\t'), 1).split(QLatin1Char(' '));
            ASSERT_EQ(parts.size(), 2) << body.toStdString();
            const int t = parts[0].mid(1).toInt();
            const int n = parts[1].mid(1).toInt();
            ASSERT_EQ(n, next[t]) << "thread " << t << " out of order or doubled";
            ++next[t];
        }
    };
    // All three destinations must hold every line once, in order per thread.
    check(FileLines(), "file");
    check(Bodies(shown_), "list");
    check(Bodies(extra_), "extra writer");
}

TEST_F(ErrorLog, AWorkerThatFindsTheQueueFullTooLongCountsTheLostLines)
{
    // The worker posts 25 lines and nothing drains, so only the first 10 are queued; the other 15
    // become the single "lost" line written after them.
    TErrorLog::SetQueueLimits(10, 5);
    TCommError *type = Type(QStringLiteral("fq"), false, true);
    std::thread worker([&] {
        for (int i = 0; i < 25; ++i)
            type->Post(QStringLiteral("line %1").arg(i));
    });
    worker.join(); // the GUI thread drains nothing meanwhile
    log_->Drain();
    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected << QStringLiteral("fq\tline %1").arg(i);
    expected << QStringLiteral("lost\t15 error log lines lost: the queue was full");
    EXPECT_EQ(FileLines(), expected);
}

TEST_F(ErrorLog, WriteNowPutsTheLineBehindEveryQueuedOneBeforeReturning)
{
    TCommError *type = Type(QStringLiteral("wn"), false, true);
    type->Post(QStringLiteral("queued 1"));
    type->Post(QStringLiteral("queued 2"));
    // AddErrorNow from a worker writes every line already queued, then its own, before returning,
    // so the file is complete without any Drain or event.
    std::thread worker([&] { AddErrorNow(type, QStringLiteral("now")); });
    worker.join();
    const QStringList expected{QStringLiteral("wn\tqueued 1"), QStringLiteral("wn\tqueued 2"), QStringLiteral("wn\tnow")};
    EXPECT_EQ(FileLines(), expected) << "written before any event was processed";
    type->Post(QStringLiteral("after"));
    log_->Drain();
    EXPECT_EQ(FileLines(), expected + QStringList{QStringLiteral("wn\tafter")});
}

TEST_F(ErrorLog, WriteNowFromThreadsWhileTheGuiDrainsKeepsEveryLineOnce)
{
    TCommError *type = Type(QStringLiteral("wm"), false, true);
    constexpr int kThreads = 4, kEach = 500;
    std::atomic_int finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const QString text = QStringLiteral("t%1 n%2").arg(t).arg(i);
                // Every third line is written at once and the rest are queued; the per-thread
                // order check shows that a written-at-once line never overtakes an earlier queued
                // line from the same thread.
                if (i % 3 == 0)
                    AddErrorNow(type, text);
                else
                    type->Post(text);
            }
            ++finished;
        });
    const bool done = PumpUntil([&] { return finished == kThreads; });
    for (auto &th : threads)
        th.join();
    ASSERT_TRUE(done);
    log_->Drain();
    const QStringList lines = FileLines();
    ASSERT_EQ(lines.size(), kThreads * kEach);
    std::vector<int> next(kThreads, 0);
    for (const QString &line : lines) {
        const QStringList parts = line.section(QLatin1Char('\t'), 1).split(QLatin1Char(' '));
        const int t = parts[0].mid(1).toInt();
        ASSERT_EQ(parts[1].mid(1).toInt(), next[t]++) << "thread " << t;
    }
}

TEST_F(ErrorLog, AnUnwritableLogFileIsReportedOnceAndTheListKeepsFilling)
{
    // A folder where the file should be: no one, not even root, can append to it.
    log_.reset();
    // The log is recreated only after a folder named errorlog.txt exists, so every attempt to open
    // the file fails.
    ASSERT_TRUE(QDir(Cwd()).mkdir(QStringLiteral("errorlog.txt")));
    log_ = std::make_unique<TErrorLog>();
    QObject::connect(log_.get(), &TErrorLog::LineShown, [this](const QString &line) { shown_ << line; });
    TCommError *type = Type(QStringLiteral("uw"), true, true);
    for (int i = 0; i < 5; ++i) {
        type->Post(QStringLiteral("line %1").arg(i));
        log_->Drain();
        // Pump lets the queued prompt event run after each line.
        Pump();
    }
    // Five failing writes give one prompt, while the shown list still receives all five lines.
    EXPECT_TRUE(log_->FileFailed());
    EXPECT_EQ(shown_.size(), 5);
    const QList<TPromptRequest> asked = Prompts().Asked();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].text, QStringLiteral("Can't write log file %1!").arg(QDir::toNativeSeparators(LogPath())));
}

TEST_F(ErrorLog, ClosingWritesWaitingLinesAndLaterReportsAreDropped)
{
    TCommError *type = Type(QStringLiteral("cl"), true, true, true);
    type->Post(QStringLiteral("waiting 1"));
    type->Post(QStringLiteral("waiting 2"));
    // Destroying the log writes both undrained lines to the file and to the extra writer.
    log_.reset(); // nothing was drained
    EXPECT_EQ(FileLines(), (QStringList{QStringLiteral("cl\twaiting 1"), QStringLiteral("cl\twaiting 2")}));
    EXPECT_EQ(Bodies(extra_), (QStringList{QStringLiteral("cl\twaiting 1"), QStringLiteral("cl\twaiting 2")}));

    // Reports from any thread after the end find no log: dropped, and the types stay usable.
    std::vector<std::thread> threads;
    // After the log is gone, Post, AddErrorNow, ShowErrors and Mark from worker threads and the
    // GUI thread find no log; the file keeps its two lines and the type still answers.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([type, t] {
            for (int i = 0; i < 200; ++i) {
                type->Post(QStringLiteral("late %1 %2").arg(t).arg(i));
                AddErrorNow(type, QStringLiteral("late now %1 %2").arg(t).arg(i));
            }
            ShowErrors();
        });
    type->Post(QStringLiteral("late gui"));
    Mark();
    for (auto &th : threads)
        th.join();
    Pump();
    EXPECT_EQ(FileLines().size(), 2);
    EXPECT_EQ(type->Code(), QStringLiteral("cl"));
}

TEST_F(ErrorLog, AReportRacingTheEndOfTheLogIsWrittenOrDroppedButNeverHalfDone)
{
    TCommError *type = Type(QStringLiteral("re"), true, true);
    std::atomic_bool stop{false};
    std::atomic_int posted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            // Threads alternate between queued and at-once reports until stop is set.
            for (int i = 0; !stop; ++i) {
                if (i % 2)
                    type->Post(QStringLiteral("t%1 n%2").arg(t).arg(i));
                else
                    AddErrorNow(type, QStringLiteral("t%1 n%2").arg(t).arg(i));
                ++posted;
            }
        });
    PumpUntil([&] { return posted > 3000; });
    // The log is destroyed while threads are still reporting, and stop is raised only afterwards,
    // so reports race the end of the log.
    log_.reset();
    stop = true;
    for (auto &th : threads)
        th.join();
    // Every line that made it is whole and there once.
    const QStringList lines = FileLines();
    EXPECT_GT(lines.size(), 0);
    // A set as large as the list means no line was written twice.
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), lines.size());
    for (const QString &line : lines)
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^re\tt\d n\d+$)")).match(line).hasMatch()) << line.toStdString();
}

TEST_F(ErrorLog, TheExtraWriterIsDroppedWithItsObject)
{
    TCommError *type = Type(QStringLiteral("ew"), false, true, true);
    auto context = std::make_unique<QObject>();
    QStringList got;
    // The writer is tied to context: once that object is destroyed, the writer is no longer
    // called, but the file still gets the line.
    log_->SetExtraWriter([&got](const QString &line) {
        got << line;
        return true;
    }, context.get());
    type->Post(QStringLiteral("one"));
    log_->Drain();
    context.reset();
    type->Post(QStringLiteral("two"));
    log_->Drain();
    EXPECT_EQ(Bodies(got), QStringList{QStringLiteral("ew\tone")});
    EXPECT_EQ(FileLines().size(), 2);
}

TEST_F(ErrorLog, RegisteringACodeAgainGivesTheFirstType)
{
    TCommError *first = nullptr;
    TCommError *second = nullptr;
    const QString code = FreshCode(QStringLiteral("wd"));
    EXPECT_TRUE(RegisterError(first, code, QStringLiteral("WatchDog debug"), false, false, false));
    // The same code in upper case matches the first registration: the call returns false, hands
    // back the first type and leaves its text and switches unchanged.
    EXPECT_FALSE(RegisterError(second, code.toUpper(), QStringLiteral("WatchDog poll debug"), true, true, true));
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->Text(), QStringLiteral("WatchDog debug"));
    EXPECT_FALSE(second->Log());

    // Empty codes and codes with a space, '=', brackets, a dot or a tab are refused, and the out
    // pointer is set to null even though it held a type before.
    for (const char *bad : {"", "a b", "a=b", "x[1]", "a.b", "tab\t"}) {
        TCommError *none = first;
        EXPECT_FALSE(RegisterError(none, QString::fromLatin1(bad), QStringLiteral("bad"), true, true, true)) << bad;
        EXPECT_EQ(none, nullptr) << bad;
    }
    // A report without a type is dropped, and the file stays empty.
    AddError(nullptr, QStringLiteral("no type: dropped"));
    log_->Drain();
    EXPECT_TRUE(FileLines().isEmpty());
}
