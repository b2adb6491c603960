#include "sim_presentation/splat_actions.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "foundation/value_store.h"
#include "level/map_collision.h"
#include "presentation_fixture.h"
#include "sim_presentation/splat_manager.h"

namespace {

using Sim::cSpawnSplatAction;

std::unique_ptr<cSpawnSplatAction> ParseSplat(const std::string& table)
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "action = " + table;
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    EXPECT_TRUE(lua.PushTable("action"));
    std::unique_ptr<Sim::SimAction> action(cSpawnSplatAction::ParseLua(lua, nullptr));
    lua.PopTable();
    return std::unique_ptr<cSpawnSplatAction>(static_cast<cSpawnSplatAction*>(action.release()));
}

// Answers only the keys it holds.
class Store : public cValStore {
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

TagSet Tags(const char* words)
{
    TagSet tags;
    tags.LoadFromString(words);
    return tags;
}

// A floor at y = 0 from -1000 to 1000, its right half "skinny"; a "nosplat"
// floor from 2000 to 3000; a wall facing right at x = -1500.
class SplatActions : public testing::Test {
protected:
    SplatActions()
    {
        mSplats = mSim.Add<Sim::cSplatManager>();
        mMap.AddSegment(Segment2d(Vect2(-1000, 0), Vect2(0, 0)), false, TagSet{});
        mMap.AddSegment(Segment2d(Vect2(0, 0), Vect2(1000, 0)), false, Tags("skinny"));
        mMap.AddSegment(Segment2d(Vect2(2000, 0), Vect2(3000, 0)), false, Tags("nosplat"));
        mMap.AddSegment(Segment2d(Vect2(-1500, 1000), Vect2(-1500, -1000)), false, TagSet{});
        mMap.FinalizeCollision();
        mSim.mLevel->mMapCollision = &mMap;
    }
    ~SplatActions() override { mSim.mLevel->mMapCollision = nullptr; }

    // A simulation context whose store holds the position and, unless
    // `facing` is negative, the facing flag.
    Sim::Context ContextAt(Vect2 position, int facing)
    {
        mStore.mValues.clear();
        mStore.mValues[Util::HashI("position")] = cVariant(position);
        if (facing >= 0) mStore.mValues[Util::HashI("facing")] = cVariant(facing == 1);
        Sim::Context context(mSim);
        context.mValStore = &mStore;
        return context;
    }

    PresentationTest::Simulation mSim;
    Sim::cSplatManager* mSplats = nullptr;
    Sim::MapCollision mMap;
    Store mStore;
};

TEST_F(SplatActions, ParseReadsEveryKeyAndItsDefault)
{
    auto bare = ParseSplat("{ Type = 'spawnsplat' }");
    EXPECT_EQ(bare->mName, "");
    EXPECT_EQ(bare->mHash, 0u);
    EXPECT_TRUE(bare->mNames.empty());
    EXPECT_EQ(bare->mScale, Vect2(0, 0));
    EXPECT_EQ(bare->mProjection, cSpawnSplatAction::kNoProjection);

    auto full = ParseSplat(
        "{ Type = 'spawnsplat', name = 'Blood', names = { 'a', 7, 'b' }, offset = { 1, 2 }, randomoffset = { 3, 4 },"
        " scale = { 5, 6 }, rotation = 0.5, randomrotation = 'x', randomscale = { 7, 8 }, projection = 'wAlL' }");
    EXPECT_EQ(full->mHash, Util::HashI("blood"));
    // A number is no name: it is skipped with a log line.
    EXPECT_EQ(full->mNames, (std::vector<uint32_t>{Util::HashI("a"), Util::HashI("b")}));
    EXPECT_EQ(full->mOffset, Vect2(1, 2));
    EXPECT_EQ(full->mRandomOffset, Vect2(3, 4));
    EXPECT_EQ(full->mScale, Vect2(5, 6));
    EXPECT_EQ(full->mRotation, 0.5f);
    EXPECT_EQ(full->mRandomRotation, 0.0f);
    EXPECT_EQ(full->mRandomScale, Vect2(7, 8));
    EXPECT_EQ(full->mProjection, cSpawnSplatAction::kWall);
}

// Every row comes from tests/sim_presentation/splat_reference.py, which replays
// the generator and the draws independently; the final generator state pins
// the number and order of draws.
TEST_F(SplatActions, DrawsAndPlacementMatchTheReference)
{
    struct Case {
        const char* label;
        uint32_t seed;
        bool made;
        float x, y, angle, sizeX, sizeY;
        int nameIndex;  // -1: the action's own name
        uint32_t stateAfter;
        const char* table;
        Vect2 position;
        int facing;  // 1 true, 0 false, -1 not answered
    };
    const Case cases[] = {
        {"floor", 0x057670FDu, true, -91.5279465f, -0.876108944f, 0.620763004f, 29.8294888f, 16.6920109f, -1, 0x54667530u, "{ Type = 'spawnsplat', name = 'blood', projection = 'floor', offset = { 4, 2 }, randomoffset = { 10, 5 }, scale = { 32, 16 }, randomscale = { 2, 1 }, rotation = 0.5, randomrotation = 0.1 }", {-100.0f, 50.0f}, 1},
        {"floor facing left", 0x12345678u, true, -303.355591f, -0.173168957f, 0.0f, 8.0f, 8.0f, -1, 0x2D06DE01u, "{ Type = 'spawnsplat', name = 'blood', projection = 'FLOOR', offset = { 6, 0 }, randomoffset = { 3, 1 }, scale = { 8, 8 } }", {-300.0f, 100.0f}, -1},
        {"skinny floor", 0x057670FDu, true, 500.447205f, 0.0f, -0.217051089f, 16.6920109f, 15.424778f, -1, 0xA9D42EC0u, "{ Type = 'spawnsplat', name = 'blood', projection = 'Floor', offset = { 0, 30 }, randomoffset = { 1, 30 }, scale = { 16, 16 }, randomscale = { 1, 1 }, randomrotation = 0.2 }", {500.0f, 40.0f}, 1},
        {"200 above the ground", 0x057670FDu, false, 0, 0, 0, 0, 0, -1, 0xD73297EFu, "{ Type = 'spawnsplat', name = 'blood', projection = 'floor', scale = { 16, 16 }, randomscale = { 1, 1 } }", {-100.0f, 200.0f}, 1},
        {"nosplat floor", 0x0BADF00Du, false, 0, 0, 0, 0, 0, -1, 0xE1040BCEu, "{ Type = 'spawnsplat', name = 'blood', projection = 'floor', randomoffset = { 1, 1 }, scale = { 16, 16 }, randomscale = { 1, 1 } }", {2500.0f, 10.0f}, 1},
        {"no ground", 0x0BADF00Du, false, 0, 0, 0, 0, 0, -1, 0xE1040BCEu, "{ Type = 'spawnsplat', name = 'blood', projection = 'floor', randomoffset = { 1, 1 }, scale = { 16, 16 }, randomscale = { 1, 1 } }", {5000.0f, 10.0f}, 1},
        {"wall", 0x2468ACE1u, true, -1501.97717f, -10.5121584f, 0.548807025f, 18.5282898f, 11.5251751f, -1, 0x7960FC3Fu, "{ Type = 'spawnsplat', name = 'blood', projection = 'wall', offset = { 3, 5 }, randomoffset = { 2, 20 }, scale = { 24, 12 }, randomscale = { 3, 2 }, rotation = 1, randomrotation = 0.3 }", {-1400.0f, 0.0f}, 0},
        {"wall too far", 0x2468ACE1u, false, 0, 0, 0, 0, 0, -1, 0x4031000Cu, "{ Type = 'spawnsplat', name = 'blood', projection = 'WALL', randomoffset = { 2, 20 }, scale = { 24, 12 }, randomscale = { 3, 2 }, rotation = 1, randomrotation = 0.3 }", {-1300.0f, 0.0f}, 1},
        {"no projection", 0x13579BDFu, true, 10.0f, 20.0f, 0.471062303f, 22.4660721f, 8.6601162f, -1, 0xD9FC1AFAu, "{ Type = 'spawnsplat', name = 'blood', projection = 'ceiling', offset = { 50, 50 }, randomoffset = { 9, 9 }, scale = { 20, 10 }, randomscale = { 4, 2 }, rotation = 0.25, randomrotation = 0.5 }", {10.0f, 20.0f}, 1},
        {"two names, first", 0x057670FDu, true, 0.0f, 0.0f, 0.0f, 20.0f, 10.0f, 0, 0x6378E480u, "{ Type = 'spawnsplat', name = 'blood', names = { 'red', 'green' }, scale = { 20, 10 } }", {0.0f, 0.0f}, 1},
        {"two names, second", 0x01111111u, true, 0.0f, 0.0f, 0.0f, 20.0f, 10.0f, 1, 0xE39AC1B2u, "{ Type = 'spawnsplat', name = 'blood', names = { 'red', 'green' }, scale = { 20, 10 } }", {0.0f, 0.0f}, 1},
        {"top state, one name", 0x8D2F0354u, true, 0.0f, 0.0f, 0.307365626f, -1.51733279f, -0.508700788f, 0, 0xFFFFFFFDu, "{ Type = 'spawnsplat', name = 'blood', names = { 'red' }, randomscale = { 1, 1 }, randomrotation = 1 }", {0.0f, 0.0f}, 1},
    };
    const uint32_t names[] = {Util::HashI("red"), Util::HashI("green")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        mSplats->OnResetPre();
        mSim.GetRng().SetSeed(c.seed);
        ParseSplat(c.table)->Do(ContextAt(c.position, c.facing));
        EXPECT_EQ(mSim.GetRng().GetSeed(), c.stateAfter);
        ASSERT_EQ(mSplats->GetSplats().size(), c.made ? 1u : 0u);
        if (!c.made) continue;
        const Sim::sSimSplatRecord& splat = mSplats->GetSplats().back();
        EXPECT_NEAR(splat.mPosition.x, c.x, 1e-3f);
        EXPECT_NEAR(splat.mPosition.y, c.y, 1e-3f);
        EXPECT_FLOAT_EQ(splat.mRotation, c.angle);
        EXPECT_FLOAT_EQ(splat.mScale.x, c.sizeX);
        EXPECT_FLOAT_EQ(splat.mScale.y, c.sizeY);
        EXPECT_EQ(splat.mHashName, c.nameIndex < 0 ? Util::HashI("blood") : names[c.nameIndex]);
    }
}

TEST_F(SplatActions, SkinnyFloorsKeepTheSplatOnTheGroundPoint)
{
    const Sim::cCollisionSegment* segment = nullptr;
    Vect2 ground;
    ASSERT_TRUE(mMap.FindGroundPoint(Vect2(250, 40), 0.0f, segment, ground, false));
    ParseSplat("{ Type = 'spawnsplat', projection = 'floor', offset = { 0, 50 }, randomoffset = { 0, 9 } }")
        ->Do(ContextAt(Vect2(250, 40), 1));
    ASSERT_EQ(mSplats->GetSplats().size(), 1u);
    EXPECT_EQ(mSplats->GetSplats().back().mPosition, ground);
}

TEST_F(SplatActions, WithoutASplatManagerTheDrawsAreStillMade)
{
    PresentationTest::Simulation bare;
    bare.GetRng().SetSeed(0x057670FDu);
    mSim.GetRng().SetSeed(0x057670FDu);
    auto action = ParseSplat("{ Type = 'spawnsplat', name = 'blood', scale = { 20, 10 }, randomscale = { 1, 1 } }");
    Sim::Context context(bare);
    action->Do(context);
    action->Do(ContextAt(Vect2(0, 0), 1));
    EXPECT_EQ(bare.GetRng().GetSeed(), mSim.GetRng().GetSeed());
    EXPECT_NE(bare.GetRng().GetSeed(), 0x057670FDu);
    EXPECT_EQ(mSplats->GetSplats().size(), 1u);
}

}  // namespace
