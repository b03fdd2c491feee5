// Points and boxes in millimetre coordinates, the geometry of every simulation object, with
// their text forms ("2000.00,0.00;" for a point; p, dp, Origo and the two reference numbers
// for a box). A change calls the owner's notification.
#pragma once

#include <QString>
#include <functional>

enum TLinkDirX { ldLeft, ldMid, ldRight };
enum TLinkDirY { ldBottom, ldCenter, ldTop };

class TDPoint
{
public:
    TDPoint(double x = 0, double y = 0) : x_(x), y_(y) {}
    double x() const { return x_; }
    double y() const { return y_; }
    void SetX(double x) { x_ = x; Changed(); }
    void SetY(double y) { y_ = y; Changed(); }
    void Set(double x, double y) { x_ = x; y_ = y; Changed(); }
    void SetOnChange(std::function<void()> f) { onChange_ = std::move(f); }

    // "x,y;" with two decimals.
    QString AsString() const;
    // Reads up to the first ";" and removes it from `text`; an unreadable number keeps its value.
    void ReadText(QString &text);
    void SetAsString(const QString &text) { QString t = text; ReadText(t); }

private:
    void Changed() { if (onChange_) onChange_(); }
    double x_, y_;
    std::function<void()> onChange_;
};

class TDBox
{
public:
    TDBox();
    TDBox(const TDBox &) = delete;
    TDBox &operator=(const TDBox &) = delete;

    TDPoint p;     // position
    TDPoint dp;    // length and height
    TDPoint Origo; // reference offset subtracted from p
    TLinkDirX OrigoRefX = ldLeft;
    TLinkDirY OrigoRefY = ldBottom;

    void SetOnChange(std::function<void()> f) { onChange_ = std::move(f); }
    bool Notify() const { return notify_; }
    void SetNotify(bool on) { notify_ = on; }
    void Changed() { if (notify_ && onChange_) onChange_(); }
    void SetRefs(TLinkDirX x, TLinkDirY y) { OrigoRefX = x; OrigoRefY = y; Changed(); }

    // The corner with the smallest x and y: p - Origo - the reference offset.
    double Left() const;
    double Bottom() const;

    QString AsString() const;
    void ReadText(QString &text);
    void SetAsString(const QString &text) { QString t = text; ReadText(t); }

private:
    std::function<void()> onChange_;
    bool notify_ = true;
};
