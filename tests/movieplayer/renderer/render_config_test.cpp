#include "movieplayer/renderer/render_config.h"

#include <gtest/gtest.h>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/renderer/recording_renderer.h"

namespace {

class RenderConfigTest : public GameHeapTest {};

TEST_F(RenderConfigTest, DefaultsAndExplicitWords)
{
    GPtr<GMvRenderConfig> config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig);
    EXPECT_EQ(config->GetStateType(), GMvState_RenderConfig);
    EXPECT_EQ(config->GetRenderer(), nullptr);
    EXPECT_EQ(config->CurveErrorPixels, 1.0f);
    EXPECT_EQ(config->ThinStrokePixels, 1.2f);  // single precision
    EXPECT_EQ(config->RenderFlags, 0u);
    EXPECT_EQ(config->RendererCapBits, 0u);
    EXPECT_EQ(config->RendererVertexFormats, 0u);

    const unsigned flags =
        GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_EdgeAA | GMvRenderConfig::RF_NoViewCull;
    GPtr<GMvRenderConfig> words = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(flags, 0x300, 0x1E));
    EXPECT_EQ(words->GetRenderer(), nullptr);
    EXPECT_EQ(words->RenderFlags, flags);
    EXPECT_EQ(words->RendererCapBits, 0x300u);
    EXPECT_EQ(words->RendererVertexFormats, 0x1Eu);
    EXPECT_EQ(words->CurveErrorPixels, 1.0f);
}

TEST_F(RenderConfigTest, SetRendererCopiesCapsAndNullClearsThem)
{
    auto* r = new RecordingRenderer;
    r->CapBits = 0x8F30C;
    r->VertexFormats = 0x1A;
    const unsigned flags =
        GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_EdgeAA | GMvRenderConfig::RF_NoViewCull;
    GPtr<GMvRenderConfig> config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(r, flags));
    EXPECT_EQ(config->GetRenderer(), r);
    EXPECT_EQ(r->GetRefCount(), 2);
    EXPECT_EQ(config->RenderFlags, flags);
    EXPECT_EQ(config->RendererCapBits, 0x8F30Cu);
    EXPECT_EQ(config->RendererVertexFormats, 0x1Au);

    config->SetRenderer(nullptr);
    EXPECT_EQ(config->GetRenderer(), nullptr);
    EXPECT_EQ(config->RendererCapBits, 0u);
    EXPECT_EQ(config->RendererVertexFormats, 0u);
    EXPECT_EQ(r->GetRefCount(), 1);

    // A renderer not yet bound to a context reports nothing: both copies 0.
    r->CapsOk = false;
    config->SetRenderer(r);
    EXPECT_EQ(config->GetRenderer(), r);
    EXPECT_EQ(config->RendererCapBits, 0u);
    EXPECT_EQ(config->RendererVertexFormats, 0u);
    config = nullptr;
    EXPECT_EQ(r->GetRefCount(), 1);
    r->Release();
}

TEST_F(RenderConfigTest, ResettingTheHeldRendererKeepsItAlive)
{
    auto* r = new RecordingRenderer;
    GPtr<GMvRenderConfig> config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(r, 0));
    r->Release();  // the configuration now holds the only reference
    ASSERT_EQ(r->GetRefCount(), 1);
    config->SetRenderer(config->GetRenderer());
    ASSERT_EQ(config->GetRenderer(), r);
    EXPECT_EQ(r->GetRefCount(), 1);
    EXPECT_EQ(r->CapsCalls, 2);  // still callable: not freed in between
    EXPECT_EQ(config->RendererCapBits, 0x8F30Cu);
}

TEST_F(RenderConfigTest, CopiesShareTheRenderer)
{
    auto* r = new RecordingRenderer;
    GMvRenderConfig a(r, 0x111);
    a.CurveErrorPixels = 0.5f;
    a.ThinStrokePixels = 2.0f;
    {
        GMvRenderConfig b(a);
        EXPECT_EQ(b.GetRenderer(), r);
        EXPECT_EQ(r->GetRefCount(), 3);
        EXPECT_EQ(b.CurveErrorPixels, 0.5f);
        EXPECT_EQ(b.ThinStrokePixels, 2.0f);
        EXPECT_EQ(b.RendererCapBits, a.RendererCapBits);
        GMvRenderConfig c;
        c = b;
        EXPECT_EQ(r->GetRefCount(), 4);
        c = GMvRenderConfig();
        EXPECT_EQ(r->GetRefCount(), 3);
        EXPECT_EQ(c.GetRenderer(), nullptr);
    }
    EXPECT_EQ(r->GetRefCount(), 2);
    a.SetRenderer(nullptr);
    r->Release();
}

}  // namespace
