// Helpers shared by the orbitrail unit tests: loading a hand-made dense list
// into the effect's state, and the default integrated curve.
#pragma once

#include <cstdlib>
#include <vector>

#include "effects/orbitrail/curve.h"
#include "effects/orbitrail/settings.h"

// Replaces the effect's point arrays with a copy of points (point_count too).
inline void load_curve(const std::vector<CurvePoint>& points)
{
    free_curve();
    point_count = static_cast<int>(points.size());
    curve_points = static_cast<CurvePoint*>(std::malloc(sizeof(CurvePoint) * points.size()));
    line_points = static_cast<CurvePoint*>(std::malloc(sizeof(CurvePoint) * points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        curve_points[i] = points[i];
    line_count = 0;
}

// The integrated curve of n points, thinned with cutoff.
inline void make_curve(int n, float cutoff)
{
    free_curve();
    point_count = n;
    simplify_cutoff = cutoff;
    integrate_curve();
    simplify_curve();
}
