// The speed picture: lines land where the zooms put them, the window draws shared lines, hides
// the unticked ones, empties and saves, survives a zero time zoom, and a writer thread may fill
// lines while the window empties and draws them; a positioning run draws its curves and, on the
// next run at the same top speed, the reference aligned at the step-down.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <cmath>
#include <thread>

#include "fields/counter.h"
#include "io/counters.h"
#include "params/param.h"
#include "positioning/parkplant.h"
#include "positioning/parkthread.h"
#include "positioning/polylines.h"
#include "positioning/speedpicture.h"
#include "positioning/speedrecorder.h"
#include "positioning/parkyas.h"
#include "settings/checkboxini.h"
#include "shell/application.h"
#include "shell/windowregistry.h"
#include "source/programsandbox.h"
#include "support/eventually.h"
#include "toolkit/component.h"

namespace {

const QColor kBlue = ColorToQColor(clBlue), kYellow = ColorToQColor(clYellow), kGreen = ColorToQColor(clGreen),
             kRed = ColorToQColor(clRed);

int CountColor(const QImage &image, const QColor &color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == color;
    return n;
}

TPolyLinePtr Line(int kind, TColor color, double zoom, std::initializer_list<std::pair<double, double>> points)
{
    auto line = std::make_shared<TPolyLine>(kind, color, QStringLiteral("l"), 100, zoom);
    for (const auto &[x, y] : points)
        line->Add(x, y);
    return line;
}

TEST(SpeedPicture, LinesLandWhereTheZoomsPutThem)
{
    // At the stored zooms (-500, -0.05, 100 px/s) a forward run of 1200 units/s stands 200
    // pixels above the base line, 10 pixels over the bottom, upright and inside the box.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    const std::vector<TPolyLinePtr> lines = {
        Line(0, clBlue, 0, {{0, 0}, {1, 1200}, {2, 1200}}),
        Line(1, clYellow, 0, {{0.5, 600}}),
        Line(0, clGreen, TPolyLine::kZoomS, {{0, 0}, {3, 2000}}),
        Line(0, clRed, 0, {{0, 100}, {3, 100}}), // its box unticked
        Line(0, clRed, 0, {{1, 100}}),           // one point: no line
    };
    {
        QPainter p(&image);
        DrawPolyLines(p, lines, TSpeedView{}, image.height(), {true, true, true, false, true, true, true});
    }
    struct TPixel { int x, y; QColor color; const char *what; };
    const TPixel expected[] = {
        {150, 90, kBlue, "speed 1200 at 1.5 s"},
        {100, 90, kBlue, "the corner at 1 s"},
        {50, 299, kYellow, "a bar starts below the box"},
        {50, 182, kYellow, "a bar reaches 10 pixels above its value's row"},
        {150, 240, kGreen, "position 1000 at 1.5 s on SZoom"},
        {150, 91, Qt::white, "nothing under the line"},
        {50, 178, Qt::white, "nothing over the bar"},
    };
    for (const TPixel &e : expected)
        EXPECT_EQ(image.pixelColor(e.x, e.y), e.color) << e.what;
    EXPECT_EQ(CountColor(image, kRed), 0);
}

TEST(SpeedPicture, MappingIsFiniteForAnyZoom)
{
    TSpeedView view;
    view.timeZoom = 0;
    EXPECT_EQ(SpeedColumn(12.5, view), 0);
    view.timeZoom = 1e300;
    EXPECT_TRUE(std::isfinite(SpeedColumn(12.5, view)));
    EXPECT_TRUE(std::isfinite(SpeedRow(1e300, -500, 300)));
    EXPECT_EQ(SpeedRow(600, -0.5, 400), 90);
}

class SpeedPictureWindow : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        form = std::make_unique<TFormSpeedPicture>();
        form->SetName(QStringLiteral("FormSpeedPicture"));
    }
    void TearDown() override
    {
        form.reset();
        ProgramSandbox::TearDown();
    }
    template <class T> T *Find(const char *name) { return qobject_cast<T *>(FindComponent(form.get(), QLatin1String(name))); }
    // Where (x, y) lands on the canvas at the window's zooms, for a speed line.
    QPoint At(double x, double y)
    {
        const TSpeedView v = form->View();
        return QPoint(int(SpeedColumn(x, v)), int(SpeedRow(y, v.speedZoom / kSpeedZoomUnits, form->Canvas().height())));
    }
    std::unique_ptr<TFormSpeedPicture> form;
};

TEST_F(SpeedPictureWindow, HiddenTakesNothingShownDrawsAndEmpties)
{
    TPolyLinePtr hidden = form->AddLine(0, clBlue, QStringLiteral("hidden"), 100, 0);
    hidden->Add(1, 100);
    EXPECT_EQ(hidden->Count(), 0);
    EXPECT_EQ(form->Lines()->Count(), 0);

    form->Show();
    TPolyLinePtr run = form->AddLine(0, clBlue, QStringLiteral("Current run curve"), 100, 0);
    ASSERT_EQ(run->Count(), 1); // starts at (0, 0)
    run->Add(1, 400);
    run->Add(2, 400);
    form->Repaint();
    ASSERT_GT(form->Canvas().height(), 220);
    EXPECT_EQ(form->Canvas().pixelColor(At(1.5, 400)), kBlue);
    auto *box1 = Find<TCheckBoxIni>("CBDrawLine1");
    ASSERT_TRUE(box1);
    EXPECT_TRUE(box1->Visible());
    EXPECT_EQ(box1->toolTip(), QStringLiteral("Current run curve"));
    EXPECT_FALSE(Find<TCheckBoxIni>("CBDrawLine2")->Visible());

    // Saved as it is drawn.
    const QString png = Path(QStringLiteral("picture.png"));
    ASSERT_TRUE(form->SaveImage(png));
    EXPECT_EQ(QImage(png).pixelColor(At(1.5, 400)), kBlue);

    box1->SetChecked(false);
    form->Repaint();
    EXPECT_EQ(CountColor(form->Canvas(), kBlue), 0);
    box1->SetChecked(true);

    // Emptied: the list lets go, the writer keeps a line it can still fill.
    form->EmptyClick();
    EXPECT_EQ(form->Lines()->Count(), 0);
    EXPECT_EQ(CountColor(form->Canvas(), kBlue), 0);
    run->Add(3, 100);
    EXPECT_EQ(run->Count(), 4);
    form->Hide();
}

TEST_F(SpeedPictureWindow, ZeroTimeZoomDrawsAtTheLeftEdgeAndMeasuresNoTime)
{
    form->Show();
    TPolyLinePtr run = form->AddLine(0, clBlue, QStringLiteral("run"), 100, 0);
    run->Add(1, 400);
    auto *timeZoom = Find<TqParam>("qParamTimeZoom");
    ASSERT_TRUE(timeZoom);
    form->SetCursor1(10);
    form->SetCursor2(50);
    EXPECT_DOUBLE_EQ(form->CursorSeconds(), 0.4);
    timeZoom->SetValue(0); // repaints
    EXPECT_EQ(form->CursorSeconds(), 0);
    EXPECT_EQ(Find<TCounter>("CounterDT")->GetValue(), 0);
    EXPECT_EQ(form->Canvas().pixelColor(At(0.5, 200)), kBlue); // every time at column 0
    form->LiveTick();
    form->LiveTick();
    form->Hide();
}

TEST_F(SpeedPictureWindow, WriterFillsLinesWhileTheWindowEmptiesAndDraws)
{
    form->Show();
    std::shared_ptr<TPolyLines> lines = form->Lines();
    std::atomic<bool> done{false};
    constexpr int kRuns = 60, kPoints = 400, kMax = 300;
    TPolyLinePtr last;
    std::thread writer([&] {
        for (int run = 0; run < kRuns; ++run) {
            lines->Clear();
            TPolyLinePtr a = lines->AddLine(0, clBlue, QStringLiteral("a"), kMax, 0);
            TPolyLinePtr b = lines->AddLine(1, clYellow, QStringLiteral("b"), kMax, 0);
            for (int i = 0; i < kPoints; ++i) {
                a->Add(i * 0.01, i);
                if (i % 50 == 0)
                    b->Add(i * 0.01, i);
                lines->Changed();
            }
            last = a;
        }
        done = true;
    });
    int rounds = 0;
    while (!done.load() || rounds < 3) {
        form->Refresh();
        if (rounds % 3 == 0)
            form->EmptyClick();
        QApplication::processEvents();
        ++rounds;
    }
    writer.join();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Count(), kMax); // a full line takes no more
    form->Hide();
}

// Pixels that became `color` from `before` to `after`.
int Turned(const QImage &before, const QImage &after, const QColor &color)
{
    int n = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            n += after.pixelColor(x, y) == color && before.pixelColor(x, y) != color;
    return n;
}

TEST_F(SpeedPictureWindow, LivePlotDrawsOnlyWhileTheStripMovesForward)
{
    UseSimulatedMachine();
    SetChannelPosition(kMainChannel, 1000);
    form->Show();
    form->Repaint();
    form->LiveTick(); // the first tick only takes its start
    const QImage start = form->Canvas().copy();
    form->LiveTick();
    EXPECT_EQ(form->Canvas(), start) << "standing still draws nothing";

    SetChannelPosition(kMainChannel, 1100);
    form->LiveTick();
    const QImage moved = form->Canvas().copy();
    EXPECT_GT(Turned(start, moved, kGreen), 0) << "the position";

    SetChannelPosition(kMainChannel, 900); // a jump back: no position drawn
    form->LiveTick();
    EXPECT_EQ(Turned(moved, form->Canvas(), kGreen), 0);
    form->Hide();
}

class TFakeHost : public TParkHost
{
};

TEST(SpeedPictureRun, RunDrawsItsCurvesAndTheReferenceAlignedAtTheStepDown)
{
    TParkPlant plant({});
    TFakeHost host;
    TParkLearning learning;
    TParkSettings s;
    s.m = 30;
    TSpeedDatas history;
    TSpeedRecorder recorder(history);
    auto lines = std::make_shared<TPolyLines>();
    lines->SetShown(true);
    double other = 7;
    recorder.SetPicture(lines, 5000, [&other] { return other; });

    auto run = [&](double goal) {
        cParkThread t(plant, plant, plant, host, learning, s, goal, &recorder);
        return t.Run();
    };
    ASSERT_TRUE(run(1500));
    std::vector<TPolyLinePtr> l = lines->Lines();
    ASSERT_EQ(l.size(), 5u);
    const QString names[] = {"Last speed change positions", "Theoretical curve", "Current run curve",
                             "Current run curve from other encoder", "Last saved run curve"};
    const TColor colors[] = {clYellow, clBlack, clBlue, clGreen, clLime};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(l[i]->Name(), names[i]);
        EXPECT_EQ(l[i]->Color(), colors[i]);
        EXPECT_EQ(l[i]->Kind(), i == 0 ? 1 : 0);
    }
    const TSpeedData first = recorder.Last(); // a copy: the next run starts the recorder's afresh
    EXPECT_EQ(l[0]->Count(), 1 + first.ChangeCount());
    EXPECT_EQ(l[0]->Points().back().y, 0); // the stop
    EXPECT_EQ(l[2]->Count(), 1 + first.Count());
    EXPECT_EQ(l[3]->Points().back().y, 7);
    double top = 0;
    for (const TPolyPoint &p : l[2]->Points())
        top = std::max(top, p.y);
    EXPECT_NEAR(top, first.MaxHz() * 30, first.MaxHz() * 30 * 0.1);
    // The planned braking: 200 points per profile, the last one ending at standstill.
    const int steps = l[1]->Count() - 1;
    ASSERT_GT(steps, 0);
    EXPECT_EQ(steps % 200, 0);
    EXPECT_NEAR(l[1]->Points().back().y, 0, 1e-6);
    EXPECT_EQ(l[4]->Count(), 1); // no reference yet

    // The next run at the same top speed draws the first as its reference, shifted.
    const double pos = plant.Position();
    ASSERT_TRUE(run(pos + 1500));
    ASSERT_EQ(recorder.Last().MaxHz(), first.MaxHz());
    l = lines->Lines();
    ASSERT_EQ(l.size(), 5u);
    const std::vector<TPolyPoint> saved = l[4]->Points();
    ASSERT_EQ(int(saved.size()), 1 + first.Count());
    EXPECT_DOUBLE_EQ(saved[1].x, first.Sample(0).Time + recorder.LastTimeShift());
    EXPECT_DOUBLE_EQ(saved[1].y, first.Sample(0).Speed);

    // A hidden picture keeps nothing of a run.
    lines->SetShown(false);
    ASSERT_TRUE(run(plant.Position() + 1500));
    EXPECT_EQ(lines->Count(), 0);
}

class SpeedPictureProgram : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        UseSimulatedMachine();
    }
};

TEST_F(SpeedPictureProgram, TestRunsOnTheSimulatedLineAreDrawnUprightAndWhole)
{
    // The program's windows: "&Picture" of the positioning window opens the picture, and two
    // test runs at the same top speed draw the second with the first as its reference.
    RegisterProgramClasses();
    TApplicationObject app;
    for (const TWindowStep &step : WindowSteps()) {
        const QByteArray name(step.name);
        if (name == "Ohjaus" || name == "FSimu" || name == "ParkYas" || name == "FormSpeedPicture") {
            ASSERT_NE(CreateRegistryWindow(step), nullptr) << step.name;
        }
    }
    auto *park = FindWindowAs<TParkYas>(QStringLiteral("ParkYas"));
    auto *picture = FindWindowAs<TFormSpeedPicture>(QStringLiteral("FormSpeedPicture"));
    ASSERT_TRUE(park && picture);
    park->SetP("qParamM", 30);
    SetChannelPosition(kMainChannel, 0);
    park->ButtonPictureClick(nullptr);
    ASSERT_TRUE(picture->isVisible());
    // On a slow machine a run may have to drop straight to the slow speed and is then no
    // reference: a few runs at most until one draws its predecessor.
    std::vector<TPolyLinePtr> lines;
    for (int run = 0; run < 4; ++run) {
        ASSERT_TRUE(park->TestRun(1500));
        ASSERT_TRUE(Eventually([&] { return !park->ThreadRunning(); }, 30000));
        lines = picture->Lines()->Lines();
        ASSERT_EQ(lines.size(), 5u);
        if (lines[4]->Count() > 100)
            break;
    }
    QCoreApplication::processEvents();
    const std::vector<TPolyPoint> current = lines[2]->Points();
    ASSERT_GT(current.size(), 100u);
    EXPECT_GT(lines[4]->Count(), 100); // an earlier run, as the reference
    EXPECT_GT(lines[1]->Count(), 200); // the planned braking

    picture->Repaint();
    const QImage &canvas = picture->Canvas();
    const TSpeedView view = picture->View();
    for (const TPolyPoint &p : current) {
        const double row = SpeedRow(p.y, view.speedZoom / kSpeedZoomUnits, canvas.height());
        const double column = SpeedColumn(p.x, view);
        ASSERT_TRUE(row >= 0 && row < canvas.height() && column >= 0 && column < canvas.width())
            << "(" << p.x << ", " << p.y << ") at " << column << ", " << row;
    }
    EXPECT_GT(CountColor(canvas, kBlue), 100);
    EXPECT_GT(CountColor(canvas, ColorToQColor(clLime)), 100);
    if (const QByteArray shots = qgetenv("ILVO_SHOTS"); !shots.isEmpty())
        picture->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/speedpicture.png"));
    picture->Hide();
}

} // namespace
