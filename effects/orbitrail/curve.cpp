// Integration of the three-variable chaotic flow into the dense list, and its
// thinning into the drawn line. The thinning's segment search needs one
// distance test per candidate end, not one per candidate and intermediate
// point: see find_segment_end().
#include "effects/orbitrail/curve.h"

#include <cmath>
#include <cstdlib>

#include "effects/orbitrail/settings.h"

// ---- curve state ----
CurvePoint* curve_points = nullptr;  // dense list, N points
CurvePoint* line_points = nullptr;   // thinned line, entries 1..line_count
int line_count = 0;                  // K
double curve_mean[3] = {0, 0, 0};    // subtracted mean (x, y, z), curve units before halving

void integrate_curve()
{
    const int n = point_count;
    curve_points = static_cast<CurvePoint*>(std::malloc(sizeof(CurvePoint) * n));
    line_points = static_cast<CurvePoint*>(std::malloc(sizeof(CurvePoint) * n));

    curve_points[0] = {20.0f, 5.0f, -5.0f};
    for (int i = 1; i < n; ++i) {
        const CurvePoint& p = curve_points[i - 1];
        curve_points[i] = {p.x + ((p.y - p.x) * 11.0f) * 0.02f,
                           p.y + ((15.0f * p.x - p.y) - p.z * p.x) * 0.02f,
                           p.z + (p.x * p.y - 3.0f * p.z) * 0.02f};
    }

    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (int i = 0; i < n; ++i) {
        sx += curve_points[i].x;
        sy += curve_points[i].y;
        sz += curve_points[i].z;
    }
    const double mx = sx / n, my = sy / n, mz = sz / n;
    curve_mean[0] = mx;
    curve_mean[1] = my;
    curve_mean[2] = mz;
    for (int i = 0; i < n; ++i) {
        CurvePoint& p = curve_points[i];
        p = {static_cast<float>((p.x - mx) * 0.5), static_cast<float>((p.y - my) * 0.5),
             static_cast<float>((p.z - mz) * 0.5)};
    }
}

float point_distance(const CurvePoint& a, const CurvePoint& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float segment_distance(float s, float t)
{
    const float theta = std::atan2(s, t);
    return std::sin(theta) * s;
}

// The first j ≥ a for which some m in [a, j] has d(a, m, j) not below c, or
// the last index when none has.
//
// For fixed a and j, t is fixed and d = s²/√(s² + t²) grows with s, so some m
// qualifies exactly when the farthest point so far (largest s, which includes
// m = j itself) does. That is one test per j. Float rounding of atan2 and sin
// could in principle break the ordering between nearly equal values, so when
// the farthest point's d lies just below c (within a relative 1e-5, far more
// than the few ulps of error in d) every m is tested as the plain search would.
// A NaN t makes d(a, a, j) NaN, which the plain search counts as qualifying.
static int find_segment_end(const CurvePoint* p, int n, int a, float c, float near_c)
{
    float s_max = 0.0f;  // largest |P[a] − P[m]| over a ≤ m ≤ j
    for (int j = a; j < n; ++j) {
        const float t = point_distance(p[a], p[j]);
        if (std::isnan(t))
            return j;
        if (t > s_max)
            s_max = t;
        const float d = segment_distance(s_max, t);
        if (!(d < c))
            return j;
        if (d < near_c)
            continue;
        for (int m = a; m <= j; ++m)
            if (!(segment_distance(point_distance(p[a], p[m]), t) < c))
                return j;
    }
    return n - 1;
}

void simplify_curve()
{
    const int n = point_count;
    const float c = simplify_cutoff;
    int k = 0;

    if (!(c > 0.0f)) {
        // Every d is at least 0, so no cutoff of 0 or less can pass a test;
        // any small positive cutoff keeps every point from index 1 on.
        for (int j = 1; j < n; ++j)
            line_points[++k] = curve_points[j];
        line_count = k;
        return;
    }

    const float near_c = c * (1.0f - 1e-5f);
    int a = 0;
    for (;;) {
        const int j = find_segment_end(curve_points, n, a, c, near_c);
        line_points[++k] = curve_points[j];
        if (k >= n - 1 || j >= n - 1)
            break;
        a = j;
    }
    line_count = k;
}

bool curve_is_drawn()
{
    return line_count >= min_drawn_line_count;
}

CurvePoint line_normal(int i)
{
    const CurvePoint& p = line_points[i];
    const CurvePoint& q = line_points[i + 3];
    const CurvePoint& r = line_points[i + 5];
    const float ax = q.x - p.x, ay = q.y - p.y, az = q.z - p.z;
    const float bx = r.x - p.x, by = r.y - p.y, bz = r.z - p.z;
    const float nx = ay * bz - by * az, ny = bx * az - ax * bz, nz = ax * by - bx * ay;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    return {nx / length, ny / length, nz / length};
}

void free_curve()
{
    std::free(curve_points);
    curve_points = nullptr;
    std::free(line_points);
    line_points = nullptr;
}

CurveSample curve_sample(double t)
{
    const int last = point_count - 1;
    if (!(t >= 0.0)) {
        const CurvePoint& p = curve_points[0];
        return {p.x, p.y, p.z};
    }
    if (t >= last) {
        const CurvePoint& p = curve_points[last];
        return {p.x, p.y, p.z};
    }
    const int i = static_cast<int>(t);
    const double f = t - i;
    const CurvePoint& p = curve_points[i];
    const CurvePoint& q = curve_points[i + 1];
    return {(1.0 - f) * p.x + f * q.x, (1.0 - f) * p.y + f * q.y, (1.0 - f) * p.z + f * q.z};
}
