#include "application.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "formsettingsview.h"
#include "settings/inireadorder.h"
#include "toolkit/classregistry.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    // Only async-signal-safe work here: the GUI thread reads the pipe and ends the program.
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the program as its own exit does: windows close and save.
void InstallSignalHandlers(QApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(gSignalPipe[0], &c, 1);
        notifier->setEnabled(false);
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

// The window layouts are compiled into the static library: their resource initialiser is
// kept only when something calls it.
static void InitFormResources() { Q_INIT_RESOURCE(forms); }

void RegisterProgramClasses()
{
    InitFormResources();
    TClassRegistry::Instance().Register<TFormSettingsView>();
}

int RunApplication(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("q7100"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ilvo 7100"));
    // The program's folder is its working folder: every relative file name is taken from it.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    InstallSignalHandlers(app);
    RegisterProgramClasses();

    // The settings store, before any window: it reads its own settings file "qini.ini" and
    // sets the default read order to the single ini file named after the program.
    IniReadOrder();

    int code = 0;
    {
        TFormSettingsView view;
        QString error;
        if (!view.LoadLayoutFile(QStringLiteral(":/forms/formsettingsview.lay"), &error)) {
            std::fprintf(stderr, "q7100: %s\n", qPrintable(error));
            return 2;
        }
        view.ShowSettings();
        view.Show();
        std::printf("q7100: running in %s\n", qPrintable(QDir::currentPath()));
        std::fflush(stdout);
        code = app.exec();
        // The windows' last saves are batched: each settings file is rewritten once.
        IniReadOrder().BeginUpdate();
    } // windows go first: their controls save on the way out
    IniReadOrder().EndUpdate();
    ResetIniReadOrder(); // the store last, after every window
    return code;
}
