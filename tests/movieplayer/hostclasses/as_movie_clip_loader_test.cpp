// MovieClipLoader: what loadClip and unloadClip queue (targets, level names
// by the calling code's version, missing arguments), the events and their
// arguments, progress per path for getProgress, and the class object as
// constructor and function. The loads themselves run in the byte-code movie
// tests.
#include "movieplayer/hostclasses/as_movie_clip_loader.h"

#include <string>
#include <vector>

#include "movieplayer/builtins/as_broadcaster.h"
#include "tests/movieplayer/hostclasses/host_class_fixture.h"

namespace {

class MovieClipLoaderTest : public HostClassTest {
protected:
    void SetUp() override
    {
        HostClassTest::SetUp();
        Ctor = Class(GASScriptClassTable::Pkg_Global, "MovieClipLoader");
        ASSERT_NE(Ctor, nullptr);
    }
    void TearDown() override
    {
        Ctor = nullptr;
        Handlers.clear();
        HostClassTest::TearDown();
    }
    GPtr<GASObject> NewLoader(GASEnvironment* env = nullptr)
    {
        return (env ? env : Level0Env.get())->OperatorNew(GASFunctionRef(Ctor), 0, -1);
    }
    GASValue Call(GASObjectInterface* self, const char* method, std::vector<GASValue> args = {},
                  GASEnvironment* env = nullptr)
    {
        GASFunctionObject* f = Member(GC()->GetPrototype(GASBuiltin_MovieClipLoader), method);
        EXPECT_NE(f, nullptr) << method;
        if (!f) return GASValue();
        return CallIn(env ? env : Level0Env.get(), f, self, std::move(args));
    }
    // A handler per event that records "event arg,arg,...".
    void Record(GASObject* obj, std::vector<std::string>* out)
    {
        for (const char* event : {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit", "onLoadError"}) {
            GPtr<GASFunctionObject> f = Fn([this, out, event](const GASFnCall& fn) {
                std::string line = event;
                for (int i = 0; i < fn.NArgs; ++i) {
                    const GASValue& v = *fn.Arg(i);
                    line += i ? "," : " ";
                    line += v.IsCharacter() ? (v.ToASCharacter(fn.Env) ? "clip" : "noclip") : Text(v);
                }
                out->push_back(line);
            });
            Handlers.push_back(f);
            obj->SetMember(Level0Env.get(), N(event), GASValue(GASFunctionRef(f.GetPtr())));
        }
    }

    GASFunctionObject* Ctor = nullptr;
    std::vector<GPtr<GASFunctionObject>> Handlers;
};

TEST_F(MovieClipLoaderTest, LoadClipQueuesForClipsAndLevelNamesOnly)
{
    GPtr<GASObject> loader = NewLoader();
    ASSERT_NE(loader.GetPtr(), nullptr);
    const struct {
        std::vector<GASValue> Args;
        unsigned Version;
        bool Queued;
    } cases[] = {
        {{S("a.swf")}, 8, false},
        {{S("a.swf"), S("_level3")}, 8, true},
        {{S("a.swf"), S("7")}, 8, true},
        {{S("a.swf"), S("nothingHere")}, 8, false},
        {{S("a.swf"), S("_LEVEL3")}, 7, false},
        {{S("a.swf"), S("_LEVEL3")}, 6, true},
        {{S("a.swf"), S("_level0")}, 8, true},
        {{S("a.swf"), GASValue(static_cast<GMvASCharacter*>(Level0.GetPtr()))}, 8, true},
        {{S(""), S("_level2")}, 8, true},
    };
    for (const auto& c : cases) {
        const unsigned before = Root->GetLoadQueueLength();
        GASEnvironment* env = Env(c.Version);
        const GASValue r = Call(loader.GetPtr(), "loadClip", c.Args, env);
        EXPECT_EQ(r.GetType(), GASValue::BOOLEAN);
        EXPECT_EQ(r.ToBool(env), c.Queued) << c.Args.size() << " v" << c.Version;
        EXPECT_EQ(Root->GetLoadQueueLength(), before + (c.Queued ? 1u : 0u));
    }
    // Another this still queues.
    GPtr<GASObject> other = NewObject();
    EXPECT_TRUE(Call(other.GetPtr(), "loadClip", {S("a.swf"), S("_level4")}).ToBool(Env()));
}

TEST_F(MovieClipLoaderTest, UnloadClipNeedsAnExistingTarget)
{
    GPtr<GASObject> loader = NewLoader();
    EXPECT_FALSE(Call(loader.GetPtr(), "unloadClip").ToBool(Env()));
    EXPECT_FALSE(Call(loader.GetPtr(), "unloadClip", {GASValue(5)}).ToBool(Env()));
    EXPECT_FALSE(Call(loader.GetPtr(), "unloadClip", {S("nothingHere")}).ToBool(Env()));
    EXPECT_EQ(Root->GetLoadQueueLength(), 0u);
    GPtr<EnvClip> five = GPtr<EnvClip>::Adopt(new EnvClip(Root.GetPtr()));
    Root->SetLevelMovie(5, five.GetPtr());
    EXPECT_TRUE(Call(loader.GetPtr(), "unloadClip", {GASValue(5)}).ToBool(Env()));
    EXPECT_TRUE(Call(loader.GetPtr(), "unloadClip", {GASValue(5.0)}).ToBool(Env()));
    EXPECT_TRUE(Call(loader.GetPtr(), "unloadClip", {S("_level5")}).ToBool(Env()));
    EXPECT_EQ(Root->GetLoadQueueLength(), 3u);
}

TEST_F(MovieClipLoaderTest, EventsReachTheLoaderThenItsListenersAndProgressIsKeptPerPath)
{
    GPtr<GASObject> obj = NewLoader();
    auto* loader = static_cast<GASMovieClipLoader*>(obj.GetPtr());
    std::vector<std::string> own, other;
    Record(obj.GetPtr(), &own);
    GPtr<GASObject> listener = NewObject();
    Record(listener.GetPtr(), &other);
    ASSERT_TRUE(GASAsBroadcaster::AddListener(Level0Env.get(), obj.GetPtr(), listener.GetPtr()));

    // Nothing recorded yet: an empty object.
    const GASValue none = Call(obj.GetPtr(), "getProgress", {S("_level0")});
    ASSERT_NE(none.ToObject(Env()), nullptr);
    GASValue v;
    EXPECT_FALSE(none.ToObject(Env())->GetMember(Env(), N("bytesLoaded"), &v));
    EXPECT_TRUE(Call(obj.GetPtr(), "getProgress").IsUndefined());

    // Through the queue's listener, as the queue calls it.
    GPtr<GASMovieClipLoadListener> queued = GPtr<GASMovieClipLoadListener>::Adopt(new GASMovieClipLoadListener(loader));
    GMvASCharacter* clip = Level0.GetPtr();
    Level0->SetLevel(0);
    ASSERT_EQ(clip->GetAbsolutePath(), "_level0");
    queued->NotifyOnLoadStart(Level0Env.get(), clip);
    queued->NotifyOnLoadProgress(Level0Env.get(), clip, 40, 40);
    queued->NotifyOnLoadComplete(Level0Env.get(), clip, 0);
    queued->NotifyOnLoadInit(Level0Env.get(), clip);
    queued->NotifyOnLoadError(Level0Env.get(), nullptr, "URLNotFound", 0);
    const std::vector<std::string> expected = {"onLoadStart clip", "onLoadProgress clip,40,40",
                                               "onLoadComplete clip,0", "onLoadInit clip",
                                               "onLoadError noclip,URLNotFound,0"};
    EXPECT_EQ(own, expected);
    EXPECT_EQ(other, expected);

    // By path text (any case hashes alike, but only the exact path matches)
    // and by the clip itself.
    for (const GASValue& key : {S("_level0"), GASValue(clip)}) {
        const GASValue result = Call(obj.GetPtr(), "getProgress", {key});
        GASObject* p = result.ToObject(Env());
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->GetMember(Env(), N("bytesLoaded"), &v));
        EXPECT_EQ(v.GetType(), GASValue::INTEGER);
        EXPECT_EQ(v.ToInt32(Env()), 40);
        ASSERT_TRUE(p->GetMember(Env(), N("bytesTotal"), &v));
        EXPECT_EQ(v.ToInt32(Env()), 40);
    }
    const GASValue upperResult = Call(obj.GetPtr(), "getProgress", {S("_LEVEL0")});
    GASObject* upper = upperResult.ToObject(Env());
    ASSERT_NE(upper, nullptr);
    EXPECT_FALSE(upper->GetMember(Env(), N("bytesLoaded"), &v));
    EXPECT_EQ(loader->GetLoadedBytes(clip), 40);
    EXPECT_EQ(loader->GetTotalBytes(nullptr), 0);
    // A later report replaces the entry.
    loader->NotifyOnLoadProgress(Level0Env.get(), clip, 3, 9);
    EXPECT_EQ(loader->GetLoadedBytes(clip), 3);
    EXPECT_EQ(loader->GetTotalBytes(clip), 9);
    // getProgress with another this: undefined.
    GPtr<GASObject> plain = NewObject();
    EXPECT_TRUE(Call(plain.GetPtr(), "getProgress", {S("_level0")}).IsUndefined());
}

TEST_F(MovieClipLoaderTest, ConstructorMakesItsOwnListenerOnlyWithNew)
{
    GPtr<GASObject> viaNew = NewLoader();
    ASSERT_NE(viaNew.GetPtr(), nullptr);
    EXPECT_EQ(viaNew->GetObjectType(), GASObjectInterface::Object_MovieClipLoader);
    GASArrayObject* list = GASAsBroadcaster::GetListeners(Level0Env.get(), viaNew.GetPtr());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSize(), 1);
    // Host-made: a broadcaster without itself as listener.
    GPtr<GASMovieClipLoader> host = GPtr<GASMovieClipLoader>::Adopt(new GASMovieClipLoader(Level0Env.get()));
    list = GASAsBroadcaster::GetListeners(Level0Env.get(), host.GetPtr());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSize(), 0);
    EXPECT_TRUE(CallIn(Level0Env.get(), Ctor, nullptr, {}).IsNull());
    EXPECT_TRUE(CallIn(Level0Env.get(), Ctor, GC()->GetPrototype(GASBuiltin_MovieClipLoader), {}).IsNull());
}

}  // namespace
