// Program-bound controls: which programs their events start, in which order, on which thread,
// and what happens to events raised before any program list exists.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <thread>

#include "logic/cmpprog.h"
#include "logic/progcontrols.h"
#include "logic/stepprogram.h"
#include "logictesting.h"
#include "toolkit/form.h"

namespace {

// Stands in for a "Logic Programs" window: records the programs it is asked to start and
// whether each request came on the user-interface thread.
class TStartRecorder : public QObject
{
    Q_OBJECT
public:
    // Program names in the order StartProgram was called, across every control that shares this
    // recorder.
    QStringList started;
    // Stays true only while every call came on the application's thread; a single call from
    // another thread clears it for good.
    bool allOnGuiThread = true;

public slots:
    bool StartProgram(const QString &name, bool)
    {
        started << name;
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread();
        return true;
    }
};

// Six names, one for each event of a number control, in event index order.
const QStringList kNumberPrograms = {"Zero", "Positive", "Negative", "Up", "Down", "Change"};

// Creates a control of type T, names its events and points it at the recorder as its program
// window; the caller owns the result.
template <class T>
std::unique_ptr<T> Bound(TStartRecorder &recorder, const QStringList &names)
{
    auto control = std::make_unique<T>();
    control->Progs()->SetNames(names);
    control->Progs()->SetFormProg(&recorder);
    return control;
}

} // namespace

TEST(ProgControls, NumberFieldsStartUpToThreeProgramsPerChangeInOrder)
{
    struct Case
    {
        double from, to;
        QStringList expected;
    };
    // Each change starts the new value's sign program, then Up or Down, then Change: 5 -> 0 gives
    // Zero, Down, Change, while an unchanged 7 -> 7 starts nothing.
    const Case cases[] = {
        {5, 0, {"Zero", "Down", "Change"}},
        {-3, 2, {"Positive", "Up", "Change"}},
        {2, -1.5, {"Negative", "Down", "Change"}},
        {7, 7, {}},
    };
    for (const Case &c : cases) {
        TStartRecorder recorder;
        auto counter = Bound<TqProgCounter>(recorder, kNumberPrograms);
        auto param = Bound<TqProgParam>(recorder, kNumberPrograms);
        // Limits of -100 to 100 cover every value in the cases.
        param->SetMinValue(-100);
        param->SetMaxValue(100);
        counter->SetValue(c.from);
        param->SetValue(c.from);
        // Setting the start value may itself start programs, so the list is cleared before the
        // change being checked.
        recorder.started.clear();
        counter->SetValue(c.to);
        EXPECT_EQ(recorder.started, c.expected) << c.from << " -> " << c.to;
        recorder.started.clear();
        param->SetValue(c.to);
        EXPECT_EQ(recorder.started, c.expected) << "parameter " << c.from << " -> " << c.to;
    }
}

TEST(ProgControls, ChangesFromAProgramThreadRunOnTheGuiThreadOneSetPerChange)
{
    TStartRecorder recorder;
    auto counter = Bound<TqProgCounter>(recorder, kNumberPrograms);
    counter->SetValue(4);
    recorder.started.clear();
    // Four changes from a thread other than the GUI thread; the repeated 0 starts nothing, so nine
    // names are expected.
    std::thread worker([&] {
        counter->SetValue(1); // positive, down, change
        counter->SetValue(0); // zero, down, change
        counter->SetValue(0); // nothing
        counter->SetValue(-2); // negative, down, change
    });
    worker.join();
    // Nothing ran on the worker: the sets wait for the user-interface thread.
    EXPECT_TRUE(recorder.started.isEmpty());
    // Waits for all nine names; they run later on the GUI thread, in the order the changes were
    // made.
    ASSERT_TRUE(Eventually([&] { return recorder.started.size() >= 9; }));
    EXPECT_EQ(recorder.started, (QStringList{"Positive", "Down", "Change", "Zero", "Down", "Change", "Negative",
                                             "Down", "Change"}));
    EXPECT_TRUE(recorder.allOnGuiThread);
}

TEST(ProgControls, CheckBoxRunsItsStateAndGreyedOnlyWithAThirdName)
{
    TStartRecorder recorder;
    // Only two names, index 0 for unchecked and 1 for checked, so the grayed state has no program
    // and starts nothing.
    auto box = Bound<TqProgCheckBox>(recorder, {"Off", "On"});
    box->Ini()->SetIniName(QStringLiteral("-"));
    box->SetAllowGrayed(true);
    box->SetState(TCheckBox::cbChecked);
    box->SetState(TCheckBox::cbGrayed);
    box->SetState(TCheckBox::cbUnchecked);
    EXPECT_EQ(recorder.started, (QStringList{"On", "Off"}));
    // Naming event 2 makes the grayed state start its own program.
    box->Progs()->SetName(2, QStringLiteral("Grey"));
    box->SetState(TCheckBox::cbGrayed);
    EXPECT_EQ(recorder.started.last(), QStringLiteral("Grey"));
}

TEST(ProgControls, TabSheetsRunHideForTheOldAndShowForTheNewPage)
{
    TStartRecorder recorder;
    TPageControl pages;
    auto *first = new TqProgTabSheet(&pages);
    auto *second = new TqProgTabSheet(&pages);
    pages.InsertControl(first);
    pages.InsertControl(second);
    // Each sheet's event 0 is its hide program and event 1 its show program, tagged with the
    // sheet's number.
    for (auto [sheet, tag] : {std::pair{first, "1"}, std::pair{second, "2"}}) {
        sheet->Progs()->SetNames({QStringLiteral("Hide") + tag, QStringLiteral("Show") + tag});
        sheet->Progs()->SetFormProg(&recorder);
    }
    // Activating the second page first hides the active first page and then shows the second;
    // going back does the reverse.
    pages.SetActivePage(second);
    pages.SetActivePage(first);
    EXPECT_EQ(recorder.started, (QStringList{"Hide1", "Show2", "Hide2", "Show1"}));
}

TEST(ProgControls, EventNamesGrowAndShrinkWithTheirLastProgram)
{
    TqProgCounter counter;
    TCmpProg *p = counter.Progs();
    // Setting index 3 pads the list with empty names up to it.
    p->SetName(3, QStringLiteral("Late"));
    EXPECT_EQ(p->Names(), (QStringList{"", "", "", "Late"}));
    EXPECT_EQ(p->GetName(3), QStringLiteral("Late"));
    EXPECT_EQ(p->GetName(7), QString());
    EXPECT_EQ(p->GetName(-1), QString());
    // Clearing the last name trims the empty names before it too, so the list becomes empty.
    p->SetName(3, QString());
    EXPECT_TRUE(p->Names().isEmpty());
    // ExplCount is fixed per control type: six events for a counter and five for TProgInverter,
    // and an index past the last explains as not implemented.
    EXPECT_EQ(p->ExplCount(), 6);
    EXPECT_EQ(p->Explanation(0), QStringLiteral("comes to 0"));
    EXPECT_EQ(p->Explanation(6), QStringLiteral("Not implemented"));
    TProgInverter inverter;
    EXPECT_EQ(inverter.Progs()->ExplCount(), 5);
}

// A control whose event comes before the main program list exists keeps it pending; the list,
// once loaded and restarted, runs it once.
TEST(ProgControls, PendingEventStartsItsProgramWhenTheListArrives)
{
    RegisterTestSteps();
    ClearTrace();
    // Removes the main program list, so the box's event cannot start anything and stays pending.
    SetMainSteps(nullptr);
    TqProgCheckBox box;
    box.Ini()->SetIniName(QStringLiteral("-"));
    box.Progs()->SetNames({QString(), QStringLiteral("Shown")});
    box.SetChecked(true);
    // The checked event, index 1, is kept as pending because no main list exists.
    EXPECT_EQ(box.Progs()->PendingEvent(), 1);
    TLogicFixture fixture;
    TAllSteps &steps = fixture.Load({"Program:            Shown start Pause, 100",
                                     "  Mark:             once",
                                     "  Pause:"});
    // The program must be held before its list becomes the main one.
    ASSERT_TRUE(Eventually([&] { return fixture.Program("Shown")->IsHeld(); }));
    SetMainSteps(&steps);
    // The first call starts the pending event's program and clears the pending index to -1; the
    // second finds nothing pending.
    RunPendingProgramEvents();
    RunPendingProgramEvents(); // started already: nothing more
    ASSERT_TRUE(WaitForTrace(1));
    EXPECT_EQ(box.Progs()->PendingEvent(), -1);
    ASSERT_TRUE(Eventually([&] { return fixture.Program("Shown")->GetPaused(); }));
    // The trace shows that Mark ran once, so the pending event started Shown only one time.
    EXPECT_EQ(Trace(), QStringList{"Shown:once"});
    // Clears the main list again so later tests do not see this fixture's steps.
    SetMainSteps(nullptr);
}

TEST(ProgControls, LayoutTextBindsProgramsAndBoundControlsAreListed)
{
    TForm form;
    QString error;
    ASSERT_TRUE(form.LoadLayout(QStringLiteral("object FormBound: TForm\n"
                                               "  object Count1: TqProgCounter\n"
                                               "    Progs.Names.Strings = (\n"
                                               "      'Zero'\n"
                                               "      ''\n"
                                               "      'Neg')\n"
                                               "  end\n"
                                               "  object Pages: TqPageControl\n"
                                               "    object Sheet1: TqProgTabSheet\n"
                                               "      Caption = 'One'\n"
                                               "    end\n"
                                               "  end\n"
                                               "  object Back: TBackroundImage\n"
                                               "  end\n"
                                               "  object Glass: TTransparentPanel\n"
                                               "  end\n"
                                               "end\n"),
                                &error))
        << error.toStdString();
    // The empty middle name from the layout is kept, so Neg stays at index 2.
    TCmpProg *p = ProgsOf(FindComponent(&form, QStringLiteral("Count1")));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Names(), (QStringList{"Zero", "", "Neg"}));
    QStringList names;
    for (const TBoundControl &b : BoundControls(&form))
        names << b.name;
    // Only controls with program events are listed: the page control, the background image and the
    // panel are left out, and Sheet1 is found inside Pages.
    EXPECT_EQ(names, (QStringList{"Count1", "Sheet1"}));
}

// Side tabs: the picture's halves are the inactive and the active tab, the tabs stand on the
// left as wide as a half, and turning side tabs off gives back the tabs as they were.
TEST(ProgControls, SideTabsComeFromThePictureAndGoBackAsTheyWere)
{
    QTemporaryDir dir;
    QImage picture(40, 24, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // Left half is blue on every third diagonal and white elsewhere; the right half is all red.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            if (x < 20 ? (x + y) % 3 == 0 : true)
                picture.setPixel(x, y, x < 20 ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
    picture.setPixel(0, 23, qRgb(0, 255, 0)); // each half's bottom-left: its transparent colour
    picture.setPixel(20, 23, qRgb(0, 255, 0));
    const QString file = dir.filePath("tabs.png");
    ASSERT_TRUE(picture.save(file));

    TqPageControl pages;
    pages.SetTabHeight(30);
    pages.SetTabWidth(90);
    pages.SetBitName(file);
    ASSERT_FALSE(pages.TabImage(0).isNull());
    // The picture is split into two 20-pixel halves, one tab image each, keeping the full 24-pixel
    // height.
    EXPECT_EQ(pages.TabImage(0).size(), QSize(20, 24));
    EXPECT_EQ(pages.TabImage(1).pixel(10, 10), qRgb(255, 0, 0));
    // The green of the bottom-left pixel becomes fully transparent in the tab image.
    EXPECT_EQ(qAlpha(pages.TabImage(0).pixel(0, 23)), 0);

    // Side tabs take their height from the half's width (20) and their width from its height (24),
    // and keep the earlier 30 and 90 to restore.
    pages.SetSideTabs(true);
    EXPECT_EQ(pages.TabPosition(), TPageControl::tpLeft);
    EXPECT_EQ(pages.TabHeight(), 20); // the column is as wide as a tab picture
    EXPECT_EQ(pages.TabWidth(), 24);
    // Turning side tabs off restores top tabs and the saved 30 by 90 size.
    pages.SetSideTabs(false);
    EXPECT_EQ(pages.TabPosition(), TPageControl::tpTop);
    EXPECT_EQ(pages.TabHeight(), 30);
    EXPECT_EQ(pages.TabWidth(), 90);

    // A picture that cannot be read leaves no tab pictures.
    pages.SetBitName(dir.filePath("missing.png"));
    EXPECT_TRUE(pages.TabImage(0).isNull());
}

#include "progcontrols_test.moc"
