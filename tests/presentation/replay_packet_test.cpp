#include "presentation/replay_packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace Replay;

// Counts live packets so that tests see every delete happen exactly once.
struct CountedPacket : cRenderableObjectPacket {
    static inline int sLive = 0;
    CountedPacket() { ++sLive; }
    ~CountedPacket() override { --sLive; }
    uint32_t GetTypeID() const override { return 0x1234u; }
    std::unique_ptr<cRenderableObjectPacket> clone() const override
    {
        auto copy = std::make_unique<CountedPacket>();
        copy->cRenderableObjectPacket::operator=(*this);
        copy->mTag = mTag;
        return copy;
    }
    int mTag = 0;
};

std::unique_ptr<sGameItemReplayPacket> Item(uint32_t guid, int tag = 0)
{
    auto p = std::make_unique<sGameItemReplayPacket>();
    p->mGUID = guid;
    p->mSkinIndex = tag;
    return p;
}

// Python: h = (h * 65599 + ord(c.lower())) % 2**32 over the word.
TEST(ReplayPacketTypes, TypeIdsAreTheIdentifierHashesOfTheirWords)
{
    EXPECT_EQ(sGameItemReplayPacket().GetTypeID(), 0x4E598405u);
    EXPECT_EQ(sBasicItemReplayPacket().GetTypeID(), 0x7A449801u);
    EXPECT_EQ(sSplatReplayPacket().GetTypeID(), 0x13B9A3C2u);
    EXPECT_EQ(sFXReplayPacket().GetTypeID(), 0x00661992u);
    EXPECT_EQ(sSplatReplayPacket::sData().mBankHash, 0x7E714D31u);
}

TEST(ReplayPacket, FreshPacketHoldsTheStartingValues)
{
    sReplayPacket p;
    EXPECT_FALSE(p.mValid);
    EXPECT_EQ(p.mFlashTick, 0xFFFFFFFFu);
    EXPECT_EQ(p.mFlashLength, 5u);
    EXPECT_EQ(p.mZoomBlurLerpMult, 20.0f);
    EXPECT_EQ(p.mViewportSize, Vect2(1.0f, 1.0f));
    EXPECT_EQ(p.mViewportPosition, Vect2(0.0f, 0.0f));
    EXPECT_EQ(p.mHDRMultiplier, 1.0f);
    EXPECT_EQ(p.mHDRStdDev, 1.0f);
    EXPECT_EQ(p.mMinHealthFraction, 1.0f);
    EXPECT_EQ(p.mBackgroundBloomScale.mValue, 0.0f);
    EXPECT_EQ(p.mBackgroundBloomScale.mMinLuminance, 0.4f);
    EXPECT_EQ(p.mBackgroundBloomScale.mMaxLuminance, 0.5f);
    // Values nothing has written yet are defined: no target item.
    EXPECT_EQ(p.mZoomBlurTargetGUID0, 0xFFFFFFFFu);
    EXPECT_EQ(p.mZoomBlurTargetGUID1, 0xFFFFFFFFu);
    EXPECT_EQ(p.mFade, 0.0f);
    EXPECT_EQ(p.mFlickerAlpha, 0.0f);
}

TEST(ReplayPacket, ClearResetsTheStepAndKeepsTheKeptFields)
{
    sReplayPacket p;
    p.mSimTick = 77;
    p.mSimSubTickTime = 0.25f;
    p.mSimSteps = 9;
    p.mValid = true;
    p.mLevelHash = 3;
    p.mCameraView = CameraView(Vect2(10, 20), Vect2(1280, 720));
    p.mViewportPosition = Vect2(0.5f, 0.5f);
    p.mViewportSize = Vect2(0.5f, 0.5f);
    p.mZoomBlur = 1;
    p.mZoomBlurCentre = Vect2(4, 4);
    p.mZoomBlurSize = 2;
    p.mZoomBlurLerpMult = 3;
    p.mZoomBlurTargetGUID0 = 11;
    p.mZoomBlurTargetGUID1 = 12;
    p.mBackgroundBloomScale = {0.7f, 0.1f, 0.2f};
    p.mHSLMasks.push_back({1, 2, 3, 4});
    p.mHDRMultiplier = p.mHDRStdDev = 4;
    p.mFlickerAlpha = 0.9f;
    p.mFade = 1;
    p.mMinHealthFraction = 0.1f;
    p.mHSLParams.emplace_back();
    p.mFlashTick = 4;
    p.mFlashLength = 9;
    p.mSimUpdateSeconds = p.mSaveSeconds = 1;
    p.mComponentTimes.push_back({1, 2});
    p.mLayerPackets.emplace_back();
    p.mDebugRenderPacket.mMessages.push_back({Vect2(), "x", Colour::RED});
    p.mDebugRenderPackets[7].mMessages.push_back({Vect2(), "y", Colour::RED});
    p.AddLayerFX(FX::FXObject(), 1, 2, true);

    p.Clear();
    // Kept.
    EXPECT_EQ(p.mSimTick, 77u);
    EXPECT_EQ(p.mSimSubTickTime, 0.25f);
    EXPECT_EQ(p.mSimSteps, 9u);
    EXPECT_EQ(p.mCameraView.m_position, Vect2(10, 20));
    EXPECT_EQ(p.mCameraView.m_size, Vect2(1280, 720));
    EXPECT_EQ(p.mZoomBlurTargetGUID0, 11u);
    EXPECT_EQ(p.mZoomBlurTargetGUID1, 12u);
    EXPECT_EQ(p.mBackgroundBloomScale.mValue, 0.7f);
    EXPECT_EQ(p.mBackgroundBloomScale.mMaxLuminance, 0.2f);
    ASSERT_EQ(p.mHSLMasks.size(), 1u);
    EXPECT_EQ(p.mDebugRenderPackets.size(), 1u);
    // Reset.
    EXPECT_FALSE(p.mValid);
    EXPECT_EQ(p.mLevelHash, 0u);
    EXPECT_EQ(p.mViewportPosition, Vect2(0, 0));
    EXPECT_EQ(p.mViewportSize, Vect2(1, 1));
    EXPECT_EQ(p.mZoomBlur, 0.0f);
    EXPECT_EQ(p.mZoomBlurCentre, Vect2(0, 0));
    EXPECT_EQ(p.mZoomBlurSize, 0.0f);
    EXPECT_EQ(p.mZoomBlurLerpMult, 20.0f);
    EXPECT_EQ(p.mHDRMultiplier, 1.0f);
    EXPECT_EQ(p.mHDRStdDev, 1.0f);
    EXPECT_EQ(p.mFlickerAlpha, 0.0f);
    EXPECT_EQ(p.mFade, 0.0f);
    EXPECT_EQ(p.mMinHealthFraction, 1.0f);
    EXPECT_TRUE(p.mHSLParams.empty());
    EXPECT_EQ(p.mFlashTick, 0xFFFFFFFFu);
    EXPECT_EQ(p.mFlashLength, 5u);
    EXPECT_EQ(p.mSimUpdateSeconds, 0.0f);
    EXPECT_EQ(p.mSaveSeconds, 0.0f);
    EXPECT_TRUE(p.mComponentTimes.empty());
    EXPECT_TRUE(p.mLayerPackets.empty());
    EXPECT_TRUE(p.mFXLayers.empty());
    EXPECT_TRUE(p.mDebugRenderPacket.mMessages.empty());
}

TEST(ReplayPacket, ClearDeletesEveryRenderableOnce)
{
    CountedPacket::sLive = 0;
    {
        sReplayPacket p;
        for (auto* list : {&p.mRenderables, &p.mBehindRenderables, &p.mFrontRenderables}) {
            auto parent = std::make_unique<CountedPacket>();
            parent->mFrontChildren.push_back(std::make_unique<CountedPacket>());
            parent->mBehindChildren.push_back(std::make_unique<CountedPacket>());
            list->push_back(std::move(parent));
        }
        EXPECT_EQ(CountedPacket::sLive, 9);
        p.Clear();
        EXPECT_EQ(CountedPacket::sLive, 0);
        EXPECT_TRUE(p.mRenderables.empty() && p.mBehindRenderables.empty() && p.mFrontRenderables.empty());
        p.Clear();  // harmless
        p.mRenderables.push_back(std::make_unique<CountedPacket>());
    }
    EXPECT_EQ(CountedPacket::sLive, 0);  // the destructor clears too
}

TEST(ReplayPacket, CopyIsDeepAndOutlivesItsSource)
{
    CountedPacket::sLive = 0;
    auto source = std::make_unique<sReplayPacket>();
    source->mValid = true;
    source->mSimTick = 5;
    source->mHSLParams.emplace_back().mDepth = 4;
    source->mLayerPackets.emplace_back().mLayerID = 8;
    auto item = Item(42, 1);
    item->mSortBias = 3.0f;
    item->mFrontChildren.push_back(std::make_unique<CountedPacket>());
    item->mGrapplees[0].mGUID = 43;
    item->mGrapplees[0].mPacket = Item(43, 2);
    source->mRenderables.push_back(std::move(item));
    source->mBehindRenderables.push_back(Item(50));
    source->mFrontRenderables.push_back(Item(60));
    FX::FXObject fx;
    fx.m_FXID = 9;
    fx.GetDynamicParams().m_path.emplace_back(Vect2(1, 2), 0.5f);
    source->AddLayerFX(fx, 3, -1, false);

    sReplayPacket copy(*source);
    const sGameItemReplayPacket* original = source->GetGameItemReplayPacket(42);
    source.reset();
    EXPECT_EQ(CountedPacket::sLive, 1);

    EXPECT_TRUE(copy.mValid);
    EXPECT_EQ(copy.mSimTick, 5u);
    ASSERT_EQ(copy.mHSLParams.size(), 1u);
    EXPECT_EQ(copy.mHSLParams[0].mDepth, 4);
    ASSERT_NE(copy.FindLayerReplayPacket(8), nullptr);
    const sGameItemReplayPacket* item42 = copy.GetGameItemReplayPacket(42);
    ASSERT_NE(item42, nullptr);
    EXPECT_NE(item42, original);
    EXPECT_EQ(item42->mSkinIndex, 1);
    EXPECT_EQ(item42->mSortBias, 0.0f);  // clones start without a bias
    ASSERT_EQ(item42->mFrontChildren.size(), 1u);
    ASSERT_NE(item42->mGrapplees[0].mPacket, nullptr);
    EXPECT_EQ(item42->mGrapplees[0].mPacket->mSkinIndex, 2);
    EXPECT_EQ(item42->mGrapplees[1].mPacket, nullptr);
    ASSERT_NE(copy.GetGameItemReplayPacket(50), nullptr);
    ASSERT_NE(copy.GetGameItemReplayPacket(60), nullptr);
    const sReplayPacket::FXLayer* layer = copy.FindFXList(-1, false);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->mFX.size(), 1u);
    EXPECT_EQ(layer->mFX[0].mFXID, 3u);
    EXPECT_EQ(layer->mFX[0].mFXObject.GetDynamicParams().m_path.size(), 1u);

    // Assignment over a packet that holds renderables drops its own first.
    sReplayPacket other;
    other.mRenderables.push_back(std::make_unique<CountedPacket>());
    other = copy;
    EXPECT_EQ(CountedPacket::sLive, 2);
    EXPECT_NE(other.GetGameItemReplayPacket(42), copy.GetGameItemReplayPacket(42));
}

TEST(ReplayPacket, CopyKeepsTheMainListOrder)
{
    sReplayPacket p;
    for (uint32_t guid : {5u, 1u, 3u}) p.mRenderables.push_back(Item(guid));
    sReplayPacket copy = p;
    std::vector<uint32_t> order;
    for (const auto& r : copy.mRenderables) order.push_back(static_cast<sGameItemReplayPacket&>(*r).mGUID);
    EXPECT_EQ(order, (std::vector<uint32_t>{5, 1, 3}));
}

TEST(ReplayPacket, AddLayerFXGroupsByDepthAndSide)
{
    sReplayPacket p;
    FX::FXObject fx;
    p.AddLayerFX(fx, 1, 4, true);
    p.AddLayerFX(fx, 2, 4, true);
    p.AddLayerFX(fx, 3, 4, false);
    p.AddLayerFX(fx, 4, 5, true);
    ASSERT_EQ(p.mFXLayers.size(), 3u);
    const auto* behind = p.FindFXList(4, true);
    ASSERT_NE(behind, nullptr);
    ASSERT_EQ(behind->mFX.size(), 2u);
    EXPECT_EQ(behind->mFX[0].mFXID, 1u);
    EXPECT_EQ(behind->mFX[1].mFXID, 2u);
    for (const auto& packet : behind->mFX) {
        EXPECT_EQ(packet.mLayer, 3);
        EXPECT_EQ(packet.mDepth, 0);
        EXPECT_EQ(packet.mSortBias, 0.0f);
        EXPECT_TRUE(packet.mFrontChildren.empty() && packet.mBehindChildren.empty());
    }
    ASSERT_NE(p.FindFXList(4, false), nullptr);
    EXPECT_EQ(p.FindFXList(4, false)->mFX.size(), 1u);
    EXPECT_EQ(p.FindFXList(5, false), nullptr);
    EXPECT_EQ(std::as_const(p).FindFXList(5, true)->mFX[0].mFXID, 4u);
}

TEST(ReplayPacket, GameItemSearchTakesMainThenBehindThenFrontAndNeverChildren)
{
    sReplayPacket p;
    p.mFrontRenderables.push_back(Item(1, 30));
    p.mBehindRenderables.push_back(Item(1, 20));
    EXPECT_EQ(p.GetGameItemReplayPacket(1)->mSkinIndex, 20);
    p.mRenderables.push_back(std::make_unique<CountedPacket>());  // other types are passed over
    p.mRenderables.push_back(Item(1, 10));
    EXPECT_EQ(p.GetGameItemReplayPacket(1)->mSkinIndex, 10);
    p.mFrontRenderables.push_back(Item(2, 40));
    EXPECT_EQ(p.GetGameItemReplayPacket(2)->mSkinIndex, 40);

    auto parent = Item(3);
    parent->mFrontChildren.push_back(Item(4));
    parent->mBehindChildren.push_back(Item(5));
    p.mRenderables.push_back(std::move(parent));
    EXPECT_EQ(p.GetGameItemReplayPacket(4), nullptr);
    EXPECT_EQ(p.GetGameItemReplayPacket(5), nullptr);
    EXPECT_EQ(p.GetGameItemReplayPacket(1, p.mFrontRenderables)->mSkinIndex, 30);
    EXPECT_EQ(p.GetGameItemReplayPacket(9), nullptr);
}

TEST(RenderablePackets, SorterOrdersByLayerThenDepthThenBias)
{
    std::vector<std::unique_ptr<cRenderableObjectPacket>> list;
    const int cases[][2] = {{1, 0}, {0, 5}, {1, -3}};
    for (const auto& c : cases) {
        auto p = std::make_unique<sBasicItemReplayPacket>();
        p->mLayer = c[0];
        p->mDepth = c[1];
        list.push_back(std::move(p));
    }
    std::sort(list.begin(), list.end(), sRenderableSorter());
    std::vector<std::pair<int, int>> order;
    for (const auto& p : list) order.emplace_back(p->mLayer, p->mDepth);
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 5}, {1, -3}, {1, 0}}));

    sBasicItemReplayPacket a, b;
    a.mSortBias = -1.0f;
    EXPECT_TRUE(sRenderableSorter()(a, b));
    EXPECT_FALSE(sRenderableSorter()(b, a));
    EXPECT_FALSE(sRenderableSorter()(a, a));
}

TEST(RenderablePackets, ClonesAreDeepWithTheSourcesLayerAndNoBias)
{
    CountedPacket::sLive = 0;
    auto fx = std::make_unique<sFXReplayPacket>();
    fx->mLayer = 2;
    fx->mDepth = -7;
    fx->mSortBias = 5.0f;
    fx->mFXID = 12;
    fx->mFXObject.GetDynamicParams().m_path = {{Vect2(1, 1), 0.1f}, {Vect2(2, 2), 0.2f}};
    auto child = std::make_unique<CountedPacket>();
    child->mTag = 6;
    fx->mFrontChildren.push_back(std::move(child));
    fx->mBehindChildren.push_back(std::make_unique<sSplatReplayPacket>());

    auto clone = fx->clone();
    ASSERT_EQ(clone->GetTypeID(), sFXReplayPacket::kTypeID);
    const auto& c = static_cast<const sFXReplayPacket&>(*clone);
    EXPECT_EQ(c.mLayer, 2);
    EXPECT_EQ(c.mDepth, -7);
    EXPECT_EQ(c.mSortBias, 0.0f);
    EXPECT_EQ(c.mFXID, 12u);
    EXPECT_EQ(c.mFXObject.GetDynamicParams().m_path, fx->mFXObject.GetDynamicParams().m_path);
    ASSERT_EQ(c.mFrontChildren.size(), 1u);
    EXPECT_NE(c.mFrontChildren[0].get(), fx->mFrontChildren[0].get());
    EXPECT_EQ(static_cast<CountedPacket&>(*c.mFrontChildren[0]).mTag, 6);
    ASSERT_EQ(c.mBehindChildren.size(), 1u);
    EXPECT_EQ(c.mBehindChildren[0]->GetTypeID(), sSplatReplayPacket::kTypeID);
    EXPECT_EQ(CountedPacket::sLive, 2);
    clone.reset();
    EXPECT_EQ(CountedPacket::sLive, 1);  // the source keeps its own
    EXPECT_EQ(static_cast<CountedPacket&>(*fx->mFrontChildren[0]).mTag, 6);

    sBasicItemReplayPacket basic;
    basic.mBankHash = 1;
    basic.mAnimHash = 2;
    basic.mTime = 3;
    basic.mPlayMode = 2;
    basic.mPosition = Vect2(4, 5);
    basic.mRotation = 6;
    basic.mName = "lift";
    basic.mSortBias = 2;
    auto basicClone = basic.clone();
    const auto& bc = static_cast<const sBasicItemReplayPacket&>(*basicClone);
    EXPECT_EQ(bc.mBankHash, 1u);
    EXPECT_EQ(bc.mAnimHash, 2u);
    EXPECT_EQ(bc.mTime, 3.0f);
    EXPECT_EQ(bc.mPlayMode, 2);
    EXPECT_EQ(bc.mPosition, Vect2(4, 5));
    EXPECT_EQ(bc.mRotation, 6.0f);
    EXPECT_EQ(bc.mName, "lift");
    EXPECT_EQ(bc.mSortBias, 0.0f);

    sSplatReplayPacket splats;
    splats.mSplats.push_back({sSplatReplayPacket::kSplatBank, 7, Vect2(1, 2), Vect2(3, 4), 0.5f});
    auto splatClone = splats.clone();
    EXPECT_EQ(static_cast<const sSplatReplayPacket&>(*splatClone).mSplats, splats.mSplats);
}

// Larger than any packet whose storage is kept for reuse.
struct LargePacket : cRenderableObjectPacket {
    uint32_t GetTypeID() const override { return 0x5678u; }
    std::unique_ptr<cRenderableObjectPacket> clone() const override { return std::make_unique<LargePacket>(*this); }
    char mBytes[4000] = {};
};

// Packets of every type and size made where deleted ones were start as new
// packets; a block handed to a larger packet would be reported by the
// sanitizer build as an overflow.
TEST(RenderablePackets, StorageOfDeletedPacketsServesNewPacketsOfEverySize)
{
    FX::FXObject fx;
    fx.m_FXID = 3;
    fx.GetDynamicParams().m_path.emplace_back(Vect2(1, 2), 0.5f);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<cRenderableObjectPacket>> made;
        for (int i = 0; i < 300; ++i) {
            // Alternating sizes, each filled to its end.
            auto item = Item(7, 9);
            item->mDebugText = "a debug text longer than the short-string buffer";
            item->mSelectedItems = {1, 2};
            item->mInvisibleSymbols = {5};
            item->mLayer = 2;
            item->mSortBias = 4.0f;
            made.push_back(std::move(item));
            made.push_back(std::make_unique<sFXReplayPacket>(fx, 11u + unsigned(i), 2, -4));
            auto splat = std::make_unique<sSplatReplayPacket>();
            splat->mSplats.resize(3);
            made.push_back(std::move(splat));
            auto large = std::make_unique<LargePacket>();
            large->mBytes[sizeof large->mBytes - 1] = 'x';
            made.push_back(std::move(large));
            made.push_back(std::make_unique<sBasicItemReplayPacket>());
        }
        for (size_t i = 0; i < made.size(); i += 2) made[i].reset();  // gaps of every kind
        made.push_back(std::make_unique<sFXReplayPacket>(fx, 99, 1, 5));
        const auto& madeFx = static_cast<const sFXReplayPacket&>(*made.back());
        EXPECT_EQ(madeFx.mFXID, 99u);
        EXPECT_EQ(madeFx.mLayer, 1);
        EXPECT_EQ(madeFx.mDepth, 5);
        EXPECT_EQ(madeFx.mSortBias, 0.0f);
        EXPECT_TRUE(madeFx.mFrontChildren.empty() && madeFx.mBehindChildren.empty());
        EXPECT_EQ(madeFx.mFXObject.GetDynamicParams().m_path, fx.GetDynamicParams().m_path);
        made.push_back(std::make_unique<sGameItemReplayPacket>());
        const auto& item = static_cast<const sGameItemReplayPacket&>(*made.back());
        EXPECT_EQ(item.mGUID, 0u);
        EXPECT_EQ(item.mLayer, 1);
        EXPECT_TRUE(item.mDebugText.empty() && item.mSelectedItems.empty() && item.mInvisibleSymbols.empty());
        EXPECT_EQ(item.mGrapplees[0].mPacket, nullptr);
    }
}

// Packets deleted on another thread than the one that made them, as a packet
// handed to a loader or drawn after its thread ended; the thread's kept
// storage is freed with the thread (the leak check of the sanitizer build).
TEST(RenderablePackets, PacketsCrossThreadsBothWays)
{
    FX::FXObject fx;
    fx.m_FXID = 4;
    std::vector<std::unique_ptr<cRenderableObjectPacket>> packets;
    for (unsigned i = 0; i < 500; ++i) packets.push_back(std::make_unique<sFXReplayPacket>(fx, i, 1, 0));
    std::vector<std::unique_ptr<cRenderableObjectPacket>> fromThread;
    std::thread([&] {
        packets.clear();
        for (unsigned i = 0; i < 500; ++i) fromThread.push_back(Item(i));
    }).join();
    ASSERT_EQ(fromThread.size(), 500u);
    for (unsigned i = 0; i < 500; ++i) EXPECT_EQ(static_cast<sGameItemReplayPacket&>(*fromThread[i]).mGUID, i);
    fromThread.clear();
    auto again = std::make_unique<sFXReplayPacket>(fx, 1, 1, 0);
    EXPECT_EQ(again->mFXObject.m_FXID, 4u);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(RenderablePackets, UseOfADeletedPacketIsReported)
{
    auto fx = std::make_unique<sFXReplayPacket>();
    volatile int32_t* depth = &fx->mDepth;
    fx.reset();
    EXPECT_DEATH(*depth = 1, "use-after-poison");
}
#endif

TEST(RenderablePackets, BaseAssignmentReplacesChildrenAndKeepsTheBias)
{
    CountedPacket::sLive = 0;
    CountedPacket a, b;
    a.mLayer = 0;
    a.mDepth = 9;
    a.mFrontChildren.push_back(std::make_unique<CountedPacket>());
    b.mSortBias = 4.0f;
    b.mBehindChildren.push_back(std::make_unique<CountedPacket>());
    b.mBehindChildren.push_back(std::make_unique<CountedPacket>());
    EXPECT_EQ(CountedPacket::sLive, 5);
    b.cRenderableObjectPacket::operator=(a);
    EXPECT_EQ(CountedPacket::sLive, 4);
    EXPECT_EQ(b.mLayer, 0);
    EXPECT_EQ(b.mDepth, 9);
    EXPECT_EQ(b.mSortBias, 4.0f);
    EXPECT_EQ(b.mFrontChildren.size(), 1u);
    EXPECT_TRUE(b.mBehindChildren.empty());
}

TEST(RenderablePackets, GameItemAssignmentReplacesGrappleePackets)
{
    sGameItemReplayPacket a, b;
    a.mGrapplees[1].mGUID = 8;
    a.mGrapplees[1].mMyBone = 3;
    a.mGrapplees[1].mPacket = Item(8, 5);
    a.mSelectedItems = {1, 2};
    a.mDebugText = "text";
    b.mGrapplees[0].mPacket = Item(7);
    b = a;
    EXPECT_EQ(b.mGrapplees[0].mPacket, nullptr);
    ASSERT_NE(b.mGrapplees[1].mPacket, nullptr);
    EXPECT_NE(b.mGrapplees[1].mPacket.get(), a.mGrapplees[1].mPacket.get());
    EXPECT_EQ(b.mGrapplees[1].mPacket->mSkinIndex, 5);
    EXPECT_EQ(b.mGrapplees[1].mMyBone, 3u);
    EXPECT_EQ(b.mSelectedItems, a.mSelectedItems);
    EXPECT_EQ(b.mDebugText, "text");
}

struct FakeLayer {
    struct Tiles {
        const std::vector<int>& GetTiles() const { return mTiles; }
        std::vector<int> mTiles;
    };
    const Tiles& GetLoopTiles() const { return mLoopTiles; }
    Tiles mLoopTiles;
};

TEST(LayerPacket, VirtualTilesOutsideTheWindowOrWithoutATileAreNull)
{
    FakeLayer layer;
    layer.mLoopTiles.mTiles = {100, 101, 102};
    sLayerReplayPacket p;
    p.mWindowX = 10;
    p.mWindowY = -2;
    p.mWindowWidth = 3;
    p.mWindowHeight = 2;
    p.mVirtualTiles = {0, 1, 2, -1, 3, 2};
    struct Case {
        int x, y;
        int expected;  // the tile value, or -1 for null
    };
    const Case cases[] = {
        {10, -2, 100}, {11, -2, 101}, {12, -2, 102}, {10, -1, -1},  // a cell holding -1
        {11, -1, -1},                                               // an index past the tiles
        {12, -1, 102}, {9, -2, -1},                                 // left of the window
        {13, -2, -1},                                               // x = window end
        {10, -3, -1},                                               // above the window
        {10, 0, -1},                                                // y = window end
    };
    for (const Case& c : cases) {
        const int* tile = p.GetVirtualTile(layer, c.x, c.y);
        if (c.expected < 0)
            EXPECT_EQ(tile, nullptr) << c.x << "," << c.y;
        else
            EXPECT_TRUE(tile && *tile == c.expected) << c.x << "," << c.y;
    }
    // A window claiming more cells than it holds yields null, never a read past them.
    p.mWindowHeight = 5;
    EXPECT_EQ(p.GetVirtualTile(layer, 10, 2), nullptr);
    sLayerReplayPacket fresh;
    EXPECT_EQ(fresh.GetVirtualTile(layer, 0, 0), nullptr);
}

}  // namespace
