#pragma once

// The three matrix stacks (projection, view, world) and their product.

#include <cstdint>

#include "foundation/maths.h"

namespace QGraphics {

enum MatrixMode { Projection = 0, View = 1, World = 2 };

constexpr int kMatrixStackSize = 8;
// Index 1 is each stack's base, so six matrices can be pushed on top of it.
constexpr int kMatrixStackBase = 1;

// Every entry the identity, every stack at its base, the product dirty.
void ResetMatrixStacks();

// Refused with a log line when the stack is full.
bool PushMatrix(MatrixMode mode, const Mat4& matrix);
void SetMatrix(MatrixMode mode, const Mat4& matrix);
// Refused with a log line at the base.
bool PopMatrix(MatrixMode mode);
const Mat4* GetMatrix(MatrixMode mode);
int GetMatrixStackDepth(MatrixMode mode);

void SetProjectionMatrix(float left, float top, float right, float bottom, float zNear, float zFar);
void SetViewMatrix(const Vect3& a, const Vect3& b, const Vect3& c, const Vect3& d, float scale);
// The view of a world rectangle (lower-left corner and size) on a render
// target: its centre at the origin, its size over the target's pixels. The one
// formula the camera view and the renderer's port share.
void SetViewTransform(const Vect2& position, const Vect2& size, float renderWidth, float renderHeight);

// Projection x view x world, recomputed only after a change.
const Mat4* GetPVWMatrix(uint32_t& updateCount);

}  // namespace QGraphics
