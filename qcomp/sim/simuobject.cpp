/*
 * Simulation objects keep their box in millimetres and derive their widget's pixel bounds from the
 * attached TScale; a drag or toolkit layout runs the other way, turning pixel bounds back into the
 * box. After either direction the object places its followers through TLink, which puts a
 * follower's reference point at an anchor taken from the owner's box and then places the next link
 * in the chain. Editing goes through TFormSimuEdit, either modal or as a non-blocking auto-apply
 * dialog. The text form is a '$', six hex digits of the brush, ';', the box's text and a closing
 * '|'.
 */
#include "simuobject.h"

#include <QPainter>

#include "settings/inisave.h"
#include "sim/scale.h"
#include "sim/simuedit.h"
#include "toolkit/graphics.h"

void TLink::SetDirections(TLinkDirX dirX, TLinkDirY dirY, TLinkDirX orgX, TLinkDirY orgY)
{
    LinkDirX = dirX;
    LinkDirY = dirY;
    LinkOrgX = orgX;
    LinkOrgY = orgY;
    Place();
}

// Passes the component's link, or nullptr to clear the second link.
void TLink::SetLink2(TLinkComp *next) { SetLink2(next ? &next->GetLink() : nullptr); }

void TLink::Assign(const TLink &other)
{
    link_ = other.link_;
    LinkP = TDPoint(other.LinkP.x(), other.LinkP.y());
    LinkDirX = other.LinkDirX;
    LinkDirY = other.LinkDirY;
    LinkOrgX = other.LinkOrgX;
    LinkOrgY = other.LinkOrgY;
    Place();
}

void TLink::Place()
{
    // The anchor is the owner's box position plus LinkP plus half the owner's size times the
    // origin value; with p.x 100, dp.x 40, LinkP.x 0 and LinkOrgX casting to 1, ax is 120.
    if (!owner_)
        return;
    if (link_) {
        const TDBox &ob = owner_->Box();
        link_->setVisible(owner_->Visible());
        const double ax = ob.p.x() + LinkP.x() + int(LinkOrgX) * ob.dp.x() / 2;
        const double ay = ob.p.y() + LinkP.y() + int(LinkOrgY) * ob.dp.y() / 2;
        if (auto *f = qobject_cast<TaSimuObject *>(link_.data())) {
            f->Box().p.Set(ax - int(LinkDirX) * f->Box().dp.x() / 2, ay - int(LinkDirY) * f->Box().dp.y() / 2);
        } else if (TScale *s = owner_->Scale()) {
            // The control's own pixel size stands for the follower's dp.
            const QPoint at = s->MapPoint(ax, ay);
            const int w = link_->width(), h = link_->height();
            // Pixel y grows downward, so with LinkDirY casting to 0 the control's bottom edge sits
            // on the anchor.
            link_->move(at.x() - int(LinkDirX) * w / 2, at.y() - h + int(LinkDirY) * h / 2);
        }
    }
    // The chained link is placed in every case, even when this one has no follower.
    if (link2_)
        link2_->Place();
}

TaSimuObject::TaSimuObject(QObject *owner) : TControl(owner), link_(this), ini_(new TIniSave(this))
{
    // Every box change goes to BoxChanged; settings are not saved automatically unless AutoSave is
    // turned on later, and the final save only writes in that case.
    box_.SetOnChange([this] { BoxChanged(); });
    ini_->SetAutoSave(false);
    ini_->SetFinalSave([this] {
        if (ini_->AutoSave())
            ini_->Save();
    });
}

TaSimuObject::~TaSimuObject()
{
    // Settings are saved while the object is still whole, before its editor is freed and it leaves
    // the scale.
    ini_->FinalSave();
    delete editor_.data();
    if (scale_)
        scale_->Detach(this);
}

void TaSimuObject::SetScale(TScale *scale)
{
    if (scale_ == scale)
        return;
    if (scale_)
        scale_->Detach(this);
    scale_ = scale;
    if (scale_)
        scale_->Attach(this);
    // While loading, the bounds wait for Loaded, which forces them.
    if (!(ComponentState() & csLoading))
        UpdateBounds(false);
}

void TaSimuObject::PlaceOn(TScale *panel)
{
    SetParentControl(panel);
    SetScale(panel);
}

void TaSimuObject::UpdateBounds(bool force)
{
    if ((ComponentState() & csLoading) && !force)
        return;
    if (!scale_) {
        NoScale();
        // Without a scale there are no pixels to compute, but followers are still placed.
        UpdateLink(); // followers live in millimetres too
        return;
    }
    const QRect r = scale_->BoxRect(box_);
    SetBoundsRaw(r.x(), r.y(), r.width(), r.height());
    UpdateLink();
}

bool TaSimuObject::Move(double dx)
{
    // Shifts the box along x only and reports true in every case.
    box_.p.SetX(box_.p.x() + dx);
    return true;
}

void TaSimuObject::SetBoundsRaw(int left, int top, int width, int height)
{
    // Marks this call as coming from the box, so the SetBounds override does not turn the pixels
    // back into the box.
    settingBounds_ = true;
    TControl::SetBounds(left, top, width, height);
    settingBounds_ = false;
    update();
}

void TaSimuObject::SetBounds(int left, int top, int width, int height)
{
    TControl::SetBounds(left, top, width, height);
    if (settingBounds_ || !scale_ || (ComponentState() & csLoading))
        return;
    // Dragged or laid out by the toolkit: the box follows the pixels.
    const bool was = box_.Notify();
    box_.SetNotify(false);
    const TScale &s = *scale_;
    const double w = s.UnmapW(width), h = s.UnmapH(height);
    // The box's low x is the pixel right edge when the x factor is negative; pixel y grows
    // downward, so with a positive y factor the low y is the pixel bottom edge.
    const int cornerX = s.Fac().x() < 0 ? left + width : left;
    const int cornerY = s.Fac().y() > 0 ? top + height : top;
    box_.dp.Set(w, h);
    // The box position is the unmapped corner plus Origo plus half the size times the reference
    // value: corner 50, Origo.x 0, OrigoRefX casting to 1 and w 20 give p.x 60.
    box_.p.Set(s.UnmapX(cornerX) + box_.Origo.x() + int(box_.OrigoRefX) * w / 2,
               s.UnmapY(cornerY) + box_.Origo.y() + int(box_.OrigoRefY) * h / 2);
    box_.SetNotify(was);
    UpdateLink();
}

void TaSimuObject::SetVisible(bool v)
{
    TControl::SetVisible(v);
    UpdateLink();
}

void TaSimuObject::Loaded()
{
    TControl::Loaded();
    // A scale panel that is the parent is adopted when none was set before loading.
    if (!scale_)
        if (auto *s = qobject_cast<TScale *>(parentWidget()))
            SetScale(s);
    UpdateBounds(true);
    if (ini_->AutoSave())
        ini_->Load();
}

TFormSimuEdit *TaSimuObject::CreateEditor() { return new TFormSimuEdit(nullptr); }

TFormSimuEdit *TaSimuObject::OpenEditor() const { return static_cast<TFormSimuEdit *>(editor_.data()); }

void TaSimuObject::Edit()
{
    // A non-blocking editor already open is raised instead of opening a second one.
    if (TFormSimuEdit *open = OpenEditor()) {
        open->Show();
        open->raise();
        return;
    }
    TFormSimuEdit *dlg = CreateEditor();
    dlg->Fill(this);
    // With auto apply the dialog stays open without blocking and frees itself in its closeEvent;
    // editor_ lets the destructor and the next Edit find it.
    if (dlg->AutoApply()) {
        editor_ = dlg;
        dlg->SetTarget(this);
        dlg->Show();
        return;
    }
    // Otherwise the dialog is modal, and only result 1 applies and saves the fields.
    if (dlg->ShowModal() == 1) {
        dlg->ApplyTo(this);
        if (ini_->AutoSave())
            ini_->Save();
    }
    delete dlg;
    emit OnAfterEdit(this);
}

QString TaSimuObject::TextPart() const
{
    return QStringLiteral("$%1;").arg(brush_ & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper() + box_.AsString()
           + QLatin1Char('|');
}

QString TaSimuObject::GetAsString() const { return TextPart(); }

void TaSimuObject::SetAsString(const QString &text)
{
    // Ignored while loading or designing; a copy is passed because ReadText consumes its argument.
    if (ComponentState() & (csLoading | csDesigning))
        return;
    QString t = text;
    ReadText(t);
    BoxChanged();
}

void TaSimuObject::ReadText(QString &text)
{
    // Consumes the first '|'-terminated part and leaves the rest in `text` for later parts; a part
    // without ';' is dropped without changing anything.
    const int bar = text.indexOf(QLatin1Char('|'));
    QString part = bar < 0 ? text : text.left(bar);
    text = bar < 0 ? QString() : text.mid(bar + 1);
    const int semi = part.indexOf(QLatin1Char(';'));
    if (semi < 0)
        return;
    QString colour = part.left(semi).trimmed();
    if (colour.startsWith(QLatin1Char('$'))) {
        // The brush is taken only after a '$' and valid hex digits; otherwise the old colour
        // stays.
        bool ok = false;
        const int c = colour.mid(1).toInt(&ok, 16);
        if (ok)
            brush_ = c;
    }
    part = part.mid(semi + 1);
    box_.ReadText(part);
}

QColor TaSimuObject::Brush() const { return ColorToQColor(brush_); }

void TaSimuObject::Paint(QPainter &painter)
{
    painter.setBrush(Brush());
    painter.setPen(Qt::black);
    // Shrunk by one pixel so the pen's right and bottom lines fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TaSimuObject::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Paint(painter);
}
