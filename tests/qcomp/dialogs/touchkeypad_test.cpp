// One touch on a number field asks for the number once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "fields/counter.h"
#include "params/param.h"
#include "toolkit/form.h"
#include "toolkit/prompt.h"

namespace {

void Touch(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace

TEST(TouchKeypad, OneTouchOnANumberFieldGivesOneKeypad)
{
    TScopedPrompts prompts;
    TForm form;
    form.SetName(QStringLiteral("FormTouch"));
    auto *param = new TqParam(&form);
    param->SetName(QStringLiteral("ParamLength"));
    param->SetParentControl(form.ClientWidget());
    param->SetBounds(0, 0, 240, 32);
    param->SetMaxValue(10000);
    // A field whose click the window handles itself (the conveyor position).
    auto *field = new TCounter(&form);
    field->SetName(QStringLiteral("CounterConveyor"));
    field->SetParentControl(form.ClientWidget());
    field->SetBounds(0, 40, 240, 32);
    field->SetCaption(QStringLiteral("Conveyor"));
    field->SetLabelWidth(80); // both parts big enough to be touched
    int fieldAsks = 0;
    QObject::connect(field, &TControl::OnClick, [&] {
        double v = 0;
        ++fieldAsks;
        TPromptRequest r;
        r.kind = QStringLiteral("number");
        Prompts().Ask(r);
        (void)v;
    });
    form.Show();

    // Both parts of a field: the caption and the value.
    int touches = 0;
    for (TCounter *c : {static_cast<TCounter *>(param), field})
        for (QWidget *part : c->findChildren<TControl *>(Qt::FindDirectChildrenOnly)) {
            prompts->Answer(mrOk, 12.5);
            Touch(part);
            ++touches;
        }
    ASSERT_EQ(touches, 4);
    EXPECT_EQ(prompts->Asked().size(), 4) << "a keypad that had to be confirmed twice";
    EXPECT_EQ(fieldAsks, 2);
    EXPECT_DOUBLE_EQ(param->GetValue(), 12.5);
}
