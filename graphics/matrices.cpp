#include "graphics/matrices.h"

#include "foundation/log.h"

namespace QGraphics {

Mat4f Mat4f::Identity()
{
    Mat4f r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

Mat4f Mat4f::operator*(const Mat4f& o) const
{
    Mat4f r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += At(i, k) * o.At(k, j);
            r.At(i, j) = s;
        }
    }
    return r;
}

bool Mat4f::operator==(const Mat4f& o) const
{
    for (int i = 0; i < 16; ++i) {
        if (m[i] != o.m[i]) return false;
    }
    return true;
}

namespace {

constexpr int kModeCount = 3;

struct Stacks {
    Stacks() { Reset(); }
    void Reset()
    {
        for (Mat4f& e : mEntries) e = Mat4f::Identity();
        for (int& i : mIndex) i = kMatrixStackBase;
        mPVWDirty = true;
    }
    Mat4f mEntries[kModeCount * kMatrixStackSize];
    int mIndex[kModeCount];
    Mat4f mPVW = Mat4f::Identity();
    bool mPVWDirty = true;
    uint32_t mPVWUpdateCount = 0;
};

Stacks& S()
{
    static Stacks s;
    return s;
}

bool ValidMode(MatrixMode mode)
{
    return mode >= Projection && mode <= World;
}

Mat4f& Top(MatrixMode mode)
{
    return S().mEntries[mode * kMatrixStackSize + S().mIndex[mode]];
}

}  // namespace

void ResetMatrixStacks()
{
    S().Reset();
}

bool PushMatrix(MatrixMode mode, const Mat4f& matrix)
{
    if (!ValidMode(mode)) return false;
    if (S().mIndex[mode] + 1 >= kMatrixStackSize) {
        db::Log(db::REND_ID, "PushMatrix: matrix stack %d is full; push refused", int(mode));
        return false;
    }
    ++S().mIndex[mode];
    Top(mode) = matrix;
    S().mPVWDirty = true;
    return true;
}

void SetMatrix(MatrixMode mode, const Mat4f& matrix)
{
    if (!ValidMode(mode)) return;
    Top(mode) = matrix;
    S().mPVWDirty = true;
}

bool PopMatrix(MatrixMode mode)
{
    if (!ValidMode(mode)) return false;
    if (S().mIndex[mode] <= kMatrixStackBase) {
        db::Log(db::REND_ID, "PopMatrix: matrix stack %d is at its base; pop refused", int(mode));
        return false;
    }
    --S().mIndex[mode];
    S().mPVWDirty = true;
    return true;
}

const Mat4f* GetMatrix(MatrixMode mode)
{
    return ValidMode(mode) ? &Top(mode) : nullptr;
}

int GetMatrixStackDepth(MatrixMode mode)
{
    return ValidMode(mode) ? S().mIndex[mode] : -1;
}

void SetProjectionMatrix(float l, float t, float r, float b, float n, float f)
{
    Mat4f p{};
    p.At(0, 0) = 2.0f / (r - l);
    p.At(0, 3) = (l + r) / (l - r);
    p.At(1, 1) = 2.0f / (t - b);
    p.At(1, 3) = (t + b) / (b - t);
    p.At(2, 2) = 1.0f / (n - f);
    p.At(2, 3) = n / (n - f);
    p.At(3, 3) = 1.0f;
    SetMatrix(Projection, p);
}

void SetViewMatrix(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d, float s)
{
    Mat4f v{};
    const Vec3f* cols[4] = {&a, &b, &c, &d};
    for (int col = 0; col < 4; ++col) {
        v.At(0, col) = s * cols[col]->x;
        v.At(1, col) = s * cols[col]->y;
        v.At(2, col) = s * cols[col]->z;
    }
    v.At(3, 3) = 1.0f;
    SetMatrix(View, v);
}

const Mat4f* GetPVWMatrix(uint32_t& updateCount)
{
    Stacks& s = S();
    if (s.mPVWDirty) {
        ++s.mPVWUpdateCount;
        s.mPVW = (Top(Projection) * Top(View)) * Top(World);
        s.mPVWDirty = false;
    }
    updateCount = s.mPVWUpdateCount;
    return &s.mPVW;
}

}  // namespace QGraphics
