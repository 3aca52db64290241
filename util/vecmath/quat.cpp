// zqQuat operations (see quat.h): products, matrix conversions, rotation of a
// vector, spherical interpolation and construction from angles.
#include "util/vecmath/quat.h"

#include <cmath>

// The library's one small threshold: the float nearest to 1e-6.
static constexpr float kTiny = 0.000001f;

// A call such as q.set(q.y, q.x, q.z, q.w) swaps x and y; without the copies y would be given the
// x just written.
void zqQuat::set(const float& x_, const float& y_, const float& z_, const float& w_)
{
    const float nx = x_, ny = y_, nz = z_, nw = w_;  // the scalars may be our own members
    x = nx; y = ny; z = nz; w = nw;
}

void zqQuat::assign(const zqQuat& o)
{
    x = o.x; y = o.y; z = o.z; w = o.w;
}

// The result is this·q, so rotate() and to_matrix() then apply q first and the old rotation
// second. Order matters: (1, 0, 0, 0) times (0, 1, 0, 0) gives (0, 0, 1, 0) here, but (0, 0, −1,
// 0) in pre_multiply.
void zqQuat::post_multiply(const zqQuat& q)
{
    const float x2 = q.x, y2 = q.y, z2 = q.z, w2 = q.w;
    const float nx = w * x2 + x * w2 + y * z2 - z * y2;
    const float ny = w * y2 + y * w2 + z * x2 - x * z2;
    const float nz = w * z2 + z * w2 + x * y2 - y * x2;
    const float nw = w * w2 - x * x2 - y * y2 - z * z2;
    // Stored only after all four sums, since each of them needs the old x, y, z and w.
    x = nx; y = ny; z = nz; w = nw;
}

// The result is q·this: q turns the vector after the rotation already held.
void zqQuat::pre_multiply(const zqQuat& q)
{
    const float x2 = q.x, y2 = q.y, z2 = q.z, w2 = q.w;
    const float nx = w2 * x + x2 * w + y2 * z - z2 * y;
    const float ny = w2 * y + y2 * w + z2 * x - x2 * z;
    const float nz = w2 * z + z2 * w + x2 * y - y2 * x;
    const float nw = w * w2 - x * x2 - y * y2 - z * z2;
    x = nx; y = ny; z = nz; w = nw;
}

// Fills all 16 floats column by column: m[0..2] is where the x axis goes, and m[12..14] stay zero
// (no translation).
void zqQuat::to_matrix(float* m) const
{
    for (int i = 0; i < 16; i++) m[i] = 0.0f;
    m[15] = 1.0f;
    // Also catches the all-zero quaternion, which would make the division for s one by zero.
    if (x == 0.0f && y == 0.0f && z == 0.0f) {
        m[0] = m[5] = m[10] = 1.0f;
        return;
    }
    // Dividing by the squared length lets any non-zero length work: (0, 0, 2, 2) gives s = 0.25,
    // m[0] = 0 and m[1] = 1, a quarter turn about z.
    const float s = 2.0f / (x * x + y * y + z * z + w * w);
    m[0] = 1.0f - s * y * y - s * z * z;
    m[1] = s * x * y + s * w * z;
    m[2] = s * x * z - s * w * y;
    m[4] = s * x * y - s * w * z;
    m[5] = 1.0f - s * x * x - s * z * z;
    m[6] = s * y * z + s * w * x;
    m[8] = s * x * z + s * w * y;
    m[9] = s * y * z - s * w * x;
    m[10] = 1.0f - s * x * x - s * y * y;
}

// Unlike to_matrix, this does not divide by the squared length, so only a unit quaternion keeps
// the vector's length: (0, 0, 0, 2) makes it four times as long.
zqVec zqQuat::rotate(const zqVec& v) const
{
    const float ww = w * w, xx = x * x, yy = y * y, zz = z * z;
    return zqVec(v.x * (ww + xx - yy - zz) + v.y * (2 * x * y - 2 * w * z) + v.z * (2 * x * z + 2 * w * y),
                 v.x * (2 * x * y + 2 * w * z) + v.y * (ww - xx + yy - zz) + v.z * (2 * y * z - 2 * w * x),
                 v.x * (2 * x * z - 2 * w * y) + v.y * (2 * y * z + 2 * w * x) + v.z * (ww - xx - yy + zz));
}

// Expects unit a and b, as c is taken for the cosine of the angle between them. Neither sign is
// flipped, so a negative c takes the longer way round between the two rotations.
void zqQuat::slerp(const zqQuat& a, const zqQuat& b, const float& t_)
{
    const float t = t_;
    const float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (!(c + 1.0f > kTiny)) {
        // Nearly opposite: the arc through a and b is not defined, so turn
        // towards p = (−a.y, a.x, −a.w, a.z), which is perpendicular to a.
        const float half_pi = 1.57079632679489661923f;
        const float s1 = std::sin((1.0f - t) * half_pi);
        const float s2 = std::sin(t * half_pi);
        const float ax = a.x, ay = a.y, az = a.z, aw = a.w;  // this may be a
        x = s1 * ax - s2 * ay;
        y = s1 * ay + s2 * ax;
        z = s1 * az - s2 * aw;
        w = s1 * aw + s2 * az;
        return;
    }
    float wa, wb;
    // Also false when rounding lifts c slightly above 1, which keeps acos within its domain.
    if (1.0f - c > kTiny) {
        const float theta = std::acos(c);
        const float sin_theta = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / sin_theta;
        wb = std::sin(t * theta) / sin_theta;
    } else {
        wa = 1.0f - t;  // nearly equal: sin θ too small to divide by
        wb = t;
    }
    // Each line reads only its own component of a and b, so this may be either of them.
    x = wa * a.x + wb * b.x;
    y = wa * a.y + wb * b.y;
    z = wa * a.z + wb * b.z;
    w = wa * a.w + wb * b.w;
}

// Angles in radians: a1 about z, a2 about y, a3 about x, multiplied as z·y·x, so rotate() turns
// about x first.
void zqQuat::from_euler(const float& a1, const float& a2, const float& a3)
{
    const float h1 = a1 * 0.5f, h2 = a2 * 0.5f, h3 = a3 * 0.5f;
    const float c1 = std::cos(h1), s1 = std::sin(h1);
    const float c2 = std::cos(h2), s2 = std::sin(h2);
    const float c3 = std::cos(h3), s3 = std::sin(h3);
    const float nw = c1 * c2 * c3 + s1 * s2 * s3;
    const float nx = c1 * c2 * s3 - s1 * s2 * c3;
    const float ny = c1 * s2 * c3 + s1 * c2 * s3;
    const float nz = s1 * c2 * c3 - c1 * s2 * s3;
    x = nx; y = ny; z = nz; w = nw;
}

void zqQuat::from_axis_angle(float angle, const zqVec& axis)
{
    from_axis_angle(angle, axis.x, axis.y, axis.z);
}

// The axis is used as given: a unit axis yields a unit quaternion.
void zqQuat::from_axis_angle(float angle, const float& ax, const float& ay, const float& az)
{
    if (angle > -kTiny && angle < kTiny) {
        x = 0.0f; y = 0.0f; z = 0.0f; w = 1.0f;
        return;
    }
    const float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
    const float nx = ax * s, ny = ay * s, nz = az * s;
    x = nx; y = ny; z = nz; w = c;
}

// Reads the layout to_matrix writes, and only its 3×3 part, which must be a pure rotation.
void zqQuat::from_matrix(const float* m)
{
    // The branch is picked by the trace and two strict comparisons only, so
    // ties fall to the later branch.
    const float trace = m[0] + m[5] + m[10];
    // For a unit quaternion the trace is 4w² − 1, so r is 2|w| and k is 1/(4|w|). The identity has
    // trace 3: r = 2, w = 1 and the rest 0.
    if (trace > 0.0f) {
        const float r = std::sqrt(trace + 1.0f);
        const float k = 0.5f / r;
        w = 0.5f * r;
        x = (m[6] - m[9]) * k;
        y = (m[8] - m[2]) * k;
        z = (m[1] - m[4]) * k;
    } else if (m[10] > m[5]) {
        const float r = std::sqrt(m[10] - m[0] - m[5] + 1.0f);
        const float k = 0.5f / r;
        z = 0.5f * r;
        w = (m[1] - m[4]) * k;
        x = (m[8] + m[2]) * k;
        y = (m[9] + m[6]) * k;
    } else if (m[5] > m[0]) {
        const float r = std::sqrt(m[5] - m[10] - m[0] + 1.0f);
        const float k = 0.5f / r;
        y = 0.5f * r;
        w = (m[8] - m[2]) * k;
        x = (m[4] + m[1]) * k;
        z = (m[9] + m[6]) * k;
    } else {
        // A half turn about x (diagonal 1, −1, −1) lands here: r = 2, x = 1.
        const float r = std::sqrt(m[0] - m[5] - m[10] + 1.0f);
        const float k = 0.5f / r;
        x = 0.5f * r;
        w = (m[6] - m[9]) * k;
        y = (m[1] + m[4]) * k;
        z = (m[8] + m[2]) * k;
    }
}

// The length must not be zero, since every component is divided by it.
void zqQuat::normalize()
{
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    x /= len; y /= len; z /= len; w /= len;
}
