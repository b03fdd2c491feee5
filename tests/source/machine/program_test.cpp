// The program started as a process with a port argument and "n", on a site whose settings map
// that port to a pseudo-terminal with the inverter peer on its other end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <thread>

#include "qcomp/drives/slaveline.h"
#include "qcomp/drives/yasfixture.h"

namespace {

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
                                         "\n[FormYasLine-Params]\nModel=T\n[Ohjaus]\nParamWDTime=0.1\n");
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
