/*
 * Checks remote command texts and carries them out. ParseRemoteCommand refuses empty, over-long or
 * control-bearing text, matches the keyword table on the upper-case form and splits what follows
 * the ":" into two arguments. Execute parses the text and, when nothing was refused, Run
 * dispatches on the kind to the TRemoteTarget. Run uses CheckRunArguments to validate the "RUN:"
 * values before the target is touched, and every refusal goes through Refuse with the text escaped
 * by RemoteLogText.
 */
#include "production/remotecommands.h"

#include <cmath>

namespace {

// One row of the keyword table: the prefix as matched on the upper-cased text, the kind it yields,
// and whether the arguments come from the upper-cased text (so "MSG:hello" shows "HELLO").
struct TKeyword
{
    const char *text;
    TRemoteKind kind;
    bool upper; // arguments from the upper-case form
};
const TKeyword kKeywords[] = {
    {"RUN:", TRemoteKind::Run, true},           {"STOP:", TRemoteKind::Stop, true},
    {"MSG:", TRemoteKind::Msg, true},           {"CALC:", TRemoteKind::Calc, false},
    {"QUERY:", TRemoteKind::Query, false},      {"STARTPROG:", TRemoteKind::StartProg, false},
    {"STOPPROG:", TRemoteKind::StopProg, false},
};

// C0 controls (tab, CR and LF included), DEL and the C1 range 0x80–0x9F; every one of these fits
// two hex digits in RemoteLogText.
bool IsControl(QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0); }

// A plain decimal number: optional sign, digits, at most one "." with digits around it.
std::optional<double> PlainNumber(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0, digits = 0, points = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    for (; i < t.size(); ++i) {
        if (t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
            ++digits;
        else if (t[i] == QLatin1Char('.'))
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// The checks run in order (empty, longer than kRemoteCommandMax, control character), so a
// 255-character text is refused as too long even if it also holds a control.
TRemoteCommand ParseRemoteCommand(const QString &text)
{
    TRemoteCommand c;
    if (text.isEmpty()) {
        c.Refusal = QStringLiteral("empty");
        return c;
    }
    if (text.size() > kRemoteCommandMax) {
        c.Refusal = QStringLiteral("fills the answer buffer (may be cut short)");
        return c;
    }
    for (QChar ch : text)
        if (IsControl(ch)) {
            c.Refusal = QStringLiteral("not text");
            return c;
        }
    // Keywords match regardless of case: "run:2500;10" is found as "RUN:".
    const QString upper = text.toUpper();
    for (const TKeyword &k : kKeywords)
        if (upper.startsWith(QLatin1String(k.text))) {
            c.Kind = k.kind;
            c.Keyword = QLatin1String(k.text);
            const QString &from = k.upper ? upper : text;
            // The first ":" in either form is the keyword's own, since each keyword ends with it.
            // Example: "RUN:2500;10" gives rest "2500;10", semi 4, Arg1 "2500" and Arg2 "10".
            const QString rest = from.mid(from.indexOf(QLatin1Char(':')) + 1);
            const int semi = rest.indexOf(QLatin1Char(';'));
            c.Arg1 = semi < 0 ? rest : rest.left(semi);
            if (semi >= 0) {
                const int next = rest.indexOf(QLatin1Char(';'), semi + 1);
                // Anything after a second ";" is dropped: "STOP:text;CL;x" gives Arg2 "CL".
                c.Arg2 = next < 0 ? rest.mid(semi + 1) : rest.mid(semi + 1, next - semi - 1);
            }
            return c;
        }
    c.Kind = TRemoteKind::Unknown;
    // A text without a recognised keyword is refused as unknown, or as lacking ":" when it has
    // none.
    c.Refusal = text.contains(QLatin1Char(':')) ? QStringLiteral("unknown command") : QStringLiteral("no \":\"");
    return c;
}

// Cuts at the two characters backslash and "n", not at a newline character, which
// ParseRemoteCommand already refuses. "A\nB" gives "A" and "B", a trailing "\n" gives an empty
// last line, and an empty text gives one empty line.
QStringList SplitMessageText(const QString &text)
{
    QStringList lines;
    int start = 0;
    for (int i = 0; i + 1 < text.size(); ++i)
        if (text[i] == QLatin1Char('\\') && (text[i + 1] == QLatin1Char('n') || text[i + 1] == QLatin1Char('N'))) {
            lines << text.mid(start, i - start);
            start = i + 2;
            // Skips the "n" so that the scan goes on after the pair.
            ++i;
        }
    lines << text.mid(start);
    return lines;
}

QString RemoteLogText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (IsControl(c))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    return out;
}

// The length is checked first and the quantity only when the length passed, so at most one reason
// is reported.
TRunArguments CheckRunArguments(const QString &length, const QString &qty)
{
    TRunArguments a;
    if (!length.trimmed().isEmpty()) {
        const std::optional<double> v = PlainNumber(length);
        if (!v)
            a.Refusal = QStringLiteral("length is not a number: ") + length.trimmed();
        else if (!(*v > 0 && *v <= 30000))
            a.Refusal = QStringLiteral("length out of range 0 - 30000: ") + length.trimmed();
        else
            a.Length = *v;
    }
    if (a.Refusal.isEmpty() && !qty.trimmed().isEmpty()) {
        const std::optional<double> v = PlainNumber(qty);
        // A whole value written with a point passes: "10.0" gives 10, while "10.5" is refused.
        if (!v || *v != std::floor(*v))
            a.Refusal = QStringLiteral("quantity is not a whole number: ") + qty.trimmed();
        else if (!(*v >= 1 && *v <= 300))
            a.Refusal = QStringLiteral("quantity out of range 1 - 300: ") + qty.trimmed();
        else
            a.Qty = int(*v);
    }
    // Both values are dropped on any refusal. For example, length "2500" with quantity "0" leaves
    // neither set, so a caller cannot run with half the arguments.
    if (!a.Refusal.isEmpty()) {
        a.Length.reset();
        a.Qty.reset();
    }
    return a;
}

TRemoteCommands::TRemoteCommands(TRemoteTarget *target, std::function<void(const QString &, const QString &)> log)
    : target_(target), log_(std::move(log))
{
}

void TRemoteCommands::Refuse(const QString &reason, const QString &text)
{
    log_(QStringLiteral("le"), QStringLiteral("Ext command refused (%1): %2").arg(reason, RemoteLogText(text)));
}

bool TRemoteCommands::Execute(const QString &text)
{
    const TRemoteCommand c = ParseRemoteCommand(text);
    if (!c.Refusal.isEmpty()) {
        // An empty command is what an idle module answers: nothing to report.
        if (!text.isEmpty())
            Refuse(c.Refusal, text);
        return false;
    }
    return Run(c, text);
}

bool TRemoteCommands::Run(const TRemoteCommand &c, const QString &text)
{
    switch (c.Kind) {
    case TRemoteKind::Run: {
        if (!target_->LineStopped()) {
            Refuse(QStringLiteral("the line runs"), text);
            return false;
        }
        const TRunArguments a = CheckRunArguments(c.Arg1, c.Arg2);
        if (!a.Refusal.isEmpty()) {
            Refuse(a.Refusal, text);
            return false;
        }
        // A missing argument falls back to the line's current value. "RUN:;5" keeps the window's
        // length and runs 5.
        const double len = a.Length.value_or(target_->Length());
        const int qty = a.Qty.value_or(target_->Qty());
        // With no argument at all ("RUN:"), no new line is made and only the batch starts.
        if (a.Length || a.Qty) {
            // The fallback values from the target may be zero, so the combined pair is checked
            // again here.
            if (!(len > 0 && qty > 0)) {
                Refuse(QStringLiteral("no length or quantity to run"), text);
                return false;
            }
            // The length is checked before NewManualLine, so a refusal leaves the order untouched.
            if (const QString why = target_->LengthRefusal(len); !why.isEmpty()) {
                Refuse(why, text);
                return false;
            }
            target_->NewManualLine(len, qty);
        }
        target_->StartBatch();
        return true;
    }
    case TRemoteKind::Stop:
    case TRemoteKind::Msg:
        if (c.Kind == TRemoteKind::Stop)
            target_->StopLine();
        // Arg2 comes from the upper-cased text, so "cl" also clears the messages. Clearing happens
        // before the new text is shown.
        if (c.Arg2.startsWith(QLatin1String("CL")))
            target_->ClearMessages();
        if (!c.Arg1.isEmpty())
            target_->ShowMessageText(c.Arg1);
        return true;
    case TRemoteKind::Calc:
        if (!target_->Calc(c.Arg1)) {
            Refuse(QStringLiteral("no operator or no such control"), text);
            return false;
        }
        return true;
    case TRemoteKind::Query: {
        const double v = target_->Query(c.Arg1);
        // Query is never refused here. The value goes to the database with 6 significant digits.
        target_->Tell(QStringLiteral("Query"), QString::number(v, 'g', 6));
        return true;
    }
    case TRemoteKind::StartProg:
        if (!target_->StartProgram(c.Arg1.trimmed())) {
            Refuse(QStringLiteral("no such program"), text);
            return false;
        }
        return true;
    case TRemoteKind::StopProg:
        if (!target_->StopProgram(c.Arg1.trimmed())) {
            Refuse(QStringLiteral("no such program"), text);
            return false;
        }
        return true;
    // Run is reached only without a refusal, which ParseRemoteCommand gives only with a recognised
    // kind; these kinds fall through to false.
    case TRemoteKind::None:
    case TRemoteKind::Unknown:
        break;
    }
    return false;
}
