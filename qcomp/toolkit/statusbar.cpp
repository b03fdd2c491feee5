/*
 * Draws a row of panels, or one simple text, along the bottom of its parent. Panels are
 * TStatusPanel values that the setters change before repainting. PanelRect lays them out left to
 * right and gives the last one the rest of the width. paintEvent draws each with the panel code's
 * bevel and alignment helpers, and owner-drawn panels are painted by OnDrawPanel listeners.
 * PanelItems and SetPanelItems turn the panels into lists of maps with enum identifiers and back.
 */
#include "statusbar.h"

#include <QMetaEnum>
#include <QPainter>
#include <QVariantMap>

TStatusBar::TStatusBar(QObject *owner) : TControl(owner)
{
    resize(400, 19);
    SetAlign(alBottom);
}

void TStatusBar::SetPanel(int index, const TStatusPanel &panel)
{
    if (index < 0)
        return;
    // Setting past the end grows the list with default panels. Example: index 3 on two panels
    // gives four, the third left default.
    if (index >= panels_.size())
        panels_.resize(index + 1);
    panels_[index] = panel;
    update();
}

void TStatusBar::SetPanelCount(int count)
{
    // A negative count clears all panels.
    panels_.resize(std::max(0, count));
    update();
}

void TStatusBar::SetPanelText(int index, const QString &text)
{
    // Unchanged text returns early, and a change repaints only that panel's rectangle.
    if (index < 0 || index >= panels_.size() || panels_[index].text == text)
        return;
    panels_[index].text = text;
    update(PanelRect(index));
}

void TStatusBar::SetPanelWidth(int index, int width)
{
    if (index < 0 || index >= panels_.size())
        return;
    panels_[index].width = width;
    update();
}

QRect TStatusBar::PanelRect(int index) const
{
    int x = 0;
    for (int i = 0; i < panels_.size(); ++i) {
        const bool last = i == panels_.size() - 1;
        // The last panel stretches. With bar width 400 and panel widths 100, 50, 80, the last gets
        // max(80, 400 - 150) = 250.
        const int w = last ? std::max(panels_[i].width, width() - x) : panels_[i].width;
        if (i == index)
            return QRect(x, 2, w - 2, height() - 2);
        x += w;
    }
    // An index out of range gives an empty rectangle, so update repaints nothing.
    return QRect();
}

QVariantList TStatusBar::PanelItems() const
{
    QVariantList list;
    const QMetaEnum al = QMetaEnum::fromType<TPanel::TAlignment>();
    const QMetaEnum bv = QMetaEnum::fromType<TPanel::TBevelCut>();
    for (const TStatusPanel &p : panels_) {
        QVariantMap m;
        m.insert(QStringLiteral("Text"), p.text);
        m.insert(QStringLiteral("Width"), p.width);
        m.insert(QStringLiteral("Style"), p.ownerDraw ? QStringLiteral("psOwnerDraw") : QStringLiteral("psText"));
        m.insert(QStringLiteral("Alignment"), QString::fromLatin1(al.valueToKey(p.alignment)));
        m.insert(QStringLiteral("Bevel"), QString::fromLatin1(bv.valueToKey(p.bevel)));
        list.append(m);
    }
    return list;
}

void TStatusBar::SetPanelItems(const QVariantList &items)
{
    const QMetaEnum al = QMetaEnum::fromType<TPanel::TAlignment>();
    const QMetaEnum bv = QMetaEnum::fromType<TPanel::TBevelCut>();
    panels_.clear();
    for (const QVariant &v : items) {
        const QVariantMap m = v.toMap();
        TStatusPanel p;
        for (auto it = m.begin(); it != m.end(); ++it) {
            // Keys compare without case and unknown keys are ignored. An alignment or bevel text
            // that is not an enum key leaves the default.
            const QString key = it.key().toLower();
            if (key == QLatin1String("text"))
                p.text = it.value().toString();
            else if (key == QLatin1String("width"))
                p.width = it.value().toInt();
            else if (key == QLatin1String("style"))
                p.ownerDraw = it.value().toString().compare(QLatin1String("psOwnerDraw"), Qt::CaseInsensitive) == 0;
            else if (key == QLatin1String("alignment")) {
                bool ok = false;
                const int a = al.keyToValue(it.value().toString().toLatin1().constData(), &ok);
                if (ok)
                    p.alignment = TPanel::TAlignment(a);
            } else if (key == QLatin1String("bevel")) {
                bool ok = false;
                const int b = bv.keyToValue(it.value().toString().toLatin1().constData(), &ok);
                if (ok)
                    p.bevel = TPanel::TBevelCut(b);
            }
        }
        panels_.append(p);
    }
    update();
}

void TStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), BackgroundColor());
    p.setPen(palette().color(QPalette::WindowText));
    // With simplePanel_ set or no panels, simpleText_ is drawn across the whole bar.
    if (simplePanel_ || panels_.isEmpty()) {
        p.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, simpleText_);
        return;
    }
    for (int i = 0; i < panels_.size(); ++i) {
        const TStatusPanel &sp = panels_.at(i);
        QRect r = PanelRect(i);
        if (r.width() <= 0)
            continue; // a hidden panel (width 0) draws nothing
        r = DrawBevel(p, r, sp.bevel, 1, palette());
        if (sp.ownerDraw) {
            // Saving state and clipping keeps a handler inside its panel and stops its painter
            // changes from reaching the next panel.
            p.save();
            p.setClipRect(r);
            // The painter pointer is valid only during this emission, so handlers must draw before
            // returning.
            emit OnDrawPanel(this, i, &p, r);
            p.restore();
        } else {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(r.adjusted(2, 0, -2, 0), AlignmentFlags(sp.alignment) | Qt::TextSingleLine, sp.text);
        }
    }
}
