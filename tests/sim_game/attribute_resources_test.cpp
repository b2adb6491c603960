// The game's attribute resources load an item type's animation files into a
// bank named after the type, through the animation manager in use.
#include "sim_game/drask_attribute_resources.h"

#include <gtest/gtest.h>
#include <physfs.h>

#include <string>

#include "animation/animation_manager.h"
#include "foundation/hash.h"

namespace {

using Util::HashI;

const std::string kSource = DRASK_FIXTURES_DIR "/../..";

class AttributeResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(PHYSFS_init(nullptr), 0);
        ASSERT_NE(PHYSFS_mount((kSource + "/data").c_str(), nullptr, 1), 0);
        Animation::cAnimationManager::s_instance = &mManager;
    }
    void TearDown() override
    {
        Animation::cAnimationManager::s_instance = nullptr;
        PHYSFS_deinit();
    }

    Animation::cAnimationManager mManager;
    Sim::cDraskAttributeResources mResources;
};

TEST_F(AttributeResources, TheSampleCharacterLoadsIntoItsTypesBankAndGoesWithItsLastReference)
{
    ASSERT_TRUE(mResources.LoadAnimDefs("Drask", "anims/hero.canim"));
    // The state graph's standing and walking animations, under the type's name.
    for (const char* anim : {"idle", "walk"}) EXPECT_NE(mManager.GetAnimFromBank(HashI("Drask"), HashI(anim)), nullptr);
    EXPECT_EQ(mManager.GetAnimFromBank(HashI("hero"), HashI("idle")), nullptr);
    // A second type shares the file; each holds one reference.
    ASSERT_TRUE(mResources.LoadAnimDefs("thug", "anims/hero.canim"));
    mResources.UnloadAnimDefs("anims/hero.canim");
    EXPECT_NE(mManager.GetAnimFromBank(HashI("Drask"), HashI("idle")), nullptr);
    mResources.UnloadAnimDefs("anims/hero.canim");
    EXPECT_EQ(mManager.GetAnimFromBank(HashI("Drask"), HashI("idle")), nullptr);
}

TEST_F(AttributeResources, AMissingFileFailsAndWithoutAManagerThereIsNothingToLoad)
{
    EXPECT_FALSE(mResources.LoadAnimDefs("Drask", "anims/missing.canim"));
    Animation::cAnimationManager::s_instance = nullptr;
    EXPECT_TRUE(mResources.LoadAnimDefs("Drask", "anims/missing.canim"));
    mResources.UnloadAnimDefs("anims/missing.canim");  // no manager: nothing happens
}

}  // namespace
