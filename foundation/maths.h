#pragma once

// Value types of positions, sizes, directions and transforms, and the small
// scalar helpers that go with them. Single precision throughout; angles are in
// radians; y points up; matrices are stored row by row and transform column
// vectors, so A * B applies B first.

#include <cmath>
#include <iosfwd>
#include <string>

struct Vect2 {
    float x = 0.0f;
    float y = 0.0f;

    static const Vect2 Zero;
    static const Vect2 Empty;

    constexpr Vect2() = default;
    constexpr Vect2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vect2 operator+(Vect2 const& o) const { return Vect2(x + o.x, y + o.y); }
    constexpr Vect2 operator-(Vect2 const& o) const { return Vect2(x - o.x, y - o.y); }
    constexpr Vect2 operator-() const { return Vect2(-x, -y); }
    constexpr Vect2 operator*(float s) const { return Vect2(x * s, y * s); }
    constexpr Vect2 operator/(float s) const { return Vect2(x / s, y / s); }
    constexpr Vect2& operator+=(Vect2 const& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vect2& operator-=(Vect2 const& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Vect2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr Vect2& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    constexpr bool operator==(Vect2 const& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(Vect2 const& o) const { return !(*this == o); }

    constexpr float Dot(Vect2 const& o) const { return x * o.x + y * o.y; }
    constexpr float LengthSquared() const { return x * x + y * y; }
    float Length() const { return std::sqrt(LengthSquared()); }
    // Callers never pass a zero vector.
    Vect2& Normalize();
};

constexpr Vect2 operator*(float s, Vect2 const& v)
{
    return v * s;
}
inline constexpr Vect2 Vect2::Zero{};
inline constexpr Vect2 Vect2::Empty{};

struct Vect3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    static const Vect3 Zero;
    static const Vect3 Empty;

    constexpr Vect3() = default;
    constexpr Vect3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr explicit Vect3(Vect2 const& v) : x(v.x), y(v.y), z(0.0f) {}
    constexpr Vect3(Vect2 const& v, float z_) : x(v.x), y(v.y), z(z_) {}
    constexpr Vect3(float x_, Vect2 const& v) : x(x_), y(v.x), z(v.y) {}

    constexpr Vect3 operator+(Vect3 const& o) const { return Vect3(x + o.x, y + o.y, z + o.z); }
    constexpr Vect3 operator-(Vect3 const& o) const { return Vect3(x - o.x, y - o.y, z - o.z); }
    constexpr Vect3 operator-() const { return Vect3(-x, -y, -z); }
    constexpr Vect3 operator*(float s) const { return Vect3(x * s, y * s, z * s); }
    constexpr Vect3 operator/(float s) const { return Vect3(x / s, y / s, z / s); }
    constexpr Vect3& operator+=(Vect3 const& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vect3& operator-=(Vect3 const& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr Vect3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr bool operator==(Vect3 const& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(Vect3 const& o) const { return !(*this == o); }

    constexpr float Dot(Vect3 const& o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr Vect3 Cross(Vect3 const& o) const
    {
        return Vect3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    constexpr float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(LengthSquared()); }
};

constexpr Vect3 operator*(float s, Vect3 const& v)
{
    return v * s;
}
inline constexpr Vect3 Vect3::Zero{};
inline constexpr Vect3 Vect3::Empty{};

struct Vect4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    static const Vect4 Zero;
    static const Vect4 Empty;

    constexpr Vect4() = default;
    constexpr Vect4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr explicit Vect4(Vect2 const& v) : x(v.x), y(v.y), z(0.0f), w(0.0f) {}
    constexpr Vect4(Vect2 const& a, Vect2 const& b) : x(a.x), y(a.y), z(b.x), w(b.y) {}
    constexpr explicit Vect4(Vect3 const& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}
    constexpr Vect4(Vect3 const& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    constexpr Vect4(float x_, Vect3 const& v) : x(x_), y(v.x), z(v.y), w(v.z) {}

    constexpr Vect4 operator+(Vect4 const& o) const { return Vect4(x + o.x, y + o.y, z + o.z, w + o.w); }
    constexpr Vect4 operator-(Vect4 const& o) const { return Vect4(x - o.x, y - o.y, z - o.z, w - o.w); }
    constexpr Vect4 operator*(float s) const { return Vect4(x * s, y * s, z * s, w * s); }
    constexpr bool operator==(Vect4 const& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    constexpr bool operator!=(Vect4 const& o) const { return !(*this == o); }
    constexpr float Dot(Vect4 const& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
};

constexpr Vect4 operator*(float s, Vect4 const& v)
{
    return v * s;
}
inline constexpr Vect4 Vect4::Zero{};
inline constexpr Vect4 Vect4::Empty{};

// 3x3, row by row: element (r, c) is m[3r + c]. Default is the identity.
struct Mat3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    float& operator()(int r, int c) { return m[3 * r + c]; }
    float operator()(int r, int c) const { return m[3 * r + c]; }

    Mat3 operator*(Mat3 const& o) const;
    Mat3& operator*=(Mat3 const& o);
    // Whitespace-separated numbers, row by row; true when exactly nine were given.
    bool SetFromString(std::string const& text);
};

// The top two rows of the affine matrix [a b tx; c d ty; 0 0 1].
struct Mat3x2 {
    float a = 1.0f, b = 0.0f, tx = 0.0f;
    float c = 0.0f, d = 1.0f, ty = 0.0f;

    Mat3x2() = default;
    Mat3x2(float a_, float b_, float tx_, float c_, float d_, float ty_) : a(a_), b(b_), tx(tx_), c(c_), d(d_), ty(ty_)
    {
    }
    explicit Mat3x2(Mat3 const& m3);

    Vect2 Transform(Vect2 const& p) const { return Vect2(a * p.x + b * p.y + tx, c * p.x + d * p.y + ty); }

    Mat3x2 operator*(Mat3x2 const& o) const;
    Mat3x2& operator*=(Mat3x2 const& o);
    // False, leaving out untouched, for a (nearly) singular matrix.
    bool GetInverse(Mat3x2& out) const;
    // Whitespace-separated numbers a b tx c d ty; true when exactly six were given.
    bool SetFromString(std::string const& text);
};

// 4x4, row by row: element (r, c) is m[4r + c]; translation in m[3], m[7], m[11].
// Default is the identity.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    Mat4() = default;
    // The Mat3's top two rows as a 2D affine transform; its third row is unused.
    explicit Mat4(Mat3 const& m3);
    Mat4& operator=(Mat3x2 const& t);

    float& operator()(int r, int c) { return m[4 * r + c]; }
    float operator()(int r, int c) const { return m[4 * r + c]; }

    Mat4 operator*(Mat4 const& o) const;
    Mat4& operator*=(Mat4 const& o);
    // Multiplies by the Mat3x2's embedding on the right, so the Mat3x2 applies first.
    Mat4& operator*=(Mat3x2 const& t);

    // In place; false (matrix unchanged) when |det| is below 1e-9.
    bool Invert();

    // scaling centre, scaling rotation, scaling, rotation centre, rotation,
    // translation; any pointer may be null.
    static Mat4 Transformation2D(Vect2 const* scalingCentre, float scalingRotation, Vect2 const* scaling,
                                 Vect2 const* rotationCentre, float rotation, Vect2 const* translation);
};

struct Quat {
    // Order in which the three axis rotations apply: XYZ rotates about x first.
    enum Order { XYZ = 0, XZY = 1, YZX = 2, YXZ = 3, ZYX = 4, ZXY = 5 };

    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Quat() = default;
    Quat(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

    // angles.x, .y, .z are the rotations about the x, y and z axes.
    void SetAngles(Vect3 const& angles, Order order);
    // Exact, case-sensitive names; anything else is XYZ.
    static Order ParseOrder(std::string const& text);
    // Inverts the XZY order: (about x, about y, about z).
    Vect3 getAngles() const;
};

namespace Util {

float Sigmoid(float x);
// Timeline tween easing of t in 0..1: ease > 0 eases out, ease < 0 eases in,
// |ease| (capped at 1) blends between the curve and t.
float AuthoringEase(float t, float ease);
// d(AuthoringEase)/dt.
float AuthoringEaseDP(float t, float ease);
// a - b brought into [-pi, pi).
float angleDiff(float a, float b);

// Interpolation between two values; defined per type where it is needed.
template <class T>
T Lerp(T const& a, T const& b, float t);

}  // namespace Util

std::ostream& operator<<(std::ostream& os, Vect2 const& v);
std::ostream& operator<<(std::ostream& os, Vect3 const& v);
std::ostream& operator<<(std::ostream& os, Vect4 const& v);
std::ostream& operator<<(std::ostream& os, Mat3 const& m);
std::ostream& operator<<(std::ostream& os, Mat3x2 const& m);
std::ostream& operator<<(std::ostream& os, Mat4 const& m);
