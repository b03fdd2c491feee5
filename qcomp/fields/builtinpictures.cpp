/*
 * Draws the program's built-in pictures at run time and hands them out from a cache.
 * BuiltinPicture turns the name into trimmed upper case and returns a cached image when there is
 * one. Otherwise it draws the standard key cap, the lamp, or a symbol found in the Symbols table,
 * and it caches only non-null results, all under one mutex. Key caps and symbols are strips of
 * four 40-pixel cells. The lamp is an opaque 16×16 image marked with olive and maroon key colours,
 * which PaintLed replaces with the parent's and the lamp's colours. The file also provides the
 * "bl" error type and the "Window.Component" names used in its log lines.
 */
#include "fields/builtinpictures.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <functional>
#include <mutex>

#include "errors/commerror.h"
#include "toolkit/component.h"

namespace {

// A button picture is 4 × 40 = 160 pixels wide and 40 high.
constexpr int kCell = 40;       // one glyph of a button picture
constexpr int kLedSize = 16;    // the lamp picture
// Marker colours: PaintLed matches them exactly, so LedPicture draws them without blending.
const QRgb kOlive = qRgb(128, 128, 0);
const QRgb kMaroon = qRgb(128, 0, 0);

// Draws one symbol into a glyph cell with the given ink.
using SymbolPainter = std::function<void(QPainter &, const QRectF &, const QColor &)>;

// Maps unit coordinates into r; with r at (4,4) and 32 wide, (0.5, 0.5) becomes (20, 20).
QPolygonF Scaled(const QRectF &r, std::initializer_list<QPointF> unitPoints)
{
    QPolygonF poly;
    for (const QPointF &p : unitPoints)
        poly << QPointF(r.left() + p.x() * r.width(), r.top() + p.y() * r.height());
    return poly;
}

void Fill(QPainter &p, const QPolygonF &poly, const QColor &ink)
{
    // The outline is the ink at 1/1.3 of its brightness, which keeps the edge visible on light
    // inks.
    p.setPen(QPen(ink.darker(130), 1));
    p.setBrush(ink);
    p.drawPolygon(poly);
}

// An arrow pointing right in the unit square, turned by `quarterTurns` clockwise.
void Arrow(QPainter &p, const QRectF &r, const QColor &ink, int quarterTurns)
{
    p.save();
    // Turning about the cell's centre keeps the rotated arrow inside its cell; two quarter turns
    // point it left.
    p.translate(r.center());
    p.rotate(90.0 * quarterTurns);
    p.translate(-r.center());
    Fill(p, Scaled(r, {{0.12, 0.38}, {0.55, 0.38}, {0.55, 0.18}, {0.9, 0.5}, {0.55, 0.82}, {0.55, 0.62}, {0.12, 0.62}}), ink);
    p.restore();
}

const QHash<QString, SymbolPainter> &Symbols()
{
    // Built on first use; initialising a function-local static is thread-safe in C++11 and later.
    static const QHash<QString, SymbolPainter> symbols{
        {QStringLiteral("LEFT"), [](QPainter &p, const QRectF &r, const QColor &c) { Arrow(p, r, c, 2); }},
        {QStringLiteral("RIGHT"), [](QPainter &p, const QRectF &r, const QColor &c) { Arrow(p, r, c, 0); }},
        {QStringLiteral("UP"), [](QPainter &p, const QRectF &r, const QColor &c) { Arrow(p, r, c, 3); }},
        {QStringLiteral("DOWN"), [](QPainter &p, const QRectF &r, const QColor &c) { Arrow(p, r, c, 1); }},
        {QStringLiteral("PLAY"),
         [](QPainter &p, const QRectF &r, const QColor &c) { Fill(p, Scaled(r, {{0.25, 0.15}, {0.85, 0.5}, {0.25, 0.85}}), c); }},
        {QStringLiteral("STEP"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             Fill(p, Scaled(r, {{0.15, 0.18}, {0.65, 0.5}, {0.15, 0.82}}), c);
             Fill(p, Scaled(r, {{0.7, 0.18}, {0.85, 0.18}, {0.85, 0.82}, {0.7, 0.82}}), c);
         }},
        {QStringLiteral("PAUSE"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             Fill(p, Scaled(r, {{0.22, 0.18}, {0.42, 0.18}, {0.42, 0.82}, {0.22, 0.82}}), c);
             Fill(p, Scaled(r, {{0.58, 0.18}, {0.78, 0.18}, {0.78, 0.82}, {0.58, 0.82}}), c);
         }},
        {QStringLiteral("STOP"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             Fill(p, Scaled(r, {{0.35, 0.1}, {0.65, 0.1}, {0.9, 0.35}, {0.9, 0.65}, {0.65, 0.9}, {0.35, 0.9}, {0.1, 0.65}, {0.1, 0.35}}), c);
             // The white bar is 8% of the cell width thick, about 2.6 pixels for a 32-pixel cell.
             p.setPen(QPen(Qt::white, r.width() * 0.08));
             p.drawLine(Scaled(r, {{0.3, 0.5}}).first(), Scaled(r, {{0.7, 0.5}}).first());
         }},
        {QStringLiteral("CUT"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             // The blade above the strip.
             Fill(p, Scaled(r, {{0.2, 0.1}, {0.8, 0.1}, {0.8, 0.45}, {0.2, 0.6}}), c);
             Fill(p, Scaled(r, {{0.05, 0.72}, {0.95, 0.72}, {0.95, 0.82}, {0.05, 0.82}}), c.darker(150));
         }},
        {QStringLiteral("PRESS"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             Fill(p, Scaled(r, {{0.25, 0.08}, {0.75, 0.08}, {0.75, 0.3}, {0.25, 0.3}}), c);
             Fill(p, Scaled(r, {{0.45, 0.3}, {0.55, 0.3}, {0.55, 0.45}, {0.45, 0.45}}), c);
             Fill(p, Scaled(r, {{0.15, 0.45}, {0.85, 0.45}, {0.85, 0.6}, {0.15, 0.6}}), c);
             Fill(p, Scaled(r, {{0.05, 0.74}, {0.95, 0.74}, {0.95, 0.84}, {0.05, 0.84}}), c.darker(150));
         }},
        {QStringLiteral("RUNOUT"),
         [](QPainter &p, const QRectF &r, const QColor &c) {
             Fill(p, Scaled(r, {{0.1, 0.2}, {0.45, 0.5}, {0.1, 0.8}}), c);
             Fill(p, Scaled(r, {{0.45, 0.2}, {0.8, 0.5}, {0.45, 0.8}}), c);
             Fill(p, Scaled(r, {{0.82, 0.2}, {0.92, 0.2}, {0.92, 0.8}, {0.82, 0.8}}), c);
         }},
    };
    return symbols;
}

QColor SymbolInk(const QString &name)
{
    // Stop is red, play and step are green, and every other symbol is dark blue.
    if (name == QLatin1String("STOP"))
        return QColor(200, 20, 20);
    if (name == QLatin1String("PLAY") || name == QLatin1String("STEP"))
        return QColor(20, 140, 40);
    return QColor(30, 50, 90);
}

// Four glyphs: up, disabled (grey), down (shifted a pixel), held down (shifted, brighter).
QImage SymbolPicture(const QString &name, const SymbolPainter &draw)
{
    QImage img(4 * kCell, kCell, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = SymbolInk(name);
    // The disabled cell is flat grey whatever the symbol's ink.
    const QColor inks[4] = {ink, QColor(150, 150, 150), ink.darker(130), ink.lighter(140)};
    for (int i = 0; i < 4; ++i) {
        // Each cell leaves a 4-pixel margin: cell 2 spans x 84 to 116 and is then moved to (85, 5)
        // to look pressed.
        QRectF cell(i * kCell + 4, 4, kCell - 8, kCell - 8);
        if (i >= 2)
            cell.translate(1, 1);
        draw(p, cell, inks[i]);
    }
    return img;
}

// The plain key cap: raised, flat grey, sunken, sunken and darker.
QImage StandardPicture()
{
    QImage img(4 * kCell, kCell, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor faces[4] = {QColor(225, 225, 220), QColor(200, 200, 200), QColor(190, 190, 185), QColor(165, 170, 180)};
    for (int i = 0; i < 4; ++i) {
        const QRectF cell(i * kCell + 4.5, 4.5, kCell - 9, kCell - 9);
        const bool sunken = i >= 2;
        // Sunken cells swap the light and dark edges.
        QColor light = sunken ? QColor(90, 90, 90) : QColor(255, 255, 255);
        QColor dark = sunken ? QColor(255, 255, 255) : QColor(90, 90, 90);
        // The disabled cell uses one grey for both edges, so it looks flat.
        if (i == 1)
            light = dark = QColor(150, 150, 150);
        p.setPen(Qt::NoPen);
        p.setBrush(faces[i]);
        p.drawRoundedRect(cell, 5, 5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(light, 2));
        // Each edge stops 4 pixels short of the cell's corners.
        p.drawLine(cell.topLeft() + QPointF(4, 0), cell.topRight() - QPointF(4, 0));
        p.drawLine(cell.topLeft() + QPointF(0, 4), cell.bottomLeft() - QPointF(0, 4));
        p.setPen(QPen(dark, 2));
        p.drawLine(cell.bottomLeft() + QPointF(4, 0), cell.bottomRight() - QPointF(4, 0));
        p.drawLine(cell.topRight() + QPointF(0, 4), cell.bottomRight() - QPointF(0, 4));
    }
    return img;
}

// The round lamp: bezel, socket and the glass in maroon, with a white gloss pixel. Drawn
// without smoothing so that every pixel has one of the picture's exact colours.
QImage LedPicture()
{
    // Opaque, with olive everywhere outside the circles so PaintLed can swap it for the parent's
    // colour.
    QImage img(kLedSize, kLedSize, QImage::Format_RGB32);
    img.fill(kOlive);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(96, 96, 96));
    // Three nested circles: a bezel 16 pixels across, a ring of 14 and a socket of 10 (from 3 to
    // 12).
    p.drawEllipse(QRect(0, 0, 16, 16));
    p.setBrush(QColor(176, 176, 176));
    p.drawEllipse(QRect(1, 1, 14, 14));
    p.setBrush(QColor(48, 48, 48));
    p.drawEllipse(QRect(3, 3, 10, 10));
    p.end();
    // The 6×6 light square from 5 to 10 becomes maroon except its four corners, giving 32
    // rounded-off pixels.
    for (int y = kLedLightSquare.top(); y <= kLedLightSquare.bottom(); ++y)
        for (int x = kLedLightSquare.left(); x <= kLedLightSquare.right(); ++x) {
            const bool corner = (x == kLedLightSquare.left() || x == kLedLightSquare.right())
                                && (y == kLedLightSquare.top() || y == kLedLightSquare.bottom());
            if (!corner)
                img.setPixel(x, y, kMaroon);
        }
    // The gloss pixel lies inside the light square but is white, so PaintLed leaves it.
    img.setPixel(6, 6, qRgb(255, 255, 255));
    return img;
}

} // namespace

QStringList BuiltinPictureNames()
{
    return QStringList{kPictureStandard, kPictureLed} + kButtonPictures;
}

QImage BuiltinPicture(const QString &name)
{
    static std::mutex mutex;
    static QHash<QString, QImage> cache;
    // "  genericled " and "GenericLed" both become "GENERICLED".
    const QString key = name.trimmed().toUpper();
    // The lock covers the lookup, the drawing and the insertion, so two callers never both draw
    // and insert the same picture.
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QImage img;
    if (key == kPictureStandard)
        img = StandardPicture();
    else if (key == kPictureLed)
        img = LedPicture();
    else if (auto it = Symbols().constFind(key); it != Symbols().constEnd())
        img = SymbolPicture(key, *it);
    // Unknown names give a null image and are not cached, so each later call repeats the lookups.
    if (!img.isNull())
        cache.insert(key, img);
    return img;
}

QImage PaintLed(const QImage &picture, const QColor &parent, const QColor &lamp)
{
    // ARGB32 lets the parent's colour carry transparency; an invalid parent makes the olive pixels
    // fully transparent.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb parentRgb = parent.isValid() ? parent.rgba() : qRgba(0, 0, 0, 0);
    // An invalid lamp colour leaves the light maroon; the lamp's alpha is dropped.
    const QRgb lampRgb = lamp.isValid() ? lamp.rgb() : kMaroon;
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Alpha is forced to 255 before comparing, so a pixel matches on its RGB alone: olive
            // compares as 0xFF808000.
            const QRgb px = line[x] | 0xFF000000u;
            if (px == (kOlive | 0xFF000000u))
                line[x] = parentRgb;
            else if (px == (kMaroon | 0xFF000000u) && kLedLightSquare.contains(x, y))
                line[x] = lampRgb;
        }
    }
    return out;
}

TCommError *ButtonsAndLampsErrorType()
{
    // The lambda runs once, on the first call, and registers "bl"; every later call returns the
    // same pointer.
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("bl"), QStringLiteral("Buttons and lamps"), true, false, false);
        return t;
    }();
    return type;
}

QString ComponentLogName(const QObject *component)
{
    const TComponent *c = AsComponent(component);
    if (!c)
        return QString();
    // The owner window's name is used as a prefix only when it is non-empty, as in "Main.Lamp1";
    // otherwise the component's name stands alone, and anything that is not a component gets an
    // empty string.
    const TComponent *w = AsComponent(OwnerWindow(OwnerOf(component)));
    return w && !w->Name().isEmpty() ? w->Name() + QLatin1Char('.') + c->Name() : c->Name();
}
