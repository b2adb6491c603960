// Sounds of a bound movie played by id and by export name.
#include "movieplayer/audio/sound_style.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/tags/tag_loaders.h"
#include "tests/movieplayer/audio/sound_play_fixture.h"

class SoundBinding : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        Impl->SetTagLoaderTables(&GMvMovieTagLoaders());
        Renderer = GPtr<RecordingSoundRenderer>::Adopt(new RecordingSoundRenderer);
        Audio = GPtr<RecordingAudio>::Adopt(
            new RecordingAudio(Renderer.GetPtr(), 0.1f, 15, GMvAudioBase::Sync_ExtraFrames));
        Impl->SetState(GMvAudioBase::StateTypeNumber, Audio.GetPtr());

        // DefineSound 1 (4 bytes of 16-bit mono PCM at 44 kHz), exported as "Theme".
        moviewriter::Writer w;
        w.Tag(14, {0x01, 0x00, 0x3E, 0x02, 0x00, 0x00, 0x00, 0x10, 0x20, 0x30, 0x40});
        w.ExportAssets({{1, "Theme"}});
        w.ShowFrame();
        w.End();
        moviewriter::MovieHeader h;
        Add("ui/sound.gmv", moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, w.Take()));
        Movie = Create("ui/sound.gmv");
        ASSERT_NE(Movie.GetPtr(), nullptr);
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        Root->SetStateBag(Movie.GetPtr());
        Level0 = GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, Movie.GetPtr(), Root.GetPtr(), nullptr, 1));
        Root->SetLevelMovie(0, Level0.GetPtr());
    }
    void TearDown() override
    {
        Level0 = nullptr;
        Root = nullptr;
        Movie = nullptr;
        Impl->SetState(GMvAudioBase::StateTypeNumber, nullptr);
        Audio = nullptr;
        Renderer = nullptr;
        MovieTest::TearDown();
    }

    GPtr<RecordingSoundRenderer> Renderer;
    GPtr<RecordingAudio> Audio;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
    GPtr<GMvSprite> Level0;
};

TEST_F(SoundBinding, AStartSoundFindsItsSoundInTheBinding)
{
    GMvResourceHandle handle;
    ASSERT_TRUE(Movie->GetDataDef()->GetLoadTaskData()->GetResourceHandle(&handle, 1));
    ASSERT_TRUE(handle.IsIndex());
    GMvStartSoundTag tag;
    tag.Sound.ResourceHandle = handle;
    tag.Execute(Level0.GetPtr());
    ASSERT_EQ(Renderer->Channels.size(), 1u);
    const RecordingSoundSample* sample = Renderer->Channels[0]->pSample.GetPtr();
    auto* data = dynamic_cast<GSoundData*>(sample->pData.GetPtr());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetDataSize(), 4u);
    EXPECT_EQ(data->GetRate(), 44100u);
    ASSERT_EQ(Level0->GetActiveSoundCount(), 1u);
    ASSERT_EQ(Audio->Held.size(), 1u);
    EXPECT_EQ(Audio->Held[0]->GetResourceTypeCode(), 0x404u);
    EXPECT_EQ(Audio->Held[0]->GetPlayingCount(), 1);
}

TEST_F(SoundBinding, AttachSoundTakesAnExportedSound)
{
    GASGlobalContext gc;
    GASStringContext sc(&gc);
    GMvRegisterSoundClass(&gc, &sc);
    GASEnvironment env(&gc, Root.GetPtr(), Level0.GetPtr(), Log.GetPtr());
    GASValue ctor;
    ASSERT_TRUE(gc.GetGlobal()->GetMemberRaw(&sc, "Sound", &ctor));
    GASValue made;
    ctor.ToFunction(&env)->Invoke(GASFnCall(&made, nullptr, &env, 0, env.GetTopIndex()));
    GPtr<GASSoundObject> sound = static_cast<GASSoundObject*>(made.ToObject(&env));
    ASSERT_NE(sound.GetPtr(), nullptr);
    auto call = [&](const char* method, const char* arg) {
        GASValue m;
        sound->GetMember(&env, method, &m);
        if (arg) env.Push(GASValue(env.CreateString(arg)));
        GASValue result;
        m.ToFunction(&env)->Invoke(GASFnCall(&result, sound.GetPtr(), &env, arg ? 1 : 0, env.GetTopIndex()));
        if (arg) env.Drop(1);
        return result;
    };

    call("attachSound", "Missing");
    EXPECT_EQ(sound->pSample.GetPtr(), nullptr);
    call("attachSound", "theme");  // export names ignore case
    ASSERT_NE(sound->pResource.GetPtr(), nullptr);
    EXPECT_EQ(sound->pResource->GetResourceTypeCode(), 0x404u);
    ASSERT_NE(sound->pSample.GetPtr(), nullptr);
    EXPECT_TRUE(call("getBytesTotal", nullptr).IsUndefined());
    call("start", nullptr);
    call("start", nullptr);
    EXPECT_EQ(Level0->GetActiveSoundCount(), 2u);
    EXPECT_EQ(sound->pResource->GetPlayingCount(), 2);
    call("stop", "Theme");
    EXPECT_EQ(Level0->GetActiveSoundCount(), 0u);
    EXPECT_EQ(sound->pResource->GetPlayingCount(), 0);
    call("attachSound", nullptr);
    EXPECT_TRUE(Log->Has(0x20, "Error: Sound.AttachSound needs one Argument (the file name)\n"));
    gc.GetGlobal()->DropReferences_GC();
}
