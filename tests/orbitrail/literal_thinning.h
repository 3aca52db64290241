// The thinning's segment search as first described, quadratic in the
// segment length: the reference that the fast search in curve.cpp must match
// (thinning_test.cpp), and the baseline of its benchmark.
#pragma once

#include <vector>

#include "effects/orbitrail/curve.h"

// The segment search as first described: for each candidate end j, every
// intermediate m is tested until one has d not below c. Returns the kept
// indices (for c > 0).
inline std::vector<int> literal_kept_indices(const CurvePoint* p, int n, float c)
{
    std::vector<int> kept;
    int a = 0;
    for (;;) {
        int end = n - 1;
        for (int j = a; j < n; ++j) {
            const float t = point_distance(p[a], p[j]);
            bool found = false;
            for (int m = a; m <= j && !found; ++m)
                found = !(segment_distance(point_distance(p[a], p[m]), t) < c);
            if (found) {
                end = j;
                break;
            }
        }
        kept.push_back(end);
        if (static_cast<int>(kept.size()) >= n - 1 || end >= n - 1)
            return kept;
        a = end;
    }
}
