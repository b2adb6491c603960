#pragma once

#include <boost/circular_buffer.hpp>
#include <cstdint>
#include <vector>

#include "foundation/serializer.h"
#include "input_model/input_frame.h"
#include "sim/game_item_component.h"
#include "sim/sim_component.h"

namespace Sim {

// Press history of one control: the tick of every recent press edge, from
// which the mash rate follows.
class cMashTracker : public cSerializerAble {
public:
    // A stream may claim any capacity; more than this is refused.
    static constexpr uint32_t kMaxSamples = 1024;

    explicit cMashTracker(float samplingWindow);
    ~cMashTracker() override = default;

    void Update(bool down);
    // Presses per second over the kept samples; 0 with fewer than two.
    float GetHz() const;
    // Drops the samples and the last state; the tick keeps counting.
    void Reset();
    void Serialize(Serializer& s) override;

    float mSamplingWindow;
    uint32_t mTick = 0;
    bool mLastButtonState = false;
    boost::circular_buffer<uint32_t> mSampleRecords;  // the newest last
};

// Per-control state of a human-driven character, read from its controller's
// input frame once per step: held, pressed this step, latched press and
// release, time up and down, and mash rate. Subclasses name the controls and
// map them to the frame.
class cCharacterControlValues : public cGameItemComponent {
public:
    static constexpr uint32_t mComponentID = ComponentID::kCharacterControlValues;

    struct sControlValData : cSerializerAble {
        ~sControlValData() override = default;
        void Serialize(Serializer& s) override;

        bool mIsHeld = false;
        bool mPressedThisTick = false;
        bool mHasBeenPressed = false;   // latched until ResetPressed, a new state or Clear
        bool mHasBeenReleased = false;  // likewise
        float mTimeUp = 0.0f;
        float mTimeDown = 0.0f;
        cMashTracker mMashTracker{1.0f};
    };

    cCharacterControlValues(cGameItem* owner, uint32_t controlCount);
    ~cCharacterControlValues() override = default;

    void Update(float dt) override;
    void OnEnterNewState() override { ResetPressed(); }
    // Enabling and disabling alike drop every held and latched state.
    void SetDisableControl(bool) override { Clear(); }
    void GetDebugString(cStringBuilder& out) const override;
    int GetDebugStringOrder() const override { return 100; }
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer& s) override;

    virtual void Clear();
    virtual void DoGameSpecificUpdate(float) {}
    virtual void ReadInput() {}
    virtual const char* GetControlName(uint32_t) const { return ""; }

    // Records the control's raw state for this step; unknown indices are ignored.
    void SetControlValue(uint32_t index, bool down);
    bool IsHeld(uint32_t index) const;
    bool PressedThisTick(uint32_t index) const;
    bool HasBeenPressed(uint32_t index) const;
    bool HasBeenReleased(uint32_t index) const;
    float GetTimePressed(uint32_t index) const;
    float GetTimeReleased(uint32_t index) const;
    float GetControlMashRate(uint32_t index) const;
    void ResetPressed();
    void ResetPressed(uint32_t index);

    uint32_t GetControlCount() const { return mControlCount; }
    // Magnitude level 0 (at rest) to 3 and angle in radians from the
    // character's forward direction, 0 at rest.
    int32_t GetStickMagnitude(Input::StickIdentifier stick) const;
    float GetStickAngle(Input::StickIdentifier stick) const;

protected:
    const sControlValData* Find(uint32_t index) const
    {
        return index < mControlCount ? &mControlValues[index] : nullptr;
    }

    std::vector<sControlValData> mControlValues;
    uint32_t mControlCount;
    int32_t mLeftStickMagnitude = 0;
    int32_t mRightStickMagnitude = 0;
    float mLeftStickAngle = 0.0f;
    float mRightStickAngle = 0.0f;
};

}  // namespace Sim
