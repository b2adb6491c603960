#include "sound/quor_sound.h"

#include <gtest/gtest.h>
#include <physfs.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "foundation/hash.h"
#include "platform/sound_test_util.h"

using namespace soundtest;

namespace {

const char* kProject = R"(drask-sound-project 1
project drask
category game
category music
event drask/Fx/flat file=flat.wav category=game volume=0.5
event drask/Fx/flat3d file=flat.wav category=game mode=3d
event drask/Fx/hum file=flat.wav category=game loop=1 mode=3d
event drask/Fx/buzz file=flat.wav category=game loop=1 mode=3d
event drask/Fx/drone file=flat.wav category=game loop=1
event drask/Fx/tick file=tick.wav category=game
event drask/Music/startGame file=flat.wav category=music loop=1
event drask/Music/boss file=flat.wav category=music loop=1
event drask/Music/sting file=flat.wav category=music
cue victory id=1 event=drask/Music/sting
cue boss id=2 event=drask/Music/boss
parameter intensity id=5 value=0.5
reverb cave wet=0.35 decay=0.5 delay=0.12
)";

std::string Err(int result)
{
    return "Sound error! (" + std::to_string(result) + ") " + snd::ResultText(result);
}

class QuorSoundTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!PHYSFS_isInit()) {
            ASSERT_NE(PHYSFS_init(nullptr), 0);
        }
        dir.Write("sound/flat.wav", MakeWav16(Constant(48000, 16384), 1, 48000));
        dir.Write("sound/tick.wav", MakeWav16(Constant(480, 16384), 1, 48000));
        dir.Write("sound/drask.fev", kProject);
        ASSERT_NE(PHYSFS_mount(dir.Path().c_str(), "/", 0), 0);
    }
    void TearDown() override
    {
        QuorSound::Finalize();
        QuorSound::SetSwitches(false, false);
        PHYSFS_unmount(dir.Path().c_str());
    }

    void Boot()
    {
        ASSERT_TRUE(QuorSound::Initialize());
        QuorSound::Load("drask.fev");
        log.lines.clear();  // only the lines of the test itself are checked
    }

    const QuorSound::sState& S() { return QuorSound::GetState(); }

    float CategoryVolume(const char* child)
    {
        snd::EventCategory* c = nullptr;
        EXPECT_EQ(S().m_eventSystem->GetCategory("master", &c), snd::OK);
        if (child) {
            EXPECT_EQ(c->GetCategory(child, &c), snd::OK);
        }
        float v = -1.0f;
        EXPECT_EQ(c->GetVolume(&v), snd::OK);
        return v;
    }

    float MusicSystemVolume()
    {
        float v = -1.0f;
        EXPECT_EQ(S().m_musicSystem->GetVolume(&v), snd::OK);
        return v;
    }

    float Param(snd::Event* e, const char* name)
    {
        snd::EventParameter* p = nullptr;
        EXPECT_EQ(e->GetParameter(name, &p), snd::OK);
        float v = -99.0f;
        if (p) p->GetValue(&v);
        return v;
    }

    std::vector<float> Render(int frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        QuorSound::GetSoundSystem()->Mix(out.data(), frames);
        return out;
    }

    FakeOutputScope output{{snd::OutputType::Primary}};
    LogCapture log;
    TempDir dir;
};

TEST_F(QuorSoundTest, InitializeTriesTheOutputsInOrder)
{
    FakeOutputScope onlySecond({snd::OutputType::Secondary});
    ASSERT_TRUE(QuorSound::Initialize());
    EXPECT_TRUE(QuorSound::Initialized());
    std::vector<std::string> expect = {
        "Trying the sound system's 'primary' audio target.",
        Err(snd::ERR_OUTPUT_INIT),
        "m_eventSystem->init failed",
        "Trying the sound system's 'secondary' audio target.",
        "Sound system initialized!",
    };
    EXPECT_EQ(log.Texts(db::SND__ID), expect);
    EXPECT_TRUE(log.Texts(db::CRSH_ID).empty());
    EXPECT_EQ(onlySecond.log.refused, (std::vector<snd::OutputType>{snd::OutputType::Primary}));
    EXPECT_EQ(onlySecond.log.opened, (std::vector<snd::OutputType>{snd::OutputType::Secondary}));
    // The defaults read at the end: no reverb.
    EXPECT_EQ(S().mDefaultReverbProperties, snd::ReverbProperties{});
    snd::System* system = QuorSound::GetSoundSystem();
    ASSERT_NE(system, nullptr);
    unsigned size = 0;
    snd::TimeUnit unit{};
    ASSERT_EQ(system->GetStreamBufferSize(&size, &unit), snd::OK);
    EXPECT_EQ(size, 65536u);
    EXPECT_EQ(unit, snd::TimeUnit::RawBytes);
}

TEST_F(QuorSoundTest, WithNoOutputTheGameRunsSilently)
{
    FakeOutputScope none(std::vector<snd::OutputType>{});
    EXPECT_FALSE(QuorSound::Initialize());
    EXPECT_FALSE(QuorSound::Initialized());
    EXPECT_EQ(log.Texts(db::SND__ID).size(), 9u);  // three tries of three lines
    EXPECT_EQ(log.Texts(db::CRSH_ID), std::vector<std::string>{"The sound system couldn't initialize!"});
    log.lines.clear();
    QuorSound::LoadBootProject();
    EXPECT_TRUE(log.Has(db::SND__ID, Err(snd::ERR_UNINITIALIZED)));
    EXPECT_TRUE(log.HasPrefix(db::GAME_ID, "cApp::UpdateBootingState -- drask.fev took "));
    QuorSound::playSound("drask/Fx/flat");
    EXPECT_TRUE(log.Has(db::SND__ID, "Could not play drask/Fx/flat"));
    QuorSound::playLoopingSound(1, "drask/Fx/hum", Vect2(0, 0));
    QuorSound::InstantMusicCue("victory");
    QuorSound::SetFXVolume(0.5f);
    QuorSound::SetTargetMuffleFactor(0.5f, 0.0f);
    QuorSound::Update(1.0f / 60.0f, Vect2(0, 0), Vect2(100, 100));
    QuorSound::StopAllSounds();
    EXPECT_EQ(S().m_musicSystem, nullptr);
}

TEST_F(QuorSoundTest, PlaysThroughSdlAudioWithTheNullDriver)
{
    snd::SetOutputFactory(nullptr);  // the real SDL output
    const char* before = std::getenv("SDL_AUDIODRIVER");
    std::string saved = before ? before : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(QuorSound::Initialize());
    EXPECT_TRUE(log.Has(db::SND__ID, "Trying the sound system's 'primary' audio target."));
    EXPECT_TRUE(log.Has(db::SND__ID, "Sound system initialized!"));
    QuorSound::Load("drask.fev");
    snd::System* system = QuorSound::GetSoundSystem();
    ASSERT_EQ(system->CountPlayingVoices(), 0);
    QuorSound::playSound("drask/Fx/flat");  // one second: far longer than a device buffer
    EXPECT_EQ(system->CountPlayingVoices(), 1);
    EXPECT_EQ(QuorSound::GetState().m_eventSystem->CountEventInstances(), 1);
    // The device thread plays it out in real time; wait for that, bounded.
    for (int i = 0; i < 600 && system->CountPlayingVoices() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(system->CountPlayingVoices(), 0);
    QuorSound::Update(0.0f, Vect2(), Vect2());
    EXPECT_EQ(QuorSound::GetState().m_eventSystem->CountEventInstances(), 0);
    QuorSound::Finalize();
    if (before)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

TEST_F(QuorSoundTest, BootLoadsTheProjectWithItsTimingLine)
{
    ASSERT_TRUE(QuorSound::Initialize());
    log.lines.clear();
    QuorSound::LoadBootProject();
    EXPECT_TRUE(log.Texts(db::SND__ID).empty());
    ASSERT_EQ(log.Texts(db::GAME_ID).size(), 1u);
    const std::string line = log.Texts(db::GAME_ID)[0];
    const std::string prefix = "cApp::UpdateBootingState -- drask.fev took ";
    ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0);
    EXPECT_EQ(line.substr(line.size() - 16), " seconds to load");
    EXPECT_NE(S().m_musicSystem, nullptr);
    EXPECT_EQ(MusicSystemVolume(), 1.0f);
    EXPECT_EQ(CategoryVolume("game"), 1.0f);
    EXPECT_EQ(CategoryVolume("music"), 1.0f);
    EXPECT_EQ(S().m_eventSystem->CountEventInstances(), 0);
}

TEST_F(QuorSoundTest, TheShippedProjectLoadsAndPlays)
{
    std::string data = std::string(DRASK_FIXTURES_DIR) + "/../../data/bootstrap";
    PHYSFS_unmount(dir.Path().c_str());
    ASSERT_NE(PHYSFS_mount(data.c_str(), "/", 0), 0);
    ASSERT_TRUE(QuorSound::Initialize());
    log.lines.clear();
    QuorSound::Load("drask.fev");
    EXPECT_TRUE(log.Texts(db::SND__ID).empty());
    QuorSound::Update(0.0f, Vect2(0, 0), Vect2(1280, 720));
    QuorSound::playSound("drask/UI/select");
    QuorSound::playSound("drask/World/impact", Vect2(320, 0));
    QuorSound::playLoopingSound(9, "drask/World/fireLoop", Vect2(-100, 0));
    QuorSound::playMusic("drask/Music/startGame");
    QuorSound::InstantMusicCue("victory");
    QuorSound::SetReverb("cave");
    EXPECT_TRUE(log.Texts(db::SND__ID).empty());
    EXPECT_EQ(QuorSound::GetSoundSystem()->CountPlayingVoices(), 5);
    std::vector<float> out = Render(4800);
    EXPECT_GT(Rms(out, 0), 0.05);
    EXPECT_GT(Rms(out, 1), 0.05);
    EXPECT_EQ(QuorSound::GetParameterValue("intensity"), 0.0f);
    EXPECT_EQ(log.Texts(db::SND__ID).size(), 0u);
    PHYSFS_unmount(data.c_str());
    ASSERT_NE(PHYSFS_mount(dir.Path().c_str(), "/", 0), 0);
}

TEST_F(QuorSoundTest, CategoryVolumesFollowSettingsMuffleAndSwitches)
{
    Boot();
    QuorSound::SetFXVolume(0.5f);
    QuorSound::SetMusicVolume(0.8f);
    EXPECT_FLOAT_EQ(CategoryVolume("game"), 0.5f);
    EXPECT_FLOAT_EQ(CategoryVolume("music"), 0.8f);
    QuorSound::SetTargetMuffleFactor(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(CategoryVolume("game"), 0.25f);
    EXPECT_FLOAT_EQ(CategoryVolume("music"), 0.4f);
    EXPECT_EQ(CategoryVolume(nullptr), 1.0f);
    QuorSound::DisableSound();
    EXPECT_EQ(CategoryVolume(nullptr), 0.0f);
    EXPECT_FLOAT_EQ(CategoryVolume("game"), 0.25f);  // nothing else changes
    QuorSound::EnableSound();
    EXPECT_EQ(CategoryVolume(nullptr), 1.0f);
    QuorSound::MuteSounds();
    EXPECT_EQ(MusicSystemVolume(), 0.25f);
    QuorSound::UnmuteSounds();
    EXPECT_EQ(MusicSystemVolume(), 1.0f);

    // Setting the value already held leaves the layer alone.
    snd::EventCategory* master = nullptr;
    snd::EventCategory* game = nullptr;
    S().m_eventSystem->GetCategory("master", &master);
    master->GetCategory("game", &game);
    game->SetVolume(0.3f);
    QuorSound::SetFXVolume(0.5f);
    EXPECT_FLOAT_EQ(CategoryVolume("game"), 0.3f);
    QuorSound::SetFXVolume(0.8f);
    EXPECT_FLOAT_EQ(CategoryVolume("game"), 0.4f);
}

TEST_F(QuorSoundTest, MuffleRampStepsAndEnds)
{
    Boot();
    QuorSound::SetTargetMuffleFactor(0.2f, 2.0f);
    EXPECT_EQ(QuorSound::GetTargetMuffleFactor(), 0.2f);
    EXPECT_EQ(S().mMuffleFactor, 1.0f);  // the ramp runs in Update
    const float expect[] = {0.8f, 0.6f, 0.4f, 0.2f};
    for (float value : expect) {
        QuorSound::Update(0.5f, Vect2(0, 0), Vect2(100, 100));
        EXPECT_FLOAT_EQ(S().mMuffleFactor, value);
        EXPECT_FLOAT_EQ(CategoryVolume("game"), value);
        EXPECT_FLOAT_EQ(CategoryVolume("music"), value);
    }
    EXPECT_EQ(S().mTargetMuffleDuration, 0.0f);
    EXPECT_EQ(S().mTargetMuffleDelta, 0.0f);
    EXPECT_FLOAT_EQ(S().mMuffleRange[0], 0.2f);
    EXPECT_FLOAT_EQ(S().mMuffleRange[1], 0.2f);
    EXPECT_FLOAT_EQ(QuorSound::GetTargetMuffleFactor(), 0.2f);

    // A new ramp starts from where the factor is, even in the middle of another.
    QuorSound::SetTargetMuffleFactor(1.0f, 1.0f);
    QuorSound::Update(0.5f, Vect2(0, 0), Vect2(100, 100));
    EXPECT_FLOAT_EQ(S().mMuffleFactor, 0.6f);
    QuorSound::SetTargetMuffleFactor(0.0f, 1.0f);
    QuorSound::Update(0.25f, Vect2(0, 0), Vect2(100, 100));
    EXPECT_FLOAT_EQ(S().mMuffleFactor, 0.45f);

    // Immediate changes clamp.
    QuorSound::SetTargetMuffleFactor(1.5f, 0.0f);
    EXPECT_EQ(S().mMuffleFactor, 1.0f);
    EXPECT_EQ(S().mTargetMuffleDuration, 0.0f);
    EXPECT_EQ(CategoryVolume("game"), 1.0f);
    QuorSound::SetTargetMuffleFactor(-1.0f, 0.0f);
    EXPECT_EQ(S().mMuffleFactor, 0.0f);
    EXPECT_EQ(CategoryVolume("music"), 0.0f);
}

TEST_F(QuorSoundTest, PanAndDistanceFollowTheCamera)
{
    Boot();
    // Before the first Update the camera has no width: both values are 0.
    EXPECT_EQ(QuorSound::GetPanValue(Vect2(500, 500)), 0.0f);
    EXPECT_EQ(QuorSound::GetDistanceValue(Vect2(500, 500)), 0.0f);
    QuorSound::playLoopingSound(4, "drask/Fx/hum", Vect2(500, 0));
    snd::Event* hum = S().mLoopingSounds.at(4)[0].mEvent;
    EXPECT_EQ(Param(hum, "pan"), 0.0f);
    QuorSound::updateLoopingSoundPosition(4, Vect2(500, 500));
    EXPECT_EQ(Param(hum, "pan"), 0.0f);
    EXPECT_EQ(Param(hum, "distance"), 0.0f);

    const Vect2 centre(100.0f, 50.0f), size(200.0f, 100.0f);
    QuorSound::Update(0.0f, centre, size);
    struct Case {
        float dx, dy, pan, distance;
    } cases[] = {
        {0.8f, 1.5f, 0.8f, 1.5f},     // the vertical whole part wins
        {0.8f, 0.9f, 0.8f, 0.8f},     // both whole parts 0: the horizontal value
        {-1.2f, 1.9f, -1.2f, -1.2f},  // equal whole parts: the horizontal value
        {0.5f, -2.5f, 0.5f, -2.5f},  {0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Vect2 p(centre.x + c.dx * size.x, centre.y + c.dy * size.y);
        QuorSound::updateLoopingSoundPosition(4, p);
        EXPECT_FLOAT_EQ(Param(hum, "pan"), c.pan) << c.dx << "," << c.dy;
        EXPECT_FLOAT_EQ(Param(hum, "distance"), c.distance) << c.dx << "," << c.dy;
    }
    // A 2D looping sound of the same owner is left unchanged and plays centred.
    QuorSound::playLoopingSound(4, "drask/Fx/drone", Vect2(0, 0));
    QuorSound::updateLoopingSoundPosition(4, Vect2(150, 50));
    float pan = 1.0f;
    ASSERT_EQ(S().mLoopingSounds.at(4)[1].mEvent->GetChannel().GetPan(&pan), snd::OK);
    EXPECT_EQ(pan, 0.0f);
    ASSERT_EQ(hum->GetChannel().GetPan(&pan), snd::OK);
    EXPECT_EQ(pan, 0.5f);
    EXPECT_TRUE(log.Texts(db::SND__ID).size() == 0);
}

TEST_F(QuorSoundTest, OneShotWithPositionIsPannedInTheMix)
{
    Boot();
    QuorSound::Update(0.0f, Vect2(100, 0), Vect2(200, 100));
    QuorSound::playSound("drask/Fx/flat3d", Vect2(150, 0));  // a quarter view right: pan 0.25
    EXPECT_EQ(S().m_eventSystem->CountEventInstances(), 1);  // released, still playing
    std::vector<float> out = Render(64);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    QuorSound::playSound("drask/Fx/flat");  // volume 0.5, centred
    out = Render(64);
    EXPECT_FLOAT_EQ(out[0], 0.25f + 0.25f);
    EXPECT_FLOAT_EQ(out[1], 0.5f + 0.25f);
    log.lines.clear();
    QuorSound::playSound("drask/Fx/none", Vect2(0, 0));
    std::vector<std::string> expect = {Err(snd::ERR_EVENT_NOTFOUND), "Could not play drask/Fx/none"};
    EXPECT_EQ(log.Texts(db::SND__ID), expect);
    Render(48000);  // both end
    QuorSound::Update(0.0f, Vect2(100, 0), Vect2(200, 100));
    EXPECT_EQ(S().m_eventSystem->CountEventInstances(), 0);
}

// One-shots asked for in a loop, past every instance the system has: the
// refusals are told at the 1st, 10th, 100th... of each event, not per call;
// an event that is missing still says so each time.
TEST_F(QuorSoundTest, OneShotsRefusedForWantOfAnInstanceAreToldAtPowersOfTen)
{
    Boot();
    for (int i = 0; i < 64 + 1500; ++i) QuorSound::playSound("drask/Fx/flat");
    for (int i = 0; i < 20; ++i) QuorSound::playSound("drask/Fx/flat3d", Vect2(0, 0));
    const std::vector<std::string> expect = {
        "Could not play drask/Fx/flat: every instance is playing (1 times so far)",
        "Could not play drask/Fx/flat: every instance is playing (10 times so far)",
        "Could not play drask/Fx/flat: every instance is playing (100 times so far)",
        "Could not play drask/Fx/flat: every instance is playing (1000 times so far)",
        "Could not play drask/Fx/flat3d: every instance is playing (1 times so far)",
        "Could not play drask/Fx/flat3d: every instance is playing (10 times so far)",
    };
    EXPECT_EQ(log.Texts(db::SND__ID), expect);
    log.lines.clear();
    QuorSound::playSound("drask/Fx/none");
    QuorSound::playSound("drask/Fx/none");
    EXPECT_EQ(log.Texts(db::SND__ID).size(), 4u);
}

TEST_F(QuorSoundTest, LoopingSoundsArePerOwnerAndPerName)
{
    Boot();
    const Vect2 at(0, 0);
    QuorSound::playLoopingSound(7, "drask/Fx/hum", at);
    QuorSound::playLoopingSound(7, "drask/FX/HUM", at);  // the same name hash
    ASSERT_EQ(S().mLoopingSounds.at(7).size(), 1u);
    EXPECT_EQ(S().m_eventSystem->CountEventInstances(), 1);
    QuorSound::playLoopingSound(7, "drask/Fx/buzz", at);
    QuorSound::playLoopingSound(3, "drask/Fx/hum", at);
    ASSERT_EQ(S().mLoopingSounds.at(7).size(), 2u);
    EXPECT_EQ(S().mLoopingSounds.at(7)[1].mNameHash, Util::HashI("drask/Fx/buzz"));
    EXPECT_EQ(QuorSound::GetSoundSystem()->CountPlayingVoices(), 3);

    QuorSound::stopLoopingSound(7, "drask/Fx/nothing");
    QuorSound::stopLoopingSound(99, "drask/Fx/hum");
    EXPECT_EQ(S().mLoopingSounds.size(), 2u);
    QuorSound::stopLoopingSound(7, "drask/Fx/hum");
    ASSERT_EQ(S().mLoopingSounds.at(7).size(), 1u);
    EXPECT_EQ(S().mLoopingSounds.at(7)[0].mNameHash, Util::HashI("drask/Fx/buzz"));
    QuorSound::stopLoopingSound(7, "drask/Fx/buzz");
    EXPECT_EQ(S().mLoopingSounds.count(7), 0u);
    EXPECT_EQ(QuorSound::GetSoundSystem()->CountPlayingVoices(), 1);

    // An unknown name leaves the owner's (empty) entry and logs only the failed get.
    log.lines.clear();
    QuorSound::playLoopingSound(5, "drask/Fx/none", at);
    EXPECT_EQ(log.Texts(db::SND__ID), std::vector<std::string>{Err(snd::ERR_EVENT_NOTFOUND)});
    EXPECT_TRUE(S().mLoopingSounds.at(5).empty());

    QuorSound::playLoopingSound(8, "drask/Fx/hum", at);
    QuorSound::playLoopingSound(8, "drask/Fx/buzz", at);
    QuorSound::stopAllLoopingSoundsForOwner(8);
    EXPECT_EQ(S().mLoopingSounds.count(8), 0u);
    QuorSound::stopAllLoopingSounds();
    EXPECT_TRUE(S().mLoopingSounds.empty());
    EXPECT_EQ(QuorSound::GetSoundSystem()->CountPlayingVoices(), 0);
    EXPECT_EQ(S().m_eventSystem->CountEventInstances(), 0);
}

TEST_F(QuorSoundTest, MusicEventsReplaceEachOther)
{
    Boot();
    QuorSound::playMusic("drask/Music/startGame");
    snd::Event* first = S().m_musicEvent;
    ASSERT_NE(first, nullptr);
    QuorSound::playMusic("drask/Music/boss");
    ASSERT_NE(S().m_musicEvent, nullptr);
    EXPECT_EQ(S().m_eventSystem->CountEventInstances(), 1);
    EXPECT_EQ(QuorSound::GetSoundSystem()->CountPlayingVoices(), 1);
    QuorSound::stopMusic();
    EXPECT_EQ(S().m_musicEvent, nullptr);
    EXPECT_EQ(QuorSound::GetSoundSystem()->CountPlayingVoices(), 0);
    log.lines.clear();
    QuorSound::playMusic("drask/Music/none");
    std::vector<std::string> expect = {Err(snd::ERR_EVENT_NOTFOUND), "Could not play drask/Music/none"};
    EXPECT_EQ(log.Texts(db::SND__ID), expect);
}

TEST_F(QuorSoundTest, DurationCuesArePreparedOnceAndKilled)
{
    Boot();
    uint32_t id = 0;
    EXPECT_TRUE(QuorSound::GetCueIDFromString("boss", id));
    EXPECT_EQ(id, 2u);
    EXPECT_FALSE(QuorSound::GetCueIDFromString("nothing", id));
    QuorSound::StartDurationMusicCue("boss");
    QuorSound::StartDurationMusicCue("boss");
    ASSERT_EQ(S().mPrompts.size(), 1u);
    snd::MusicPrompt* prompt = S().mPrompts.at(2);
    EXPECT_EQ(S().m_musicSystem->CountPrompts(), 1);
    EXPECT_TRUE(prompt->IsActive());
    QuorSound::StopDurationMusicCue("boss");
    EXPECT_FALSE(prompt->IsActive());
    EXPECT_EQ(S().mPrompts.size(), 1u);  // kept for the next start
    QuorSound::StartDurationMusicCue("boss");
    EXPECT_TRUE(prompt->IsActive());
    QuorSound::killAllPrompts();
    EXPECT_TRUE(S().mPrompts.empty());
    EXPECT_EQ(S().m_musicSystem->CountPrompts(), 0);
    EXPECT_EQ(QuorSound::GetSoundSystem()->CountPlayingVoices(), 0);
    QuorSound::StopDurationMusicCue("boss");  // nothing held: nothing happens
    QuorSound::StartDurationMusicCue("nothing");
    EXPECT_TRUE(S().mPrompts.empty());
    EXPECT_TRUE(log.Texts(db::SND__ID).empty());
}

TEST_F(QuorSoundTest, ADurationCueEndsAMuteButLoopsStayPaused)
{
    Boot();
    QuorSound::playLoopingSound(1, "drask/Fx/hum", Vect2(0, 0));
    QuorSound::MuteSounds();
    bool paused = false;
    ASSERT_EQ(S().mLoopingSounds.at(1)[0].mEvent->GetChannel().GetPaused(&paused), snd::OK);
    EXPECT_TRUE(paused);
    EXPECT_EQ(MusicSystemVolume(), 0.25f);
    QuorSound::StartDurationMusicCue("boss");
    EXPECT_EQ(MusicSystemVolume(), 1.0f);
    ASSERT_EQ(S().mLoopingSounds.at(1)[0].mEvent->GetChannel().GetPaused(&paused), snd::OK);
    EXPECT_TRUE(paused);
    QuorSound::UnmuteSounds();
    ASSERT_EQ(S().mLoopingSounds.at(1)[0].mEvent->GetChannel().GetPaused(&paused), snd::OK);
    EXPECT_FALSE(paused);
}

TEST_F(QuorSoundTest, InstantCuesAndMusicParameters)
{
    Boot();
    QuorSound::InstantMusicCue("victory");
    EXPECT_EQ(QuorSound::GetSoundSystem()->CountPlayingVoices(), 1);
    QuorSound::InstantMusicCue("nothing");
    EXPECT_EQ(QuorSound::GetSoundSystem()->CountPlayingVoices(), 1);
    EXPECT_EQ(QuorSound::GetParameterValue("intensity"), 0.5f);
    QuorSound::SetParameterValue("intensity", 0.9f);
    EXPECT_EQ(QuorSound::GetParameterValue("intensity"), 0.9f);
    QuorSound::SetParameterValue("nothing", 0.9f);
    EXPECT_EQ(QuorSound::GetParameterValue("nothing"), 0.0f);
    uint32_t id = 0;
    EXPECT_TRUE(QuorSound::GetMusicParamIDFromString("intensity", id));
    EXPECT_EQ(id, 5u);
    QuorSound::StopAllSounds();
    EXPECT_EQ(QuorSound::GetSoundSystem()->CountPlayingVoices(), 0);
    EXPECT_EQ(QuorSound::GetParameterValue("intensity"), 0.5f);  // the music system was reset
    EXPECT_TRUE(log.Texts(db::SND__ID).empty());
}

TEST_F(QuorSoundTest, ReverbPresetsAndReset)
{
    Boot();
    snd::System* system = QuorSound::GetSoundSystem();
    snd::ReverbProperties now;
    QuorSound::SetReverb("cave");
    ASSERT_EQ(system->GetReverbProperties(&now), snd::OK);
    EXPECT_EQ(now, (snd::ReverbProperties{0.35f, 0.5f, 0.12f}));
    QuorSound::SetReverb("nowhere");  // unknown: no change, no message
    ASSERT_EQ(system->GetReverbProperties(&now), snd::OK);
    EXPECT_EQ(now.wet, 0.35f);
    QuorSound::ResetReverb();
    ASSERT_EQ(system->GetReverbProperties(&now), snd::OK);
    EXPECT_EQ(now, snd::ReverbProperties{});
    EXPECT_TRUE(log.Texts(db::SND__ID).empty());
}

TEST_F(QuorSoundTest, SwitchesSilenceSoundOrMusic)
{
    Boot();
    QuorSound::SetSwitches(true, false);
    QuorSound::playSound("drask/Fx/flat");
    QuorSound::playLoopingSound(1, "drask/Fx/hum", Vect2(0, 0));
    QuorSound::playMusic("drask/Music/boss");
    QuorSound::StartDurationMusicCue("boss");
    EXPECT_EQ(QuorSound::GetSoundSystem()->CountPlayingVoices(), 0);
    QuorSound::SetSwitches(false, true);
    QuorSound::playMusic("drask/Music/boss");
    QuorSound::InstantMusicCue("victory");
    QuorSound::StartDurationMusicCue("boss");
    EXPECT_EQ(QuorSound::GetSoundSystem()->CountPlayingVoices(), 0);
    QuorSound::playSound("drask/Fx/flat");
    EXPECT_EQ(QuorSound::GetSoundSystem()->CountPlayingVoices(), 1);
    EXPECT_TRUE(log.Texts(db::SND__ID).empty());
}

TEST_F(QuorSoundTest, MissingOrCorruptProjectLeavesTheGameSilent)
{
    ASSERT_TRUE(QuorSound::Initialize());
    log.lines.clear();
    QuorSound::Load("missing.fev");
    EXPECT_EQ(log.Texts(db::SND__ID), std::vector<std::string>{Err(snd::ERR_FILE_NOTFOUND)});
    dir.Write("sound/corrupt.fev", std::string("drask-sound-project 1\nproject x\nevent x/g/e file=../../etc\n"));
    log.lines.clear();
    QuorSound::Load("corrupt.fev");
    std::vector<std::string> lines = log.Texts(db::SND__ID);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Sound project sound/corrupt.fev, line 3: bad media file name");
    EXPECT_EQ(lines[1], Err(snd::ERR_PROJECT_FORMAT));
    // A project whose samples are damaged loads, and those events do not play.
    std::vector<uint8_t> cut = MakeWav16(Constant(1000, 100), 1, 48000);
    cut.resize(cut.size() / 2);
    dir.Write("sound/cut.wav", cut);
    dir.Write("sound/damaged.fev", std::string("drask-sound-project 1\nproject y\nevent y/g/e file=cut.wav\n"));
    log.lines.clear();
    QuorSound::Load("damaged.fev");
    lines = log.Texts(db::SND__ID);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "Sound file sound/cut.wav of event y/g/e refused: " + std::string(snd::ResultText(snd::ERR_FORMAT)));
    EXPECT_EQ(lines[1], Err(snd::ERR_FORMAT));
    QuorSound::playSound("y/g/e");
    EXPECT_TRUE(log.Has(db::SND__ID, "Could not play y/g/e"));
    EXPECT_EQ(QuorSound::GetSoundSystem()->CountPlayingVoices(), 0);
    QuorSound::Update(0.1f, Vect2(0, 0), Vect2(10, 10));
}

TEST_F(QuorSoundTest, FinalizeEndsEverything)
{
    Boot();
    QuorSound::playLoopingSound(1, "drask/Fx/hum", Vect2(0, 0));
    QuorSound::playMusic("drask/Music/startGame");
    QuorSound::StartDurationMusicCue("boss");
    QuorSound::Finalize();
    EXPECT_FALSE(QuorSound::Initialized());
    EXPECT_EQ(S().m_eventSystem, nullptr);
    EXPECT_TRUE(S().mLoopingSounds.empty());
    EXPECT_TRUE(S().mPrompts.empty());
    EXPECT_EQ(QuorSound::GetSoundSystem(), nullptr);
    QuorSound::playSound("drask/Fx/flat");  // no event system: returns at once
    EXPECT_TRUE(log.Texts(db::SND__ID).empty());
}

TEST_F(QuorSoundTest, FileHooksReadThroughTheVirtualFileSystem)
{
    dir.Write("sound/ten.bin", std::string("0123456789"));
    unsigned size = 0;
    void* handle = nullptr;
    EXPECT_EQ(QuorSound::Q_SOUND_FILE_OPENCALLBACK("sound/none.bin", 0, &size, &handle, nullptr),
              snd::ERR_FILE_NOTFOUND);
    ASSERT_EQ(QuorSound::Q_SOUND_FILE_OPENCALLBACK("sound/ten.bin", 0, &size, &handle, nullptr), snd::OK);
    EXPECT_EQ(size, 10u);
    char buffer[16] = {};
    unsigned got = 0;
    EXPECT_EQ(QuorSound::Q_SOUND_FILE_READCALLBACK(handle, buffer, 4, &got, nullptr), snd::OK);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(QuorSound::Q_SOUND_FILE_SEEKCALLBACK(handle, 8, nullptr), snd::OK);
    EXPECT_EQ(QuorSound::Q_SOUND_FILE_READCALLBACK(handle, buffer, 4, &got, nullptr), snd::ERR_FILE_EOF);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(QuorSound::Q_SOUND_FILE_CLOSECALLBACK(handle, nullptr), snd::OK);
}

TEST_F(QuorSoundTest, MemoryHooksKeepContentsAcrossReallocation)
{
    auto* block = static_cast<unsigned char*>(QuorSound::Q_SOUND_ALLOC(8, 0, "test"));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "abcdefgh", 8);
    block = static_cast<unsigned char*>(QuorSound::Q_SOUND_REALLOC(block, 64, 0, "test"));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "abcdefgh", 8), 0);
    block = static_cast<unsigned char*>(QuorSound::Q_SOUND_REALLOC(block, 3, 0, "test"));
    EXPECT_EQ(std::memcmp(block, "abc", 3), 0);
    QuorSound::Q_SOUND_FREE(block, 0, "test");
    QuorSound::Q_SOUND_FREE(nullptr, 0, "test");
    void* fresh = QuorSound::Q_SOUND_REALLOC(nullptr, 5, 0, "test");
    ASSERT_NE(fresh, nullptr);
    QuorSound::Q_SOUND_FREE(fresh, 0, "test");
}

}  // namespace
