#pragma once

// A whole little fight without a window: a level of two floors over a gap
// with two ledges, one scripted player and a band of enemies with real
// brains, thinkers, locomotors, strategizer and pathfinder. The bodies are a
// small kinematic stand-in driven by the controls (walk, turn, jump, drop,
// gravity, landing on the level's floors), so the enemies really travel and
// the AI's decisions feed back into where everyone stands. Used by the
// determinism test and the AI benchmark; it needs no test framework.

#include <physfs.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ai/brain.h"
#include "ai/locomotor.h"
#include "ai/pathfinder.h"
#include "ai/strategizer.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "level/collision_segment.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "level/platforms.h"
#include "path_world.h"
#include "sim/attributes_manager.h"
#include "sim/drask_game_item.h"
#include "sim/game_item_manager.h"
#include "sim/physics_object_attributes.h"
#include "../sim/test_game_item.h"

namespace mindscene {

using Sim::cGameItem;

constexpr float kGravity = 941.76f;
constexpr float kWalkSpeed = 300.0f;
constexpr float kLostY = -2000.0f;
constexpr int32_t kGround = 1;
constexpr int32_t kAir = 2;
// An enemy this near to where it wants to stand stays put.
constexpr float kCloseEnough = 16.0f;
// How far to the side a falling body catches a floor's end.
constexpr float kReach = 48.0f;
// Flights are predicted in tenths of a second, at most 5.1 s ahead.
constexpr float kPredictStep = 0.1f;
constexpr int kMaxPredictSteps = 51;

// A body that the controls move: on the ground it turns, walks along its
// platform (off the end into the air), jumps or drops through a one-way
// floor; in the air gravity pulls it until it lands on a floor.
class StepBody : public Sim::cItemPhysics {
public:
    StepBody(cGameItem* owner, const Sim::MapCollision* map) : cItemPhysics(owner), mMap(map) {}

    uint32_t GetHashName() const override { return Sim::ComponentID::kPhysicsObject; }
    void Serialize(Serializer& s) override
    {
        Vect2 position = mPosition;
        s.Serialize(position, "mPosition");
        if (s.IsReading()) SetPosition(position);
        s.Serialize(mFacingRight, "mFacingRight");
        s.Serialize(mAirVelocity, "mAirVelocity");
        s.Serialize(mCollisionStatus, "mCollisionStatus");
    }
    void Teleport(const Vect2& position, bool) override { SetPosition(position); }
    void SetVelocity(const Vect2& velocity) override { mAirVelocity = velocity; }
    void TurnAround() override { mFacingRight = !mFacingRight; }
    const Sim::cCollisionSegment* GetCurrentCollisionSegment() const override { return mCurrent; }
    const Sim::cCollisionSegment* GetPreviousCollisionSegment() const override { return mPrevious; }
    int32_t GetEffectivePlatformID() const override
    {
        if (mCurrent) return int32_t(mCurrent->mPlatformID);
        return mPrevious ? int32_t(mPrevious->mPlatformID) : -1;
    }
    float GetDistanceToEndOfPlatform(bool behind) const override
    {
        const Sim::cPlatform* platform = Platform();
        if (!platform) return -1.0f;
        const bool right = mFacingRight != behind;
        return right ? platform->GetRightPos().x - mPosition.x : mPosition.x - platform->GetLeftPos().x;
    }
    bool IsFacingEdge() const override
    {
        const float d = GetDistanceToEndOfPlatform(false);
        return d >= 0.0f && d <= 64.0f;
    }
    bool OnOneWayPlatform() const override { return mCurrent && mCurrent->mOneSided; }
    bool GetTrajectoryLanding(const Sim::cCollisionSegment*& segment, Vect2& point) override
    {
        Vect2 p = mPosition;
        Vect2 v = mAirVelocity;
        for (int i = 0; i < kMaxPredictSteps; ++i) {
            const Sim::cCollisionSegment* hit = nullptr;
            Vect2 at;
            if (Advance(p, v, kPredictStep, hit, at)) {
                if (!hit) return false;
                segment = hit;
                point = at;
                return true;
            }
        }
        return false;
    }

    // The controls of this step: the brain's, or the script's for a player.
    // The state graph's tags follow the body: "aircontrol" in the air,
    // "idle" on the ground.
    void Update(float dt) override
    {
        Move(dt);
        if (auto* state = static_cast<SimTest::FakeStateGraph*>(mOwner->GetStateGraph())) {
            state->mTags.erase(kAirControlTag);
            state->mTags.erase(kIdleTag);
            state->mTags.insert(mCollisionStatus == kAir ? kAirControlTag : kIdleTag);
        }
    }

private:
    static constexpr uint32_t kAirControlTag = Util::HashI("aircontrol");
    static constexpr uint32_t kIdleTag = Util::HashI("idle");

    void Move(float dt)
    {
        AI::cBrain* brain = AI::cBrain::Of(mOwner);
        AI::sAIControls& c = brain ? brain->GetAIControls() : mScript;
        if (mCollisionStatus == kGround && mCurrent) {
            if (c.mBack) TurnAround();
            if (c.mJump) {
                Launch(c.mJumpVelocity);
                c.mJump = false;  // a jump is taken once, as the state graph does
            } else if (c.mJumpDown && mCurrent->mOneSided) {
                Launch(Vect2());
                SetPosition(Vect2(mPosition.x, mPosition.y - 2.0f));
            } else if (c.mForward) {
                Walk((mFacingRight ? 1.0f : -1.0f) * kWalkSpeed * dt);
            } else if (brain && !c.mBack && !brain->GetThoughtControl()) {
                // Left to itself the enemy closes in on where it wants to
                // stand, as its state graph does through "destdist".
                const float d = brain->GetDestDist();
                if (d < -kCloseEnough)
                    TurnAround();
                else if (d > kCloseEnough)
                    Walk((mFacingRight ? 1.0f : -1.0f) * std::fmin(kWalkSpeed * dt, d));
            }
            return;
        }
        if (mCollisionStatus != kAir) return;
        const Sim::cCollisionSegment* hit = nullptr;
        Vect2 at;
        Vect2 p = mPosition;
        const bool landed = Advance(p, mAirVelocity, dt, hit, at);
        SetPosition(p);
        if (landed && hit) {
            SetPosition(at);
            mAirVelocity = Vect2();
            mCollisionStatus = kGround;
            SetSegment(hit);
            if (const Sim::cPlatform* platform = Platform()) {
                const float x = std::fmin(std::fmax(mPosition.x, platform->GetLeftPos().x), platform->GetRightPos().x);
                SetPosition(Vect2(x, mPosition.y));
            }
        }
    }

public:
    // Stands the body on the floor at x (the one nearest below y + 8).
    void PlaceOn(float x, float y)
    {
        SetPosition(Vect2(x, y));
        const Sim::cCollisionSegment* segment = nullptr;
        CollisionPoint point;
        if (mMap->GetFirstCollision(Vect2(x, y + 8.0f), Vect2(x, y - 600.0f), 0.0f, segment, point) &&
            segment->IsFloorKind()) {
            SetPosition(point.mPoint);
            mCollisionStatus = kGround;
            SetSegment(segment);
        } else {
            mCollisionStatus = kAir;
        }
    }

    AI::sAIControls mScript;  // a player's controls

private:
    const Sim::cPlatform* Platform() const
    {
        if (!mCurrent || mCurrent->mPlatformID >= mMap->mPlatforms.size()) return nullptr;
        return mMap->mPlatforms[mCurrent->mPlatformID].get();
    }
    void Launch(const Vect2& velocity)
    {
        mAirVelocity = velocity;
        mCollisionStatus = kAir;
        SetSegment(nullptr);
    }
    void Walk(float dx)
    {
        const Sim::cPlatform* platform = Platform();
        const float x = mPosition.x + dx;
        float y = 0.0f;
        if (!platform || x < platform->GetLeftPos().x || x > platform->GetRightPos().x ||
            !platform->GetYPosForX(x, y)) {
            Launch(Vect2(dx > 0.0f ? kWalkSpeed : -kWalkSpeed, 0.0f));
            SetPosition(Vect2(x, mPosition.y));
            return;
        }
        SetPosition(Vect2(x, y));
        if (const Sim::cCollisionSegment* segment = platform->GetSegmentAtX(x)) SetSegment(segment);
    }
    // One step of flight from p: true when it ends, on the floor `hit` at
    // `at`, or (hit null) lost below the level.
    bool Advance(Vect2& p, Vect2& v, float dt, const Sim::cCollisionSegment*& hit, Vect2& at) const
    {
        const Sim::sPhysicsObjectAttributes* attributes = mOwner->GetPhysicsAttributes();
        v.y -= kGravity * (attributes ? attributes->mGravityMultiplier : 1.0f) * dt;
        const Vect2 q = p + v * dt;
        const Sim::cCollisionSegment* segment = nullptr;
        CollisionPoint point;
        if (mMap->GetFirstCollision(p, q, 0.0f, segment, point)) {
            if (segment->IsFloorKind() && v.y <= 0.0f) {
                hit = segment;
                at = point.mPoint;
                return true;
            }
            // Walls and ceilings stop the body where it is.
            v = Vect2(0.0f, std::fmin(v.y, 0.0f));
            return false;
        }
        // Falling past a floor's end within reach, the body catches it and
        // stands on it, as a ledge grab would end.
        for (float side : {-kReach, kReach}) {
            const Vect2 offset(side, 0.0f);
            if (v.y <= 0.0f && mMap->GetFirstCollision(p + offset, q + offset, 0.0f, segment, point) &&
                segment->IsFloorKind()) {
                hit = segment;
                at = Vect2(point.mPoint.x - side, point.mPoint.y);
                return true;
            }
        }
        p = q;
        if (p.y < kLostY) {
            p.y = kLostY;
            v = Vect2();
            hit = nullptr;
            return true;
        }
        return false;
    }
    void SetSegment(const Sim::cCollisionSegment* segment)
    {
        if (segment == mCurrent) return;
        const Sim::cCollisionSegment* old = mCurrent;
        if (old) mPrevious = old;
        mCurrent = segment;
        if (Sim::cGameItemManager* items = mOwner->GetSimulation()->GetGameItemManager())
            items->UpdateCharacterSeg(mOwner->GetGUID(), old ? int(old->mID) : -1, segment ? int(segment->mID) : -1);
    }

    const Sim::MapCollision* mMap;
    const Sim::cCollisionSegment* mCurrent = nullptr;
    const Sim::cCollisionSegment* mPrevious = nullptr;
};

class Services : public Sim::cGameItemServices {
public:
    std::unique_ptr<Sim::cItemBrain> CreateBrain(cGameItem& item) override
    {
        return std::make_unique<AI::cBrain>(&item);
    }
    std::unique_ptr<Sim::cItemStateGraph> CreateStateGraphState(cGameItem& item) override
    {
        return std::make_unique<SimTest::FakeStateGraph>(&item);
    }
    std::unique_ptr<Sim::cItemCombat> CreateCombatInterface(cGameItem& item) override
    {
        return std::make_unique<SimTest::FakeCombat>(&item);
    }
    std::unique_ptr<Sim::cItemPhysics> CreatePhysicsObject(cGameItem& item) override
    {
        return std::make_unique<StepBody>(&item, mMap);
    }

    const Sim::MapCollision* mMap = nullptr;
};

class World : public Sim::cSimulation {
public:
    World(const std::vector<pathtest::Seg>& segs, int widthCells, int heightCells)
        : cSimulation(nullptr), mMap(pathtest::BuildCollision(segs)), mData(std::make_shared<Sim::LevelData>())
    {
        mData->mMapCollision = mMap.get();
        mData->mWidth = widthCells;
        mData->mHeight = heightCells;
        SetLevelData(mData);
        mServices.mMap = mMap.get();
        SetGameItemServices(&mServices);
        Reset();
    }
    ~World() override { PurgeComponents(); }

    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    cGameItem* CreateGameSpecificGameItem() override { return new Sim::cDraskGameItem(this, cGameItem::kNone); }
    void CreateComponents() override
    {
        PurgeComponents();
        AddComponent<Sim::cGameItemManager>();
        AddComponent<AI::cPathfinder>();
        AddComponent<AI::cStrategizer>();
    }
    void SetCharacterPlayerID(cGameItem*, int, bool) override {}
    cGameItem* GetCharacterByPlayerID(int id) const override { return id == 0 ? mPlayer : nullptr; }
    cGameItem* GetCharacterByPlayerIndex(unsigned index) const override { return index == 0 ? mPlayer : nullptr; }
    unsigned GetPlayerCount() const override { return mPlayer ? 1 : 0; }

    const Sim::MapCollision& Map() const { return *mMap; }

    Services mServices;
    cGameItem* mPlayer = nullptr;

private:
    std::unique_ptr<Sim::MapCollision> mMap;
    std::shared_ptr<Sim::LevelData> mData;
};

// The attribute files, the log, the Lua libraries and a file system rooted
// in a temporary folder, for as long as the object lives.
class Files {
public:
    Files()
    {
        char pattern[] = "/tmp/drask-minds-XXXXXX";
        if (!mkdtemp(pattern)) return;
        mDir = pattern;
        std::filesystem::create_directories(mDir + "/attributes");
        const char* const jumper =
            " Pathfinder = { canjump = true, jumpspeed = 1344, jumpangle = 1.0471976, aircontrolvelocity = 300,"
            " fallheight = 600, hopheight = 40, canjumpdown = true }, Locomotion = { AirControlSpeed = 300 },"
            " Physics = { Radius = 20, GravityMultiplier = 2 } }";
        Write("hero", "hero = { type = 'player', Physics = { GravityMultiplier = 2 } }");
        Write("melee",
              std::string("melee = { type = 'ai', AlwaysActive = true, AI = { role = 0 }, Combat = { DefaultAttackRange = 150,"
                          " DefaultScreenedRange = 100, ScreenedRangeNoise = 20, DefaultMeleePriority = 1 },") +
                  jumper);
        Write("shooter", std::string("shooter = { type = 'ai', AlwaysActive = true, AI = { role = 1 }, Combat = { DefaultAttackRange = 500,"
                                     " DefaultScreenedRange = 50, ScreenedRangeNoise = 10 },") +
                             jumper);
        PHYSFS_init(nullptr);
        PHYSFS_mount(mDir.c_str(), nullptr, 1);
        db::LogSystem::s_instance = new db::LogSystem();
        LuaLibManager::Initialize();
        RegisterLuaAttribFunctions();
        LuaObjectManager::s_instance = new LuaObjectManager();
        Sim::cAttributesManager::s_instance = &mManager;
        mOk = true;
        for (const char* name : {"hero", "melee", "shooter"})
            mOk = mManager.LoadGameItemAttributes(name, (std::string("attributes/") + name + ".lua").c_str(), false) &&
                  mOk;
    }
    ~Files()
    {
        Sim::cAttributesManager::s_instance = nullptr;
        delete LuaObjectManager::s_instance;
        LuaObjectManager::s_instance = nullptr;
        LuaLibManager::Finalize();
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
        PHYSFS_deinit();
        if (!mDir.empty()) std::filesystem::remove_all(mDir);
    }
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;
    bool Ok() const { return mOk; }

private:
    void Write(const char* name, const std::string& text) const
    {
        std::ofstream(mDir + "/attributes/" + name + ".lua") << text;
    }

    std::string mDir;
    Sim::cAttributesManager mManager;
    bool mOk = false;
};

// Two floors over a 200-unit gap, a one-way ledge over the left floor and a
// solid ledge over the right one, repeated `copies` times side by side.
inline std::vector<pathtest::Seg> Level(int copies = 1)
{
    using pathtest::Floor;
    std::vector<pathtest::Seg> segs;
    for (int i = 0; i < copies; ++i) {
        const float o = 3200.0f * float(i);
        segs.push_back(Floor(o + 0, o + 1400, 0));
        segs.push_back(Floor(o + 1600, o + 3000, 0));
        segs.push_back(Floor(o + 500, o + 1000, 160, true));
        segs.push_back(Floor(o + 1900, o + 2500, 150));
    }
    return segs;
}

// A fight on that level: the player at x 700 and, per copy of the level,
// enemies at the given kinds and places.
struct Spawn {
    const char* kind;
    float x, y;
    bool facingRight;
};
inline const Spawn kBand[] = {
    {"melee", 200.0f, 0.0f, true},
    {"melee", 2200.0f, 0.0f, false},
    {"melee", 2700.0f, 200.0f, false},  // lands on the right floor
    {"shooter", 2300.0f, 200.0f, false},  // stands on the right ledge
};

class Fight {
public:
    static constexpr int kMoveStep = 300;

    explicit Fight(int copies = 1, int bandsPerCopy = 1)
        : mWorld(Level(copies), (3200 * copies) / 64 + 1, 20)
    {
        mItems = mWorld.GetGameItemManager();
        cGameItem* hero = mItems->AddGameItem("hero");
        if (!hero) return;
        mWorld.mPlayer = hero;
        hero->mTeam = 0;
        hero->SetControllerID(Sim::CONTROLLER_0);
        Body(hero)->PlaceOn(700.0f, 10.0f);
        for (int c = 0; c < copies; ++c)
            for (int b = 0; b < bandsPerCopy; ++b)
                for (const Spawn& s : kBand) {
                    cGameItem* enemy = mItems->AddGameItem(s.kind);
                    if (!enemy) return;
                    enemy->SetControllerID(Sim::CONTROLLER_AI);
                    Body(enemy)->mFacingRight = s.facingRight;
                    Body(enemy)->PlaceOn(3200.0f * float(c) + s.x + 16.0f * float(b), s.y + 10.0f);
                    mEnemies.push_back(enemy);
                }
        mOk = true;
    }

    bool Ok() const { return mOk; }
    static StepBody* Body(const cGameItem* item) { return static_cast<StepBody*>(item->GetPhysicsObject()); }

    // The player paces the left floor between x 400 and 1200, pausing and
    // now and then jumping; at step 300 it is put on the right floor and
    // paces from 1800 to 2800, so the enemies have to cross the gap.
    void Script(int step)
    {
        StepBody* body = Body(mWorld.mPlayer);
        AI::sAIControls& c = body->mScript;
        if (step == kMoveStep) body->PlaceOn(2200.0f, 10.0f);
        const float lo = step < kMoveStep ? 400.0f : 1800.0f;
        const float x = body->mPosition.x;
        const bool wantRight = x < lo ? true : x > lo + 800.0f ? false : body->mFacingRight;
        c.mBack = body->mFacingRight != wantRight;
        c.mForward = (step / 60) % 4 != 3;
        c.mJump = step % 150 == 100;
        c.mJumpVelocity = Vect2(wantRight ? 150.0f : -150.0f, 700.0f);
        c.mJumpDown = false;
    }

    void Step(int step)
    {
        Script(step);
        mWorld.Update(false);
    }

    // Each enemy's controls after the step, in spawn order: 4 bools and the
    // jump velocity.
    void AppendControls(std::vector<char>& out) const
    {
        for (const cGameItem* enemy : mEnemies) {
            const AI::cBrain* brain = AI::cBrain::Of(enemy);
            const AI::sAIControls& c = brain->GetAIControls();
            for (bool b : {c.mForward, c.mBack, c.mJump, c.mJumpDown}) out.push_back(char(b));
            const float v[2] = {c.mJumpVelocity.x, c.mJumpVelocity.y};
            const char* bytes = reinterpret_cast<const char*>(v);
            out.insert(out.end(), bytes, bytes + sizeof(v));
        }
    }

    // The saved state of the AI: every brain (with its thinkers), every
    // locomotor and the strategizer.
    std::vector<char> SaveAI() const
    {
        std::vector<char> bytes;
        Serializer s(bytes, nullptr);
        for (const cGameItem* enemy : mEnemies) {
            AI::cBrain* brain = AI::cBrain::Of(enemy);
            brain->Serialize(s);
            brain->GetLocomotor()->Serialize(s);
        }
        mWorld.GetComponent<AI::cStrategizer>()->Serialize(s);
        return bytes;
    }

    World mWorld;
    Sim::cGameItemManager* mItems = nullptr;
    std::vector<cGameItem*> mEnemies;

private:
    bool mOk = false;
};

}  // namespace mindscene
