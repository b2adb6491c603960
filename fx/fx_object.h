#pragma once

// One spawned effect as a plain value: the effect id, the parameters it was
// spawned with, the parameters that change while it lives, its age and a
// debug flag. It holds no pointer to the loaded effect; every operation
// looks the data up in the FX manager by id, so copies in replay packets and
// snapshots draw exactly like the original.

#include <cstdint>

#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "fx/fx_params.h"

namespace FX {

class FXObjectData;
class RenderBatch;

class FXObject : public cSerializerAble {
public:
    FXObject() = default;
    // The data is only looked at, never kept.
    FXObject(uint32_t id, const FXObjectData* data, const FXSpawnParams& params);
    FXObject(const FXObject&) = default;
    FXObject& operator=(const FXObject&) = default;
    // Records move when the effect list closes a gap; the path goes along instead of being copied.
    FXObject(FXObject&&) noexcept = default;
    FXObject& operator=(FXObject&&) noexcept = default;
    ~FXObject() override = default;

    void Serialize(Serializer& s) override;

    bool IsAlive() const;
    // The manager's data for the id, or null.
    const FXObjectData* GetData() const;
    FXDynamicParams& GetDynamicParams() { return m_dynamicParams; }
    const FXDynamicParams& GetDynamicParams() const { return m_dynamicParams; }
    bool GetDebugRender() const { return m_debugRender; }
    void SetDebugRender(bool on) { m_debugRender = on; }
    uint32_t GetFXID() const { return m_FXID; }
    // The time every node is drawn and tested at: the spawn offset plus the age.
    float GetEffectTime() const { return m_spawnParams.m_deltaOffset + m_deltaTime; }

    // Draws the effect placed by offset and scale; the view is not used.
    void Render(RenderBatch& batch, const Vect3& offset, float scale, const Vect2& viewMin, const Vect2& viewMax) const;
    // True when the effect's origin lies more than one view width left or
    // right of the view, or one view height above or below it.
    bool ShouldCull(const Vect3& offset, float scale, const Vect2& viewMin, const Vect2& viewMax) const;

    FXSpawnParams m_spawnParams;
    FXDynamicParams m_dynamicParams;
    float m_deltaTime = 0.0f;  // seconds since spawn; the owner advances it
    bool m_debugRender = false;
    uint32_t m_FXID = 0;  // 0: no effect
};

}  // namespace FX
