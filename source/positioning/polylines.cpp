/*
 * Implements the shared lines and the picture's list, and draws them. Each line guards its points
 * with its own mutex and stops taking points at its limit, while the list guards only the vector
 * of shared pointers and moves the revision on after each change, outside its lock. DrawPolyLines
 * takes a copy of each line's points and maps them to pixels through SpeedColumn and SpeedRow,
 * both clamped to ±kFar and rounded to whole pixels.
 */
#include "positioning/polylines.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Far outside any box, yet well inside what the painter rasterises without trouble.
constexpr double kFar = 1e6;

// Clamping first keeps a huge zoom or time from reaching the painter; for example, a column of 3e7
// lands at 1e6.
double Pixel(double v) { return std::round(std::clamp(v, -kFar, kFar)); }

} // namespace

TPolyLine::TPolyLine(int kind, TColor color, const QString &name, int maxPoints, double zoom)
    : kind_(kind), color_(color), name_(name), maxPoints_(std::max(0, maxPoints)), zoom_(zoom)
{
}

void TPolyLine::Add(double x, double y) { Add(x, y, color_); }

void TPolyLine::Add(double x, double y, TColor color)
{
    std::lock_guard lock(mutex_);
    // A full line drops the new point and keeps its earlier ones; nothing reports the loss.
    if (int(points_.size()) >= maxPoints_)
        return;
    points_.push_back({x, y, color});
}

void TPolyLine::Clear()
{
    std::lock_guard lock(mutex_);
    points_.clear();
}

int TPolyLine::Count() const
{
    std::lock_guard lock(mutex_);
    return int(points_.size());
}

std::vector<TPolyPoint> TPolyLine::Points() const
{
    std::lock_guard lock(mutex_);
    return points_;
}

TPolyLinePtr TPolyLines::EmptyLine()
{
    // One instance for the whole program, made on first use.
    static const TPolyLinePtr empty = std::make_shared<TPolyLineEmpty>();
    return empty;
}

TPolyLinePtr TPolyLines::AddLine(int kind, TColor color, const QString &name, int maxPoints, double zoom)
{
    // While hidden nothing is added to the list and the revision does not move.
    if (!Shown())
        return EmptyLine();
    auto line = std::make_shared<TPolyLine>(kind, color, name, maxPoints, zoom);
    // The first point counts toward maxPoints; with a limit of 0 it is dropped as well.
    line->Add(0, 0);
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    Changed();
    return line;
}

void TPolyLines::Clear()
{
    std::vector<TPolyLinePtr> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(lines_);
    }
    Changed();
    // A line still held by a writer lives on with it; the others go here, outside the lock.
}

std::vector<TPolyLinePtr> TPolyLines::Lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

int TPolyLines::Count() const
{
    std::lock_guard lock(mutex_);
    return int(lines_.size());
}

double SpeedZoomOf(const TPolyLine &line, const TSpeedView &view)
{
    // Zoom 0: with the default -500 this gives -1/6, so 1500 units/s rise 250 pixels.
    if (line.Zoom() == 0)
        return view.speedZoom / kSpeedZoomUnits;
    if (line.Zoom() == TPolyLine::kZoomS)
        return view.sZoom;
    return line.Zoom();
}

// For example, height 500, zoom -1/6 and y 1500 give 500 - 10 - 250 = 240.
double SpeedRow(double y, double zoom, int height) { return Pixel(height - 10 + zoom * y); }

// For example, timeOrg 0, timeZoom 100 and x 2.5 s give column 250.
double SpeedColumn(double x, const TSpeedView &view) { return Pixel((x - view.timeOrg) * view.timeZoom); }

void DrawPolyLines(QPainter &painter, const std::vector<TPolyLinePtr> &lines, const TSpeedView &view, int height,
                   const std::array<bool, 7> &shown)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Lines past index 6 have no flag and are always drawn.
        if (i < shown.size() && !shown[i])
            continue;
        const TPolyLine &line = *lines[i];
        const double z = SpeedZoomOf(line, view);
        // A copy, so a writer can go on appending while this line is drawn.
        const std::vector<TPolyPoint> points = line.Points();
        auto finite = [](const TPolyPoint &p) { return std::isfinite(p.x) && std::isfinite(p.y); };
        // A connected line needs two points; a non-finite point breaks it, and each segment takes
        // the colour of its later point.
        if (line.Kind() == 0) {
            if (points.size() < 2)
                continue;
            bool havePrev = false;
            QPointF prev;
            for (const TPolyPoint &p : points) {
                if (!finite(p)) {
                    havePrev = false;
                    continue;
                }
                const QPointF at(SpeedColumn(p.x, view), SpeedRow(p.y, z, height));
                if (havePrev) {
                    painter.setPen(QPen(ColorToQColor(p.color), 0));
                    painter.drawLine(prev, at);
                }
                prev = at;
                havePrev = true;
            }
        } else {
            for (const TPolyPoint &p : points) {
                if (!finite(p))
                    continue;
                const double x = SpeedColumn(p.x, view);
                painter.setPen(QPen(ColorToQColor(p.color), 0));
                // Each bar runs from 10 pixels below the box's bottom edge to 10 pixels above the
                // value's row.
                painter.drawLine(QPointF(x, height + 10), QPointF(x, SpeedRow(p.y, z, height) - 10));
            }
        }
    }
    painter.restore();
}
