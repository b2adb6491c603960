#include "presentation/camera_view.h"

#include <cmath>

#include "graphics/matrices.h"

void CameraView::Serialize(Serializer& s)
{
    s.Serialize(m_position, "m_position");
    s.Serialize(m_size, "m_size");
}

bool CameraView::IsEmpty() const
{
    constexpr float kEps = 1e-6f;
    return std::fabs(m_position.x) < kEps && std::fabs(m_position.y) < kEps && std::fabs(m_size.x) < kEps &&
           std::fabs(m_size.y) < kEps;
}

void CameraView::UploadTransform(float renderWidth, float renderHeight) const
{
    const float sx = renderWidth / m_size.x;
    const float sy = renderHeight / m_size.y;
    const Vect3 axisX(sx, 0.0f, 0.0f);
    const Vect3 axisY(0.0f, sy, 0.0f);
    const Vect3 axisZ(0.0f, 0.0f, 1.0f);
    const Vect3 translation(-sx * (m_position.x + m_size.x / 2), -sy * (m_position.y + m_size.y / 2), -1.0f);
    QGraphics::SetViewMatrix(axisX, axisY, axisZ, translation, 1.0f);
}
