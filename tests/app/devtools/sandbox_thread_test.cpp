// The effect sandbox without a window: its controls, the effects it spawns,
// moves and retires, and the packets it fills.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/devtools/cursor_input.h"
#include "app/devtools/sandbox_thread.h"
#include "app/devtools/tool_link_messages.h"
#include "foundation/binary_stream.h"
#include "fx/fx_manager.h"
#include "fx/fx_object_data.h"
#include "tools/content/drfx_writer.h"

namespace {

constexpr float kSandboxDt = 1.0f / 60.0f;

// A square lit for two seconds.
const char* const kShortEffect =
    "effect square\n"
    "ROOT life=3 {\n"
    "  BILL life=0 duration=2 colour=c:1/0.5/0 width=c:10 height=c:10\n"
    "}\n";
// An emitter that keeps emitting until told to stop; its particles live half a second.
const char* const kEmitterEffect =
    "effect fountain\n"
    "ROOT life=3 {\n"
    "  PTCL life=2 duration=0.5 emit=0;0.25 speed=c:10 minlife=0.5 maxlife=0.5 width=c:4 height=c:4\n"
    "}\n";

using devtools_test::CursorInput;

InputEvent Event(InputEventType type, int32_t code = 0, int32_t x = 0, int32_t y = 0, float value = 0.0f)
{
    InputEvent event(type);
    event.code = code;
    event.x = x;
    event.y = y;
    event.value = value;
    return event;
}

class Sandbox : public ::testing::Test {
protected:
    void SetUp() override { FX::FXManager::s_instance = &mEffects; }
    void TearDown() override { FX::FXManager::s_instance = nullptr; }

    void Install(const char* description)
    {
        drfx::Bytes bytes;
        std::string error;
        ASSERT_TRUE(drfx::BuildFromText(description, bytes, error)) << error;
        BinaryReaderChecked in(bytes);
        std::unique_ptr<FX::FXObjectData> data = FX::FXObjectData::Load(in, false);
        ASSERT_NE(data, nullptr);
        mEffects.AddFX(SandboxThread::kSandboxFXID, std::move(data));
    }
    void Input(SandboxThread& sandbox, const InputEvent& event)
    {
        sMessage message(MSG_InputEvent);
        message.mInputEvent = event;
        sandbox.PostMessage(message);
    }
    void Step(SandboxThread& sandbox, int n = 1)
    {
        for (int i = 0; i < n; ++i) sandbox.Update(kSandboxDt, &mPacket);
    }
    static Vect2 Origin(const SandboxThread::SandboxFX& fx)
    {
        return Vect2(fx.mFX.m_spawnParams.m_xform(0, 3), fx.mFX.m_spawnParams.m_xform(1, 3));
    }

    FX::FXManager mEffects;
    Replay::sDraskReplayPacket mPacket;
    CursorInput mCursor;
};

TEST_F(Sandbox, FillsPacketsWithItsEffectsStepCountAndView)
{
    Install(kShortEffect);
    SandboxThread sandbox(&mCursor);
    // A packet left over from the game: the sandbox clears it.
    mPacket.mRenderables.push_back(std::make_unique<Replay::sBasicItemReplayPacket>());
    Step(sandbox);
    EXPECT_TRUE(mPacket.mValid);
    EXPECT_EQ(mPacket.mStep, 0u);
    EXPECT_TRUE(mPacket.mRenderables.empty());
    // The camera takes its targets at once: the 1280 x 720 view around (640, 360).
    EXPECT_EQ(mPacket.mCameraView.m_position, Vect2(0.0f, 0.0f));
    EXPECT_EQ(mPacket.mCameraView.m_size, Vect2(1280.0f, 720.0f));

    Input(sandbox, Event(IE_KeyUp, ' '));
    Step(sandbox);
    EXPECT_EQ(mPacket.mStep, 1u);
    ASSERT_EQ(sandbox.GetEffects().size(), 1u);
    ASSERT_EQ(mPacket.mRenderables.size(), 1u);
    const auto& fx = static_cast<const Replay::sFXReplayPacket&>(*mPacket.mRenderables[0]);
    EXPECT_EQ(fx.GetTypeID(), Util::HashI("fx"));
    EXPECT_EQ(fx.mFXID, uint32_t(sandbox.GetEffects()[0].mID));
    EXPECT_EQ(fx.mFXObject.GetFXID(), SandboxThread::kSandboxFXID);
    EXPECT_EQ(Origin(sandbox.GetEffects()[0]), Vect2(640.0f, 360.0f));
    EXPECT_FLOAT_EQ(fx.mFXObject.m_deltaTime, kSandboxDt);
    EXPECT_TRUE(fx.mFXObject.GetDebugRender());
    EXPECT_EQ(fx.mFXObject.m_spawnParams.m_rand.GetSeed(), cDeterministicRand::kDefaultSeed);

    // Two seconds on, the effect is over and leaves the list and the packet.
    Step(sandbox, 125);
    EXPECT_TRUE(sandbox.GetEffects().empty());
    EXPECT_TRUE(mPacket.mRenderables.empty());
    EXPECT_EQ(mPacket.mStep, 126u);
}

TEST_F(Sandbox, StepCountsRestartButIdsGoOn)
{
    Install(kShortEffect);
    int32_t last = 0;
    for (int round = 0; round < 2; ++round) {
        SandboxThread sandbox(&mCursor);
        for (uint32_t step = 0; step < 3; ++step) {
            Step(sandbox);
            EXPECT_EQ(mPacket.mStep, step);
        }
        // Two right-button releases: two instances with consecutive ids, the first ones kept.
        Input(sandbox, Event(IE_MouseUp, 5, 100, 700));
        Input(sandbox, Event(IE_MouseUp, 5, 300, 20));
        Step(sandbox);
        ASSERT_EQ(sandbox.GetEffects().size(), 2u);
        const int32_t first = sandbox.GetEffects()[0].mID;
        EXPECT_EQ(sandbox.GetEffects()[1].mID, first + 1);
        if (round == 1) {
            EXPECT_EQ(first, last + 1);
        }
        last = sandbox.GetEffects()[1].mID;
        EXPECT_EQ(Origin(sandbox.GetEffects()[0]), Vect2(100.0f, 20.0f));
        EXPECT_EQ(Origin(sandbox.GetEffects()[1]), Vect2(300.0f, 700.0f));
        EXPECT_FALSE(sandbox.IsFollowingCursor());
    }
}

TEST_F(Sandbox, WithoutEffectDataNothingSpawns)
{
    SandboxThread sandbox(&mCursor);
    for (const InputEvent& event : {Event(IE_KeyUp, ' '), Event(IE_KeyUp, 'f', 10, 10), Event(IE_MouseUp, 5, 1, 1)})
        Input(sandbox, event);
    sandbox.PostMessage(sMessage(MSG_ToolFXInstalled));
    Step(sandbox);
    EXPECT_TRUE(sandbox.GetEffects().empty());
    EXPECT_TRUE(mPacket.mRenderables.empty());
    EXPECT_TRUE(mPacket.mValid);
    EXPECT_EQ(mPacket.mCameraView.m_size, Vect2(1280.0f, 720.0f));
}

TEST_F(Sandbox, FollowTheCursorAndBackToOneInstance)
{
    Install(kShortEffect);
    SandboxThread sandbox(&mCursor);
    Step(sandbox);
    Input(sandbox, Event(IE_MouseUp, 5, 100, 100));
    Input(sandbox, Event(IE_MouseUp, 5, 200, 100));
    Step(sandbox);
    ASSERT_EQ(sandbox.GetEffects().size(), 2u);

    // F replaces them by one instance at the event, which then follows the cursor.
    mCursor.mX = 0;
    mCursor.mY = 720;
    Input(sandbox, Event(IE_KeyUp, 'f', 400, 300));
    Step(sandbox);
    ASSERT_EQ(sandbox.GetEffects().size(), 1u);
    EXPECT_TRUE(sandbox.IsFollowingCursor());
    const SandboxThread::SandboxFX& fx = sandbox.GetEffects()[0];
    EXPECT_EQ(Origin(fx), Vect2(400.0f, 420.0f));
    // The cursor at (0, 720) is the view's lower-left corner.
    ASSERT_FALSE(fx.mFX.m_dynamicParams.m_path.empty());
    EXPECT_EQ(fx.mFX.m_dynamicParams.m_path.back().position, Vect2(0.0f, 0.0f));

    mCursor.mX = 1280;
    mCursor.mY = 0;
    Step(sandbox);
    EXPECT_EQ(sandbox.GetEffects()[0].mFX.m_dynamicParams.m_path.back().position, Vect2(1280.0f, 720.0f));

    // A right-button release lets go of the cursor; Space starts afresh at the centre.
    Input(sandbox, Event(IE_MouseUp, 5, 10, 10));
    Step(sandbox);
    EXPECT_FALSE(sandbox.IsFollowingCursor());
    EXPECT_EQ(sandbox.GetEffects().size(), 2u);
    Input(sandbox, Event(IE_KeyUp, 'f', 1, 1));
    Input(sandbox, Event(IE_KeyUp, ' '));
    Step(sandbox);
    EXPECT_FALSE(sandbox.IsFollowingCursor());
    ASSERT_EQ(sandbox.GetEffects().size(), 1u);
    EXPECT_EQ(Origin(sandbox.GetEffects()[0]), Vect2(640.0f, 360.0f));

    // New effect data does the same.
    Input(sandbox, Event(IE_KeyUp, 'f', 1, 1));
    sandbox.PostMessage(sMessage(MSG_ToolFXInstalled));
    Step(sandbox);
    EXPECT_FALSE(sandbox.IsFollowingCursor());
    ASSERT_EQ(sandbox.GetEffects().size(), 1u);
    EXPECT_EQ(Origin(sandbox.GetEffects()[0]), Vect2(640.0f, 360.0f));
}

TEST_F(Sandbox, CameraControls)
{
    SandboxThread sandbox(&mCursor);
    Step(sandbox);
    const Camera& camera = sandbox.GetCamera();

    struct Case {
        const char* what;
        std::vector<InputEvent> events;
        Vect2 target;
        float zoom;
    };
    const Case cases[] = {
        {"wheel up", {Event(IE_Analog, 0, 0, 0, 1.0f)}, Vect2(640, 360), 1.5f},
        {"wheel up again", {Event(IE_Analog, 0, 0, 0, 0.25f)}, Vect2(640, 360), 2.25f},
        {"wheel down", {Event(IE_Analog, 0, 0, 0, -1.0f)}, Vect2(640, 360), 2.25f * 0.6666667f},
        {"C resets", {Event(IE_KeyUp, 'c')}, Vect2(640, 360), 1.0f},
        // Dragging right and down moves the view left and up.
        {"drag", {Event(IE_MouseDown, 1, 100, 100), Event(IE_MouseMotion, 0, 150, 80)}, Vect2(590, 340), 1.0f},
        {"drag on", {Event(IE_MouseMotion, 0, 160, 90)}, Vect2(580, 350), 1.0f},
        {"released", {Event(IE_MouseUp, 1, 160, 90), Event(IE_MouseMotion, 0, 0, 0)}, Vect2(580, 350), 1.0f},
        {"ignored", {Event(IE_KeyDown, 'c'), Event(IE_KeyRepeat, 'c'), Event(IE_BtnUp, ' ')}, Vect2(580, 350), 1.0f},
        {"C again", {Event(IE_KeyUp, 'c')}, Vect2(640, 360), 1.0f},
    };
    for (const Case& c : cases) {
        for (const InputEvent& event : c.events) Input(sandbox, event);
        Step(sandbox);
        EXPECT_EQ(camera.GetTarget(), c.target) << c.what;
        EXPECT_FLOAT_EQ(camera.GetCurrentZoom(), c.zoom) << c.what;
        const Vect2 size(1280.0f / c.zoom, 720.0f / c.zoom);
        const CameraView& view = mPacket.mCameraView;
        EXPECT_NEAR(view.m_size.x, size.x, 1e-3f) << c.what;
        EXPECT_NEAR(view.m_size.y, size.y, 1e-3f) << c.what;
        EXPECT_NEAR(view.m_position.x, c.target.x - size.x * 0.5f, 1e-3f) << c.what;
        EXPECT_NEAR(view.m_position.y, c.target.y - size.y * 0.5f, 1e-3f) << c.what;
    }
    EXPECT_FALSE(sandbox.IsDragging());

    sMessage screen(MSG_ScreenSize);
    screen.mVector = Vect2(1024.0f, 576.0f);
    sandbox.PostMessage(screen);
    Step(sandbox);
    EXPECT_EQ(camera.GetParameters().mViewPortSize, Vect2(1024.0f, 576.0f));
}

TEST_F(Sandbox, DebugDrawingFlipsOnT)
{
    Install(kShortEffect);
    SandboxThread sandbox(&mCursor);
    Input(sandbox, Event(IE_KeyUp, ' '));
    Step(sandbox);
    ASSERT_EQ(mPacket.mRenderables.size(), 1u);
    EXPECT_TRUE(static_cast<const Replay::sFXReplayPacket&>(*mPacket.mRenderables[0]).mFXObject.GetDebugRender());
    Input(sandbox, Event(IE_KeyUp, 't'));
    Step(sandbox);
    EXPECT_FALSE(sandbox.IsDebugDrawing());
    EXPECT_FALSE(static_cast<const Replay::sFXReplayPacket&>(*mPacket.mRenderables[0]).mFXObject.GetDebugRender());
}

TEST_F(Sandbox, EStopsTheEmittersAndTheEffectEndsWhenItsParticlesDo)
{
    Install(kEmitterEffect);
    SandboxThread sandbox(&mCursor);
    Input(sandbox, Event(IE_KeyUp, ' '));
    Step(sandbox, 70);
    ASSERT_EQ(sandbox.GetEffects().size(), 1u);
    EXPECT_FALSE(sandbox.GetEffects()[0].mFX.m_dynamicParams.m_emitterDuration < 1e30f);

    // Left alone it emits on: still there three seconds later.
    SandboxThread control(&mCursor);
    Input(control, Event(IE_KeyUp, ' '));
    Step(control, 240);
    EXPECT_EQ(control.GetEffects().size(), 1u);

    Input(sandbox, Event(IE_KeyUp, 'e'));
    Step(sandbox);
    ASSERT_EQ(sandbox.GetEffects().size(), 1u);
    // Stopped at the effect time of the step that handled the key: 70 steps old.
    const FX::FXObject& fx = sandbox.GetEffects()[0].mFX;
    EXPECT_NEAR(fx.m_dynamicParams.m_emitterDuration, 70 * kSandboxDt, 1e-4f);
    // The last particle, emitted at 1 s, lives on for half a second; then the effect is gone.
    Step(sandbox, 15);
    EXPECT_EQ(sandbox.GetEffects().size(), 1u);
    Step(sandbox, 15);
    EXPECT_TRUE(sandbox.GetEffects().empty());
}

// The tool link's effect reaches the running sandbox through the application:
// installed under the sandbox's id, then spawned at the centre by message 32.
TEST_F(Sandbox, EffectFromTheToolLinkIsSpawnedByTheRunningSandbox)
{
    SandboxThread* sandbox = nullptr;
    cApp app(cClock::System(), {.mMakeSandbox = [&] {
                                    auto made = std::make_unique<SandboxThread>(&mCursor);
                                    sandbox = made.get();
                                    return made;
                                }});
    app.GetMessageQueue().AddListener([&](const sMessage& m) { app.OnMessage(m); });
    app.ToggleSandbox();
    ASSERT_NE(sandbox, nullptr);

    drfx::Bytes bytes;
    std::string error;
    ASSERT_TRUE(drfx::BuildFromText(kShortEffect, bytes, error)) << error;
    app.HandleGameToolMessage(std::make_shared<ToolMessage>(ToolLink::TOOL_FXSpawn, 1, bytes));
    EXPECT_NE(mEffects.GetObjectDataPtr(SandboxThread::kSandboxFXID), nullptr);
    app.ProcessMessages();  // 28 and 32, relayed to the sandbox
    Step(*sandbox);
    ASSERT_EQ(sandbox->GetEffects().size(), 1u);
    EXPECT_EQ(Origin(sandbox->GetEffects()[0]), Vect2(640.0f, 360.0f));
    EXPECT_EQ(mPacket.mRenderables.size(), 1u);

    // Bytes that are not an effect install nothing; the sandbox starts again empty-handed.
    mEffects.UnloadFX(SandboxThread::kSandboxFXID);
    app.HandleGameToolMessage(std::make_shared<ToolMessage>(ToolLink::TOOL_FXSpawn, 1, std::vector<char>(7, 'x')));
    app.ProcessMessages();
    Step(*sandbox);
    EXPECT_TRUE(sandbox->GetEffects().empty());
}

}  // namespace
