#pragma once

// A headless world for attack tests: the real item manager and combat
// manager stepped by the simulation, and items with a scriptable state graph,
// a grapple stand-in, a simple body and a combat interface whose silhouette
// is a square of two triangles around the body. The silhouette's hit
// detection runs the region's and the shot's own filters and shape tests and
// records every hit, so tests see what the attacks decide.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/grapple_stub.h"
#include "combat/action_region.h"
#include "combat/combat_interface.h"
#include "combat/combat_manager.h"
#include "combat/shot.h"
#include "foundation/hash.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "sim/attribute_test_env.h"
#include "sim/attributes_manager.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_manager.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/test_game_item.h"
#include "sim/test_simulation.h"

namespace attacktest {

using Sim::cGameItem;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Who holds the item, as a grapple interface would answer.
class FakeGrapple : public SimTest::GrappleStub {
public:
    using GrappleStub::GrappleStub;
    uint32_t GetHashName() const override { return Sim::ComponentID::kGrappleInterface; }
    void Serialize(Serializer&) override {}
    bool IsGrappled() const override { return mGrappler != kNone; }
    bool IsGrappling() const override { return false; }
    uint32_t GetGrapplerGUID() const override { return mGrappler; }
    void FillOutReplayPacket(Replay::sGameItemReplayPacket&) const override {}
    uint32_t mGrappler = kNone;
};

// A state graph whose update runs the test's script, standing in for the
// attack actions that run inside a state graph's update.
class ScriptState : public SimTest::FakeStateGraph {
public:
    using FakeStateGraph::FakeStateGraph;
    void Update(float dt) override
    {
        if (mScript) mScript(dt);
    }
    std::function<void(float)> mScript;
};

class World;

class SilhouetteCombat : public Sim::cCombatInterface {
public:
    SilhouetteCombat(cGameItem* owner, World* world) : cCombatInterface(owner), mWorld(world) {}

    // The two triangles of the square around the body.
    void Triangles(Vect2 (&out)[2][3]) const
    {
        const Vect2 c = mOwner->GetPosition();
        const float h = mHalfSize;
        const Vect2 bl(c.x - h, c.y - h), br(c.x + h, c.y - h), tr(c.x + h, c.y + h), tl(c.x - h, c.y + h);
        out[0][0] = bl, out[0][1] = br, out[0][2] = tr;
        out[1][0] = bl, out[1][1] = tr, out[1][2] = tl;
    }
    bool DetectHit(Sim::cItemShot& s) override
    {
        auto& shot = static_cast<Sim::cShot&>(s);
        if (!shot.CanHitObject(*mOwner)) return false;
        Vect2 t[2][3];
        Triangles(t);
        return shot.TestTriangle(t[0][0], t[0][1], t[0][2]) || shot.TestTriangle(t[1][0], t[1][1], t[1][2]);
    }
    bool DetectHit(Sim::cItemActionRegion& r) override;
    void OnShot(const Sim::cItemShot& s) override;

    World* mWorld;
    float mHalfSize = 16.0f;
    // A reaction to a region's hit, run after the hit is recorded.
    std::function<void()> mOnHit;
};

class ArenaItem : public SimTest::TestItem {
public:
    ArenaItem(Sim::cSimulation* sim, World* world) : TestItem(sim, kNone), mWorld(world) {}
    ScriptState* State() const { return static_cast<ScriptState*>(mStateGraph); }
    SilhouetteCombat* Combat() const { return static_cast<SilhouetteCombat*>(mCombatInterface); }
    FakeGrapple* Grapple() const { return static_cast<FakeGrapple*>(mGrappleInterface); }

protected:
    void CreateComponents() override
    {
        mStateGraph = AddComponent(std::make_unique<ScriptState>(this));
        mGrappleInterface = AddComponent(std::make_unique<FakeGrapple>(this));
        mCombatInterface = AddComponent(std::make_unique<SilhouetteCombat>(this, mWorld));
        AddPhysics();
    }

private:
    World* mWorld;
};

class ArenaSimulation : public SimTest::TestSimulation {
public:
    explicit ArenaSimulation(World* world)
        : TestSimulation([](SimTest::TestSimulation& s) {
              s.Add<Sim::cGameItemManager>();
              s.Add<Sim::cCombatManager>();
          }),
          mWorld(world)
    {
        SetLevelData(mLevel);
    }
    cGameItem* CreateGameSpecificGameItem() override { return new ArenaItem(this, mWorld); }
    std::shared_ptr<Sim::LevelData> mLevel = std::make_shared<Sim::LevelData>();

private:
    World* mWorld;
};

class World : public attrtest::AttributesEnv {
public:
    // "s<step> <victim><-<attacker> <base damage>" for a region's hit,
    // "s<step> <victim><-<shooter> shot" for a shot.
    std::vector<std::string> mHits;
    std::map<uint32_t, std::string> mNames;
    int mStep = 0;

    std::string Name(uint32_t guid) const
    {
        const auto it = mNames.find(guid);
        return it == mNames.end() ? (guid == kNone ? "none" : std::to_string(guid)) : it->second;
    }

protected:
    static constexpr float kDt = Sim::kSimPeriod;

    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        mAttributes = std::make_unique<Sim::cAttributesManager>();
        Sim::cAttributesManager::s_instance = mAttributes.get();
        Define("fighter", "");
        Define("ghost", "ConsumesHit = false");
        mSim = std::make_unique<ArenaSimulation>(this);
        ResetWorld();
        mSim->GetEventManager()->AddListener<World, &World::OnEvent>(this);
    }
    // A fresh game: no items, no attacks, the clock at 0, nothing recorded.
    void ResetWorld()
    {
        mSim->Reset();
        mSim->SetBounds(Vect2(-100000, -100000), Vect2(100000, 100000));
        mItems = mSim->GetGameItemManager();
        mCombat = mSim->GetComponent<Sim::cCombatManager>();
        mHits.clear();
        mNames.clear();
        mGenericEvents.clear();
        mStep = 0;
    }
    void TearDown() override
    {
        mSim->GetEventManager()->RemoveListener<World, &World::OnEvent>(this);
        mSim.reset();
        Sim::cAttributesManager::s_instance = nullptr;
        mAttributes.reset();
        attrtest::AttributesEnv::TearDown();
    }
    // A character type that is always active; `combat` is the inside of its "Combat" table.
    void Define(const std::string& name, const std::string& combat)
    {
        const std::string path = "attributes/" + name + ".lua";
        Write(path.c_str(), (name + " = { type = 'ai', AlwaysActive = true, Combat = { CanBeGrappled = true" +
                             (combat.empty() ? "" : ", " + combat) + " } }")
                                .c_str());
        ASSERT_TRUE(mAttributes->LoadGameItemAttributes(name.c_str(), path.c_str(), false)) << name;
    }
    ArenaItem* Add(const std::string& label, const char* type, Vect2 position, bool facingRight = true,
                   int team = 2)
    {
        auto* item = static_cast<ArenaItem*>(mItems->AddGameItem(type));
        EXPECT_NE(item, nullptr) << type;
        if (!item) return nullptr;
        item->Physics()->SetPosition(position);
        item->Physics()->mFacingRight = facingRight;
        item->Physics()->mCollisionStatus = 1;
        item->mTeam = team;
        item->mActivated = true;
        mNames[item->GetGUID()] = label;
        return item;
    }
    void Step()
    {
        ++mStep;
        mSim->Update(false);
    }
    // A level of straight segments, each given from its start to its end; a
    // segment's front (the side that stops things) lies to the left of its direction.
    void SetLevel(const std::vector<std::pair<Vect2, Vect2>>& segments)
    {
        mMap = std::make_unique<Sim::MapCollision>();
        for (const auto& [a, b] : segments) mMap->AddSegment(Segment2d(a, b), false, TagSet{});
        mMap->FinalizeCollision();
        mSim->mLevel->mMapCollision = mMap.get();
    }
    void OnEvent(const Sim::cSimEvent& event)
    {
        if (const auto* g = dynamic_cast<const Sim::cGenericEvent*>(&event))
            mGenericEvents.push_back({g->mEventHash, g->mPosition, g->mFlip});
    }

    struct Generic {
        uint32_t mHash;
        Vect2 mPosition;
        bool mFlag;
    };
    std::vector<Generic> mGenericEvents;
    std::unique_ptr<Sim::cAttributesManager> mAttributes;
    std::unique_ptr<Sim::MapCollision> mMap;
    std::unique_ptr<ArenaSimulation> mSim;
    Sim::cGameItemManager* mItems = nullptr;
    Sim::cCombatManager* mCombat = nullptr;
};

inline bool SilhouetteCombat::DetectHit(Sim::cItemActionRegion& r)
{
    auto& region = static_cast<Sim::cActionRegion&>(r);
    if (!region.CanHitObject(*mOwner)) return false;
    Vect2 t[2][3];
    Triangles(t);
    if (!region.TestTriangle(t[0][0], t[0][1], t[0][2]) && !region.TestTriangle(t[1][0], t[1][1], t[1][2]))
        return false;
    const Sim::sDamageDescription& desc = region.GetAppropriateDamageDesc(mOwner->GetGUID());
    char line[128];
    std::snprintf(line, sizeof(line), "s%d %s<-%s %g", mWorld->mStep, mWorld->Name(mOwner->GetGUID()).c_str(),
                  mWorld->Name(region.mOwnerGUID).c_str(), double(desc.mBaseDamage));
    mWorld->mHits.push_back(line);
    const Sim::sGameItemAttributes* attributes = mOwner->GetAttributes();
    region.AddHit(mOwner->GetGUID(), attributes && attributes->mConsumesHit);
    if (mOnHit) mOnHit();
    return true;
}

inline void SilhouetteCombat::OnShot(const Sim::cItemShot& s)
{
    mWorld->mHits.push_back("s" + std::to_string(mWorld->mStep) + " " + mWorld->Name(mOwner->GetGUID()) + "<-" +
                            mWorld->Name(s.mOwner) + " shot");
}

}  // namespace attacktest
