#include "movieplayer/style/gradient.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/binding.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/renderer/recording_renderer.h"
#include "movieplayer/renderer/render_config.h"

namespace {

#include "movieplayer/style/gradient_reference.inc"  // NOLINT

struct Stop {
    unsigned ratio;
    uint32_t color;  // 0xAARRGGBB
};

std::vector<GMvGradientRecord> Records(std::initializer_list<Stop> stops)
{
    std::vector<GMvGradientRecord> out;
    for (const Stop& s : stops) {
        GMvGradientRecord r;
        r.Ratio = uint8_t(s.ratio);
        r.Color = GColor(s.color);
        out.push_back(r);
    }
    return out;
}

GMvGradientRamp Ramp(const std::vector<GMvGradientRecord>& records, float gamma = 1.0f)
{
    GMvGradientRamp ramp;
    ramp.Init(records.empty() ? nullptr : records.data(), unsigned(records.size()), gamma);
    return ramp;
}

// The ramp: plain integer steps, segments that end on the next colour.

TEST(GradientRamp, BlackToWhiteStartsOneStepPastBlack)
{
    const GMvGradientRamp ramp = Ramp(Records({{0, 0xFF000000}, {255, 0xFFFFFFFF}}));
    for (unsigned j = 0; j < 255; ++j) {
        const unsigned v = j + 1;
        ASSERT_EQ(ramp.Ramp[j].Raw, 0xFF000000u | (v << 16) | (v << 8) | v) << "entry " << j;
    }
    EXPECT_EQ(ramp.Ramp[254].Raw, 0xFFFFFFFFu);
    EXPECT_EQ(ramp.Ramp[255].Raw, 0xFFFFFFFFu);
}

TEST(GradientRamp, EdgeCasesOfRecordLayout)
{
    struct Case {
        const char* name;
        std::vector<GMvGradientRecord> records;
        std::vector<std::pair<unsigned, uint32_t>> expect;  // entry, colour
    };
    const Case cases[] = {
        {"none is opaque black", {}, {{0, 0xFF000000}, {128, 0xFF000000}, {255, 0xFF000000}}},
        {"one record everywhere", Records({{77, 0x80112233}}), {{0, 0x80112233}, {77, 0x80112233}, {255, 0x80112233}}},
        // Before the first ratio the first colour; the segment 100..200 takes
        // k = 1..100 steps of 100, so entry 100 is one step past red.
        {"late first ratio",
         Records({{100, 0xFFC80000}, {200, 0xFF000000}}),
         {{0, 0xFFC80000},
          {99, 0xFFC80000},
          {100, 0xFFC60000},
          {199, 0xFF000000},
          {200, 0xFF000000},
          {255, 0xFF000000}}},
        // Equal ratios: an empty segment, and the next one starts at the same place.
        {"equal ratios",
         Records({{0, 0xFF000000}, {128, 0xFF808080}, {128, 0xFFFFFFFF}, {255, 0xFF000000}}),
         {{127, 0xFF808080}, {128, 0xFFFDFDFD}, {254, 0xFF000000}, {255, 0xFF000000}}},
        // Falling ratios: nothing for the second pair, the tail takes the last written.
        {"falling ratios",
         Records({{0, 0xFF000000}, {200, 0xFFC8C8C8}, {100, 0xFFFFFFFF}}),
         {{0, 0xFF010101}, {199, 0xFFC8C8C8}, {200, 0xFFC8C8C8}, {255, 0xFFC8C8C8}}},
        // Alpha steps through the same integer rule as the channels.
        {"alpha",
         Records({{0, 0x00FF0000}, {255, 0xFFFF0000}}),
         {{0, 0x01FF0000}, {127, 0x80FF0000}, {255, 0xFFFF0000}}},
    };
    for (const Case& c : cases) {
        const GMvGradientRamp ramp = Ramp(c.records);
        for (const auto& [entry, colour] : c.expect)
            EXPECT_EQ(ramp.Ramp[entry].Raw, colour) << c.name << ", entry " << entry;
    }
}

TEST(GradientRamp, MatchesTheIndependentReferenceAtBothGammas)
{
    const auto records = Records({{0, 0xFFFF0000}, {128, 0x8000FF40}, {255, 0x000000FF}});
    const GMvGradientRamp plain = Ramp(records, 1.0f);
    const GMvGradientRamp linear = Ramp(records, 2.17f);
    for (unsigned i = 0; i < 256; ++i) {
        ASSERT_EQ(plain.Ramp[i].Raw, kThreeStopPlainRamp[i]) << "gamma 1, entry " << i;
        ASSERT_EQ(linear.Ramp[i].Raw, kThreeStopGammaRamp[i]) << "gamma 2.17, entry " << i;
    }
}

// Gradient data, its hash, equality and images.

class GradientTest : public GameHeapTest {
protected:
    void TearDown() override
    {
        EXPECT_EQ(Global->GetUsedSpace(), 0u) << "a gradient, image or resource leaked";
        GameHeapTest::TearDown();
    }
    static GPtr<GMvGradientData> Make(uint8_t type, std::initializer_list<Stop> stops, bool linearRGB = false,
                                      float focal = 0.0f)
    {
        GPtr<GMvGradientData> g =
            GPtr<GMvGradientData>::Adopt(new GMvGradientData(type, uint16_t(stops.size()), linearRGB));
        unsigned i = 0;
        for (const Stop& s : stops) {
            (*g)[i].Ratio = uint8_t(s.ratio);
            (*g)[i].Color = GColor(s.color);
            ++i;
        }
        g->SetFocalRatio(focal);
        return g;
    }
};

TEST_F(GradientTest, HashIgnoresFocalRatioAndLinearFlagButEqualityDoesNot)
{
    auto a = Make(0x13, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, false, 0.25f);
    auto b = Make(0x13, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, false, -0.5f);
    auto c = Make(0x13, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, true, 0.25f);
    auto d = Make(0x13, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, false, 0.25f);
    auto e = Make(0x12, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, false, 0.25f);
    EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
    EXPECT_FALSE(*a == *b);
    EXPECT_EQ(a->GetHashCode(), c->GetHashCode());
    EXPECT_FALSE(*a == *c);
    EXPECT_TRUE(*a == *d);
    EXPECT_FALSE(*a == *e);
    // h = type, then XOR of (c ^ c >> 16 ^ ratio) per record.
    const uint32_t w = 0xFFFFFFFF, k = 0xFF000000;
    EXPECT_EQ(a->GetHashCode(), 0x13u ^ (k ^ (k >> 16) ^ 0u) ^ (w ^ (w >> 16) ^ 255u));
    EXPECT_EQ(a->CreateGradientKey().GetHashCode(), a->GetHashCode());
    EXPECT_TRUE(a->CreateGradientKey() == d->CreateGradientKey());
    EXPECT_FALSE(a->CreateGradientKey() == b->CreateGradientKey());
    EXPECT_EQ(a->CreateGradientKey().GetKeyType(), GMvResourceKey::Key_GradientImage);
}

TEST_F(GradientTest, SetRecordCountKeepsTheLeadingRecords)
{
    auto g = Make(0x10, {{1, 0xFF000001}, {2, 0xFF000002}, {3, 0xFF000003}});
    ASSERT_TRUE(g->SetRecordCount(5));
    EXPECT_EQ(g->GetRecordCount(), 5u);
    EXPECT_EQ((*g)[2].Color.Raw, 0xFF000003u);
    ASSERT_TRUE(g->SetRecordCount(2));
    EXPECT_EQ((*g)[1].Ratio, 2u);
    ASSERT_TRUE(g->SetRecordCount(0));
    EXPECT_EQ(g->GetRecords(), nullptr);
    EXPECT_TRUE(g->HasRecords());
}

TEST_F(GradientTest, RadialImageSide)
{
    struct Case {
        const char* name;
        uint8_t type;
        std::vector<Stop> stops;
        bool linear;
        float focal;
        int paramsSize;  // -1: no parameters state
        bool adaptive;
        unsigned side;
    };
    const Case cases[] = {
        {"slope 1 (alpha 0 to 255)", 0x12, {{0, 0x00808080}, {255, 0xFF808080}}, false, 0, -1, false, 32},
        {"slope 0", 0x12, {{0, 0xFF123456}, {255, 0xFF123456}}, false, 0, -1, false, 64},
        {"one record", 0x12, {{0, 0xFF000000}}, false, 0, -1, false, 64},
        {"params 0", 0x12, {{0, 0x00808080}, {255, 0xFF808080}}, false, 0, 0, false, 64},
        {"params 100", 0x12, {{0, 0x00808080}, {255, 0xFF808080}}, false, 0, 100, false, 100},
        {"adaptive params", 0x12, {{0, 0x00808080}, {255, 0xFF808080}}, false, 0, 100, true, 32},
        // 1.5 x 1 = 1.5: sqrt(8.4) = 2.9
        {"linear RGB", 0x12, {{0, 0x00808080}, {255, 0xFF808080}}, true, 0, -1, false, 32},
        // 255 / 51 = 5: sqrt(25.9) = 5.09
        {"steep", 0x12, {{0, 0xFF000000}, {51, 0xFFFF0000}}, false, 0, -1, false, 64},
        // 255 / 1 = 255: sqrt(1275.9) = 35.7, capped at entry 17
        {"cap", 0x12, {{0, 0xFF000000}, {1, 0xFFFFFFFF}}, false, 0, -1, false, 256},
        // 1 / (1.01 - 0.95) = 16.7: sqrt(84.2) = 9.2
        {"focal 0.95", 0x13, {{0, 0x00808080}, {255, 0xFF808080}}, false, 0.95f, -1, false, 128},
        {"focal 0.5 unchanged", 0x13, {{0, 0x00808080}, {255, 0xFF808080}}, false, 0.5f, -1, false, 32},
        // Falling ratios count no slope.
        {"falling", 0x12, {{200, 0xFF000000}, {100, 0xFFFFFFFF}}, false, 0, -1, false, 64},
    };
    for (const Case& c : cases) {
        GPtr<GMvGradientData> g =
            GPtr<GMvGradientData>::Adopt(new GMvGradientData(c.type, uint16_t(c.stops.size()), c.linear));
        for (size_t i = 0; i < c.stops.size(); ++i) {
            (*g)[unsigned(i)].Ratio = uint8_t(c.stops[i].ratio);
            (*g)[unsigned(i)].Color = GColor(c.stops[i].color);
        }
        g->SetFocalRatio(c.focal);
        GPtr<GMvGradientParams> params;
        if (c.paramsSize >= 0)
            params = GPtr<GMvGradientParams>::Adopt(new GMvGradientParams(unsigned(c.paramsSize), c.adaptive));
        EXPECT_EQ(g->ComputeRadialGradientImageSize(params.GetPtr()), c.side) << c.name;
    }
}

TEST_F(GradientTest, ImagesMatchTheReferenceAtSampledPixels)
{
    // Black to white: ramp entry e has the value e + 1, 255 for the last two.
    auto value = [](unsigned entry) { return entry >= 254 ? 255u : entry + 1; };
    auto pixel = [](GImage* image, unsigned x, unsigned y) {
        const uint8_t* p = image->GetScanline(y) + x * 4;
        return std::array<unsigned, 4>{p[0], p[1], p[2], p[3]};
    };

    auto linear = Make(0x10, {{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    GPtr<GImage> lin = GPtr<GImage>::Adopt(linear->CreateGradientImage(nullptr, nullptr));
    ASSERT_TRUE(lin);
    EXPECT_EQ(lin->Width, 256u);
    EXPECT_EQ(lin->Height, 1u);
    EXPECT_EQ(lin->Format, GImageBase::Image_RGBA_8888);
    for (unsigned x : {0u, 1u, 100u, 254u, 255u}) EXPECT_EQ(pixel(lin.GetPtr(), x, 0)[0], value(x)) << x;

    // Slope 1 gives a 32 x 32 radial image; focal images at size 64 through parameters.
    auto radial = Make(0x12, {{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    GPtr<GMvGradientParams> p32 = GPtr<GMvGradientParams>::Adopt(new GMvGradientParams(32));
    GPtr<GMvGradientParams> p64 = GPtr<GMvGradientParams>::Adopt(new GMvGradientParams(64));
    GPtr<GImage> rad = GPtr<GImage>::Adopt(radial->CreateGradientImage(p32.GetPtr(), nullptr));
    ASSERT_TRUE(rad);
    ASSERT_EQ(rad->Width, 32u);
    const float focals[3] = {-0.5f, 0.75f, 1.0f};
    GPtr<GImage> foc[3];
    for (int i = 0; i < 3; ++i) {
        auto g = Make(0x13, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, false, focals[i]);
        foc[i] = GPtr<GImage>::Adopt(g->CreateGradientImage(p64.GetPtr(), nullptr));
        ASSERT_TRUE(foc[i]);
        ASSERT_EQ(foc[i]->Height, 64u);
    }
    for (const GradientPixelSample& s : kGradientPixelSamples) {
        if (s.Radial32 != 0xFFFFFFFFu) {
            EXPECT_EQ(pixel(rad.GetPtr(), s.X, s.Y)[1], value(s.Radial32)) << "radial " << s.X << "," << s.Y;
        }
        EXPECT_EQ(pixel(foc[0].GetPtr(), s.X, s.Y)[2], value(s.FocalHalfLeft)) << "focal -0.5 " << s.X << "," << s.Y;
        EXPECT_EQ(pixel(foc[1].GetPtr(), s.X, s.Y)[0], value(s.FocalThreeQuarters))
            << "focal 0.75 " << s.X << "," << s.Y;
        EXPECT_EQ(pixel(foc[2].GetPtr(), s.X, s.Y)[0], value(s.FocalOnCircle)) << "focal 1 " << s.X << "," << s.Y;
        EXPECT_EQ(pixel(foc[2].GetPtr(), s.X, s.Y)[3], 255u);
    }
    auto other = Make(0x11, {{0, 0xFF000000}});
    EXPECT_EQ(other->CreateGradientImage(nullptr, nullptr), nullptr);
}

TEST_F(GradientTest, FocalPointOnTheCircleMovesInward)
{
    const GFocalRadialGradient onCircle(10.0f, 10.0f, 0.0f);
    EXPECT_EQ(onCircle.FocalX, 9.0f);
    EXPECT_EQ(onCircle.Scale, 10.0f / 19.0f);
    const GFocalRadialGradient centred(10.0f, 0.0f, 0.0f);
    // With the focus at the centre the distance is the plain radius.
    EXPECT_FLOAT_EQ(centred.Calculate(3.0f, 4.0f), 5.0f);
    EXPECT_FLOAT_EQ(centred.Calculate(-6.0f, 8.0f), 10.0f);
    // Any point on the circle lies at the radius along its ray from the focus.
    const GFocalRadialGradient off(10.0f, -5.0f, 0.0f);
    EXPECT_NEAR(off.Calculate(0.0f, 10.0f), 10.0f, 1e-4f);
    EXPECT_NEAR(off.Calculate(10.0f, 0.0f), 10.0f, 1e-4f);
    EXPECT_NEAR(off.Calculate(-5.0f, 0.0f), 0.0f, 1e-4f);
}

// Shared image resources through the weak library.

class GradientResourceTest : public GradientTest {
protected:
    void SetUp() override
    {
        GradientTest::SetUp();
        Lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
        Renderer = GPtr<RecordingRenderer>::Adopt(new RecordingRenderer);
        Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer.GetPtr(), GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_EdgeAA | GMvRenderConfig::RF_NoViewCull));
        // Keeps image data: a creator that may use the renderer makes textures
        // at creation on a loading thread that allows it.
        Creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(true));
    }
    void TearDown() override
    {
        Creator = nullptr;
        Config = nullptr;
        Renderer = nullptr;
        Lib = nullptr;
        GradientTest::TearDown();
    }
    GMvResourceWeakLib* Weak() const { return Lib->GetWeakLib(); }

    GPtr<GMvResourceLib> Lib;
    GPtr<RecordingRenderer> Renderer;
    GPtr<GMvRenderConfig> Config;
    GPtr<GMvImageCreator> Creator;
};

TEST_F(GradientResourceTest, EqualGradientsShareOneImageResource)
{
    auto a = Make(0x12, {{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    auto b = Make(0x12, {{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    auto c = Make(0x12, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, true);
    GPtr<GMvImageResource> ra = GPtr<GMvImageResource>::Adopt(
        a->CreateImageResource(Weak(), nullptr, Creator.GetPtr(), Config.GetPtr(), nullptr, false));
    GPtr<GMvImageResource> rb = GPtr<GMvImageResource>::Adopt(
        b->CreateImageResource(Weak(), nullptr, Creator.GetPtr(), Config.GetPtr(), nullptr, false));
    GPtr<GMvImageResource> rc = GPtr<GMvImageResource>::Adopt(
        c->CreateImageResource(Weak(), nullptr, Creator.GetPtr(), Config.GetPtr(), nullptr, false));
    ASSERT_TRUE(ra && rb && rc);
    EXPECT_EQ(ra.GetPtr(), rb.GetPtr());
    EXPECT_NE(ra.GetPtr(), rc.GetPtr()) << "equal hash, different gradient";
    EXPECT_EQ(ra->GetImageUse(), 2u);
    EXPECT_EQ(ra->GetResourceTypeCode(), 0x102u);
    ASSERT_NE(ra->GetImageInfo(), nullptr);
    EXPECT_EQ(ra->GetImageInfo()->GetWidth(), 32u);
    EXPECT_TRUE(ra->GetKey() == b->CreateGradientKey());

    // Without an image creator the resource exists but has no image info.
    auto d = Make(0x10, {{0, 0xFF00FF00}, {255, 0xFF0000FF}});
    GPtr<GMvImageResource> rd = GPtr<GMvImageResource>::Adopt(
        d->CreateImageResource(Weak(), nullptr, nullptr, Config.GetPtr(), nullptr, false));
    ASSERT_TRUE(rd);
    EXPECT_EQ(rd->GetImageInfo(), nullptr);
    EXPECT_EQ(Renderer->CreateTextureCalls, 0) << "images become textures only when drawn";
}

TEST_F(GradientResourceTest, ASecondBinderWaitsForTheFirst)
{
    auto g = Make(0x10, {{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    GMvResourceLib::BindHandle first;
    ASSERT_EQ(Weak()->BindResourceKey(&first, g->CreateGradientKey()), GMvResourceLib::BindHandle::RS_NeedsResolve);

    std::atomic<bool> done{false};
    GMvImageResource* got = nullptr;
    auto equal = Make(0x10, {{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    std::thread second([&] {
        got = equal->CreateImageResource(Weak(), nullptr, Creator.GetPtr(), Config.GetPtr(), nullptr, true);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load()) << "the second binder must wait for the slot";
    auto* made = new GMvImageResource(nullptr, g->CreateGradientKey(), 2);
    first.GetResourceSlot()->Resolve(made);
    second.join();
    EXPECT_EQ(got, made);
    if (got) got->Release();
    made->Release();
}

TEST_F(GradientResourceTest, AnImageThatCannotBeMadeCancelsTheSlot)
{
    auto bad = Make(0x11, {{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    GMvResourceLib::BindHandle waiter;
    EXPECT_EQ(bad->CreateImageResource(Weak(), nullptr, Creator.GetPtr(), Config.GetPtr(), nullptr, false), nullptr);
    // Cancelled: the key is free for the next try.
    EXPECT_EQ(Weak()->BindResourceKey(&waiter, bad->CreateGradientKey()), GMvResourceLib::BindHandle::RS_NeedsResolve);
    EXPECT_EQ(bad->CreateImageResource(nullptr, nullptr, Creator.GetPtr(), Config.GetPtr(), nullptr, false), nullptr);
}

TEST_F(GradientResourceTest, BindTimeCreatorUsesTheBindStates)
{
    GPtr<GMvStateBagImpl> bag = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(nullptr));
    GPtr<GMvGradientParams> params = GPtr<GMvGradientParams>::Adopt(new GMvGradientParams(16));
    bag->SetState(GMvState_GradientParams, params.GetPtr());
    bag->SetState(GMvState_ImageCreator, Creator.GetPtr());
    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates);
    states->pBindStates = GPtr<GMvMovieDefBindStates>::Adopt(new GMvMovieDefBindStates(bag.GetPtr()));
    states->pWeakResourceLib = Weak();
    states->pRenderConfig = Config.GetPtr();

    auto g = Make(0x12, {{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    GMvResourceData data = g->CreateGradientResourceData();
    EXPECT_EQ(g->GetRefCount(), 2) << "the resource data counts the gradient";
    GMvResourceBindData bind;
    ASSERT_TRUE(data.GetCreator()->CreateResource(data.GetPayload(), &bind, states.GetPtr(), Global));
    ASSERT_TRUE(bind.pResource);
    auto* image = static_cast<GMvImageResource*>(bind.pResource.GetPtr());
    ASSERT_NE(image->GetImageInfo(), nullptr);
    EXPECT_EQ(image->GetImageInfo()->GetWidth(), 16u) << "the parameters state sized it";
}

}  // namespace
