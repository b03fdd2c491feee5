/*
 * Holds the millimetre-to-pixel mapping (origo_ plus a factor per axis in fac_, with factor_ as
 * the magnitude) and its text form. Every setter ends in MappingChanged, which bumps the change
 * counter, has each attached object recompute its bounds and repaints the panel. The mapping is
 * loaded in Loaded through the TIniSave and saved by FinalSave in the destructor. The destructor
 * also tells each object still attached to forget the panel.
 */
#include "scale.h"

#include <QStringList>
#include <cmath>
#include <utility>

#include "settings/inisave.h"
#include "sim/simuedit.h"
#include "sim/simuobject.h"

TScale::TScale(QObject *owner) : TPanel(owner), ini_(new TIniSave(this))
{
    ini_->SetGenName(QStringLiteral("-"));
    ini_->SetFinalSave([this] { ini_->Save(); });
}

TScale::~TScale()
{
    ini_->FinalSave();
    // The zoom dialog is deleted explicitly. If it is already gone, the QPointer is null and
    // nothing happens.
    delete zoom_.data();
    // Objects that outlive the panel (owned elsewhere, or freed later as its children) must not
    // reach back into it.
    const QList<TaSimuObject *> objects = std::exchange(objects_, {});
    for (TaSimuObject *o : objects)
        o->ForgetScale(this);
}

void TScale::Loaded()
{
    TPanel::Loaded();
    ini_->Load();
}

void TScale::SetFactor(double f)
{
    if (f == factor_)
        return;
    // Rescaling keeps each axis's sign and ratio: fac (0.04, −0.04) with factor 0.04 set to 0.08
    // becomes (0.08, −0.08). From a factor of 0 both axes become f.
    if (factor_ != 0)
        fac_ = TDPoint(fac_.x() * f / factor_, fac_.y() * f / factor_);
    else
        fac_ = TDPoint(f, f);
    factor_ = f;
    MappingChanged();
}

void TScale::SetFac(double fx, double fy)
{
    fac_ = TDPoint(fx, fy);
    // factor_ follows only the x factor's magnitude.
    factor_ = std::fabs(fx);
    MappingChanged();
}

void TScale::SetOrigo(double x, double y)
{
    origo_ = TDPoint(x, y);
    MappingChanged();
}

QString TScale::AsString() const
{
    return QString::number(origo_.x(), 'f', 1) + QLatin1Char(',') + QString::number(origo_.y(), 'f', 1)
           + QLatin1Char(',') + QString::number(fac_.x(), 'f', 5) + QLatin1Char(',') + QString::number(fac_.y(), 'f', 5);
}

void TScale::SetAsString(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    double v[4] = {origo_.x(), origo_.y(), fac_.x(), fac_.y()};
    // A missing, unreadable or infinite field keeps its current value. "10,20" changes only Origo.
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const double d = parts[i].trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            v[i] = d;
    }
    origo_ = TDPoint(v[0], v[1]);
    fac_ = TDPoint(v[2], v[3]);
    factor_ = std::fabs(v[2]);
    MappingChanged();
}

QPoint TScale::MapPoint(double x, double y) const
{
    // Example: fac 0.04, origo (0, 500). The point (1000, 2000) maps to (40, 420), because y is
    // negated so that millimetres upward give smaller pixel rows.
    return QPoint(int(std::lround(x * fac_.x() + origo_.x())), int(std::lround(-y * fac_.y() + origo_.y())));
}

QSize TScale::MapSize(double w, double h) const
{
    return QSize(int(std::lround(w * fac_.x())), int(std::lround(h * fac_.y())));
}

// A zero factor would divide by zero, so the pixel distance from Origo is taken as it stands.
double TScale::UnmapX(int px) const { return fac_.x() != 0 ? (px - origo_.x()) / fac_.x() : px - origo_.x(); }
double TScale::UnmapY(int py) const { return fac_.y() != 0 ? -(py - origo_.y()) / fac_.y() : -(py - origo_.y()); }
double TScale::UnmapW(int w) const { return fac_.x() != 0 ? w / std::fabs(fac_.x()) : w; }
double TScale::UnmapH(int h) const { return fac_.y() != 0 ? h / std::fabs(fac_.y()) : h; }

QRect TScale::BoxRect(const TDBox &box) const
{
    const QPoint corner = MapPoint(box.Left(), box.Bottom());
    const QSize size = MapSize(box.dp.x(), box.dp.y());
    int w = std::abs(size.width());
    int h = std::abs(size.height());
    w = std::max(w, 1);
    h = std::max(h, 1);
    int left = corner.x();
    // The mapped corner is the box's Left/Bottom. With fac.y > 0, Bottom maps to the lower pixel
    // edge. Example: bottom at pixel 500 and a height of 1000 mm at 0.04 gives 40 px, so the top
    // is 460.
    if (fac_.x() < 0)
        left -= w; // mirrored: the box extends to the left of its mapped corner
    int top = corner.y();
    if (fac_.y() > 0)
        top -= h; // y grows upward
    return QRect(left, top, w, h);
}

void TScale::Zoom()
{
    // One dialog per panel: it is created on first use and then reused.
    if (!zoom_)
        zoom_ = new TFormSimuZoom(this);
    static_cast<TForm *>(zoom_.data())->Show();
    zoom_->raise();
}

void TScale::Attach(TaSimuObject *object)
{
    // Duplicates are ignored, so each object is updated once per mapping change.
    if (!objects_.contains(object))
        objects_.append(object);
}

void TScale::Detach(TaSimuObject *object) { objects_.removeAll(object); }

void TScale::MappingChanged()
{
    ++changes_;
    for (TaSimuObject *o : std::as_const(objects_))
        o->UpdateBounds(false);
    // update() repaints after all objects have new bounds.
    update();
}
