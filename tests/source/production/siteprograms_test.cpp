// The demo site's logic programs: the file reads without a dropped line, every event the
// program starts has a program of that name (so no "Program ... not found!" stops a batch),
// the programs that answer the main window post what it waits for, and the stroke programs
// answer once, after their input (a second "CutDone" would be a cut without command).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMap>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <memory>
#include <mutex>

#include "io/iodriver.h"
#include "io/simio.h"
#include "logic/allsteps.h"
#include "logic/invertergate.h"
#include "logic/postmsgs.h"
#include "logic/stepprogram.h"
#include "logic/steppost.h"
#include "toolkit/handles.h"
#include "toolkit/messages.h"
#include "support/messagerecorder.h"
#include "support/eventually.h"

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString SourceDir() { return qEnvironmentVariable("ILVO_SOURCE_DIR"); }

using Receiver = TMessageRecorder;

// The events of the main window's machine handshakes, its cycle and readiness pages.
const char *const kEvents[] = {
    "OnStartRun", "Cut", "CutLiftUp", "RearCut", "PressAll", "Press", "Press2", "PressManAll", "PressMan",
    "PressMan2", "PressLiftUpAll", "PressLiftUp", "PressLiftUp2", "StartSpray", "Spray", "Punch", "Punch2",
    "PunchLiftUp", "PunchLiftUp2", "Ejector", "Drop", "DropPush", "HydrStart", "HydrStop", "StopRun",
    "StopPressed", "RunPaused", "ClearEmergency", "ClearLightPort", "RearCutManualDone", "MessagePageOk",
    "ClearConveyerStack", "SideVacuumOn", "SideVacuumOff", "RunToHoleWait", "ReadyToDo", "OrderLineIsReady",
    "OrderIsReady", "WrongMaterial", "StackNotEmpty", "OrderLineIsReadyIn", "OrderIsReadyIn",
    "PageTabsCreated", "BeforeApplicationRun", "UserChange"};

// Every event name the production sources start: Event("..."), StartProgramEvent("...") and
// the carry's Send("...") calls, and the names in the tables of events (static arrays of names).
QSet<QString> EventsStartedInSources(QStringList *files)
{
    QSet<QString> names;
    // A call up to the end of its statement, so that both names of "a ? b : c" are seen.
    const QRegularExpression call(QStringLiteral(R"re((?:\bEvent|StartProgramEvent|\bSend)\(([^;{]*))re"));
    const QRegularExpression literal(QStringLiteral(R"re(QStringLiteral\("(\w+)"\))re"));
    const QRegularExpression table(QStringLiteral(R"re(static const char \*const (k\w+)\[\]\s*=\s*\{([^}]*)\})re"));
    const QRegularExpression quoted(QStringLiteral(R"re("(\w+)")re"));
    for (const char *folder : {"source/production", "source/shell", "source/carry"}) {
        const QDir dir(SourceDir() + QLatin1Char('/') + QLatin1String(folder));
        for (const QString &f : dir.entryList({QStringLiteral("*.cpp")}, QDir::Files)) {
            QFile file(dir.filePath(f));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            *files << f;
            for (auto m = call.globalMatch(text); m.hasNext();)
                for (auto q = literal.globalMatch(m.next().captured(1)); q.hasNext();)
                    names.insert(q.next().captured(1));
            for (auto t = table.globalMatch(text); t.hasNext();) {
                const QRegularExpressionMatch m = t.next();
                // Only the tables whose entries are started as events (not the texts of states).
                const QRegularExpression started(QStringLiteral(R"re(Event\([^;]*\b%1\[)re").arg(m.captured(1)));
                if (!text.contains(started))
                    continue;
                for (auto q = quoted.globalMatch(m.captured(2)); q.hasNext();)
                    names.insert(q.next().captured(1));
            }
        }
    }
    return names;
}

// The machine's inverters as the machine control window names them, recording every frequency.
class TGate : public TInverterGate
{
public:
    int Count() const override { return int(kNames.size()); }
    QString Name(int index) const override { return kNames.value(index); }
    bool SetFrequency(int index, double hz, const std::atomic_bool *) override
    {
        std::lock_guard lock(mutex);
        commands << qMakePair(Name(index), hz);
        return true;
    }
    bool ResetDrive(int) override { return true; }
    void PauseWatchdogs(int) override {}
    void ContinueWatchdogs(int) override {}
    bool ResetAll(const std::atomic_bool *) override { return true; }
    bool EnableInverters(int, bool, const std::atomic_bool *) override { return true; }
    bool Held() const override { return false; }
    QList<QPair<QString, double>> Commands() const
    {
        std::lock_guard lock(mutex);
        return commands;
    }

    inline static const QStringList kNames = {"Line", "Conveyer", "RearCutter", "Carry", "Side",
                                              "Conveyer2", "Conveyer3", "Conveyer4"};
    mutable std::mutex mutex;
    QList<QPair<QString, double>> commands;
};

class SitePrograms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallInverterGate(this, gate_);
        ASSERT_FALSE(SourceDir().isEmpty());
        PostMsgs().Clear();
        steps_.SetMessageHandler([this](const QString &text) { messages_ << text; });
        ASSERT_TRUE(steps_.LoadFromFile(SourceDir() + QStringLiteral("/site/q7100.prg")));
    }
    void TearDown() override
    {
        steps_.TerminateAll();
        PostMsgs().Clear();
        RemoveInverterGate(this);
    }
    // The program's own lines: from its header to the next header.
    QList<TStepBasic *> Body(const QString &program) const
    {
        QList<TStepBasic *> body;
        const int header = steps_.IndexOfId(program);
        for (int i = header + 1; header >= 0 && i < steps_.Count(); ++i) {
            TStepBasic *s = steps_.StepAt(i);
            if (!s || dynamic_cast<TStepProgram *>(s))
                break;
            body << s;
        }
        return body;
    }

    std::shared_ptr<TGate> gate_ = std::make_shared<TGate>();
    TAllSteps steps_;
    QStringList messages_;
};

} // namespace

TEST_F(SitePrograms, EveryEventStartedHasItsProgram)
{
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString(); // no line dropped
    QSet<QString> events;
    for (const char *e : kEvents)
        events.insert(QString::fromLatin1(e));
    QStringList files;
    const QSet<QString> started = EventsStartedInSources(&files);
    ASSERT_TRUE(files.contains(QStringLiteral("productioncycle.cpp"))) << files.join(' ').toStdString();
    // The scan must see the cycle's events, else it proves nothing.
    for (const char *e : {"Cut", "HydrStart", "OnStartRun", "OrderLineIsReady", "PressLiftUp2", "CarryStart", "CarryRet"})
        EXPECT_TRUE(started.contains(QString::fromLatin1(e))) << e;
    events.unite(started);
    QStringList missing;
    for (const QString &e : std::as_const(events))
        if (!steps_.ProgramNamed(e))
            missing << e;
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << "no program for: " << missing.join(' ').toStdString();
    // Each program is a program header, not another step of that name.
    for (const QString &e : std::as_const(events))
        if (TStepProgram *p = steps_.ProgramNamed(e))
            EXPECT_EQ(steps_.IndexOfId(e), p->Line) << e.toStdString();
}

TEST_F(SitePrograms, HandshakeProgramsPostWhatTheMainWindowWaitsFor)
{
    ResetSimulatedIo();
    InstallIoDriver(SimulatedIoDriver(), TIoBackEnd::Simulated);
    const TIoDriver &d = IoDriver();
    d.SetBit(0, kIoTrue); // emergency stop circuit closed
    d.SetBit(1, kIoTrue); // safety gate closed
    Receiver main;
    RegisterMainWindowPostMsgs(main.handle);
    steps_.RestartAll();
    struct Case { const char *program; int msg; int w; int l; };
    const Case cases[] = {
        {"HydrStart", Msg::HydrStart, 0, 0}, // after the pump's second
        {"HydrStop", Msg::HydrStop, 0, 0},
        {"OnStartRun", Msg::ContinueRun, 0, 0}, // L = 0: the cycle goes on with the sheet
    };
    size_t n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        ASSERT_TRUE(steps_.StartProgram(QString::fromLatin1(c.program), false));
        ASSERT_TRUE(main.WaitFor(++n));
        EXPECT_EQ(main.got.back().msg, c.msg);
        EXPECT_EQ(main.got.back().wParam, c.w);
        EXPECT_EQ(main.got.back().lParam, c.l);
    }
    EXPECT_FALSE(d.GetBit(24)); // the pump is off again after "HydrStop"
    // Started again (the next sheet, the next request), each answers again: once it has come
    // back to its start (a start while it still runs would be no new request).
    auto parked = [&] { return Eventually([&] { return steps_.ProgramNamed(QStringLiteral("OnStartRun"))->WaitParked(0); }); };
    ASSERT_TRUE(parked());
    ASSERT_TRUE(steps_.StartProgram(QStringLiteral("OnStartRun"), false));
    ASSERT_TRUE(main.WaitFor(++n));
    EXPECT_EQ(main.got.back().msg, Msg::ContinueRun);
    // With the gate open the line must stop, and the operator reads why.
    d.SetBit(1, kIoFalse);
    ASSERT_TRUE(parked());
    ASSERT_TRUE(steps_.StartProgram(QStringLiteral("OnStartRun"), false));
    ASSERT_TRUE(main.WaitFor(n += 2));
    EXPECT_EQ(main.got[n - 2].msg, Msg::LineMustStop);
    EXPECT_EQ(main.got[n - 1].msg, Msg::ShowMessage);
    EXPECT_TRUE(main.got[n - 1].text.contains(QStringLiteral("Safety"))) << main.got[n - 1].text.toStdString();
}

TEST_F(SitePrograms, BladeProgramsAnswerOnceTheirInputSaysTheStrokeIsDone)
{
    // The programs make the handshakes (the simulator's blades set the station inputs): each
    // stroke program posts its answer once, after waiting for its input; the other blade
    // programs post no answer, which would be a stroke without command.
    const QSet<qint32> answers = {1, 3, 4, 6, 7, 8, 20, 21, 28, 29};
    const QMap<QString, qint32> answering = {{"Cut", 1}, {"CutLiftUp", 3}, {"Press", 4}, {"PressLiftUp", 6}};
    for (const char *program : {"Cut", "CutLiftUp", "RearCut", "PressAll", "Press", "Press2", "PressLiftUpAll",
                                "PressLiftUp", "PressLiftUp2", "Punch", "Punch2", "PunchLiftUp", "PunchLiftUp2"}) {
        SCOPED_TRACE(program);
        ASSERT_NE(steps_.ProgramNamed(QString::fromLatin1(program)), nullptr);
        QList<qint32> posted;
        bool waited = false;
        for (TStepBasic *s : Body(QString::fromLatin1(program))) {
            if (s->CommandName() == QLatin1String("CondAInpOn"))
                waited = true;
            if (auto *post = dynamic_cast<TStepPost *>(s); post && answers.contains(post->MsgKey)) {
                EXPECT_TRUE(waited) << "answer before the input: " << post->GetParamText().toStdString();
                posted << post->MsgKey;
            }
        }
        const auto it = answering.find(QString::fromLatin1(program));
        EXPECT_EQ(posted, it == answering.end() ? QList<qint32>{} : QList<qint32>{it.value()});
    }
}

// The carry's programs drive the "Carry" inverter with what the carry window set: its start
// at "CarryStartHz?" and, at the end of its travel, 0; the return backwards at "CarryRetHz?".
TEST_F(SitePrograms, CarryProgramsDriveTheCarryInverter)
{
    ASSERT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
    ASSERT_TRUE(steps_.SetParamByName(QStringLiteral("CarryStartTime?"), 0));
    ASSERT_TRUE(steps_.SetParamByName(QStringLiteral("CarryStartHz?"), 7.5));
    ASSERT_TRUE(steps_.SetParamByName(QStringLiteral("CarryRetHz?"), 10));
    ASSERT_TRUE(steps_.StartProgram(QStringLiteral("CarryStart"), false));
    ASSERT_TRUE(Eventually([&] { return gate_->Commands().size() >= 2; }, 10000));
    EXPECT_EQ(gate_->Commands().mid(0, 2), (QList<QPair<QString, double>>{{"Carry", 7.5}, {"Carry", 0.0}}));
    ASSERT_TRUE(steps_.StartProgram(QStringLiteral("CarryRet"), false));
    ASSERT_TRUE(Eventually([&] { return gate_->Commands().size() >= 4; }, 10000));
    EXPECT_EQ(gate_->Commands().mid(2, 2), (QList<QPair<QString, double>>{{"Carry", -10.0}, {"Carry", 0.0}}));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
}
