#include "sim_presentation/splat_manager.h"

#include <memory>

#include "foundation/log.h"
#include "foundation/string_builder.h"
#include "presentation/camera_view.h"
#include "presentation/replay_packet.h"

namespace Sim {

namespace {

// Bytes of one stored splat: two vectors, a hash, a rotation and a tick.
constexpr size_t kSplatBytes = 8 + 4 + 8 + 4 + 4;

}  // namespace

void sSimSplatRecord::Serialize(Serializer& s)
{
    s.PushMeta("sSimSplatRecord");
    s.Serialize(mPosition, "mPosition");
    s.Serialize(mHashName, "mHashName");
    s.Serialize(mScale, "mScale");
    s.Serialize(mRotation, "mRotation");
    s.Serialize(mSpawnTick, "mSpawnTick");
    s.PopMeta();
}

void cSplatManager::AddSplat(unsigned hashName, const Vect2& position, float rotation, const Vect2& scale)
{
    if (mSplats.capacity() == 0) return;
    sSimSplatRecord record;
    record.mPosition = position;
    record.mHashName = hashName;
    record.mScale = scale;
    record.mRotation = rotation;
    record.mSpawnTick = 0;
    mSplats.push_back(record);  // overwrites the oldest when full
}

void cSplatManager::SaveToPacket(Replay::sReplayPacket& packet, const CameraView& view)
{
    auto splats = std::make_unique<Replay::sSplatReplayPacket>();
    splats->mLayer = 0;
    splats->mDepth = -10000;
    splats->mSplats.reserve(mSplats.size());
    packet.mRenderables.reserve(packet.mRenderables.size() + 1);
    const Vect2& corner = view.m_position;
    const Vect2& size = view.m_size;
    for (const sSimSplatRecord& splat : mSplats) {
        const Vect2& p = splat.mPosition;
        if (p.x + kViewMargin >= corner.x && corner.x + size.x >= p.x - kViewMargin && p.y + kViewMargin >= corner.y &&
            corner.y + size.y >= p.y - kViewMargin) {
            Replay::sSplatReplayPacket::sData data;
            data.mBankHash = Replay::sSplatReplayPacket::kSplatBank;
            data.mHashName = splat.mHashName;
            data.mPosition = splat.mPosition;
            data.mScale = splat.mScale;
            data.mRotation = splat.mRotation;
            splats->mSplats.push_back(data);
        }
    }
    packet.mRenderables.push_back(std::move(splats));
}

void cSplatManager::GetDebugString(cStringBuilder& out) const
{
    out << "Splats: " << unsigned(mSplats.size()) << "/" << unsigned(mSplats.capacity()) << "\n";
}

void cSplatManager::Serialize(Serializer& s)
{
    s.PushMeta("cSplatManager");
    s.PushMeta("mSplats");
    if (!s.IsReading()) {
        uint32_t size = uint32_t(mSplats.size());
        uint32_t capacity = uint32_t(mSplats.capacity());
        s.Serialize(size);
        s.Serialize(capacity);
        char name[10];
        for (size_t i = 0; i < mSplats.size(); ++i) {
            std::snprintf(name, sizeof(name), "_%04d", int(i));
            s.Serialize(mSplats[i], name);
        }
    } else {
        mSplats.clear();
        uint32_t size = 0;
        uint32_t capacity = 0;
        s.Serialize(size);
        s.Serialize(capacity);
        BinaryReaderChecked& in = s.GetReader();
        if (!s.Failed() && (size > kMaxSplats || size > capacity)) {
            db::Log(db::GAME_ID, "cSplatManager: refused %u splats with capacity %u (at most %u)", size, capacity,
                    kMaxSplats);
            in.Fail();
        }
        if (!s.Failed() && in.CheckCount(size, kSplatBytes)) {
            for (uint32_t i = 0; i < size && !s.Failed(); ++i) {
                sSimSplatRecord record;
                s.Serialize(record);
                mSplats.push_back(record);
            }
        }
        if (s.Failed()) mSplats.clear();
    }
    s.PopMeta();
    s.PopMeta();
}

}  // namespace Sim
