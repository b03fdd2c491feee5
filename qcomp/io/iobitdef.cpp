/*
 * Converts between a bit's definition line and TIoBitDef, in both directions. Parsing drops a
 * leading number, then takes the semicolon form if the rest holds any ";", and the equals form
 * otherwise. Only the equals form looks the name up in the position names. Formatting writes the
 * equals form unless the name holds "=", and a letter's position in kMustLetters is its TeMust
 * value.
 */
#include "io/iobitdef.h"

namespace {

// Index equals the enum value: f mustOff, O mustOn, w mustWaitOff, W mustWaitOn, blank mustDoC, R
// mustWarnOn. The digits 0 to 5 give the same codes.
const QString kMustLetters = QStringLiteral("fOwW R");
const QString kMustDigits = QStringLiteral("012345");

// Drops a leading bit number and everything up to and including the first blank.
QString DropLeadingNumber(const QString &line)
{
    // "12 Door=i" gives "Door=i", "12" with no blank gives an empty text, and a line that does not
    // start with a digit is returned unchanged.
    if (line.isEmpty() || !line.at(0).isDigit())
        return line;
    const int blank = line.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : line.mid(blank + 1);
}

int ClampFilter(int code, QStringList *problems)
{
    if (code >= 0 && code <= 9)
        return code;
    if (problems)
        problems->append(QStringLiteral("filter %1 out of 0..9, %2 used").arg(code).arg(kDefaultBitFilter));
    return kDefaultBitFilter;
}

} // namespace

TIoBitDef ParseBitDefinition(const QString &line, const QStringList &posNames, QStringList *problems)
{
    TIoBitDef def;
    QString rest = DropLeadingNumber(line);
    rest.remove(QLatin1Char('\r'));
    if (rest.contains(QLatin1Char(';'))) {
        QStringList f = rest.split(QLatin1Char(';'));
        // Padded to five fields, so missing trailing fields read as empty, which means default.
        while (f.size() < 5)
            f.append(QString());
        def.name = f[0].trimmed();
        // Any non-empty field sets the flag, even "0".
        def.inverted = !f[1].isEmpty();
        if (!f[2].isEmpty()) {
            // The field's first character is looked up as a letter first, then as a digit; "W" and
            // "3" both give mustWaitOn, and an unknown character gives mustDoC.
            int m = kMustLetters.indexOf(f[2].at(0));
            if (m < 0)
                m = kMustDigits.indexOf(f[2].at(0));
            def.must = m < 0 ? mustDoC : TeMust(m);
        }
        bool ok = false;
        const int code = f[3].trimmed().toInt(&ok);
        // A filter that is not a number falls back to the default without a report; only a number
        // outside 0..9 is reported.
        def.filter = ok ? ClampFilter(code, problems) : kDefaultBitFilter;
        def.hwIrq = !f[4].isEmpty();
        return def;
    }
    const int eq = rest.indexOf(QLatin1Char('='));
    def.name = (eq < 0 ? rest : rest.left(eq)).trimmed();
    QString flags = eq < 0 ? QString() : rest.mid(eq + 1);
    def.posIndex = posNames.indexOf(def.name);
    auto take = [&flags](int at) { flags.remove(at, 1); };
    // Each recognised flag is removed once taken, so whatever is left can be reported. "=iW5h"
    // gives inverted, mustWaitOn, filter 5 and hwIrq, and leaves nothing.
    if (const int i = flags.indexOf(QLatin1Char('i')); i >= 0) {
        def.inverted = true;
        take(i);
    }
    for (int k = 0; k < flags.size(); ++k) {
        const int m = kMustLetters.indexOf(flags.at(k));
        if (m >= 0) {
            def.must = TeMust(m);
            take(k);
            break;
        }
    }
    for (int k = 0; k < flags.size(); ++k) {
        // Only the first digit counts: "=12" gives filter 1 and leaves "2", which is reported.
        if (flags.at(k).isDigit()) {
            def.filter = flags.at(k).digitValue();
            take(k);
            break;
        }
    }
    if (const int h = flags.indexOf(QLatin1Char('h')); h >= 0) {
        def.hwIrq = true;
        take(h);
    }
    // Trimmed so that stray blanks alone are not reported.
    flags = flags.trimmed();
    if (!flags.isEmpty() && problems)
        problems->append(QStringLiteral("flags \"%1\" not known, ignored").arg(flags));
    return def;
}

QString BitFlagsText(bool inverted, TeMust must, int filter, bool hwIrq)
{
    QString flags;
    if (inverted)
        flags += QLatin1Char('i');
    // mustDoC is the default and gets no letter; the range check keeps the index inside
    // kMustLetters.
    if (must != mustDoC && must >= mustOff && must <= mustWarnOn)
        flags += kMustLetters.at(int(must));
    if (filter != kDefaultBitFilter)
        flags += QString::number(filter);
    if (hwIrq)
        flags += QLatin1Char('h');
    // Inverted, mustOn, filter 3 and no interrupt give "=iO"; all defaults give "".
    return flags.isEmpty() ? flags : QLatin1Char('=') + flags;
}

QString FormatBitDefinition(int bitNr, const QString &name, bool inverted, TeMust must, int filter,
                            bool hwIrq)
{
    if (!name.contains(QLatin1Char('=')))
        return QString::number(bitNr) + QLatin1Char(' ') + name + BitFlagsText(inverted, must, filter, hwIrq);
    // A name holding "=" (the old form allows it) would be cut there by the equals form:
    // such a name is written back in the old form, which reads it whole.
    QString state;
    if (must != mustDoC && must >= mustOff && must <= mustWarnOn)
        state = kMustLetters.at(int(must));
    QStringList fields = {name, inverted ? QStringLiteral("i") : QString(), state,
                          filter != kDefaultBitFilter ? QString::number(filter) : QString(),
                          hwIrq ? QStringLiteral("h") : QString()};
    // At least the name and inverted fields stay, so the line always holds ";" and reads back in
    // the old form.
    while (fields.size() > 2 && fields.last().isEmpty())
        fields.removeLast(); // "0 A=x;" is the whole definition when all flags are default
    return QString::number(bitNr) + QLatin1Char(' ') + fields.join(QLatin1Char(';'));
}

QString BitNamePart(const QString &text)
{
    QString rest = DropLeadingNumber(text);
    // "5 Door=i" gives "Door".
    const int eq = rest.indexOf(QLatin1Char('='));
    if (eq >= 0)
        rest.truncate(eq);
    return rest.trimmed();
}

bool LeadingBitNumber(const QString &text, int *number)
{
    // "12=i" gives 12 through the "=" cut, and "Door" gives false.
    int end = text.indexOf(QLatin1Char(' '));
    if (end < 0)
        end = text.indexOf(QLatin1Char('='));
    const QString head = end < 0 ? text.left(9) : text.left(end);
    bool ok = false;
    const int n = head.trimmed().toInt(&ok);
    if (ok && number)
        *number = n;
    return ok;
}
