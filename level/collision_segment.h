#pragma once

#include <cstdint>
#include <vector>

#include "foundation/geometry/segment2d.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "foundation/value_store.h"

namespace Sim {

class cCollisionWorld;

// Fixed at construction from the segment's direction.
enum eSegType : int32_t {
    kSegSlope = 0,
    kSegWall = 1,
    kSegFloor = 2,
    kSegCeiling = 3,
};

// How two segment ends meet. The numbers are stored and compared (the physics
// takes the highest join at an end), so never renumber them.
enum eSegJoin : int32_t {
    kJoinNone = 0,
    kJoinCeiling = 1,
    kJoinOneWay = 2,
    kJoinWall = 3,
    kJoinLedge = 4,
    kJoinSlopeLedge = 5,
    kJoinFloor = 6,
    kJoinCorner = 7,
};

constexpr unsigned kNoID = 0xFFFFFFFFu;

// One join at a segment end: its kind and the neighbour's id in the same world.
struct sNeighbourInfo : public cSerializerAble {
    eSegJoin mJoinType = kJoinNone;
    unsigned mID = kNoID;

    sNeighbourInfo() = default;
    sNeighbourInfo(eSegJoin join, unsigned id) : mJoinType(join), mID(id) {}

    void Serialize(Serializer& s) override;
};

// One directed line of level or moving-platform collision. It is only hit from
// the side its normal faces; floors and slopes run left to right, so their
// start is their left end.
class cCollisionSegment : public cSerializerAble {
public:
    Segment2d mSegment;
    unsigned mID = kNoID;
    unsigned mWorldID = 0;
    eSegType mSegType = kSegWall;
    bool mOneSided = false;
    std::vector<sNeighbourInfo> mStartNeighbours;
    std::vector<sNeighbourInfo> mEndNeighbours;
    unsigned mPlatformID = kNoID;
    // Not serialised: rebuilt with the level.
    unsigned mWallID = kNoID;
    TagSet mTags;

    cCollisionSegment() = default;
    cCollisionSegment(unsigned worldID, unsigned id, const Segment2d& segment, bool oneSided, const TagSet& tags);

    // Everything but mWallID, which the level rebuilds.
    void Serialize(Serializer& s) override;

    static eSegType ClassifySegment(const Segment2d& segment);

    void AddStartNeighbour(unsigned id, eSegJoin join) { mStartNeighbours.emplace_back(join, id); }
    void AddEndNeighbour(unsigned id, eSegJoin join) { mEndNeighbours.emplace_back(join, id); }

    // Floods the id over chains of floor joins (walls: wall joins). A segment
    // that already has an id stops the flood.
    void SpreadPlatformID(cCollisionWorld* world, unsigned platformID);
    void SpreadWallID(cCollisionWorld* world, unsigned wallID);

    const cCollisionSegment* GetSiblingByID(const cCollisionWorld* world, unsigned id) const;
    cCollisionSegment* GetSiblingByID(cCollisionWorld* world, unsigned id) const;

    bool IsWall() const { return mSegType == kSegWall; }
    bool IsFloorKind() const { return mSegType == kSegFloor || mSegType == kSegSlope; }

    // Wall queries; false on any other kind. Out parameters are written only on true.
    bool HasCornerAtBottom() const;
    bool HasCeilingAtTop() const;
    bool GetTopLedgeNeighbourID(unsigned& id) const;
    bool HasLedgeAtTop() const;
    bool GetBottomCornerNeighbourID(unsigned& id) const;

    // Floor and slope queries; false on any other kind.
    bool HasLeftCorner() const;
    bool HasRightCorner() const;
    bool HasLeftLedge() const;
    bool HasRightLedge() const;
    bool GetLeftWallID(unsigned& id) const;
    bool GetRightWallID(unsigned& id) const;
    bool GetClosestLedgeWallSegID(const Vect2& point, unsigned& id) const;

    // Height from this wall's bottom to the top of the walls stacked on it; 0 for other kinds.
    float GetWallHeight(const cCollisionWorld* world) const;
    // Length of the chain of walls joined beyond this segment's upper (or lower) end.
    float FollowWallHeight(const cCollisionWorld* world, bool up) const;
};

}  // namespace Sim
