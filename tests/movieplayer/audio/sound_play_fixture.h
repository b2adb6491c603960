#pragma once

// A movie root with a recording audio state over a recording renderer, and
// real clips whose sound lists timeline and script sounds fill.

#include <gtest/gtest.h>

#include <vector>

#include "movieplayer/audio/as_sound.h"
#include "movieplayer/audio/audio.h"
#include "movieplayer/audio/sound_resource.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/loader/state_bag.h"
#include "tests/movieplayer/sound/recording_sound_renderer.h"

// A clip placed in the parent's display list at the depth; `keep` holds it.
inline GMvSprite* PlaceChildClip(GMvMovieRoot* root, GMvSprite* parent, int depth,
                                 std::vector<GPtr<GMvSprite>>& keep)
{
    auto c = GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, nullptr, root, parent, 2));
    GMvCharPosInfo pos(2, depth, false, GRenderer::Cxform(), true, GMatrix2D(), 0, 0, false, GRenderer::Blend_None);
    parent->GetDisplayList().AddDisplayObject(pos, c.GetPtr(), 0);
    keep.push_back(c);
    return c.GetPtr();
}

// The product's audio state, recording what clips ask of it: the resources
// their sounds hold and the Sound objects they let go of when they go.
class RecordingAudio : public GMvAudio {
public:
    using GMvAudio::GMvAudio;
    void HoldPlayingResource(GMvSoundResource* resource) override
    {
        Held.push_back(resource);
        GMvAudio::HoldPlayingResource(resource);
    }
    void ReleaseSoundTarget(GASSoundObject* object) override
    {
        Released.push_back(object);
        GMvAudio::ReleaseSoundTarget(object);
    }
    std::vector<GMvSoundResource*> Held;
    std::vector<GASSoundObject*> Released;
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
        Level0 = GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, nullptr, Root.GetPtr(), nullptr, 1));
        Root->SetLevelMovie(0, Level0.GetPtr());
    }
    void TearDown() override
    {
        Clips.clear();
        Level0 = nullptr;
        Root = nullptr;
        Bag = nullptr;
        Audio = nullptr;
        Renderer = nullptr;
        GameHeapTest::TearDown();
    }
    void SetAudio(float maxDiff, unsigned interval, GMvAudioBase::SyncTypeFlags sync, bool withRenderer = true)
    {
        Audio = GPtr<RecordingAudio>::Adopt(
            new RecordingAudio(withRenderer ? Renderer.GetPtr() : nullptr, maxDiff, interval, sync));
        Bag->SetState(GMvAudioBase::StateTypeNumber, Audio.GetPtr());
    }
    // A clip placed in the parent's display list at the depth.
    GMvSprite* Child(GMvSprite* parent, int depth)
    {
        return PlaceChildClip(Root.GetPtr(), parent, depth, Clips);
    }
    RecordingSoundChannel* LastChannel() const
    {
        return Renderer->Channels.empty() ? nullptr : Renderer->Channels.back().GetPtr();
    }

    GPtr<RecordingSoundRenderer> Renderer;
    GPtr<GMvStateBagImpl> Bag;
    GPtr<RecordingAudio> Audio;
    GPtr<GMvMovieRoot> Root;
    GPtr<GMvSprite> Level0;
    std::vector<GPtr<GMvSprite>> Clips;
};
