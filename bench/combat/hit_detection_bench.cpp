// 50 action regions against 200 fighters spread along a level: the combat
// interface's detection, whose coarse distance test turns most pairs away
// before any silhouette is made, against the same regions with a reach that
// lets every pair through to the silhouette and its triangle tests.
// BM_CoarseVsForced reports how many times dearer the forced tests are and
// fails below 5.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "animation/animation.h"
#include "animation/animation_manager.h"
#include "animation/working_set.h"
#include "bench/support/goal.h"
#include "combat/action_region.h"
#include "combat/combat_interface.h"
#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/simulation.h"
#include "tools/content/anim_writer.h"

// Its own namespace: a unity unit joins this file with other benchmarks.
namespace hit_detection_bench {
namespace {

constexpr int kRegions = 50;
constexpr int kItems = 200;
constexpr float kWidth = 40000.0f;
constexpr float kDt = 1.0f / 60.0f;

class BenchSimulation : public Sim::cSimulation {
public:
    BenchSimulation() : cSimulation(nullptr) {}
    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return nullptr; }
    void CreateComponents() override {}
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return nullptr; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned) const override { return nullptr; }
    unsigned GetPlayerCount() const override { return 0; }
};

// Always in its one pose.
class PoseState : public Sim::cItemStateGraph {
public:
    using cItemStateGraph::cItemStateGraph;
    uint32_t GetHashName() const override { return Sim::ComponentID::kStateGraphState; }
    void Serialize(Serializer&) override {}
    bool HasTag(unsigned) const override { return false; }
    void GoToState(unsigned) override {}
    void ProcessEvent(unsigned) override {}
    void SetStateGraph(unsigned) override {}
    float GetTimeInState() const override { return 0.0f; }
    bool GetAnimation(uint32_t& anim, int32_t& mode, bool& isOverride) const override
    {
        anim = Util::HashI("pose");
        mode = 0;
        isOverride = false;
        return true;
    }
    bool GetNamedPosition(unsigned, Vect2&) const override { return false; }
};

// The sample figure's make-up: a pose of six references to four parts, read
// by the real animation manager, so a silhouette costs what a character's does.
std::vector<unsigned char> MakeFigure()
{
    animwriter::AnimFile file;
    const char* parts[] = {"head", "torso", "arm", "leg"};
    const float sizes[][2] = {{24, 24}, {32, 40}, {10, 30}, {12, 36}};
    for (int i = 0; i < 4; ++i) {
        animwriter::SpriteAnim part;
        part.name = parts[i];
        part.frames.resize(1);
        part.frames[0].texture = "fighter";
        part.frames[0].element = parts[i];
        part.frames[0].transform.a = sizes[i][0];
        part.frames[0].transform.d = sizes[i][1];
        file.sprites.push_back(part);
    }
    animwriter::RefAnim pose;
    pose.name = "pose";
    pose.frames.resize(1);
    const struct {
        const char* part;
        float x, y;
    } uses[] = {{"leg", -8, 38}, {"leg", 8, 38}, {"torso", 0, 0}, {"arm", -22, -2}, {"arm", 22, -2}, {"head", 0, -34}};
    for (const auto& u : uses) {
        animwriter::Reference ref;
        ref.symbolName = u.part;
        ref.transform.tx = u.x;
        ref.transform.ty = u.y;
        pose.frames[0].references.push_back(ref);
    }
    file.refs.push_back(pose);
    return animwriter::Write(file);
}

class MemorySource : public Animation::AnimFileSource {
public:
    bool Load(const char*, std::vector<unsigned char>& out) override
    {
        out = mBytes;
        return true;
    }
    std::vector<unsigned char> mBytes = MakeFigure();
};

// Through the working set's banks, as the game's item services find animations.
class Figures : public Sim::cGameItemServices {
public:
    const Animation::cAnimation* GetAnimation(const Animation::cWorkingSet& set, uint32_t anim) const override
    {
        return set.GetAnimation(anim);
    }
};

class Fighter : public Sim::cGameItem {
public:
    Fighter(Sim::cSimulation* sim, uint32_t guid, const Sim::sGameItemAttributes* attributes) : cGameItem(sim, guid)
    {
        mAttributes = attributes;
        mCurrentAttributesHash = attributes->mNameHash;
        Fighter::CreateComponents();
    }
    Sim::cCombatInterface* Combat() const { return static_cast<Sim::cCombatInterface*>(mCombatInterface); }
    Sim::cPhysicsObject* Body() const { return static_cast<Sim::cPhysicsObject*>(GetPhysicsObject()); }

protected:
    void CreateComponents() override
    {
        mStateGraph = AddComponent(std::make_unique<PoseState>(this));
        mCombatInterface = AddComponent(std::make_unique<Sim::cCombatInterface>(this));
        SetPhysicsObject(AddComponent(std::make_unique<Sim::cPhysicsObject>(this)));
    }
};

struct World {
    MemorySource source;
    Animation::cAnimationManager animations{&source};
    BenchSimulation sim;
    Figures figures;
    Sim::sGameItemAttributes attributes{"fighter"};
    std::vector<std::unique_ptr<Fighter>> fighters;
    std::vector<std::unique_ptr<Sim::cActionRegion>> regions;
    // The same regions with a reach that no distance turns away.
    std::vector<std::unique_ptr<Sim::cActionRegion>> forced;

    World()
    {
        Animation::cAnimationManager::s_instance = &animations;
        if (!animations.LoadAnimDefs("fighter", "anims/fighter.canim", false, nullptr, eAllocationType(0)))
            std::abort();
        sim.SetGameItemServices(&figures);
        sim.SetBounds(Vect2(-1000, -1000), Vect2(kWidth + 1000, 1000));
        attributes.mNameHash = Util::HashI("fighter");
        attributes.mCollisionSymbols = {Util::HashI("head"), Util::HashI("torso"), Util::HashI("arm"),
                                        Util::HashI("leg")};
        std::sort(attributes.mCollisionSymbols.begin(), attributes.mCollisionSymbols.end());
        attributes.mMaxHealth = 1.0e9f;  // nobody dies however often hit
        attributes.mConsumesHit = false;  // and no region runs out of hits
        std::mt19937 rng(60);
        std::uniform_real_distribution<float> along(0.0f, kWidth);
        for (int i = 0; i < kItems; ++i) {
            fighters.push_back(std::make_unique<Fighter>(&sim, uint32_t(i), &attributes));
            Sim::cPhysicsObject& body = *fighters.back()->Body();
            body.SetPosition(Vect2(along(rng), 48.0f));
            body.mFacingRight = i % 2 == 0;
            body.mCollisionStatus = Sim::COLLISION_GROUND;
            fighters.back()->mTeam = 1;
            fighters.back()->Combat()->Reset();
        }
        Sim::sActionRegionParameters p;
        p.mDimensions = Vect2(112, 96);
        p.mLifeSpan = 1.0e6f;
        p.mFullHits = 65535;
        p.mMaxHitsPerVictim = 65535;
        p.mHitPeriod = 0.0f;
        p.mFullDamage.mBaseDamage = 1.0f;
        for (int i = 0; i < kRegions; ++i) {
            // Ownerless, so the first update anchors nothing: place them directly.
            regions.push_back(std::make_unique<Sim::cActionRegion>(&sim, uint32_t(i), Sim::cActionRegion::kNone,
                                                                   Sim::cActionRegion::kNone, p, true));
            regions.back()->mCenter = Vect2(along(rng), 48.0f);
            forced.push_back(std::make_unique<Sim::cActionRegion>(*regions.back()));
            forced.back()->mCoarseRadiusSq = 1.0e30f;
        }
    }
    ~World() { Animation::cAnimationManager::s_instance = nullptr; }

    void NewStep()
    {
        for (auto& f : fighters) f->Combat()->ClearFrameCaches();
    }
    // What the item manager does: every region against every item.
    int Coarse()
    {
        NewStep();
        int touched = 0;
        for (auto& f : fighters)
            for (auto& r : regions) touched += f->Combat()->DetectHit(*r);
        return touched;
    }
    // The same pairs and steps with every distance let through to the silhouettes.
    int Forced()
    {
        NewStep();
        int touched = 0;
        for (auto& f : fighters)
            for (auto& r : forced) touched += f->Combat()->DetectHit(*r);
        return touched;
    }
};

World& Get()
{
    static World world;
    return world;
}

void BM_CoarseDetection(benchmark::State& state)
{
    World& w = Get();
    for (auto _ : state) benchmark::DoNotOptimize(w.Coarse());
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems * kRegions);
}
BENCHMARK(BM_CoarseDetection);

void BM_ForcedTriangleTests(benchmark::State& state)
{
    World& w = Get();
    for (auto _ : state) benchmark::DoNotOptimize(w.Forced());
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems * kRegions);
}
BENCHMARK(BM_ForcedTriangleTests);

void BM_CoarseVsForced(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    World& w = Get();
    constexpr int kRounds = 50;
    // Totals over all iterations, so one preempted pass does not decide.
    double coarse = 0, forced = 0;
    int touchedCoarse = 0, touchedForced = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kRounds; ++i) touchedCoarse = w.Coarse();
        const auto t1 = Clock::now();
        for (int i = 0; i < kRounds; ++i) touchedForced = w.Forced();
        const auto t2 = Clock::now();
        coarse += std::chrono::duration<double>(t1 - t0).count();
        forced += std::chrono::duration<double>(t2 - t1).count();
    }
    const double ratio = forced / coarse;
    state.counters["forced_per_coarse"] = ratio;
    state.counters["pairs_touching"] = touchedCoarse;
    if (touchedCoarse != touchedForced) state.SkipWithError("the coarse test turned away a pair that touches");
    else
        bench::JudgeGoal(state, ratio >= 5.0, "the coarse test saves less than 5 times the triangle tests");
}
BENCHMARK(BM_CoarseVsForced)->Iterations(3);

}  // namespace

}  // namespace hit_detection_bench
