#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "foundation/serializer.h"

namespace Sim {

// One piece of a platform's motion: a straight line, an arc or a pause, played
// over its duration with eased timing. Positions are offsets from the
// platform's base position.
class cMovingPlatformPathSegment : public cSerializerAble {
public:
    enum eSegType : int32_t {
        kLinear = 0,
        kCircular = 1,
        kPause = 2,
    };

    int32_t mSegType = kPause;
    Vect2 mStartPoint;
    float mDuration = 0.0f;
    float mEaseIn = 0.0f;
    float mEaseOut = 0.0f;
    Vect2 mTotalMovement;
    float mRadius = 0.0f;
    float mStartAngle = 0.0f;
    float mRadialDistance = 0.0f;

    cMovingPlatformPathSegment() = default;

    static cMovingPlatformPathSegment CreateLinearPath(const Vect2& movement, float duration);
    static cMovingPlatformPathSegment CreateCircularPath(float radius, float startAngle, float radialDistance,
                                                         float duration);
    static cMovingPlatformPathSegment CreatePause(float duration);

    void Serialize(Serializer& s) override;
    virtual float GetDuration() const { return mDuration; }
    // Offset units per second at time fraction t; (0, 0) without a positive duration.
    virtual Vect2 GetSpeed(float t) const;

    // The first half is shaped by the ease-in strength, the second by the ease-out one.
    float GetEasedTime(float t) const;
    Vect2 GetPosition(float t) const;

private:
    // d(eased time)/dt.
    float GetEasedRate(float t) const;
};

// A chain of path segments and where playback stands in it.
class cMovingPlatformPath : public cSerializerAble {
public:
    enum ePlayMode : int32_t {
        kOnce = 0,
        kPingPong = 1,
        kLoop = 2,
    };

    // Segment boundaries one Update may cross; beyond it the step is cut short
    // (a huge step, or a loop of zero-length segments, would never end).
    static constexpr int kMaxSegmentCrossings = 1024;

    std::vector<cMovingPlatformPathSegment> mSegs;
    bool mReverse = false;
    int32_t mCurrentSegmentIndex = 0;
    int32_t mPlayMode = kPingPong;
    float mElapsedTime = 0.0f;
    float mCurrentSegmentNormTime = 0.0f;
    float mDuration = 0.0f;
    std::string mName;

    cMovingPlatformPath() = default;

    // The level file's play-mode text: "Once", "Ping-Pong" or "Loop"; anything else plays ping-pong.
    static int32_t PlayModeFromName(const std::string& name);

    // Chains the segment on at the end of the last one.
    void AddPathSeg(const cMovingPlatformPathSegment& segment);
    // Forwards from the first segment's start, or backwards from the last one's end.
    void Start(bool reverse);
    // Back to the first segment's start; the direction and play mode stay.
    void Reset();
    // Drops the segments and playback state; the name stays.
    void Clear();
    void Update(float dt);

    Vect2 GetCurrentPosition() const;
    Vect2 GetCurrentSpeed() const;
    float GetDuration() const { return mDuration; }

    void Serialize(Serializer& s) override;

private:
    float SegDuration(int32_t index) const { return mSegs[size_t(index)].GetDuration(); }

    // A path that cuts one step short (a loop of zero-length segments) cuts
    // every step short: it says so once. Not part of the saved form.
    bool mReportedCutShort = false;
};

}  // namespace Sim
