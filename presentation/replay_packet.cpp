#include "presentation/replay_packet.h"

#include "foundation/file_util.h"
#include "foundation/log.h"

cTintManager::cTintManager()
{
    mLoaded = Util::FileExists("tints.lua");
    if (mLoaded)
        db::Log(db::GAME_ID, "cTintManager: found tints.lua (tints are not built yet)");
    else
        db::Log(db::GAME_ID, "cTintManager: tints.lua is missing");
}

namespace Replay {

static_assert(sFXReplayPacket::kTypeID == 0x00661992u);

std::unique_ptr<cRenderableObjectPacket> sBasicItemReplayPacket::clone() const
{
    auto copy = std::make_unique<sBasicItemReplayPacket>(*this);
    copy->mSortBias = 0.0f;
    return copy;
}

std::unique_ptr<cRenderableObjectPacket> sFXReplayPacket::clone() const
{
    auto copy = std::make_unique<sFXReplayPacket>();
    copy->mLayer = mLayer;
    copy->mDepth = mDepth;
    copy->mFXID = mFXID;
    copy->mFXObject = mFXObject;
    return copy;
}

sReplayPacket& sReplayPacket::operator=(const sReplayPacket& other)
{
    if (this == &other) return *this;
    mSimTick = other.mSimTick;
    mSimSubTickTime = other.mSimSubTickTime;
    mSimSteps = other.mSimSteps;
    mStep = other.mStep;
    mValid = other.mValid;
    mLevelHash = other.mLevelHash;
    mSimUpdateSeconds = other.mSimUpdateSeconds;
    mSaveSeconds = other.mSaveSeconds;
    mComponentTimes = other.mComponentTimes;
    mFXLayers = other.mFXLayers;
    mRenderables.clear();
    mRenderables.reserve(other.mRenderables.size());
    for (const auto& packet : other.mRenderables) mRenderables.push_back(packet->clone());
    return *this;
}

void sReplayPacket::Clear()
{
    mStep = 0;
    mValid = false;
    mLevelHash = 0;
    mFXLayers.clear();
    mSimUpdateSeconds = 0.0f;
    mSaveSeconds = 0.0f;
    mComponentTimes.clear();
    mRenderables.clear();
}

sReplayPacket::FXLayer* sReplayPacket::FindFXList(int depth, bool behind)
{
    for (FXLayer& layer : mFXLayers)
        if (layer.mLayerDepth == depth && layer.mBehind == behind) return &layer;
    return nullptr;
}

const sReplayPacket::FXLayer* sReplayPacket::FindFXList(int depth, bool behind) const
{
    return const_cast<sReplayPacket*>(this)->FindFXList(depth, behind);
}

void sReplayPacket::AddLayerFX(const FX::FXObject& fx, unsigned id, int depth, bool behind)
{
    FXLayer* layer = FindFXList(depth, behind);
    if (!layer) {
        mFXLayers.push_back(FXLayer{{}, depth, behind});
        layer = &mFXLayers.back();
    }
    sFXReplayPacket packet;
    packet.mLayer = 3;
    packet.mDepth = 0;
    packet.mFXID = id;
    packet.mFXObject = fx;
    layer->mFX.push_back(std::move(packet));
}

}  // namespace Replay
