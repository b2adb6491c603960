#include "platform/sound/sound_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/sound_test_util.h"

using namespace soundtest;

namespace {

const std::string kSoundEventsOggFixture = std::string(DRASK_FIXTURES_DIR) + "/sound/tone_1k_half.ogg";

// A ramp whose frame i holds i * 100: every rendered frame names its source frame.
std::vector<int16_t> Ramp(int frames)
{
    std::vector<int16_t> out;
    for (int i = 0; i < frames; ++i) out.push_back(int16_t(i * 100));
    return out;
}

const char* kProject = R"(drask-sound-project 1
project test
category game
category music volume=1
event test/fx/flat file=flat.wav category=game volume=0.5
event test/fx/ramp file=ramp.wav category=game
event test/fx/rampLoop file=ramp.wav category=game loop=1
event test/fx/flat3d file=flat.wav category=game mode=3d
event test/fx/slow file=slow.wav category=game
event test/fx/slowRamp file=slowramp.wav category=game
event test/fx/stereo file=stereo.wav category=game
event test/other/tone file=tone.ogg category=game
event test/music/stream file=tone.ogg category=music stream=1 loop=1
event test/music/stinger file=flat.wav category=music
event test/fx/click file=click.wav
cue win id=7 event=test/music/stinger
parameter mood id=3 value=0.25
reverb room wet=0.5 decay=0.5 delay=0.01
)";

class SoundEvents : public testing::Test {
protected:
    void SetUp() override
    {
        dir.Write("sound/flat.wav", MakeWav16(Constant(2000, 16384), 1, 48000));
        dir.Write("sound/ramp.wav", MakeWav16(Ramp(100), 1, 48000));
        dir.Write("sound/slow.wav", MakeWav16(Constant(100, 16384), 1, 24000));
        dir.Write("sound/slowramp.wav", MakeWav16(Ramp(100), 1, 24000));
        std::vector<int16_t> stereo;
        for (int i = 0; i < 100; ++i) stereo.insert(stereo.end(), {8192, -16384});
        dir.Write("sound/stereo.wav", MakeWav16(stereo, 2, 48000));
        dir.Write("sound/click.wav", MakeWav16({16384}, 1, 48000));
        dir.Write("sound/tone.ogg", ReadAll(kSoundEventsOggFixture));
        dir.Write("sound/test.fev", kProject);
        ASSERT_EQ(snd::EventSystem::Create(&events), snd::OK);
        ASSERT_EQ(events->GetSystemObject(&system), snd::OK);
        ASSERT_EQ(events->Init(16), snd::OK);
        ASSERT_EQ(events->SetMediaPath((dir.Path() + "/sound/").c_str()), snd::OK);
    }
    void TearDown() override
    {
        if (events) events->Release();
    }

    void LoadAll()
    {
        snd::EventProject* project = nullptr;
        ASSERT_EQ(events->Load("test.fev", &project), snd::OK);
        int groups = 0;
        ASSERT_EQ(project->GetNumGroups(&groups), snd::OK);
        for (int i = 0; i < groups; ++i) {
            snd::EventGroup* group = nullptr;
            ASSERT_EQ(project->GetGroupByIndex(i, true, &group), snd::OK);
            ASSERT_EQ(group->LoadEventData(snd::EventResource::StreamsAndSamples, snd::EVENT_DEFAULT), snd::OK);
        }
        snd::MusicSystem* music = nullptr;
        ASSERT_EQ(events->GetMusicSystem(&music), snd::OK);
        ASSERT_EQ(music->LoadSoundData(snd::EventResource::Samples, snd::EVENT_DEFAULT), snd::OK);
    }

    snd::Event* Start(const char* name)
    {
        snd::Event* e = nullptr;
        EXPECT_EQ(events->GetEvent(name, snd::EVENT_ERROR_ON_DISKACCESS, &e), snd::OK) << name;
        if (e) {
            EXPECT_EQ(e->Start(), snd::OK);
        }
        return e;
    }

    std::vector<float> Render(int frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        system->Mix(out.data(), frames);
        return out;
    }

    snd::EventCategory* Category(const char* child)
    {
        snd::EventCategory* master = nullptr;
        EXPECT_EQ(events->GetCategory("master", &master), snd::OK);
        if (!child) return master;
        snd::EventCategory* c = nullptr;
        EXPECT_EQ(master->GetCategory(child, &c), snd::OK);
        return c;
    }

    FakeOutputScope output;
    LogCapture log;
    TempDir dir;
    snd::EventSystem* events = nullptr;
    snd::System* system = nullptr;
};

TEST_F(SoundEvents, RendersAnEventAtItsLevelInTheCentre)
{
    LoadAll();
    Start("test/fx/flat");
    std::vector<float> out = Render(512);
    // 0.5 of full scale at event volume 0.5, both sides alike.
    for (size_t i = 0; i < 512; ++i) {
        ASSERT_FLOAT_EQ(out[2 * i], 0.25f) << i;
        ASSERT_FLOAT_EQ(out[2 * i + 1], 0.25f) << i;
    }
}

TEST_F(SoundEvents, PanAndDistanceParametersShapeA3dEvent)
{
    LoadAll();
    snd::Event* e = Start("test/fx/flat3d");
    snd::EventParameter* pan = nullptr;
    snd::EventParameter* distance = nullptr;
    ASSERT_EQ(e->GetParameter("pan", &pan), snd::OK);
    ASSERT_EQ(e->GetParameter("distance", &distance), snd::OK);
    struct Case {
        float pan, distance, left, right;
    } cases[] = {
        {0.0f, 0.0f, 0.5f, 0.5f},    // centre of the view
        {0.25f, 0.0f, 0.25f, 0.5f},  // half right: the left side halves
        {-0.5f, 0.0f, 0.5f, 0.0f},   // left edge: full left
        {2.0f, 0.0f, 0.0f, 0.5f},    // far right clamps to full right
        {0.0f, 1.0f, 0.25f, 0.25f},  // half a view off: half volume
        {0.0f, -2.0f, 0.0f, 0.0f},   // well off the view: silent
    };
    for (const Case& c : cases) {
        ASSERT_EQ(pan->SetValue(c.pan), snd::OK);
        ASSERT_EQ(distance->SetValue(c.distance), snd::OK);
        Render(256);  // the change ramps over one block
        std::vector<float> out = Render(64);
        EXPECT_FLOAT_EQ(out[0], c.left) << c.pan << " " << c.distance;
        EXPECT_FLOAT_EQ(out[1], c.right) << c.pan << " " << c.distance;
    }
    // A 2D event has neither parameter.
    snd::Event* flat = Start("test/fx/flat");
    snd::EventParameter* none = nullptr;
    EXPECT_EQ(flat->GetParameter("pan", &none), snd::ERR_EVENT_NOTFOUND);
    EXPECT_EQ(none, nullptr);
}

TEST_F(SoundEvents, StereoSourcesKeepTheirSides)
{
    LoadAll();
    Start("test/fx/stereo");
    std::vector<float> out = Render(16);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], -0.5f);
}

TEST_F(SoundEvents, LoopingEventsWrapAndOneShotsEnd)
{
    LoadAll();
    snd::Event* loop = Start("test/fx/rampLoop");
    std::vector<float> out = Render(350);
    for (size_t i = 0; i < 350; ++i) ASSERT_FLOAT_EQ(out[2 * i], float((i % 100) * 100) / 32768.0f) << i;
    ASSERT_EQ(loop->Stop(false), snd::OK);
    ASSERT_EQ(loop->Release(false, true), snd::OK);

    snd::Event* once = Start("test/fx/ramp");
    ASSERT_EQ(once->Release(false, true), snd::OK);  // plays on to its end
    EXPECT_EQ(events->CountEventInstances(), 1);
    out = Render(350);
    for (size_t i = 0; i < 350; ++i) ASSERT_FLOAT_EQ(out[2 * i], i < 100 ? float(i * 100) / 32768.0f : 0.0f) << i;
    EXPECT_EQ(system->CountPlayingVoices(), 0);
    ASSERT_EQ(events->Update(), snd::OK);
    EXPECT_EQ(events->CountEventInstances(), 0);
}

TEST_F(SoundEvents, OtherRatesAreResampled)
{
    LoadAll();
    Start("test/fx/slow");  // 100 frames at 24 kHz
    std::vector<float> out = Render(300);
    for (size_t i = 0; i < 199; ++i) ASSERT_FLOAT_EQ(out[2 * i], 0.5f) << i;
    for (size_t i = 200; i < 300; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;
    // Between source frames the value is interpolated: output frame n sits at source frame n / 2.
    Start("test/fx/slowRamp");
    out = Render(198);
    for (size_t i = 0; i < 198; ++i) ASSERT_NEAR(out[2 * i], float(i * 50) / 32768.0f, 1e-6f) << i;
}

TEST_F(SoundEvents, CategoriesScaleTheirEvents)
{
    LoadAll();
    Start("test/fx/flat");
    Start("test/music/stinger");  // 0.5 of full scale
    ASSERT_EQ(Category("game")->SetVolume(0.5f), snd::OK);
    ASSERT_EQ(Category("music")->SetVolume(0.0f), snd::OK);
    Render(256);
    EXPECT_FLOAT_EQ(Render(4)[0], 0.125f);
    ASSERT_EQ(Category("music")->SetVolume(1.0f), snd::OK);
    ASSERT_EQ(Category(nullptr)->SetVolume(0.0f), snd::OK);
    Render(256);
    EXPECT_FLOAT_EQ(Render(4)[0], 0.0f);
    ASSERT_EQ(Category(nullptr)->SetVolume(1.0f), snd::OK);
    Render(256);
    EXPECT_FLOAT_EQ(Render(4)[0], 0.625f);
    // The music system sits below the music category.
    snd::MusicSystem* music = nullptr;
    ASSERT_EQ(events->GetMusicSystem(&music), snd::OK);
    ASSERT_EQ(music->SetVolume(0.25f), snd::OK);
    ASSERT_EQ(music->PromptCue(7), snd::OK);
    Render(256);
    EXPECT_FLOAT_EQ(Render(4)[0], 0.625f + 0.125f);
    ASSERT_EQ(Category("music")->SetVolume(0.0f), snd::OK);  // silences the cue too
    Render(256);
    EXPECT_FLOAT_EQ(Render(4)[0], 0.125f);
}

TEST_F(SoundEvents, PausedEventsHoldTheirPlace)
{
    LoadAll();
    snd::Event* e = Start("test/fx/ramp");
    Render(10);
    ASSERT_EQ(e->SetPaused(true), snd::OK);
    EXPECT_EQ(Render(50)[0], 0.0f);
    ASSERT_EQ(e->SetPaused(false), snd::OK);
    EXPECT_FLOAT_EQ(Render(1)[0], 1000.0f / 32768.0f);  // frame 10 comes next
}

TEST_F(SoundEvents, StreamedOggPlaysItsToneAndLoops)
{
    LoadAll();
    Start("test/music/stream");
    std::vector<float> out = Render(30000);  // two and a half passes of 12000 frames
    for (size_t pass = 0; pass < 2; ++pass) {
        double rms = Rms(out, 0, pass * 12000 + 2000, pass * 12000 + 10000);
        EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.01) << pass;
    }
    EXPECT_EQ(system->CountPlayingVoices(), 1);
}

TEST_F(SoundEvents, SampledOggMatchesItsDecode)
{
    LoadAll();
    Start("test/other/tone");
    std::vector<float> out = Render(13000);
    EXPECT_NEAR(Rms(out, 0, 2000, 10000), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_EQ(Peak(out, 0, 12000), 0.0f);
    EXPECT_EQ(system->CountPlayingVoices(), 0);
}

TEST_F(SoundEvents, ReverbPresetEchoesTheMix)
{
    LoadAll();
    snd::ReverbProperties room;
    ASSERT_EQ(events->GetReverbPreset("room", &room), snd::OK);
    EXPECT_EQ(room, (snd::ReverbProperties{0.5f, 0.5f, 0.01f}));
    EXPECT_EQ(events->GetReverbPreset("nowhere", &room), snd::ERR_EVENT_NOTFOUND);
    ASSERT_EQ(events->SetReverbProperties(&room), snd::OK);
    snd::ReverbProperties now;
    ASSERT_EQ(system->GetReverbProperties(&now), snd::OK);
    EXPECT_EQ(now, room);
    Start("test/fx/click");  // one frame at 0.5
    std::vector<float> out = Render(1000);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * 480], 0.25f);   // 10 ms later: the wet echo
    EXPECT_FLOAT_EQ(out[2 * 960], 0.125f);  // and its decayed repeat
    EXPECT_FLOAT_EQ(out[2 * 100], 0.0f);
}

TEST_F(SoundEvents, MusicCuesPromptsAndParameters)
{
    LoadAll();
    snd::MusicSystem* music = nullptr;
    ASSERT_EQ(events->GetMusicSystem(&music), snd::OK);
    uint32_t id = 0;
    ASSERT_EQ(music->FindCue("win", &id), snd::OK);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(music->FindCue("lose", &id), snd::ERR_EVENT_NOTFOUND);
    ASSERT_EQ(music->FindParameter("mood", &id), snd::OK);
    EXPECT_EQ(id, 3u);
    float value = 0.0f;
    ASSERT_EQ(music->GetParameterValue(3, &value), snd::OK);
    EXPECT_EQ(value, 0.25f);
    ASSERT_EQ(music->SetParameterValue(3, 0.75f), snd::OK);
    ASSERT_EQ(music->GetParameterValue(3, &value), snd::OK);
    EXPECT_EQ(value, 0.75f);
    EXPECT_EQ(music->SetParameterValue(4, 1.0f), snd::ERR_EVENT_NOTFOUND);

    snd::MusicPrompt* prompt = nullptr;
    ASSERT_EQ(music->PrepareCue(7, &prompt), snd::OK);
    EXPECT_FALSE(prompt->IsActive());
    ASSERT_EQ(prompt->Begin(), snd::OK);
    EXPECT_TRUE(prompt->IsActive());
    EXPECT_FLOAT_EQ(Render(4)[0], 0.5f);
    ASSERT_EQ(prompt->End(), snd::OK);
    EXPECT_FALSE(prompt->IsActive());
    EXPECT_EQ(Render(4)[0], 0.0f);
    ASSERT_EQ(prompt->Begin(), snd::OK);
    ASSERT_EQ(music->Reset(), snd::OK);  // stops the cue, restores the parameter
    EXPECT_FALSE(prompt->IsActive());
    ASSERT_EQ(music->GetParameterValue(3, &value), snd::OK);
    EXPECT_EQ(value, 0.25f);
    EXPECT_EQ(music->CountPrompts(), 1);
    ASSERT_EQ(prompt->Release(), snd::OK);
    EXPECT_EQ(music->CountPrompts(), 0);
    EXPECT_EQ(music->PrepareCue(8, &prompt), snd::ERR_EVENT_NOTFOUND);
}

TEST_F(SoundEvents, EventDataMustBeLoadedWhenDiskAccessIsRefused)
{
    snd::EventProject* project = nullptr;
    ASSERT_EQ(events->Load("test.fev", &project), snd::OK);
    snd::Event* e = nullptr;
    EXPECT_EQ(events->GetEvent("test/fx/flat", snd::EVENT_ERROR_ON_DISKACCESS, &e), snd::ERR_EVENT_NEEDS_LOAD);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(events->GetEvent("test/fx/flat", snd::EVENT_DEFAULT, &e), snd::OK);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(events->GetEvent("test/fx/none", snd::EVENT_DEFAULT, &e), snd::ERR_EVENT_NOTFOUND);
}

// The game names character events with its own prefix ("Drask/Character/")
// whatever case the project's name is written in.
TEST_F(SoundEvents, EventPathsAreFoundWhateverTheirCase)
{
    LoadAll();
    for (const char* name : {"test/fx/flat", "Test/fx/flat", "TEST/FX/FLAT", "test/Music/Stream"}) {
        snd::Event* e = nullptr;
        EXPECT_EQ(events->GetEvent(name, snd::EVENT_ERROR_ON_DISKACCESS, &e), snd::OK) << name;
        EXPECT_NE(e, nullptr) << name;
    }
    snd::Event* e = nullptr;
    EXPECT_EQ(events->GetEvent("Test/fx/flatter", snd::EVENT_DEFAULT, &e), snd::ERR_EVENT_NOTFOUND);
}

TEST_F(SoundEvents, InstancesAreLimitedToTheChannels)
{
    LoadAll();
    std::vector<snd::Event*> held;
    for (int i = 0; i < 16; ++i) held.push_back(Start("test/fx/flat"));
    snd::Event* e = nullptr;
    EXPECT_EQ(events->GetEvent("test/fx/flat", snd::EVENT_DEFAULT, &e), snd::ERR_EVENT_FAILED);
    ASSERT_EQ(held[0]->Release(false, true), snd::OK);  // still playing: the slot stays taken
    EXPECT_EQ(events->GetEvent("test/fx/flat", snd::EVENT_DEFAULT, &e), snd::ERR_EVENT_FAILED);
    Render(2000);  // it ends
    EXPECT_EQ(events->GetEvent("test/fx/flat", snd::EVENT_DEFAULT, &e), snd::OK);
}

TEST_F(SoundEvents, BadProjectsAreRefusedWithALogLine)
{
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"wrong magic", "sound-project 1\nproject p\n"},
        {"wrong version", "drask-sound-project 2\nproject p\n"},
        {"no project line", "drask-sound-project 1\ncategory game\n"},
        {"event outside the project", "drask-sound-project 1\nproject p\nevent q/g/e file=a.wav\n"},
        {"event without group", "drask-sound-project 1\nproject p\nevent p/e file=a.wav\n"},
        {"file climbing out", "drask-sound-project 1\nproject p\nevent p/g/e file=../a.wav\n"},
        {"absolute file", "drask-sound-project 1\nproject p\nevent p/g/e file=/etc/passwd\n"},
        {"unknown category", "drask-sound-project 1\nproject p\nevent p/g/e file=a.wav category=x\n"},
        {"volume out of range", "drask-sound-project 1\nproject p\nevent p/g/e file=a.wav volume=2\n"},
        {"volume not a number", "drask-sound-project 1\nproject p\nevent p/g/e file=a.wav volume=1x\n"},
        {"bad loop flag", "drask-sound-project 1\nproject p\nevent p/g/e file=a.wav loop=yes\n"},
        {"unknown key", "drask-sound-project 1\nproject p\nevent p/g/e file=a.wav colour=red\n"},
        {"repeated event", "drask-sound-project 1\nproject p\nevent p/g/e file=a.wav\nevent p/g/e file=b.wav\n"},
        {"event repeated in another case",
         "drask-sound-project 1\nproject p\nevent p/g/e file=a.wav\nevent p/G/e file=b.wav\n"},
        {"unknown entry", "drask-sound-project 1\nproject p\nsample a.wav\n"},
        {"unknown parent", "drask-sound-project 1\nproject p\ncategory a parent=b\n"},
        {"cue without event", "drask-sound-project 1\nproject p\ncue c id=1 event=p/g/none\n"},
        {"repeated cue id",
         "drask-sound-project 1\nproject p\nevent p/g/e file=a.wav\ncue a id=1 event=p/g/e\ncue b id=1 event=p/g/e\n"},
        {"cue id too large",
         "drask-sound-project 1\nproject p\nevent p/g/e file=a.wav\ncue a id=4294967296 event=p/g/e\n"},
        {"reverb decay too high", "drask-sound-project 1\nproject p\nreverb r decay=1\n"},
        {"control character", std::string("drask-sound-project 1\nproject p\x01\n")},
        {"line too long", "drask-sound-project 1\nproject " + std::string(600, 'p') + "\n"},
        {"already loaded", kProject},
    };
    LoadAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.lines.clear();
        dir.Write("sound/bad.fev", c.text);
        snd::EventProject* project = reinterpret_cast<snd::EventProject*>(1);
        EXPECT_EQ(events->Load("bad.fev", &project), snd::ERR_PROJECT_FORMAT);
        EXPECT_EQ(project, nullptr);
        EXPECT_TRUE(log.HasPrefix(db::SND__ID, "Sound project " + dir.Path() + "/sound/bad.fev")) << c.what;
    }
    // Nothing of a refused project was kept.
    snd::Event* e = nullptr;
    EXPECT_EQ(events->GetEvent("p/g/e", snd::EVENT_DEFAULT, &e), snd::ERR_EVENT_NOTFOUND);
    EXPECT_EQ(events->Load("missing.fev", nullptr), snd::ERR_FILE_NOTFOUND);
}

TEST_F(SoundEvents, RandomlyDamagedProjectsAreLoadedOrRefused)
{
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const std::string base = kProject;
    for (int round = 0; round < 200; ++round) {
        std::string text = base;
        // Each round gets its own project name, so a surviving text loads anew.
        text.replace(text.find("project test"), 12, "project r" + std::to_string(round));
        int flips = 1 + int(next() % 6);
        for (int i = 0; i < flips; ++i) text[next() % text.size()] = char(next() % 128);
        if (next() % 4 == 0) text.resize(next() % text.size());
        dir.Write("sound/fuzz.fev", text);
        snd::Result r = events->Load("fuzz.fev", nullptr);
        EXPECT_TRUE(r == snd::OK || r == snd::ERR_PROJECT_FORMAT) << r;
    }
}

TEST_F(SoundEvents, CorruptOrMissingSamplesAreRefusedAndPlayNothing)
{
    std::vector<uint8_t> wav = MakeWav16(Constant(2000, 16384), 1, 48000);
    wav.resize(wav.size() - 10);  // truncated data chunk
    dir.Write("sound/cut.wav", wav);
    std::vector<uint8_t> ogg = ReadAll(kSoundEventsOggFixture);
    ogg.resize(ogg.size() - 100);
    dir.Write("sound/cut.ogg", ogg);
    std::vector<uint8_t> damaged = ReadAll(kSoundEventsOggFixture);
    damaged[damaged.size() / 2] ^= 0x01;  // whole, but one page fails its checksum
    dir.Write("sound/damaged.ogg", damaged);
    dir.Write("sound/broken.fev",
              "drask-sound-project 1\nproject broken\n"
              "event broken/a/cut file=cut.wav\nevent broken/b/cutOgg file=cut.ogg stream=1\n"
              "event broken/c/gone file=gone.wav\nevent broken/d/damaged file=damaged.ogg stream=1\n");
    snd::EventProject* project = nullptr;
    ASSERT_EQ(events->Load("broken.fev", &project), snd::OK);
    snd::Result expect[] = {snd::ERR_FORMAT, snd::ERR_FORMAT, snd::ERR_FILE_NOTFOUND, snd::ERR_FORMAT};
    const char* names[] = {"broken/a/cut", "broken/b/cutOgg", "broken/c/gone", "broken/d/damaged"};
    for (int i = 0; i < 4; ++i) {
        snd::EventGroup* group = nullptr;
        ASSERT_EQ(project->GetGroupByIndex(i, true, &group), snd::OK);
        EXPECT_EQ(group->LoadEventData(snd::EventResource::StreamsAndSamples, snd::EVENT_DEFAULT), expect[i]);
        snd::Event* e = nullptr;
        EXPECT_EQ(events->GetEvent(names[i], snd::EVENT_DEFAULT, &e), expect[i]);
        EXPECT_EQ(e, nullptr);
    }
    EXPECT_TRUE(
        log.HasPrefix(db::SND__ID, "Sound file " + dir.Path() + "/sound/cut.wav of event broken/a/cut refused"));
    EXPECT_EQ(system->CountPlayingVoices(), 0);
    EXPECT_EQ(Peak(Render(256), 0), 0.0f);
}

// ---- the low-level system ----------------------------------------------------

struct HookFile {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};
unsigned gClaimedSize = 0;
bool gOverReport = false;

snd::Result TestOpen(const char*, int, unsigned* size, void** handle, void**)
{
    auto* f = new HookFile;
    f->bytes = MakeWav16(Constant(100, 16384), 1, 48000);
    *size = gClaimedSize ? gClaimedSize : unsigned(f->bytes.size());
    *handle = f;
    return snd::OK;
}
snd::Result TestClose(void* handle, void*)
{
    delete static_cast<HookFile*>(handle);
    return snd::OK;
}
snd::Result TestRead(void* handle, void* buffer, unsigned size, unsigned* got, void*)
{
    auto* f = static_cast<HookFile*>(handle);
    unsigned n = unsigned(std::min<size_t>(size, f->bytes.size() - f->pos));
    std::memcpy(buffer, f->bytes.data() + f->pos, n);
    f->pos += n;
    *got = gOverReport ? n + 1000 : n;
    return n < size ? snd::ERR_FILE_EOF : snd::OK;
}
snd::Result TestSeek(void*, unsigned, void*)
{
    return snd::OK;
}

TEST(SoundSystem, FileHooksAreTrustedNoFurtherThanTheBuffer)
{
    FakeOutputScope output;
    snd::System* system = nullptr;
    ASSERT_EQ(snd::System::Create(&system), snd::OK);
    ASSERT_EQ(system->SetFileSystem(TestOpen, TestClose, TestRead, TestSeek, -1), snd::OK);
    std::vector<uint8_t> bytes;
    gClaimedSize = 0;
    gOverReport = false;
    EXPECT_EQ(system->ReadFile("x", 1u << 20, bytes), snd::OK);
    EXPECT_EQ(bytes.size(), 244u);
    gOverReport = true;  // a hook that claims more than it was asked for
    EXPECT_EQ(system->ReadFile("x", 1u << 20, bytes), snd::OK);
    EXPECT_EQ(bytes.size(), 244u);
    gOverReport = false;
    gClaimedSize = 1000;  // a file shorter than its stated size
    EXPECT_EQ(system->ReadFile("x", 1u << 20, bytes), snd::ERR_FILE_BAD);
    EXPECT_TRUE(bytes.empty());
    gClaimedSize = 0;
    EXPECT_EQ(system->ReadFile("x", 100, bytes), snd::ERR_FILE_BAD);  // over the limit
    EXPECT_EQ(system->SetFileSystem(TestOpen, nullptr, TestRead, TestSeek, -1), snd::ERR_INVALID_PARAM);
    system->Release();
}

unsigned gLiveBlocks = 0;
void* CountAlloc(unsigned size, unsigned, const char*)
{
    ++gLiveBlocks;
    return std::malloc(size);
}
void* CountRealloc(void* block, unsigned size, unsigned, const char*)
{
    return std::realloc(block, size);
}
void CountFree(void* block, unsigned, const char*)
{
    --gLiveBlocks;
    std::free(block);
}

TEST(SoundSystem, SampleMemoryGoesThroughTheHooks)
{
    FakeOutputScope output;
    EXPECT_EQ(
        snd::MemoryInitialize(reinterpret_cast<void*>(16), 64, CountAlloc, CountRealloc, CountFree, snd::MEMORY_ALL),
        snd::ERR_INVALID_PARAM);  // no pool of our own
    ASSERT_EQ(snd::MemoryInitialize(nullptr, 0, CountAlloc, CountRealloc, CountFree, snd::MEMORY_ALL), snd::OK);
    snd::System* system = nullptr;
    ASSERT_EQ(snd::System::Create(&system), snd::OK);
    EXPECT_EQ(snd::MemoryInitialize(nullptr, 0, nullptr, nullptr, nullptr, 0), snd::ERR_INITIALIZED);
    std::vector<uint8_t> wav = MakeWav16(Constant(100, 1), 1, 48000);
    snd::Sound* a = nullptr;
    snd::Sound* b = nullptr;
    ASSERT_EQ(system->CreateSoundFromMemory(wav.data(), wav.size(), false, &a), snd::OK);
    ASSERT_EQ(system->CreateSoundFromMemory(wav.data(), wav.size(), false, &b), snd::OK);
    EXPECT_EQ(gLiveBlocks, 2u);
    a->Release();
    EXPECT_EQ(gLiveBlocks, 1u);
    system->Release();  // frees what is left
    EXPECT_EQ(gLiveBlocks, 0u);
    ASSERT_EQ(snd::MemoryInitialize(nullptr, 0, nullptr, nullptr, nullptr, 0), snd::OK);
}

TEST(SoundSystem, StaleChannelHandlesAreRefused)
{
    FakeOutputScope output;
    snd::System* system = nullptr;
    ASSERT_EQ(snd::System::Create(&system), snd::OK);
    ASSERT_EQ(system->Init(2), snd::OK);
    std::vector<uint8_t> wav = MakeWav16(Constant(10, 100), 1, 48000);
    snd::Sound* sound = nullptr;
    ASSERT_EQ(system->CreateSoundFromMemory(wav.data(), wav.size(), false, &sound), snd::OK);
    snd::Channel first, second, third;
    ASSERT_EQ(system->PlaySound(sound, false, &first), snd::OK);
    ASSERT_EQ(system->PlaySound(sound, false, &second), snd::OK);
    EXPECT_EQ(system->PlaySound(sound, false, &third), snd::ERR_CHANNEL_ALLOC);
    ASSERT_EQ(first.Stop(), snd::OK);
    ASSERT_EQ(system->PlaySound(sound, false, &third), snd::OK);  // reuses the slot
    EXPECT_EQ(first.SetVolume(0.5f), snd::ERR_INVALID_HANDLE);    // the old handle does not reach it
    bool playing = true;
    EXPECT_EQ(first.IsPlaying(&playing), snd::ERR_INVALID_HANDLE);
    EXPECT_FALSE(playing);
    EXPECT_EQ(third.SetPan(1.5f), snd::ERR_INVALID_PARAM);
    sound->Release();  // stops its voices
    EXPECT_EQ(second.IsPlaying(&playing), snd::ERR_INVALID_HANDLE);
    system->Release();
}

TEST(SoundSystem, PlaysThroughSdlsNullDriver)
{
    // The silent output is SDL's null driver, which consumes the mix in real time.
    snd::System* system = nullptr;
    ASSERT_EQ(snd::System::Create(&system), snd::OK);
    ASSERT_EQ(system->SetOutput(snd::OutputType::Silent), snd::OK);
    ASSERT_EQ(system->Init(8), snd::OK);
    int rate = 0;
    system->GetSoftwareFormat(&rate, nullptr);
    EXPECT_GT(rate, 0);
    std::vector<uint8_t> wav = MakeWav16(Constant(480, 100), 1, 48000);  // 10 ms
    snd::Sound* sound = nullptr;
    ASSERT_EQ(system->CreateSoundFromMemory(wav.data(), wav.size(), false, &sound), snd::OK);
    snd::Channel channel;
    ASSERT_EQ(system->PlaySound(sound, false, &channel), snd::OK);
    // Wait (bounded) for the device thread to play it out.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (system->CountPlayingVoices() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(system->CountPlayingVoices(), 0);
    system->Release();
}

}  // namespace
