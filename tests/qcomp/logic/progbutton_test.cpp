// The program-bound picture button: which events its press and release run, quiet state
// changes, and the state it keeps in the settings (when its Ini saves automatically) and
// restores, with its program, at start.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>

#include "errors/errorlog.h"
#include "logic/progbutton.h"
#include "qcomp/errors/errorfixture.h"
#include "toolkit/form.h"

namespace {

// Stands in for a "Logic Programs" window: the programs it is asked to start.
class TButtonPrograms : public QObject
{
    Q_OBJECT
public:
    QStringList started;
public slots:
    bool StartProgram(const QString &name, bool)
    {
        started << name;
        return true;
    }
};

const QString kWindow = QStringLiteral("object FormButtons: TForm\n"
                                       "  object Toggle: TqProgButton\n"
                                       "    GroupIndex = 1\n"
                                       "    Ini.AutoSave = True\n"
                                       "    Progs.Names.Strings = (\n"
                                       "      'Up'\n"
                                       "      'Down'\n"
                                       "      'Stays'\n"
                                       "      'Follows')\n"
                                       "  end\n"
                                       "end\n");

class ProgButton : public ErrorSandbox
{
protected:
    std::unique_ptr<TForm> Window()
    {
        auto form = std::make_unique<TForm>();
        QString error;
        EXPECT_TRUE(form->LoadLayout(kWindow, &error)) << error.toStdString();
        return form;
    }
    static TqProgButton *Toggle(TForm &form)
    {
        return qobject_cast<TqProgButton *>(FindComponent(&form, QStringLiteral("Toggle")));
    }
};

} // namespace

TEST_F(ProgButton, PressAndReleaseRunTheirEventsAndQuietWritesRunNothing)
{
    auto form = Window();
    TqProgButton *b = Toggle(*form);
    ASSERT_NE(b, nullptr);
    TButtonPrograms programs;
    b->Progs()->SetFormProg(&programs);
    // A touch on the button: press, then release (the test channel's click is the same).
    b->Button()->click();
    EXPECT_TRUE(b->Down());
    b->Button()->click();
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(programs.started, (QStringList{"Down", "Stays", "Follows", "Up"}));

    programs.started.clear();
    b->SetAsString(QStringLiteral("101"));
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(b->AsString(), QStringLiteral("1"));
    b->SetAsString(QStringLiteral("100"));
    EXPECT_FALSE(b->Down());
    EXPECT_TRUE(programs.started.isEmpty());
    // A program (or anything else) changing the state runs the program of the new state.
    b->SetAsString(QStringLiteral("1"));
    b->SetDown(false);
    EXPECT_EQ(programs.started, (QStringList{"Down", "Up"}));
}

TEST_F(ProgButton, SavedDownStateComesBackAndRunsItsProgramOnceTheListExists)
{
    TErrorLog log;
    ExtraComponentErrorType()->SetLog(true);
    {
        auto form = Window();
        TqProgButton *b = Toggle(*form);
        // Made up: the restored state's program waits for a program list.
        EXPECT_EQ(b->Progs()->PendingEvent(), 0);
        b->Button()->click(); // down, saved at the release
    }
    ResetIniReadOrder();
    auto form = Window();
    TqProgButton *b = Toggle(*form);
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(b->Progs()->PendingEvent(), 1);
    TButtonPrograms programs;
    b->Progs()->SetFormProg(&programs);
    RunPendingProgramEvents();
    RunPendingProgramEvents();
    EXPECT_EQ(programs.started, QStringList{"Down"});
    // The debug channel of the bound controls tells each event by control and number.
    log.Drain();
    EXPECT_TRUE(FileLines().contains(QStringLiteral("ex\tToggle:1"))) << FileLines().join('\n').toStdString();
    ExtraComponentErrorType()->SetLog(false);
}

#include "progbutton_test.moc"
