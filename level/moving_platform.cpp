#include "level/moving_platform.h"

#include <algorithm>

#include "foundation/geometry/segment2d.h"
#include "foundation/hash.h"

namespace Sim {

namespace {
constexpr float kHalfWidthStep = 32.0f;
constexpr float kHeightStep = 64.0f;
constexpr int32_t kPlatformDrawGroup = 0;
constexpr int32_t kPlatformDepth = -10000;
}  // namespace

void cMovingPlatform::GenerateOneWay(unsigned width)
{
    const float w = kHalfWidthStep * float(width);
    AddSegment(cCollisionSegment(mID, 0, Segment2d(Vect2(-w, 0.0f), Vect2(w, 0.0f)), true, TagSet::kEmptyTags));
}

void cMovingPlatform::GenerateBar(unsigned width, unsigned height)
{
    const float w = kHalfWidthStep * float(width);
    const float h = kHeightStep * float(height);

    cCollisionSegment top(mID, 0, Segment2d(Vect2(-w, 0.0f), Vect2(w, 0.0f)), false, TagSet::kEmptyTags);
    top.AddStartNeighbour(1, kJoinLedge);
    top.AddEndNeighbour(2, kJoinLedge);

    cCollisionSegment left(mID, 1, Segment2d(Vect2(-w, -h), Vect2(-w, 0.0f)), false, TagSet::kEmptyTags);
    left.AddStartNeighbour(3, kJoinCeiling);
    left.AddEndNeighbour(0, kJoinLedge);

    cCollisionSegment right(mID, 2, Segment2d(Vect2(w, 0.0f), Vect2(w, -h)), false, TagSet::kEmptyTags);
    right.AddStartNeighbour(0, kJoinLedge);
    right.AddEndNeighbour(3, kJoinCeiling);

    cCollisionSegment bottom(mID, 3, Segment2d(Vect2(w, -h), Vect2(-w, -h)), false, TagSet::kEmptyTags);
    bottom.AddStartNeighbour(2, kJoinCeiling);
    bottom.AddEndNeighbour(1, kJoinCeiling);

    AddSegment(top);
    AddSegment(left);
    AddSegment(right);
    AddSegment(bottom);
}

void cMovingPlatform::AddSegment(const cCollisionSegment& segment)
{
    mSegments.push_back(segment);
    mSegments.back().mID = unsigned(mSegments.size() - 1);

    // Read the stored copy: the argument may live in this very list.
    const Vect2 a = mSegments.back().mSegment.mStart;
    const Vect2 b = mSegments.back().mSegment.mEnd;
    mBBMax = Vect2(std::max({mBBMax.x, a.x, b.x}), std::max({mBBMax.y, a.y, b.y}));
    mBBMin = Vect2(std::min({mBBMin.x, a.x, b.x}), std::min({mBBMin.y, a.y, b.y}));
    mMaxRadSq = std::max(mBBMax.LengthSquared(), mBBMin.LengthSquared());
}

void cMovingPlatform::SetPath(const cMovingPlatformPath& path)
{
    mPath = path;
    mPath.Start(false);
    mPathOffset = mPath.GetCurrentPosition();
}

void cMovingPlatform::Initialize(cSimulation* simulation)
{
    mSimulation = simulation;
    mPath.Reset();
    mPaused = !mStartEnabled;
}

void cMovingPlatform::SetID(unsigned id)
{
    for (cCollisionSegment& seg : mSegments) seg.mWorldID = id;
}

void cMovingPlatform::Update(float dt)
{
    if (!mPaused) mPath.Update(dt);
    mLastPathOffset = mPathOffset;
    mPathOffset = mPath.GetCurrentPosition();
}

void cMovingPlatform::FillOutReplayPacket(Replay::sBasicItemReplayPacket& packet) const
{
    packet.mLayer = kPlatformDrawGroup;
    packet.mDepth = kPlatformDepth;
    packet.mBankHash = mVisualizerHash;
    packet.mAnimHash = Util::HashI("platform");
    packet.mTime = 0.0f;
    packet.mPlayMode = 1;
    packet.mPosition = GetOffset();
    packet.mRotation = 0.0f;
    packet.mName = mPath.mName;
}

bool cMovingPlatform::GetFirstCollision(const Vect2& from, const Vect2& to, float radius,
                                        const cCollisionSegment*& segment, CollisionPoint& point) const
{
    const Vect2 offset = GetOffset();
    const Segment2d cast(from - offset, to - offset);
    const Vect2 movement = GetMovement();

    float best = -1.0f;
    for (const cCollisionSegment& seg : mSegments) {
        CollisionPoint hit;
        if (!CollisionTests::TestMovingCircleAgainstMovingSegment(cast, radius, seg.mSegment, movement, hit)) continue;
        // Strictly earlier only, so the lower index wins a tie.
        if (best < 0.0f || hit.mTime < best) {
            segment = &seg;
            point = hit;
            best = hit.mTime;
        }
    }
    return best >= 0.0f;
}

const cCollisionSegment* cMovingPlatform::GetCollisionSegment(unsigned id) const
{
    return id < mSegments.size() ? &mSegments[id] : nullptr;
}

cCollisionSegment* cMovingPlatform::GetCollisionSegment(unsigned id)
{
    return id < mSegments.size() ? &mSegments[id] : nullptr;
}

void cMovingPlatform::Serialize(Serializer& s)
{
    s.PushMeta("cMovingPlatform");
    s.Serialize(mID, "mID");
    s.Serialize(mBBMin, "mBBMin");
    s.Serialize(mBBMax, "mBBMax");
    s.Serialize(mPath, "mPath");
    s.Serialize(mPathOffset, "mPathOffset");
    s.Serialize(mLastPathOffset, "mLastPathOffset");
    s.Serialize(mBasePosition, "mBasePosition");
    s.Serialize(mPaused, "mPaused");
    s.Serialize(mMaxRadSq, "mMaxRadSq");
    s.Serialize(mSegments, "mSegments");
    s.Serialize(mStartEnabled, "mStartEnabled");
    s.Serialize(mTags, "mTags");
    s.PopMeta();
}

}  // namespace Sim
