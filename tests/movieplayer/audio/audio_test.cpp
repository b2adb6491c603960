#include "movieplayer/audio/audio.h"

#include <gtest/gtest.h>

#include "movieplayer/kernel/heap_fixture.h"
#include "tests/movieplayer/sound/recording_sound_renderer.h"

class MvAudio : public GameHeapTest {};

TEST_F(MvAudio, HoldsItsRendererParametersAndReader)
{
    auto renderer = GPtr<RecordingSoundRenderer>::Adopt(new RecordingSoundRenderer);
    {
        auto audio = GPtr<GMvAudio>::Adopt(new GMvAudio(renderer.GetPtr(), 0.1f, 15, GMvAudioBase::Sync_ExtraFrames));
        EXPECT_EQ(audio->GetStateType(), GMvState_Audio);
        EXPECT_EQ(audio->GetRenderer(), renderer.GetPtr());
        EXPECT_EQ(renderer->GetRefCount(), 2);
        EXPECT_NE(audio->GetSoundTagsReader(), nullptr);
        EXPECT_FLOAT_EQ(audio->GetMaxTimeDifference(), 0.1f);
        EXPECT_EQ(audio->GetCheckFrameInterval(), 15u);
        EXPECT_EQ(audio->GetSyncType(), GMvAudioBase::Sync_ExtraFrames);
    }
    EXPECT_EQ(renderer->GetRefCount(), 1);

    auto silent = GPtr<GMvAudio>::Adopt(new GMvAudio(nullptr, 0.1f, 15, GMvAudioBase::Sync_ExtraFrames));
    EXPECT_EQ(silent->GetRenderer(), nullptr);
    EXPECT_NE(silent->GetSoundTagsReader(), nullptr);
}

TEST_F(MvAudio, CheckFrames)
{
    struct Case {
        unsigned interval;
        GMvAudioBase::SyncTypeFlags sync;
        unsigned frame;
        bool check;
    } cases[] = {
        {15, GMvAudioBase::Sync_ExtraFrames, 0, true},  {15, GMvAudioBase::Sync_ExtraFrames, 15, true},
        {15, GMvAudioBase::Sync_ExtraFrames, 14, false}, {15, GMvAudioBase::Sync_MoveSound, 30, true},
        {15, GMvAudioBase::Sync_None, 15, false},        {1, GMvAudioBase::Sync_MoveSound, 7, true},
        {0, GMvAudioBase::Sync_ExtraFrames, 0, false},   {0, GMvAudioBase::Sync_ExtraFrames, 5, false},
    };
    for (const Case& c : cases) {
        GMvAudio audio(nullptr, 0.1f, c.interval, c.sync);
        EXPECT_EQ(audio.IsCheckFrame(c.frame), c.check) << c.interval << " " << c.sync << " " << c.frame;
    }
}
