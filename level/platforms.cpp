#include "level/platforms.h"

#include <algorithm>
#include <cmath>

#include "foundation/binary_stream.h"
#include "foundation/log.h"

namespace Sim {

namespace {

float MinX(const Segment2d& s)
{
    return std::min(s.mStart.x, s.mEnd.x);
}
float MaxX(const Segment2d& s)
{
    return std::max(s.mStart.x, s.mEnd.x);
}
float MinY(const Segment2d& s)
{
    return std::min(s.mStart.y, s.mEnd.y);
}
float MaxY(const Segment2d& s)
{
    return std::max(s.mStart.y, s.mEnd.y);
}

bool PlatformsIsVertical(const Segment2d& s)
{
    return std::fabs(s.mDirection.x) < 0.001f;
}

}  // namespace

// ---- cPlatform ----

bool sPlatformSortPred::operator()(const cCollisionSegment* a, const cCollisionSegment* b) const
{
    return MinX(a->mSegment) < MinX(b->mSegment);
}

void cPlatform::AddSegment(const cCollisionSegment* segment)
{
    const Segment2d& s = segment->mSegment;
    if (mSegments.empty()) {
        mMinX = MinX(s);
        mMaxX = MaxX(s);
    } else {
        mMinX = std::min(mMinX, MinX(s));
        mMaxX = std::max(mMaxX, MaxX(s));
    }
    mSegments.push_back(segment);
}

void cPlatform::Finalize()
{
    std::sort(mSegments.begin(), mSegments.end(), sPlatformSortPred());
}

bool cPlatform::GetYPosForX(float x, float& y) const
{
    y = 0.0f;
    for (const cCollisionSegment* seg : mSegments)
        if (seg->mSegment.GetYPosAtProjectedPoint(x, y)) return true;
    return false;
}

float cPlatform::GetProjected(const Vect2& point) const
{
    return (point.x - mMinX) / (mMaxX - mMinX);
}

Vect2 cPlatform::GetParameterizedPosition(float t) const
{
    t = std::clamp(t, 0.0f, 1.0f);
    const float x = (1.0f - t) * mMinX + t * mMaxX;
    float y = 0.0f;
    for (const cCollisionSegment* seg : mSegments)
        if (seg->mSegment.GetYPosAtProjectedPoint(x, y)) break;
    return Vect2(x, y);
}

Vect2 cPlatform::GetMidPoint() const
{
    const float x = (mMinX + mMaxX) * 0.5f;
    for (const cCollisionSegment* seg : mSegments) {
        float y;
        if (seg->mSegment.GetYPosAtProjectedPoint(Vect2(x, 0.0f), y)) return Vect2(x, y);
    }
    // A platform with a gap in the middle.
    return GetLeftPos();
}

const cCollisionSegment* cPlatform::GetSegmentAtX(float x) const
{
    for (const cCollisionSegment* seg : mSegments)
        if (MinX(seg->mSegment) <= x && x <= MaxX(seg->mSegment)) return seg;
    return nullptr;
}

// ---- cWall ----

bool sWallSortPred::operator()(const cCollisionSegment* a, const cCollisionSegment* b) const
{
    return MinY(a->mSegment) < MinY(b->mSegment);
}

void cWall::AddSegment(const cCollisionSegment* segment)
{
    const Segment2d& s = segment->mSegment;
    if (PlatformsIsVertical(s)) {
        const bool first = std::none_of(mSegments.begin(), mSegments.end(),
                                        [](const cCollisionSegment* w) { return PlatformsIsVertical(w->mSegment); });
        if (first) {
            mBottomY = MinY(s);
            mTopY = MaxY(s);
            mXPos = s.mStart.x;
        } else {
            mBottomY = std::min(mBottomY, MinY(s));
            mTopY = std::max(mTopY, MaxY(s));
        }
    }
    mSegments.push_back(segment);
}

void cWall::Finalize()
{
    std::sort(mSegments.begin(), mSegments.end(), sWallSortPred());
}

Vect2 cWall::GetParameterizedPosition(float t) const
{
    t = std::clamp(t, 0.0f, 1.0f);
    return Vect2(mXPos, (1.0f - t) * mBottomY + t * mTopY);
}

unsigned cWall::GetLedgeSegID() const
{
    unsigned id;
    if (mSegments.empty() || !mSegments.back()->GetTopLedgeNeighbourID(id)) return kNoID;
    return id;
}

unsigned cWall::GetCornerSegID() const
{
    unsigned id;
    if (mSegments.empty() || !mSegments.front()->GetBottomCornerNeighbourID(id)) return kNoID;
    return id;
}

bool cWall::HasBottomCorner() const
{
    return !mSegments.empty() && mSegments.front()->HasCornerAtBottom();
}

bool cWall::HasLedgeAtTop() const
{
    return !mSegments.empty() && mSegments.back()->HasLedgeAtTop();
}

float cWall::GetXPos() const
{
    return mSegments.empty() ? 0.0f : mSegments.front()->mSegment.mStart.x;
}

Vect2 cWall::GetNormal() const
{
    return mSegments.empty() ? Vect2(1.0f, 0.0f) : mSegments.front()->mSegment.mNormal;
}

// ---- ShimmyTrack ----

bool ShimmyTrack::LoadTrack(BinaryReader& reader)
{
    const uint32_t count = reader.ReadUInt32();
    if (reader.mFailed) {
        db::Log(db::GAME_ID, "Shimmy track: the point count is missing");
        return false;
    }
    // With fewer than two points there is no segment to hold the last one.
    if (count < 2) {
        db::Log(db::GAME_ID, "Shimmy track refused: %u points, at least 2 are needed", count);
        return false;
    }
    // Each segment takes a point and a tag count at least.
    if (!reader.CheckCount(count - 1, 12)) {
        db::Log(db::GAME_ID, "Shimmy track refused: %u points do not fit in the data left", count);
        return false;
    }
    mSegments.clear();
    mSegments.resize(count - 1);
    for (ShimmySegment& seg : mSegments) {
        seg.mStartPoint = reader.ReadVector2();
        if (!seg.mTags.Load(reader)) break;
    }
    mSegments.back().mEndPoint = reader.ReadVector2();
    if (reader.mFailed) {
        db::Log(db::GAME_ID, "Shimmy track refused: its %u points run past the end of the data", count);
        mSegments.clear();
        return false;
    }
    for (size_t i = 0; i + 1 < mSegments.size(); ++i) mSegments[i].mEndPoint = mSegments[i + 1].mStartPoint;
    for (ShimmySegment& seg : mSegments) seg.mSegment = Segment2d(seg.mStartPoint, seg.mEndPoint);
    return true;
}

}  // namespace Sim
