// The full-screen effect action read from Lua, and what it leaves in the
// real full-screen effect manager and the application's messages.

#include "sim_presentation/screen_effect_actions.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_messages/messages.h"
#include "combat/combat_interface.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "presentation_fixture.h"
#include "sim/game_item_info.h"
#include "sim/sim_events.h"
#include "sim_presentation/full_screen_effect_manager.h"

namespace {

using Action = Sim::cSetFullScreenEffectParamatersAction;
using Sim::cFullScreenEffectManager;

std::unique_ptr<Action> ScreenEffectActionsParse(const std::string& table)
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "action = " + table;
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    EXPECT_TRUE(lua.PushTable("action"));
    std::unique_ptr<Sim::SimAction> action(Action::ParseLua(lua, nullptr));
    EXPECT_EQ(lua.GetDepth(), 1) << "the reader left the cursor where it found it";
    lua.PopTable();
    return std::unique_ptr<Action>(static_cast<Action*>(action.release()));
}

// An item with the real combat interface, for the zoom blur's last-hit partner.
class FighterItem : public SimTest::TestItem {
public:
    using TestItem::TestItem;
    Sim::cCombatInterface* AddRealCombat()
    {
        auto* combat = AddComponent(std::make_unique<Sim::cCombatInterface>(this));
        mCombatInterface = combat;
        return combat;
    }
};

class ScreenEffectActions : public testing::Test {
public:
    ScreenEffectActions()
    {
        mEffects = mSim.Add<cFullScreenEffectManager>();
        mSim.mItems->SetMessagePoster([this](const sMessage& m) { mMessages.push_back(m); });
    }
    FighterItem* Fighter(uint32_t guid, Vect2 position, bool facingRight)
    {
        auto item = std::make_unique<FighterItem>(&mSim, guid);
        item->AddPhysics(position, facingRight);
        item->AddStateGraph();
        item->mActivated = true;
        return static_cast<FighterItem*>(mSim.mItems->AdoptGameItem(std::move(item)));
    }
    Sim::cGenericEvent EventOn(uint32_t subject)
    {
        return Sim::cGenericEvent(&mSim, subject, Vect2(100, 50), Util::HashI("hit"), Vect2(10, 0), 0.0f, false,
                                  0u);
    }

    PresentationTest::Simulation mSim;
    cFullScreenEffectManager* mEffects = nullptr;
    std::vector<sMessage> mMessages;
};

TEST_F(ScreenEffectActions, ParseReadsOnlyTheChosenOperationsKeys)
{
    // Every key of every operation, with values unlike the defaults.
    const std::string all =
        "flashlength = 9, time = 3, zoomblur = 1, zoomblursize = 2, zoomblurlerpmult = 3, timetotake = 4,"
        " bgbloomscale = 5, bgbloom_minlum = 6, bgbloom_maxlum = 7, maskoffset = { 8, 9 }, maskradius = 10,"
        " maskheight = 11, duration = 12, rampup = 13, rampdown = 14, name = 'Glow', value = 15";
    struct Case {
        const char* operation;
        int32_t expected;
        std::function<void(const Action&)> check;
    };
    const Case cases[] = {
        {"adjustzoomblur", Action::OP_ZOOM_BLUR,
         [](const Action& a) {
             EXPECT_EQ(a.mZoomBlur, 1.0f);
             EXPECT_EQ(a.mZoomBlurSize, 2.0f);
             EXPECT_EQ(a.mZoomBlurLerpMult, 3.0f);
             EXPECT_EQ(a.mTimeToTake, 4.0f);
             EXPECT_EQ(a.mBGBloomScale, 5.0f);
             EXPECT_EQ(a.mBGBloomMinLuminance, 6.0f);
             EXPECT_EQ(a.mBGBloomMaxLuminance, 7.0f);
             EXPECT_EQ(a.mFlashLength, 5u);
             EXPECT_EQ(a.mMaskDuration, 0.0f);
         }},
        {"Flash", Action::OP_FLASH,
         [](const Action& a) {
             EXPECT_EQ(a.mFlashLength, 9u);
             EXPECT_EQ(a.mFadeTime, 0.0f);
         }},
        {"FadeIn", Action::OP_FADE_IN,
         [](const Action& a) {
             EXPECT_EQ(a.mFadeTime, 3.0f);
             EXPECT_EQ(a.mFlashLength, 5u);
         }},
        {"FADEOUT", Action::OP_FADE_OUT, [](const Action& a) { EXPECT_EQ(a.mFadeTime, 3.0f); }},
        {"hslmask", Action::OP_HSL_MASK,
         [](const Action& a) {
             EXPECT_EQ(a.mMaskOffset, Vect2(8, 9));
             EXPECT_EQ(a.mMaskRadius, 10.0f);
             EXPECT_EQ(a.mMaskHeight, 11.0f);
             EXPECT_EQ(a.mMaskDuration, 12.0f);
             EXPECT_EQ(a.mMaskRampUp, 13.0f);
             EXPECT_EQ(a.mMaskRampDown, 14.0f);
             EXPECT_EQ(a.mPropertyDuration, 0.0f) << "the shared keys fill the mask's fields only";
             EXPECT_EQ(a.mPropertyName, 0u);
         }},
        {"bgbloom", Action::OP_BG_BLOOM,
         [](const Action& a) {
             EXPECT_EQ(a.mTimeToTake, 4.0f);
             EXPECT_EQ(a.mBGBloomScale, 5.0f);
             EXPECT_EQ(a.mBGBloomMinLuminance, 6.0f);
             EXPECT_EQ(a.mBGBloomMaxLuminance, 7.0f);
             EXPECT_EQ(a.mZoomBlur, 0.0f);
         }},
        {"property", Action::OP_PROPERTY,
         [](const Action& a) {
             EXPECT_EQ(a.mPropertyName, Util::HashI("glow"));
             EXPECT_EQ(a.mPropertyValue, 15.0f);
             EXPECT_EQ(a.mPropertyDuration, 12.0f);
             EXPECT_EQ(a.mPropertyRampUp, 13.0f);
             EXPECT_EQ(a.mPropertyRampDown, 14.0f);
             EXPECT_EQ(a.mMaskDuration, 0.0f);
         }},
        {"blur", Action::OP_NONE,
         [](const Action& a) {
             EXPECT_EQ(a.mFlashLength, 5u);
             EXPECT_EQ(a.mFadeTime, 0.0f);
             EXPECT_EQ(a.mZoomBlurLerpMult, 20.0f);
             EXPECT_EQ(a.mBGBloomMinLuminance, 0.4f);
             EXPECT_EQ(a.mBGBloomMaxLuminance, 0.5f);
             EXPECT_EQ(a.mMaskRadius, 0.0f);
             EXPECT_EQ(a.mPropertyValue, 0.0f);
         }},
        {nullptr, Action::OP_NONE, [](const Action& a) { EXPECT_EQ(a.mFlashLength, 5u); }},
    };
    for (const Case& c : cases) {
        const std::string table =
            c.operation ? "{ action = '" + std::string(c.operation) + "', " + all + " }" : "{ " + all + " }";
        SCOPED_TRACE(table);
        const auto action = ScreenEffectActionsParse(table);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->mOperation, c.expected);
        c.check(*action);
    }
}

TEST_F(ScreenEffectActions, OperationsReachTheManagerAndTheFade)
{
    auto* player = Fighter(1, Vect2(0, 0), true);
    struct Case {
        const char* table;
        std::function<void(const ScreenEffectActions&)> check;
    };
    const Case cases[] = {
        {"{ action = 'FadeIn', time = 0.5 }",
         [](const ScreenEffectActions& t) {
             ASSERT_EQ(t.mMessages.size(), 1u);
             const sMessage& m = t.mMessages[0];
             EXPECT_EQ(m.mType, 21);
             EXPECT_TRUE(m.mFlag);
             EXPECT_EQ(std::bit_cast<float>(m.mValue), 0.5f);
             EXPECT_FALSE(m.mFlag2);
             EXPECT_TRUE(m.mText.empty());
             EXPECT_EQ(m.mArg1, 0);
             EXPECT_EQ(m.mObject, nullptr);
         }},
        {"{ action = 'fadeout' }",
         [](const ScreenEffectActions& t) {
             ASSERT_EQ(t.mMessages.size(), 1u);
             EXPECT_EQ(t.mMessages[0].mType, int32_t(MSG_FullScreenEffect));
             EXPECT_FALSE(t.mMessages[0].mFlag);
             EXPECT_EQ(std::bit_cast<float>(t.mMessages[0].mValue), 0.0f);
         }},
        {"{ action = 'flash' }",
         [](const ScreenEffectActions& t) {
             EXPECT_TRUE(t.mEffects->mLastFlashTimeValid);
             EXPECT_EQ(t.mEffects->mLastFlashLength, 5u);
         }},
        {"{ action = 'flash', flashlength = 7.9 }",
         [](const ScreenEffectActions& t) { EXPECT_EQ(t.mEffects->mLastFlashLength, 7u); }},
        {"{ action = 'bgbloom', timetotake = 0, bgbloomscale = 0.7, bgbloom_minlum = 0.1 }",
         [](const ScreenEffectActions& t) {
             EXPECT_EQ(t.mEffects->mBackgroundBloomScale.mValue, 0.7f);
             EXPECT_EQ(t.mEffects->mBackgroundBloomScale.mMinLuminance, 0.1f);
             EXPECT_EQ(t.mEffects->mBackgroundBloomScale.mMaxLuminance, 0.5f);
         }},
        {"{ action = 'property', name = 'Glow', value = 2, rampup = 0.5, duration = 3, rampdown = 1 }",
         [](const ScreenEffectActions& t) {
             ASSERT_EQ(t.mEffects->m_overrides.size(), 1u);
             const auto& o = t.mEffects->m_overrides[0];
             EXPECT_EQ(o.m_propertyHash, Util::HashI("glow"));
             EXPECT_EQ(o.m_value, 2.0f);
             EXPECT_EQ(o.m_rampUpDuration, 0.5f);
             EXPECT_EQ(o.m_duration, 3.0f);
             EXPECT_EQ(o.m_rampDownDuration, 1.0f);
         }},
        {"{ action = 'blur', flashlength = 3 }",
         [](const ScreenEffectActions& t) {
             EXPECT_TRUE(t.mMessages.empty());
             EXPECT_FALSE(t.mEffects->mLastFlashTimeValid);
             EXPECT_TRUE(t.mEffects->m_overrides.empty());
             EXPECT_TRUE(t.mEffects->mHSLMaskData.empty());
         }},
        {"{ action = 'hslmask', maskradius = 30 }",  // run from an item: no event, no mask
         [](const ScreenEffectActions& t) { EXPECT_TRUE(t.mEffects->mHSLMaskData.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        mEffects->mLastFlashTimeValid = false;
        mEffects->m_overrides.clear();
        mEffects->mHSLMaskData.clear();
        mMessages.clear();
        ScreenEffectActionsParse(c.table)->Do(Sim::Context(*player));
        c.check(*this);
    }
}

// The mask sits at the event's position plus its offset and the mask offset,
// mirrored in x when the event's subject faces left.
TEST_F(ScreenEffectActions, MaskFollowsTheEventAndMirrorsForLeftFacers)
{
    Fighter(1, Vect2(0, 0), true);
    Fighter(2, Vect2(0, 0), false);
    struct Case {
        const char* name;
        uint32_t subject;
        Vect2 position;
    };
    const Case cases[] = {
        {"subject faces right", 1, Vect2(115, 70)},
        {"subject faces left", 2, Vect2(85, 70)},
        {"no subject", 99, Vect2(115, 70)},
    };
    const auto action = ScreenEffectActionsParse(
        "{ action = 'hslmask', maskoffset = { 5, 20 }, maskradius = 30, maskheight = 40, duration = 2,"
        "  rampup = 0.25, rampdown = 0.5 }");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mEffects->mHSLMaskData.clear();
        Sim::cGenericEvent event = EventOn(c.subject);
        action->Do(Sim::Context(event));
        ASSERT_EQ(mEffects->mHSLMaskData.size(), 1u);
        const auto& mask = mEffects->mHSLMaskData[0];
        EXPECT_EQ(mask.mPosition, c.position);
        EXPECT_EQ(mask.mRadius, 30.0f);
        EXPECT_EQ(mask.mHeight, 40.0f);
        EXPECT_EQ(mask.mDuration, 2.0f);
        EXPECT_EQ(mask.mRampUpDuration, 0.25f);
        EXPECT_EQ(mask.mRampDownDuration, 0.5f);
    }
}

// The zoom blur's two items: the subject (the event's, else the context's
// item), and whom it pounces on or last hit in full.
TEST_F(ScreenEffectActions, ZoomBlurTargets)
{
    auto* pouncer = Fighter(1, Vect2(0, 0), true);
    auto* hitter = Fighter(2, Vect2(0, 0), true);
    auto* unarmed = Fighter(3, Vect2(0, 0), true);
    pouncer->GetGameItemInfo().mPounceTarget = 40;
    static_cast<SimTest::FakeStateGraph*>(pouncer->GetStateGraph())->mTags.insert(Util::HashI("pouncing"));
    pouncer->AddRealCombat()->mLastFullHitOtherGUID = 41;
    hitter->GetGameItemInfo().mPounceTarget = 50;  // not pouncing: ignored
    hitter->AddRealCombat()->mLastFullHitOtherGUID = 51;

    enum eFrom { ITEM, EVENT };
    struct Case {
        const char* name;
        Sim::cGameItem* item;
        eFrom from;
        uint32_t eventSubject;
        uint32_t first, second;
    };
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    const Case cases[] = {
        {"pouncing: the pounce target", pouncer, ITEM, 0, 1, 40},
        {"not pouncing: the last full hit", hitter, ITEM, 0, 2, 51},
        {"no combat interface", unarmed, ITEM, 0, 3, kNone},
        {"the event's subject before the item", unarmed, EVENT, 2, 2, 51},
        {"an event without a subject", pouncer, EVENT, 99, kNone, kNone},
    };
    const auto action = ScreenEffectActionsParse(
        "{ action = 'adjustzoomblur', zoomblur = 0.5, zoomblursize = 2, timetotake = 0, bgbloomscale = 0.3 }");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mEffects->mZoomBlurTargetGUID0 = mEffects->mZoomBlurTargetGUID1 = 12345;
        Sim::cGenericEvent event = EventOn(c.eventSubject);
        Sim::Context context = c.from == EVENT ? Sim::Context(event) : Sim::Context(*c.item);
        if (c.from == EVENT) context.mGameItem = c.item;
        action->Do(context);
        EXPECT_EQ(mEffects->mZoomBlurTargetGUID0, c.first);
        EXPECT_EQ(mEffects->mZoomBlurTargetGUID1, c.second);
        EXPECT_EQ(mEffects->mZoomBlur, 0.5f);
        EXPECT_EQ(mEffects->mZoomBlurSize, 2.0f);
        EXPECT_EQ(mEffects->mZoomBlurLerpMult, 20.0f);
        EXPECT_EQ(mEffects->mBackgroundBloomScale.mValue, 0.3f);
    }
}

// Without the manager nothing happens, not even the fade.
TEST(ScreenEffectActionsWithoutManager, DoNothing)
{
    PresentationTest::Simulation sim;
    std::vector<sMessage> messages;
    sim.mItems->SetMessagePoster([&messages](const sMessage& m) { messages.push_back(m); });
    for (const char* table : {"{ action = 'fadein', time = 1 }", "{ action = 'flash' }", "{ action = 'property' }"}) {
        ScreenEffectActionsParse(table)->Do(Sim::Context(sim));
        ScreenEffectActionsParse(table)->Do(Sim::Context());
    }
    EXPECT_TRUE(messages.empty());
}

}  // namespace
