// The character visualiser on a recording graphics port: grapple pairing and
// group filters, attach-symbol depth, the idle fallback and its colouring,
// working-set set-up, culling, the drop shadow and the overlay placement
// (against tools/reference/overlay_reference.py).

#include "render/character_viz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation_manager.h"
#include "animation/working_set.h"
#include "foundation/hash.h"
#include "graphics/texture_manager.h"
#include "render/anim_renderer.h"
#include "sim/game_item_attributes.h"
#include "support/handmade_anims.h"
#include "support/recording_graphics.h"

namespace {

using Replay::sGameItemReplayPacket;
using test_support::HandmadeFile;
using Util::HashI;

const char kCharacterVizPartsXml[] =
    "<TextureInfo><Image filename=\"textures/hero/hero.dds\" w=\"64\" h=\"64\"/><Bank name=\"hero\">"
    "<Texture name=\"red\" file=\"textures/hero/hero.dds\" x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>"
    "<Texture name=\"green\" file=\"textures/hero/hero.dds\" x=\"16\" y=\"0\" w=\"16\" h=\"16\"/>"
    "<Texture name=\"blue\" file=\"textures/hero/hero.dds\" x=\"32\" y=\"0\" w=\"16\" h=\"16\"/>"
    "</Bank></TextureInfo>";

constexpr uint32_t kNone = 0xFFFFFFFFu;

class CharacterVizTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rendering::TextureManager::s_instance = &mTextures;
        mTextures.LoadTextureDefs("textures/hero/hero.xml", kCharacterVizPartsXml,
                                  unsigned(sizeof kCharacterVizPartsXml - 1), nullptr, eAllocationType(8), false, true);
        Animation::cAnimationManager::s_instance = &mManager;
        Viz::cAnimRenderer::InstallDrawHooks(mManager, &mGraphics);

        HandmadeFile file(mManager, "anims/hero.canim", "hero");
        HandmadeFile::Frame(file.Sprite("torso"), "hero", "red");
        HandmadeFile::Frame(file.Sprite("arm"), "hero", "green");
        HandmadeFile::Frame(file.Sprite("gun"), "hero", "blue");
        // A shared grapple animation: the grappler's part and one per slot.
        auto& walk = HandmadeFile::Frame(file.Ref("walk"));
        file.Reference(walk, "torso", HashI("grappler"), 0, Mat3x2(), 1);
        file.Reference(walk, "arm", HashI("slot0"), 0, Mat3x2(), 2);
        file.Reference(walk, "gun", HashI("slot1"), 0, Mat3x2(), 3);
        auto& stand = HandmadeFile::Frame(file.Ref("stand"));
        file.Reference(stand, "gun", 0, 0, Mat3x2(), 9);
        // Idle's first frame shows the torso, its second the gun.
        auto& idleAnim = file.Ref("idle");
        file.Reference(HandmadeFile::Frame(idleAnim), "torso", 0, 0, Mat3x2(), 5);
        file.Reference(HandmadeFile::Frame(idleAnim), "gun", 0, 0, Mat3x2(), 6);
        file.SetTransform(Mat3x2());
        file.Publish();

        mTypes.emplace(HashI("hero"), std::make_unique<Sim::sGameItemAttributes>("hero"));
        mTypes.emplace(HashI("thug"), std::make_unique<Sim::sGameItemAttributes>("thug"));
        Type("thug").mScale = 2.0f;
        mLookup = [this](uint32_t alias) -> const Sim::sGameItemAttributes* {
            auto it = mTypes.find(alias);
            return it == mTypes.end() ? nullptr : it->second.get();
        };
        mCtx.mCameraView = &mView;
        mCtx.mPacket = &mFrame;
    }
    void TearDown() override
    {
        Animation::cAnimationManager::s_instance = nullptr;
        Rendering::TextureManager::s_instance = nullptr;
    }

    Sim::sGameItemAttributes& Type(const char* name) { return *mTypes.at(HashI(name)); }

    static std::unique_ptr<sGameItemReplayPacket> Item(uint32_t guid, const char* type, const char* anim,
                                                       const Vect2& position)
    {
        auto p = std::make_unique<sGameItemReplayPacket>();
        p->mGUID = guid;
        p->mAttributesAlias = HashI(type);
        p->mAttributesHash = HashI("hero");  // every type here draws from the hero bank
        p->mAnimHash = HashI(anim);
        p->mPosition = position;
        return p;
    }

    // A grappler (GUID 1) holding item 2 in slot 0 and placed in the frame's main list.
    sGameItemReplayPacket& Grapple(const char* heldAnim)
    {
        auto grappler = Item(1, "hero", "walk", Vect2(100, 0));
        auto held = Item(2, "thug", heldAnim, Vect2(500, 40));
        held->mGrappled = true;
        held->mGrapplerGUID = 1;
        held->mFacingRight = false;
        grappler->mGrapplees[0].mGUID = 2;
        grappler->mGrapplees[0].mMyBone = HashI("arm");
        grappler->mGrapplees[0].mPacket = std::move(held);
        mFrame.mRenderables.push_back(std::move(grappler));
        return static_cast<sGameItemReplayPacket&>(*mFrame.mRenderables.back());
    }

    void Render(Replay::cRenderableObjectPacket& packet)
    {
        Viz::cCharacterViz::RenderCharacter(mGraphics, mLookup, mCtx, &packet);
    }

    // The corners and sort key of every deferred quad.
    std::vector<std::string> Quads() const { return mGraphics.Only("Submit_DeferedActorQuad"); }

    Rendering::TextureManager mTextures;
    test_support::RecordingGraphics mGraphics;
    Animation::cAnimationManager mManager;
    std::map<uint32_t, std::unique_ptr<Sim::sGameItemAttributes>> mTypes;
    Viz::cCharacterViz::AttributesLookup mLookup;
    CameraView mView{Vect2(0, -360), Vect2(1280, 720)};
    Replay::sReplayPacket mFrame;
    Rendering::RendererContext mCtx;
};

TEST_F(CharacterVizTest, ASyncedPairSharesTheGrapplersPlacementWithItsOwnScaleAndSlot)
{
    sGameItemReplayPacket& grappler = Grapple("walk");
    // Drawn on its own, the held item is skipped: its grappler draws it.
    Render(*grappler.mGrapplees[0].mPacket);
    EXPECT_TRUE(mGraphics.calls.empty());

    Render(grappler);
    const std::vector<std::string> frame = {"BeginStencilTag",   "Begin_DeferedActors", "Begin_DeferedActor",
                                            "End_DeferedActor",  "Begin_DeferedActor",  "End_DeferedActor",
                                            "End_DeferedActors", "EndStencilTag"};
    std::vector<std::string> structure;
    for (const auto& c : mGraphics.calls)
        if (c.find("Stencil") != std::string::npos || c.find("DeferedActor") == 0 || c.find("Begin_Defered") == 0 ||
            c.find("End_Defered") == 0)
            structure.push_back(c);
    EXPECT_EQ(structure, frame);
    // The grappler shows only its "grappler" part; the held item, at the
    // grappler's position facing right, only its slot's part, twice as large.
    const std::vector<std::string> expected = {
        "Submit_DeferedActorQuad (99.5,0.5) (99.5,-0.5) (100.5,-0.5) (100.5,0.5) 1",
        "Submit_DeferedActorQuad (99,1) (99,-1) (101,-1) (101,1) 2",
    };
    EXPECT_EQ(Quads(), expected);
}

TEST_F(CharacterVizTest, AnUnsyncedHeldItemKeepsItsPlacementAtTheAttachSymbolsDepth)
{
    sGameItemReplayPacket& grappler = Grapple("stand");
    Render(grappler);
    // The grappler's own animation differs from what it holds: all its parts
    // (last reference first). The held item faces left at its own place,
    // sorted at the arm's depth 2.
    const std::vector<std::string> expected = {
        "Submit_DeferedActorQuad (99.5,0.5) (99.5,-0.5) (100.5,-0.5) (100.5,0.5) 3",
        "Submit_DeferedActorQuad (99.5,0.5) (99.5,-0.5) (100.5,-0.5) (100.5,0.5) 2",
        "Submit_DeferedActorQuad (99.5,0.5) (99.5,-0.5) (100.5,-0.5) (100.5,0.5) 1",
        "Submit_DeferedActorQuad (501,41) (501,39) (499,39) (499,41) 2",
    };
    EXPECT_EQ(Quads(), expected);
}

TEST_F(CharacterVizTest, IdleFallbackIsRedOnlyWithAnOverlayTexture)
{
    struct Case {
        const char* name;
        const char* anim;
        const char* overlay;
        bool slotInfo;
        float tintRed;
        float saturation;
        const char* depth;  // of the part drawn
    };
    const Case cases[] = {
        {"missing, no overlay", "nothing", "", false, 0, 0, " 5"},
        {"missing, overlay", "nothing", "glow", true, 1, 10, " 5"},
        {"found, overlay", "stand", "glow", true, 0, 1, " 9"},
        {"idle itself, at its own time", "idle", "glow", true, 0, 1, " 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mGraphics = test_support::RecordingGraphics();
        Type("hero").mShadowOverlayTexture = c.overlay;
        auto item = Item(7, "hero", c.anim, Vect2(0, 0));
        item->mTimeInState = 100.0f;  // beyond any frame but the first for a clamped play
        Render(*item);
        ASSERT_EQ(mGraphics.slotInfos.size(), 1u);
        ASSERT_EQ(mGraphics.slotInfos[0].has_value(), c.slotInfo);
        if (c.slotInfo) {
            EXPECT_EQ(mGraphics.slotInfos[0]->tintInfo[0], c.tintRed);
            EXPECT_EQ(mGraphics.slotInfos[0]->hsl[1], c.saturation);
        }
        ASSERT_EQ(Quads().size(), 1u);
        // The fallback plays from time 0 whatever the time in state.
        EXPECT_EQ(Quads()[0].substr(Quads()[0].size() - 2), c.depth);
    }
}

TEST_F(CharacterVizTest, WorkingSetColoursSkinBanksAndRenames)
{
    Sim::sGameItemAttributes& hero = Type("hero");
    hero.mSkins = {HashI("torso")};
    hero.mSwapSkins.resize(2);
    std::snprintf(hero.mSwapSkins[0].mSource, sizeof hero.mSwapSkins[0].mSource, "%s", "hero_red");
    std::snprintf(hero.mSwapSkins[1].mSource, sizeof hero.mSwapSkins[1].mSource, "%s", "hero_blue");
    hero.mSelectedInventorySwaps[HashI("pistol")] = {{HashI("gun"), HashI("pistol_gun")}};

    struct Case {
        const char* name;
        int32_t skinIndex;
        Colour colour;
        uint32_t skinBank;
        Colour torso;
    };
    const Colour red(1.0f, 0.0f, 0.0f, 1.0f);
    const Case cases[] = {
        {"first skin, red", 0, red, HashI("hero_red"), red},
        {"second skin", 1, red, HashI("hero_blue"), red},
        {"index equal to the count", 2, red, 0, red},
        {"negative index", -1, red, 0, red},
        {"invisible colour keeps the symbol's", 0, Colour::INVISIBLE, HashI("hero_red"), Colour::WHITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = Item(7, "hero", "walk", Vect2());
        item->mSkinIndex = c.skinIndex;
        item->mSkinColour = c.colour;
        item->mSkillAnimBank = HashI("skills");
        item->mSelectedItems = {HashI("pistol")};
        item->mInvisibleSymbols = {HashI("arm")};
        Animation::cWorkingSet ws(&mManager);
        Viz::cCharacterViz::SetUpWorkingSet(ws, *item, &hero);
        EXPECT_EQ(ws.mSkinBank, c.skinBank);
        EXPECT_EQ(ws.GetColour(HashI("torso")), c.torso);
        EXPECT_EQ(ws.GetPreBank(), HashI("skills"));
        EXPECT_EQ(ws.GetSourceBank(), HashI("hero"));
        EXPECT_EQ(ws.GetAnimation(HashI("gun")), nullptr);  // renamed to a symbol that does not exist
        EXPECT_EQ(ws.GetAnimation(HashI("arm")), nullptr);  // hidden
        EXPECT_NE(ws.GetAnimation(HashI("torso")), nullptr);
    }
}

TEST_F(CharacterVizTest, CulledBeyond960AndHiddenOrUnknownItemsDrawNothing)
{
    struct Case {
        const char* name;
        Vect2 position;
        bool hidden;
        const char* type;
        bool drawn;
    };
    const Case cases[] = {
        {"in view", {640, 0}, false, "hero", true},
        {"959 left of the view", {-959, 0}, false, "hero", true},
        {"961 left of the view", {-961, 0}, false, "hero", false},
        {"4000 left of the view", {-4000, 0}, false, "hero", false},
        {"961 above the view", {640, 360 + 961}, false, "hero", false},
        {"hidden", {640, 0}, true, "hero", false},
        {"no attributes", {640, 0}, false, "ghost", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mGraphics = test_support::RecordingGraphics();
        auto item = Item(7, c.type, "stand", c.position);
        item->mHidden = c.hidden;
        Render(*item);
        EXPECT_EQ(Quads().size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(mGraphics.Count("SetMipBias"), c.drawn ? 2 : 0);
    }
}

TEST_F(CharacterVizTest, DropShadowIsSizedByTypeAndTextureAndDrawnFirst)
{
    auto texture = std::make_shared<Rendering::Texture>("textures/shadow.dds", eAllocationType(8));
    texture->SetSize(128, 64);
    auto shadow = std::make_shared<Rendering::SubTexture>();
    shadow->mTexture = texture;
    shadow->mW = 0.5f;
    shadow->mH = 0.25f;
    mGraphics.subTextures[{HashI("Shadow"), HashI("shadow")}] = shadow;
    Type("hero").mFloorTextureScale = Vect2(2, 3);

    auto item = Item(7, "hero", "stand", Vect2(10, 0));
    item->mShadowKind = 1;
    item->mShadowPosition = Vect2(10, -4);
    Render(*item);
    // 2 x 0.5 x 128 wide, 3 x 0.25 x 64 high, around the spot; before the actor opens.
    const auto shadows = mGraphics.Only("Submit_TexturedQuadCW");
    ASSERT_EQ(shadows.size(), 1u);
    EXPECT_EQ(shadows[0], "Submit_TexturedQuadCW (-54,-28) (-54,20) (74,20) (74,-28)");
    const auto& calls = mGraphics.calls;
    EXPECT_LT(std::find(calls.begin(), calls.end(), shadows[0]),
              std::find(calls.begin(), calls.end(), std::string("Begin_DeferedActor")));

    // A wall shadow without its texture: no shadow, the character still drawn.
    mGraphics.calls.clear();
    item->mShadowKind = 2;
    Render(*item);
    EXPECT_EQ(mGraphics.Count("Submit_TexturedQuadCW"), 0);
    EXPECT_EQ(Quads().size(), 1u);
}

TEST(CharacterOverlayTest, ScaleAndOffsetMatchTheReference)
{
    struct Case {
        float view[4];
        float rect[4];
        float scale;
        float offset[2];
        float size[2];
        float anchor[2];
        double expected[4];
    };
    // Rows printed by tools/reference/overlay_reference.py.
    const Case cases[] = {
        {{0, 0, 1280, 720}, {0, 0, 1, 1}, 1, {0, 0}, {256, 256}, {640, 360}, {0.00390625, 0.00390625, -2, -0.90625}},
        {{1000, 500, 1280, 720},
         {0.25, 0.5, 0.25, 0.5},
         2,
         {10, -20},
         {128, 64},
         {1500, 800},
         {0.0009765625, 0.00390625, -0.123046875, -0.96875}},
        {{-300, 40, 2560, 1440},
         {0.5, 0, 0.5, 0.25},
         0.5,
         {-32, 16},
         {512, 300},
         {100, 700},
         {0.00390625, 0.00333333333, 0.03125, -1.14833333}},
        {{0, 0, 640, 360},
         {0.1, 0.2, 0.3, 0.4},
         1.5,
         {0, 0},
         {100, 200},
         {-50, 400},
         {0.001, 0.000666666667, 0.35, 0.453333333}},
    };
    for (const Case& c : cases) {
        const CameraView view(Vect2(c.view[0], c.view[1]), Vect2(c.view[2], c.view[3]));
        const Vect4 got = Viz::cCharacterViz::OverlayScaleOffset(
            view, Vect4(c.rect[0], c.rect[1], c.rect[2], c.rect[3]), c.scale, Vect2(c.offset[0], c.offset[1]),
            Vect2(c.size[0], c.size[1]), Vect2(c.anchor[0], c.anchor[1]));
        const float v[4] = {got.x, got.y, got.z, got.w};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], c.expected[i], 1e-5 * (1 + std::fabs(c.expected[i]))) << i;
    }
}

}  // namespace
