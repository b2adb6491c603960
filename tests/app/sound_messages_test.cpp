// Sound and music messages posted to the application reach the sound service
// through the renderer's queue, as in the running game.

#include <gtest/gtest.h>
#include <physfs.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/sound_test_util.h"
#include "render/renderer.h"
#include "sound/quor_sound.h"

namespace {

using soundtest::FakeOutputScope;

class SoundMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PHYSFS_isInit()) {
            ASSERT_NE(PHYSFS_init(nullptr), 0);
        }
        ASSERT_NE(PHYSFS_mount(mData.c_str(), "/", 0), 0);
        ASSERT_TRUE(QuorSound::Initialize());
        QuorSound::Load("drask.fev");
        mRenderer.Initialize();
        mApp.GetMessageQueue().AddListener([this](const sMessage& m) { mApp.OnMessage(m); });
    }
    void TearDown() override
    {
        QuorSound::Finalize();
        QuorSound::SetSwitches(false, false);
        PHYSFS_unmount(mData.c_str());
    }
    // One frame: the application's queue relays, the renderer's update plays.
    void Frame()
    {
        mApp.ProcessMessages();
        mRenderer.Update(1.0f / 60.0f, nullptr);
    }
    void Post(int32_t id, const char* text = "", intptr_t arg1 = 0)
    {
        sMessage m(id);
        m.mText = text;
        m.mArg1 = arg1;
        mApp.PostMessage(m);
    }
    int Voices() const { return QuorSound::GetSoundSystem()->CountPlayingVoices(); }

    std::string mData = std::string(DRASK_FIXTURES_DIR) + "/../../data/bootstrap";
    FakeOutputScope mOutput;
    soundtest::LogCapture mLog;
    Rendering::cDraskRenderer mRenderer{60.0f};
    cApp mApp{cClock::System(), {.mRenderer = &mRenderer}};
};

TEST_F(SoundMessages, PlaySoundStartsAVoiceAndStopAllSilencesIt)
{
    ASSERT_EQ(Voices(), 0);
    Post(MSG_PlaySound, "drask/UI/select");
    EXPECT_EQ(Voices(), 0);  // nothing plays before the frame
    Frame();
    EXPECT_EQ(Voices(), 1);

    Post(MSG_StartLoopingSound, "drask/World/fireLoop", 9);
    Post(MSG_PlayMusic, "drask/Music/startGame");
    Frame();
    EXPECT_EQ(Voices(), 3);
    EXPECT_EQ(QuorSound::GetState().mLoopingSounds.count(9), 1u);

    Post(MSG_StopOwnerLoopingSounds, "", 9);
    Post(MSG_StopMusic);
    Post(MSG_StopAllSounds);
    Frame();
    // Music and loops stop; a one-shot plays out.
    EXPECT_LE(Voices(), 1);
    EXPECT_EQ(QuorSound::GetState().m_musicEvent, nullptr);
    EXPECT_EQ(QuorSound::GetState().mLoopingSounds.count(9), 0u);
}

TEST_F(SoundMessages, TheSwitchesHoldBackSoundOrMusic)
{
    QuorSound::SetSwitches(false, true);  // no music
    Post(MSG_PlayMusic, "drask/Music/startGame");
    Post(MSG_PlaySound, "drask/UI/select");
    Frame();
    EXPECT_EQ(Voices(), 1);

    QuorSound::SetSwitches(true, false);  // no sound at all
    Post(MSG_PlaySound, "drask/UI/select");
    Post(MSG_PlayMusic, "drask/Music/startGame");
    Frame();
    EXPECT_EQ(Voices(), 1);
}

TEST_F(SoundMessages, SoundOutputAndMuteFollowTheirMessages)
{
    auto masterVolume = [] {
        snd::EventCategory* master = nullptr;
        EXPECT_EQ(QuorSound::GetState().m_eventSystem->GetCategory("master", &master), snd::OK);
        float volume = -1.0f;
        if (master) master->GetVolume(&volume);
        return volume;
    };
    ASSERT_EQ(masterVolume(), 1.0f);
    Post(MSG_SoundOutput, "", 1);  // the window lost the focus: output off
    Frame();
    EXPECT_EQ(masterVolume(), 0.0f);
    Post(MSG_SoundOutput, "", 0);
    Frame();
    EXPECT_EQ(masterVolume(), 1.0f);

    // With sound switched off the messages change nothing.
    QuorSound::SetSwitches(true, false);
    Post(MSG_SoundOutput, "", 1);
    Frame();
    EXPECT_EQ(masterVolume(), 1.0f);
}

// A fight's sounds as its state graphs post them over the level's music:
// swings, hits, and the blow that kills, whose hit and death sound at once.
// Mixed as the output pulls, the sum stays within full scale and is no
// whisper either.
TEST_F(SoundMessages, AFightsSoundsOverTheMusicStayWithinFullScale)
{
    Post(MSG_StartMusicCue, "level");
    Frame();
    const std::vector<std::vector<const char*>> beats = {
        {"swing"}, {"hit"}, {"swing", "hit"}, {"hit", "death"}, {"swing", "hit", "death"}, {"hit", "death"}, {},
    };
    std::vector<float> mix(2 * 480);
    float peak = 0.0f;
    for (const auto& beat : beats) {
        // The names the characters' state graphs give, under the game's prefix.
        for (const char* sound : beat) Post(MSG_PlaySound, (std::string("drask/Character/") + sound).c_str());
        Frame();
        for (int block = 0; block < 10; ++block) {  // a tenth of a second at 48 kHz
            QuorSound::GetSoundSystem()->Mix(mix.data(), 480);
            for (float v : mix) peak = std::max(peak, std::fabs(v));
        }
    }
    EXPECT_FALSE(mLog.HasPrefix(db::SND__ID, "Could not play")) << "every sound of the fight is in the project";
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.9f) << "the fight is heard, turned down only as far as full scale";
}

}  // namespace
