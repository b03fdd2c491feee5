// A serial line with an inverter on it: socat makes a pseudo-terminal pair, the libmodbus
// inverter peer opens one end, the master under test the other. Commands to the peer go over
// its standard input; the requests it received are collected from its output.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <memory>

class TSlaveLine
{
public:
    ~TSlaveLine() { Stop(); }

    bool Start(int slave = 1)
    {
        if (!dir_.isValid())
            return false;
        master_ = dir_.filePath(QStringLiteral("master"));
        slaveDev_ = dir_.filePath(QStringLiteral("slave"));
        socat_.setProgram(QStringLiteral("socat"));
        socat_.setArguments({QStringLiteral("pty,raw,echo=0,link=") + master_,
                             QStringLiteral("pty,raw,echo=0,link=") + slaveDev_});
        socat_.start();
        if (!socat_.waitForStarted(5000))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!(QFile::exists(master_) && QFile::exists(slaveDev_))) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QThread::msleep(10);
        }
        peer_.setProgram(QStringLiteral(INVERTER_SLAVE));
        peer_.setArguments({slaveDev_, QString::number(slave)});
        peer_.start();
        if (!peer_.waitForStarted(5000))
            return false;
        return ReadLine() == QLatin1String("ready");
    }

    void Stop()
    {
        if (peer_.state() != QProcess::NotRunning) {
            peer_.write("quit\n");
            peer_.closeWriteChannel();
            if (!peer_.waitForFinished(3000)) {
                peer_.kill();
                peer_.waitForFinished(3000);
            }
        }
        if (socat_.state() != QProcess::NotRunning) {
            socat_.terminate();
            if (!socat_.waitForFinished(3000)) {
                socat_.kill();
                socat_.waitForFinished(3000);
            }
        }
    }

    QString MasterDevice() const { return master_; }

    // Sends a command line and returns the peer's answer line.
    QString Command(const QString &line)
    {
        peer_.write(line.toUtf8() + '\n');
        peer_.waitForBytesWritten(2000);
        return ReadLine();
    }
    void Mode(const QString &mode) { Command(QStringLiteral("mode ") + mode); }
    void Set(int reg, int value) { Command(QStringLiteral("set %1 %2").arg(reg).arg(value)); }
    int Get(int reg) { return Command(QStringLiteral("get %1").arg(reg)).toInt(); }
    // Requests received so far ("01 03 00 00 00 01 84 0A"); the list is emptied.
    QStringList TakeRequests()
    {
        // The answers are printed in order, so a round trip makes every earlier line arrive.
        Command(QStringLiteral("count"));
        QStringList out = requests_;
        requests_.clear();
        return out;
    }

private:
    QString ReadLine()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            while (peer_.canReadLine()) {
                const QString line = QString::fromUtf8(peer_.readLine()).trimmed();
                if (line.startsWith(QLatin1String("req ")))
                    requests_ << line.mid(4);
                else
                    return line;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return QString();
            peer_.waitForReadyRead(100);
        }
    }

    QTemporaryDir dir_;
    QString master_, slaveDev_;
    QProcess socat_;
    QProcess peer_;
    QStringList requests_;
};
