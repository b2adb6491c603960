#include "stategraph/spawn_actions.h"

#include <cmath>
#include <cstdio>

#include "foundation/file_util.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "sim/attributes_manager.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/physics_object_attributes.h"
#include "sim/sim_context.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"
#include "stategraph/action_factory.h"
#include "stategraph/trigger_spawner.h"

namespace Sim {

namespace {

// The attribute path is formatted into a buffer of this size; a longer path
// would be cut and name another file, so it is refused instead.
constexpr size_t kPathBuffer = 128;
constexpr size_t kStringBankTextLength = 254;
constexpr size_t kVarBankKeyLength = 79;
constexpr float kMaxAimTurn = 0.43633232f;  // 25 degrees
constexpr float kNoiseFloor = 1e-6f;
constexpr float kWallGap = 0.01f;

const uint32_t kOnSpawnHash = Util::HashI("OnSpawn");

struct sVocabulary {
    const char* mPathFormat;
    const char* mFailureFormat;
    const char* mNameKey;
    const char* mBodyPart;  // null: the vocabulary does not read the field
    const char* mAimAtTarget;
    const char* mState;
    const char* mPlaceOnGround;
    const char* mStringBank;
    const char* mOffset;
    const char* mVelocity;
    const char* mSpeedNoise;
    const char* mAngleNoise;
    bool mGrapple;        // "spawngrappled" and its slot, bone and event
    bool mNestedActions;  // "SpawnActions" and "DeathActions"
};

const sVocabulary kVocabularies[] = {
    // "spawngameobject"
    {"attributes/%s.lua", "COULD NOT LOAD Game item %s FROM FILE: %s", "name", "bodypart", "aimattarget", "state",
     "placeonground", "StringBank", "offset", "velocity", "speednoise", "anglenoise", true, false},
    // "spawncharacter"
    {"attributes/characters/%s.lua", "COULD NOT LOAD CHARACTER %s FROM FILE: %s", "Attributes", nullptr, nullptr,
     "InitState", "PlaceOnGround", nullptr, "Position", nullptr, nullptr, nullptr, false, true},
    // "spawnprop"
    {"attributes/props/%s.lua", "COULD NOT LOAD PROP %s FROM FILE: %s", "proptype", "bodypart", nullptr, "state",
     "PlaceOnGround", "StringBank", "offset", "speed", "velnoise", "anglenoise", false, false},
};

// Entries of a bank table, each a table with "Key" and "Value"; the first
// entry of a key wins. An entry without a usable key or value is skipped.
template <class ReadValue, class Map>
void ReadBank(LuaObject& lua, const char* key, size_t keyLength, ReadValue readValue, Map& out)
{
    if (!lua.PushTable(key)) return;
    if (lua.PushIterator()) {
        do {
            if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) {
                db::Log(db::GAME_ID, "expected table while parsing %s", key);
                continue;
            }
            std::string name;
            typename Map::mapped_type value{};
            if (!lua.GetString("Key", name) || !readValue(lua, value)) continue;
            if (name.size() > keyLength) name.resize(keyLength);
            out.emplace(Util::HashI(name.c_str()), value);
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
}

// A nested list: every entry that yields an action is kept, one that does not
// is skipped without failing the spawn action.
void ReadNestedActions(LuaObject& lua, const char* key, LevelResourceTracker* tracker, ActionContainer& out)
{
    if (!lua.PushTable(key)) return;
    SimActionFactory* factory = SimActionFactory::mTheFactory;
    if (factory && lua.PushIterator()) {
        do {
            if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) {
                db::Log(db::GAME_ID, "expected table while parsing %s", key);
                continue;
            }
            out.AddAction(factory->CreateFromLua(lua, tracker));
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
}

float Length(const Vect2& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

const sPhysicsObjectAttributes& PhysicsAttributesOf(const cGameItem& item)
{
    static const sPhysicsObjectAttributes kDefaults;
    const sPhysicsObjectAttributes* attributes = item.GetPhysicsAttributes();
    return attributes ? *attributes : kDefaults;
}

}  // namespace

SpawnGameObjectAction::SpawnGameObjectAction()
    : mInitialState(Util::HashI("idle")), mGrappleBone(Util::HashI("GRAPPLE_0"))
{
}

SpawnGameObjectAction::~SpawnGameObjectAction()
{
    if (!mAttributePath.empty())
        if (cAttributesManager* attributes = cAttributesManager::s_instance)
            attributes->UnloadGameItemAttributes(mAttributePath.c_str());
    mDeathActions.Clear();
    mSpawnActions.Clear();
}

SimAction* SpawnGameObjectAction::ParseLua(LuaObject& lua, LevelResourceTracker* tracker)
{
    return Parse(lua, tracker, VOCAB_GAMEOBJECT);
}

SimAction* SpawnGameObjectAction::ParseLuaOldCharacter(LuaObject& lua, LevelResourceTracker* tracker)
{
    return Parse(lua, tracker, VOCAB_CHARACTER);
}

SimAction* SpawnGameObjectAction::ParseLuaOldProp(LuaObject& lua, LevelResourceTracker* tracker)
{
    return Parse(lua, tracker, VOCAB_PROP);
}

SimAction* SpawnGameObjectAction::Parse(LuaObject& lua, LevelResourceTracker* tracker, eVocabulary vocabulary)
{
    const sVocabulary& v = kVocabularies[vocabulary];
    std::string name;
    lua.GetString(v.mNameKey, name);

    // The path is refused, never cut, when the name is unsafe or too long.
    char path[kPathBuffer * 2];
    bool usable = Util::IsUsableDataName(name, "attribute");
    if (usable) {
        const int length = std::snprintf(path, sizeof(path), v.mPathFormat, name.c_str());
        if (length < 0 || size_t(length) >= kPathBuffer) {
            db::Log(db::GAME_ID, "Refused attribute name '%s': its path is longer than %u characters", name.c_str(),
                    unsigned(kPathBuffer - 1));
            usable = false;
        }
    }
    if (!usable) {
        db::Log(db::GAME_ID, v.mFailureFormat, name.c_str(), "(refused)");
        return nullptr;
    }

    // "enemies/thug" loads attributes/enemies/thug.lua under the name "thug".
    if (vocabulary == VOCAB_GAMEOBJECT) {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
    }

    cAttributesManager* attributes = cAttributesManager::s_instance;
    if (!attributes || !attributes->LoadGameItemAttributes(name.c_str(), path, false)) {
        db::Log(db::GAME_ID, v.mFailureFormat, name.c_str(), path);
        return nullptr;
    }

    auto* action = new SpawnGameObjectAction();
    action->mItemName = name;
    action->mAttributePath = path;

    if (v.mBodyPart) LuaHelper::GetHashI(lua, v.mBodyPart, action->mBodyPart);
    if (v.mAimAtTarget) lua.GetBool(v.mAimAtTarget, action->mAimAtTarget);
    uint32_t facing = 0;
    if (LuaHelper::GetValue(lua, "facing", facing) && facing <= 2) action->mFacingMode = facing;
    LuaHelper::GetHashI(lua, v.mState, action->mInitialState);
    uint32_t layer = 0;
    if (LuaHelper::GetValue(lua, "layer", layer) && layer <= 2) action->mLayer = layer;
    int32_t depth = 0;
    uint32_t sublayer = 0;
    if (LuaHelper::GetValue(lua, "depth", depth))
        action->mDepth = depth;
    else if (LuaHelper::GetValue(lua, "sublayer", sublayer) && sublayer <= 2)
        action->mDepth = int32_t(sublayer) - 1;
    lua.GetBool(v.mPlaceOnGround, action->mPlaceOnGround);
    action->mSpawnTags.LoadLua("Tags", lua);
    if (v.mStringBank) {
        ReadBank(
            lua, v.mStringBank, kStringBankTextLength,
            [](LuaObject& l, uint32_t& out) {
                std::string text;
                if (!l.GetString("Value", text)) return false;
                if (text.size() > kStringBankTextLength) text.resize(kStringBankTextLength);
                out = Util::HashI(text.c_str());
                return true;
            },
            action->mStringBank);
    }
    lua.GetVector2(v.mOffset, action->mOffset.x, action->mOffset.y);
    if (v.mVelocity) lua.GetVector2(v.mVelocity, action->mVelocity.x, action->mVelocity.y);
    if (v.mSpeedNoise) LuaHelper::GetValue(lua, v.mSpeedNoise, action->mSpeedNoise);
    if (v.mAngleNoise) LuaHelper::GetValue(lua, v.mAngleNoise, action->mAngleNoise);
    ReadBank(
        lua, "VarBank", kVarBankKeyLength,
        [](LuaObject& l, float& out) { return LuaHelper::GetValue(l, "Value", out); }, action->mVarBank);
    lua.GetBool("ignoreparent", action->mIgnoreParent);
    if (v.mGrapple) {
        lua.GetBool("spawngrappled", action->mSpawnGrappled);
        LuaHelper::GetValue(lua, "grappleslot", action->mGrappleSlot);
        LuaHelper::GetHashI(lua, "grapplebone", action->mGrappleBone);
        LuaHelper::GetHashI(lua, "grappleevent", action->mGrappleEvent);
    }
    if (vocabulary == VOCAB_CHARACTER) action->mTeam = 2;
    if (v.mNestedActions) {
        // Nested actions are recorded by the owner's tracker too, so that
        // unloading the owner also ends the death triggers they made.
        ReadNestedActions(lua, "SpawnActions", tracker, action->mSpawnActions);
        ReadNestedActions(lua, "DeathActions", tracker, action->mDeathActions);
    }
    return action;
}

void SpawnGameObjectAction::Do(const Context& context) const
{
    cSimulation* sim = context.mSimulation;
    cGameItemManager* items = sim ? sim->GetGameItemManager() : nullptr;
    cGameItem* item = items ? items->AddGameItem(mItemName.c_str()) : nullptr;
    if (!item) {
        db::Log(db::GAME_ID, "COULD NOT SPAWN GAMEITEM: %s", mItemName.c_str());
        return;
    }
    const uint32_t guid = item->GetGUID();
    cGameItem* parent = mIgnoreParent ? nullptr : context.mGameItem;
    cItemPhysics* body = item->GetPhysicsObject();

    // Position: from the parent (mirrored with its facing) or from the event.
    Vect2 candidate;
    if (parent) {
        const Vect2 parentPosition = parent->GetPosition();
        Vect2 base = parentPosition;
        Vect2 named;
        if (mBodyPart != 0 && parent->GetStateGraph() && parent->GetStateGraph()->GetNamedPosition(mBodyPart, named))
            base = named;
        candidate = Vect2(base.x + (parent->IsFacingRight() ? mOffset.x : -mOffset.x), base.y + mOffset.y);

        // Never spawn through a wall from the parent.
        const float radius = PhysicsAttributesOf(*item).mRadius;
        const cCollisionSegment* segment = nullptr;
        CollisionPoint hit;
        if (sim->GetFirstCollision(parentPosition, candidate, radius, segment, hit)) {
            const float height = PhysicsAttributesOf(*parent).mCollisionHeight;
            bool clear = false;
            if (std::fabs(height) > 0.0f) {
                const cCollisionSegment* second = nullptr;
                CollisionPoint secondHit;
                clear = !sim->GetFirstCollision(Vect2(parentPosition.x, parentPosition.y + height), candidate, radius,
                                                second, secondHit);
            }
            if (!clear) {
                const Vect2 back(parentPosition.x - candidate.x, parentPosition.y - candidate.y);
                const float length = Length(back);
                candidate = hit.mPoint;
                if (length > 0.0f) {
                    candidate.x += back.x / length * kWallGap;
                    candidate.y += back.y / length * kWallGap;
                }
            }
        }
    } else {
        const Vect2 base = context.mEvent ? context.mEvent->mPosition : Vect2();
        candidate = Vect2(base.x + mOffset.x, base.y + mOffset.y);
    }

    if (body) body->Teleport(candidate, false);
    item->SetControllerID(CONTROLLER_AI);
    sGameItemInfo& info = item->GetGameItemInfo();
    info.mSpawnTags = mSpawnTags;
    if (mPlaceOnGround && body && !body->SetOnGround(candidate)) body->SetInAir();

    // Facing and launch velocity.
    float vx = mVelocity.x;
    const float vy = mVelocity.y;
    bool facingRight = true;
    if (parent) {
        facingRight = parent->IsFacingRight();
    } else if (mFacingMode == 1) {
        facingRight = false;
    } else if (mFacingMode == 2) {
        const cGameItem* player = sim->GetCharacterByPlayerIndex(0);
        facingRight = !player || player->GetPosition().x > candidate.x;
    }
    if (!facingRight) vx = -vx;
    if (body) body->mFacingRight = facingRight;

    float angle = std::atan2(vy, vx);
    float speed = std::sqrt(vx * vx + vy * vy);
    if (mAimAtTarget && parent && parent->GetBrain()) {
        if (const cGameItem* target = parent->FindItem(parent->GetBrain()->GetTarget())) {
            const Vect2 at = target->GetPosition();
            const float height = PhysicsAttributesOf(*target).mCollisionHeight;
            const float aim = std::atan2(at.y + 0.75f * height - candidate.y, at.x - candidate.x);
            float turn = Util::angleDiff(aim, angle);
            if (turn > kMaxAimTurn) turn = kMaxAimTurn;
            if (turn < -kMaxAimTurn) turn = -kMaxAimTurn;
            angle += turn;
        }
    }
    // Speed first, then angle; a negligible noise draws nothing.
    if (std::fabs(mSpeedNoise) >= kNoiseFloor) speed += mSpeedNoise * sim->GetRng().GetNormalSingle(0.0f, 1.0f);
    if (std::fabs(mAngleNoise) >= kNoiseFloor) angle += mAngleNoise * sim->GetRng().GetNormalSingle(0.0f, 1.0f);
    if (body) body->SetVelocity(Vect2(speed * std::cos(angle), speed * std::sin(angle)));

    // Layer, depth, ownership and team.
    if (parent) {
        const sGameItemInfo& parentInfo = parent->GetGameItemInfo();
        info.mCurrentLayer = parentInfo.mCurrentLayer;
        info.mDepth = parentInfo.mDepth;
        item->mOwnerGUID = parent->GetGUID();
        item->mGrandOwnerGUID =
            parent->mGrandOwnerGUID == cGameItem::kNone ? parent->GetGUID() : parent->mGrandOwnerGUID;
        item->mTeam = parent->mTeam;
    } else {
        // An item placed on the ground keeps the layer its placement gave it.
        if (!body || body->mCollisionStatus != COLLISION_GROUND) info.mCurrentLayer = mLayer;
        info.mDepth = mDepth;
        item->mTeam = mTeam;
    }
    info.mSpawnDepth = info.mDepth;

    for (const auto& [key, value] : mVarBank) info.mVarBank.mValues[key] = value;
    for (const auto& [key, value] : mStringBank) info.mStringBank.mValues[key] = value;

    item->GoToState(mInitialState);
    if (cItemStateGraph* graph = item->GetStateGraph()) graph->ProcessEvent(kOnSpawnHash);

    if (cSimEventManager* events = sim->GetEventManager())
        events->AddEvent(cSpawnEvent(sim, guid, item->GetPosition()));
    // Listeners may have retired it; it is looked up again.
    item = items->GetGameItemByGUID(guid);
    if (!item) return;

    if (mSpawnGrappled && context.mGameItem)
        if (cItemGrapple* grapple = context.mGameItem->GetGrappleInterface())
            grapple->StartGrapple(mGrappleSlot, guid, mGrappleBone, mGrappleEvent, true);

    mSpawnActions.Do(Context(*item));

    if (mDeathActions.size() != 0)
        if (cTriggerSpawner* spawner = cTriggerSpawner::Find(sim)) spawner->SpawnDeathTrigger(*this, guid);
}

void cRetireObjectAction::Do(const Context& context) const
{
    if (!context.mGameItem || !context.mSimulation) return;
    if (cGameItemManager* items = context.mSimulation->GetGameItemManager())
        items->Retire(context.mGameItem->GetGUID());
}

SimAction* cRetireObjectAction::ParseLua(LuaObject&, LevelResourceTracker*)
{
    return new cRetireObjectAction();
}

}  // namespace Sim
