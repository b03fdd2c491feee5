// The line model without a window: queuing and booking cut marks, cuts onto the stack, the rear
// cut, press strokes, the handshakes the blades stand in for, and the state kept across runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "source/programsandbox.h"
#include "errors/errors.h"
#include "io/counters.h"
#include "io/iodriver.h"
#include "io/inverter.h"
#include "io/simio.h"
#include "settings/inireadorder.h"
#include "simulator/linemodel.h"
#include "toolkit/control.h"
#include "toolkit/form.h"
#include "toolkit/messages.h"
#include "toolkit/prompt.h"

namespace {

// A press that shrinks the strip and wants strokes.
class TTestPress : public TLinePress
{
public:
    bool InUse(int index) const override { return index == 1; }
    double FrontShrink(int) const override { return 2; }
    double BackShrink(int) const override { return 1; }
    int StrokesFor(double) const override { return strokes; }
    void CutMarkDistance(double d) override { distances.push_back(d); }
    void TakeLastSheet(const TSheet *piece) override { last = piece; }
    int strokes = 0;
    std::vector<double> distances;
    const TSheet *last = nullptr;
};

class LineModel : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        UseSimulatedMachine();
        for (int ch : {1, 2, 3, 5, 6})
            SetChannelPosition(ch, 0);
        holder_ = std::make_unique<TNonVisual>();
        model_ = std::make_unique<TLineModel>(holder_.get());
    }
    void TearDown() override
    {
        model_.reset();
        holder_.reset();
        ProgramSandbox::TearDown();
    }
    // The strip front at the cutter (reading 0).
    void FrontAtCutter()
    {
        model_->SetCutReading(0);
        model_->Sync();
    }
    QString Marks() const { return model_->Strip()->Marks().AsString(); }

    TScopedPrompts prompts_;
    std::unique_ptr<TNonVisual> holder_;
    std::unique_ptr<TLineModel> model_;
};

} // namespace

TEST_F(LineModel, QueuedCutMarksFollowEachOtherAndSetThePressReading)
{
    TLineModel &m = *model_;
    FrontAtCutter();
    m.AddCutMark(QStringLiteral("A7"), 3, false, 1500);
    m.AddCutMark(QStringLiteral("A7"), 3, true, 2000);
    EXPECT_EQ(Marks(), QStringLiteral("C1500.00,A7,3,1500.0;I3500.00,A7,3,2000.0;|"));
    EXPECT_DOUBLE_EQ(m.LastCutMarkPos(), 1500);
    EXPECT_DOUBLE_EQ(m.LastPossibleCutMarkPos(), 3500);
    EXPECT_DOUBLE_EQ(m.LastConfirmedCutMarkPos(), 3500);
    EXPECT_DOUBLE_EQ(m.PressReading(), m.CtPress1->GetX() - 3500);
    EXPECT_DOUBLE_EQ(m.NextCutMarkPosOr(-7), 1500);
    EXPECT_EQ(m.NextMarkPos<TRearCutMark>(0), kNoMarkPos);
    EXPECT_EQ(m.CountCutMarks(QStringLiteral("A7"), 1, 1), 1);
    EXPECT_EQ(m.CountLineSheets(QStringLiteral("A7"), 3, 1, 1, 1500), 1);

    // A press-punch mark ahead of the last possible cut takes the next cut's place.
    m.Params.PunchWidth = 10;
    m.SetCutReading(-3000); // the front 3000 mm before the cutter
    m.Sync();
    EXPECT_TRUE(m.AddPressPunchMark(m.CtPunch, QStringLiteral("B"), 1, 900));
    const double pp = m.CtPunch->GetX() - 3000 - 10;
    m.AddCutMark(QStringLiteral("B"), 1, false, 900);
    EXPECT_EQ(m.Strip()->Marks().Last<TCutMark>()->Pos, pp + 10);
    EXPECT_EQ(m.Strip()->Marks().Last<TPressPunchMark>(), nullptr);
}

TEST_F(LineModel, CutMovesTheMarksOntoThePieceAndThePieceOntoTheStack)
{
    TLineModel &m = *model_;
    TTestPress press;
    m.SetPress(&press);
    TLineConveyor conveyor;
    m.SetConveyor(&conveyor);
    FrontAtCutter();
    for (double pos : {1000.0, 1503.0, 1506.0, 3000.0})
        m.Strip()->AddMark<TSheetMark>(pos);
    m.CutDone(5, 1500, 0);
    EXPECT_EQ(Marks(), QStringLiteral("M6.00;M1500.00;|"));
    EXPECT_DOUBLE_EQ(m.CutReading(), 0);
    EXPECT_DOUBLE_EQ(m.Strip()->GetX(), 0);
    ASSERT_EQ(m.SheetStackTP->NrOfSheets(), 1);
    EXPECT_DOUBLE_EQ(m.SheetStackTP->Model().Sheet(0).Len, 1500);
    EXPECT_DOUBLE_EQ(m.SheetStackTP->GetX(), -1500); // its back end at the cutter
    ASSERT_TRUE(press.last);
    EXPECT_EQ(press.last->Marks().AsString(), QStringLiteral("M1000.00;M1503.00;|"));
    EXPECT_DOUBLE_EQ(conveyor.Reading(), 0); // -(X + Len) of the stack

    // With waste in the cut a further piece is cut off and thrown away.
    m.Params.WasteInCut = 100;
    m.CutDone(5, 1000, 0);
    EXPECT_DOUBLE_EQ(m.CutReading(), -100);
    EXPECT_EQ(Marks(), QStringLiteral("M400.00;|"));
    EXPECT_EQ(m.SheetStackTP->NrOfSheets(), 2);

    // A negative reading only places the strip.
    m.CutDone(5, -50, 0);
    EXPECT_EQ(m.SheetStackTP->NrOfSheets(), 2);
    EXPECT_DOUBLE_EQ(m.Strip()->GetX(), 50);

    // The stack follows the conveyor reading; an emptied stack posts its notice.
    m.Params.WasteInCut = 0;
    const double x0 = m.SheetStackTP->GetX();
    conveyor.SetReading(conveyor.Reading() + 300);
    m.SyncStack();
    EXPECT_DOUBLE_EQ(m.SheetStackTP->GetX(), x0 - 300);
    TForm target;
    int emptied = 0;
    target.OnMessage(Msg::StackEmptied, [&](TMessage &) { ++emptied; });
    m.SetMessageTarget(target.Handle());
    m.EmptyStack();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m.StackIsEmpty());
    EXPECT_EQ(emptied, 1);
    EXPECT_DOUBLE_EQ(conveyor.Reading(), 0);
}

// A conveyor driven by the program's inverter moves the stack on its rolls and counts its own
// travel on the wheel; the program's reading no longer places the stack, it is set only when a
// sheet lands.
TEST_F(LineModel, DrivenConveyorMovesTheStackAndMeasuresItsOwnTravel)
{
    TLineModel &m = *model_;
    TLineConveyor conveyor;
    m.SetConveyor(&conveyor);
    FrontAtCutter();
    m.CutDone(5, 1500, 0);
    ASSERT_EQ(m.SheetStackTP->NrOfSheets(), 1);
    ASSERT_DOUBLE_EQ(conveyor.Reading(), 0);

    m.InverterTransporter->SetDriven(true);
    m.InverterTransporter->SetFrequency(20); // 20 mm per 20 ms tick on these rolls
    ASSERT_TRUE(m.sLineConveyer->Running());
    const double wheel0 = m.EncoderTP->Reading();
    for (int i = 0; i < 10; ++i)
        m.sLineConveyer->Step();
    EXPECT_DOUBLE_EQ(m.SheetStackTP->GetX(), -1500 - 200);
    EXPECT_DOUBLE_EQ(m.EncoderTP->Reading() - wheel0, 200) << "forward counts up";
    EXPECT_DOUBLE_EQ(conveyor.Reading(), 0) << "the program's reading is its own";
    m.SyncStack();
    EXPECT_DOUBLE_EQ(m.SheetStackTP->GetX(), -1700) << "the stack stays where the rolls put it";

    // The empty rolls still turn the wheel; the next sheet sets the program's reading.
    m.InverterTransporter->SetFrequency(0);
    EXPECT_FALSE(m.sLineConveyer->Running());
    m.CutDone(5, 1000, 0);
    EXPECT_DOUBLE_EQ(conveyor.Reading(), 0); // the new sheet's back end at the cutter
    EXPECT_EQ(m.SheetStackTP->NrOfSheets(), 2);
}

TEST_F(LineModel, FullStackPilesThePiecesAboveTheLine)
{
    TLineModel &m = *model_;
    for (int i = 0; i < TSheetStackModel::kMaxSheets; ++i)
        ASSERT_TRUE(m.SheetStackTP->AddSheet(0xFF, 100, -100));
    FrontAtCutter();
    m.CutDone(0, 500, 0);
    m.CutDone(0, 500, 0);
    EXPECT_EQ(m.SheetStackTP->NrOfSheets(), 999);
    EXPECT_DOUBLE_EQ(m.StackingOffset(), -1000 + 2 * m.Params.SheetThickness);
}

TEST_F(LineModel, RearCutLeavesTheStripEndInTheMachine)
{
    TLineModel &m = *model_;
    m.SetCutReading(-9000); // front right of the rear cutter (8550)
    m.Sync();
    m.RearCutDone();
    EXPECT_FALSE(m.StripEndInMachine());
    EXPECT_EQ(m.Strip(), m.SheetRoll);

    m.SetCutReading(300);
    m.Sync();
    m.AddCutMark(QStringLiteral("A"), 1, false, 1000);
    m.RearCutDone();
    EXPECT_TRUE(m.StripEndInMachine());
    EXPECT_EQ(m.Strip(), m.SheetIn);
    EXPECT_EQ(m.SheetIn->Marks().Count(), 1);
    EXPECT_EQ(m.SheetRoll->Marks().Count(), 0);
    EXPECT_DOUBLE_EQ(m.SheetIn->GetX(), -300);
    EXPECT_DOUBLE_EQ(m.SheetIn->GetLen(), m.CutterRear->GetX() + 300);
    EXPECT_EQ(m.SheetIn->Encoder(), m.SheetEncoder);
    EXPECT_EQ(m.SheetIn->Encoder2(), nullptr); // the second wheel at x 0 is not on the line
    EXPECT_EQ(m.SheetRoll->Encoder(), nullptr);
    EXPECT_EQ(m.sLineLower->Sheet(), m.SheetIn);
    EXPECT_DOUBLE_EQ(m.SheetRoll->GetX(), m.ShapeRoll->GetX());

    // Loading a new strip makes the coil's strip current again, front 10 mm inside the rolls.
    m.Params.FirstCut = 250;
    m.LoadSheet(1e6);
    EXPECT_FALSE(m.StripEndInMachine());
    EXPECT_DOUBLE_EQ(m.SheetRoll->GetX(), m.sLineLower->GetX() + m.sLineLower->GetLen() - 10);
    EXPECT_DOUBLE_EQ(m.CutReading(), -m.SheetRoll->GetX());
    EXPECT_EQ(m.SheetIn->Marks().Count(), 0);
    EXPECT_EQ(Marks(), QStringLiteral("I250.00,-1,-1,250.0;|")); // no press: confirmed at once
}

TEST_F(LineModel, PressStrokeShrinksTheStripAndMarksIt)
{
    TLineModel &m = *model_;
    TTestPress press;
    m.SetPress(&press);
    m.SetCutReading(-500);
    m.Sync();
    m.AddCutMark(QStringLiteral("A"), 1, false, 3000); // at 3000, beyond the press
    const double under = m.CtPress1->GetX() - 503;     // strip point under press 1 after the stroke
    EXPECT_TRUE(m.PressDone(1));
    EXPECT_DOUBLE_EQ(m.CutReading(), -503);
    EXPECT_DOUBLE_EQ(m.Strip()->Marks().Last<TCutMark>()->Pos, 2997);
    const TPressMark *pm = m.Strip()->Marks().Last<TPressMark>();
    ASSERT_TRUE(pm);
    EXPECT_DOUBLE_EQ(pm->Pos, under);
    EXPECT_EQ(pm->PressIndex, 1);
    EXPECT_DOUBLE_EQ(pm->FrontShrink, 2);
    EXPECT_TRUE(m.PressMarkNear(1, 0.5));
    EXPECT_EQ(m.CountPressMarks(), 1);
    EXPECT_TRUE(m.PressDone(0)); // nothing for index 0

    // Front correction with a last mark beyond the press: the confirmed cut goes to that mark,
    // and the press was told the distance from the last possible cut taken before the add.
    m.FrontCorrection(0);
    ASSERT_EQ(press.distances.size(), 1u);
    EXPECT_DOUBLE_EQ(press.distances[0], 2997 - 2997);
}

TEST_F(LineModel, ConfirmedCutBeyondTheLastSetsThePressReading)
{
    // The comparison takes the last possible cut from before the add; after it the new mark
    // would always be the last and the press reading never set.
    TLineModel &m = *model_;
    TTestPress press;
    m.SetPress(&press);
    m.SetCutReading(2000);
    m.Sync();
    m.AddCutMark(QStringLiteral("A"), 1, false, 500);
    m.SetPressReading(12345);
    m.AddConfirmedCutMarkAt(m.CtPress1, QStringLiteral("-1"), -1, 0, -40);
    EXPECT_DOUBLE_EQ(m.PressReading(), 40);
    EXPECT_DOUBLE_EQ(press.distances.back(), m.CtPress1->GetX() + 2000 - 40 - 500);
    EXPECT_DOUBLE_EQ(m.LastConfirmedCutMarkPos(), m.CtPress1->GetX() + 2000 - 40);
    // Behind the last possible cut: the reading stays.
    m.SetPressReading(12345);
    m.AddConfirmedCutMarkAt(m.Cutter, QStringLiteral("-1"), -1, 0, 0);
    EXPECT_DOUBLE_EQ(m.PressReading(), 12345);
}

TEST_F(LineModel, LastCutMarkMovedBackwardsKeepsTheListInOrder)
{
    TLineModel &m = *model_;
    m.Params.PunchWidth = 10;
    m.Params.AlertTolMinus = 500;
    m.SetCutReading(-3000);
    m.Sync();
    const double pp = m.CtPunch->GetX() - 3000 - 10; // where the press-punch mark goes
    m.Strip()->AddMark<TSheetMark>(pp + 50);       // a plain mark between the two
    m.Strip()->AddCutMark(QStringLiteral("A"), 1, 100, pp + 100);
    ASSERT_TRUE(m.AddPressPunchMark(m.CtPunch, QStringLiteral("A"), 1, 100));
    const TSheetMarks &marks = m.Strip()->Marks();
    EXPECT_DOUBLE_EQ(marks.Last<TCutMark>()->Pos, pp + 10);
    for (int i = 1; i < marks.Count(); ++i)
        EXPECT_LE(marks.At(i - 1)->Pos, marks.At(i)->Pos) << marks.AsString().toStdString();
    // NextAfter walks the list in order: the moved cut mark is found before the plain one.
    EXPECT_DOUBLE_EQ(m.NextMarkPos<TSheetMark>(pp), pp + 10);

    // A cut mark far enough ahead stays.
    TLineModel &n = *model_;
    n.RemoveMarksOf<TSheetMark>();
    n.Strip()->AddCutMark(QStringLiteral("A"), 1, 100, pp + 2000);
    ASSERT_TRUE(n.AddPressPunchMark(n.CtPunch, QStringLiteral("A"), 1, 100));
    EXPECT_DOUBLE_EQ(n.LastCutMarkPos(), pp + 2000);
}

TEST_F(LineModel, BladesAnswerTheHandshakesInSimulation)
{
    TLineModel &m = *model_;
    TForm target;
    std::vector<std::pair<int, int>> posted;
    for (int msg : {Msg::CutDone, Msg::CutIsUp, Msg::PressDone})
        target.OnMessage(msg, [&](TMessage &t) { posted.emplace_back(t.msg, int(t.wParam)); });
    m.SetMessageTarget(target.Handle());
    std::vector<std::pair<QString, bool>> bits;
    m.SetBitHook = [&](const QString &n, bool v) { bits.emplace_back(n, v); };

    auto stroke = [&] {
        m.CutStart();
        for (int i = 0; i < 200 && m.Cutter->BladeUpper()->State() == TBlade::Working; ++i)
            m.Cutter->BladeUpper()->Tick();
        m.CutUp();
        for (int i = 0; i < 200 && m.Cutter->BladeUpper()->State() == TBlade::Returning; ++i)
            m.Cutter->BladeUpper()->Tick();
        QCoreApplication::processEvents();
    };
    m.SetIoSimu(TLineModel::ioSimuOff);
    stroke();
    EXPECT_TRUE(posted.empty());
    m.SetIoSimu(TLineModel::ioSimuMessages);
    stroke();
    EXPECT_EQ(posted, (std::vector<std::pair<int, int>>{{Msg::CutDone, 10}, {Msg::CutIsUp, 10}}));
    EXPECT_TRUE(bits.empty());

    posted.clear();
    m.SetIoSimu(TLineModel::ioSimuBits);
    stroke();
    EXPECT_TRUE(posted.empty());
    const std::vector<std::pair<QString, bool>> want = {
        {"i cut is up", false}, {"i cut is down", false},                         // start
        {"i cut is up", false}, {"i cut is down", true},                          // done
        {"i cut is down", false},                                                 // going home
        {"i cut is up", true}, {"i cut is down", false}};                         // home
    EXPECT_EQ(bits, want);

    // Display mode: nothing answers.
    bits.clear();
    m.SimulationHook = [] { return false; };
    stroke();
    EXPECT_TRUE(bits.empty());
}

TEST_F(LineModel, SimuDoDrivesStationsAndTakesOverTheAnimations)
{
    TLineModel &m = *model_;
    TBlade *u = m.Cutter->BladeUpper();
    m.SimuDo(10, 11); // upper blade: start work
    EXPECT_EQ(u->State(), TBlade::Working);
    m.SimuDo(10, 10);
    EXPECT_EQ(u->State(), TBlade::Stopped);
    m.SimuDo(1, 1); // both blades of press 1
    EXPECT_EQ(m.CtPress1->BladeLower()->State(), TBlade::Working);
    EXPECT_EQ(m.CtPress1->BladeUpper()->State(), TBlade::Working);
    m.SimuDo(1, 20);
    EXPECT_EQ(m.CtPress1->BladeLower()->State(), TBlade::Stopped);
    EXPECT_EQ(m.CtPress1->BladeUpper()->State(), TBlade::Working);
    m.SimuDo(1, 3);
    m.SimuDo(16, 1); // outside the table
    m.SimuDo(5, 1);  // no station there
    m.SimuDo(10, 34);
    EXPECT_EQ(u->State(), TBlade::Stopped);

    m.SimuDo(99, 1);
    EXPECT_TRUE(m.ProgramsAnimate());
    m.CutStart();
    EXPECT_EQ(u->State(), TBlade::Stopped); // the programs animate now
    m.PressStart(1);
    EXPECT_EQ(m.CtPress1->BladeUpper()->State(), TBlade::Stopped);
    m.RearCutStart(); // the rear cutter is not taken over
    EXPECT_EQ(m.CutterRear->BladeUpper()->State(), TBlade::Working);
    m.SimuDo(10, 11);
    EXPECT_EQ(u->State(), TBlade::Working);
}

TEST_F(LineModel, StateIsKeptAcrossRunsAndBadStateKeepsWhatItCan)
{
    {
        TLineModel &m = *model_;
        m.SetCutReading(200);
        m.Sync();
        m.Strip()->AddCutMark(QStringLiteral("A7"), 3, 1500, 1234.5);
        m.SheetStackTP->AddSheet(0xFF, 1500, -1500);
        m.SetPressReading(77);
        EXPECT_TRUE(m.SaveState(QStringLiteral("FSimu")));
        EXPECT_EQ(m.StateText(QStringLiteral("SheetFromRoll")).section(';', 1),
                  QStringLiteral("C1234.50,A7,3,1500.0;|"));
    }
    const QString rollText = model_->StateText(QStringLiteral("SheetFromRoll"));
    const QString stackText = model_->StateText(QStringLiteral("SheetStackTP"));
    model_.reset();
    holder_.reset();
    SetChannelPosition(1, 0);
    SetChannelPosition(2, 0);
    IniReadOrder().Flush();
    ResetIniReadOrder();

    holder_ = std::make_unique<TNonVisual>();
    model_ = std::make_unique<TLineModel>(holder_.get());
    EXPECT_TRUE(model_->RestoreState(QStringLiteral("FSimu")));
    EXPECT_EQ(model_->StateText(QStringLiteral("SheetFromRoll")), rollText);
    EXPECT_EQ(model_->StateText(QStringLiteral("SheetStackTP")), stackText);
    EXPECT_DOUBLE_EQ(model_->CutReading(), 200);
    EXPECT_DOUBLE_EQ(model_->PressReading(), 77);
    EXPECT_DOUBLE_EQ(model_->Strip()->GetX(), -200);
    EXPECT_FALSE(model_->StripEndInMachine());

    // Bad texts: each key keeps what can be read, the rest is left out (and logged).
    TLineModel &m = *model_;
    EXPECT_FALSE(m.ApplyStateText(QStringLiteral("SheetFromRoll"), QStringLiteral("garbage")));
    EXPECT_EQ(m.StateText(QStringLiteral("SheetFromRoll")), rollText);
    EXPECT_FALSE(m.ApplyStateText(QStringLiteral("SheetFromRoll"),
                                  QStringLiteral("-200.00,9800.00;C100.00,A,1,100.0;Zq;C2")));
    EXPECT_EQ(m.SheetRoll->Marks().Count(), 2);
    EXPECT_FALSE(m.ApplyStateText(QStringLiteral("EncoderCut"), QStringLiteral("12,3x")));
    EXPECT_DOUBLE_EQ(m.CutReading(), 200);
    EXPECT_FALSE(m.ApplyStateText(QStringLiteral("SheetStackTP"), QStringLiteral("-1500.00,1500.00;|$FF,0.0,15")
                                                                      + QStringLiteral(";$zz;|")));
    EXPECT_EQ(m.SheetStackTP->NrOfSheets(), 1);
    EXPECT_FALSE(m.ApplyStateText(QStringLiteral("sLineLower"), QStringLiteral("2000")));
    EXPECT_DOUBLE_EQ(m.sLineLower->GetX(), 2000);
    // Marks beyond the end of the piece in the machine are dropped.
    EXPECT_TRUE(m.ApplyStateText(QStringLiteral("SheetIn"), QStringLiteral("-300.00,1000.00;C500.00,A,1,500.0;|")));
    EXPECT_FALSE(m.ApplyStateText(QStringLiteral("SheetIn"),
                                  QStringLiteral("-300.00,1000.00;C500.00,A,1,500.0;C1500.00,A,1,1000.0;|")));
    EXPECT_EQ(m.SheetIn->Marks().AsString(), QStringLiteral("C500.00,A,1,500.0;|"));

    // A whole saved section of damaged values restores without a crash.
    IniReadOrder().WriteString(QString(), QStringLiteral("Bad"), QStringLiteral("SheetFromRoll"), QStringLiteral("-1,"));
    IniReadOrder().WriteString(QString(), QStringLiteral("Bad"), QStringLiteral("SheetIn"), QStringLiteral(";;;|||"));
    IniReadOrder().WriteString(QString(), QStringLiteral("Bad"), QStringLiteral("SheetStackTP"), QStringLiteral("$$$"));
    IniReadOrder().WriteString(QString(), QStringLiteral("Bad"), QStringLiteral("EncoderCut"), QStringLiteral("nan"));
    EXPECT_FALSE(m.RestoreState(QStringLiteral("Bad")));
    EXPECT_DOUBLE_EQ(m.CutReading(), 200);
    EXPECT_EQ(m.SheetStackTP->NrOfSheets(), 1);
    EXPECT_EQ(m.SheetRoll->Marks().Count(), 2);
}
