// zqVec: a three-component float vector, the value type of feedback's spring
// grid and orbitrail's camera. Members first, then the inline arithmetic;
// the other operations are in vec.cpp. Matrices are float[16], column-major
// (element at row r, column c is m[4*c + r]; m[12..14] the translation).
#pragma once

class zqVec {
public:
    float x, y, z;

    zqVec() : x(0.0f), y(0.0f), z(0.0f) {}
    zqVec(const float& x_, const float& y_, const float& z_) : x(x_), y(y_), z(z_) {}
    // Virtual so that vectors can be destroyed through a pointer.
    virtual ~zqVec() {}

    void set(const float& x_, const float& y_, const float& z_);
    float length_squared() const;
    float length() const;
    float dot(const zqVec& o) const;
    // this <- a × b. Safe when this is a or b.
    void cross(const zqVec& a, const zqVec& b);
    void scale_by(const float& s);
    // Scales to unit length and returns the length before. A zero vector
    // becomes (0, 1, 0) (only y is set) and 0 is returned.
    float normalize();
    // this <- M·(x, y, z, 1), translation included.
    void transform_point(const float* m);
    // this <- the upper-left 3×3 of M times (x, y, z).
    void transform_direction(const float* m);
    // this <- (1 − t)·a + t·b; this may be a or b.
    void lerp(const zqVec& a, const zqVec& b, const float& t);
    // True when the distance to o is at most tol (NaN distance: false).
    bool is_near(const zqVec& o, const float& tol) const;

    zqVec operator+(const zqVec& o) const { return zqVec(x + o.x, y + o.y, z + o.z); }
    zqVec operator-(const zqVec& o) const { return zqVec(x - o.x, y - o.y, z - o.z); }
    zqVec operator*(const float& s) const { return zqVec(x * s, y * s, z * s); }
    zqVec& operator+=(const zqVec& o)
    {
        x += o.x; y += o.y; z += o.z;
        return *this;
    }
    zqVec& operator-=(const zqVec& o)
    {
        x -= o.x; y -= o.y; z -= o.z;
        return *this;
    }
    zqVec& operator*=(const float& s)
    {
        const float f = s;  // s may be one of our own components
        x *= f; y *= f; z *= f;
        return *this;
    }
};

inline zqVec operator*(const float& s, const zqVec& v) { return zqVec(s * v.x, s * v.y, s * v.z); }
