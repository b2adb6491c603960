// The load queue end to end: movies written with the movie writer, served by
// an in-memory opener that records what is opened, loaded into clips and
// levels by the root and by byte code, with a recording MovieClipLoader and
// LoadVars receiver.
#include <algorithm>
#include <cstdarg>
#include <functional>
#include <optional>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/loader/generic_character.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/load_queue.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/style/fill_style.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_writer.h"

namespace {

using LoadQEvents = std::vector<std::string>;
using moviewriter::ActionWriter;
using moviewriter::PushItem;

// A movie of one frame: the tags, then the frame's code (which stops).
std::vector<uint8_t> LoadQMovie(uint8_t version, moviewriter::Signature sig, const std::vector<uint8_t>& code,
                                bool withBox)
{
    moviewriter::Writer w;
    if (withBox) MovieFixturePlaceEmptyClip(w, 1, 5, "box");
    if (!code.empty()) w.DoAction(code);
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader h;
    h.frameRate = 0x0A00;
    std::vector<uint8_t> body = moviewriter::BodyStart(h);
    if (sig == moviewriter::Signature::GMV) {
        moviewriter::Writer e;
        e.ExporterInfo(0x400, 0, 3, "", "");
        const std::vector<uint8_t> eb = e.Take();
        body.insert(body.end(), eb.begin(), eb.end());
    }
    const std::vector<uint8_t> tags = w.Take();
    body.insert(body.end(), tags.begin(), tags.end());
    return moviewriter::MovieFile(sig, version, body);
}

std::vector<uint8_t> LoadQCode(const std::function<void(ActionWriter&)>& body)
{
    ActionWriter a;
    a.Op(GASAction::Stop);
    body(a);
    a.Op(GASAction::End);
    std::vector<uint8_t> code = a.Finish();
    EXPECT_TRUE(a.Error().empty()) << a.Error();
    return code;
}

std::vector<uint8_t> LoadQTrace(const std::string& text)
{
    return LoadQCode([&](ActionWriter& a) { a.TraceString(text); });
}

}  // namespace

// One sequence of everything that happened: traces, warnings, notifications.
class LoadQLog : public GMvLog {
public:
    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        if (!pEvents) return;
        char buffer[2048];
        vsnprintf(buffer, sizeof buffer, format, args);
        std::string text = buffer;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (type == GMvLog::Log_ScriptMessage)
            pEvents->push_back("trace " + text);
        else
            pEvents->push_back("log " + text);
    }
    LoadQEvents* pEvents = nullptr;
};

class LoadQListener : public GMvMovieClipLoadListener {
public:
    explicit LoadQListener(LoadQEvents* events) : pEvents(events) {}
    static std::string Name(GMvASCharacter* ch)
    {
        if (!ch) return "none";
        const std::optional<GASString> n = ch->GetName();
        return n ? n->ToCStr() : "?";
    }
    void NotifyOnLoadStart(GASEnvironment*, GMvASCharacter* t) override { pEvents->push_back("start " + Name(t)); }
    void NotifyOnLoadProgress(GASEnvironment*, GMvASCharacter* t, int loaded, int total) override
    {
        pEvents->push_back("progress " + Name(t) + " " + std::to_string(loaded) + "/" + std::to_string(total));
    }
    void NotifyOnLoadComplete(GASEnvironment*, GMvASCharacter* t, int) override
    {
        pEvents->push_back("complete " + Name(t));
    }
    void NotifyOnLoadInit(GASEnvironment*, GMvASCharacter* t) override
    {
        pEvents->push_back("init " + Name(t));
        if (pOnInit) pOnInit();
    }
    void NotifyOnLoadError(GASEnvironment*, GMvASCharacter* t, const char* error, int) override
    {
        pEvents->push_back("error " + Name(t) + " " + error);
    }
    LoadQEvents* pEvents;
    std::function<void()> pOnInit;
};

class LoadQVars : public GMvLoadVarsReceiver {
public:
    void NotifyOnData(GASEnvironment*, const GString& text) override { Data.push_back(text.ToCStr()); }
    std::vector<std::string> Data;
};

class LoadQueueMovies : public MovieRunnerTest<LoadQLog> {
protected:
    void SetUp() override
    {
        static const GASScriptClassTable table = GMvPlayerClassTable();
        OpenRunner(&table);
        Log->pEvents = &Events;
        GMvImageCreator* creator = new GMvImageCreator(true);
        Impl->SetState(GMvState_ImageCreator, creator);
        creator->Release();
        Listener = GPtr<LoadQListener>::Adopt(new LoadQListener(&Events));
        Opener->Files["ui/child.swf"] = LoadQMovie(8, moviewriter::Signature::FWS, LoadQTrace("child frame 0"), false);
    }
    void TearDown() override
    {
        Root = nullptr;
        Movie = nullptr;
        Listener = nullptr;
        MovieRunnerTest::TearDown();
    }
    void Play(const std::vector<uint8_t>& code = {}, uint8_t version = 8,
              moviewriter::Signature sig = moviewriter::Signature::FWS)
    {
        // A new name each time: the resource library keeps loaded movies.
        ASSERT_TRUE(PlayMovie("ui/main" + std::to_string(++Plays) + ".swf", LoadQMovie(version, sig, code, true)));
        Events.clear();
        Opener->Opened.clear();
    }
    GMvSprite* Level0() const { return Root->GetLevelMovie(0); }
    GMvASCharacter* AtDepth5() const
    {
        GMvCharacter* ch = Level0()->GetCharacterAtDepth(5);
        return ch && ch->IsScriptCharacter() ? static_cast<GMvASCharacter*>(ch) : nullptr;
    }
    std::string Member(GMvASCharacter* ch, const char* name)
    {
        GASEnvironment* env = Root->GetLevel0Environment();
        GASValue v;
        if (!ch || !env || !ch->GetMember(env, env->GetSC()->CreateString(name), &v)) return "<none>";
        return v.ToString(env).ToCStr();
    }
    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> out;
        for (const std::string& e : Events)
            if (e.rfind("log ", 0) == 0) out.push_back(e.substr(4));
        return out;
    }

    LoadQEvents Events;
    int Plays = 0;
    GPtr<LoadQListener> Listener;
};

TEST_F(LoadQueueMovies, LoadMovieReplacesTheClipAndRunsFrameZeroBeforeInit)
{
    Play();
    GMvASCharacter* box = AtDepth5();
    ASSERT_NE(box, nullptr);
    Root->AddLoadQueueEntry(box, "child.swf", 0, Listener.GetPtr());
    EXPECT_EQ(Root->GetLoadQueueLength(), 1u);
    EXPECT_TRUE(Events.empty());  // nothing happens where it is asked
    Root->Advance(0.0f);
    GMvASCharacter* loaded = AtDepth5();
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, box);
    EXPECT_EQ(LoadQListener::Name(loaded), "box");
    EXPECT_EQ(loaded->GetDepth(), 5);
    ASSERT_NE(loaded->GetResourceMovieDef(), nullptr);
    EXPECT_STREQ(loaded->GetResourceMovieDef()->GetFileURL(), "ui/child.swf");
    const std::string bytes = std::to_string(Opener->Files["ui/child.swf"].size());
    EXPECT_EQ(Events, (LoadQEvents{"start box", "progress box " + bytes + "/" + bytes, "complete box",
                                   "trace child frame 0", "init box"}));
    EXPECT_EQ(Root->FindTarget(Root->GetStringManager()->CreateString("_level0.box")), loaded);
    EXPECT_EQ(Root->GetLoadQueueLength(), 0u);
}

TEST_F(LoadQueueMovies, UnloadLeavesAnEmptyClipAndReportsUnknownError)
{
    Play();
    GMvASCharacter* box = AtDepth5();
    ASSERT_NE(box, nullptr);
    Root->AddLoadQueueEntry(box, "", 0, Listener.GetPtr());
    Root->Advance(0.0f);
    GMvASCharacter* empty = AtDepth5();
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty, box);
    EXPECT_EQ(LoadQListener::Name(empty), "box");
    ASSERT_NE(empty->ToSprite(), nullptr);
    EXPECT_EQ(empty->ToSprite()->GetDisplayList().GetCount(), 0u);
    EXPECT_EQ(Events, (LoadQEvents{"error box Unknown error"}));
    EXPECT_TRUE(Opener->Opened.empty());
}

TEST_F(LoadQueueMovies, ScriptLoadsReachTheQueue)
{
    // loadMovieNum("child.swf", 3) is GetURL2 into "_level3"; an unsafe URL
    // is refused where the action runs.
    Play(LoadQCode([](ActionWriter& a) {
        a.Push({PushItem::String("child.swf"), PushItem::String("_level3")});
        a.Record(GASAction::GetURL2, {0x00});
        a.Push({PushItem::String("../up.swf"), PushItem::String("_level4")});
        a.Record(GASAction::GetURL2, {0x00});
    }));
    // Frame 0 ran inside CreateInstance and the loads with it.
    ASSERT_NE(Root->GetLevelMovie(3), nullptr);
    EXPECT_STREQ(Root->GetLevelMovie(3)->GetResourceMovieDef()->GetFileURL(), "ui/child.swf");
    EXPECT_EQ(Root->GetLevelMovie(4), nullptr);
    EXPECT_EQ(std::find(Opener->Opened.begin(), Opener->Opened.end(), "ui/../up.swf"), Opener->Opened.end());

    // The MovieClip methods, called as scripts call them.
    Opener->Files["ui/v.txt"] = {'k', '=', 'v'};
    GASEnvironment* env = Root->GetLevel0Environment();
    ASSERT_NE(env, nullptr);
    GASObject* proto = Root->GetGlobalContext()->GetPrototype(GASGlobalContext::Class_MovieClip);
    ASSERT_NE(proto, nullptr);
    const auto call = [&](GMvASCharacter* clip, const char* method, const std::vector<const char*>& args) {
        GASValue fnValue;
        ASSERT_TRUE(proto->GetMemberRaw(env->GetSC(), env->GetSC()->CreateString(method), &fnValue)) << method;
        GASFunctionRef fn = fnValue.ToFunction(env);
        for (auto it = args.rbegin(); it != args.rend(); ++it) env->Push(GASValue(env->GetSC()->CreateString(*it)));
        GASValue result;
        fn.Invoke(GASFnCall(&result, clip, env, int(args.size()), env->GetTopIndex()));
        env->Drop(unsigned(args.size()));
    };
    call(AtDepth5(), "loadVariables", {"v.txt", "POST"});
    call(AtDepth5(), "loadMovie", {"child.swf", "get"});
    EXPECT_EQ(Root->GetLoadQueueLength(), 2u);
    Root->Advance(0.0f);
    ASSERT_NE(AtDepth5(), nullptr);
    EXPECT_STREQ(AtDepth5()->GetResourceMovieDef()->GetFileURL(), "ui/child.swf");
    call(AtDepth5(), "unloadMovie", {});
    Root->Advance(0.0f);
    ASSERT_NE(AtDepth5(), nullptr);
    EXPECT_STRNE(AtDepth5()->GetResourceMovieDef()->GetFileURL(), "ui/child.swf");
    EXPECT_EQ(LoadQListener::Name(AtDepth5()), "box");
}

TEST_F(LoadQueueMovies, MissingFilesIntoLevels)
{
    Play();
    Root->AddLoadQueueEntry("_level2", "child.swf", 0, nullptr);
    Root->Advance(0.0f);
    ASSERT_NE(Root->GetLevelMovie(2), nullptr);
    Events.clear();
    // A missing file releases the level and leaves it empty.
    Root->AddLoadQueueEntry("_level2", "missing.swf", 0, Listener.GetPtr());
    Root->Advance(0.0f);
    EXPECT_EQ(Root->GetLevelMovie(2), nullptr);
    const std::vector<std::string> w = Warnings();
    EXPECT_NE(std::find(w.begin(), w.end(), "Error loading URL \"missing.swf\""), w.end());
    EXPECT_EQ(Events.back(), "error none URLNotFound");
    // Into level 0: nothing plays any more.
    Events.clear();
    Root->AddLoadQueueEntry("_level0", "missing.swf", 0, Listener.GetPtr());
    Root->Advance(0.0f);
    EXPECT_EQ(Root->GetLevelMovie(0), nullptr);
    EXPECT_EQ(Warnings().back(), "_level0 unloaded - no further playback possible");
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "error none URLNotFound"), 0);
}

TEST_F(LoadQueueMovies, UnloadingALevelLeavesItEmptyWithoutAWarning)
{
    Play();
    Root->AddLoadQueueEntry("_level2", "child.swf", 0, nullptr);
    Root->Advance(0.0f);
    ASSERT_NE(Root->GetLevelMovie(2), nullptr);
    Events.clear();
    Opener->Opened.clear();
    Root->AddLoadQueueEntry(Root->GetLevelMovie(2), "", 0, Listener.GetPtr());
    Root->Advance(0.0f);
    EXPECT_EQ(Root->GetLevelMovie(2), nullptr);
    EXPECT_NE(Root->GetLevelMovie(0), nullptr);
    EXPECT_TRUE(Warnings().empty());
    EXPECT_TRUE(Opener->Opened.empty());
    EXPECT_EQ(Events, (LoadQEvents{"error none Unknown error"}));
}

TEST_F(LoadQueueMovies, GmvMoviesTryTheGmvNameFirst)
{
    struct Case {
        moviewriter::Signature sig;
        const char* url;
        std::vector<std::string> opened;
    };
    const std::vector<Case> cases = {
        {moviewriter::Signature::GMV, "child.SWF", {"ui/child.gmv", "ui/child.SWF"}},
        {moviewriter::Signature::FWS, "child.swf", {"ui/child.swf"}},
        {moviewriter::Signature::GMV, "child.txt", {"ui/child.txt"}},
    };
    for (const Case& c : cases) {
        Play({}, 8, c.sig);
        Root->AddLoadQueueEntry("_level1", c.url, 0, nullptr);
        Root->Advance(0.0f);
        EXPECT_EQ(Opener->Opened, c.opened) << c.url;
    }
    // When the GMV file exists it is the one loaded.
    Opener->Files["ui/other.gmv"] = LoadQMovie(8, moviewriter::Signature::GMV, LoadQTrace("gmv"), false);
    Play({}, 8, moviewriter::Signature::GMV);
    Root->AddLoadQueueEntry("_level1", "other.swf", 0, nullptr);
    Root->Advance(0.0f);
    ASSERT_NE(Root->GetLevelMovie(1), nullptr);
    EXPECT_STREQ(Root->GetLevelMovie(1)->GetResourceMovieDef()->GetFileURL(), "ui/other.gmv");
}

TEST_F(LoadQueueMovies, UnsafeUrlsAreRefusedWithOneWarning)
{
    Play();
    for (const char* url : {"../secret.swf", "/etc/passwd", "http://host/a.swf", "file:///a.swf", "c:/a.swf",
                            "a/../../b.swf"}) {
        Events.clear();
        Opener->Opened.clear();
        Root->AddLoadQueueEntry(AtDepth5(), url, 0, Listener.GetPtr());
        Root->Advance(0.0f);
        EXPECT_TRUE(Opener->Opened.empty()) << url;
        EXPECT_EQ(Warnings().size(), 1u) << url;
        EXPECT_EQ(Events.back(), "error box URLNotFound") << url;
        ASSERT_NE(AtDepth5(), nullptr);
        EXPECT_EQ(LoadQListener::Name(AtDepth5()), "box");
    }
}

TEST_F(LoadQueueMovies, HostImageUrlsMakeOneFrameImageMovies)
{
    Play();
    struct Case {
        const char* url;
        uint8_t fill;
    };
    for (const Case& c : {Case{"img://icon", 0x41}, Case{"IMGPS://icon", 0x43}}) {
        const char* url = c.url;
        Events.clear();
        Root->AddLoadQueueEntry(AtDepth5(), url, 0, Listener.GetPtr());
        Root->Advance(0.0f);
        GMvASCharacter* loaded = AtDepth5();
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(loaded->GetResourceMovieDef(), nullptr);
        EXPECT_EQ(loaded->GetResourceMovieDef()->GetDataDef()->GetDataType(), GMvMovieDataDef::MT_Image) << url;
        EXPECT_EQ(loaded->GetResourceMovieDef()->GetFrameCount(), 1u);
        // One shape at depth 1, filled with the image, clipped, smoothed or not.
        ASSERT_NE(loaded->ToSprite(), nullptr);
        auto* shape = dynamic_cast<GMvGenericCharacter*>(loaded->ToSprite()->GetCharacterAtDepth(1));
        ASSERT_NE(shape, nullptr) << url;
        auto* def = dynamic_cast<GMvShapeCharacterDef*>(shape->GetCharacterDef());
        ASSERT_NE(def, nullptr);
        const GMvStyleView<GMvFillStyle> styles = def->GetShapeWithStyles().GetFillStyles();
        ASSERT_EQ(styles.GetSize(), 1u);
        EXPECT_EQ(styles[0].GetFillType(), c.fill) << url;
        EXPECT_GT(def->GetBoundsLocal().Right, 0.0f);
        EXPECT_NE(std::find(Events.begin(), Events.end(), "init box"), Events.end()) << url;
        EXPECT_TRUE(Opener->Opened.empty());
    }
}

TEST_F(LoadQueueMovies, LevelNamesForEmptyLevelsFollowTheVersion)
{
    for (uint8_t version : {6, 7}) {
        Play({}, version);
        Root->AddLoadQueueEntry("_LEVEL3", "child.swf", 0, nullptr);
        EXPECT_EQ(Root->GetLoadQueueLength(), version == 6 ? 1u : 0u) << int(version);
        Root->AddLoadQueueEntry("nosuchclip", "child.swf", 0, nullptr);
        EXPECT_EQ(Root->GetLoadQueueLength(), version == 6 ? 1u : 0u) << int(version);
    }
}

TEST_F(LoadQueueMovies, AReloadFromInitWaitsForTheNextStep)
{
    Play();
    int inits = 0;
    Listener->pOnInit = [&] {
        ++inits;
        Root->AddLoadQueueEntry("_level0.box", "child.swf", 0, Listener.GetPtr());
    };
    Root->AddLoadQueueEntry(AtDepth5(), "child.swf", 0, Listener.GetPtr());
    Root->Advance(0.0f);
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(Root->GetLoadQueueLength(), 1u);
    Root->Advance(0.0f);
    EXPECT_EQ(inits, 2);
    Listener->pOnInit = nullptr;
}

TEST_F(LoadQueueMovies, VariablesIntoClipsAndLevels)
{
    Opener->Files["ui/vars.txt"] = {'a', '=', '1', '&', 'b', '=', 'x', '%', '3', 'D', 'y', '&', 'c'};
    const std::string special = "__proto__=x&onEnterFrame=y&name=Tom%26Jerry";
    Opener->Files["ui/special.txt"] = std::vector<uint8_t>(special.begin(), special.end());
    Play();
    Root->AddVarLoadQueueEntry(AtDepth5(), "vars.txt", 0);
    Root->AddVarLoadQueueEntry(Root->GetStringManager()->CreateString("_level0.box"),
                               Root->GetStringManager()->CreateString("special.txt"), 0);
    Root->AddVarLoadQueueEntry(Root->GetStringManager()->CreateString("_level4"),
                               Root->GetStringManager()->CreateString("vars.txt"), 0);
    Root->Advance(0.0f);
    GMvASCharacter* box = AtDepth5();
    EXPECT_EQ(Member(box, "a"), "1");
    EXPECT_EQ(Member(box, "b"), "x=y");
    EXPECT_EQ(Member(box, "c"), "");
    EXPECT_EQ(Member(box, "name"), "Tom&Jerry");
    EXPECT_EQ(Member(box, "onEnterFrame"), "<none>");
    // An empty level gets an empty movie to hold them.
    ASSERT_NE(Root->GetLevelMovie(4), nullptr);
    EXPECT_EQ(Member(Root->GetLevelMovie(4), "b"), "x=y");
    // A missing file sets nothing but the level still gets its movie.
    Root->AddVarLoadQueueEntry(Root->GetStringManager()->CreateString("_level6"),
                               Root->GetStringManager()->CreateString("missing.txt"), 0);
    Root->Advance(0.0f);
    EXPECT_NE(Root->GetLevelMovie(6), nullptr);
}

TEST_F(LoadQueueMovies, HostTargetPathsResolveAsLevelZerosScriptsDo)
{
    Opener->Files["ui/vars.txt"] = {'a', '=', '1'};
    Play();
    GASStringManager* strings = Root->GetStringManager();
    // An empty component ends the walk at the clip before it, with one line.
    Root->AddVarLoadQueueEntry(strings->CreateString("box//"), strings->CreateString("vars.txt"), 0);
    Root->Advance(0.0f);
    EXPECT_EQ(Member(AtDepth5(), "a"), "1");
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"Error: invalid path 'box//'"}));
    // Slash paths start at the root; "this" and ".." step as scripts step.
    const char* const paths[] = {"/box", "_level0.box.this", "box/../box"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Root->FindTarget(strings->CreateString(path)), AtDepth5());
    }
    EXPECT_EQ(Root->FindTarget(strings->CreateString("nosuchclip")), nullptr);
    EXPECT_EQ(Root->FindTarget(strings->CreateString("")), nullptr);
}

TEST_F(LoadQueueMovies, LoadVarsReceiversCountBytesAndHearOfMissingFiles)
{
    Opener->Files["ui/ten.txt"] = std::vector<uint8_t>{'a', '=', '1', '2', '3', '4', '5', '6', '7', '8'};
    Opener->Files["ui/twenty.txt"] = std::vector<uint8_t>(20, 'z');
    Opener->Files["ui/empty.txt"] = {};
    Play();
    auto vars = GPtr<LoadQVars>::Adopt(new LoadQVars);
    Root->AddVarLoadQueueEntry(vars.GetPtr(), "ten.txt", 0);
    Root->Advance(0.0f);
    EXPECT_EQ(vars->BytesLoaded, 10);
    EXPECT_EQ(vars->BytesTotal, 10);
    Root->AddVarLoadQueueEntry(vars.GetPtr(), "twenty.txt", 0);
    Root->Advance(0.0f);
    // Each load counts its own file: the total is not the sum.
    EXPECT_EQ(vars->BytesLoaded, 20);
    EXPECT_EQ(vars->BytesTotal, 20);
    EXPECT_EQ(vars->Data, (std::vector<std::string>{"a=12345678", std::string(20, 'z')}));
    // Missing and empty files alike: onData with nothing and 0 bytes.
    vars->Data.clear();
    Root->AddVarLoadQueueEntry(vars.GetPtr(), "missing.txt", 0);
    Root->Advance(0.0f);
    EXPECT_EQ(vars->Data, (std::vector<std::string>{""}));
    EXPECT_EQ(vars->BytesTotal, 0);
    Root->AddVarLoadQueueEntry(vars.GetPtr(), "twenty.txt", 0);
    Root->AddVarLoadQueueEntry(vars.GetPtr(), "empty.txt", 0);
    Root->Advance(0.0f);
    EXPECT_EQ(vars->Data, (std::vector<std::string>{"", std::string(20, 'z'), ""}));
    EXPECT_EQ(vars->BytesLoaded, 0);
    EXPECT_EQ(vars->BytesTotal, 0);
    // A name outside the movie's folder is never opened: not found.
    vars->Data.clear();
    Opener->Opened.clear();
    Root->AddVarLoadQueueEntry(vars.GetPtr(), "../ten.txt", 0);
    Root->Advance(0.0f);
    EXPECT_EQ(vars->Data, (std::vector<std::string>{""}));
    EXPECT_TRUE(Opener->Opened.empty());
    EXPECT_EQ(vars->BytesLoaded, 0);
}

TEST_F(LoadQueueMovies, EntriesLeftInTheQueueGoWithTheRoot)
{
    Play();
    auto vars = GPtr<LoadQVars>::Adopt(new LoadQVars);
    Root->AddLoadQueueEntry(AtDepth5(), "child.swf", 0, Listener.GetPtr());
    Root->AddVarLoadQueueEntry(vars.GetPtr(), "missing.txt", 0);
    EXPECT_EQ(Root->GetLoadQueueLength(), 2u);
    Root = nullptr;
    Movie = nullptr;
    // Nothing ran and nothing was told.
    EXPECT_TRUE(Events.empty());
    EXPECT_TRUE(vars->Data.empty());
    EXPECT_TRUE(Opener->Opened.empty());
}

class LoadQCss : public GMvCSSLoadReceiver {
public:
    void NotifyOnData(GASEnvironment*, const uint8_t* data, size_t size) override
    {
        Sizes.push_back(data ? size : 0);
    }
    std::vector<size_t> Sizes;
};

TEST_F(LoadQueueMovies, StyleSheetLoadsReadAtMostOneBytePastTheLimit)
{
    const size_t cap = GMvCSSLoadReceiver::MaxFileBytes;
    Opener->Files["ui/a.css"] = std::vector<uint8_t>{'p', '{', '}'};
    Opener->Files["ui/full.css"] = std::vector<uint8_t>(cap, ' ');
    Opener->Files["ui/big.css"] = std::vector<uint8_t>(cap + 100, ' ');
    Opener->Files["ui/empty.css"] = {};
    Play();
    auto css = GPtr<LoadQCss>::Adopt(new LoadQCss);
    for (const char* name : {"a.css", "full.css", "big.css", "empty.css", "missing.css", "../a.css", "/ui/a.css"})
        GMv_AddCssLoadQueueEntry(Root.GetPtr(), css.GetPtr(), name);
    Root->Advance(0.0f);
    EXPECT_EQ(css->Sizes, (std::vector<size_t>{3, cap, cap + 1, 0, 0, 0, 0}));
    // Names outside the movie's folder are never opened.
    for (const std::string& opened : Opener->Opened) EXPECT_EQ(opened.find(".."), std::string::npos) << opened;
}

// Root nodes: the record each movie used as a root keeps with the root.

namespace {

std::vector<GMvRootMovieDefNode*> RootNodeList(GMvMovieRoot* root)
{
    std::vector<GMvRootMovieDefNode*> out;
    for (GMvRootMovieDefNode* n = root->GetRootMovieDefNodes(); n && out.size() < 64; n = n->pNext) out.push_back(n);
    return out;
}

GMvRootMovieDefNode* RootNodeOf(GMvMovieRoot* root, GMvMovieDefImpl* def, bool imported = false)
{
    for (GMvRootMovieDefNode* n : RootNodeList(root))
        if (n->pMovieDef == def && n->Imported == imported) return n;
    return nullptr;
}

}  // namespace

TEST_F(LoadQueueMovies, RootNodesAreSharedPerMovieOutliveAReplaceAndGoWithTheirLastSprite)
{
    Opener->Files["ui/other.swf"] = LoadQMovie(8, moviewriter::Signature::FWS, {}, false);
    Play();
    // Level 0 is a root; its placed clip plays the same movie and is not.
    ASSERT_EQ(RootNodeList(Root.GetPtr()).size(), 1u);
    GMvRootMovieDefNode* level0Node = Level0()->GetRootNode();
    ASSERT_NE(level0Node, nullptr);
    EXPECT_EQ(level0Node->pMovieDef, Movie.GetPtr());
    EXPECT_EQ(level0Node->SpriteCount, 1u);
    EXPECT_FALSE(level0Node->Imported);
    ASSERT_NE(AtDepth5(), nullptr);
    EXPECT_EQ(AtDepth5()->ToSprite()->GetRootNode(), nullptr);

    // The same movie into a level and into a clip: one node, two sprites.
    Root->AddLoadQueueEntry("_level2", "child.swf", 0, nullptr);
    Root->AddLoadQueueEntry(AtDepth5(), "child.swf", 0, nullptr);
    Root->Advance(0.0f);
    ASSERT_NE(Root->GetLevelMovie(2), nullptr);
    GPtr<GMvMovieDefImpl> childDef = Root->GetLevelMovie(2)->GetResourceMovieDef();
    ASSERT_NE(childDef.GetPtr(), nullptr);
    ASSERT_EQ(AtDepth5()->GetResourceMovieDef(), childDef.GetPtr());
    GMvRootMovieDefNode* childNode = RootNodeOf(Root.GetPtr(), childDef.GetPtr());
    ASSERT_NE(childNode, nullptr);
    EXPECT_EQ(childNode->SpriteCount, 2u);
    EXPECT_EQ(Root->GetLevelMovie(2)->GetRootNode(), childNode);
    EXPECT_EQ(AtDepth5()->ToSprite()->GetRootNode(), childNode);
    EXPECT_EQ(RootNodeList(Root.GetPtr()).front(), childNode);  // new nodes go first
    const int heldWithNode = childDef->GetRefCount();

    // Another movie replaces level 2: the clip still keeps the node.
    Root->AddLoadQueueEntry("_level2", "other.swf", 0, nullptr);
    Root->Advance(0.0f);
    ASSERT_NE(Root->GetLevelMovie(2), nullptr);
    EXPECT_STREQ(Root->GetLevelMovie(2)->GetResourceMovieDef()->GetFileURL(), "ui/other.swf");
    ASSERT_EQ(RootNodeOf(Root.GetPtr(), childDef.GetPtr()), childNode);
    EXPECT_EQ(childNode->SpriteCount, 1u);
    EXPECT_EQ(childDef->GetRefCount(), heldWithNode);
    EXPECT_EQ(RootNodeList(Root.GetPtr()).size(), 3u);

    // Unloading the clip lets go of the node and of its one reference.
    Root->AddLoadQueueEntry(AtDepth5(), "", 0, nullptr);
    Root->Advance(0.0f);
    Root->Advance(0.0f);
    EXPECT_EQ(RootNodeOf(Root.GetPtr(), childDef.GetPtr()), nullptr);
    EXPECT_EQ(childDef->GetRefCount(), heldWithNode - 1);
    EXPECT_EQ(RootNodeList(Root.GetPtr()).size(), 2u);
    // Unloading level 2 leaves level 0's node alone.
    Root->AddLoadQueueEntry("_level2", "", 0, nullptr);
    Root->Advance(0.0f);
    ASSERT_EQ(RootNodeList(Root.GetPtr()).size(), 1u);
    EXPECT_EQ(RootNodeList(Root.GetPtr()).front(), level0Node);
}

TEST_F(LoadQueueMovies, EachRootNodeHasItsOwnFontManagerThatClipsBelowItUse)
{
    Play();
    Root->AddLoadQueueEntry("_level2", "child.swf", 0, nullptr);
    Root->AddLoadQueueEntry("_level3", "child.swf", 0, nullptr);
    Root->Advance(0.0f);
    GMvSprite* level2 = Root->GetLevelMovie(2);
    GMvSprite* level3 = Root->GetLevelMovie(3);
    ASSERT_TRUE(level2 && level3);
    GMvFontManager* main = Level0()->GetFontManager();
    GMvFontManager* child = level2->GetFontManager();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(main, child);
    // One per node: sprites of the same movie share it, and the root hands
    // the same one to text of that movie.
    EXPECT_EQ(level3->GetFontManager(), child);
    EXPECT_EQ(Root->GetFontManager(level2->GetResourceMovieDef()), child);
    EXPECT_EQ(Root->GetFontManager(Movie.GetPtr()), main);
    // A clip that is no root takes its parent's.
    ASSERT_NE(AtDepth5(), nullptr);
    EXPECT_EQ(AtDepth5()->ToSprite()->GetFontManager(), main);
}

TEST_F(LoadQueueMovies, RootNodesCarryTheLoadingCounters)
{
    Play();
    Root->AddLoadQueueEntry("_level2", "child.swf", 0, nullptr);
    Root->Advance(0.0f);
    GMvSprite* level2 = Root->GetLevelMovie(2);
    ASSERT_NE(level2, nullptr);
    GMvRootMovieDefNode* node = level2->GetRootNode();
    ASSERT_NE(node, nullptr);
    const unsigned fileBytes = unsigned(Opener->Files["ui/child.swf"].size());
    EXPECT_EQ(node->LoadingFrame, 1u);
    EXPECT_EQ(level2->GetBytesLoaded(), fileBytes);

    // What the load tasks report is what the level plays to, clamped to its
    // frame count, until the next Advance reads the definition again.
    level2->SetRootNodeLoadingStat(7, 0);
    EXPECT_EQ(level2->GetLoadingFrame(), 0u);
    EXPECT_EQ(level2->GetBytesLoaded(), 7u);
    // Scripts read the same count.
    GASEnvironment* env = Root->GetLevel0Environment();
    ASSERT_NE(env, nullptr);
    GASObject* proto = Root->GetGlobalContext()->GetPrototype(GASGlobalContext::Class_MovieClip);
    ASSERT_NE(proto, nullptr);
    GASValue method;
    ASSERT_TRUE(proto->GetMemberRaw(env->GetSC(), env->GetSC()->CreateString("getBytesLoaded"), &method));
    GASValue result;
    method.ToFunction(env).Invoke(GASFnCall(&result, level2, env, 0, env->GetTopIndex()));
    EXPECT_EQ(result.ToNumber(env), 7.0);
    level2->SetRootNodeLoadingStat(9, 50);
    EXPECT_EQ(node->LoadingFrame, 50u);
    EXPECT_EQ(level2->GetLoadingFrame(), 1u);
    Root->Advance(0.0f);
    EXPECT_EQ(node->LoadingFrame, 1u);
    EXPECT_EQ(level2->GetBytesLoaded(), fileBytes);

    // A clip of another movie placed under level 0 is an imported root: its
    // node keeps frame 0 and the clip plays its own timeline's frames.
    GMvMovieDefImpl* childDef = level2->GetResourceMovieDef();
    GPtr<GMvSprite> imported = GPtr<GMvSprite>::Adopt(
        new GMvSprite(childDef->GetDataDef(), childDef, Root.GetPtr(), Level0(), 77));
    GMvRootMovieDefNode* importedNode = imported->GetRootNode();
    ASSERT_NE(importedNode, nullptr);
    EXPECT_NE(importedNode, node);
    EXPECT_TRUE(importedNode->Imported);
    EXPECT_EQ(importedNode->LoadingFrame, 0u);
    imported->SetRootNodeLoadingStat(3, 5);
    EXPECT_EQ(importedNode->LoadingFrame, 0u);
    EXPECT_EQ(imported->GetBytesLoaded(), 3u);
    EXPECT_EQ(imported->GetLoadingFrame(), 1u);
    Root->Advance(0.0f);
    EXPECT_EQ(importedNode->BytesLoaded, 3u);  // imported nodes are not refreshed
    EXPECT_EQ(RootNodeList(Root.GetPtr()).size(), 3u);
    imported = nullptr;
    EXPECT_EQ(RootNodeList(Root.GetPtr()).size(), 2u);
}
