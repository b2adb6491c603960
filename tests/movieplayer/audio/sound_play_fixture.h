#pragma once

// A movie root with an audio state over a recording renderer, and sprites
// that keep the active-sound lists that timeline and script sounds fill.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "movieplayer/audio/as_sound.h"
#include "movieplayer/audio/audio.h"
#include "movieplayer/audio/sound_resource.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/loader/state_bag.h"
#include "tests/movieplayer/sound/recording_sound_renderer.h"

// A sprite with an active-sound list: a registered channel raises its
// resource's playing count until the entry goes; at 0 the resource's sample
// is let go.
class SoundSprite : public GMvSprite {
public:
    struct Active {
        GPtr<GSoundChannel> Channel;
        GASSoundObject* Object;
        GPtr<GMvSoundResource> Resource;
    };

    SoundSprite(GMvMovieRoot* root, SoundSprite* parent = nullptr, GMvMovieDefImpl* def = nullptr)
        : GMvSprite(nullptr, def, root, parent, 1)
    {
        if (parent) parent->Children.push_back(this);
    }
    ~SoundSprite() override { StopActiveSounds(); }

    GSoundChannel* GetStreamingSound() const override { return Streaming.GetPtr(); }
    void SetStreamingSound(GSoundChannel* channel) override
    {
        if (Streaming) {
            GPtr<GSoundChannel> old = Streaming;
            Streaming = nullptr;
            Remove([&](const Active& a) { return a.Channel.GetPtr() == old.GetPtr(); });
            old->Stop();
        }
        Streaming = channel;
        if (channel) {
            channel->SetVolume(GetRealSoundVolume());
            AddActiveSound(channel, nullptr, nullptr);
        }
    }
    void AddActiveSound(GSoundChannel* channel, GASSoundObject* object, GMvSoundResource* resource) override
    {
        Actives.push_back({channel, object, resource});
        if (resource) resource->SetPlayingCount(resource->GetPlayingCount() + 1);
    }
    void StopActiveSounds() override
    {
        Remove([](const Active&) { return true; });
    }
    void StopActiveSounds(GMvSoundResource* resource) override
    {
        Remove([resource](const Active& a) { return a.Resource.GetPtr() == resource; });
        for (SoundSprite* child : Children) child->StopActiveSounds(resource);
    }
    bool IsSoundPlaying(GASSoundObject* object) const override
    {
        return std::any_of(Actives.begin(), Actives.end(), [object](const Active& a) { return a.Object == object; });
    }
    float GetActiveSoundPosition(GASSoundObject* object) const override
    {
        for (const Active& a : Actives)
            if (a.Object == object) return a.Channel->GetPosition();
        return 0;
    }
    void AttachSoundObject(GASSoundObject* object) override { Bound.push_back(object); }
    void DetachSoundObject(GASSoundObject* object) override
    {
        Bound.erase(std::remove(Bound.begin(), Bound.end(), object), Bound.end());
        for (Active& a : Actives)
            if (a.Object == object) a.Object = nullptr;
    }
    // Drops ended channels and tells their Sound objects.
    void CheckActiveSounds()
    {
        std::vector<GASSoundObject*> done;
        Remove([&](const Active& a) {
            if (a.Channel->IsPlaying()) return false;
            if (a.Object) done.push_back(a.Object);
            return true;
        });
        for (GASSoundObject* o : done) o->ExecuteOnSoundComplete();
    }

    std::vector<Active> Actives;
    std::vector<GASSoundObject*> Bound;
    std::vector<SoundSprite*> Children;
    GPtr<GSoundChannel> Streaming;

private:
    template <class F>
    void Remove(F&& drop)
    {
        std::vector<Active> keep, gone;
        for (Active& a : Actives) (drop(a) ? gone : keep).push_back(a);
        Actives = keep;
        for (Active& a : gone) {
            a.Channel->Stop();
            if (!a.Resource) continue;
            a.Resource->SetPlayingCount(a.Resource->GetPlayingCount() - 1);
            if (a.Resource->GetPlayingCount() == 0 && a.Resource->GetSoundInfo())
                a.Resource->GetSoundInfo()->ReleaseResource();
        }
    }
};

class SoundPlayTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Renderer = GPtr<RecordingSoundRenderer>::Adopt(new RecordingSoundRenderer);
        Bag = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(nullptr));
        SetAudio(0.1f, 15, GMvAudioBase::Sync_ExtraFrames);
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        Root->SetStateBag(Bag.GetPtr());
        Root->SetFrameTime(1.0f / 24.0f);  // the tests' timelines run at 24 fps
        Level0 = GPtr<SoundSprite>::Adopt(new SoundSprite(Root.GetPtr()));
        Root->SetLevelMovie(0, Level0.GetPtr());
    }
    void TearDown() override
    {
        Level0 = nullptr;
        Root = nullptr;
        Bag = nullptr;
        Renderer = nullptr;
        GameHeapTest::TearDown();
    }
    void SetAudio(float maxDiff, unsigned interval, GMvAudioBase::SyncTypeFlags sync, bool withRenderer = true)
    {
        auto audio = GPtr<GMvAudio>::Adopt(
            new GMvAudio(withRenderer ? Renderer.GetPtr() : nullptr, maxDiff, interval, sync));
        Bag->SetState(GMvAudioBase::StateTypeNumber, audio.GetPtr());
    }
    RecordingSoundChannel* LastChannel() const
    {
        return Renderer->Channels.empty() ? nullptr : Renderer->Channels.back().GetPtr();
    }

    GPtr<RecordingSoundRenderer> Renderer;
    GPtr<GMvStateBagImpl> Bag;
    GPtr<GMvMovieRoot> Root;
    GPtr<SoundSprite> Level0;
};
