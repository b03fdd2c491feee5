// I/O bits: the names file read and written back on real files, look-ups by name and number,
// the readiness check, and the I/O window saving a changed definition.
#include <gtest/gtest.h>

#include <QDir>
#include <QCheckBox>
#include <QMouseEvent>
#include <QWidget>

#include "fakeiodriver.h"
#include "io/formaskbit.h"
#include "io/formio.h"
#include "io/iobits.h"
#include "io/qiobit.h"
#include "logic/iobitnames.h"
#include "qcomp/errors/errorfixture.h"
#include "toolkit/button.h"
#include "toolkit/component.h"

namespace {

// Each test gets a fresh error log and, once Driver is called, a fake I/O table; ionames.txt and
// posnames.txt are written to Cwd() and read from there.
class IoBitsTest : public ErrorSandbox
{
protected:
    void SetUp() override
    {
        ErrorSandbox::SetUp();
        log_ = std::make_unique<TErrorLog>();
    }
    // The driver goes first, putting back the table it replaced, then the log, then the sandbox.
    void TearDown() override
    {
        driver_.reset();
        log_.reset();
        ErrorSandbox::TearDown();
    }
    void Driver(std::vector<int> cards) { driver_ = std::make_unique<FakeIoDriver>(std::move(cards)); }
    // The default position names give "Cutter up" index 0 and "Cutter down" index 1, which the
    // tests below match bit names against.
    void Names(const QByteArray &names, const QByteArray &pos = "Cutter up\nCutter down\n")
    {
        WriteFile(Cwd() + QStringLiteral("/ionames.txt"), names);
        WriteFile(Cwd() + QStringLiteral("/posnames.txt"), pos);
    }
    // Raw bytes, so line endings are compared exactly.
    QByteArray NamesFile() const { return ReadFile(Cwd() + QStringLiteral("/ionames.txt")); }
    // True once a line of the log file holds `part` (the log is written on the GUI thread).
    bool Logged(const QString &part)
    {
        // Each try calls Drain on the log instance if there is one, then searches all log file
        // lines joined together; the limit passed to PumpUntil is 5000.
        return PumpUntil(
            [&] {
                if (TErrorLog *log = TErrorLog::Instance())
                    log->Drain();
                return FileLines().join(QLatin1Char('\n')).contains(part);
            },
            5000);
    }

    std::unique_ptr<TErrorLog> log_;
    std::unique_ptr<FakeIoDriver> driver_;
    // Parent widget for each TqIoBits set built in a test.
    QWidget box_;
};

TEST(IoBitDefinition, ReadFormsAndWrittenForm)
{
    // There is one position name only, so "Cutter up" is the one name with posIndex 0 and every
    // other case stays -1.
    const QStringList pos{QStringLiteral("Cutter up")};
    struct Case
    {
        const char *line;
        const char *name;
        bool inverted;
        TeMust must;
        int filter;
        bool irq;
        int posIndex;
        const char *written; // as bit 12
    } cases[] = {
        {"12 Start=hO7i", "Start", true, mustOn, 7, true, -1, "12 Start=iO7h"},
        {"12 Start=", "Start", false, mustDoC, 3, false, -1, "12 Start"},
        {"12 Start", "Start", false, mustDoC, 3, false, -1, "12 Start"},
        {"12 Pump;x;W;2;", "Pump", true, mustWaitOn, 2, false, -1, "12 Pump=iW2"},
        {"12 Valve;;1;abc;y", "Valve", false, mustOn, 3, true, -1, "12 Valve=Oh"},
        {"12 Horn;;Q;;", "Horn", false, mustDoC, 3, false, -1, "12 Horn"},
        {"12 Cutter up=wR", "Cutter up", false, mustWaitOff, 3, false, 0, "12 Cutter up=w"},
        {"Lamp=R0", "Lamp", false, mustWarnOn, 0, false, -1, "12 Lamp=R0"},
        {"12", "", false, mustDoC, 3, false, -1, "12 "},
    };
    // Both line forms are read: "name=flags" and "name;x;must;filter;irq". In the first case h
    // sets the interrupt, O must on, 7 the filter and i inverted, and they are written back in the
    // order i, must, filter, h. Without a flag the filter is 3 and must is mustDoC. A line with no
    // number still comes back as bit 12, because the number is FormatBitDefinition's first
    // argument.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const TIoBitDef d = ParseBitDefinition(QString::fromLatin1(c.line), pos);
        EXPECT_EQ(d.name, QString::fromLatin1(c.name));
        EXPECT_EQ(d.inverted, c.inverted);
        EXPECT_EQ(d.must, c.must);
        EXPECT_EQ(d.filter, c.filter);
        EXPECT_EQ(d.hwIrq, c.irq);
        EXPECT_EQ(d.posIndex, c.posIndex);
        EXPECT_EQ(FormatBitDefinition(12, d.name, d.inverted, d.must, d.filter, d.hwIrq), QString::fromLatin1(c.written));
    }
    // Each bad line adds one problem that quotes the offending text: the unknown flags "xz", then
    // a filter of 42.
    QStringList problems;
    ParseBitDefinition(QStringLiteral("3 Lamp=Oxz"), pos, &problems);
    ParseBitDefinition(QStringLiteral("3 Lamp;;O;42;"), pos, &problems);
    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("xz")));
    EXPECT_TRUE(problems[1].contains(QStringLiteral("42")));
}

TEST_F(IoBitsTest, NamesFileRoundTripKeepsFlagsTheBackEndDoesNotReport)
{
    // Cards of 16 and 8 give 24 bits, three gates of eight.
    Driver({16, 8});
    // CRLF lines, one in each form, with only bits 0 to 4 named; the bits after that get "?" as
    // their original name.
    Names("0 Cutter up=W\r\n1 Start=hO7i\r\n2 Pump;x;W;2;\r\n3 Lamp=\r\n4 Stop=f5\r\n");
    {
        TqIoBits bits(nullptr, &box_);
        EXPECT_EQ(bits.nBits(), 24);
        EXPECT_EQ(bits.nGates(), 3);
        ASSERT_EQ(bits.OrigNames().size(), 24);
        EXPECT_EQ(bits.OrigNames().at(23), QStringLiteral("?"));
        // "Cutter up" matches the first position name, so the bit takes posIndex 0.
        EXPECT_EQ(bits.Bit(0)->PosIndex(), 0);
        EXPECT_EQ(bits.Bit(0)->Caption(), QStringLiteral("0 Cutter up"));
        EXPECT_EQ(bits.Bit(1)->Filter(), 7);
        EXPECT_TRUE(bits.Bit(1)->HWInterrupt());
        // Outputs follow the normal state when a line is read: on for on and wait on.
        EXPECT_TRUE(bits.Bit(0)->Value());
        EXPECT_TRUE(bits.Bit(1)->Value());
        EXPECT_FALSE(bits.Bit(4)->Value());
        // Cards lie one below the other, columns of eight.
        EXPECT_EQ(bits.Bit(8)->Top(), bits.Bit(0)->Top());
        EXPECT_GT(bits.Bit(8)->Left(), bits.Bit(0)->Left());
        // Bit 16 is the first of the second card, so it starts the column again below the first
        // card.
        EXPECT_GT(bits.Bit(16)->Top(), bits.Bit(7)->Top());
        EXPECT_EQ(bits.Bit(16)->Left(), bits.Bit(0)->Left());
        // Nothing changed after reading, yet Save still writes every bit in its written form.
        EXPECT_TRUE(bits.Saved());
        ASSERT_TRUE(bits.Save());
    }
    // Filter 7 and the interrupt on bit 1 are written back even though the fake driver reports
    // filter 1 and no interrupt; "Lamp=" loses its empty flags.
    QStringList expected{QStringLiteral("0 Cutter up=W"), QStringLiteral("1 Start=iO7h"), QStringLiteral("2 Pump=iW2"),
                         QStringLiteral("3 Lamp"), QStringLiteral("4 Stop=f5")};
    for (int i = 5; i < 24; ++i)
        expected << QStringLiteral("%1 ?").arg(i);
    // CRLF goes between lines and after the last, as in the file read.
    EXPECT_EQ(NamesFile(), (expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());

    // Read again: the same bits, nothing to write.
    TqIoBits again(nullptr, &box_);
    // The written file reads back to the same lines, and a second Save leaves its bytes unchanged.
    EXPECT_EQ(again.OrigNames(), expected);
    EXPECT_TRUE(again.Bit(1)->Inverted());
    EXPECT_EQ(again.Bit(2)->MustBeOn(), mustWaitOn);
    const QByteArray before = NamesFile();
    EXPECT_TRUE(again.Save());
    EXPECT_EQ(NamesFile(), before);
}

TEST_F(IoBitsTest, BadLinesAreLoggedAndStayOnTheirBit)
{
    Driver({8});
    Names("0 Pump=Oxq\n5 Horn\n2 Valve;;O;42;\n");
    TqIoBits bits(nullptr, &box_);
    // The known flag O still applies on the line that has unknown ones.
    EXPECT_EQ(bits.Bit(0)->MustBeOn(), mustOn);
    EXPECT_EQ(bits.Bit(1)->GetCaption(), QStringLiteral("Horn")); // line 2 is bit 1 whatever it says
    // The rejected filter leaves the default of 3.
    EXPECT_EQ(bits.Bit(2)->Filter(), 3);
    EXPECT_TRUE(Logged(QStringLiteral("ionames.txt line 1 \"0 Pump=Oxq\": flags \"xq\" not known")));
    EXPECT_TRUE(Logged(QStringLiteral("line 2 \"5 Horn\": numbered 5, kept as bit 1")));
    EXPECT_TRUE(Logged(QStringLiteral("filter 42 out of 0..9")));
    // None of these problems raises a prompt.
    EXPECT_EQ(Prompts().Asked().size(), 0);
}

TEST_F(IoBitsTest, MissingFilesAreLoggedWithoutAQuestionAndBitsKeepTheirNumbers)
{
    // There is no Names call, so neither file exists in Cwd().
    Driver({8});
    TqIoBits bits(nullptr, &box_);
    // Reported in the log, never in a box that would hold the start of the program.
    EXPECT_EQ(Prompts().Asked().size(), 0);
    EXPECT_TRUE(Logged(QStringLiteral("File \"posnames.txt\" not found!")));
    EXPECT_TRUE(Logged(QStringLiteral("File \"ionames.txt\" not found!")));
    // With no names file each bit's caption is its number and an empty name, and a bare number
    // still finds the bit.
    EXPECT_EQ(bits.Bit(3)->Caption(), QStringLiteral("3 "));
    EXPECT_EQ(bits.IndexOfBit(QStringLiteral("3"), true), 3);
}

TEST_F(IoBitsTest, UnwritableNamesFileIsReportedAndTheChangeKept)
{
    Driver({8});
    QDir(Cwd()).mkpath(QStringLiteral("ionames.txt")); // a folder where the file should be
    TqIoBits bits(nullptr, &box_);
    bits.Bit(2)->SetCaption(QStringLiteral("Pump"));
    // Save fails and Saved stays false, so the renamed bit is still pending.
    EXPECT_FALSE(bits.Save());
    EXPECT_FALSE(bits.Saved());
    EXPECT_TRUE(Logged(QStringLiteral("Can't write")));
}

TEST_F(IoBitsTest, LookUpsByNameAndNumberBeyondTheOldFixedArray)
{
    // Two cards give 240 bits: bit 230 is "Far sensor", bit 7 has no name, bit 3 becomes "Cutter
    // down=O", and every other bit i is "B" followed by i.
    Driver({200, 40});
    QByteArray names;
    for (int i = 0; i < 240; ++i)
        names += QByteArray::number(i) + (i == 230 ? " Far sensor" : i == 7 ? "" : " B" + QByteArray::number(i)) + "\n";
    // Only bit 3's line holds "3 B3" followed by a newline; the "=O" makes it an output that is
    // switched on when read.
    names.replace("3 B3\n", "3 Cutter down=O\n");
    Names(names);
    TqIoBits bits(nullptr, &box_);
    struct Case
    {
        const char *text;
        int found; // -1 none
    } cases[] = {
        {"Far sensor", 230},       {"230", 230},           {"12 Far sensor=Oh", 230},
        {"Cutter down", 3},        {"B17", 17},            {"7", 7},
        {"Nothing such", -1},      {"240", -1},            {"500 x", -1},
        {"-3", -1},
    };
    // A name, a number or a whole definition line is looked up; "12 Far sensor=Oh" finds 230 by
    // its name part, not bit 12. With true a miss gives -1, and with false it gives 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bits.IndexOfBit(QString::fromLatin1(c.text), true), c.found);
        EXPECT_EQ(bits.IndexOfBit(QString::fromLatin1(c.text), false), c.found < 0 ? 0 : c.found);
    }
    // The unnamed bit 7 is not found by an empty name part.
    EXPECT_EQ(bits.IndexOfBit(QStringLiteral("12"), true), 12);

    EXPECT_TRUE(bits.GetBitByName(QStringLiteral("Cutter down"))); // switched on by its line
    // SetBitByName returns the value the bit had before: off before the first call, on before the
    // second.
    EXPECT_FALSE(bits.SetBitByName(QStringLiteral("Far sensor"), true));
    EXPECT_TRUE(bits.SetBitByName(QStringLiteral("Far sensor"), false));
    EXPECT_FALSE(bits.Bit(230)->Value());
    const bool bit0 = bits.Bit(0) && bits.Bit(0)->Value();
    EXPECT_FALSE(bits.SetBitByName(QStringLiteral("Ghost"), true));
    EXPECT_EQ(bits.Bit(0) && bits.Bit(0)->Value(), bit0); // an unknown name never switches bit 0
    EXPECT_FALSE(bits.GetBitByName(QStringLiteral("Ghost")));
    EXPECT_TRUE(Logged(QStringLiteral("Unknown I/O bit \"Ghost\"")));

    // Only numbers of existing bits are listed, each as number and name, joined by the separator;
    // "x", 999, -1 and the empty part between two spaces are dropped.
    EXPECT_EQ(bits.DisplayNames(QStringLiteral("3 x 999 -1  230"), QStringLiteral("|")),
              QStringLiteral("3 Cutter down|230 Far sensor"));
}

TEST_F(IoBitsTest, CheckStatesCodesColoursAndReport)
{
    Driver({8});
    // Bit 0 waits for off, bit 1 must be on, bit 3 waits for on, bit 4 is marked R, bit 2 f, and
    // bit 5 has no flags.
    Names("0 A=w\n1 B=O\n2 C=f\n3 D=W\n4 E=R\n5 F\n");
    TqIoBits bits(nullptr, &box_);
    struct Case
    {
        std::array<bool, 6> levels;
        int code;
        const char *report;
    } cases[] = {
        {{false, true, false, true, true, false}, 4, ""},
        {{true, false, false, true, true, true}, 1, "1 "},  // wait off on, must on off
        {{true, true, false, true, true, false}, 2, ""},    // only waiting
        {{false, true, false, false, true, false}, 3, ""},
        {{false, true, true, true, false, false}, 0, "2 4 "},
    };
    // Codes 0 and 1 are error states and 2 and 3 are wait states, as checked at the end; 4 means
    // all are met. The report lists only bits in error, each number followed by a space: in the
    // second case bit 0 waits, but only bit 1 appears.
    for (const Case &c : cases) {
        for (int i = 0; i < 6; ++i)
            FakeIoDriver::SetLevel(i, c.levels[size_t(i)]);
        QString report;
        EXPECT_EQ(bits.CheckStates(&report), c.code);
        EXPECT_EQ(report, QString::fromLatin1(c.report));
    }
    // The last case: red errors, the rest as their parent.
    EXPECT_EQ(bits.Bit(2)->Color(), clRed);
    EXPECT_EQ(bits.Bit(4)->Color(), clRed);
    EXPECT_TRUE(bits.Bit(5)->ParentColor());
    // Bit 0 now waits, on while it waits for off, and turns yellow; bit 2 off no longer counts, so
    // it goes back to its parent's colour.
    FakeIoDriver::SetLevel(0, true);
    FakeIoDriver::SetLevel(2, false);
    FakeIoDriver::SetLevel(4, true);
    bits.CheckStates();
    EXPECT_EQ(bits.Bit(0)->Color(), clYellow);
    EXPECT_TRUE(bits.Bit(2)->ParentColor());
    EXPECT_TRUE(IsWaitState(2) && IsWaitState(3) && !IsWaitState(1));
    EXPECT_TRUE(IsErrorState(0) && IsErrorState(1) && !IsErrorState(4));
}

TEST_F(IoBitsTest, WindowListsBitsAndSavesAChangedDefinitionInLineForm)
{
    Driver({48});
    Names("0 Cutter up=W\n1 Start=O7h\n2 Pump\n");
    // The clear hook records each bool it is called with; it is removed again after the form is
    // gone.
    int hookCalls = 0;
    QList<bool> hook;
    TFormIO::SetClearHook([&](bool on) { hook << on; ++hookCalls; });
    {
        TFormIO form;
        EXPECT_EQ(form.Caption(), QStringLiteral("Input/Output"));
        auto *bit = qobject_cast<TqIoBit *>(FindComponent(form.Bits(), QStringLiteral("IoBit0")));
        ASSERT_TRUE(bit);
        EXPECT_EQ(bit->Caption(), QStringLiteral("0 Cutter up"));
        // OrigNames keeps each line as read, flags included, while the caption shows number and
        // name.
        EXPECT_EQ(form.OrigNames().at(1), QStringLiteral("1 Start=O7h"));
        EXPECT_EQ(form.IndexOfBit(QStringLiteral("Pump")), 2);
        // The logic programs' steps see the window's lines and look-ups while it exists.
        EXPECT_EQ(IoBitDefinitionLines().mid(0, 3), (QStringList{"0 Cutter up=W", "1 Start=O7h", "2 Pump"}));
        EXPECT_EQ(IoBitDefinitionLines().size(), 48);
        EXPECT_EQ(IoBitIndexOf(QStringLiteral("Start")), 1);
        EXPECT_EQ(IoBitIndexOf(QStringLiteral("Nothing named so")), -1);

        // The dialog's answer for bit 2: a position name, wait on, filter 5, interrupt.
        TqIoBit *pump = form.Bits()->Bit(2);
        Prompts().Answer(mrOk, QVariantMap{{kBitKeyName, QStringLiteral("Cutter down")},
                                           {kBitKeyPosIndex, 1},
                                           {kBitKeyMust, int(mustWaitOn)},
                                           {kBitKeyFilter, 5},
                                           {kBitKeyIrq, true},
                                           {kBitKeyInverted, true}});
        // EditBit returns true on OK; the request carries the driver's link name for bit 2 and
        // both position names.
        ASSERT_TRUE(form.EditBit(pump));
        const TPromptRequest asked = Prompts().Asked().last();
        EXPECT_EQ(asked.kind, QStringLiteral("iobit"));
        EXPECT_EQ(asked.values.value(kBitKeyLink).toString(), QStringLiteral("Fake 2"));
        EXPECT_EQ(asked.values.value(kBitKeyPosNames).toStringList().size(), 2);
        EXPECT_EQ(pump->Caption(), QStringLiteral("2 Cutter down"));
        EXPECT_FALSE(form.Bits()->Saved());
        EXPECT_EQ(pump->Color(), clYellow); // wait on while the box shows off
        // The definition line now reads i inverted, W wait on, 5 the filter and h the interrupt.
        EXPECT_EQ(IoBitDefinitionLines().at(2), QStringLiteral("2 Cutter down=iW5h"));

        // Cancel changes nothing.
        Prompts().Answer(mrCancel);
        EXPECT_FALSE(form.EditBit(form.Bits()->Bit(0)));
        EXPECT_EQ(form.Bits()->Bit(0)->MustBeOn(), mustWaitOn);

        // "Clear Simu": the first press clears every bit's flag, the second sets it.
        auto *simu = qobject_cast<TButton *>(FindComponent(&form, QStringLiteral("ButtonSimu")));
        ASSERT_TRUE(simu);
        // Each click flips the simulated flag of all 48 bits in the fake driver and swaps the
        // caption.
        simu->Click();
        EXPECT_FALSE(FakeIoDriver::SimulatedBit(0));
        EXPECT_FALSE(FakeIoDriver::SimulatedBit(47));
        EXPECT_EQ(simu->Caption(), QStringLiteral("Set simu"));
        simu->Click();
        EXPECT_TRUE(FakeIoDriver::SimulatedBit(0) && FakeIoDriver::SimulatedBit(47));
        EXPECT_EQ(simu->Caption(), QStringLiteral("Clear simu"));

        // "Clear" asks first; on OK the card is re-initialised between the hook's two calls.
        auto *clear = qobject_cast<TButton *>(FindComponent(&form, QStringLiteral("ButtonClear")));
        // Cancelling the question leaves the card alone: no chip load and no hook call.
        Prompts().Answer(mrCancel);
        clear->Click();
        EXPECT_EQ(FakeIoDriver::LoadChipsCalls(), 0);
        Prompts().Answer(mrOk);
        clear->Click();
        EXPECT_EQ(FakeIoDriver::LoadChipsCalls(), 1);
        // The hook saw true before the chip load and false after it.
        EXPECT_EQ(hook, (QList<bool>{true, false}));
        EXPECT_EQ(Prompts().Asked().last().text, QStringLiteral("Sure to clear counter!"));
    }
    TFormIO::SetClearHook(nullptr);
    // With the window gone, its lines are no longer registered for the logic steps.
    EXPECT_FALSE(HasIoBitNames());
    // Going away saved the set: the changed line in the file's own form.
    const QList<QByteArray> lines = NamesFile().split('\n');
    ASSERT_GE(lines.size(), 48);
    // The lines split on LF alone with no CR left, as the LF input was written, and the unnamed
    // last bit is "47 ?".
    EXPECT_EQ(lines[0], "0 Cutter up=W");
    EXPECT_EQ(lines[1], "1 Start=O7h");
    EXPECT_EQ(lines[2], "2 Cutter down=iW5h");
    EXPECT_EQ(lines[47], "47 ?");
}

// A finger has no right button: holding a bit's box opens its properties and does not toggle
// it; a short press toggles; a press that moves away (scrolling) does neither.
TEST_F(IoBitsTest, HoldingABitOpensItsPropertiesAndAShortPressToggles)
{
    Driver({48});
    Names("0 Start\n1 Stop\n");
    TFormIO form;
    form.Show();
    TqIoBit *bit = form.Bits()->Bit(0);
    ASSERT_TRUE(bit);
    QList<TqIoBit *> requested;
    QObject::connect(form.Bits(), &TqIoBits::BitPropertiesRequested, [&](TqIoBit *b) { requested << b; });
    QWidget *box = bit->Box();
    const QPointF at(12, box->height() / 2.0); // on the indicator
    // Sends a left-button event straight to the bit's box; on release no button is left held.
    auto send = [&](QEvent::Type type, QPointF pos) {
        QMouseEvent e(type, pos, box->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &e);
    };
    Prompts().Answer(mrCancel); // the dialog the hold opens

    send(QEvent::MouseButtonPress, at);
    send(QEvent::MouseButtonRelease, at);
    // A short press changes the box's check but not the driver's simulated flag.
    EXPECT_TRUE(FakeIoDriver::SimulatedBit(0));
    EXPECT_TRUE(bit->Checked()) << "a short press toggles";
    EXPECT_TRUE(requested.isEmpty());

    send(QEvent::MouseButtonPress, at);
    // Held past kHoldMs, the box asks for its properties before the release; the wait allows four
    // hold times.
    EXPECT_TRUE(PumpUntil([&] { return !requested.isEmpty(); }, TqIoBit::kHoldMs * 4));
    send(QEvent::MouseButtonRelease, at);
    EXPECT_EQ(requested, (QList<TqIoBit *>{bit}));
    EXPECT_TRUE(bit->Checked()) << "the hold is no click";
    EXPECT_EQ(Prompts().Asked().last().kind, QStringLiteral("iobit"));

    // A move of 40 pixels cancels the hold: pumping past the hold time brings no second request.
    send(QEvent::MouseButtonPress, at);
    send(QEvent::MouseMove, at + QPointF(0, 40));
    Pump();
    PumpUntil([] { return false; }, TqIoBit::kHoldMs + 200);
    EXPECT_EQ(requested.size(), 1) << "a moving finger scrolls";
}

} // namespace
