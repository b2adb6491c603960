// Colour transforms against an independent reference, and the render-target
// switches as a table.
#include <gtest/gtest.h>

#include "graphics/effect_helpers.h"

namespace {

using namespace QGraphics;

struct Reference {
    float h, s, l, c;
    Vect4 tint;
    float m[16];
};
// Computed in double precision by tools/reference/colour_matrix_reference.py.
const Reference kReference[] = {
    {0, 1, 1, 1, {1, 1, 1, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {0, 0, 1, 1, {1, 1, 1, 1}, {0.3086, 0.6094, 0.082, 0, 0.3086, 0.6094, 0.082, 0, 0.3086, 0.6094, 0.082, 0, 0, 0, 0, 1}},
    {0.5, 1, 1, 1, {1, 1, 1, 1}, {0.333333333, 0.910683603, -0.244016936, 0, -0.244016936, 0.333333333, 0.910683603, 0, 0.910683603, -0.244016936, 0.333333333, 0, 0, 0, 0, 1}},
    {0.25, 0.5, 1.2, 0.8, {0.9, 0.8, 0.7, 0.5}, {0.480961953, 0.481800685, -0.098762638, 0.09, -0.00077461153, 0.543028936, 0.225745676, 0.08, 0.273665066, 0.100391015, 0.297943919, 0.07, 0, 0, 0, 0.5}},
    {-0.3, 1.5, 0.6, 1.4, {1, 0.5, 0.25, 1}, {0.784127612, -0.671346392, 0.72721878, -0.2, 0.31602339, 0.328895806, -0.224919196, -0.1, -0.136252598, 0.126427695, 0.219824903, -0.05, 0, 0, 0, 1}},
};

TEST(ColourTransforms, MatchTheReference)
{
    for (const Reference& r : kReference) {
        const Mat4 m = QGHelper::BuildRGBTransform(r.h, r.s, r.l, r.c, r.tint);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], r.m[i], 2e-6) << "hue " << r.h << " element " << i;
    }
}

TEST(ColourTransforms, Shapes)
{
    // Saturation 0 maps every colour to grey with the luminance weights.
    const Mat4 grey = QGHelper::build_saturation_mat(0);
    for (int row = 0; row < 3; ++row) {
        EXPECT_FLOAT_EQ(grey(row, 0), 0.3086f);
        EXPECT_FLOAT_EQ(grey(row, 1), 0.6094f);
        EXPECT_FLOAT_EQ(grey(row, 2), 0.082f);
    }
    // Contrast 0 maps every channel to one half.
    const Mat4 flat = QGHelper::build_contrast_mat(0);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) EXPECT_FLOAT_EQ(flat(row, col), 0.0f);
        EXPECT_FLOAT_EQ(flat(row, 3), 0.5f);
    }
    // A hue of 2 turns all the way round.
    const Mat4 round = QGHelper::build_hue_mat(2);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(round.m[i], Mat4().m[i], 1e-5) << i;
    Mat4 st;
    QGHelper::BuildScaleTranslationMatrix(st, Vect2{2, 3}, Vect2{4, 5});
    EXPECT_EQ(st(0, 0), 2.0f);
    EXPECT_EQ(st(1, 1), 3.0f);
    EXPECT_EQ(st(0, 3), 4.0f);
    EXPECT_EQ(st(1, 3), 5.0f);
    EXPECT_EQ(st(2, 2), 1.0f);
}

TEST(RenderTargetSwitches, ByTargetAndChoice)
{
    struct Case {
        const char* what;
        bool bloomExists, depthExists;
        bool bloom, zoom, displacements;  // the player's choices, in this order
        bool bloomOn, zoomOn, displacementsOn, bloomTarget, depthTarget;
    } cases[] = {
        {"all on", true, true, true, true, true, true, true, true, true, true},
        {"all off", true, true, false, false, false, false, false, false, false, false},
        {"zoom only", true, true, false, true, false, false, true, false, false, true},
        {"displacements only", true, true, false, false, true, false, false, true, false, true},
        {"no depth target", true, false, true, true, true, true, false, false, true, false},
        {"no bloom target", false, true, true, false, false, false, false, false, false, false},
        {"no targets", false, false, true, true, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        ResetEffectHelpers();
        SetBloomRenderTargetExists(c.bloomExists);
        SetDepthRenderTargetExists(c.depthExists);
        BloomEnable(c.bloom);
        ZoomBlurEnable(c.zoom);
        DisplacementsEnable(c.displacements);
        EXPECT_EQ(IsBloomEnabled(), c.bloomOn) << c.what;
        EXPECT_EQ(IsZoomBlurEnabled(), c.zoomOn) << c.what;
        EXPECT_EQ(IsDisplacementsEnabled(), c.displacementsOn) << c.what;
        EXPECT_EQ(m_BloomRenderTargetEnabled, c.bloomTarget) << c.what;
        EXPECT_EQ(m_DepthRenderTargetEnabled, c.depthTarget) << c.what;
    }
    // Zoom blur switched off keeps the depth target for displacements.
    ResetEffectHelpers();
    DisplacementsEnable(true);
    ZoomBlurEnable(false);
    EXPECT_TRUE(m_DepthRenderTargetEnabled);
    // A target that goes away switches its users off.
    SetDepthRenderTargetExists(false);
    EXPECT_FALSE(IsDisplacementsEnabled());
    EXPECT_FALSE(m_DepthRenderTargetEnabled);
    DisplacementsEnable(true);
    EXPECT_FALSE(IsDisplacementsEnabled());
    ResetEffectHelpers();
}

TEST(Modifiers, SetClearAndGet)
{
    SetHSLModifiers(0.1f, 0.2f, 0.3f, 0.4f);
    float h, s, l, c;
    GetHSLModifiers(h, s, l, c);
    EXPECT_EQ(s, 0.2f);
    ClearHSLModifiers();
    GetHSLModifiers(h, s, l, c);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(c, 1.0f);
    SetTintModifiers(Vect4{0.5f, 0.5f, 0.5f, 0.5f});
    ClearTintModifiers();
    Vect4 t;
    GetTintModifiers(t);
    EXPECT_EQ(t.w, 1.0f);
}

}  // namespace
