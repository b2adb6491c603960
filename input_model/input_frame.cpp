#include "input_model/input_frame.h"

#include <cmath>
#include <initializer_list>

namespace Input {

namespace {

constexpr float kTwoPi = 6.2831855f;
// The float nearest 64 / 2 pi, which lies just below it.
constexpr float kAngleScale = 10.185916f;
constexpr float kDeadZoneSq = 0.04f;     // radius 0.2
constexpr float kLevel1MaxSq = 0.1225f;  // radius 0.35
constexpr float kLevel2MaxSq = 0.81f;    // radius 0.9

}  // namespace

unsigned char cStickInputFrame::Encode(float x, float y)
{
    float angle = std::atan2(y, x);
    if (angle < 0.0f) angle += kTwoPi;

    float magSq = x * x + y * y;
    if (magSq > 1.0f) magSq = 1.0f;
    if (!(magSq >= kDeadZoneSq)) return 0;  // also catches NaN

    if (!(angle >= 0.0f)) angle = 0.0f;
    if (angle > kTwoPi) angle = kTwoPi;
    // The product is taken in double: rounded to float, exact up, left and
    // down would land on the next index (16, 32, 48) instead of 15, 31, 47.
    const auto index = static_cast<unsigned>(static_cast<double>(angle) * static_cast<double>(kAngleScale)) & 0x3Fu;

    unsigned level = 3;
    if (magSq < kLevel1MaxSq)
        level = 1;
    else if (magSq < kLevel2MaxSq)
        level = 2;
    return static_cast<unsigned char>(index | (level << 6));
}

void cStickInputFrame::SetFromAnalog(StickIdentifier stick, float x, float y)
{
    if (stick < 0 || stick >= STICK_COUNT) return;
    mData[stick] = Encode(x, y);
}

unsigned cStickInputFrame::GetAngle(StickIdentifier stick) const
{
    if (stick < 0 || stick >= STICK_COUNT) return 0;
    return mData[stick] & 0x3Fu;
}

unsigned cStickInputFrame::GetMag(StickIdentifier stick) const
{
    if (stick < 0 || stick >= STICK_COUNT) return 0;
    return (mData[stick] >> 6) & 3u;
}

void cStickInputFrame::Merge(const cStickInputFrame& other)
{
    for (int s = 0; s < STICK_COUNT; ++s) {
        const auto stick = static_cast<StickIdentifier>(s);
        float sumX = 0.0f;
        float sumY = 0.0f;
        for (const cStickInputFrame* frame : {static_cast<const cStickInputFrame*>(this), &other}) {
            const float length = static_cast<float>(frame->GetMag(stick)) * kLevelLength;
            const float angle = static_cast<float>(frame->GetAngle(stick)) * kAngleStep;
            sumX += length * std::cos(angle);
            sumY += length * std::sin(angle);
        }
        SetFromAnalog(stick, sumX, sumY);
    }
}

uint32_t NextDeterministicRandom(uint32_t& state)
{
    state = 1588635695u * (state & 1u) - 1117695901u * (state >> 1);
    return state;
}

namespace {

double NextFraction(uint32_t& state)
{
    return static_cast<double>(NextDeterministicRandom(state)) / 4294967291.0;
}

}  // namespace

void tInputFrame::GenerateRandomInput(tInputFrame& frame, uint32_t& randomState)
{
    for (int channel = 0; channel < 16; ++channel) {
        const bool on = static_cast<int>(NextFraction(randomState) * 2.0) == 0;
        frame.digital.Set(channel, on);
    }
    for (unsigned char& pad : frame.directional.mData) {
        pad = static_cast<unsigned char>(static_cast<int>(NextFraction(randomState) * 256.0) & 0x1F);
    }
    for (int s = 0; s < STICK_COUNT; ++s) {
        const auto y = static_cast<float>(NextFraction(randomState) * 2.0 - 1.0);
        const auto x = static_cast<float>(NextFraction(randomState) * 2.0 - 1.0);
        frame.sticks.SetFromAnalog(static_cast<StickIdentifier>(s), x, y);
    }
}

void tInputFrame::Serialize(Serializer& s)
{
    s.PushMeta("tInputFrame");
    s.Serialize(digital, "digital");
    s.Serialize(directional, "directional");
    s.PopMeta();
}

void tInputFrame::GenerateRandomInput(tInputFrame& frame)
{
    // Kept for the process's life; used from one thread only.
    static uint32_t s_state = 666u;
    GenerateRandomInput(frame, s_state);
}

}  // namespace Input
