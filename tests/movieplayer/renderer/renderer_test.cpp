#include "movieplayer/renderer/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/renderer/null_renderer.h"

namespace {

using Cxform = GRenderer::Cxform;

class CxformTest : public GameHeapTest {};

TEST_F(CxformTest, TransformClampsAndTruncatesEachChannel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float mult, add;
        unsigned in, out;
    };
    const Case cases[] = {
        {2.0f, 0.0f, 200, 255},  {2.0f, 0.0f, 100, 200}, {1.0f, -300.0f, 255, 0}, {1.0f, 0.9f, 0, 0},
        {1.0f, 254.99f, 0, 254}, {0.5f, 0.0f, 255, 127}, {-1.0f, 0.0f, 10, 0},    {nan, 0.0f, 5, 255},
        {1.0f, nan, 5, 255},     {0.0f, 255.0f, 9, 255}, {1.0f, 0.0f, 77, 77},
    };
    // Each row acts on its own channel only; the others keep their values.
    const unsigned base[4] = {11, 22, 33, 44};
    for (const Case& c : cases) {
        for (int ch = 0; ch < 4; ++ch) {
            SCOPED_TRACE(testing::Message() << c.mult << " " << c.add << " " << c.in << " channel " << ch);
            Cxform cx;
            cx.M[ch][0] = c.mult;
            cx.M[ch][1] = c.add;
            unsigned in[4] = {base[0], base[1], base[2], base[3]};
            in[ch] = c.in;
            const GColor out = cx.Transform(GColor(in[0], in[1], in[2], in[3]));
            unsigned want[4] = {base[0], base[1], base[2], base[3]};
            want[ch] = c.out;
            EXPECT_EQ(out.GetRed(), want[0]);
            EXPECT_EQ(out.GetGreen(), want[1]);
            EXPECT_EQ(out.GetBlue(), want[2]);
            EXPECT_EQ(out.GetAlpha(), want[3]);
        }
    }
}

TEST_F(CxformTest, Identity)
{
    Cxform cx;
    EXPECT_TRUE(cx.IsIdentity());
    EXPECT_TRUE(Cxform::Identity.IsIdentity());
    EXPECT_EQ(cx, Cxform::Identity);
    for (int i = 0; i < 8; ++i) {
        Cxform c;
        float& v = (&c.M[0][0])[i];
        const float original = v;
        v = i % 2 ? -0.0f : original;
        EXPECT_TRUE(c.IsIdentity()) << "negative zero addend " << i;
        v = i % 2 ? 1e-30f : std::nextafter(1.0f, 0.0f);
        EXPECT_FALSE(c.IsIdentity()) << i;
        v = std::numeric_limits<float>::quiet_NaN();
        EXPECT_FALSE(c.IsIdentity()) << i;
        c.SetIdentity();
        EXPECT_TRUE(c.IsIdentity());
    }
}

// A.Concatenate(B) transforms like B then A with the intermediate colour
// neither clamped nor truncated. Multipliers in sixteenths and whole addends
// keep every product exact, so the results must agree exactly.
TEST_F(CxformTest, ConcatenateEqualsTwoUnclampedSteps)
{
    std::mt19937 rng(21);
    auto randomCxform = [&] {
        Cxform c;
        for (auto& row : c.M) {
            row[0] = float(int(rng() % 65) - 32) / 16.0f;
            row[1] = float(int(rng() % 601) - 300);
        }
        return c;
    };
    auto step = [](double c, const float* row) { return c * row[0] + row[1]; };
    auto finish = [](double v) { return !(v < 255) ? 255u : v < 0 ? 0u : unsigned(v); };
    for (int i = 0; i < 2000; ++i) {
        const Cxform a = randomCxform(), b = randomCxform();
        Cxform ab = a;
        ab.Concatenate(b);
        unsigned in[4];
        for (unsigned& c : in) c = unsigned(rng() % 256);
        const GColor out = ab.Transform(GColor(in[0], in[1], in[2], in[3]));
        const unsigned got[4] = {out.GetRed(), out.GetGreen(), out.GetBlue(), out.GetAlpha()};
        for (int ch = 0; ch < 4; ++ch)
            ASSERT_EQ(got[ch], finish(step(step(in[ch], b.M[ch]), a.M[ch]))) << i << " " << ch;
    }
    // An intermediate above 255 is not clamped: 200 doubled, then halved.
    Cxform twice, half;
    for (auto& row : twice.M) row[0] = 2.0f;
    for (auto& row : half.M) row[0] = 0.5f;
    half.Concatenate(twice);
    EXPECT_EQ(half.Transform(GColor(200, 200, 200, 200)).Raw, GColor(200, 200, 200, 200).Raw);
    // The identity changes nothing on either side.
    const Cxform a = randomCxform();
    Cxform left = a, right;
    left.Concatenate(Cxform::Identity);
    right.Concatenate(a);
    EXPECT_EQ(left, a);
    EXPECT_EQ(right, a);
}

TEST_F(CxformTest, Format)
{
    Cxform cx;
    cx.M[0][1] = -12.5f;
    cx.M[3][0] = 0.25f;
    char buffer[512];
    const unsigned n = cx.Format(buffer);
    EXPECT_STREQ(buffer, "    *         +\n| 1.0000 -12.5000|\n| 1.0000 0.0000|\n| 1.0000 0.0000|\n| 0.2500 0.0000|\n");
    EXPECT_EQ(n, strlen(buffer));
}

class ResizeImageTest : public GameHeapTest {};

TEST_F(ResizeImageTest, UniformImagesStayUniformInEveryLayout)
{
    struct Case {
        int type;
        int inBytes, outBytes;
    };
    // 7 is not a layout and counts as RGB to RGB.
    const Case cases[] = {{0, 3, 3}, {1, 4, 4}, {2, 3, 4}, {3, 1, 1}, {7, 3, 3}};
    const uint8_t pixel[4] = {10, 200, 37, 99};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const int sw = 5, sh = 3, dw = 13, dh = 7;
        std::vector<uint8_t> src(size_t(sw * sh * c.inBytes));
        for (size_t i = 0; i < src.size(); ++i) src[i] = pixel[i % size_t(c.inBytes)];
        std::vector<uint8_t> dst(size_t(dw * dh * c.outBytes), 0xCC);
        GRenderer::ResizeImage(dst.data(), dw, dh, dw * c.outBytes, src.data(), sw, sh, sw * c.inBytes,
                               GRenderer::ResizeImageType(c.type));
        for (size_t i = 0; i < dst.size(); ++i) {
            const size_t k = i % size_t(c.outBytes);
            const uint8_t want = k < size_t(c.inBytes) ? pixel[k] : 255;
            ASSERT_EQ(dst[i], want) << i;
        }
    }
}

TEST_F(ResizeImageTest, EmptySidesWriteNothing)
{
    std::vector<uint8_t> src(64, 0x40), dst(64, 0xCC);
    const int sizes[][4] = {{0, 2, 2, 2}, {2, 0, 2, 2}, {2, 2, 0, 2}, {2, 2, 2, 0}, {-1, 2, 2, 2}};
    for (const auto& s : sizes) {
        GRenderer::ResizeImage(dst.data(), s[0], s[1], 8, src.data(), s[2], s[3], 8, GRenderer::ResizeRgbaToRgba);
        for (uint8_t b : dst) ASSERT_EQ(b, 0xCC);
    }
}

// The least renderer: every pure operation does nothing.
class NullRenderer : public NullRendererBase {
public:
    explicit NullRenderer(bool* destroyed) : pDestroyed(destroyed) {}
    ~NullRenderer() override { *pDestroyed = true; }

private:
    bool* pDestroyed;
};

class CountedTexture : public GTexture {
public:
    explicit CountedTexture(int* destroyed) : pDestroyed(destroyed) {}
    ~CountedTexture() override { ++*pDestroyed; }
    bool InitTexture(GImageBase*, unsigned) override { return false; }
    bool InitTexture(int, int, GImageBase::ImageFormat, int) override { return false; }
    void Update(int, int, const UpdateRect*, const GImageBase*) override {}
    bool InitMappableTexture(int, int, GImageBase::ImageFormat, int) override { return false; }
    int Map(int, int, MapRect*, int) override { return 0; }
    bool Unmap(int, int, MapRect*, int) override { return false; }
    GRenderer* GetRenderer() const override { return nullptr; }
    bool IsDataValid() const override { return false; }
    void* GetUserData() const override { return nullptr; }
    void SetUserData(void*) override {}
    void AddChangeHandler(ChangeHandler*) override {}
    void RemoveChangeHandler(ChangeHandler*) override {}

private:
    int* pDestroyed;
};

class RendererBaseTest : public GameHeapTest {};

TEST_F(RendererBaseTest, BaseKeepsNoEventHandlersAndIgnoresUserData)
{
    bool destroyed = false;
    GRenderer* r = new NullRenderer(&destroyed);
    ASSERT_NE(r, nullptr);
    GRenderer::EventHandler handler;
    EXPECT_FALSE(r->AddEventHandler(&handler));
    r->RemoveEventHandler(&handler);
    GRenderer::UserData data;
    r->PushUserData(&data);
    r->PopUserData();
    r->BeginFrame();
    r->EndFrame();
    r->AddRef();
    r->Release();
    EXPECT_FALSE(destroyed);
    r->Release();
    EXPECT_TRUE(destroyed);
}

TEST_F(RendererBaseTest, TextureReferencesMayBeDroppedOnAnyThread)
{
    int destroyed = 0;
    GTexture* t = new CountedTexture(&destroyed);
    ASSERT_NE(t, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([t] {
            for (int k = 0; k < 20000; ++k) {
                t->AddRef();
                t->Release();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(t->GetRefCount(), 1);
    t->Release();
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
