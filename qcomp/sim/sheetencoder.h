// What a measuring wheel at x = `e` counts while a sheet moves by dx: the motion of the sheet's
// material under the wheel. The sheet spans [front, front + len] before the move. Material moves
// toward smaller x; the result has the sign of dx. A front that reaches the wheel during the move
// counts only the part that passed under it, and so does a back end that leaves it.
#pragma once

#include <algorithm>

inline double SheetMotionUnderEncoder(double frontBefore, double len, double dx, double e)
{
    // The sheet is under the wheel while the shift t (0 to dx) lies in [e - back, e - front].
    const double lo = std::max(std::min(0.0, dx), e - (frontBefore + len));
    const double hi = std::min(std::max(0.0, dx), e - frontBefore);
    if (hi <= lo)
        return 0.0;
    return dx < 0 ? -(hi - lo) : hi - lo;
}
