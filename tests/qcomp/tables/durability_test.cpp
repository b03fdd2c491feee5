// A table save killed at any moment leaves the old or the new file, never a torn one: a child
// process saves a table over and over and is killed at random moments; each time the file must
// read whole, all rows from one and the same save.
#include "tables/memtable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

constexpr int kRows = 20000;
const char *const kWriterEnv = "ILVO_TABLE_WRITER_FILE";

void MakeGeneration(TMemTable &t, int generation)
{
    t.CreateDataSet({TFieldDef::Of("Nr", TFieldType::Integer), TFieldDef::Of("Gen", TFieldType::Integer),
                     TFieldDef::Str("Text", 40)});
    for (int i = 0; i < kRows; ++i) {
        t.Insert();
        t.SetValue("Nr", i);
        t.SetValue("Gen", generation);
        t.SetValue("Text", QStringLiteral("row %1 of generation %2").arg(i).arg(generation));
        t.Post();
    }
}

} // namespace

// The child: saves generation after generation until it is killed (at most 20 s).
TEST(TableDurability, ChildWriter)
{
    const QString path = qEnvironmentVariable(kWriterEnv);
    if (path.isEmpty())
        GTEST_SKIP() << "run by TableDurability.KilledSavesLeaveAWholeFile";
    TMemTable t;
    ASSERT_TRUE(t.LoadFromFile(path));
    const int gen = t.RecordCount() ? t.Value("Gen").toInt() : 0;
    QElapsedTimer timer;
    timer.start();
    for (int g = gen + 1; timer.elapsed() < 20000; ++g) {
        // Every row changes, so every save writes the whole file afresh.
        for (t.First(); !t.Eof(); t.Next()) {
            t.Edit();
            t.SetValue("Gen", g);
            t.Post();
        }
        ASSERT_TRUE(t.SaveToFile(path));
        // Tells the parent that a whole save is on disk, so it never kills a child that has
        // not saved yet, however slow the machine.
        std::printf("saved %d\n", g);
        std::fflush(stdout);
    }
}

TEST(TableDurability, KilledSavesLeaveAWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("orderln.xml");
    {
        TMemTable t;
        MakeGeneration(t, 0);
        ASSERT_TRUE(t.SaveToFile(path));
    }
    int last = 0;
    for (int round = 0; round < 6; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kWriterEnv, path);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=TableDurability.ChildWriter"});
        ASSERT_TRUE(child.waitForStarted(5000));
        // Wait for the child's first save, then let it start the next ones and kill it at a
        // moment that differs from round to round (most often in the middle of a save).
        QByteArray said;
        QElapsedTimer waited;
        waited.start();
        while (!said.contains("saved") && waited.elapsed() < 60000) {
            child.waitForReadyRead(1000);
            said += child.readAllStandardOutput();
        }
        ASSERT_TRUE(said.contains("saved")) << "round " << round << ": the child never saved";
        QThread::msleep(37 * round);
        ::kill(child.processId(), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(5000));
        TMemTable t;
        QString err;
        ASSERT_TRUE(t.LoadFromFile(path, {}, &err)) << "round " << round << ": " << err.toStdString();
        ASSERT_EQ(t.RecordCount(), kRows);
        const int gen = t.Value("Gen").toInt();
        EXPECT_GE(gen, last);
        t.SetFilter(QStringLiteral("Gen<>%1").arg(gen));
        t.SetFiltered(true);
        EXPECT_EQ(t.RecordCount(), 0) << "rows of two saves in one file";
        last = gen;
    }
    EXPECT_GT(last, 0);
}
