// The lines of the speed picture: coloured curves in time that the positioning thread fills
// while the window draws them.
//
// A line takes points from any thread (one lock per line, held for an append or a copy) and
// is shared: the list, the window and a writer each hold it, so emptying the picture while a
// run is still writing only drops the list's hold; the writer goes on into a line nobody draws
// and the last holder frees it. A hidden picture hands out one shared line that keeps nothing.
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "toolkit/graphics.h"

class QPainter;

// A point of a line with its own colour.
struct TPolyPoint
{
    double x = 0; // time, s
    double y = 0; // value (speed, position)
    TColor color = clBlack;
};

class TPolyLine
{
public:
    // Zoom 0: "SpeedZoom"; kZoomS: "SZoom"; otherwise the line's own (pixels per unit).
    static constexpr double kZoomS = -999;

    TPolyLine(int kind, TColor color, const QString &name, int maxPoints, double zoom);
    virtual ~TPolyLine() = default;
    TPolyLine(const TPolyLine &) = delete;
    TPolyLine &operator=(const TPolyLine &) = delete;

    // Appends a point in the line's colour (or the given one); a full line takes no more.
    virtual void Add(double x, double y);
    virtual void Add(double x, double y, TColor color);
    virtual void Clear();

    int Kind() const { return kind_; } // 0: connected line, otherwise vertical bars
    TColor Color() const { return color_; }
    QString Name() const { return name_; }
    int MaxPoints() const { return maxPoints_; }
    double Zoom() const { return zoom_; }
    int Count() const;
    // A copy of the points as they are now.
    std::vector<TPolyPoint> Points() const;

private:
    const int kind_;
    const TColor color_;
    const QString name_;
    const int maxPoints_;
    const double zoom_;
    mutable std::mutex mutex_;
    std::vector<TPolyPoint> points_;
};

// Accepts points and keeps none.
class TPolyLineEmpty : public TPolyLine
{
public:
    TPolyLineEmpty() : TPolyLine(0, clBlack, QString(), 0, 0) {}
    void Add(double, double) override {}
    void Add(double, double, TColor) override {}
};

using TPolyLinePtr = std::shared_ptr<TPolyLine>;

// The picture's list of lines, any thread. Every change (a line added, the list emptied, a
// writer's request to redraw) moves the revision on; the window redraws when it has moved.
class TPolyLines
{
public:
    // A new line with a first point at (0, 0), or the shared empty line while the picture is
    // hidden.
    TPolyLinePtr AddLine(int kind, TColor color, const QString &name, int maxPoints, double zoom);
    void Clear();
    std::vector<TPolyLinePtr> Lines() const;
    int Count() const;

    void SetShown(bool shown) { shown_.store(shown); }
    bool Shown() const { return shown_.load(); }
    void Changed() { revision_.fetch_add(1); }
    unsigned Revision() const { return revision_.load(); }

    static TPolyLinePtr EmptyLine();

private:
    mutable std::mutex mutex_;
    std::vector<TPolyLinePtr> lines_;
    std::atomic<bool> shown_{false};
    std::atomic<unsigned> revision_{0};
};

// What the picture's four parameters say.
struct TSpeedView
{
    double timeOrg = 0;      // s at the left edge
    double timeZoom = 100;   // pixels per second
    double speedZoom = -500; // "SpeedZoom"
    double sZoom = -0.05;    // "SZoom"
};

// Where a value lands in a box `height` pixels high. The zooms are read so that the stored
// defaults show a run upright and whole: a value y rises from the base line 10 pixels above the
// bottom by -k * z * y pixels (a negative zoom draws upward, a positive one mirrors below the
// base line). For "SpeedZoom" k is 1/kSpeedZoomUnits: the zoom is the height in pixels of
// 3000 units/s, the top of a fast line (-500: a sixth of a pixel per unit/s, so the demo line's
// 50 Hz, 1500 mm/s, stands 250 pixels high in a picture of about 500). k is 1 for "SZoom"
// (-0.05: a pixel per 20 units) and for a line's own zoom.
constexpr double kSpeedZoomUnits = 3000;
double SpeedZoomOf(const TPolyLine &line, const TSpeedView &view);
double SpeedRow(double y, double zoom, int height);
double SpeedColumn(double x, const TSpeedView &view);

// Draws the lines in order; line i (0-based, up to 6) only when shown[i].
void DrawPolyLines(QPainter &painter, const std::vector<TPolyLinePtr> &lines, const TSpeedView &view, int height,
                   const std::array<bool, 7> &shown);
