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
    QGraphics::SetViewTransform(m_position, m_size, renderWidth, renderHeight);
}
