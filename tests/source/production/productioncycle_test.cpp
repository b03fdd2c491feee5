// The production cycle replayed in virtual time: a fake positioning answers by posting its
// done message, a fake program set answers the events ("Cut" -> "CutDone", "CutIsUp"), the
// data module works on real table files in a sandbox and the order state on a real settings
// file. Sequences are a table of cases: inputs in, events, pages and bookings out.
#include "production/productioncycle.h"
#include "production/readiness.h"

#include "orders/datam.h"
#include "orders/tablefiles.h"
#include "source/programsandbox.h"
#include "tables/memtable.h"
#include "tables/queryops.h"
#include "toolkit/handles.h"
#include "toolkit/messages.h"
#include "source/writetable.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct Recorder : TCycleView
{
    void ShowReady(int page) override { ready = page; }
    void ShowOverlay(int page) override { overlays.push_back(page); }
    void ShowError(const QString &text, const QStringList &) override { errors << text; }
    void ShowSecunda(const QString &heading, const QString &) override { secunda << heading; }
    void ShowMessageLines(const QStringList &l, bool) override { lines = l; }
    void SetButton(const QString &name, bool down) override { buttons << name + (down ? "+" : "-"); }
    int ready = -1;
    std::vector<int> overlays;
    QStringList errors, secunda, lines, buttons;
};

struct FakeMachine : TCycleMachine
{
    double Reading() const override { return reading; }
    void SetReading(double mm) override { reading = mm; }
    bool SetJog(double hz) override { jog = hz; return true; }
    void SetStopBlock(bool p) override { stopBlock = p; }
    double EncoderFactor() const override { return factor; }
    void SetEncoderFactor(double f) override { factor = f; }
    double reading = 0, jog = 0, factor = 1.0;
    bool stopBlock = false;
};

// Answers each run by posting its done message with the serial; the strip ends at the goal
// plus `miss` (a list consumed per run, then 0).
struct FakePositioning : TCyclePositioning
{
    bool Start(double goal, int msg, int serial) override
    {
        starts.push_back(goal);
        running = true;
        runMsg = msg;
        runSerial = serial;
        if (autoAnswer)
            Finish(1);
        return true;
    }
    void Finish(int result)
    {
        if (!running)
            return;
        double off = 0;
        if (!misses.empty()) {
            off = misses.front();
            misses.erase(misses.begin());
        }
        machine->reading = starts.back() + off;
        running = false;
        PostMessage(*window, runMsg, result, runSerial);
    }
    void Stop() override { ++stops; Finish(0); }
    void Cancel() override { running = false; }
    bool Running() const override { return running; }
    FakeMachine *machine = nullptr;
    THandle *window = nullptr;
    std::vector<double> starts, misses;
    bool running = false, autoAnswer = true;
    int runMsg = 0, runSerial = 0, stops = 0;
};

// The line model as far as these tests need it: the cut moves the strip back to 0.
struct FakeLine : TCycleLine
{
    void CutDone(double, double reading, double) override { cuts.push_back(reading); *reading_ = 0; }
    double StripLeft() const override { return stripLeft; }
    int StackCount() const override { return countStack ? int(cuts.size()) : 0; }
    bool StripEndInMachine() const override { return stripEnd; }
    bool StackIsEmpty() const override { return !stackFull; }
    void EmptyStack() override { stackFull = false; }
    bool countStack = false; // the cut sheets drop on the stack
    bool stripEnd = false, stackFull = false;
    double *reading_ = nullptr;
    double stripLeft = 1e30;
    std::vector<double> cuts;
};

// The stack conveyors: a move answers at once (autoAnswer) or when the test says.
struct FakeConveyor : TCycleConveyor
{
    double Tolerance() const override { return 20; }
    double Position() const override { return position; }
    bool StartMove(double goal, int msg) override
    {
        goals.push_back(goal);
        return Begin(msg);
    }
    bool MoveAfterSheets(int count, int lastCount, int msg) override
    {
        sheets.push_back({count, lastCount});
        return movesAfterSheets && Begin(msg);
    }
    bool Begin(int msg)
    {
        running = true;
        runMsg = msg;
        if (autoAnswer)
            Finish(1);
        return true;
    }
    void Finish(int result)
    {
        if (!running)
            return;
        if (!goals.empty())
            position = goals.back();
        running = false;
        PostMessage(*window, runMsg, result, 0);
    }
    bool Running() const override { return running; }
    void Stop() override { ++stops; Finish(0); }
    THandle *window = nullptr;
    double position = 100;
    std::vector<double> goals;
    std::vector<std::pair<int, int>> sheets;
    bool running = false, autoAnswer = true, movesAfterSheets = false;
    int runMsg = 0, stops = 0;
};

// What the cycle asks of the parameters that follow the material: "old|new|mode".
struct FakeMaterials : TCycleMaterials
{
    void ChangeMaterialParams(const QString &o, const QString &n, int mode) override
    {
        calls << o + "|" + n + "|" + QString::number(mode);
    }
    QStringList calls;
};

// The external database as the cycle sees it: every call as "name args".
struct FakeLink : TCycleLink
{
    bool RollChange(const QString &o, const QString &n) override
    {
        calls << "Roll " + o + ">" + n;
        return !refuse;
    }
    void RearCutDone(const QString &roll) override { calls << "RearCut " + roll; }
    void StartProduction(const QString &order) override { calls << "Start " + order; }
    QString CurrentOrder() const override { return current; }
    void Tell(const QString &name, const QString &text) override { calls << "Tell " + name + "|" + text; }
    bool PrepareUsedMaterial() override
    {
        calls << "Prepare";
        return true;
    }
    bool OrderReady(const QString &order) override
    {
        calls << "Ready " + order;
        return true;
    }
    bool OrderIn(const QString &order) override
    {
        calls << "In " + order;
        return true;
    }
    bool NextOrder() override
    {
        calls << "Next";
        return true;
    }
    QStringList calls;
    bool refuse = false;
    QString current;
};

class Target : public QObject, public TMessageTarget
{
public:
    std::function<void(TMessage &)> fn;
    void WndProc(TMessage &m) override { fn(m); }
    bool event(QEvent *e) override
    {
        if (e->type() == TMessageEvent::EventType()) {
            WndProc(static_cast<TMessageEvent *>(e)->message);
            return true;
        }
        return QObject::event(e);
    }
};

class CycleTest : public ProgramSandbox
{
public:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        QDir().mkpath(Path("xml"));
        SetTableDataFolder(Path("xml"));
        WriteTable("ordernr.xml", {{{"OrderNr", "1001"}, {"Material", "ST05"}, {"Color", "RED"}},
                                   {{"OrderNr", "1002"}, {"Material", "ST05"}, {"Color", "RED"}}});
        WriteTable("orderln.xml", {{{"OrderNr", "1001"}, {"Nr", 1}, {"Len", 1500.0}, {"Qty", 3.0}, {"Done", 0.0}},
                                   {{"OrderNr", "1001"}, {"Nr", 2}, {"Len", 800.0}, {"Qty", 2.0}, {"Done", 0.0}},
                                   {{"OrderNr", "1002"}, {"Nr", 1}, {"Len", 1000.0}, {"Qty", 5.0}, {"Done", 0.0}}});
        data = std::make_unique<TDataM>();
        data->SetOrderNr("1001");
        data->SetOrderlnNr(1);
        TqStatusContext ctx;
        ctx.cutterReading = [this] { return machine.reading; };
        ctx.clock = [] { return 0.0; };
        status = std::make_unique<TqStatus>(nullptr, ctx);
        line.reading_ = &machine.reading;
        pos.machine = &machine;
        pos.window = &window;
        conveyor.window = &window;
        target.fn = [this](TMessage &m) { cycle->HandleMessage(m.msg, m.wParam, m.lParam, m.text); };
        window = AllocateHandle(&target);
        TProductionCycle::Ports ports;
        ports.View = &view;
        ports.Positioning = &pos;
        ports.Machine = &machine;
        ports.Line = &line;
        ports.Conveyor = &conveyor;
        ports.Materials = &materials;
        ports.Link = &link;
        cycle = std::make_unique<TProductionCycle>(status.get(), data.get(), ports);
        cycle->SetWindow(window);
        cycle->Params().HydrTimeout = -1; // no hydraulics unless a case says so
        cycle->UserNick = [] { return QStringLiteral("op"); };
        // The site's programs: the cut answers down and up.
        answers["Cut"] = {{Msg::CutDone, 0, 0}, {Msg::CutIsUp, 0, 0}};
        answers["HydrStart"] = {{Msg::HydrStart, 0, 0}};
        cycle->StartEvent = [this](const QString &name) {
            events << name;
            auto it = answers.find(name);
            if (it == answers.end())
                return false;
            for (const auto &a : it->second)
                PostMessage(window, a[0], a[1], a[2]);
            return true;
        };
        cycle->TakeLine();
    }
    void TearDown() override
    {
        cycle.reset();
        ReleaseHandle(window);
        status.reset();
        data.reset();
        SetTableDataFolder(QStringLiteral("xml"));
        ProgramSandbox::TearDown();
    }
    // Delivers posted messages until `done` holds (generous deadline), or, without a
    // condition, until the queue has settled.
    bool Pump(const std::function<bool()> &done = {})
    {
        if (!done) {
            for (int i = 0; i < 50; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
            return true;
        }
        QDeadlineTimer d(10000);
        while (!d.hasExpired()) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (done())
                return true;
        }
        return false;
    }
    void Post(int msg, int w = 0, int l = 0, const QString &text = {}) { PostMessage(window, msg, w, l, text); Pump(); }
    double FileDone(const QString &order, int nr)
    {
        TMemTable t;
        EXPECT_TRUE(t.LoadFromFile(TablePath("orderln.xml")));
        return t.Lookup("OrderNr;Nr", {order, nr}, "Done").toDouble();
    }
    int RecordLines(const QString &name)
    {
        QFile f(TablePath(name + ".txt"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return f.readAll().count('\n') - 1; // without the header
    }

    Recorder view;
    FakeMachine machine;
    FakePositioning pos;
    FakeLine line;
    FakeConveyor conveyor;
    FakeMaterials materials;
    FakeLink link;
    Target target;
    THandle window = 0;
    std::unique_ptr<TDataM> data;
    std::unique_ptr<TqStatus> status;
    std::unique_ptr<TProductionCycle> cycle;
    QStringList events;
    std::map<QString, std::vector<std::array<int, 3>>> answers;
};

TEST_F(CycleTest, BatchOfThreeBooksEachSheetOnDiskAndEndsLineReady)
{
    cycle->StartBatch(true);
    ASSERT_TRUE(Pump([&] { return status->Main() == TqStatus::runStop; }));
    Pump();
    EXPECT_EQ(pos.starts, (std::vector<double>{1500, 1500, 1500}));
    EXPECT_EQ(events.count("Cut"), 3);
    EXPECT_EQ(FileDone("1001", 1), 3.0);
    EXPECT_EQ(cycle->Counters().Tehtyja, 3);
    EXPECT_EQ(view.ready, int(TqStatus::rdyLine)); // line 2 is not done yet
    EXPECT_EQ(RecordLines("rsheet"), 3);
    EXPECT_EQ(RecordLines("rsheet2"), 3);
    EXPECT_TRUE(events.contains("RunPaused"));
    // The order state went with the bookings.
    EXPECT_EQ(IniReadOrder().ReadString(QString(), "Orders", "LastDone"), "3");
    EXPECT_EQ(IniReadOrder().ReadString(QString(), "Orders", "PendingSheet"), "");
}

TEST_F(CycleTest, RunAllTakesTheNextUndoneLineUntilTheOrderIsReady)
{
    cycle->Options().RunAll = true;
    cycle->StartBatch(true);
    ASSERT_TRUE(Pump([&] { return status->Main() == TqStatus::runStop; }));
    Pump();
    EXPECT_EQ(FileDone("1001", 1), 3.0);
    EXPECT_EQ(FileDone("1001", 2), 2.0);
    EXPECT_EQ(FileDone("1002", 1), 0.0);
    EXPECT_EQ(pos.starts.size(), 5u);
    EXPECT_EQ(pos.starts.back(), 800.0);
    EXPECT_EQ(view.ready, int(TqStatus::rdyOrder));
}

// Sequences replayed message by message: what goes in, what must come out.
struct SeqCase
{
    const char *name;
    std::function<void(CycleTest &)> run;
};

TEST_F(CycleTest, RepositionsWhenOutsideToleranceAndGivesUpAfterTries)
{
    pos.misses = {5.06, 0}; // 0.06 mm beyond the + tolerance, then exactly there
    cycle->StartSingle(true);
    ASSERT_TRUE(Pump([&] { return status->Main() == TqStatus::runStop; }));
    Pump();
    EXPECT_EQ(pos.starts.size(), 2u);
    EXPECT_EQ(events.count("Cut"), 1);
    EXPECT_EQ(FileDone("1001", 1), 1.0);

    // A positioning that never ends in tolerance is an error after a few tries.
    pos.starts.clear();
    pos.misses = {9, 9, 9, 9, 9, 9};
    cycle->StartBatch(true);
    ASSERT_TRUE(Pump([&] { return status->Main() == TqStatus::runStop; }));
    Pump();
    EXPECT_EQ(int(pos.starts.size()), cycle->Params().MaxRepositions + 1);
    EXPECT_TRUE(cycle->LastError().contains("does not reach")) << cycle->LastError().toStdString();
    EXPECT_EQ(FileDone("1001", 1), 1.0);
}

TEST_F(CycleTest, LineMustWaitStopsShowsWaitAndResumesAfterTheStoppedRunAnswered)
{
    pos.autoAnswer = false;
    cycle->StartBatch(true);
    Pump();
    ASSERT_TRUE(pos.running);
    Post(Msg::LineMustWait, 1, 4);
    EXPECT_EQ(status->Run(), TqStatus::runProgWait); // shown at once
    EXPECT_EQ(cycle->WaitMask(), 4);
    EXPECT_EQ(pos.stops, 1);
    EXPECT_EQ(events.count("Cut"), 0);          // the stopped run's answer cut nothing
    EXPECT_EQ(status->Main(), TqStatus::runBatch); // and did not end the batch
    cycle->Tick();
    EXPECT_EQ(pos.starts.size(), 1u);           // still waiting
    Post(Msg::LineMustWait, 0, 4);
    EXPECT_EQ(cycle->WaitMask(), 0);
    cycle->Tick();
    ASSERT_EQ(pos.starts.size(), 2u);           // the timer went on by itself
    pos.autoAnswer = true;
    pos.Finish(1);
    ASSERT_TRUE(Pump([&] { return status->Main() == TqStatus::runStop; }));
    Pump();
    EXPECT_EQ(FileDone("1001", 1), 3.0);
}

TEST_F(CycleTest, AnswerOfAReplacedRunIsDroppedNotCut)
{
    pos.autoAnswer = false;
    cycle->StartBatch(true);
    Pump();
    const int oldSerial = pos.runSerial;
    // The wait comes and goes before the stopped run's answer arrives.
    pos.running = false; // the answer is delayed: post it by hand below
    cycle->HandleMessage(Msg::LineMustWait, 1, 4);
    cycle->HandleMessage(Msg::LineMustWait, 0, 4);
    EXPECT_EQ(status->Main(), TqStatus::runBatch);
    cycle->HandleMessage(Msg::GoalSheet, 1, oldSerial); // late answer of the stopped run
    EXPECT_EQ(events.count("Cut"), 0);
    EXPECT_EQ(status->Main(), TqStatus::runBatch);
    // An answer nobody waits for is dropped too.
    cycle->HandleMessage(Msg::GoalSheet, 1, 999);
    EXPECT_EQ(events.count("Cut"), 0);
}

TEST_F(CycleTest, HandshakeTable)
{
    const SeqCase cases[] = {
        {"goal of 95000 errors", [](CycleTest &t) {
             t.cycle->SetLength(95000);
             t.cycle->StartSingle(true);
             t.Pump();
             EXPECT_TRUE(t.cycle->LastError().startsWith("Manually take out the sheet"));
             EXPECT_TRUE(t.pos.starts.empty());
             EXPECT_EQ(t.status->Main(), TqStatus::runStop);
         }},
        {"line without length does not start", [](CycleTest &t) {
             t.cycle->SetLength(0);
             t.cycle->StartBatch(true);
             t.Pump();
             EXPECT_TRUE(t.pos.starts.empty());
             EXPECT_TRUE(t.cycle->LastError().contains("no length")) << t.cycle->LastError().toStdString();
         }},
        {"CutDone without Cutting books and reports", [](CycleTest &t) {
             t.machine.reading = 1500;
             t.Post(Msg::CutDone);
             EXPECT_EQ(t.FileDone("1001", 1), 1.0);
             EXPECT_TRUE(t.view.errors.contains("Cutter blade down without command!"));
             EXPECT_TRUE(t.events.contains("CutLiftUp"));
         }},
        {"negative-reading cut is waste", [](CycleTest &t) {
             t.machine.reading = -40;
             t.status->SetCutting(true);
             t.Post(Msg::CutDone);
             EXPECT_EQ(t.FileDone("1001", 1), 0.0);
             EXPECT_EQ(t.RecordLines("rsheet"), 0);
             EXPECT_EQ(t.line.cuts, std::vector<double>{-40});
             EXPECT_TRUE(t.events.contains("CutLiftUp"));
         }},
        {"correction cut is not counted", [](CycleTest &t) {
             t.status->SetFrontCorrection(2);
             t.machine.reading = 1.0;
             t.status->SetCutting(true);
             t.Post(Msg::CutDone);
             EXPECT_EQ(t.FileDone("1001", 1), 0.0);
             EXPECT_EQ(t.status->GetFrontCorrection(), 0);
             EXPECT_EQ(t.RecordLines("rsheet"), 1);
         }},
        {"B-Choice books nothing and opens Secunda", [](CycleTest &t) {
             t.cycle->Options().BChoice = true;
             t.machine.reading = 1500;
             t.status->SetCutting(true);
             t.Post(Msg::CutDone);
             EXPECT_EQ(t.FileDone("1001", 1), 0.0);
             EXPECT_EQ(t.cycle->Overlay(), int(opSecunda));
             EXPECT_EQ(t.RecordLines("rsheet"), 1);
         }},
        {"wrong length is secunda; Accept anyway books it once", [](CycleTest &t) {
             t.machine.reading = 1520;
             t.status->SetCutting(true);
             t.Post(Msg::CutDone);
             EXPECT_EQ(t.FileDone("1001", 1), 0.0);
             EXPECT_EQ(t.view.secunda.value(0), "Cut from wrong pos:");
             t.cycle->SecundaAccept();
             t.cycle->SecundaAccept();
             EXPECT_EQ(t.FileDone("1001", 1), 1.0);
             EXPECT_EQ(t.cycle->Counters().Tehtyja, 1);
         }},
        {"ShowMessage W=6 writes without stopping or logging", [](CycleTest &t) {
             t.status->SetMain(TqStatus::runBatch);
             t.Post(Msg::ShowMessage, 6, 0, "one\\ntwo");
             EXPECT_EQ(t.view.lines, (QStringList{"one", "two"}));
             EXPECT_EQ(t.status->Main(), TqStatus::runBatch);
             EXPECT_EQ(t.cycle->Overlay(), int(opPageMessage));
         }},
        {"LightPort W=0 during an emergency stop is ignored; W=1 clears only its own page", [](CycleTest &t) {
             t.Post(Msg::EmergencyStop);
             EXPECT_EQ(t.cycle->Display(), int(dpEmergencyStop));
             EXPECT_TRUE(t.machine.stopBlock);
             t.Post(Msg::LightPort, 0);
             EXPECT_EQ(t.cycle->Display(), int(dpEmergencyStop));
             t.Post(Msg::LightPort, 1);
             EXPECT_EQ(t.cycle->Display(), int(dpEmergencyStop)); // not released
             EXPECT_TRUE(t.machine.stopBlock);
             t.cycle->ClearSafety();
             EXPECT_FALSE(t.machine.stopBlock);
             EXPECT_TRUE(t.events.contains("ClearEmergency"));
             t.Post(Msg::LightPort, 0);
             EXPECT_EQ(t.cycle->Display(), int(dpLightPort));
             t.Post(Msg::LightPort, 1);
             EXPECT_EQ(t.cycle->Display(), int(dpNaytto));
             EXPECT_TRUE(t.events.contains("ClearLightPort"));
         }},
        {"hydraulics -1: never waits, shows on", [](CycleTest &t) {
             t.cycle->Params().HydrTimeout = -1;
             t.cycle->SetHydraulics(false);
             EXPECT_TRUE(t.status->Hydr());
             EXPECT_TRUE(t.cycle->RequestHydraulics());
             EXPECT_FALSE(t.events.contains("HydrStart"));
         }},
        {"hydraulics 0: started on request, never switched off by time", [](CycleTest &t) {
             t.cycle->Params().HydrTimeout = 0;
             t.cycle->SetHydraulics(false);
             t.cycle->StartSingle(true);
             t.Pump();
             EXPECT_TRUE(t.events.contains("HydrStart"));
             EXPECT_TRUE(t.status->Hydr());
             EXPECT_FALSE(t.cycle->HydrTimerActive());
             t.cycle->StartSingle(true);
             ASSERT_TRUE(t.Pump([&] { return t.status->Main() == TqStatus::runStop && t.events.count("Cut") == 1; }));
             EXPECT_FALSE(t.cycle->HydrTimerActive());
         }},
        {"rear cut before the sheet goal is chosen", [](CycleTest &t) {
             t.cycle->Options().RearCut = true;
             t.cycle->Params().WasteLength = 0;
             t.cycle->Params().CutWaste = 0;
             t.cycle->SetQty(1); // 1 sheet of 1500 left: the rear cut lands at 1500 - 0
             t.cycle->Params().WasteLength = -10;
             EXPECT_TRUE(t.cycle->CountNewGoal());
             EXPECT_EQ(t.cycle->GoalMsg(), Msg::GoalRear);
             EXPECT_DOUBLE_EQ(t.cycle->Goal(), 1490.0);
         }},
    };
    for (const SeqCase &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // Each case starts from nothing: fakes, answers and the record files of the case before.
        view = Recorder{};
        machine = FakeMachine{};
        pos = FakePositioning{};
        line = FakeLine{};
        events.clear();
        answers.clear();
        SetUp();
        for (const char *record : {"rsheet.txt", "rsheet2.txt", "rorderln.txt"})
            QFile::remove(TablePath(QLatin1String(record)));
        c.run(*this);
    }
}

// A start program that never answers: after its time the line stops with an error naming it,
// and a STOP in between ends the wait too.
TEST_F(CycleTest, StartProgramThatNeverAnswersStopsTheLineWithAWord)
{
    answers["OnStartRun"] = {}; // the program runs, answers nothing
    cycle->StartBatch(true);
    Pump();
    EXPECT_TRUE(pos.starts.empty());
    for (int i = 0; i < 200 && cycle->LastError().isEmpty(); ++i)
        cycle->Tick();
    EXPECT_TRUE(cycle->LastError().contains("OnStartRun")) << cycle->LastError().toStdString();
    EXPECT_EQ(status->Main(), TqStatus::runStop);
    EXPECT_TRUE(pos.starts.empty());
    EXPECT_EQ(FileDone("1001", 1), 0.0);
}

TEST_F(CycleTest, QuestionsLetHandshakesWaitTheirTurn)
{
    TScopedPrompts prompts;
    cycle->Options().RearDone = true;
    cycle->Params().WasteLength = 0;
    bool cutUpInside = true;
    prompts->AnswerWith([&](const TPromptRequest &) {
        // The question pumps messages: a "CutIsUp" comes in meanwhile.
        cycle->HandleMessage(Msg::CutIsUp, 0, 0);
        cutUpInside = status->Cutting() == false;
        return TPromptAnswer{mrOk, {}};
    });
    line.stripLeft = 1500;
    machine.reading = 1500;
    status->SetCutting(true);
    cycle->HandleMessage(Msg::CutDone, 0, 0);
    EXPECT_FALSE(cutUpInside); // the cut-up waited until the question was answered
    EXPECT_FALSE(status->Cutting()); // and ran after it
    EXPECT_EQ(prompts->Asked().size(), 1);
    // "Increment number of done by 1?" books the sheet to its own line: here line 1 twice.
    EXPECT_EQ(FileDone("1001", 1), 2.0);
}

TEST_F(CycleTest, MaterialFormatIsPlainText)
{
    EXPECT_EQ(TProductionCycle::FormatMaterial("%s", "ST05"), "ST05");
    EXPECT_EQ(TProductionCycle::FormatMaterial("%s-%s %d %n", "AL"), "AL-AL %d %n");
    EXPECT_EQ(TProductionCycle::FormatMaterial("", "AL"), "");
}

TEST_F(CycleTest, FailedBookingStopsStaysPendingAndRetriesOnce)
{
    // A folder where the file should be: the save of "orderln.xml" fails.
    const QString file = TablePath("orderln.xml");
    const QString aside = file + ".kept";
    ASSERT_TRUE(QFile::rename(file, aside));
    ASSERT_TRUE(QDir().mkpath(file));
    machine.reading = 1500;
    status->SetCutting(true);
    status->SetMain(TqStatus::runBatch);
    Post(Msg::CutDone);
    EXPECT_TRUE(cycle->Booking().Pending());
    EXPECT_EQ(status->Main(), TqStatus::runStop);
    EXPECT_EQ(cycle->Overlay(), int(opError));
    EXPECT_TRUE(cycle->LastError().startsWith("Sheet not booked: 1001 / 1")) << cycle->LastError().toStdString();
    EXPECT_EQ(cycle->Counters().Tehtyja, 0);
    EXPECT_EQ(RecordLines("rsheet"), 0);
    // Starting is refused while a booking is pending.
    cycle->StartBatch(true);
    EXPECT_TRUE(pos.starts.empty());
    // Mended: "Click this to resume" books it, once.
    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_TRUE(QFile::rename(aside, file));
    cycle->ClearError();
    EXPECT_FALSE(cycle->Booking().Pending());
    cycle->ClearError();
    EXPECT_EQ(FileDone("1001", 1), 1.0);
    EXPECT_EQ(cycle->Counters().Tehtyja, 1);
    EXPECT_EQ(RecordLines("rsheet"), 1);
}

TEST_F(CycleTest, StartUpCompletesABookingACrashCutShortOnce)
{
    // A crash after the count reached the disk, before the records and the state.
    TSheetBookingRequest q;
    q.Record.OrderNr = "1001";
    q.Record.Nr = 1;
    q.Record.Len = 1500;
    q.Record.Cut = 1500.5;
    q.Reading = 1500.5;
    IniReadOrder().WriteString(QString(), "Orders", "PendingSheet", TSheetBooking::JournalText(q, 0));
    ASSERT_TRUE(data->IncDoneOrder("1001", 1, "op"));
    cycle->LoadOrderState();
    EXPECT_EQ(FileDone("1001", 1), 1.0); // not twice
    EXPECT_EQ(RecordLines("rsheet"), 1);
    EXPECT_EQ(RecordLines("rsheet2"), 1);
    EXPECT_EQ(line.cuts, std::vector<double>{1500.5});
    EXPECT_EQ(IniReadOrder().ReadString(QString(), "Orders", "PendingSheet"), "");
    cycle->LoadOrderState();
    EXPECT_EQ(RecordLines("rsheet"), 1);

    // A crash before the count: the count is made now.
    IniReadOrder().WriteString(QString(), "Orders", "PendingSheet", TSheetBooking::JournalText(q, 1));
    cycle->LoadOrderState();
    EXPECT_EQ(FileDone("1001", 1), 2.0);
}

TEST_F(CycleTest, MaterialChangesAndOrderStateSavesPassThroughTheMaterialParameters)
{
    cycle->SetCurrentMaterial("ST05/RED");
    cycle->SetCurrentMaterial("ST05/RED"); // the same: nothing
    cycle->SetCurrentMaterial("AL07/BLU");
    cycle->SaveOrderState();
    EXPECT_EQ(materials.calls, QStringList({"|ST05/RED|3", "ST05/RED|AL07/BLU|3", "AL07/BLU||2"}));
    // The auto-save of the timer saves them too.
    materials.calls.clear();
    cycle->Params().AutoSavePeriod = 0;
    for (int i = 0; i < 101; ++i)
        cycle->Tick();
    EXPECT_EQ(materials.calls, QStringList({"AL07/BLU||2"}));
    // At start the parameters take the stored values of the material in the machine.
    materials.calls.clear();
    cycle->LoadOrderState();
    EXPECT_EQ(materials.calls, QStringList({"|AL07/BLU|3"}));
}

TEST_F(CycleTest, TestRunCalibrationAsksAndKeepsTheBound)
{
    TScopedPrompts prompts;
    cycle->Options().TestRun = true;
    prompts->Answer(mrOk, 1510.0); // real length
    prompts->Answer(mrOk);         // "New factor?"
    cycle->StartSingle(true);
    ASSERT_TRUE(Pump([&] { return events.count("Cut") == 1 && !status->Cutting(); }));
    EXPECT_NEAR(machine.factor, 1510.0 / 1500.0, 1e-9);
    ASSERT_GE(prompts->Asked().size(), 2);
    EXPECT_TRUE(prompts->Asked()[1].text.startsWith("New factor?"));

    // Three times the length: refused, nothing changes.
    machine.factor = 1.0;
    cycle->StartSingle(true);
    prompts->Answer(mrOk, 4600.0);
    prompts->Answer(mrOk);
    prompts->Answer(mrOk);
    ASSERT_TRUE(Pump([&] { return events.count("Cut") == 2 && !status->Cutting(); }));
    EXPECT_EQ(machine.factor, 1.0);
    EXPECT_TRUE(prompts->Asked().back().text.startsWith("New factor lot different"));
}

} // namespace

TEST_F(CycleTest, CentreOfGravityMoveBeforeEachSheetThenTheLineGoesOnAtItsAnswer)
{
    cycle->Options().CoG = true;
    conveyor.autoAnswer = false;
    cycle->StartBatch(true);
    Pump();
    // Half the 1500 sheet ahead of the conveyor's 100; the line waits for the answer.
    EXPECT_EQ(status->Run(), TqStatus::runCoG);
    EXPECT_EQ(conveyor.goals, (std::vector<double>{850}));
    EXPECT_TRUE(pos.starts.empty());
    conveyor.autoAnswer = true;
    conveyor.Finish(1);
    ASSERT_TRUE(Pump([&] { return status->Main() == TqStatus::runStop; }));
    Pump();
    EXPECT_EQ(conveyor.goals, (std::vector<double>{850, 1600, 2350})); // once per sheet
    EXPECT_EQ(pos.starts, (std::vector<double>{1500, 1500, 1500}));
    EXPECT_EQ(FileDone("1001", 1), 3.0);
}

// The hydraulics' idle time-out is no stop while the line works: a conveyor move or a line
// positioning longer than the time-out keeps the pump on and the batch going. Idle at rest
// they go off, and a stop with the hydraulics stops them also in the middle of a move.
TEST_F(CycleTest, HydraulicsIdleTimeOutDoesNotStopAConveyorOrLineRunInProgress)
{
    cycle->Params().HydrTimeout = 20;
    cycle->SetHydraulics(true); // which stops the line
    conveyor.stops = pos.stops = 0;
    cycle->Options().CoG = true;
    conveyor.autoAnswer = false;
    pos.autoAnswer = false;
    cycle->StartBatch(true);
    Pump();
    ASSERT_TRUE(conveyor.running);
    ASSERT_EQ(status->Run(), TqStatus::runCoG);

    cycle->HydrIdleTimeout(); // the time-out passes while the conveyor moves
    EXPECT_FALSE(events.contains("HydrStop"));
    EXPECT_TRUE(status->Hydr());
    EXPECT_TRUE(cycle->HydrTimerActive()); // counting again
    EXPECT_TRUE(conveyor.running);
    EXPECT_EQ(conveyor.stops, 0);
    EXPECT_EQ(status->Main(), TqStatus::runBatch);

    conveyor.Finish(1);
    ASSERT_TRUE(Pump([&] { return pos.running; })); // the line goes on to the sheet
    cycle->HydrIdleTimeout();                       // and the time-out passes while it runs
    EXPECT_FALSE(events.contains("HydrStop"));
    EXPECT_EQ(pos.stops, 0);
    EXPECT_EQ(status->Main(), TqStatus::runBatch);

    conveyor.autoAnswer = true;
    pos.autoAnswer = true;
    pos.Finish(1);
    ASSERT_TRUE(Pump([&] { return status->Main() == TqStatus::runStop; }));
    Pump();
    EXPECT_EQ(FileDone("1001", 1), 3.0);
    EXPECT_FALSE(events.contains("HydrStop"));

    // At rest the time-out is idleness.
    cycle->HydrIdleTimeout();
    EXPECT_EQ(events.count("HydrStop"), 1);

    // A stop with the hydraulics does not wait for a move to end.
    events.clear();
    data->SetOrderlnNr(2);
    cycle->TakeLine();
    conveyor.autoAnswer = false;
    cycle->StartBatch(true);
    Pump();
    ASSERT_TRUE(conveyor.running);
    cycle->StopHydraulics();
    Pump();
    EXPECT_EQ(events.count("HydrStop"), 1);
    EXPECT_FALSE(conveyor.running);
    EXPECT_EQ(status->Main(), TqStatus::runStop);
}

TEST_F(CycleTest, MovesAfterSheetsTheCutWaitsForTheConveyorAndALineStopStopsIt)
{
    conveyor.autoAnswer = false;
    conveyor.movesAfterSheets = true;
    line.countStack = true;
    cycle->StartBatch(true);
    // The first sheet dropped: a move for one sheet; the next cut waits for it.
    ASSERT_TRUE(Pump([&] { return conveyor.running && events.count("Cut") == 1 && status->Run() == TqStatus::runMoveConv
                                  && pos.starts.size() == 2; }));
    Pump();
    EXPECT_EQ(conveyor.sheets, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(events.count("Cut"), 1);
    conveyor.Finish(1);
    ASSERT_TRUE(Pump([&] { return events.count("Cut") == 2; }));
    // The second move; the line stops while it runs: the move is stopped, nothing goes on.
    ASSERT_TRUE(Pump([&] { return conveyor.running; }));
    EXPECT_EQ(conveyor.sheets.back(), (std::pair<int, int>{2, 1}));
    cycle->StartBatch(false);
    Pump();
    EXPECT_GE(conveyor.stops, 1); // every stop path stops it; a stop of a stopped move does nothing
    EXPECT_FALSE(conveyor.running);
    EXPECT_EQ(events.count("Cut"), 2);
    EXPECT_EQ(status->Main(), TqStatus::runStop);
}

TEST_F(CycleTest, TheExternalDatabaseHearsOfCoilsRearCutsShownOrdersAndMessagesAndMayRefuseACoil)
{
    // The order shown was told once; taking a line of the same order tells nothing new.
    EXPECT_EQ(link.calls, QStringList({"Start 1001"}));
    cycle->TakeLine();
    EXPECT_EQ(link.calls.filter("Start"), QStringList({"Start 1001"}));

    link.calls.clear();
    link.refuse = true;
    EXPECT_FALSE(cycle->SetRoll("R7"));
    EXPECT_EQ(cycle->Roll(), QString());
    link.refuse = false;
    EXPECT_TRUE(cycle->SetRoll("R7"));
    EXPECT_TRUE(cycle->SetRoll("R7")); // the same coil: not asked again
    Post(Msg::RearCutDone, 0);
    link.refuse = true;
    EXPECT_TRUE(cycle->SetRoll(QString())); // no coil happens even when refused
    EXPECT_EQ(cycle->Roll(), QString());
    EXPECT_EQ(link.calls, QStringList({"Roll >R7", "Roll >R7", "RearCut R7", "Roll R7>"}));

    link.calls.clear();
    Post(Msg::ShowMessage, 2 | 16, 0, "Coil 7 low");
    Post(Msg::ShowMessage, 2 | 32, 0, "raw text");
    Post(Msg::ShowMessage, 2 | 1, 0, "only logged");
    EXPECT_EQ(link.calls, QStringList({"Tell Msg|Coil 7 low", "Tell |raw text"}));
}

TEST_F(CycleTest, TheManualOrderGivesWayToTheDatabasesCurrentOrderWhenItExists)
{
    data->SetOrderNr("0");
    link.current = "4711"; // not in the tables: the manual order stays
    cycle->TakeLine();
    EXPECT_EQ(data->GetOrderNr(), QString("0"));
    link.current = "1002";
    cycle->TakeLine();
    EXPECT_EQ(data->GetOrderNr(), QString("1002"));
    // A real order is never replaced.
    link.current = "1001";
    cycle->TakeLine();
    EXPECT_EQ(data->GetOrderNr(), QString("1002"));
}

namespace {

// The operator's answers on the readiness pages, over the same line and tables.
class AnswerTest : public CycleTest
{
public:
    void SetUp() override
    {
        CycleTest::SetUp();
        TReadinessHooks h;
        h.Log = [this](const QString &kind, const QString &line) { log << kind + " " + line; };
        h.Options = [this] { return options; };
        readiness = std::make_unique<TReadiness>(cycle.get(), data.get(), h);
    }
    void TearDown() override
    {
        readiness.reset();
        CycleTest::TearDown();
    }
    // "Run all" over order 1001 until "Order ready".
    void RunOrder()
    {
        cycle->Options().RunAll = true;
        cycle->StartBatch(true);
        ASSERT_TRUE(Pump([&] { return status->Main() == TqStatus::runStop; }));
        Pump();
        ASSERT_EQ(view.ready, int(TqStatus::rdyOrder));
        ASSERT_EQ(cycle->ReadyOrder(), QString("1001"));
    }
    bool InTable(const QString &order)
    {
        TMemTable t;
        EXPECT_TRUE(t.LoadFromFile(TablePath("ordernr.xml")));
        return t.Locate("OrderNr", {order});
    }
    QString Archived()
    {
        QFile f(TablePath("rordernr.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TReadinessOptions options;
    QStringList log;
    std::unique_ptr<TReadiness> readiness;
};

} // namespace

// An order is reported ready to the database only once it is archived: not with a line still
// short, not for the manual order, not when the archive fails (each logged). The used material
// goes first in every case.
TEST_F(AnswerTest, FinishingAnOrderReportsItOnlyOnceArchived)
{
    EXPECT_FALSE(readiness->FinishOrder("1002"));
    EXPECT_FALSE(readiness->FinishOrder("0"));
    RunOrder();
    readiness->Hooks().Archive = [](const QString &, bool) { return false; };
    EXPECT_FALSE(readiness->FinishOrder("1001"));
    EXPECT_EQ(link.calls.filter(QRegularExpression("^Ready ")).size(), 0) << link.calls.join(", ").toStdString();
    EXPECT_EQ(link.calls.count("Prepare"), 3);
    EXPECT_EQ(log.filter("le Finish order 1001: not archived").size(), 1) << log.join("\n").toStdString();
    EXPECT_TRUE(InTable("1001"));

    readiness->Hooks().Archive = nullptr; // the order archive itself
    link.calls.clear();
    EXPECT_TRUE(readiness->FinishOrder(" 1001 "));
    EXPECT_EQ(link.calls, QStringList({"Prepare", "Ready 1001"}));
    EXPECT_FALSE(InTable("1001"));
    EXPECT_TRUE(Archived().contains("1001"));
    EXPECT_EQ(FileDone("1001", 1), 0.0); // its lines went with it
}

// "Next order" with the stack model holding sheets: without "Auto clear simulator stack" the
// stack page comes first and nothing is archived; "Ignore" finishes the order, makes the next
// one current and tells the database, and keeps the last ready order. With the option the
// stack is cleared and the last ready order forgotten.
TEST_F(AnswerTest, NextOrderAsksAboutTheStackAndIgnoreKeepsTheLastReadyOrder)
{
    RunOrder();
    line.stackFull = true;
    options.AutoEmptyStack = false;
    readiness->AnswerOrderReady();
    EXPECT_EQ(view.ready, int(TqStatus::rdyStackNotEmpty));
    EXPECT_EQ(readiness->AskedOrder(), QString("1001"));
    EXPECT_TRUE(InTable("1001"));
    EXPECT_EQ(cycle->LastReadyOrder(), QString("1001"));
    link.calls.clear();
    readiness->AnswerIgnore();
    EXPECT_FALSE(InTable("1001"));
    EXPECT_EQ(data->GetOrderNr(), QString("1002"));
    EXPECT_EQ(link.calls.filter(QRegularExpression("^(Prepare|Ready |In )")), QStringList({"Prepare", "Ready 1001", "In 1002"}));
    EXPECT_EQ(cycle->LastReadyOrder(), QString("1001"));
    EXPECT_TRUE(readiness->AskedOrder().isEmpty());
    EXPECT_TRUE(line.stackFull);
    // The new order's line is the operator's to take: the page says the line is ready.
    EXPECT_EQ(view.ready, int(TqStatus::rdyLine));

    // A finished 1002 with the option on.
    ASSERT_TRUE(data->BookOrderLine("1002", 1, 5, "op"));
    data->SetOrderlnNr(1);
    cycle->TakeLine();
    cycle->EvaluateReady();
    ASSERT_EQ(view.ready, int(TqStatus::rdyOrder));
    options.AutoEmptyStack = true;
    readiness->AnswerOrderReady();
    EXPECT_FALSE(line.stackFull);
    EXPECT_FALSE(InTable("1002"));
    EXPECT_EQ(cycle->LastReadyOrder(), QString("0"));
}

// "Next line" while the last sheets are in the machine: with the strip end in the machine the
// sheets are driven out instead; on the manual order the next order of the tables is taken.
// An answer whose page is not shown does nothing.
TEST_F(AnswerTest, NextLineInTheMachineDrivesOutOrTakesTheNextOrder)
{
    readiness->AnswerLineReadyInMachine();
    EXPECT_EQ(cycle->Counters().OrderNr, QString("1001"));
    EXPECT_EQ(log.filter("ignored: its page is not shown").size(), 1);

    line.stripEnd = true;
    cycle->SetReady(TqStatus::rdyLineInMachine);
    readiness->AnswerLineReadyInMachine();
    EXPECT_EQ(cycle->Counters().OrderNr, QString("runout"));
    EXPECT_EQ(cycle->Counters().Nro, -2);
    EXPECT_EQ(cycle->Counters().Kpl, 1);
    EXPECT_EQ(cycle->Counters().Mitta, cycle->Params().RunOutLength);

    line.stripEnd = false;
    data->SetOrderNr("0");
    cycle->StartManualLine(4);
    cycle->SetReady(TqStatus::rdyLineInMachine);
    readiness->AnswerLineReadyInMachine();
    EXPECT_EQ(data->GetOrderNr(), QString("1001"));
    EXPECT_EQ(cycle->Counters().OrderNr, QString("1001"));
    EXPECT_EQ(cycle->Counters().Nro, 1);
}

// The manual order's lines count on the window (the tables have no line for them) and each
// change of its count is logged once in "rorderln".
TEST_F(CycleTest, ManualLineCountsOnTheWindowAndLogsItsLine)
{
    data->SetOrderNr("0");
    cycle->SetLength(700);
    cycle->SetQty(2);
    cycle->StartManualLine(3);
    QStringList logged;
    cycle->OrderLineLogged = [&](const QString &text) { logged << text; };
    cycle->StartBatch(true);
    ASSERT_TRUE(Pump([&] { return status->Main() == TqStatus::runStop; }));
    Pump();
    EXPECT_EQ(cycle->Counters().Tehtyja, 2);
    EXPECT_EQ(cycle->LastError(), QString());
    EXPECT_EQ(RecordLines("rsheet"), 2);
    EXPECT_EQ(view.ready, int(TqStatus::rdyLine));
    EXPECT_EQ(logged, QStringList({"0,3,700.0,2,1,op", "0,3,700.0,2,2,op"}));
    EXPECT_EQ(RecordLines("rorderln"), 2);
    EXPECT_EQ(IniReadOrder().ReadString(QString(), "Orders", "LastDone"), "2");
}
