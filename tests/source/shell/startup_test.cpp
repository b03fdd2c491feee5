// The program started as a process on a folder of its own, ended by SIGTERM as a service
// engineer or the session manager would end it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <functional>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "settings/inifile.h"

namespace {

class ProgramRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The program is built into the same folder as the tests.
        const QString bin = qEnvironmentVariable("ILVO_BIN_DIR", QCoreApplication::applicationDirPath());
        program_ = dir_.filePath("q7100");
        ASSERT_TRUE(QFile::copy(bin + "/q7100", program_));
        QFile::setPermissions(program_, QFile::permissions(program_) | QFileDevice::ExeOwner);
        registry_ = dir_.filePath("registry");
    }

    void Write(const QString &name, const QByteArray &text)
    {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Starts the program, waits until it runs, ends it with SIGTERM; returns its exit code.
    // `whileRunning` runs while the program is up.
    int RunOnce(const std::function<void()> &whileRunning = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ILVO_REGISTRY_DIR", registry_);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QDir::rootPath()); // the program makes its own folder current
        p.start(program_, {});
        if (!p.waitForStarted(10000))
            return -100;
        QByteArray out;
        while (!out.contains("q7100: running") && p.waitForReadyRead(20000))
            out += p.readAllStandardOutput();
        if (!out.contains("q7100: running")) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "no start: " << out.constData() << p.readAllStandardError().constData();
            return -101;
        }
        if (whileRunning)
            whileRunning();
        ::kill(pid_t(p.processId()), SIGTERM);
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return -102;
        }
        stderr_ = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -103;
    }

    int StartSecond(qint64 *ms)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(program_, {});
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        *ms = t.elapsed();
        return p.exitCode();
    }

    QStringList LogLines()
    {
        QFile f(dir_.filePath("errorlog.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir_;
    QString program_;
    QString registry_;
    QByteArray stderr_;
};

TEST_F(ProgramRun, FirstRunCreatesTheProgramsIniFileWithTheWindowPlace)
{
    EXPECT_EQ(RunOnce(), 0) << stderr_.constData();
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(dir_.filePath("q7100.ini")));
    EXPECT_TRUE(ini.ValueExists("Pos", "FormQ7100"));
    // A second run reads the place back and keeps it.
    const QString pos = ini.ReadString("Pos", "FormQ7100", "");
    EXPECT_EQ(RunOnce(), 0);
    TIniFile again;
    ASSERT_TRUE(again.LoadFromFile(dir_.filePath("q7100.ini")));
    EXPECT_EQ(again.ReadString("Pos", "FormQ7100", ""), pos);
}

TEST_F(ProgramRun, EveryWindowStoresUnderItsOwnNameAndOldNamesAreMovedOnce)
{
    // What earlier builds left: the simulator's place under its saver's name, a value of a
    // window that had no name yet, and a value of another program's window that stays.
    Write("q7100.ini", "[Pos]\nSavePos1=30,300,700,200\n[-Params]\nStray=1\n[Other]\nKeep=me\n");
    EXPECT_EQ(RunOnce(), 0) << stderr_.constData();
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(dir_.filePath("q7100.ini")));
    EXPECT_FALSE(ini.ValueExists("Pos", "SavePos1"));
    EXPECT_EQ(ini.ReadString("Pos", "FSimu", ""), QStringLiteral("30,300,700,200"));
    EXPECT_EQ(ini.ReadString("Other", "Keep", ""), QStringLiteral("me"));
    for (const QString &section : ini.Sections()) {
        if (section == QLatin1String("-Params"))
            continue; // a value no window of this program claims stays where it was
        EXPECT_FALSE(section.startsWith('-')) << section.toStdString();
        for (const QString &key : ini.ReadSection(section))
            EXPECT_FALSE(key.startsWith('-') || key.startsWith("SavePos")) << section.toStdString() << " " << key.toStdString();
    }
    // A fresh start and a normal end write nothing under a half-formed name.
    QFile::remove(dir_.filePath("q7100.ini"));
    EXPECT_EQ(RunOnce(), 0) << stderr_.constData();
    TIniFile fresh;
    ASSERT_TRUE(fresh.LoadFromFile(dir_.filePath("q7100.ini")));
    EXPECT_FALSE(fresh.SectionExists("-Params"));
    EXPECT_FALSE(fresh.ValueExists("Pos", "SavePos1"));
    EXPECT_TRUE(fresh.ValueExists("Pos", "FSimu"));
}

TEST_F(ProgramRun, StoreSettingsMoveAllSettingsIntoAnotherFile)
{
    Write("qini.ini", "[IniReadOrderVars]\n%PROGNAME%=site/moved.ini\n");
    EXPECT_EQ(RunOnce(), 0) << stderr_.constData();
    EXPECT_FALSE(QFile::exists(dir_.filePath("q7100.ini")));
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(dir_.filePath("site/moved.ini")));
    EXPECT_TRUE(ini.ValueExists("Pos", "FormQ7100"));
}

TEST_F(ProgramRun, StoreSettingsMoveAllSettingsIntoTheRegistry)
{
    Write("qini.ini", "[IniReadOrderVars]\n%PROGNAME%=HKCU\\software\\IlvoSite\\line1\n");
    EXPECT_EQ(RunOnce(), 0) << stderr_.constData();
    EXPECT_FALSE(QFile::exists(dir_.filePath("q7100.ini")));
    TIniFile hive;
    ASSERT_TRUE(hive.LoadFromFile(registry_ + "/HKEY_CURRENT_USER.ini"));
    EXPECT_TRUE(hive.ValueExists("software\\IlvoSite\\line1\\Pos", "FormQ7100"));
}

} // namespace

namespace {

TEST_F(ProgramRun, OneCopyRunsASecondStartEndsWithoutALogLine)
{
    // The traces of start-up and of the main window are switched on in the settings.
    Write("q7100.ini", "[FormErrorOpt-Params]\nError_fdLog=1\nError_ldLog=1\n");
    int second = -1;
    qint64 ms = 0;
    EXPECT_EQ(RunOnce([&] { second = StartSecond(&ms); }), 0) << stderr_.constData();
    EXPECT_EQ(second, 0);
    const QStringList lines = LogLines();
    EXPECT_EQ(lines.filter("\tfd\tStart program: ").size(), 1) << lines.join('\n').toStdString();
    // The splash steps: one line per labelled step (the repeat filter keeps one empty label).
    EXPECT_EQ(lines.filter("\tfd\tLoad form: FormQ7100").size(), 1);
    EXPECT_EQ(lines.filter("\tfd\tLoad form: FormAbout").size(), 1);
    // SIGTERM ended the run as Exit does: the line was stopped and the main window went away.
    EXPECT_EQ(lines.filter("\tld\tQ7100 form destroy!").size(), 1);
    EXPECT_FALSE(lines.filter("\tld\tLine status: Stop").isEmpty());
}

} // namespace
