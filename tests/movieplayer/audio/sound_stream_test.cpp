#include "movieplayer/audio/sound_stream.h"

#include "tests/movieplayer/audio/sound_play_fixture.h"

// A stream over start frame 3 and last frame 10, played by a sprite of the
// fixture's root at 24 frames per second.
class SoundStream : public SoundPlayTest {
protected:
    void SetUp() override
    {
        SoundPlayTest::SetUp();
        Stream = GPtr<GMvSoundStreamDefImpl>::Adopt(new GMvSoundStreamDefImpl);
        auto data = GPtr<GAppendableSoundData>::Adopt(new GAppendableSoundData(0x102, 22050));
        Stream->pSoundInfo = GPtr<GSoundInfoBase>::Adopt(new GSoundInfo(data.GetPtr()));
        Stream->StartFrame = 3;
        Stream->LastFrame = 10;
        Sprite = Child(Level0.GetPtr(), 1);
    }
    void TearDown() override
    {
        Stream = nullptr;
        SoundPlayTest::TearDown();
    }
    RecordingSoundChannel* Playing() const { return static_cast<RecordingSoundChannel*>(Sprite->GetStreamingSound()); }
    // Starts the stream at frame 0 of a long section and puts the channel at
    // the position.
    RecordingSoundChannel* PlayingAt(float position)
    {
        Stream->StartFrame = 0;
        Stream->LastFrame = 1000;
        EXPECT_TRUE(Stream->ProcessSwfFrame(Root.GetPtr(), 0, Sprite));
        RecordingSoundChannel* c = Playing();
        c->Calls.clear();
        c->Position = position;
        return c;
    }
    static float Timeline(unsigned frame) { return (1.0f / 24.0f) * float(frame); }

    GPtr<GMvSoundStreamDefImpl> Stream;
    GMvSprite* Sprite = nullptr;
};

TEST_F(SoundStream, PlaysOnlyFromStartToBeforeLastFrame)
{
    for (unsigned frame = 0; frame <= 12; ++frame) {
        EXPECT_TRUE(Stream->ProcessSwfFrame(Root.GetPtr(), frame, Sprite)) << frame;
        EXPECT_EQ(Playing() != nullptr, frame >= 3 && frame < 10) << frame;
    }
    // One channel, started paused at the section's start, then let go at 10.
    ASSERT_EQ(Renderer->Channels.size(), 1u);
    RecordingSoundChannel* c = Renderer->Channels[0].GetPtr();
    EXPECT_EQ(c->Calls.front(), "SetPosition(0)");
    EXPECT_EQ(c->Calls.back(), "Stop");
    EXPECT_FALSE(c->IsPlaying());
}

TEST_F(SoundStream, EnteringMidSectionStartsAtTheTimelinesOffset)
{
    EXPECT_TRUE(Stream->ProcessSwfFrame(Root.GetPtr(), 7, Sprite));
    ASSERT_NE(Playing(), nullptr);
    EXPECT_TRUE(Playing()->Paused == false);
    EXPECT_FLOAT_EQ(Playing()->Position, Timeline(4));
    EXPECT_FLOAT_EQ(Playing()->Volume, 1.0f);
    // A sound that ended early starts again at the timeline's position.
    Playing()->Playing = false;
    EXPECT_TRUE(Stream->ProcessSwfFrame(Root.GetPtr(), 8, Sprite));
    EXPECT_EQ(Renderer->Channels.size(), 2u);
    EXPECT_FLOAT_EQ(Playing()->Position, Timeline(5));
}

TEST_F(SoundStream, DriftCorrectionBySyncType)
{
    struct Case {
        const char* name;
        GMvAudioBase::SyncTypeFlags sync;
        unsigned frame;
        float drift;  // channel position minus timeline, seconds
        int extraBefore;
        int extraAfter;
        bool moved;
    } cases[] = {
        {"ahead makes extra frames", GMvAudioBase::Sync_ExtraFrames, 15, 0.27f, 0, 7, false},
        {"extra frames already counting", GMvAudioBase::Sync_ExtraFrames, 15, 0.27f, 3, 3, false},
        {"small lead left alone", GMvAudioBase::Sync_ExtraFrames, 15, 0.05f, 0, 0, false},
        {"lag is moved", GMvAudioBase::Sync_ExtraFrames, 15, -0.2f, 0, 0, true},
        {"move sync moves a lead back", GMvAudioBase::Sync_MoveSound, 15, 0.27f, 0, 0, true},
        {"move sync moves a lag", GMvAudioBase::Sync_MoveSound, 30, -0.2f, 0, 0, true},
        {"no sync never measures", GMvAudioBase::Sync_None, 15, 0.27f, 0, 0, false},
        {"no sync ignores lag", GMvAudioBase::Sync_None, 15, -0.5f, 0, 0, false},
        {"unmeasured frame", GMvAudioBase::Sync_ExtraFrames, 16, 0.27f, 0, 0, false},
        {"frame 0 is measured", GMvAudioBase::Sync_MoveSound, 0, 0.27f, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAudio(0.1f, 15, c.sync);
        Sprite->SetStreamingSound(nullptr);
        RecordingSoundChannel* ch = PlayingAt(Timeline(c.frame) + c.drift);
        Root->ExtraFrames = c.extraBefore;
        EXPECT_TRUE(Stream->ProcessSwfFrame(Root.GetPtr(), c.frame, Sprite));
        EXPECT_EQ(Root->ExtraFrames, c.extraAfter);
        if (c.moved) {
            ASSERT_EQ(ch->Calls.size(), 1u);
            EXPECT_FLOAT_EQ(ch->Position, Timeline(c.frame));
        } else {
            EXPECT_TRUE(ch->Calls.empty());
        }
        EXPECT_EQ(Playing(), ch);
    }
}

TEST_F(SoundStream, IntervalZeroChecksNothing)
{
    SetAudio(0.1f, 0, GMvAudioBase::Sync_MoveSound);
    RecordingSoundChannel* ch = PlayingAt(Timeline(15) + 0.5f);
    for (unsigned frame : {0u, 15u, 30u}) EXPECT_TRUE(Stream->ProcessSwfFrame(Root.GetPtr(), frame, Sprite));
    EXPECT_TRUE(ch->Calls.empty());
    EXPECT_EQ(Root->ExtraFrames, 0);
}

TEST_F(SoundStream, WithoutSoundAudioOrRendererNothingHappens)
{
    SetAudio(0.1f, 15, GMvAudioBase::Sync_ExtraFrames, false);
    EXPECT_TRUE(Stream->ProcessSwfFrame(Root.GetPtr(), 5, Sprite));
    Bag->SetState(GMvAudioBase::StateTypeNumber, nullptr);
    EXPECT_TRUE(Stream->ProcessSwfFrame(Root.GetPtr(), 5, Sprite));
    SetAudio(0.1f, 15, GMvAudioBase::Sync_ExtraFrames);
    auto empty = GPtr<GMvSoundStreamDefImpl>::Adopt(new GMvSoundStreamDefImpl);
    empty->StartFrame = 0;
    empty->LastFrame = 10;
    EXPECT_TRUE(empty->ProcessSwfFrame(Root.GetPtr(), 5, Sprite));
    EXPECT_TRUE(Renderer->Channels.empty());
    EXPECT_EQ(Renderer->DataRequests, 0u);
}

TEST_F(SoundStream, ARendererWithoutChannelFailsTheStream)
{
    Renderer->FailSamples = true;
    EXPECT_FALSE(Stream->ProcessSwfFrame(Root.GetPtr(), 5, Sprite));
    EXPECT_EQ(Playing(), nullptr);
    // Outside the section it is not asked to start.
    EXPECT_TRUE(Stream->ProcessSwfFrame(Root.GetPtr(), 12, Sprite));
}
