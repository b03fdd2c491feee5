// The steps that reach windows and the operator: a program rebinding a control's program,
// writing a control's property from a text, asking for a password (and a question that its
// program no longer waits for), and the dialogs of these steps and of "Post".
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QRandomGenerator>
#include <QTimer>

#include "logic/findcontrol.h"
#include "logic/steppost.h"
#include "logic/msgdialogs.h"
#include "logic/postmsgs.h"
#include "logic/progbutton.h"
#include "logic/stepextra.h"
#include "logic/stepprogram.h"
#include "logictesting.h"
#include "toolkit/messages.h"
#include "toolkit/component.h"
#include "toolkit/label.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"

namespace {

// Stands in for the "Logic Programs" window of a list: starts programs in it.
class TListWindow : public QObject
{
    Q_OBJECT
public:
    TAllSteps *steps = nullptr;
    QStringList started;
public slots:
    bool StartProgram(const QString &name, bool)
    {
        started << name;
        return steps && steps->StartProgram(name, false);
    }
};

// "FormQ7100" with a label, and a frame holding a picture button and a label.
struct TWindowFixture
{
    TWindowFixture()
    {
        window.SetName(QStringLiteral("FormQ7100"));
        label = new TLabel(&window);
        label->SetName(QStringLiteral("Label1"));
        label->SetCaption(QStringLiteral("Old"));
        frame = new TPanel(&window);
        frame->SetName(QStringLiteral("Frame1"));
        button = new TqProgButton(frame);
        button->SetName(QStringLiteral("Button1"));
        inner = new TLabel(frame);
        inner->SetName(QStringLiteral("Label2"));
    }
    TForm window;
    TLabel *label;
    TPanel *frame;
    TqProgButton *button;
    TLabel *inner;
};

class ExtraSteps : public ::testing::Test, public TLogicFixture
{
protected:
    // The user-interface thread keeps answering the program's calls meanwhile.
    bool Parked(const QString &program)
    {
        return Eventually([&] { return Program(program)->WaitParked(0); });
    }
};

} // namespace

TEST_F(ExtraSteps, AddressesReadAndWriteBackAsWritten)
{
    struct Case
    {
        const char *command, *text;
        const char *form, *control, *last; // last: event number or property
        const char *tail;                  // program or new text
    } cases[] = {
        {"SetExtraProg", "FormQ7100.Frame1.Button1.1 MyProg", "FormQ7100", "Frame1.Button1", "1", "MyProg"},
        {"SetExtraProg", "FormIO.cbAuto.5 ", "FormIO", "cbAuto", "5", ""},
        {"SetTextProg", "FormQ7100.Label1.Caption New text", "FormQ7100", "Label1", "Caption", "New text"},
        {"SetTextProg", "FormQ7100.Frame1.Label2.Caption  two  blanks", "FormQ7100", "Frame1", "Label2.Caption",
         " two  blanks"},
    };
    for (const Case &c : cases) {
        // The two leading blanks indent the line as a step inside a program, as in the listings
        // given to Load, so the list holds just this one step at index 0.
        TAllSteps &list = Read(QByteArray("  ") + c.command + ": " + c.text + "\n");
        TStepBasic *step = list.StepAt(0);
        // Each command has to come back as its own step class: SetExtraProg fills an event number
        // and a program, while SetTextProg fills a property name and the new text.
        if (auto *s = dynamic_cast<TStepSetExtraProg *>(step)) {
            EXPECT_EQ(s->Value.FormName, c.form);
            EXPECT_EQ(s->Value.ControlPath, c.control);
            EXPECT_EQ(QString::number(s->Value.EventNr), c.last);
            EXPECT_EQ(s->Value.ProgramName, c.tail);
        } else if (auto *t = dynamic_cast<TStepSetTextProg *>(step)) {
            EXPECT_EQ(t->Value.FormName, c.form);
            EXPECT_EQ(t->Value.ControlPath, c.control);
            EXPECT_EQ(t->Value.PropName, c.last);
            EXPECT_EQ(t->Value.NewText, c.tail);
        } else {
            ADD_FAILURE() << c.command << " is not its own class";
        }
        // Writing the step back must give the text it was read from. In the frame case only the
        // first blank after "Caption" separates, so NewText keeps one leading blank: " two
        // blanks".
        EXPECT_EQ(step->GetParamText().trimmed(), QString::fromLatin1(c.text).trimmed()) << c.text;
    }
    // An unreadable event number is 0; the password step has no text.
    auto *junk = dynamic_cast<TStepSetExtraProg *>(Read("  SetExtraProg: FormX.Button.x Prog\n").StepAt(0));
    ASSERT_NE(junk, nullptr);
    EXPECT_EQ(junk->Value.EventNr, 0);
    EXPECT_EQ(Read("  CondAskPasswd:\n").StepAt(0)->GetParamText(), QString());
}

TEST_F(ExtraSteps, ARoundControlStartsItsNewProgramInTheListThatRanTheStep)
{
    TWindowFixture w;
    // An empty form name still finds the button by its path through the frame, so controls are
    // reachable by path alone.
    EXPECT_EQ(FindQControl(QString(), QStringLiteral("Frame1.Button1")), w.button);
    Load({"Program:            Binder start Run, 100",
          "  SetExtraProg:     FormQ7100.Frame1.Button1.1 MyProg",
          "  SetExtraProg:     FormQ7100.Frame1.NoSuch.1 MyProg",
          "  Mark:             bound",
          "  Pause:",
          "Program:            MyProg start Pause, 100",
          "  Mark:             pressed",
          "  Pause:"},
         false);
    TListWindow listWindow;
    listWindow.steps = steps.get();
    // Programs bound by SetExtraProg are started through this window, so the test can see which
    // list handled the click.
    steps->SetWindow(&listWindow);
    steps->RestartAll();
    // "Binder:bound" is only traced after both SetExtraProg steps have run, so by then the
    // button's event 1 is bound.
    ASSERT_TRUE(Eventually([&] { return Trace().contains("Binder:bound"); }));
    EXPECT_EQ(w.button->Progs()->GetName(1), QStringLiteral("MyProg"));
    // FormProg is the window that will start the bound program, which is the list that ran the
    // step.
    EXPECT_EQ(w.button->Progs()->FormProg(), &listWindow);
    // A missing control is said once, not on every pass.
    ASSERT_TRUE(Parked("Binder"));
    // Restarting runs both SetExtraProg steps a second time. The count of 2 below proves the
    // second pass happened before the messages are checked.
    ASSERT_TRUE(Program("Binder")->Restart());
    ASSERT_TRUE(Eventually([&] { return Trace().count("Binder:bound") == 2; }));
    EXPECT_EQ(messages.filter("NoSuch").size(), 1) << messages.join('\n').toStdString();

    w.button->Button()->click(); // down: event 1
    ASSERT_TRUE(Eventually([&] { return Trace().contains("MyProg:pressed"); }));
    // The click went through TListWindow::StartProgram, and StartProgram forwarded to the list,
    // which is why MyProg's mark appears.
    EXPECT_EQ(listWindow.started, QStringList{"MyProg"});
}

TEST_F(ExtraSteps, ATextIsWrittenToTheNamedPropertyOrRefusedWithAWord)
{
    TWindowFixture w;
    Load({"Program:            Texts start Run, 100",
          "  SetTextProg:      FormQ7100.Label1.Caption New text",
          "  SetTextProg:      FormQ7100.Frame1.Label2.Caption Inside a frame",
          "  SetTextProg:      FormQ7100.Label1.Width 77",
          "  SetTextProg:      FormQ7100.Label1.Height abc",
          "  SetTextProg:      FormQ7100.Label1.NoSuchProperty x",
          "  SetTextProg:      NoWindow.Label1.Caption x",
          "  Mark:             done",
          "  Pause:"});
    // Every SetTextProg line runs before the mark, including the refused ones, so a failing line
    // does not stop the program.
    ASSERT_TRUE(Eventually([&] { return Trace().contains("Texts:done"); }));
    EXPECT_EQ(w.label->Caption(), QStringLiteral("New text"));
    EXPECT_EQ(w.inner->Caption(), QStringLiteral("Inside a frame"));
    // The text "77" is turned into the number that Width holds.
    EXPECT_EQ(w.label->Width(), 77);
    const QStringList said = messages;
    // Each refused line (a text that is no number for Height, an unknown property, a missing
    // window) is reported exactly once, and the report names what was wrong.
    EXPECT_EQ(said.filter("abc").size(), 1) << said.join('\n').toStdString();
    EXPECT_EQ(said.filter("NoSuchProperty").size(), 1);
    EXPECT_EQ(said.filter("NoWindow").size(), 1);
}

TEST_F(ExtraSteps, PasswordIsAskedEveryIntervalUntilRightOrOnceBeforeAJump)
{
    TScopedPrompts prompts;
    std::atomic<int> asked{0};
    prompts->AnswerWith([&](const TPromptRequest &r) {
        EXPECT_EQ(r.kind, QStringLiteral("userpassword"));
        // Only the third and later calls answer true. In the trace, calls 1 and 2 give false, so
        // the first CondAskPasswd keeps waiting; call 3 gives true and the mark "right" follows;
        // call 4, from the second CondAskPasswd, gives true, so IfFalseGoto does not jump.
        return TPromptAnswer{mrOk, ++asked >= 3};
    });
    for (int i = 0; i < 3; ++i)
        prompts->AnswerWith([&](const TPromptRequest &) { return TPromptAnswer{mrOk, ++asked >= 3}; });
    Load({"Program:            Ask start Run, 100",
          "  CondAskPasswd:",
          "  Mark:             right",
          "  CondAskPasswd:",
          "  IfFalseGoto:      Wrong",
          "  Mark:             again right",
          "  Pause:",
          "Label:              Wrong",
          "  Mark:             wrong",
          "  Pause:"});
    ASSERT_TRUE(Eventually([&] { return asked == 1 && Program("Ask")->IsWaiting(); }));
    // Each Advance lets the waiting first step ask again. After the second one the third answer is
    // right and the program runs on to its Pause.
    Advance(0.1);
    ASSERT_TRUE(Eventually([&] { return asked == 2 && Program("Ask")->IsWaiting(); }));
    Advance(0.1);
    ASSERT_TRUE(Parked("Ask"));
    EXPECT_EQ(Trace(), (QStringList{"Ask:right", "Ask:again right"}));
    // Four questions in all: three from the first step until it was right, and only one from the
    // second step, which is followed by a jump.
    EXPECT_EQ(asked, 4);
}

TEST_F(ExtraSteps, AnOpenPasswordQuestionClosesWhenItsProgramIsPaused)
{
    // The real prompt service with a dialog of our own in place of the users window. While
    // the operator still sees the question, the program is paused: the question closes,
    // answered no (the dialog would say yes).
    TStepProgram *p = nullptr;
    std::atomic<bool> shown{false};
    // The dialog runs on the user-interface thread, so the zero-time timer fires inside its modal
    // loop and pauses the program while the question is still open.
    TWidgetPrompts::RegisterDialog(QStringLiteral("userpassword"), [&](const TPromptRequest &) {
        TForm dialog;
        shown = true;
        // p is captured by reference, so the timer reads the program assigned below rather than
        // the null it starts with.
        QTimer::singleShot(0, [&p] { p->Pause(); });
        const int result = dialog.ShowModal(); // stays open until closed from outside
        // Cancel is turned into OK and the answer is always true. A false Answer can therefore
        // only come from the pause closing the question.
        return TPromptAnswer{result == mrCancel ? mrOk : result, true};
    });
    Load({"Program:            Ask start Run, 100",
          "  CondAskPasswd:",
          "  IfFalseGoto:      Wrong",
          "  Mark:             right",
          "  Pause:",
          "Label:              Wrong",
          "  Mark:             wrong",
          "  Pause:"});
    p = Program("Ask");
    // Parked once it has asked (a program not yet started counts as parked too).
    ASSERT_TRUE(Eventually([&] { return shown.load() && p->WaitParked(0); }));
    // No modal widget left means the pause closed the dialog rather than leaving it open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    auto *step = dynamic_cast<TStepAskUserPasswd *>(steps->StepAt(1));
    ASSERT_NE(step, nullptr);
    EXPECT_FALSE(step->Answer.load());
    // Unregistering the dialog keeps this capturing lambda from running after the test's locals
    // are gone.
    TWidgetPrompts::RegisterDialog(QStringLiteral("userpassword"), nullptr);
}

TEST_F(ExtraSteps, PostDialogShowsTheFieldsOfTheChosenMessage)
{
    PostMsgs().Clear();
    // Message 27 is registered with its text flag set and message 1 without it; the dialog shows
    // or hides fields from that flag.
    PostMsgs().RegisterPostMsg(1, 0x401, QStringLiteral("CutDone"), false, false, 1);
    PostMsgs().RegisterPostMsg(27, 0x402, QStringLiteral("ShowMessage"), false, true, 1);
    RegisterMsgPrompts();
    TAllSteps &list = Read("  Post: 27 ShowMessage;6;0;Cut done\n");
    TStepBasic *post = list.StepAt(0);
    // The checks run from a zero-time timer because Ask below blocks in the dialog's modal loop
    // until the dialog is closed.
    QTimer::singleShot(0, [] {
        auto *form = qobject_cast<TFormPostMsg *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        auto *l = form->findChild<QSpinBox *>("EditL");
        auto *w = form->findChild<QSpinBox *>("EditW");
        auto *where = form->findChild<QPushButton *>("ButtonSetWhere");
        // "ShowMessage" takes a text: W is set through "Set where", L is hidden.
        EXPECT_FALSE(l->isVisibleTo(form));
        EXPECT_FALSE(w->isEnabled());
        EXPECT_TRUE(where->isVisibleTo(form));
        // This is queued before the click because "Set where" opens a second modal dialog, which
        // only the nested loop can reach.
        QTimer::singleShot(0, [] {
            auto *flags = qobject_cast<TFormWhereText *>(QApplication::activeModalWidget());
            ASSERT_NE(flags, nullptr);
            auto *value = flags->findChild<QSpinBox *>("EditWParam");
            EXPECT_EQ(value->value(), 6);
            value->setValue(0); // "Clear screen, Write to screen and stop"
            EXPECT_TRUE(flags->findChild<QLabel *>("LabelMeaning")->text().startsWith("Clear screen"));
            EXPECT_TRUE(flags->findChild<QCheckBox *>("CheckFlag2")->isChecked());
            EXPECT_TRUE(flags->findChild<QCheckBox *>("CheckFlag3")->isChecked());
            flags->findChild<QCheckBox *>("CheckFlag0")->setChecked(true); // and the log file
            // Flag 0 adds 1 to the 4 and 8 left by value 0, so the value reads 13. That 13 becomes
            // W and shows up in the written parameter.
            EXPECT_EQ(value->value(), 1 | 4 | 8);
            flags->SetModalResult(mrOk);
        });
        where->click();
        EXPECT_EQ(w->value(), 13);
        // "CutDone" takes no text: L is shown, the text and "Set where" are not.
        auto *list = form->findChild<QListWidget *>("ListMessages");
        list->setCurrentRow(0);
        EXPECT_TRUE(l->isVisibleTo(form));
        EXPECT_FALSE(where->isVisibleTo(form));
        // Row 1 is chosen again so that ShowMessage is the message written out.
        list->setCurrentRow(1);
        form->SetModalResult(mrOk);
    });
    ASSERT_TRUE(post->Ask());
    // Only W changed from 6 to 13. The L field and the text read from the line are kept.
    EXPECT_EQ(post->GetParamText(), QStringLiteral("27 ShowMessage;13;0;Cut done"));
    PostMsgs().Clear();
}

TEST_F(ExtraSteps, RebindDialogListsBoundControlsTheirEventsAndCurrentProgram)
{
    TWindowFixture w;
    // Event 0 already has a program bound on the control, and the dialog should show it as the
    // current one.
    w.button->Progs()->SetName(0, QStringLiteral("WasUp"));
    RegisterMsgPrompts();
    TAllSteps &list = Read("Program: One\n  SetExtraProg: FormQ7100.Frame1.Button1.0 \nProgram: Two\n");
    // Index 0 is the header of program One, so the SetExtraProg step is at index 1.
    TStepBasic *step = list.StepAt(1);
    QTimer::singleShot(0, [] {
        auto *form = qobject_cast<TFormExtraProg *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        auto *control = form->findChild<QComboBox *>("ComboComponent");
        EXPECT_EQ(control->currentText(), QStringLiteral("Frame1.Button1"));
        EXPECT_EQ(form->findChild<QLabel *>("LabelCurrent")->text(), QStringLiteral("WasUp"));
        auto *programs = form->findChild<QComboBox *>("ComboProgram");
        EXPECT_EQ(programs->count(), 3); // the empty entry and both programs
        // Choosing index 1 picks event 1 and the third program entry picks Two, giving ".1 Two" in
        // the written text.
        form->findChild<QComboBox *>("ComboFunction")->setCurrentIndex(1);
        programs->setCurrentIndex(2);
        form->SetModalResult(mrOk);
    });
    ASSERT_TRUE(step->Ask());
    EXPECT_EQ(step->GetParamText(), QStringLiteral("FormQ7100.Frame1.Button1.1 Two"));
}

#include "extrasteps_test.moc"

TEST_F(ExtraSteps, APostWhoseNumbersDoNotFitIsKeptAsWrittenSaidAndPostsNothing)
{
    PostMsgs().Clear();
    TForm target;
    int received = 0;
    target.OnMessage(Msg::ShowMessage, [&](TMessage &) { ++received; });
    // The registration sends message 27 to this form's handle, so received counts what actually
    // got posted.
    PostMsgs().RegisterPostMsg(27, Msg::ShowMessage, QStringLiteral("ShowMessage"), false, true, target.Handle());
    const QByteArray text = "  Post:             27 ShowMessage;70000;0;Too wide\n"
                            "  Post:             27 ShowMessage;6;9999999999;Too long\n"
                            "  Post:             27 ShowMessage;x;0;No number\n"
                            "  Post:             27 ShowMessage;6;0;Fits\n";
    TAllSteps &list = Read(text);
    // One report for each of the three lines whose numbers do not fit or are not numbers; the line
    // "Fits" gives none.
    EXPECT_EQ(messages.size(), 3) << messages.join('\n').toStdString();
    // The numbers that do not fit stay as written; a field that is no number reads as 0.
    QByteArray back = text;
    back.replace("ShowMessage;x;0", "ShowMessage;0;0");
    EXPECT_EQ(Written(), back);
    TStepContext c;
    // All four steps are executed. The lines that were kept as written must post nothing, while
    // the "x" line, now read as 0, posts like "Fits".
    for (int i = 0; i < 4; ++i)
        list.StepAt(i)->Execute(c);
    ASSERT_TRUE(Eventually([&] { return received >= 2; }));
    // Waiting for two and then handling pending events lets any third post arrive before the exact
    // count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(received, 2); // not the lines whose numbers do not fit
    PostMsgs().Clear();
}

TEST_F(ExtraSteps, RandomTextIntoTheReadersKeepsEveryStepWhole)
{
    // Whatever a line holds, reading it never crashes, and what a step writes reads back to
    // the same text.
    const QString alphabet = QStringLiteral("0123456789 .;:-=?abcXYZ\t\u00e4%\"");
    // A fixed seed makes each run produce the same 400 lines, so a failing line can be found
    // again.
    QRandomGenerator random(17);
    const std::function<std::unique_ptr<TStepBasic>()> makers[] = {
        [] { return std::make_unique<TStepPost>(); },
        [] { return std::make_unique<TStepSetExtraProg>(); },
        [] { return std::make_unique<TStepSetTextProg>(); },
        [] { return std::make_unique<TStepAskUserPasswd>(); },
    };
    for (int round = 0; round < 400; ++round) {
        QString junk;
        // Lengths run from 0 to 39, so empty text is covered as well.
        const int size = random.bounded(40);
        for (int i = 0; i < size; ++i)
            junk += alphabet.at(random.bounded(alphabet.size()));
        for (const auto &make : makers) {
            auto step = make();
            // Junk itself need not survive. What is checked is that the written text, read into a
            // fresh step, writes back unchanged.
            step->SetParamText(junk);
            const QString once = step->GetParamText();
            auto again = make();
            again->SetParamText(once);
            EXPECT_EQ(again->GetParamText(), once) << junk.toStdString();
        }
    }
}
