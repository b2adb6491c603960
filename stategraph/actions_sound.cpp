#include "stategraph/actions_sound.h"

#include <strings.h>
#include <cstring>

#include "app_messages/messages.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "foundation/value_store.h"
#include "level/collision_segment.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

constexpr uint32_t kActionsSoundPositionKey = Util::HashI("position");
constexpr uint32_t kSubjectGUIDKey = Util::HashI("subjectguid");
constexpr uint32_t kGUIDKey = Util::HashI("guid");
constexpr uint32_t kNoOwner = 0xFFFFFFFFu;

// The texts of the kinds, in the order they are compared.
struct sKindName {
    const char* mText;
    cSpawnSoundAction::eSoundAction mKind;
};
constexpr sKindName kKindNames[] = {
    {"playsound", cSpawnSoundAction::kPlaySound},         {"playmusic", cSpawnSoundAction::kPlayMusic},
    {"cue", cSpawnSoundAction::kCue},                     {"startcue", cSpawnSoundAction::kStartCue},
    {"stopcue", cSpawnSoundAction::kStopCue},             {"setparam", cSpawnSoundAction::kSetParam},
    {"stopallsounds", cSpawnSoundAction::kStopAllSounds}, {"startlooping", cSpawnSoundAction::kStartLooping},
    {"stoplooping", cSpawnSoundAction::kStopLooping},
};

Vect2 ContextPosition(const Context& context)
{
    Vect2 position(0.0f, 0.0f);
    if (context.mValStore) context.mValStore->GetVect(kActionsSoundPositionKey, position);
    return position;
}

// The event's subject in an event context, the item in an item context,
// nobody in the simulation's own.
uint32_t ContextOwner(const Context& context)
{
    if (!context.mValStore) return kNoOwner;
    uint32_t owner = kNoOwner;
    if (!context.mValStore->GetInteger(kSubjectGUIDKey, owner)) context.mValStore->GetInteger(kGUIDKey, owner);
    return owner;
}

cSimulation* ContextSimulation(const Context& context)
{
    if (context.mSimulation) return context.mSimulation;
    return context.mGameItem ? context.mGameItem->GetSimulation() : nullptr;
}

// Application messages leave the simulation through its item manager.
void Post(const Context& context, const sMessage& message)
{
    const cSimulation* sim = ContextSimulation(context);
    if (const cGameItemManager* items = sim ? sim->GetGameItemManager() : nullptr) items->PostMessage(message);
}

int32_t FloatBits(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// "playsound"

cSpawnSoundAction::cSpawnSoundAction(eSoundAction kind, const char* name, float value)
    : mName(name ? name : ""), mValue(value), mKind(kind)
{
}

void cSpawnSoundAction::Do(const Context& context) const
{
    static constexpr int32_t kMessages[] = {
        MSG_PlaySound,        MSG_PlayMusic,       MSG_InstantMusicCue, MSG_StartMusicCue, MSG_StopMusicCue,
        MSG_SetSoundParameter, MSG_StartLoopingSound, MSG_StopLoopingSound, MSG_StopAllSounds,
    };
    if (mKind < kPlaySound || mKind >= kNone) return;
    sMessage message(kMessages[mKind]);
    if (mKind != kStopAllSounds) message.mText = mName;
    if (mKind == kPlaySound || mKind == kStartLooping) message.mVector = ContextPosition(context);
    // The owner travels even when it is nobody (all bits set).
    if (mKind == kStartLooping || mKind == kStopLooping) message.mArg1 = intptr_t(ContextOwner(context));
    if (mKind == kSetParam) message.mValue = FloatBits(mValue);
    Post(context, message);
}

SimAction* cSpawnSoundAction::ParseLua(LuaObject& lua, LevelResourceTracker* tracker)
{
    return ParseLua(lua, tracker, sSoundPrefixes());
}

SimAction* cSpawnSoundAction::ParseLua(LuaObject& lua, LevelResourceTracker*, const sSoundPrefixes& prefixes)
{
    std::string sound;
    lua.GetString("sound", sound);
    float value = 0.0f;
    LuaHelper::GetValue(lua, "param", value);
    std::string text;
    lua.GetString("action", text);
    eSoundAction kind = kNone;
    for (const sKindName& entry : kKindNames)
        if (strcasecmp(text.c_str(), entry.mText) == 0) {
            kind = entry.mKind;
            break;
        }
    std::string name;
    if (kind == kPlaySound || kind == kStartLooping || kind == kStopLooping)
        name = prefixes.mSound + sound;
    else if (kind == kPlayMusic)
        name = prefixes.mMusic + sound;
    else
        name = sound;
    return new cSpawnSoundAction(kind, name.c_str(), value);
}

// "fmodaction"

void cFMODAction::Do(const Context& context) const
{
    sMessage message(mKind == 1 ? MSG_ResetReverb : MSG_SetReverb);
    if (mKind != 1) message.mText = mParam;
    Post(context, message);
}

SimAction* cFMODAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cFMODAction();
    lua.GetString("param", action->mParam);
    int32_t kind = 0;
    LuaHelper::GetValue(lua, "action", kind);
    action->mKind = kind == 1 ? 1 : 0;
    return action;
}

// "footstep"

cFootStepAction::cFootStepAction(const char* bone) : mBone(Util::HashI(bone)) {}

void cFootStepAction::Do(const Context& context) const
{
    cGameItem* item = context.mGameItem;
    if (!item) return;
    const cItemPhysics* physics = item->GetPhysicsObject();
    cSimulation* sim = item->GetSimulation();
    if (!physics || !sim || !sim->GetEventManager()) return;
    Vect2 point = physics->mPosition;
    if (const cItemStateGraph* graph = item->GetStateGraph()) {
        Vect2 named;
        if (graph->GetNamedPosition(mBone, named)) point = named;
    }
    const cCollisionSegment* segment = physics->GetCurrentCollisionSegment();
    if (!segment) return;
    // On the segment's line, possibly beyond its ends.
    const Vect2 projected = segment->mSegment.ProjectPoint(point);
    cFootStepEvent event(sim, item->GetGUID(), segment->mID, projected);
    sim->GetEventManager()->AddEvent(event);
}

SimAction* cFootStepAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    std::string bone;
    lua.GetString("bone", bone);
    return new cFootStepAction(bone.c_str());
}

}  // namespace Sim
