#include "sim/character_control_values.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/log.h"
#include "foundation/string_builder.h"
#include "sim/game_item.h"

namespace Sim {

namespace {

constexpr float kSamplesPerSecond = 29.999998f;
constexpr float kTicksPerSecond = 59.999996f;
constexpr float kSecondsPerTick = 0.016666668f;
// Controls up longer than this drop out of the debug line.
constexpr float kDebugRecentTime = 0.33333334f;
constexpr float kRadiansToDegrees = 57.29578f;

// Truncation toward zero that stays defined for any float a stream can hold.
uint32_t TruncateToU32(float value)
{
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967296.0f) return UINT32_MAX;
    return uint32_t(value);
}

uint32_t SampleCapacity(float window)
{
    const uint32_t capacity = TruncateToU32(window * kSamplesPerSecond);
    return capacity < cMashTracker::kMaxSamples ? capacity : cMashTracker::kMaxSamples;
}

}  // namespace

cMashTracker::cMashTracker(float samplingWindow)
    : mSamplingWindow(samplingWindow), mSampleRecords(SampleCapacity(samplingWindow))
{
}

void cMashTracker::Update(bool down)
{
    // A ring of capacity 0 takes nothing; a full one drops its oldest.
    if (down && !mLastButtonState && mSampleRecords.capacity() > 0) mSampleRecords.push_back(mTick);
    const uint32_t window = TruncateToU32(mSamplingWindow * kTicksPerSecond);
    const uint32_t threshold = mTick > window ? mTick - window : 0;
    while (!mSampleRecords.empty() && mSampleRecords.front() < threshold) mSampleRecords.pop_front();
    mLastButtonState = down;
    ++mTick;
}

float cMashTracker::GetHz() const
{
    const size_t n = mSampleRecords.size();
    if (n <= 1) return 0.0f;
    // Summed in double so the rate does not depend on how many gaps there are:
    // n presses evenly spaced read exactly (n - 1) / span.
    double sum = 0.0;
    for (size_t i = 1; i < n; ++i) sum += double(mSampleRecords[i] - mSampleRecords[i - 1]) * double(kSecondsPerTick);
    return sum > 0.0 ? float(double(n - 1) / sum) : 0.0f;
}

void cMashTracker::Reset()
{
    mSampleRecords.clear();
    mLastButtonState = false;
}

void cMashTracker::Serialize(Serializer& s)
{
    s.Serialize(mSamplingWindow, "mSamplingWindow");
    s.Serialize(mTick, "mTick");
    s.Serialize(mLastButtonState, "mLastButtonState");
    s.PushMeta("mSampleRecords");
    if (!s.IsReading()) {
        uint32_t count = uint32_t(mSampleRecords.size());
        uint32_t capacity = uint32_t(mSampleRecords.capacity());
        s.Serialize(count);
        s.Serialize(capacity);
        char name[10];
        for (size_t i = 0; i < mSampleRecords.size(); ++i) {
            std::snprintf(name, sizeof(name), "_%04d", int(i));
            s.Serialize(mSampleRecords[i], name);
        }
    } else {
        mSampleRecords.clear();
        const bool failedBefore = s.Failed();
        uint32_t count = 0;
        uint32_t capacity = 0;
        s.Serialize(count);
        s.Serialize(capacity);
        BinaryReaderChecked& in = s.GetReader();
        if (!s.Failed() && (capacity > kMaxSamples || count > capacity)) {
            db::Log(db::GAME_ID, "cMashTracker: refused %u samples with capacity %u (at most %u)", count, capacity,
                    kMaxSamples);
            in.Fail();
        }
        if (!s.Failed() && in.CheckCount(count, sizeof(uint32_t))) {
            if (capacity != mSampleRecords.capacity()) mSampleRecords.set_capacity(capacity);
            for (uint32_t i = 0; i < count && !s.Failed(); ++i) {
                uint32_t tick = 0;
                s.Serialize(tick);
                mSampleRecords.push_back(tick);
            }
        }
        if (s.Failed()) {
            if (!failedBefore) db::Log(db::GAME_ID, "cMashTracker: sample records cut short (%u claimed)", count);
            mSampleRecords.clear();
        }
    }
    s.PopMeta();
}

void cCharacterControlValues::sControlValData::Serialize(Serializer& s)
{
    s.Serialize(mIsHeld, "mIsHeld");
    s.Serialize(mHasBeenPressed, "mHasBeenPressed");
    s.Serialize(mHasBeenReleased, "mHasBeenReleased");
    s.Serialize(mTimeUp, "mTimeUp");
    s.Serialize(mTimeDown, "mTimeDown");
    s.Serialize(mPressedThisTick, "mPressedThisTick");
    s.Serialize(mMashTracker, "cMashTracker");
}

cCharacterControlValues::cCharacterControlValues(cGameItem* owner, uint32_t controlCount)
    : cGameItemComponent(owner), mControlValues(controlCount), mControlCount(controlCount)
{
    cCharacterControlValues::Clear();
}

void cCharacterControlValues::Update(float dt)
{
    if (mOwner->IsControlDisabled()) {
        Clear();
        return;
    }
    ReadInput();
    for (sControlValData& control : mControlValues) {
        control.mMashTracker.Update(control.mIsHeld);
        if (control.mIsHeld) {
            control.mPressedThisTick = control.mTimeDown <= 0.0f;
            control.mTimeDown += dt;
            control.mTimeUp = 0.0f;
        } else {
            control.mPressedThisTick = false;
            control.mTimeDown = 0.0f;
            control.mTimeUp += dt;
        }
    }
    DoGameSpecificUpdate(dt);
}

void cCharacterControlValues::Clear()
{
    for (sControlValData& control : mControlValues) {
        control.mIsHeld = false;
        control.mPressedThisTick = false;
        control.mHasBeenPressed = false;
        control.mHasBeenReleased = false;
        control.mTimeUp = 0.0f;
        control.mTimeDown = 0.0f;
        control.mMashTracker.Reset();
    }
}

void cCharacterControlValues::SetControlValue(uint32_t index, bool down)
{
    if (index >= mControlCount) return;
    sControlValData& control = mControlValues[index];
    if (down && !control.mIsHeld) {
        control.mHasBeenPressed = true;
        control.mPressedThisTick = true;
    } else if (!down && control.mIsHeld) {
        control.mHasBeenReleased = true;
    }
    control.mIsHeld = down;
}

bool cCharacterControlValues::IsHeld(uint32_t index) const
{
    const sControlValData* control = Find(index);
    return control && control->mIsHeld;
}

bool cCharacterControlValues::PressedThisTick(uint32_t index) const
{
    const sControlValData* control = Find(index);
    return control && control->mPressedThisTick;
}

bool cCharacterControlValues::HasBeenPressed(uint32_t index) const
{
    const sControlValData* control = Find(index);
    return control && control->mHasBeenPressed;
}

bool cCharacterControlValues::HasBeenReleased(uint32_t index) const
{
    const sControlValData* control = Find(index);
    return control && control->mHasBeenReleased;
}

float cCharacterControlValues::GetTimePressed(uint32_t index) const
{
    const sControlValData* control = Find(index);
    return control ? control->mTimeDown : 0.0f;
}

float cCharacterControlValues::GetTimeReleased(uint32_t index) const
{
    const sControlValData* control = Find(index);
    return control ? control->mTimeUp : 0.0f;
}

float cCharacterControlValues::GetControlMashRate(uint32_t index) const
{
    const sControlValData* control = Find(index);
    return control ? control->mMashTracker.GetHz() : 0.0f;
}

void cCharacterControlValues::ResetPressed()
{
    for (sControlValData& control : mControlValues) {
        control.mHasBeenPressed = false;
        control.mHasBeenReleased = false;
    }
}

void cCharacterControlValues::ResetPressed(uint32_t index)
{
    if (index >= mControlCount) return;
    mControlValues[index].mHasBeenPressed = false;
    mControlValues[index].mHasBeenReleased = false;
}

int32_t cCharacterControlValues::GetStickMagnitude(Input::StickIdentifier stick) const
{
    return stick == Input::STICK_1 ? mRightStickMagnitude : mLeftStickMagnitude;
}

float cCharacterControlValues::GetStickAngle(Input::StickIdentifier stick) const
{
    return stick == Input::STICK_1 ? mRightStickAngle : mLeftStickAngle;
}

void cCharacterControlValues::GetDebugString(cStringBuilder& out) const
{
    out << "Controls: ";
    unsigned shown = 0;
    for (uint32_t i = 0; i < mControlCount; ++i) {
        const sControlValData& control = mControlValues[i];
        if (!control.mIsHeld && control.mTimeUp > kDebugRecentTime) continue;
        out << GetControlName(i) << ":";
        // Times in 30ths of a second.
        if (control.mIsHeld)
            out << "H(" << control.mTimeDown * 30.0f << ")";
        else
            out << "U(" << control.mTimeUp * 30.0f << ")";
        if (control.mHasBeenPressed) out << "P";
        if (control.mHasBeenReleased) out << "R";
        const float rate = control.mMashTracker.GetHz();
        if (rate > 0.0f) out << "M(" << rate << ")";
        ++shown;
        out << (shown >= 5 && shown % 4 == 1 ? "\n" : " | ");
    }
    static const char kLevels[] = " .oO*";
    auto level = [](int32_t magnitude) {
        const int32_t index = magnitude < 0 ? 0 : (magnitude > 4 ? 4 : magnitude);
        return std::string(1, kLevels[index]);
    };
    out << " LS: " << mLeftStickAngle * kRadiansToDegrees << " " << level(mLeftStickMagnitude);
    out << " RS: " << mRightStickAngle * kRadiansToDegrees << " " << level(mRightStickMagnitude);
}

void cCharacterControlValues::Serialize(Serializer& s)
{
    for (sControlValData& control : mControlValues) s.Serialize(control, "charactercontrolvals");
}

}  // namespace Sim
