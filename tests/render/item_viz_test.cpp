// The basic item, effect and splat visualisers on a recording graphics port:
// culling margins, placement transform, deferred actor grouping, splat order
// and effects drawn through the real FX manager.

#include "render/item_viz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation_manager.h"
#include "foundation/hash.h"
#include "fx/fx_manager.h"
#include "fx/fx_test_support.h"
#include "graphics/texture_manager.h"
#include "render/anim_renderer.h"
#include "support/handmade_anims.h"
#include "support/log_capture.h"
#include "support/recording_graphics.h"

namespace {

using Util::HashI;

const char kItemVizPartsXml[] =
    "<TextureInfo><Image filename=\"textures/plat/plat.dds\" w=\"64\" h=\"64\"/><Bank name=\"plat\">"
    "<Texture name=\"deck\" file=\"textures/plat/plat.dds\" x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>"
    "</Bank></TextureInfo>";

// A view of 1280 x 720 at (1000, 500).
struct Frame {
    CameraView view{Vect2(1000, 500), Vect2(1280, 720)};
    Rendering::RendererContext ctx;
    Frame() { ctx.mCameraView = &view; }
};

TEST(ItemVizCullTest, MarginsOfBasicItemsAndCharacters)
{
    const CameraView view(Vect2(1000, 500), Vect2(1280, 720));
    struct Case {
        const char* name;
        Vect2 position;
        float margin;
        bool near;
    };
    const Case cases[] = {
        {"inside", {1500, 800}, 960, true},
        {"4000 left, basic item", {1000 - 4000, 800}, 4096, true},
        {"4000 left, character", {1000 - 4000, 800}, 960, false},
        {"exactly on the left margin", {1000 - 4096, 800}, 4096, true},
        {"just past the left margin", {1000 - 4096.5f, 800}, 4096, false},
        {"exactly on the right margin", {1000 + 1280 + 960, 800}, 960, true},
        {"just past the right margin", {1000 + 1280 + 961, 800}, 960, false},
        {"below", {1500, 500 - 961}, 960, false},
        {"above, in the margin", {1500, 500 + 720 + 900}, 960, true},
        {"above", {1500, 500 + 720 + 4097}, 4096, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Viz::IsNearView(view, c.position, c.margin), c.near) << c.name;
}

class BasicItemVizTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rendering::TextureManager::s_instance = &mTextures;
        mTextures.LoadTextureDefs("textures/plat/plat.xml", kItemVizPartsXml, unsigned(sizeof kItemVizPartsXml - 1),
                                  nullptr, eAllocationType(8), false, true);
        Animation::cAnimationManager::s_instance = &mManager;
        Viz::cAnimRenderer::InstallDrawHooks(mManager, &mGraphics);
        test_support::HandmadeFile file(mManager, "anims/plat.canim", "plat");
        auto& deck = file.Sprite("deck");
        test_support::HandmadeFile::Frame(deck, "plat", "deck", false, Mat3x2(10, 0, 0, 0, 10, 0));
        // The platform shows the deck by symbol: found only through the source bank.
        auto& platform = file.Ref("platform");
        file.Reference(test_support::HandmadeFile::Frame(platform), "deck", 0, 0, Mat3x2(), 3);
        file.Publish();
    }
    void TearDown() override
    {
        Animation::cAnimationManager::s_instance = nullptr;
        Rendering::TextureManager::s_instance = nullptr;
    }
    void Draw(const Vect2& position, float angle, const char* anim = "platform")
    {
        Replay::sBasicItemReplayPacket p;
        p.mBankHash = HashI("plat");
        p.mAnimHash = HashI(anim);
        p.mPosition = position;
        p.mRotation = angle;
        Viz::BasicItemViz::RenderBasicItem(mGraphics, mFrame.ctx, &p);
    }

    Rendering::TextureManager mTextures;
    test_support::RecordingGraphics mGraphics;
    Animation::cAnimationManager mManager;
    Frame mFrame;
};

TEST_F(BasicItemVizTest, EachItemIsItsOwnGroupPlacedByPositionFlipAndAngle)
{
    Draw(Vect2(100, 200), 0.0f);
    // y is flipped into animation space; the deck's own depth sorts it.
    const std::vector<std::string> expected = {
        "Begin_DeferedActors", "Begin_DeferedActor",
        "SetBlendMode 1",      "Submit_DeferedActorQuad (95,205) (95,195) (105,195) (105,205) 3",
        "End_DeferedActor",    "End_DeferedActors",
    };
    EXPECT_EQ(mGraphics.calls, expected);

    // A quarter turn: (x, y) -> (y, -x), then the flip and the translation.
    mGraphics.calls.clear();
    Draw(Vect2(100, 200), float(M_PI / 2));
    const auto quads = mGraphics.Only("Submit_DeferedActorQuad");
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0], "Submit_DeferedActorQuad (95,195) (105,195) (105,205) (95,205) 3");
}

TEST_F(BasicItemVizTest, FarItemsAndMissingAnimationsDrawNothing)
{
    Draw(Vect2(1000 - 4000, 800), 0.0f);  // inside the wide margin
    EXPECT_EQ(mGraphics.Count("Submit_DeferedActorQuad"), 1);
    mGraphics.calls.clear();
    Draw(Vect2(1000 - 4200, 800), 0.0f);
    Draw(Vect2(1500, 800), 0.0f, "no such animation");
    EXPECT_TRUE(mGraphics.calls.empty());
}

TEST(SplatVizTest, BlendModeThenEverySplatInOrder)
{
    test_support::RecordingGraphics g;
    Frame frame;
    Replay::sSplatReplayPacket empty;
    Viz::cSplatViz::RenderSplat(g, frame.ctx, &empty);
    EXPECT_EQ(g.calls, std::vector<std::string>{"SetBlendMode 1"});

    g.calls.clear();
    Replay::sSplatReplayPacket p;
    p.mSplats.push_back({Replay::sSplatReplayPacket::kSplatBank, HashI("a"), Vect2(1, 2), Vect2(3, 4), 0.5f});
    // Far from the view: splats are not culled here.
    p.mSplats.push_back({Replay::sSplatReplayPacket::kSplatBank, HashI("b"), Vect2(-9000, 2), Vect2(1, 1), 2.0f});
    Viz::cSplatViz::RenderSplat(g, frame.ctx, &p);
    const std::string bank = std::to_string(Replay::sSplatReplayPacket::kSplatBank);
    const std::vector<std::string> expected = {
        "SetBlendMode 1",
        "Submit_TexturedSplat (1,2) (3,4) 0.5 " + bank + " " + std::to_string(HashI("a")),
        "Submit_TexturedSplat (-9000,2) (1,1) 2 " + bank + " " + std::to_string(HashI("b")),
    };
    EXPECT_EQ(g.calls, expected);
}

// An effect of one billboard that lives for two seconds.
std::unique_ptr<FX::FXObjectData> Sparks()
{
    drfx::Writer w;
    w.FileHeader("sparks");
    drfx::BeginRoot(w, 1);
    drfx::Billboard b;
    b.width = drfx::FloatProperty::Constant(8.0f);
    b.height = drfx::FloatProperty::Constant(4.0f);
    w.BillboardNode(fxtest::GlowHeader(), b, {0, 0, 2.0f});
    drfx::EndGroup(w, {3, 0, 0});
    const drfx::Bytes bytes = w.Take();
    BinaryReaderChecked in(bytes);
    return FX::FXObjectData::Load(in, false);
}

TEST(FXVizTest, DrawsTheObjectThroughABatchOfItsOwnAsTheObjectItselfDraws)
{
    FX::FXManager manager;
    FX::FXManager::s_instance = &manager;
    const uint32_t id = HashI("fx/sparks.fx");
    auto data = Sparks();
    ASSERT_NE(data, nullptr);
    manager.AddFX(id, std::move(data));
    FX::FXSpawnParams spawn;
    spawn.m_rand = cDeterministicRand(5);
    Replay::sFXReplayPacket packet(manager.SpawnFX(id, spawn), 7, 1, 0);
    packet.mFXObject.m_deltaTime = 0.5f;
    packet.mFXObject.m_spawnParams.m_xform(0, 3) = 1100.0f;
    packet.mFXObject.m_spawnParams.m_xform(1, 3) = 600.0f;
    Frame frame;

    fxtest::Graphics viz;
    Viz::cFXViz::RenderFX(viz, frame.ctx, &packet);
    ASSERT_GE(viz.quads.size(), 1u);

    // The reference: the same object drawn straight into a fresh batch.
    fxtest::Graphics direct;
    {
        FX::RenderBatch batch(0, &direct);
        packet.mFXObject.Render(batch, Vect3(), 1.0f, Vect2(), Vect2());
        batch.Resolve();
    }
    // (The texture is looked up once, by whichever draw comes first.)
    auto drawing = [](const std::vector<std::string>& calls) {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind("GetSubTexture", 0) != 0) out.push_back(c);
        return out;
    };
    EXPECT_EQ(drawing(viz.calls), drawing(direct.calls));
    ASSERT_EQ(viz.quads.size(), direct.quads.size());
    for (size_t i = 0; i < viz.quads.size(); ++i)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(viz.quads[i].corner[k].position.x, direct.quads[i].corner[k].position.x);

    // Ended: nothing at all.
    packet.mFXObject.m_deltaTime = 3.0f;
    fxtest::Graphics ended;
    Viz::cFXViz::RenderFX(ended, frame.ctx, &packet);
    EXPECT_TRUE(ended.calls.empty());
    FX::FXManager::s_instance = nullptr;
}

// The game's renderer registers the three visualisers: no packet type is unknown.
class VizRenderer : public Rendering::cDraskRenderer {
public:
    explicit VizRenderer(test_support::RecordingGraphics& g) : cDraskRenderer(60.0f, &g) {}
};

TEST(ItemVizRegistryTest, TheGameRendererDrawsSplatsAndBasicItemsThroughItsPort)
{
    test_support::RecordingGraphics g;
    VizRenderer renderer(g);
    renderer.Initialize();
    g.calls.clear();
    Frame frame;
    Rendering::cRenderer::Renderables list;
    auto splat = std::make_unique<Replay::sSplatReplayPacket>();
    splat->mSplats.push_back({});
    list.push_back(std::move(splat));
    list.push_back(std::make_unique<Replay::sBasicItemReplayPacket>());  // no animation manager: nothing
    list.push_back(std::make_unique<Replay::sFXReplayPacket>());         // no effect: nothing
    test_support::LogCapture log;
    int depth = 0;
    renderer.RenderItems(frame.ctx, list, depth, 3);
    EXPECT_EQ(g.Count("Submit_TexturedSplat"), 1);
    EXPECT_EQ(depth, 3);
    EXPECT_EQ(log.Count("Trying to render"), 0);
}

}  // namespace
