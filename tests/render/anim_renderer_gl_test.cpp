// A two-part character drawn as a deferred actor by a renderer frame on the
// real driver (Xvfb with Mesa): each part's colour shows where y-down
// animation space puts it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/animation_manager.h"
#include "animation/working_set.h"
#include "foundation/hash.h"
#include "foundation/jobs.h"
#include "foundation/threads.h"
#include "graphics/effect_helpers.h"
#include "graphics/frame.h"
#include "graphics/gl_device_fixture.h"
#include "graphics/texture_fixtures.h"
#include "graphics/texture_manager.h"
#include "render/renderer.h"
#include "support/capturing_graphics.h"
#include "support/handmade_anims.h"

namespace {

using Util::HashI;

struct CharacterPacket : Replay::cRenderableObjectPacket {
    static constexpr uint32_t kType = Util::HashI("character");
    uint32_t GetTypeID() const override { return kType; }
    std::unique_ptr<cRenderableObjectPacket> clone() const override { return std::make_unique<CharacterPacket>(*this); }
};

// Draws one animation as one deferred actor, the way the item visualisers do.
class CharacterRenderer : public Rendering::cRenderer {
public:
    CharacterRenderer() : cRenderer(60.0f, gfxtest::CapturingGraphics()) {}
    std::function<void()> mDraw;
    QGraphics::ActorSlotInfo mSlot;

protected:
    void CreateViz() override
    {
        RegisterRenderCallback(CharacterPacket::kType, [this](const Rendering::RendererContext&,
                                                               Replay::cRenderableObjectPacket*) {
            G().Begin_DeferedActors();
            G().Begin_DeferedActor(&mSlot);
            if (mDraw) mDraw();
            G().End_DeferedActor();
            G().End_DeferedActors();
        });
    }
    void DoGameSpecificRendering(const Replay::sReplayPacket*) override {}
};

class AnimRendererReadBack : public gfxtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(mFolder.Mount());
        const uint8_t red[4] = {0, 0, 255, 255};  // BGRA
        const uint8_t green[4] = {0, 255, 0, 255};
        const uint8_t white[4] = {255, 255, 255, 255};
        mFolder.Write("textures/parts/white.dds", gfxtest::SolidDds(16, white));
        mFolder.Write("textures/parts/red.dds", gfxtest::SolidDds(16, red));
        mFolder.Write("textures/parts/green.dds", gfxtest::SolidDds(16, green));
        mFolder.Write("textures/parts/parts.xml",
                      std::string("<TextureInfo>"
                                  "<Image filename=\"textures/parts/red.dds\" w=\"16\" h=\"16\"/>"
                                  "<Image filename=\"textures/parts/green.dds\" w=\"16\" h=\"16\"/>"
                                  "<Image filename=\"textures/parts/white.dds\" w=\"16\" h=\"16\"/>"
                                  "<Bank name=\"parts\">"
                                  "<Texture name=\"red\" file=\"textures/parts/red.dds\" x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>"
                                  "<Texture name=\"green\" file=\"textures/parts/green.dds\" x=\"0\" y=\"0\" w=\"16\" "
                                  "h=\"16\"/>"
                                  "<Texture name=\"white\" file=\"textures/parts/white.dds\" x=\"0\" y=\"0\" w=\"16\" "
                                  "h=\"16\"/>"
                                  "</Bank></TextureInfo>"));
        ASSERT_TRUE(ThreadManager::Initialize());
        mTextures = std::make_unique<Rendering::TextureManager>();
        Rendering::TextureManager::s_instance = mTextures.get();
        mAnimations = std::make_unique<Animation::cAnimationManager>();
        Animation::cAnimationManager::s_instance = mAnimations.get();
    }
    void TearDown() override
    {
        ThreadManager::Finalize();
        Animation::cAnimationManager::s_instance = nullptr;
        mAnimations.reset();
        Rendering::TextureManager::s_instance = nullptr;
        mTextures.reset();
        GLDeviceTest::TearDown();
    }
    // Runs main-thread jobs and takes in finished banks until every image is on the device.
    bool LoadTextures()
    {
        mTextures->LoadTextureDefs("textures/parts/parts.xml", nullptr, eAllocationType(8), false, false);
        for (int i = 0; i < 10000; ++i) {
            ThreadManager::i()->ProcessJobs(0.002, THREAD_TYPE_MAIN);
            mTextures->Update();
            bool all = mTextures->GetPendingCount() == 0;
            for (const char* image : {"textures/parts/red.dds", "textures/parts/green.dds", "textures/parts/white.dds"}) {
                std::shared_ptr<Rendering::Texture> t;
                all = all && mTextures->GetTexture(HashI(image), t) && t->GetHWTexture();
            }
            if (all) return true;
            cThread::Sleep(1);
        }
        return false;
    }
    // The dominant colour of a window pixel, counted from the bottom row.
    std::string Seen(int x, int y) const
    {
        const uint8_t* p = gfxtest::Shown().At(x, y);
        if (p[0] > 200 && p[1] < 60 && p[2] < 60) return "red";
        if (p[1] > 200 && p[0] < 60 && p[2] < 60) return "green";
        if (p[0] < 20 && p[1] < 20 && p[2] < 20) return "black";
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }

    gfxtest::MountedFolder mFolder;
    std::unique_ptr<Rendering::TextureManager> mTextures;
    std::unique_ptr<Animation::cAnimationManager> mAnimations;
};

TEST_F(AnimRendererReadBack, TwoPartCharacterShowsEachPartWhereAnimationSpacePutsIt)
{
    ASSERT_TRUE(LoadTextures());
    // "body" shows the red part 100 units up (y is down in animation space)
    // and the green part 100 units down, each 80 units square.
    test_support::HandmadeFile file(*mAnimations, "anims/body.canim", "hero");
    test_support::HandmadeFile::Frame(file.Sprite("head"), "parts", "red", false, Mat3x2(80, 0, 0, 0, 80, 0));
    test_support::HandmadeFile::Frame(file.Sprite("feet"), "parts", "green", false, Mat3x2(80, 0, 0, 0, 80, 0));
    Animation::cRefAnimFrame& frame = test_support::HandmadeFile::Frame(file.Ref("body"));
    file.Reference(frame, "head", 0, 0, Mat3x2(1, 0, 0, 0, 1, -100), 1);
    file.Reference(frame, "feet", 0, 0, Mat3x2(1, 0, 0, 0, 1, 100), 1);
    file.Publish();

    QGraphics::BloomEnable(false);
    CharacterRenderer renderer;
    renderer.Initialize();  // installs the animation draw hooks
    Animation::cWorkingSet set(mAnimations.get());
    set.SetSourceBank(HashI("hero"));
    for (const char* part : {"head", "feet"}) set.SetHDRSetting(HashI(part), 1.0f, 0.0f);
    // The tints agree with the parts' own textures. The actor's shading
    // texture is plain white, so the picture shows the tint whether or not
    // the actor effect in use samples the sprite.
    set.SetColour(HashI("head"), Colour(1.0f, 0.0f, 0.0f, 1.0f));
    set.SetColour(HashI("feet"), Colour(0.0f, 1.0f, 0.0f, 1.0f));
    ASSERT_TRUE(mTextures->GetSubTexture(HashI("parts"), HashI("white"), renderer.mSlot.shading));
    renderer.mDraw = [&] {
        Animation::AnimParameters params;
        // Screen centre, animation y flipped onto the screen's y-up.
        params.mDeferredTransform = Mat3x2(1, 0, 640, 0, -1, 360);
        params.mDepth = 1.0f;
        mAnimations->GetAnimFromBank(HashI("hero"), HashI("body"))->RenderAtTime(0.0f, Animation::ePlayMode_Once, set,
                                                                                   params);
    };
    Replay::sReplayPacket packet;
    packet.mValid = true;
    packet.mCameraView = CameraView(Vect2(0, 0), Vect2(1280, 720));
    packet.mRenderables.push_back(std::make_unique<CharacterPacket>());
    ASSERT_EQ(renderer.Update(1.0f / 60.0f, &packet), 0);
    ASSERT_EQ(gfxtest::Shown().width, int(kWidth));
    ASSERT_EQ(gfxtest::Shown().height, int(kHeight));

    // The window is a quarter of the 1280 x 720 screen; rows count from the bottom.
    const int cx = int(kWidth) / 2;
    const int cy = int(kHeight) / 2;
    EXPECT_EQ(Seen(cx, cy + 25), "red");    // screen (640, 460)
    EXPECT_EQ(Seen(cx, cy - 25), "green");  // screen (640, 260)
    EXPECT_EQ(Seen(cx, cy), "black");       // between the parts
    EXPECT_EQ(Seen(cx + 20, cy + 25), "black");
}

}  // namespace
