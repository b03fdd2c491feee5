// The main window in the program's company: built from its layout with every named part, a
// batch started by its button on a copy of the demo site runs on the simulated line through
// the real positioning window and books a sheet, a program's wait shows on the status bar and
// lets the run go on, and STOP holds the machine-wide stop block.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QApplication>
#include <QTimer>

#include "carry/formcarry.h"
#include "drives/stopblock.h"
#include "io/counters.h"
#include "io/formcounters.h"
#include "io/formio.h"
#include "io/inverter.h"
#include "machine/ohjaus.h"
#include "logic/counterlike.h"
#include "orders/communicate.h"
#include "orders/datam.h"
#include "orders/mastertables.h"
#include "orders/selectroll.h"
#include "orders/tablefiles.h"
#include "params/param.h"
#include "positioning/convestimate.h"
#include "positioning/parkyas.h"
#include "press/pressform.h"
#include "fields/qspeedbutton.h"
#include "orders/formordertext.h"
#include "production/coilchoice.h"
#include "production/formq7100.h"
#include "production/productioncycle.h"
#include "settings/checkboxini.h"
#include "settings/inireadorder.h"
#include "shell/application.h"
#include "shell/programevents.h"
#include "shell/windowregistry.h"
#include "sim/simmotors.h"
#include "simulator/formsimuparams.h"
#include "simulator/linemodel.h"
#include "simulator/fsimu.h"
#include "source/programsandbox.h"
#include "tables/memtable.h"
#include "tables/queryops.h"
#include "toolkit/button.h"
#include "toolkit/checkbox.h"
#include "toolkit/edit.h"
#include "toolkit/component.h"
#include "fields/counter.h"
#include "toolkit/memo.h"
#include "toolkit/messages.h"
#include "toolkit/notebook.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/prompt.h"
#include "toolkit/speedbutton.h"
#include "toolkit/statusbar.h"
#include "support/eventually.h"
#include "source/writetable.h"

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Answers the modal windows that come up while it lives, as an operator would: `answer` gets
// each modal window still waiting for its answer (polled every 10 ms) and gives it one.
class Answering
{
public:
    explicit Answering(std::function<void(TForm *)> answer) : answer_(std::move(answer))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto *form = qobject_cast<TForm *>(QApplication::activeModalWidget());
            if (form && form->isVisible() && form->ModalResult() == mrNone)
                answer_(form);
        });
        timer_.start();
    }

private:
    std::function<void(TForm *)> answer_;
    QTimer timer_;
};

// The windows the main window works with, made as the program makes them (registry order).
class MainWindow : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        UseSimulatedMachine();
        // A copy of the demo site; the order data are this test's own.
        const QString site = qEnvironmentVariable("ILVO_SOURCE_DIR") + QStringLiteral("/site");
        QDirIterator it(site, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = Path(QDir(site).relativeFilePath(from));
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(from, to);
        }
        SetTableDataFolder(Path("xml"));
        WriteTable("ordernr.xml", {{{"OrderNr", "5001"}, {"Material", "ST05"}, {"Color", "RED"}}});
        WriteTable("orderln.xml", {{{"OrderNr", "5001"}, {"Nr", 1}, {"Len", 600.0}, {"Qty", 1.0}, {"Done", 0.0}},
                                   {{"OrderNr", "5001"}, {"Nr", 2}, {"Len", 700.0}, {"Qty", 2.0}, {"Done", 0.0}}});
        TIniReadOrder &ini = IniReadOrder();
        for (const auto &[key, value] : {std::pair{"LastOrderNr", "5001"}, std::pair{"LastDBOrderNr", "5001"},
                                         std::pair{"LastLineNr", "1"}, std::pair{"LastReading", "0"}})
            ini.WriteString(QString(), QStringLiteral("Orders"), QLatin1String(key), QLatin1String(value));
        SetChannelPosition(kMainChannel, 0);
    }
    void TearDown() override
    {
        app_.reset();
        SetTableDataFolder(QStringLiteral("xml"));
        ProgramSandbox::TearDown();
    }
    // The windows of the registry up to the main window; only those named when given.
    void Make(const QStringList &only = {})
    {
        RegisterProgramClasses();
        app_ = std::make_unique<TApplicationObject>();
        for (const TWindowStep &step : WindowSteps()) {
            const QString name = QString::fromLatin1(step.name);
            if (!only.isEmpty() && !only.contains(name))
                continue;
            QString error;
            ASSERT_NE(CreateRegistryWindow(step, &error), nullptr) << step.name << ": " << error.toStdString();
            if (name == QLatin1String("FormQ7100"))
                break;
        }
        main_ = FindWindowAs<TFormQ7100>(QStringLiteral("FormQ7100"));
        ASSERT_NE(main_, nullptr);
    }
    // The simulated line with quick blades and no hydraulics to wait for.
    void MakeLine(const QStringList &more = {})
    {
        Make(QStringList{"Ohjaus", "FSimu", "FormSimuParams", "ParkYas", "DataM", "FormQ7100"} + more);
        auto *simu = FindWindowAs<TFSimu>(QStringLiteral("FSimu"));
        ASSERT_NE(simu, nullptr);
        for (const char *name : {"CheckBoxIOSimu", "CBFastSimu"}) {
            auto *box = qobject_cast<TCheckBox *>(FindComponent(simu, QLatin1String(name)));
            ASSERT_NE(box, nullptr) << name;
            box->SetChecked(true);
        }
        Param("ParamHydrTimeout")->SetValue(-1);
    }
    template <class T = TControl> T *Get(const char *name) const
    {
        return qobject_cast<T *>(FindComponent(main_, QLatin1String(name)));
    }
    TqParam *Param(const char *name) const { return Get<TqParam>(name); }
    TSpeedButton *Button(const char *name) const { return Get<TSpeedButton>(name); }
    int Page(const char *notebook) const { return Get<TNotebook>(notebook)->PageIndex(); }
    QString RunPanel() const { return main_->StatusBar()->Panel(TqStatus::pnRun).text; }
    double DoneInFile(int nr) const
    {
        TMemTable t;
        t.LoadFromFile(TablePath(QStringLiteral("orderln.xml")));
        const QVariant v = t.Lookup(QStringLiteral("OrderNr;Nr"), {QStringLiteral("5001"), nr}, QStringLiteral("Done"));
        return v.toDouble();
    }
    QStringList SheetRecords() const
    {
        QFile f(Path("xml/rsheet.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!lines.isEmpty())
            lines.removeFirst(); // the header
        return lines;
    }

    TScopedPrompts prompts_;
    std::unique_ptr<TApplicationObject> app_;
    TFormQ7100 *main_ = nullptr;
};

} // namespace

TEST_F(MainWindow, HasEveryNamedPartOfTheDescription)
{
    Make();
    struct TPart { const char *name; const char *className; };
    const TPart parts[] = {
        {"PanelAina", "TPanel"}, {"CounterOrderNr", "TSavePanel"}, {"CounterNro", "TCounter"},
        {"CounterMitta", "TCounter"}, {"CounterKpl", "TCounter"}, {"CounterTehtyja", "TProgCounter"},
        {"CounterLukema", "TProgCounter"}, {"ParamToleM", "TqParam"}, {"ParamToleP", "TqParam"},
        {"LabelOrderMaterial", "TLabel"}, {"LabelCurrentMaterial", "TLabel"}, {"LabelRoll", "TLabel"},
        {"ButtonUser", "TButton"}, {"ButtonStop", "TqSpeedButton"}, {"ButtonOta", "TqSpeedButton"},
        {"CounterLastZeroNr", "TCounter"}, {"CounterNextCut", "TCounter"}, {"CounterPrevDiff", "TCounter"},
        {"CounterLastCutEvent", "TCounter"}, {"CounterLastReadyOrderNr", "TCounter"},
        {"CounterLastReadyNr", "TCounter"}, {"CounterLastReadyShouldBe", "TCounter"},
        {"CounterLineReadyMachineOrderNr", "TCounter"}, {"CounterLineReadyMachineNr", "TCounter"},
        {"CounterLineReadyMachineSB", "TCounter"}, {"CounterReadyOrderNr", "TCounter"},
        {"CounterReadyOrderNrInm", "TCounter"}, {"EditLastAddedOrderLn", "TEditIni"},
        {"LabelName", "TLabel"}, {"LabelStreet", "TLabel"}, {"LabelCity", "TLabel"}, {"LabelOrderNr", "TLabel"},
        {"LabelInstruction", "TLabel"}, {"DBGridOrder", "TDBGridIni"}, {"LabelTotalMm", "TLabel"},
        {"NBRun", "TNotebook"}, {"NBDoRun", "TNotebook"}, {"NotebookOhjaimet", "TNotebook"},
        {"NotebookDisplay", "TNotebook"}, {"TabbedNotebookToiminto", "TPageControl"},
        {"ButtonBatchRun", "TqSpeedButton"}, {"ButtonSingleRun", "TqSpeedButton"}, {"CBTestRun", "TCheckBox"},
        {"ParamHz22", "TqParam"}, {"ButtonRunOut", "TqSpeedButton"}, {"ButtonLeikkaus", "TqSpeedButton"},
        {"ButtonPress1", "TqSpeedButton"}, {"ButtonPunch1", "TqSpeedButton"}, {"ButtonRearCut1", "TqSpeedButton"},
        {"ButtonPressMan", "TButton"}, {"ButtonPunch2", "TButton"}, {"ButtonRearCut", "TButton"},
        {"ButtonHydr3", "TButton"}, {"ButtonHydrOn1", "TButton"}, {"ButtonDrop", "TButton"},
        {"TimerLukema", "TTimer"}, {"TimerThisFirst", "TTimer"}, {"MemoError", "TMemo"}, {"MemoMessage", "TMemo"},
        {"ParamRealLength", "TqParam"}, {"ParamLastCut", "TqParam"}, {"ParamWasteLength", "TqParam"},
        {"ParamBackWhileCutting", "TqParam"}, {"ParamBackWhenMoreThan", "TqParam"}, {"ParamBackWCHz", "TqParam"},
        {"ParamHydrTimeout", "TqParam"}, {"ParamLoadingSpeed", "TqParam"}, {"ParamCutMarkPosition", "TqParam"},
        {"ParamNextHolePosition", "TqParam"}, {"ParamAdjustPunchPositionCut", "TqParam"},
        {"ParamAdjustPunchPosNextHolePosition", "TqParam"}, {"ParamRearNr", "TqParam"},
        {"ParamRunOutLength", "TqParam"},
        // The readiness pages: every control of a page answers as the page does.
        {"PanelLineReady", "TPanel"}, {"LabelLineReady", "TLabel"}, {"ButtonNextLine", "TButton"},
        {"PanelOrderReady", "TPanel"}, {"LabelOrder", "TLabel"}, {"ButtonNextOrder", "TButton"},
        {"ButtonPrintLabel", "TButton"}, {"ButtonChangeMaterial", "TButton"}, {"ButtonNeededMaterial", "TButton"},
        {"ButtonIgnore", "TButton"}, {"ButtonEmpty", "TButton"}, {"PanelLineRaedyInMachine", "TPanel"},
        {"LabelLineReadyInMachine", "TLabel"}, {"ButtonNextLineInMachine", "TButton"},
        {"ButtonDriveSheetOutLineReady", "TButton"}, {"PanelOrderReadyInMachine", "TPanel"},
        {"LabelOrderReadyInMachine", "TLabel"}, {"ButtonOrderReadyInMachine", "TButton"},
        {"ButtonDriveSheetOut", "TButton"}, {"TabRemote", "TTabSheet"}, {"MemoRemote", "TMemo"},
    };
    for (const TPart &p : parts) {
        QObject *o = FindComponent(main_, QLatin1String(p.name));
        ASSERT_NE(o, nullptr) << p.name;
        EXPECT_EQ(ClassNameOf(o), QLatin1String(p.className)) << p.name;
        // Everything a finger presses is at least 40 pixels high.
        if (auto *c = qobject_cast<TControl *>(o); c && (qobject_cast<TButton *>(o) || qobject_cast<TSpeedButton *>(o))) {
            EXPECT_GE(c->Height(), 40) << p.name;
        }
    }
    EXPECT_EQ(Button("ButtonOta")->Hint(), QStringLiteral("Move the line to the production"));
    EXPECT_EQ(Get("CounterMitta")->Hint(), QStringLiteral("Ordered length of the current  order line"));
    EXPECT_EQ(Get("ButtonChangeMaterial")->Hint(), QStringLiteral("Change the material/coil on the machine"));
    EXPECT_EQ(Get("ButtonNeededMaterial")->Hint(), QStringLiteral("Change material that is needed for current order line"));

    // The pages of the notebooks, in their order, with their captions and buttons.
    const QStringList ready = {"NotReady", "Line ready", "OrderReady", "WrongMaterial", "StackNotEmpty",
                               "LineReadyInMachine", "OrderReadyInMachine"};
    const QStringList overlays = {"Controls", "Hydr", "Stop", "Error", "Manual", "Secunda", "RunOut", "NoRunOut",
                                  "ManualRearCut", "PageMessage", "NoHolePos", "AdjustPunchPosition"};
    const std::pair<const char *, QStringList> notebooks[] = {
        {"NBRun", ready}, {"NotebookOhjaimet", overlays}, {"NBDoRun", {"pgNormalRun", "PgDoRunOut"}},
        {"NotebookDisplay", {"Naytto", "EmergencyStop", "LightPort"}}};
    for (const auto &[name, captions] : notebooks) {
        auto *nb = Get<TNotebook>(name);
        ASSERT_EQ(nb->PageCount(), captions.size()) << name;
        for (int i = 0; i < captions.size(); ++i)
            EXPECT_EQ(nb->Pages(i)->Caption(), captions[i]) << name << " " << i;
    }
    QStringList buttons;
    for (QObject *o : main_->OwnedComponents())
        if (auto *c = qobject_cast<TControl *>(o); c && (qobject_cast<TButton *>(o) || qobject_cast<TSpeedButton *>(o)))
            buttons << c->Caption();
    for (const char *caption : {"Batch run", "Single run", "Run Out", "To normal run", "Next line", "Next order",
                                "Print label", "Change", "Needed material", "Ignore", "Drive away", "Drive out",
                                "Click this to resume", "Accept anyway", "Secunda away", "Clear", "Rearcut done",
                                "Cut && adjust", "Continue", "Run to hole", "Cut here", "To cut mark", "Cut", "Press"})
        EXPECT_TRUE(buttons.contains(QLatin1String(caption))) << caption;

    // The run options with caption and hint; all but "Test run" are kept in the settings.
    struct TOption { const char *name, *caption, *hint; };
    for (const TOption &o : {TOption{"CheckBoxRunAll", "Run all", "Run the whole order"},
                             TOption{"CheckBoxCoG", "To CoG", "Run to the Center of Gravity"},
                             TOption{"CheckBoxShort", "Short", "Run short sheets to bottom"},
                             TOption{"CheckBoxLong", "Long", "Run long sheets to bottom"},
                             TOption{"CbRearCut", "Rear Cut", "Do rear cut on this order line"},
                             TOption{"CBRearDone", "Rear Done", "Do rear cut on this order line"},
                             TOption{"CBByHole", "By Hole", "Run cuttings by hole, slower"},
                             TOption{"CBSecunda", "B-Choice", "Check this if your are running B-Choice material"},
                             TOption{"CheckBoxDrop", "Drop", "Check this if you want to do drop"},
                             TOption{"CheckBoxPush", "Push", "Check this if you want to do push"},
                             TOption{"CheckBoxSpray", "Spray", "Check this if you want to do spray"},
                             TOption{"CheckBoxEjector", "Ejector", "Check this if you want to use the ejector"},
                             TOption{"cbRemote", "Remote", "Check this if you want remote control"},
                             TOption{"CBTestRun", "Test run", "Check this if you want to run a test sheet"}}) {
        auto *box = Get<TCheckBox>(o.name);
        ASSERT_NE(box, nullptr) << o.name;
        EXPECT_EQ(box->Caption(), QLatin1String(o.caption)) << o.name;
        EXPECT_EQ(box->Hint(), QLatin1String(o.hint)) << o.name;
        EXPECT_EQ(qobject_cast<TCheckBoxIni *>(box) != nullptr, QByteArray(o.name) != "CBTestRun") << o.name;
        EXPECT_GE(box->Height(), 40) << o.name;
    }
    if (const QByteArray shots = qgetenv("ILVO_SHOTS"); !shots.isEmpty()) {
        main_->Show();
        main_->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/formq7100.png"));
        for (int tab : {0, 4}) {
            main_->Tabs()->SetActivePageIndex(tab);
            main_->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/formq7100-tab%1.png").arg(tab));
        }
        Get<TNotebook>("NotebookOhjaimet")->SetPageIndex(opError);
        main_->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/formq7100-error.png"));
    }
}

TEST_F(MainWindow, OptionsAreKeptAndTheTestRunIsNot)
{
    Make();
    Get<TCheckBox>("CheckBoxRunAll")->SetChecked(true);
    Get<TCheckBox>("CBTestRun")->SetChecked(true);
    EXPECT_TRUE(main_->Cycle()->Options().RunAll);
    EXPECT_TRUE(main_->Cycle()->Options().TestRun);
    // "Short" and "Long" exclude each other.
    Get<TCheckBox>("CheckBoxShort")->SetChecked(true);
    Get<TCheckBox>("CheckBoxLong")->SetChecked(true);
    EXPECT_FALSE(Get<TCheckBox>("CheckBoxShort")->Checked());
    app_.reset(); // every window goes, saving what it keeps
    Make();
    EXPECT_TRUE(Get<TCheckBox>("CheckBoxRunAll")->Checked());
    EXPECT_TRUE(Get<TCheckBox>("CheckBoxLong")->Checked());
    EXPECT_FALSE(Get<TCheckBox>("CBTestRun")->Checked());
    EXPECT_TRUE(main_->Cycle()->Options().RunAll);
    EXPECT_FALSE(main_->Cycle()->Options().TestRun);
}

// "&Button" of the pop-up menu: the chosen picture shows on the button under the mouse for this
// run; the button's stored picture name stays.
TEST_F(MainWindow, PopupPictureShowsOnTheButtonUnderTheMouseWithoutBeingStored)
{
    Make();
    auto *stop = Get<TqSpeedButton>("ButtonStop");
    ASSERT_NE(stop, nullptr);
    main_->Show();
    const QPoint centre = stop->mapToGlobal(stop->rect().center());
    EXPECT_EQ(main_->PictureButtonAt(centre), stop);
    EXPECT_EQ(main_->PictureButtonAt(Get<TControl>("DBGridOrder")->mapToGlobal(QPoint(5, 5))), nullptr);
    QImage picture(64, 16, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(Path("blue.png")));
    const QImage before = stop->Picture();
    prompts_->Answer(mrOk, Path("blue.png"));
    stop->ChoosePicture(false);
    EXPECT_NE(stop->Picture(), before);
    EXPECT_EQ(stop->BitFileName(), QStringLiteral("STOP"));
}

// The batch button on the simulated line: the positioning window drives the strip to the
// sheet's length, the simulator's cutter answers, the sheet is booked in the order data and
// in the sheet records, and the line is ready.
TEST_F(MainWindow, BatchRunBooksASheetThroughThePositioning)
{
    MakeLine();
    EXPECT_EQ(main_->Cycle()->Counters().OrderNr, QStringLiteral("5001"));
    EXPECT_EQ(main_->Cycle()->Counters().Mitta, 600.0);
    Button("ButtonBatchRun")->Click();
    EXPECT_TRUE(Button("ButtonBatchRun")->Down());
    ASSERT_TRUE(Eventually([&] { return DoneInFile(1) == 1; }, 25000))
        << main_->Cycle()->LastError().toStdString() << " run: " << RunPanel().toStdString();
    ASSERT_TRUE(Eventually([&] { return Page("NBRun") == TqStatus::rdyLine; }));
    const QStringList records = SheetRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].contains(QLatin1String(",5001,1,600.0,"))) << records[0].toStdString();
    EXPECT_EQ(Get<TCounter>("CounterTehtyja")->GetValue(), 1);
    EXPECT_EQ(main_->Status()->Main(), TqStatus::runStop);
    EXPECT_FALSE(Button("ButtonBatchRun")->Down());
    EXPECT_EQ(Page("NotebookOhjaimet"), opControls) << main_->Cycle()->LastError().toStdString();
}

// "Run all" over a small order ends on "Order ready". With the stack model holding sheets and
// "Auto clear simulator stack" off, "Next order" asks about the stack first; "Ignore" then
// archives the order, makes the next one current and keeps the last ready order. "Next line"
// and a batch finish that one; "Next order" now clears the stack itself, archives it and
// forgets the last ready order.
TEST_F(MainWindow, NextOrderArchivesTheFinishedOrderAndTakesTheNext)
{
    WriteTable("ordernr.xml", {{{"OrderNr", "5001"}, {"Material", "ST05"}, {"Color", "RED"}},
                               {{"OrderNr", "5002"}, {"Material", "ST05"}, {"Color", "RED"}}});
    WriteTable("orderln.xml", {{{"OrderNr", "5001"}, {"Nr", 1}, {"Len", 600.0}, {"Qty", 1.0}, {"Done", 0.0}},
                               {{"OrderNr", "5001"}, {"Nr", 2}, {"Len", 700.0}, {"Qty", 1.0}, {"Done", 0.0}},
                               {{"OrderNr", "5002"}, {"Nr", 1}, {"Len", 650.0}, {"Qty", 1.0}, {"Done", 0.0}}});
    MakeLine();
    auto *lp = FindWindowAs<TFormSimuParams>(QStringLiteral("FormSimuParams"));
    TLineModel *model = FindWindowAs<TFSimu>(QStringLiteral("FSimu"))->Model();
    ASSERT_TRUE(lp && model);
    lp->Box(QStringLiteral("CBAutoEmptyStack"))->SetChecked(false);
    Get<TCheckBox>("CheckBoxRunAll")->SetChecked(true);
    Button("ButtonBatchRun")->Click();
    ASSERT_TRUE(Eventually([&] { return Page("NBRun") == TqStatus::rdyOrder; }, 60000))
        << main_->Cycle()->LastError().toStdString() << " run: " << RunPanel().toStdString();
    EXPECT_EQ(DoneInFile(1), 1);
    EXPECT_EQ(DoneInFile(2), 1);
    EXPECT_EQ(Get<TCounter>("CounterReadyOrderNr")->GetValue(), 5001);
    EXPECT_EQ(Get<TCounter>("CounterLastReadyOrderNr")->GetValue(), 5001);
    if (model->StackIsEmpty()) // the sheets stay on the stack until something moves them
        model->SheetStackTP->AddSheet(0, 700, 0);

    Get<TButton>("ButtonNextOrder")->Click();
    EXPECT_EQ(Page("NBRun"), TqStatus::rdyStackNotEmpty);
    TMemTable orders;
    ASSERT_TRUE(orders.LoadFromFile(TablePath(QStringLiteral("ordernr.xml"))));
    EXPECT_TRUE(orders.Locate(QStringLiteral("OrderNr"), {QStringLiteral("5001")}));
    Get<TButton>("ButtonIgnore")->Click();
    ASSERT_TRUE(orders.LoadFromFile(TablePath(QStringLiteral("ordernr.xml"))));
    EXPECT_FALSE(orders.Locate(QStringLiteral("OrderNr"), {QStringLiteral("5001")}));
    EXPECT_EQ(DoneInFile(1), 0); // its lines went too
    QFile archived(Path("xml/rordernr.txt"));
    ASSERT_TRUE(archived.open(QIODevice::ReadOnly));
    EXPECT_TRUE(archived.readAll().contains("5001"));
    EXPECT_EQ(TDataM::Instance()->GetOrderNr(), QStringLiteral("5002"));
    EXPECT_EQ(Get<TCounter>("CounterLastReadyOrderNr")->GetValue(), 5001);
    EXPECT_FALSE(model->StackIsEmpty());
    ASSERT_EQ(Page("NBRun"), TqStatus::rdyLine);

    Get<TButton>("ButtonNextLine")->Click();
    EXPECT_EQ(main_->Cycle()->Counters().OrderNr, QStringLiteral("5002"));
    EXPECT_EQ(main_->Cycle()->Counters().Mitta, 650.0);
    Button("ButtonBatchRun")->Click();
    ASSERT_TRUE(Eventually([&] { return Page("NBRun") == TqStatus::rdyOrder; }, 60000))
        << main_->Cycle()->LastError().toStdString() << " run: " << RunPanel().toStdString();
    lp->Box(QStringLiteral("CBAutoEmptyStack"))->SetChecked(true);
    Get<TButton>("ButtonNextOrder")->Click();
    EXPECT_TRUE(model->StackIsEmpty());
    ASSERT_TRUE(orders.LoadFromFile(TablePath(QStringLiteral("ordernr.xml"))));
    EXPECT_FALSE(orders.Locate(QStringLiteral("OrderNr"), {QStringLiteral("5002")}));
    EXPECT_EQ(Get<TCounter>("CounterLastReadyOrderNr")->GetValue(), 0);
}

// "Single run" on a line of two makes one sheet and returns to Stop with the line not ready.
TEST_F(MainWindow, SingleRunMakesOneSheetAndStops)
{
    IniReadOrder().WriteString(QString(), QStringLiteral("Orders"), QStringLiteral("LastLineNr"), QStringLiteral("2"));
    MakeLine();
    ASSERT_EQ(main_->Cycle()->Counters().Nro, 2);
    Button("ButtonSingleRun")->Click();
    EXPECT_TRUE(Button("ButtonSingleRun")->Down());
    ASSERT_TRUE(Eventually([&] { return DoneInFile(2) == 1; }, 25000))
        << main_->Cycle()->LastError().toStdString() << " run: " << RunPanel().toStdString();
    ASSERT_TRUE(Eventually([&] { return main_->Status()->Main() == TqStatus::runStop; }));
    EXPECT_FALSE(Button("ButtonSingleRun")->Down());
    EXPECT_EQ(Page("NBRun"), TqStatus::rdyNothing);
    EXPECT_EQ(SheetRecords().size(), 1);
    EXPECT_EQ(main_->Cycle()->PendingRuns(), 0) << "a second sheet was started";
}

// A program asks the line to wait while the strip moves: the run stops, the status bar shows
// the wait and its mask, and when the program lets go the run goes on to its booking.
TEST_F(MainWindow, ProgramWaitStopsTheRunAndItGoesOnWhenReleased)
{
    MakeLine();
    Button("ButtonBatchRun")->Click();
    ASSERT_TRUE(Eventually([&] { return ChannelPosition(kMainChannel) > 50; }));
    PostMessage(main_->Handle(), Msg::LineMustWait, 1, 4);
    ASSERT_TRUE(Eventually([&] { return RunPanel() == QLatin1String("Prg.Wait:4"); }));
    ASSERT_TRUE(Eventually([&] { return !main_->Cycle()->PendingRuns(); }));
    EXPECT_EQ(DoneInFile(1), 0);
    EXPECT_EQ(main_->Cycle()->WaitMask(), 4);
    PostMessage(main_->Handle(), Msg::LineMustWait, 0, 4);
    ASSERT_TRUE(Eventually([&] { return DoneInFile(1) == 1; }, 25000))
        << main_->Cycle()->LastError().toStdString() << " run: " << RunPanel().toStdString();
    EXPECT_EQ(SheetRecords().size(), 1);
    EXPECT_NE(RunPanel(), QLatin1String("Prg.Wait:4"));
}

// STOP is held down and holds the machine-wide block until it is pressed again; a safety stop
// holds it until its page's "Clear".
TEST_F(MainWindow, StopHoldsTheStopBlockUntilReleased)
{
    Make({"DataM", "FormQ7100"});
    TSpeedButton *stop = Button("ButtonStop");
    stop->Click();
    EXPECT_TRUE(stop->Down());
    EXPECT_TRUE(StopBlock().StopRequested());
    EXPECT_EQ(Page("NotebookOhjaimet"), opStop);
    stop->Click();
    EXPECT_FALSE(stop->Down());
    EXPECT_FALSE(StopBlock().StopRequested());
    EXPECT_EQ(Page("NotebookOhjaimet"), opControls);

    struct TCase { int msg; qintptr w; int page; const char *clear; };
    for (const TCase &c : {TCase{Msg::EmergencyStop, 0, dpEmergencyStop, "ButtonClearEmergency"},
                           TCase{Msg::LightPort, 0, dpLightPort, "ButtonClearLightPort"}}) {
        PostMessage(main_->Handle(), c.msg, c.w, 0);
        ASSERT_TRUE(Eventually([&] { return StopBlock().StopRequested(); })) << c.clear;
        EXPECT_TRUE(stop->Down()) << c.clear;
        EXPECT_TRUE(Get("NotebookDisplay")->isVisibleTo(main_)) << c.clear;
        EXPECT_EQ(Page("NotebookDisplay"), c.page) << c.clear;
        stop->Click(); // STOP does not end a safety stop
        EXPECT_TRUE(stop->Down()) << c.clear;
        EXPECT_TRUE(StopBlock().StopRequested()) << c.clear;
        Get<TButton>(c.clear)->Click();
        EXPECT_FALSE(stop->Down()) << c.clear;
        EXPECT_FALSE(StopBlock().StopRequested()) << c.clear;
        EXPECT_FALSE(Get("NotebookDisplay")->isVisibleTo(main_)) << c.clear;
    }
}

// An answer acts only while its page is shown: a press on a hidden page (a program, a late
// touch) changes nothing.
TEST_F(MainWindow, AnswersActOnlyOnTheirPage)
{
    Make({"DataM", "FormQ7100"});
    ASSERT_EQ(Page("NBRun"), TqStatus::rdyNothing);
    const TCycleCounters before = main_->Cycle()->Counters();
    for (const char *name : {"ButtonNextLine", "ButtonNextOrder", "ButtonIgnore", "ButtonEmpty", "ButtonNextLineInMachine",
                             "ButtonOrderReadyInMachine", "ButtonDriveSheetOut", "ButtonPrintLabel"}) {
        Get<TButton>(name)->Click();
        EXPECT_EQ(Page("NBRun"), TqStatus::rdyNothing) << name;
        EXPECT_EQ(main_->Cycle()->Counters().OrderNr, before.OrderNr) << name;
        EXPECT_EQ(main_->Cycle()->Counters().Nro, before.Nro) << name;
    }
    EXPECT_EQ(TDataM::Instance()->GetOrderNr(), QStringLiteral("5001"));
    EXPECT_EQ(main_->Tabs()->ActivePage()->Name(), QStringLiteral("TabAutomatic"));
}

// "Remote" decides the registration for remote commands; the "Remote" tab shows the
// commands, and showing it with "Remote" off registers nothing. The message page takes a text
// as lines at each backslash-n.
TEST_F(MainWindow, RemoteFollowsTheRemoteOptionNotTheTab)
{
    Make({"DataM", "FormQ7100"});
    auto *remote = Get<TCheckBox>("cbRemote");
    remote->SetChecked(false);
    main_->Tabs()->SetActivePage(Get<TTabSheet>("TabRemote"));
    EXPECT_FALSE(main_->RemoteRegistered());
    remote->SetChecked(true); // as a finger does: OnClick follows
    EXPECT_TRUE(main_->RemoteRegistered());
    main_->Tabs()->SetActivePage(Get<TTabSheet>("TabParameters"));
    EXPECT_TRUE(main_->RemoteRegistered());
    remote->SetChecked(false);
    EXPECT_FALSE(main_->RemoteRegistered());

    main_->ShowMessageText(QStringLiteral("FIRST\\NSECOND"));
    EXPECT_EQ(Page("NotebookOhjaimet"), opPageMessage);
    const QStringList lines = Get<TMemo>("MemoMessage")->Lines();
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({"FIRST", "SECOND"}));
}

// The manual buttons command through the cycle; "Press" works only while its "This first" is
// down, and "This first" lets go by itself.
TEST_F(MainWindow, ManualButtonsGoThroughTheCycleAndThisFirstArmsThemForAMoment)
{
    QStringList events;
    SetProgramEventHandler([&](const QString &name) {
        events << name;
        return false;
    });
    Make({"DataM", "FormQ7100"});
    Param("ParamHydrTimeout")->SetValue(-1);
    Get<TButton>("ButtonPressMan")->Click();
    EXPECT_FALSE(events.contains("PressMan"));
    Button("ButtonPress1")->Click();
    EXPECT_TRUE(Button("ButtonPress1")->Down());
    Get<TButton>("ButtonPressMan")->Click();
    EXPECT_TRUE(events.contains("PressMan"));
    EXPECT_TRUE(Eventually([&] { return !Button("ButtonPress1")->Down(); }, 5000));
    Get<TButton>("ButtonPressMan")->Click();
    EXPECT_EQ(events.count("PressMan"), 1);

    Button("ButtonLeikkaus")->Click();
    EXPECT_TRUE(events.contains("Cut"));
    EXPECT_TRUE(main_->Status()->Cutting());
    SetProgramEventHandler({});
}

TEST_F(MainWindow, RemoteCalculationOnATabBoxShowsItsTab)
{
    Make();
    main_->CreateTabCheckBoxes(); // as the shell does once every window exists
    TPageControl *tabs = main_->Tabs();
    ASSERT_NE(tabs, nullptr);
    // Another tab first, so that the calculation has something to change.
    ASSERT_TRUE(CalcControl(QStringLiteral("FormQ7100.cbTabManual = 1")));
    ASSERT_TRUE(Eventually([&] { return tabs->ActivePage() && tabs->ActivePage()->Name() == QLatin1String("TabManual"); }));
    EXPECT_EQ(QueryControl(QStringLiteral("FormQ7100.cbTabAutomatic")), 0.0);

    ASSERT_TRUE(CalcControl(QStringLiteral("FormQ7100.cbTabAutomatic = 1")));
    ASSERT_TRUE(Eventually([&] { return tabs->ActivePage() && tabs->ActivePage()->Name() == QLatin1String("TabAutomatic"); }));
    EXPECT_EQ(QueryControl(QStringLiteral("FormQ7100.cbTabAutomatic")), 1.0);
    EXPECT_EQ(QueryControl(QStringLiteral("FormQ7100.cbTabManual")), 0.0);
    // No such control: false, and a query reads 0.
    EXPECT_FALSE(CalcControl(QStringLiteral("FormQ7100.cbNoSuchTab = 1")));
    EXPECT_EQ(QueryControl(QStringLiteral("FormQ7100.cbNoSuchTab")), 0.0);
}

// The shell's "Ask coil" and "Coil empty" go through the main window: the scanner dialog
// asks for the number first; the coil window opens for the current line with that coil and
// takes it at once; a coil taken is the order's, the line's and the simulator's (painted in
// its material); a coil declared empty is gone from the coils and recorded.
TEST_F(MainWindow, CoilChoiceTakesAndEmptiesTheCoil)
{
    Make({"FormSelectRoll", "FSimu", "DataM", "FormQ7100"});
    auto *select = FindWindowAs<TFormSelectRoll>(QStringLiteral("FormSelectRoll"));
    auto *simu = FindWindowAs<TFSimu>(QStringLiteral("FSimu"));
    ASSERT_TRUE(select && simu);
    QStringList shown;
    QString scan = QStringLiteral("R1001");
    Answering operatorAnswers([&](TForm *w) {
        shown << w->Caption();
        if (auto *edit = qobject_cast<TEdit *>(FindComponent(w, QStringLiteral("EditRollNr")))) {
            edit->SetText(scan);
            w->SetModalResult(mrOk);
        } else if (w == select) {
            EXPECT_EQ(select->EmptyMode(), scan == QLatin1String("R1003"));
            select->ButtonOKClick(nullptr);
        }
    });
    main_->AskRoll();
    EXPECT_EQ(shown.value(0), QStringLiteral("Give roll number"));
    EXPECT_EQ(TDataM::Instance()->OrderField(QStringLiteral("5001"), QStringLiteral("RollNr")), QStringLiteral("R1001"));
    EXPECT_EQ(main_->Cycle()->Roll(), QStringLiteral("R1001"));
    EXPECT_EQ(simu->RollNr(), QStringLiteral("R1001"));
    EXPECT_EQ(simu->Material().AsText(), QStringLiteral("ST05;RED"));

    // "Coil empty": the coil window in its empty mode on the scanned coil; OK empties it.
    scan = QStringLiteral("R1003");
    shown.clear();
    main_->RollEmpty();
    EXPECT_EQ(shown.value(0), QStringLiteral("Give roll number"));
    TMemTable *rolls = MasterTable(QStringLiteral("QueryAllRolls"));
    EXPECT_FALSE(rolls->Locate(QStringLiteral("RollNr"), {QStringLiteral("R1003")}));
    QFile record(Path("xml/rrolls.txt"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_TRUE(record.readAll().contains("R1003"));
    EXPECT_EQ(simu->RollNr(), QStringLiteral("R1001")); // another coil went empty
}

// A coil the external database refuses is not taken: the coil choice opens again (here the
// operator cancels it) and the machine keeps what it had. The database is asked for the coils
// of the line's order and material first.
TEST_F(MainWindow, ACoilTheDatabaseRefusesOpensTheChoiceAgain)
{
    Make({"FormSelectRoll", "FSimu", "DataM", "FormCommunicate", "FormQ7100"});
    auto *select = FindWindowAs<TFormSelectRoll>(QStringLiteral("FormSelectRoll"));
    TFormCommunicate *link = TFormCommunicate::Instance();
    ASSERT_TRUE(select && link);
    ASSERT_TRUE(main_->CoilChoice()->TakeCoil(QString())); // no coil, while the link is off
    Write("commtest.ctl", "CommInformRollChange.result=0\n");
    link->SetModuleName(QStringLiteral(COMMTEST_MODULE));
    link->SetUseCommunication(false); // the demo site's link is on: on again with this module
    link->SetUseCommunication(true);
    int openings = 0;
    QObject::connect(select, &TForm::OnShow, [&] { ++openings; });
    Answering operatorAnswers([&](TForm *w) {
        if (w != select)
            return;
        if (openings == 1)
            select->ButtonOKClick(nullptr); // a coil not reserved for the order asks once more
        else
            select->ButtonCancelClick(nullptr);
    });
    main_->CoilChoice()->AskCoil(QStringLiteral("R1001"));
    EXPECT_EQ(openings, 2);
    EXPECT_EQ(main_->Cycle()->Roll(), QString());
    QFile journal(Path("commtest.journal"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const QString calls = QString::fromLatin1(journal.readAll());
    EXPECT_TRUE(calls.contains(QLatin1String("CommGetCoilList(5001;ST05;RED)"))) << calls.toStdString();
    EXPECT_TRUE(calls.contains(QLatin1String("CommInformRollChange(,R1001)"))) << calls.toStdString();
}

// Hand control on the simulated line: "Load Simulator Sheet" (asked first) puts the strip in
// front of the cutter; holding "Load sheet" threads it at the loading speed and stops once it
// has passed 0, the button up; "Forward" held drives at the second speed and its release
// stops; "Start Service" stops a running line before it asks.
TEST_F(MainWindow, HandControlLoadsJogsAndStopsTheLineBeforeService)
{
    MakeLine();
    auto *o = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus"));
    ASSERT_TRUE(o && o->Inverter(0));
    TcInverter *line = o->Inverter(0);
    TCounter *reading = Get<TCounter>("CounterLukema");

    o->ConnectSimulator(); // as the program does once its windows are made
    prompts_->Answer(mrCancel);
    Get<TButton>("ButtonLoadSimulatorSheet")->Click();
    ASSERT_EQ(prompts_->Asked().size(), 1);
    EXPECT_EQ(prompts_->Asked().last().text, QStringLiteral("Sure to load simulator sheet?"));
    prompts_->Answer(mrOk);
    Get<TButton>("ButtonLoadSimulatorSheet")->Click();
    ASSERT_TRUE(Eventually([&] { return reading->GetValue() == -2200.0; }, 5000)) << reading->GetValue();

    Button("ButtonLoading")->MouseDown();
    EXPECT_EQ(main_->Status()->Main(), TqStatus::runLoading1);
    EXPECT_EQ(line->GetValue(), 20.0);
    ASSERT_TRUE(Eventually([&] { return main_->Status()->Main() == TqStatus::runStop; }, 20000));
    Button("ButtonLoading")->MouseUp();
    EXPECT_GT(reading->GetValue(), 5.0);
    EXPECT_EQ(line->GetValue(), 0.0);
    EXPECT_FALSE(Button("ButtonLoading")->Down());

    Button("ButtonEteen")->MouseDown();
    EXPECT_EQ(line->GetValue(), 50.0);
    Param("ParamHz2")->SetValue(40);
    EXPECT_EQ(line->GetValue(), 40.0) << "the jog in progress follows its speed";
    EXPECT_EQ(Param("ParamHz22")->GetValue(), 40.0);
    Button("ButtonEteen")->MouseUp();
    EXPECT_EQ(line->GetValue(), 0.0);
    Param("ParamHz2")->SetValue(45);
    EXPECT_EQ(line->GetValue(), 0.0) << "a stopped motor stays stopped";

    Button("ButtonBatchRun")->Click();
    ASSERT_TRUE(Eventually([&] { return line->GetValue() != 0; }, 10000));
    TqStatus::eMain whenAsked = TqStatus::runBatch;
    prompts_->AnswerWith([&](const TPromptRequest &) {
        whenAsked = main_->Status()->Main();
        return TPromptAnswer{mrCancel, QVariant()};
    });
    Get<TButton>("ButtonStartService")->Click();
    EXPECT_EQ(whenAsked, TqStatus::runStop);
    EXPECT_EQ(prompts_->Asked().last().text, QStringLiteral("Sure to start service mode?"));
    EXPECT_EQ(line->GetValue(), 0.0);
}

// The conveyor jog goes through the conveyor positioning: each checked conveyor gets the jog
// speed times its percentage, the simulator's conveyor moves, and the release stops them all.
TEST_F(MainWindow, ConveyorJogDrivesEachCheckedConveyorAtItsShare)
{
    MakeLine({"ParkYasTime"});
    auto *o = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus"));
    ASSERT_TRUE(o);
    o->ConnectSimulator();
    TcInverter *conv1 = o->ConveyorInverter(1), *conv2 = o->ConveyorInverter(2);
    ASSERT_TRUE(conv1 && conv2);
    auto *simu = FindWindowAs<TFSimu>(QStringLiteral("FSimu"));
    auto *wheel = qobject_cast<TsEncoder *>(FindComponent(simu, QStringLiteral("EncoderTP")));
    ASSERT_TRUE(wheel);
    const double wheel0 = wheel->Reading();

    Get<TCheckBox>("CB2")->SetChecked(true);
    Button("ButtonFwdT")->MouseDown(); // the commands go through the conveyors' command thread
    EXPECT_TRUE(Eventually([&] { return conv1->GetValue() == 20.0 && conv2->GetValue() == 16.0; }, 2000))
        << conv1->GetValue() << " " << conv2->GetValue() << " (\"Conv 2 %\" 80)";
    EXPECT_TRUE(Eventually([&] { return wheel->Reading() - wheel0 > 50; }, 5000)) << "the simulator's conveyor moves";
    Button("ButtonFwdT")->MouseUp();
    EXPECT_TRUE(Eventually([&] { return conv1->GetValue() == 0 && conv2->GetValue() == 0; }, 2000));

    // Backwards with the first conveyor alone; the second stays still.
    Get<TCheckBox>("CB2")->SetChecked(false);
    Button("ButtonBackT")->MouseDown();
    EXPECT_TRUE(Eventually([&] { return conv1->GetValue() == -20.0; }, 2000)) << conv1->GetValue();
    EXPECT_EQ(conv2->GetValue(), 0.0);
    Button("ButtonBackT")->MouseUp();
    EXPECT_TRUE(Eventually([&] { return conv1->GetValue() == 0; }, 2000));
}

// "To CoG" on the demo site: the centre-of-gravity move before the sheet takes the conveyor
// half the sheet's length by the program's estimate (within the tolerance of "CoG Park") and
// the simulator's conveyor, measured by the wheel on its rolls, about as far, and the batch
// goes on to book the sheet. (The simulator steps its ramps every 20 ms on a machine that may
// be busy: its conveyor is allowed a few centimetres, not the estimate's tolerance.)
TEST_F(MainWindow, CentreOfGravityMoveTakesTheSimulatedConveyorToItsGoalAndTheBatchGoesOn)
{
    MakeLine({"ParkYasTime"});
    auto *o = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus"));
    ASSERT_TRUE(o);
    o->ConnectSimulator();
    auto *simu = FindWindowAs<TFSimu>(QStringLiteral("FSimu"));
    auto *wheel = qobject_cast<TsEncoder *>(FindComponent(simu, QStringLiteral("EncoderTP")));
    ASSERT_TRUE(wheel);
    const double wheel0 = wheel->Reading(), conv0 = o->ConvEstimate().Position();

    Get<TCheckBox>("CheckBoxCoG")->SetChecked(true);
    Button("ButtonBatchRun")->Click();
    ASSERT_TRUE(Eventually([&] { return main_->Status()->Run() == TqStatus::runCoG; }, 5000)) << RunPanel().toStdString();
    ASSERT_TRUE(Eventually([&] { return main_->Status()->Run() != TqStatus::runCoG; }, 25000));
    // The 600 mm sheet: 300 mm.
    EXPECT_NEAR(o->ConvEstimate().Position() - conv0, 300, 20);
    EXPECT_NEAR(wheel->Reading() - wheel0, 300, 60) << "the simulator's conveyor travelled";
    ASSERT_TRUE(Eventually([&] { return DoneInFile(1) == 1; }, 25000))
        << main_->Cycle()->LastError().toStdString() << " run: " << RunPanel().toStdString();
    ASSERT_TRUE(Eventually([&] { return Page("NBRun") == TqStatus::rdyLine; }));
    EXPECT_EQ(main_->Status()->Main(), TqStatus::runStop);
    EXPECT_EQ(SheetRecords().size(), 1);
}

// With the carry in use a forward jog below "Max hz until" runs at "Max. line hz" and starts
// the carry; the release stops the line. Without it the jog runs at its own speed.
TEST_F(MainWindow, ForwardJogGoesThroughTheCarry)
{
    QStringList events;
    SetProgramEventHandler([&](const QString &name) {
        events << name;
        return true;
    });
    MakeLine({"ParkYasTime", "FormCarry"});
    auto *o = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus"));
    auto *carry = FindWindowAs<TFormCarry>(QStringLiteral("FormCarry"));
    ASSERT_TRUE(o && carry);
    TcInverter *line = o->Inverter(0);

    Button("ButtonEteen")->MouseDown();
    EXPECT_EQ(line->GetValue(), 50.0);
    Button("ButtonEteen")->MouseUp();
    EXPECT_EQ(line->GetValue(), 0.0);
    EXPECT_FALSE(events.contains(QStringLiteral("CarryStart")));

    carry->Core().SetUseCarry(true);
    carry->Core().SetNowUseCarry(true);
    Button("ButtonEteen")->MouseDown();
    EXPECT_EQ(line->GetValue(), 20.0) << "\"Max. line hz\" below \"Max hz until\"";
    EXPECT_TRUE(Eventually([&] { return events.contains(QStringLiteral("CarryStart")); }, 2000)) << events.join(',').toStdString();
    Button("ButtonEteen")->MouseUp();
    EXPECT_EQ(line->GetValue(), 0.0);
    SetProgramEventHandler({});
}

// The positioning's report that the strip does not move, while loading: with "Ask before
// loading" the line stops and the simulator sheet is offered; without, loading goes on in phase 2.
TEST_F(MainWindow, NoMoveWhileLoadingAsksOrGoesOnInPhaseTwo)
{
    MakeLine();
    auto *o = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus"));
    ASSERT_TRUE(o);
    TcInverter *line = o->Inverter(0);
    auto *lp = FindWindowAs<TFormSimuParams>(QStringLiteral("FormSimuParams"));
    ASSERT_TRUE(lp);
    prompts_->Answer(mrCancel);

    Button("ButtonLoading")->MouseDown();
    ASSERT_EQ(main_->Status()->Main(), TqStatus::runLoading1);
    PostMessage(main_->Handle(), Msg::RunNoMove, 1, 0);
    ASSERT_TRUE(Eventually([&] { return !prompts_->Asked().isEmpty(); }, 3000));
    EXPECT_EQ(prompts_->Asked().last().text, QStringLiteral("Sure to load simulator sheet?"));
    EXPECT_EQ(line->GetValue(), 0.0);
    EXPECT_FALSE(Button("ButtonLoading")->Down());

    lp->Box(QStringLiteral("CBAskBeforeLoading"))->SetChecked(false);
    Button("ButtonLoading")->MouseDown();
    PostMessage(main_->Handle(), Msg::RunNoMove, 1, 0);
    EXPECT_TRUE(Eventually([&] { return main_->Status()->Main() == TqStatus::runLoading2; }, 3000));
    EXPECT_EQ(line->GetValue(), 20.0);
    EXPECT_EQ(prompts_->Asked().size(), 1);
    Button("ButtonLoading")->MouseUp();
    Button("ButtonStop")->Click(); // STOP ends loading
    EXPECT_EQ(line->GetValue(), 0.0);
    Button("ButtonStop")->Click();
}

// "Start Manual" stops the line and shows the "Manual" overlay with its program events;
// "Stop Manual" leaves it.
TEST_F(MainWindow, ManualButtonsModeStartsAndStopsItsPrograms)
{
    QStringList events;
    SetProgramEventHandler([&](const QString &name) {
        events << name;
        return false;
    });
    Make({"DataM", "FormQ7100"});
    Get<TButton>("ButtonStartManual")->Click();
    EXPECT_EQ(Page("NotebookOhjaimet"), opManual);
    EXPECT_TRUE(events.contains("ManualStart"));
    EXPECT_GE(events.indexOf("StopRun"), 0);
    EXPECT_LT(events.indexOf("StopRun"), events.indexOf("ManualStart")) << "the line stops first";
    EXPECT_FALSE(events.contains("ManualStop"));
    Get<TButton>("ButtonStopManual")->Click();
    EXPECT_EQ(Page("NotebookOhjaimet"), opControls);
    EXPECT_TRUE(events.contains("ManualStop"));
    SetProgramEventHandler({});
}

// With the demo's press (one tool, tile 350, front edge 20, last tile 300 to 400) a length
// whose last tile cannot be made is refused when the line is taken, with the nearest lengths.
TEST_F(MainWindow, ThePressRefusesALengthItCannotTileAndProposesTheNearest)
{
    WriteTable("orderln.xml", {{{"OrderNr", "5001"}, {"Nr", 1}, {"Len", 1500.0}, {"Qty", 1.0}, {"Done", 0.0}}});
    MakeLine({"Press"});
    main_->Cycle()->TakeLine(); // the load clears what it showed
    EXPECT_EQ(main_->Cycle()->LastError(), QStringLiteral("Not possible length: 1500.0\nPossible: 1720.0 - 1820.0  2070.0 - 2170.0"));
    EXPECT_EQ(Page("NotebookOhjaimet"), opError);
}

// A batch of pressed sheets: every sheet gets its four strokes (the positioning stops at each
// tile, the simulator's press comes down and up), its end is placed by the press, the cut
// piece carries the four stroke marks, and the sheet record holds the strip it took.
TEST_F(MainWindow, ABatchOfPressedSheetsGetsEveryTileItsStrokeAndItsGrossLength)
{
    WriteTable("orderln.xml", {{{"OrderNr", "5001"}, {"Nr", 1}, {"Len", 1440.0}, {"Qty", 3.0}, {"Done", 0.0}}});
    // The strip front under the press (350 mm before the cutter), where pressing begins.
    IniReadOrder().WriteString(QString(), QStringLiteral("Orders"), QStringLiteral("LastReading"), QStringLiteral("-350"));
    SetChannelPosition(kMainChannel, -350);
    MakeLine({"Press"});
    auto *press = FindWindowAs<TPress>(QStringLiteral("Press"));
    ASSERT_NE(press, nullptr);
    ASSERT_EQ(press->ToolCount(), 1);
    QStringList log;
    press->Book().SetLog([&](const QString &line) { log << line; });

    Button("ButtonBatchRun")->Click();
    ASSERT_TRUE(Eventually([&] { return DoneInFile(1) == 3; }, 120000))
        << main_->Cycle()->LastError().toStdString() << " run: " << RunPanel().toStdString() << "\n"
        << log.join('\n').toStdString();
    ASSERT_TRUE(Eventually([&] { return main_->Status()->Main() == TqStatus::runStop; })); // the order is made

    // Four strokes a sheet; the next sheet's first tiles may be pressed before the last cut.
    EXPECT_GE(log.filter(QStringLiteral("Press:")).size(), 12) << log.join('\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("Press: 4 4 1081.0")).size(), 3) << log.join('\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("Press-cut: 1440.0")).size(), 3) << log.join('\n').toStdString();
    EXPECT_EQ(press->LastSheetPressCount(), 4);
    EXPECT_FALSE(press->Book().History().empty());
    // Cut and Brutto of each record: four strokes of 11 + 3 mm more strip than the sheet.
    const QStringList records = SheetRecords();
    ASSERT_EQ(records.size(), 3) << records.join('\n').toStdString();
    for (const QString &r : records) {
        const QStringList f = r.split(QLatin1Char(','));
        ASSERT_GT(f.size(), 5) << r.toStdString();
        EXPECT_NEAR(f[5].toDouble() - f[4].toDouble(), 56.0, 0.15) << r.toStdString();
    }
    EXPECT_EQ(Page("NotebookOhjaimet"), opControls) << main_->Cycle()->LastError().toStdString();
}

TEST_F(MainWindow, MaterialInTheMachineCarriesItsShrinksMultipliersAndRatio)
{
    Make({"FormIO", "Press", "FormSimuParams", "ParkYas", "DataM", "FormQ7100"});
    auto *lp = FindWindowAs<TFormSimuParams>(QStringLiteral("FormSimuParams"));
    auto *press = FindWindowAs<TPress>(QStringLiteral("Press"));
    auto *park = FindWindowAs<TParkYas>(QStringLiteral("ParkYas"));
    auto *io = FindWindowAs<TFormIO>(QStringLiteral("FormIO"));
    auto *data = FindWindowAs<TDataM>(QStringLiteral("DataM"));
    ASSERT_TRUE(lp && press && park && io && io->CountersWindow() && data);
    TFormCounters *counters = io->CountersWindow();
    for (const char *name : {"CBSaveShrinkByMaterial", "CBSaveMultByMaterial", "CBSaveMByMaterial"}) {
        ASSERT_NE(lp->Box(QLatin1String(name)), nullptr) << name;
        lp->Box(QLatin1String(name))->SetChecked(true);
    }
    press->Param("ParamFShrink")->SetValue(11.5);
    press->Param("ParamBShrink")->SetValue(2.5);
    counters->SetRowMultiplier(1, 1.25);
    park->Param("qParamM")->SetValue(12);
    // AL07 has a front shrink, a first multiplier and an M of its own.
    data->SetSetting("AL07", "", "FShrink", 13);
    data->SetSetting("AL07", "", "Mult", 2);
    data->SetSetting("AL07", "", "M", 9);

    main_->Cycle()->SetCurrentMaterial("AL07/RED"); // from the site's ST05/RED
    EXPECT_EQ(press->Param("ParamFShrink")->GetValue(), 13.0);
    EXPECT_EQ(press->Book().Params().FShrink, 13.0);
    EXPECT_EQ(press->Param("ParamBShrink")->GetValue(), 2.5);
    EXPECT_EQ(press->Book().Tool(1).Last, 2.5); // adopted
    EXPECT_EQ(counters->RowMultiplier(1), 2.0);
    EXPECT_EQ(park->P("qParamM"), 9.0);
    for (const auto &[key, value] :
         {std::pair{"FShrink", 11.5}, std::pair{"BShrink", 2.5}, std::pair{"Mult", 1.25}, std::pair{"M", 12.0}}) {
        double v = 0;
        ASSERT_TRUE(data->GetSetting("ST05", "", QLatin1String(key), &v)) << key;
        EXPECT_EQ(v, value) << key;
    }
}

// A press geometry entered meanwhile stops the line when the main window comes back to the
// front, says why and re-references the strip at the press.
TEST_F(MainWindow, ChangedPressGeometryAsksForAFrontCorrectionWhenTheWindowIsActivated)
{
    MakeLine({"Press"});
    auto *press = FindWindowAs<TPress>(QStringLiteral("Press"));
    ASSERT_NE(press, nullptr);
    emit main_->OnActivate(main_);
    EXPECT_TRUE(main_->Cycle()->LastError().isEmpty()) << "nothing changed";

    TPressParams p = press->Book().Params();
    p.FEdge += 5;
    ASSERT_TRUE(press->Book().GeometryChanged(p));
    ASSERT_EQ(press->FrontCorrectionState(), 4);
    emit main_->OnActivate(main_);
    EXPECT_EQ(main_->Cycle()->LastError(), QStringLiteral("Press params changed!"));
    EXPECT_EQ(press->FrontCorrectionState(), 2) << "the front correction was made";
    EXPECT_EQ(Page("NotebookOhjaimet"), opError);
}

// The press's hand controls are shown exactly while a press is in use.
TEST_F(MainWindow, PressControlsShowOnlyWithAPressInUse)
{
    MakeLine({"Press"});
    auto *press = FindWindowAs<TPress>(QStringLiteral("Press"));
    ASSERT_NE(press, nullptr);
    main_->TimerLukemaTimer(nullptr);
    EXPECT_TRUE(Get<TControl>("ButtonPressMan")->Visible());
    press->Param(QStringLiteral("ParamNrPress"))->SetValue(0);
    main_->TimerLukemaTimer(nullptr);
    for (const char *name : {"ButtonPress1", "ButtonPressMan", "ButtonLiftPress"})
        EXPECT_FALSE(Get<TControl>(name)->Visible()) << name;
}

TEST_F(MainWindow, EditOrdersMakesTheChosenOrderCurrentAndTakesItsRunOptions)
{
    WriteTable("ordernr.xml", {{{"OrderNr", "5001"}, {"MachineNr", "M1"}, {"Material", "ST05"}, {"Color", "RED"}},
                               {{"OrderNr", "5002"}, {"MachineNr", "M1"}, {"Material", "ST05"}, {"Color", "RED"},
                                {"SortOrder", "2"}, {"ToCoG", "1"}, {"RearCut", "1"}}});
    MakeLine({"FormOrderText"});
    TFormOrderText *orders = TFormOrderText::Instance();
    ASSERT_NE(orders, nullptr);
    Get<TCheckBox>("CheckBoxShort")->SetChecked(true);
    // The operator picks 5002 in the order window and closes it with OK.
    bool shown = false;
    QTimer::singleShot(0, orders, [&] {
        shown = orders->Visible();
        ASSERT_TRUE(orders->Orders()->Locate(QStringLiteral("OrderNr"), {QStringLiteral("5002")}));
        orders->SetModalResult(mrOk);
    });
    Get<TButton>("ButtonEditOrder")->Click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(TDataM::Instance()->GetOrderNr(), QStringLiteral("5002"));
    EXPECT_FALSE(Get<TCheckBox>("CheckBoxShort")->Checked());
    EXPECT_TRUE(Get<TCheckBox>("CheckBoxLong")->Checked());
    EXPECT_TRUE(Get<TCheckBox>("CheckBoxCoG")->Checked());
    EXPECT_TRUE(Get<TCheckBox>("CbRearCut")->Checked());
    EXPECT_TRUE(main_->Cycle()->Options().CoG);
    EXPECT_EQ(TDataM::Instance()->OrderlnSort(), QStringLiteral("order by Len desc"));

    // Cancel keeps the order.
    QTimer::singleShot(0, orders, [&] {
        orders->Orders()->Locate(QStringLiteral("OrderNr"), {QStringLiteral("5001")});
        orders->SetModalResult(mrCancel);
    });
    Get<TButton>("ButtonEditOrder")->Click();
    EXPECT_EQ(TDataM::Instance()->GetOrderNr(), QStringLiteral("5002"));
}
