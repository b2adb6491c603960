// Movies made with the movie writer whose frame scripts reach the host
// classes through real byte code: ExternalInterface calls arriving at a
// recording host handler and host calls into script callbacks, an interval
// timer on the movie clock, and Stage and System.capabilities read and
// traced. Loaded through CreateMovie with the player's table plus the host
// classes.
#include <map>
#include <string>
#include <vector>

#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/hostclasses/host_classes.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/script/as_class_table.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_writer.h"

namespace {

using HostMovieTraces = std::vector<std::string>;
using moviewriter::ActionWriter;
using moviewriter::PushItem;

// The player's table with the host classes added, made once.
const GASScriptClassTable& HostMovieClassTable()
{
    static const GASScriptClassTable table = [] {
        GASScriptClassTable t = GMvPlayerClassTable();
        GMvRegisterHostClasses(t);
        return t;
    }();
    return table;
}

// Pushes the object at a dotted path: GetVariable of the first name, then
// GetMember for each further one.
void PushPath(ActionWriter& a, const std::vector<std::string>& path)
{
    a.PushString(path[0]);
    a.Op(GASAction::GetVariable);
    for (size_t i = 1; i < path.size(); ++i) {
        a.PushString(path[i]);
        a.Op(GASAction::GetMember);
    }
}

// object.method(args...): the arguments pushed last first, their count, the
// object and the method's name; the result stays on the stack.
void CallMethodOn(ActionWriter& a, const std::vector<std::string>& object, const char* method,
                  const std::vector<PushItem>& args)
{
    for (size_t i = args.size(); i-- > 0;) a.Push({args[i]});
    a.Push({PushItem::Int(int32_t(args.size()))});
    PushPath(a, object);
    a.PushString(method);
    a.Op(GASAction::CallMethod);
}

}  // namespace

// A recording host handler shaped as the game's should be: it checks the
// name (null for an empty one) and answers only names it knows.
class HostMovieHandler : public GMvExternalInterface {
public:
    struct Call {
        std::string Name;
        std::vector<uint32_t> Types;
        std::vector<std::string> Strings;
        std::vector<double> Numbers;
    };
    void Callback(GMvMovieView* view, const char* name, const GMvValue* args, unsigned count) override
    {
        Call c;
        c.Name = name ? name : "<null>";
        for (unsigned i = 0; args && i < count; ++i) {
            c.Types.push_back(args[i].GetType());
            c.Strings.push_back(args[i].GetString() ? args[i].GetString() : "");
            c.Numbers.push_back(args[i].GetNumber());
        }
        Calls.push_back(c);
        if (name && std::string(name) == "menuSelect") view->SetExternalInterfaceRetVal(GMvValue("selected"));
    }
    std::vector<Call> Calls;
};

class HostClassMovies : public MovieRunnerTest<> {
protected:
    void SetUp() override
    {
        OpenRunner(&HostMovieClassTable());
        GMvImageCreator* creator = new GMvImageCreator(true);
        Impl->SetState(GMvState_ImageCreator, creator);
        creator->Release();
    }
    void TearDown() override
    {
        Root = nullptr;
        Movie = nullptr;
        Host = nullptr;
        MovieRunnerTest::TearDown();
    }
    // A movie of one frame per block (each ends with a Stop in the last
    // one), loaded and instanced; its first frame has run.
    void Play(const std::vector<std::vector<uint8_t>>& frames, bool withHost = false)
    {
        moviewriter::Writer w;
        for (const auto& code : frames) {
            w.DoAction(code);
            w.ShowFrame();
        }
        w.End();
        moviewriter::MovieHeader h;
        h.frameCount = uint16_t(frames.size());
        h.frameRate = 0x0A00;  // 10 fps
        if (withHost) {
            Host = GPtr<HostMovieHandler>::Adopt(new HostMovieHandler);
            Impl->SetState(GMvState_ExternalInterface, Host.GetPtr());
        }
        ASSERT_TRUE(PlayMovie("ui/host.gmv", moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, w.Take())));
    }
    HostMovieTraces Take()
    {
        HostMovieTraces out = std::move(Log->Traces);
        Log->Traces.clear();
        Log->Others.clear();
        return out;
    }
    static std::vector<uint8_t> Finish(ActionWriter& a)
    {
        a.Op(GASAction::End);
        std::vector<uint8_t> code = a.Finish();
        EXPECT_TRUE(a.Error().empty()) << a.Error();
        return code;
    }

    GPtr<HostMovieHandler> Host;
};

TEST_F(HostClassMovies, ExternalInterfaceCallReachesTheHostWithConvertedValues)
{
    const std::vector<std::string> ei = {"flash", "external", "ExternalInterface"};
    ActionWriter a;
    a.Op(GASAction::Stop);
    // trace(ExternalInterface.call("menuSelect", "start", 2, true));
    CallMethodOn(a, ei, "call",
                 {PushItem::String("menuSelect"), PushItem::String("start"), PushItem::Int(2), PushItem::Bool(true)});
    a.Op(GASAction::Trace);
    // A name the host does not answer: undefined.
    CallMethodOn(a, ei, "call", {PushItem::String("other"), PushItem::Double(2.5)});
    a.Op(GASAction::Trace);
    // call("") arrives with a null name and no arguments.
    CallMethodOn(a, ei, "call", {PushItem::String("")});
    a.Op(GASAction::Pop);
    // Frame 0 runs as the root is made, with the loader's handler.
    Play({Finish(a)}, true);

    ASSERT_EQ(Host->Calls.size(), 3u);
    EXPECT_EQ(Host->Calls[0].Name, "menuSelect");
    EXPECT_EQ(Host->Calls[0].Types,
              (std::vector<uint32_t>{GMvValue::VT_String, GMvValue::VT_Number, GMvValue::VT_Boolean}));
    EXPECT_EQ(Host->Calls[0].Strings[0], "start");
    EXPECT_EQ(Host->Calls[0].Numbers[1], 2.0);
    EXPECT_EQ(Host->Calls[1].Name, "other");
    ASSERT_EQ(Host->Calls[1].Numbers.size(), 1u);
    EXPECT_EQ(Host->Calls[1].Numbers[0], 2.5);
    EXPECT_EQ(Host->Calls[2].Name, "<null>");
    EXPECT_TRUE(Host->Calls[2].Types.empty());
    EXPECT_EQ(Take(), (HostMovieTraces{"selected", "undefined"}));
}

TEST_F(HostClassMovies, TheHostInvokesAScriptCallbackAndGetsItsResult)
{
    // function f(a) { trace("ping " + a); return a + 1; }
    // ExternalInterface.addCallback("ping", null, f);
    ActionWriter a;
    a.Op(GASAction::Stop);
    const auto end = a.NewLabel();
    a.DefineFunction("f", {"a"}, end);
    a.PushString("ping ");
    a.PushString("a");
    a.Op(GASAction::GetVariable);
    a.Op(GASAction::Add2);
    a.Op(GASAction::Trace);
    a.PushString("a");
    a.Op(GASAction::GetVariable);
    a.Push({PushItem::Int(1)});
    a.Op(GASAction::Add2);
    a.Op(GASAction::Return);
    a.Bind(end);
    a.PushString("f");
    a.Op(GASAction::GetVariable);
    a.Push({PushItem::Null(), PushItem::String("ping"), PushItem::Int(3)});
    PushPath(a, {"flash", "external", "ExternalInterface"});
    a.PushString("addCallback");
    a.Op(GASAction::CallMethod);
    a.Op(GASAction::Trace);
    Play({Finish(a)}, true);
    EXPECT_EQ(Take(), (HostMovieTraces{"true"}));

    GMvValue result;
    const GMvValue args[] = {GMvValue(41.0)};
    ASSERT_TRUE(Root->Invoke("ping", &result, args, 1));
    EXPECT_EQ(result.GetType(), GMvValue::VT_Number);
    EXPECT_EQ(result.GetNumber(), 42.0);
    EXPECT_EQ(Take(), (HostMovieTraces{"ping 41"}));
    // A name no script registered.
    EXPECT_FALSE(Root->Invoke("pong", &result, args, 1));
    EXPECT_TRUE(Take().empty());
}

TEST_F(HostClassMovies, SetIntervalFiresOnTheMovieClockAndClearIntervalEndsIt)
{
    // function tick() { trace("tick"); if (++n == 3) clearInterval(id); }
    // n = 0; id = setInterval(tick, 100);
    ActionWriter a;
    a.Op(GASAction::Stop);
    const auto end = a.NewLabel();
    a.DefineFunction("tick", {}, end);
    a.TraceString("tick");
    a.Push({PushItem::String("n"), PushItem::String("n")});
    a.Op(GASAction::GetVariable);
    a.Push({PushItem::Int(1)});
    a.Op(GASAction::Add2);
    a.Op(GASAction::SetVariable);
    const auto done = a.NewLabel();
    a.PushString("n");
    a.Op(GASAction::GetVariable);
    a.Push({PushItem::Int(3)});
    a.Op(GASAction::Equals2);  // Equals2
    a.Op(GASAction::Not);  // Not
    a.If(done);
    a.PushString("id");
    a.Op(GASAction::GetVariable);
    a.Push({PushItem::Int(1), PushItem::String("clearInterval")});
    a.Op(GASAction::CallFunction);
    a.Op(GASAction::Pop);
    a.Bind(done);
    a.Bind(end);
    a.Push({PushItem::String("n"), PushItem::Int(0)});
    a.Op(GASAction::SetVariable);
    a.PushString("id");
    a.Push({PushItem::Int(100), PushItem::String("tick")});
    a.Op(GASAction::GetVariable);
    a.Push({PushItem::Int(2), PushItem::String("setInterval")});
    a.Op(GASAction::CallFunction);
    a.Op(GASAction::SetVariable);
    Play({Finish(a)});
    EXPECT_TRUE(Take().empty());

    // One call per Advance however long, each on the 100 ms grid.
    const struct {
        float Seconds;
        HostMovieTraces Expected;
    } steps[] = {
        {0.05f, {}}, {0.05f, {"tick"}}, {1.0f, {"tick"}}, {0.1f, {"tick"}}, {0.1f, {}}, {1.0f, {}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        Root->Advance(steps[i].Seconds, 0);
        EXPECT_EQ(Take(), steps[i].Expected) << "step " << i << " at " << Root->GetMovieClockMs() << " ms";
    }
}

TEST_F(HostClassMovies, SetIntervalWithAnUndefinedDelayStartsNothing)
{
    // function tick() { trace("tick"); }  o = {m: tick};
    // trace(typeof setInterval(tick, undefined));
    // trace(typeof setInterval(o, "m", undefined));
    // trace(typeof setInterval(o, "m", 50));
    ActionWriter a;
    const auto end = a.NewLabel();
    a.DefineFunction("tick", {}, end);
    a.TraceString("tick");
    a.Bind(end);
    a.Push({PushItem::String("o"), PushItem::String("m"), PushItem::String("tick")});
    a.Op(GASAction::GetVariable);
    a.Push({PushItem::Int(1)});
    a.Op(GASAction::InitObject);
    a.Op(GASAction::SetVariable);
    const auto traceTypeOfCall = [&a](int count) {
        a.Push({PushItem::Int(count), PushItem::String("setInterval")});
        a.Op(GASAction::CallFunction);
        a.Op(GASAction::TypeOf);
        a.Op(GASAction::Trace);
    };
    a.Push({PushItem::Undefined(), PushItem::String("tick")});
    a.Op(GASAction::GetVariable);
    traceTypeOfCall(2);
    a.Push({PushItem::Undefined(), PushItem::String("m"), PushItem::String("o")});
    a.Op(GASAction::GetVariable);
    traceTypeOfCall(3);
    a.Push({PushItem::Int(50), PushItem::String("m"), PushItem::String("o")});
    a.Op(GASAction::GetVariable);
    traceTypeOfCall(3);
    Play({Finish(a)});
    EXPECT_EQ(Take(), (HostMovieTraces{"undefined", "undefined", "number"}));
    // Only the timer with a delay runs.
    Root->Advance(0.06f, 0);
    EXPECT_EQ(Take(), (HostMovieTraces{"tick"}));
}

TEST_F(HostClassMovies, StageAndCapabilitiesReadThroughMemberLookups)
{
    const std::vector<std::vector<std::string>> reads = {
        {"Stage", "width"},
        {"Stage", "height"},
        {"Stage", "scaleMode"},
        {"System", "capabilities", "screenResolutionX"},
        {"System", "capabilities", "screenResolutionY"},
        {"System", "capabilities", "hasAudio"},
    };
    // Frame 0 reads everything and tries to write Stage.width.
    ActionWriter first;
    for (const auto& path : reads) {
        PushPath(first, path);
        first.Op(GASAction::Trace);
    }
    PushPath(first, {"Stage"});
    first.Push({PushItem::String("width"), PushItem::Int(5)});
    first.Op(GASAction::SetMember);
    PushPath(first, {"Stage", "width"});
    first.Op(GASAction::Trace);
    // Frame 1, after the host set a larger buffer: Stage.scaleMode =
    // "noScale", then everything again.
    ActionWriter second;
    second.Op(GASAction::Stop);
    PushPath(second, {"Stage"});
    second.Push({PushItem::String("scaleMode"), PushItem::String("noScale")});
    second.Op(GASAction::SetMember);
    for (const auto& path : reads) {
        PushPath(second, path);
        second.Op(GASAction::Trace);
    }
    Play({Finish(first), Finish(second)});
    // The movie is 550 x 400 and, until the host sets one, so is the buffer.
    EXPECT_EQ(Take(), (HostMovieTraces{"550", "400", "showAll", "550", "400", "false", "550"}));

    GViewport view;
    view.SurfaceWidth = 1280;
    view.SurfaceHeight = 720;
    view.ViewWidth = 640;  // the stage is not the buffer
    view.ViewHeight = 360;
    Root->SetViewport(view);
    Root->Advance(0.1f, 0);
    EXPECT_EQ(Take(), (HostMovieTraces{"640", "360", "noScale", "1280", "720", "false"}));
}
