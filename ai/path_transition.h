#pragma once

#include <cstdint>

#include "ai_caps/pathing_caps.h"
#include "foundation/colour.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"

namespace Sim {
class cDebugRender;
}

namespace AI {

class cPathfinder;

enum eTransitionType : int32_t {
    TRANSITION_JUMP = 0,
    TRANSITION_WALK = 1,
    TRANSITION_FALL = 2,
    TRANSITION_WALL = 3,
    TRANSITION_ONEWAY_DOWN = 4,
    TRANSITION_ONEWAY_UP = 5,
    TRANSITION_JUMP_WALL = 6,
    TRANSITION_NONE = 7,
};

enum eJumpType : int32_t {
    JUMP_UP = 0,
    JUMP_LEFT = 1,
    JUMP_RIGHT = 2,
    DOUBLE_JUMP_UP = 3,
    DOUBLE_JUMP_RIGHT = 4,
    DOUBLE_JUMP_LEFT = 5,
    JUMP_NONE = 6,
};

constexpr unsigned kNoIndex = 0xFFFFFFFFu;

// One edge of the navigation graph, and one step of a path.
struct sPathTransition : public cSerializerAble {
    eTransitionType mTransitionType = TRANSITION_NONE;
    eJumpType mJumpType = JUMP_NONE;
    unsigned mSourceNode = kNoIndex;
    unsigned mDestNode = kNoIndex;
    unsigned mSourcePlatform = kNoIndex;
    unsigned mDestPlatform = kNoIndex;
    float mCost = 0.0f;
    float mRequiredHeight = 0.0f;
    unsigned mWallID = kNoIndex;
    Vect2 mSourcePos;
    Vect2 mDestPos;

    // Node indexes given here must be valid indexes of the pathfinder's nodes.
    static sPathTransition CreateTransitionBetweenNavNodes(const cPathfinder& pathfinder, eTransitionType type,
                                                           unsigned sourceNode, unsigned destNode, float cost,
                                                           float requiredHeight, eJumpType jumpType);
    static sPathTransition CreateTransitionFromFreeNodeToNavNode(const cPathfinder& pathfinder, eTransitionType type,
                                                                 unsigned sourcePlatform, const Vect2& sourcePos,
                                                                 unsigned destNode, float cost, float requiredHeight,
                                                                 eJumpType jumpType);
    static sPathTransition CreateTransitionFromNavNodeToFreeNode(const cPathfinder& pathfinder, eTransitionType type,
                                                                 unsigned sourceNode, unsigned destPlatform,
                                                                 const Vect2& destPos, float cost, float requiredHeight,
                                                                 eJumpType jumpType);
    static sPathTransition CreateTransitionFromFreeNodeToFreeNode(const cPathfinder& pathfinder, eTransitionType type,
                                                                  unsigned sourcePlatform, const Vect2& sourcePos,
                                                                  unsigned destPlatform, const Vect2& destPos,
                                                                  float cost, float requiredHeight, eJumpType jumpType);

    // Jumps are computed for one jump id and never pass this test.
    bool IsValidForCaps(const sPathingCaps& caps) const;

    Colour GetDebugColour() const;
    void DebugRender(Sim::cDebugRender& render, unsigned id) const;
    const char* GetTransitionTypeString() const;
    const char* GetJumpTypeString() const;

    // Nodes, cost and required height are not part of the stream.
    void Serialize(Serializer& s) override;

    // Bytes of one serialised transition.
    static constexpr size_t kSerializedSize = 36;
};

}  // namespace AI
