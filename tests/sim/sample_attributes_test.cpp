#include <gtest/gtest.h>

#include "foundation/hash.h"
#include "sim/attribute_test_env.h"
#include "sim/attributes_manager.h"

namespace {

// The player characters the boot job keeps loaded, as the game ships them.
const char* const kPlayers[][2] = {
    {"Drask", "attributes/characters/drask.lua"},
    {"Drask2", "attributes/characters/drask2.lua"},
    {"Drask_mp", "attributes/characters/drask_mp.lua"},
};

class SampleAttributesTest : public attrtest::AttributesEnv {
protected:
    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        ASSERT_NE(PHYSFS_unmount(DRASK_FIXTURES_DIR), 0);
        ASSERT_NE(PHYSFS_mount(DRASK_FIXTURES_DIR "/../../data", nullptr, 1), 0);
    }
};

TEST_F(SampleAttributesTest, ThePlayerFilesLoadWithoutAWarning)
{
    attrtest::RecordingResources* const withResources[] = {nullptr, &mResources};
    for (attrtest::RecordingResources* resources : withResources) {
        SCOPED_TRACE(resources ? "with caches" : "without caches");
        {
            Sim::cAttributesManager manager(resources);
            for (const auto& player : kPlayers) {
                SCOPED_TRACE(player[1]);
                ASSERT_TRUE(manager.LoadGameItemAttributes(player[0], player[1], false));
                const Sim::sGameItemAttributes* record = manager.GetAttributes(Util::HashI(player[0]));
                ASSERT_NE(record, nullptr);
                EXPECT_EQ(record->mType, Sim::GAMEITEM_PLAYER);
                EXPECT_GT(record->mMaxHealth, 1.0f);
                EXPECT_TRUE(record->mCanGrapple);
                EXPECT_FALSE(record->mSources.empty());
                EXPECT_FALSE(record->mStateFile.empty());
                EXPECT_TRUE(record->IsValidRangedWeapon(Util::HashI("pistol")));
                EXPECT_TRUE(record->IsValidMeleeWeapon(Util::HashI("sword")));
            }
            for (const auto& player : kPlayers) manager.UnloadGameItemAttributes(player[1]);
        }
        EXPECT_EQ(mGame->Count(), 0u);
        EXPECT_TRUE(mLines.empty());  // nothing on the Lua channel either
    }
    EXPECT_EQ(mResources.GraphRefs("stategraphs/drask.lua"), 0);
    EXPECT_TRUE(mResources.AllReleased());
}

}  // namespace
