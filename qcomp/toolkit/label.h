// TLabel: a static text; sizes itself to the text unless AutoSize is off.
#pragma once

#include "control.h"
#include "panel.h"

class TLabel : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(TPanel::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(TTextLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(QObject *FocusControl MEMBER focusControl_)

public:
    // Vertical placement of the text within the label's rectangle.
    enum TTextLayout { tlTop, tlCenter, tlBottom };
    Q_ENUM(TTextLayout)

    explicit TLabel(QObject *owner = nullptr);

    bool AutoSize() const { return autoSize_; }
    // Turning AutoSize on resizes at once unless the label is still loading; turning it off keeps
    // the current size.
    void SetAutoSize(bool v) { autoSize_ = v; AdjustSize(); }
    bool WordWrap() const { return wordWrap_; }
    // Wrapping changes how AdjustSize measures, so the size is recomputed before the repaint.
    void SetWordWrap(bool v) { wordWrap_ = v; AdjustSize(); update(); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; update(); }
    TPanel::TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TPanel::TAlignment v) { alignment_ = v; update(); }
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout v) { layout_ = v; update(); }

    void Loaded() override;

protected:
    // A new caption resizes the label only when AutoSize is on.
    void CaptionChanged() override { AdjustSize(); }
    void ApplyFont() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void AdjustSize();
    int TextFlags() const;

    QObject *focusControl_ = nullptr;
    // On by default, so a label sizes itself unless the layout sets AutoSize = False.
    bool autoSize_ = true;
    bool wordWrap_ = false;
    bool transparent_ = false;
    // Horizontal alignment reuses the panel's enumeration; TextFlags maps it to Qt flags.
    TPanel::TAlignment alignment_ = TPanel::taLeftJustify;
    TTextLayout layout_ = tlTop;
};
