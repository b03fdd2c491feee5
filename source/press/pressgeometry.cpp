#include "press/pressgeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond this many tiles a length is no sheet (and the count would not fit an int).
constexpr double kMaxTiles = 1e8;
// Rows of the history grid below its heading row.
constexpr int kHistoryRows = 29;

QString Num(double v, int decimals) { return QString::number(v, 'f', decimals); }

void KeepNumber(double &v, double fallback)
{
    if (!std::isfinite(v))
        v = fallback;
}

} // namespace

bool TPressParams::SameGeometry(const TPressParams &o) const
{
    return TileLength == o.TileLength && FEdge == o.FEdge && FShrink == o.FShrink && BShrink == o.BShrink
           && CutPress == o.CutPress && NrPress == o.NrPress && FShrink2 == o.FShrink2
           && BShrink2 == o.BShrink2;
}

void TPressGeometry::SetParams(const TPressParams &p)
{
    const TPressParams d;
    p_ = p;
    KeepNumber(p_.TileLength, d.TileLength);
    KeepNumber(p_.LastMin, d.LastMin);
    KeepNumber(p_.LastMax, d.LastMax);
    KeepNumber(p_.FEdge, d.FEdge);
    KeepNumber(p_.FShrink, d.FShrink);
    KeepNumber(p_.BShrink, d.BShrink);
    KeepNumber(p_.CutPress, d.CutPress);
    KeepNumber(p_.BackWarn, d.BackWarn);
    KeepNumber(p_.NrPress, d.NrPress);
    KeepNumber(p_.FrontCorExtra, d.FrontCorExtra);
    KeepNumber(p_.CutPressTolerance, d.CutPressTolerance);
    KeepNumber(p_.FShrink2, d.FShrink2);
    KeepNumber(p_.BShrink2, d.BShrink2);
    KeepNumber(p_.ProblemShrinkTolerance, d.ProblemShrinkTolerance);
    KeepNumber(p_.TileFrontLength, d.TileFrontLength);
    KeepNumber(p_.HistoryLen, d.HistoryLen);

    // A third tool has no station, shrinks or statistics: such a line works with two.
    const double tools = std::trunc(p_.NrPress);
    tooMany_ = tools > kMaxTools;
    tools_ = int(std::clamp(tools, 0.0, double(kMaxTools)));
    historyLines_ = int(std::clamp(std::trunc(p_.HistoryLen), 1.0, double(kHistoryRows)));
}

int TPressGeometry::TileCount(double length, int *wholeTiles) const
{
    if (wholeTiles)
        *wholeTiles = 0;
    if (std::isnan(length)) {
        if (wholeTiles)
            *wholeTiles = -1;
        return kImpossible;
    }
    const double tile = p_.TileLength;
    const double d = length - p_.FEdge;
    if (d <= 0 || tile <= 0)
        return 0;
    const double q = d / tile;
    if (!(q < kMaxTiles)) {
        if (wholeTiles)
            *wholeTiles = -1;
        return kImpossible;
    }
    const int n = int(q);
    const double r = d - n * tile;
    if (r >= p_.LastMin)
        return n + 1; // the remainder is a tile of its own
    if (tile + r > p_.LastMax) {
        if (wholeTiles)
            *wholeTiles = n;
        return kImpossible;
    }
    return n; // the remainder lengthens the last tile
}

double TPressGeometry::ImpossibleBand() const { return p_.TileLength - (p_.LastMax - p_.LastMin); }

double TPressGeometry::ToolBackShrink(int index) const
{
    if (index == 1 || (index == 0 && ToolCount() <= 1))
        return p_.BShrink;
    if (index == 0)
        return p_.BShrink2 + p_.BShrink;
    return p_.BShrink2;
}

double TPressGeometry::ToolFrontShrink(int index) const
{
    if (index == 1 || (index == 0 && ToolCount() <= 1))
        return p_.FShrink;
    if (index == 0)
        return p_.FShrink2 + p_.FShrink;
    return p_.FShrink2;
}

double TPressGeometry::PressDistance(int index) const
{
    if (index < 2)
        return p_.CutPress;
    return p_.CutPress - p_.TileLength - p_.BShrink2;
}

bool TPressGeometry::PressUsed(int index) const
{
    if (index < 0 || index > ToolCount())
        return false;
    if (index == 1)
        return p_.UsePress1;
    if (index == 2)
        return p_.UsePress2;
    return ToolCount() >= 2 && p_.UsePress1 && p_.UsePress2;
}

int TPressGeometry::CurrentPressIndex() const
{
    for (int i = 0; i <= ToolCount(); ++i)
        if (PressUsed(i))
            return i;
    return -1;
}

double TPressGeometry::GrossLength(double length) const
{
    if (!HasPress(1))
        return length;
    const int n = TileCount(length);
    if (n < 0)
        return length;
    return length + n * (p_.FShrink + p_.BShrink);
}

TLengthCheck TPressGeometry::CheckLength(double length) const
{
    TLengthCheck c;
    if (!HasPress(1))
        return c;
    int k = 0;
    const int n = TileCount(length, &k);
    if (n == 0)
        return c;
    const double tile = p_.TileLength;
    if (n < 0) {
        c.Ok = false;
        c.Reason = QStringLiteral("Not possible length:");
        // The lengths with k + 1 and k + 2 tiles. With the usual geometry (Min below the tile
        // length, Max above it) that is Min to Max past the whole tiles; other settings narrow
        // the range so that every proposal is a length the press can make. Settings that allow
        // no length at all propose nothing (zeros).
        auto range = [&](double whole, double *lo, double *hi) {
            const double base = whole * tile + p_.FEdge;
            if (p_.LastMin < tile)
                *lo = base + p_.LastMin;
            else if (p_.LastMax >= tile)
                *lo = base + tile;
            else
                return;
            *hi = p_.LastMax >= tile ? base + p_.LastMax : std::max(*lo, base + p_.LastMax);
        };
        if (k >= 0) {
            range(k, &c.Ranges[0], &c.Ranges[1]);
            range(k + 1.0, &c.Ranges[2], &c.Ranges[3]);
        }
        return c;
    }
    const double tol = p_.ProblemShrinkTolerance;
    if (tol < 0)
        return c;
    // A stroke whose tile would shrink back to the cutter: the strokes from the last tile
    // backwards, as long as the tile front lies behind the cutter-press distance.
    double e = length - (n - 1) * tile - p_.TileFrontLength;
    const double f = ToolFrontShrink(0);
    for (int i = 0; i < n && p_.CutPress > e - tol; ++i) {
        if (p_.CutPress < e + tol + f) {
            c.Ok = false;
            c.Reason = QStringLiteral("May shrink back to cutter:");
            const double l = length + p_.CutPress - (e - tol);
            c.Ranges[0] = l - tile;
            c.Ranges[1] = l - 2 * tol - f;
            c.Ranges[2] = l;
            c.Ranges[3] = c.Ranges[1] + tile;
        }
        e += tile;
    }
    return c;
}

TCutterPressCheck TPressGeometry::CheckCutterPress() const
{
    TCutterPressCheck c;
    const double tile = p_.TileLength;
    if (!(tile > 10))
        return c;
    const double a = p_.CutPress;
    double h = std::trunc(a / tile) * tile + p_.FEdge;
    if (std::abs(h + tile - a) < std::abs(h - a))
        h += tile;
    if (!p_.CutWhenPress) {
        if (!p_.PressWhenCut) {
            c.Action = TCutterPressCheck::Clear;
            return c;
        }
        for (int i = 1; i <= ToolCount(); ++i)
            h += i == 1 ? p_.FShrink : p_.FShrink2;
    }
    c.Old = a;
    c.Proposed = h;
    if (std::abs(h - a) < p_.CutPressTolerance) {
        c.Action = TCutterPressCheck::Clear;
        return c;
    }
    c.Label = QStringLiteral("Cut-Press should be:") + u' ' + Num(h, 2) + QStringLiteral(" +") + u' '
              + Num(h - a, 2);
    if (p_.AutomaticCutterPress) {
        c.Action = TCutterPressCheck::Ask;
        c.Question = QStringLiteral("Cut-Press should be:") + u'\n' + QStringLiteral("Old:") + u' '
                     + Num(a, 2) + u' ' + u'\n' + QStringLiteral("New:") + u' ' + Num(h, 2)
                     + QStringLiteral(" +") + u' ' + Num(h - a, 3);
    } else {
        c.Action = TCutterPressCheck::Show;
    }
    return c;
}
