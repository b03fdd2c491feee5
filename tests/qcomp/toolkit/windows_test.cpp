// What an operator meets by touch: one touch is one click, a modal window can always be left,
// windows open below the title strip, list rows are big enough for a finger.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "toolkit/button.h"
#include "toolkit/checkbox.h"
#include "toolkit/form.h"
#include "toolkit/listbox.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"
#include "toolkit/speedbutton.h"

namespace {

void Touch(QWidget *w, QPoint at = QPoint(5, 5))
{
    const QPointF local(at), global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Runs `action` once the window's modal loop is running; ShowModal returns what it returns.
int ModalWhile(TForm &form, const std::function<void()> &action)
{
    bool done = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!done && QApplication::activeModalWidget() == &form) {
            done = true;
            action();
        }
    });
    poll.start();
    // A window that cannot be left would hang the test: end it after a generous deadline.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the modal window could not be left";
        form.SetModalResult(mrAbort);
    });
    guard.start(20000);
    return form.ShowModal();
}

struct ReservedTop
{
    explicit ReservedTop(int px) { TForm::SetReservedTop(px); }
    ~ReservedTop() { TForm::SetReservedTop(0); }
};

} // namespace

TEST(TouchClick, ATouchClicksTheControlTouchedAndNoneBelowIt)
{
    TForm form;
    auto *outer = new TPanel(&form);
    outer->SetParentControl(form.ClientWidget());
    outer->SetBounds(0, 0, 200, 100);
    auto *inner = new TPanel(&form);
    inner->SetParentControl(outer);
    inner->SetBounds(10, 10, 100, 50);
    int outerClicks = 0, innerClicks = 0, innerDouble = 0, outerDouble = 0;
    QObject::connect(outer, &TControl::OnClick, [&] { ++outerClicks; });
    QObject::connect(inner, &TControl::OnClick, [&] { ++innerClicks; });
    QObject::connect(outer, &TControl::OnDblClick, [&] { ++outerDouble; });
    QObject::connect(inner, &TControl::OnDblClick, [&] { ++innerDouble; });
    form.Show();

    Touch(inner);
    EXPECT_EQ(innerClicks, 1);
    EXPECT_EQ(outerClicks, 0) << "the release went on to the panel below";
    Touch(outer, QPoint(150, 80));
    EXPECT_EQ(outerClicks, 1);

    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), inner->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(inner, &dbl);
    EXPECT_EQ(innerDouble, 1);
    EXPECT_EQ(outerDouble, 0);
}

TEST(ModalWindow, AWindowWithoutButtonsGetsACloseButtonAndEscapeLeavesAnyModalWindow)
{
    TForm empty;
    empty.SetCaption(QStringLiteral("Visible"));
    empty.SetBounds(100, 100, 60, 40); // designed smaller than a finger-sized button
    const int result = ModalWhile(empty, [&] {
        auto *close = qobject_cast<QPushButton *>(empty.ModalCloseButton());
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(close->isVisible());
        EXPECT_GE(close->height(), 40);
        EXPECT_TRUE(empty.ClientWidget()->rect().contains(close->geometry()));
        close->click();
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(empty.isVisible());

    // A window with buttons of its own gets none; Escape leaves it as Cancel would.
    TForm dialog;
    auto *ok = new TButton(&dialog);
    ok->SetParentControl(dialog.ClientWidget());
    ok->SetCaption(QStringLiteral("OK"));
    const int escaped = ModalWhile(dialog, [&] {
        EXPECT_TRUE(!dialog.ModalCloseButton() || !dialog.ModalCloseButton()->isVisible());
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &esc);
    });
    EXPECT_EQ(escaped, mrCancel);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(WindowPlace, WindowsOpenBelowTheTitleStripAndUnplacedOnesCentred)
{
    const ReservedTop strip(30);
    const QRect area = QApplication::primaryScreen()->availableGeometry();

    TForm unplaced; // never given a place: would open in the corner, over the menu
    unplaced.SetBounds(0, 0, 300, 200);
    unplaced.Show();
    EXPECT_GE(unplaced.y(), 30);
    EXPECT_NEAR(unplaced.x() + unplaced.width() / 2, area.center().x(), 2);

    TForm placed; // a saved place is kept, only never over the strip
    placed.SetBounds(200, 10, 300, 200);
    placed.Show();
    // (the platform may count a frame of a few pixels into the window's place)
    EXPECT_NEAR(placed.x(), 200, 4);
    EXPECT_EQ(placed.y(), 30);
    placed.Hide();
    placed.SetBounds(250, 400, 300, 200);
    placed.Show();
    EXPECT_NEAR(placed.x(), 250, 4);
    EXPECT_NEAR(placed.y(), 400, 4);

    TForm strip2; // the strip itself stays where it puts itself
    strip2.SetScreenFrame(true);
    strip2.SetBounds(0, 0, 800, 30);
    strip2.Show();
    EXPECT_EQ(strip2.pos(), QPoint(0, 0));
}

TEST(ListRows, RowsAreAtLeastTheItemHeight)
{
    TForm form;
    auto *list = new TListBox(&form);
    list->SetParentControl(form.ClientWidget());
    list->SetBounds(0, 0, 200, 300);
    list->SetItems({QStringLiteral("Errors"), QStringLiteral("Orders")});
    form.Show();
    const int natural = list->List()->visualItemRect(list->List()->item(0)).height();
    EXPECT_LT(natural, 40);
    list->SetItemHeight(44);
    QApplication::processEvents();
    for (int i = 0; i < 2; ++i)
        EXPECT_GE(list->List()->visualItemRect(list->List()->item(i)).height(), 44);
    EXPECT_EQ(list->Items(), QStringList({QStringLiteral("Errors"), QStringLiteral("Orders")}));
}

TEST(TouchClick, ACheckBoxTakesATouchAnywhereOnIt)
{
    TForm form;
    auto *box = new TCheckBox(&form);
    box->SetParentControl(form.ClientWidget());
    box->SetCaption(QStringLiteral("IO Simu"));
    box->SetBounds(0, 0, 200, 44);
    int clicks = 0;
    QObject::connect(box, &TControl::OnClick, [&] { ++clicks; });
    form.Show();
    // Far below the text's line and right of the text, where a finger lands on a high box.
    Touch(box->Box(), QPoint(190, 40));
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 1);
}

// A control's own text colour survives the colour its parent gives it (the red "STOP" on a
// panel whose colour is set after it).
TEST(ControlColours, TheFontsColourSurvivesTheParentsColour)
{
    TForm form;
    auto *panel = new TPanel(&form);
    panel->SetParentControl(form.ClientWidget());
    auto *button = new TSpeedButton(&form);
    button->SetParentControl(panel);
    button->SetParentColor(true);
    button->Font()->SetColor(clRed);
    panel->SetColor(clYellow);
    auto *inner = button->findChild<QPushButton *>();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->palette().color(QPalette::ButtonText), ColorToQColor(clRed));
    panel->SetColor(clBtnFace);
    EXPECT_EQ(inner->palette().color(QPalette::ButtonText), ColorToQColor(clRed));
}
