#pragma once

// The three matrix stacks (projection, view, world) and their product.
//
// Until the shared maths types are in the tree, the stacks use this small
// row-major 4x4 type with the same layout: element [r][c] at 4r + c, column
// vectors, translation in column 3.

#include <cstdint>

namespace QGraphics {

struct Mat4f {
    float m[16];
    static Mat4f Identity();
    float& At(int r, int c) { return m[4 * r + c]; }
    float At(int r, int c) const { return m[4 * r + c]; }
    Mat4f operator*(const Mat4f& o) const;
    bool operator==(const Mat4f& o) const;
};

struct Vec3f {
    float x, y, z;
};

enum MatrixMode { Projection = 0, View = 1, World = 2 };

constexpr int kMatrixStackSize = 8;
// Index 1 is each stack's base, so six matrices can be pushed on top of it.
constexpr int kMatrixStackBase = 1;

// Every entry the identity, every stack at its base, the product dirty.
void ResetMatrixStacks();

// Refused with a log line when the stack is full.
bool PushMatrix(MatrixMode mode, const Mat4f& matrix);
void SetMatrix(MatrixMode mode, const Mat4f& matrix);
// Refused with a log line at the base.
bool PopMatrix(MatrixMode mode);
const Mat4f* GetMatrix(MatrixMode mode);
int GetMatrixStackDepth(MatrixMode mode);

void SetProjectionMatrix(float left, float top, float right, float bottom, float zNear, float zFar);
void SetViewMatrix(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d, float scale);

// Projection x view x world, recomputed only after a change.
const Mat4f* GetPVWMatrix(uint32_t& updateCount);

}  // namespace QGraphics
