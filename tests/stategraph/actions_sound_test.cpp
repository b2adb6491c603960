#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "action_parse_support.h"
#include "foundation/hash.h"
#include "level/collision_segment.h"
#include "sim/sim_events.h"
#include "stategraph/actions_sound.h"
#include "support/sim_harness.h"

namespace {

using action_test::Parse;
using action_test::ParseAs;
using Sim::cSpawnSoundAction;

constexpr uint32_t kNobody = 0xFFFFFFFFu;

// A body that answers its position as the real physics does and stands on
// the segment it is given.
class StandingPhysics : public SimTest::FakePhysics {
public:
    using FakePhysics::FakePhysics;
    bool GetValue(unsigned key, cVariant& value) const override
    {
        if (key != Util::HashI("position")) return false;
        value.SetVect(mPosition);
        return true;
    }
    const Sim::cCollisionSegment* GetCurrentCollisionSegment() const override { return mSegment; }
    const Sim::cCollisionSegment* mSegment = nullptr;
};

class SoundItem : public SimTest::TestItem {
public:
    using TestItem::TestItem;
    StandingPhysics* AddStandingPhysics(Vect2 position)
    {
        auto* physics = AddComponent(std::make_unique<StandingPhysics>(this));
        physics->SetPosition(position);
        SetPhysicsObject(physics);
        return physics;
    }
};

std::unique_ptr<Sim::SimAction> ParsePrefixed(const std::string& table)
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "action = " + table;
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    EXPECT_TRUE(lua.PushTable("action"));
    const Sim::sSoundPrefixes prefixes{"Drask/Character/", "Drask/Music/"};
    std::unique_ptr<Sim::SimAction> action(cSpawnSoundAction::ParseLua(lua, nullptr, prefixes));
    lua.PopTable();
    return action;
}

float FloatOf(int32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

class SoundActions : public test_support::SimHarness {
protected:
    enum eContext { kSimulation, kItem, kEvent };

    SoundActions()
    {
        auto item = std::make_unique<SoundItem>(mSim.get(), mItems->GetNextID());
        mPhysics = item->AddStandingPhysics(Vect2(10, 20));
        mGraph = item->AddStateGraph();
        item->mActivated = true;
        mItem = static_cast<SoundItem*>(mItems->AdoptGameItem(std::move(item)));
    }
    void Run(const Sim::SimAction& action, eContext kind)
    {
        if (kind == kItem) {
            Sim::Context context(*mItem);
            action.Do(context);
        } else if (kind == kEvent) {
            Sim::cSpawnEvent event(mSim.get(), 5, Vect2(3, 4));
            Sim::Context context(event);
            action.Do(context);
        } else {
            Sim::Context context(*mSim);
            action.Do(context);
        }
    }
    std::vector<sMessage>& Messages() { return mMessages.mMessages; }

    SoundItem* mItem = nullptr;
    StandingPhysics* mPhysics = nullptr;
    SimTest::FakeStateGraph* mGraph = nullptr;
};

TEST_F(SoundActions, PlaySoundKindsPostTheirMessages)
{
    const uint32_t item = mItem->GetGUID();
    struct Case {
        const char* table;
        eContext context;
        bool posts;
        int32_t id;
        const char* text;
        Vect2 position;
        intptr_t owner;
        float value;
    };
    const Case cases[] = {
        {"{ Type = 'playsound', action = 'PlaySound', sound = 'hit' }", kItem, true, MSG_PlaySound,
         "Drask/Character/hit", {10, 20}, 0, 0},
        {"{ Type = 'playsound', action = 'PLAYSOUND', sound = 'hit' }", kSimulation, true, MSG_PlaySound,
         "Drask/Character/hit", {0, 0}, 0, 0},
        {"{ Type = 'playsound', action = 'playsound' }", kEvent, true, MSG_PlaySound, "Drask/Character/", {3, 4}, 0,
         0},
        {"{ Type = 'playsound', action = 'play', sound = 'hit' }", kItem, false, 0, "", {}, 0, 0},
        {"{ Type = 'playsound', sound = 'hit' }", kItem, false, 0, "", {}, 0, 0},
        {"{ Type = 'playsound', action = 'playmusic', sound = 'theme' }", kItem, true, MSG_PlayMusic,
         "Drask/Music/theme", {}, 0, 0},
        {"{ Type = 'playsound', action = 'cue', sound = 'sting' }", kItem, true, MSG_InstantMusicCue, "sting", {}, 0,
         0},
        {"{ Type = 'playsound', action = 'StartCue', sound = 'boss' }", kItem, true, MSG_StartMusicCue, "boss", {},
         0, 0},
        {"{ Type = 'playsound', action = 'stopcue', sound = 'boss' }", kItem, true, MSG_StopMusicCue, "boss", {}, 0,
         0},
        {"{ Type = 'playsound', action = 'setparam', sound = 'rain', param = 0.75 }", kItem, true,
         MSG_SetSoundParameter, "rain", {}, 0, 0.75f},
        {"{ Type = 'playsound', action = 'setparam', sound = 'rain' }", kItem, true, MSG_SetSoundParameter, "rain",
         {}, 0, 0.0f},
        {"{ Type = 'playsound', action = 'startlooping', sound = 'hum' }", kSimulation, true, MSG_StartLoopingSound,
         "Drask/Character/hum", {0, 0}, intptr_t(kNobody), 0},
        {"{ Type = 'playsound', action = 'startlooping', sound = 'hum' }", kItem, true, MSG_StartLoopingSound,
         "Drask/Character/hum", {10, 20}, intptr_t(item), 0},
        {"{ Type = 'playsound', action = 'startlooping', sound = 'hum' }", kEvent, true, MSG_StartLoopingSound,
         "Drask/Character/hum", {3, 4}, 5, 0},
        {"{ Type = 'playsound', action = 'stoplooping', sound = 'hum' }", kItem, true, MSG_StopLoopingSound,
         "Drask/Character/hum", {0, 0}, intptr_t(item), 0},
        {"{ Type = 'playsound', action = 'stopallsounds', sound = 'x' }", kItem, true, MSG_StopAllSounds, "", {}, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Messages().clear();
        Run(*ParsePrefixed(c.table), c.context);
        ASSERT_EQ(Messages().size(), c.posts ? 1u : 0u);
        if (!c.posts) continue;
        const sMessage& m = Messages()[0];
        EXPECT_EQ(m.mType, c.id);
        EXPECT_EQ(m.mText, c.text);
        EXPECT_EQ(m.mVector, c.position);
        EXPECT_EQ(m.mArg1, c.owner);
        EXPECT_EQ(FloatOf(m.mValue), c.value);
        // Every other field stays cleared.
        EXPECT_EQ(m.mVector2, Vect2(0, 0));
        EXPECT_EQ(m.mArg2, 0);
        EXPECT_EQ(m.mArg3, 0);
        EXPECT_FALSE(m.mFlag);
        EXPECT_EQ(m.mObject, nullptr);
        EXPECT_TRUE(m.mPayload.empty());
    }
}

TEST_F(SoundActions, NamesAreBareWithoutTheApplicationsPrefixes)
{
    // The simulation's own factory has no application to ask.
    auto action = ParseAs<cSpawnSoundAction>("{ Type = 'playsound', action = 'playsound', sound = 'hit' }");
    EXPECT_EQ(action->mName, "hit");
    EXPECT_EQ(action->mKind, cSpawnSoundAction::kPlaySound);

    const cSpawnSoundAction built(cSpawnSoundAction::kSetParam, "wind", 2.5f);
    Run(built, kSimulation);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].mType, MSG_SetSoundParameter);
    EXPECT_EQ(Messages()[0].mText, "wind");
    EXPECT_EQ(FloatOf(Messages()[0].mValue), 2.5f);
}

TEST_F(SoundActions, ReverbSetsOrResets)
{
    struct Case {
        const char* table;
        int32_t id;
        const char* text;
    };
    const Case cases[] = {
        {"{ Type = 'fmodaction', param = 'cave' }", MSG_SetReverb, "cave"},
        {"{ Type = 'fmodaction', param = 'cave', action = 0 }", MSG_SetReverb, "cave"},
        {"{ Type = 'fmodaction', param = 'cave', action = 2 }", MSG_SetReverb, "cave"},
        {"{ Type = 'fmodaction', param = 'cave', action = -1 }", MSG_SetReverb, "cave"},
        {"{ Type = 'fmodaction', param = 'cave', action = 1 }", MSG_ResetReverb, ""},
        {"{ Type = 'fmodaction', action = 1.9 }", MSG_ResetReverb, ""},
        {"{ Type = 'fmodaction' }", MSG_SetReverb, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Messages().clear();
        Run(*Parse(c.table), kItem);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].mType, c.id);
        EXPECT_EQ(Messages()[0].mText, c.text);
    }
}

TEST_F(SoundActions, FootstepsLandOnTheLineOfTheSegmentStoodOn)
{
    const Sim::cCollisionSegment floor(0, 7, Segment2d(Vect2(0, 0), Vect2(100, 0)), false, TagSet{});
    const Sim::cCollisionSegment slope(0, 9, Segment2d(Vect2(0, 0), Vect2(100, 100)), false, TagSet{});
    struct Case {
        const char* name;
        const Sim::cCollisionSegment* segment;
        bool hasBone;
        Vect2 bone;
        Vect2 expected;
    };
    const Case cases[] = {
        {"the bone above the floor", &floor, true, {30, 12}, {30, 0}},
        {"the bone below the floor", &floor, true, {40, -6}, {40, 0}},
        {"beyond the segment's end", &floor, true, {150, 5}, {150, 0}},
        {"no bone: the body's position", &floor, false, {}, {10, 0}},
        {"onto a slope's line", &slope, true, {0, 100}, {50, 50}},
        {"in the air: no event", nullptr, true, {30, 12}, {}},
    };
    std::vector<uint32_t> segments;
    struct Listener {
        std::vector<uint32_t>* mSegments;
        void OnEvent(const Sim::cSimEvent& event)
        {
            if (const auto* step = dynamic_cast<const Sim::cFootStepEvent*>(&event))
                mSegments->push_back(step->mSegmentID);
        }
    } listener{&segments};
    mSim->GetEventManager()->AddListener<Listener, &Listener::OnEvent>(&listener);
    const Sim::cFootStepAction action("Foot");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mEvents->mRecords.clear();
        segments.clear();
        mPhysics->mSegment = c.segment;
        mGraph->mNamedPositions.clear();
        if (c.hasBone) mGraph->mNamedPositions[Util::HashI("foot")] = c.bone;
        Run(action, kItem);
        ASSERT_EQ(mEvents->mRecords.size(), c.segment ? 1u : 0u);
        if (!c.segment) continue;
        EXPECT_EQ(mEvents->mRecords[0].mHash, Util::HashI("OnFootStep"));
        EXPECT_EQ(mEvents->mRecords[0].mSubject, mItem->GetGUID());
        EXPECT_NEAR(mEvents->mRecords[0].mPosition.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(mEvents->mRecords[0].mPosition.y, c.expected.y, 1e-4f);
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(segments[0], c.segment->mID);
    }
    // Outside an item's context there is no foot.
    mEvents->mRecords.clear();
    mPhysics->mSegment = &floor;
    Run(*Parse("{ Type = 'footstep', bone = 'foot' }"), kSimulation);
    EXPECT_TRUE(mEvents->mRecords.empty());
    mSim->GetEventManager()->RemoveListener<Listener, &Listener::OnEvent>(&listener);
    EXPECT_EQ(ParseAs<Sim::cFootStepAction>("{ Type = 'footstep' }")->mBone, 0u);
}

}  // namespace
