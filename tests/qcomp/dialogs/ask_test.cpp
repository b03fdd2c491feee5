/*
 * Tests the asking helpers against scripted prompt answers, the date arithmetic of TDateChoice,
 * and the keypad and date forms driven by synthetic clicks and key events. TScopedPrompts queues
 * answers that AskNumber, AskInteger and AskDate take in order, and it records each request with
 * its values, so a test can check both the result and what was asked. The form tests run inside a
 * settings sandbox and fix the locale for their duration. Where a form answers a prompt modally,
 * the keys are queued with invokeMethod so that they run while the prompt is showing.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>

#include "dialogs/ask.h"
#include "dialogs/datechoice.h"
#include "dialogs/formaskdate.h"
#include "dialogs/formnumerot.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"
#include "qcomp/settings/settingsfixture.h"

namespace {

// saved_ is built from the default locale before the constructor body replaces it, so the
// destructor restores the previous default; US English makes '.' the decimal separator that the
// keypad tests type.
class LocaleGuard
{
public:
    LocaleGuard() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~LocaleGuard() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

// qobject_cast yields null when the component found is not a T, so a renamed or retyped part makes
// the test dereference null.
template <class T>
T *Find(QObject *form, const char *name)
{
    return qobject_cast<T *>(FindComponent(form, QString::fromLatin1(name)));
}

// Each character goes as a press with key code 0 and the character as its text, so the receiver
// has to act on the event text; no release events are sent.
void Type(QWidget *target, const QString &keys)
{
    for (QChar c : keys) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
    }
}

// A bare key code with no text, for keys such as Return, Escape, Backspace and PageDown.
void KeyTo(QWidget *target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

// The windows keep their place in the settings: a sandbox holds them.
class DialogWindow : public SettingsSandbox {};

} // namespace

TEST(AskNumber, GoesThroughThePromptServiceAndAsksAgainOutsideTheLimits)
{
    TScopedPrompts prompts;
    prompts->Answer(mrOk, 100.5); // the keypad would stay open for this one
    prompts->Answer(mrOk, 99.25);
    double value = 12;
    // The arguments after value are 1 decimal, not masked, and the limits 100 and 0, as the
    // recorded request shows; 100.5 is over 100, so the question is asked again and 99.25 is
    // taken.
    EXPECT_TRUE(AskNumber(QStringLiteral("Speed"), value, 1, false, 100, 0));
    EXPECT_DOUBLE_EQ(value, 99.25); // not rounded to the asked decimals
    const QList<TPromptRequest> asked = prompts->Asked();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].kind, QStringLiteral("number"));
    EXPECT_EQ(asked[0].text, QStringLiteral("Speed"));
    EXPECT_DOUBLE_EQ(asked[0].values.value("value").toDouble(), 12);
    EXPECT_DOUBLE_EQ(asked[0].values.value("min").toDouble(), 0);
    EXPECT_DOUBLE_EQ(asked[0].values.value("max").toDouble(), 100);
    EXPECT_EQ(asked[0].values.value("decimals").toInt(), 1);
    EXPECT_FALSE(asked[0].values.value("masked").toBool());

    // A cancelled question returns false and leaves value at its last accepted 99.25.
    prompts->Answer(mrCancel);
    EXPECT_FALSE(AskNumber(QStringLiteral("Speed"), value, 1, false, 100, 0));
    EXPECT_DOUBLE_EQ(value, 99.25);

    // Limits given backwards are the same range; an answer that is no number is no answer.
    prompts->Answer(mrOk, QStringLiteral("lots"));
    prompts->Answer(mrOk, 5.0);
    // Two answers queued, two questions asked: "lots" is skipped, and 5 lies within 0..10 even
    // though the limits arrive as 0 and 10.
    EXPECT_TRUE(AskNumber(QStringLiteral("Id"), value, 0, true, 0, 10));
    EXPECT_DOUBLE_EQ(value, 5);
    EXPECT_DOUBLE_EQ(prompts->Asked().last().values.value("max").toDouble(), 10);
    EXPECT_TRUE(prompts->Asked().last().values.value("masked").toBool());
}

TEST(AskNumber, IntegersRoundHalfAwayFromZero)
{
    TScopedPrompts prompts;
    struct Case { double answer; int result; };
    // 41.5 goes up to 42 and -2.5 down to -3, which neither rounding to even nor flooring would
    // give; -2.4 still goes to -2.
    const Case cases[] = {{41.5, 42}, {-2.5, -3}, {-2.4, -2}, {7, 7}};
    for (const Case &c : cases) {
        prompts->Answer(mrOk, c.answer);
        int v = 0;
        EXPECT_TRUE(AskInteger(QStringLiteral("Count"), v, -100, false, 100));
        EXPECT_EQ(v, c.result) << c.answer;
    }
    EXPECT_EQ(prompts->Asked().last().values.value("decimals").toInt(), 0);
}

TEST(AskDate, ReturnsTheChosenDateAndStartsFromToday)
{
    TScopedPrompts prompts;
    prompts->Answer(mrOk, QDate(2024, 2, 29));
    QDate date;
    // The QDate passed in is null, and the request offers today's date instead.
    EXPECT_TRUE(AskDate(QStringLiteral("Delivery"), date));
    EXPECT_EQ(date, QDate(2024, 2, 29));
    EXPECT_EQ(prompts->Asked().last().values.value("date").toDate(), QDate::currentDate());
    prompts->Answer(mrCancel);
    EXPECT_FALSE(AskDate(QStringLiteral("Delivery"), date));
    EXPECT_EQ(date, QDate(2024, 2, 29));
}

TEST(DateChoice, MovesAndTypedParts)
{
    TDateChoice c(QDate(2025, 3, 5));
    EXPECT_TRUE(c.SetMonth(5)); // 5 March -> 5 May
    EXPECT_EQ(c.Date(), QDate(2025, 5, 5));
    EXPECT_FALSE(c.SetMonth(5)); // no change
    // Day 32 is refused and the date stays 5 May.
    EXPECT_FALSE(c.SetDay(31 + 1));
    EXPECT_FALSE(c.SetYear(202)); // still being typed
    EXPECT_TRUE(c.SetYear(2024));
    c.SetDate(QDate(2024, 1, 31));
    EXPECT_FALSE(c.SetMonth(2)); // no 31 February: the date stays
    EXPECT_EQ(c.Date(), QDate(2024, 1, 31));
    c.MoveMonths(1); // the month's last day
    EXPECT_EQ(c.Date(), QDate(2024, 2, 29));

    // 2025 has 52 ISO weeks: week 53 is the first week of 2026.
    c.SetDate(QDate(2025, 12, 10));
    EXPECT_EQ(c.Week(), 50);
    // 10 December 2025 is the Wednesday of week 50; three weeks on gives Wednesday 31 December,
    // which ISO counts as week 1 of 2026.
    EXPECT_TRUE(c.SetWeek(53));
    EXPECT_EQ(c.Date(), QDate(2025, 12, 31));
    EXPECT_EQ(c.Week(), 1);
    // From week 1 of week-year 2026, nine weeks (63 days) after 31 December is 4 March 2026.
    EXPECT_TRUE(c.SetWeek(10)); // by whole weeks, within the week-year of the date
    EXPECT_EQ(c.Date(), QDate(2026, 3, 4));
    EXPECT_FALSE(c.SetWeek(54));
    EXPECT_EQ(TDateChoice().Date(), QDate::currentDate());
}

TEST_F(DialogWindow, KeypadShowsItsStateOnItsParts)
{
    LocaleGuard locale;
    TFormNumerot form;
    form.Prepare(QStringLiteral("Length"), 0, 0, 300, 0);
    // Keys 3, 0 and 1 give 301, which is over the 300 limit, so "Over" turns red and OK is hidden.
    for (const char *key : {"ButtonKey3", "ButtonKey0", "ButtonKey1"})
        Find<TButton>(&form, key)->Click();
    EXPECT_EQ(Find<TPanel>(&form, "PanelEntry")->Caption(), QStringLiteral("301"));
    EXPECT_EQ(Find<TPanel>(&form, "LabelOver")->Color(), clRed);
    EXPECT_FALSE(Find<TButton>(&form, "ButtonOK")->Visible());
    // Back removes the last digit, leaving 30, which is within the limit again.
    Find<TButton>(&form, "ButtonBack")->Click();
    EXPECT_EQ(Find<TPanel>(&form, "PanelEntry")->Caption(), QStringLiteral("30"));
    EXPECT_NE(Find<TPanel>(&form, "LabelOver")->Color(), clRed);
    EXPECT_TRUE(Find<TButton>(&form, "ButtonOK")->Visible());

    // Ctrl with a right click on "Over" removes the upper limit for this question.
    Type(&form, QStringLiteral("5"));
    // 305 is over 300 again.
    EXPECT_FALSE(Find<TButton>(&form, "ButtonOK")->Visible());
    TPanel *over = Find<TPanel>(&form, "LabelOver");
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), over->mapToGlobal(QPointF(5, 5)),
                      Qt::RightButton, Qt::NoButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(over, &click);
    EXPECT_TRUE(Find<TButton>(&form, "ButtonOK")->Visible());
    // After that click the keypad accepts 305, with no upper limit left.
    EXPECT_TRUE(form.Keypad().CanAccept());
}

TEST_F(DialogWindow, KeypadAnswersTheNumberPromptFromTheKeyboard)
{
    LocaleGuard locale;
    // Registers the dialog forms with the prompt service, so that widgets.Ask shows FormNumerotTR
    // for a "number" request.
    RegisterDialogPrompts();
    TWidgetPrompts widgets;
    TFormNumerot *form = FormNumerotTR();
    TPromptRequest request;
    request.kind = QStringLiteral("number");
    request.values = {{"value", 5.0}, {"min", 0.0}, {"max", 100.0}, {"decimals", 1}, {"masked", true}, {"prompt", "Id"}};

    QString shown;
    // Queued so that it runs only after widgets.Ask has shown the form and is processing events;
    // run directly, the keys would reach a form that is not yet asking.
    QMetaObject::invokeMethod(form, [&] {
        Type(form, QStringLiteral("123"));
        shown = Find<TPanel>(form, "PanelEntry")->Caption();
        KeyTo(form, Qt::Key_Return); // refused: 123 is over the limit
        KeyTo(form, Qt::Key_Backspace);
        Type(form, QStringLiteral(".5"));
        // Backspace took 123 back to 12, and ".5" makes 12.5, which is within 0..100.
        KeyTo(form, Qt::Key_Return);
    }, Qt::QueuedConnection);
    const TPromptAnswer answer = widgets.Ask(request);
    // With masked set, each of the three typed digits shows as an asterisk.
    EXPECT_EQ(shown, QStringLiteral("***"));
    EXPECT_EQ(answer.result, mrOk);
    EXPECT_DOUBLE_EQ(answer.value.toDouble(), 12.5);
    EXPECT_FALSE(form->Keypad().Masked()); // the mask is for one question only

    QMetaObject::invokeMethod(form, [&] { KeyTo(form, Qt::Key_Escape); }, Qt::QueuedConnection);
    EXPECT_EQ(widgets.Ask(request).result, mrCancel);
    ReleaseFormNumerot();
    // The stored position has four comma-separated values.
    EXPECT_EQ(IniValue(ProgIni(), "Pos", "FormNumerot").count(QLatin1Char(',')), 3); // its place is kept
}

TEST_F(DialogWindow, DateDialogTypedPartsKeysAndButtonsMoveTheDate)
{
    TFormAskDate form;
    form.Prepare(QStringLiteral("Delivery date"), QDate(2025, 3, 5));
    // 5 March 2025 lies in ISO week 10, and 5 May 2025 in week 19.
    EXPECT_EQ(Find<TEdit>(&form, "EditWeek")->Text(), QStringLiteral("10"));
    Find<TEdit>(&form, "EditMonth")->SetText(QStringLiteral("5"));
    EXPECT_EQ(form.Date(), QDate(2025, 5, 5));
    EXPECT_EQ(Find<TEdit>(&form, "EditWeek")->Text(), QStringLiteral("19"));

    Find<TButton>(&form, "ButtonDayNext")->Click();
    Find<TButton>(&form, "ButtonWeekBack")->Click();
    // Day next gives 6 May, and a week back gives 29 April.
    EXPECT_EQ(form.Date(), QDate(2025, 4, 29));
    KeyTo(&form, Qt::Key_PageDown);
    KeyTo(&form, Qt::Key_Right);
    // PageDown and then Right together move 29 April to 30 May, and the day edit follows.
    EXPECT_EQ(form.Date(), QDate(2025, 5, 30));
    EXPECT_EQ(Find<TEdit>(&form, "EditDay")->Text(), QStringLiteral("30"));

    Find<TEdit>(&form, "EditWeek")->SetText(QStringLiteral("1"));
    // Week 1 of 2025 runs from 30 December 2024, so its Friday is 3 January.
    EXPECT_EQ(form.Date(), QDate(2025, 1, 3)); // by whole weeks: still a Friday

    QMetaObject::invokeMethod(&form, [&] { KeyTo(&form, Qt::Key_Return); }, Qt::QueuedConnection);
    TPromptRequest request;
    request.kind = QStringLiteral("date");
    request.values = {{"date", QDate(2025, 3, 5)}, {"prompt", "Delivery"}};
    // The answer is 5 March, the date in the request, not the date typed above, so Answer starts
    // again from the request.
    const TPromptAnswer answer = form.Answer(request);
    EXPECT_EQ(answer.result, mrOk);
    EXPECT_EQ(answer.value.toDate(), QDate(2025, 3, 5));
}
