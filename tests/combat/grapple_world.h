#pragma once

// A headless world for grapple tests: items that run the real state graph,
// grapple interface, combat interface and physics object, stepped by the
// simulation with its item manager, on a level built in code. Every item's
// animation "hold" has named positions set by the test (animation space,
// y down); the state graph records the events it gets and carries tags the
// test sets beside its states' own.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "combat/combat_interface.h"
#include "combat/combat_manager.h"
#include "combat/grapple_interface.h"
#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "sim/attribute_test_env.h"
#include "sim/attributes_manager.h"
#include "sim/game_item_manager.h"
#include "sim/test_game_item.h"
#include "sim/test_simulation.h"
#include "stategraph/state_graph.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/state_graph_state.h"
#include "support/level_builder.h"

namespace grappletest {

using Util::HashI;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Named positions as fixed offsets from the item, per symbol; the silhouette
// is a 64 x 96 box around the item.
class HoldAnim : public Animation::cSpriteAnim {
public:
    HoldAnim() : cSpriteAnim("hold", 10.0f) {}
    using cSpriteAnim::CollectCollision;
    using cSpriteAnim::GetSymbolTransform;
    void CollectCollision(const Mat3x2& base, float, Animation::ePlayMode, Animation::CollisionTriangles& out,
                          const Animation::CollisionSymbols&, const Animation::cWorkingSet&) const override
    {
        const Vect2 a(-32, -48), b(32, -48), c(32, 48), d(-32, 48);
        for (const auto& t : {std::array<Vect2, 3>{a, b, c}, std::array<Vect2, 3>{a, c, d}}) {
            Animation::sCollisionTriangle w;
            for (int i = 0; i < 3; ++i) w.mPoints[i] = base.Transform(t[size_t(i)]);
            out.push_back(w);
        }
    }
    bool GetSymbolTransform(uint32_t symbol, const Mat3x2& base, float, Animation::ePlayMode, Mat3x2& out, uint32_t,
                            const Animation::cWorkingSet&) const override
    {
        const auto it = mSymbols.find(symbol);
        if (it == mSymbols.end()) return false;
        out = base * Mat3x2(1.0f, 0.0f, it->second.x, 0.0f, 1.0f, it->second.y);
        return true;
    }
    std::map<uint32_t, Vect2> mSymbols;
};

class Services : public Sim::cGameItemServices {
public:
    const Animation::cAnimation* GetAnimation(const Animation::cWorkingSet&, uint32_t anim) const override
    {
        return anim == HashI("hold") ? &mHold : nullptr;
    }
    HoldAnim mHold;
};

// The real state graph, with the events it processed and tags added by the test.
class RecordingGraph : public StateGraph::cStateGraphState {
public:
    RecordingGraph(Sim::cGameItem* owner, std::vector<std::string>* journal)
        : cStateGraphState(owner), mJournal(journal)
    {
    }
    using cStateGraphState::ProcessEvent;
    void ProcessEvent(unsigned event) override
    {
        mEvents.push_back(event);
        if (mJournal) mJournal->push_back(std::to_string(GetOwner()->GetGUID()) + ":" + Name(event));
        cStateGraphState::ProcessEvent(event);
    }
    bool HasTag(unsigned tag) const override { return mExtraTags.count(tag) || cStateGraphState::HasTag(tag); }
    int Count(const char* event) const
    {
        int n = 0;
        for (uint32_t e : mEvents) n += e == HashI(event);
        return n;
    }
    static std::string Name(uint32_t hash)
    {
        for (const char* name : {"grapple", "cancelgrapple", "ATTEMPTEDGRAPPLE", "releasegrapple", "RELEASEDGRAPPLEE",
                                 "grabbed", "ouch", "poke", "GRAPPLERHIT", "GRAPPLEEHIT", "0"})
            if (HashI(name) == hash || (hash == 0 && std::string(name) == "0")) return name;
        return std::to_string(hash);
    }

    std::vector<uint32_t> mEvents;
    std::set<uint32_t> mExtraTags;

private:
    std::vector<std::string>* mJournal;
};

class GrappleItem : public SimTest::TestItem {
public:
    GrappleItem(Sim::cSimulation* sim, std::vector<std::string>* journal) : TestItem(sim, kNone), mJournal(journal)
    {
    }
    RecordingGraph* Graph() const { return static_cast<RecordingGraph*>(mStateGraph); }
    Sim::cGrappleInterface* Grapple() const { return static_cast<Sim::cGrappleInterface*>(mGrappleInterface); }
    Sim::cCombatInterface* Combat() const { return static_cast<Sim::cCombatInterface*>(mCombatInterface); }
    Sim::cPhysicsObject* Body() const { return static_cast<Sim::cPhysicsObject*>(GetPhysicsObject()); }
    void Tag(const char* tag, bool on = true)
    {
        if (on)
            Graph()->mExtraTags.insert(HashI(tag));
        else
            Graph()->mExtraTags.erase(HashI(tag));
    }

protected:
    // In the game's order: state graph, grapple, combat, physics.
    void CreateComponents() override
    {
        mStateGraph = AddComponent(std::make_unique<RecordingGraph>(this, mJournal));
        mGrappleInterface = AddComponent(std::make_unique<Sim::cGrappleInterface>(this));
        mCombatInterface = AddComponent(std::make_unique<Sim::cCombatInterface>(this));
        SetPhysicsObject(AddComponent(std::make_unique<Sim::cPhysicsObject>(this)));
    }

private:
    std::vector<std::string>* mJournal;
};

class GrappleSimulation : public SimTest::TestSimulation {
public:
    explicit GrappleSimulation(std::vector<std::string>* journal)
        : TestSimulation([](SimTest::TestSimulation& s) {
              s.Add<Sim::cGameItemManager>();
              s.Add<Sim::cCombatManager>();
          }),
          mJournal(journal)
    {
        SetLevelData(mLevel);
    }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return new GrappleItem(this, mJournal); }
    std::shared_ptr<Sim::LevelData> mLevel = std::make_shared<Sim::LevelData>();

private:
    std::vector<std::string>* mJournal;
};

class GrappleWorld : public attrtest::AttributesEnv {
protected:
    static constexpr float kDt = Sim::kSimPeriod;
    static constexpr float kRadius = 32.0f;

    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        mAttributes = std::make_unique<Sim::cAttributesManager>();
        Sim::cAttributesManager::s_instance = mAttributes.get();
        mPreviousGraphs = StateGraph::cStateGraphManager::s_instance;
        StateGraph::cStateGraphManager::s_instance = &mGraphs;
        // One state that plays "hold" for a long time; "other" for moves.
        auto graph = std::make_unique<StateGraph::cStateGraph>("grappler", "G");
        for (const char* name : {"idle", "other"}) {
            auto* state = new StateGraph::cState(name, "test.lua", 1);
            state->AddSubState(new StateGraph::sSubState("hold", StateGraph::PLAY_MODE_LOOP, 100.0f));
            graph->AddState(state);
        }
        mGraphs.PublishStateGraph(std::move(graph));
        Define("fighter", "CanGrapple = true, CanBeGrappled = true", "Tags = { 'human' }");
        mSim = std::make_unique<GrappleSimulation>(&mJournal);
        mSim->SetGameItemServices(&mServices);
        mSim->Reset();
        mSim->SetBounds(Vect2(-100000, -100000), Vect2(100000, 100000));
        mItems = mSim->GetGameItemManager();
        mServices.mHold.mSymbols[HashI("grapple_0")] = Vect2(40.0f, -10.0f);
        mServices.mHold.mSymbols[HashI("grapple_1")] = Vect2(-40.0f, -10.0f);
    }
    void TearDown() override
    {
        mSim.reset();
        StateGraph::cStateGraphManager::s_instance = mPreviousGraphs;
        Sim::cAttributesManager::s_instance = nullptr;
        mAttributes.reset();
        attrtest::AttributesEnv::TearDown();
    }
    // `combat` and `extra` go inside the type's "Combat" table and beside it.
    void Define(const std::string& name, const std::string& combat, const std::string& extra = "")
    {
        const std::string path = "attributes/" + name + ".lua";
        Write(path.c_str(), (name + " = { type = 'ai', AlwaysActive = true, Physics = { Radius = 32 }, " +
                             "Combat = { MaxHealth = 100, " + combat + " }" + (extra.empty() ? "" : ", " + extra) +
                             " }")
                                .c_str());
        ASSERT_TRUE(mAttributes->LoadGameItemAttributes(name.c_str(), path.c_str(), false)) << name;
    }
    void UseLevel(std::unique_ptr<Sim::MapCollision> map)
    {
        mMap = std::move(map);
        mSim->mLevel->mMapCollision = mMap.get();
    }
    // An active item standing in the air at the point (until a step moves it).
    GrappleItem* Add(Vect2 position, bool facingRight = true, const char* type = "fighter")
    {
        auto* item = static_cast<GrappleItem*>(mItems->AddGameItem(type));
        EXPECT_NE(item, nullptr) << type;
        if (!item) return nullptr;
        item->Body()->SetPosition(position);
        item->Body()->mHighestPoint = position.y;
        item->Body()->mFacingRight = facingRight;
        item->mActivated = true;
        item->GetStateGraph()->SetStateGraph(HashI("grappler"));
        item->GetStateGraph()->GoToState(HashI("idle"));
        return item;
    }
    GrappleItem* Put(GrappleItem* item, Vect2 position)
    {
        item->Body()->SetPosition(position);
        return item;
    }
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i) mSim->Update(false);
    }
    // The named position's world point for an item facing right (animation y is down).
    static Vect2 Held(const GrappleItem* grappler, Vect2 offset)
    {
        const Vect2 p = grappler->Body()->mPosition;
        const float s = grappler->Body()->mFacingRight ? 1.0f : -1.0f;
        return Vect2(p.x + s * offset.x, p.y - offset.y);
    }

    Services mServices;
    std::vector<std::string> mJournal;
    std::unique_ptr<Sim::cAttributesManager> mAttributes;
    StateGraph::cStateGraphManager mGraphs;
    StateGraph::cStateGraphManager* mPreviousGraphs = nullptr;
    std::unique_ptr<GrappleSimulation> mSim;
    std::unique_ptr<Sim::MapCollision> mMap;
    Sim::cGameItemManager* mItems = nullptr;
};

}  // namespace grappletest
