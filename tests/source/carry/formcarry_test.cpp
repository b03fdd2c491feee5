// The carry window: made by its registry step, its fields and boxes from the settings, every
// change written to the settings at once, and the boxes working the carry.
#include <gtest/gtest.h>

#include "carry/formcarry.h"
#include "fields/counter.h"
#include "settings/checkboxini.h"
#include "settings/inifile.h"
#include "settings/inireadorder.h"
#include "shell/application.h"
#include "shell/windowregistry.h"
#include "toolkit/button.h"
#include "toolkit/component.h"
#include "source/programsandbox.h"

namespace {

class FormCarry : public ProgramSandbox
{
protected:
    TFormCarry *CreateByStep()
    {
        RegisterProgramClasses();
        app_ = std::make_unique<TApplicationObject>();
        for (const TWindowStep &step : WindowSteps())
            if (QByteArray(step.name) == "FormCarry") {
                QString error;
                QObject *w = CreateRegistryWindow(step, &error);
                EXPECT_NE(w, nullptr) << error.toStdString();
                return qobject_cast<TFormCarry *>(w);
            }
        return nullptr;
    }
    QString Stored(const char *key)
    {
        IniReadOrder().Flush();
        return TIniFile(Path(QStringLiteral("q7100.ini"))).ReadString(QStringLiteral("FormCarry"), QLatin1String(key), QString());
    }
    std::unique_ptr<TApplicationObject> app_;
};

} // namespace

TEST_F(FormCarry, MadeByItsStepFromTheSettingsAndWritesEveryChange)
{
    Write(QStringLiteral("q7100.ini"), "[FormCarry]\nParamMaxLineHz=30\ncbUseCarry=1\ncbNowUseCarry=1\n");
    ResetIniReadOrder();
    TFormCarry *w = CreateByStep();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Caption(), QStringLiteral("Carry parameters"));
    EXPECT_EQ(w->Name(), QStringLiteral("FormCarry"));

    // Defaults, and what the settings hold, reach the core.
    const TCarrySettings s = w->Core().Settings();
    EXPECT_DOUBLE_EQ(s.maxLineHz, 30);
    EXPECT_DOUBLE_EQ(s.prosLineSpeed, 90);
    EXPECT_DOUBLE_EQ(s.cutCarry, 1000);
    EXPECT_DOUBLE_EQ(s.m, 60);
    EXPECT_EQ(s.whenCarryRet, 2);
    EXPECT_TRUE(w->Core().UseCarry());
    EXPECT_TRUE(w->Core().NowUseCarry());
    EXPECT_FALSE(w->Core().CarryIsAway());
    EXPECT_EQ(w->Param(QStringLiteral("ParamMinUseCarry"))->Caption(), QStringLiteral("Min.len to use carry"));
    EXPECT_EQ(w->NowUseCarryBox()->Caption(), QStringLiteral("Use carry now (temp)"));

    // Touch: every field, box and button at least 40 px high.
    for (QObject *c : w->findChildren<QObject *>()) {
        if (auto *f = qobject_cast<TCounter *>(c)) {
            EXPECT_GE(f->Height(), 40) << f->Name().toStdString();
        }
        if (auto *b = qobject_cast<TCheckBoxIni *>(c)) {
            EXPECT_GE(b->Height(), 40) << b->Name().toStdString();
        }
        if (auto *b = qobject_cast<TButton *>(c)) {
            EXPECT_GE(b->Height(), 40) << b->Caption().toStdString();
        }
    }
    for (const char *name : {"ButtonInverter", "ButtonUpdate", "ButtonOK"})
        EXPECT_NE(FindComponent(w, QLatin1String(name)), nullptr) << name;

    // A changed value is in the settings at once, not only when the window goes.
    w->Param(QStringLiteral("ParamM"))->SetValue(75);
    EXPECT_DOUBLE_EQ(Stored("ParamM").toDouble(), 75);
    EXPECT_DOUBLE_EQ(w->Core().Settings().m, 75);

    // Unchecking "Use carry" unchecks "Use carry now (temp)" and the carry goes away; the
    // boxes show it and keep it.
    w->UseCarryBox()->SetChecked(false);
    EXPECT_FALSE(w->Core().UseCarry());
    EXPECT_FALSE(w->NowUseCarryBox()->Checked());
    EXPECT_TRUE(w->CarryIsAwayBox()->Checked());
    EXPECT_EQ(Stored("cbUseCarry"), QStringLiteral("0"));
    EXPECT_EQ(Stored("cbNowUseCarry"), QStringLiteral("0"));
    EXPECT_EQ(Stored("CBCarryIsAway"), QStringLiteral("1"));
    delete w;
}

TEST_F(FormCarry, LengthRuleShowsInTheBoxes)
{
    Write(QStringLiteral("q7100.ini"), "[FormCarry]\ncbUseCarry=1\ncbNowUseCarry=1\n");
    ResetIniReadOrder();
    TFormCarry w;
    QStringList programs;
    TCarryHooks h;
    h.command = [&](const QString &name, const TCarryParams &) { programs << name; };
    w.SetHooks(h);
    w.Core().UseByLength(1000);
    EXPECT_EQ(programs, QStringList{QStringLiteral("CarryAway")});
    EXPECT_FALSE(w.NowUseCarryBox()->Checked());
    EXPECT_TRUE(w.CarryIsAwayBox()->Checked());
    // The operator checks it again: the carry returns.
    w.NowUseCarryBox()->SetChecked(true);
    EXPECT_EQ(programs, (QStringList{QStringLiteral("CarryAway"), QStringLiteral("CarryRet")}));
    EXPECT_FALSE(w.CarryIsAwayBox()->Checked());
}
