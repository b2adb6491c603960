#include "level/moving_platform_path.h"

#include <algorithm>
#include <cmath>

#include "foundation/log.h"

namespace Sim {

cMovingPlatformPathSegment cMovingPlatformPathSegment::CreateLinearPath(const Vect2& movement, float duration)
{
    cMovingPlatformPathSegment seg;
    seg.mSegType = kLinear;
    seg.mTotalMovement = movement;
    seg.mDuration = duration;
    return seg;
}

cMovingPlatformPathSegment cMovingPlatformPathSegment::CreateCircularPath(float radius, float startAngle,
                                                                          float radialDistance, float duration)
{
    cMovingPlatformPathSegment seg;
    seg.mSegType = kCircular;
    seg.mRadius = radius;
    seg.mStartAngle = startAngle;
    seg.mRadialDistance = radialDistance;
    seg.mDuration = duration;
    return seg;
}

cMovingPlatformPathSegment cMovingPlatformPathSegment::CreatePause(float duration)
{
    cMovingPlatformPathSegment seg;
    seg.mSegType = kPause;
    seg.mDuration = duration;
    return seg;
}

void cMovingPlatformPathSegment::Serialize(Serializer& s)
{
    // The block name is part of the saved form; keep its spelling.
    s.PushMeta("cMovingPlayformPathSegment");
    s.Serialize(mSegType, "mSegType");
    s.Serialize(mStartPoint, "mStartPoint");
    s.Serialize(mDuration, "mDuration");
    s.Serialize(mTotalMovement, "mTotalMovement");
    s.Serialize(mRadius, "mRadius");
    s.Serialize(mStartAngle, "mStartAngle");
    s.Serialize(mRadialDistance, "mRadialDistance");
    s.Serialize(mEaseIn, "mEaseIn");
    s.Serialize(mEaseOut, "mEaseOut");
    s.PopMeta();
}

float cMovingPlatformPathSegment::GetEasedTime(float t) const
{
    t = std::clamp(t, 0.0f, 1.0f);
    if (t < 0.5f) return 0.5f * Util::AuthoringEase(2.0f * t, -mEaseIn);
    return 0.5f * (1.0f + Util::AuthoringEase(2.0f * t - 1.0f, mEaseOut));
}

float cMovingPlatformPathSegment::GetEasedRate(float t) const
{
    t = std::clamp(t, 0.0f, 1.0f);
    if (t < 0.5f) return Util::AuthoringEaseDP(2.0f * t, -mEaseIn);
    return Util::AuthoringEaseDP(2.0f * t - 1.0f, mEaseOut);
}

Vect2 cMovingPlatformPathSegment::GetPosition(float t) const
{
    const float e = GetEasedTime(t);
    switch (mSegType) {
        case kLinear:
            return mStartPoint + mTotalMovement * e;
        case kCircular: {
            const float a = mStartAngle + e * mRadialDistance;
            return Vect2(mStartPoint.x + mRadius * (std::cos(a) - std::cos(mStartAngle)),
                         mStartPoint.y + mRadius * (std::sin(a) - std::sin(mStartAngle)));
        }
        case kPause:
            return mStartPoint;
        default:
            return Vect2::Zero;
    }
}

Vect2 cMovingPlatformPathSegment::GetSpeed(float t) const
{
    const float rate = GetEasedRate(t);
    if (!(mDuration > 0.0f)) return Vect2::Zero;
    switch (mSegType) {
        case kLinear:
            return mTotalMovement * rate / mDuration;
        case kCircular: {
            // The derivative of the arc position: tangent to the circle, with
            // the sign of the swept angle.
            const float a = mStartAngle + GetEasedTime(t) * mRadialDistance;
            const float angularRate = mRadialDistance * rate / mDuration;
            return Vect2(-std::sin(a), std::cos(a)) * (mRadius * angularRate);
        }
        default:
            return Vect2::Zero;
    }
}

int32_t cMovingPlatformPath::PlayModeFromName(const std::string& name)
{
    if (name == "Once") return kOnce;
    if (name == "Ping-Pong") return kPingPong;
    if (name == "Loop") return kLoop;
    return kPingPong;
}

void cMovingPlatformPath::AddPathSeg(const cMovingPlatformPathSegment& segment)
{
    cMovingPlatformPathSegment copy = segment;
    if (!mSegs.empty()) copy.mStartPoint = mSegs.back().GetPosition(1.0f);
    mSegs.push_back(copy);
    mDuration += segment.GetDuration();
}

void cMovingPlatformPath::Start(bool reverse)
{
    mElapsedTime = 0.0f;
    if (!reverse) {
        mCurrentSegmentIndex = 0;
        mCurrentSegmentNormTime = 0.0f;
    } else {
        mCurrentSegmentIndex = mSegs.empty() ? 0 : int32_t(mSegs.size()) - 1;
        mCurrentSegmentNormTime = 1.0f;
    }
    mReverse = reverse;
}

void cMovingPlatformPath::Reset()
{
    mElapsedTime = 0.0f;
    mCurrentSegmentNormTime = 0.0f;
    mCurrentSegmentIndex = 0;
}

void cMovingPlatformPath::Clear()
{
    std::string name = std::move(mName);
    *this = cMovingPlatformPath();
    mName = std::move(name);
}

void cMovingPlatformPath::Update(float dt)
{
    if (mSegs.empty()) return;
    mElapsedTime += dt;

    const int32_t last = int32_t(mSegs.size()) - 1;
    int32_t index = mCurrentSegmentIndex;
    float f = mCurrentSegmentNormTime;
    // A segment without a positive duration is passed at once: it stays pinned
    // at its far end and `carry` holds the seconds still to play beyond it.
    float carry = 0.0f;

    // Enters segment i with x seconds already played into it.
    auto enterForwards = [&](int32_t i, float x) {
        index = i;
        const float d = SegDuration(i);
        if (d > 0.0f) {
            f = x / d;
        } else {
            f = 1.0f;
            carry = x;
        }
    };
    auto enterBackwards = [&](int32_t i, float x) {
        index = i;
        const float d = SegDuration(i);
        if (d > 0.0f) {
            f = 1.0f - x / d;
        } else {
            f = 0.0f;
            carry = x;
        }
    };

    {
        const float d = SegDuration(index);
        if (d > 0.0f) {
            f += (mReverse ? -dt : dt) / d;
        } else {
            f = mReverse ? 0.0f : 1.0f;
            carry = dt;
        }
    }

    int crossings = 0;
    for (;;) {
        const float d = SegDuration(index);
        float x;  // seconds past the boundary in the current direction
        if (d > 0.0f) {
            if (!mReverse && f > 1.0f)
                x = (f - 1.0f) * d;
            else if (mReverse && f < 0.0f)
                x = -f * d;
            else
                break;
        } else {
            if (!(carry > 0.0f)) break;
            x = carry;
        }
        carry = 0.0f;

        if (++crossings > kMaxSegmentCrossings) {
            if (!mReportedCutShort)
                db::Log(db::GAME_ID, "cMovingPlatformPath::Update -- step of %f s crosses too many segments, cut short",
                        double(dt));
            mReportedCutShort = true;
            f = std::clamp(f, 0.0f, 1.0f);
            break;
        }

        if (!mReverse) {
            if (index < last) {
                enterForwards(index + 1, x);
            } else if (mPlayMode == kOnce) {
                f = 1.0f;
            } else if (mPlayMode == kLoop) {
                enterForwards(0, x);
            } else {
                mReverse = true;
                enterBackwards(index, x);
            }
        } else {
            if (index > 0) {
                enterBackwards(index - 1, x);
            } else if (mPlayMode == kOnce) {
                f = 0.0f;
            } else if (mPlayMode == kLoop) {
                enterBackwards(last, x);
            } else {
                mReverse = false;
                enterForwards(index, x);
            }
        }
    }

    mCurrentSegmentIndex = index;
    mCurrentSegmentNormTime = f;
}

Vect2 cMovingPlatformPath::GetCurrentPosition() const
{
    if (mSegs.empty()) return Vect2::Zero;
    return mSegs[size_t(mCurrentSegmentIndex)].GetPosition(mCurrentSegmentNormTime);
}

Vect2 cMovingPlatformPath::GetCurrentSpeed() const
{
    if (mSegs.empty()) return Vect2::Zero;
    const Vect2 speed = mSegs[size_t(mCurrentSegmentIndex)].GetSpeed(mCurrentSegmentNormTime);
    return mReverse ? -speed : speed;
}

void cMovingPlatformPath::Serialize(Serializer& s)
{
    s.PushMeta("cMovingPlatformPath");
    s.Serialize(mSegs, "mSegs");
    s.Serialize(mElapsedTime, "mElapsedTime");
    s.Serialize(mPlayMode, "mPlayMode");
    s.Serialize(mCurrentSegmentIndex, "mCurrentSegmentIndex");
    s.Serialize(mCurrentSegmentNormTime, "mCurrentSegmentNormTime");
    s.Serialize(mReverse, "mReverse");
    s.Serialize(mDuration, "mDuration");
    s.PopMeta();

    if (!s.IsReading()) return;
    // A damaged stream must not leave a mode that no rule handles or an index
    // outside the chain: fail the read and keep a playable path.
    if (mPlayMode < kOnce || mPlayMode > kLoop) {
        db::Log(db::GAME_ID, "cMovingPlatformPath::Serialize -- unknown play mode %d", int(mPlayMode));
        s.GetReader().Fail();
        mPlayMode = kPingPong;
    }
    const int32_t count = int32_t(mSegs.size());
    if (mCurrentSegmentIndex < 0 || mCurrentSegmentIndex >= std::max(count, 1)) {
        db::Log(db::GAME_ID, "cMovingPlatformPath::Serialize -- segment index %d outside %d segments",
                int(mCurrentSegmentIndex), int(count));
        s.GetReader().Fail();
        mCurrentSegmentIndex = 0;
    }
}

}  // namespace Sim
