// The shell's windows in process: the registry, the splash, titles, exit and the tab boxes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "dialogs/formnumerot.h"
#include "production/formq7100.h"
#include "settings/inireadorder.h"
#include "settings/inisave.h"
#include "settings/iniwalk.h"
#include "settings/savepos.h"
#include "shell/application.h"
#include "shell/formq7100tausta.h"
#include "shell/formselwind.h"
#include "shell/windowregistry.h"
#include "toolkit/checkbox.h"
#include "toolkit/label.h"
#include "toolkit/listbox.h"
#include "toolkit/menu.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/progressbar.h"
#include "toolkit/statusbar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "toolkit/form.h"
#include "toolkit/prompt.h"

namespace {

// Builds every window of the registry in a temporary program folder, so that each test starts from
// the full set of windows and any settings files land in that folder.
class Shell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Points the program's file path into the temporary folder before any window is made.
        SetProgramFilePath(dir_.filePath("q7100"));
        ResetIniReadOrder();
        // The program's classes are registered before any registry window is made from its step.
        RegisterProgramClasses();
        app_ = std::make_unique<TApplicationObject>();
        // Windows are created in registry order, and a failure reports the step's name together
        // with the creator's error text.
        for (const TWindowStep &step : WindowSteps()) {
            QString error;
            ASSERT_NE(CreateRegistryWindow(step, &error), nullptr) << step.name << ": " << error.toStdString();
        }
        tausta_ = FindWindowAs<TFormQ7100Tausta>("FormQ7100Tausta");
        main_ = FindWindowAs<TFormQ7100>("FormQ7100");
        ASSERT_TRUE(tausta_ && main_);
    }
    void TearDown() override
    {
        // The application object goes first, while the program path still points into the
        // temporary folder.
        app_.reset();
        ResetIniReadOrder();
        SetProgramFilePath(QString());
    }

    // Declared before app_, so by member order the folder is destroyed after the application
    // object.
    QTemporaryDir dir_;
    std::unique_ptr<TApplicationObject> app_;
    // Pointers to windows found in the registry; the fixture does not own them.
    TFormQ7100Tausta *tausta_ = nullptr;
    TFormQ7100 *main_ = nullptr;
};

TEST_F(Shell, EveryWindowOfTheRegistryExistsWithItsNameClassAndCaption)
{
    for (const TWindowStep &step : WindowSteps()) {
        QObject *w = FindWindow(QString::fromLatin1(step.name));
        ASSERT_NE(w, nullptr) << step.name;
        EXPECT_EQ(ClassNameOf(w), QString::fromLatin1(step.className));
        // Only forms whose registry step has a non-empty caption are checked for a caption.
        if (auto *form = qobject_cast<TForm *>(w); form && *step.caption) {
            EXPECT_EQ(form->Caption().isEmpty(), false) << step.name;
        }
    }
    EXPECT_EQ(FindWindowAs<TForm>("FormSelWind")->Caption(), QStringLiteral("Select Window"));
    EXPECT_EQ(FindWindowAs<TForm>("FormProg")->Caption(), QStringLiteral("Logic Programs"));
    // The registry's keypad is the one every number question uses.
    EXPECT_EQ(FormNumerotTR(), FindWindow("FormNumerotTR"));
}

TEST_F(Shell, SplashCountsSeventeenStepsOverTwentyFourCallsAndEndsOnTheFadeColours)
{
    tausta_->StartSplash();
    // Feeds the labels of registry steps 7 through 27, which is 21 calls, and then two calls with
    // no label.
    for (int n = 7; n <= 27; ++n)
        tausta_->SplashStep(QString::fromLatin1(WindowSteps().at(n - 1).label));
    tausta_->SplashStep(QString());
    tausta_->SplashStep(QString());
    EXPECT_EQ(tausta_->SplashCalls(), 24);
    auto *pb = qobject_cast<TProgressBar *>(FindComponent(tausta_, "PB"));
    // The bar ends full, at 17 of 17.
    EXPECT_EQ(pb->Position(), 17);
    EXPECT_EQ(pb->Max(), 17);
    auto *product = qobject_cast<TLabel *>(FindComponent(tausta_, "LabelProduct"));
    auto *maker = qobject_cast<TLabel *>(FindComponent(tausta_, "LabelMaker"));
    // The fade ends on the labels' own colours: white for the product and silver (192, 192, 192)
    // for the maker.
    EXPECT_EQ(tausta_->FadeColor(0), QColor(Qt::white));  // the product label's colour
    EXPECT_EQ(tausta_->FadeColor(1), QColor(192, 192, 192)); // the maker label's colour
    EXPECT_EQ(product->Font()->Color(), clWhite);
    EXPECT_EQ(maker->Font()->Color(), clSilver);
}

TEST_F(Shell, TitlesShowAndHideTheMenuStrip)
{
    auto *titles = qobject_cast<TCheckBox *>(FindComponent(tausta_, "cbTitles"));
    // Checked titles give a menu, a sizeable main window and a speed panel 100 wide; unchecked
    // gives no menu, no border, a speed panel of width 0 and a background at most 1 pixel high.
    titles->SetChecked(true);
    tausta_->ApplyTitles();
    EXPECT_NE(tausta_->Menu(), nullptr);
    EXPECT_EQ(main_->BorderStyle(), TForm::bsSizeable);
    EXPECT_EQ(main_->StatusBar()->Panel(TqStatus::pnSpeed).width, 100);
    titles->SetChecked(false);
    tausta_->ApplyTitles();
    EXPECT_EQ(tausta_->Menu(), nullptr);
    EXPECT_EQ(main_->BorderStyle(), TForm::bsNone);
    EXPECT_EQ(main_->StatusBar()->Panel(TqStatus::pnSpeed).width, 0);
    EXPECT_LE(tausta_->Height(), 1);
    // The action's short-cut works without the menu.
    tausta_->TitlesAction()->trigger();
    EXPECT_TRUE(titles->Checked());
    EXPECT_NE(tausta_->Menu(), nullptr);
}

TEST_F(Shell, ExitAndCloseAreRefusedWhileTheLineRuns)
{
    // While the line runs in batch, exit, close and a change of user are all refused.
    main_->Status()->SetMain(TqStatus::runBatch);
    EXPECT_FALSE(tausta_->Exit());
    EXPECT_FALSE(main_->Close());
    EXPECT_FALSE(tausta_->ChangeUser());
    // The stop button returns the main state to runStop, and after that close is allowed.
    main_->ButtonStopClick(main_);
    EXPECT_EQ(main_->Status()->Main(), TqStatus::runStop);
    EXPECT_TRUE(main_->Close());
}

TEST_F(Shell, TabBoxesFollowTheActiveTabAndSwitchIt)
{
    main_->CreateTabCheckBoxes();
    const QList<TCheckBox *> boxes = main_->TabCheckBoxes();
    // One box per tab, named after the tab in page order.
    ASSERT_EQ(boxes.size(), 7);
    QStringList names;
    for (TCheckBox *b : boxes)
        names << b->Name();
    EXPECT_EQ(names, QStringList({"cbTabManual", "cbTabSide", "cbTabAutomatic", "cbTabRemote",
                                  "cbTabParameters", "cbTabLoading", "cbTabService"}));
    main_->Tabs()->SetActivePageIndex(0);
    // The change handler is called directly, since setting the index alone is not what checks the
    // box.
    main_->TabbedNotebookToimintoChange(main_);
    EXPECT_TRUE(boxes[0]->Checked());

    // A program checks the Automatic box: the tab follows by a posted message.
    auto *automatic = qobject_cast<TCheckBox *>(FindComponent(main_, "cbTabAutomatic"));
    automatic->SetChecked(true);
    // The tab follows by a posted message, so the event queue must be run before the active page
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(main_->Tabs()->ActivePage()->Name(), QStringLiteral("TabAutomatic"));
    EXPECT_FALSE(boxes[0]->Checked());
    EXPECT_TRUE(automatic->Checked());
    // Unchecking a box does nothing.
    automatic->SetChecked(false);
    QCoreApplication::processEvents();
    // Automatic, at index 2, stays active after its box is unchecked.
    EXPECT_EQ(main_->Tabs()->ActivePageIndex(), 2);
}

TEST_F(Shell, WindowSelectorListsShownWindowsOrAllAndBringsOneUp)
{
    auto *sel = FindWindowAs<TFormSelWind>("FormSelWind");
    main_->Show();
    sel->FillList();
    EXPECT_TRUE(sel->Captions().contains(main_->Caption()));
    // Without CheckAll only shown windows are listed, and About has not been shown.
    EXPECT_FALSE(sel->Captions().contains(QStringLiteral("About")));
    qobject_cast<TCheckBox *>(FindComponent(sel, "CheckAll"))->SetChecked(true);
    EXPECT_TRUE(sel->Captions().contains(QStringLiteral("About")));
    // With CheckAll every window is listed except the selector itself.
    EXPECT_FALSE(sel->Captions().contains(QStringLiteral("Select Window")));
    EXPECT_TRUE(sel->BringUp(QStringLiteral("About")));
    EXPECT_TRUE(FindWindowAs<TForm>("FormAbout")->isVisible());
}

TEST_F(Shell, EveryStoredValueOfEveryWindowGoesUnderItsWindowsName)
{
    int values = 0;
    for (const TWindowStep &step : WindowSteps()) {
        QObject *window = FindWindow(QString::fromLatin1(step.name));
        ASSERT_NE(window, nullptr);
        // Every saver found under every window is counted, and who names the window and the
        // saver's owner for failure messages.
        ForEachIniSave(window, [&](TIniSave *ini) {
            ++values;
            const std::string who = std::string(step.name) + " " + ini->Owner()->objectName().toStdString();
            EXPECT_FALSE(ini->IsWaitingForName()) << who;
            // An ini name of "-" has nothing stored, so its section and ident are not checked.
            if (ini->EffectiveIniName() == QLatin1String("-"))
                return;
            const QString section = ini->EffectiveSection(), ident = ini->EffectiveIdent();
            EXPECT_FALSE(section.isEmpty() || section.startsWith(QLatin1Char('-'))) << who << " [" << section.toStdString() << "]";
            EXPECT_FALSE(ident.isEmpty() || ident.startsWith(QLatin1Char('-')) || ident.startsWith(QLatin1Char('.')))
                << who << " " << ident.toStdString();
            // A window's place is stored under the window's name, never the saver's own.
            if (qobject_cast<TSavePos *>(ini->Owner())) {
                EXPECT_EQ(ident, QString::fromLatin1(step.name)) << who;
            }
        });
    }
    // More than 10 savers must be found, so the walk is shown to reach them at all.
    EXPECT_GT(values, 10);
}

TEST_F(Shell, TheMainWindowOpensOnTheAutomaticTab)
{
    ASSERT_TRUE(main_->Tabs() && main_->Tabs()->ActivePage());
    EXPECT_EQ(main_->Tabs()->ActivePage()->Name(), QStringLiteral("TabAutomatic"));
}

TEST_F(Shell, WindowSelectorListsEveryOpenWindowInFingerSizedRows)
{
    auto *sel = FindWindowAs<TFormSelWind>("FormSelWind");
    // Windows other windows make, owned by them or by nobody.
    TForm errors;
    // This window has no owner; it is destroyed at the end of the test.
    errors.SetCaption(QStringLiteral("Errors"));
    // Owned by the "Ohjaus" window, the way a window made by another window would be.
    auto *options = new TForm(FindWindow("Ohjaus"));
    options->SetCaption(QStringLiteral("485 comm parameters"));
    errors.Show();
    options->Show();
    tausta_->Show();
    main_->Show();
    sel->FillList();
    const QStringList captions = sel->Captions();
    EXPECT_TRUE(captions.contains(QStringLiteral("Errors")));
    EXPECT_TRUE(captions.contains(QStringLiteral("485 comm parameters")));
    EXPECT_TRUE(captions.contains(main_->Caption()));
    for (const QString &c : captions)
        EXPECT_FALSE(c.trimmed().isEmpty()) << "a blank row";
    // The screen's frame is no window to pick, even when shown.
    if (auto *status = FindWindowAs<TForm>("FormStatus")) {
        status->Show();
        sel->FillList();
        EXPECT_FALSE(sel->Captions().contains(status->Caption())) << status->Caption().toStdString();
    }
    EXPECT_TRUE(sel->BringUp(QStringLiteral("485 comm parameters")));

    sel->Show();
    auto *list = qobject_cast<TListBox *>(FindComponent(sel, "ListWindows"));
    ASSERT_TRUE(list && list->Count() > 0);
    // The list is laid out before its first row is measured; rows must be at least 40 pixels high
    // to be picked with a finger.
    QApplication::processEvents();
    EXPECT_GE(list->List()->visualItemRect(list->List()->item(0)).height(), 40);
    sel->Hide();
}

} // namespace

// Every item of the title strip's menu, touched as an operator would, opens what it opens below
// the strip, and every window it opens can be left again: a modal one by Escape, any other by
// closing it.
TEST_F(Shell, EveryMenuItemOpensAWindowThatCanBeLeft)
{
    TScopedPrompts prompts; // questions are answered Cancel
    tausta_->Show();
    // The menu exists only once the titles are applied.
    tausta_->ApplyTitles();
    main_->Show();
    auto *menu = qobject_cast<TMainMenu *>(FindComponent(tausta_, QStringLiteral("MainMenu1")));
    ASSERT_NE(menu, nullptr);
    QList<TMenuItem *> leaves;
    // Walks submenus depth first, collecting the visible items that are not separators and have no
    // children.
    std::function<void(TMenuContainer *)> walk = [&](TMenuContainer *c) {
        for (int i = 0; i < c->Count(); ++i) {
            TMenuItem *item = c->Items(i);
            if (item->IsSeparator() || !item->Visible())
                continue;
            if (item->Count() > 0)
                walk(item);
            else
                leaves << item;
        }
    };
    walk(menu);
    ASSERT_GT(leaves.size(), 20);

    // A modal window opened by an item is left by Escape, as a finger or a keyboard would.
    int escaped = 0;
    // Every 50 ms this sends Escape to any modal widget. Timers fire inside a modal window's own
    // event loop, so this can close a window that item->Click() has not yet returned from.
    QTimer escaper;
    QObject::connect(&escaper, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(modal, &key);
            ++escaped;
        }
    });
    escaper.start(50);
    // Items are skipped by caption, "&" included.
    const QString skip[] = {QStringLiteral("E&xit"), QStringLiteral("Change &user")};
    int opened = 0;
    for (TMenuItem *item : leaves) {
        if (std::find(std::begin(skip), std::end(skip), item->Caption()) != std::end(skip))
            continue;
        SCOPED_TRACE(item->Caption().toStdString());
        // Only windows that were not visible before the click are checked and closed.
        QSet<QWidget *> before;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before.insert(w);
        item->Click();
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a modal window stayed open";
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *form = qobject_cast<TForm *>(w);
            // Screen frames and windows that were already open are skipped.
            if (!form || !form->isVisible() || before.contains(w) || form->ScreenFrame())
                continue;
            ++opened;
            const std::string caption = form->Caption().toStdString();
            // An opened window must start at or below ReservedTop, so the title strip stays
            // uncovered.
            EXPECT_GE(form->y(), TForm::ReservedTop()) << caption << " opens over the title strip";
            EXPECT_FALSE(form->Caption().trimmed().isEmpty()) << "a window without a caption";
            EXPECT_TRUE(form->Close()) << caption << " cannot be closed";
            QCoreApplication::processEvents();
            EXPECT_FALSE(form->isVisible()) << caption << " stays after closing";
        }
    }
    escaper.stop();
    // Windows closed directly and modal windows left by Escape together must come to more than 10,
    // so the walk is shown to open windows at all.
    EXPECT_GT(opened + escaped, 10);
}
