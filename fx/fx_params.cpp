#include "fx/fx_params.h"

#include <algorithm>

namespace FX {

void FXSpawnParams::Serialize(Serializer& s)
{
    s.PushMeta("FXSpawnParams");
    s.Serialize(m_xform.m, "m_xform");
    s.Serialize(m_rand, "m_rand");
    s.Serialize(m_deltaOffset, "m_deltaOffset");
    s.Serialize(mXFlipped, "mXFlipped");
    s.PopMeta();
}

void FXDynamicParams::PathNode::Serialize(Serializer& s)
{
    s.PushMeta("PathNode");
    s.Serialize(position, "position");
    s.Serialize(t, "t");
    s.PopMeta();
}

void FXDynamicParams::Serialize(Serializer& s)
{
    s.PushMeta("FXDynamicParams");
    s.Serialize(m_path, "m_path");
    s.Serialize(m_emitterDuration, "m_emitterDuration");
    s.PopMeta();
}

void FXDynamicParams::UpdateXform(const Mat4& m, float t)
{
    const float x = m(0, 3);
    const float y = m(1, 3);
    if (!m_path.empty()) {
        const PathNode& last = m_path.back();
        const float dx = last.position.x - x;
        const float dy = last.position.y - y;
        if (!(dx * dx + dy * dy <= kMinMoveSquared && last.t - t <= kRewindTime)) m_path.emplace_back(Vect2(x, y), t);
    } else {
        m_path.emplace_back(Vect2(x, y), t);
    }
    if (t > m_path.front().t + kTrimAge) {
        const float keepFrom = t - kKeepTime;
        auto first = std::lower_bound(m_path.begin(), m_path.end(), keepFrom,
                                      [](const PathNode& n, float time) { return n.t < time; });
        // The newest node stays: an emitter that rested longer than the kept
        // time would otherwise lose its path and jump back to its spawn place.
        if (first == m_path.end()) --first;
        m_path.erase(m_path.begin(), first);
    }
}

void FXDynamicParams::GetXform(float t, Mat4& m) const
{
    auto b =
        std::upper_bound(m_path.begin(), m_path.end(), t, [](float time, const PathNode& n) { return time < n.t; });
    if (b == m_path.begin()) return;
    if (b == m_path.end()) {
        m(0, 3) = m_path.back().position.x;
        m(1, 3) = m_path.back().position.y;
        m(2, 3) = 0.0f;
        return;
    }
    const PathNode& a = *(b - 1);
    const float f = std::clamp((t - a.t) / (b->t - a.t), 0.0f, 1.0f);
    m(0, 3) = (1.0f - f) * a.position.x + f * b->position.x;
    m(1, 3) = (1.0f - f) * a.position.y + f * b->position.y;
    m(2, 3) = 0.0f;
}

}  // namespace FX
