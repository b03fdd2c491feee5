/*
 * Checks the lamp TqRndLed and its colour window TFormRndLedColor. Tests build a window with
 * LampWindow, find LedPump and check value, status, blinking, shown colour, and the "Leds" ini
 * text. That text holds the rate and then the on, off and negative colours, separated by commas. A
 * negative rate means steady and a positive one means blinking. The colour window is driven
 * directly, or through OperateLedColor as the answer to the lamp's prompt. A last test makes each
 * class by name from the registry.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <thread>

#include "fields/builtinpictures.h"
#include "fields/formrndledcolor.h"
#include "fields/rndled.h"
#include "qcomp/fields/fieldsfixture.h"
#include "toolkit/classregistry.h"

namespace {

// A form with one TqRndLed named LedPump at 20,20 on a teal panel; lampProps goes inside the
// lamp's block and must end in a newline.
QString LampWindow(const QString &lampProps = QString())
{
    return QStringLiteral("object FormLamps: TForm\n"
                          "  Width = 300\n"
                          "  Height = 200\n"
                          "  object Panel1: TPanel\n"
                          "    Align = alClient\n"
                          "    Color = clTeal\n"
                          "    object LedPump: TqRndLed\n"
                          "      Left = 20\n"
                          "      Top = 20\n"
                          "%1"
                          "    end\n"
                          "  end\n"
                          "end\n")
        .arg(lampProps);
}

// The colour in the middle of the lamp's light.
QColor Light(const TqRndLed &led) { return led.Image().pixelColor(8, 8); }

// Helpers for the lamp's entry, kept under its object name in the "Leds" section of the program
// ini.
class RndLedTest : public FieldsSandbox
{
protected:
    QString Stored() { return IniValue(ProgIni(), QStringLiteral("Leds"), QStringLiteral("LedPump")); }
    void Store(const QString &value)
    {
        IniReadOrder().WriteString(QString(), QStringLiteral("Leds"), QStringLiteral("LedPump"), value);
        ResetIniReadOrder();
    }
    // Returns null when the layout has no such lamp, which each test asserts against.
    TqRndLed *Lamp(TForm &form) { return Find<TqRndLed>(form, "LedPump"); }
};

// The value picks the light. Below zero shows the negative colour, above zero the on colour, and
// zero the off colour with status lsOff. Setting LedOn or LedStatus writes the value back as 1 or
// 0.
TEST_F(RndLedTest, LightShowsOnNegativeOrOffColourByValue)
{
    auto form = MakeWindow(LampWindow(QStringLiteral("      LedOnRealColor = clLime\n"
                                                     "      LedOffRealColor = clGreen\n"
                                                     "      LedNegRealColor = clRed\n")));
    TqRndLed *led = Lamp(*form);
    ASSERT_NE(led, nullptr);
    // The lamp takes its picture's size, and SetBounds to 100 by 100 does not change it.
    EXPECT_EQ(led->size(), BuiltinPicture(kPictureLed).size());
    led->SetBounds(0, 0, 100, 100);
    EXPECT_EQ(led->size(), BuiltinPicture(kPictureLed).size()) << "a lamp keeps its picture's size";
    struct Case
    {
        int value;
        QColor light;
        TqRndLed::TLedStatus status;
    };
    // -3 shows clRed as Qt::red. 2 shows clLime, which is Qt::green (0,255,0). 0 shows clGreen,
    // which is (0,128,0).
    for (const Case &c : {Case{-3, Qt::red, TqRndLed::lsOn}, Case{2, Qt::green, TqRndLed::lsOn},
                          Case{0, QColor(0, 128, 0), TqRndLed::lsOff}}) {
        SCOPED_TRACE(c.value);
        led->SetValue(c.value);
        EXPECT_EQ(led->LedOn(), c.value != 0);
        EXPECT_EQ(led->LedStatus(), c.status);
        EXPECT_EQ(Light(*led), c.light);
        // The lamp's corners are its parent's colour.
        EXPECT_EQ(led->Image().pixelColor(0, 0), ColorToQColor(clTeal));
    }
    led->SetLedOn(true);
    EXPECT_EQ(led->Value(), 1);
    led->SetLedStatus(TqRndLed::lsOff);
    EXPECT_EQ(led->Value(), 0);
    // lsBlink switches blinking on and makes the value 1.
    led->SetLedStatus(TqRndLed::lsBlink);
    EXPECT_TRUE(led->Blinking());
    EXPECT_EQ(led->Value(), 1);
}

// A blinking lamp with a non-zero value alternates between lit and dark. Turning blinking off
// lights it at once in the on colour.
TEST_F(RndLedTest, BlinkingLampAlternatesAndStopsLitOrDark)
{
    // A 20 ms rate, so several changes happen well within each 5000 ms wait.
    auto form = MakeWindow(LampWindow(QStringLiteral("      BlinkRate = 20\n      Blinking = True\n")));
    TqRndLed *led = Lamp(*form);
    ASSERT_NE(led, nullptr);
    EXPECT_FALSE(led->Lit()) << "value 0: dark, blinking or not";
    led->SetValue(5);
    EXPECT_EQ(led->LedStatus(), TqRndLed::lsBlink);
    // Three waits in a row, for dark, lit and dark, prove that the lamp really alternates.
    EXPECT_TRUE(Eventually([&] { return !led->Lit(); }, 5000));
    EXPECT_TRUE(Eventually([&] { return led->Lit(); }, 5000));
    EXPECT_TRUE(Eventually([&] { return !led->Lit(); }, 5000));
    // Caught while dark, the lamp shows the off colour.
    EXPECT_EQ(led->ShownColor(), led->LedOffRealColor());
    led->SetBlinking(false);
    EXPECT_TRUE(led->Lit());
    EXPECT_EQ(led->ShownColor(), led->LedOnRealColor());
}

// Values set from another thread end with the lamp blinking, lit and in the negative colour. The
// check polls because the shown state may only follow later.
TEST_F(RndLedTest, ValueSetByAWorkerIsShownByTheLamp)
{
    auto form = MakeWindow(LampWindow());
    TqRndLed *led = Lamp(*form);
    ASSERT_NE(led, nullptr);
    std::thread worker([led] {
        // 200 values alternating in sign, -1, 2, -3 and so on, before the last one that counts.
        for (int i = 1; i <= 200; ++i)
            led->SetValue(i % 2 ? -i : i);
        led->SetBlinking(true);
        led->SetValue(-7);
    });
    worker.join();
    EXPECT_TRUE(Eventually([&] { return led->LedStatus() == TqRndLed::lsBlink && led->Lit(); }, 5000));
    EXPECT_EQ(led->ShownColor(), led->LedNegRealColor());
}

// With AutoSelectColor on, the named on colour brings its paired off colour. A change made after
// loading writes the whole text, while a layout value or a rate change alone writes nothing.
TEST_F(RndLedTest, NamedPairsSetTheRealColoursAndOnlyAChangeAfterLoadingSaves)
{
    auto form = MakeWindow(LampWindow(QStringLiteral("      LedOnColor = lcBlue\n")));
    TqRndLed *led = Lamp(*form);
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->LedOffColor(), TqRndLed::lcNavy);
    EXPECT_EQ(led->LedOnRealColor(), clBlue);
    EXPECT_EQ(led->LedOffRealColor(), clNavy);
    EXPECT_EQ(Stored(), QStringLiteral("<none>")) << "what the layout sets is no change to keep";

    led->SetLedOffColor(TqRndLed::lcGray);
    EXPECT_EQ(led->LedOnColor(), TqRndLed::lcWhite);
    // Rate -1000 (steady, 1000 ms), on white, off gray, negative yellow; colours are written as
    // $BBGGRR, so $00FFFF is yellow.
    EXPECT_EQ(Stored(), QStringLiteral("-1000,$FFFFFF,$808080,$00FFFF"));

    led->SetAutoSelectColor(false);
    // With AutoSelectColor off, the off colour stays gray when the on colour changes.
    led->SetLedOnColor(TqRndLed::lcLime);
    EXPECT_EQ(led->LedOffColor(), TqRndLed::lcGray);
    EXPECT_EQ(Stored(), QStringLiteral("-1000,$00FF00,$808080,$00FFFF"));

    // Blinking alone is no colour change: nothing is written for it.
    led->SetIntBlinkRate(300);
    EXPECT_EQ(Stored(), QStringLiteral("-1000,$00FF00,$808080,$00FFFF"));
}

// Each colour is stored as six hex digits in blue, green, red order, so 255 becomes $0000FF.
// clBtnFace is stored as the colour it was shown in and comes back as that colour.
TEST_F(RndLedTest, ColoursAreStoredAsTheSixDigitsOfTheColourShown)
{
    auto form = MakeWindow(LampWindow());
    TqRndLed *led = Lamp(*form);
    ASSERT_NE(led, nullptr);
    const QColor face = QApplication::palette().color(QPalette::Button);
    // Built blue first, then green, then red, to match the order the lamp writes.
    const QString faceHex = QStringLiteral("$%1%2%3").arg(face.blue(), 2, 16, QLatin1Char('0'))
                                .arg(face.green(), 2, 16, QLatin1Char('0')).arg(face.red(), 2, 16, QLatin1Char('0')).toUpper();
    struct Case
    {
        int color;
        QString hex;
    };
    for (const Case &c : {Case{255, QStringLiteral("$0000FF")}, Case{clLime, QStringLiteral("$00FF00")},
                          Case{clGreen, QStringLiteral("$008000")}, Case{0x00ABCDEF, QStringLiteral("$ABCDEF")},
                          Case{clBtnFace, faceHex}}) {
        SCOPED_TRACE(c.hex.toStdString());
        led->SetLedNegRealColor(c.color);
        // Field 3, counting from 0, is the negative colour.
        EXPECT_EQ(Stored().section(QLatin1Char(','), 3), c.hex);
    }
    // The button face comes back as the colour it was shown in, not as dark red.
    Restart(form);
    form = MakeWindow(LampWindow());
    led = Lamp(*form);
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(ColorToQColor(led->LedNegRealColor()), face);
}

// Each stored text is read field by field. A field that cannot be read keeps the value the lamp
// had at creation and names itself in one log line, while the readable fields still apply.
TEST_F(RndLedTest, StoredTextSetsRateBlinkingAndColoursFieldByField)
{
    struct Case
    {
        QString stored;
        int rate;
        bool blinking;
        int on, off, neg;
        QString logged; // empty: nothing logged
    };
    // At creation: 1000 ms, steady, red / maroon / yellow.
    const Case cases[] = {
        {QStringLiteral("500,$00FF00,$008000,$0000FF"), 500, true, clLime, clGreen, clRed, {}},
        {QStringLiteral("-500,$00FF00,$008000,$0000FF"), 500, false, clLime, clGreen, clRed, {}},
        {QStringLiteral(" 250 , $FF0000 , $800000 , $00FFFF "), 250, true, clBlue, clNavy, clYellow, {}},
        {QStringLiteral("abc,$00FF00,$zz,$0000FF"), 1000, false, clLime, clMaroon, clRed,
         QStringLiteral("Lamp FormLamps.LedPump: stored \"abc,$00FF00,$zz,$0000FF\" not readable: rate \"abc\", off colour \"$zz\"")},
        {QStringLiteral("-700"), 700, false, clRed, clMaroon, clYellow,
         QStringLiteral("on colour missing, off colour missing, negative colour missing")},
        {QStringLiteral("99999999999,$80000005,,$1000000"), 1000, false, clRed, clMaroon, clYellow,
         QStringLiteral("rate \"99999999999\", on colour \"$80000005\", off colour \"\", negative colour \"$1000000\"")},
        {QStringLiteral("-2147483648,$00FF00,$008000,$0000FF,9"), 1000, false, clLime, clGreen, clRed,
         QStringLiteral("1 fields more than four")},
    };
    // In order, the cases give: a positive rate, so blinking; a negative one, so steady; spaces
    // around every field, which are ignored; a bad rate and a bad off colour, the rest read; a
    // rate with no colours; out-of-range values and an empty field; and -2147483648 with a fifth
    // field, where the rate stays 1000.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        Store(c.stored);
        auto form = MakeWindow(LampWindow());
        TqRndLed *led = Lamp(*form);
        ASSERT_NE(led, nullptr);
        EXPECT_EQ(led->BlinkRate(), c.rate);
        EXPECT_EQ(led->Blinking(), c.blinking);
        EXPECT_EQ(led->LedOnRealColor(), c.on);
        EXPECT_EQ(led->LedOffRealColor(), c.off);
        EXPECT_EQ(led->LedNegRealColor(), c.neg);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(Logged(c.logged));
        }
        // Reading writes nothing back: a damaged text stays for the operator to see.
        Restart(form);
        EXPECT_EQ(Stored(), c.stored.trimmed().isEmpty() ? QStringLiteral("<none>") : c.stored);
    }
    EXPECT_EQ(LampAndButtonLines().size(), 4);
}

// With IniName '-' the stored text is not read, so the on colour stays red. Neither a direct set
// nor applying the lamp's own values writes to the file.
TEST_F(RndLedTest, IniNameDashReadsAndWritesNothing)
{
    Store(QStringLiteral("500,$00FF00,$008000,$0000FF"));
    const QByteArray before = ReadFile(ProgIni());
    auto form = MakeWindow(LampWindow(QStringLiteral("      IniName = '-'\n")));
    TqRndLed *led = Lamp(*form);
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->LedOnRealColor(), clRed);
    led->SetLedOnRealColor(clAqua);
    // Applies the lamp's values back to itself, the path a dialog's result would take.
    led->ApplyColorValues(led->ColorValues());
    Restart(form);
    EXPECT_EQ(ReadFile(ProgIni()), before);
}

// Answers "Led Color" the way the operator does it: in the window, with clicks.
TPromptAnswer OperateLedColor(const TPromptRequest &request, const std::function<void(TFormRndLedColor &)> &operate, int result = mrOk)
{
    // Fills the window from the prompt's values, lets the test click in it, and returns the chosen
    // result with the window's values.
    TFormRndLedColor form;
    form.Fill(request.values);
    operate(form);
    return {result, form.Values()};
}

// A right click on the lamp asks kLedColorPrompt. Colours chosen by selecting a sample and then a
// palette cell, with a 500 ms blinking rate, are stored as one text and used after a restart.
TEST_F(RndLedTest, LedColorChoiceOfBlinkAndColoursIsStoredAndShownAfterARestart)
{
    auto form = MakeWindow(LampWindow());
    TqRndLed *led = Lamp(*form);
    ASSERT_NE(led, nullptr);
    // The function answers the next prompt by working the real window.
    Prompts().AnswerWith([](const TPromptRequest &r) {
        return OperateLedColor(r, [](TFormRndLedColor &w) {
            FieldsSandbox::Click(w.SampleCell(TFormRndLedColor::smOn));
            FieldsSandbox::Click(w.PaletteCell(0, TqRndLed::lcLime));
            FieldsSandbox::Click(w.SampleCell(TFormRndLedColor::smOff));
            FieldsSandbox::Click(w.PaletteCell(1, TqRndLed::lcGreen));
            FieldsSandbox::Click(w.SampleCell(TFormRndLedColor::smNeg));
            FieldsSandbox::Click(w.PaletteCell(0, TqRndLed::lcRed));
            w.RateEdit()->setText(QStringLiteral("500"));
            w.BlinkCheck()->setChecked(true);
        });
    });
    Click(led, Qt::RightButton);
    ASSERT_EQ(Prompts().Asked().size(), 1);
    EXPECT_EQ(Prompts().Asked().first().kind, kLedColorPrompt);
    // Blinking gives the rate its positive sign.
    EXPECT_EQ(Stored(), QStringLiteral("500,$00FF00,$008000,$0000FF"));

    Restart(form);
    form = MakeWindow(LampWindow());
    led = Lamp(*form);
    ASSERT_NE(led, nullptr);
    EXPECT_TRUE(led->Blinking());
    EXPECT_EQ(led->BlinkRate(), 500);
    led->SetValue(1);
    // After the restart the blinking lamp with value 1 shows the chosen on colour, lime.
    EXPECT_EQ(Light(*led), QColor(Qt::green));
    led->SetBlinking(false);
    led->SetValue(-1);
    EXPECT_EQ(Light(*led), QColor(Qt::red));
    led->SetValue(0);
    EXPECT_EQ(Light(*led), QColor(0, 128, 0));
}

// Cancel drops even a changed rate and EditColors returns false. OK with only the rate changed
// returns true and stores it, with the negative sign because the lamp is steady.
TEST_F(RndLedTest, OkKeepsARateChangedAloneAndCancelKeepsNothing)
{
    Store(QStringLiteral("-1000,$0000FF,$000080,$00FFFF"));
    auto form = MakeWindow(LampWindow());
    TqRndLed *led = Lamp(*form);
    ASSERT_NE(led, nullptr);

    Prompts().AnswerWith([](const TPromptRequest &r) {
        return OperateLedColor(r, [](TFormRndLedColor &w) { w.RateEdit()->setText(QStringLiteral("250")); }, mrCancel);
    });
    EXPECT_FALSE(led->EditColors());
    EXPECT_EQ(led->BlinkRate(), 1000);
    EXPECT_EQ(Stored(), QStringLiteral("-1000,$0000FF,$000080,$00FFFF"));

    Prompts().AnswerWith([](const TPromptRequest &r) {
        return OperateLedColor(r, [](TFormRndLedColor &w) { w.RateEdit()->setText(QStringLiteral("250")); });
    });
    EXPECT_TRUE(led->EditColors());
    EXPECT_EQ(led->BlinkRate(), 250);
    EXPECT_EQ(Stored(), QStringLiteral("-250,$0000FF,$000080,$00FFFF"));

    // A lamp that may not be edited asks nothing.
    led->SetAllowEdit(false);
    Click(led, Qt::RightButton);
    // Still two prompts: the right click on a lamp that may not be edited asked nothing.
    EXPECT_EQ(Prompts().Asked().size(), 2);
}

// The window starts with the on sample selected and the blinking sample alternating at the given
// rate. A palette cell colours the selected sample. A double click asks for any colour and selects
// that sample, and a cancelled dialog changes nothing.
TEST_F(RndLedTest, WindowSamplesFollowThePaletteTheColourDialogAndTheRate)
{
    TFormRndLedColor w;
    EXPECT_EQ(w.Caption(), QStringLiteral("Led Color"));
    w.Fill({{kLedRate, 40}, {kLedBlinking, false}, {kLedOn, clYellow}, {kLedOff, clOlive}, {kLedNeg, clBlue}});
    EXPECT_EQ(w.Selected(), TFormRndLedColor::smOn);
    EXPECT_EQ(w.RateEdit()->text(), QStringLiteral("40"));

    // The blinking sample shows on and off in turn, at the edited rate.
    EXPECT_TRUE(Eventually([&] { return w.SampleColor(TFormRndLedColor::smBlink) == clOlive; }, 5000));
    EXPECT_TRUE(Eventually([&] { return w.SampleColor(TFormRndLedColor::smBlink) == clYellow; }, 5000));
    // The palette click changes the selected on sample, and the blinking sample follows it.
    Click(w.PaletteCell(0, TqRndLed::lcAqua));
    EXPECT_EQ(w.SampleColor(TFormRndLedColor::smOn), clAqua);
    EXPECT_TRUE(Eventually([&] { return w.SampleColor(TFormRndLedColor::smBlink) == clAqua; }, 5000));

    // A double click on a sample asks for any colour; a cancelled dialog changes nothing.
    Prompts().Answer(mrOk, 0x00123456);
    Prompts().Answer(mrCancel);
    QWidget *neg = w.SampleCell(TFormRndLedColor::smNeg);
    Mouse(neg, QEvent::MouseButtonDblClick, neg->rect().center(), Qt::LeftButton);
    EXPECT_EQ(w.Selected(), TFormRndLedColor::smNeg);
    EXPECT_EQ(w.SampleColor(TFormRndLedColor::smNeg), 0x00123456);
    QWidget *off = w.SampleCell(TFormRndLedColor::smOff);
    Mouse(off, QEvent::MouseButtonDblClick, off->rect().center(), Qt::LeftButton);
    EXPECT_EQ(w.SampleColor(TFormRndLedColor::smOff), clOlive);
    ASSERT_EQ(Prompts().Asked().size(), 2);
    EXPECT_EQ(Prompts().Asked().first().kind, QStringLiteral("color"));

    // Clicking the blinking sample selects nothing; a rate that is no number keeps the old one.
    Click(w.SampleCell(TFormRndLedColor::smBlink));
    // The off sample stays selected from its double click, because the blinking sample cannot be
    // selected.
    EXPECT_EQ(w.Selected(), TFormRndLedColor::smOff);
    w.RateEdit()->setText(QString());
    // An empty rate text leaves the last good rate, 40, in the values.
    EXPECT_EQ(w.Values().value(kLedRate).toInt(), 40);

    // Touch: every control at least 40 pixels high.
    w.ClientWidget()->adjustSize();
    for (QWidget *c : {static_cast<QWidget *>(w.RateEdit()), static_cast<QWidget *>(w.OkButton()),
                       static_cast<QWidget *>(w.CancelButton()), w.PaletteCell(1, 7), w.SampleCell(TFormRndLedColor::smOn)})
        EXPECT_GE(c->sizeHint().expandedTo(c->minimumSize()).height(), 40) << c->metaObject()->className();
}

// The registry makes each class from its layout name with a null parent, and ClassNameOf gives
// that name back.
TEST(FieldClasses, LayoutTextsMakeThemByName)
{
    for (const char *name : {"TqSpeedButton", "TqRndLed", "TFormRndLedColor"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<QObject> made(TClassRegistry::Instance().Create(QLatin1String(name), nullptr));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(ClassNameOf(made.get()), QLatin1String(name));
    }
}

} // namespace
