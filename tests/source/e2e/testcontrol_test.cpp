// The test control channel: the start switch is taken out of the arguments (no other part may
// read it as a port), components are found only when the name is unambiguous, a click acts as a
// finger does and is refused where a finger could not click, and the socket answers line by
// line.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QEventLoop>
#include <QLocalSocket>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <vector>

#include "fields/counter.h"
#include "shell/testcontrol.h"
#include "shell/windowregistry.h"
#include "toolkit/button.h"
#include "toolkit/checkbox.h"
#include "toolkit/form.h"
#include "toolkit/speedbutton.h"

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

TEST(TestControlArgument, IsTakenOutOfTheArgumentsAndNeedsAPath)
{
    struct Case
    {
        std::vector<const char *> in;
        const char *path;
        bool bad;
        std::vector<const char *> out;
    };
    const Case cases[] = {
        {{"q7100", "3", "--test-control", "/tmp/c.sock", "n"}, "/tmp/c.sock", false, {"q7100", "3", "n"}},
        {{"q7100", "--test-control", "/tmp/c.sock"}, "/tmp/c.sock", false, {"q7100"}},
        {{"q7100", "3"}, "", false, {"q7100", "3"}},
        {{"q7100", "3", "--test-control"}, "", true, {"q7100", "3"}},
        {{"q7100", "--test-control", "", "n"}, "", true, {"q7100", "", "n"}},
        // A port argument that merely looks alike is left alone.
        {{"q7100", "--test-controlx", "a"}, "", false, {"q7100", "--test-controlx", "a"}},
    };
    for (const Case &c : cases) {
        std::vector<char *> argv;
        for (const char *a : c.in)
            argv.push_back(const_cast<char *>(a));
        argv.push_back(nullptr);
        int argc = int(c.in.size());
        bool bad = false;
        const QString path = TakeTestControlArgument(argc, argv.data(), &bad);
        SCOPED_TRACE(c.in.size());
        EXPECT_EQ(path, QString::fromLatin1(c.path));
        EXPECT_EQ(bad, c.bad);
        ASSERT_EQ(argc, int(c.out.size()));
        for (int i = 0; i < argc; ++i)
            EXPECT_STREQ(argv[size_t(i)], c.out[size_t(i)]);
        EXPECT_EQ(argv[size_t(argc)], nullptr);
    }
}

class TestControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app_ = std::make_unique<TApplicationObject>();
        a_ = new TForm(app_.get());
        a_->SetName(QStringLiteral("FormA"));
        b_ = new TForm(app_.get());
        b_->SetName(QStringLiteral("FormB"));
        run_ = new TSpeedButton(a_);
        run_->SetName(QStringLiteral("ButtonRun"));
        run_->SetParentControl(a_->ClientWidget());
        run_->SetGroupIndex(1);
        run_->SetAllowAllUp(true);
        for (TForm *f : {a_, b_}) {
            auto *ok = new TButton(f);
            ok->SetName(QStringLiteral("ButtonOK"));
            ok->SetParentControl(f->ClientWidget());
            QObject::connect(ok, &TControl::OnClick, ok, [this, f] { clicked_ << f->Name(); });
        }
        box_ = new TCheckBox(a_);
        box_->SetName(QStringLiteral("CheckBoxFast"));
        box_->SetParentControl(a_->ClientWidget());
        counter_ = new TCounter(b_);
        counter_->SetName(QStringLiteral("CounterKpl"));
        counter_->SetParentControl(b_->ClientWidget());
        counter_->SetValue(6);
        a_->Show();
        b_->Show();
    }
    void TearDown() override { app_.reset(); }

    std::unique_ptr<TApplicationObject> app_;
    TForm *a_ = nullptr, *b_ = nullptr;
    TSpeedButton *run_ = nullptr;
    TCheckBox *box_ = nullptr;
    TCounter *counter_ = nullptr;
    QStringList clicked_;
    TTestControl control_;
};

TEST_F(TestControl, ClicksActAsAFingerAndOnlyWhereOneCould)
{
    // A toggle button goes down and up again, as under a finger.
    EXPECT_EQ(control_.Execute(QStringLiteral("click FormA.ButtonRun")), QStringLiteral("ok"));
    EXPECT_TRUE(run_->Down());
    EXPECT_EQ(control_.Execute(QStringLiteral("click ButtonRun")), QStringLiteral("ok"));
    EXPECT_FALSE(run_->Down());
    EXPECT_EQ(control_.Execute(QStringLiteral("click CheckBoxFast")), QStringLiteral("ok"));
    EXPECT_TRUE(box_->Checked());

    // A name two windows hold is not guessed at; the window decides.
    const QString ambiguous = control_.Execute(QStringLiteral("click ButtonOK"));
    EXPECT_TRUE(ambiguous.startsWith(QLatin1String("error ButtonOK is not unique"))) << ambiguous.toStdString();
    EXPECT_TRUE(ambiguous.contains(QLatin1String("FormA.ButtonOK")) && ambiguous.contains(QLatin1String("FormB.ButtonOK")));
    EXPECT_TRUE(clicked_.isEmpty());
    EXPECT_EQ(control_.Execute(QStringLiteral("click FormB.ButtonOK")), QStringLiteral("ok"));
    EXPECT_EQ(clicked_, QStringList{QStringLiteral("FormB")});

    // What a finger cannot reach is refused, and nothing happens.
    run_->SetEnabled(false);
    EXPECT_EQ(control_.Execute(QStringLiteral("click FormA.ButtonRun")), QStringLiteral("error FormA.ButtonRun is disabled"));
    EXPECT_FALSE(run_->Down());
    run_->SetEnabled(true);
    b_->Hide();
    EXPECT_EQ(control_.Execute(QStringLiteral("click FormB.ButtonOK")), QStringLiteral("error FormB.ButtonOK is not visible"));
    EXPECT_EQ(clicked_.size(), 1);
    EXPECT_EQ(control_.Execute(QStringLiteral("click FormA.NoSuchButton")), QStringLiteral("error no component NoSuchButton in FormA"));
    EXPECT_EQ(control_.Execute(QStringLiteral("click NoSuchButton")), QStringLiteral("error no component NoSuchButton"));
    EXPECT_EQ(control_.Execute(QStringLiteral("jump FormA")), QStringLiteral("error unknown command jump"));
}

TEST_F(TestControl, PropertiesAreReadAndWrittenByDottedPath)
{
    EXPECT_EQ(control_.Execute(QStringLiteral("get FormB.CounterKpl.Value")), QStringLiteral("ok 6"));
    EXPECT_EQ(control_.Execute(QStringLiteral("get CounterKpl.Value")), QStringLiteral("ok 6"));
    EXPECT_EQ(control_.Execute(QStringLiteral("set FormB.CounterKpl.Value 12.5")), QStringLiteral("ok"));
    EXPECT_DOUBLE_EQ(counter_->GetValue(), 12.5);
    EXPECT_EQ(control_.Execute(QStringLiteral("get FormA.ButtonRun.Down")), QStringLiteral("ok False"));
    EXPECT_EQ(control_.Execute(QStringLiteral("set FormA.CheckBoxFast.Checked True")), QStringLiteral("ok"));
    EXPECT_TRUE(box_->Checked());
    // A caption with a line break stays one answer line.
    a_->SetCaption(QStringLiteral("two\nlines"));
    EXPECT_EQ(control_.Execute(QStringLiteral("get FormA.Caption")), QStringLiteral("ok two\\nlines"));
    EXPECT_TRUE(control_.Execute(QStringLiteral("get FormA.NoSuchProperty")).startsWith(QLatin1String("error")));
    EXPECT_EQ(control_.Execute(QStringLiteral("get FormA")), QStringLiteral("error no property given for FormA"));
    EXPECT_TRUE(control_.Execute(QStringLiteral("set FormB.CounterKpl.Value many")).startsWith(QLatin1String("error")));
    EXPECT_DOUBLE_EQ(counter_->GetValue(), 12.5);
}

TEST_F(TestControl, TheSocketAnswersLineByLineAndQuitEndsThroughItsHandler)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("c.sock"));
    ASSERT_TRUE(control_.Listen(path));
    // A path in use is not taken over from the one who has it, nor a file that is no socket.
    TTestControl second;
    QString error;
    EXPECT_FALSE(second.Listen(path, &error));
    EXPECT_TRUE(error.contains(QLatin1String("in use"))) << error.toStdString();
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    EXPECT_FALSE(second.Listen(file, &error));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    bool quit = false;
    control_.SetQuitHandler([&] { quit = true; });

    QLocalSocket s;
    s.connectToServer(path);
    ASSERT_TRUE(s.waitForConnected(5000));
    // Two commands in one write, answered in order.
    s.write("ping\nget FormB.CounterKpl.Value\n");
    QStringList answers;
    QDeadlineTimer deadline(10000);
    while (answers.size() < 2 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (s.canReadLine())
            answers << QString::fromUtf8(s.readLine()).trimmed();
    }
    EXPECT_EQ(answers, (QStringList{QStringLiteral("ok pong"), QStringLiteral("ok 6")}));
    s.write("quit\n");
    deadline.setRemainingTime(10000);
    while (!quit && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(quit);
}

} // namespace

namespace {

// A click that opens a modal question runs an event loop of its own; a client that hangs up
// meanwhile (socat does after its wait) must not take the socket away under the command: it
// goes once the command is done, unanswered, and the channel serves the next client.
TEST_F(TestControl, AClientThatHangsUpDuringAModalCommandIsNotAnswered)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("c.sock"));
    ASSERT_TRUE(control_.Listen(path));
    QLocalSocket s;
    QPointer<QLocalSocket> served;
    bool keptThroughTheLoop = false;
    auto *ok = qobject_cast<TButton *>(FindComponent(a_, QStringLiteral("ButtonOK")));
    ASSERT_NE(ok, nullptr);
    QObject::connect(ok, &TControl::OnClick, ok, [&] {
        served = control_.findChild<QLocalSocket *>();
        ASSERT_FALSE(served.isNull());
        // The modal question's loop: the client hangs up, and what that brings runs here.
        QEventLoop loop;
        QObject::connect(served, &QObject::destroyed, &loop, &QEventLoop::quit);
        QObject::connect(served, &QLocalSocket::disconnected, &loop,
                         [&loop] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        s.disconnectFromServer();
        loop.exec();
        keptThroughTheLoop = !served.isNull();
    });
    s.connectToServer(path);
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write("click FormA.ButtonOK\nping\n");
    s.flush();
    QDeadlineTimer deadline(10000);
    while (!clicked_.contains(QStringLiteral("FormA")) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(keptThroughTheLoop);
    deadline.setRemainingTime(10000);
    while (served && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(served.isNull()) << "the hung-up socket goes after its command";
    // The channel still serves the next client.
    QLocalSocket next;
    next.connectToServer(path);
    ASSERT_TRUE(next.waitForConnected(5000));
    next.write("ping\n");
    QString answer;
    deadline.setRemainingTime(10000);
    while (answer.isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (next.canReadLine())
            answer = QString::fromUtf8(next.readLine()).trimmed();
    }
    EXPECT_EQ(answer, QStringLiteral("ok pong"));
}

} // namespace
