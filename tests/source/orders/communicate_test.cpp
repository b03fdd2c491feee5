// The external database link with a real module (tests/peers/commtest): the module journals
// every call into the test's folder and answers from a control file there.
#include "orders/communicate.h"

#include "errors/errorexports.h"
#include "errors/errorlog.h"
#include "orders/datam.h"
#include "orders/informchange.h"
#include "orders/mastertables.h"
#include "source/programsandbox.h"
#include "source/writetable.h"
#include "support/messagerecorder.h"
#include "tables/queryops.h"
#include "toolkit/messages.h"
#include "toolkit/prompt.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include "support/eventually.h"
#include <sys/stat.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class CommLink : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        QDir().mkpath(Path("xml"));
        QDir().mkpath(Path("answers"));
        log_ = std::make_unique<TErrorLog>(Path("errorlog.txt"));
        log_->SetShowing(true);
        QObject::connect(log_.get(), &TErrorLog::LineShown, [this](const QString &line) { logged_ << line; });
        for (TCommError *t : {CommModuleError(), CommModuleDebug()}) {
            t->SetShow(true);
            t->SetExt(false);
        }
        WriteTable("material.xml", {{{"Nr", "ST05"}, {"Material", "Steel 0.5"}, {"Thickness", 0.5}}});
        InformChangeList().Add(listener_.handle);
    }
    void TearDown() override
    {
        InformChangeList().Remove(listener_.handle);
        w_.reset();
        SetExtraWriter({});
        log_.reset();
        ProgramSandbox::TearDown();
    }
    // The window on the module given, "Use communication" on.
    TFormCommunicate *Open(const QString &module = QStringLiteral(COMMTEST_MODULE))
    {
        w_ = std::make_unique<TFormCommunicate>();
        w_->SetModuleName(module);
        w_->SetUseCommunication(true);
        return w_.get();
    }
    void Control(const QStringList &lines) { Write("commtest.ctl", lines.join('\n').toLatin1() + '\n'); }
    QStringList Journal() const
    {
        QFile f(Path("commtest.journal"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
        lines.removeAll(QStringLiteral("load"));
        lines.removeAll(QStringLiteral("unload"));
        return lines;
    }
    QStringList Calls(const QString &entry) const { return Journal().filter(QRegularExpression("^" + entry + "\\(")); }
    QStringList Logged(const QString &code)
    {
        log_->Drain();
        return logged_.filter("\t" + code + "\t");
    }
    void Order(const QString &name, const QString &nr)
    {
        Write(name, "[OrderNr]\nOrderNr=" + nr.toUtf8() + "\nMachineNr=M1\nMaterial=Steel 0.5\nThickness=0.5\n"
                                                          "ColorCode=RED\nOrderDate=20240301\n[OrderLn]\nLine1=2500;10\n");
    }
    static bool HasOrder(const QString &nr)
    {
        return MasterTable(QStringLiteral("QueryAllOrderNr"))->FindKey(QStringLiteral("OrderNr"), {nr}) != nullptr;
    }
    // The codes of the change notices that came.
    QList<qintptr> Notices()
    {
        QCoreApplication::processEvents();
        QList<qintptr> codes;
        for (const TMessage &m : listener_.got)
            if (m.msg == Msg::TableChanged)
                codes << m.wParam;
        return codes;
    }
    static QString Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<none>");
    }
    // A sheet record and a coil record, as the data module writes them.
    static void Records(const QString &tag)
    {
        ASSERT_TRUE(AppendTextTable("rsheet2", QLatin1String(kSheetHeader), ",", "S" + tag));
        ASSERT_TRUE(AppendTextTable("rrolls2", "RollNr,Empty", ",", "R" + tag + ",1"));
    }

    std::unique_ptr<TErrorLog> log_;
    QStringList logged_;
    TMessageRecorder listener_;
    std::unique_ptr<TFormCommunicate> w_;
    TScopedPrompts prompts_;
};

// Without "Use communication" every operation agrees at once and nothing reaches the module:
// an order can be deleted, and the sheet records stay in "xml".
TEST_F(CommLink, InactiveLinkAgreesWithoutCallingTheModule)
{
    Control({"CommCancelOrder.result=0", "CommPrepareForUsedMaterial=" + Path("used.txt")});
    Records("1");
    w_ = std::make_unique<TFormCommunicate>();
    w_->SetModuleName(COMMTEST_MODULE);
    EXPECT_FALSE(w_->Armed());
    QString answer = "x";
    EXPECT_TRUE(w_->CommCancelOrder("7"));
    EXPECT_TRUE(w_->CommPrepareForUsedMaterial());
    EXPECT_TRUE(w_->CommGetNextOrder(&answer));
    EXPECT_TRUE(w_->CommInformRollChange("A", "B"));
    EXPECT_TRUE(w_->CommTellString("hello"));
    EXPECT_FALSE(w_->Loaded());
    EXPECT_TRUE(QFile::exists(Path("xml/rsheet2.txt")));
    EXPECT_FALSE(QFile::exists(Path("used.txt")));
    EXPECT_FALSE(QFile::exists(Path("commtest.journal")));
}

// Armed by "Use communication", the module loads when first needed: it gets the error log's
// functions (its own type's line reaches the log), each operation reports the module's last
// message under "cmd", an order is told once however often it is reported, and a module
// loaded anew hears it again. Switching the link off unloads.
TEST_F(CommLink, LoadsOnFirstNeedAndTellsTheCurrentOrderOnce)
{
    Control({"CommLastError=all well"});
    TFormCommunicate *w = Open();
    EXPECT_TRUE(w->Armed());
    EXPECT_FALSE(w->Loaded());
    EXPECT_TRUE(w->CommInformOrderIn("123"));
    EXPECT_TRUE(w->Loaded());
    EXPECT_EQ(w->LoadedModule(), COMMTEST_MODULE);
    EXPECT_TRUE(w->CommInformOrderIn("123"));
    EXPECT_EQ(Calls("CommInformOrderIn"), QStringList{"CommInformOrderIn(123)"});
    EXPECT_EQ(Calls("CommTellErrorPointer"), QStringList{"CommTellErrorPointer(register,post)"});
    EXPECT_EQ(w->LastMessage(), "all well");
    EXPECT_EQ(Logged("ctm").filter("Comm test module ready").size(), 1);
    const QStringList debug = Logged("cmd");
    EXPECT_EQ(debug.filter(QString("CommModule: Module \"%1\" loaded!").arg(COMMTEST_MODULE)).size(), 1);
    EXPECT_FALSE(debug.filter("CommModule: all well").isEmpty());

    ASSERT_TRUE(w->Load());
    EXPECT_EQ(Calls("CommInformOrderIn"), (QStringList{"CommInformOrderIn(123)", "CommInformOrderIn(123)"}));
    EXPECT_TRUE(w->CommInformOrderIn("124"));
    EXPECT_EQ(Calls("CommInformOrderIn").size(), 3);

    w->SetUseCommunication(false);
    EXPECT_FALSE(w->Loaded());
    EXPECT_EQ(w->LoadedModule(), "");
    EXPECT_FALSE(w->Armed());
    EXPECT_FALSE(Logged("cmd").filter(QString("Module \"%1\" unloaded").arg(COMMTEST_MODULE)).isEmpty());
    EXPECT_TRUE(w->CommCancelOrder("9"));
    EXPECT_TRUE(Calls("CommCancelOrder").isEmpty());
}

// Each operation passes its arguments as the module expects them, in Latin-1, and hands the
// module's result back.
TEST_F(CommLink, OperationsPassTheirArgumentsAndResults)
{
    Control({"CommCancelOrder.result=0", "CommInformRollChange.result=0"});
    TFormCommunicate *w = Open();
    EXPECT_TRUE(w->CommPrintOrder("42", "LABEL"));
    EXPECT_TRUE(w->CommInformStartProduction("42"));
    EXPECT_FALSE(w->CommInformRollChange("A1", "B2"));
    EXPECT_TRUE(w->CommInformRearCutDone("B2"));
    EXPECT_FALSE(w->CommCancelOrder("42"));
    EXPECT_TRUE(w->CommInformOrderReady("42"));
    EXPECT_TRUE(w->CommInformOrderReadyInMachine("43"));
    EXPECT_TRUE(w->CommTellString(QString::fromUtf8("Größe 5 µm")));
    EXPECT_TRUE(w->CommOptions());
    w->SetSendMaterial(true);
    w->CommGetCoilList("123", "5", "RR20");
    w->SetSendMaterial(false);
    w->CommGetCoilList("123", "5", "RR20");
    EXPECT_FALSE(w->EmptiedCoil("C9"));
    EXPECT_EQ(Journal(), (QStringList{"CommTellErrorPointer(register,post)",
                                      "CommPrintOrder(42,LABEL)",
                                      "CommLastError()",
                                      "CommInformStartProduction(42)",
                                      "CommLastError()",
                                      "CommInformRollChange(A1,B2)",
                                      "CommLastError()",
                                      "CommInformRearCutDone(B2)",
                                      "CommLastError()",
                                      "CommCancelOrder(42)",
                                      "CommLastError()",
                                      "CommInformOrderReady(42)",
                                      "CommLastError()",
                                      "CommGetOrderFileName()",
                                      "CommLastError()",
                                      "CommInformOrderReadyInMachine(43)",
                                      "CommLastError()",
                                      "CommGetOrderFileName()",
                                      "CommLastError()",
                                      QString::fromLatin1("CommTellString(Gr\xf6\xdf" "e 5 \xb5m)"),
                                      "CommLastError()",
                                      "CommOptions()",
                                      "CommLastError()",
                                      "CommGetCoilList(123;5;RR20)",
                                      "CommLastError()",
                                      "CommGetOrderFileName()",
                                      "CommLastError()",
                                      "CommGetCoilList(123)",
                                      "CommLastError()",
                                      "CommGetOrderFileName()",
                                      "CommLastError()",
                                      "CommInformRollChange(-,C9)",
                                      "CommLastError()"}));
    // The emptied coil's notice went out before the module was asked.
    EXPECT_EQ(Notices(), QList<qintptr>{2});
}

// A module that cannot be loaded: the reason is on the "Error" page and in "Last message", the
// link goes inactive (no second try until switched on again), and every operation agrees.
TEST_F(CommLink, AModuleThatCannotBeLoadedLeavesTheLinkInactive)
{
    TFormCommunicate *w = Open("nosuch.dll");
    EXPECT_TRUE(w->CommCancelOrder("1"));
    const QString text = "Module \"nosuch.dll\" can not be loaded!";
    EXPECT_FALSE(w->Loaded());
    EXPECT_FALSE(w->Armed());
    EXPECT_EQ(w->LastMessage(), text);
    EXPECT_EQ(w->ErrorLines(), (QStringList{"", text}));
    EXPECT_TRUE(w->ErrorPageShown());
    EXPECT_EQ(Logged("cme").filter(text).size(), 1);
    EXPECT_TRUE(w->CommGetNextOrder());
    EXPECT_EQ(w->ErrorLines().size(), 2);
    // Hiding the window returns it to its options.
    w->Hide();
    EXPECT_FALSE(w->ErrorPageShown());
    w->SetUseCommunication(false);
    w->SetUseCommunication(true);
    EXPECT_TRUE(w->Armed());
}

// The settings come from the settings file and the window's defaults never overwrite them;
// "Import mask" is not written from the window, "Last message" survives a restart.
TEST_F(CommLink, SettingsSurviveAndDefaultsDoNotOverwriteThem)
{
    Write("q7100.ini", "[FormCommunicate-Params]\nEditDLLName=nosuch.dll\nCBUseCommunication=1\n"
                       "CBSendMaterial=0\nEditImportMask=*.xyz\n");
    w_ = std::make_unique<TFormCommunicate>();
    EXPECT_EQ(w_->ModuleName(), "nosuch.dll");
    EXPECT_EQ(w_->ImportMask(), "*.xyz");
    EXPECT_TRUE(w_->Armed());
    w_->SetImportMask("*.abc");
    EXPECT_TRUE(w_->CommPrintOrder("1", "ORDER"));
    w_.reset();
    w_ = std::make_unique<TFormCommunicate>();
    EXPECT_EQ(w_->ImportMask(), "*.xyz");
    EXPECT_EQ(w_->LastMessage(), "Module \"nosuch.dll\" can not be loaded!");
    const QString ini = Read(Path("q7100.ini"));
    EXPECT_TRUE(ini.contains("CBSendMaterial=0")) << ini.toStdString();
}

// A module lacking entries: the operations of the missing ones agree without a call, the rest
// work; without CommLastError the load message stays.
TEST_F(CommLink, MissingEntriesAgreeWithoutACall)
{
    Control({"CommCancelOrder.result=0", "CommPrintOrder.result=0"});
    TFormCommunicate *w = Open(COMMTEST_PARTIAL_MODULE);
    EXPECT_TRUE(w->CommCancelOrder("1"));
    EXPECT_TRUE(w->Loaded());
    EXPECT_TRUE(w->CommInformOrderIn("1"));
    EXPECT_FALSE(w->CommPrintOrder("1", "ORDER"));
    EXPECT_EQ(Journal(), (QStringList{"CommTellErrorPointer(register,post)", "CommPrintOrder(1,ORDER)"}));
    EXPECT_EQ(w->LastMessage(), QString("Module \"%1\" loaded!").arg(COMMTEST_PARTIAL_MODULE));
}

// The answer file is read once, after the folder's other order files: its order becomes
// "Current order" and the listeners hear code 3. (Read with the folder, it would be renamed
// before its own read and "Current order" would come out empty.)
TEST_F(CommLink, AnAnswerFileIsReadOnceAfterTheFolder)
{
    Order("answers/000001.ord", "1");
    Order("answers/000002.ord", "2");
    Order("answers/000003.ord", "3");
    Write("answers/000004.ord", "[OrderNr]\nOrderDate=not a date\n"); // refused, logged, not asked
    Control({"CommGetNextOrder=" + Path("answers/000001.ord")});
    TFormCommunicate *w = Open();
    EXPECT_EQ(w->ImportMask(), "*.ord");
    QString answer;
    EXPECT_TRUE(w->CommGetNextOrder(&answer));
    EXPECT_EQ(answer, Path("answers/000001.ord"));
    EXPECT_EQ(w->CurrentOrder(), "1");
    for (const char *nr : {"1", "2", "3"})
        EXPECT_TRUE(HasOrder(nr)) << nr;
    EXPECT_EQ(QDir(Path("answers")).entryList({"*.ord"}, QDir::Files), QStringList{"000004.ord"});
    EXPECT_EQ(Notices(), QList<qintptr>{3});
    EXPECT_TRUE(Logged("cme").isEmpty());
    EXPECT_TRUE(prompts_->Asked().isEmpty());

    // A module that writes the file itself; without a mask only it is read.
    Order("answers/000005.ord", "5");
    w->SetImportMask("");
    Control({"CommGetCoilInfo=" + Path("answers/coil.ord"), "CommGetCoilInfo.order=4"});
    EXPECT_TRUE(w->CommGetCoilInfo("C1"));
    EXPECT_EQ(w->CurrentOrder(), "4");
    EXPECT_FALSE(HasOrder("5"));
}

// Answers that name nothing readable: nothing read, "Current order" kept, the result false, a
// "cme" line for the fault, no question to the operator; an empty answer asks the module for
// its file name instead.
TEST_F(CommLink, BadAnswersReadNothingAndKeepTheCurrentOrder)
{
    Order("answers/000007.ord", "7");
    Control({"CommGetNextOrder=" + Path("answers/000007.ord")});
    TFormCommunicate *w = Open();
    ASSERT_TRUE(w->CommGetNextOrder());
    ASSERT_EQ(w->CurrentOrder(), "7");
    Write("answers/notes.txt", "no order here\n");
    struct Case
    {
        QString answer;
        QString fault; // in the "cme" line; empty: none
    };
    const Case cases[] = {
        {"", ""},
        {Path("answers/missing.ord"), "names no file"},
        {Path("answers"), "names no file"},
        {Path("answers/notes.txt"), "no order read"},
        {"@unterminated", "without its end in 256 bytes"},
        {"@overrun", "wrote past its answer buffer of 256 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        Control({"CommGetNextOrder=" + c.answer});
        logged_.clear();
        const int asked = Calls("CommGetOrderFileName").size();
        QString answer;
        EXPECT_FALSE(w->CommGetNextOrder(&answer));
        EXPECT_LE(answer.size(), 256);
        EXPECT_EQ(w->CurrentOrder(), "7");
        const QStringList faults = Logged("cme");
        if (c.fault.isEmpty()) {
            EXPECT_TRUE(faults.isEmpty());
            EXPECT_EQ(Calls("CommGetOrderFileName").size(), asked + 1);
        } else {
            EXPECT_FALSE(faults.filter(c.fault).isEmpty()) << logged_.join('\n').toStdString();
        }
    }
    EXPECT_TRUE(QFile::exists(Path("answers/notes.txt")));
    EXPECT_EQ(Notices(), QList<qintptr>{3});
    // Nothing waited for the operator.
    EXPECT_TRUE(prompts_->Asked().isEmpty());
}

// The used-material hand-over moves the records to the module's file and "r" + its name, and
// notes the time the module took them; the next record starts the table afresh with its
// header. Records the module has not taken yet are kept: the next ones are appended to them
// without a second header.
TEST_F(CommLink, HandOverMovesTheRecordsAndKeepsWhatTheModuleHasNotTaken)
{
    Records("1");
    Control({"CommPrepareForUsedMaterial=" + Path("used/sheets.txt")});
    QDir().mkpath(Path("used"));
    TFormCommunicate *w = Open();
    EXPECT_TRUE(w->CommPrepareForUsedMaterial());
    EXPECT_EQ(Read(Path("used/sheets.txt")), QString(kSheetHeader) + "\nS1\n");
    EXPECT_EQ(Read(Path("used/rsheets.txt")), "RollNr,Empty\nR1,1\n");
    EXPECT_FALSE(QFile::exists(Path("xml/rsheet2.txt")));
    EXPECT_FALSE(QFile::exists(Path("xml/rrolls2.txt")));
    EXPECT_EQ(w->LastInformed().size(), DTimeText().size());
    EXPECT_EQ(Calls("CommInformUsedMaterial").size(), 1);

    Records("2");
    EXPECT_EQ(Read(Path("xml/rsheet2.txt")), QString(kSheetHeader) + "\nS2\n");
    EXPECT_TRUE(w->CommPrepareForUsedMaterial());
    EXPECT_EQ(Read(Path("used/sheets.txt")), QString(kSheetHeader) + "\nS1\nS2\n");
    EXPECT_EQ(Read(Path("used/rsheets.txt")), "RollNr,Empty\nR1,1\nR2,1\n");
    EXPECT_FALSE(QFile::exists(Path("xml/rsheet2.txt")));
    EXPECT_EQ(QDir(Path("used")).entryList(QDir::Files).size(), 2);
}

// A hand-over that cannot move anything (a missing folder, a refusal, an empty name) leaves
// the records where they are and does not tell the module they were taken.
TEST_F(CommLink, AHandOverThatCannotMoveLeavesTheRecords)
{
    Records("1");
    const QString before = Read(Path("xml/rsheet2.txt"));
    TFormCommunicate *w = Open();
    struct Case
    {
        QStringList control;
        bool result;
        bool fault;
    };
    const Case cases[] = {
        {{"CommPrepareForUsedMaterial=" + Path("nofolder/sheets.txt")}, true, true},
        {{"CommPrepareForUsedMaterial=" + Path("used.txt"), "CommPrepareForUsedMaterial.result=0"}, false, false},
        {{"CommPrepareForUsedMaterial="}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control.join(' ').toStdString());
        Control(c.control);
        logged_.clear();
        EXPECT_EQ(w->CommPrepareForUsedMaterial(), c.result);
        EXPECT_EQ(Read(Path("xml/rsheet2.txt")), before);
        EXPECT_EQ(!Logged("cme").isEmpty(), c.fault);
    }
    EXPECT_TRUE(Calls("CommInformUsedMaterial").isEmpty());
    EXPECT_TRUE(w->LastInformed().isEmpty());
}

// A target on another file system: nothing is copied, the records stay, a "cme" line.
TEST_F(CommLink, AHandOverNeverCopiesAcrossFileSystems)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/commlink-XXXXXX"));
    struct stat a{}, b{};
    if (!other.isValid() || stat(QFile::encodeName(Path("xml")).constData(), &a) != 0 ||
        stat(QFile::encodeName(other.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    Records("1");
    const QString before = Read(Path("xml/rsheet2.txt"));
    Control({"CommPrepareForUsedMaterial=" + other.filePath("sheets.txt")});
    TFormCommunicate *w = Open();
    EXPECT_TRUE(w->CommPrepareForUsedMaterial());
    EXPECT_EQ(Read(Path("xml/rsheet2.txt")), before);
    EXPECT_FALSE(QFile::exists(other.filePath("sheets.txt")));
    EXPECT_FALSE(Logged("cme").isEmpty());
    EXPECT_TRUE(Calls("CommInformUsedMaterial").isEmpty());
}

// Remote commands: the module posts from its own thread to the window it was given and
// answers the command; its thread's lines reach the log. Posts to a stale handle, or of other
// messages, are dropped.
TEST_F(CommLink, TheModulePostsRemoteCommandsFromItsThread)
{
    Control({"remote.posts=3", "CommGetCommand=Start"});
    TFormCommunicate *w = Open();
    TMessageRecorder main;
    EXPECT_TRUE(w->CommStartRemote(main.handle));
    ASSERT_TRUE(main.WaitFor(3));
    for (const TMessage &m : main.got)
        EXPECT_EQ(m.msg, Msg::RemoteCommand);
    QString command;
    EXPECT_TRUE(w->CommGetCommand(&command));
    EXPECT_EQ(command, "Start");
    EXPECT_TRUE(Eventually([&] { return Logged("ctm").filter("Comm test thread line").size() == 3; }));
    EXPECT_TRUE(Eventually([&] { return Journal().contains("posted"); }));
    // CommGetCommand is not followed by CommLastError.
    EXPECT_EQ(Journal().mid(Journal().indexOf("CommGetCommand()") + 1).filter("CommLastError").size(), 0);

    EXPECT_EQ(ExtPostMessage(main.handle, 0x784, 0, 0), 0);
    THandle stale;
    {
        TMessageRecorder gone;
        stale = gone.handle;
    }
    EXPECT_EQ(ExtPostMessage(stale, Msg::RemoteCommand, 0, 0), 0);
    EXPECT_EQ(ExtPostMessage(main.handle, Msg::RemoteCommand, 0, 0), 1);
}

// The error log's extra writer: lines of types with "Ext" reach the module as "Log: " + line;
// the link's own lines (the module's last message under "cmd") are not sent back to it.
TEST_F(CommLink, TheLogWriterForwardsLinesButNotTheLinksOwn)
{
    Control({"CommLastError=seen"});
    TFormCommunicate *w = Open();
    ASSERT_TRUE(w->Load());
    InstallCommLogWriter(w);
    CommModuleDebug()->SetExt(true);
    TCommError *type = nullptr;
    RegisterError(type, "ctx", "Comm test ext", false, true, false, true);
    AddError(type, "line for the module");
    log_->Drain();
    log_->Drain();
    const QStringList told = Calls("CommTellString");
    ASSERT_EQ(told.size(), 1) << Journal().join('\n').toStdString();
    EXPECT_TRUE(told[0].startsWith("CommTellString(Log: "));
    EXPECT_TRUE(told[0].contains("\tctx\tline for the module"));
    EXPECT_FALSE(Logged("cmd").filter("CommModule: seen").isEmpty());
    CommModuleDebug()->SetExt(false);
}

// The demo site's module beside the program under the stored name: it serves the orders of
// its folder, takes the used material (the sheet table starts afresh with its header), and
// its options window sends a typed remote command.
TEST_F(CommLink, TheDemoModuleServesTheDemoSite)
{
    ASSERT_TRUE(QFile::copy(DEMO_COMM_MODULE, Path("libcommorder.so")));
    QDir().mkpath(Path("commdb/orders"));
    Order("commdb/orders/000011.ord", "11");
    Records("1");
    TFormCommunicate *w = Open("commorder.dll");
    ASSERT_TRUE(w->Load());
    EXPECT_EQ(w->LastMessage(), "Module \"commorder.dll\" loaded!");
    EXPECT_TRUE(w->CommGetNextOrder());
    EXPECT_EQ(w->CurrentOrder(), "11");
    EXPECT_FALSE(w->CommGetNextOrder()); // none left
    EXPECT_EQ(w->CurrentOrder(), "11");

    EXPECT_TRUE(w->CommPrepareForUsedMaterial());
    EXPECT_EQ(Read(Path("commdb/used/sheets.txt")), QString(kSheetHeader) + "\nS1\n");
    EXPECT_EQ(Read(Path("commdb/used/rsheets.txt")), "RollNr,Empty\nR1,1\n");
    EXPECT_FALSE(QFile::exists(Path("xml/rsheet2.txt")));
    EXPECT_FALSE(QFile::exists(Path("xml/rrolls2.txt")));
    EXPECT_EQ(w->LastInformed().size(), DTimeText().size());
    Records("2");
    EXPECT_EQ(Read(Path("xml/rsheet2.txt")), QString(kSheetHeader) + "\nS2\n");

    EXPECT_TRUE(w->CommPrintOrder("11", "LABEL"));
    EXPECT_TRUE(Read(Path("commdb/print.txt")).endsWith("\tLABEL\t11\n"));

    TMessageRecorder main;
    EXPECT_TRUE(w->CommStartRemote(main.handle));
    EXPECT_TRUE(w->CommOptions());
    QWidget *options = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName().startsWith("CommunicationFor"))
            options = top;
    ASSERT_NE(options, nullptr);
    auto *edit = options->findChild<QLineEdit *>("EditCommand");
    auto *send = options->findChild<QPushButton *>("ButtonSend");
    ASSERT_TRUE(edit && send);
    edit->setText("Start");
    send->click();
    ASSERT_TRUE(main.WaitFor(1));
    EXPECT_EQ(main.got[0].msg, Msg::RemoteCommand);
    QString command;
    EXPECT_TRUE(w->CommGetCommand(&command));
    EXPECT_EQ(command, "Start");
    EXPECT_FALSE(w->CommGetCommand(&command));
    w->Unload();
    EXPECT_TRUE(Eventually([] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName().startsWith("CommunicationFor"))
                return false;
        return true;
    }));
}

} // namespace
