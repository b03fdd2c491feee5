/*
 * Tests the scripted prompt service, how a modal form ends, and menu shortcut codes.
 * TScopedPrompts hands out its queued answers in order and records every request. A question asked
 * after the queue is empty gets mrCancel and is counted as unexpected.
 */
#include <gtest/gtest.h>

#include "toolkit/button.h"
#include "toolkit/form.h"
#include "toolkit/menu.h"
#include "toolkit/prompt.h"

TEST(Prompt, ScriptedServiceAnswersInOrderAndCountsSurprises)
{
    TScopedPrompts prompts;
    prompts->Answer(mrYes);
    // This answer is computed from the request, so the value 21 comes back as 42.
    prompts->AnswerWith([](const TPromptRequest &r) { return TPromptAnswer{mrOk, r.values.value("value").toDouble() * 2}; });

    EXPECT_EQ(MessageDlg("Overwrite?", TPromptIcon::Question, {mrYes, mrNo}), mrYes);
    TPromptRequest number;
    number.kind = "number";
    number.values.insert("value", 21.0);
    const TPromptAnswer a = Prompts().Ask(number);
    EXPECT_EQ(a.result, mrOk);
    EXPECT_DOUBLE_EQ(a.value.toDouble(), 42.0);
    // The queue is empty by now, so this third question yields mrCancel and adds 1 to Unexpected,
    // yet it is still recorded, giving 3 in Asked.
    EXPECT_EQ(MessageDlg("Again?", TPromptIcon::Question, {mrYes, mrNo}), mrCancel);
    EXPECT_EQ(prompts->Unexpected(), 1);
    ASSERT_EQ(prompts->Asked().size(), 3);
    EXPECT_EQ(prompts->Asked().at(0).text, QStringLiteral("Overwrite?"));
}

TEST(Prompt, ModalWindowEndsWithTheButtonsModalResult)
{
    TForm form;
    auto *ok = new TButton(&form);
    ok->SetParentControl(&form);
    ok->SetModalResult(mrOk);
    // The queued click only runs once ShowModal's loop processes events, so the button's mrOk is
    // what ends that loop.
    QMetaObject::invokeMethod(ok, [ok] { ok->Click(); }, Qt::QueuedConnection);
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(form.isVisible());

    // Closing without any modal result set makes ShowModal return mrCancel.
    QMetaObject::invokeMethod(&form, [&form] { form.Close(); }, Qt::QueuedConnection);
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST(Menu, ShortCutCodesMapToKeysAndBack)
{
    struct Case { int code; QKeySequence key; };
    // Per the table, 0x2000 adds Shift, 0x4000 Ctrl and 0x8000 Alt to the key code in the low
    // byte; 0x6000 | '1' therefore maps to Ctrl+Shift+1.
    const Case cases[] = {
        {0x4000 | 'S', QKeySequence(Qt::CTRL | Qt::Key_S)},
        {0x8000 | 'X', QKeySequence(Qt::ALT | Qt::Key_X)},
        {0x70, QKeySequence(Qt::Key_F1)},
        {0x2000 | 0x7B, QKeySequence(Qt::SHIFT | Qt::Key_F12)},
        {0x4000 | 0x2E, QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {0x6000 | '1', QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_1)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShortCutToKey(c.code), c.key) << c.code;
        EXPECT_EQ(KeyToShortCut(c.key), c.code) << c.code;
    }
    // Code 0 gives an empty key sequence rather than a key.
    EXPECT_TRUE(ShortCutToKey(0).isEmpty());
    EXPECT_EQ(TextToShortCut("Ctrl+S"), 0x4000 | 'S');
}
