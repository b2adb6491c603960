#pragma once

#include <cstdint>
#include <memory>

#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "foundation/value_store.h"
#include "fx/fx_object.h"

namespace Replay {
struct sReplayPacket;
struct sFXReplayPacket;
}  // namespace Replay

namespace Sim {

// One visual effect the simulation has spawned: the effect itself, the item
// that owns it and where and in which layer it is drawn.
struct sSimFX : public cSerializerAble {
    // Draw group that puts an effect into a level layer's effect list.
    static constexpr uint32_t kLayerLayering = 3;

    // Visible records write themselves into the packet: layer effects into
    // their layer's effect list, the others as a renderable the packet owns.
    void AddToReplayPacket(Replay::sReplayPacket& packet) const;
    void FillOutFXReplayPacket(Replay::sFXReplayPacket& packet) const;
    // A new effect packet filled as FillOutFXReplayPacket fills one.
    std::unique_ptr<Replay::sFXReplayPacket> MakeFXReplayPacket() const;
    void Serialize(Serializer& s) override;

    int32_t mID = -1;
    FX::FXObject mFXObject;
    bool mVisible = true;
    uint32_t mOwner = 0xFFFFFFFFu;  // GUID of the owning item; all bits set: none
    bool mFollowOwner = false;
    Vect2 mOffset;  // relative to the owner
    bool mFlip = false;
    float mRotation = 0.0f;
    bool mBehind = false;  // for layer effects: drawn behind the layer's tiles
    uint32_t mBodyPartHash = 0;
    uint32_t mLayering = 1;
    int32_t mLayerDepth = 0;  // the level layer's depth, or the packet's draw depth
    TagSet mTags;
};

}  // namespace Sim
