/*
 * Tests the post-message registry and the Post step that sends its entries. Each test starts and
 * ends with an empty registry, so the main-window entries registered here do not leak into other
 * tests. The first test checks the registered entries, how a later registration for an existing
 * key updates it, how ReplaceTarget moves entries to a new window handle and that names are cut.
 * The second feeds parameter texts to TStepPost and checks what the recording receiver gets.
 */
#include "logic/availablesteps.h"
#include "logic/postmsgs.h"
#include "logic/steppost.h"
#include "toolkit/handles.h"
#include "toolkit/messages.h"
#include "support/messagerecorder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace {

using Receiver = TMessageRecorder;

class PostMsgsTest : public ::testing::Test
{
protected:
    void SetUp() override { PostMsgs().Clear(); }
    void TearDown() override { PostMsgs().Clear(); }
};

TEST_F(PostMsgsTest, MainWindowEntriesAndUpdates)
{
    RegisterMainWindowPostMsgs(7);
    EXPECT_EQ(PostMsgs().Count(), 32);
    EXPECT_EQ(PostMsgs().IndexOfKey(16), -1); // no key 16
    // Keys are not numbered 1 to 32 in a row: 16 is absent and 33 present, so Count and the
    // highest key differ.
    EXPECT_EQ(PostMsgs().NameOfKey(33), "WmRunNoMove");
    EXPECT_EQ(PostMsgs().NameOfKey(99), "");
    TPostMsg e;
    ASSERT_TRUE(PostMsgs().Find(27, &e));
    EXPECT_EQ(e.Msg, Msg::ShowMessage);
    EXPECT_TRUE(e.HasText);
    ASSERT_TRUE(PostMsgs().Find(32, &e));
    EXPECT_TRUE(e.WithValue);
    EXPECT_EQ(e.Msg, 0x48E);

    // An update keeps what is not given and clears HasText.
    PostMsgs().RegisterPostMsg(27, 0, QString(), false, true, 0);
    ASSERT_TRUE(PostMsgs().Find(27, &e));
    EXPECT_EQ(e.Msg, Msg::ShowMessage);
    EXPECT_EQ(e.Name, "ShowMessage");
    EXPECT_EQ(e.Target, 7);
    EXPECT_FALSE(e.HasText);
    EXPECT_EQ(PostMsgs().Count(), 32);

    // A window re-created with a new handle takes its entries along.
    PostMsgs().RegisterPostMsg(41, 0x590, QStringLiteral("GreasingStart"), false, false, 9);
    // Only entries whose target is 7 move; key 41, registered for target 9, keeps it.
    PostMsgs().ReplaceTarget(7, 8);
    ASSERT_TRUE(PostMsgs().Find(1, &e));
    EXPECT_EQ(e.Target, 8);
    ASSERT_TRUE(PostMsgs().Find(41, &e));
    EXPECT_EQ(e.Target, 9);
    // Names are cut to 30 characters.
    PostMsgs().RegisterPostMsg(50, 1, QString(40, QLatin1Char('x')), false, false, 1);
    EXPECT_EQ(PostMsgs().NameOfKey(50).size(), 30);
}

TEST_F(PostMsgsTest, PostStepPostsTextValueAndNothingForUnknownKeys)
{
    const int index = TAvailableSteps::Instance().IndexOfName(QStringLiteral("Post"));
    ASSERT_GE(index, 0);
    ASSERT_NE(dynamic_cast<const TStepPost *>(TAvailableSteps::Instance().At(index)), nullptr);

    Receiver r;
    RegisterMainWindowPostMsgs(r.handle);
    TStepContext ctx;

    struct Case { const char *param; int msg; int w; int l; const char *text; const char *paramBack; };
    // The fourth case shows that the name in the text is replaced by the registered name and that
    // values are cut toward zero (2.9 becomes 2, -3.7 becomes -3); the fifth shows that an
    // unreadable or missing value reads as 0.
    const Case cases[] = {
        {"1 CutDone;0;0", Msg::CutDone, 0, 0, "", "1 CutDone;0;0"},
        {"9 LineMustWait;1;4", Msg::LineMustWait, 1, 4, "", "9 LineMustWait;1;4"},
        {"27 ShowMessage;6;0;Hello;world\\nline 2", Msg::ShowMessage, 6, 0, "Hello;world\\nline 2",
         "27 ShowMessage;6;0;Hello;world\\nline 2"},
        {"10 whatever;2.9;-3.7", Msg::LineMustStop, 2, -3, "", "10 LineMustStop;2;-3"},
        {"11 ErrorPulse;x;", Msg::ErrorPulse, 0, 0, "", "11 ErrorPulse;0;0"},
    };
    size_t n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.param);
        TStepPost step;
        step.SetParamText(QString::fromUtf8(c.param));
        EXPECT_EQ(step.GetParamText(), QString::fromUtf8(c.paramBack));
        step.Execute(ctx);
        // Waits until the n-th message has arrived, so back() is the message this case posted.
        ASSERT_TRUE(r.WaitFor(++n));
        const TMessage &m = r.got.back();
        EXPECT_EQ(m.msg, c.msg);
        EXPECT_EQ(m.wParam, c.w);
        EXPECT_EQ(m.lParam, c.l);
        EXPECT_EQ(m.text, QString::fromUtf8(c.text));
    }

    // A key nobody registered loads, keeps its key and posts nothing.
    TStepPost unknown;
    unknown.SetParamText(QStringLiteral("77 Gone;1;2"));
    EXPECT_EQ(unknown.MsgKey, 77);
    // Execute still moves on to the next line although it posts nothing.
    EXPECT_EQ(unknown.Execute(ctx), unknown.NextLine());
    TStepPost last;
    last.SetParamText(QStringLiteral("3 CutIsUp;0;0"));
    last.Execute(ctx);
    ASSERT_TRUE(r.WaitFor(n + 1));
    EXPECT_EQ(r.got.back().msg, Msg::CutIsUp); // the unknown key's post never arrived before it
}

} // namespace
