// zqVec: products, the normalize fallback, the column-major matrix
// transforms, is_near's closed bound, and in-place use where it is allowed.
#include "util/vecmath/vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

void expect_vec(const zqVec& v, float x, float y, float z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST(ZqVec, ConstructionAndShape)
{
    static_assert(std::is_polymorphic<zqVec>::value, "destroyable through a pointer");
    static_assert(std::has_virtual_destructor<zqVec>::value, "destroyable through a pointer");
    expect_vec(zqVec(), 0, 0, 0);
    expect_vec(zqVec(1, -2, 3.5f), 1, -2, 3.5f);

    // Arrays are default-constructed element by element.
    zqVec* arr = new zqVec[4];
    for (int i = 0; i < 4; i++) expect_vec(arr[i], 0, 0, 0);
    delete[] arr;

    zqVec v(1, 2, 3);
    v.set(v.y, v.x, v.z);  // arguments may be the vector's own components
    expect_vec(v, 2, 1, 3);
}

TEST(ZqVec, LengthDotCross)
{
    const zqVec v(3, 4, 0);
    EXPECT_EQ(v.length_squared(), 25.0f);
    EXPECT_EQ(v.length(), 5.0f);
    EXPECT_EQ(zqVec(1, 2, 2).length(), 3.0f);
    EXPECT_EQ(zqVec(1, 2, 3).dot(zqVec(4, -5, 6)), 12.0f);

    const struct {
        zqVec a, b, out;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
        {{2, 0, 0}, {4, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "a=(" << c.a.x << "," << c.a.y << "," << c.a.z << ")"
                                        << " b=(" << c.b.x << "," << c.b.y << "," << c.b.z << ")");
        zqVec r(9, 9, 9);
        r.cross(c.a, c.b);
        expect_vec(r, c.out.x, c.out.y, c.out.z);
        // The result may be one of the operands.
        zqVec a = c.a;
        a.cross(a, c.b);
        expect_vec(a, c.out.x, c.out.y, c.out.z);
        zqVec b = c.b;
        b.cross(c.a, b);
        expect_vec(b, c.out.x, c.out.y, c.out.z);
    }
}

TEST(ZqVec, Normalize)
{
    zqVec v(3, 4, 0);
    EXPECT_EQ(v.normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    EXPECT_EQ(v.z, 0.0f);

    v.set(0, 0, -2);
    EXPECT_EQ(v.normalize(), 2.0f);
    expect_vec(v, 0, 0, -1);

    // A zero length sets y only: the signs of the zeros in x and z stay.
    v.set(0, 0, 0);
    EXPECT_EQ(v.normalize(), 0.0f);
    expect_vec(v, 0, 1, 0);
    v.set(-0.0f, -0.0f, -0.0f);
    EXPECT_EQ(v.normalize(), 0.0f);
    expect_vec(v, 0, 1, 0);
    EXPECT_TRUE(std::signbit(v.x));
    EXPECT_TRUE(std::signbit(v.z));

    // A NaN length is not 0: it is divided through.
    v.set(std::numeric_limits<float>::quiet_NaN(), 1, 1);
    EXPECT_TRUE(std::isnan(v.normalize()));
    EXPECT_TRUE(std::isnan(v.x));
    EXPECT_TRUE(std::isnan(v.y));
    EXPECT_TRUE(std::isnan(v.z));
}

TEST(ZqVec, ScaleAndArithmetic)
{
    zqVec v(1, -2, 3);
    v.scale_by(2);
    expect_vec(v, 2, -4, 6);
    v.scale_by(v.x);  // the factor is read before the components change
    expect_vec(v, 4, -8, 12);

    const zqVec a(1, 2, 3), b(0.5f, -1, 4);
    expect_vec(a + b, 1.5f, 1, 7);
    expect_vec(a - b, 0.5f, 3, -1);
    expect_vec(a * 2.0f, 2, 4, 6);
    expect_vec(-0.5f * a, -0.5f, -1, -1.5f);

    zqVec c = a;
    c += b;
    expect_vec(c, 1.5f, 1, 7);
    c -= a;
    expect_vec(c, 0.5f, -1, 4);
    c *= 4.0f;
    expect_vec(c, 2, -4, 16);
    c *= c.x;
    expect_vec(c, 4, -8, 32);
    c += c;
    expect_vec(c, 8, -16, 64);
    (c -= zqVec(8, 0, 0)) *= 0.5f;  // compound forms chain
    expect_vec(c, 0, -8, 32);
}

// A matrix with distinct entries m[i] = i + 1 pins the column-major layout:
// row r, column c at m[4c + r], translation at m[12..14]. The bottom row
// (m[3], m[7], m[11], m[15]) is never read.
TEST(ZqVec, TransformsUseColumnMajorLayout)
{
    float m[16];
    for (int i = 0; i < 16; i++) m[i] = float(i + 1);

    zqVec p(1, 2, 3);
    p.transform_point(m);  // in place
    expect_vec(p, 1 + 10 + 27 + 13, 2 + 12 + 30 + 14, 3 + 14 + 33 + 15);

    zqVec d(1, 2, 3);
    d.transform_direction(m);
    expect_vec(d, 1 + 10 + 27, 2 + 12 + 30, 3 + 14 + 33);

    m[3] = m[7] = m[11] = 100;
    m[15] = -7;
    zqVec p2(1, 2, 3), d2(1, 2, 3);
    p2.transform_point(m);
    d2.transform_direction(m);
    expect_vec(p2, p.x, p.y, p.z);
    expect_vec(d2, d.x, d.y, d.z);

    // A quarter turn about z with a translation.
    const float rot[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    zqVec q(1, 2, 3);
    q.transform_point(rot);
    expect_vec(q, 8, 21, 33);
    q.set(1, 2, 3);
    q.transform_direction(rot);
    expect_vec(q, -2, 1, 3);
}

TEST(ZqVec, Lerp)
{
    const zqVec a(1, 2, -4), b(3, -2, 4);
    const struct {
        float t;
        zqVec out;
    } cases[] = {
        {0, {1, 2, -4}}, {1, {3, -2, 4}}, {0.5f, {2, 0, 0}},
        {0.25f, {1.5f, 1, -2}}, {2, {5, -6, 12}}, {-1, {-1, 6, -12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "t=" << c.t);
        zqVec r;
        r.lerp(a, b, c.t);
        expect_vec(r, c.out.x, c.out.y, c.out.z);
        zqVec in_a = a;  // this may be either input
        in_a.lerp(in_a, b, c.t);
        expect_vec(in_a, c.out.x, c.out.y, c.out.z);
        zqVec in_b = b;
        in_b.lerp(a, in_b, c.t);
        expect_vec(in_b, c.out.x, c.out.y, c.out.z);
    }
}

TEST(ZqVec, IsNearIncludesTheBound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        zqVec a, b;
        float tol;
        bool near;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, 1, true},
        {{0, 0, 0}, {1, 0, 0}, 0.999f, false},
        {{1, 1, 1}, {4, 5, 1}, 5, true},  // distance exactly 5
        {{1, 1, 1}, {4, 5, 1}, 4.9999995f, false},
        {{2, 3, 4}, {2, 3, 4}, 0, true},
        {{0, 0, 0}, {0, 0, 1}, -1, false},
        {{0, 0, 0}, {nan, 0, 0}, 1e30f, false},
        {{0, 0, 0}, {1, 0, 0}, nan, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tol=" << c.tol << " b=(" << c.b.x << "," << c.b.y
                                        << "," << c.b.z << ")");
        EXPECT_EQ(c.a.is_near(c.b, c.tol), c.near);
        EXPECT_EQ(c.b.is_near(c.a, c.tol), c.near);
    }
}

}  // namespace
