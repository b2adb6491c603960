#pragma once

// Turns and points in three dimensions, for the effect nodes' transforms.

#include "foundation/maths.h"

// A right-handed turn by `angle` radians about the x (0), y (1) or z (2) axis.
Mat4 AxisRotation(int axis, float angle);
// The point p (w = 1) under the whole transform m, translation included.
Vect3 TransformPoint(Mat4 const& m, Vect3 const& p);
