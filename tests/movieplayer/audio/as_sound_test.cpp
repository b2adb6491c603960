#include "movieplayer/audio/as_sound.h"

#include <algorithm>

#include "movieplayer/loader/stream_fixture.h"
#include "tests/movieplayer/audio/sound_play_fixture.h"

// The Sound class in a script world of the fixture's movie, whose scripts
// run with the level-0 movie as target.
class SoundClass : public SoundPlayTest {
protected:
    void SetUp() override
    {
        SoundPlayTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GC = std::make_unique<GASGlobalContext>();
        Root->Level0Path = "ui/";
        GASStringContext sc(GC.get());
        auto audio = GPtr<GMvState>::Adopt(Bag->GetStateAddRef(GMvAudioBase::StateTypeNumber));
        static_cast<GMvAudioBase*>(audio.GetPtr())->RegisterASClasses(GC.get(), &sc);
        Env = std::make_unique<GASEnvironment>(GC.get(), Root.GetPtr(), Level0.GetPtr(), Log.GetPtr());
    }
    void TearDown() override
    {
        Env.reset();
        GC.reset();
        Log = nullptr;
        SoundPlayTest::TearDown();
    }

    // Calls the function with this and the arguments; answers the result.
    GASValue Invoke(GASFunctionObject* f, GASObject* self, std::vector<GASValue> args)
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it) Env->Push(*it);
        GASValue result;
        f->Invoke(GASFnCall(&result, self, Env.get(), int(args.size()), Env->GetTopIndex()));
        Env->Drop(unsigned(args.size()));
        return result;
    }
    GASFunctionObject* Ctor()
    {
        GASValue v;
        EXPECT_TRUE(GC->GetGlobal()->GetMemberRaw(Env->GetSC(), "Sound", &v));
        return v.ToFunction(Env.get()).GetObjectPtr();
    }
    GPtr<GASSoundObject> New(std::vector<GASValue> args = {})
    {
        GASValue v = Invoke(Ctor(), nullptr, std::move(args));
        EXPECT_TRUE(v.IsObject());
        return static_cast<GASSoundObject*>(v.ToObject(Env.get()));
    }
    GASValue Call(GASObject* self, const char* method, std::vector<GASValue> args = {})
    {
        GASValue m;
        // Methods come from the Sound prototype, whatever this is.
        Ctor();
        GC->GetPrototype(GASGlobalContext::Class_Sound)->GetMemberRaw(Env->GetSC(), method, &m);
        GASFunctionObject* f = m.ToFunction(Env.get()).GetObjectPtr();
        EXPECT_NE(f, nullptr) << method;
        return f ? Invoke(f, self, std::move(args)) : GASValue();
    }
    // A Sound object with a sample of the renderer, as attachSound leaves it.
    GPtr<GASSoundObject> WithSample(bool withResource)
    {
        GPtr<GASSoundObject> s = New();
        s->pSample = GPtr<GSoundSample>::Adopt(Renderer->CreateSampleFromFile("ui/x.wav", false));
        if (withResource) {
            auto data = GPtr<GSoundData>::Adopt(new GSoundData(0x102, 44100, 10, 20u));
            auto info = GPtr<GSoundInfoBase>::Adopt(new GSoundInfo(data.GetPtr()));
            s->pResource = GPtr<GMvSoundResource>::Adopt(new GMvSoundResource(info.GetPtr()));
        }
        return s;
    }
    static GASValue N(double v) { return GASValue(v); }
    GASValue S(const char* text) const { return GASValue(Env->CreateString(text)); }

    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<GASEnvironment> Env;
};

TEST_F(SoundClass, IsRegisteredOnceAndMadeOnFirstUse)
{
    GASStringContext sc(GC.get());
    auto audio = GPtr<GMvState>::Adopt(Bag->GetStateAddRef(GMvAudioBase::StateTypeNumber));
    static_cast<GMvAudioBase*>(audio.GetPtr())->RegisterASClasses(GC.get(), &sc);
    EXPECT_TRUE(GC->IsClassRegistered("Sound"));
    EXPECT_EQ(GC->GetClassCreateCount("Sound"), 0u);
    GASFunctionObject* first = Ctor();
    GASFunctionObject* second = Ctor();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(GC->GetClassCreateCount("Sound"), 1u);
    ASSERT_NE(GC->GetPrototype(GASGlobalContext::Class_Sound), nullptr);
    EXPECT_TRUE(GC->GetPrototype(GASGlobalContext::Class_Sound)->IsBuiltinPrototype());
    GASValue start;
    EXPECT_TRUE(New()->GetMember(Env.get(), "start", &start));
    EXPECT_NE(start.ToFunction(Env.get()), nullptr);
}

TEST_F(SoundClass, BindsToAClipOrTheLevel0Movie)
{
    const auto newClip = [this] {
        return GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, nullptr, Root.GetPtr(), Level0.GetPtr(), 1));
    };
    auto clip = newClip(), other = newClip();
    auto button = GPtr<GMvASCharacter>::Adopt(new GMvASCharacter(nullptr, Root.GetPtr(), Level0.GetPtr(), 0));
    const auto on = [](GMvSprite* s) { return GASValue(static_cast<GMvASCharacter*>(s)); };
    GPtr<GASSoundObject> objects[] = {New(), New({on(clip.GetPtr())}), New({GASValue(button.GetPtr())}),
                                      New({N(3)}), New({on(other.GetPtr())})};
    EXPECT_EQ(objects[0]->GetSprite(), Level0.GetPtr());
    EXPECT_EQ(objects[1]->GetSprite(), clip.GetPtr());
    EXPECT_EQ(objects[2]->GetSprite(), Level0.GetPtr());
    EXPECT_EQ(objects[3]->GetSprite(), Level0.GetPtr());
    EXPECT_EQ(objects[4]->GetSprite(), other.GetPtr());
    // A collected object leaves its clip: the clip has none to let go of.
    objects[1] = nullptr;
    clip = nullptr;
    EXPECT_TRUE(Audio->Released.empty());
    // A clip that goes lets go of the objects bound to it, and only those.
    other = nullptr;
    EXPECT_EQ(Audio->Released, std::vector<GASSoundObject*>{objects[4].GetPtr()});
    EXPECT_EQ(objects[4]->GetSprite(), nullptr);
    // The level-0 movie holds the other three.
    Env.reset();
    ASSERT_TRUE(Root->ReleaseLevelMovie(0));
    Level0 = nullptr;
    std::vector<GASSoundObject*> released(Audio->Released.begin() + 1, Audio->Released.end());
    std::sort(released.begin(), released.end());
    std::vector<GASSoundObject*> expected = {objects[0].GetPtr(), objects[2].GetPtr(), objects[3].GetPtr()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(released, expected);
}

TEST_F(SoundClass, StartArguments)
{
    struct Case {
        const char* name;
        std::vector<GASValue> args;
        const char* loop;  // null: no Loop call
    } cases[] = {
        {"start(2)", {N(2)}, "Loop(1, 2, 0)"},
        {"start(0, 3)", {N(0), N(3)}, "Loop(3, 0, 0)"},
        {"start()", {}, "Loop(1, 0, 0)"},
        {"start(-1, -1)", {N(-1), N(-1)}, nullptr},
        {"start(1.7)", {N(1.7)}, "Loop(1, 1, 0)"},
    };
    Level0->SetSoundPan(50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GPtr<GASSoundObject> s = WithSample(true);
        const size_t before = Renderer->Channels.size();
        EXPECT_TRUE(Call(s.GetPtr(), "start", c.args).IsUndefined());
        ASSERT_EQ(Renderer->Channels.size(), before + 1);
        std::vector<std::string> calls;
        if (c.loop) calls.push_back(c.loop);
        calls.insert(calls.end(), {"SetVolume(1)", "SetPan(0.5)", "Pause(0)"});
        EXPECT_EQ(LastChannel()->Calls, calls);
        EXPECT_TRUE(LastChannel()->Paused == false);
        // The new channel is the one the clip keeps for this object.
        LastChannel()->Position = 2.5f;
        EXPECT_EQ(Level0->GetActiveSoundPosition(s.GetPtr()), 2.5f);
    }
}

TEST_F(SoundClass, StartTwice)
{
    // A library sound starts a second instance.
    GPtr<GASSoundObject> attached = WithSample(true);
    Call(attached.GetPtr(), "start");
    Call(attached.GetPtr(), "start");
    EXPECT_EQ(Renderer->Channels.size(), 2u);
    // A loaded sound already playing for the object does not.
    GPtr<GASSoundObject> loaded = WithSample(false);
    Call(loaded.GetPtr(), "start");
    Call(loaded.GetPtr(), "start");
    EXPECT_EQ(Renderer->Channels.size(), 3u);
}

TEST_F(SoundClass, VolumeAndPanBelongToTheClip)
{
    GPtr<GASSoundObject> a = New(), b = New();
    Call(a.GetPtr(), "setVolume", {N(50)});
    Call(b.GetPtr(), "setPan", {N(-30)});
    EXPECT_EQ(Call(b.GetPtr(), "getVolume").ToInt32(Env.get()), 50);
    EXPECT_EQ(Call(a.GetPtr(), "getPan").ToInt32(Env.get()), -30);
    Call(a.GetPtr(), "setVolume");
    Call(a.GetPtr(), "setPan");
    EXPECT_TRUE(Log->Has(0x20, "Error: Sound.SetVolume needs one Argument\n"));
    EXPECT_TRUE(Log->Has(0x20, "Error: Sound.SetPan needs one Argument\n"));
    EXPECT_EQ(Level0->GetSoundVolume(), 50);
    EXPECT_TRUE(Call(a.GetPtr(), "getTransform").IsUndefined());
}

TEST_F(SoundClass, BytesPositionAndDuration)
{
    GPtr<GASSoundObject> attached = WithSample(true);
    EXPECT_TRUE(Call(attached.GetPtr(), "getBytesTotal").IsUndefined());
    EXPECT_TRUE(Call(attached.GetPtr(), "getBytesLoaded").IsUndefined());
    GPtr<GASSoundObject> none = New();
    EXPECT_TRUE(Call(none.GetPtr(), "getBytesTotal").IsUndefined());
    GASValue v;
    ASSERT_TRUE(none->GetMember(Env.get(), "duration", &v));
    EXPECT_EQ(v.ToNumber(Env.get()), 0.0);
    ASSERT_TRUE(none->GetMember(Env.get(), "position", &v));
    EXPECT_EQ(v.ToNumber(Env.get()), 0.0);

    Call(none.GetPtr(), "loadSound", {S("music.mp3")});
    Renderer->Samples.back()->BytesTotal = 4000;
    Renderer->Samples.back()->BytesLoaded = 1500;
    Renderer->Samples.back()->Duration = 2.5f;
    EXPECT_EQ(Call(none.GetPtr(), "getBytesTotal").ToInt32(Env.get()), 4000);
    EXPECT_EQ(Call(none.GetPtr(), "getBytesLoaded").ToInt32(Env.get()), 1500);
    ASSERT_TRUE(none->GetMember(Env.get(), "duration", &v));
    EXPECT_EQ(v.ToNumber(Env.get()), 2500.0);
    Call(none.GetPtr(), "start");
    LastChannel()->Position = 0.75f;
    ASSERT_TRUE(none->GetMember(Env.get(), "position", &v));
    EXPECT_EQ(v.ToNumber(Env.get()), 750.0);
}

TEST_F(SoundClass, LoadSoundReportsThroughOnLoad)
{
    std::vector<std::string> results;
    auto onLoad = GPtr<GASObject>::Adopt(new GASHostFunctionObject(
        [&](const GASFnCall& fn) { results.push_back(std::string(fn.Arg(0)->ToString(fn.Env).ToCStr())); }));
    GPtr<GASSoundObject> s = WithSample(true);
    GSoundSample* old = s->pSample.GetPtr();
    Renderer->FileRequests.clear();
    s->SetMemberRaw(Env->GetSC(), "onLoad", GASValue(onLoad.GetPtr()));

    Renderer->FailSamples = true;
    Call(s.GetPtr(), "loadSound", {S("missing.mp3"), GASValue(true)});
    EXPECT_EQ(s->pSample.GetPtr(), old);
    EXPECT_NE(s->pResource.GetPtr(), nullptr);
    EXPECT_TRUE(Renderer->Channels.empty());

    Renderer->FailSamples = false;
    Call(s.GetPtr(), "loadSound", {S("music.mp3"), GASValue(true)});
    EXPECT_NE(s->pSample.GetPtr(), old);
    EXPECT_EQ(s->pResource.GetPtr(), nullptr);
    ASSERT_EQ(Renderer->Channels.size(), 1u);  // streaming plays at once
    // A clip that never set its pan plays centred.
    const std::vector<std::string> calls = {"SetVolume(1)", "SetPan(0)", "Pause(0)"};
    EXPECT_EQ(LastChannel()->Calls, calls);

    // Names that leave the movie's folder are refused before the renderer sees them.
    Call(s.GetPtr(), "loadSound", {S("../save/profile.dat")});
    Call(s.GetPtr(), "loadSound", {S("/etc/passwd")});
    const std::vector<std::string> requests = {"ui/missing.mp3 (streamed)", "ui/music.mp3 (streamed)"};
    EXPECT_EQ(Renderer->FileRequests, requests);
    const std::vector<std::string> expect = {"false", "true", "false", "false"};
    EXPECT_EQ(results, expect);
    EXPECT_EQ(Log->Entries.size(), 2u);
    EXPECT_TRUE(Log->Has(0x20, "Error: Sound.loadSound refused the file name '../save/profile.dat'\n"));
}

TEST_F(SoundClass, OnSoundCompleteAfterTheChannelEnds)
{
    int completions = 0;
    auto onDone = GPtr<GASObject>::Adopt(new GASHostFunctionObject([&](const GASFnCall& fn) {
        EXPECT_EQ(fn.ThisPtr->GetObjectType(), GASObject::Object_Sound);
        ++completions;
    }));
    GPtr<GASSoundObject> s = WithSample(true);
    // The completion runs in the movie root's script world, where names are
    // interned apart from this fixture's: the handler is stored there.
    GASStringContext rootSc(Root->GetGlobalContext());
    s->SetMemberRaw(&rootSc, "onSoundComplete", GASValue(onDone.GetPtr()));
    Call(s.GetPtr(), "start");
    Level0->CheckActiveSounds();
    EXPECT_EQ(completions, 0);
    LastChannel()->Playing = false;
    Level0->CheckActiveSounds();
    EXPECT_EQ(completions, 1);
}

TEST_F(SoundClass, StopAllOrNone)
{
    GPtr<GASSoundObject> s = WithSample(true);
    Call(s.GetPtr(), "start");
    Call(s.GetPtr(), "start");
    Call(s.GetPtr(), "stop", {S("NotExported")});
    EXPECT_EQ(Level0->GetActiveSoundCount(), 2u);
    Call(s.GetPtr(), "stop");
    EXPECT_EQ(Level0->GetActiveSoundCount(), 0u);
}

TEST_F(SoundClass, OtherObjectsAndThePrototypeDoNothing)
{
    auto plain = GPtr<GASObject>::Adopt(new GASObject);
    GASObject* proto = GC->GetPrototype(GASGlobalContext::Class_Sound);
    for (GASObject* self : {plain.GetPtr(), proto, static_cast<GASObject*>(nullptr)}) {
        Call(self, "start");
        Call(self, "setVolume", {N(10)});
        Call(self, "loadSound", {S("music.mp3")});
        Call(self, "stop");
        EXPECT_TRUE(Call(self, "getVolume").IsUndefined());
        EXPECT_TRUE(Call(self, "getPan").IsUndefined());
        EXPECT_TRUE(Call(self, "getBytesTotal").IsUndefined());
        Call(self, "attachSound", {S("x")});
    }
    EXPECT_TRUE(Renderer->Channels.empty());
    EXPECT_TRUE(Renderer->FileRequests.empty());
    EXPECT_EQ(Level0->GetSoundVolume(), 100);
    EXPECT_TRUE(Log->Entries.empty());
}

TEST_F(SoundClass, WithoutRendererNothingPlays)
{
    GPtr<GASSoundObject> s = WithSample(true);
    SetAudio(0.1f, 15, GMvAudioBase::Sync_ExtraFrames, false);
    Call(s.GetPtr(), "start");
    Call(s.GetPtr(), "attachSound");
    Call(s.GetPtr(), "loadSound", {S("music.mp3")});
    EXPECT_TRUE(Renderer->Channels.empty());
    EXPECT_TRUE(Log->Entries.empty());
}
