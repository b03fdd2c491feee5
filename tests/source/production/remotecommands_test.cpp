// Remote commands without a window: how a text is read (keyword on the upper-case form,
// arguments cut at ";"), how "RUN:" arguments are checked, how message texts split into lines,
// and what a command does on a recording target, refusals included.
#include "production/remotecommands.h"

#include <gtest/gtest.h>

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

TEST(RemoteCommands, ParsesKeywordsAndArguments)
{
    // An entry is refused when the parser sets a non-empty Refusal; the arguments are compared
    // only for entries that are accepted.
    struct Case { QString text; TRemoteKind kind; QString arg1, arg2; bool refused; };
    const Case cases[] = {
        {"RUN:2500;10", TRemoteKind::Run, "2500", "10", false},
        {"run:2500", TRemoteKind::Run, "2500", "", false},
        {"Run:;7;9", TRemoteKind::Run, "", "7", false},
        // "RUN:", "STOP:" and "MSG:" read their arguments upper-cased.
        {"msg:first\\nsecond;cl", TRemoteKind::Msg, "FIRST\\NSECOND", "CL", false},
        {"Stop:halt", TRemoteKind::Stop, "HALT", "", false},
        // The others as received.
        {"calc:FormQ7100.CounterMitta = 1;x", TRemoteKind::Calc, "FormQ7100.CounterMitta = 1", "x", false},
        {"QUERY:FormQ7100.CounterMitta", TRemoteKind::Query, "FormQ7100.CounterMitta", "", false},
        {"STARTPROG: Watch ", TRemoteKind::StartProg, " Watch ", "", false},
        {"StopProg:Watch", TRemoteKind::StopProg, "Watch", "", false},
        // Only logged: empty, unknown, without ":", not text, filling the module's buffer.
        {"", TRemoteKind::None, "", "", true},
        {"HELLO", TRemoteKind::Unknown, "", "", true},
        {"RUN 2500", TRemoteKind::Unknown, "", "", true},
        {"RUNX:2500", TRemoteKind::Unknown, "", "", true},
        {"RUN:2500\n", TRemoteKind::None, "", "", true},
        {QStringLiteral("MSG:a\x01"), TRemoteKind::None, "", "", true},
        {"MSG:" + QString(250, 'A'), TRemoteKind::Msg, QString(250, 'A'), "", false},
        {"MSG:" + QString(251, 'A'), TRemoteKind::None, "", "", true},
    };
    for (const Case &c : cases) {
        const TRemoteCommand r = ParseRemoteCommand(c.text);
        EXPECT_EQ(r.Kind, c.kind) << c.text.toStdString();
        // Each case is named by its text, so a failing row can be found among the others.
        EXPECT_EQ(!r.Refusal.isEmpty(), c.refused) << c.text.toStdString();
        if (!c.refused) {
            EXPECT_EQ(r.Arg1, c.arg1) << c.text.toStdString();
            EXPECT_EQ(r.Arg2, c.arg2) << c.text.toStdString();
        }
    }
}

// The two characters backslash and n, in upper or lower case, end a line. A trailing one leaves an
// empty last line, and any other backslash stays as it is.
TEST(RemoteCommands, MessageTextsSplitAtBackslashNInEitherCase)
{
    const std::pair<QString, QStringList> cases[] = {
        {"ONE", {"ONE"}},
        {"FIRST\\NSECOND", {"FIRST", "SECOND"}},
        {"first\\nsecond\\nthird", {"first", "second", "third"}},
        {"END\\n", {"END", ""}},
        {"A\\B", {"A\\B"}},
        {"\\", {"\\"}},
    };
    for (const auto &[text, lines] : cases)
        EXPECT_EQ(SplitMessageText(text), lines) << text.toStdString();
}

// The arguments are accepted only with a dot as the decimal mark and no exponent, a length above 0
// and up to 30000, and a whole quantity from 1 to 300. Spaces are trimmed, and an empty argument
// leaves its value unset.
TEST(RemoteCommands, RunArgumentsAreCheckedAsTheOperatorsEntry)
{
    struct Case { QString len, qty; std::optional<double> length; std::optional<int> quantity; bool refused; };
    // A refused pair sets neither value, even when one part of it was valid.
    const Case cases[] = {
        {"2500", "10", 2500.0, 10, false},
        {" 2500.5 ", "", 2500.5, std::nullopt, false},
        {"", "3", std::nullopt, 3, false},
        {"", "", std::nullopt, std::nullopt, false},
        {"30000", "300", 30000.0, 300, false},
        {"1500,5", "", std::nullopt, std::nullopt, true}, // never read as 15005
        {"2,500", "10", std::nullopt, std::nullopt, true},
        {"abc", "10", std::nullopt, std::nullopt, true},
        {"1e3", "", std::nullopt, std::nullopt, true},
        {"0", "10", std::nullopt, std::nullopt, true},
        {"-100", "10", std::nullopt, std::nullopt, true},
        {"30000.1", "", std::nullopt, std::nullopt, true},
        {"2500", "0", std::nullopt, std::nullopt, true},
        {"2500", "301", std::nullopt, std::nullopt, true},
        {"2500", "2.5", std::nullopt, std::nullopt, true},
        {"2500", "ten", std::nullopt, std::nullopt, true},
    };
    for (const Case &c : cases) {
        const TRunArguments a = CheckRunArguments(c.len, c.qty);
        const std::string what = (c.len + "|" + c.qty).toStdString();
        EXPECT_EQ(!a.Refusal.isEmpty(), c.refused) << what;
        EXPECT_EQ(a.Length, c.length) << what;
        EXPECT_EQ(a.Qty, c.quantity) << what;
    }
}

// Records what a command did to the line.
struct Recorder : TRemoteTarget
{
    // The test sets stopped for each case, which decides whether a RUN command is accepted.
    bool LineStopped() const override { return stopped; }
    // The current length and quantity are used for the missing argument: "RUN:;5" makes a line of
    // 1800 with quantity 5.
    double Length() const override { return 1800; }
    int Qty() const override { return 6; }
    // Lengths above 5000 are refused with this reason, which the command then logs, as "RUN:6000"
    // shows.
    QString LengthRefusal(double len) override { return len > 5000 ? QStringLiteral("press cannot") : QString(); }
    void NewManualLine(double len, int qty) override { calls << QStringLiteral("line %1 %2").arg(len).arg(qty); }
    void StartBatch() override { calls << "batch"; }
    void StopLine() override { calls << "stop"; }
    void ClearMessages() override { calls << "clear"; }
    void ShowMessageText(const QString &t) override { calls << "show " + t; }
    // Returns true only for an expression with "=", so "CALC:FormQ7100.CounterMitta" is logged
    // with "no operator or no such control".
    bool Calc(const QString &e) override
    {
        calls << "calc " + e;
        return e.contains('=');
    }
    // Names ending in "Mitta" answer 2500 and all others 0.25, and the command tells the value
    // back as "Query: 2500".
    double Query(const QString &e) override
    {
        calls << "query " + e;
        return e.endsWith("Mitta") ? 2500.0 : 0.25;
    }
    void Tell(const QString &name, const QString &text) override { calls << "tell " + name + ": " + text; }
    bool StartProgram(const QString &n) override
    {
        calls << "start " + n;
        // Only "Watch" exists; the " Watch " argument arrives trimmed, as the "start Watch" call
        // shows.
        return n == "Watch";
    }
    bool StopProgram(const QString &n) override
    {
        calls << "stopprog " + n;
        return n == "Watch";
    }
    bool stopped = true;
    QStringList calls;
};

TEST(RemoteCommands, CommandsActOnTheLineOrAreRefusedWithTheirReason)
{
    // calls is the exact sequence of target calls expected; refusal is the reason expected in the
    // single log line, and an empty refusal means no line is logged.
    struct Case { QString text; bool stopped; QStringList calls; QString refusal; };
    const Case cases[] = {
        {"RUN:2500;10", true, {"line 2500 10", "batch"}, ""},
        {"RUN:;5", true, {"line 1800 5", "batch"}, ""},
        {"RUN:", true, {"batch"}, ""},
        // Only while the line stands, with readable arguments the machine can make.
        {"RUN:2500;10", false, {}, "the line runs"},
        {"RUN:1500,5", true, {}, "length is not a number: 1500,5"},
        {"RUN:2500;abc", true, {}, "quantity is not a whole number: ABC"},
        {"RUN:6000", true, {}, "press cannot"},
        {"STOP:first\\nsecond;CL", true, {"stop", "clear", "show FIRST\\NSECOND"}, ""},
        {"STOP:", false, {"stop"}, ""},
        {"MSG:hello", false, {"show HELLO"}, ""},
        {"MSG:;clear", false, {"clear"}, ""},
        {"CALC:FormQ7100.CounterMitta = 1", false, {"calc FormQ7100.CounterMitta = 1"}, ""},
        {"CALC:FormQ7100.CounterMitta", false, {"calc FormQ7100.CounterMitta"}, "no operator or no such control"},
        {"QUERY:FormQ7100.CounterMitta", false, {"query FormQ7100.CounterMitta", "tell Query: 2500"}, ""},
        {"query:FormQ7100.Other", false, {"query FormQ7100.Other", "tell Query: 0.25"}, ""},
        {"STARTPROG: Watch ", false, {"start Watch"}, ""},
        {"STOPPROG:Watch", false, {"stopprog Watch"}, ""},
        {"STARTPROG:Nothing", false, {"start Nothing"}, "no such program"},
        {"HELLO", true, {}, "no \":\""},
        {"FOO:bar", true, {}, "unknown command"},
        {"", true, {}, ""},
    };
    // A fresh Recorder for each case keeps the calls and the stopped flag from carrying over
    // between cases.
    for (const Case &c : cases) {
        Recorder r;
        r.stopped = c.stopped;
        QStringList log;
        // The log callback joins the kind and the line with a space, so a refused command arrives
        // here as "le Ext command refused (...)".
        TRemoteCommands commands(&r, [&](const QString &kind, const QString &line) { log << kind + " " + line; });
        const bool done = commands.Execute(c.text);
        EXPECT_EQ(r.calls, c.calls) << c.text.toStdString();
        // Execute reports success only when nothing was refused and the text was not empty; an
        // empty text returns false yet logs nothing.
        EXPECT_EQ(done, c.refusal.isEmpty() && !c.text.isEmpty()) << c.text.toStdString();
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(log.isEmpty()) << c.text.toStdString() << ": " << log.join('|').toStdString();
        } else {
            ASSERT_EQ(log.size(), 1) << c.text.toStdString();
            // The whole received text follows the reason, for example "RUN:1500,5" after "length
            // is not a number: 1500,5".
            EXPECT_EQ(log[0], "le Ext command refused (" + c.refusal + "): " + c.text);
        }
    }
}

// A command never makes log lines of its own.
TEST(RemoteCommands, LogTextShowsControlCharactersAsCodes)
{
    // Control characters become \x and two hex digits, newline as \x0a and tab as \x09, so a
    // command's text stays on one log line.
    EXPECT_EQ(RemoteLogText(QStringLiteral("RUN:1\nle\tforged")), QStringLiteral("RUN:1\\x0ale\\x09forged"));
    EXPECT_EQ(RemoteLogText(QStringLiteral("MSG:ok")), QStringLiteral("MSG:ok"));
}

} // namespace
