#include "sim_presentation/splat_actions.h"

#include <strings.h>
#include <cmath>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "foundation/value_store.h"
#include "level/collision_segment.h"
#include "level/map_collision.h"
#include "sim/simulation.h"
#include "sim_presentation/splat_manager.h"

namespace Sim {

namespace {

constexpr uint32_t kPositionKey = Util::HashI("position");
constexpr uint32_t kFacingKey = Util::HashI("facing");
constexpr uint32_t kNoSplatTag = Util::HashI("nosplat");
constexpr uint32_t kSkinnyTag = Util::HashI("skinny");

}  // namespace

void cSpawnSplatAction::Do(const Context& context) const
{
    cSimulation* sim = context.mSimulation;
    if (!sim) return;
    cDeterministicRand& rng = sim->GetRng();

    Vect2 p(0.0f, 0.0f);
    float facing = -1.0f;
    if (context.mValStore) {
        context.mValStore->GetVect(kPositionKey, p);
        cVariant value;
        if (context.mValStore->GetValue(kFacingKey, value) && value.GetType() == cVariant::TYPE_BOOL &&
            value.GetBool())
            facing = 1.0f;
    }

    Vect2 q(0.0f, 0.0f);
    const MapCollision* collision = sim->GetCollisionData();
    const cCollisionSegment* segment = nullptr;
    if (mProjection == kFloor) {
        p.x += facing * rng.GetNormalSingle(mOffset.x, mRandomOffset.x);
        if (!collision || !collision->FindGroundPoint(p, 0.0f, segment, q, false)) return;
        if (!segment || p.y - q.y > kMaxDistance) return;
        if (segment->mTags.Contains(kNoSplatTag)) return;
        // On skinny surfaces the splat stays exactly on the line.
        if (!segment->mTags.Contains(kSkinnyTag)) q.y += rng.GetNormalSingle(mOffset.y, mRandomOffset.y);
    } else if (mProjection == kWall) {
        // Only the draw moves the probe along the wall; the facing sign is
        // a left-right matter and already steers the offset across it.
        p.y += rng.GetNormalSingle(mOffset.y, mRandomOffset.y);
        if (!collision || !collision->FindWall(p, 0.0f, segment, q, true, false)) return;
        if (std::fabs(p.x - q.x) > kMaxDistance || !segment) return;
        if (segment->mTags.Contains(kNoSplatTag)) return;
        if (!segment->mTags.Contains(kSkinnyTag)) q.x += facing * rng.GetNormalSingle(mOffset.x, mRandomOffset.x);
    } else {
        // Without a surface to find, the splat goes where the action runs.
        q = p;
    }

    Vect2 size;
    size.y = rng.GetNormalSingle(mScale.y, mRandomScale.y);
    size.x = rng.GetNormalSingle(mScale.x, mRandomScale.x);
    const float angle = rng.GetNormalSingle(mRotation, mRandomRotation);
    uint32_t name = mHash;
    if (!mNames.empty()) {
        const int count = int(mNames.size());
        int index = rng.GetChoice(count);
        // The top few states scale to the count itself.
        if (index >= count) index = count - 1;
        if (index < 0) index = 0;
        name = mNames[size_t(index)];
    }
    if (cSplatManager* splats = sim->GetComponent<cSplatManager>()) splats->AddSplat(name, q, angle, size);
}

SimAction* cSpawnSplatAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSpawnSplatAction();
    lua.GetString("name", action->mName);
    action->mHash = Util::HashI(action->mName.c_str());
    if (lua.PushTable("names")) {
        if (lua.PushIterator()) {
            do {
                std::string name;
                if (lua.GetCurrentType() != LuaObject::TYPE_STRING || !lua.GetCurrentString(name)) {
                    db::Log(db::GAME_ID, "expected string while parsing names");
                    continue;
                }
                action->mNames.push_back(Util::HashI(name.c_str()));
            } while (lua.IterNext());
            lua.PopIterator();
        }
        lua.PopTable();
    }
    LuaHelper::GetValue(lua, "offset", action->mOffset);
    LuaHelper::GetValue(lua, "randomoffset", action->mRandomOffset);
    LuaHelper::GetValue(lua, "scale", action->mScale);
    LuaHelper::GetValue(lua, "rotation", action->mRotation);
    LuaHelper::GetValue(lua, "randomrotation", action->mRandomRotation);
    LuaHelper::GetValue(lua, "randomscale", action->mRandomScale);
    std::string projection;
    lua.GetString("projection", projection);
    if (strcasecmp(projection.c_str(), "floor") == 0)
        action->mProjection = kFloor;
    else if (strcasecmp(projection.c_str(), "wall") == 0)
        action->mProjection = kWall;
    else
        action->mProjection = kNoProjection;
    return action;
}

}  // namespace Sim
