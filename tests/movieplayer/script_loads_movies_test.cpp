// LoadVars and MovieClipLoader driven by byte code through the whole player:
// a frame script makes the object, gives it handlers written in byte code and
// asks for a load; the root's queue carries it out from an in-memory opener
// and the handlers' traces show what arrived, in order.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/hostclasses/host_classes.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/script/as_class_table.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_writer.h"

namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;

const GASScriptClassTable& ScriptLoadsClassTable()
{
    static const GASScriptClassTable table = [] {
        GASScriptClassTable t = GMvPlayerClassTable();
        GMvRegisterHostClasses(t);
        return t;
    }();
    return table;
}

// One frame: an optional clip "box" at depth 5, then the code (which stops).
std::vector<uint8_t> ScriptLoadsMovie(const std::vector<uint8_t>& code, bool withBox)
{
    moviewriter::Writer w;
    if (withBox) MovieFixturePlaceEmptyClip(w, 1, 5, "box");
    if (!code.empty()) w.DoAction(code);
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader h;
    h.frameRate = 0x0A00;
    std::vector<uint8_t> body = moviewriter::BodyStart(h);
    const std::vector<uint8_t> tags = w.Take();
    body.insert(body.end(), tags.begin(), tags.end());
    return moviewriter::MovieFile(moviewriter::Signature::FWS, 8, body);
}

// obj.member = function (params) { trace(label + " " + p0 + " " + p1 ...) }
void ScriptLoadsHandler(ActionWriter& a, const std::string& obj, const std::string& member,
                        const std::vector<std::string>& params, const std::string& label)
{
    a.PushString(obj);
    a.Op(GASAction::GetVariable);
    a.PushString(member);
    const auto end = a.NewLabel();
    a.DefineFunction("", params, end);
    a.PushString(label);
    for (const std::string& p : params) {
        a.PushString(" ");
        a.Op(GASAction::Add2);
        a.PushString(p);
        a.Op(GASAction::GetVariable);
        a.Op(GASAction::Add2);
    }
    a.Op(GASAction::Trace);
    a.Bind(end);
    a.Op(GASAction::SetMember);
}

// name = new ClassName()
void ScriptLoadsNew(ActionWriter& a, const std::string& name, const std::string& className)
{
    a.PushString(name);
    a.Push({PushItem::Int(0)});
    a.PushString(className);
    a.Op(GASAction::NewObject);  // NewObject
    a.Op(GASAction::SetVariable);
}

// trace(obj.method(args...))
void ScriptLoadsTraceCall(ActionWriter& a, const std::string& obj, const char* method,
                          const std::vector<std::string>& args)
{
    for (size_t i = args.size(); i-- > 0;) a.PushString(args[i]);
    a.Push({PushItem::Int(int32_t(args.size()))});
    a.PushString(obj);
    a.Op(GASAction::GetVariable);
    a.PushString(method);
    a.Op(GASAction::CallMethod);
    a.Op(GASAction::Trace);
}

std::vector<uint8_t> ScriptLoadsCode(const std::function<void(ActionWriter&)>& body)
{
    ActionWriter a;
    a.Op(GASAction::Stop);
    body(a);
    a.Op(GASAction::End);
    std::vector<uint8_t> code = a.Finish();
    EXPECT_TRUE(a.Error().empty()) << a.Error();
    return code;
}

}  // namespace

class ScriptLoadsMovies : public MovieRunnerTest<> {
protected:
    void SetUp() override
    {
        OpenRunner(&ScriptLoadsClassTable());
        GMvImageCreator* creator = new GMvImageCreator(true);
        Impl->SetState(GMvState_ImageCreator, creator);
        creator->Release();
        Opener->Files["ui/child.swf"] =
            ScriptLoadsMovie(ScriptLoadsCode([](ActionWriter& a) { a.TraceString("child frame 0"); }), false);
    }
    // Plays the movie and advances until the queue is empty; the traces.
    std::vector<std::string> Run(const std::vector<uint8_t>& code)
    {
        if (!PlayMovie("ui/main" + std::to_string(++Plays) + ".swf", ScriptLoadsMovie(code, true))) return {};
        for (int i = 0; i < 3; ++i) Root->Advance(0.0f);
        EXPECT_EQ(Root->GetLoadQueueLength(), 0u);
        return Log->Traces;
    }

    int Plays = 0;
};

TEST_F(ScriptLoadsMovies, MovieClipLoaderTellsItsHandlersEachStepOfALoad)
{
    const auto code = [](const char* url) {
        return ScriptLoadsCode([url](ActionWriter& a) {
            ScriptLoadsNew(a, "l", "MovieClipLoader");
            ScriptLoadsHandler(a, "l", "onLoadStart", {"t"}, "start");
            ScriptLoadsHandler(a, "l", "onLoadProgress", {"t", "n", "m"}, "progress");
            ScriptLoadsHandler(a, "l", "onLoadComplete", {"t", "s"}, "complete");
            ScriptLoadsHandler(a, "l", "onLoadInit", {"t"}, "init");
            ScriptLoadsHandler(a, "l", "onLoadError", {"t", "e", "s"}, "error");
            ScriptLoadsTraceCall(a, "l", "loadClip", {url});  // one argument: false
            ScriptLoadsTraceCall(a, "l", "loadClip", {url, "nothingHere"});
            ScriptLoadsTraceCall(a, "l", "loadClip", {url, "box"});
        });
    };
    const std::vector<std::string> loaded = Run(code("child.swf"));
    ASSERT_EQ(loaded.size(), 8u);
    EXPECT_EQ(loaded[0], "false");
    EXPECT_EQ(loaded[1], "false");
    EXPECT_EQ(loaded[2], "true");
    EXPECT_EQ(loaded[3], "start _level0.box");
    // The byte length the loaded movie's definition records, twice.
    const std::string size = std::to_string(Opener->Files["ui/child.swf"].size());
    EXPECT_EQ(loaded[4], "progress _level0.box " + size + " " + size);
    EXPECT_EQ(loaded[5], "complete _level0.box 0");
    EXPECT_EQ(loaded[6], "child frame 0");
    EXPECT_EQ(loaded[7], "init _level0.box");

    Log->Traces.clear();
    const std::vector<std::string> missing = Run(code("missing.swf"));
    ASSERT_EQ(missing.size(), 4u);
    // The queue names the empty clip that took the old one's place.
    EXPECT_EQ(missing[3], "error _level0.box URLNotFound 0");
}

TEST_F(ScriptLoadsMovies, LoadVarsDeliversUnescapedPairsAndCountsBytes)
{
    Opener->Files["ui/vars.txt"] = {'a', '=', '%', '4', '1', 'b', '&', 'c', '=', '1', '\r', '2'};
    // UTF-16LE with its signature: "k=" then e with acute accent.
    Opener->Files["ui/wide.txt"] = {0xFF, 0xFE, 'k', 0, '=', 0, 0xE9, 0};
    const auto code = [](const char* url) {
        return ScriptLoadsCode([url](ActionWriter& a) {
            ScriptLoadsNew(a, "v", "LoadVars");
            ScriptLoadsTraceCall(a, "v", "getBytesLoaded", {});
            ScriptLoadsHandler(a, "v", "onLoad", {"ok"}, "onLoad");
            ScriptLoadsTraceCall(a, "v", "load", {url});
            ScriptLoadsTraceCall(a, "v", "getBytesLoaded", {});
        });
    };
    std::vector<std::string> traces = Run(code("vars.txt"));
    ASSERT_EQ(traces.size(), 4u);
    EXPECT_EQ(traces[0], "undefined");
    EXPECT_EQ(traces[1], "true");
    EXPECT_EQ(traces[2], "0");
    EXPECT_EQ(traces[3], "onLoad true");
    const auto member = [&](const char* obj, const char* name) {
        GASEnvironment* env = Root->GetLevel0Environment();
        if (!env) return std::string("<no level 0>");
        GASValue holder, v;
        if (!Root->GetLevelMovie(0)->GetMember(env, env->CreateString(obj), &holder) || !holder.ToObject(env))
            return std::string("<none>");
        if (!holder.ToObject(env)->GetMember(env, env->CreateString(name), &v)) return std::string("<none>");
        return std::string(v.ToString(env).ToCStr());
    };
    EXPECT_EQ(member("v", "a"), "Ab");
    EXPECT_EQ(member("v", "c"), "1\n2");
    const auto bytes = [&](const char* method) {
        GASEnvironment* env = Root->GetLevel0Environment();
        GASValue holder, f, result;
        if (!env || !Root->GetLevelMovie(0)->GetMember(env, env->CreateString("v"), &holder)) return -2.0;
        GASObject* v = holder.ToObject(env);
        if (!v || !v->GetMember(env, env->CreateString(method), &f)) return -2.0;
        f.ToFunction(env).Invoke(GASFnCall(&result, v, env, 0, env->GetTopIndex()));
        return result.IsUndefined() ? -1.0 : result.ToNumber(env);
    };
    EXPECT_EQ(bytes("getBytesLoaded"), 12.0);
    EXPECT_EQ(bytes("getBytesTotal"), 12.0);

    Log->Traces.clear();
    traces = Run(code("wide.txt"));
    ASSERT_EQ(traces.size(), 4u);
    EXPECT_EQ(traces[3], "onLoad true");
    EXPECT_EQ(member("v", "k"), "\xC3\xA9");

    // A missing file and an empty one alike: onData with nothing, so
    // onLoad(false), and a total of 0.
    Opener->Files["ui/empty.txt"] = {};
    for (const char* url : {"missing.txt", "empty.txt"}) {
        Log->Traces.clear();
        traces = Run(code(url));
        ASSERT_EQ(traces.size(), 4u) << url;
        EXPECT_EQ(traces[3], "onLoad false") << url;
        EXPECT_EQ(bytes("getBytesTotal"), 0.0) << url;
    }

    // Two loads of one object: the total is the last file's, not the sum.
    Log->Traces.clear();
    traces = Run(ScriptLoadsCode([](ActionWriter& a) {
        ScriptLoadsNew(a, "v", "LoadVars");
        ScriptLoadsHandler(a, "v", "onLoad", {"ok"}, "onLoad");
        ScriptLoadsTraceCall(a, "v", "load", {"vars.txt"});
        ScriptLoadsTraceCall(a, "v", "load", {"wide.txt"});
    }));
    EXPECT_EQ(traces, (std::vector<std::string>{"true", "true", "onLoad true", "onLoad true"}));
    EXPECT_EQ(bytes("getBytesLoaded"), 8.0);
    EXPECT_EQ(bytes("getBytesTotal"), 8.0);
}

TEST_F(ScriptLoadsMovies, LoadsStillQueuedWhenTheRootGoesLetGoOfTheirObjects)
{
    // The handlers queue more loads, left queued when the root goes.
    const std::vector<uint8_t> code = ScriptLoadsCode([](ActionWriter& a) {
        ScriptLoadsNew(a, "v", "LoadVars");
        ScriptLoadsNew(a, "l", "MovieClipLoader");
        a.PushString("v");
        a.Op(GASAction::GetVariable);
        a.PushString("onLoad");
        const auto end = a.NewLabel();
        a.DefineFunction("", {"ok"}, end);
        a.TraceString("again");
        ScriptLoadsTraceCall(a, "v", "load", {"missing.txt"});
        ScriptLoadsTraceCall(a, "l", "loadClip", {"child.swf", "box"});
        a.Bind(end);
        a.Op(GASAction::SetMember);
        ScriptLoadsTraceCall(a, "v", "load", {"missing.txt"});
    });
    ASSERT_TRUE(PlayMovie("ui/main_queued.swf", ScriptLoadsMovie(code, true)));
    Root->Advance(0.0f);
    // Each step runs only what was queued before it, so some always wait.
    ASSERT_GE(Log->Traces.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(Log->Traces.begin(), Log->Traces.begin() + 4),
              (std::vector<std::string>{"true", "again", "true", "true"}));
    EXPECT_EQ(Root->GetLoadQueueLength(), 2u);
    // Sanitizers see any object freed twice or touched after its heap went.
    Root = nullptr;
    Movie = nullptr;
}
