/*
 * Lays out a caption label and one control inside the panel's aligned area, and forwards the
 * panel's Text to the control's Text property. PlaceParts recomputes both rectangles whenever the
 * label size, the caption position or the panel size changes. The settings value is read after
 * layout loading and written once at destruction.
 */
#include "settings/ctrlpanel.h"

#include <QLabel>
#include <QMetaProperty>
#include <QPainter>

TCtrlPanel::TCtrlPanel(QObject *owner) : TPanel(owner), ini_(new TIniSave(this)), label_(new QLabel(this))
{
    SetBevelOuter(bvNone);
    ini_->SetFinalSave([this] { ini_->SaveOnce(); });
    label_->setAlignment(Qt::Alignment(AlignmentFlags(lAlignment_)));
    label_->show();
    PlaceParts();
}

TCtrlPanel::~TCtrlPanel()
{
    ini_->FinalSave();
}

void TCtrlPanel::SetLabelWidth(int width)
{
    // Negative sizes are held at 0, which leaves the whole area to the control.
    labelWidth_ = qMax(0, width);
    PlaceParts();
}

void TCtrlPanel::SetLabelHeight(int height)
{
    labelHeight_ = qMax(0, height);
    PlaceParts();
}

void TCtrlPanel::SetLAlign(TAlign align)
{
    lAlign_ = align;
    PlaceParts();
}

void TCtrlPanel::SetLAlignment(TAlignment alignment)
{
    lAlignment_ = alignment;
    label_->setAlignment(Qt::Alignment(AlignmentFlags(alignment)));
}

QString TCtrlPanel::Text() const
{
    // Without a control the text is empty, and SetText does nothing.
    return control_ ? control_->property("Text").toString() : QString();
}

void TCtrlPanel::SetText(const QString &text)
{
    if (control_)
        control_->setProperty("Text", text);
}

void TCtrlPanel::SetControl(TControl *control)
{
    control_ = control;
    control_->setParent(this);
    control_->SetVisible(true);
    PlaceParts();
}

void TCtrlPanel::Loaded()
{
    TPanel::Loaded();
    ini_->Load();
}

void TCtrlPanel::CaptionChanged()
{
    label_->setText(Caption());
}

void TCtrlPanel::resizeEvent(QResizeEvent *event)
{
    TPanel::resizeEvent(event);
    PlaceParts();
}

void TCtrlPanel::PlaceParts()
{
    const QRect r = AlignRect();
    QRect labelRect, controlRect;
    // Any position other than alTop puts the label on the left. In a 200×40 area with label width
    // 60, the label gets 60×40 and the control the remaining 140×40; with alTop and label height
    // 18, they get 200×18 and 200×22.
    if (lAlign_ == alTop) {
        labelRect = QRect(r.left(), r.top(), r.width(), qMin(labelHeight_, r.height()));
        controlRect = r.adjusted(0, labelRect.height(), 0, 0);
    } else {
        // The label is clipped to the area, so a 40-wide area gives it all 40 and the control a
        // width of zero.
        labelRect = QRect(r.left(), r.top(), qMin(labelWidth_, r.width()), r.height());
        controlRect = r.adjusted(labelRect.width(), 0, 0, 0);
    }
    label_->setGeometry(labelRect);
    if (control_)
        control_->SetBounds(controlRect.left(), controlRect.top(), controlRect.width(), controlRect.height());
}

void TCtrlPanel::paintEvent(QPaintEvent *)
{
    // The caption belongs to the caption part, so the panel draws only its face and bevels.
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, BackgroundColor());
    r = DrawBevel(p, r, BevelOuter(), BevelWidth(), palette());
    r.adjust(BorderWidth(), BorderWidth(), -BorderWidth(), -BorderWidth());
    DrawBevel(p, r, BevelInner(), BevelWidth(), palette());
}
