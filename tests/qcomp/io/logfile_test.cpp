// The program log: lines appended behind the line header, from many threads, never a
// truncated file; write failures shown once; the clock header.
#include "io/iotime.h"
#include "iofixture.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <thread>

namespace {

class ProgramLogTest : public IoSandbox
{
protected:
    QString LogFile() const { return Cwd() + QStringLiteral("/log.txt"); }
    QStringList Lines() const
    {
        QStringList lines = QString::fromUtf8(ReadFile(LogFile())).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

TEST_F(ProgramLogTest, LinesAreAppendedNeverTruncated)
{
    WriteFile(LogFile(), "earlier run\n");
    {
        TLogFile log(LogFile());
        EXPECT_TRUE(log.Write(QStringLiteral("one")));
        EXPECT_TRUE(log.Write(QStringLiteral("two")));
    }
    TLogFile again(LogFile());
    EXPECT_TRUE(again.Write(QStringLiteral("three")));
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("earlier run"));
    // The plain header "yymmdd hhnnss.zz ", then a tab.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6} \\d{6}\\.\\d\\d \\tone$")).match(lines[1]).hasMatch())
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("\ttwo")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("\tthree")));
}

TEST_F(ProgramLogTest, ManyThreadsWriteWholeLines)
{
    TLogFile log(LogFile());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i)
                log.Write(QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
    for (std::thread &t : threads)
        t.join();
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 800);
    QSet<QString> bodies;
    for (const QString &line : lines)
        bodies.insert(line.section(QLatin1Char('\t'), 1));
    EXPECT_EQ(bodies.size(), 800);
    EXPECT_TRUE(bodies.contains(QStringLiteral("thread 3 line 199")));
}

TEST_F(ProgramLogTest, WriteFailures)
{
    // A new file that cannot be made: marked failed, no message.
    TLogFile missing(Path(QStringLiteral("no/such/folder/log.txt")));
    EXPECT_FALSE(missing.Write(QStringLiteral("lost")));
    EXPECT_TRUE(missing.Failed());
    EXPECT_TRUE(Prompts().Asked().isEmpty());

    // An existing name that cannot be written (a folder): shown once, then quiet.
    const QString folder = Path(QStringLiteral("logdir"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TLogFile blocked(folder);
    EXPECT_FALSE(blocked.Write(QStringLiteral("a")));
    EXPECT_FALSE(blocked.Write(QStringLiteral("b")));
    ASSERT_EQ(Prompts().Asked().size(), 1);
    EXPECT_EQ(Prompts().Asked().first().text, QStringLiteral("Can't write log file ") + folder + QLatin1Char('!'));
    // Writable again: the mark clears, and a new failure is shown again.
    ASSERT_TRUE(QDir().rmdir(folder));
    EXPECT_TRUE(blocked.Write(QStringLiteral("c")));
    EXPECT_FALSE(blocked.Failed());
    QFile::remove(folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(blocked.Write(QStringLiteral("d")));
    EXPECT_EQ(Prompts().Asked().size(), 2);
}

TEST_F(ProgramLogTest, TheClockHeader)
{
    TIoManualTime time(1234.56789);
    D().SetCounter(1, 12.34);
    InstallIoLineHeader();
    TLogFile log(LogFile());
    log.Write(QStringLiteral("run"));
    ProgramLog().Write(QStringLiteral("program"));
    SetLineHeaderHook(nullptr);
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 2);
    // Time, the clock cut to two digits before the point, the length, then the line.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6} \\d{6}\\.\\d\\d 34\\.5679\\t  12\\.3\\trun$")).match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\t  12.3\tprogram")));

    // The length can come from elsewhere (the main encoder channel).
    InstallIoLineHeader([] { return -3.25; });
    log.Write(QStringLiteral("x"));
    SetLineHeaderHook(nullptr);
    EXPECT_TRUE(Lines().last().endsWith(QStringLiteral("\t  -3.2\tx")) || Lines().last().endsWith(QStringLiteral("\t  -3.3\tx")))
        << Lines().last().toStdString();
}

} // namespace
