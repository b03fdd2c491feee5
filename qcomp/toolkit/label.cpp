/*
 * Paints a caption with its alignment mapped to Qt text flags. With AutoSize on, the label resizes
 * itself to the text whenever the caption, the font, wrapping or AutoSize change, or when loading
 * ends.
 */
#include "label.h"

#include <QPainter>

TLabel::TLabel(QObject *owner) : TControl(owner)
{
    resize(32, 13);
    setAttribute(Qt::WA_TranslucentBackground, false);
}

void TLabel::Loaded()
{
    TControl::Loaded();
    // AdjustSize does nothing while loading, so the size is fixed here once the caption and font
    // have been read.
    AdjustSize();
}

void TLabel::ApplyFont()
{
    TControl::ApplyFont();
    AdjustSize();
}

int TLabel::TextFlags() const
{
    int f = 0;
    switch (alignment_) {
    case TPanel::taLeftJustify: f |= Qt::AlignLeft; break;
    case TPanel::taRightJustify: f |= Qt::AlignRight; break;
    case TPanel::taCenter: f |= Qt::AlignHCenter; break;
    }
    switch (layout_) {
    case tlTop: f |= Qt::AlignTop; break;
    case tlCenter: f |= Qt::AlignVCenter; break;
    case tlBottom: f |= Qt::AlignBottom; break;
    }
    if (wordWrap_)
        f |= Qt::TextWordWrap;
    return f;
}

void TLabel::AdjustSize()
{
    // Without wrapping, the width follows the text. With WordWrap the width stays and the height
    // fits the wrapped text, never less than one line.
    if (!autoSize_ || IsLoading())
        return;
    const QString text = QString(caption_).remove(QLatin1Char('&'));
    const QFontMetrics fm(font());
    if (wordWrap_) {
        const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, width()), 100000), TextFlags(), text);
        resize(width(), std::max(fm.height(), r.height()));
    } else {
        const QRect r = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text);
        // An empty caption gives a label 1 pixel wide and one line high.
        resize(std::max(1, r.width()), std::max(fm.height(), r.height()));
    }
}

void TLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!transparent_ && !ParentColor())
        p.fillRect(rect(), BackgroundColor());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(rect(), TextFlags(), QString(caption_).remove(QLatin1Char('&')));
}
