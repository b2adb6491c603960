#pragma once

// Actions that bring game items into the world and take them out again.
// "spawncharacter", "spawnprop" and "spawngameobject" read three vocabularies
// into one action; "retire" queues the context's item for removal.

#include <cstdint>
#include <map>
#include <string>

#include "foundation/maths.h"
#include "foundation/value_store.h"
#include "stategraph/action_container.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

class SpawnGameObjectAction : public SimAction {
public:
    // The three key sets of the creators.
    enum eVocabulary { VOCAB_GAMEOBJECT, VOCAB_CHARACTER, VOCAB_PROP };

    SpawnGameObjectAction();
    ~SpawnGameObjectAction() override;
    void Do(const Context& context) const override;

    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    static SimAction* ParseLuaOldCharacter(LuaObject& lua, LevelResourceTracker* tracker);
    static SimAction* ParseLuaOldProp(LuaObject& lua, LevelResourceTracker* tracker);

    std::string mItemName;
    std::string mAttributePath;  // non-empty while the file's reference is held
    uint32_t mBodyPart = 0;
    Vect2 mOffset;
    Vect2 mVelocity;
    TagSet mSpawnTags;
    bool mPlaceOnGround = false;
    uint32_t mFacingMode = 0;  // 0 right, 1 left, 2 toward the first player
    std::map<uint32_t, uint32_t> mStringBank;
    uint32_t mLayer = 1;
    int32_t mDepth = 0;
    uint32_t mInitialState;
    float mAngleNoise = 0.0f;
    float mSpeedNoise = 0.0f;
    std::map<uint32_t, float> mVarBank;
    int32_t mTeam = 3;
    bool mIgnoreParent = true;
    bool mAimAtTarget = false;
    bool mSpawnGrappled = false;
    uint32_t mGrappleSlot = 0;
    uint32_t mGrappleBone;
    uint32_t mGrappleEvent = 0;
    ActionContainer mSpawnActions;
    ActionContainer mDeathActions;

private:
    static SimAction* Parse(LuaObject& lua, LevelResourceTracker* tracker, eVocabulary vocabulary);
};

class cRetireObjectAction : public SimAction {
public:
    ~cRetireObjectAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
};

}  // namespace Sim
