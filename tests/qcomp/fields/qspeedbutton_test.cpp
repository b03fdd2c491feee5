/*
 * Checks the picture button TqSpeedButton in windows built from layout text. Each test writes
 * pictures or settings into the FieldsSandbox folders and builds a window with ButtonWindow. It
 * finds the button by name, then compares its name, picture and glyphs with the "Buttons" entry of
 * the program ini. Restart(form) comes before any stored value is compared at the end of a
 * window's life. A recording subclass checks the order of mouse signals, hooks and the down
 * toggle. A last test checks every built-in picture and the lamp's light square.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>

#include "fields/builtinpictures.h"
#include "fields/qspeedbutton.h"
#include "qcomp/fields/fieldsfixture.h"
#include "toolkit/panel.h"

namespace {

// Builds a form with one TqSpeedButton named ButtonJog at 8,8 on a silver panel. buttonProps goes
// inside the button's object block and second goes after it, so a test can add properties or a
// whole second control. Each text must end in a newline to keep the object and end lines apart;
// with both empty the button has only its caption.
QString ButtonWindow(const QString &buttonProps = QString(), const QString &second = QString())
{
    return QStringLiteral("object FormPics: TForm\n"
                          "  Width = 400\n"
                          "  Height = 300\n"
                          "  object Panel1: TPanel\n"
                          "    Align = alClient\n"
                          "    Color = clSilver\n"
                          "    object ButtonJog: TqSpeedButton\n"
                          "      Left = 8\n"
                          "      Top = 8\n"
                          "      Caption = 'Jog'\n"
                          "%1"
                          "    end\n"
                          "%2"
                          "  end\n"
                          "end\n")
        .arg(buttonProps, second);
}

// Adds helpers for the "Buttons" section of the program ini, where the tests expect a button's
// picture name under its object name.
class QSpeedButtonTest : public FieldsSandbox
{
protected:
    QString Stored(const char *key = "ButtonJog") { return IniValue(ProgIni(), QStringLiteral("Buttons"), QLatin1String(key)); }
    void Store(const QString &value, const char *key = "ButtonJog")
    {
        // Writes through IniReadOrder and then resets it; every caller does this before
        // MakeWindow, so the new button reads this value at creation.
        IniReadOrder().WriteString(QString(), QStringLiteral("Buttons"), QLatin1String(key), value);
        ResetIniReadOrder();
    }
};

// The colour of the first pixel of a glyph (the test pictures are solid squares).
QRgb First(const QImage &img) { return img.isNull() ? 0 : img.pixel(0, 0); }

// Each case stores a name and builds a fresh window. A name without a dot is looked up as a
// built-in picture in upper case, so "play" shows PLAY. A path is loaded from the file. Anything
// that cannot be shown falls back to the standard picture and logs a line.
TEST_F(QSpeedButtonTest, StoredNameIsABuiltinPictureUnlessItHoldsADot)
{
    // Four solid colours side by side, the same four-glyph layout the built-in pictures have; the
    // returned path is what gets stored.
    const QString red = WritePicture(QStringLiteral("red.bmp"), {Qt::red, Qt::gray, Qt::blue, Qt::green});
    // A file with a picture's extension but no picture in it, for the "cannot be read" cases.
    WriteFile(Path(QStringLiteral("junk.bmp")), "not a picture at all");
    struct Case
    {
        QString stored;
        QImage shown;
        QString logged; // empty: nothing logged
    };
    // The fallback picture for every case that shows nothing of its own.
    const QImage standard = BuiltinPicture(kPictureStandard);
    const Case cases[] = {
        {QStringLiteral("play"), BuiltinPicture(QStringLiteral("PLAY")), {}},
        {QStringLiteral("Stop"), BuiltinPicture(QStringLiteral("STOP")), {}},
        {red, QImage(red), {}},
        // The file is found whatever the letter case the settings give it.
        {Path(QStringLiteral("RED.BMP")), QImage(red), {}},
        {QStringLiteral("NoSuchThing"), standard, QStringLiteral("Button FormPics.ButtonJog: no built-in picture \"NOSUCHTHING\"")},
        {Path(QStringLiteral("gone.bmp")), standard, QStringLiteral("gone.bmp\" cannot be read")},
        {Path(QStringLiteral("junk.bmp")), standard, QStringLiteral("junk.bmp\" cannot be read")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        Store(c.stored);
        // A new window per case, so each button reads the value just stored.
        auto form = MakeWindow(ButtonWindow());
        auto *button = Find<TqSpeedButton>(*form, "ButtonJog");
        ASSERT_NE(button, nullptr);
        // BitFileName keeps the stored text exactly as written, even when it names nothing that
        // can be shown.
        EXPECT_EQ(button->BitFileName(), c.stored);
        // Both sides are converted to ARGB32 so that only the pixels count, not the format a file
        // was loaded in.
        EXPECT_EQ(button->Picture().convertToFormat(QImage::Format_ARGB32), c.shown.convertToFormat(QImage::Format_ARGB32));
        // Logged is given only the end of a message for the file cases, so it matches part of a
        // log line.
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(Logged(c.logged));
        }
        // Reading the name never writes it back, and a name that shows nothing stays stored.
        Restart(form);
        EXPECT_EQ(Stored(), c.stored);
    }
}

// With IniName or IniSection set to '-', the stored PLAY is not read at creation. A later
// SetBitFileName still shows its picture. The ini file stays byte for byte the same through the
// restart.
TEST_F(QSpeedButtonTest, IniNameOrSectionDashReadsAndWritesNothing)
{
    const QString blue = WritePicture(QStringLiteral("blue.bmp"), {Qt::blue});
    for (const QString &props : {QStringLiteral("      IniName = '-'\n"), QStringLiteral("      IniSection = '-'\n")}) {
        SCOPED_TRACE(props.toStdString());
        Store(QStringLiteral("PLAY"));
        // A snapshot of the whole file, compared after Restart to prove nothing at all was
        // written.
        const QByteArray before = ReadFile(ProgIni());
        auto form = MakeWindow(ButtonWindow(props));
        auto *button = Find<TqSpeedButton>(*form, "ButtonJog");
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->BitFileName().isEmpty());
        // Set from code: the blue picture shows even though nothing is kept.
        button->SetBitFileName(blue);
        EXPECT_EQ(First(button->Picture()), QColor(Qt::blue).rgb());
        Restart(form);
        EXPECT_EQ(ReadFile(ProgIni()), before);
    }
}

// A name given in the layout shows its picture but is never stored. A name set from code is stored
// at once, and a picture loaded with LoadPictureFile changes neither.
TEST_F(QSpeedButtonTest, NameFromTheLayoutIsNotSavedButALaterChangeIs)
{
    auto form = MakeWindow(ButtonWindow(QStringLiteral("      BitFileName = 'RIGHT'\n")));
    auto *button = Find<TqSpeedButton>(*form, "ButtonJog");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Picture(), BuiltinPicture(QStringLiteral("RIGHT")));
    // The layout's RIGHT is no change to keep, so the key stays absent.
    EXPECT_EQ(Stored(), QStringLiteral("<none>"));

    button->SetBitFileName(QStringLiteral("left"));
    // Stored immediately, before any restart.
    EXPECT_EQ(Stored(), QStringLiteral("left"));

    // A picture shown for a moment (the main window's "Button" item) is not the button's name.
    const QString green = WritePicture(QStringLiteral("green.png"), {Qt::green}, 8, "PNG");
    // LoadPictureFile returns true and shows the file. A missing file returns false and leaves the
    // last picture shown; neither call touches BitFileName.
    EXPECT_TRUE(button->LoadPictureFile(green));
    EXPECT_EQ(First(button->Picture()), QColor(Qt::green).rgb());
    EXPECT_FALSE(button->LoadPictureFile(Path(QStringLiteral("none.png"))));
    EXPECT_EQ(First(button->Picture()), QColor(Qt::green).rgb());
    EXPECT_EQ(button->BitFileName(), QStringLiteral("left"));
    Restart(form);
    EXPECT_EQ(Stored(), QStringLiteral("left"));
}

// A button with no stored and no layout name shows the standard picture, but that name never
// reaches the ini.
TEST_F(QSpeedButtonTest, EmptyNameShowsTheStandardPictureWithoutStoringIt)
{
    auto form = MakeWindow(ButtonWindow());
    auto *button = Find<TqSpeedButton>(*form, "ButtonJog");
    ASSERT_NE(button, nullptr);
    // The layout gives no size, so this is the button's own default of 80 by 80.
    EXPECT_EQ(button->size(), QSize(80, 80));
    EXPECT_TRUE(button->BitFileName().isEmpty());
    (void)button->grab();
    // Painting, done by the grab above, is what fills in the standard name: before it BitFileName
    // is empty, after it it reads kPictureStandard.
    EXPECT_EQ(button->BitFileName(), kPictureStandard);
    EXPECT_EQ(button->Picture(), BuiltinPicture(kPictureStandard));
    Restart(form);
    EXPECT_EQ(Stored(), QStringLiteral("<none>"));
}

// Ctrl with the right button opens a picture-file prompt. The chosen file becomes the button's
// name and is stored at once. Both buttons use the folder of the last choice as their next
// starting folder, and the choice is read back after a restart.
TEST_F(QSpeedButtonTest, CtrlRightClickChoiceReturnsAfterARestart)
{
    // The picture sits in a subfolder, so the folder given to the next dialog can be told apart
    // from the sandbox root.
    const QString chosen = WritePicture(QStringLiteral("pics/cut.bmp"), {Qt::red, Qt::gray, Qt::blue, Qt::green});
    // A second editable button, to show that the remembered folder is shared between buttons.
    const QString second = QStringLiteral("    object ButtonCut: TqSpeedButton\n"
                                          "      Left = 100\n"
                                          "      AllowEdit = True\n"
                                          "    end\n");
    auto form = MakeWindow(ButtonWindow(QStringLiteral("      AllowEdit = True\n"), second));
    auto *button = Find<TqSpeedButton>(*form, "ButtonJog");
    ASSERT_NE(button, nullptr);
    int clicks = 0;
    QObject::connect(button, &TControl::OnClick, button, [&] { ++clicks; });

    // Neither a plain right click nor Ctrl with the left button asks for a picture.
    Click(button, Qt::RightButton);
    // A plain right click is no click and asks nothing; Ctrl with the left button counts as a
    // plain click, so clicks reaches 1.
    Click(button, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(Prompts().Asked().isEmpty());
    EXPECT_EQ(clicks, 1);

    // Queues the answer the next prompt gets: OK with the chosen path.
    Prompts().Answer(mrOk, chosen);
    Click(button, Qt::RightButton, Qt::ControlModifier);
    ASSERT_EQ(Prompts().Asked().size(), 1);
    const TPromptRequest asked = Prompts().Asked().first();
    EXPECT_EQ(asked.kind, kPictureFilePrompt);
    // The picture dialog is asked with bmp as its default extension.
    EXPECT_EQ(asked.values.value(QStringLiteral("defaultExt")).toString(), QStringLiteral("bmp"));
    EXPECT_EQ(clicks, 1) << "the choice is no click";
    EXPECT_EQ(button->BitFileName(), chosen);
    // The up glyph is the first quarter of the picture, so it is red.
    EXPECT_EQ(First(button->Glyph(TqSpeedButton::dsUp)), QColor(Qt::red).rgb());
    EXPECT_EQ(Stored(), chosen);

    // The next dialog, of any button, starts in the folder of that choice.
    auto *other = Find<TqSpeedButton>(*form, "ButtonCut");
    ASSERT_NE(other, nullptr);
    // Cancel for the second button's dialog: it only shows the folder and stores nothing.
    Prompts().Answer(mrCancel);
    Click(other, Qt::RightButton, Qt::ControlModifier);
    ASSERT_EQ(Prompts().Asked().size(), 2);
    EXPECT_EQ(Prompts().Asked().last().values.value(QStringLiteral("folder")).toString(), Path(QStringLiteral("pics")));
    EXPECT_EQ(Stored("ButtonCut"), QStringLiteral("<none>"));

    Restart(form);
    // The same layout rebuilt, so the picture now comes only from the ini.
    form = MakeWindow(ButtonWindow(QStringLiteral("      AllowEdit = True\n"), second));
    button = Find<TqSpeedButton>(*form, "ButtonJog");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->BitFileName(), chosen);
    EXPECT_EQ(button->Picture(), QImage(chosen));
}

// A file the dialog returns that cannot be read shows a message prompt and logs a line. The
// button's name, picture and stored value all stay UP.
TEST_F(QSpeedButtonTest, UnreadableChoiceIsToldAndChangesNothing)
{
    // Text that begins like a bitmap but holds no picture.
    WriteFile(Path(QStringLiteral("broken.bmp")), "BM broken");
    Store(QStringLiteral("UP"));
    auto form = MakeWindow(ButtonWindow(QStringLiteral("      AllowEdit = True\n")));
    auto *button = Find<TqSpeedButton>(*form, "ButtonJog");
    ASSERT_NE(button, nullptr);
    Prompts().Answer(mrOk, Path(QStringLiteral("broken.bmp")));
    Prompts().Answer(mrOk); // the message
    // Two prompts are used in turn: the file dialog, then the message.
    Click(button, Qt::RightButton, Qt::ControlModifier);
    ASSERT_EQ(Prompts().Asked().size(), 2);
    EXPECT_EQ(Prompts().Asked().last().kind, QStringLiteral("message"));
    EXPECT_EQ(button->BitFileName(), QStringLiteral("UP"));
    EXPECT_EQ(button->Picture(), BuiltinPicture(QStringLiteral("UP")));
    EXPECT_EQ(Stored(), QStringLiteral("UP"));
    EXPECT_TRUE(Logged(QStringLiteral("broken.bmp\" cannot be read, the picture stays")));
}

// A four-glyph picture is read left to right as up, disabled, pressed and held down. Which glyph
// shows follows the mouse, the down state and Enabled.
TEST_F(QSpeedButtonTest, GlyphOfEachStateComesFromItsPlaceInThePicture)
{
    const QString four = WritePicture(QStringLiteral("four.bmp"), {Qt::red, Qt::gray, Qt::blue, Qt::green});
    // GroupIndex with AllowAllUp lets one click leave the button down and the next let it up.
    auto form = MakeWindow(ButtonWindow(QStringLiteral("      GroupIndex = 1\n      AllowAllUp = True\n")));
    auto *button = Find<TqSpeedButton>(*form, "ButtonJog");
    ASSERT_NE(button, nullptr);
    button->SetBitFileName(four);
    // The 32 pixel wide picture splits into four 8 by 8 glyphs.
    ASSERT_EQ(button->Glyph(TqSpeedButton::dsUp).size(), QSize(8, 8));

    EXPECT_EQ(button->DrawState(), TqSpeedButton::dsUp);
    EXPECT_EQ(First(button->Glyph(button->DrawState())), QColor(Qt::red).rgb());
    // The press is at 40,40, inside the 80 by 80 button, and it shows the third glyph, blue.
    Mouse(button, QEvent::MouseButtonPress, QPoint(40, 40), Qt::LeftButton);
    EXPECT_EQ(button->DrawState(), TqSpeedButton::dsPressed);
    EXPECT_EQ(First(button->Glyph(button->DrawState())), QColor(Qt::blue).rgb());
    // Off the button while held: the up picture; a release there is no click.
    Mouse(button, QEvent::MouseMove, QPoint(200, 40), Qt::LeftButton);
    EXPECT_EQ(button->DrawState(), TqSpeedButton::dsUp);
    Mouse(button, QEvent::MouseButtonRelease, QPoint(200, 40), Qt::LeftButton);
    // The release off the button left it up, since no click happened.
    EXPECT_FALSE(button->Down());

    Click(button);
    EXPECT_TRUE(button->Down());
    // Down shows the fourth glyph, green.
    EXPECT_EQ(First(button->Glyph(button->DrawState())), QColor(Qt::green).rgb());
    button->SetEnabled(false);
    // Disabled shows the second glyph, grey, even while down.
    EXPECT_EQ(First(button->Glyph(button->DrawState())), QColor(Qt::gray).rgb());

    // One glyph: a grey copy when disabled, the same glyph pressed and held down.
    button->SetNumGlyphs(1);
    // With NumGlyphs 1 the whole 32 pixel picture is the single glyph.
    EXPECT_EQ(button->Glyph(TqSpeedButton::dsUp).width(), 32);
    EXPECT_EQ(button->Glyph(TqSpeedButton::dsHeldDown), button->Glyph(TqSpeedButton::dsUp));
    const QRgb grey = First(button->Glyph(TqSpeedButton::dsDisabled));
    // Equal red, green and blue show that the disabled copy is grey.
    EXPECT_EQ(qRed(grey), qGreen(grey));
    EXPECT_EQ(qGreen(grey), qBlue(grey));
}

// A picture with no alpha channel has its bottom-left colour made fully transparent. Here the
// whole fill is magenta, so the corner checked at 0,0 loses it too, while the green dot keeps its
// colour.
TEST_F(QSpeedButtonTest, BottomLeftColourOfAPictureWithoutTransparencyIsLeftOut)
{
    // RGB32 carries no alpha, so the button must pick the colour to leave out itself.
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(QColor(Qt::magenta));
    img.setPixel(3, 3, QColor(0, 200, 0).rgb());
    const QString path = Path(QStringLiteral("glyph.bmp"));
    ASSERT_TRUE(img.save(path, "BMP"));
    auto form = MakeWindow(ButtonWindow(QStringLiteral("      NumGlyphs = 1\n")));
    auto *button = Find<TqSpeedButton>(*form, "ButtonJog");
    ASSERT_NE(button, nullptr);
    button->SetBitFileName(path);
    const QImage glyph = button->Glyph(TqSpeedButton::dsUp);
    EXPECT_EQ(qAlpha(glyph.pixel(0, 0)), 0);
    EXPECT_EQ(glyph.pixel(3, 3), QColor(0, 200, 0).rgb());
    // Shown, the left-out colour is nowhere; the rest of the glyph is.
    const QImage shown = button->grab().toImage();
    // Scans the painted button for any pixel of either colour.
    bool magenta = false, green = false;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            magenta = magenta || shown.pixelColor(x, y) == QColor(Qt::magenta);
            green = green || shown.pixelColor(x, y) == QColor(0, 200, 0);
        }
    EXPECT_FALSE(magenta);
    EXPECT_TRUE(green);
}

// A button as a program-bound button derives it: what it hears, in order.
class TRecordingButton : public TqSpeedButton
{
public:
    // Each hook and connected signal appends one line here, so the whole list shows the order of
    // calls.
    QStringList heard;

protected:
    // Each hook records Down() as it is at the moment of the call, which shows whether the toggle
    // came before or after it.
    void MousePressed() override { heard << QStringLiteral("press hook, down %1").arg(Down()); }
    void MouseReleased() override { heard << QStringLiteral("release hook, down %1").arg(Down()); }
    void DownChanged() override { heard << QStringLiteral("down changed to %1").arg(Down()); }
};

// A button made in code joins group 3 with AllowAllUp beside a sibling in the same group. The test
// records each mouse signal, hook, down change and click in order, for a click, a click on the
// inner push button, a release by the group, SetDown and a press moved off.
TEST_F(QSpeedButtonTest, DerivedButtonHearsPressBeforeReleaseAndReleaseAfterTheToggle)
{
    auto form = MakeWindow(ButtonWindow());
    auto *panel = Find<TPanel>(*form, "Panel1");
    auto *button = new TRecordingButton;
    // Owner and parent are set by hand, as a layout would do for a button it creates.
    button->SetOwner(form.get());
    button->SetParentControl(panel);
    button->SetGroupIndex(3);
    button->SetAllowAllUp(true);
    auto *sibling = new TqSpeedButton;
    sibling->SetOwner(form.get());
    sibling->SetParentControl(panel);
    sibling->SetGroupIndex(3);
    QObject::connect(button, &TSpeedButton::OnMouseDown, button, [&] { button->heard << QStringLiteral("OnMouseDown"); });
    QObject::connect(button, &TSpeedButton::OnMouseUp, button, [&] { button->heard << QStringLiteral("OnMouseUp"); });
    QObject::connect(button, &TControl::OnClick, button, [&] { button->heard << QStringLiteral("OnClick, down %1").arg(button->Down()); });

    // Expected order: OnMouseDown, then the press hook while still up. Then come OnMouseUp and the
    // toggle to down, then OnClick seeing the new state, and last the release hook.
    const QStringList downCycle{QStringLiteral("OnMouseDown"), QStringLiteral("press hook, down 0"),
                                QStringLiteral("OnMouseUp"), QStringLiteral("down changed to 1"),
                                QStringLiteral("OnClick, down 1"), QStringLiteral("release hook, down 1")};
    Click(button);
    EXPECT_EQ(button->heard, downCycle);

    // A click the test channel makes on the inner push button: the same, in the same order.
    button->heard.clear();
    // A click on the inner QPushButton runs the same sequence, this time letting the button up.
    button->Button()->click();
    EXPECT_EQ(button->heard, (QStringList{QStringLiteral("OnMouseDown"), QStringLiteral("press hook, down 1"),
                                          QStringLiteral("OnMouseUp"), QStringLiteral("down changed to 0"),
                                          QStringLiteral("OnClick, down 0"), QStringLiteral("release hook, down 0")}));
    // The inner push button's checked state follows Down.
    EXPECT_FALSE(button->Button()->isChecked());

    // Released by its group, by a program, or pressed and let go off the button.
    Click(button);
    button->heard.clear();
    Click(sibling);
    EXPECT_TRUE(sibling->Down());
    // Released by the group, the button hears only the down change, with no mouse signals or
    // hooks.
    EXPECT_EQ(button->heard, QStringList{QStringLiteral("down changed to 0")});
    button->heard.clear();
    // SetDown from code also gives only the down change.
    button->SetDown(true);
    EXPECT_EQ(button->heard, QStringList{QStringLiteral("down changed to 1")});
    button->heard.clear();
    Mouse(button, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    Mouse(button, QEvent::MouseMove, QPoint(300, 10), Qt::LeftButton);
    // Pressed and let go off the button: both mouse signals and both hooks, but no toggle and no
    // OnClick.
    Mouse(button, QEvent::MouseButtonRelease, QPoint(300, 10), Qt::LeftButton);
    EXPECT_EQ(button->heard, (QStringList{QStringLiteral("OnMouseDown"), QStringLiteral("press hook, down 1"),
                                          QStringLiteral("OnMouseUp"), QStringLiteral("release hook, down 1")}));
}

// A disabled button gives neither OnClick nor OnMouseDown, and Ctrl with the right button asks for
// no picture.
TEST_F(QSpeedButtonTest, DisabledButtonIgnoresPressAndChoice)
{
    auto form = MakeWindow(ButtonWindow(QStringLiteral("      AllowEdit = True\n      Enabled = False\n")));
    auto *button = Find<TqSpeedButton>(*form, "ButtonJog");
    ASSERT_NE(button, nullptr);
    int events = 0;
    QObject::connect(button, &TControl::OnClick, button, [&] { ++events; });
    QObject::connect(button, &TSpeedButton::OnMouseDown, button, [&] { ++events; });
    Click(button);
    Click(button, Qt::RightButton, Qt::ControlModifier);
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(Prompts().Asked().isEmpty());
}

// Every built-in name gives a picture even when asked in lower case, and every one but the lamp is
// four glyphs wide. PaintLed fills only kLedLightSquare with the light colour.
TEST(BuiltinPictures, EveryNameDrawsAndTheLampHasItsLightSquare)
{
    for (const QString &name : BuiltinPictureNames()) {
        SCOPED_TRACE(name.toStdString());
        const QImage img = BuiltinPicture(name.toLower());
        ASSERT_FALSE(img.isNull());
        if (name != kPictureLed) {
            EXPECT_EQ(img.width(), 4 * img.height()) << "four glyphs side by side";
        }
    }
    // An unknown name gives a null image, which the button treats as nothing to show.
    EXPECT_TRUE(BuiltinPicture(QStringLiteral("NOTONE")).isNull());
    const QImage led = BuiltinPicture(kPictureLed);
    // Cyan as the background and green as the light: green may appear only inside the square, and
    // the corner stays cyan.
    const QImage shown = PaintLed(led, QColor(Qt::cyan), QColor(Qt::green));
    int lampPixels = 0;
    for (int y = 0; y < led.height(); ++y)
        for (int x = 0; x < led.width(); ++x) {
            const bool inSquare = kLedLightSquare.contains(x, y);
            if (shown.pixelColor(x, y) == QColor(Qt::green)) {
                EXPECT_TRUE(inSquare) << x << "," << y;
                ++lampPixels;
            }
        }
    // More than 20 green pixels, so the light is really drawn and not just one stray pixel.
    EXPECT_GT(lampPixels, 20);
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::cyan));
}

} // namespace
