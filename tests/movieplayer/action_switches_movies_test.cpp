// The movie root's action switches as a movie's scripts meet them: verbose
// actions and suppressed script errors, set by the host or by the
// action-control state at each Advance, seen by host calls into script
// functions, by event handlers, and by the errors those scripts report.
#include <functional>
#include <string>
#include <vector>

#include "movieplayer/loader/movie_states.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_global_context.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_writer.h"

namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;

// fn() with no arguments, its result dropped.
void CallNoArgs(ActionWriter& a, const char* fn)
{
    a.Push({PushItem::Int(0), PushItem::String(fn)});
    a.Op(GASAction::CallFunction);
    a.Op(GASAction::Pop);
}

class ActionSwitchMovies : public MovieRunnerTest<> {
protected:
    // What the host function "seen" found when a script called it.
    struct Seen {
        bool Verbose = false;
        bool LoggerVerbose = false;
        bool Errors = false;
    };

    void SetUp() override
    {
        OpenRunner();
        // stop(); function probe() { seen(); } function bad() { nosuch.clip.x = 1; }
        // onEnterFrame = function () { seen(); };
        ActionWriter a;
        a.Op(GASAction::Stop);
        const auto endProbe = a.NewLabel();
        a.DefineFunction("probe", {}, endProbe);
        CallNoArgs(a, "seen");
        a.Bind(endProbe);
        const auto endBad = a.NewLabel();
        a.DefineFunction("bad", {}, endBad);
        a.Push({PushItem::String("nosuch.clip.x"), PushItem::Int(1)});
        a.Op(GASAction::SetVariable);
        a.Bind(endBad);
        a.PushString("onEnterFrame");
        const auto endHandler = a.NewLabel();
        a.DefineFunction("", {}, endHandler);
        CallNoArgs(a, "seen");
        a.Bind(endHandler);
        a.Op(GASAction::SetVariable);
        a.Op(GASAction::End);
        const std::vector<uint8_t> code = a.Finish();
        ASSERT_TRUE(a.Error().empty()) << a.Error();

        moviewriter::Writer w;
        w.DoAction(code);
        w.ShowFrame();
        w.End();
        moviewriter::MovieHeader h;
        h.frameRate = 0x0A00;  // one frame an Advance(0.1)
        ASSERT_TRUE(PlayMovie("ui/switches.gmv", moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, w.Take())));

        GASGlobalContext* gc = Root->GetGlobalContext();
        auto seen = GPtr<GASObject>::Adopt(new GASHostFunctionObject(
            [this](const GASFnCall& fn) {
                const GMvActionLogger* logger = fn.Env ? fn.Env->GetActionLogger() : nullptr;
                Calls.push_back(
                    {fn.IsVerboseAction(), logger && logger->IsVerboseAction(), fn.IsVerboseActionErrors()});
            },
            &Root->GetCollector()));
        GASStringContext sc(gc);
        gc->GetGlobal()->SetMemberRaw(&sc, gc->GetStringManager()->CreateString("seen"),
                                      GASValue(GASFunctionRef(static_cast<GASFunctionObject*>(seen.GetPtr()))));
    }

    // Runs probe() from the host: the switches its execution saw.
    Seen Probe()
    {
        Calls.clear();
        EXPECT_TRUE(Root->Invoke("probe", nullptr, nullptr, 0));
        EXPECT_EQ(Calls.size(), 1u);
        return Calls.empty() ? Seen() : Calls.back();
    }
    // Runs bad() from the host: whether its failed assignment was reported.
    bool BadReported()
    {
        Log->Others.clear();
        Root->Invoke("bad", nullptr, nullptr, 0);
        const std::vector<std::string> expected = {
            "Error: SetVariable failed: can't resolve the path \"nosuch.clip.x\""};
        EXPECT_TRUE(Log->Others.empty() || Log->Others == expected) << Log->Others.size();
        return !Log->Others.empty();
    }
    // One frame: the switches onEnterFrame's run saw, and nothing else is
    // written (the action trace around the handler goes to the silent
    // action channel).
    Seen Frame()
    {
        Calls.clear();
        Log->Others.clear();
        Root->Advance(0.1f, 0);
        EXPECT_EQ(Calls.size(), 1u);
        EXPECT_TRUE(Log->Others.empty()) << Log->Others.front();
        EXPECT_TRUE(Log->Traces.empty());
        return Calls.empty() ? Seen() : Calls.back();
    }
    void SetControl(uint8_t flags)
    {
        auto control = GPtr<GMvActionControl>::Adopt(new GMvActionControl(flags));
        Root->SetState(GMvActionControl::StateTypeNumber, control.GetPtr());
    }

    std::vector<Seen> Calls;
};

TEST_F(ActionSwitchMovies, ScriptsFollowTheHostsSwitchesAndTheActionControlState)
{
    ASSERT_TRUE(Root);
    GMvMovieRoot* root = Root.GetPtr();
    const auto nothing = [] {};
    const auto control = [this, root](uint8_t flags) {
        return [this, root, flags] {
            SetControl(flags);
            // What the host set last is replaced by the state's flags.
            root->SetVerboseAction(true);
            root->SetActionErrorsSuppress(true);
        };
    };
    struct Case {
        const char* Name;
        std::function<void()> Do;
        bool Advances;  // one frame after Do
        bool Verbose;
        bool Reported;
    };
    const uint8_t verbose = GMvActionControl::Action_Verbose;
    const uint8_t suppress = GMvActionControl::Action_ErrorSuppress;
    const Case cases[] = {
        {"a fresh root", nothing, false, false, true},
        {"SetVerboseAction(true)", [root] { root->SetVerboseAction(true); }, false, true, true},
        {"SetActionErrorsSuppress(true)", [root] { root->SetActionErrorsSuppress(true); }, false, true, false},
        {"without the state the next Advance clears both", nothing, true, false, true},
        {"a verbose, suppressing state", control(verbose | suppress), true, true, false},
        {"the host turns verbose off", [root] { root->SetVerboseAction(false); }, false, false, false},
        {"the host reports errors again", [root] { root->SetActionErrorsSuppress(false); }, false, false, true},
        {"until the next Advance", nothing, true, true, false},
        {"a state of only verbose", control(verbose), true, true, true},
        {"a state of no flags undoes SetVerboseAction(true)", control(0), true, false, true},
        {"the state removed", [root] { root->SetState(GMvActionControl::StateTypeNumber, nullptr); }, true, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Do();
        // The frame's event handler already runs with the new switches.
        if (c.Advances) {
            const Seen frame = Frame();
            EXPECT_EQ(frame.Verbose, c.Verbose);
            EXPECT_EQ(frame.LoggerVerbose, c.Verbose);
            EXPECT_EQ(frame.Errors, c.Reported);
        }
        const Seen probe = Probe();
        EXPECT_EQ(probe.Verbose, c.Verbose);
        EXPECT_EQ(probe.LoggerVerbose, c.Verbose);
        EXPECT_EQ(probe.Errors, c.Reported);
        EXPECT_EQ(BadReported(), c.Reported);
    }
}

}  // namespace
