#include "orders/formreadorder.h"

#include "orders/mastertables.h"
#include "orders/orderfiles.h"
#include "orders/registerorders.h"
#include "shell/application.h"
#include "source/programsandbox.h"
#include "source/writetable.h"
#include "tables/memtable.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/label.h"
#include "toolkit/listbox.h"
#include "toolkit/menu.h"
#include "toolkit/prompt.h"

#include <QListWidget>
#include <QPushButton>
#include <QTimer>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A progress window of a test: records the caption, the total and the label shown at each
// step, and answers Cancel at the step given.
struct TProgressScript
{
    QString caption;
    int total = -1;
    int cancelAt = 0; // 0: never
    QStringList labels;
    TLabel *label = nullptr;
};

class TScriptedProgress : public TOrderProgress
{
public:
    explicit TScriptedProgress(TProgressScript *s) : s_(s) {}
    bool Step(int done) override
    {
        s_->labels << (s_->label ? s_->label->Caption() : QString());
        return done != s_->cancelAt;
    }

private:
    TProgressScript *s_;
};

class ReadOrderWindow : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        RegisterProgramClasses();
        for (const char *d : {"xml", "orders/M1", "orders/M2"})
            QDir().mkpath(Path(d));
        WriteTable("material.xml", {{{"Nr", "ST05"}, {"Material", "Steel 0.5"}, {"Thickness", 0.5}}});
        SetOrderProgressFactory([this](const QString &caption, int total) -> std::unique_ptr<TOrderProgress> {
            progress_.caption = caption;
            progress_.total = total;
            return std::make_unique<TScriptedProgress>(&progress_);
        });
    }
    void TearDown() override
    {
        SetOrderProgressFactory({});
        ProgramSandbox::TearDown();
    }
    // An order file in M1's folder.
    void Order(const QString &name, const QString &nr, const QByteArray &orderDate = "20240301")
    {
        Write("orders/M1/" + name, "[OrderNr]\nOrderNr=" + nr.toUtf8() + "\nMachineNr=M1\nMaterial=Steel 0.5\n"
                                   "Thickness=0.5\nColorCode=RED\nOrderDate=" + orderDate +
                                   "\n[OrderLn]\nLine1=2500;10\nLine2=1800;6\n");
    }
    QStringList M1() const { return QDir(Path("orders/M1")).entryList(QDir::Files, QDir::Name); }
    static bool HasOrder(const QString &nr)
    {
        return MasterTable(QStringLiteral("QueryAllOrderNr"))->FindKey(QStringLiteral("OrderNr"), {nr}) != nullptr;
    }
    static int Lines(const QString &nr)
    {
        return CountRecords(*MasterTable(QStringLiteral("QueryAllOrderln")), "OrderNr=" + QuoteStr(nr));
    }
    template <class T>
    static T *Part(TFormReadOrder *w, const char *name)
    {
        auto *c = qobject_cast<T *>(FindComponent(w, QLatin1String(name)));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void WhenModal(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

    TProgressScript progress_;
    TScopedPrompts prompts_;
};

// The operator's way: the window opens on the machine's folder with every order file
// selected, "&Read" reads them in list order (each named in the label meanwhile), the files
// become ".$$$", the list is refreshed, and the tables are in the files once the window went.
TEST_F(ReadOrderWindow, ReadsTheSelectedFilesIntoTheMastersAndRenamesThem)
{
    Order("001002.ord", "1002");
    Order("001001.ord", "1001");
    Write("orders/M1/notes.txt", "not an order");
    const QString working = QDir::currentPath();

    QStringList listed, selected, afterRead;
    QString label;
    WhenModal([&] {
        TFormReadOrder *w = nullptr;
        for (TForm *f : TForm::Windows())
            if (f->isVisible() && f->Name() == QStringLiteral("FormReadOrder"))
                w = qobject_cast<TFormReadOrder *>(f);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Caption(), QStringLiteral("Read order"));
        EXPECT_EQ(w->Path(), Path("orders/M1"));
        listed = w->Files();
        selected = w->SelectedFiles();
        progress_.label = Part<TLabel>(w, "LabelFile");
        Part<TButton>(w, "ButtonRead")->Click();
        afterRead = w->Files();
        label = progress_.label->Caption();
        progress_.label = nullptr;
        Part<TButton>(w, "ButtonClose")->Click();
    });
    EXPECT_EQ(ShowReadOrder(QStringLiteral("orders\\M1\\"), QStringLiteral(".ord")), QStringLiteral("1002"));

    EXPECT_EQ(listed, (QStringList{"001001.ord", "001002.ord"}));
    EXPECT_EQ(selected, listed);
    EXPECT_EQ(progress_.caption, QStringLiteral("Reading files!"));
    EXPECT_EQ(progress_.total, 2);
    EXPECT_EQ(progress_.labels, listed) << "each file is named while it is read";
    EXPECT_TRUE(label.isEmpty());
    EXPECT_TRUE(afterRead.isEmpty()) << "the list was refreshed";
    EXPECT_EQ(M1(), (QStringList{"001001.$$$", "001002.$$$", "notes.txt"}));
    EXPECT_EQ(QDir::currentPath(), working);
    EXPECT_TRUE(HasOrder("1001") && HasOrder("1002"));
    EXPECT_EQ(Lines("1001"), 2);
    EXPECT_TRUE(prompts_->Asked().isEmpty());
    // On disk, as a fresh cursor reads them.
    TMemTable orders;
    ASSERT_TRUE(orders.LoadFromFile(TablePath("ordernr.xml")));
    EXPECT_EQ(orders.RecordCount(), 2);
}

// A refused file asks OK or Abort: Abort stops before the next file, OK goes on. Either way
// the refused file keeps its name and stores nothing.
TEST_F(ReadOrderWindow, ARefusedFileAnsweredAbortStopsTheRun)
{
    for (const int answer : {mrAbort, mrOk}) {
        SCOPED_TRACE(answer);
        QDir(Path("orders/M1")).removeRecursively();
        QDir().mkpath(Path("orders/M1"));
        Order("001001.ord", "1001", "20240230");
        Order("001002.ord", "1002");
        prompts_->Answer(answer);
        auto w = MakeReadOrderWindow();
        ASSERT_NE(w, nullptr);
        w->SetPath(Path("orders/M1"));
        EXPECT_EQ(w->ReadSelected(), answer == mrOk ? 1 : 0);
        ASSERT_FALSE(prompts_->Asked().isEmpty());
        EXPECT_TRUE(prompts_->Asked().last().text.startsWith("Can not read order 1001")) << prompts_->Asked().last().text.toStdString();
        EXPECT_EQ(prompts_->Asked().last().buttons, (QList<int>{mrOk, mrAbort}));
        EXPECT_FALSE(HasOrder("1001"));
        EXPECT_EQ(HasOrder("1002"), answer == mrOk);
        const QStringList expected = {"001001.ord", answer == mrOk ? "001002.$$$" : "001002.ord"};
        EXPECT_EQ(M1(), expected);
        EXPECT_EQ(w->Files(), QDir(Path("orders/M1")).entryList({"*.ord"}, QDir::Files, QDir::Name));
        EXPECT_EQ(w->LastOrder(), answer == mrOk ? QStringLiteral("1002") : QString());
    }
}

// Cancel in the progress window ends the run after the file in hand; only the selected files
// are read, in list order.
TEST_F(ReadOrderWindow, CancelStopsTheRunAndOnlySelectedFilesAreRead)
{
    Order("001001.ord", "1001");
    Order("001002.ord", "1002");
    Order("001003.ord", "1003");
    auto w = MakeReadOrderWindow();
    ASSERT_NE(w, nullptr);
    w->SetPath(Path("orders/M1"));
    ASSERT_EQ(w->SelectedFiles().size(), 3);
    QListWidget *list = Part<TListBox>(w.get(), "FileListBox1")->List();
    list->item(0)->setSelected(false); // the operator leaves 001001 out
    progress_.cancelAt = 1;
    EXPECT_EQ(w->ReadSelected(), 1);
    EXPECT_EQ(progress_.total, 2);
    EXPECT_EQ(M1(), (QStringList{"001001.ord", "001002.$$$", "001003.ord"}));
    EXPECT_FALSE(HasOrder("1001"));
    EXPECT_TRUE(HasOrder("1002"));
    EXPECT_FALSE(HasOrder("1003"));
    // What was not read stays as it was selected; "Select &All" takes every file again.
    EXPECT_EQ(w->SelectedFiles(), QStringList{"001003.ord"});
    Part<TButton>(w.get(), "ButtonSelectAll")->Click();
    EXPECT_EQ(w->SelectedFiles(), (QStringList{"001001.ord", "001003.ord"}));
}

// Path: a text sorting before seven blanks takes EditDir's; one trailing "\" goes; "\" is "/";
// a relative folder is the program folder's. EditDir follows, relative below the program.
TEST_F(ReadOrderWindow, PathRules)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    struct Case
    {
        QString text, editDir, path, editDirAfter;
    } cases[] = {
        {"orders\\M1\\", "", Path("orders/M1"), "orders/M1"},
        {"orders/M2", "orders/M1", Path("orders/M2"), "orders/M2"},
        {"", "orders\\M2", Path("orders/M2"), "orders\\M2"},
        {"      ", "orders/M1", Path("orders/M1"), "orders/M1"},
        {"\t", "orders/M1", Path("orders/M1"), "orders/M1"},
        {outside.path() + "\\", "orders/M1", outside.path(), outside.path()},
        {"orders/M1/../M2", "", Path("orders/M2"), "orders/M2"},
    };
    auto w = MakeReadOrderWindow();
    ASSERT_NE(w, nullptr);
    auto *editDir = Part<TEdit>(w.get(), "EditDir");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        editDir->SetText(c.editDir);
        w->SetPath(c.text);
        EXPECT_EQ(w->Path(), c.path);
        EXPECT_EQ(editDir->Text(), c.editDirAfter);
        EXPECT_EQ(QDir::currentPath(), dir_.path());
    }
}

// The folder list moves the file list (never the working folder) and EditDir follows it; the
// mask and the folder are kept in the settings for the next window; "*.rdy" reads ready files.
TEST_F(ReadOrderWindow, FolderListMaskAndKeptSettings)
{
    Order("001001.ord", "1001");
    Write("orders/M2/001005.rdy", "[OrderNr]\nOrderNr=1005\nMachineNr=M2\n[OrderLn]\nLine1=1000;1\n");
    const QString working = QDir::currentPath();
    {
        auto w = MakeReadOrderWindow();
        ASSERT_NE(w, nullptr);
        w->SetPath("orders/M1");
        QListWidget *dirs = Part<TListBox>(w.get(), "DirectoryListBox1")->List();
        ASSERT_GT(dirs->count(), 0);
        EXPECT_EQ(dirs->item(0)->text(), QStringLiteral(".."));
        emit dirs->itemClicked(dirs->item(0));
        EXPECT_EQ(w->Path(), Path("orders"));
        const auto m2 = dirs->findItems(QStringLiteral("M2"), Qt::MatchExactly);
        ASSERT_EQ(m2.size(), 1);
        emit dirs->itemClicked(m2[0]);
        EXPECT_EQ(w->Path(), Path("orders/M2"));
        EXPECT_EQ(Part<TEdit>(w.get(), "EditDir")->Text(), QStringLiteral("orders/M2"));
        EXPECT_EQ(QDir::currentPath(), working);
        EXPECT_TRUE(w->Files().isEmpty()) << "only *.ord";
        Part<TEdit>(w.get(), "EditFile")->SetText(QStringLiteral("*.rdy"));
        Part<TButton>(w.get(), "ButtonChange")->Click();
        EXPECT_EQ(w->Files(), QStringList{"001005.rdy"});
    }
    // Kept: the next window opens where this one was, with its mask.
    auto w = MakeReadOrderWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Mask(), QStringLiteral("*.rdy"));
    w->SetPath(QString());
    EXPECT_EQ(w->Path(), Path("orders/M2"));
    EXPECT_EQ(w->SelectedFiles(), QStringList{"001005.rdy"});
    EXPECT_EQ(w->ReadSelected(), 1);
    EXPECT_TRUE(QFile::exists(Path("orders/M2/001005.bak")));
    EXPECT_FALSE(HasOrder("1005")) << "a ready order leaves the tables";
}

// "&Options" shows and hides the options panel; on show the panel follows the menu item.
TEST_F(ReadOrderWindow, OptionsPanelFollowsTheMenuItem)
{
    auto w = MakeReadOrderWindow();
    ASSERT_NE(w, nullptr);
    auto *panel = Part<TControl>(w.get(), "PanelOptions");
    w->SetPath(Path("orders/M1"));
    w->Show();
    EXPECT_FALSE(w->OptionsShown());
    EXPECT_FALSE(panel->isVisible());
    // The menu item toggles its check mark itself, then clicks.
    auto *item = Part<TMenuItem>(w.get(), "MenuOptions");
    item->Click();
    EXPECT_TRUE(w->OptionsShown());
    EXPECT_TRUE(item->Checked());
    EXPECT_TRUE(panel->isVisible());
    item->Click();
    EXPECT_FALSE(item->Checked());
    EXPECT_FALSE(panel->isVisible());
    // Shown again with the item checked: the panel is there from the start.
    w->Hide();
    item->SetChecked(true);
    w->Show();
    EXPECT_TRUE(panel->isVisible());
    w->Hide();
}

// The program's progress window: Cancel (or closing it) answers false from the next step,
// and a run it belongs to stops there.
TEST_F(ReadOrderWindow, ProgramProgressWindowCancelsAnImport)
{
    Order("001001.ord", "1001");
    Order("001002.ord", "1002");
    InstallOrderProgressWindow();
    QString caption;
    int buttonHeight = 0;
    // The window shows on the first step; the press waits in the queue until then.
    QTimer::singleShot(0, [&] {
        for (TForm *f : TForm::Windows())
            if (f->isVisible() && f->Caption() == QStringLiteral("Importing files!")) {
                caption = f->Caption();
                auto *cancel = f->findChild<QPushButton *>();
                ASSERT_NE(cancel, nullptr);
                buttonHeight = cancel->height();
                cancel->click();
            }
    });
    ImportFolder(Path("orders/M1"), QStringLiteral("*.ord"));
    EXPECT_EQ(caption, QStringLiteral("Importing files!"));
    EXPECT_GE(buttonHeight, 40);
    EXPECT_TRUE(HasOrder("1001"));
    EXPECT_FALSE(HasOrder("1002"));
    EXPECT_EQ(M1(), (QStringList{"001001.$$$", "001002.ord"}));
}

} // namespace
