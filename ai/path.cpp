#include "ai/path.h"

#include "ai/pathfinder.h"
#include "foundation/log.h"
#include "foundation/string_builder.h"

namespace AI {

void cPath::Clear()
{
    mTransitions.clear();
    mValid = false;
    mGoalPlatform = kNoIndex;
}

void cPath::AddTransition(const sPathTransition& t)
{
    mTransitions.push_back(t);
    mValid = true;
    mGoalPlatform = t.mDestPlatform;
}

void cPath::NextStep()
{
    if (!mTransitions.empty()) mTransitions.erase(mTransitions.begin());
}

bool cPath::ContainsPlatform(unsigned platformID) const
{
    for (const sPathTransition& t : mTransitions)
        if (t.mSourcePlatform == platformID || t.mDestPlatform == platformID) return true;
    return false;
}

void cPath::GetDebugString(cStringBuilder& out) const
{
    out.Reset();
    for (const sPathTransition& t : mTransitions)
        out << t.GetTransitionTypeString() << " " << t.mSourcePlatform << "->" << t.mDestPlatform << "\n";
}

void cPath::DebugRender(Sim::cDebugRender* render, unsigned id) const
{
    if (!render) return;
    for (const sPathTransition& t : mTransitions) t.DebugRender(*render, id);
}

namespace {

// The node of a platform at a place: a step from or to a node took the node's place exactly.
unsigned NodeAt(const cPathfinder& pathfinder, unsigned platform, const Vect2& pos)
{
    for (const sNavNode* node : pathfinder.GetPlatformNodes(platform))
        if (node && node->mPos.x == pos.x && node->mPos.y == pos.y) return node->mIndex;
    return kNoIndex;
}

}  // namespace

void cPath::FindGraphLinks(const cPathfinder& pathfinder)
{
    for (sPathTransition& t : mTransitions) {
        t.mSourceNode = NodeAt(pathfinder, t.mSourcePlatform, t.mSourcePos);
        t.mDestNode = NodeAt(pathfinder, t.mDestPlatform, t.mDestPos);
        const sNavNode* source = pathfinder.GetNavNode(t.mSourceNode);
        if (!source || t.mDestNode == kNoIndex) continue;
        // Only the graph's own steps have a cost of their own (a jump's is not read on the way).
        const auto it = source->mTransitions.find(t.mDestNode);
        if (it == source->mTransitions.end() || it->second.mTransitionType != t.mTransitionType) continue;
        t.mCost = it->second.mCost;
        t.mRequiredHeight = it->second.mRequiredHeight;
    }
}

void cPath::Serialize(Serializer& s)
{
    if (!s.IsReading()) {
        s.Serialize(mTransitions, "mTransitions");
        s.Serialize(mValid, "mValid");
        s.Serialize(mGoalPlatform, "mGoalPlatform");
        return;
    }
    BinaryReaderChecked& reader = s.GetReader();
    const uint32_t count = reader.ReadUInt32();
    // A count the bytes left cannot hold is refused before anything grows.
    if (!reader.CheckCount(count, sPathTransition::kSerializedSize)) {
        db::Log(db::GAME_ID, "Path refused: %u transitions do not fit in the data left", count);
        Clear();
        return;
    }
    mTransitions.resize(count);
    for (sPathTransition& t : mTransitions) t.Serialize(s);
    s.Serialize(mValid, "mValid");
    s.Serialize(mGoalPlatform, "mGoalPlatform");
    if (s.Failed()) {
        db::Log(db::GAME_ID, "Path refused: the data end inside it");
        Clear();
    }
}

}  // namespace AI
