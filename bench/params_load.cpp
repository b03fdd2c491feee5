// Loading a parameter set of 2,000 parameters: from its type file (the cache made afresh) and
// from the ".ktr" cache, with a value file of 200 changed values.
#include "stats.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "params/paramlist.h"
#include "settings/inireadorder.h"

namespace {

// Four groups of 500 give the 2,000 parameters. Each median and best time is taken over kRounds
// loads.
constexpr int kGroups = 4;
constexpr int kPerGroup = 500;
constexpr int kRounds = 7;

// Returns true only if the file opened and every byte was written; Truncate drops any earlier
// content.
bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The [Params] section gives each group g a name prefix built from letter 'a' + g, a range 0-499,
// a fill and a length of 3. One section per parameter follows.
QByteArray TypeFile()
{
    QByteArray text = "[Params]\nModel=Bench drive\n";
    for (int g = 0; g < kGroups; ++g)
        text += QStringLiteral("name%1=%2-\nRange%1=0-%3\nfill%1=00\nlen%1=3\n")
                    .arg(g).arg(QChar('a' + g)).arg(kPerGroup - 1).toLatin1();
    for (int g = 0; g < kGroups; ++g) {
        for (int q = 0; q < kPerGroup; ++q) {
            // Names are a group letter and a three-digit, zero-padded index: group 1 with q 7
            // gives "b-007".
            const QString name = QStringLiteral("%1-%2").arg(QChar('a' + g)).arg(q, 3, 10, QLatin1Char('0'));
            // Every tenth parameter (q % 10 == 0) gets t=L and the rest t=D. f is q * 0.25, so q 6
            // gives 1.5.
            text += QStringLiteral("[%1]\nt=%2\ncn=P%3\nn=Parameter %1 of the bench drive\nf=%4\nm=0.01\nu=Hz\nr=0-400\n"
                                   "h=Header text of %1\n0=Off\n1=On\n")
                        .arg(name, q % 10 == 0 ? QStringLiteral("L") : QStringLiteral("D"))
                        .arg(q)
                        .arg(q * 0.25)
                        .toLatin1();
        }
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    SetProgramFilePath(dir.path() + QStringLiteral("/q7100"));
    const QString type = dir.path() + QStringLiteral("/bench.ini");
    const QString values = dir.path() + QStringLiteral("/benchvalues.ini");
    const QString cache = dir.path() + QStringLiteral("/bench.ktr");
    const QByteArray typeText = TypeFile();
    QByteArray valueText = "[Bench]\n";
    // q steps by 500 / 50 = 10, so 50 indices in 4 groups make 200 values. Each value is q + 0.5,
    // for example "c-020=20.5".
    for (int q = 0; q < kPerGroup; q += kPerGroup / 50)
        for (int g = 0; g < kGroups; ++g)
            valueText += QStringLiteral("%1-%2=%3\n").arg(QChar('a' + g)).arg(q, 3, 10, QLatin1Char('0')).arg(q + 0.5).toLatin1();
    if (!Write(type, typeText) || !Write(values, valueText))
        return 1;

    std::vector<double> parsed, cached;
    int count = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Removing the cache makes each round's first Load parse the type file and write the cache
        // again; the second Load in the same round then reads that cache.
        QFile::remove(cache);
        QString message;
        QElapsedTimer t;
        t.start();
        TParamList fromType;
        fromType.Load(type, values, message, QStringLiteral("Bench"));
        parsed.push_back(t.nsecsElapsed() / 1e6);
        // A cache hit or any message on the first load ends the run with exit code 1, so every
        // parsed time comes from a real parse.
        if (fromType.LoadedFromCache() || !message.isEmpty()) {
            std::fprintf(stderr, "unexpected: %s\n", qPrintable(message));
            return 1;
        }

        t.restart();
        TParamList fromCache;
        fromCache.Load(type, values, message, QStringLiteral("Bench"));
        cached.push_back(t.nsecsElapsed() / 1e6);
        if (!fromCache.LoadedFromCache()) {
            std::fprintf(stderr, "the cache was not used\n");
            return 1;
        }
        // Count is kept from the last round's cached load.
        count = fromCache.Count();
    }
    // The cache size is read after the last round's loads.
    std::printf("parameters: %d (type file %lld bytes, cache %lld bytes)\n", count,
                static_cast<long long>(typeText.size()), static_cast<long long>(QFile(cache).size()));
    std::printf("load from type file (parse + write cache): median %.1f ms, best %.1f ms\n", Median(parsed),
                *std::min_element(parsed.begin(), parsed.end()));
    std::printf("load from cache:                          median %.1f ms, best %.1f ms\n", Median(cached),
                *std::min_element(cached.begin(), cached.end()));
    return 0;
}
