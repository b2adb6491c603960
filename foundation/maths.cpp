#include "foundation/maths.h"
#include "foundation/maths_3d.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Splits on runs of spaces and tabs only; empty tokens are skipped.
std::vector<std::string> SplitOnBlanks(std::string const& text)
{
    std::vector<std::string> tokens;
    std::string current;
    for (char ch : text) {
        if (ch == ' ' || ch == '\t') {
            if (!current.empty()) tokens.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.empty()) tokens.push_back(current);
    return tokens;
}

// Stores the leading numbers of the tokens into out[0..count); true when the
// text held exactly count tokens.
bool ReadFloats(std::string const& text, float* out, size_t count)
{
    std::vector<std::string> tokens = SplitOnBlanks(text);
    for (size_t i = 0; i < tokens.size() && i < count; ++i) {
        out[i] = static_cast<float>(std::strtod(tokens[i].c_str(), nullptr));
    }
    return tokens.size() == count;
}

Mat4 Translation(Vect2 const& t)
{
    Mat4 r;
    r.m[3] = t.x;
    r.m[7] = t.y;
    return r;
}

Mat4 Rotation(float angle)
{
    Mat4 r;
    float c = std::cos(angle);
    float s = std::sin(angle);
    r.m[0] = c;
    r.m[1] = -s;
    r.m[4] = s;
    r.m[5] = c;
    return r;
}

Mat4 Scaling(Vect2 const& s)
{
    Mat4 r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    return r;
}

// Determinant of the 3x3 minor of a 4x4 that leaves out row skipR and column skipC.
float Minor(float const* m, int skipR, int skipC)
{
    float e[9];
    int k = 0;
    for (int r = 0; r < 4; ++r) {
        if (r == skipR) continue;
        for (int c = 0; c < 4; ++c) {
            if (c == skipC) continue;
            e[k++] = m[4 * r + c];
        }
    }
    return e[0] * (e[4] * e[8] - e[5] * e[7]) - e[1] * (e[3] * e[8] - e[5] * e[6]) + e[2] * (e[3] * e[7] - e[4] * e[6]);
}

}  // namespace

Vect2& Vect2::Normalize()
{
    float len = Length();
    x /= len;
    y /= len;
    return *this;
}

// ---- Mat3 ----

Mat3 Mat3::operator*(Mat3 const& o) const
{
    Mat3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[3 * i + j] = m[3 * i] * o.m[j] + m[3 * i + 1] * o.m[3 + j] + m[3 * i + 2] * o.m[6 + j];
        }
    }
    return r;
}

Mat3& Mat3::operator*=(Mat3 const& o)
{
    return *this = *this * o;
}

bool Mat3::SetFromString(std::string const& text)
{
    return ReadFloats(text, m, 9);
}

// ---- Mat3x2 ----

Mat3x2::Mat3x2(Mat3 const& m3) : a(m3.m[0]), b(m3.m[1]), tx(m3.m[2]), c(m3.m[3]), d(m3.m[4]), ty(m3.m[5]) {}

Mat3x2 Mat3x2::operator*(Mat3x2 const& o) const
{
    return Mat3x2(a * o.a + b * o.c, a * o.b + b * o.d, a * o.tx + b * o.ty + tx,  //
                  c * o.a + d * o.c, c * o.b + d * o.d, c * o.tx + d * o.ty + ty);
}

Mat3x2& Mat3x2::operator*=(Mat3x2 const& o)
{
    return *this = *this * o;
}

bool Mat3x2::GetInverse(Mat3x2& out) const
{
    float det = a * d - b * c;
    if (std::fabs(det) < 1e-6f) return false;
    out = Mat3x2(d / det, -b / det, (b * ty - d * tx) / det, -c / det, a / det, (c * tx - a * ty) / det);
    return true;
}

bool Mat3x2::SetFromString(std::string const& text)
{
    float e[6] = {a, b, tx, c, d, ty};
    bool exact = ReadFloats(text, e, 6);
    *this = Mat3x2(e[0], e[1], e[2], e[3], e[4], e[5]);
    return exact;
}

// ---- Mat4 ----

Mat4::Mat4(Mat3 const& m3)
{
    for (float& e : m) e = 0.0f;
    m[0] = m3.m[0];
    m[1] = m3.m[1];
    m[3] = m3.m[2];
    m[4] = m3.m[3];
    m[5] = m3.m[4];
    m[7] = m3.m[5];
    m[10] = 1.0f;
    m[15] = 1.0f;
}

Mat4& Mat4::operator=(Mat3x2 const& t)
{
    *this = Mat4();
    m[0] = t.a;
    m[1] = t.b;
    m[3] = t.tx;
    m[4] = t.c;
    m[5] = t.d;
    m[7] = t.ty;
    return *this;
}

Mat4 Mat4::operator*(Mat4 const& o) const
{
    Mat4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[4 * i + j] =
                m[4 * i] * o.m[j] + m[4 * i + 1] * o.m[4 + j] + m[4 * i + 2] * o.m[8 + j] + m[4 * i + 3] * o.m[12 + j];
        }
    }
    return r;
}

Mat4& Mat4::operator*=(Mat4 const& o)
{
    return *this = *this * o;
}

Mat4& Mat4::operator*=(Mat3x2 const& t)
{
    Mat4 e;
    e = t;
    return *this *= e;
}

bool Mat4::Invert()
{
    // Adjugate: adj(r, c) is the cofactor of element (c, r).
    float adj[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float minor = Minor(m, c, r);
            adj[4 * r + c] = ((r + c) & 1) ? -minor : minor;
        }
    }
    float det = m[0] * adj[0] + m[4] * adj[1] + m[8] * adj[2] + m[12] * adj[3];
    // The magnitude decides: a mirroring matrix has a negative determinant and
    // is perfectly invertible. On refusal the matrix is left as it was.
    if (!(std::fabs(det) >= 1e-9f)) return false;
    float inv = 1.0f / det;
    for (int i = 0; i < 16; ++i) m[i] = adj[i] * inv;
    return true;
}

Vect3 TransformPoint(Mat4 const& a, Vect3 const& p)
{
    return Vect3(a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
                 a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
                 a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3));
}

Mat4 AxisRotation(int axis, float angle)
{
    Mat4 r;
    const float c = std::cos(angle), s = std::sin(angle);
    // The two axes the turn moves, in the order that keeps it right-handed.
    const int i = axis == 0 ? 1 : axis == 1 ? 2 : 0;
    const int j = axis == 0 ? 2 : axis == 1 ? 0 : 1;
    r(i, i) = c;
    r(i, j) = -s;
    r(j, i) = s;
    r(j, j) = c;
    return r;
}

Mat4 Mat4::Transformation2D(Vect2 const* scalingCentre, float scalingRotation, Vect2 const* scaling,
                            Vect2 const* rotationCentre, float rotation, Vect2 const* translation)
{
    Mat4 tsc, tscInv, rs, rsInv, s, trc, trcInv, rot, t;
    if (scalingCentre) {
        tsc = Translation(*scalingCentre);
        tscInv = Translation(-*scalingCentre);
    }
    if (scalingRotation != 0.0f) {
        rs = Rotation(scalingRotation);
        rsInv = Rotation(-scalingRotation);
    }
    if (scaling) s = Scaling(*scaling);
    if (rotationCentre) {
        trc = Translation(*rotationCentre);
        trcInv = Translation(-*rotationCentre);
    }
    if (rotation != 0.0f) rot = Rotation(rotation);
    if (translation) t = Translation(*translation);
    return t * trc * rot * trcInv * tsc * rs * s * rsInv * tscInv;
}

// ---- Quat ----

void Quat::SetAngles(Vect3 const& angles, Order order)
{
    float cx = std::cos(angles.x * 0.5f), sx = std::sin(angles.x * 0.5f);
    float cy = std::cos(angles.y * 0.5f), sy = std::sin(angles.y * 0.5f);
    float cz = std::cos(angles.z * 0.5f), sz = std::sin(angles.z * 0.5f);
    float ccc = cx * cy * cz, sss = sx * sy * sz;
    float scc = sx * cy * cz, css = cx * sy * sz;
    float csc = cx * sy * cz, scs = sx * cy * sz;
    float ccs = cx * cy * sz, ssc = sx * sy * cz;
    switch (order) {
        case XYZ:
            *this = Quat(ccc + sss, scc - css, csc + scs, ccs - ssc);
            break;
        case XZY:
            *this = Quat(ccc - sss, scc + css, csc + scs, ccs - ssc);
            break;
        case YZX:
            *this = Quat(ccc + sss, scc - css, csc - scs, ccs + ssc);
            break;
        case YXZ:
            *this = Quat(ccc - sss, scc - css, csc + scs, ccs + ssc);
            break;
        case ZYX:
            *this = Quat(ccc - sss, scc + css, csc - scs, ccs + ssc);
            break;
        case ZXY:
            *this = Quat(ccc + sss, scc + css, csc - scs, ccs - ssc);
            break;
        default:
            break;
    }
}

Quat::Order Quat::ParseOrder(std::string const& text)
{
    static char const* const kNames[] = {"XYZ", "XZY", "YZX", "YXZ", "ZYX", "ZXY"};
    for (int i = 0; i < 6; ++i) {
        if (text == kNames[i]) return static_cast<Order>(i);
    }
    return XYZ;
}

Vect3 Quat::getAngles() const
{
    // Deliberately just below pi/2: the pole value the angle data was made with.
    const float kPole = std::bit_cast<float>(uint32_t{0x3FC90FD0});
    float n = w * w + x * x + y * y + z * z;
    float test = w * z + x * y;
    if (test > 0.499f * n) return Vect3(0.0f, 2.0f * std::atan2(x, w), kPole);
    if (test < -0.499f * n) return Vect3(0.0f, -2.0f * std::atan2(x, w), -kPole);
    float aboutX = std::atan2(2.0f * (w * x - y * z), w * w - x * x + y * y - z * z);
    float aboutY = std::atan2(2.0f * (w * y - x * z), w * w + x * x - y * y - z * z);
    float s = 2.0f * test / n;
    float aboutZ = std::atan2(s, std::sqrt(1.0f - s * s));
    return Vect3(aboutX, aboutY, aboutZ);
}

// ---- Util ----

namespace Util {

float Sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

float AuthoringEase(float t, float ease)
{
    float k = std::fmin(std::fabs(ease), 1.0f);
    float eased = ease >= 0.0f ? t * (2.0f - t) : 0.867f * t * t + 0.15f * t + 0.0063f;
    return k * eased + (1.0f - k) * t;
}

float AuthoringEaseDP(float t, float ease)
{
    float k = std::fmin(std::fabs(ease), 1.0f);
    float slope = ease >= 0.0f ? 2.0f - 2.0f * t : 1.734f * t + 0.15f;
    return k * slope + (1.0f - k);
}

float angleDiff(float a, float b)
{
    float d = a - b;
    if (!std::isfinite(d)) return d;
    // Far from the range one step of 2*pi may not change the value at all,
    // so the loops below would never end; bring such values near first.
    if (std::fabs(d) > 1024.0f * kTwoPi) d = std::fmod(d, kTwoPi);
    while (d < -kPi) d += kTwoPi;
    while (d >= kPi) d -= kTwoPi;
    return d;
}

}  // namespace Util

// ---- Text output ----

namespace {

template <size_t N>
std::ostream& WriteVector(std::ostream& os, float const (&v)[N])
{
    os << "[ ";
    for (size_t i = 0; i < N; ++i) {
        if (i) os << " , ";
        os << static_cast<double>(v[i]);
    }
    return os << " ]";
}

std::ostream& WriteRows(std::ostream& os, float const* e, int rows, int cols)
{
    for (int r = 0; r < rows; ++r) {
        os << "| ";
        for (int c = 0; c < cols; ++c) {
            if (c) os << " , ";
            os << static_cast<double>(e[r * cols + c]);
        }
        os << " |" << std::endl;
    }
    return os;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, Vect2 const& v)
{
    float e[2] = {v.x, v.y};
    return WriteVector(os, e);
}

std::ostream& operator<<(std::ostream& os, Vect3 const& v)
{
    float e[3] = {v.x, v.y, v.z};
    return WriteVector(os, e);
}

std::ostream& operator<<(std::ostream& os, Vect4 const& v)
{
    float e[4] = {v.x, v.y, v.z, v.w};
    return WriteVector(os, e);
}

std::ostream& operator<<(std::ostream& os, Mat3 const& m)
{
    return WriteRows(os, m.m, 3, 3);
}

std::ostream& operator<<(std::ostream& os, Mat3x2 const& m)
{
    float e[6] = {m.a, m.b, m.tx, m.c, m.d, m.ty};
    return WriteRows(os, e, 2, 3);
}

std::ostream& operator<<(std::ostream& os, Mat4 const& m)
{
    return WriteRows(os, m.m, 4, 4);
}
