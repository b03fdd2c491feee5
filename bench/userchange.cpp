// A change of user on the demo site: every window of the program made as at start-up, the
// start-up scan that binds and applies the access levels of all windows, then changes between
// "oper" (level 4, no id) and "super" (level 6, id 2222): from the right id on the keypad to the
// rights applied on every window and the change taken (the "uc" line, the user button, the
// program event "UserChange").
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "io/counters.h"
#include "io/inverter.h"
#include "io/iodriver.h"
#include "io/simio.h"
#include "orders/mastertables.h"
#include "tables/queryops.h"
#include "security/qsecurity.h"
#include "security/securitycontrol.h"
#include "security/securityforform.h"
#include "settings/inireadorder.h"
#include "shell/application.h"
#include "shell/windowregistry.h"
#include "stats.h"
#include "toolkit/prompt.h"
#include "users/formusers.h"

namespace {

// The demo site: $ILVO_SOURCE_DIR/site, else the source tree beside the build folder.
QString SiteFolder()
{
    const QStringList candidates = {qEnvironmentVariable("ILVO_SOURCE_DIR") + QStringLiteral("/site"),
                                    QCoreApplication::applicationDirPath() + QStringLiteral("/../../site"),
                                    QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../site"))};
    for (const QString &c : candidates)
        if (QFile::exists(c + QStringLiteral("/xml/users.xml")))
            return c;
    return candidates.last();
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("ILVO_REGISTRY_DIR", dir.filePath(QStringLiteral("registry")).toLocal8Bit());
    const QString site = SiteFolder();
    QDirIterator it(site, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = dir.filePath(QDir(site).relativeFilePath(from));
        QDir().mkpath(QFileInfo(to).path());
        QFile::copy(from, to);
    }
    QDir::setCurrent(dir.path());
    SetProgramFilePath(dir.filePath(QStringLiteral("q7100")));
    ResetSimulatedIo();
    InstallIoDriver(SimulatedIoDriver(), TIoBackEnd::Simulated);
    ResetCounterMap();
    ResetChannelBindings();
    SetDriveCommSimulated(true);

    // The keypad answers the supervisor's id.
    auto scripted = std::make_unique<TScriptedPrompts>();
    scripted->fallback = TPromptAnswer{mrOk, 2222.0};
    SetPromptService(std::move(scripted));

    RegisterProgramClasses();
    auto application = std::make_unique<TApplicationObject>();
    QElapsedTimer t;
    t.start();
    for (const TWindowStep &step : WindowSteps()) {
        QString error;
        if (!CreateRegistryWindow(step, &error))
            std::printf("window %s not made: %s\n", step.name, qPrintable(error));
    }
    std::printf("windows made:             %.0f ms\n", t.nsecsElapsed() / 1e6);
    auto *users = FindWindowAs<TFormUsers>(QStringLiteral("FormUsers"));
    if (!users || !users->Login()) {
        std::printf("no users window or no login\n");
        return 1;
    }
    users->SetNoticeHook([users] { TakeUser(users->Choice()); });

    std::vector<double> scans;
    int items = 0, windows = 0;
    for (int r = 0; r < 5; ++r) {
        t.restart();
        users->ApplySecurity();
        scans.push_back(t.nsecsElapsed() / 1e6);
    }
    for (TSecurityForForm *b : users->Security()->Bindings()) {
        ++windows;
        items += int(b->SecurityItems().size());
    }

    constexpr int kRounds = 200;
    std::vector<double> up, down;
    for (int r = 0; r < kRounds; ++r) {
        users->LocateNick(QStringLiteral("super"));
        t.restart();
        const bool toSuper = users->ChooseUser();
        up.push_back(t.nsecsElapsed() / 1e6);
        users->LocateNick(QStringLiteral("oper"));
        t.restart();
        const bool toOper = users->ChooseUser();
        down.push_back(t.nsecsElapsed() / 1e6);
        if (!toSuper || !toOper || users->UserLevel() != 4) {
            std::printf("change failed in round %d (%d %d level %d)\n", r, toSuper, toOper, users->UserLevel());
            return 1;
        }
        QCoreApplication::processEvents(); // what the changes posted (log lines, program events)
    }
    const double scan = Median(scans);
    std::printf("bound: %d windows, %d controls\n", windows, items);
    std::printf("start-up scan:            median %.2f ms (of 5)\n", scan);
    std::printf("oper -> super (id 2222):  median %.3f ms, p95 %.3f ms, max %.3f ms (of %d)\n", Median(up),
                Percentile(up, 0.95), Percentile(up, 1.0), kRounds);
    std::printf("super -> oper (no id):    median %.3f ms, p95 %.3f ms (of %d)\n", Median(down), Percentile(down, 0.95),
                kRounds);
    std::printf("change beside scan:       %.2f\n", scan > 0 ? Median(up) / scan : 0.0);

    application.reset();
    CloseMasterTables();
    ResetIniReadOrder();
    ReleaseIoBackEnd();
    return 0;
}
