#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "action_parse_support.h"
#include "foundation/hash.h"
#include "sim/game_item_info.h"
#include "sim/sim_events.h"
#include "stategraph/actions_bank.h"
#include "support/sim_harness.h"

namespace {

using action_test::Parse;
using action_test::ParseAs;

class BankActions : public test_support::SimHarness {
protected:
    BankActions()
    {
        auto item = std::make_unique<SimTest::TestItem>(mSim.get(), mItems->GetNextID());
        item->AddPhysics(Vect2(12, 34));
        item->mActivated = true;
        mItem = static_cast<SimTest::TestItem*>(mItems->AdoptGameItem(std::move(item)));
        mSim->GetEventManager()->AddListener<BankActions, &BankActions::OnEvent>(this);
    }
    ~BankActions() override { mSim->GetEventManager()->RemoveListener<BankActions, &BankActions::OnEvent>(this); }
    void OnEvent(const Sim::cSimEvent& event)
    {
        if (const auto* generic = dynamic_cast<const Sim::cGenericEvent*>(&event)) mGeneric.push_back(*generic);
    }
    void RunOnItem(const Sim::SimAction& action)
    {
        Sim::Context context(*mItem);
        action.Do(context);
    }
    void RunOnSimulation(const Sim::SimAction& action)
    {
        Sim::Context context(*mSim);
        action.Do(context);
    }
    Sim::sGameItemInfo& Info() { return mItem->GetGameItemInfo(); }

    SimTest::TestItem* mItem = nullptr;
    std::vector<Sim::cGenericEvent> mGeneric;
};

TEST_F(BankActions, SetVarWritesTheItemsBankOrTheSimulations)
{
    const uint32_t key = Util::HashI("Rage");
    auto setThree = Parse("{ Type = 'setvar', hash = 'rage', value = 3 }");
    RunOnItem(*setThree);
    EXPECT_EQ(Info().mVarBank.GetValue(key), 3.0f);
    EXPECT_EQ(mSim->GetVarBank().mValues.count(key), 0u);

    // Overwrites, and a missing value writes 0.
    RunOnItem(*Parse("{ Type = 'setvar', hash = 'RAGE' }"));
    EXPECT_EQ(Info().mVarBank.mValues.at(key), 0.0f);

    RunOnSimulation(*setThree);
    EXPECT_EQ(mSim->GetVarBank().mValues.at(key), 3.0f);
    EXPECT_EQ(Info().mVarBank.mValues.at(key), 0.0f);

    const Sim::cSetVarBankAction built("Calm", -1.5f);
    RunOnSimulation(built);
    EXPECT_EQ(mSim->GetVarBank().mValues.at(Util::HashI("calm")), -1.5f);
}

TEST_F(BankActions, StringBankRedirectsTheGenericEventsName)
{
    const uint32_t own = Util::HashI("roar");
    const uint32_t other = Util::HashI("squeak");
    struct Case {
        const char* name;
        bool mapped;
        uint32_t mapping;
        uint32_t bankDefault;
        uint32_t expected;
    };
    const Case cases[] = {
        {"mapped to another name", true, other, 0, other},
        {"mapped to 0", true, 0, 0, own},
        {"unmapped, default 0", false, 0, 0, own},
        {"unmapped, default set", false, 0, other, other},
        {"mapped to 0 over a default", true, 0, other, own},
    };
    auto action = Parse(
        "{ Type = 'SBankIndirectionGenEvent', name = 'Roar', bone = 'head', offset = { 5, -6 }, rotation = 0.25,"
        " flip = true }");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mGeneric.clear();
        Info().mStringBank.mValues.clear();
        if (c.mapped) Info().mStringBank.mValues[own] = c.mapping;
        Info().mStringBank.mDefaultValue = c.bankDefault;
        RunOnItem(*action);
        ASSERT_EQ(mGeneric.size(), 1u);
        const Sim::cGenericEvent& e = mGeneric[0];
        EXPECT_EQ(e.mEventHash, c.expected);
        EXPECT_EQ(e.mSubjectGUID, mItem->GetGUID());
        EXPECT_EQ(e.mPosition, Vect2(12, 34));
        EXPECT_EQ(e.mOffset, Vect2(5, -6));
        EXPECT_EQ(e.mRotation, 0.25f);
        EXPECT_TRUE(e.mFlip);
        EXPECT_EQ(e.mBoneHash, Util::HashI("head"));
    }

    // Without an item no bank is asked: the action's own name, nobody, the origin.
    mGeneric.clear();
    Info().mStringBank.mDefaultValue = other;
    RunOnSimulation(*action);
    ASSERT_EQ(mGeneric.size(), 1u);
    EXPECT_EQ(mGeneric[0].mEventHash, own);
    EXPECT_EQ(mGeneric[0].mSubjectGUID, 0u);
    EXPECT_EQ(mGeneric[0].mPosition, Vect2(0, 0));

    // Defaults, and the constructor for code.
    auto bare = ParseAs<Sim::SBankIndirectionGenEventAction>("{ Type = 'SBankIndirectionGenEvent' }");
    EXPECT_EQ(bare->mName, 0u);
    EXPECT_EQ(bare->mBone, 0u);
    EXPECT_EQ(bare->mOffset, Vect2(0, 0));
    EXPECT_FALSE(bare->mFlip);
    const Sim::SBankIndirectionGenEventAction built("Roar", "Head", Vect2(1, 2), 0.5f, false);
    EXPECT_EQ(built.mName, own);
    EXPECT_EQ(built.mBone, Util::HashI("head"));
}

TEST_F(BankActions, SymbolOverridesHideAndShow)
{
    const uint32_t cape = Util::HashI("cape");
    struct Case {
        const char* name;
        std::vector<const char*> tables;
        bool item;
        bool hidden;
    };
    const Case cases[] = {
        {"hide", {"{ Type = 'symboloverrideaction', symbol = 'Cape', action = 0 }"}, true, true},
        {"hide then show",
         {"{ Type = 'symboloverrideaction', symbol = 'cape', action = 0 }",
          "{ Type = 'symboloverrideaction', symbol = 'cape', action = 1 }"},
         true, false},
        {"no action does nothing",
         {"{ Type = 'symboloverrideaction', symbol = 'cape', action = 0 }",
          "{ Type = 'symboloverrideaction', symbol = 'cape' }"},
         true, true},
        {"another number does nothing", {"{ Type = 'symboloverrideaction', symbol = 'cape', action = 3 }"}, true,
         false},
        {"no item, nothing", {"{ Type = 'symboloverrideaction', symbol = 'cape', action = 0 }"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Info().mInvisibleSymbols.clear();
        for (const char* table : c.tables) {
            auto action = Parse(table);
            c.item ? RunOnItem(*action) : RunOnSimulation(*action);
        }
        EXPECT_EQ(Info().mInvisibleSymbols.count(cape), c.hidden ? 1u : 0u);
    }
    auto bare = ParseAs<Sim::cSymbolOverrideAction>("{ Type = 'symboloverrideaction' }");
    EXPECT_EQ(bare->mSymbol, 0u);
    EXPECT_EQ(bare->mMode, Sim::cSymbolOverrideAction::kNothing);
}

}  // namespace
