#include "application.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include "carry/formcarry.h"
#include "dialogs/formnumerot.h"
#include "errors/commerror.h"
#include "errors/errors.h"
#include "io/counters.h"
#include "io/iodriver.h"
#include "io/logfile.h"
#include "logic/formprog.h"
#include "machine/ohjaus.h"
#include "orders/datam.h"
#include "orders/registerorders.h"
#include "orders/communicate.h"
#include "orders/formordertext.h"
#include "orders/informchange.h"
#include "orders/orderlinks.h"
#include "platform/singleinstance.h"
#include "positioning/parkyas.h"
#include "positioning/parkyastime.h"
#include "positioning/speedpicture.h"
#include "press/pressform.h"
#include "production/formq7100.h"
#include "settings/inireadorder.h"
#include "shell/formq7100tausta.h"
#include "shell/formselwind.h"
#include "shell/frames.h"
#include "shell/pendingwindows.h"
#include "shell/programevents.h"
#include "shell/windowregistry.h"
#include "simulator/formsimuparams.h"
#include "simulator/fsimu.h"
#include "toolkit/classregistry.h"
#include "security/securitycontrol.h"
#include "users/formusers.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    // Only async-signal-safe work here: the GUI thread reads the pipe and ends the program.
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

void InstallSignalHandlers(QApplication &app, std::function<void()> onSignal)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, onSignal] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(gSignalPipe[0], &c, 1);
        notifier->setEnabled(false);
        onSignal();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

TUserGate &Gate()
{
    static TUserGate gate;
    return gate;
}

TUserChoice &Current()
{
    static TUserChoice user;
    return user;
}

TCommError *UserChangeType()
{
    static TCommError *type = nullptr;
    if (!type)
        RegisterError(type, QStringLiteral("uc"), QStringLiteral("User change"), false, false, false);
    return type;
}

const TWindowStep &Step(int n) { return WindowSteps().at(n - 1); }

// Creates a window of the registry; a window that cannot be made is logged and the start goes
// on without it (every caller looks windows up by name and copes with none).
QObject *Create(int n)
{
    QString error;
    QObject *w = CreateRegistryWindow(Step(n), &error);
    if (!w) {
        ErrorTypeDebug()->Post(QStringLiteral("Window %1 not created: %2").arg(QLatin1String(Step(n).name), error));
        std::fprintf(stderr, "q7100: %s\n", qPrintable(error));
    }
    return w;
}

} // namespace

// The window layouts are compiled into the static library: their resource initialiser is
// kept only when something calls it (outside any namespace, as Qt's macro wants).
static void InitFormResources() { Q_INIT_RESOURCE(forms); }

void SetUserGate(TUserGate gate) { Gate() = std::move(gate); }

TUserChoice LoginUser()
{
    if (Gate().login)
        return Gate().login();
    return Current(); // no users window: the user stays who it was (none at start-up)
}

bool ShowUsersWindow()
{
    if (!Gate().showUsers)
        return false;
    Gate().showUsers();
    return true;
}

void UserNotice(const TUserChoice &choice)
{
    auto *tausta = FindWindowAs<TFormQ7100Tausta>(QStringLiteral("FormQ7100Tausta"));
    if (choice.leave) {
        // Exit stops the line and ends the program, unless the line runs.
        if (tausta && tausta->Exit())
            return;
    } else if (choice.ok) {
        TakeUser(choice);
    }
    if (tausta)
        tausta->ShowWorkingLayout();
}

void SetCurrentUser(const TUserChoice &choice) { Current() = choice; }

void TakeUser(const TUserChoice &choice)
{
    const TUserChoice old = Current();
    Current() = choice;
    if (old.nick != choice.nick)
        UserChangeType()->Post(QStringLiteral("User change: %1 -> %2, sec: %3").arg(old.nick, choice.nick).arg(choice.level));
    if (auto *main = FindWindowAs<TFormQ7100>(QStringLiteral("FormQ7100")))
        main->ShowUser(choice.nick);
    StartProgramEvent(QStringLiteral("UserChange"));
}

QString CurrentUserNick() { return Current().nick; }
int CurrentUserLevel() { return Current().level; }

void RegisterProgramClasses()
{
    InitFormResources();
    TClassRegistry &r = TClassRegistry::Instance();
    RegisterPendingWindows(r);
    r.Register<TFormQ7100Tausta>();
    r.Register<TFormBack>();
    r.Register<TFormStatus>();
    r.Register<TFormSelWind>();
    r.Register<TFormQ7100>();
    r.Register<TFormProg>();
    RegisterMachineClasses(r);
    r.Register<TParkYas>();
    r.Register<TParkYasTime>();
    r.Register<TFormSpeedPicture>();
    r.Register<TPress>();
    r.Register<TFSimu>();
    RegisterSimulatorClasses(r);
    RegisterCarryClasses(r);
    r.Register<TDataM>();
    RegisterOrdersClasses(r);
    RegisterUsersClasses(r);
}

int RunApplication(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("q7100"));
    // The background window ends the program, not the last window closed.
    QApplication::setQuitOnLastWindowClosed(false);

    // One copy per program folder: a second start brings the running copy forward and ends,
    // with no log line and no window.
    TSingleInstance instance(QCoreApplication::applicationDirPath());
    if (!instance.Acquire())
        return 0;

    // The program's folder is its working folder: every relative file name is taken from it.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    QApplication::setApplicationDisplayName(QStringLiteral("Ilvo 7100"));
    RegisterProgramClasses();
    InstallOrderProgressWindow();

    // Settings store, the I/O back end (chosen once, before any thread) with the header of
    // every log line, then the error log, before any window.
    IniReadOrder();
    ChooseIoBackEnd();
    ResetChannelBindings();
    InstallIoLineHeader([] { return ChannelPosition(1); }); // the main length channel
    EnsureErrorLog();
    ConnectErrorTraces();
    ErrorTypeDebug()->Post(QStringLiteral("Start program: ") + QCoreApplication::applicationFilePath());

    auto application = std::make_unique<TApplicationObject>();
    int code = 0;
    {
        auto *tausta = qobject_cast<TFormQ7100Tausta *>(Create(1));
        if (!tausta)
            return 2;
        for (int n = 2; n <= 4; ++n)
            Create(n);

        // Login gate. A failed login ends the process before any machine window exists and
        // writes no settings: the windows made so far go without their last saves.
        const TUserChoice user = LoginUser();
        if (!user.ok || user.leave) {
            for (TqCustomIniFile *source : IniReadOrder().Sources().Sources())
                source->SetReadOnly(true);
            application.reset();
            CloseErrorLog();
            ResetIniReadOrder();
            return 0;
        }
        SetCurrentUser(user);

        Create(5);
        tausta->StartSplash();
        Create(6);
        for (int n = 7; n <= 27; ++n) {
            tausta->SplashStep(QString::fromLatin1(Step(n).label));
            Create(n);
        }
        tausta->SplashStep(QString());
        tausta->SplashStep(QString());

        auto *main = FindWindowAs<TFormQ7100>(QStringLiteral("FormQ7100"));
        if (auto *status = FindWindowAs<TFormStatus>(QStringLiteral("FormStatus")); status && main)
            status->Host(main->StatusBar());
        tausta->ShowWorkingLayout();

        // Wiring of the windows to one another.
        if (QObject *ohjaus = FindWindow(QStringLiteral("Ohjaus")))
            if (ohjaus->metaObject()->indexOfMethod("StartInverters()") >= 0)
                QMetaObject::invokeMethod(ohjaus, "StartInverters");
        // The current user's rights on every window; the main window hears when they are.
        if (auto *users = FindWindowAs<TFormUsers>(QStringLiteral("FormUsers"))) {
            if (main)
                QObject::connect(users->Security(), &TSecurityControl::NotifySecurityScan, main,
                                 [main] { main->ActivateAutomaticTab(); });
            users->ApplySecurity();
        }
        // The order window, the data module and the error log report to the external database.
        LinkOrdersToDatabase(FindWindowAs<TFormOrderText>(QStringLiteral("FormOrderText")),
                             FindWindowAs<TDataM>(QStringLiteral("DataM")),
                             FindWindowAs<TFormCommunicate>(QStringLiteral("FormCommunicate")));
        // The order window and the main window hear of order data changed outside them.
        InformChangeList().Add(FindWindow(QStringLiteral("FormOrderText")));
        InformChangeList().Add(main);
        if (main) {
            main->ShowUser(CurrentUserNick());
            QObject::connect(main, &TFormQ7100::ChangeUserRequested, tausta, [tausta] { tausta->ChangeUser(); });
            main->CreateTabCheckBoxes();
        }
        StartProgramEvent(QStringLiteral("PageTabsCreated"));
        QObject::connect(&instance, &TSingleInstance::ActivateRequested, tausta, [tausta, main] {
            tausta->Show();
            tausta->raise();
            tausta->activateWindow();
            if (main) {
                main->Show();
                main->raise();
            }
        });
        // SIGTERM and SIGINT stop the line as STOP does, save what Exit saves and end.
        InstallSignalHandlers(app, [tausta, main] {
            if (main) {
                main->StopLine();
                main->SaveOrderState();
            }
            tausta->Quit();
        });
        StartProgramEvent(QStringLiteral("BeforeApplicationRun"));

        if (qEnvironmentVariableIsSet("ILVO_LIST_WINDOWS"))
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    std::printf("window %s %d,%d %dx%d\n", qPrintable(w->objectName()), w->x(), w->y(), w->width(), w->height());
        std::printf("q7100: running in %s\n", qPrintable(QDir::currentPath()));
        std::fflush(stdout);
        code = app.exec();

        // The windows' last saves are batched: each settings file is rewritten once.
        IniReadOrder().BeginUpdate();
        application.reset(); // every window, last created first
        ReleaseFormNumerot();
        CloseErrorLog();     // after them: their last lines still reach the file
        ReleaseIoBackEnd();  // no thread uses the driver any more
    }
    IniReadOrder().EndUpdate();
    ResetIniReadOrder(); // the store last, after every window
    return code;
}
