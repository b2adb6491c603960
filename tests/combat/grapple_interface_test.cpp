#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "combat/grapple_world.h"
#include "foundation/binary_stream.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"
#include "presentation/replay_packet.h"
#include "support/log_capture.h"

namespace grappletest {
namespace {

using GrappleInterfaceStrings = std::vector<std::string>;

class GrappleInterface : public GrappleWorld {
protected:
    static std::string G(const GrappleItem* item) { return std::to_string(item->GetGUID()); }
    // The journal entries of the item, in order.
    GrappleInterfaceStrings Of(const GrappleItem* item) const
    {
        GrappleInterfaceStrings out;
        const std::string prefix = G(item) + ":";
        for (const std::string& e : mJournal)
            if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e.substr(prefix.size()));
        return out;
    }
    static bool Holds(const GrappleItem* grappler, unsigned slot, const GrappleItem* grapplee)
    {
        return grappler->Grapple()->GetGrapplee(slot) == grapplee && grapplee->Grapple()->GetGrappler() == grappler &&
               grapplee->Grapple()->GetGrapplerInfo().mInSlot == slot;
    }
    bool Value(const GrappleItem* item, const char* key, cVariant& out) const
    {
        return item->Grapple()->GetValue(HashI(key), out);
    }
};

// The start, steal and release rules, one scenario per row.
TEST_F(GrappleInterface, StartStealAndReleaseCases)
{
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a target in a no-grapple state refuses",
         [&] {
             GrappleItem* a = Add(Vect2(0, 0));
             GrappleItem* b = Add(Vect2(60, 0), false);
             b->Tag("nograpple");
             EXPECT_FALSE(a->Grapple()->StartGrapple(0, b->GetGUID(), HashI("grapple_0"), HashI("grabbed"), true));
             EXPECT_EQ(mJournal, (GrappleInterfaceStrings{G(a) + ":cancelgrapple", G(b) + ":ATTEMPTEDGRAPPLE"}));
             EXPECT_FALSE(a->Grapple()->IsGrappling());
             EXPECT_FALSE(b->Grapple()->IsGrappled());
             EXPECT_FALSE(b->Body()->mFacingRight);  // untouched
         }},
        {"a held target is taken from its grappler",
         [&] {
             GrappleItem* a = Add(Vect2(0, 0));
             GrappleItem* b = Add(Vect2(60, 0), true);
             GrappleItem* c = Add(Vect2(200, 0), false);
             ASSERT_TRUE(c->Grapple()->StartGrapple(1, b->GetGUID(), HashI("grapple_1"), 0, true));
             mJournal.clear();
             ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), HashI("grapple_0"), HashI("grabbed"), true));
             EXPECT_EQ(Of(c), (GrappleInterfaceStrings{"RELEASEDGRAPPLEE"}));
             EXPECT_EQ(Of(b), (GrappleInterfaceStrings{"grabbed"}));  // nothing from the first release
             EXPECT_EQ(Of(a), (GrappleInterfaceStrings{"grapple"}));
             EXPECT_FALSE(c->Grapple()->IsGrappling());
             EXPECT_TRUE(Holds(a, 0, b));
             EXPECT_FALSE(b->Body()->mFacingRight);  // faces its new grappler
         }},
        {"an occupied slot lets its grapplee go first",
         [&] {
             GrappleItem* a = Add(Vect2(0, 0));
             GrappleItem* b = Add(Vect2(60, 0), false);
             GrappleItem* c = Add(Vect2(-60, 0), true);
             ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), HashI("grapple_0"), 0, true));
             mJournal.clear();
             ASSERT_TRUE(a->Grapple()->StartGrapple(0, c->GetGUID(), HashI("grapple_0"), HashI("grabbed"), true));
             EXPECT_EQ(mJournal, (GrappleInterfaceStrings{G(b) + ":releasegrapple", G(a) + ":RELEASEDGRAPPLEE",
                                                          G(c) + ":grabbed", G(a) + ":grapple"}));
             EXPECT_FALSE(b->Grapple()->IsGrappled());
             EXPECT_TRUE(Holds(a, 0, c));
         }},
        {"facing the same way grapples from the back",
         [&] {
             GrappleItem* a = Add(Vect2(0, 0), true);
             GrappleItem* b = Add(Vect2(60, 0), true);
             GrappleItem* c = Add(Vect2(-60, 0), true);
             GrappleItem* d = Add(Vect2(-120, 0), false);
             ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), 0, 0, false));
             ASSERT_TRUE(c->Grapple()->StartGrapple(0, d->GetGUID(), 0, 0, false));
             EXPECT_TRUE(a->Grapple()->GetGrappleeInfo(0).mFromBack);
             EXPECT_FALSE(c->Grapple()->GetGrappleeInfo(0).mFromBack);
             EXPECT_FALSE(b->Body()->mFacingRight);
             EXPECT_FALSE(d->Body()->mFacingRight);
             cVariant v;
             ASSERT_TRUE(Value(b, "grappledfromback", v));
             EXPECT_TRUE(v.GetBool());
             ASSERT_TRUE(Value(d, "grappledfromback", v));
             EXPECT_FALSE(v.GetBool());
         }},
        {"grabbing the item that holds you frees you first: no cycle",
         [&] {
             GrappleItem* a = Add(Vect2(0, 0));
             GrappleItem* b = Add(Vect2(60, 0), false);
             ASSERT_TRUE(b->Grapple()->StartGrapple(0, a->GetGUID(), 0, 0, false));
             ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), 0, 0, false));
             EXPECT_TRUE(Holds(a, 0, b));
             EXPECT_FALSE(a->Grapple()->IsGrappled());
             EXPECT_FALSE(b->Grapple()->IsGrappling());
             // Nor can an item hold itself.
             EXPECT_FALSE(a->Grapple()->StartGrapple(1, a->GetGUID(), 0, 0, false));
             EXPECT_FALSE(a->Grapple()->GetGrappleeInfo(1).mValid);
         }},
        {"stealing into slot 2 only frees",
         [&] {
             GrappleItem* a = Add(Vect2(0, 0));
             GrappleItem* b = Add(Vect2(60, 0), false);
             ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), 0, 0, false));
             b->Grapple()->StealGrapple(false, 2, HashI("grapple_0"), 0);
             EXPECT_FALSE(a->Grapple()->IsGrappling());
             EXPECT_FALSE(b->Grapple()->IsGrappled());
             EXPECT_FALSE(b->Grapple()->IsGrappling());
         }},
        {"stealing into slot 1 turns the tables",
         [&] {
             GrappleItem* a = Add(Vect2(0, 0));
             GrappleItem* b = Add(Vect2(60, 0), false);
             ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), 0, 0, false));
             b->Grapple()->StealGrapple(false, 1, HashI("grapple_1"), HashI("grabbed"));
             EXPECT_TRUE(Holds(b, 1, a));
             EXPECT_TRUE(b->Grapple()->GetGrappleeInfo(1).mShouldSynch);
             EXPECT_FALSE(a->Grapple()->IsGrappling());
             EXPECT_EQ(Of(a).back(), "grabbed");
         }},
        {"out-of-range slots and vanished partners do nothing",
         [&] {
             GrappleItem* a = Add(Vect2(0, 0));
             GrappleItem* b = Add(Vect2(60, 0), false);
             EXPECT_FALSE(a->Grapple()->StartGrapple(2, b->GetGUID(), 0, 0, false));
             EXPECT_FALSE(a->Grapple()->StartGrapple(0, 12345, 0, 0, false));
             a->Grapple()->ReleaseGrapplee(7, true, 0);
             a->Grapple()->UnGrapple(true);
             b->Grapple()->StealGrapple(true, 0, 0, 0);
             EXPECT_TRUE(mJournal.empty());
             EXPECT_EQ(a->Grapple()->GetGrappleeSlot(kNone), 0);  // empty slots keep all bits set
             EXPECT_EQ(a->Grapple()->GetGrappleeSlot(b->GetGUID()), -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        mJournal.clear();
        c.run();
    }
}

// Where a released grapplee is put.
TEST_F(GrappleInterface, ReleasePlacement)
{
    struct Case {
        const char* name;
        Vect2 grapplee;
        bool setOnGround;
        Vect2 expected;
        int status;
    };
    // The grappler stands (its centre a radius above the floor) at the origin
    // of a platform from -150 to 150 at height 0; a second floor runs from 160
    // to 400 at height 20; a wall at x = -200 faces right. Release points lie
    // above the grappler, so the sweep from it meets no floor.
    const float up = kRadius;
    const Case cases[] = {
        {"on the platform, set on ground", Vect2(100, 40), true, Vect2(100, up), Sim::COLLISION_GROUND},
        {"not set on ground: dropped", Vect2(300, 40), false, Vect2(300, 20 + up + 5), Sim::COLLISION_AIR},
        {"beyond the platform's end: dropped", Vect2(200, 40), true, Vect2(200, 20 + up + 5), Sim::COLLISION_AIR},
        {"nothing below within the radius", Vect2(100, 60), false, Vect2(100, 60), Sim::COLLISION_AIR},
        // The sweep meets the wall's face (x = -200 + radius) at 168/300 of the way.
        {"behind a wall: one unit off it", Vect2(-300, up + 40), false,
         Vect2(-200 + kRadius + 1, up + 40 * 168.0f / 300), Sim::COLLISION_AIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        UseLevel(test_support::LevelBuilder()
                     .Floor(-150, 150, 0)
                     .Floor(160, 400, 20)
                     .Wall(-200, -100, 300, +1)
                     .Build());
        GrappleItem* a = Add(Vect2(0, 50));
        GrappleItem* b = Add(Vect2(60, 50), false);
        ASSERT_TRUE(a->Body()->SetOnGround(Vect2(0, 10)));
        ASSERT_EQ(a->Body()->mPosition.y, up);
        ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), HashI("grapple_0"), 0, false));
        b->Body()->SetPosition(c.grapplee);
        mJournal.clear();
        a->Grapple()->ReleaseGrapplee(0, c.setOnGround, HashI("poke"));
        EXPECT_NEAR(b->Body()->mPosition.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(b->Body()->mPosition.y, c.expected.y, 1e-3f);
        EXPECT_EQ(b->Body()->mCollisionStatus, c.status);
        // Last, after any event of the landing itself.
        ASSERT_GE(mJournal.size(), 2u);
        EXPECT_EQ(GrappleInterfaceStrings(mJournal.end() - 2, mJournal.end()),
                  (GrappleInterfaceStrings{G(b) + ":poke", G(a) + ":RELEASEDGRAPPLEE"}));
        EXPECT_FALSE(a->Grapple()->IsGrappling());
        EXPECT_FALSE(b->Grapple()->IsGrappled());
        EXPECT_EQ(b->Grapple()->GetGrapplerInfo().mGUID, a->GetGUID());  // kept after release
    }
}

TEST_F(GrappleInterface, ReleaseIntoTheBoundsAndOfAVanishedGrapplee)
{
    GrappleItem* a = Add(Vect2(0, 0));
    GrappleItem* b = Add(Vect2(60, 0), false);
    mSim->SetBounds(Vect2(-500, -500), Vect2(500, 500));
    ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), 0, 0, false));
    b->Body()->SetPosition(Vect2(900, -700));
    a->Grapple()->ReleaseGrapplee(0, false, 0);
    EXPECT_EQ(b->Body()->mPosition, Vect2(500, -500));

    // Outside the bounds the grappler leaves the point alone.
    a->Body()->SetPosition(Vect2(-600, 0));
    ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), 0, 0, false));
    b->Body()->SetPosition(Vect2(900, -700));
    a->Grapple()->ReleaseGrapplee(0, false, 0);
    EXPECT_EQ(b->Body()->mPosition, Vect2(900, -700));

    mSim->SetBounds(Vect2(-100000, -100000), Vect2(100000, 100000));
    a->Body()->SetPosition(Vect2(0, 0));
    ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), 0, 0, false));
    const uint32_t gone = b->GetGUID();
    ASSERT_TRUE(mItems->Retire(gone));
    Step();
    ASSERT_EQ(mItems->GetGameItemByGUID(gone), nullptr);
    EXPECT_TRUE(a->Grapple()->GetGrappleeInfo(0).mValid);  // a vanished grapplee keeps its slot
    mJournal.clear();
    a->Grapple()->ReleaseAllGrapplees(HashI("poke"));
    EXPECT_FALSE(a->Grapple()->IsGrappling());
    EXPECT_TRUE(mJournal.empty());
}

TEST_F(GrappleInterface, MeatShieldCountsTheGrappleeOnTheAttackersSide)
{
    struct Case {
        const char* name;
        float attackerX;
        bool tagged;
        bool expected;
    };
    const Case cases[] = {
        {"in front, tagged", 300.0f, true, true},
        {"behind, tagged", -300.0f, true, false},
        {"in front, untagged", 300.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        GrappleItem* a = Add(Vect2(0, 0), true);
        GrappleItem* b = Add(Vect2(40, 0), false);
        ASSERT_TRUE(a->Grapple()->StartGrapple(1, b->GetGUID(), 0, 0, false));
        b->Tag("MEATSHIELD", c.tagged);
        EXPECT_EQ(a->Grapple()->HasMeatShield(Vect2(c.attackerX, 0)), c.expected);
    }
}

TEST_F(GrappleInterface, HitsPassBetweenPartnersAndOnlySlotZeroIsCounted)
{
    GrappleItem* a = Add(Vect2(0, 0), true);
    GrappleItem* b = Add(Vect2(40, 0), false);
    GrappleItem* c = Add(Vect2(-40, 0), true);
    ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), 0, 0, false));
    ASSERT_TRUE(a->Grapple()->StartGrapple(1, c->GetGUID(), 0, 0, false));
    Sim::sDamageDescription damage;
    damage.mBaseDamage = 10.0f;
    mJournal.clear();
    a->Grapple()->HitGrapplee(0, damage, HashI("ouch"));
    a->Grapple()->HitGrapplee(0, damage, 0);
    a->Grapple()->HitGrapplee(1, damage, HashI("ouch"));
    a->Grapple()->HitGrapplee(2, damage, HashI("ouch"));
    // The hit itself arrives first; the event goes even when it is 0.
    EXPECT_EQ(Of(b), (GrappleInterfaceStrings{"GRAPPLERHIT", "ouch", "GRAPPLERHIT", "0"}));
    EXPECT_EQ(b->Combat()->mLastAttackerHitGUID, a->GetGUID());
    cVariant v;
    ASSERT_TRUE(Value(a, "grapplehits", v));
    EXPECT_EQ(v.GetNumber(), 2.0f);
    EXPECT_EQ(a->Grapple()->GetGrappleeInfo(1).mNumHits, 1u);

    mJournal.clear();
    b->Grapple()->HitGrappler(damage, 0);
    c->Grapple()->HitGrappler(damage, HashI("ouch"));
    EXPECT_EQ(Of(a), (GrappleInterfaceStrings{"GRAPPLEEHIT", "GRAPPLEEHIT", "ouch"}));  // a 0 event is not sent
    EXPECT_EQ(b->Grapple()->GetGrapplerInfo().mNumHits, 1u);
    EXPECT_EQ(a->Combat()->mLastAttackerHitGUID, c->GetGUID());
}

TEST_F(GrappleInterface, ValuesTagsAndDebugText)
{
    Define("prop", "CanBeGrappled = true", "Tags = { 'crate' }");
    GrappleItem* a = Add(Vect2(0, 0));
    GrappleItem* b = Add(Vect2(40, 0), false, "prop");
    cVariant v;
    ASSERT_TRUE(Value(a, "isgrappling", v));
    EXPECT_FALSE(v.GetBool());
    ASSERT_TRUE(Value(a, "grapplepartnerdead", v));
    EXPECT_FALSE(v.GetBool());
    cStringBuilder text(256);
    a->Grapple()->GetDebugString(text);
    EXPECT_STREQ(text.c_str(), "");

    ASSERT_TRUE(a->Grapple()->StartGrapple(1, b->GetGUID(), 0, 0, false));
    text.Reset();
    a->Grapple()->GetDebugString(text);
    EXPECT_EQ(std::string(text.c_str()), "Grappling " + G(b) + " \n");
    text.Reset();
    b->Grapple()->GetDebugString(text);
    EXPECT_EQ(std::string(text.c_str()), "Grappled by " + G(a) + "\n");
    ASSERT_TRUE(Value(b, "isgrappling", v));
    EXPECT_TRUE(v.GetBool());

    // The tag queries look at slot 0 only.
    bool result = true;
    EXPECT_TRUE(a->Grapple()->CheckForTag(HashI("GRAPPLEATTRIBUTES"), HashI("crate"), result));
    EXPECT_FALSE(result);
    ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), 0, 0, false));
    b->Tag("dizzy");
    EXPECT_TRUE(a->Grapple()->CheckForTag(HashI("GRAPPLEATTRIBUTES"), HashI("crate"), result));
    EXPECT_TRUE(result);
    EXPECT_TRUE(a->Grapple()->CheckForTag(HashI("grapple"), HashI("dizzy"), result));
    EXPECT_TRUE(result);
    EXPECT_TRUE(a->Grapple()->CheckForTag(HashI("grapple"), HashI("calm"), result));
    EXPECT_FALSE(result);
    EXPECT_FALSE(a->Grapple()->CheckForTag(HashI("lasthit"), HashI("calm"), result));

    b->Combat()->SetHealth(0.0f);
    ASSERT_TRUE(Value(a, "grapplepartnerdead", v));
    EXPECT_TRUE(v.GetBool());
    ASSERT_TRUE(Value(b, "grapplepartnerdead", v));
    EXPECT_FALSE(v.GetBool());  // its partner is the grappler, alive
}

TEST_F(GrappleInterface, CarryingFollowsTheNamedPositionAndSynchsOnce)
{
    GrappleItem* a = Add(Vect2(0, 500), true);
    GrappleItem* b = Add(Vect2(300, 500), false);
    Step();
    // The grapplee is already deep into its state: no synch until both are fresh.
    b->GetStateGraph()->GoToState(HashI("other"));
    Step(10);
    ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), HashI("grapple_0"), 0, true));
    Step();
    EXPECT_EQ(b->Body()->mPosition, Held(a, Vect2(40, -10)));
    EXPECT_TRUE(b->Body()->mFacingRight);
    EXPECT_TRUE(a->Grapple()->GetGrappleeInfo(0).mShouldSynch);

    // Both fresh: the grapplee's frame is matched to the grappler's, once.
    b->GetStateGraph()->GoToState(HashI("idle"));
    a->GetStateGraph()->GoToState(HashI("other"));
    a->Graph()->AdvanceTime(0.01f);
    Step();
    EXPECT_FALSE(a->Grapple()->GetGrappleeInfo(0).mShouldSynch);
    EXPECT_FLOAT_EQ(b->GetStateGraph()->GetTimeInState(), a->GetStateGraph()->GetTimeInState());

    // The grapplee follows a turning, moving grappler.
    a->Body()->SetPosition(Vect2(100, 520));
    a->Body()->mFacingRight = false;
    Step();
    EXPECT_EQ(b->Body()->mPosition, Held(a, Vect2(40, -10)));
    EXPECT_FALSE(b->Body()->mFacingRight);

    // A named position that vanishes ends the grapple.
    a->Grapple()->ReleaseGrapplee(0, false, 0);
    ASSERT_TRUE(a->Grapple()->StartGrapple(1, b->GetGUID(), HashI("nowhere"), 0, false));
    mJournal.clear();
    Step();
    EXPECT_FALSE(a->Grapple()->IsGrappling());
    EXPECT_EQ(Of(b), (GrappleInterfaceStrings{"releasegrapple"}));
}

TEST_F(GrappleInterface, ReplayPacketsNestAndRoundTripIsExact)
{
    GrappleItem* a = Add(Vect2(0, 0), true);
    GrappleItem* b = Add(Vect2(40, 0), false);
    GrappleItem* c = Add(Vect2(80, 0), false);
    ASSERT_TRUE(a->Grapple()->StartGrapple(1, b->GetGUID(), HashI("grapple_1"), 0, true));
    // A grapplee that grabs something of its own is drawn with it.
    ASSERT_TRUE(b->Grapple()->StartGrapple(0, c->GetGUID(), HashI("grapple_0"), 0, false));
    ASSERT_TRUE(a->Grapple()->GetGrappleeInfo(1).mValid);

    Replay::sGameItemReplayPacket packet;
    cStringBuilder text(1024);
    a->FillOutReplayPacket(packet, text);
    EXPECT_FALSE(packet.mGrappled);
    EXPECT_EQ(packet.mGrapplees[0].mGUID, kNone);
    EXPECT_EQ(packet.mGrapplees[0].mPacket, nullptr);
    EXPECT_EQ(packet.mGrapplees[1].mGUID, b->GetGUID());
    EXPECT_EQ(packet.mGrapplees[1].mMyBone, HashI("grapple_1"));
    ASSERT_NE(packet.mGrapplees[1].mPacket, nullptr);
    const Replay::sGameItemReplayPacket& held = *packet.mGrapplees[1].mPacket;
    EXPECT_TRUE(held.mGrappled);
    EXPECT_EQ(held.mGrapplerGUID, a->GetGUID());
    EXPECT_EQ(held.mGrapplerSlot, 1);
    EXPECT_EQ(held.mGUID, b->GetGUID());
    ASSERT_NE(held.mGrapplees[0].mPacket, nullptr);
    EXPECT_EQ(held.mGrapplees[0].mPacket->mGUID, c->GetGUID());

    // Serialise, restore into a fresh component, serialise again.
    std::vector<char> first, second;
    {
        Serializer out(first, nullptr);
        a->Grapple()->Serialize(out);
    }
    Sim::cGrappleInterface copy(a);
    {
        BinaryReaderNormal bytes(first);
        Serializer in(bytes);
        copy.Serialize(in);
        ASSERT_FALSE(in.Failed());
    }
    {
        Serializer out(second, nullptr);
        copy.Serialize(out);
    }
    EXPECT_EQ(first, second);
    EXPECT_TRUE(copy.GetGrappleeInfo(1).mValid);
    EXPECT_EQ(copy.GetGrappleeInfo(1).mGUID, b->GetGUID());
    EXPECT_EQ(copy.GetGrappleeInfo(1).mMyBone, HashI("grapple_1"));
}

// How deep a packet nests: the grapplee chain below it.
int Depth(const Replay::sGameItemReplayPacket& packet)
{
    int deepest = 0;
    for (const auto& slot : packet.mGrapplees)
        if (slot.mPacket) deepest = std::max(deepest, 1 + Depth(*slot.mPacket));
    return deepest;
}

TEST_F(GrappleInterface, LongChainsAndRestoredCyclesAreCut)
{
    test_support::LogCapture log;
    // Held items may hold others: a chain of twelve, each holding the next.
    std::vector<GrappleItem*> chain;
    for (int i = 0; i < 12; ++i) chain.push_back(Add(Vect2(float(i) * 40, 0)));
    for (int i = 0; i + 1 < 12; ++i)
        ASSERT_TRUE(chain[size_t(i)]->Grapple()->StartGrapple(0, chain[size_t(i) + 1]->GetGUID(), 0, 0, false));
    for (int i = 1; i < 12; ++i) ASSERT_TRUE(chain[size_t(i)]->Grapple()->IsGrappled());
    Replay::sGameItemReplayPacket packet;
    cStringBuilder text(1024);
    chain[0]->FillOutReplayPacket(packet, text);
    EXPECT_EQ(Depth(packet), Sim::cGrappleInterface::kMaxPacketDepth);
    EXPECT_EQ(log.Count("grapple chain deeper than"), 1);

    // A snapshot can name a loop that no grab could make: A holds B, B holds A.
    GrappleItem* a = Add(Vect2(0, 200));
    GrappleItem* b = Add(Vect2(40, 200), false);
    GrappleItem* c = Add(Vect2(80, 200), false);
    ASSERT_TRUE(c->Grapple()->StartGrapple(0, a->GetGUID(), 0, 0, false));
    std::vector<char> holdsA;
    {
        Serializer out(holdsA, nullptr);
        c->Grapple()->Serialize(out);
    }
    c->Grapple()->ReleaseAllGrapplees(0);
    ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), HashI("grapple_0"), 0, false));
    {
        BinaryReaderNormal bytes(holdsA);
        Serializer in(bytes);
        b->Grapple()->Serialize(in);
        ASSERT_FALSE(in.Failed());
    }
    ASSERT_EQ(b->Grapple()->GetGrapplee(0), a);
    ASSERT_EQ(a->Grapple()->GetGrapplee(0), b);
    Replay::sGameItemReplayPacket loop;
    a->FillOutReplayPacket(loop, text);
    EXPECT_EQ(Depth(loop), Sim::cGrappleInterface::kMaxPacketDepth);
    Step(3);  // carrying and advancing the loop end too
    EXPECT_TRUE(a->Grapple()->IsGrappling());
    EXPECT_GE(log.Count("its grapplees are not advanced"), 1);
}

}  // namespace
}  // namespace grappletest
