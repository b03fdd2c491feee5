/*
 * Converts doubles to and from two text forms: the default QLocale for display, and the fixed C
 * form for ini text. Both writers pass the value through Tidy first.
 */
#include "numtext.h"

#include <QLocale>
#include <cmath>

namespace {

// A value that rounds to zero at the given decimals becomes +0: -0.004 at 2 decimals is below
// 0.005. With a negative count, only -0.0 is changed.
double Tidy(double v, int decimals)
{
    // No "-0" and no "-0.00" for a value that rounds to zero.
    if (decimals >= 0 && std::fabs(v) < 0.5 * std::pow(10.0, -decimals))
        return 0.0;
    return v == 0.0 ? 0.0 : v;
}

} // namespace

QString FloatToDisplay(double value, int decimals)
{
    const QLocale loc;
    if (!std::isfinite(value))
        return QString::number(value);
    if (decimals < 0)
        return loc.toString(Tidy(value, -1), 'g', 15);
    return loc.toString(Tidy(value, decimals), 'f', decimals);
}

QString FloatToIni(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (decimals < 0)
        return QString::number(Tidy(value, -1), 'g', 15);
    return QString::number(Tidy(value, decimals), 'f', decimals);
}

double IniToFloat(const QString &text, double def, bool *ok)
{
    QString t;
    t.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char(',') || c == QChar(0x00A0) || c.isSpace())
            continue;
        t += c;
    }
    bool good = false;
    // Text that ends up empty returns `def` with *ok false, because `good` stays false.
    const double v = t.isEmpty() ? 0.0 : QLocale::c().toDouble(t, &good);
    if (ok)
        *ok = good && std::isfinite(v);
    return good && std::isfinite(v) ? v : def;
}

double DisplayToFloat(const QString &text, double def, bool *ok)
{
    const QLocale loc;
    QString t = text.trimmed();
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    bool good = false;
    // The locale form is tried first and the C form second. No-break and narrow no-break spaces
    // were removed just before.
    double v = loc.toDouble(t, &good);
    if (!good)
        v = QLocale::c().toDouble(t, &good);
    if (ok)
        *ok = good && std::isfinite(v);
    return good && std::isfinite(v) ? v : def;
}
