#include "stategraph/actions_camera.h"

#include <cmath>
#include <string>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "foundation/value_store.h"
#include "sim/game_item.h"
#include "sim/sim_event.h"
#include "sim/simulation.h"
#include "stategraph/camera_events.h"

namespace Sim {

namespace {

constexpr uint32_t kPositionKey = Util::HashI("position");

void ReadEase(LuaObject& lua, CameraEase& ease)
{
    LuaHelper::GetValue(lua, "ease_duration", ease.mDuration);
    int32_t easing = ease.mEasing;
    if (LuaHelper::GetValue(lua, "ease_predefined", easing)) ease.mEasing = CameraEase::ePredefinedEasing(easing);
    int32_t blend = ease.mBlend;
    if (LuaHelper::GetValue(lua, "ease_blend", blend)) ease.mBlend = CameraEase::eBlendFunction(blend);
}

// A name that would not fit the request's buffer is cut, and said so, rather
// than arriving unterminated.
void ReadSymbol(LuaObject& lua, std::string& symbol)
{
    lua.GetString("symbol", symbol);
    constexpr size_t kLongest = sCameraSymbol::kCapacity - 1;
    if (symbol.size() > kLongest) {
        db::Log(db::GAME_ID, "camera symbol name longer than %u characters, cut: %s", unsigned(kLongest),
                symbol.c_str());
        symbol.resize(kLongest);
    }
}

cSimEventManager* EventsOf(const Context& context)
{
    return context.mSimulation ? context.mSimulation->GetEventManager() : nullptr;
}

// The item a follow or zoom camera tracks: the context's item, else the
// subject of the context's event.
cGameItem* CameraTarget(const Context& context)
{
    if (context.mGameItem) return context.mGameItem;
    return context.mEvent ? context.mEvent->GetSubject() : nullptr;
}

void ReadRailNode(LuaObject& lua, RailCameraNode& node)
{
    lua.GetBool("enablepan", node.mEnablePan);
    float zoom = node.mZoom;
    LuaHelper::GetValue(lua, "zoom", zoom);
    if (std::isfinite(zoom) && zoom > 0.0f)
        node.mZoom = zoom;
    else
        db::Log(db::GAME_ID, "Rail camera node: zoom %f refused, keeping %.2f", double(zoom), double(node.mZoom));
    Vect2 gain;
    if (lua.GetVector2("eyegain", gain.x, gain.y)) {
        if (IsUsableCameraGain(gain.x) && IsUsableCameraGain(gain.y)) {
            node.mHasEyeGain = true;
            node.mEyeGain = gain;
        } else {
            db::Log(db::GAME_ID, "Rail camera node: eyegain (%f, %f) refused, gains must be finite and above 0",
                    double(gain.x), double(gain.y));
        }
    }
    lua.GetVector2("pushoffset", node.mPushOffset.x, node.mPushOffset.y);
    lua.GetVector2("nodeOffset", node.mNodeOffset.x, node.mNodeOffset.y);
    LuaHelper::GetValue(lua, "pushfacing", node.mPushFacing);
    lua.GetVector2("position", node.mPosition.x, node.mPosition.y);
}

}  // namespace

// Camera properties.

SimAction* cPushCameraPropertyAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cPushCameraPropertyAction();
    LuaHelper::GetValue(lua, "id", action->mCameraID);
    LuaHelper::GetValue(lua, "property", action->mProperty);
    LuaHelper::GetValue(lua, "value", action->mValue);
    LuaHelper::GetValue(lua, "propertyID", action->mPropertyID);
    return action;
}

void cPushCameraPropertyAction::Do(const Context& context) const
{
    cSimEventManager* events = EventsOf(context);
    if (!events) return;
    cPushCameraPropertyEvent event(context.mSimulation);
    event.mCameraID = mCameraID;
    event.mProperty = eCameraProperty(mProperty);
    event.mPropertyID = mPropertyID;
    event.mValue = mValue;
    events->AddEvent(event);
}

SimAction* cPopCameraPropertyAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cPopCameraPropertyAction();
    LuaHelper::GetValue(lua, "id", action->mCameraID);
    LuaHelper::GetValue(lua, "propertyID", action->mPropertyID);
    return action;
}

void cPopCameraPropertyAction::Do(const Context& context) const
{
    cSimEventManager* events = EventsOf(context);
    if (!events) return;
    cPopCameraPropertyEvent event(context.mSimulation);
    event.mCameraID = mCameraID;
    event.mPropertyID = mPropertyID;
    events->AddEvent(event);
}

// Shake.

SimAction* cCameraShakeAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cCameraShakeAction();
    LuaHelper::GetValue(lua, "shake", action->mShake);
    LuaHelper::GetValue(lua, "duration", action->mDuration);
    if (lua.PushTable("magnitude")) {
        if (lua.PushIterator()) {
            do {
                if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) {
                    db::Log(db::GAME_ID, "expected table while parsing magnitude");
                    continue;
                }
                double time = 0.0;
                if (!lua.GetNumber("time", time)) continue;
                float value = 0.0f;
                if (LuaHelper::GetValue(lua, "val", value)) action->mMagnitude.push_back({float(time), value});
            } while (lua.IterNext());
            lua.PopIterator();
        }
        lua.PopTable();
    } else {
        float magnitude = 0.0f;
        LuaHelper::GetValue(lua, "magnitude", magnitude);
        action->mMagnitude = {{0.0f, magnitude}, {1.0f, magnitude}};
    }
    LuaHelper::GetValue(lua, "speed", action->mSpeed);
    return action;
}

void cCameraShakeAction::Do(const Context& context) const
{
    cSimEventManager* events = EventsOf(context);
    if (!events) return;
    cShakeCameraEvent event(context.mSimulation);
    event.mShake.mType = mShake;
    event.mShake.mDuration = mDuration;
    event.mShake.mEnvelope.mPoints = mMagnitude;
    event.mShake.mPeriod = mSpeed;
    events->AddEvent(event);
}

// Pushed cameras.

SimAction* cPushGameCameraAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cPushGameCameraAction();
    action->mHasOffset = lua.GetVector2("offset", action->mOffset.x, action->mOffset.y);
    action->mHasSideOffset = lua.GetVector2("side_offset", action->mSideOffset.x, action->mSideOffset.y);
    action->mHasUpOffset = lua.GetVector2("up_offset", action->mUpOffset.x, action->mUpOffset.y);
    action->mHasZoom = LuaHelper::GetValue(lua, "zoom", action->mZoom);
    LuaHelper::GetValue(lua, "id", action->mCameraID);
    ReadEase(lua, action->mEase);
    return action;
}

void cPushGameCameraAction::Do(const Context& context) const
{
    cSimEventManager* events = EventsOf(context);
    if (!events) return;
    cGameCameraEvent event(context.mSimulation);
    event.mCameraID = mCameraID;
    event.mOffset = mOffset;
    event.mSideOffset = mSideOffset;
    event.mUpOffset = mUpOffset;
    event.mZoom = mZoom;
    event.mHasOffset = mHasOffset;
    event.mHasSideOffset = mHasSideOffset;
    event.mHasUpOffset = mHasUpOffset;
    event.mHasZoom = mHasZoom;
    event.mEase = mEase;
    events->AddEvent(event);
}

SimAction* cPushPositionalCameraAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cPushPositionalCameraAction();
    LuaHelper::GetValue(lua, "id", action->mCameraID);
    lua.GetVector2("target", action->mTarget.x, action->mTarget.y);
    LuaHelper::GetValue(lua, "zoom", action->mZoom);
    lua.GetBool("enablepan", action->mEnablePan);
    lua.GetBool("useeventpos", action->mUseEventPosition);
    ReadEase(lua, action->mEase);
    return action;
}

void cPushPositionalCameraAction::Do(const Context& context) const
{
    cSimEventManager* events = EventsOf(context);
    if (!events) return;
    Vect2 target = mTarget;
    if (mUseEventPosition && context.mValStore) {
        Vect2 position;
        if (context.mValStore->GetVect(kPositionKey, position)) target = position + mTarget;
    }
    cPositionalCameraEvent event(context.mSimulation);
    event.mCameraID = mCameraID;
    event.mCameraPosition = target;
    event.mZoom = mZoom;
    event.mEnablePan = mEnablePan;
    event.mEase = mEase;
    events->AddEvent(event);
}

SimAction* cPushFollowCameraAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cPushFollowCameraAction();
    LuaHelper::GetValue(lua, "id", action->mCameraID);
    ReadSymbol(lua, action->mSymbol);
    LuaHelper::GetValue(lua, "zoom", action->mZoom);
    ReadEase(lua, action->mEase);
    return action;
}

void cPushFollowCameraAction::Do(const Context& context) const
{
    cSimEventManager* events = EventsOf(context);
    const cGameItem* target = CameraTarget(context);
    if (!events || !target) return;
    cFollowCameraEvent event(context.mSimulation);
    event.mCameraID = mCameraID;
    event.mTargetGUID = target->GetGUID();
    event.mZoom = mZoom;
    event.mSymbol.Set(mSymbol.c_str());
    event.mEase = mEase;
    events->AddEvent(event);
}

SimAction* cPushZoomCameraAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cPushZoomCameraAction();
    LuaHelper::GetValue(lua, "id", action->mCameraID);
    ReadSymbol(lua, action->mSymbol);
    LuaHelper::GetValue(lua, "zoom", action->mZoom);
    lua.GetBool("relative_zoom", action->mRelativeZoom);
    ReadEase(lua, action->mEase);
    return action;
}

void cPushZoomCameraAction::Do(const Context& context) const
{
    cSimEventManager* events = EventsOf(context);
    const cGameItem* target = CameraTarget(context);
    if (!events || !target) return;
    cZoomCameraEvent event(context.mSimulation);
    event.mCameraID = mCameraID;
    event.mTargetGUID = target->GetGUID();
    event.mRelative = mRelativeZoom;
    event.mZoom = mZoom;
    event.mSymbol.Set(mSymbol.c_str());
    event.mEase = mEase;
    events->AddEvent(event);
}

SimAction* cPushBossCameraAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cPushBossCameraAction();
    std::string tag;
    lua.GetString("tag", tag);
    action->mTag = Util::Hash(tag.c_str());
    LuaHelper::GetValue(lua, "xbuffer", action->mXBuffer);
    LuaHelper::GetValue(lua, "ybuffer", action->mYBuffer);
    LuaHelper::GetValue(lua, "maxzoom", action->mMaxZoom);
    lua.GetVector2("offset", action->mOffset.x, action->mOffset.y);
    LuaHelper::GetValue(lua, "id", action->mCameraID);
    lua.GetBool("enablepan", action->mEnablePan);
    ReadEase(lua, action->mEase);
    return action;
}

void cPushBossCameraAction::Do(const Context& context) const
{
    cSimEventManager* events = EventsOf(context);
    if (!events) return;
    cBossCameraEvent event(context.mSimulation);
    event.mCameraID = mCameraID;
    event.mTag = mTag;
    event.mMaxZoom = mMaxZoom;
    event.mBuffer = Vect2(mXBuffer, mYBuffer);
    event.mOffset = mOffset;
    event.mEnablePan = mEnablePan;
    event.mEase = mEase;
    events->AddEvent(event);
}

SimAction* cPushRailCameraAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cPushRailCameraAction();
    LuaHelper::GetValue(lua, "id", action->mCameraID);
    ReadEase(lua, action->mEase);
    // Nodes are "node0", "node1", ...; the first missing name ends the rail.
    for (unsigned index = 0;; ++index) {
        const std::string name = "node" + std::to_string(index);
        if (!lua.PushTable(name.c_str())) break;
        RailCameraNode& node = action->mNodes.emplace_back();
        ReadRailNode(lua, node);
        lua.PopTable();
    }
    return action;
}

void cPushRailCameraAction::Do(const Context& context) const
{
    cSimEventManager* events = EventsOf(context);
    if (!events) return;
    cRailCameraEvent event(context.mSimulation);
    event.mCameraID = mCameraID;
    event.mEase = mEase;
    event.mNodes = &mNodes;
    events->AddEvent(event);
}

SimAction* cPopCameraAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cPopCameraAction();
    LuaHelper::GetValue(lua, "id", action->mCameraID);
    ReadEase(lua, action->mEase);
    return action;
}

void cPopCameraAction::Do(const Context& context) const
{
    cSimEventManager* events = EventsOf(context);
    if (!events) return;
    cPopCameraEvent event(context.mSimulation);
    event.mCameraID = mCameraID;
    event.mEase = mEase;
    events->AddEvent(event);
}

SimAction* cWarpCameraAction::ParseLua(LuaObject&, LevelResourceTracker*)
{
    return new cWarpCameraAction();
}

void cWarpCameraAction::Do(const Context& context) const
{
    cSimEventManager* events = EventsOf(context);
    if (!events) return;
    cCameraWarpEvent event(context.mSimulation);
    events->AddEvent(event);
}

}  // namespace Sim
