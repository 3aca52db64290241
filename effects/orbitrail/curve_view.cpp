// The curve's segments that can show, as runs of its strip; see curve_view.h.
#include "effects/orbitrail/curve_view.h"

#include <cmath>

namespace {

// Bit k: the point lies beyond side k of the view volume, by more than the
// GL's own rounding of its clip coordinates could make up (a point near a
// side keeps its segments).
unsigned outside_sides(const float* m, const CurvePoint& p, double gx, double gy)
{
    double clip[4], size[4];
    for (int r = 0; r < 4; ++r) {
        const double a = m[r] * double(p.x), b = m[4 + r] * double(p.y), c = m[8 + r] * double(p.z);
        clip[r] = a + b + c + m[12 + r];
        size[r] = std::fabs(a) + std::fabs(b) + std::fabs(c) + std::fabs(double(m[12 + r]));
    }
    const double x = clip[0], y = clip[1], z = clip[2], w = clip[3];
    const double tol = 1e-4 * (size[0] + size[1] + size[2] + size[3]);
    unsigned bits = 0;
    bits |= (x > w * gx + tol) ? 1u : 0u;
    bits |= (-x > w * gx + tol) ? 2u : 0u;
    bits |= (y > w * gy + tol) ? 4u : 0u;
    bits |= (-y > w * gy + tol) ? 8u : 0u;
    bits |= (z > w + tol) ? 16u : 0u;
    bits |= (-z > w + tol) ? 32u : 0u;
    return bits;
}

}  // namespace

int runs_in_view(const CurvePoint* points, int vertex_count, const float* mvp, float grow_x,
                 float grow_y, int* firsts, int* counts)
{
    const double gx = 1.0 + grow_x, gy = 1.0 + grow_y;
    int runs = 0;
    bool open = false;  // the segment before was kept: the next one kept extends its run
    unsigned before = vertex_count > 0 ? outside_sides(mvp, points[0], gx, gy) : 0;
    for (int v = 1; v < vertex_count; ++v) {
        const unsigned here = outside_sides(mvp, points[v], gx, gy);
        const bool kept = (before & here) == 0;
        before = here;
        if (!kept) {
            open = false;
        } else if (open) {
            ++counts[runs - 1];
        } else {
            firsts[runs] = v - 1;
            counts[runs] = 2;
            ++runs;
            open = true;
        }
    }
    return runs;
}
