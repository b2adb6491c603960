// The effect actions read from Lua: where "spawnFX" places owned and free
// effects, the ids and records it makes, the file it pins, and what
// "despawnFX" and "killfollowFX" remove.

#include "sim_presentation/effect_actions.h"

#include <gtest/gtest.h>

#include <physfs.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "fx/fx_manager.h"
#include "presentation_fixture.h"
#include "sim/sim_events.h"
#include "support/log_capture.h"

namespace {

using Sim::cDespawnEffectAction;
using Sim::cKillFollowingEffectAction;
using Sim::cSpawnEffectAction;
using Sim::sSimFX;
using Util::HashI;

// A value store that knows only the keys it was given.
class MapStore : public cValStore {
public:
    bool GetValue(unsigned key, cVariant& value) const override
    {
        const auto it = mValues.find(key);
        if (it == mValues.end()) return false;
        value = it->second;
        return true;
    }
    std::map<unsigned, cVariant> mValues;
};

template <class T>
std::unique_ptr<T> EffectActionsParse(const std::string& table)
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "action = " + table;
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    EXPECT_TRUE(lua.PushTable("action"));
    std::unique_ptr<Sim::SimAction> action(T::ParseLua(lua, nullptr));
    EXPECT_EQ(lua.GetDepth(), 1) << "the reader left the cursor where it found it";
    EXPECT_NE(action, nullptr) << table;
    return std::unique_ptr<T>(static_cast<T*>(action.release()));
}

struct EffectActions : testing::Test {
    EffectActions()
    {
        fx = sim.Add<Sim::cSimFXManager>();
        // Effects "fx11" and "fx12" exist, held for the whole test; any other
        // name spawns nothing.
        effects.E(11);
        effects.E(12);
        effects.mManager.LoadFX("fx11", false);
        effects.mManager.LoadFX("fx12", false);
    }
    SimTest::TestItem* Owner(uint32_t guid, Vect2 position, bool facingRight)
    {
        return sim.AddItem(guid, position, facingRight);
    }
    const sSimFX* Last() const { return fx->GetFXList().empty() ? nullptr : &fx->GetFXList().back(); }
    static const Mat4& Xform(const sSimFX& r) { return r.mFXObject.m_spawnParams.m_xform; }

    test_support::LogCapture log{db::GAME_ID};
    PresentationTest::Simulation sim;
    PresentationTest::Effects effects;
    Sim::cSimFXManager* fx = nullptr;
};

TEST_F(EffectActions, SpawnParseDefaultsLayerAndDepth)
{
    struct Case {
        const char* table;
        uint32_t layering;
        int32_t depth;
        float deltaOffset;
    };
    const Case cases[] = {
        {"{}", 2, 0, 0.0f},
        {"{ layer = 1, depth = 5 }", 1, 0, 0.0f},
        {"{ layer = 0 }", 0, 0, 0.0f},
        {"{ layer = 2.9 }", 2, 0, 0.0f},
        {"{ layer = 7, depth = -3 }", 3, -3, 0.0f},
        {"{ layer = -1, depth = 0 }", 3, 0, 0.0f},
        {"{ depth = 4.8 }", 3, 4, 0.0f},
        {"{ layer = 'fg', depth = 'deep' }", 2, 0, 0.0f},
        {"{ layer = 3 }", 2, 0, 0.0f},
        {"{ deltaoffset = -2 }", 2, 0, 0.0f},
        {"{ deltaoffset = 1.5 }", 2, 0, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const auto a = EffectActionsParse<cSpawnEffectAction>(c.table);
        EXPECT_EQ(a->mLayering, c.layering);
        EXPECT_EQ(a->mDepth, c.depth);
        EXPECT_EQ(a->mDeltaOffset, c.deltaOffset);
    }

    const auto d = EffectActionsParse<cSpawnEffectAction>("{ canflip = 1, follow = 'yes' }");
    EXPECT_TRUE(d->mCanFlip) << "only a boolean counts";
    EXPECT_FALSE(d->mFollow);
    EXPECT_EQ(d->mScale, 1.0f);
    EXPECT_EQ(d->mFXHash, 0u);
    EXPECT_EQ(d->mBodyPartHash, 0u);
    EXPECT_EQ(d->mLoadedFX, 0u);

    const auto k = EffectActionsParse<cSpawnEffectAction>(
        "{ FX = 'FX11', bodypart = 'Hand', Position = { 10, 5 }, follow = true, rotation = 0.5, flipx = true,"
        "  Tags = { 'hot', 'red' }, behind = true, canflip = false, scale = 2 }");
    EXPECT_EQ(k->mFXHash, HashI("fx11"));
    EXPECT_EQ(k->mBodyPartHash, HashI("hand"));
    EXPECT_EQ(k->mPosition, Vect2(10, 5));
    EXPECT_TRUE(k->mFollow && k->mFlipX && k->mBehind);
    EXPECT_FALSE(k->mCanFlip);
    EXPECT_EQ(k->mRotation, 0.5f);
    EXPECT_EQ(k->mScale, 2.0f);
    EXPECT_TRUE(k->mTags.Contains(HashI("hot")) && k->mTags.Contains(HashI("red")));
    EXPECT_EQ(k->mLoadedFX, HashI("fx11"));
}

// "Position" = {10, 5}, "scale" = 2, an owner at (100, 0) without named positions.
TEST_F(EffectActions, OwnedPlacementFollowsFacingFlipAndCanFlip)
{
    struct Case {
        bool facingRight;
        const char* keys;
        float xScale;
        float tx;
        bool flippedParam;
    };
    const Case cases[] = {
        {false, "", -2.0f, 80.0f, false},
        {true, "", 2.0f, 120.0f, false},
        {false, "canflip = false", 2.0f, 80.0f, false},
        {true, "flipx = true", -2.0f, 120.0f, true},
        {false, "flipx = true", 2.0f, 80.0f, true},
        {true, "flipx = true, canflip = false", 2.0f, 120.0f, false},
    };
    uint32_t guid = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.facingRight ? "right " : "left ") + c.keys);
        auto* owner = Owner(guid++, Vect2(100, 0), c.facingRight);
        owner->GetGameItemInfo().mCurrentLayer = 2;
        owner->GetGameItemInfo().mDepth = 7;
        const auto a = EffectActionsParse<cSpawnEffectAction>(
            std::string("{ FX = 'fx11', Position = { 10, 5 }, scale = 2, follow = true, Tags = { 'hot' }, ") + c.keys +
            " }");
        a->Do(Sim::Context(*owner));
        const sSimFX* r = Last();
        ASSERT_NE(r, nullptr);
        const Mat4& m = Xform(*r);
        EXPECT_EQ(m(0, 0), c.xScale);
        EXPECT_EQ(m(1, 1), 2.0f);
        EXPECT_EQ(m(0, 1), 0.0f);
        EXPECT_EQ(m(1, 0), 0.0f);
        EXPECT_EQ(m(0, 3), c.tx);
        EXPECT_EQ(m(1, 3), 5.0f);
        EXPECT_EQ(r->mFXObject.m_spawnParams.mXFlipped, c.flippedParam);
        EXPECT_EQ(r->mFXObject.m_spawnParams.m_rand.GetSeed(), 0x057670FDu);
        EXPECT_EQ(r->mOwner, owner->GetGUID());
        EXPECT_TRUE(r->mFollowOwner);
        EXPECT_TRUE(r->mVisible);
        EXPECT_EQ(r->mOffset, Vect2(10, 5)) << "the offset as given, before scale and facing";
        EXPECT_EQ(r->mLayering, 2u) << "the owner's layer";
        EXPECT_EQ(r->mLayerDepth, 8) << "in front of the owner";
        EXPECT_TRUE(r->mTags.Contains(HashI("hot")));
        EXPECT_EQ(owner->GetOwnedFX().count(uint32_t(r->mID)), 1u);
    }
}

TEST_F(EffectActions, OwnedAnchorEventAndBehind)
{
    auto* owner = Owner(1, Vect2(100, 0), true);
    owner->AddStateGraph()->mNamedPositions[HashI("hand")] = Vect2(40, 30);
    owner->GetGameItemInfo().mDepth = 7;

    // At the named position when the owner has it, at the body otherwise.
    EffectActionsParse<cSpawnEffectAction>("{ FX = 'fx11', bodypart = 'hand', Position = { 1, 2 }, behind = true }")
        ->Do(Sim::Context(*owner));
    EXPECT_EQ(Xform(*Last())(0, 3), 41.0f);
    EXPECT_EQ(Xform(*Last())(1, 3), 32.0f);
    EXPECT_EQ(Last()->mLayerDepth, 6) << "behind the owner";
    EXPECT_TRUE(Last()->mBehind);
    EffectActionsParse<cSpawnEffectAction>("{ FX = 'fx11', bodypart = 'foot', Position = { 1, 2 } }")
        ->Do(Sim::Context(*owner));
    EXPECT_EQ(Xform(*Last())(0, 3), 101.0f);

    // An event's subject owns the effect; its bone replaces the body part,
    // its flip toggles, its offset and angle add.
    Sim::cGenericEvent event(&sim, owner->GetGUID(), Vect2(999, 999), HashI("hit"), Vect2(3, 4), 0.0f, true,
                             HashI("hand"));
    EffectActionsParse<cSpawnEffectAction>("{ FX = 'fx11', bodypart = 'foot', Position = { 1, 2 } }")
        ->Do(Sim::Context(event));
    const sSimFX* r = Last();
    EXPECT_EQ(r->mOwner, owner->GetGUID());
    EXPECT_EQ(r->mBodyPartHash, HashI("hand"));
    EXPECT_TRUE(r->mFlip);
    EXPECT_EQ(r->mOffset, Vect2(4, 6));
    EXPECT_EQ(Xform(*r)(0, 0), -1.0f) << "flipped on an owner facing right";
    EXPECT_EQ(Xform(*r)(0, 3), 44.0f);
    EXPECT_EQ(Xform(*r)(1, 3), 36.0f);
}

TEST_F(EffectActions, IdsAreConsecutiveAndUsedUpByFailedSpawns)
{
    auto* owner = Owner(1, Vect2(), true);
    const auto spawn = EffectActionsParse<cSpawnEffectAction>("{ FX = 'fx11' }");
    const auto missing = EffectActionsParse<cSpawnEffectAction>("{ FX = 'nothing' }");
    const uint32_t start = fx->GetNextID();
    spawn->Do(Sim::Context(*owner));
    spawn->Do(Sim::Context(*owner));
    missing->Do(Sim::Context(*owner));
    spawn->Do(Sim::Context(*owner));
    std::vector<int32_t> ids;
    for (const sSimFX& r : fx->GetFXList()) ids.push_back(r.mID);
    EXPECT_EQ(ids, (std::vector<int32_t>{int32_t(start + 1), int32_t(start + 2), int32_t(start + 4)}));
    EXPECT_EQ(owner->GetOwnedFX(), (std::set<uint32_t>{start + 1, start + 2, start + 4}));

    // Without "FX" nothing runs, not even the id count.
    EffectActionsParse<cSpawnEffectAction>("{ Position = { 1, 1 } }")->Do(Sim::Context(*owner));
    EXPECT_EQ(fx->GetNextID(), start + 4);
}

TEST_F(EffectActions, FreeEffectsArePlacedInTheWorld)
{
    struct Case {
        const char* keys;
        float xScale;
        uint32_t layering;
        int32_t depth;
        bool behind;
    };
    const Case cases[] = {
        {"", 3.0f, 2, 0, false},
        {"flipx = true, canflip = false", -3.0f, 2, 0, false},
        {"layer = 0, behind = true", 3.0f, 0, 0, false},
        {"depth = -2, behind = true", 3.0f, 3, -2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EffectActionsParse<cSpawnEffectAction>(std::string("{ FX = 'fx12', Position = { 10, 5 }, scale = 3, ") +
                                               c.keys + " }")
            ->Do(Sim::Context(sim));
        const sSimFX* r = Last();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->mOwner, Sim::cSimFXManager::kNoOwner);
        EXPECT_EQ(Xform(*r)(0, 0), c.xScale);
        EXPECT_EQ(Xform(*r)(1, 1), 3.0f);
        EXPECT_EQ(Xform(*r)(0, 3), 10.0f);
        EXPECT_EQ(Xform(*r)(1, 3), 5.0f);
        EXPECT_EQ(r->mLayering, c.layering);
        EXPECT_EQ(r->mLayerDepth, c.depth);
        EXPECT_EQ(r->mBehind, c.behind);
    }
    // An event without a subject places the effect at its own position.
    Sim::cGenericEvent event(&sim, Sim::cSimEvent::kNoSubject, Vect2(200, 100), HashI("boom"), Vect2(1, 1), 0.0f,
                             false, 0);
    EffectActionsParse<cSpawnEffectAction>("{ FX = 'fx12', Position = { 10, 5 } }")->Do(Sim::Context(event));
    EXPECT_EQ(Xform(*Last())(0, 3), 211.0f);
    EXPECT_EQ(Xform(*Last())(1, 3), 106.0f);
}

// A rotation turns owned and free effects alike: the effect's x axis turns
// counter-clockwise (y up) by the angle, and lengths are kept.
TEST_F(EffectActions, OwnedAndFreeEffectsRotateFully)
{
    auto* right = Owner(1, Vect2(0, 0), true);
    auto* left = Owner(2, Vect2(0, 0), false);
    struct Case {
        const char* name;
        std::function<void(const cSpawnEffectAction&)> run;
        float mirror;  // -1 when the effect's x axis is mirrored
    };
    const float angle = 0.5f;
    const Case cases[] = {
        {"owned, facing right", [&](const cSpawnEffectAction& a) { a.Do(Sim::Context(*right)); }, 1.0f},
        {"owned, facing left", [&](const cSpawnEffectAction& a) { a.Do(Sim::Context(*left)); }, -1.0f},
        {"free", [&](const cSpawnEffectAction& a) { a.Do(Sim::Context(sim)); }, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = EffectActionsParse<cSpawnEffectAction>("{ FX = 'fx11', rotation = 0.5, scale = 2 }");
        c.run(*a);
        const Mat4& m = Xform(*Last());
        // The image of the effect's own x axis (1, 0), mirrored where the effect is.
        const float x = m(0, 0) * c.mirror, y = m(1, 0) * c.mirror;
        EXPECT_NEAR(x, 2.0f * std::cos(angle), 1e-5f);
        EXPECT_NEAR(y, 2.0f * c.mirror * std::sin(angle), 1e-5f);
        // The y axis stays perpendicular and as long.
        EXPECT_NEAR(m(0, 0) * m(0, 1) + m(1, 0) * m(1, 1), 0.0f, 1e-5f);
        EXPECT_NEAR(m(0, 1) * m(0, 1) + m(1, 1) * m(1, 1), 4.0f, 1e-4f);
    }
}

TEST_F(EffectActions, EffectFileIsPinnedForTheActionsLife)
{
    const unsigned id = effects.E(11);
    const int before = effects.mManager.GetRefCount(id);
    auto a = EffectActionsParse<cSpawnEffectAction>("{ FX = 'fx11' }");
    auto b = EffectActionsParse<cSpawnEffectAction>("{ FX = 'fx11' }");
    EXPECT_EQ(effects.mManager.GetRefCount(id), before + 2);
    a.reset();
    EXPECT_EQ(effects.mManager.GetRefCount(id), before + 1);

    // A folder in the name loads the file, but runs look the effect up by the
    // whole name and find nothing.
    auto folder = EffectActionsParse<cSpawnEffectAction>("{ FX = 'sub/fx11' }");
    EXPECT_EQ(folder->mLoadedFX, id);
    EXPECT_EQ(effects.mManager.GetRefCount(id), before + 2);
    const size_t count = fx->GetFXList().size();
    folder->Do(Sim::Context(sim));
    EXPECT_EQ(fx->GetFXList().size(), count);
}

TEST_F(EffectActions, EffectNamesThatLeaveTheFolderAreRefused)
{
    struct Case {
        const char* name;
        const char* path;  // empty: refused
    };
    const Case cases[] = {
        {"../fx11", ""},          {"sub/../../fx11", ""},  {"/fx11", ""},
        {"\\fx11", ""},           {"spark", "FX/spark.fx"}, {"sub/spark", "FX/sub/spark.fx"},
        {"a..b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = log.Count("Refused effect name");
        EXPECT_EQ(cSpawnEffectAction::EffectPath(c.name), c.path);
        EXPECT_EQ(log.Count("Refused effect name") - before, *c.path ? 0 : 1);
    }
    // A long name is a whole path, never a cut one.
    const std::string longName(200, 'x');
    EXPECT_EQ(cSpawnEffectAction::EffectPath(longName), "FX/" + longName + ".fx");

    const size_t entries = effects.mManager.GetEntryCount();
    const int refs = effects.mManager.GetRefCount(effects.E(11));
    const auto refused = EffectActionsParse<cSpawnEffectAction>("{ FX = '../fx11' }");
    EXPECT_EQ(refused->mLoadedFX, 0u);
    EXPECT_EQ(effects.mManager.GetEntryCount(), entries);
    EXPECT_EQ(effects.mManager.GetRefCount(effects.E(11)), refs);
}

TEST_F(EffectActions, KillAndDespawnScope)
{
    auto* a = Owner(1, Vect2(), true);
    auto* b = Owner(2, Vect2(), true);
    const auto hot11 = EffectActionsParse<cSpawnEffectAction>("{ FX = 'fx11', Tags = { 'hot' } }");
    const auto cold12 = EffectActionsParse<cSpawnEffectAction>("{ FX = 'fx12', Tags = { 'cold' } }");
    auto spawnAll = [&] {
        hot11->Do(Sim::Context(*a));   // a: fx11
        cold12->Do(Sim::Context(*a));  // a: fx12
        hot11->Do(Sim::Context(*b));   // b: fx11
        hot11->Do(Sim::Context(sim));  // free fx11
    };
    auto owners = [&] {
        std::vector<std::string> out;
        for (const sSimFX& r : fx->GetFXList()) {
            const std::string who = r.mOwner == 1 ? "a" : r.mOwner == 2 ? "b" : "-";
            out.push_back(who + (r.mFXObject.GetData()->GetNameHash() == HashI("fx11") ? "11" : "12"));
        }
        return std::vector<std::string>(out);
    };
    MapStore guidStore;
    guidStore.mValues[HashI("guid")] = cVariant();
    guidStore.mValues[HashI("guid")].SetInteger(1);
    MapStore numberStore;
    numberStore.mValues[HashI("guid")] = cVariant();
    numberStore.mValues[HashI("guid")].SetNumber(1.0f);
    Sim::cGenericEvent fromB(&sim, 2, Vect2(), HashI("die"), Vect2(), 0.0f, false, 0);

    struct Case {
        const char* table;
        std::function<Sim::Context()> context;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"{ Type = 'killfollowFX', name = 'fx11' }", [&] { return Sim::Context(*a); }, {"a12", "b11", "-11"}},
        {"{ Type = 'killfollowFX', name = 'FX12' }", [&] { return Sim::Context(*a); }, {"a11", "b11", "-11"}},
        {"{ Type = 'killfollowFX', name = 'fx11' }", [&] { return Sim::Context(fromB); }, {"a11", "a12", "-11"}},
        {"{ Type = 'killfollowFX', name = 'fx11' }",
         [&] {
             Sim::Context c(sim);
             c.mValStore = &guidStore;
             return c;
         },
         {"a12", "b11", "-11"}},
        {"{ Type = 'killfollowFX', name = 'fx11' }",
         [&] {
             Sim::Context c(sim);
             c.mValStore = &numberStore;
             return c;
         },
         {"a11", "a12", "b11", "-11"}},
        {"{ Type = 'killfollowFX', name = 'fx11' }", [&] { return Sim::Context(sim); }, {"a11", "a12", "b11", "-11"}},
        {"{ Type = 'killfollowFX' }", [&] { return Sim::Context(*a); }, {"a11", "a12", "b11", "-11"}},
        {"{ Type = 'despawnFX', Tag = 'hot' }", [&] { return Sim::Context(*a); }, {"a12"}},
        {"{ Type = 'despawnFX', Tag = 'warm' }", [&] { return Sim::Context(sim); }, {"a11", "a12", "b11", "-11"}},
        {"{ Type = 'despawnFX' }", [&] { return Sim::Context(sim); }, {"a11", "a12", "b11", "-11"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        fx->DespawnFX(HashI("hot"));
        fx->DespawnFX(HashI("cold"));
        ASSERT_TRUE(fx->GetFXList().empty());
        spawnAll();
        ASSERT_EQ(owners(), (std::vector<std::string>{"a11", "a12", "b11", "-11"}));
        std::unique_ptr<Sim::SimAction> action;
        if (std::string(c.table).find("despawnFX") != std::string::npos)
            action = EffectActionsParse<cDespawnEffectAction>(c.table);
        else
            action = EffectActionsParse<cKillFollowingEffectAction>(c.table);
        action->Do(c.context());
        EXPECT_EQ(owners(), c.left);
    }
}

TEST_F(EffectActions, KillWithParticlesLetsEffectsDieOut)
{
    auto* a = Owner(1, Vect2(), true);
    EffectActionsParse<cSpawnEffectAction>("{ FX = 'fx11' }")->Do(Sim::Context(*a));
    EffectActionsParse<cSpawnEffectAction>("{ FX = 'fx12' }")->Do(Sim::Context(*a));
    EffectActionsParse<cKillFollowingEffectAction>("{ particles = true, name = 'fx11' }")->Do(Sim::Context(*a));
    ASSERT_EQ(fx->GetFXList().size(), 2u) << "both stay for now";
    const sSimFX& stopped = fx->GetFXList()[0];
    EXPECT_EQ(stopped.mFXObject.GetDynamicParams().GetEmitterDuration(), stopped.mFXObject.GetEffectTime());
    EXPECT_EQ(fx->GetFXList()[1].mFXObject.GetDynamicParams().GetEmitterDuration(), FLT_MAX);
}

}  // namespace

namespace {

// The game's own effect resolves through the file system from the name a
// data file gives it.
TEST_F(EffectActions, SampleEffectLoadsByItsPlainName)
{
    ASSERT_NE(PHYSFS_init(nullptr), 0);
    ASSERT_NE(PHYSFS_mount(DRASK_FIXTURES_DIR "/../../data", nullptr, 1), 0);
    {
        auto* owner = Owner(1, Vect2(), true);
        const auto a = EffectActionsParse<cSpawnEffectAction>("{ FX = 'sparkle' }");
        EXPECT_EQ(a->mLoadedFX, HashI("sparkle"));
        EXPECT_EQ(effects.mManager.GetRefCount(HashI("sparkle")), 1);
        a->Do(Sim::Context(*owner));
        ASSERT_NE(Last(), nullptr);
        EXPECT_TRUE(Last()->mFXObject.IsAlive());
        fx->KillOwnedEffects(1, HashI("sparkle"));
    }
    EXPECT_EQ(effects.mManager.GetRefCount(HashI("sparkle")), -1) << "released with its action";
    PHYSFS_deinit();
}

}  // namespace
