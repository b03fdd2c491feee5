#include "io/iodriver.h"

#include "io/bhio.h"
#include "io/bhioconfig.h"
#include "io/cardio.h"
#include "io/logfile.h"
#include "io/simio.h"

#include <QtDebug>
#include <atomic>

namespace {

struct TInstalled
{
    TIoDriver driver = SimulatedIoDriver();
    TIoBackEnd backEnd = TIoBackEnd::Simulated;
};

// Written only at start-up and at the end, before and after every other thread.
TInstalled &Installed()
{
    static TInstalled installed;
    return installed;
}

std::atomic<int32_t> clockCounter{kDefaultClockCounter};

void Log(const QString &line)
{
    qInfo().noquote() << line;
    ProgramLog().Write(line);
}

} // namespace

const TIoDriver &IoDriver() { return Installed().driver; }
TIoBackEnd IoBackEnd() { return Installed().backEnd; }

QString IoBackEndName(TIoBackEnd backEnd)
{
    switch (backEnd) {
    case TIoBackEnd::Simulated: return QStringLiteral("simulated");
    case TIoBackEnd::Card: return QStringLiteral("I/O card");
    case TIoBackEnd::TwinCat: return QStringLiteral("TwinCAT");
    }
    return QString();
}

void InstallIoDriver(const TIoDriver &driver, TIoBackEnd backEnd)
{
    Installed().driver = driver;
    Installed().backEnd = backEnd;
}

namespace {

// The TwinCAT clock counts 10000 a second; the clock reads seconds from the moment the back end is
// chosen, not only once the counters start with the I/O window (log lines and pacing before
// that would read ten thousand times too fast).
void ClockInSeconds()
{
    IoDriver().SetCounterMultiplier(ClockCounter(), kClockCountsToSeconds);
    IoDriver().SetCounter(ClockCounter(), 0.0);
}

} // namespace

TIoBackEnd ChooseIoBackEnd()
{
    ReleaseIoBackEnd();
    const QString config = FindBhIoConfigFile();
    if (!config.isEmpty()) {
        QStringList warnings;
        TBhIo &io = TBhIo::Create(TBhIoConfig::Read(config, &warnings));
        for (const QString &w : warnings)
            Log(w);
        InstallIoDriver(TBhIo::Driver(), TIoBackEnd::TwinCat);
        const bool connected = IoDriver().CreateDriver(0, 0) != 0;
        Log(QStringLiteral("I/O: TwinCAT over ADS at %1:%2 (target %3, %4)")
                .arg(io.Config().host)
                .arg(io.Config().port)
                .arg(io.Config().ads.targetNetId.ToString(),
                     connected ? QStringLiteral("connected") : QStringLiteral("not connected")));
        ClockInSeconds();
        return TIoBackEnd::TwinCat;
    }
    TIoDriver card;
    QString error;
    if (LoadCardIo(&card, &error)) {
        InstallIoDriver(card, TIoBackEnd::Card);
        Log(QStringLiteral("I/O: card library ") + CardIoPath());
        return TIoBackEnd::Card; // the card is made with the I/O window, its clock set there
    }
    if (!error.isEmpty()) // a library that is there but unusable
        Log(error);
    Log(QStringLiteral("I/O: simulated"));
    return TIoBackEnd::Simulated;
}

void ReleaseIoBackEnd()
{
    const TIoBackEnd was = IoBackEnd();
    InstallIoDriver(SimulatedIoDriver(), TIoBackEnd::Simulated);
    if (was == TIoBackEnd::Card)
        ReleaseCardIo();
    TBhIo::Destroy(); // disconnects first
}

int32_t ClockCounter() { return clockCounter.load(); }
void SetClockCounter(int32_t counter) { clockCounter.store(counter); }
double ClockValue() { return IoDriver().ReadCounter(ClockCounter()); }
