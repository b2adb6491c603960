#include "sim/sim_fx.h"

#include <memory>

#include "presentation/replay_packet.h"

namespace Sim {

void sSimFX::AddToReplayPacket(Replay::sReplayPacket& packet) const
{
    if (!mVisible) return;
    if (mLayering == kLayerLayering) {
        packet.AddLayerFX(mFXObject, static_cast<uint32_t>(mID), mLayerDepth, mBehind);
        return;
    }
    packet.mRenderables.push_back(MakeFXReplayPacket());
}

std::unique_ptr<Replay::sFXReplayPacket> sSimFX::MakeFXReplayPacket() const
{
    // The draw group is a small number (0 to 3); the packet keeps it signed.
    return std::make_unique<Replay::sFXReplayPacket>(mFXObject, static_cast<uint32_t>(mID),
                                                     static_cast<int32_t>(mLayering), mLayerDepth);
}

void sSimFX::FillOutFXReplayPacket(Replay::sFXReplayPacket& packet) const
{
    packet.mFXObject = mFXObject;
    packet.mFXID = static_cast<uint32_t>(mID);
    // The draw group is a small number (0 to 3); the packet keeps it signed.
    packet.mLayer = static_cast<int32_t>(mLayering);
    packet.mDepth = mLayerDepth;
}

void sSimFX::Serialize(Serializer& s)
{
    s.PushMeta("sSimFX");
    s.Serialize(mID, "mID");
    s.Serialize(mFXObject, "mFXObject");
    s.Serialize(mVisible, "mVisible");
    s.Serialize(mOwner, "mOwner");
    s.Serialize(mFollowOwner, "mFollowOwner");
    s.Serialize(mOffset, "mOffset");
    s.Serialize(mFlip, "mFlip");
    s.Serialize(mRotation, "mRotation");
    s.Serialize(mBehind, "mBehind");
    s.Serialize(mBodyPartHash, "mBodyPartHash");
    s.Serialize(mLayering, "mLayering");
    s.Serialize(mLayerDepth, "mLayerDepth");
    s.Serialize(mTags, "mTags");
    s.PopMeta();
}

}  // namespace Sim
