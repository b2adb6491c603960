#pragma once

// Placeholder of the camera view until the cameras are built: the rectangle
// of the world on screen, handed unchanged to every component's save.

#include "foundation/maths.h"

struct CameraView {
    CameraView() = default;
    CameraView(const Vect2& position, const Vect2& size) : m_position(position), m_size(size) {}

    Vect2 m_position;  // corner with the smallest x and y
    Vect2 m_size;
};
