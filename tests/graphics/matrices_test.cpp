#include <gtest/gtest.h>

#include "graphics/matrices.h"
#include "log_capture.h"

namespace {

using namespace QGraphics;

::testing::AssertionResult Same(const Mat4& a, const Mat4& b)
{
    for (int i = 0; i < 16; ++i) {
        if (a.m[i] != b.m[i])
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    }
    return ::testing::AssertionSuccess();
}

struct V4 {
    float x, y, z, w;
};

V4 Apply(const Mat4& m, V4 v)
{
    float in[4] = {v.x, v.y, v.z, v.w}, out[4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r] += m(r, c) * in[c];
    return {out[0], out[1], out[2], out[3]};
}

Mat4 Translation(float x, float y, float z)
{
    Mat4 m = Mat4();
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

class MatrixStackTest : public ::testing::Test {
protected:
    void SetUp() override { ResetMatrixStacks(); }
    void TearDown() override { ResetMatrixStacks(); }
};

TEST_F(MatrixStackTest, OrthoProjectionOfTheVirtualScreen)
{
    SetProjectionMatrix(-640, 360, 640, -360, 1, 0);
    const Mat4& p = *GetMatrix(Projection);
    struct Case {
        V4 in, out;
    } cases[] = {
        {{640, -360, 0, 1}, {1, -1, 1, 1}},
        {{-640, 360, 0, 1}, {-1, 1, 1, 1}},
        {{0, 0, -1, 1}, {0, 0, 0, 1}},
        {{320, 180, 0.5f, 1}, {0.5f, 0.5f, 1.5f, 1}},
    };
    for (const Case& c : cases) {
        V4 r = Apply(p, c.in);
        EXPECT_FLOAT_EQ(r.x, c.out.x);
        EXPECT_FLOAT_EQ(r.y, c.out.y);
        EXPECT_FLOAT_EQ(r.z, c.out.z);
        EXPECT_FLOAT_EQ(r.w, c.out.w);
    }
    EXPECT_EQ(GetMatrixStackDepth(Projection), kMatrixStackBase);  // no push
}

TEST_F(MatrixStackTest, ViewMatrixColumnsAreTheAxesAndTranslationScaled)
{
    SetViewMatrix({2, 0, 0}, {0, 3, 0}, {0, 0, 1}, {10, 20, -1}, 0.5f);
    const Mat4& v = *GetMatrix(View);
    const float expected[16] = {1, 0, 0, 5, 0, 1.5f, 0, 10, 0, 0, 0.5f, -0.5f, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(v.m[i], expected[i]) << i;
}

TEST_F(MatrixStackTest, CameraViewKeepsDepthThroughTheFrameProjection)
{
    // The camera's axes with a z translation of -1 cancel the projection's +1.
    SetProjectionMatrix(-640, 360, 640, -360, 1, 0);
    SetViewMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, 1);
    uint32_t count = 0;
    V4 r = Apply(*GetPVWMatrix(count), {0, 0, 0.25f, 1});
    EXPECT_FLOAT_EQ(r.z, 0.25f);
}

TEST_F(MatrixStackTest, ProductIsProjectionTimesViewTimesWorldAndCountsRecomputations)
{
    Mat4 p = Mat4();
    p(0, 0) = 2;  // scales x
    SetMatrix(Projection, p);
    SetMatrix(View, Translation(1, 0, 0));
    SetMatrix(World, Translation(0, 5, 0));
    uint32_t c1 = 0, c2 = 0, c3 = 0;
    const Mat4 pvw = *GetPVWMatrix(c1);
    EXPECT_TRUE(Same(pvw, (p * Translation(1, 0, 0)) * Translation(0, 5, 0)));
    V4 r = Apply(pvw, {1, 1, 0, 1});
    EXPECT_FLOAT_EQ(r.x, 4);  // (1 + 1) * 2: view before projection
    EXPECT_FLOAT_EQ(r.y, 6);

    GetPVWMatrix(c2);
    EXPECT_EQ(c2, c1);  // unchanged: no recomputation
    SetMatrix(World, Mat4());
    GetPVWMatrix(c3);
    EXPECT_EQ(c3, c1 + 1);
}

TEST_F(MatrixStackTest, PushPopRestoreAndDirtyTheProduct)
{
    SetMatrix(World, Translation(1, 2, 3));
    uint32_t c0 = 0, c1 = 0, c2 = 0;
    GetPVWMatrix(c0);
    ASSERT_TRUE(PushMatrix(World, Translation(7, 7, 7)));
    EXPECT_TRUE(Same(*GetMatrix(World), Translation(7, 7, 7)));
    EXPECT_TRUE(Same(*GetMatrix(View), Mat4()));  // other stacks untouched
    ASSERT_TRUE(PopMatrix(World));
    EXPECT_TRUE(Same(*GetMatrix(World), Translation(1, 2, 3)));
    GetPVWMatrix(c1);
    EXPECT_EQ(c1, c0 + 1);
    GetPVWMatrix(c2);
    EXPECT_EQ(c2, c1);
}

TEST_F(MatrixStackTest, PushPastTheTopAndPopBelowTheBaseAreRefusedAndLogged)
{
    gfxtest::LogCapture log(db::REND_ID);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(PushMatrix(View, Translation(float(i), 0, 0))) << i;
    EXPECT_FALSE(PushMatrix(View, Translation(99, 0, 0)));
    EXPECT_TRUE(log.Contains("push refused"));
    // The refused push wrote nothing: neither this stack's top nor the next stack.
    EXPECT_TRUE(Same(*GetMatrix(View), Translation(5, 0, 0)));
    EXPECT_TRUE(Same(*GetMatrix(World), Mat4()));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(PopMatrix(View));
    EXPECT_FALSE(PopMatrix(View));
    EXPECT_TRUE(log.Contains("pop refused"));
    EXPECT_EQ(GetMatrixStackDepth(View), kMatrixStackBase);
    EXPECT_TRUE(Same(*GetMatrix(Projection), Mat4()));  // the stack below untouched
}

}  // namespace
