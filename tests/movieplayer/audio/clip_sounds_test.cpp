// The sounds movie clips own: the play list keeps a stopped clip with a
// playing sound, completion reaches the Sound object once, volumes and pans
// combine down the clip tree, and stopping or unloading silences a subtree
// with its streaming channels. Real clips over the recording renderer.
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/audio/as_sound.h"
#include "movieplayer/audio/audio.h"
#include "movieplayer/audio/sound_resource.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/sound/sound_data.h"
#include "tests/movieplayer/audio/sound_play_fixture.h"
#include "movieplayer/sound/sound_info.h"
#include "tests/movieplayer/sound/recording_sound_renderer.h"

namespace {

class ClipSoundsTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Renderer = GPtr<RecordingSoundRenderer>::Adopt(new RecordingSoundRenderer);
        Bag = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(nullptr));
        auto audio = GPtr<GMvAudio>::Adopt(new GMvAudio(Renderer.GetPtr(), 0.1f, 15, GMvAudioBase::Sync_None));
        Bag->SetState(GMvAudioBase::StateTypeNumber, audio.GetPtr());
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        Root->SetStateBag(Bag.GetPtr());
        Level0 = GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, nullptr, Root.GetPtr(), nullptr, 1));
        Root->SetLevelMovie(0, Level0.GetPtr());
        Sample = GPtr<GSoundSample>::Adopt(Renderer->CreateSampleFromFile("ui/x.wav", false));
    }
    void TearDown() override
    {
        Objects.clear();
        Clips.clear();
        Level0 = nullptr;
        Root = nullptr;
        Bag = nullptr;
        Sample = nullptr;
        Renderer = nullptr;
        GameHeapTest::TearDown();
    }

    GMvSprite* Child(GMvSprite* parent, int depth)
    {
        return PlaceChildClip(Root.GetPtr(), parent, depth, Clips);
    }
    RecordingSoundChannel* Play(GMvSprite* clip, GASSoundObject* object = nullptr,
                                GMvSoundResource* resource = nullptr)
    {
        auto channel = GPtr<GSoundChannel>::Adopt(Renderer->PlaySample(Sample.GetPtr(), false));
        clip->AddActiveSound(channel.GetPtr(), object, resource);
        return Renderer->Channels.back().GetPtr();
    }
    // A Sound object targeting the clip whose onSoundComplete runs f.
    GASSoundObject* SoundOn(GMvSprite* clip, std::function<void()> f)
    {
        auto s = GPtr<GASSoundObject>::Adopt(new GASSoundObject(Root.GetPtr()));
        s->AttachToTarget(clip);
        GASStringContext sc(Root->GetGlobalContext());
        auto handler = GPtr<GASObject>::Adopt(new GASHostFunctionObject([f](const GASFnCall&) { f(); }));
        s->SetMemberRaw(&sc, "onSoundComplete", GASValue(handler.GetPtr()));
        Objects.push_back(s);
        return s.GetPtr();
    }

    GPtr<RecordingSoundRenderer> Renderer;
    GPtr<GMvStateBagImpl> Bag;
    GPtr<GMvMovieRoot> Root;
    GPtr<GMvSprite> Level0;
    GPtr<GSoundSample> Sample;
    std::vector<GPtr<GMvSprite>> Clips;
    std::vector<GPtr<GASSoundObject>> Objects;
};

TEST_F(ClipSoundsTest, StoppedClipAdvancesUntilItsSoundEndsAndReportsOnce)
{
    GMvSprite* clip = Child(Level0.GetPtr(), 1);
    clip->SetPlayState(GMvSprite::Stopped);
    EXPECT_EQ(clip->CheckAdvanceStatus(false), 0);
    int completions = 0;
    GASSoundObject* sound = SoundOn(clip, [&] { ++completions; });
    RecordingSoundChannel* channel = Play(clip, sound);
    EXPECT_EQ(clip->CheckAdvanceStatus(false), 1);
    EXPECT_TRUE(clip->IsSoundPlaying(sound));
    channel->Position = 1.5f;
    EXPECT_EQ(clip->GetActiveSoundPosition(sound), 1.5f);

    clip->AdvanceFrame(true, 0);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(clip->GetActiveSoundCount(), 1u);
    channel->Playing = false;
    clip->AdvanceFrame(false, 0);  // only real frames look at sounds
    EXPECT_EQ(completions, 0);
    clip->AdvanceFrame(true, 0);
    clip->AdvanceFrame(true, 0);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(clip->GetActiveSoundCount(), 0u);
    EXPECT_EQ(clip->CheckAdvanceStatus(true), -1);
    EXPECT_FALSE(clip->IsSoundPlaying(sound));
    EXPECT_EQ(clip->GetActiveSoundPosition(sound), 0.0f);
}

TEST_F(ClipSoundsTest, RestartFromTheCompletionKeepsTheNewItem)
{
    GMvSprite* clip = Child(Level0.GetPtr(), 1);
    RecordingSoundChannel* again = nullptr;
    GASSoundObject* sound = nullptr;
    sound = SoundOn(clip, [&] { again = Play(clip, sound); });
    RecordingSoundChannel* first = Play(clip, sound);
    first->Playing = false;
    clip->CheckActiveSounds();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(clip->GetActiveSoundCount(), 1u);
    EXPECT_TRUE(clip->IsSoundPlaying(sound));
    EXPECT_TRUE(again->Playing);
    // A detached object keeps its channel playing but hears nothing more.
    clip->DetachSoundObject(sound);
    EXPECT_FALSE(clip->IsSoundPlaying(sound));
    again->Playing = false;
    clip->CheckActiveSounds();
    EXPECT_EQ(clip->GetActiveSoundCount(), 0u);
    EXPECT_EQ(Renderer->Channels.size(), 2u);
}

TEST_F(ClipSoundsTest, VolumeAndPanCombineDownTheTree)
{
    GMvSprite* parent = Child(Level0.GetPtr(), 1);
    GMvSprite* child = Child(parent, 1);
    EXPECT_EQ(child->GetSoundVolume(), 100);
    EXPECT_EQ(child->GetSoundPan(), 0);
    RecordingSoundChannel* channel = Play(child);
    // A parent without a record passes nothing on; setting one makes it.
    parent->SetSoundVolume(50);
    EXPECT_EQ(channel->Volume, 0.5f);
    child->SetSoundVolume(50);
    EXPECT_EQ(channel->Volume, 0.25f);
    Level0->SetSoundVolume(200);
    EXPECT_EQ(channel->Volume, 0.5f);
    EXPECT_FLOAT_EQ(child->GetRealSoundVolume(), 0.5f);

    struct PanCase {
        int Level, Parent, Child;
        float Expected;
    } pans[] = {{0, 50, 0, 0.5f}, {0, 50, -20, 0.3f}, {-100, 0, -50, -1.0f}, {80, 80, 0, 1.0f}};
    for (const PanCase& p : pans) {
        Level0->SetSoundPan(p.Level);
        parent->SetSoundPan(p.Parent);
        child->SetSoundPan(p.Child);
        EXPECT_FLOAT_EQ(channel->Pan, p.Expected) << p.Level << " " << p.Parent << " " << p.Child;
    }
}

TEST_F(ClipSoundsTest, StoppingALevelSilencesItsSubtreeAndStreams)
{
    GMvSprite* a = Child(Level0.GetPtr(), 1);
    GMvSprite* b = Child(a, 1);
    RecordingSoundChannel* own = Play(Level0.GetPtr());
    RecordingSoundChannel* event = Play(a);
    auto stream = GPtr<GSoundChannel>::Adopt(Renderer->PlaySample(Sample.GetPtr(), false));
    b->SetStreamingSound(stream.GetPtr());
    RecordingSoundChannel* streamChannel = Renderer->Channels.back().GetPtr();
    EXPECT_EQ(b->GetStreamingSound(), stream.GetPtr());
    EXPECT_EQ(b->GetActiveSoundCount(), 1u);

    // Pausing reaches the whole tree too.
    Level0->SetPause(true);
    EXPECT_TRUE(own->Paused && event->Paused && streamChannel->Paused);
    Level0->SetPause(false);
    EXPECT_FALSE(streamChannel->Paused);

    Level0->StopActiveSounds();
    for (RecordingSoundChannel* c : {own, event, streamChannel}) EXPECT_FALSE(c->Playing);
    EXPECT_EQ(Level0->GetActiveSoundCount() + a->GetActiveSoundCount() + b->GetActiveSoundCount(), 0u);

    // A new streaming channel replaces (and stops) the old one; null stops it.
    auto first = GPtr<GSoundChannel>::Adopt(Renderer->PlaySample(Sample.GetPtr(), false));
    b->SetStreamingSound(first.GetPtr());
    auto second = GPtr<GSoundChannel>::Adopt(Renderer->PlaySample(Sample.GetPtr(), false));
    b->SetStreamingSound(second.GetPtr());
    EXPECT_FALSE(first->IsPlaying());
    b->SetStreamingSound(nullptr);
    EXPECT_FALSE(second->IsPlaying());
    EXPECT_EQ(b->GetStreamingSound(), nullptr);
}

TEST_F(ClipSoundsTest, ResourcesCountWhileHeldAndUnloadLetsEverythingGo)
{
    auto data = GPtr<GSoundData>::Adopt(new GSoundData(0x102, 44100, 10, 20u));
    auto info = GPtr<GSoundInfoBase>::Adopt(new GSoundInfo(data.GetPtr()));
    auto resource = GPtr<GMvSoundResource>::Adopt(new GMvSoundResource(info.GetPtr()));
    GMvSprite* clip = Child(Level0.GetPtr(), 1);
    GMvSprite* inner = Child(clip, 1);
    RecordingSoundChannel* one = Play(clip, nullptr, resource.GetPtr());
    RecordingSoundChannel* two = Play(inner, nullptr, resource.GetPtr());
    Play(inner);
    EXPECT_EQ(resource->GetPlayingCount(), 2);
    // Stopping one resource reaches the child clips and spares other sounds.
    clip->StopActiveSounds(resource.GetPtr());
    EXPECT_FALSE(one->Playing);
    EXPECT_FALSE(two->Playing);
    EXPECT_EQ(resource->GetPlayingCount(), 0);
    EXPECT_EQ(inner->GetActiveSoundCount(), 1u);
    EXPECT_EQ(resource->GetRefCount(), 1);

    // Unloading deletes the record: channels stop, Sound objects let go.
    GASSoundObject* sound = SoundOn(clip, [] {});
    clip->AttachSoundObject(sound);
    RecordingSoundChannel* three = Play(clip, sound, resource.GetPtr());
    EXPECT_EQ(sound->GetSprite(), clip);
    clip->OnEventUnload();
    EXPECT_FALSE(three->Playing);
    EXPECT_EQ(resource->GetPlayingCount(), 0);
    EXPECT_EQ(sound->pTarget.GetPtr(), nullptr);
    EXPECT_EQ(clip->GetActiveSoundCount(), 0u);
}

}  // namespace
