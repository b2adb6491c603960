#pragma once

// What scripts see of a character's placement: whole-twip position, scales in
// percent and rotation in degrees, kept apart from the matrix so that repeated
// script changes of scale and rotation neither drift nor lose sign and skew.

#include <cstdint>

#include "movieplayer/kernel/matrix2d.h"

struct GMvGeomData {
    int32_t X = 0;  // twips
    int32_t Y = 0;
    double XScale = 100;  // percent
    double YScale = 100;
    double Rotation = 0;  // degrees
    GMatrix2D OrigMatrix;  // what scales and rotation are measured from

    // Read off a matrix: the translation truncated toward zero, the column
    // lengths (never negative, so a mirrored axis reads as a half turn).
    static GMvGeomData FromMatrix(const GMatrix2D& m);
};

// Scales the columns of the 2x2 part by sx and sy, then rotates the result by
// angle (radians); the translation stays.
void GMvMatrixScaleAndRotate2x2(GMatrix2D& m, float sx, float sy, float angle);

// Where a dragged character goes, in its parent's space (twips): the mouse
// (root space) brought into the parent by the inverse of the parent's world
// matrix, moved by the centre delta and, when bounded, clamped to the rectangle.
class GMvCharacter;
struct GMvDragState {
    GMvCharacter* pCharacter = nullptr;  // the dragged one; not held, the root lets go on unload
    bool LockCenter = false;
    GPoint<float> CenterDelta{0, 0};
    bool Bounded = false;
    GRect<float> Bounds{0, 0, 0, 0};  // left, top, right, bottom in the parent's space
};
GPoint<float> GMvDragPosition(const GMatrix2D& parentWorld, const GPoint<float>& mouse, const GMvDragState& drag);
