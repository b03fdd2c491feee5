// TStatusBar: a strip of panels along the bottom of a window. Owner-drawn panels are painted
// by the OnDrawPanel handler.
#pragma once

#include <QList>
#include <QVariantList>

#include "control.h"
#include "panel.h"

class QPainter;

struct TStatusPanel
{
    QString text;
    int width = 50;
    bool ownerDraw = false;
    TPanel::TAlignment alignment = TPanel::taLeftJustify;
    TPanel::TBevelCut bevel = TPanel::bvLowered;
};

class TStatusBar : public TControl
{
    Q_OBJECT
    // Layouts give the panels as a collection of items: Text, Width, Style, Alignment, Bevel.
    Q_PROPERTY(QVariantList Panels READ PanelItems WRITE SetPanelItems)
    Q_PROPERTY(bool SimplePanel READ SimplePanel WRITE SetSimplePanel)
    Q_PROPERTY(QString SimpleText READ SimpleText WRITE SetSimpleText)
    Q_PROPERTY(bool SizeGrip MEMBER sizeGrip_)
    Q_PROPERTY(bool UseSystemFont MEMBER useSystemFont_)

public:
    explicit TStatusBar(QObject *owner = nullptr);

    int PanelCount() const { return int(panels_.size()); }
    TStatusPanel Panel(int index) const { return panels_.value(index); }
    void SetPanel(int index, const TStatusPanel &panel);
    void SetPanelCount(int count);
    QString PanelText(int index) const { return panels_.value(index).text; }
    void SetPanelText(int index, const QString &text);
    void SetPanelWidth(int index, int width);
    // The rectangle panel `index` occupies (the last panel takes the rest).
    QRect PanelRect(int index) const;

    QVariantList PanelItems() const;
    void SetPanelItems(const QVariantList &items);
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool v) { simplePanel_ = v; update(); }
    QString SimpleText() const { return simpleText_; }
    void SetSimpleText(const QString &t) { simpleText_ = t; update(); }

signals:
    void OnDrawPanel(QObject *StatusBar, int Panel, QPainter *Canvas, const QRect &Rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<TStatusPanel> panels_;
    QString simpleText_;
    bool simplePanel_ = false;
    bool sizeGrip_ = true;
    bool useSystemFont_ = true;
};
