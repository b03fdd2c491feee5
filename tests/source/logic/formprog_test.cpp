// The "Logic Programs" window in the program: the file named in the settings, programs
// started by the shell's events and by other windows, parameters kept when the window goes;
// and the demo site's programs in the real program, ended by SIGTERM.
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

#include "io/counters.h"
#include "io/formio.h"
#include "logic/allsteps.h"
#include "logic/formprog.h"
#include "logic/stepprogram.h"
#include "logic/timerperiod.h"
#include "settings/inifile.h"
#include "settings/inireadorder.h"
#include "shell/application.h"
#include "shell/programevents.h"
#include "shell/windowregistry.h"
#include "source/programsandbox.h"

namespace {

bool Eventually(const std::function<bool()> &done, int ms = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class FormProg : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        RegisterProgramClasses();
        app_ = std::make_unique<TApplicationObject>();
    }
    void TearDown() override
    {
        app_.reset();
        ProgramSandbox::TearDown();
    }
    // The window as start-up makes it: from the window registry, by class name.
    TFormProg *Create()
    {
        for (const TWindowStep &step : WindowSteps())
            if (QLatin1String(step.name) == QLatin1String("FormProg"))
                return qobject_cast<TFormProg *>(CreateRegistryWindow(step));
        return nullptr;
    }
    QObject *CreateStep(const char *name)
    {
        for (const TWindowStep &step : WindowSteps())
            if (QLatin1String(step.name) == QLatin1String(name))
                return CreateRegistryWindow(step);
        return nullptr;
    }
    void Destroy(TFormProg *window)
    {
        delete window;
        IniReadOrder().Flush();
    }

    std::unique_ptr<TApplicationObject> app_;
};

TEST_F(FormProg, TheWindowRunsTheProgramFileNamedInTheSettingsUntilItGoes)
{
    Write("q7100.ini", "[Logic Programs]\nPrgFileName=line.prg\n");
    Write("line.prg", "Program:            Beat start Run, 100\n"
                      "  Wait:             3600.000\n"
                      "  Repeat:           \n"
                      "Program:            Poll start Run, 100\n"
                      "  Goto:             0\n");
    TFormProg *window = Create();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ClassNameOf(window), QStringLiteral("TFormProg"));
    EXPECT_EQ(QFileInfo(window->PrgFileName()).fileName(), QStringLiteral("line.prg"));
    EXPECT_EQ(MainSteps(), window->Steps());
    TStepProgram *beat = window->Steps()->ProgramNamed("Beat");
    ASSERT_NE(beat, nullptr);
    ASSERT_TRUE(Eventually([&] { return beat->IsWaiting(); }));
    EXPECT_EQ(window->ProgramLines().size(), 2);
    EXPECT_EQ(TimerPeriod(), 10);

    const auto start = std::chrono::steady_clock::now();
    Destroy(window);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(MainSteps(), nullptr);
    EXPECT_EQ(TimerPeriod(), 0);
    EXPECT_FALSE(StartProgramEvent("Beat")); // the handler went with the window
}

TEST_F(FormProg, ShellEventsAndOtherWindowsStartAndStopProgramsByName)
{
    QByteArray text;
    for (const char *name : {"PageTabsCreated", "BeforeApplicationRun", "UserChange", "StopRun"})
        text += QByteArray("Program:            ") + name + " start Pause, 100\n  Pause:            \n  Repeat:           \n";
    Write("q7100.prg", text);
    TFormProg *window = Create();
    ASSERT_NE(window, nullptr);
    TAllSteps *steps = window->Steps();
    for (TStepProgram *p : steps->Programs()) {
        SCOPED_TRACE(p->Id.toStdString());
        ASSERT_TRUE(Eventually([&] { return p->IsHeld(); }));
        EXPECT_TRUE(StartProgramEvent(p->Id));
        // Run from its header to its "Pause": held no more, paused on the line after it.
        ASSERT_TRUE(Eventually([&] { return p->GetCurNr() == p->Line + 2 && !p->IsRunning(); }));
    }
    EXPECT_FALSE(StartProgramEvent("NoSuchProgram"));

    // Other windows call the window's operations by name.
    bool found = false;
    TStepProgram *stop = steps->ProgramNamed("StopRun");
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "StartProgram", Q_RETURN_ARG(bool, found), Q_ARG(QString, "StopRun")));
    EXPECT_TRUE(found);
    ASSERT_TRUE(Eventually([&] { return stop->GetCurNr() == stop->Line + 2 && !stop->IsRunning(); }));
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "StopProgram", Q_RETURN_ARG(bool, found), Q_ARG(QString, "StopRun")));
    EXPECT_TRUE(found);
    EXPECT_TRUE(stop->IsStopped());
    Destroy(window);
}

TEST_F(FormProg, ProgramParametersSetByNameAreKeptInTheProgramsIniFile)
{
    Write("q7100.ini", "[Site]\nName=Demo\n");
    Write("q7100.prg", "Program:            Carry start Pause, 100\n"
                       "  Wait:             CarrySlowTime?=0.500\n"
                       "  Repeat:           \n");
    TFormProg *window = Create();
    ASSERT_NE(window, nullptr);
    bool set = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "SetProgramParam", Q_RETURN_ARG(bool, set),
                                          Q_ARG(QString, "CarrySlowTime?"), Q_ARG(double, 1.25)));
    EXPECT_TRUE(set);
    EXPECT_FALSE(window->SetProgramParam("NoSuch?", 1));
    Destroy(window);

    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(dir_.filePath("q7100.ini")));
    EXPECT_EQ(ini.ReadString("ProgramParams", "CarrySlowTime?"), QStringLiteral("1.25000"));
    EXPECT_EQ(ini.ReadString("Site", "Name"), QStringLiteral("Demo"));
    // The program file was not rewritten; the next window reads the value back.
    TFormProg *again = Create();
    ASSERT_NE(again, nullptr);
    EXPECT_DOUBLE_EQ(again->Steps()->FindParamStep("CarrySlowTime?")->Step()->GetValue(), 1.25);
    Destroy(again);
}

// The demo site's programs on the simulated machine: the blade events switch the valves, a
// full stack sounds the horn, and a pause or the end of the window frees programs that wait
// in the driver at once.
TEST_F(FormProg, DemoSiteProgramsSwitchValvesAndSoundTheHornOnTheMachine)
{
    UseSimulatedMachine();
    const QString site = qEnvironmentVariable("ILVO_SOURCE_DIR") + QStringLiteral("/site/");
    for (const char *name : {"q7100.prg", "ionames.txt"})
        ASSERT_TRUE(QFile::copy(site + name, Path(name))) << name;
    auto *io = qobject_cast<TFormIO *>(CreateStep("FormIO"));
    ASSERT_NE(io, nullptr);
    TFormProg *window = Create();
    ASSERT_NE(window, nullptr);
    const TIoDriver &d = IoDriver();
    // Each stroke: the valve opens (the other closes) and stays open until the station's
    // input says the stroke is done.
    struct Stroke
    {
        const char *program;
        int valve, other, input;
    };
    for (const Stroke e : {Stroke{"Cut", 25, 26, 4}, Stroke{"CutLiftUp", 26, 25, 3}, Stroke{"Press", 27, 28, 6},
                           Stroke{"PressLiftUp", 28, 27, 5}, Stroke{"Cut", 25, 26, 4}}) {
        SCOPED_TRACE(e.program);
        d.SetBit(e.input, kIoFalse);
        ASSERT_TRUE(window->StartProgram(e.program));
        ASSERT_TRUE(Eventually([&] { return d.GetBit(e.valve) && !d.GetBit(e.other); }));
        d.SetBit(e.input, kIoTrue);
        ASSERT_TRUE(Eventually([&] { return !d.GetBit(e.valve); }));
    }
    // Every cut counted in the programs' parameter.
    TOneProgStep *cuts = window->Steps()->FindParamStep(QStringLiteral("SheetsCut?"));
    ASSERT_NE(cuts, nullptr);
    EXPECT_EQ(cuts->Step()->GetValue(), 2.0);
    // Virtual counter 20 follows the length counter once the watch runs.
    ASSERT_TRUE(window->StartProgram("Watch"));
    TStepProgram *watch = window->Steps()->ProgramNamed("Watch");
    ASSERT_TRUE(Eventually([&] { return watch->IsWaiting(); }));
    EXPECT_EQ(ChannelBinding(20), kLengthLogical);
    // The horn follows "Stack full".
    d.SetBit(10, kIoTrue);
    ASSERT_TRUE(Eventually([&] { return d.GetBit(32) != 0; }));
    d.SetBit(10, kIoFalse);
    ASSERT_TRUE(Eventually([&] { return d.GetBit(32) == 0; }));
    // "Pause" ends the wait in the driver at once; the program parks.
    window->SetAllPaused(true);
    ASSERT_TRUE(watch->WaitParked(5000));
    // Run again (every program restarts) and started: ending the window frees the wait too.
    window->SetAllPaused(false);
    ASSERT_TRUE(window->StartProgram("Watch"));
    ASSERT_TRUE(Eventually([&] { return watch->IsWaiting(); }));
    EXPECT_EQ(watch->StateText(), QStringLiteral("Waiting"));
    const auto start = std::chrono::steady_clock::now();
    Destroy(window);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    delete io;
}

// The demo site's programs in the real program: the start-up events reach them and SIGTERM
// ends the program with every program thread.
TEST(FormProgProcess, TheDemoSitesProgramsRunAndEndWithTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = qEnvironmentVariable("ILVO_BIN_DIR", QCoreApplication::applicationDirPath());
    // The source tree: from the environment, else above the build folder that holds the tests
    // (build/bin), else from where this file lies (tests/source/logic).
    QStringList roots;
    if (qEnvironmentVariableIsSet("ILVO_SOURCE_DIR"))
        roots << qEnvironmentVariable("ILVO_SOURCE_DIR");
    roots << QDir(QCoreApplication::applicationDirPath()).filePath("../..")
          << QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath("../../..");
    QString site;
    for (const QString &root : roots) {
        site = QDir(root).absoluteFilePath("site") + '/';
        if (QFile::exists(site + "q7100.prg"))
            break;
    }
    ASSERT_TRUE(QFile::copy(bin + "/q7100", dir.filePath("q7100")));
    QFile::setPermissions(dir.filePath("q7100"), QFile::permissions(dir.filePath("q7100")) | QFileDevice::ExeOwner);
    // The demo site beside the program, as the build puts it; the program debug lines on.
    QDirIterator it(site, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = dir.filePath(QDir(site).relativeFilePath(from));
        QDir().mkpath(QFileInfo(to).path());
        ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
    }
    ASSERT_TRUE(QFile::exists(dir.filePath("q7100.prg"))) << site.toStdString();
    {
        QFile ini(dir.filePath("q7100.ini"));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("\n[FormErrorOpt-Params]\nError_pdLog=1\nError_peLog=1\n");
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ILVO_REGISTRY_DIR", dir.filePath("registry"));
    p.setProcessEnvironment(env);
    p.start(dir.filePath("q7100"), {});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out;
    while (!out.contains("q7100: running") && p.waitForReadyRead(20000))
        out += p.readAllStandardOutput();
    ASSERT_TRUE(out.contains("q7100: running")) << p.readAllStandardError().constData();
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        FAIL() << "no end after SIGTERM";
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();

    QFile log(dir.filePath("errorlog.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    // The start-up events once each; "StopRun" comes with the stop that SIGTERM makes.
    for (const char *event : {"PageTabsCreated", "BeforeApplicationRun"})
        EXPECT_EQ(lines.filter(QStringLiteral("\tpd\tStart: ") + event).size(), 1) << event << "\n"
                                                                              << lines.join('\n').toStdString();
    EXPECT_GE(lines.filter(QStringLiteral("\tpd\tStart: StopRun")).size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter("\tpe\t").isEmpty()) << lines.join('\n').toStdString();
}

} // namespace
