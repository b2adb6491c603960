#include "ai/path_transition.h"

#include "ai/pathfinder.h"
#include "sim/debug_render.h"

namespace AI {

namespace {

sPathTransition Make(eTransitionType type, float cost, float requiredHeight, eJumpType jumpType)
{
    sPathTransition t;
    t.mTransitionType = type;
    t.mJumpType = jumpType;
    t.mCost = cost;
    t.mRequiredHeight = requiredHeight;
    t.mWallID = kNoIndex;
    return t;
}

void SetSource(sPathTransition& t, const cPathfinder& pathfinder, unsigned node)
{
    const sNavNode* n = pathfinder.GetNavNode(node);
    t.mSourceNode = node;
    if (n) {
        t.mSourcePlatform = n->mPlatformID;
        t.mSourcePos = n->mPos;
    }
}

void SetDest(sPathTransition& t, const cPathfinder& pathfinder, unsigned node)
{
    const sNavNode* n = pathfinder.GetNavNode(node);
    t.mDestNode = node;
    if (n) {
        t.mDestPlatform = n->mPlatformID;
        t.mDestPos = n->mPos;
    }
}

}  // namespace

sPathTransition sPathTransition::CreateTransitionBetweenNavNodes(const cPathfinder& pathfinder, eTransitionType type,
                                                                 unsigned sourceNode, unsigned destNode, float cost,
                                                                 float requiredHeight, eJumpType jumpType)
{
    sPathTransition t = Make(type, cost, requiredHeight, jumpType);
    SetSource(t, pathfinder, sourceNode);
    SetDest(t, pathfinder, destNode);
    return t;
}

sPathTransition sPathTransition::CreateTransitionFromFreeNodeToNavNode(const cPathfinder& pathfinder,
                                                                       eTransitionType type, unsigned sourcePlatform,
                                                                       const Vect2& sourcePos, unsigned destNode,
                                                                       float cost, float requiredHeight,
                                                                       eJumpType jumpType)
{
    sPathTransition t = Make(type, cost, requiredHeight, jumpType);
    t.mSourceNode = kNoIndex;
    t.mSourcePlatform = sourcePlatform;
    t.mSourcePos = sourcePos;
    SetDest(t, pathfinder, destNode);
    return t;
}

sPathTransition sPathTransition::CreateTransitionFromNavNodeToFreeNode(const cPathfinder& pathfinder,
                                                                       eTransitionType type, unsigned sourceNode,
                                                                       unsigned destPlatform, const Vect2& destPos,
                                                                       float cost, float requiredHeight,
                                                                       eJumpType jumpType)
{
    sPathTransition t = Make(type, cost, requiredHeight, jumpType);
    SetSource(t, pathfinder, sourceNode);
    t.mDestNode = kNoIndex;
    t.mDestPlatform = destPlatform;
    t.mDestPos = destPos;
    return t;
}

sPathTransition sPathTransition::CreateTransitionFromFreeNodeToFreeNode(const cPathfinder&, eTransitionType type,
                                                                        unsigned sourcePlatform, const Vect2& sourcePos,
                                                                        unsigned destPlatform, const Vect2& destPos,
                                                                        float cost, float requiredHeight,
                                                                        eJumpType jumpType)
{
    sPathTransition t = Make(type, cost, requiredHeight, jumpType);
    t.mSourceNode = kNoIndex;
    t.mSourcePlatform = sourcePlatform;
    t.mSourcePos = sourcePos;
    t.mDestNode = kNoIndex;
    t.mDestPlatform = destPlatform;
    t.mDestPos = destPos;
    return t;
}

bool sPathTransition::IsValidForCaps(const sPathingCaps& caps) const
{
    switch (mTransitionType) {
        case TRANSITION_WALK:
            return true;
        case TRANSITION_FALL:
            // Against the cost, which includes the run from the landing point.
            return caps.mMaxFallDownHeight >= mCost;
        case TRANSITION_WALL:
            return caps.mCanWallClimb || caps.mMaxHopUpHeight >= mRequiredHeight;
        case TRANSITION_ONEWAY_DOWN:
            return caps.mCanJumpDownThroughOneWayPlatform;
        case TRANSITION_ONEWAY_UP:
            return caps.GetMaxJumpHeight() >= mRequiredHeight;
        case TRANSITION_JUMP_WALL:
            return caps.GetMaxJumpHeight() >= mRequiredHeight && caps.mCanWallClimb;
        default:
            return false;
    }
}

Colour sPathTransition::GetDebugColour() const
{
    switch (mTransitionType) {
        case TRANSITION_JUMP:
        case TRANSITION_JUMP_WALL:
            return Colour::WHITE;
        case TRANSITION_WALK:
            return Colour::BLUE;
        case TRANSITION_FALL:
            return Colour::RED;
        case TRANSITION_WALL:
            return Colour::YELLOW;
        case TRANSITION_ONEWAY_DOWN:
        case TRANSITION_ONEWAY_UP:
            return Colour::GREEN;
        default:
            return Colour::BLACK;
    }
}

void sPathTransition::DebugRender(Sim::cDebugRender& render, unsigned id) const
{
    const Colour colour = GetDebugColour();
    render.Line(mSourcePos, mDestPos, colour, id);
    render.Text(id, colour, mSourcePos * 0.75f + mDestPos * 0.25f, "%s\n%2.2f", GetTransitionTypeString(),
                double(mCost));
}

const char* sPathTransition::GetTransitionTypeString() const
{
    switch (mTransitionType) {
        case TRANSITION_JUMP:
            return "jump";
        case TRANSITION_WALK:
            return "walk";
        case TRANSITION_FALL:
            return "fall";
        case TRANSITION_WALL:
            return "wall";
        case TRANSITION_ONEWAY_DOWN:
            return "ow-d";
        case TRANSITION_ONEWAY_UP:
            return "ow-up";
        case TRANSITION_JUMP_WALL:
            return "jmpwall";
        default:
            return "unknown transition";
    }
}

const char* sPathTransition::GetJumpTypeString() const
{
    switch (mJumpType) {
        case JUMP_UP:
            return "jump up";
        case JUMP_LEFT:
            return "jump left";
        case JUMP_RIGHT:
            return "jump right";
        case DOUBLE_JUMP_UP:
            return "double jump up";
        case DOUBLE_JUMP_RIGHT:
            return "double jump right";
        case DOUBLE_JUMP_LEFT:
            return "double jump left";
        default:
            return "";
    }
}

void sPathTransition::Serialize(Serializer& s)
{
    s.PushMeta("pathtransition");
    s.Serialize(mTransitionType, "mTransitionType");
    s.Serialize(mJumpType, "mJumpType");
    s.Serialize(mSourcePlatform, "mSourcePlatform");
    s.Serialize(mDestPlatform, "mDestPlatform");
    s.Serialize(mSourcePos, "mSourcePos");
    s.Serialize(mDestPos, "mDestPos");
    s.Serialize(mWallID, "mWallID");
    s.PopMeta();
}

}  // namespace AI
