/*
 * Implements the base visible control, a QWidget that keeps its own published state (align,
 * anchors, visibility, colour, font flags) next to Qt's and lays out its children. Geometry goes
 * through SetBounds, which sends a resize event even while hidden. resizeEvent then stretches the
 * inner widget, shifts anchored children by the size change and calls AlignControls, which stacks
 * aligned children top, bottom, left, right and then client. Colour and font come from the
 * control's own values or, with ParentColor/ParentFont, from the parent, and ApplyColor passes
 * itself on to ParentColor children. TNonVisual keeps the same owner bookkeeping without a widget.
 */
#include "control.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>

// The Qt parent starts empty and is set later through SetParentControl; the owner passed here is a
// separate link.
TControl::TControl(QObject *owner) : QWidget(nullptr), TComponent(this), font_(new TFont(this))
{
    SetOwner(owner);
    // Any change made to the font object turns ParentFont off, so the control keeps its own font
    // from then on.
    connect(font_, &TFont::Changed, this, [this] {
        parentFont_ = false;
        ApplyFont();
    });
    resize(100, 25);
}

TControl::~TControl()
{
    DestroyComponents();
}

void TControl::SetBounds(int left, int top, int w, int h)
{
    const QRect old = geometry();
    // Negative sizes clamp to zero, so SetBounds(0, 0, -5, 10) gives a 0x10 control.
    setGeometry(left, top, std::max(0, w), std::max(0, h));
    // Qt holds resize events back while a widget is hidden; windows are built hidden, so
    // children are aligned and anchored now rather than at the first show.
    if (!isVisible() && old.size() != size()) {
        QResizeEvent e(size(), old.size());
        QCoreApplication::sendEvent(this, &e);
    }
    // Only aligned controls ask the parent to realign. When AlignControls itself moves a child,
    // this call returns at once because of the parent's aligning_ guard.
    if (align_ != alNone && old != geometry())
        ParentNeedsRealign();
}

void TControl::SetAlign(TAlign a)
{
    // An unchanged value skips the realign.
    if (a == align_)
        return;
    align_ = a;
    ParentNeedsRealign();
}

void TControl::SetVisible(bool v)
{
    // visible_ keeps the wish even when Qt's visibility is held back; SetParentControl and
    // InsertControl show the control later when it is true.
    visible_ = v;
    // A control without a parent is no window of its own: it waits for a parent.
    if (parentWidget() || IsForm() || !v)
        QWidget::setVisible(v);
    // Always realign, because AlignControls skips hidden children and their room goes to the
    // others.
    ParentNeedsRealign();
}

void TControl::SetEnabled(bool v)
{
    enabled_ = v;
    QWidget::setEnabled(v);
}

void TControl::SetColor(int color)
{
    color_ = color;
    // Setting a colour turns ParentColor off, as ApplyColor would otherwise ignore color_.
    parentColor_ = false;
    ApplyColor();
}

void TControl::SetParentColor(bool v)
{
    parentColor_ = v;
    ApplyColor();
}

void TControl::SetParentFont(bool v)
{
    parentFont_ = v;
    ApplyFont();
}

void TControl::SetTabStop(bool v)
{
    // TabStop is kept only as the focus policy, and TabStop() reads it back. The inner widget gets
    // the same policy because it is the focus proxy.
    setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus);
    if (inner_)
        inner_->setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus);
}

void TControl::SetCaption(const QString &caption)
{
    // An unchanged caption causes neither CaptionChanged nor a repaint.
    if (caption == caption_)
        return;
    caption_ = caption;
    CaptionChanged();
    update();
}

void TControl::SetParentControl(QWidget *parent)
{
    // A TControl parent places the child through its virtual InsertControl, which a subclass may
    // override.
    if (auto *pc = qobject_cast<TControl *>(parent)) {
        pc->InsertControl(this);
        return;
    }
    // Geometry is saved and restored so the control keeps its coordinates in the new parent. Qt
    // hides a widget when it is reparented, so it is shown again only when visible_ asks for it.
    const QRect g = geometry();
    setParent(parent);
    setGeometry(g);
    if (parent && visible_)
        QWidget::setVisible(true);
}

void TControl::InsertControl(TControl *child)
{
    const QRect g = child->geometry();
    // Children go under ClientWidget, which is not necessarily this widget.
    child->setParent(ClientWidget());
    child->setGeometry(g);
    if (child->Visible())
        child->QWidget::setVisible(true);
    // A ParentColor child takes on its new parent's colour at once.
    if (child->ParentColor())
        child->ApplyColor();
    if (child->Align() != alNone)
        AlignControls();
}

QRect TControl::AlignRect() const
{
    return QRect(QPoint(0, 0), const_cast<TControl *>(this)->ClientWidget()->size());
}

void TControl::AlignControls()
{
    // Guards against re-entry: each SetBounds on an aligned child asks this same parent to
    // realign.
    if (aligning_)
        return;
    aligning_ = true;
    QWidget *client = ClientWidget();
    QList<TControl *> aligned;
    // Only direct, visible children of the client with a real alignment take part; alCustom and
    // alNone keep their own bounds.
    for (QObject *o : client->children())
        if (auto *c = qobject_cast<TControl *>(o); c && c->Align() != alNone && c->Align() != alCustom && c->Visible())
            aligned.append(c);
    QRect r = AlignRect();
    // Filters by alignment and then sorts stably by position, so equal positions keep child order.
    auto take = [&](TAlign which, auto less) {
        QList<TControl *> list;
        for (TControl *c : aligned)
            if (c->Align() == which)
                list.append(c);
        std::stable_sort(list.begin(), list.end(), less);
        return list;
    };
    // Example with r = 0,0 400x300: tops of height 30 at y 0 and 20 at y 50 get 0..29 and 30..49,
    // and r.top becomes 50.
    for (TControl *c : take(alTop, [](TControl *a, TControl *b) { return a->y() < b->y(); })) {
        c->SetBounds(r.left(), r.top(), r.width(), c->height());
        r.setTop(r.top() + c->height());
    }
    for (TControl *c : take(alBottom, [](TControl *a, TControl *b) { return a->y() > b->y(); })) {
        // QRect::bottom is top+height-1, hence the +1. A bottom of height 25 lands at 275, and
        // r.bottom becomes 274.
        c->SetBounds(r.left(), r.bottom() + 1 - c->height(), r.width(), c->height());
        r.setBottom(r.bottom() - c->height());
    }
    for (TControl *c : take(alLeft, [](TControl *a, TControl *b) { return a->x() < b->x(); })) {
        // Clamped because the remaining height can go negative once tops and bottoms overlap.
        c->SetBounds(r.left(), r.top(), c->width(), std::max(0, r.height()));
        r.setLeft(r.left() + c->width());
    }
    for (TControl *c : take(alRight, [](TControl *a, TControl *b) { return a->x() > b->x(); })) {
        c->SetBounds(r.right() + 1 - c->width(), r.top(), c->width(), std::max(0, r.height()));
        r.setRight(r.right() - c->width());
    }
    // The comparator keeps child order. Every alClient child gets the whole remaining rect, e.g.
    // 100,50 300x225 after a left of width 100.
    for (TControl *c : take(alClient, [](TControl *, TControl *) { return false; }))
        c->SetBounds(r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height()));
    aligning_ = false;
}

void TControl::ParentNeedsRealign()
{
    QWidget *p = parentWidget();
    // Skips plain QWidgets such as a form's client widget, so the nearest TControl ancestor does
    // the aligning.
    while (p && !qobject_cast<TControl *>(p))
        p = p->parentWidget();
    if (auto *pc = qobject_cast<TControl *>(p))
        pc->AlignControls();
}

void TControl::ApplyAnchors(QWidget *container, const QSize &oldSize, const QSize &newSize)
{
    const int dx = newSize.width() - oldSize.width();
    const int dy = newSize.height() - oldSize.height();
    if (dx == 0 && dy == 0)
        return;
    for (QObject *o : container->children()) {
        auto *c = qobject_cast<TControl *>(o);
        // Aligned children are left alone here, because AlignControls places them.
        if (!c || c->Align() != alNone)
            continue;
        QRect g = c->geometry();
        const TAnchors a = c->Anchors();
        // Right and left anchors together stretch the control, while right alone moves it. With dx
        // = 50, a control at x 300 moves to 350, or a width of 100 grows to 150. The default
        // left|top anchors change nothing.
        if (a.testFlag(akRight)) {
            if (a.testFlag(akLeft))
                g.setWidth(std::max(0, g.width() + dx));
            else
                g.moveLeft(g.left() + dx);
        }
        if (a.testFlag(akBottom)) {
            if (a.testFlag(akTop))
                g.setHeight(std::max(0, g.height() + dy));
            else
                g.moveTop(g.top() + dy);
        }
        if (g != c->geometry())
            c->SetBounds(g.x(), g.y(), g.width(), g.height());
    }
}

void TControl::Click() { emit OnClick(this); }

void TControl::Loaded()
{
    TComponent::Loaded();
    // Aligns once loading is done, when all children are present.
    AlignControls();
}

void TControl::SetInner(QWidget *inner)
{
    inner_ = inner;
    inner->setParent(this);
    inner->setGeometry(rect());
    // The filter turns the inner widget's focus events into OnEnter/OnExit (see eventFilter).
    inner->installEventFilter(this);
    setFocusProxy(inner);
    // Copying the policy lets TabStop() report the inner widget's focusability.
    setFocusPolicy(inner->focusPolicy());
    inner->show();
}

QColor TControl::BackgroundColor() const
{
    if (!parentColor_)
        return ColorToQColor(color_);
    // Recurses into the nearest TControl ancestor. With no TControl above, the result is
    // clBtnFace.
    for (QWidget *p = parentWidget(); p; p = p->parentWidget())
        if (auto *pc = qobject_cast<TControl *>(p))
            return pc->BackgroundColor();
    return ColorToQColor(clBtnFace);
}

void TControl::ApplyColor()
{
    if (parentColor_) {
        // No palette and no fill, so the parent's background shows through.
        setAutoFillBackground(false);
        setPalette(QPalette());
    } else {
        QPalette pal = palette();
        const QColor c = ColorToQColor(color_);
        // An invalid colour leaves the palette as it is.
        if (c.isValid()) {
            pal.setColor(QPalette::Window, c);
            // Edit-like inner widgets paint with Base, so it takes the colour too. The inner
            // widget covers the control, which therefore does not fill itself.
            if (inner_)
                pal.setColor(QPalette::Base, c);
            setPalette(pal);
            setAutoFillBackground(!inner_);
        }
    }
    // The font's own colour stays whatever the background does (a parent's colour resets the
    // palette above).
    if (!(parentFont_ && font_->IsDefault())) {
        const QColor fc = ColorToQColor(font_->Color());
        if (fc.isValid() && palette().color(QPalette::ButtonText) != fc) {
            QPalette pal = palette();
            pal.setColor(QPalette::WindowText, fc);
            pal.setColor(QPalette::Text, fc);
            pal.setColor(QPalette::ButtonText, fc);
            setPalette(pal);
        }
    }
    // Passes the change on to children that follow this colour.
    for (QObject *o : ClientWidget()->children())
        if (auto *c = qobject_cast<TControl *>(o); c && c->ParentColor())
            c->ApplyColor();
    update();
}

void TControl::ApplyFont()
{
    if (parentFont_ && font_->IsDefault()) {
        // An empty font lets the widget follow its parent's font again.
        setFont(QFont());
    } else {
        // The parent's font is the base for converting the TFont.
        setFont(font_->ToQFont(parentWidget() ? parentWidget()->font() : QWidget::font()));
        QPalette pal = palette();
        const QColor fc = ColorToQColor(font_->Color());
        if (fc.isValid()) {
            pal.setColor(QPalette::WindowText, fc);
            pal.setColor(QPalette::Text, fc);
            pal.setColor(QPalette::ButtonText, fc);
            setPalette(pal);
        }
    }
    update();
}

void TControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (inner_)
        inner_->setGeometry(rect());
    // The first resize has an invalid old size and anchors nothing.
    if (event->oldSize().isValid())
        ApplyAnchors(ClientWidget(), event->oldSize(), event->size());
    AlignControls();
    emit OnResize(this);
}

void TControl::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // The release is this control's alone: passed on, every control below would click too (a
    // number field's value panel and then the field itself, each asking for the number).
    event->accept();
    // Only a left-button release inside the control counts, so dragging out of it cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Click();
}

void TControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    event->accept();
    emit OnDblClick(this);
}

void TControl::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    emit OnEnter(this);
}

void TControl::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    emit OnExit(this);
}

bool TControl::event(QEvent *event)
{
    // A new parent can mean a new inherited colour.
    if (event->type() == QEvent::ParentChange && parentColor_)
        ApplyColor();
    return QWidget::event(event);
}

bool TControl::eventFilter(QObject *watched, QEvent *event)
{
    // With the inner widget as focus proxy, focus events arrive there and not on the control. The
    // filter never swallows them.
    if (watched == inner_) {
        if (event->type() == QEvent::FocusIn)
            emit OnEnter(this);
        else if (event->type() == QEvent::FocusOut)
            emit OnExit(this);
    }
    return QWidget::eventFilter(watched, event);
}

TNonVisual::TNonVisual(QObject *owner) : QObject(nullptr), TComponent(this)
{
    // There is no Qt parent; the owner set here is the only link.
    SetOwner(owner);
}

TNonVisual::~TNonVisual()
{
    DestroyComponents();
}
