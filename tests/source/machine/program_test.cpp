// The program started as a process with a port argument and "n", on a site whose settings map
// that port to a pseudo-terminal with the inverter peer on its other end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <thread>

#include "qcomp/drives/slaveline.h"
#include "qcomp/drives/yasfixture.h"

namespace {

// Copies the demo site (the files a new installation gets) into `to`.
void CopySite(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}

QString SourceDir() { return qEnvironmentVariable("ILVO_SOURCE_DIR"); }

// The program copied into `dir` and started there with `arguments`.
bool StartProgram(QProcess &p, const QTemporaryDir &dir, const QStringList &arguments)
{
    const QString bin = qEnvironmentVariable("ILVO_BIN_DIR", QCoreApplication::applicationDirPath());
    const QString program = dir.filePath("q7100");
    if (!QFile::copy(bin + "/q7100", program))
        return false;
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ILVO_REGISTRY_DIR", dir.filePath("registry"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return false;
    QByteArray out;
    while (!out.contains("q7100: running") && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    return out.contains("q7100: running");
}

void EndProgram(QProcess &p)
{
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
}

QString ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void Write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(ProgramOnALine, ChecksTheInverterAndForwardsItsFault)
{
    TSlaveLine slave;
    ASSERT_TRUE(slave.Start(1));
    QTemporaryDir dir;
    const QString bin = qEnvironmentVariable("ILVO_BIN_DIR", QCoreApplication::applicationDirPath());
    const QString program = dir.filePath("q7100");
    ASSERT_TRUE(QFile::copy(bin + "/q7100", program));
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    Write(dir.filePath("q7100.ini"), "[ComPorts]\nCOM3=" + slave.MasterDevice().toUtf8() +
                                         "\n[FormYasLine-Params]\nModel=T\n[Ohjaus]\nParamWDTime=0.1\n"
                                         // Modbus errors are logged only when switched on.
                                         "[FormErrorOpt-Params]\nError_meLog=1\n");
    Write(dir.filePath("comm/YaskawaT.ini"), InverterTypeFile());

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ILVO_REGISTRY_DIR", dir.filePath("registry"));
    p.setProcessEnvironment(env);
    p.start(program, {"3", "n"});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out;
    while (!out.contains("q7100: running") && p.waitForReadyRead(20000))
        out += p.readAllStandardOutput();
    ASSERT_TRUE(out.contains("q7100: running")) << out.constData() << p.readAllStandardError().constData();

    // The start-up check and the watchdog read the status word (register 44).
    auto statusReads = [&] {
        int n = 0;
        for (const QString &r : slave.TakeRequests())
            n += r.startsWith("01 03 00 2C 00 01") ? 1 : 0;
        return n;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int reads = 0;
    while (reads < 3 && std::chrono::steady_clock::now() < until) {
        reads += statusReads();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(reads, 3);

    slave.Set(44, 0x4000);
    QString log;
    const auto until2 = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!log.contains("Inverter fault: Line slave 1") && std::chrono::steady_clock::now() < until2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log = ReadAll(dir.filePath("errorlog.txt"));
    }
    EXPECT_TRUE(log.contains("Inverter fault: Line slave 1")) << log.toStdString();

    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
}

// The demo site as shipped, with only the device of COM1 added, started as the README says
// ("1 n"): the line inverter at address 1 is checked at start-up and then polled by the
// watchdog.
TEST(ProgramOnALine, DemoSiteTalksToTheInverterOnCom1)
{
    ASSERT_FALSE(SourceDir().isEmpty());
    TSlaveLine slave;
    ASSERT_TRUE(slave.Start(1));
    QTemporaryDir dir;
    CopySite(SourceDir() + "/site", dir.path());
    QFile ini(dir.filePath("q7100.ini"));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("\n[ComPorts]\nCOM1=" + slave.MasterDevice().toUtf8() + "\n");
    ini.close();

    QProcess p;
    ASSERT_TRUE(StartProgram(p, dir, {"1", "n"})) << p.readAllStandardError().constData();
    auto statusReads = [&] {
        int n = 0;
        for (const QString &r : slave.TakeRequests())
            n += r.startsWith("01 03 00 2C 00 01") ? 1 : 0;
        return n;
    };
    // The start-up check, then the watchdog's polls (one a second by default).
    int reads = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (reads < 3 && std::chrono::steady_clock::now() < until) {
        reads += statusReads();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(reads, 3);
    EndProgram(p);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
}

// A site whose inverter model names a type file that is not there: the program says which
// inverter and which file in its error log, and does not sit on an operator question.
TEST(ProgramOnALine, MissingTypeFileIsLogged)
{
    ASSERT_FALSE(SourceDir().isEmpty());
    QTemporaryDir dir;
    CopySite(SourceDir() + "/site", dir.path());
    ASSERT_TRUE(QFile::remove(dir.filePath("comm/YaskawaSTD.ini")));
    QProcess p;
    ASSERT_TRUE(StartProgram(p, dir, {})) << p.readAllStandardError().constData();
    QString log;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!log.contains("Inverter Line (slave 1): type file comm/YaskawaSTD.ini is missing")
           && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log = ReadAll(dir.filePath("errorlog.txt"));
    }
    EXPECT_TRUE(log.contains("Inverter Line (slave 1): type file comm/YaskawaSTD.ini is missing")) << log.toStdString();
    EndProgram(p);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
}
