// zqQuat: Hamilton products, matrix conversions in every branch, rotation of
// vectors, the three paths of slerp, and the angle constructors with their
// small-angle snap.
#include "util/vecmath/quat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace {

const float kPi = 3.14159265358979323846f;

void expect_quat(const zqQuat& q, float x, float y, float z, float w, float tol)
{
    if (tol == 0.0f) {
        EXPECT_EQ(q.x, x);
        EXPECT_EQ(q.y, y);
        EXPECT_EQ(q.z, z);
        EXPECT_EQ(q.w, w);
    } else {
        EXPECT_NEAR(q.x, x, tol);
        EXPECT_NEAR(q.y, y, tol);
        EXPECT_NEAR(q.z, z, tol);
        EXPECT_NEAR(q.w, w, tol);
    }
}

void expect_quat(const zqQuat& q, const zqQuat& want, float tol)
{
    expect_quat(q, want.x, want.y, want.z, want.w, tol);
}

void expect_vec_near(const zqVec& v, float x, float y, float z, float tol)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

zqQuat unit(float x, float y, float z, float w)
{
    zqQuat q(x, y, z, w);
    q.normalize();
    return q;
}

zqQuat axis_angle(float angle, float ax, float ay, float az)
{
    zqQuat q;
    q.from_axis_angle(angle, ax, ay, az);
    return q;
}

TEST(ZqQuat, ConstructionSetAssign)
{
    static_assert(!std::is_polymorphic<zqQuat>::value, "a plain record");
    expect_quat(zqQuat(), 0, 0, 0, 1, 0);
    zqQuat q(1, 2, 3, 4);
    expect_quat(q, 1, 2, 3, 4, 0);
    q.set(q.w, q.z, q.y, q.x);  // arguments may be the quaternion's own members
    expect_quat(q, 4, 3, 2, 1, 0);
    zqQuat r;
    r.assign(q);
    expect_quat(r, 4, 3, 2, 1, 0);
}

TEST(ZqQuat, HamiltonProducts)
{
    const zqQuat one(0, 0, 0, 1), i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    const struct {
        const char* name;
        zqQuat a, b, ab;  // ab = a · b
    } cases[] = {
        {"i·j", i, j, {0, 0, 1, 0}},   {"j·k", j, k, {1, 0, 0, 0}},
        {"k·i", k, i, {0, 1, 0, 0}},   {"j·i", j, i, {0, 0, -1, 0}},
        {"i·i", i, i, {0, 0, 0, -1}},  {"1·k", one, k, {0, 0, 1, 0}},
        {"general", {1, 2, 3, 4}, {-2, 0.5f, 1, 3}, {-4.5f, 1, 17.5f, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zqQuat post = c.a;
        post.post_multiply(c.b);
        expect_quat(post, c.ab, 0);
        zqQuat pre = c.b;
        pre.pre_multiply(c.a);
        expect_quat(pre, c.ab, 0);
    }

    // Squaring in place gives the same as squaring a copy.
    const zqQuat q(1, 2, 3, 4);
    zqQuat sq = q;
    sq.post_multiply(q);
    zqQuat in_place = q;
    in_place.post_multiply(in_place);
    expect_quat(in_place, sq, 0);
    in_place = q;
    in_place.pre_multiply(in_place);
    expect_quat(in_place, sq, 0);
}

TEST(ZqQuat, RotateVectors)
{
    const zqQuat quarter_z = axis_angle(kPi / 2, 0, 0, 1);
    expect_vec_near(quarter_z.rotate(zqVec(1, 0, 0)), 0, 1, 0, 1e-6f);
    expect_vec_near(quarter_z.rotate(zqVec(0, 1, 0)), -1, 0, 0, 1e-6f);
    expect_vec_near(quarter_z.rotate(zqVec(0, 0, 2)), 0, 0, 2, 1e-6f);
    expect_vec_near(axis_angle(kPi / 2, 1, 0, 0).rotate(zqVec(0, 1, 0)), 0, 0, 1, 1e-6f);
    expect_vec_near(axis_angle(kPi / 2, 0, 1, 0).rotate(zqVec(0, 0, 1)), 1, 0, 0, 1e-6f);

    // Not normalised: twice the quaternion scales by four.
    zqQuat twice(2 * quarter_z.x, 2 * quarter_z.y, 2 * quarter_z.z, 2 * quarter_z.w);
    expect_vec_near(twice.rotate(zqVec(1, 0, 0)), 0, 4, 0, 1e-5f);

    // Agrees with the rotation matrix and composes as the product does.
    const zqQuat a = unit(0.3f, -0.5f, 0.2f, 0.7f), b = unit(-0.1f, 0.4f, 0.9f, -0.2f);
    const zqVec v(0.7f, -1.3f, 2.1f);
    float m[16];
    a.to_matrix(m);
    zqVec mv = v;
    mv.transform_direction(m);
    const zqVec av = a.rotate(v);
    expect_vec_near(av, mv.x, mv.y, mv.z, 1e-5f);
    zqQuat ab = a;
    ab.post_multiply(b);
    const zqVec abv = a.rotate(b.rotate(v));
    expect_vec_near(ab.rotate(v), abv.x, abv.y, abv.z, 1e-5f);
}

TEST(ZqQuat, ToMatrix)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const zqQuat no_vector_part[] = {{0, 0, 0, 0}, {0, 0, 0, 2}, {0, 0, 0, -1}, {0, 0, 0, 1}};
    for (const auto& q : no_vector_part) {
        SCOPED_TRACE(testing::Message() << "w=" << q.w);
        float m[16];
        for (float& e : m) e = 42;
        q.to_matrix(m);
        for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], identity[i]) << "index " << i;
    }

    // A quarter turn about z, column-major; a scaled copy gives the same.
    const zqQuat quarter_z = axis_angle(kPi / 2, 0, 0, 1);
    const float want[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const zqQuat scaled(3 * quarter_z.x, 3 * quarter_z.y, 3 * quarter_z.z, 3 * quarter_z.w);
    for (const zqQuat& q : {quarter_z, scaled}) {
        float m[16];
        for (float& e : m) e = 42;
        q.to_matrix(m);
        for (int i = 0; i < 16; i++) EXPECT_NEAR(m[i], want[i], 1e-6f) << "index " << i;
        EXPECT_EQ(m[3], 0.0f);
        EXPECT_EQ(m[7], 0.0f);
        EXPECT_EQ(m[11], 0.0f);
        EXPECT_EQ(m[12], 0.0f);
        EXPECT_EQ(m[13], 0.0f);
        EXPECT_EQ(m[14], 0.0f);
        EXPECT_EQ(m[15], 1.0f);
    }
}

// to_matrix then from_matrix gives back q or −q. Each quaternion is chosen so
// that only the intended branch yields exactly q: a branch gives a positive
// value to the component it solves first (w, z, y, x in branch order).
TEST(ZqQuat, FromMatrixEachBranch)
{
    const struct {
        const char* name;
        zqQuat q;     // unit
        zqQuat back;  // q or −q
    } cases[] = {
        {"trace > 0", unit(-0.2f, 0.3f, -0.1f, 0.9f), unit(-0.2f, 0.3f, -0.1f, 0.9f)},
        {"trace > 0, w < 0", unit(0.2f, 0.3f, -0.1f, -0.9f), unit(-0.2f, -0.3f, 0.1f, 0.9f)},
        {"m10 > m5", unit(-0.2f, -0.3f, 0.9f, -0.1f), unit(-0.2f, -0.3f, 0.9f, -0.1f)},
        {"m5 > m0", unit(-0.3f, 0.9f, -0.2f, -0.1f), unit(-0.3f, 0.9f, -0.2f, -0.1f)},
        {"otherwise", unit(0.9f, -0.3f, -0.2f, -0.1f), unit(0.9f, -0.3f, -0.2f, -0.1f)},
        {"otherwise, x < 0", unit(-0.9f, 0.3f, 0.2f, 0.1f), unit(0.9f, -0.3f, -0.2f, -0.1f)},
        // Half turns about (0, 1, 1) and (1, 1, 0): ties m10 = m5 and m5 = m0
        // fall to the later branch (y, then x solved first).
        {"tie m10 = m5", unit(0, -1, 1, 0), unit(0, 1, -1, 0)},
        {"tie m5 = m0", unit(1, -1, 0, 0), unit(1, -1, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float m[16];
        c.q.to_matrix(m);
        zqQuat r(7, 7, 7, 7);
        r.from_matrix(m);
        expect_quat(r, c.back, 2e-6f);
    }

    // Only the rotation block is read.
    float m[16];
    const zqQuat q = unit(-0.2f, 0.3f, -0.1f, 0.9f);
    q.to_matrix(m);
    m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = m[15] = 1e9f;
    zqQuat r;
    r.from_matrix(m);
    expect_quat(r, q, 2e-6f);
}

TEST(ZqQuat, FromAxisAngle)
{
    // Below 1e-6 in magnitude the angle snaps to the identity, whatever the axis.
    for (float angle : {0.0f, 0.0000005f, -0.0000005f, 0.00000099f}) {
        SCOPED_TRACE(testing::Message() << "angle=" << angle);
        zqQuat q(5, 5, 5, 5);
        q.from_axis_angle(angle, 3, -2, 7);
        expect_quat(q, 0, 0, 0, 1, 0);
        q.set(5, 5, 5, 5);
        q.from_axis_angle(angle, zqVec(3, -2, 7));
        expect_quat(q, 0, 0, 0, 1, 0);
    }
    const zqQuat at_bound = axis_angle(0.000001f, 0, 0, 1);
    EXPECT_GT(at_bound.z, 0.0f);  // the bound itself is not snapped

    // A half turn uses the cosine of the float π/2, slightly below 0.
    const zqQuat half = axis_angle(kPi, 0, 0, 1);
    expect_quat(half, 0, 0, 1, std::cos(kPi / 2), 0);
    EXPECT_LT(half.w, 0.0f);
    EXPECT_GT(half.w, -1e-7f);

    // The axis is used as given; both overloads agree.
    const zqQuat long_axis = axis_angle(kPi, 0, 0, 2);
    EXPECT_EQ(long_axis.z, 2.0f);
    zqQuat q;
    q.from_axis_angle(1.1f, zqVec(0.6f, 0, -0.8f));
    expect_quat(q, axis_angle(1.1f, 0.6f, 0, -0.8f), 0);
}

TEST(ZqQuat, FromEulerMatchesSingleAxisRotations)
{
    for (float a : {0.000001f, 0.3f, -1.2f, 2.5f, kPi, -3.0f}) {
        SCOPED_TRACE(testing::Message() << "a=" << a);
        zqQuat e;
        e.from_euler(a, 0, 0);
        expect_quat(e, axis_angle(a, 0, 0, 1), 0);
        e.from_euler(0, a, 0);
        expect_quat(e, axis_angle(a, 0, 1, 0), 0);
        e.from_euler(0, 0, a);
        expect_quat(e, axis_angle(a, 1, 0, 0), 0);
    }
    // Below 1e-6 from_euler still rotates while from_axis_angle snaps.
    zqQuat e;
    e.from_euler(0.0000005f, 0, 0);
    EXPECT_GT(e.z, 0.0f);
    expect_quat(axis_angle(0.0000005f, 0, 0, 1), 0, 0, 0, 1, 0);

    // The general case is z(a1) · y(a2) · x(a3).
    const float a1 = 0.7f, a2 = -0.4f, a3 = 1.9f;
    e.from_euler(a1, a2, a3);
    zqQuat p = axis_angle(a1, 0, 0, 1);
    p.post_multiply(axis_angle(a2, 0, 1, 0));
    p.post_multiply(axis_angle(a3, 1, 0, 0));
    expect_quat(e, p, 1e-6f);
}

TEST(ZqQuat, SlerpGeneralPath)
{
    const zqQuat identity;
    const zqQuat half_z = axis_angle(kPi, 0, 0, 1);  // c ≈ −4.4e-8
    zqQuat q;
    q.slerp(identity, half_z, 0.5f);
    expect_quat(q, axis_angle(kPi / 2, 0, 0, 1), 1e-6f);
    q.slerp(identity, half_z, 0.25f);
    expect_quat(q, axis_angle(kPi / 4, 0, 0, 1), 1e-6f);
    q.slerp(identity, half_z, 0.0f);
    expect_quat(q, identity, 1e-6f);
    q.slerp(identity, half_z, 1.0f);
    expect_quat(q, half_z, 1e-6f);

    // No sign correction: with c < 0 it goes the long way round.
    const zqQuat minus_quarter(0, 0, -std::sqrt(0.5f), -std::sqrt(0.5f));  // c ≈ −0.707
    q.slerp(identity, minus_quarter, 0.5f);
    expect_quat(q, 0, 0, -0.9238795f, 0.3826834f, 1e-6f);

    // this may be either input.
    zqQuat in_a = identity;
    in_a.slerp(in_a, half_z, 0.5f);
    expect_quat(in_a, axis_angle(kPi / 2, 0, 0, 1), 1e-6f);
    zqQuat in_b = half_z;
    in_b.slerp(identity, in_b, 0.5f);
    expect_quat(in_b, axis_angle(kPi / 2, 0, 0, 1), 1e-6f);
}

TEST(ZqQuat, SlerpNearlyEqualIsLinear)
{
    // With itself: exact for the identity, within float rounding otherwise.
    const zqQuat q = unit(0.3f, -0.5f, 0.2f, 0.7f);
    for (float t : {0.0f, 0.1f, 0.3f, 0.5f, 0.77f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "t=" << t);
        zqQuat r;
        r.slerp(zqQuat(), zqQuat(), t);
        expect_quat(r, 0, 0, 0, 1, 0);
        r.slerp(q, q, t);
        EXPECT_FLOAT_EQ(r.x, q.x);
        EXPECT_FLOAT_EQ(r.y, q.y);
        EXPECT_FLOAT_EQ(r.z, q.z);
        EXPECT_FLOAT_EQ(r.w, q.w);
    }
    // Within 1e-6 of each other the weights are 1 − t and t (acos would give
    // θ = 0 and a division by zero).
    zqQuat r;
    r.slerp(zqQuat(), zqQuat(0.001f, 0, 0, 1), 0.5f);
    expect_quat(r, 0.0005f, 0, 0, 1, 0);
}

TEST(ZqQuat, SlerpNearlyOppositeTurnsTowardsPerpendicular)
{
    // p = (−a.y, a.x, −a.w, a.z); b is not used.
    const zqQuat a(0.5f, 0.5f, 0.5f, 0.5f);
    const zqQuat opposites[] = {{-0.5f, -0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f, -0.4999999f}};
    for (const auto& b : opposites) {
        zqQuat r;
        r.slerp(a, b, 0.0f);
        expect_quat(r, a, 1e-7f);
        r.slerp(a, b, 1.0f);
        expect_quat(r, -0.5f, 0.5f, -0.5f, 0.5f, 1e-7f);
        const float s = std::sqrt(0.5f);
        r.slerp(a, b, 0.5f);
        expect_quat(r, 0, s, 0, s, 1e-6f);
        zqQuat in_a = a;  // also when this is a
        in_a.slerp(in_a, b, 0.5f);
        expect_quat(in_a, 0, s, 0, s, 1e-6f);
    }
}

TEST(ZqQuat, Normalize)
{
    zqQuat q(0, 0, 3, 4);
    q.normalize();
    expect_quat(q, 0, 0, 0.6f, 0.8f, 1e-7f);
    q.set(1, -1, 1, -1);
    q.normalize();
    expect_quat(q, 0.5f, -0.5f, 0.5f, -0.5f, 0);
    q.set(0, 0, 0, 0);  // unguarded: non-finite
    q.normalize();
    EXPECT_FALSE(std::isfinite(q.x));
    EXPECT_FALSE(std::isfinite(q.w));
}

}  // namespace
