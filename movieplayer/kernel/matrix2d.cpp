#include "movieplayer/kernel/matrix2d.h"

#include <algorithm>
#include <cmath>

#include "movieplayer/kernel/num_format.h"

const GMatrix2D GMatrix2D::Identity;

void GMatrix2D::SetIdentity()
{
    M[0][0] = 1;
    M[0][1] = 0;
    M[0][2] = 0;
    M[1][0] = 0;
    M[1][1] = 1;
    M[1][2] = 0;
}

bool GMatrix2D::IsValid() const
{
    for (const auto& row : M)
        for (float v : row)
            if (!(v >= -3.4028235e38f && v <= 3.4028235e38f)) return false;
    return true;
}

void GMatrix2D::Prepend(const GMatrix2D& m)
{
    const GMatrix2D t = *this;
    const auto& q = m.M;
    M[0][0] = t.M[0][0] * q[0][0] + t.M[0][1] * q[1][0];
    M[1][0] = t.M[1][0] * q[0][0] + t.M[1][1] * q[1][0];
    M[0][1] = t.M[0][0] * q[0][1] + t.M[0][1] * q[1][1];
    M[1][1] = t.M[1][0] * q[0][1] + t.M[1][1] * q[1][1];
    M[0][2] = t.M[0][0] * q[0][2] + t.M[0][1] * q[1][2] + t.M[0][2];
    M[1][2] = t.M[1][0] * q[0][2] + t.M[1][1] * q[1][2] + t.M[1][2];
}

void GMatrix2D::Append(const GMatrix2D& m)
{
    GMatrix2D r = m;
    r.Prepend(*this);
    *this = r;
}

void GMatrix2D::SetLerp(const GMatrix2D& a, const GMatrix2D& b, float t)
{
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) M[i][j] = a.M[i][j] + t * (b.M[i][j] - a.M[i][j]);
}

void GMatrix2D::Transform(GPoint<float>* result, const GPoint<float>& p) const
{
    const GPoint<float> s = p;
    result->x = M[0][0] * s.x + M[0][1] * s.y + M[0][2];
    result->y = M[1][0] * s.x + M[1][1] * s.y + M[1][2];
}

void GMatrix2D::TransformVector(GPoint<float>* result, const GPoint<float>& v) const
{
    const GPoint<float> s = v;
    result->x = M[0][0] * s.x + M[0][1] * s.y;
    result->y = M[1][0] * s.x + M[1][1] * s.y;
}

void GMatrix2D::SetInverse(const GMatrix2D& m)
{
    const double det = double(m.M[1][1]) * m.M[0][0] - double(m.M[0][1]) * m.M[1][0];
    if (det == 0.0) {
        const float tx = m.M[0][2], ty = m.M[1][2];
        SetIdentity();
        M[0][2] = -tx;
        M[1][2] = -ty;
        return;
    }
    const double k = 1.0 / det;
    const double a = m.M[1][1] * k, b = -k * m.M[0][1], c = -k * m.M[1][0], d = k * m.M[0][0];
    const double tx = m.M[0][2], ty = m.M[1][2];
    M[0][0] = float(a);
    M[0][1] = float(b);
    M[1][0] = float(c);
    M[1][1] = float(d);
    M[0][2] = float(-(double(M[0][0]) * tx + double(M[0][1]) * ty));
    M[1][2] = float(-(double(M[1][0]) * tx + double(M[1][1]) * ty));
}

void GMatrix2D::TransformByInverse(GPoint<float>* result, const GPoint<float>& p) const
{
    GMatrix2D inv;
    inv.SetInverse(*this);
    inv.Transform(result, p);
}

bool GMatrix2D::DoesFlip() const
{
    return M[0][0] * M[1][1] - M[0][1] * M[1][0] < 0;
}

float GMatrix2D::GetDeterminant() const
{
    return M[0][0] * M[1][1] - M[1][0] * M[0][1];
}

namespace {

void EncloseCorners(const GMatrix2D& m, GRect<float>* result, const GRect<float>& r, bool wholeUnits)
{
    GPoint<float> c[4];
    m.Transform(&c[0], GPoint<float>(r.Left, r.Top));
    m.Transform(&c[1], GPoint<float>(r.Right, r.Top));
    m.Transform(&c[2], GPoint<float>(r.Right, r.Bottom));
    m.Transform(&c[3], GPoint<float>(r.Left, r.Bottom));
    if (wholeUnits)
        for (GPoint<float>& p : c) p = GPoint<float>(std::round(p.x), std::round(p.y));
    GRect<float> out(c[0].x, c[0].y, c[0].x, c[0].y);
    for (int i = 1; i < 4; ++i) {
        out.Left = std::min(out.Left, c[i].x);
        out.Right = std::max(out.Right, c[i].x);
        out.Top = std::min(out.Top, c[i].y);
        out.Bottom = std::max(out.Bottom, c[i].y);
    }
    *result = out;
}

}  // namespace

void GMatrix2D::EncloseTransform(GRect<float>* result, const GRect<float>& r) const
{
    EncloseCorners(*this, result, r, false);
}

void GMatrix2D::EncloseTransformTwips(GRect<float>* result, const GRect<float>& r) const
{
    EncloseCorners(*this, result, r, true);
}

void GMatrix2D::SetParlToParl(const float* src, const float* dst)
{
    const GMatrix2D s(src[2] - src[0], src[4] - src[0], src[0], src[3] - src[1], src[5] - src[1], src[1]);
    const GMatrix2D d(dst[2] - dst[0], dst[4] - dst[0], dst[0], dst[3] - dst[1], dst[5] - dst[1], dst[1]);
    SetInverse(s);
    Append(d);
}

void GMatrix2D::SetRectToParl(float x1, float y1, float x2, float y2, const float* dst)
{
    const float src[6] = {x1, y1, x2, y1, x2, y2};
    SetParlToParl(src, dst);
}

void GMatrix2D::SetParlToRect(const float* src, float x1, float y1, float x2, float y2)
{
    const float dst[6] = {x1, y1, x2, y1, x2, y2};
    SetParlToParl(src, dst);
}

float GMatrix2D::GetRotation() const
{
    return std::atan2(M[1][0], M[0][0]);
}
float GMatrix2D::GetXScale() const
{
    return std::sqrt(M[0][0] * M[0][0] + M[1][0] * M[1][0]);
}
float GMatrix2D::GetYScale() const
{
    return std::sqrt(M[1][1] * M[1][1] + M[0][1] * M[0][1]);
}
float GMatrix2D::GetMaxScale() const
{
    return std::sqrt(std::max(M[0][0] * M[0][0] + M[1][0] * M[1][0], M[0][1] * M[0][1] + M[1][1] * M[1][1]));
}

unsigned GMatrix2D::Format(char* buffer) const
{
    return G_Format(GMsgFormat::Sink(buffer, 512), "| {0:4.4} {1:4.4} {2:4.4} |\n| {3:4.4} {4:4.4} {5:4.4} |\n",
                    M[0][0], M[0][1], M[0][2] / 20, M[1][0], M[1][1], M[1][2] / 20);
}
