/*
 * Builds a station from two TBlade objects and two TBladeShape objects, and keeps the shapes
 * placed from the blades' positions. Each blade's OnMoved, a new scale, new bounds and a new blade
 * line all end in LayoutBlades. The upper blade starts at home 0.2 with Max 0.2 and the default
 * Direction -1, so its work moves it down. The lower blade has Direction 0, which keeps it
 * disabled and its shape hidden.
 */
#include "sim/cutter.h"

#include <QPainter>

#include "sim/scale.h"

namespace {
constexpr double kBladeHeight = 150; // drawn height of a blade in mm
}

TCutter::TCutter(QObject *owner)
    : TaSimuObject(owner), upper_(new TBlade(this)), lower_(new TBlade(this)), shapeUpper_(new TBladeShape),
      shapeLower_(new TBladeShape)
{
    Box().dp.Set(300, 400);
    shapeUpper_->SetBrushColor(0x404040);
    shapeLower_->SetBrushColor(0x606060);
    upper_->Max = 0.2;
    upper_->SetHole(0.2);
    lower_->Min = -0.2;
    lower_->Direction = 0;
    lower_->SetHole(0);
    upper_->OnMoved = [this](TBlade *) { LayoutBlades(); };
    lower_->OnMoved = [this](TBlade *) { LayoutBlades(); };
}

TCutter::~TCutter()
{
    // The blades are children and are destroyed after this body runs. Clearing the callbacks keeps
    // a late move from calling LayoutBlades on a cutter that is being destroyed.
    upper_->OnMoved = nullptr;
    lower_->OnMoved = nullptr;
    // The shapes are created without an owner, so they are deleted here. A QPointer whose shape is
    // already gone gives null, and deleting null does nothing.
    delete shapeUpper_.data();
    delete shapeLower_.data();
}

void TCutter::SetVisible(bool v)
{
    TaSimuObject::SetVisible(v);
    if (shapeUpper_)
        shapeUpper_->SetShapeVisible(v);
    if (shapeLower_)
        shapeLower_->SetShapeVisible(v);
}

void TCutter::SetScale(TScale *scale)
{
    TaSimuObject::SetScale(scale);
    for (TBladeShape *s : {shapeUpper_.data(), shapeLower_.data()})
        if (s && scale && s->Scale() != scale)
            s->PlaceOn(scale);
    LayoutBlades();
}

void TCutter::UpdateBounds(bool force)
{
    TaSimuObject::UpdateBounds(force);
    LayoutBlades();
}

void TCutter::LayoutBlades()
{
    if (!shapeUpper_ || !shapeLower_)
        return;
    // Example: left 0, width 300, blUpperLeft puts the upper shape at 0 and the lower one at 150,
    // each 150 wide. blOnline gives both the full width.
    const double left = Box().Left(), w = Box().dp.x(), y = Box().p.y();
    double ux = left, lx = left, uw = w, lw = w;
    if (bladeLine_ == blUpperLeft) {
        uw = lw = w / 2;
        lx = left + w / 2;
    } else if (bladeLine_ == blUpperRight) {
        uw = lw = w / 2;
        ux = left + w / 2;
    }
    // The upper blade hangs from its position, the lower one stands on it.
    shapeUpper_->Box().p.Set(ux, y + upper_->RelPosY());
    shapeUpper_->Box().dp.Set(uw, kBladeHeight);
    shapeLower_->Box().p.Set(lx, y + lower_->RelPosY() - kBladeHeight);
    shapeLower_->Box().dp.Set(lw, kBladeHeight);
    // The lower shape shows only while its blade is enabled.
    shapeLower_->SetShapeVisible(Visible() && lower_->Direction != 0);
    shapeUpper_->SetShapeVisible(Visible());
}

void TCutter::Paint(QPainter &painter)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // The rectangle shrinks by one pixel so that the right and bottom edges of the outline fall
    // inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
