#include "sim_presentation/full_screen_effect_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "combat/combat_interface.h"
#include "level/property_region.h"
#include "level/property_region_names.h"
#include "presentation/camera_view.h"
#include "presentation/replay_packet.h"
#include "presentation_fixture.h"

namespace {

using Sim::cFullScreenEffectManager;
using HSLParams = Replay::sReplayPacket::HSLParams;
namespace PR = PropertyRegion;

struct FullScreenTest : testing::Test {
    FullScreenTest() : fse(sim.Add<cFullScreenEffectManager>()) {}

    std::shared_ptr<PR::ConstantRegion> Constant(int xmin, int ymin, int xmax, int ymax,
                                                 std::vector<std::pair<uint32_t, float>> values)
    {
        auto r = std::make_shared<PR::ConstantRegion>(xmin, ymin, xmax, ymax);
        for (auto [hash, v] : values) r->mProperties.Set(hash, v);
        return r;
    }
    Replay::sReplayPacket Save(const CameraView& view = CameraView(Vect2(0, 0), Vect2(100, 100)))
    {
        Replay::sReplayPacket packet;
        packet.mCameraView = view;
        sim.mItems->DoPreUpdate();  // the human list as a step would leave it
        fse->SaveToPacket(packet, view);
        return packet;
    }

    PresentationTest::Simulation sim;
    cFullScreenEffectManager* fse;
};

TEST_F(FullScreenTest, ZoomBlurIsIgnoredWithTwoPlayersButBloomIsNot)
{
    sim.mPlayers = 2;
    fse->AdjustZoomBlur(1, 2, 3, 4, 5, 0, 0.7f, 0.1f, 0.2f);
    EXPECT_EQ(fse->mZoomBlur, 0.0f);
    EXPECT_EQ(fse->mZoomBlurTargetGUID0, 0xFFFFFFFFu);
    EXPECT_EQ(fse->mBackgroundBloomScale.mValue, 0.0f);
    fse->BGBloom(0, 0.7f, 0.1f, 0.2f);
    EXPECT_EQ(fse->mBackgroundBloomScale.mValue, 0.7f);
    EXPECT_EQ(fse->mBackgroundBloomScale.mMaxLuminance, 0.2f);

    sim.mPlayers = 1;
    fse->AdjustZoomBlur(1, 2, 3, 4, 5, 0, 0.9f, 0.3f, 0.6f);
    EXPECT_EQ(fse->mZoomBlur, 1.0f);
    EXPECT_EQ(fse->mZoomBlurSize, 2.0f);
    EXPECT_EQ(fse->mZoomBlurLerpMult, 3.0f);
    EXPECT_EQ(fse->mBackgroundBloomScale.mValue, 0.9f);
    EXPECT_EQ(fse->mZoomBlurTargetGUID1, 5u);
}

TEST_F(FullScreenTest, TimedChangesRampLinearlyAndSettleOnTheTargets)
{
    fse->AdjustZoomBlur(1.0f, 2.0f, 10.0f, 7, 8, 1.0f, 0.8f, 0.2f, 0.9f);
    EXPECT_EQ(fse->mZoomBlur, 0.0f);  // not before the first step
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (float e : expected) {
        fse->Update(0.25f);
        EXPECT_NEAR(fse->mZoomBlur, e, 1e-6f);
        EXPECT_NEAR(fse->mZoomBlurSize, 2.0f * e, 1e-6f);
        EXPECT_NEAR(fse->mZoomBlurLerpMult, 20.0f - 10.0f * e, 1e-5f);
        EXPECT_NEAR(fse->mBackgroundBloomScale.mValue, 0.8f * e, 1e-6f);
        EXPECT_NEAR(fse->mBackgroundBloomScale.mMinLuminance, 0.4f - 0.2f * e, 1e-6f);
    }
    fse->Update(0.25f);  // time has run out: exactly the targets
    EXPECT_EQ(fse->mZoomBlur, 1.0f);
    EXPECT_EQ(fse->mZoomBlurSize, 2.0f);
    EXPECT_EQ(fse->mZoomBlurLerpMult, 10.0f);
    EXPECT_EQ(fse->mBackgroundBloomScale.mValue, 0.8f);
    EXPECT_EQ(fse->mBackgroundBloomScale.mMaxLuminance, 0.9f);

    sim.AddItem(7, Vect2(30, 40));
    const auto packet = Save();
    EXPECT_EQ(packet.mZoomBlur, 1.0f);
    EXPECT_EQ(packet.mZoomBlurLerpMult, 10.0f);
    EXPECT_EQ(packet.mZoomBlurCentre, Vect2(30, 40));
    EXPECT_EQ(packet.mZoomBlurTargetGUID0, 7u);
    EXPECT_EQ(packet.mZoomBlurTargetGUID1, 8u);
    EXPECT_EQ(packet.mBackgroundBloomScale.mValue, 0.8f);
    sim.mItems->Retire(7);
    sim.mItems->Update(0.0f);
    EXPECT_EQ(Save().mZoomBlurCentre, Vect2(0, 0));  // a missing target leaves the centre
}

TEST_F(FullScreenTest, OverridesRampHoldAndRampDown)
{
    fse->AddOverride(1, 10.0f, 1.0f, 4.0f, 1.0f);
    const struct {
        float t, value;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 5.0f}, {1.0f, 10.0f}, {2.0f, 10.0f}, {3.0f, 10.0f}, {3.5f, 5.0f}, {4.0f, 0.0f}};
    for (const auto& c : cases) {
        fse->m_overrides[0].m_deltaTime = c.t;
        float v = 0.0f;
        EXPECT_TRUE(fse->EvaluateOverride(1, v));
        EXPECT_NEAR(v, c.value, 1e-5f) << c.t;
    }
    float untouched = 3.0f;
    EXPECT_FALSE(fse->EvaluateOverride(2, untouched));
    EXPECT_EQ(untouched, 3.0f);

    // Ramps are clamped to the duration.
    fse->AddOverride(2, 1.0f, 5.0f, 3.0f, 2.0f);
    EXPECT_EQ(fse->m_overrides[1].m_rampUpDuration, 3.0f);
    EXPECT_EQ(fse->m_overrides[1].m_rampDownDuration, 0.0f);
    fse->AddOverride(3, 1.0f, 1.0f, 3.0f, 5.0f);
    EXPECT_EQ(fse->m_overrides[2].m_rampDownDuration, 2.0f);
}

TEST_F(FullScreenTest, TheNewestOverrideWinsUntilItExpires)
{
    fse->AddOverride(1, 5.0f, 0.0f, 10.0f, 0.0f);
    fse->AddOverride(1, 7.0f, 0.0f, 1.0f, 0.0f);
    fse->AddOverride(2, 9.0f, 0.0f, 0.0f, 0.0f);  // duration 0: full until the next step
    float v = 0.0f;
    fse->EvaluateOverride(1, v);
    EXPECT_EQ(v, 7.0f);
    v = 0.0f;
    EXPECT_TRUE(fse->EvaluateOverride(2, v));
    EXPECT_EQ(v, 9.0f);
    fse->Update(0.5f);
    v = 0.0f;
    EXPECT_FALSE(fse->EvaluateOverride(2, v));
    fse->EvaluateOverride(1, v);
    EXPECT_EQ(v, 7.0f);
    fse->Update(0.75f);  // 1.25 s > 1: the newer one is gone
    v = 0.0f;
    fse->EvaluateOverride(1, v);
    EXPECT_EQ(v, 5.0f);
    EXPECT_EQ(fse->m_overrides.size(), 1u);
}

TEST_F(FullScreenTest, HDRAveragesTheRegionsAtTheCameraCentre)
{
    sim.mLevel->mSettings.mHDRMultiplier = 2.5f;
    sim.mLevel->mSettings.mHDRStdDev = 0.75f;
    auto packet = Save();
    EXPECT_EQ(packet.mHDRMultiplier, 2.5f);
    EXPECT_EQ(packet.mHDRStdDev, 0.75f);

    auto& regions = sim.mLevel->mHDRRegions;
    regions.AddRegion(Constant(0, 0, 200, 200, {{PR::kHDRMultiplier, 2.0f}}));
    regions.AddRegion(Constant(0, 0, 100, 100, {{PR::kHDRMultiplier, 4.0f}, {PR::kHDRStdDev, 3.0f}}));
    regions.AddRegion(Constant(40, 40, 50, 50, {{PR::kHDRMultiplier, 100.0f}}));  // does not hold (50, 50)
    packet = Save();
    EXPECT_EQ(packet.mHDRMultiplier, 3.0f);
    EXPECT_EQ(packet.mHDRStdDev, 3.0f);
    fse->AddOverride(PR::kHDRStdDev, 8.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(Save().mHDRStdDev, 8.0f);
    // A centre in a cell without regions gets the level's default.
    EXPECT_EQ(Save(CameraView(Vect2(5000, 5000), Vect2(100, 100))).mHDRMultiplier, 2.5f);
    // Negative coordinates truncate toward zero into their own cells.
    regions.AddRegion(Constant(-600, -100, -10, -10, {{PR::kHDRMultiplier, 6.0f}}));
    EXPECT_EQ(Save(CameraView(Vect2(-100, -100), Vect2(20, 20))).mHDRMultiplier, 6.0f);
}

TEST_F(FullScreenTest, LerpAndGroupRegionsMatchTheReference)
{
    auto lerp = std::make_shared<PR::LerpRegion>(100, 100, 612, 600);
    const float corners[4] = {0.5f, 1.5f, 2.25f, -1.0f};
    lerp->SetProperty(7u, corners[0], corners[1], corners[2], corners[3]);
    // Python, every operation rounded to single precision (struct 'f'):
    // a = clamp((x - xmin) / (xmax - xmin)), b likewise,
    // b*(V3*a + V2*(1-a)) + (1-b)*(V1*a + V0*(1-a)).
    const struct {
        float x, y, value;
    } cases[] = {
        {100.0f, 200.0f, 0.8500000238418579f},
        {137.25f, 333.5f, 1.2456055879592896f},
        {511.0f, 100.0f, 1.302734375f},
        {300.0f, 599.75f, 0.9804238080978394f},
    };
    for (const auto& c : cases) {
        float v = 0.0f;
        ASSERT_TRUE(cFullScreenEffectManager::GetFloatProperty(lerp, 7, c.x, c.y, v));
        EXPECT_EQ(v, c.value) << c.x << "," << c.y;
    }
    float v = 0.0f;
    EXPECT_FALSE(cFullScreenEffectManager::GetFloatProperty(lerp, 7, 612.0f, 200.0f, v));  // max is outside
    lerp->mTopLeft.mValues.erase(7);
    EXPECT_FALSE(cFullScreenEffectManager::GetFloatProperty(lerp, 7, 200.0f, 200.0f, v));  // a corner lacks it

    auto group = std::make_shared<PR::LerpGroupRegion>();
    group->AddMember(Constant(0, 0, 10, 10, {{7, 1.0f}}));
    group->AddMember(Constant(0, 0, 500, 500, {{8, 2.0f}}));
    group->AddMember(Constant(0, 0, 500, 500, {{7, 3.0f}}));
    ASSERT_TRUE(cFullScreenEffectManager::GetFloatProperty(group, 7, 50.0f, 50.0f, v));
    EXPECT_EQ(v, 3.0f);
    // Nesting deeper than any level needs is refused, not followed.
    auto deep = group;
    for (int i = 0; i < 100; ++i) {
        auto outer = std::make_shared<PR::LerpGroupRegion>();
        outer->AddMember(deep);
        deep = outer;
    }
    EXPECT_FALSE(cFullScreenEffectManager::GetFloatProperty(deep, 7, 50.0f, 50.0f, v));
}

TEST_F(FullScreenTest, FlickerMatchesTheReferenceAndStaysInRange)
{
    // Python, single-precision steps: a = tick * 0.016666668 * 6.2831855,
    // 0.95 + 0.050000012 * (0.45454544 sin 5a + 0.9090909 (0.1 sin a + 0.3 sin 0.2a) + 0.18181817 sin 0.1a).
    const struct {
        uint32_t tick;
        float value;
    } cases[] = {
        {0, 0.949999988079071f},       {1, 0.9622195363044739f},    {7, 0.9443356990814209f},
        {60, 0.9683125019073486f},     {1000, 0.9696819186210632f}, {123457, 0.9473269581794739f},
        {999999, 0.9731354713439941f},
    };
    for (const auto& c : cases) {
        sim.SetTick(c.tick);
        fse->Update(0.0f);
        EXPECT_NEAR(fse->mFlickerAlpha, c.value, 2e-7f) << c.tick;
    }
    float lo = 1.0f, hi = 0.0f;
    for (uint32_t tick = 0; tick <= 1000000; ++tick) {
        sim.SetTick(tick);
        fse->Update(0.0f);
        lo = std::min(lo, fse->mFlickerAlpha);
        hi = std::max(hi, fse->mFlickerAlpha);
    }
    EXPECT_GE(lo, 0.9f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_EQ(Save().mFlickerAlpha, fse->mFlickerAlpha);
    fse->mDoFlicker = false;
    EXPECT_EQ(Save().mFlickerAlpha, 0.0f);
}

TEST_F(FullScreenTest, MasksGrowHoldShrinkAndGo)
{
    fse->MaskHSL(Vect2(5, 6), 10.0f, 4.0f, 1.0f, 0.5f, 0.25f);
    EXPECT_TRUE(Save().mHSLMasks.empty());  // nothing before the first step
    fse->Update(0.25f);
    auto packet = Save();
    ASSERT_EQ(packet.mHSLMasks.size(), 1u);
    EXPECT_EQ(packet.mHSLMasks[0].mX, 5.0f);
    EXPECT_EQ(packet.mHSLMasks[0].mY, 6.0f);
    EXPECT_EQ(packet.mHSLMasks[0].mRadius, 5.0f);
    EXPECT_EQ(packet.mHSLMasks[0].mHeight, 2.0f);
    fse->Update(0.25f);
    EXPECT_EQ(fse->mHSLMaskData[0].mCurrentRadius, 10.0f);
    fse->Update(0.25f);  // hold
    EXPECT_EQ(fse->mHSLMaskData[0].mCurrentRadius, 10.0f);
    fse->Update(0.125f);  // ramping down: 10 - 10 * 0.125 / 0.25
    EXPECT_EQ(fse->mHSLMaskData[0].mCurrentRadius, 5.0f);
    fse->Update(0.125f);  // reaches its duration, still written this step
    EXPECT_EQ(fse->mHSLMaskData.size(), 1u);
    fse->Update(0.125f);
    EXPECT_TRUE(fse->mHSLMaskData.empty());
}

TEST_F(FullScreenTest, FlashAndHealthReachThePacket)
{
    auto packet = Save();
    EXPECT_EQ(packet.mFlashTick, 0xFFFFFFFFu);
    EXPECT_EQ(packet.mFlashLength, 5u);
    sim.SetTick(321);
    fse->Flash(12);
    sim.SetTick(400);
    packet = Save();
    EXPECT_EQ(packet.mFlashTick, 321u);
    EXPECT_EQ(packet.mFlashLength, 12u);

    EXPECT_EQ(packet.mMinHealthFraction, 1.0f);
    SimTest::TestItem* p1 = sim.AddItem(1, Vect2());
    p1->SetControllerID(Sim::CONTROLLER_0);
    p1->AddCombat();
    SimTest::TestItem* p2 = sim.AddItem(2, Vect2());
    p2->SetControllerID(Sim::CONTROLLER_1);
    p2->AddCombat()->mHealth = 25.0f;
    SimTest::TestItem* enemy = sim.AddItem(3, Vect2());
    enemy->SetControllerID(Sim::CONTROLLER_AI);
    enemy->AddCombat()->mHealth = 1.0f;
    EXPECT_EQ(Save().mMinHealthFraction, 0.25f);
}

std::vector<std::pair<int, int>> DepthsAndLayerings(const Replay::sReplayPacket& packet)
{
    std::vector<std::pair<int, int>> out;
    for (const HSLParams& p : packet.mHSLParams) out.emplace_back(p.mDepth, p.mLayering);
    return out;
}

TEST_F(FullScreenTest, AnEmptyLevelGivesExactlyTheThreeDrawLayers)
{
    const HSLParams start;
    auto packet = Save();
    EXPECT_EQ(DepthsAndLayerings(packet), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}}));
    for (const HSLParams& p : packet.mHSLParams)
        for (int i = 0; i < 9; ++i) EXPECT_EQ(p.mValues[i], start.mValues[i]);
    EXPECT_EQ(start.mValues[0], 0.0f);
    EXPECT_EQ(start.mValues[1], 1.0f);
    EXPECT_EQ(start.mValues[4], 0.0f);
    EXPECT_EQ(start.mValues[8], 1.0f);

    fse->AddOverride(PR::kHSLSlots[0], 0.5f, 0.0f, 1.0f, 0.0f);
    packet = Save();
    ASSERT_EQ(packet.mHSLParams.size(), 3u);
    for (const HSLParams& p : packet.mHSLParams) EXPECT_EQ(p.mValues[0], 0.5f);

    // Level layers no region grades get an entry each, in level order.
    for (int depth : {4, -2, 4}) sim.mLevel->mLayers.emplace_back().mDepth = depth;
    EXPECT_EQ(DepthsAndLayerings(Save()),
              (std::vector<std::pair<int, int>>{{4, 3}, {-2, 3}, {4, 3}, {0, 0}, {0, 1}, {0, 2}}));
}

TEST_F(FullScreenTest, RegionsGradeByFocusAndTheNearestRegionFillsAKey)
{
    auto& hsl = sim.mLevel->mHSLRegions;
    sim.mLevel->mLayers.emplace_back().mDepth = 5;
    sim.mLevel->mLayers.emplace_back().mDepth = 6;
    // Focus 2 (human characters) grading depth 5.
    hsl.AddRegion(
        Constant(1000, 0, 1400, 400, {{PR::kHSLFocusType, 2.0f}, {PR::kHSLDepth, 5.0f}, {PR::kHSLSlots[1], 0.25f}}));
    // Focus 1 (anyone) grading draw layer 1, rounded from 0.5 away from zero to 1.
    hsl.AddRegion(
        Constant(1000, 0, 1400, 400, {{PR::kHSLFocusType, 1.4f}, {PR::kHSLLayering, 0.5f}, {PR::kHSLSlots[0], 0.75f}}));
    // Applies but says neither depth nor layering: skipped.
    hsl.AddRegion(Constant(1000, 0, 1400, 400, {{PR::kHSLFocusType, 1.0f}, {PR::kHSLSlots[2], 9.0f}}));
    // Focus 0 at the camera grading depth 6, and a nearer one further inside.
    hsl.AddRegion(Constant(0, 0, 400, 400, {{PR::kHSLDepth, 6.0f}, {PR::kHSLSlots[3], 2.0f}}));
    hsl.AddRegion(Constant(0, 0, 120, 120, {{PR::kHSLDepth, 6.0f}, {PR::kHSLSlots[3], 3.0f}}));

    Sim::cGameItem* enemy = sim.AddItem(1, Vect2(1200, 200));
    enemy->mTeam = 1;
    enemy->SetControllerID(Sim::CONTROLLER_AI);
    auto packet = Save(CameraView(Vect2(0, 0), Vect2(100, 100)));  // centre (50, 50)
    // Keys ascending: layering 1 (-2049), depth 6; then the layers not graded, then the draw layers left.
    EXPECT_EQ(DepthsAndLayerings(packet), (std::vector<std::pair<int, int>>{{0, 1}, {6, 3}, {5, 3}, {0, 0}, {0, 2}}));
    EXPECT_EQ(packet.mHSLParams[0].mValues[0], 0.75f);
    EXPECT_EQ(packet.mHSLParams[0].mValues[2], 1.0f);
    EXPECT_EQ(packet.mHSLParams[1].mValues[3], 3.0f);  // the region centred nearer (60, 60) wins
    EXPECT_EQ(packet.mHSLParams[2].mValues[1], 1.0f);

    // The same item under human control gets the focus-2 region too.
    enemy->SetControllerID(Sim::CONTROLLER_0);
    packet = Save(CameraView(Vect2(0, 0), Vect2(100, 100)));
    EXPECT_EQ(DepthsAndLayerings(packet), (std::vector<std::pair<int, int>>{{0, 1}, {5, 3}, {6, 3}, {0, 0}, {0, 2}}));
    EXPECT_EQ(packet.mHSLParams[1].mValues[1], 0.25f);
    // An override of a slot beats the region.
    fse->AddOverride(PR::kHSLSlots[1], 0.5f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(Save(CameraView(Vect2(0, 0), Vect2(100, 100))).mHSLParams[1].mValues[1], 0.5f);
    // Items of teams above 2 are not looked at.
    enemy->mTeam = 3;
    EXPECT_EQ(DepthsAndLayerings(Save(CameraView(Vect2(0, 0), Vect2(100, 100)))),
              (std::vector<std::pair<int, int>>{{6, 3}, {5, 3}, {0, 0}, {0, 1}, {0, 2}}));
}

TEST_F(FullScreenTest, FocusThreeGradesOnlyTeamTwo)
{
    sim.mLevel->mHSLRegions.AddRegion(Constant(0, 0, 400, 400, {{PR::kHSLFocusType, 3.0f}, {PR::kHSLDepth, 2.0f}}));
    Sim::cGameItem* item = sim.AddItem(1, Vect2(200, 200));
    item->mTeam = 1;
    const CameraView away(Vect2(5000, 5000), Vect2(10, 10));
    EXPECT_EQ(Save(away).mHSLParams.size(), 3u);
    item->mTeam = 2;
    EXPECT_EQ(DepthsAndLayerings(Save(away)), (std::vector<std::pair<int, int>>{{2, 3}, {0, 0}, {0, 1}, {0, 2}}));
}

TEST_F(FullScreenTest, SerializeRoundTripsAndRefusesDamagedStreams)
{
    sim.SetTick(99);
    fse->AdjustZoomBlur(1, 2, 3, 4, 5, 2.0f, 0.6f, 0.3f, 0.7f);
    fse->Flash(8);
    fse->MaskHSL(Vect2(1, 2), 10, 4, 2, 1, 0.5f);
    fse->AddOverride(77, 0.5f, 0.25f, 3.0f, 1.0f);
    fse->Update(0.5f);
    fse->mDoFlicker = false;

    std::vector<char> bytes;
    Serializer writer(bytes, nullptr);
    fse->Serialize(writer);

    PresentationTest::Simulation other;
    auto* copy = other.Add<cFullScreenEffectManager>();
    Serializer reader{BinaryReaderChecked(bytes)};
    copy->Serialize(reader);
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(copy->mZoomBlur, fse->mZoomBlur);
    EXPECT_EQ(copy->mZoomBlurTargetGUID1, 5u);
    EXPECT_EQ(copy->mLastFlashTime.mTick, 99u);
    EXPECT_TRUE(copy->mLastFlashTimeValid);
    EXPECT_EQ(copy->mLastFlashLength, 8u);
    EXPECT_EQ(copy->mZoomTimeLeft, 1.5f);
    EXPECT_EQ(copy->mTargetBackgroundBloomScale.mMaxLuminance, 0.7f);
    ASSERT_EQ(copy->mHSLMaskData.size(), 1u);
    EXPECT_EQ(copy->mHSLMaskData[0].mPosition, Vect2(1, 2));
    EXPECT_EQ(copy->mHSLMaskData[0].mCurrentRadius, fse->mHSLMaskData[0].mCurrentRadius);
    EXPECT_EQ(copy->mHSLMaskData[0].mCurrentHeight, fse->mHSLMaskData[0].mCurrentHeight);
    EXPECT_GT(copy->mHSLMaskData[0].mCurrentHeight, 0.0f);
    ASSERT_EQ(copy->m_overrides.size(), 1u);
    EXPECT_EQ(copy->m_overrides[0].m_propertyHash, 77u);
    EXPECT_EQ(copy->m_overrides[0].m_deltaTime, 0.5f);
    EXPECT_FALSE(copy->mDoFlicker);
    std::vector<char> again;
    Serializer rewriter(again, nullptr);
    copy->Serialize(rewriter);
    EXPECT_EQ(again, bytes);

    for (size_t cut : {size_t(3), bytes.size() / 2, bytes.size() - 1}) {
        std::vector<char> shortBytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        PresentationTest::Simulation host;
        auto* target = host.Add<cFullScreenEffectManager>();
        Serializer in{BinaryReaderChecked(shortBytes)};
        target->Serialize(in);
        EXPECT_TRUE(in.Failed()) << cut;
    }
}

}  // namespace
