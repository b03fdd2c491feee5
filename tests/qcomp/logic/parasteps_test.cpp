// The parameter steps and the inverter step: their texts, what an unknown group or name does
// (nothing), bit numbers, failed writes and reads, the save, the inverter commands through a
// recording gate, random text, and the dialogs' refusal of answers that do not resolve.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QRandomGenerator>
#include <cmath>
#include <limits>

#include "logic/allsteps.h"
#include "logic/availablesteps.h"
#include "logic/paradialogs.h"
#include "logic/steppara.h"
#include "logic/stepinverter.h"
#include "logic/stepprogram.h"
#include "logictesting.h"
#include "paratesting.h"
#include "toolkit/prompt.h"

namespace {

class ParaSteps : public ::testing::Test, public TLogicFixture
{
protected:
    // A list with a program header and the one line; the step under test.
    TStepBasic *Line(const QString &command, const QString &text)
    {
        QString line = QStringLiteral("  ") + command + QLatin1Char(':');
        line = line.leftJustified(20) + text + QLatin1Char('\n');
        Read(QByteArray("Program:            P, 100\n") + line.toUtf8());
        return steps->StepAt(1);
    }
    // Enters and executes the step as its program would; the line it goes to.
    int Run(TStepBasic *step)
    {
        c.Program = steps->ProgramNamed(QStringLiteral("P"));
        step->Enter(c);
        return step->Execute(c);
    }
    QByteArray Values(int group) const
    {
        QFile f(groups.ValueFile(group));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TParaGroups groups;
    TStepContext c;
};

// Every parameter text as read, written back, and what was said.
TEST_F(ParaSteps, TextsAreWrittenWithTheParametersDecimalsAndUnknownGroupsAreKeptExactly)
{
    TScopedGate gate;
    struct Case
    {
        const char *command, *in, *out, *said;
    };
    const Case cases[] = {
        {"ParaWrite", "Line;P1;2.5", "Line;P1;2.5", ""},
        {"ParaWrite", "Line;P1;2.54;NR", "Line;P1;2.5;NR", ""},
        {"ParaSave", "Conveyer;P1;Pop;R", "Conveyer;P1;Pop;R", ""},
        {"ParaSetBits", "Line;P2;3", "Line;P2;3", ""},
        {"ParaRead", "Line;P1;1;RN", "Line;P1;1.0;NR", ""},
        {"ParaRead", "", "", ""},
        {"ParaWrite", "Line;Nope;2.5", "Line;Nope;2.50000", "Illegal param name: Nope"},
        {"ParaWrite", "Lnie;P1;2.5;NR", "Lnie;P1;2.5;NR", "Illegal parameter group Lnie"},
        {"ParaCondIsBitsSet", "line;P2;4", "line;P2;4", "Illegal parameter group line"},
        {"ParaWrite", "Line;P1;abc", "Line;P1;abc", "kept as written"},
        {"ParaWrite", "Line;P1;1;X", "Line;P1;1;X", "kept as written"},
        {"ParaWrite", "Line;P1;1;N;more", "Line;P1;1;N;more", "kept as written"},
        {"Inverter", "Line;Hz;30", "Line;Hz;30.0", ""},
        {"Inverter", "Conveyer;Reset;Pop", "Conveyer;Reset;Pop", ""},
        {"Inverter", "Line;WatchDogPause;-2", "Line;WatchDogPause;-2.0", ""},
        {"Inverter", "Line;Jump;2", "Line;Jump;2.00000", "Illegal command: Jump"},
        {"Inverter", "Lnie;Hz;30", "Lnie;Hz;30", "Illegal parameter group Lnie"},
        {"Inverter", "Line;Hz;fast", "Line;Hz;fast", "kept as written"},
        {"Inverter", "", "", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.command) + " " + k.in);
        messages.clear();
        TStepBasic *step = Line(QString::fromLatin1(k.command), QString::fromLatin1(k.in));
        EXPECT_EQ(step->CommandName(), QString::fromLatin1(k.command));
        EXPECT_EQ(step->GetParamText(), QString::fromLatin1(k.out));
        if (*k.said) {
            ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
            EXPECT_TRUE(messages[0].contains(QString::fromLatin1(k.said))) << messages[0].toStdString();
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        }
    }
    auto *para = dynamic_cast<TStepPara *>(Line("ParaWrite", "Conveyer;P1;2.5"));
    ASSERT_TRUE(para);
    EXPECT_EQ(para->GroupIndex, 1);
    EXPECT_EQ(para->ParamIndex, 0);
    EXPECT_EQ(para->Param, groups.Param(1, "P1"));
    EXPECT_EQ(para->ExtraExplanation(), QStringLiteral("Speed"));
    EXPECT_EQ(para->Decimals(), 1);
}

// A misspelt group or name is never taken as the line inverter's set: nothing is written,
// and the file keeps the line.
TEST_F(ParaSteps, AnUnknownGroupOrNameDoesNothing)
{
    TScopedGate gate;
    for (const char *text : {"Lnie;P1;7", ";P1;7", "Line;P9;7", "Line;p1;7"}) {
        SCOPED_TRACE(text);
        for (const char *command : {"ParaWrite", "ParaSetBits", "ParaSave", "ParaRead"}) {
            TStepBasic *step = Line(command, text);
            c.Cond = true;
            EXPECT_EQ(Run(step), 2) << command;
            EXPECT_FALSE(c.Cond) << command;
        }
        EXPECT_EQ(groups.device[0].writes + groups.device[0].reads + groups.device[0].saves, 0);
        EXPECT_DOUBLE_EQ(groups.Param(0, "P1")->Value(), 0);
    }
    // The step's own number from a program parameter does not resolve it either.
    TStepBasic *step = Line("Inverter", "Lnie;Hz;30");
    EXPECT_EQ(Run(step), 2);
    EXPECT_FALSE(c.Cond);
    EXPECT_TRUE(gate.gate->Take().isEmpty());
    EXPECT_EQ(step->GetParamText(), QStringLiteral("Lnie;Hz;30"));
}

TEST(ParaBits, BitNumbersAreTheRemainderOf32)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, int> cases[] = {{0, 0},    {1, 1},     {31, 31},  {32, 0},   {33, 1},
                                            {-1, 31},  {-32, 0},   {-33, 31}, {2.5, 2},  {3.5, 4},
                                            {1e300, 0}, {nan, -1}};
    for (const auto &[value, bit] : cases)
        EXPECT_EQ(ParaBitNumber(value), bit) << value;
}

TEST_F(ParaSteps, BitStepsSetClearAndTestOneBitModulo32)
{
    TParamValue *flags = groups.Param(0, "P2");
    struct Case
    {
        const char *command;
        double before, bit, after;
    };
    const Case writes[] = {{"ParaSetBits", 0, 33, 2},
                           {"ParaSetBits", 1, -1, 2147483649.0},
                           {"ParaResetBits", 2147483649.0, -1, 1},
                           {"ParaResetBits", 7, 2.5, 3},
                           {"ParaSetBits", 4, 34, 4}};
    for (const Case &k : writes) {
        SCOPED_TRACE(std::string(k.command) + " " + std::to_string(k.bit));
        flags->SetValue(k.before);
        TStepBasic *step = Line(k.command, QStringLiteral("Line;P2;%1").arg(k.bit));
        EXPECT_EQ(Run(step), 2);
        EXPECT_TRUE(c.Cond);
        EXPECT_DOUBLE_EQ(flags->Value(), k.after);
    }
    groups.device[0].held = 2; // bit 1
    const std::tuple<const char *, double, bool> tests[] = {{"ParaCondIsBitsSet", 33, true},
                                                            {"ParaCondIsBitsSet", 0, false},
                                                            {"ParaCondIsBitsReset", -31, false},
                                                            {"ParaCondIsBitsReset", 31, true}};
    for (const auto &[command, bit, result] : tests) {
        TStepBasic *step = Line(command, QStringLiteral("Line;P2;%1").arg(bit));
        EXPECT_TRUE(step->IsCondition());
        c.Program = steps->ProgramNamed("P");
        step->Enter(c);
        EXPECT_EQ(static_cast<TStepCond *>(step)->Test(c), result) << command << " " << bit;
    }
    // A read that fails tests neither set nor reset; an unknown parameter does not hold.
    groups.device[0].fail = true;
    for (const char *command : {"ParaCondIsBitsSet", "ParaCondIsBitsReset"}) {
        messages.clear();
        TStepBasic *step = Line(command, "Line;P2;1");
        step->Enter(c);
        EXPECT_FALSE(static_cast<TStepCond *>(step)->Test(c)) << command;
        EXPECT_EQ(messages.size(), 1);
        TStepBasic *unknown = Line(command, "Line;P9;1");
        unknown->Enter(c);
        EXPECT_TRUE(static_cast<TStepCond *>(unknown)->Test(c)) << command;
    }
}

// A failed write keeps the program on its line (tried again every interval), said once;
// with "N" it moves on with the condition false. "R" writes without the check read.
TEST_F(ParaSteps, AFailedWriteIsRetriedUnlessNoRepeat)
{
    TFakeDevice &d = groups.device[0];
    d.fail = true;
    TStepBasic *step = Line("ParaWrite", "Line;P1;12.5");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(step->Execute(c), 1) << i; // stays
        EXPECT_FALSE(c.Cond);
    }
    EXPECT_EQ(d.writes, 3);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Modbus no answer")) << messages[0].toStdString();
    d.fail = false;
    EXPECT_EQ(Run(step), 2);
    EXPECT_TRUE(c.Cond);
    EXPECT_TRUE(d.lastReadBack);
    EXPECT_DOUBLE_EQ(groups.Param(0, "P1")->Value(), 12.5);

    d.fail = true;
    step = Line("ParaWrite", "Line;P1;3;NR");
    EXPECT_EQ(Run(step), 2);
    EXPECT_FALSE(c.Cond);
    EXPECT_FALSE(d.lastReadBack);
    // A read-only parameter is never written: not "Write OK!".
    d.fail = false;
    step = Line("ParaWrite", "Line;P3;3;N");
    EXPECT_EQ(Run(step), 2);
    EXPECT_FALSE(c.Cond);
    // A value that is no number (popped) writes nothing.
    step = Line("ParaWrite", "Line;P1;Pop;N");
    c.Program = steps->ProgramNamed("P");
    c.Program->PushNumber(std::numeric_limits<double>::infinity());
    const int writes = d.writes;
    step->Enter(c);
    EXPECT_EQ(step->Execute(c), 2);
    EXPECT_FALSE(c.Cond);
    EXPECT_EQ(d.writes, writes);
}

// "ParaRead" pushes what it read; after a failed read the condition is false, the failure is
// logged, and the last value is still pushed.
TEST_F(ParaSteps, ReadPushesTheValueAndAFailedReadIsFalse)
{
    TFakeDevice &d = groups.device[1];
    d.held = 4.2;
    TStepBasic *step = Line("ParaRead", "Conveyer;P1;4.2");
    EXPECT_EQ(Run(step), 2);
    EXPECT_TRUE(c.Cond);
    EXPECT_DOUBLE_EQ(c.Program->PopNumber(), 4.2);
    step = Line("ParaRead", "Conveyer;P1;4.3");
    Run(step);
    EXPECT_FALSE(c.Cond);
    EXPECT_DOUBLE_EQ(c.Program->PopNumber(), 4.2);

    d.fail = true;
    d.held = 9;
    step = Line("ParaRead", "Conveyer;P1;4.2");
    EXPECT_EQ(Run(step), 2);
    EXPECT_FALSE(c.Cond);
    EXPECT_EQ(c.Program->NumberCount(), 1);
    EXPECT_DOUBLE_EQ(c.Program->PopNumber(), 4.2);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Modbus no answer")) << messages[0].toStdString();
}

// "ParaSave": the value file and the device's memory, the condition their result; with "R"
// only the enter command.
TEST_F(ParaSteps, SaveReportsItsResult)
{
    TFakeDevice &d = groups.device[0];
    groups.Param(0, "P1")->SetValue(17.5);
    TStepBasic *step = Line("ParaSave", "Line;P1;0");
    EXPECT_EQ(Run(step), 2);
    EXPECT_TRUE(c.Cond);
    EXPECT_EQ(d.saves, 1);
    EXPECT_TRUE(Values(0).contains("P1=17.5")) << Values(0).toStdString();

    groups.Param(0, "P1")->SetValue(18.5);
    step = Line("ParaSave", "Line;P1;0;R");
    EXPECT_EQ(Run(step), 2);
    EXPECT_TRUE(c.Cond);
    EXPECT_EQ(d.enters, 1);
    EXPECT_EQ(d.saves, 1);
    EXPECT_FALSE(Values(0).contains("P1=18.5"));

    d.fail = true;
    for (const char *text : {"Line;P1;0", "Line;P1;0;R"}) {
        step = Line("ParaSave", text);
        c.Cond = true;
        EXPECT_EQ(Run(step), 2);
        EXPECT_FALSE(c.Cond) << text;
    }
}

// Every inverter command reaches the gate as it says; a hold refuses frequencies but never a
// stop, and a negative continue lifts it and resets all inverters.
TEST_F(ParaSteps, InverterCommandsGoThroughTheGate)
{
    TScopedGate scoped;
    TRecordingGate &gate = *scoped.gate;
    struct Case
    {
        const char *text;
        bool cond;
        QStringList calls;
    };
    const Case cases[] = {
        {"Line;Hz;30", true, {"hz 0 30"}},
        {"Conveyer;Hz;-12.5", true, {"hz 1 -12.5"}},
        {"Conveyer;Reset;5", true, {"reset 1"}},
        {"Conveyer;Reset;0", true, {"reset 1", "hz 1 0"}},
        {"Line;ResetAndRun;20", true, {"reset 0", "hz 0 20"}},
        {"Line;WatchDogPause;1", true, {"pause 1"}},
        {"Line;WatchDogContinue;1", true, {"continue 1"}},
        {"Line;ResetAll;0", true, {"resetall"}},
        {"Line;Disable;-5", true, {"disable -1"}},
        {"Line;Disable;0.5", true, {"disable 0"}},
        {"Line;Enable;1", true, {"enable 1", "reset 1"}},
        {"Line;Enable;-1", true, {"enable -1", "reset 0", "reset 1"}},
        // The hold.
        {"Line;WatchDogPause;-2", true, {"pause -2"}},
        {"Line;Hz;30", false, {}},
        {"Line;ResetAndRun;30", false, {"reset 0"}},
        {"Line;ResetAll;0", false, {}},
        {"Line;Hz;0", true, {"hz 0 0"}},
        {"Conveyer;Reset;0", true, {"reset 1", "hz 1 0"}},
        {"Line;WatchDogContinue;-1", true, {"continue -1", "resetall"}},
        {"Line;Hz;30", true, {"hz 0 30"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        TStepBasic *step = Line("Inverter", k.text);
        c.Cond = !k.cond;
        EXPECT_EQ(Run(step), 2);
        EXPECT_EQ(c.Cond, k.cond);
        EXPECT_EQ(gate.Take(), k.calls);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // A drive that does not take the reset: the condition says so.
    gate.resetFails = true;
    Run(Line("Inverter", "Line;Reset;5"));
    EXPECT_FALSE(c.Cond);
    // Popped: the value comes from the stack.
    TStepBasic *step = Line("Inverter", "Conveyer;Hz;Pop");
    c.Program = steps->ProgramNamed("P");
    c.Program->PushNumber(7.5);
    step->Enter(c);
    step->Execute(c);
    EXPECT_EQ(gate.Take().last(), QStringLiteral("hz 1 7.5"));
    // Without the machine control window's gate nothing resolves and nothing happens.
    RemoveInverterGate(&scoped);
    step = Line("Inverter", "Line;Hz;30");
    EXPECT_EQ(step->GetParamText(), QStringLiteral("Line;Hz;30"));
    EXPECT_EQ(Run(step), 2);
    EXPECT_FALSE(c.Cond);
}

// Random text into every reader: kept as given when it cannot be used, nothing run, no crash.
TEST_F(ParaSteps, RandomTextIsKeptAndDoesNothing)
{
    TScopedGate gate;
    QRandomGenerator rng(17);
    const QString alphabet = QStringLiteral("Line;Conveyer;P1P2;NR Pop-.,0123456789e;;\t\u00e4xyz");
    const QStringList commands{"ParaSave",          "ParaWrite",           "ParaRead", "ParaSetBits", "ParaResetBits",
                               "ParaCondIsBitsSet", "ParaCondIsBitsReset", "Inverter"};
    for (int i = 0; i < 400; ++i) {
        QString text;
        const int n = int(rng.bounded(30));
        for (int k = 0; k < n; ++k)
            text += alphabet.at(int(rng.bounded(alphabet.size())));
        text = text.trimmed();
        const QString command = commands.at(i % commands.size());
        auto step = TAvailableSteps::Instance().At(TAvailableSteps::Instance().IndexOfName(command))->Create();
        step->SetParamText(text);
        const QString written = step->GetParamText();
        // What is written reads back to itself.
        auto again = step->Create();
        again->SetParamText(written);
        EXPECT_EQ(again->GetParamText(), written) << command.toStdString() << " " << text.toStdString();
        TStepContext context;
        step->Enter(context);
        step->Execute(context);
    }
}

// The dialogs take only answers that resolve: another answer is refused with the reason and
// asked again; Cancel changes nothing.
TEST_F(ParaSteps, DialogsRefuseAnswersThatDoNotResolve)
{
    TScopedGate gate;
    TScopedPrompts prompts;
    TStepBasic *step = Line("ParaWrite", "Line;P1;2.5");
    prompts->Answer(mrOk, QVariantMap{{"group", 1}, {"name", "P7"}, {"value", 3.0}});
    prompts->Answer(mrOk); // the reason
    prompts->Answer(mrOk, QVariantMap{{"group", 1}, {"name", "P2"}, {"value", 3.0}, {"noRepeat", true}});
    ASSERT_TRUE(step->Ask());
    const QList<TPromptRequest> asked = prompts->Asked();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0].kind, QStringLiteral("steppara"));
    EXPECT_EQ(asked[0].title, QStringLiteral("ParaWrite"));
    EXPECT_EQ(asked[0].values.value("groups").toStringList(), (QStringList{"Line", "Conveyer"}));
    EXPECT_EQ(asked[0].values.value("params").toList().value(0).toStringList().value(0), QStringLiteral("P1 - Speed"));
    EXPECT_EQ(asked[0].values.value("name").toString(), QStringLiteral("P1"));
    EXPECT_EQ(asked[1].text, QStringLiteral("Illegal param name: P7"));
    EXPECT_EQ(asked[2].values.value("name").toString(), QStringLiteral("P7"));
    EXPECT_EQ(step->GetParamText(), QStringLiteral("Conveyer;P2;3;N"));

    prompts->Answer(mrCancel);
    EXPECT_FALSE(step->Ask());
    EXPECT_EQ(step->GetParamText(), QStringLiteral("Conveyer;P2;3;N"));

    TStepBasic *inverter = Line("Inverter", "Line;Hz;30");
    prompts->Answer(mrOk, QVariantMap{{"inverter", "Lnie"}, {"command", "Hz"}, {"value", 10.0}});
    prompts->Answer(mrOk);
    prompts->Answer(mrOk, QVariantMap{{"inverter", "Conveyer"}, {"command", "Hz"}, {"value", 10.0}});
    ASSERT_TRUE(inverter->Ask());
    const QList<TPromptRequest> more = prompts->Asked().mid(4);
    ASSERT_EQ(more.size(), 3);
    EXPECT_EQ(more[0].kind, QStringLiteral("stepinverter"));
    EXPECT_EQ(more[0].values.value("commands").toStringList(), TStepInverter::Commands());
    EXPECT_EQ(more[1].text, QStringLiteral("Illegal parameter group Lnie"));
    EXPECT_EQ(inverter->GetParamText(), QStringLiteral("Conveyer;Hz;10.0"));
}

// Controls a finger can use (at least 40 px high).
void ExpectTouchSized(const QWidget &form)
{
    for (const QWidget *w : form.findChildren<QWidget *>())
        if (w->objectName().startsWith("qt_")) // the inner parts of Qt's own widgets
            continue;
        else if (qobject_cast<const QPushButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
            qobject_cast<const QDoubleSpinBox *>(w) || qobject_cast<const QCheckBox *>(w))
            EXPECT_GE(w->sizeHint().height(), 40) << w->objectName().toStdString();
}

// "Parameters": choosing a parameter fills the name, typing a name selects it, OK only while
// the name is one of the chosen group's.
TEST(ParaDialogs, ParametersWindowFillsSelectsAndTakesOnlyAKnownName)
{
    TFormStepPara form;
    TPromptRequest r;
    r.title = QStringLiteral("ParaSetBits");
    r.values = {{"groups", QStringList{"Line", "Conveyer"}},
                {"params", QVariantList{QStringList{"P1 - Speed", "P2 - Flags"}, QStringList{"P1 - Speed"}}},
                {"names", QVariantList{QStringList{"P1", "P2"}, QStringList{"P1"}}},
                {"decimals", QVariantList{QVariantList{1, -1}, QVariantList{1}}},
                {"group", 0},
                {"name", "P2"},
                {"value", 3.0},
                {"noRead", true}};
    QTimer::singleShot(0, &form, [&] {
        auto *groups = form.findChild<QListWidget *>("ListGroups");
        auto *params = form.findChild<QListWidget *>("ListParams");
        auto *name = form.findChild<QLineEdit *>("EditName");
        auto *ok = form.findChild<QPushButton *>("ButtonOK");
        ASSERT_TRUE(groups && params && name && ok);
        EXPECT_EQ(params->currentRow(), 1);
        EXPECT_TRUE(ok->isEnabled());
        name->setText("P");
        emit name->textEdited("P");
        EXPECT_EQ(params->currentRow(), -1);
        EXPECT_FALSE(ok->isEnabled());
        params->setCurrentRow(0);
        EXPECT_EQ(name->text(), QStringLiteral("P1"));
        EXPECT_TRUE(ok->isEnabled());
        groups->setCurrentRow(1);
        EXPECT_EQ(params->count(), 1);
        EXPECT_EQ(params->currentRow(), 0);
        ok->click();
    });
    const TPromptAnswer a = form.Answer(r);
    ASSERT_EQ(a.result, mrOk);
    const QVariantMap v = a.value.toMap();
    EXPECT_EQ(v.value("group").toInt(), 1);
    EXPECT_EQ(v.value("name").toString(), QStringLiteral("P1"));
    EXPECT_DOUBLE_EQ(v.value("value").toDouble(), 3.0);
    EXPECT_TRUE(v.value("noRead").toBool());
    EXPECT_FALSE(v.value("noRepeat").toBool());
    EXPECT_EQ(form.Caption(), QStringLiteral("ParaSetBits"));
    ExpectTouchSized(form);
}

// "Run hz": the inverter by list or by typing, a command, OK only with both.
TEST(ParaDialogs, RunHzWindowTakesAnInverterAndACommand)
{
    TFormStepInverter form;
    TPromptRequest r;
    r.title = QStringLiteral("Inverter");
    r.values = {{"inverters", QStringList{"Line", "Conveyer"}},
                {"commands", TStepInverter::Commands()},
                {"inverter", "Lnie"},
                {"command", "Hz"},
                {"value", 30.0},
                {"pop", false}};
    QTimer::singleShot(0, &form, [&] {
        auto *inverters = form.findChild<QListWidget *>("ListInverters");
        auto *commands = form.findChild<QListWidget *>("ListCommands");
        auto *name = form.findChild<QLineEdit *>("EditName");
        auto *ok = form.findChild<QPushButton *>("ButtonOK");
        ASSERT_TRUE(inverters && commands && name && ok);
        EXPECT_FALSE(ok->isEnabled()); // "Lnie" is no inverter
        name->setText("Conveyer");
        emit name->textEdited("Conveyer");
        EXPECT_EQ(inverters->currentRow(), 1);
        EXPECT_TRUE(ok->isEnabled());
        commands->setCurrentRow(4);
        form.findChild<QCheckBox *>("CheckPop")->setChecked(true);
        ok->click();
    });
    const TPromptAnswer a = form.Answer(r);
    ASSERT_EQ(a.result, mrOk);
    const QVariantMap v = a.value.toMap();
    EXPECT_EQ(v.value("inverter").toString(), QStringLiteral("Conveyer"));
    EXPECT_EQ(v.value("command").toString(), QStringLiteral("WatchDogPause"));
    EXPECT_TRUE(v.value("pop").toBool());
    EXPECT_EQ(form.Caption(), QStringLiteral("Inverter"));
    ExpectTouchSized(form);
}

} // namespace
