#pragma once

// Placeholder of the effect instance until effects are built: the id, the
// age, the spawn and dynamic parameters the simulation's effect records and
// the replay packet copy and save, and a plain life span and culling rule in
// place of the loaded effect data.

#include <cstdint>
#include <vector>

#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "render/fx/fx_params.h"

namespace FX {

class RenderBatch;

// The loaded effect an instance plays.
struct FXData {
    uint32_t mNameHash = 0;
};

// One spawned effect as a plain value: copies draw like the original.
class FXObject : public cSerializerAble {
public:
    FXObject() = default;
    FXObject(const FXObject&) = default;
    FXObject& operator=(const FXObject&) = default;
    // Records move when the effect list closes a gap; the path goes along instead of being copied.
    FXObject(FXObject&&) noexcept = default;
    FXObject& operator=(FXObject&&) noexcept = default;
    ~FXObject() override = default;

    void Serialize(Serializer& s) override
    {
        s.PushMeta("FXObject");
        s.Serialize(m_FXID, "m_FXID");
        s.Serialize(m_deltaTime, "m_deltaTime");
        s.Serialize(m_debugRender, "m_debugRender");
        s.Serialize(mData.mNameHash, "mNameHash");
        s.Serialize(m_lifeTime, "m_lifeTime");
        s.Serialize(m_cullRadius, "m_cullRadius");
        s.Serialize(m_spawnParams, "m_spawnParams");
        s.Serialize(m_dynamicParams, "m_dynamicParams");
        s.PopMeta();
    }

    bool GetDebugRender() const { return m_debugRender; }
    void SetDebugRender(bool on) { m_debugRender = on; }

    // An effect of a known kind lives until its effect time passes its life span.
    bool IsAlive() const
    {
        if (m_FXID == 0) return false;
        return m_lifeTime < 0.0f || m_spawnParams.m_deltaOffset + m_deltaTime < m_lifeTime;
    }
    const FXData* GetData() const { return m_FXID == 0 ? nullptr : &mData; }
    FXDynamicParams& GetDynamicParams() { return m_dynamicParams; }
    const FXDynamicParams& GetDynamicParams() const { return m_dynamicParams; }
    // Where the effect draws now: its path position at its effect time, else its spawn position.
    Vect2 GetPosition() const
    {
        Mat4 m = m_spawnParams.m_xform;
        m_dynamicParams.GetXform(m_spawnParams.m_deltaOffset + m_deltaTime, m);
        return Vect2(m(0, 3), m(1, 3));
    }
    // True when the effect, scaled and shifted as its layer draws, lies
    // wholly outside the view rectangle [min, max].
    // Draws the effect into the batch, shifted and scaled as its layer draws,
    // for the view rectangle [min, max]. Nothing to draw until effect files
    // are loaded.
    void Render(RenderBatch& batch, const Vect3& offset, float scale, const Vect2& min, const Vect2& max) const
    {
        (void)batch, (void)offset, (void)scale, (void)min, (void)max;
    }
    bool ShouldCull(const Vect3& shift, float scale, const Vect2& min, const Vect2& max) const
    {
        const Vect2 p = GetPosition();
        const float x = p.x * scale + shift.x;
        const float y = p.y * scale + shift.y;
        const float r = m_cullRadius * scale;
        return x + r < min.x || x - r > max.x || y + r < min.y || y - r > max.y;
    }

    float m_deltaTime = 0.0f;  // seconds since spawn
    bool m_debugRender = false;
    uint32_t m_FXID = 0;  // 0: no effect
    FXData mData;
    float m_lifeTime = -1.0f;  // negative: lives until removed
    float m_cullRadius = 0.0f;
    FXSpawnParams m_spawnParams;
    FXDynamicParams m_dynamicParams;
};

}  // namespace FX
