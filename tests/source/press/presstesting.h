// What the press tests share.
#pragma once

#include "press/pressgeometry.h"

// The press parameters at their defaults with `n` tools and their "Use press" boxes.
inline TPressParams Tools(int n, bool use1 = true, bool use2 = true)
{
    TPressParams p;
    p.NrPress = n;
    p.UsePress1 = use1;
    p.UsePress2 = use2;
    return p;
}
