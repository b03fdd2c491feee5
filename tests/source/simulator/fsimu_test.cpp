// The simulator window: a cut commanded in simulation animates the blade, answers with the
// handshake messages and the piece goes to the stack; the line is saved at the end and shown
// again by the next window, also when the program runs as a process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "source/programsandbox.h"
#include "source/writetable.h"
#include "io/counters.h"
#include "io/inverter.h"
#include "io/iodriver.h"
#include "io/simio.h"
#include "settings/checkboxini.h"
#include "settings/inifile.h"
#include "settings/inireadorder.h"
#include "sim/scale.h"
#include "simulator/fsimu.h"
#include "toolkit/messages.h"
#include "toolkit/prompt.h"
#include "support/eventually.h"

namespace {

// Every test starts on the simulated machine with channel 1 at position 0 and with prompts caught
// for inspection.
class FSimu : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        UseSimulatedMachine();
        SetChannelPosition(1, 0);
    }
    TScopedPrompts prompts_;
};

} // namespace

TEST_F(FSimu, CutInSimulationAnimatesAnswersAndStacksThePiece)
{
    auto simu = std::make_unique<TFSimu>();
    TLineModel &m = *simu->Model();
    EXPECT_EQ(simu->Caption(), QStringLiteral("Ilvo 7100 Simulator"));
    ASSERT_TRUE(m.SheetRoll->Scale());
    auto *io = qobject_cast<TCheckBoxIni *>(FindComponent(simu.get(), QStringLiteral("CheckBoxIOSimu")));
    ASSERT_TRUE(io);
    // The state is set first and Click then runs the box's handler, which switches IO simulation
    // on; the fast box below works the same way.
    io->SetState(TCheckBox::cbChecked);
    io->Click();
    auto *fast = qobject_cast<TCheckBoxIni *>(FindComponent(simu.get(), QStringLiteral("CBFastSimu")));
    fast->SetChecked(true);
    fast->Click();
    EXPECT_TRUE(m.Cutter->Fast());

    TForm main;
    std::vector<int> got;
    for (int msg : {Msg::CutDone, Msg::CutIsUp})
        main.OnMessage(msg, [&](TMessage &t) { got.push_back(int(t.msg)); });
    // A bare form collects CutDone and CutIsUp so the test can see the handshake the model sends
    // to the handle it was given.
    m.SetMessageTarget(main.Handle());

    // The reading, the mark on the strip and the queued mark in the model all use 1500, so the cut
    // makes a 1500 mm piece.
    m.SetCutReading(1600); // 1600 mm of strip past the cutter
    m.Sync();
    m.Strip()->AddCutMark(QStringLiteral("A7"), 3, 1500, 1500);
    m.AddCutMark(QStringLiteral("A7"), 3, false, 1500);
    simu->resize(1024, 260);
    simu->Show();
    // The blade's picture position is taken before the cut starts, so the animation can be
    // compared against it.
    const int top0 = m.Cutter->ShapeUpper()->y();
    m.CutStart();
    // The message comes through the event loop, so the test polls for it rather than reading it at
    // once.
    ASSERT_TRUE(Eventually([&] { return got.size() >= 1; }));
    EXPECT_EQ(got[0], Msg::CutDone);
    EXPECT_GT(m.Cutter->ShapeUpper()->y(), top0); // the blade is down in the picture
    m.CutDone(5, 1500, 0);
    m.CutUp();
    ASSERT_TRUE(Eventually([&] { return got.size() >= 2; }));
    EXPECT_EQ(got[1], Msg::CutIsUp);
    EXPECT_EQ(m.SheetStackTP->NrOfSheets(), 1);
    EXPECT_DOUBLE_EQ(m.CutReading(), 0); // no waste in the cut here
    // One mark remains on the strip, moved to the new zero that the cut set.
    EXPECT_EQ(m.Strip()->Marks().Count(), 1); // the queued mark, re-based
    // The window's counters are refreshed only by a follow step; before it, CounterStackN need not
    // show the new sheet.
    simu->FollowStep();
    auto *n = qobject_cast<TCounter *>(FindComponent(simu.get(), QStringLiteral("CounterStackN")));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->GetValue(), 1);
    if (const QByteArray shots = qgetenv("ILVO_SHOTS"); !shots.isEmpty())
        simu->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/fsimu_line.png"));

    // The right button on the strip lists its marks.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    const auto before = prompts_->Asked().size();
    QCoreApplication::sendEvent(m.SheetRoll, &right);
    ASSERT_EQ(prompts_->Asked().size(), before + 1);
    // Right-clicking the strip prompts its marks in the saved form: position, order, number,
    // length.
    EXPECT_EQ(prompts_->Asked().back().text, QStringLiteral("C1500.00,A7,3,1500.0\n"));

    // The material is painted in its colour's background; a code without a colour is white.
    QDir().mkpath(Path("xml"));
    WriteTable("material.xml", {{{"Nr", "AZ150"}, {"Material", "Zinc"}, {"Thickness", 0.6}}});
    WriteTable("Color.xml", {{{"Code", "RR29"}, {"Color", "Red"}, {"Back", 0x2020A0}, {"Text", 0xFFFFFF}}});
    // The colour code is given as "rr29" while the table holds "RR29", and the lookup still finds
    // the red background.
    simu->SetMaterial(TMaterialColor(QStringLiteral("AZ150"), QStringLiteral("rr29")));
    EXPECT_EQ(m.SheetRoll->BrushColor(), 0x2020A0);
    EXPECT_EQ(m.ShapeRoll->BrushColor(), 0x2020A0);
    EXPECT_EQ(simu->Material().MaterialName, QStringLiteral("Zinc"));
    auto *label = qobject_cast<TLabel *>(FindComponent(simu.get(), QStringLiteral("LabelMaterial")));
    ASSERT_NE(label, nullptr);
    // The label shows material name, thickness and the colour code as it was given.
    EXPECT_EQ(label->Caption(), QStringLiteral("Zinc 0.6 rr29"));
    simu->SetMaterial(TMaterialColor(QStringLiteral("XX"), QStringLiteral("NONE")));
    EXPECT_EQ(m.SheetRoll->BrushColor(), clWhite);
    // An unknown material shows its code in brackets, and an unknown colour paints white.
    EXPECT_EQ(label->Caption(), QStringLiteral("(XX) NONE"));

    // "Empty" asks first.
    prompts_->Answer(mrCancel);
    // Cancel keeps the one sheet; only an OK answer empties the stack.
    simu->AskEmptyStack();
    EXPECT_EQ(m.SheetStackTP->NrOfSheets(), 1);
    prompts_->Answer(mrOk);
    simu->AskEmptyStack();
    EXPECT_TRUE(m.StackIsEmpty());
}

TEST_F(FSimu, TheLineAndThePlaceAreShownAgainByTheNextWindow)
{
    QString strip, stack, zoom;
    {
        TFSimu simu;
        // Without this name the window state would not be saved under "FSimu", where the next
        // window looks for it.
        simu.SetName(QStringLiteral("FSimu")); // as the window registry names it
        TLineModel &m = *simu.Model();
        m.SetCutReading(200);
        m.Sync();
        m.Strip()->AddCutMark(QStringLiteral("A7"), 3, 1500, 1234.5);
        m.SheetStackTP->AddSheet(0xFF, 1500, -1500);
        strip = m.StateText(QStringLiteral("SheetFromRoll"));
        stack = m.StateText(QStringLiteral("SheetStackTP"));
        simu.SetBounds(20, 600, 900, 300); // the operator moved it
        simu.ScaleSimu()->SetFac(0.05, 0.05); // and zoomed in
        simu.ScaleSimu()->SetOrigo(200, 90);
        // The zoom is kept as text so the next window's scale can be compared in the same form.
        zoom = simu.ScaleSimu()->AsString();
    } // saved when it goes
    // Flushing writes the settings to the file, and resetting makes the next window read them back
    // from disk instead of from memory.
    IniReadOrder().Flush();
    ResetIniReadOrder();
    SetChannelPosition(1, 0);
    {
        TIniFile ini(Path(QStringLiteral("q7100.ini")));
        EXPECT_TRUE(ini.ValueExists(QStringLiteral("Pos"), QStringLiteral("FSimu")));
        // The place is stored under the window's own name, never under the saver's name
        // "SavePos1".
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("Pos"), QStringLiteral("SavePos1")));
    }
    TFSimu again;
    again.SetName(QStringLiteral("FSimu"));
    EXPECT_EQ(again.ScaleSimu()->AsString(), zoom);
    EXPECT_EQ(again.Model()->StateText(QStringLiteral("SheetFromRoll")), strip);
    EXPECT_EQ(again.Model()->StateText(QStringLiteral("SheetStackTP")), stack);
    EXPECT_DOUBLE_EQ(again.Model()->CutReading(), 200);
    EXPECT_EQ(QRect(again.Left(), again.Top(), again.Width(), again.Height()), QRect(20, 600, 900, 300));
}

TEST_F(FSimu, JumpToGoalIsOffUntilSetAnnouncedAndKeptForTheNextWindow)
{
    {
        TFSimu simu;
        EXPECT_FALSE(simu.SimulatorJump()); // the strip is positioned unless the operator says so
        std::vector<bool> told;
        // Records each notice, so the test can show that a setting with no change sends none.
        QObject::connect(&simu, &TFSimu::SimulatorJumpChanged, &simu, [&](bool on) { told.push_back(on); });
        auto *box = qobject_cast<TCheckBoxIni *>(FindComponent(&simu, QStringLiteral("CBSimuJump")));
        ASSERT_TRUE(box);
        // The box is at least 40 high, so it can be hit by touch.
        EXPECT_GE(box->Height(), 40);
        box->SetChecked(true); // as the operator's touch does
        // The value is already on from the box, so this call sends no second notice and told holds
        // a single true.
        simu.SetSimulatorJump(true); // no change, no second notice
        EXPECT_EQ(told, std::vector<bool>{true});
        EXPECT_TRUE(simu.SimulatorJump());
    }
    IniReadOrder().Flush();
    ResetIniReadOrder();
    // The box's state is saved as "1" in the window's section.
    EXPECT_EQ(TIniFile(Path(QStringLiteral("q7100.ini"))).ReadString(QStringLiteral("FSimu"), QStringLiteral("CBSimuJump"), QString()),
              QStringLiteral("1"));
    TFSimu again;
    EXPECT_TRUE(again.SimulatorJump());
    again.SetSimulatorJump(false);
    EXPECT_FALSE(again.SimulatorJump());
}

TEST_F(FSimu, TheProgramKeepsItsLineAcrossRuns)
{
    // Needs ILVO_BIN_DIR for the built program and ILVO_SOURCE_DIR for the site files that are
    // copied beside it.
    const QString bin = QString::fromLocal8Bit(qgetenv("ILVO_BIN_DIR"));
    const QString src = QString::fromLocal8Bit(qgetenv("ILVO_SOURCE_DIR"));
    ASSERT_FALSE(bin.isEmpty());
    const QString prog = dir_.filePath("prog");
    QDir().mkpath(prog);
    ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/q7100"), prog + QStringLiteral("/q7100")));
    for (const QString &f : QDir(src + QStringLiteral("/site")).entryList(QDir::Files))
        QFile::copy(src + QStringLiteral("/site/") + f, prog + QLatin1Char('/') + f);
    // Starts the copied program, waits for its running line, and ends it with SIGTERM. A run
    // counts only if the line was seen and the exit code is 0.
    auto run = [&] {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ILVO_REGISTRY_DIR", dir_.filePath("registry"));
        p.setProcessEnvironment(env);
        p.start(prog + QStringLiteral("/q7100"), {});
        if (!p.waitForStarted(10000))
            return false;
        QByteArray out;
        while (!out.contains("q7100: running") && p.waitForReadyRead(30000))
            out += p.readAllStandardOutput();
        ::kill(pid_t(p.processId()), SIGTERM);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        return out.contains("q7100: running") && p.exitCode() == 0;
    };
    ASSERT_TRUE(run());
    auto saved = [&](const char *key) {
        TIniFile ini(prog + QStringLiteral("/q7100.ini"));
        return ini.ReadString(QStringLiteral("FSimu"), QString::fromLatin1(key), QString());
    };
    // The demo line: a strip threaded from the coil to the press, 350 mm before the cutter.
    const QString first = saved("SheetFromRoll");
    ASSERT_FALSE(first.isEmpty());
    // The demo line's strip starts 350 mm before the cutter, so its saved text begins "350.00,".
    EXPECT_TRUE(first.startsWith(QStringLiteral("350.00,"))) << first.toStdString();

    // A line with marks and a stack, written as a run would have left it, comes back.
    {
        TIniFile ini(prog + QStringLiteral("/q7100.ini"));
        // The saved strip is the reading and length, then one ";"-separated mark each, closed by
        // "|".
        ini.WriteString(QStringLiteral("FSimu"), QStringLiteral("SheetFromRoll"),
                        QStringLiteral("-200.00,9800.00;C1234.50,A7,3,1500.0;|"));
        ini.WriteString(QStringLiteral("FSimu"), QStringLiteral("EncoderCut"), QStringLiteral("200.00"));
        // The main window puts the strip at the reading of its order state: the same reading.
        ini.WriteString(QStringLiteral("Orders"), QStringLiteral("LastReading"), QStringLiteral("200.0"));
        ini.WriteString(QStringLiteral("FSimu"), QStringLiteral("SheetStackTP"),
                        QStringLiteral("-1500.00,1500.00;|$000000FF,0.0,1500.0;|"));
        // Written to disk before the next run, since the program reads the file at start.
        ASSERT_TRUE(ini.UpdateFile());
    }
    ASSERT_TRUE(run());
    EXPECT_TRUE(saved("SheetFromRoll").startsWith(QStringLiteral("-200.00,")));
    EXPECT_TRUE(saved("SheetFromRoll").endsWith(QStringLiteral(";C1234.50,A7,3,1500.0;|")));
    EXPECT_EQ(saved("SheetStackTP"), QStringLiteral("-1500.00,1500.00;|$000000FF,0.0,1500.0;|"));

    // A damaged line: what reads back is kept, the rest is logged, the program runs.
    {
        TIniFile ini(prog + QStringLiteral("/q7100.ini"));
        ini.WriteString(QStringLiteral("FSimu"), QStringLiteral("SheetFromRoll"),
                        QStringLiteral("-300.00,9800.00;C1234.50,A7,3,1500.0;Xjunk;C17"));
        ini.WriteString(QStringLiteral("FSimu"), QStringLiteral("SheetStackTP"), QStringLiteral("garbage"));
        ASSERT_TRUE(ini.UpdateFile());
    }
    ASSERT_TRUE(run());
    // "Xjunk" is dropped, while "C17" is kept with defaults -1, -1, 0.0 and ordered before the
    // mark at 1234.50.
    EXPECT_TRUE(saved("SheetFromRoll").endsWith(QStringLiteral(";C17.00,-1,-1,0.0;C1234.50,A7,3,1500.0;|")))
        << saved("SheetFromRoll").toStdString();
    // Nothing in "garbage" reads back, so the stack starts empty with its own default extent.
    EXPECT_EQ(saved("SheetStackTP"), QStringLiteral("-2000.00,2000.00;||")); // nothing readable: empty
    QFile log(prog + QStringLiteral("/errorlog.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    // A single unreadable piece is logged for the strip, and the whole stack is logged as not
    // restored.
    EXPECT_TRUE(lines.contains(QStringLiteral("\tsm\tSaved SheetFromRoll: 1 unreadable pieces left out"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("\tsm\tSaved SheetStackTP unreadable, not restored"))) << lines.toStdString();
}
