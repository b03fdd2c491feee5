// The line and a site's production database, end to end: the program started as a process on
// a copy of the demo site, with the test module as its communication module. The test hands
// the module remote commands (its queue file); the module posts the remote-command message to
// the main window, the program fetches each command and acts, and the module's journal shows
// every call the program made. And the operator's "Next order" on a finished order archives it
// and reports it to the database.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "programprocess.h"

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class RemoteProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(p_.Valid());
        QString error;
        ASSERT_TRUE(p_.PrepareSite(&error)) << error.toStdString();
        const QString section = QStringLiteral("FormCommunicate-Params");
        ASSERT_TRUE(p_.SetIni(section, QStringLiteral("EditDLLName"), QStringLiteral(COMMTEST_MODULE)));
        ASSERT_TRUE(p_.SetIni(section, QStringLiteral("CBUseCommunication"), QStringLiteral("1")));
        ASSERT_TRUE(p_.SetIni(section, QStringLiteral("CBLoadLibrary"), QStringLiteral("1")));
        ASSERT_TRUE(p_.SetIni(QStringLiteral("FSimu"), QStringLiteral("CBFastSimu"), QStringLiteral("1")));
        Write(QStringLiteral("commtest.ctl"), "remote.queue=" + p_.Path(QStringLiteral("remote.txt")).toUtf8() + "\n");
        // A program that tells the database it ran (a message with bit 32: the bare text).
        QFile prg(p_.Path(QStringLiteral("q7100.prg")));
        ASSERT_TRUE(prg.open(QIODevice::ReadOnly));
        QByteArray text = prg.readAll();
        prg.close();
        const QByteArray mark = "  -:                AutoAddEnd";
        const int at = text.indexOf(mark);
        ASSERT_GE(at, 0);
        text.insert(at, "Program:            RemoteMark start Pause, 10\n"
                        "  Post:             27 ShowMessage;34;0;remote mark\n"
                        "  Repeat:           \n");
        Write(QStringLiteral("q7100.prg"), text);
        // The demo's order 1001 runs "To CoG": its stack conveyor moves are not what these
        // tests are about.
        QFile orders(p_.Path(QStringLiteral("xml/ordernr.xml")));
        ASSERT_TRUE(orders.open(QIODevice::ReadOnly));
        QByteArray xml = orders.readAll();
        orders.close();
        ASSERT_TRUE(xml.contains(R"(S="0" ToCoG="1")"));
        Write(QStringLiteral("xml/ordernr.xml"), xml.replace(R"(S="0" ToCoG="1")", R"(S="0" ToCoG="0")"));
    }
    void Write(const QString &name, const QByteArray &bytes)
    {
        QFile f(p_.Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A command for the module to pass on.
    void Send(const QString &command)
    {
        QFile f(p_.Path(QStringLiteral("remote.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(command.toLatin1() + '\n');
    }
    QStringList Journal() const
    {
        QFile f(p_.Path(QStringLiteral("commtest.journal")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    int Fetched() const { return Journal().count(QStringLiteral("CommGetCommand()")); }
    // Sends a command and waits until the program has fetched it.
    void SendAndFetch(const QString &command)
    {
        const int before = Fetched();
        Send(command);
        ASSERT_TRUE(p_.WaitUntil([&] { return Fetched() > before; }, 20000)) << command.toStdString() << Why();
    }
    bool Logged(const QString &text) const { return p_.LogTail(100000).contains(text); }
    QString Get(const char *what) { return p_.Get(QLatin1String(what)); }
    std::string Why() const
    {
        return (QStringLiteral("\njournal:\n") + Journal().join(QLatin1Char('\n')) + QStringLiteral("\nlog:\n") +
                p_.LogTail())
            .toStdString();
    }
    // The hydraulics on, as the operator switches them on the Manual tab.
    void HydraulicsOn()
    {
        ASSERT_EQ(p_.Command(QStringLiteral("set FormQ7100.TabbedNotebookToiminto.ActivePageIndex 0")), QStringLiteral("ok"));
        ASSERT_EQ(p_.Command(QStringLiteral("click FormQ7100.ButtonHydr3")), QStringLiteral("ok"));
        ASSERT_TRUE(p_.WaitUntil([&] { return Get("FormQ7100.Status.Hydr") == QLatin1String("True"); }, 30000)) << Why();
        ASSERT_EQ(p_.Command(QStringLiteral("set FormQ7100.TabbedNotebookToiminto.ActivePageIndex 2")), QStringLiteral("ok"));
    }

    TProgramProcess p_;
};

// "Remote" on: the window is registered at start. A length that cannot be read changes
// nothing; "RUN:" sets length and quantity on a new manual line and runs a batch, which a
// second "RUN:" cannot change while it runs; "QUERY:" answers with the length; "STOP:" stops;
// "MSG:" shows two lines; "STARTPROG:" starts the program of the trimmed name; what is not a
// command is only logged.
TEST_F(RemoteProcess, CommandsFromTheDatabaseDriveTheLine)
{
    ASSERT_TRUE(p_.SetIni(QStringLiteral("FormQ7100-Params"), QStringLiteral("cbRemote"), QStringLiteral("1")));
    QString error;
    ASSERT_TRUE(p_.Start(&error)) << error.toStdString();
    const QRegularExpression registered(QStringLiteral("^CommStartRemote\\([1-9][0-9]*\\)$"));
    ASSERT_TRUE(p_.WaitUntil([&] { return !Journal().filter(registered).isEmpty(); }, 20000)) << Why();
    HydraulicsOn();

    SendAndFetch(QStringLiteral("RUN:1500,5"));
    EXPECT_TRUE(p_.WaitUntil([&] { return Logged(QStringLiteral("Ext command refused (length is not a number: 1500,5)")); }, 5000))
        << Why();
    EXPECT_EQ(Get("FormQ7100.CounterMitta.Value"), QStringLiteral("1800"));
    EXPECT_EQ(Get("FormQ7100.ButtonBatchRun.Down"), QStringLiteral("False"));

    SendAndFetch(QStringLiteral("RUN:2500;10"));
    EXPECT_EQ(Get("FormQ7100.CounterMitta.Value"), QStringLiteral("2500"));
    EXPECT_EQ(Get("FormQ7100.CounterKpl.Value"), QStringLiteral("10"));
    EXPECT_EQ(Get("FormQ7100.CounterOrderNr.Caption"), QStringLiteral("0"));
    EXPECT_EQ(Get("FormQ7100.CounterTehtyja.Value"), QStringLiteral("0"));
    EXPECT_EQ(Get("FormQ7100.ButtonBatchRun.Down"), QStringLiteral("True")) << Why();

    SendAndFetch(QStringLiteral("run:3000;2"));
    EXPECT_TRUE(p_.WaitUntil([&] { return Logged(QStringLiteral("Ext command refused (the line runs): run:3000;2")); }, 5000))
        << Why();
    EXPECT_EQ(Get("FormQ7100.CounterMitta.Value"), QStringLiteral("2500"));

    SendAndFetch(QStringLiteral("QUERY:FormQ7100.CounterMitta"));
    EXPECT_TRUE(p_.WaitUntil([&] { return Journal().contains(QStringLiteral("CommTellString(Query: 2500)")); }, 5000))
        << Why();

    // The simulator cuts the manual line's sheets; each counts on the window.
    ASSERT_TRUE(p_.WaitUntil([&] { return Get("FormQ7100.CounterTehtyja.Value").toDouble() >= 1; }, 120000)) << Why();
    SendAndFetch(QStringLiteral("STOP:"));
    EXPECT_TRUE(p_.WaitUntil([&] { return Get("FormQ7100.ButtonBatchRun.Down") == QLatin1String("False"); }, 5000));

    SendAndFetch(QStringLiteral("MSG:first\\nsecond;CL"));
    EXPECT_EQ(Get("FormQ7100.NotebookOhjaimet.PageIndex"), QStringLiteral("9"));
    // Two lines (the channel shows a line break as backslash-n).
    EXPECT_EQ(Get("FormQ7100.MemoMessage.Lines"), QStringLiteral("FIRST\\nSECOND"));

    SendAndFetch(QStringLiteral("STARTPROG: RemoteMark "));
    EXPECT_TRUE(p_.WaitUntil([&] { return Journal().contains(QStringLiteral("CommTellString(remote mark)")); }, 10000))
        << Why();

    SendAndFetch(QStringLiteral("HELLO"));
    EXPECT_TRUE(p_.WaitUntil([&] { return Logged(QStringLiteral("Ext command refused (no \":\"): HELLO")); }, 5000))
        << Why();
    EXPECT_EQ(p_.Quit(), 0) << Why();
}

// "Remote" off: showing the "Remote" tab does not register the window, so a command never
// reaches the line; "Remote" checked registers it, leaving the tab keeps it, and unchecking
// ends it.
TEST_F(RemoteProcess, OnlyRemoteRegistersTheWindow)
{
    ASSERT_TRUE(p_.SetIni(QStringLiteral("FormQ7100-Params"), QStringLiteral("cbRemote"), QStringLiteral("0")));
    QString error;
    ASSERT_TRUE(p_.Start(&error)) << error.toStdString();
    const QRegularExpression registered(QStringLiteral("^CommStartRemote\\([1-9][0-9]*\\)$"));
    auto lastRegistration = [&] {
        const QStringList calls = Journal().filter(QRegularExpression(QStringLiteral("^CommStartRemote\\(")));
        return calls.isEmpty() ? QString() : calls.last();
    };
    ASSERT_EQ(p_.Command(QStringLiteral("set FormQ7100.TabbedNotebookToiminto.ActivePageIndex 3")), QStringLiteral("ok"));
    ASSERT_EQ(Get("FormQ7100.TabbedNotebookToiminto.ActivePage.Name"), QStringLiteral("TabRemote"));
    Send(QStringLiteral("RUN:2500;10"));
    p_.WaitUntil([] { return false; }, 500);
    EXPECT_TRUE(Journal().filter(registered).isEmpty()) << Why();
    EXPECT_EQ(Fetched(), 0);

    ASSERT_EQ(p_.Command(QStringLiteral("set FormQ7100.TabbedNotebookToiminto.ActivePageIndex 2")), QStringLiteral("ok"));
    ASSERT_EQ(p_.Command(QStringLiteral("click FormQ7100.cbRemote")), QStringLiteral("ok"));
    EXPECT_EQ(Journal().filter(registered).size(), 1) << Why();
    // The command waiting in the queue comes now, and "Remote" lets it act.
    ASSERT_TRUE(p_.WaitUntil([&] { return Get("FormQ7100.CounterMitta.Value") == QLatin1String("2500"); }, 20000)) << Why();
    // Its batch starts the hydraulics first (their page covers the tabs for a moment).
    ASSERT_TRUE(p_.WaitUntil([&] { return Get("FormQ7100.NotebookOhjaimet.PageIndex") == QLatin1String("0"); }, 20000)) << Why();
    ASSERT_EQ(p_.Command(QStringLiteral("set FormQ7100.TabbedNotebookToiminto.ActivePageIndex 3")), QStringLiteral("ok"));
    ASSERT_EQ(p_.Command(QStringLiteral("set FormQ7100.TabbedNotebookToiminto.ActivePageIndex 4")), QStringLiteral("ok"));
    EXPECT_TRUE(registered.match(lastRegistration()).hasMatch()) << Why();
    ASSERT_EQ(p_.Command(QStringLiteral("set FormQ7100.TabbedNotebookToiminto.ActivePageIndex 2")), QStringLiteral("ok"));
    ASSERT_EQ(p_.Command(QStringLiteral("click FormQ7100.cbRemote")), QStringLiteral("ok"));
    EXPECT_EQ(lastRegistration(), QStringLiteral("CommStartRemote(0)")) << Why();
    EXPECT_EQ(p_.Quit(), 0) << Why();
}

// Order 1001 with one sheet left, "Run all": the batch ends on "Order ready"; "Next order"
// archives the order (records appended, tables without it), reports it to the database and
// makes the next order current.
TEST_F(RemoteProcess, NextOrderArchivesTheFinishedOrderAndReportsIt)
{
    // Every line of 1001 done but the last sheet of line 2 (the line taken at start).
    QFile lines(p_.Path(QStringLiteral("xml/orderln.xml")));
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    QByteArray xml = lines.readAll();
    lines.close();
    for (const auto &[from, to] : {std::pair<QByteArray, QByteArray>{R"(Nr="1" Len="2500" Qty="10" Done="4")", R"(Nr="1" Len="2500" Qty="10" Done="10")"},
                                   {R"(Nr="2" Len="1800" Qty="6" Done="0")", R"(Nr="2" Len="1800" Qty="6" Done="5")"},
                                   {R"(Nr="3" Len="1440" Qty="10" Done="0")", R"(Nr="3" Len="1440" Qty="10" Done="10")"}}) {
        ASSERT_TRUE(xml.contains(from)) << from.toStdString();
        xml.replace(from, to);
    }
    Write(QStringLiteral("xml/orderln.xml"), xml);
    ASSERT_TRUE(p_.SetIni(QStringLiteral("FormQ7100-Params"), QStringLiteral("CheckBoxRunAll"), QStringLiteral("1")));
    QString error;
    ASSERT_TRUE(p_.Start(&error)) << error.toStdString();
    HydraulicsOn();
    ASSERT_EQ(p_.Command(QStringLiteral("click FormQ7100.ButtonBatchRun")), QStringLiteral("ok"));
    ASSERT_TRUE(p_.WaitUntil([&] { return Get("FormQ7100.NBRun.PageIndex") == QLatin1String("2"); }, 120000)) << Why();
    EXPECT_EQ(Get("FormQ7100.CounterReadyOrderNr.Value"), QStringLiteral("1001"));
    // The site's program says "Order ready" on the message page; the operator reads it first.
    if (Get("FormQ7100.NotebookOhjaimet.PageIndex") == QLatin1String("9")) {
        ASSERT_EQ(p_.Command(QStringLiteral("click FormQ7100.ButtonMessageResume")), QStringLiteral("ok"));
    }

    ASSERT_EQ(p_.Command(QStringLiteral("click FormQ7100.ButtonNextOrder")), QStringLiteral("ok"));
    const QStringList journal = Journal();
    const int prepared = journal.indexOf(QStringLiteral("CommPrepareForUsedMaterial()"));
    const int ready = journal.indexOf(QStringLiteral("CommInformOrderReady(1001)"));
    EXPECT_GE(prepared, 0) << Why();
    EXPECT_GT(ready, prepared) << Why();
    EXPECT_TRUE(journal.contains(QStringLiteral("CommInformOrderIn(1002)"))) << Why();
    auto read = [&](const char *name) {
        QFile f(p_.Path(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_TRUE(read("xml/rordernr.txt").contains(QLatin1String("1001")));
    EXPECT_EQ(read("xml/rorderln.txt").count(QLatin1String(",1001,")), 3) << read("xml/rorderln.txt").toStdString();
    EXPECT_FALSE(read("xml/ordernr.xml").contains(QLatin1String("\"1001\"")));
    EXPECT_FALSE(read("xml/orderln.xml").contains(QLatin1String("\"1001\"")));
    EXPECT_EQ(Get("FormQ7100.CounterLastReadyOrderNr.Value"), QStringLiteral("0"));
    EXPECT_EQ(p_.Quit(), 0) << Why();
}

} // namespace
