#include "graphics/matrices.h"

#include "foundation/log.h"

namespace QGraphics {

namespace {

constexpr int kModeCount = 3;

struct Stacks {
    Stacks() { Reset(); }
    void Reset()
    {
        for (Mat4& e : mEntries) e = Mat4();
        for (int& i : mIndex) i = kMatrixStackBase;
        mPVWDirty = true;
    }
    Mat4 mEntries[kModeCount * kMatrixStackSize];
    int mIndex[kModeCount];
    Mat4 mPVW = Mat4();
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

Mat4& Top(MatrixMode mode)
{
    return S().mEntries[mode * kMatrixStackSize + S().mIndex[mode]];
}

}  // namespace

void ResetMatrixStacks()
{
    S().Reset();
}

bool PushMatrix(MatrixMode mode, const Mat4& matrix)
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

void SetMatrix(MatrixMode mode, const Mat4& matrix)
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

const Mat4* GetMatrix(MatrixMode mode)
{
    return ValidMode(mode) ? &Top(mode) : nullptr;
}

int GetMatrixStackDepth(MatrixMode mode)
{
    return ValidMode(mode) ? S().mIndex[mode] : -1;
}

void SetProjectionMatrix(float l, float t, float r, float b, float n, float f)
{
    Mat4 p;  // identity; every entry that differs is written below
    p(0, 0) = 2.0f / (r - l);
    p(0, 3) = (l + r) / (l - r);
    p(1, 1) = 2.0f / (t - b);
    p(1, 3) = (t + b) / (b - t);
    p(2, 2) = 1.0f / (n - f);
    p(2, 3) = n / (n - f);
    p(3, 3) = 1.0f;
    SetMatrix(Projection, p);
}

void SetViewMatrix(const Vect3& a, const Vect3& b, const Vect3& c, const Vect3& d, float s)
{
    Mat4 v;  // identity; rows 0 to 2 are written below
    const Vect3* cols[4] = {&a, &b, &c, &d};
    for (int col = 0; col < 4; ++col) {
        v(0, col) = s * cols[col]->x;
        v(1, col) = s * cols[col]->y;
        v(2, col) = s * cols[col]->z;
    }
    v(3, 3) = 1.0f;
    SetMatrix(View, v);
}

void SetViewTransform(const Vect2& position, const Vect2& size, float renderWidth, float renderHeight)
{
    const float sx = renderWidth / size.x;
    const float sy = renderHeight / size.y;
    const Vect3 translation(-sx * (position.x + size.x / 2), -sy * (position.y + size.y / 2), -1.0f);
    SetViewMatrix(Vect3(sx, 0.0f, 0.0f), Vect3(0.0f, sy, 0.0f), Vect3(0.0f, 0.0f, 1.0f), translation, 1.0f);
}

const Mat4* GetPVWMatrix(uint32_t& updateCount)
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
