// Simulation objects: text forms, mapping, motion through the motor's timer, the encoder
// counting into the I/O layer's channels, links and the drawn geometry.
#include <gtest/gtest.h>

#include <QPointer>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <thread>

#include "../settings/settingsfixture.h"
#include "io/counters.h"
#include "toolkit/form.h"
#include "io/iodriver.h"
#include "io/simio.h"
#include "sim/scale.h"
#include "sim/simmotors.h"
#include "dialogs/ask.h"
#include "sim/simuedit.h"
#include "toolkit/prompt.h"

#include <QDoubleSpinBox>
#include <memory>

namespace {

// Moves its box and counts for the encoder under it, as a strip does.
class TTestSheet : public TaSimuObject
{
public:
    using TaSimuObject::TaSimuObject;
    bool Move(double dx) override
    {
        TaSimuObject::Move(dx);
        if (encoder)
            encoder->Count(dx);
        return true;
    }
    TsEncoder *encoder = nullptr;
};

} // namespace

TEST(SimText, PointBoxAndRollLineReadBackWhatTheyWrite)
{
    TDBox box;
    box.p.Set(2000, 0);
    box.dp.Set(5300, 500);
    box.SetRefs(ldLeft, ldTop);
    EXPECT_EQ(box.AsString(), QStringLiteral("2000.00,0.00;5300.00,500.00;0.00,0.00;0,2;"));

    TsLine line;
    line.SetBrushColor(0x800000); // navy
    line.Box().p.Set(2000, 0);
    line.Box().dp.Set(5300, 500);
    line.Box().SetRefs(ldLeft, ldTop);
    line.SetRpm(2000);
    line.SetRatio(-0.0003);
    const QString text = QStringLiteral("$800000;2000.00,0.00;5300.00,500.00;0.00,0.00;0,2;|2000.0,-0.000300|5|");
    EXPECT_EQ(line.GetAsString(), text);

    TsLine back;
    back.SetAsString(text);
    EXPECT_EQ(back.GetAsString(), text);
    EXPECT_EQ(back.BrushColor(), 0x800000);
    EXPECT_EQ(back.Box().OrigoRefY, ldTop);

    // A text that stops after the box keeps Rpm, Ratio and RollCount; bad numbers keep theirs.
    TsLine partial;
    partial.SetRpm(1500);
    partial.SetRatio(0.5);
    partial.SetRollCount(7);
    partial.SetAsString(QStringLiteral("$00FF00;10.00,x;30.00,40.00;0.00,0.00;2,1;|"));
    EXPECT_EQ(partial.Rpm(), 1500);
    EXPECT_EQ(partial.Ratio(), 0.5);
    EXPECT_EQ(partial.RollCount(), 7);
    EXPECT_EQ(partial.Box().p.x(), 10);
    EXPECT_EQ(partial.Box().p.y(), 0); // "x" kept the old value
    EXPECT_EQ(partial.Box().OrigoRefX, ldRight);
    EXPECT_EQ(partial.BrushColor(), 0x00FF00);
}

TEST(SimScale, MappingMirroringAndTinyBoxes)
{
    TScale scale;
    scale.SetBounds(0, 0, 1000, 400);
    scale.SetOrigo(100, 300);
    EXPECT_EQ(scale.AsString(), QStringLiteral("100.0,300.0,0.04000,0.04000"));
    EXPECT_EQ(scale.MapPoint(1000, 1000), QPoint(140, 260));

    TDBox box;
    box.p.Set(1000, 0);
    box.dp.Set(500, 250);
    EXPECT_EQ(scale.BoxRect(box), QRect(140, 290, 20, 10));

    const int before = scale.Changes();
    scale.SetFac(-0.04, 0.04);
    EXPECT_EQ(scale.Changes(), before + 1);
    EXPECT_EQ(scale.BoxRect(box), QRect(40, 290, 20, 10)); // extends left of the mapped corner
    box.dp.Set(1, 1);
    EXPECT_EQ(scale.BoxRect(box).size(), QSize(1, 1));
    scale.SetFactor(0.08);
    EXPECT_DOUBLE_EQ(scale.Fac().x(), -0.08);
    scale.SetAsString(QStringLiteral("5.0,6.0,0.10000,0.20000"));
    EXPECT_EQ(scale.MapPoint(10, 10), QPoint(6, 4));

    // An object on the panel follows a change of the mapping.
    TaSimuObject obj;
    obj.Box().p.Set(100, 0);
    obj.Box().dp.Set(100, 100);
    obj.PlaceOn(&scale);
    const QRect r1 = obj.geometry();
    scale.SetOrigo(50, 6);
    EXPECT_EQ(obj.geometry().left(), r1.left() + 45);
}

// A panel freed with its objects on it: the objects go with it (or stay, when owned elsewhere)
// without reaching back into the panel being freed.
TEST(SimScale, APanelFreedBeforeItsObjects)
{
    auto *scale = new TScale;
    auto *child = new TaSimuObject;
    child->PlaceOn(scale);
    TaSimuObject kept;
    kept.SetScale(scale);
    QPointer<TaSimuObject> watch(child);
    delete scale;
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(kept.Scale(), nullptr);
}

TEST(SimMotion, MotorTimerRunsExactlyWhileItsSpeedIsNotZero)
{
    TsMotorObject motor;
    EXPECT_FALSE(motor.Running());
    motor.SetSpeed(10);
    EXPECT_TRUE(motor.Running());
    motor.SetSpeed(0);
    EXPECT_FALSE(motor.Running());
}

TEST(SimMotion, InverterLineStripEncoderChannel)
{
    ResetSimulatedIo();
    InstallIoDriver(SimulatedIoDriver(), TIoBackEnd::Simulated);
    ResetCounterMap();
    ResetChannelBindings();
    SetChannelPosition(kMainChannel, 1000);

    TsLine line;
    line.SetRpm(2000);
    line.SetRatio(-0.0003);
    TTestSheet sheet;
    TsEncoder enc;
    enc.SetSimulationOn(true);
    EXPECT_EQ(enc.CounterNr(), kMainChannel);
    sheet.encoder = &enc;
    line.SetSheet(&sheet);
    TsInverter inv;
    inv.SetMotor(&line);

    // 50 Hz: 30 mm per tick toward smaller x, counting up on the channel.
    inv.SetFreq(50);
    EXPECT_DOUBLE_EQ(line.TickDistance(), -30);
    line.Step();
    line.Step();
    EXPECT_DOUBLE_EQ(sheet.Box().p.x(), -60);
    EXPECT_DOUBLE_EQ(ChannelPosition(kMainChannel), 1060);
    EXPECT_DOUBLE_EQ(enc.Reading(), 1060);

    // A frequency from another thread reaches the motor on the GUI thread.
    std::thread([&] { inv.SetFrequency(0); }).join();
    EXPECT_EQ(inv.Freq(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(line.Running());

    // A ramping inverter reaches its frequency in 20 ms steps.
    inv.SetRampRate(50);
    inv.SetFreq(2);
    EXPECT_EQ(inv.Freq(), 2);
    EXPECT_EQ(inv.Output(), 0);
    QElapsedTimer clock;
    clock.start();
    while (inv.Output() != 2 && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(inv.Output(), 2);
    EXPECT_TRUE(line.Running());
    inv.SetRampRate(0);
    inv.SetFreq(0);
    EXPECT_FALSE(line.Running());

    // Without a channel the encoder counts locally only.
    const double before = ChannelPosition(kMainChannel);
    enc.SetCounterNr(0);
    const double local = enc.Reading();
    enc.Count(-5);
    EXPECT_EQ(enc.Reading(), local + 5); // toward smaller x counts up, as on a channel
    enc.SetReading(12);
    EXPECT_EQ(enc.Reading(), 12);
    EXPECT_EQ(ChannelPosition(kMainChannel), before);
    enc.SetCounterNr(kMainChannel);
    enc.SetReading(250);
    EXPECT_DOUBLE_EQ(ChannelPosition(kMainChannel), 250);
}

TEST(SimLink, FollowerIsPlacedAtTheOwnersPoint)
{
    TaSimuObject owner, follower;
    owner.Box().p.Set(100, 50);
    owner.Box().dp.Set(200, 40);
    follower.Box().dp.Set(20, 10);
    owner.Link().LinkP.Set(5, 0);
    owner.Link().SetDirections(ldMid, ldBottom, ldRight, ldTop);
    owner.Link().SetLink(&follower);
    // x: 100 + 5 + 2*200/2 - 1*20/2 = 295; y: 50 + 0 + 2*40/2 - 0 = 90
    EXPECT_DOUBLE_EQ(follower.Box().p.x(), 295);
    EXPECT_DOUBLE_EQ(follower.Box().p.y(), 90);
    owner.Box().p.SetX(0); // moving the owner moves the follower
    EXPECT_DOUBLE_EQ(follower.Box().p.x(), 195);

    // A chained link places its own follower relative to the same owner.
    TaSimuObject second;
    second.Box().dp.Set(10, 10);
    TLinkComp chain;
    chain.GetLink().LinkP.Set(0, 100);
    chain.SetLink(&second);
    owner.Link().SetLink2(&chain);
    EXPECT_DOUBLE_EQ(second.Box().p.x(), 0);
    EXPECT_DOUBLE_EQ(second.Box().p.y(), 150);
    owner.Box().p.SetX(40);
    EXPECT_DOUBLE_EQ(second.Box().p.x(), 40);
    EXPECT_DOUBLE_EQ(follower.Box().p.x(), 235);
}

TEST(SimShapes, MaskPieceMirrorsAndHairLineThins)
{
    TScale scale;
    TMaskPiece m;
    m.xu1 = 10;
    m.xu2 = 50;
    m.PlaceOn(&scale);
    const QRect r(0, 0, 100, 100);
    const QPolygon plain = m.Outline(r);
    EXPECT_EQ(plain[0], QPoint(10, 0)); // upper left cut by 10 %
    m.SetUpwards(true);
    EXPECT_EQ(m.Outline(r)[0], QPoint(50, 0));
    scale.SetFac(-0.04, 0.04); // a mirrored picture reverses the mirroring
    EXPECT_EQ(m.Outline(r), plain);

    THairLine h;
    h.SetLineDirection(THairLine::hldHorizontal);
    EXPECT_EQ(h.Box().dp.y(), 1e-10);
}

using SimDialogs = SettingsSandbox;

TEST_F(SimDialogs, EditDialogFillsAppliesAndAutoApplies)
{
    TScriptedPrompts &prompts = Prompts();
    TsLine line;
    line.SetName(QStringLiteral("LineLower"));
    line.Box().p.Set(2000, 0);
    line.Box().dp.Set(5300, 500);
    line.SetRpm(2000);
    line.SetRatio(-0.0003);
    std::unique_ptr<TFormSimuEdit> d(line.CreateEditor());
    d->SetAutoApply(false);
    d->Fill(&line);
    EXPECT_EQ(d->Caption(), QStringLiteral("Edit LineLower"));
    EXPECT_EQ(d->Field(QStringLiteral("Len"))->value(), 5300);
    EXPECT_EQ(d->Field(QStringLiteral("Ratio"))->value(), -0.0003);
    EXPECT_EQ(d->Field(QStringLiteral("Roll Count"))->value(), 5);

    // Without auto apply nothing moves until the fields are applied.
    d->Field(QStringLiteral("x"))->setValue(100);
    d->SetRef(1, 2);
    d->Field(QStringLiteral("Roll Count"))->setValue(9);
    prompts.Answer(mrOk, 0x0000FF);
    int color = 0;
    ASSERT_TRUE(AskColor(color));
    d->SetColor(color);
    EXPECT_EQ(line.Box().p.x(), 2000);
    d->ApplyTo(&line);
    EXPECT_EQ(line.Box().p.x(), 100);
    EXPECT_EQ(line.Box().OrigoRefY, ldTop);
    EXPECT_EQ(line.RollCount(), 9);
    EXPECT_EQ(line.BrushColor(), 0x0000FF);

    // With auto apply every change moves the object and tells its listeners.
    int changes = 0;
    QObject::connect(&line, &TaSimuObject::OnAfterChange, [&] { ++changes; });
    d->SetAutoApply(true);
    d->SetTarget(&line);
    d->Field(QStringLiteral("y"))->setValue(40);
    EXPECT_EQ(line.Box().p.y(), 40);
    EXPECT_GE(changes, 1);
    if (const QByteArray shots = qgetenv("ILVO_SHOTS"); !shots.isEmpty()) {
        d->Show();
        d->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/simuedit.png"));
    }
}

TEST_F(SimDialogs, ZoomMovesScalesAndSwaps)
{
    TScale scale;
    scale.SetBounds(0, 0, 800, 300);
    scale.SetOrigo(100, 200);
    auto *z = new TFormSimuZoom(&scale);
    z->SetSameFactors(false);
    z->Press(QStringLiteral("Up"));
    z->Press(QStringLiteral("Right"));
    EXPECT_EQ(scale.Origo().x(), 110);
    EXPECT_EQ(scale.Origo().y(), 190);
    z->Press(QStringLiteral("YUp"));
    EXPECT_DOUBLE_EQ(scale.Fac().y(), 0.048);
    EXPECT_DOUBLE_EQ(scale.Fac().x(), 0.04);
    z->Press(QStringLiteral("Swap"));
    EXPECT_DOUBLE_EQ(scale.Fac().x(), -0.04);
    EXPECT_EQ(scale.Origo().x(), 690);
    z->SetSameFactors(true);
    z->Press(QStringLiteral("XUp"));
    EXPECT_DOUBLE_EQ(scale.Factor(), 0.048);
    EXPECT_DOUBLE_EQ(scale.Fac().x(), -0.048);
    if (const QByteArray shots = qgetenv("ILVO_SHOTS"); !shots.isEmpty()) {
        z->Show();
        z->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/simuzoom.png"));
    }
    delete z;
}

TEST_F(SimDialogs, PanelKeepsItsMappingInTheSettings)
{
    {
        TForm form;
        form.SetName(QStringLiteral("FSimu"));
        auto *scale = new TScale(&form);
        scale->SetName(QStringLiteral("ScaleLine"));
        scale->Loaded();
        scale->SetFac(-0.12, 0.1);
        scale->SetOrigo(990, 150);
    } // written when the panel goes
    TForm form;
    form.SetName(QStringLiteral("FSimu"));
    auto *scale = new TScale(&form);
    scale->SetName(QStringLiteral("ScaleLine"));
    scale->Loaded();
    EXPECT_EQ(scale->AsString(), QStringLiteral("990.0,150.0,-0.12000,0.10000"));
}
