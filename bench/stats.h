// Figures of a benchmark's rounds.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// The median (the upper middle for an even count).
inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The p-quantile (0 < p <= 1) by the nearest rank.
inline double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(std::max(0.0, std::ceil(p * double(v.size())) - 1)));
    return v[i];
}
