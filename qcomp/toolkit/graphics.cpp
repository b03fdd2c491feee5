/*
 * Converts colours between the stored integer form, QColor and layout text, and keeps a font
 * sub-object whose setters report each change and whose values are turned into a QFont on demand.
 * One table of named colours serves both directions, so a name read by IdentToColor is written
 * back by ColorToString.
 */
#include "graphics.h"

#include <QApplication>
#include <QPalette>
#include <array>
#include <utility>

namespace {

struct NamedColor { const char *name; TColor value; };

// Each name maps to the constant of the same name. Reading matches names case-insensitively and
// writing matches exactly by value; in both, the first match wins.
constexpr std::array<NamedColor, 30> kColors{{
    {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
    {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
    {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
    {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clWhite", clWhite},
    {"clMoneyGreen", clMoneyGreen}, {"clSkyBlue", clSkyBlue}, {"clCream", clCream},
    {"clMedGray", clMedGray}, {"clInfoBk", clInfoBk}, {"clBtnFace", clBtnFace},
    {"clWindow", clWindow}, {"clWindowText", clWindowText}, {"clBtnText", clBtnText},
    {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText},
    {"clGrayText", clGrayText}, {"clNone", clNone}, {"clDefault", clDefault},
}};

// Maps the low byte of a system colour to a role of the application palette as it is at the time
// of the call, so the result follows palette changes. Any index not listed, 0x0F included, gives
// the button colour; 0x18 gives a fixed colour that does not depend on the palette.
QColor SystemColor(int index)
{
    const QPalette pal = QApplication::palette();
    switch (index) {
    case 0x05: return pal.color(QPalette::Base);
    case 0x08: return pal.color(QPalette::Text);
    case 0x0D: return pal.color(QPalette::Highlight);
    case 0x0E: return pal.color(QPalette::HighlightedText);
    case 0x11: return pal.color(QPalette::Disabled, QPalette::Text);
    case 0x12: return pal.color(QPalette::ButtonText);
    case 0x18: return QColor(0xFF, 0xFF, 0xE1);
    case 0x0F:
    default: return pal.color(QPalette::Button);
    }
}

} // namespace

QColor ColorToQColor(TColor color)
{
    // Both special values give an invalid QColor; QColorToColor turns any invalid QColor back into
    // clNone only.
    if (color == clNone || color == clDefault)
        return QColor();
    // The high bit marks a system colour: clBtnFace, 0x8000000F, looks up index 0x0F.
    if (quint32(color) & 0x80000000u)
        return SystemColor(color & 0xFF);
    // The low byte is red: clRed, 0x0000FF, gives QColor(255, 0, 0).
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor QColorToColor(const QColor &c)
{
    if (!c.isValid())
        return clNone;
    // Alpha is dropped: an opaque QColor(255, 0, 0) gives 0x0000FF.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

bool IdentToColor(const QString &ident, TColor *color)
{
    const QString t = ident.trimmed();
    for (const auto &nc : kColors) {
        if (t.compare(QLatin1String(nc.name), Qt::CaseInsensitive) == 0) {
            *color = nc.value;
            return true;
        }
    }
    bool ok = false;
    // A leading '$' means hex. The value is cut to 32 bits, so "$8000000F" gives the same negative
    // int as clBtnFace. On failure *color is left untouched.
    qint64 v = t.startsWith(QLatin1Char('$')) ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok);
    if (ok)
        *color = int(quint32(v));
    return ok;
}

QString ColorToString(TColor color)
{
    for (const auto &nc : kColors)
        if (nc.value == color)
            return QLatin1String(nc.name);
    // An unnamed value prints as eight upper-case hex digits, 0x00123456 as "$00123456", which
    // IdentToColor reads back.
    return QStringLiteral("$%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}

TFont::TFont(QObject *parent) : QObject(parent) {}

void TFont::SetName(const QString &v) { if (v != name_) { name_ = v; Touch(); } }
void TFont::SetSize(int v) { if (v != size_) { size_ = v; Touch(); } }
// Height is the negative pixel height at 96 dots per inch, as the layouts store it.
int TFont::Height() const { return size_ > 0 ? -(size_ * 96 + 36) / 72 : 0; }
// The sign is ignored and pixels at 96 per inch become points, rounded: -11 gives (11*72+48)/96 =
// 8, and Height() of size 8 gives -(8*96+36)/72 = -11 again.
void TFont::SetHeight(int v)
{
    const int px = v < 0 ? -v : v;
    SetSize(px > 0 ? (px * 72 + 48) / 96 : 0);
}
void TFont::SetColor(int v) { if (v != color_) { color_ = v; Touch(); } }
void TFont::SetStyle(TFontStyles v) { if (v != style_) { style_ = v; Touch(); } }

// Any setter change, and every Assign, marks the font as no longer default; nothing resets the
// mark, and SetCharset does not call this.
void TFont::Touch()
{
    changed_ = true;
    emit Changed();
}

QFont TFont::ToQFont(const QFont &base) const
{
    QFont f = base;
    // The two listed family names leave the base family in place, and so does an empty name.
    if (!name_.isEmpty() && name_ != QLatin1String("MS Sans Serif") && name_ != QLatin1String("Tahoma"))
        f.setFamily(name_);
    if (size_ > 0)
        f.setPointSize(size_);
    // Style always overrides the base, so a bold base font turns plain when fsBold is clear.
    f.setBold(style_.testFlag(fsBold));
    f.setItalic(style_.testFlag(fsItalic));
    f.setUnderline(style_.testFlag(fsUnderline));
    f.setStrikeOut(style_.testFlag(fsStrikeOut));
    return f;
}

void TFont::Assign(const TFont &o)
{
    name_ = o.name_;
    size_ = o.size_;
    color_ = o.color_;
    style_ = o.style_;
    charset_ = o.charset_;
    // Signals a change even when every copied field was already equal.
    Touch();
}
