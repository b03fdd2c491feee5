// The error window, the options window and the comment dialog, on a real settings file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <memory>
#include <thread>

#include "errorfixture.h"
#include "errors/commentlist.h"
#include "errors/errcheckbox.h"
#include "errors/formerrorcomment.h"
#include "errors/formerroropt.h"
#include "params/param.h"
#include "settings/inisave.h"
#include "toolkit/button.h"
#include "toolkit/checkbox.h"
#include "toolkit/classregistry.h"
#include "toolkit/combobox.h"

namespace {

// Keeps one error window per test in `errors_`. Open makes it, and TearDown destroys it before the
// sandbox's own teardown.
class ErrorWindow : public ErrorSandbox
{
protected:
    void TearDown() override
    {
        // Resets the window first, so it is destroyed while the state that ErrorSandbox set up
        // still exists.
        errors_.reset();
        ErrorSandbox::TearDown();
    }

    // A second call makes a new window and destroys the one before it when the pointer is
    // reassigned.
    TErrors &Open()
    {
        errors_ = std::make_unique<TErrors>();
        return *errors_;
    }
    // Finds a child of the window by name. qobject_cast gives nullptr for an unknown name or a
    // component of another class. Open must come first.
    template <class T>
    T *Part(const char *name) const
    {
        return qobject_cast<T *>(FindComponent(errors_.get(), QString::fromLatin1(name)));
    }
    // Dereferences `errors_`, so Open must come first.
    QStringList ListBodies() const { return Bodies(errors_->Lines()); }
    // Lets the posted messages arrive.
    void Settle() { PumpUntil([this] { errors_->Log()->Drain(); return true; }, 0); Pump(); }
    // A click of the operator on a check box.
    static void Toggle(TCheckBox *box) { box->Box()->click(); }

    // Null until Open is called. The last test resets it early to destroy the window in the middle
    // of the test.
    std::unique_ptr<TErrors> errors_;
};

} // namespace

TEST_F(ErrorWindow, TheListFollowsTheWindowAndItsShowErrorsBox)
{
    TErrors &errors = Open();
    EXPECT_EQ(errors.Name(), QStringLiteral("Errors"));
    EXPECT_EQ(errors.Caption(), QStringLiteral("Errors"));
    EXPECT_FALSE(errors.isVisible()) << "created hidden";
    EXPECT_EQ(TErrors::Instance(), &errors);
    TCommError *type = Type(QStringLiteral("ws"), true, false, false, true);

    // A line posted while the window has never been shown still reaches the list once Settle has
    // let the message arrive.
    type->Post(QStringLiteral("before it was ever shown"));
    Settle();
    EXPECT_EQ(ListBodies(), QStringList{QStringLiteral("ws\tbefore it was ever shown")});

    errors.Show();
    errors.Close(); // the operator closes it: nothing more goes to the list, and no pop-up
    // Auto-show is on, yet ten posts to the closed window neither add to the list nor bring the
    // window back.
    SetErrorAutoShow(true);
    for (int i = 0; i < 10; ++i)
        type->Post(QStringLiteral("while closed %1").arg(i));
    Settle();
    EXPECT_EQ(errors.Lines().size(), 1);
    EXPECT_FALSE(errors.isVisible());

    // Unchecking the box in code and showing the window again: the list still takes nothing.
    Part<TCheckBox>("CheckBoxShowErrors")->SetChecked(false);
    errors.Show();
    type->Post(QStringLiteral("box unchecked"));
    Settle();
    EXPECT_EQ(errors.Lines().size(), 1);

    // A real click checks the box again, and lines reach the list once more.
    Toggle(Part<TCheckBox>("CheckBoxShowErrors"));
    type->Post(QStringLiteral("box checked again"));
    Settle();
    EXPECT_EQ(ListBodies().last(), QStringLiteral("ws\tbox checked again"));
}

TEST_F(ErrorWindow, CountedLinesPopTheHiddenWindowUpOnceAutoShowIsOn)
{
    TErrors &errors = Open();
    TCommError *counted = Type(QStringLiteral("wp"), true, false, false, true);
    for (int i = 0; i < 5; ++i)
        counted->Post(QStringLiteral("before auto-show %1").arg(i));
    // Five counted lines before auto-show is on leave the window hidden, and they do not count
    // toward the pop-up later.
    Settle();
    EXPECT_FALSE(errors.isVisible()) << "auto-show starts off";

    // After auto-show is on, four more lines keep the window hidden and the fifth shows it, so
    // only lines posted since switching on are counted.
    SetErrorAutoShow(true);
    for (int i = 0; i < 4; ++i)
        counted->Post(QStringLiteral("counted %1").arg(i));
    Settle();
    EXPECT_FALSE(errors.isVisible());
    counted->Post(QStringLiteral("the fifth"));
    Settle();
    EXPECT_TRUE(errors.isVisible());
}

TEST_F(ErrorWindow, ClearEmptiesTheListAndLetsTheSameMessageInAgain)
{
    TErrors &errors = Open();
    TCommError *type = Type(QStringLiteral("wc"), true, false);
    // The same text posted twice leaves one line in the list.
    type->Post(QStringLiteral("again"));
    type->Post(QStringLiteral("again"));
    Settle();
    EXPECT_EQ(errors.Lines().size(), 1);
    // Clear works without Settle and forgets the message, so the same text is taken again
    // afterward.
    Part<TButton>("ButtonClear")->Click();
    EXPECT_TRUE(errors.Lines().isEmpty());
    type->Post(QStringLiteral("again"));
    Settle();
    EXPECT_EQ(ListBodies(), QStringList{QStringLiteral("wc\tagain")});
}

TEST_F(ErrorWindow, OptionRowsSetTheSwitchesAndKeepThemInTheSettings)
{
    // Stored at an earlier run: the stored state wins over the registered default.
    WriteFile(ProgIni(), "[FormErrorOpt-Params]\nError_coLog=0\nError_okShow=1\nError_okExt=1\n");
    TErrors &errors = Open();
    TCommError *ok = nullptr;
    RegisterError(ok, QStringLiteral("ok"), QStringLiteral("Okay"), true, false, false);
    TFormErrorOpt *options = errors.Options();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->Name(), QStringLiteral("FormErrorOpt"));
    EXPECT_FALSE(ErrorTypeComment()->Log()) << "comments switched off by the stored 0";
    EXPECT_TRUE(ok->Show());
    EXPECT_TRUE(ok->Log()) << "nothing stored: the registered default";
    EXPECT_TRUE(ok->Ext());
    ErrorTypeComment()->SetLog(true);

    // A type registered while the window exists gets a row; a second registration does not.
    TCommError *wd = nullptr;
    RegisterError(wd, QStringLiteral("wdo"), QStringLiteral("WatchDog debug"), false, false, false);
    // The row count is taken after the first registration of wdo. The second registration, with
    // another text, must add no row and keep the first text, as the Ext caption shows.
    const int rows = options->RowCount();
    RegisterError(wd, QStringLiteral("wdo"), QStringLiteral("WatchDog poll debug"), false, false, false);
    EXPECT_EQ(options->RowCount(), rows);
    TqErrCheckBox *show = options->Box(QStringLiteral("wdo"), QStringLiteral("Show"));
    TqErrCheckBox *log = options->Box(QStringLiteral("wdo"), QStringLiteral("Log"));
    TqErrCheckBox *ext = options->Box(QStringLiteral("wdo"), QStringLiteral("Ext"));
    ASSERT_TRUE(show && log && ext);
    EXPECT_EQ(show->Name(), QStringLiteral("Error_wdoShow"));
    EXPECT_EQ(log->Name(), QStringLiteral("Error_wdoLog"));
    EXPECT_EQ(ext->Name(), QStringLiteral("Error_wdoExt"));
    EXPECT_EQ(show->Caption(), QStringLiteral("wdo"));
    EXPECT_EQ(ext->Caption(), QStringLiteral("WatchDog debug"));
    // The wdo row lies below the ok row, which was registered before it.
    EXPECT_GT(show->mapTo(options, QPoint()).y(), options->Box(QStringLiteral("ok"), QStringLiteral("Show"))->mapTo(options, QPoint()).y());

    // The operator's clicks set the switches and are stored at once; toggles are traced.
    ConnectErrorTraces();
    TCommError *change = FindErrorType(QStringLiteral("pc"));
    // Log is on for the pc type so the traced toggles reach the log file.
    change->SetLog(true);
    // Each entry holds a box of the wdo row, its settings key, and the TCommError getter that
    // reads the switch that box sets.
    const struct
    {
        TqErrCheckBox *box;
        const char *ident;
        bool (TCommError::*get)() const;
    } boxes[] = {{show, "Error_wdoShow", &TCommError::Show}, {log, "Error_wdoLog", &TCommError::Log},
                 {ext, "Error_wdoExt", &TCommError::Ext}};
    // Each box is clicked on and then off with no Settle in between, so the switch and the stored
    // value change within the click itself.
    for (const auto &b : boxes) {
        SCOPED_TRACE(b.ident);
        Toggle(b.box);
        EXPECT_TRUE((wd->*b.get)());
        EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("FormErrorOpt-Params"), QLatin1String(b.ident)), QStringLiteral("1"));
        Toggle(b.box);
        EXPECT_FALSE((wd->*b.get)());
        EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("FormErrorOpt-Params"), QLatin1String(b.ident)), QStringLiteral("0"));
    }
    Settle();
    EXPECT_TRUE(FileLines().contains(QStringLiteral("pc\tError_wdoLog : 0 -> 1")));
    // Puts the pc switch and the three trace hooks back, so later tests run without traces.
    change->SetLog(false);
    SetCheckBoxTraceHook(nullptr);
    SetParamChangeHook(nullptr);
    SetSavePosTraceHook(nullptr);
}

TEST_F(ErrorWindow, ATypeRegisteredOnAWorkerGetsItsRowOnTheGuiThread)
{
    TErrors &errors = Open();
    TCommError *type = nullptr;
    // The worker is joined at once, yet the row appears only as PumpUntil processes events, so it
    // is added on the GUI thread.
    std::thread worker([&] { RegisterError(type, QStringLiteral("wk"), QStringLiteral("Worker"), true, false, false); });
    worker.join();
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return errors.Options()->Box(QStringLiteral("wk"), QStringLiteral("Ext")) != nullptr; }));
}

TEST_F(ErrorWindow, TheErrorLimitIsStoredAndAskedOnTheKeypad)
{
    // The stored limit of 3 is read when the window opens.
    WriteFile(ProgIni(), "[Errors-Params]\nErrorLimit=3\n");
    TErrors &errors = Open();
    EXPECT_EQ(errors.Log()->Limit(), 3);
    TqParam *limit = errors.Options()->ParamErrorLimit();
    ASSERT_NE(limit, nullptr);
    // The next prompt is answered with OK and 7. The click on the parameter asks one number prompt
    // and sets both the log's limit and the settings line.
    Prompts().Answer(mrOk, 7);
    limit->Click();
    EXPECT_EQ(errors.Log()->Limit(), 7);
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("Errors-Params"), QStringLiteral("ErrorLimit")), QStringLiteral("7"));
    ASSERT_EQ(Prompts().Asked().size(), 1);
    EXPECT_EQ(Prompts().Asked()[0].kind, QStringLiteral("number"));
}

TEST_F(ErrorWindow, CommentsAreLoggedAndKeptNewestFirst)
{
    Open();
    // The comments file lies in the sandbox's working directory.
    const QString comments = Cwd() + QStringLiteral("/Comments.txt");
    // Installs the answer for the next prompt: the result, the text, and the comment list. That
    // list is the given one or, without one, the list the dialog offered, which leaves the list
    // unchanged.
    auto answer = [this](int result, const QString &text, const QStringList *list = nullptr) {
        Prompts().AnswerWith([=](const TPromptRequest &r) {
            QVariantMap value;
            value.insert(QStringLiteral("text"), text);
            value.insert(QStringLiteral("comments"), list ? *list : r.values.value(QStringLiteral("comments")).toStringList());
            return TPromptAnswer{result, value};
        });
    };
    answer(mrOk, QStringLiteral("first"));
    EXPECT_TRUE(AskComment());
    answer(mrOk, QStringLiteral("second"));
    EXPECT_TRUE(AskComment());
    answer(mrOk, QStringLiteral("first")); // an earlier one: logged, the list stays
    EXPECT_TRUE(AskComment());
    // Newest first: "second" lies above "first", and entering "first" again neither repeats it nor
    // moves it up.
    EXPECT_EQ(ReadFile(comments), QByteArray("second\nfirst\n"));
    ASSERT_EQ(Prompts().Asked().size(), 3);
    EXPECT_EQ(Prompts().Asked()[0].kind, QStringLiteral("comment"));
    EXPECT_TRUE(Prompts().Asked()[0].values.value(QStringLiteral("comments")).toStringList().isEmpty()) << "no file yet";
    EXPECT_EQ(Prompts().Asked()[2].values.value(QStringLiteral("comments")).toStringList(),
              (QStringList{QStringLiteral("second"), QStringLiteral("first")}));

    // The operator deleted "second" in the dialog, so the answer hands back a list without it and
    // no text.
    const QStringList afterDelete{QStringLiteral("first")};
    answer(mrCancel, QString(), &afterDelete);
    EXPECT_FALSE(AskComment());
    EXPECT_EQ(ReadFile(comments), QByteArray("second\nfirst\n")) << "cancel changes nothing";
    // OK with an empty text makes AskComment return false, yet the shorter list is still written.
    answer(mrOk, QString(), &afterDelete);
    EXPECT_FALSE(AskComment());
    EXPECT_EQ(ReadFile(comments), QByteArray("first\n")) << "a deletion confirmed with OK stays deleted";

    Settle();
    // Only the three entered texts are logged under co, in the order they were entered; the empty
    // answers log nothing.
    EXPECT_EQ(FileLines(), (QStringList{QStringLiteral("co\tfirst"), QStringLiteral("co\tsecond"), QStringLiteral("co\tfirst")}));
}

TEST_F(ErrorWindow, DeleteInTheCommentDialogSelectsTheNextEntry)
{
    TFormErrorComment dialog;
    TComboBox *combo = dialog.Combo();
    ASSERT_NE(combo, nullptr);
    combo->SetItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // Each step selects an index, presses Delete, and checks the items left and the new selection.
    // Deleting "b" of a, b, c selects "c" at index 1. Deleting the last entry "c" selects "a" at
    // 0. With nothing selected nothing is deleted. Deleting the only entry leaves the selection at
    // -1.
    const struct
    {
        int select;
        QStringList left;
        int selected;
    } steps[] = {
        {1, {QStringLiteral("a"), QStringLiteral("c")}, 1},
        {1, {QStringLiteral("a")}, 0},
        {-1, {QStringLiteral("a")}, -1},
        {0, {}, -1},
    };
    for (const auto &s : steps) {
        combo->SetItemIndex(s.select);
        dialog.ButtonDeleteClick(nullptr);
        EXPECT_EQ(combo->Items(), s.left);
        EXPECT_EQ(combo->ItemIndex(), s.selected);
    }
}

TEST_F(ErrorWindow, TypesOutliveTheWindowAndLateReportsAreDropped)
{
    TCommError *debug = ErrorTypeDebug();
    // Debug Log is on, so the window's load and destroy lines are written under fd.
    debug->SetLog(true);
    Open();
    TCommError *type = Type(QStringLiteral("wl"), true, true, true);
    // Posted but not yet settled: this line is still written when the window goes.
    type->Post(QStringLiteral("waiting at the end"));
    errors_.reset(); // options window and its boxes go with it
    EXPECT_EQ(TErrors::Instance(), nullptr);
    // A worker posts 100 lines and asks for the window after the window is gone.
    std::thread late([type] {
        for (int i = 0; i < 100; ++i)
            type->Post(QStringLiteral("late %1").arg(i));
        type->ShowWindow();
    });
    type->SetShow(false); // the switches of a type whose row is gone
    type->Post(QStringLiteral("late on the GUI thread"));
    late.join();
    Pump();
    debug->SetLog(false);
    // Only the window's load line, the line posted before the reset and the destroy line are in
    // the file; every late post and the late ShowWindow leave nothing.
    EXPECT_EQ(FileLines(), (QStringList{QStringLiteral("fd\tLoad form: Errors"), QStringLiteral("wl\twaiting at the end"),
                                        QStringLiteral("fd\tDestroy errors : Errors")}));
}

TEST(ErrorWindowOnce, TheFirstRegistrationMakesTheWindowButNeverAfterTheEnd)
{
    // Runs outside the sandbox and needs no error log to exist yet, since the first registration
    // makes it.
    ASSERT_EQ(TErrorLog::Instance(), nullptr);
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    // The log file is made in the current directory, so that directory is switched to a temporary
    // one and restored at the end.
    QDir::setCurrent(dir.path());
    TCommError *type = nullptr;
    RegisterError(type, QStringLiteral("first"), QStringLiteral("First"), false, false, false);
    TErrors *made = TErrors::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Log()->FileName(), dir.filePath(QStringLiteral("errorlog.txt")));
    EXPECT_NE(made->Options()->Box(QStringLiteral("first"), QStringLiteral("Show")), nullptr);
    // After CloseErrorLog the window is gone, and a registration after that makes no new one.
    CloseErrorLog();
    EXPECT_EQ(TErrors::Instance(), nullptr);
    RegisterError(type, QStringLiteral("atshutdown"), QStringLiteral("At shutdown"), false, false, false);
    EXPECT_EQ(TErrors::Instance(), nullptr) << "a registration at the end brings no window back";
    QDir::setCurrent(old);

    // Each of these four class names must be known to TClassRegistry.
    for (const char *name : {"TErrors", "TFormErrorOpt", "TFormErrorComment", "TqErrCheckBox"})
        EXPECT_TRUE(TClassRegistry::Instance().Contains(QString::fromLatin1(name))) << name;
}
