#include "presentation/shared_fx_object_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Replay::SharedFXObjectManager;

FX::FXObject WithPath(float tag)
{
    FX::FXObject fx;
    fx.m_deltaTime = tag;
    fx.GetDynamicParams().m_path.emplace_back(Vect2(tag, tag), tag);
    return fx;
}

std::vector<unsigned> Ids(const SharedFXObjectManager& store)
{
    std::vector<unsigned> ids;
    for (const auto& e : store.GetEntries()) ids.push_back(e.mFXID);
    return ids;
}

TEST(SharedFXObjectManager, KeepsEntriesInIdOrderOnePerId)
{
    SharedFXObjectManager store;
    store.SaveFX(5, 1, WithPath(5));
    store.SaveFX(2, 1, WithPath(2));
    store.SaveFX(9, 1, WithPath(9));
    EXPECT_EQ(Ids(store), (std::vector<unsigned>{2, 5, 9}));
    store.SaveFX(5, 7, WithPath(50));
    EXPECT_EQ(Ids(store), (std::vector<unsigned>{2, 5, 9}));
    EXPECT_EQ(store.GetEntries()[1].mTick, 7u);
    EXPECT_EQ(store.GetEntries()[1].mFXObject.m_deltaTime, 50.0f);
    // Ids compare unsigned.
    store.SaveFX(0x80000000u, 1, WithPath(1));
    EXPECT_EQ(Ids(store).back(), 0x80000000u);
}

TEST(SharedFXObjectManager, EffectsWithoutAPathAreNotKept)
{
    SharedFXObjectManager store;
    store.SaveFX(3, 1, FX::FXObject());
    EXPECT_TRUE(store.GetEntries().empty());
    store.SaveFX(3, 1, WithPath(1));
    store.SaveFX(3, 8, FX::FXObject());
    ASSERT_EQ(store.GetEntries().size(), 1u);
    EXPECT_EQ(store.GetEntries()[0].mTick, 1u);
}

TEST(SharedFXObjectManager, ClearBeforeTickDropsOlderEntriesOnly)
{
    SharedFXObjectManager store;
    store.SaveFX(1, 3, WithPath(1));
    store.SaveFX(2, 10, WithPath(2));
    store.SaveFX(3, 9, WithPath(3));
    store.SaveFX(4, 12, WithPath(4));
    store.ClearBeforeTick(10);
    EXPECT_EQ(Ids(store), (std::vector<unsigned>{2, 4}));
}

TEST(SharedFXObjectManager, RestoreCopiesOnlyThePath)
{
    SharedFXObjectManager store;
    FX::FXObject saved = WithPath(1);
    saved.GetDynamicParams().m_path.emplace_back(Vect2(3, 4), 2.0f);
    store.SaveFX(6, 1, saved);

    FX::FXObject fx;
    fx.m_deltaTime = 42.0f;
    fx.m_FXID = 8;
    EXPECT_FALSE(store.RestoreFX(7, fx));
    EXPECT_TRUE(fx.GetDynamicParams().m_path.empty());
    EXPECT_TRUE(store.RestoreFX(6, fx));
    EXPECT_EQ(fx.GetDynamicParams().m_path, saved.GetDynamicParams().m_path);
    EXPECT_EQ(fx.m_deltaTime, 42.0f);
    EXPECT_EQ(fx.m_FXID, 8u);
}

}  // namespace
