#pragma once

#include <boost/circular_buffer.hpp>
#include <cstdint>

#include "foundation/maths.h"
#include "sim/sim_component.h"

namespace Sim {

// One decal left in the world.
struct sSimSplatRecord {
    virtual ~sSimSplatRecord() = default;
    void Serialize(Serializer& s);

    Vect2 mPosition;
    uint32_t mHashName = 0;  // texture in the "splats" bank
    Vect2 mScale;
    float mRotation = 0.0f;
    uint32_t mSpawnTick = 0;
};

// The most recent splats; a new one replaces the oldest when the ring is full.
class cSplatManager : public cSimComponent {
public:
    static constexpr uint32_t mComponentID = ComponentID::kSplatManager;
    static constexpr uint32_t kMaxSplats = 100;
    // Splats this far outside the view are still written.
    static constexpr float kViewMargin = 384.0f;

    explicit cSplatManager(cSimulation* simulation) : cSimComponent(simulation), mSplats(kMaxSplats) {}

    void AddSplat(unsigned hashName, const Vect2& position, float rotation, const Vect2& scale);
    const boost::circular_buffer<sSimSplatRecord>& GetSplats() const { return mSplats; }

    void SaveToPacket(Replay::sReplayPacket& packet, const CameraView& view) override;
    void GetDebugString(cStringBuilder& out) const override;
    void OnResetPre() override { mSplats.clear(); }
    uint32_t GetHashName() const override { return mComponentID; }
    // The ring stays at kMaxSplats whatever capacity a stream claims; a
    // stream with more splats than that fails the read.
    void Serialize(Serializer& s) override;

private:
    boost::circular_buffer<sSimSplatRecord> mSplats;
};

}  // namespace Sim
