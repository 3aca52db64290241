// zqQuat: a float quaternion (x, y, z vector part, w scalar part), used by
// orbitrail to roll its camera. The rotation by θ about a unit axis a is
// (a·sin(θ/2), cos(θ/2)). Matrices are float[16], column-major, as in vec.h.
// Operations are in quat.cpp; start with from_axis_angle, slerp and rotate.
#pragma once

#include "util/vecmath/vec.h"

class zqQuat {
public:
    float x, y, z, w;

    zqQuat() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    zqQuat(const float& x_, const float& y_, const float& z_, const float& w_)
        : x(x_), y(y_), z(z_), w(w_) {}
    ~zqQuat() {}

    void set(const float& x_, const float& y_, const float& z_, const float& w_);
    void assign(const zqQuat& o);
    // this <- this · q (Hamilton product); q may be this.
    void post_multiply(const zqQuat& q);
    // this <- q · this; q may be this.
    void pre_multiply(const zqQuat& q);
    // Writes the rotation matrix, normalised by the squared length; a zero
    // vector part gives the identity whatever w is.
    void to_matrix(float* m) const;
    // v rotated by this quaternion, expanded q·v·q* without normalising q
    // (a non-unit q also scales by its squared length).
    zqVec rotate(const zqVec& v) const;
    // this <- spherical interpolation from a (t = 0) to b (t = 1), no sign
    // correction, not normalised. this may be a or b.
    void slerp(const zqQuat& a, const zqQuat& b, const float& t);
    // this <- rotation about z by a1 after about y by a2 after about x by a3.
    void from_euler(const float& a1, const float& a2, const float& a3);
    // this <- rotation by angle about the axis, taken as given (not
    // normalised); |angle| < 1e-6 gives the identity.
    void from_axis_angle(float angle, const zqVec& axis);
    void from_axis_angle(float angle, const float& ax, const float& ay, const float& az);
    // this <- the quaternion of the rotation in m's upper-left 3×3 block.
    void from_matrix(const float* m);
    // this divided by its length (a zero quaternion gives non-finite values).
    void normalize();
};
