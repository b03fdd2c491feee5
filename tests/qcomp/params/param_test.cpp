/*
 * Tests TqParam, a value field on a window. It asks for a number through a prompt, checks it
 * against its limits, runs the window's BeforeAsk, AfterAsk and AfterSet handlers, traces the
 * change and saves it under the window name plus "-Params" in the program's settings file. A probe
 * window records each handler call and can refuse the prompt or raise the entered value; its
 * layout text binds the first field to those handlers. The fixture installs a change hook that
 * collects trace lines and fixes the locale, and TearDown undoes both.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <memory>

#include "params/param.h"
#include "qcomp/settings/settingsfixture.h"
#include "toolkit/form.h"

namespace {

// A window with its handlers, as the program's windows bind them from layout text.
class TFormParamProbe : public TForm
{
    Q_OBJECT
public:
    explicit TFormParamProbe(QObject *owner = nullptr) : TForm(owner) {}
    bool allowAsk = true;
    double raiseTo = 0;
    QStringList calls;

public slots:
    void ParamSpeedBeforeAsk(QObject *, double &, bool &accept)
    {
        calls << QStringLiteral("before");
        // Clearing accept stops Ask before any prompt is shown.
        accept = allowAsk;
    }
    void ParamSpeedAfterAsk(QObject *, double &val, bool &)
    {
        calls << QStringLiteral("after");
        // val is changed only upward, so the value set is at least raiseTo.
        if (raiseTo > val)
            val = raiseTo;
    }
    void ParamSpeedAfterSet(QObject *, double &val, bool &)
    {
        // QString::number prints 2.0 as "2", which the expected call list relies on.
        calls << QStringLiteral("set:") + QString::number(val);
    }
};

// Desim = 1 gives one decimal, seen in the prompt request and in the stored text "2.0".
// ParamErrorLimit has no Desim and stores whole numbers such as 5000.
const char *kWindow = R"(object FormLine: TFormParamProbe
  Width = 400
  Height = 200
  object ParamSpeed: TqParam
    Left = 8
    Top = 8
    Width = 250
    Height = 32
    Caption = 'Speed'
    Desim = 1
    MinValue = 0
    MaxValue = 100
    BeforeAsk = ParamSpeedBeforeAsk
    AfterAsk = ParamSpeedAfterAsk
    AfterSet = ParamSpeedAfterSet
  end
  object ParamErrorLimit: TqParam
    Left = 8
    Top = 48
    Prompt = 'Errors kept in the log'
    MaxValue = 5000
  end
end)";

class Param : public SettingsSandbox
{
protected:
    void SetUp() override
    {
        SettingsSandbox::SetUp();
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Each traced change arrives as one line. TearDown clears the hook so it never refers to a
        // destroyed fixture.
        SetParamChangeHook([this](const QString &line) { traced_ << line; });
    }
    void TearDown() override
    {
        SetParamChangeHook(nullptr);
        QLocale::setDefault(saved_);
        SettingsSandbox::TearDown();
    }

    std::unique_ptr<TFormParamProbe> MakeWindow()
    {
        auto form = std::make_unique<TFormParamProbe>();
        form->SetName(QStringLiteral("FormLine"));
        QString error;
        // A layout error is reported with EXPECT, not ASSERT, so the window is still returned and
        // later component lookups may give null.
        EXPECT_TRUE(form->LoadLayout(QString::fromLatin1(kWindow), &error)) << error.toStdString();
        return form;
    }
    static TqParam *Speed(TForm &form) { return qobject_cast<TqParam *>(FindComponent(&form, QStringLiteral("ParamSpeed"))); }

    QStringList traced_;
    QLocale saved_;
};

} // namespace

TEST_F(Param, AskedThroughTheKeypadTracedSavedAndShownAfterARestart)
{
    WriteFile(ProgIni(), "[FormLine-Params]\nSpeed=1.5\n");
    {
        std::unique_ptr<TFormParamProbe> form = MakeWindow();
        TqParam *speed = Speed(*form);
        ASSERT_NE(speed, nullptr);
        // The stored 1.5 is shown as soon as the layout has loaded.
        EXPECT_EQ(speed->ShownText(), QStringLiteral("1.5"));

        // Two answers are queued. 100.5 is over MaxValue 100, so the prompt asks again and takes
        // 2.0. Only the accepted value is set, traced and saved.
        Prompts().Answer(mrOk, 100.5); // over the limit: the keypad stays open
        Prompts().Answer(mrOk, 2.0);
        speed->Click();
        const QList<TPromptRequest> asked = Prompts().Asked();
        ASSERT_EQ(asked.size(), 2);
        EXPECT_EQ(asked[0].text, QStringLiteral("Speed"));
        EXPECT_EQ(asked[0].values.value("decimals").toInt(), 1);
        EXPECT_DOUBLE_EQ(asked[0].values.value("max").toDouble(), 100);
        EXPECT_EQ(traced_, QStringList{"ParamSpeed: 1.5 -> 2.0"});
        EXPECT_EQ(speed->ShownText(), QStringLiteral("2.0"));
        EXPECT_EQ(IniValue(ProgIni(), "FormLine-Params", "Speed"), QStringLiteral("2.0")); // at once
        // AfterAsk runs once, for the accepted value, between BeforeAsk and AfterSet.
        EXPECT_EQ(form->calls, (QStringList{"before", "after", "set:2"}));
    }
    // The settings store and the window are made again, as at the next start.
    ResetIniReadOrder();
    std::unique_ptr<TFormParamProbe> again = MakeWindow();
    EXPECT_EQ(Speed(*again)->ShownText(), QStringLiteral("2.0"));
    EXPECT_DOUBLE_EQ(Speed(*again)->GetValue(), 2.0);
}

TEST_F(Param, EventsAndCancelDecideWhatIsSet)
{
    std::unique_ptr<TFormParamProbe> form = MakeWindow();
    TqParam *speed = Speed(*form);
    speed->SetValue(10);

    form->allowAsk = false; // BeforeAsk says no: no keypad at all
    EXPECT_FALSE(speed->Ask());
    EXPECT_TRUE(Prompts().Asked().isEmpty());

    form->allowAsk = true;
    Prompts().Answer(mrCancel); // cancelled: nothing set, traced or saved
    EXPECT_FALSE(speed->Ask());
    EXPECT_DOUBLE_EQ(speed->GetValue(), 10);
    EXPECT_TRUE(traced_.isEmpty());
    EXPECT_EQ(IniValue(ProgIni(), "FormLine-Params", "Speed"), QStringLiteral("<none>"));

    form->raiseTo = 20; // AfterAsk raises the entered value: the raised one is set and stored
    Prompts().Answer(mrOk, 12.0);
    EXPECT_TRUE(speed->Ask());
    EXPECT_DOUBLE_EQ(speed->GetValue(), 20);
    EXPECT_EQ(IniValue(ProgIni(), "FormLine-Params", "Speed"), QStringLiteral("20.0"));
    EXPECT_EQ(traced_, QStringList{"ParamSpeed: 10.0 -> 20.0"});

    // The limits are inclusive; the prompt falls back from Prompt to hint, caption and name.
    auto *limit = qobject_cast<TqParam *>(FindComponent(form.get(), QStringLiteral("ParamErrorLimit")));
    // 5000 equals MaxValue and is accepted at the first answer.
    Prompts().Answer(mrOk, 5000.0);
    EXPECT_TRUE(limit->Ask());
    EXPECT_EQ(Prompts().Asked().last().text, QStringLiteral("Errors kept in the log"));
    EXPECT_EQ(IniValue(ProgIni(), "FormLine-Params", "ErrorLimit"), QStringLiteral("5000"));
    // With Prompt and Caption emptied, only the name is left, because this field was given no
    // hint.
    limit->SetPrompt(QString());
    limit->SetCaption(QString());
    Prompts().Answer(mrOk, 0.0);
    EXPECT_TRUE(limit->Ask());
    EXPECT_EQ(Prompts().Asked().last().text, QStringLiteral("ParamErrorLimit"));
}

TEST_F(Param, ReversedLimitsStillAskTheRange)
{
    TForm form;
    form.SetName(QStringLiteral("FormLine"));
    auto *p = new TqParam(&form);
    p->SetName(QStringLiteral("ParamGap"));
    EXPECT_EQ(p->Caption(), QStringLiteral("Gap")); // the naming rule cuts "Param"
    // The minimum 50 lies above the maximum 10, yet the prompt gets min 10, the lower limit, and
    // 30 between them is accepted.
    p->SetMinValue(50);
    p->SetMaxValue(10);
    Prompts().Answer(mrOk, 30.0);
    EXPECT_TRUE(p->Ask());
    EXPECT_DOUBLE_EQ(p->GetValue(), 30);
    EXPECT_DOUBLE_EQ(Prompts().Asked().last().values.value("min").toDouble(), 10);
}

#include "param_test.moc"
