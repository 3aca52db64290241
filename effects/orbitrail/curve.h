// The attractor curve: the dense list of integrated points that the camera and
// the satellites move along, and the thinned line that the display list draws.
// Start with integrate_curve() and simplify_curve() in curve.cpp.
#pragma once

struct CurvePoint {
    float x, y, z;
};

// A point between curve entries, for the camera and the satellites.
struct CurveSample {
    double x, y, z;
};

extern CurvePoint* curve_points;  // dense list, point_count entries; null before integrate_curve
extern CurvePoint* line_points;   // thinned line, room for point_count; entries 1..line_count used
extern int line_count;            // K, points kept by simplify_curve
extern double curve_mean[3];      // the mean that integrate_curve subtracted, before halving

// Allocates both point arrays and fills curve_points with point_count Euler
// steps of the flow, centred on its mean and halved.
void integrate_curve();

// Thins curve_points into line_points[1..K] by the distance test against the
// last kept point, with simplify_cutoff as the threshold; sets line_count.
void simplify_curve();

// Kept points the curve needs to be drawn at all: the display list's strip
// runs over line points 100 .. line_count − 21, and a strip shows nothing
// below two vertices.
constexpr int min_drawn_line_count = 122;

// Whether the thinned line leaves the display list a strip that shows.
bool curve_is_drawn();

// The normal the display list gives line point i (100 ≤ i < K − 20): the
// unit vector of (Q − P) × (R − P) for P, Q, R = line points i, i + 3, i + 5.
CurvePoint line_normal(int i);

// Frees both point arrays (null again afterwards).
void free_curve();

// Euclidean distance |a − b|, the s and t of the thinning test.
float point_distance(const CurvePoint& a, const CurvePoint& b);

// The thinning test's d for distances s (to an intermediate point) and t (to
// the candidate end): sin(atan2(s, t))·s with both steps rounded to float.
float segment_distance(float s, float t);

// Linear interpolation along curve_points at fractional index t. Indices
// outside [0, point_count − 1] (and NaN) give the nearest end point, so no
// caller can read outside the list.
CurveSample curve_sample(double t);
