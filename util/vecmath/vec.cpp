// zqVec operations (see vec.h): length, products, normalising, matrix
// transforms and interpolation. Plain float arithmetic, no checks.
#include "util/vecmath/vec.h"

#include <cmath>

// Scalars arrive by reference and may alias our own components, so each is
// read once before anything is written.

void zqVec::set(const float& x_, const float& y_, const float& z_)
{
    const float nx = x_, ny = y_, nz = z_;
    x = nx; y = ny; z = nz;
}

float zqVec::length_squared() const { return x * x + y * y + z * z; }

float zqVec::length() const { return std::sqrt(x * x + y * y + z * z); }

float zqVec::dot(const zqVec& o) const { return x * o.x + y * o.y + z * o.z; }

void zqVec::cross(const zqVec& a, const zqVec& b)
{
    const float nx = a.y * b.z - b.y * a.z;
    const float ny = b.x * a.z - a.x * b.z;
    const float nz = a.x * b.y - b.x * a.y;
    x = nx; y = ny; z = nz;
}

void zqVec::scale_by(const float& s)
{
    const float f = s;
    x *= f; y *= f; z *= f;
}

float zqVec::normalize()
{
    const float len = std::sqrt(x * x + y * y + z * z);
    if (len == 0.0f) {
        y = 1.0f;  // a zero vector points up; NaN lengths go on below
        return 0.0f;
    }
    const float inv = 1.0f / len;
    x *= inv; y *= inv; z *= inv;
    return len;
}

void zqVec::transform_point(const float* m)
{
    const float ox = x, oy = y, oz = z;
    x = m[0] * ox + m[4] * oy + m[8] * oz + m[12];
    y = m[1] * ox + m[5] * oy + m[9] * oz + m[13];
    z = m[2] * ox + m[6] * oy + m[10] * oz + m[14];
}

void zqVec::transform_direction(const float* m)
{
    const float ox = x, oy = y, oz = z;
    x = m[0] * ox + m[4] * oy + m[8] * oz;
    y = m[1] * ox + m[5] * oy + m[9] * oz;
    z = m[2] * ox + m[6] * oy + m[10] * oz;
}

void zqVec::lerp(const zqVec& a, const zqVec& b, const float& t)
{
    const float f = t;
    x = (1.0f - f) * a.x + f * b.x;
    y = (1.0f - f) * a.y + f * b.y;
    z = (1.0f - f) * a.z + f * b.z;
}

bool zqVec::is_near(const zqVec& o, const float& tol) const
{
    const float dx = x - o.x, dy = y - o.y, dz = z - o.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    return tol >= d;
}
