/*
 * Formats a TCutPosInfo as text and reads it back. AsString joins the order number, the number,
 * the position it should have been and the position it was, separated by " ", ": " and " => ".
 * SetAsString takes the same pieces off in that order.
 */
#include "machine/cutposinfo.h"

#include "dialogs/numtext.h"

namespace {

// The text up to `separator` (all of it when the separator is missing), removed from `text`.
QString TakeUpTo(QString &text, const QString &separator)
{
    // With text "123 2: 1500.0" and separator " ", this returns "123" and leaves "2: 1500.0".
    const int at = int(text.indexOf(separator));
    if (at < 0) {
        const QString all = text;
        text.clear();
        return all;
    }
    const QString part = text.left(at);
    text.remove(0, at + separator.size());
    return part;
}

// Both positions are written with one decimal.
QString OneDecimal(double v) { return FloatToIni(v, 1); }

} // namespace

void TCutPosInfo::Set(const QString &orderNr, int nr, double shouldBe, double was)
{
    orderNr_ = orderNr;
    nr_ = nr;
    shouldBe_ = shouldBe;
    was_ = was;
}

QString TCutPosInfo::AsString() const
{
    return orderNr_ + QLatin1Char(' ') + QString::number(nr_) + QStringLiteral(": ") + OneDecimal(shouldBe_) +
           QStringLiteral(" => ") + OneDecimal(was_);
}

void TCutPosInfo::SetAsString(const QString &value)
{
    QString text = value;
    // An empty order number becomes "0", an unreadable number becomes 0, and unreadable positions
    // become 0.
    const QString order = TakeUpTo(text, QStringLiteral(" ")).trimmed();
    orderNr_ = order.isEmpty() ? QStringLiteral("0") : order;
    bool ok = false;
    const int nr = TakeUpTo(text, QStringLiteral(": ")).trimmed().toInt(&ok);
    nr_ = ok ? nr : 0;
    shouldBe_ = IniToFloat(TakeUpTo(text, QStringLiteral(" => ")).trimmed(), 0);
    // Anything from a ";" onward is dropped.
    was_ = IniToFloat(TakeUpTo(text, QStringLiteral(";")).trimmed(), 0);
}

QString TCutPosInfo::AsMemoString() const
{
    return QStringLiteral("Order nr: ") + orderNr_ + QStringLiteral(" / ") + QString::number(nr_) +
           QLatin1Char('\n') + QStringLiteral("Should be: ") + OneDecimal(shouldBe_) + QStringLiteral(" mm") +
           QLatin1Char('\n') + QStringLiteral("Cut was from: ") + OneDecimal(was_) + QStringLiteral(" mm");
}
