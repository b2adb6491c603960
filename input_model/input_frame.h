#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/serializer.h"

namespace Input {

enum StickIdentifier : int32_t { STICK_0 = 0, STICK_1 = 1, STICK_COUNT = 2 };

// Digital channel n is bit (n mod 8) of byte n / 8.
template <int NBytes>
class cDigitalInputFrame : public cSerializerAble {
public:
    static constexpr int kChannels = NBytes * 8;

    // The bytes are written as 8-bit characters, one field per byte.
    void Serialize(Serializer& s) override
    {
        s.Serialize(reinterpret_cast<signed char(&)[NBytes]>(mDigitalChannelData), "mDigitalChannelData");
    }

    bool Get(int channel) const
    {
        return channel >= 0 && channel < kChannels && (mDigitalChannelData[channel / 8] >> (channel % 8)) & 1;
    }
    void Set(int channel, bool on)
    {
        if (channel < 0 || channel >= kChannels) return;
        const auto bit = static_cast<unsigned char>(1u << (channel % 8));
        if (on)
            mDigitalChannelData[channel / 8] |= bit;
        else
            mDigitalChannelData[channel / 8] &= static_cast<unsigned char>(~bit);
    }
    void Clear() { std::memset(mDigitalChannelData, 0, sizeof(mDigitalChannelData)); }

    unsigned char mDigitalChannelData[NBytes] = {};
};

// One byte per directional pad: direction bits 0-3, bit 4 engaged.
template <int NPads>
class cDirectionalInputFrame : public cSerializerAble {
public:
    void Serialize(Serializer& s) override { s.Serialize(mData, "mData"); }
    void Clear() { std::memset(mData, 0, sizeof(mData)); }

    unsigned char mData[NPads] = {};
};

template <int NChannels>
class cAnalogInputFrame : public cSerializerAble {
public:
    // Not part of the frame's own serialised form.
    void Serialize(Serializer& s) override { s.Serialize(m_analog, "m_analog"); }
    void Clear()
    {
        for (float& v : m_analog) v = 0.0f;
    }

    float m_analog[NChannels] = {};
};

// A compact per-stick byte: angle index (64 steps anticlockwise from +x) in
// bits 0-5, magnitude level 0-3 in bits 6-7; 0 means not deflected.
class cStickInputFrame {
public:
    static constexpr float kAngleStep = 0.09817477f;    // 2 pi / 64
    static constexpr float kLevelLength = 0.33333334f;  // 1 / 3

    void SetFromAnalog(StickIdentifier stick, float x, float y);
    unsigned GetAngle(StickIdentifier stick) const;
    unsigned GetMag(StickIdentifier stick) const;
    // Adds the other frame's stick vectors to these and re-encodes the sums.
    void Merge(const cStickInputFrame& other);
    void Clear() { std::memset(mData, 0, sizeof(mData)); }

    // The byte for a stick position; exposed for the frame merge and tests.
    static unsigned char Encode(float x, float y);

    unsigned char mData[STICK_COUNT] = {};
};

// The sampled state of one controller slot for one step.
class tInputFrame : public cSerializerAble {
public:
    // Four bytes: the digital and directional bytes. The analogue channels and
    // stick bytes keep whatever they held when a frame is read back.
    void Serialize(Serializer& s) override;

    // Fills digital, directional and stick data from the process's own
    // generator (seed 666); the analogue channels are left as they are.
    static void GenerateRandomInput(tInputFrame& frame);
    // The same draws from a caller's generator state, advanced in place.
    static void GenerateRandomInput(tInputFrame& frame, uint32_t& randomState);

    cDigitalInputFrame<2> digital;
    cDirectionalInputFrame<2> directional;
    cAnalogInputFrame<6> analog;
    cStickInputFrame sticks;
};

// One step of the simulation's deterministic generator; returns the new
// state, whose fraction is state / 4294967291.0.
uint32_t NextDeterministicRandom(uint32_t& state);

}  // namespace Input
