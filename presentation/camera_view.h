#pragma once

// The rectangle of the world on screen: its corner with the smallest x and y
// and its size, in world units (y up). The eye is its centre.

#include "foundation/maths.h"
#include "foundation/serializer.h"

struct CameraView : public cSerializerAble {
    CameraView() = default;
    CameraView(const Vect2& position, const Vect2& size) : m_position(position), m_size(size) {}
    CameraView(const CameraView&) = default;
    CameraView& operator=(const CameraView&) = default;

    void Serialize(Serializer& s) override;

    // Position and size all within 1e-6 of zero.
    bool IsEmpty() const;
    Vect2 GetCentre() const { return m_position + m_size * 0.5f; }

    // Sets the device view matrix so that the view's centre lands on the
    // origin and the view fills a render target of the given size.
    void UploadTransform(float renderWidth, float renderHeight) const;

    Vect2 m_position;  // corner with the smallest x and y
    Vect2 m_size;
};
