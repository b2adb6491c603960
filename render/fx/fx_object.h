#pragma once

// Placeholder of the effect instance until effects are built: only the id,
// the age and the debug flag, enough for the simulation's effect records and
// the replay packet to copy and save it. Header-only so that the packet
// library can hold it by value without linking the renderer.

#include <cstdint>

#include "foundation/serializer.h"

namespace FX {

// One spawned effect as a plain value: copies draw like the original.
class FXObject : public cSerializerAble {
public:
    FXObject() = default;
    FXObject(const FXObject&) = default;
    FXObject& operator=(const FXObject&) = default;
    ~FXObject() override = default;

    void Serialize(Serializer& s) override
    {
        s.PushMeta("FXObject");
        s.Serialize(m_FXID, "m_FXID");
        s.Serialize(m_deltaTime, "m_deltaTime");
        s.Serialize(m_debugRender, "m_debugRender");
        s.PopMeta();
    }

    bool GetDebugRender() const { return m_debugRender; }
    void SetDebugRender(bool on) { m_debugRender = on; }

    float m_deltaTime = 0.0f;  // seconds since spawn
    bool m_debugRender = false;
    uint32_t m_FXID = 0;  // 0: no effect
};

}  // namespace FX
