#pragma once

#include <vector>

#include "foundation/geometry/segment2d.h"
#include "foundation/maths.h"
#include "foundation/value_store.h"
#include "level/collision_segment.h"

class BinaryReader;

namespace Sim {

// A walkable run of floors and slopes joined end to end. Never built empty.
class cPlatform {
public:
    // Left to right after Finalize.
    std::vector<const cCollisionSegment*> mSegments;
    unsigned mID;
    float mMinX = 0.0f;
    float mMaxX = 0.0f;

    explicit cPlatform(unsigned id) : mID(id) {}

    void AddSegment(const cCollisionSegment* segment);
    void Finalize();

    // y of the first segment over x; when none covers it, y holds the nearer
    // end's y of the last segment and the answer is false.
    bool GetYPosForX(float x, float& y) const;
    // 0 at the left end, 1 at the right; not clamped.
    float GetProjected(const Vect2& point) const;
    Vect2 GetParameterizedPosition(float t) const;
    // Inline: the AI asks for a platform's ends many times a step.
    Vect2 GetLeftPos() const
    {
        const Segment2d& s = mSegments.front()->mSegment;
        return s.mEnd.x > s.mStart.x ? s.mStart : s.mEnd;
    }
    Vect2 GetRightPos() const
    {
        const Segment2d& s = mSegments.back()->mSegment;
        return s.mEnd.x > s.mStart.x ? s.mEnd : s.mStart;
    }
    Vect2 GetMidPoint() const;
    // The first segment whose x range (ends included) holds x; null if none.
    const cCollisionSegment* GetSegmentAtX(float x) const;
};

struct sPlatformSortPred {
    bool operator()(const cCollisionSegment* a, const cCollisionSegment* b) const;
};

// A vertical run of wall segments stacked on each other.
class cWall {
public:
    // Bottom to top after Finalize.
    std::vector<const cCollisionSegment*> mSegments;
    unsigned mID;
    float mTopY = 0.0f;
    float mBottomY = 0.0f;
    float mXPos = 0.0f;

    explicit cWall(unsigned id) : mID(id) {}

    void AddSegment(const cCollisionSegment* segment);
    void Finalize();

    Vect2 GetParameterizedPosition(float t) const;
    unsigned GetLedgeSegID() const;
    unsigned GetCornerSegID() const;
    bool HasBottomCorner() const;
    bool HasLedgeAtTop() const;
    // The bottom segment's start x, not mXPos.
    float GetXPos() const;
    Vect2 GetNormal() const;
};

struct sWallSortPred {
    bool operator()(const cCollisionSegment* a, const cCollisionSegment* b) const;
};

// A polyline a character can shimmy along; segment i runs from point i to point i + 1.
class ShimmyTrack {
public:
    struct ShimmySegment {
        TagSet mTags;
        Segment2d mSegment;
        Vect2 mStartPoint;
        Vect2 mEndPoint;
    };

    std::vector<ShimmySegment> mSegments;

    // One track record: point count, then each point followed by the tags of
    // the segment it starts, then the last point. False, with a log line, for
    // a record of fewer than two points or one that overruns the data.
    bool LoadTrack(BinaryReader& reader);
};

}  // namespace Sim
