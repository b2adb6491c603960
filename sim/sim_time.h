#pragma once

#include <cstdint>

#include "foundation/binary_stream.h"
#include "foundation/serializer.h"

namespace Sim {

// Length of one simulation step in seconds: the float nearest 1/60.
inline constexpr float kSimPeriod = 0.016666668f;

// Simulation clock value: whole steps plus the seconds beyond them.
struct sSimTime : public cSerializable, public cSerializerAble {
    sSimTime() = default;
    sSimTime(uint32_t tick, float subTick) : mTick(tick), mSubTickTime(subTick) {}
    sSimTime(const sSimTime&) = default;
    sSimTime& operator=(const sSimTime&) = default;
    ~sSimTime() override = default;

    // Eight bytes: tick, then sub-tick as an IEEE single, little-endian.
    void Serialize(BinaryWriter& out) const override;
    void Deserialize(BinaryReader& in) override;
    void Serialize(Serializer& s) override;

    sSimTime& operator+=(float seconds);
    sSimTime operator+(float seconds) const;
    // Seconds from `other` to this time; negative when `other` is later.
    // Inline, as the comparisons below: brains and thinkers measure time
    // many times a step.
    float operator-(const sSimTime& other) const
    {
        const int64_t ticks = static_cast<int64_t>(mTick) - static_cast<int64_t>(other.mTick);
        const double seconds = (static_cast<double>(mSubTickTime) - static_cast<double>(other.mSubTickTime)) +
                               static_cast<double>(ticks) * static_cast<double>(kSimPeriod);
        return static_cast<float>(seconds);
    }
    float GetSeconds() const;
    bool operator<(const sSimTime& other) const
    {
        if (mTick == other.mTick) return mSubTickTime < other.mSubTickTime;
        return mTick < other.mTick;
    }
    bool operator>(const sSimTime& other) const { return other < *this; }

    uint32_t mTick = 0;
    float mSubTickTime = 0.0f;
};

}  // namespace Sim
