// The movie root's action switches as a movie's scripts meet them: verbose
// actions and suppressed script errors, set by the host or by the
// action-control state at each Advance, seen by host calls into script
// functions, by event handlers, and by the errors those scripts report.
#include <string>
#include <vector>

#include "movieplayer/loader/movie_states.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_global_context.h"
#include "tools/movie_action_writer.h"
#include "tools/movie_writer.h"

namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;

// fn() with no arguments, its result dropped.
void CallNoArgs(ActionWriter& a, const char* fn)
{
    a.Push({PushItem::Int(0), PushItem::String(fn)});
    a.Op(ActionWriter::CallFunction);
    a.Op(ActionWriter::Pop);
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
        a.Op(ActionWriter::Stop);
        const auto endProbe = a.NewLabel();
        a.DefineFunction("probe", {}, endProbe);
        CallNoArgs(a, "seen");
        a.Bind(endProbe);
        const auto endBad = a.NewLabel();
        a.DefineFunction("bad", {}, endBad);
        a.Push({PushItem::String("nosuch.clip.x"), PushItem::Int(1)});
        a.Op(ActionWriter::SetVariable);
        a.Bind(endBad);
        a.PushString("onEnterFrame");
        const auto endHandler = a.NewLabel();
        a.DefineFunction("", {}, endHandler);
        CallNoArgs(a, "seen");
        a.Bind(endHandler);
        a.Op(ActionWriter::SetVariable);
        a.Op(ActionWriter::End);
        const std::vector<uint8_t> code = a.Finish();
        ASSERT_TRUE(a.Error().empty()) << a.Error();

        moviewriter::Writer w;
        w.DoAction(code);
        w.ShowFrame();
        w.End();
        moviewriter::MovieHeader h;
        h.frameRate = 0x0A00;
        std::vector<uint8_t> body = moviewriter::BodyStart(h);
        const std::vector<uint8_t> tags = w.Take();
        body.insert(body.end(), tags.begin(), tags.end());
        ASSERT_TRUE(PlayMovie("ui/switches.gmv", moviewriter::MovieFile(moviewriter::Signature::FWS, 8, body)));

        GASGlobalContext* gc = Root->GetGlobalContext();
        auto seen = GPtr<GASObject>::Adopt(new GASHostFunctionObject(
            [this](const GASFnCall& fn) {
                const GMvActionLogger* logger = fn.Env ? fn.Env->GetActionLogger() : nullptr;
                Calls.push_back({fn.IsVerboseAction(), logger && logger->IsVerboseAction(), fn.IsVerboseActionErrors()});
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
        const std::vector<std::string> expected = {"Error: SetVariable failed: can't resolve the path \"nosuch.clip.x\""};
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
    enum Step { Nothing, HostVerbose, HostQuiet, HostSuppress, HostReport, Advance, ControlNone, Control };
    struct Case {
        const char* Name;
        Step Do;
        uint8_t ControlFlags;
        bool Verbose;
        bool Reported;
    };
    const uint8_t verbose = GMvActionControl::Action_Verbose;
    const uint8_t suppress = GMvActionControl::Action_ErrorSuppress;
    const Case cases[] = {
        {"a fresh root", Nothing, 0, false, true},
        {"SetVerboseAction(true)", HostVerbose, 0, true, true},
        {"SetActionErrorsSuppress(true)", HostSuppress, 0, true, false},
        {"without the state the next Advance clears both", Advance, 0, false, true},
        {"a verbose, suppressing state", Control, verbose | suppress, true, false},
        {"the host turns verbose off", HostQuiet, 0, false, false},
        {"the host reports errors again", HostReport, 0, false, true},
        {"until the next Advance", Advance, 0, true, false},
        {"a state of only verbose", Control, verbose, true, true},
        {"a state of no flags undoes SetVerboseAction(true)", Control, 0, false, true},
        {"the state removed", ControlNone, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        switch (c.Do) {
        case Nothing: break;
        case HostVerbose: Root->SetVerboseAction(true); break;
        case HostQuiet: Root->SetVerboseAction(false); break;
        case HostSuppress: Root->SetActionErrorsSuppress(true); break;
        case HostReport: Root->SetActionErrorsSuppress(false); break;
        case Advance: break;
        case ControlNone: Root->SetState(GMvActionControl::StateTypeNumber, nullptr); break;
        case Control:
            SetControl(c.ControlFlags);
            // What the host set last is replaced by the state's flags.
            Root->SetVerboseAction(true);
            Root->SetActionErrorsSuppress(true);
            break;
        }
        // The frame's event handler already runs with the new switches.
        if (c.Do == Advance || c.Do == Control || c.Do == ControlNone) {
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
