// TControl: the base of every visible component. A QWidget with the published names the
// layout texts use (Left, Top, Width, Height, Align, Visible, Enabled, Color, Font, Hint, Tag,
// TabOrder) and an owner of its own (TComponent), separate from its Qt parent.
#pragma once

#include <QWidget>

#include "component.h"
#include "graphics.h"

class TControl : public QWidget, public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetNameProp)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(TAnchors Anchors READ Anchors WRITE SetAnchors)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(bool ParentShowHint READ ParentShowHint WRITE SetParentShowHint)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
    Q_PROPERTY(TFont *Font READ Font)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)

public:
    enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
    Q_ENUM(TAlign)
    enum TAnchorKind { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
    Q_DECLARE_FLAGS(TAnchors, TAnchorKind)
    Q_FLAG(TAnchors)

    explicit TControl(QObject *owner = nullptr);
    ~TControl() override;

    void SetNameProp(const QString &name) { SetName(name); }

    int Left() const { return x(); }
    void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
    int Top() const { return y(); }
    void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
    int Width() const { return width(); }
    void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
    int Height() const { return height(); }
    void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
    virtual void SetBounds(int left, int top, int width, int height);

    TAlign Align() const { return align_; }
    void SetAlign(TAlign a);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors a) { anchors_ = a; }

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool v);
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool v);

    QString Hint() const { return toolTip(); }
    void SetHint(const QString &h) { setToolTip(h); }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v) { showHint_ = v; }
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool v) { parentShowHint_ = v; }

    int Color() const { return color_; }
    void SetColor(int color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v);
    TFont *Font() const { return font_; }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int v) { tabOrder_ = v; }
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool v);
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int v) { helpContext_ = v; }

    // True for windows (TForm): they show on their own without a parent.
    virtual bool IsForm() const { return false; }

    // The caption is published by the classes that have one (labels, buttons, panels ...).
    QString Caption() const { return caption_; }
    virtual void SetCaption(const QString &caption);

    // The control a child control's Parent points to; the place where children go.
    virtual QWidget *ClientWidget() { return this; }
    // Makes `parent` the parent of this control. A TControl parent may host it elsewhere
    // (a page control adds a tab sheet as a page).
    void SetParentControl(QWidget *parent);
    virtual void InsertControl(TControl *child);
    // The area children with an Align share, in ClientWidget coordinates.
    virtual QRect AlignRect() const;
    void AlignControls();

    // Raises OnClick, as a click of the operator does.
    virtual void Click();

    void Loaded() override;

signals:
    void OnClick(QObject *Sender);
    void OnDblClick(QObject *Sender);
    void OnEnter(QObject *Sender);
    void OnExit(QObject *Sender);
    void OnResize(QObject *Sender);

protected:
    // Makes `inner` the Qt widget that does the work (a push button, an edit line ...): it
    // fills the control, takes the focus for it and is coloured with it.
    void SetInner(QWidget *inner);
    QWidget *Inner() const { return inner_; }
    virtual void CaptionChanged() {}
    virtual void ApplyColor();
    virtual void ApplyFont();
    // The control's own colour, resolved (parent's when ParentColor).
    QColor BackgroundColor() const;

    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QString caption_;

private:
    void ParentNeedsRealign();
    void ApplyAnchors(QWidget *container, const QSize &oldSize, const QSize &newSize);

    QWidget *inner_ = nullptr;
    TFont *font_;
    TAlign align_ = alNone;
    TAnchors anchors_ = TAnchors(akLeft | akTop);
    int color_ = clBtnFace;
    int tabOrder_ = -1;
    int helpContext_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    bool parentColor_ = true;
    bool parentFont_ = true;
    bool aligning_ = false;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TControl::TAnchors)

// A component without a window of its own (timers, menus, savers ...).
class TNonVisual : public QObject, public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetNameProp)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    // The designer's place of the icon; kept, not shown.
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)

public:
    explicit TNonVisual(QObject *owner = nullptr);
    ~TNonVisual() override;
    void SetNameProp(const QString &name) { SetName(name); }
    int Left() const { return left_; }
    void SetLeft(int v) { left_ = v; }
    int Top() const { return top_; }
    void SetTop(int v) { top_ = v; }

private:
    int left_ = 0;
    int top_ = 0;
};
