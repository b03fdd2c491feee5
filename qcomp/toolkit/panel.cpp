/*
 * Draws and measures a bevelled panel. Each frame setter calls Changed, which aligns the children
 * again and repaints. AlignRect shrinks the client area by FrameWidth so children sit inside the
 * frame. paintEvent works inward: background, single border, outer bevel, border gap, inner bevel,
 * then the caption in what is left. FrameWidth must add exactly what paintEvent takes away, or
 * children overlap the frame.
 */
#include "panel.h"

#include <QPainter>

TPanel::TPanel(QObject *owner) : TControl(owner)
{
    resize(185, 41);
    SetColor(clBtnFace);
    SetParentColor(false);
}

int TPanel::FrameWidth() const
{
    // Example: BorderWidth 2, bsSingle and both bevels raised at BevelWidth 1 give 2 + 1 + 1 + 1 =
    // 5 pixels on each side.
    int w = borderWidth_ + (borderStyle_ == bsSingle ? 1 : 0);
    if (bevelOuter_ != bvNone)
        w += bevelWidth_;
    if (bevelInner_ != bvNone)
        w += bevelWidth_;
    return w;
}

QRect TPanel::AlignRect() const
{
    const int f = FrameWidth();
    return rect().adjusted(f, f, -f, -f);
}

void TPanel::Changed()
{
    // A frame change alters FrameWidth, and through it AlignRect, so children are aligned again
    // before the repaint.
    AlignControls();
    update();
}

QRect DrawBevel(QPainter &p, QRect r, TPanel::TBevelCut cut, int width, const QPalette &pal)
{
    if (cut == TPanel::bvNone)
        return r;
    const QColor light = pal.color(QPalette::Light);
    const QColor dark = pal.color(QPalette::Dark);
    // A lowered cut swaps the colours so the top-left edge is dark and looks pressed in; raised
    // and space keep light at the top-left.
    const QColor topLeft = cut == TPanel::bvLowered ? dark : light;
    const QColor bottomRight = cut == TPanel::bvLowered ? light : dark;
    // Each pass draws a one-pixel ring and steps in by one, so r shrinks by width on every side;
    // bvSpace draws nothing but still takes the room.
    for (int i = 0; i < width; ++i) {
        if (cut != TPanel::bvSpace) {
            p.setPen(topLeft);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(bottomRight);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
        r.adjust(1, 1, -1, -1);
    }
    return r;
}

int AlignmentFlags(TPanel::TAlignment a)
{
    switch (a) {
    case TPanel::taLeftJustify: return Qt::AlignLeft | Qt::AlignVCenter;
    case TPanel::taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case TPanel::taCenter: break;
    }
    // taCenter, and any value outside the enum, centres both ways.
    return Qt::AlignCenter;
}

void TPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, BackgroundColor());
    if (borderStyle_ == bsSingle) {
        p.setPen(palette().color(QPalette::WindowText));
        // A one-pixel pen on drawRect reaches one pixel past the rectangle, so the right and
        // bottom are pulled in to keep the outline inside the panel.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    r = DrawBevel(p, r, bevelOuter_, bevelWidth_, palette());
    r.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    r = DrawBevel(p, r, bevelInner_, bevelWidth_, palette());
    if (!caption_.isEmpty()) {
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        // Ampersands are removed rather than drawn, and the two-pixel side margins keep the text
        // off the inner bevel.
        p.drawText(r.adjusted(2, 0, -2, 0), AlignmentFlags(alignment_) | Qt::TextSingleLine,
                   QString(caption_).remove(QLatin1Char('&')));
    }
}
