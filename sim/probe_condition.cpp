#include "sim/probe_condition.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

bool ProbeConditionFaces(const cGameItem& item, const Vect2& point)
{
    const Vect2 position = item.GetPosition();
    return item.IsFacingRight() ? point.x > position.x : point.x < position.x;
}

}  // namespace

bool cProbeCondition::LoadLua(LuaObject& lua)
{
    lua.GetVector2("offset", mOffset.x, mOffset.y);
    lua.GetVector2("size", mSize.x, mSize.y);
    LuaHelper::GetValue(lua, "delay", mDelay);
    const struct {
        const char* key;
        bool& flag;
    } flags[] = {
        {"ownteam", mOwnTeam},
        {"otherteam", mOtherTeam},
        {"props", mProps},
        {"characters", mCharacters},
        {"mytarget", mMyTarget},
        {"facingme", mFacingMe},
        {"onlyhumans", mOnlyHumans},
        {"startsgrapple", mStartsGrapple},
        {"nott", mNot},
        {"landingtarget", mLandingTarget},
        {"collects", mCollects},
        {"mustbefacingroot", mMustBeFacingRoot},
    };
    for (const auto& f : flags) lua.GetBool(f.key, f.flag);
    lua.GetStringHash("eventtosend", mEventToSend);
    if (lua.PushTable("condition")) {
        mCondition.LoadLua(lua);
        lua.PopTable();
    }
    return true;
}

bool cProbeCondition::IsEligible(const cGameItem* prober, const cGameItem* candidate) const
{
    if (!prober || !candidate || prober == candidate) return false;
    const cItemPhysics* physics = candidate->GetPhysicsObject();
    if (!physics || !physics->InBounds(0.0f)) return false;
    return !mFacingMe || physics->IsFacingPoint(prober->GetPosition());
}

bool cProbeCondition::PassesTeamAndKind(const cGameItem* prober, const cGameItem* candidate) const
{
    if (!(candidate->mTeam == prober->mTeam ? mOwnTeam : mOtherTeam)) return false;
    return (mProps && candidate->IsProp()) || ((mCharacters || mOnlyHumans) && candidate->IsCharacter());
}

bool cProbeCondition::Evaluate(const Context& context) const
{
    cGameItem* prober = context.mGameItem;
    if (!prober) return mNot;
    Vect2 offset = mOffset;
    if (!prober->IsFacingRight()) offset.x = -offset.x;
    const Vect2 probePoint = prober->GetPosition() + offset;

    if (mMyTarget) {
        const cItemBrain* brain = prober->GetBrain();
        if (!brain) return mNot;
        cGameItem* target = prober->FindItem(brain->GetTarget());
        const bool found = IsEligible(prober, target) && TestFound(prober, target, probePoint);
        return found != mNot;
    }

    const cGameItemManager* items = prober->GetSimulation() ? prober->GetSimulation()->GetGameItemManager() : nullptr;
    if (!items) return mNot;
    // By index: a candidate's event handler may add items to the list under the walk.
    if (mOnlyHumans) {
        const std::vector<cGameItem*>& humans = items->GetHumanList();
        for (size_t i = 0; i < humans.size(); ++i) {
            cGameItem* candidate = humans[i];
            // The field tests first: most candidates fail them, and every
            // test before TestFound's side effects is free of any.
            if (candidate && PassesTeamAndKind(prober, candidate) && IsEligible(prober, candidate) &&
                TestFound(prober, candidate, probePoint))
                return !mNot;
        }
    } else if (FindInBox(*items, prober, probePoint)) {
        return !mNot;
    }
    return mNot;
}

bool cProbeCondition::TryFrom(const cGameItemManager& items, cGameItem* prober, const Vect2& probePoint,
                              size_t first) const
{
    const cGameItemManager::ItemList& active = items.GetActiveList();
    // The field tests first: most candidates fail them, and every test
    // before TestFound's side effects is free of any.
    for (size_t i = first; i < active.size(); ++i) {
        cGameItem* candidate = active[i].get();
        if (candidate && PassesTeamAndKind(prober, candidate) && IsEligible(prober, candidate) &&
            TestFound(prober, candidate, probePoint))
            return true;
    }
    return false;
}

bool cProbeCondition::FindInBox(const cGameItemManager& items, cGameItem* prober, const Vect2& probePoint) const
{
    // A delay or a landing point moves the tested point away from the
    // position by an amount the index does not know: try every item then.
    if (mDelay != 0.0f || mLandingTarget) return TryFrom(items, prober, probePoint, 0);
    const cItemSpatialIndex& index = items.GetActiveIndex();
    if (index.HasUnsorted()) return TryFrom(items, prober, probePoint, 0);
    const float hx = mSize.x / 2.0f, hy = mSize.y / 2.0f;
    // The box test of TestFound, on the indexed positions.
    const auto [lo, hi] =
        index.Range([&](float x) { return x - probePoint.x < -hx; }, [&](float x) { return x - probePoint.x > hx; });
    // A walk of the list would test first the lowest GUID in the box that
    // passes the tests free of side effects: only that one need be found.
    cGameItem* first = nullptr;
    uint32_t firstGUID = 0;
    for (size_t s = lo; s < hi; ++s) {
        const cItemSpatialIndex::Entry& e = index.Sorted()[s];
        if (std::fabs(e.x - probePoint.x) > hx || std::fabs(e.y - probePoint.y) > hy) continue;
        if (first && e.guid >= firstGUID) continue;
        if (!PassesTeamAndKind(prober, e.item) || !IsEligible(prober, e.item)) continue;
        first = e.item;
        firstGUID = e.guid;
    }
    if (!first) return false;
    if (TestFound(prober, first, probePoint)) return true;
    // Its inner condition or a grapple may have changed the world: the rest
    // of the list is tried as it now stands.
    const cGameItemManager::ItemList& active = items.GetActiveList();
    const auto next = std::upper_bound(active.begin(), active.end(), firstGUID,
                                       [](uint32_t g, const auto& item) { return g < item->GetGUID(); });
    return TryFrom(items, prober, probePoint, size_t(next - active.begin()));
}

bool cProbeCondition::TestGameItem(cGameItem* prober, cGameItem* candidate, const Vect2& probePoint) const
{
    return IsEligible(prober, candidate) && TestFound(prober, candidate, probePoint);
}

bool cProbeCondition::TestFound(cGameItem* prober, cGameItem* candidate, const Vect2& probePoint) const
{
    if (!mMyTarget && !PassesTeamAndKind(prober, candidate)) return false;
    Vect2 landing;
    if (mLandingTarget) {
        if (const sGameItemAttributes* attributes = candidate->GetAttributes()) landing = attributes->mLandingTarget;
        if (!candidate->IsFacingRight()) landing.x = -landing.x;
    }
    const Vect2 predicted = candidate->GetPhysicsObject()->PredictPosition(mDelay);
    if (mMustBeFacingRoot && !ProbeConditionFaces(*prober, candidate->GetPosition())) return false;
    if (std::fabs(predicted.x + landing.x - probePoint.x) > mSize.x / 2.0f ||
        std::fabs(predicted.y + landing.y - probePoint.y) > mSize.y / 2.0f)
        return false;
    if (!mCondition.Evaluate(Context(*candidate))) return false;

    if (mStartsGrapple && prober->GetGrappleInterface() && candidate->GetGrappleInterface())
        prober->GetGrappleInterface()->StartGrapple(0, candidate->GetGUID(), Util::HashI("GRAPPLE_0"), 0, true);
    if (mCollects) {
        sGameItemInfo& info = candidate->GetGameItemInfo();
        // A grapple started above stays started.
        if (info.mCollectedBy != cGameItem::kNone) return false;
        info.SetCollectedBy(prober->GetGUID());
        if (cItemStateGraph* state = candidate->GetStateGraph()) state->ProcessEvent(Util::HashI("collected"));
    }
    if (mEventToSend != 0)
        if (cItemStateGraph* state = candidate->GetStateGraph()) state->ProcessEvent(mEventToSend);
    return true;
}

}  // namespace Sim
