// Effects' way into the animation manager: loading an effect's animation
// files into its bank, finding animations and drawing their frames.
#include "fx/fx_game_animations.h"

#include <gtest/gtest.h>

#include "../animation/anim_test_support.h"
#include "animation/animation.h"
#include "foundation/hash.h"
#include "fx/render_batch.h"
#include "support/recording_graphics.h"

namespace {

TEST(FXGameAnimationsTest, LoadsFindsDrawsAndUnloadsThroughTheManager)
{
    anim_test::InstalledManager manager;
    animwriter::AnimFile file;
    file.transform = {2, 0, 5, 0, 3, 6};
    file.sprites = {anim_test::Sprite("empty", 30, 0), anim_test::Sprite("flash", 30, 8)};
    manager.Source().Put("animations/spark.canim", file);
    FX::FXGameAnimations animations(&*manager);

    int missing = 7;
    EXPECT_FALSE(animations.LoadAnimDefs("sparks", "animations/none.canim", false, missing));
    EXPECT_EQ(missing, FX::FXAnimationLibrary::kNoHandle);

    int handle = -1;
    ASSERT_TRUE(animations.LoadAnimDefs("sparks", "animations/spark.canim", false, handle));
    const uint32_t fileHash = Util::HashI("animations/spark.canim");
    EXPECT_EQ(manager->GetRefCount(fileHash), 1);
    // Loaded into the effect's bank.
    EXPECT_NE(manager->GetAnimFromBank(Util::HashI("sparks"), Util::HashI("flash")), nullptr);

    // The first sprite animation that has frames.
    EXPECT_EQ(animations.GetFirstSpriteAnimHash(fileHash), Util::HashI("flash"));
    EXPECT_EQ(animations.GetFirstSpriteAnimHash(Util::HashI("animations/none.canim")), 0u);

    Mat3x2 xform;
    const FX::FXAnimation* flash = animations.GetAnimFromFile(fileHash, Util::HashI("flash"), xform);
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->GetFrameCount(), 8u);
    EXPECT_EQ(xform.tx, 5.0f);
    EXPECT_EQ(xform.d, 3.0f);
    EXPECT_EQ(animations.GetAnimFromFile(fileHash, Util::HashI("flash"), xform), flash);
    EXPECT_EQ(animations.GetAnimFromFile(fileHash, Util::HashI("other"), xform), nullptr);
    // By the effect's bank: the same animation, with its file's transform.
    Mat3x2 bankXform;
    EXPECT_EQ(animations.GetAnimFromBank(Util::HashI("sparks"), Util::HashI("flash"), bankXform), flash);
    EXPECT_EQ(bankXform.tx, 5.0f);
    EXPECT_EQ(animations.GetAnimFromBank(Util::HashI("sparks"), Util::HashI("other"), bankXform), nullptr);
    EXPECT_EQ(animations.GetAnimFromBank(Util::HashI("nobank"), Util::HashI("flash"), bankXform), nullptr);

    // A frame drawn into the batch reaches the manager's effect hook with the draw's values.
    struct Seen {
        unsigned frame;
        Animation::AnimParameters params;
    };
    std::vector<Seen> seen;
    manager->mDrawHooks.mSpriteFX = [&](FX::RenderBatch&, const Animation::cSpriteAnim&, unsigned frame,
                                        const Animation::AnimParameters& params) {
        seen.push_back({frame, params});
    };
    test_support::RecordingGraphics graphics;
    FX::RenderBatch batch(0, &graphics);
    FX::FXAnimDraw draw;
    draw.mFrame = 3;
    draw.mSourceBank = Util::HashI("sparks");
    draw.mPlacement(0, 3) = 7;
    draw.mColour.mul = Vect4(0.5f, 0.25f, 1, 1);
    draw.mHDRMultiply = 2;
    draw.mHDRAdd = 0.25f;
    flash->RenderAtFrameFX(batch, draw);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].frame, 3u);
    EXPECT_EQ(seen[0].params.mBatchTransform(0, 3), 7.0f);
    EXPECT_EQ(seen[0].params.mColour.mul, Vect4(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(seen[0].params.mColour.add, Vect4(0, 0, 0, 0));
    EXPECT_EQ(seen[0].params.mHDRMultiply, 2.0f);
    EXPECT_EQ(seen[0].params.mHDRAdd, 0.25f);
    EXPECT_EQ(seen[0].params.mDepth, -1.0f);
    EXPECT_EQ(seen[0].params.mGroupFilter, 0u);

    animations.UnloadAnimDefs(handle);
    EXPECT_FALSE(manager->IsLoaded(fileHash));
    animations.UnloadAnimDefs(handle);  // once only
    animations.UnloadAnimDefs(-1);
    animations.UnloadAnimDefs(99);
    EXPECT_FALSE(manager->IsLoaded(fileHash));
}

}  // namespace
