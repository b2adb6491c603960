// The paths by which other parts of the game reach the grapple interface:
// grab regions, hits on grappled items and meat shields, the context
// selectors of grapple partners and spawning an item held.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "combat/attack_actions.h"
#include "combat/grapple_world.h"
#include "foundation/lua/lua_object.h"
#include "stategraph/actions_flow.h"
#include "stategraph/spawn_actions.h"
#include "support/level_builder.h"

namespace grappletest {
namespace {

class GrapplePaths : public GrappleWorld {
protected:
    void SetUp() override
    {
        GrappleWorld::SetUp();
        Define("rock", "CanGrapple = true");  // cannot be grappled
        UseLevel(test_support::LevelBuilder().Floor(-1000, 1000, 0).Build());
    }
    // Standing on the floor, on a team.
    GrappleItem* Stand(float x, bool facingRight, int team, const char* type = "fighter")
    {
        GrappleItem* item = Add(Vect2(x, 50), facingRight, type);
        if (!item) return nullptr;
        EXPECT_TRUE(item->Body()->SetOnGround(Vect2(x, 50)));
        item->mTeam = team;
        return item;
    }
    // The item runs "spawnAR" with the table's keys.
    void Attack(GrappleItem* attacker, const std::string& keys)
    {
        LuaObject lua;
        lua.NewState(nullptr);
        const std::string text = "action = { " + keys + " }";
        ASSERT_TRUE(lua.DoString(text.c_str())) << text;
        ASSERT_TRUE(lua.PushTable("action"));
        std::unique_ptr<Sim::SimAction> action(Sim::cSpawnActionRegionAction::ParseLua(lua, nullptr));
        ASSERT_NE(action, nullptr);
        action->Do(Sim::Context(*attacker));
    }
};

TEST_F(GrapplePaths, AGrabRegionTakesOnlyVictimsThatCanBeGrappled)
{
    struct Case {
        const char* type;
        bool grabbed;
    };
    for (const Case& c : {Case{"fighter", true}, Case{"rock", false}}) {
        SCOPED_TRACE(c.type);
        TearDown();
        SetUp();
        GrappleItem* a = Stand(0, true, 1);
        GrappleItem* b = Stand(60, false, 2, c.type);
        Attack(a, "grapple = true, offset = { 48, 0 }, size = { 64, 64 }, lifespan = 0.5, grappleslot = 1, "
                  "grapplebone = 'grapple_1', grappleevent = 'grabbed', fulldamage = { base = 5 }");
        Step(3);
        EXPECT_EQ(a->Grapple()->GetGrapplee(1) == b, c.grabbed);
        EXPECT_EQ(b->Grapple()->IsGrappled(), c.grabbed);
        EXPECT_EQ(b->Graph()->Count("grabbed"), c.grabbed ? 1 : 0);
        EXPECT_EQ(a->Graph()->Count("grapple"), c.grabbed ? 1 : 0);
        // A region that grabs touches nobody it cannot grab.
        EXPECT_EQ(b->Combat()->GetHealth() < 100.0f, c.grabbed);
    }
}

TEST_F(GrapplePaths, AGrappledItemIsHitOnlyByGrappleBreakAndShieldsItsGrappler)
{
    struct Case {
        const char* name;
        const char* tags;
        bool shield;
        bool grappleeHit, grapplerHit;
    };
    const Case cases[] = {
        {"a plain hit misses the held item and finds its holder", "", false, false, true},
        {"grapplebreak reaches the held item", "grapplebreak", false, true, true},
        {"a meat shield takes the hit for its holder", "", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        GrappleItem* a = Stand(0, true, 1);
        GrappleItem* b = Stand(60, false, 1);
        GrappleItem* enemy = Stand(200, false, 2);
        ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), HashI("grapple_0"), 0, false));
        b->Tag("MEATSHIELD", c.shield);
        Step();
        // Wide enough to cover both the holder and the held item.
        Attack(enemy, std::string("offset = { 150, 0 }, size = { 260, 96 }, lifespan = 0.3, fullhits = 5, fulldamage = { base = 10, "
                                  "tags = '") +
                          c.tags + "' }");
        Step(3);
        EXPECT_EQ(b->Combat()->GetHealth() < 100.0f, c.grappleeHit);
        EXPECT_EQ(a->Combat()->GetHealth() < 100.0f, c.grapplerHit);
    }
}

// Records the item it runs on.
class RecordItem : public Sim::SimAction {
public:
    explicit RecordItem(std::vector<uint32_t>* seen) : mSeen(seen) {}
    void Do(const Sim::Context& context) const override
    {
        mSeen->push_back(context.mGameItem ? context.mGameItem->GetGUID() : kNone);
    }
    std::vector<uint32_t>* mSeen;
};

TEST_F(GrapplePaths, ContextSelectorsFindTheGrappleeOfASlotAndTheGrappler)
{
    GrappleItem* a = Stand(0, true, 1);
    GrappleItem* b = Stand(60, false, 1);
    GrappleItem* c = Stand(-60, true, 1);
    ASSERT_TRUE(a->Grapple()->StartGrapple(1, b->GetGUID(), 0, 0, false));
    ASSERT_TRUE(a->Grapple()->StartGrapple(0, c->GetGUID(), 0, 0, false));
    struct Case {
        int selector, slot;
        GrappleItem* actor;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {8, 1, a, {b->GetGUID()}}, {8, 0, a, {c->GetGUID()}}, {9, 0, b, {a->GetGUID()}},
        {9, 0, a, {}},  // holds, is not held
        {8, 0, b, {}},  // held, holds nobody
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "selector " << k.selector << " slot " << k.slot);
        std::vector<uint32_t> seen;
        Sim::SelectContextAction select;
        select.mSelector = k.selector;
        select.mSlot = k.slot;
        select.mActions.AddAction(new RecordItem(&seen));
        select.Do(Sim::Context(*k.actor));
        EXPECT_EQ(seen, k.expected);
    }
}

TEST_F(GrapplePaths, SpawningAnItemGrappledHandsItToTheSpawner)
{
    GrappleItem* a = Stand(0, true, 1);
    Sim::SpawnGameObjectAction spawn;
    spawn.mItemName = "fighter";
    spawn.mIgnoreParent = false;
    spawn.mOffset = Vect2(40, 0);
    spawn.mSpawnGrappled = true;
    spawn.mGrappleSlot = 1;
    spawn.mGrappleBone = HashI("grapple_1");
    spawn.mGrappleEvent = HashI("grabbed");
    spawn.Do(Sim::Context(*a));
    const auto* held = static_cast<const GrappleItem*>(a->Grapple()->GetGrapplee(1));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->Grapple()->GetGrappler(), a);
    EXPECT_EQ(held->Graph()->Count("grabbed"), 1);
    EXPECT_EQ(a->Grapple()->GetGrappleeInfo(1).mMyBone, HashI("grapple_1"));
    EXPECT_TRUE(a->Grapple()->GetGrappleeInfo(1).mShouldSynch);
}

}  // namespace
}  // namespace grappletest
