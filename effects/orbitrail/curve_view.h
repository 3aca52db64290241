// Which segments of the curve's strip can show this frame: each vertex is
// placed against the sides of the view volume, a segment whose two ends lie
// beyond the same side is left out, and the rest are merged into runs of
// consecutive vertices, one strip each. A segment left out is one the GL's
// clipper would drop too (or one wholly off the window), so the pixels do not
// change; the GL is spared its vertices and lines. Pure (no GL).
#pragma once

#include "effects/orbitrail/curve.h"

// The runs of the strip points[0..vertex_count) not wholly outside the view
// volume of mvp (column-major projection × modelview), whose sides at x and
// y are moved out by grow_x and grow_y (normalised device units, so that a
// wide line's half width beyond a side still counts as in view). Run k
// draws counts[k] vertices from firsts[k]; needs room for vertex_count / 2 + 1
// runs. Returns the number of runs.
int runs_in_view(const CurvePoint* points, int vertex_count, const float* mvp, float grow_x,
                 float grow_y, int* firsts, int* counts);
