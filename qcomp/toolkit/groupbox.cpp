/*
 * Draws a group box as a rectangle starting half a text line down, with its caption painted on a
 * cleared strip near the top left, and gives children the area below the caption.
 */
#include "groupbox.h"

#include <QPainter>

TGroupBox::TGroupBox(QObject *owner) : TControl(owner) { resize(185, 105); }

QRect TGroupBox::AlignRect() const
{
    // Children are laid out inside a 2-pixel inset that starts below one text line.
    const int top = fontMetrics().height();
    return rect().adjusted(2, top + 2, -2, -2);
}

void TGroupBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!ParentColor())
        p.fillRect(rect(), BackgroundColor());
    const int th = fontMetrics().height();
    const QString text = QString(caption_).remove(QLatin1Char('&'));
    QRect frame = rect().adjusted(0, th / 2, -1, -1);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(frame);
    if (!text.isEmpty()) {
        const int tw = fontMetrics().horizontalAdvance(text) + 6;
        // The caption strip starts 8 pixels in and is 6 pixels wider than the text; its fill hides
        // the frame line beneath it.
        const QRect tr(8, 0, tw, th);
        p.fillRect(tr, BackgroundColor());
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(tr, Qt::AlignCenter, text);
    }
}
