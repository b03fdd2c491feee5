// Benchmark: four threads report 100,000 distinct lines to the error log; the GUI thread
// drains them into errorlog.txt. Checks that every line is in the file exactly once, in order
// per thread, and prints lines per second.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "errors/commerror.h"
#include "errors/errorlog.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // Makes the temporary folder the working folder, so the log file named by log.FileName() is
    // looked up there and goes away with dir.
    QDir::setCurrent(dir.path());

    constexpr int kThreads = 4;
    constexpr int kLines = 100000;
    // 100,000 lines over four threads gives 25,000 per thread, numbered 0 to 24,999.
    constexpr int kEach = kLines / kThreads;

    int failures = 0;
    {
        TErrorLog log;
        TCommError *type = nullptr;
        // Every thread posts through type below, so this registration has to come before the
        // threads start.
        RegisterError(type, QStringLiteral("bl"), QStringLiteral("Bench lines"), true, false, false);

        std::atomic_int finished{0};
        std::vector<double> reportSeconds(kThreads);
        QElapsedTimer total;
        total.start();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                QElapsedTimer own;
                own.start();
                for (int i = 0; i < kEach; ++i)
                    type->Post(QStringLiteral("thread %1 line %2").arg(t).arg(i));
                reportSeconds[t] = own.nsecsElapsed() / 1e9;
                ++finished;
            });
        // The lines are written on the GUI thread, so it keeps processing events while the threads
        // post instead of blocking in join.
        while (finished < kThreads)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (auto &th : threads)
            th.join();
        // Writes what is still queued once all threads are joined, so the file is complete before
        // it is read and before seconds is taken.
        log.Drain();
        const double seconds = total.nsecsElapsed() / 1e9;

        QFile file(log.FileName());
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("errorlog.txt missing\n");
            return 1;
        }
        std::vector<int> next(kThreads, 0);
        int lines = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            ++lines;
            // Keeps the text from the third tab-separated field on and splits it at spaces; a good
            // line gives the four words "thread", t, "line", i.
            const QStringList words = line.section(QLatin1Char('\t'), 2).split(QLatin1Char(' '));
            const int t = words.value(1).toInt();
            if (words.size() != 4 || t < 0 || t >= kThreads || words[3].toInt() != next[t]) {
                if (++failures <= 5)
                    std::printf("unexpected line %d: %s\n", lines, qPrintable(line));
                continue;
            }
            ++next[t];
        }
        for (int t = 0; t < kThreads; ++t)
            if (next[t] != kEach) {
                ++failures;
                std::printf("thread %d: %d of %d lines in the file\n", t, next[t], kEach);
            }

        double slowest = 0;
        for (double s : reportSeconds)
            slowest = std::max(slowest, s);
        std::printf("error log: %d threads, %d lines, %d in errorlog.txt (%lld bytes)\n", kThreads, kLines, lines,
                    static_cast<long long>(file.size()));
        std::printf("  reported and written in %.3f s: %.0f lines/s\n", seconds, kLines / seconds);
        std::printf("  reporting threads done after %.3f s: %.0f reports/s\n", slowest, kLines / slowest);
        std::printf("  every line once, in order per thread: %s\n", failures ? "NO" : "yes");
    }
    return failures ? 1 : 0;
}
