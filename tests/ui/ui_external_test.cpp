// The external interface of the game's screens: a script's calls play UI
// sounds (application message 3 with the event the UI sound table names),
// raise screen events and reach widgets by name, and always answer
// undefined; the shipped UI sound table names events of the sound project.
#include <fstream>
#include <set>
#include <sstream>

#include "app_messages/messages.h"
#include "ui/external_interface.h"
#include "ui/form.h"
#include "ui/screen_manager.h"
#include "ui/ui_sounds.h"
#include "ui_widgets_fixture.h"

namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;

const char* const kUIExternalSounds =
    "uisounds = { { name = 'ui_select', event = 'drask/UI/select' }, { name = 'ui_back', event = 'drask/UI/back' } }";

struct UIExternalCall {
    std::string Widget;
    std::string Method;
    std::vector<std::string> Args;
    bool operator==(const UIExternalCall& o) const
    {
        return Widget == o.Widget && Method == o.Method && Args == o.Args;
    }
};

class UIExternalWidget : public UI::Widget {
public:
    explicit UIExternalWidget(std::vector<UIExternalCall>* calls) : mCalls(calls) {}
    void OnExternalCall(const char* method, const GMvValue* args, unsigned count) override
    {
        UIExternalCall c{GetName(), method ? method : "<null>", {}};
        for (unsigned i = 0; i < count; ++i) c.Args.push_back(args[i].ToString());
        mCalls->push_back(c);
    }
    std::vector<UIExternalCall>* mCalls;
};

class UIExternalScreen : public UI::Form {
public:
    UIExternalScreen() { SetUISound("onPress", "ui_back"); }
    void OnScreenEvent(const char* name) override { Events.push_back(name); }
    std::vector<std::string> Events;
};

std::string UIExternalPosted(const sMessage& m)
{
    std::ostringstream out;
    out << m.mType << " " << m.mText << " (" << m.mVector.x << ", " << m.mVector.y << ")";
    return out.str();
}

std::string UIExternalReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets screens up over factory with the test's UI sound table, every posted
// message written into posted.
bool UIExternalScreens(UI::cScreenManager& screens, UI::MovieFactory& factory, std::vector<std::string>& posted)
{
    screens.SetMovieFactory(&factory);
    screens.SetAppPoster([&posted](const sMessage& m) { posted.push_back(UIExternalPosted(m)); });
    return screens.GetUISounds().LoadString(kUIExternalSounds);
}

// ExternalInterface.call(args...): arguments pushed last first, their count,
// the class object and the method's name; the result is traced.
void UIExternalTracedCall(ActionWriter& a, const std::vector<PushItem>& args)
{
    for (size_t i = args.size(); i-- > 0;) a.Push({args[i]});
    a.Push({PushItem::Int(int32_t(args.size()))});
    a.PushString("flash");
    a.Op(GASAction::GetVariable);
    for (const char* member : {"external", "ExternalInterface"}) {
        a.PushString(member);
        a.Op(GASAction::GetMember);
    }
    a.PushString("call");
    a.Op(GASAction::CallMethod);
    a.Op(GASAction::Trace);
}

}  // namespace

// Each call as the handler gets it, on a screen whose "onPress" plays
// "ui_back" and whose widget "start" is bound.
TEST_F(UIWidgetsTest, ExternalCallsRouteBySoundScreenEventAndWidgetName)
{
    auto sounds = std::make_shared<UI::UISounds>();
    ASSERT_TRUE(sounds->LoadString(kUIExternalSounds));
    UIExternalScreen screen;
    screen.SetMovie(Factory->CreateMovie("ui/menu.gmv"));
    std::vector<UIExternalCall> widgetCalls;
    UIExternalWidget start(&widgetCalls);
    ASSERT_TRUE(screen.BindWidget(start, "start"));
    std::vector<std::string> posted;
    GPtr<UI::ExternalInterfaceHandler> handler = GPtr<UI::ExternalInterfaceHandler>::Adopt(
        new UI::ExternalInterfaceHandler(sounds, [&](const sMessage& m) { posted.push_back(UIExternalPosted(m)); }));
    handler->SetScreen(&screen);

    const GMvValue select("ui_select");
    const GMvValue bad("../sound/ui_select.wav");
    const GMvValue seven(7.0);
    const GMvValue startName("start");
    const GMvValue ghost("ghost");
    const GMvValue event("startPressed");
    const struct {
        const char* Method;
        std::vector<GMvValue> Args;
        std::vector<std::string> Posted;
        std::vector<std::string> Events;
        std::vector<UIExternalCall> Calls;
        size_t LogLines;
    } cases[] = {
        {"playsound", {select}, {"3 drask/UI/select (0, 0)"}, {}, {}, 0},
        // Names from the movie are keys only: a path plays nothing.
        {"playsound", {bad}, {}, {}, {}, 1},
        {"playsound", {seven}, {}, {}, {}, 1},
        {"playsound", {}, {}, {}, {}, 1},
        {"screenevent", {event}, {}, {"startPressed"}, {}, 0},
        {"screenevent", {seven}, {}, {}, {}, 1},
        {"onPress", {startName, seven}, {"3 drask/UI/back (0, 0)"}, {}, {{"start", "onPress", {"7"}}}, 0},
        // A method without a sound of its own still reaches the widget.
        {"onFocus", {startName}, {}, {}, {{"start", "onFocus", {}}}, 0},
        {"onPress", {ghost}, {"3 drask/UI/back (0, 0)"}, {}, {}, 1},
        {"onPress", {}, {"3 drask/UI/back (0, 0)"}, {}, {}, 1},
        {nullptr, {}, {}, {}, {}, 1},
    };
    Lines->Take();
    for (const auto& c : cases) {
        const std::string label = c.Method ? c.Method : "<null>";
        posted.clear();
        screen.Events.clear();
        widgetCalls.clear();
        MovieLog->Others.clear();
        handler->Callback(screen.GetMovie(), c.Method, c.Args.data(), unsigned(c.Args.size()));
        EXPECT_EQ(posted, c.Posted) << label;
        EXPECT_EQ(screen.Events, c.Events) << label;
        EXPECT_TRUE(widgetCalls == c.Calls) << label;
        // A movie's calls are reported through the movie's own log, which
        // limits them; the game's log gets none.
        EXPECT_EQ(MovieLog->Others.size(), c.LogLines) << label;
        EXPECT_TRUE(Lines->Take().empty()) << label;
    }

    // Without a screen only "playsound" does anything.
    handler->SetScreen(nullptr);
    posted.clear();
    const GMvValue pressStart[] = {startName};
    handler->Callback(nullptr, "onPress", pressStart, 1);
    const GMvValue playSelect[] = {select};
    handler->Callback(nullptr, "playsound", playSelect, 1);
    EXPECT_EQ(posted, (std::vector<std::string>{"3 drask/UI/select (0, 0)"}));
    // Without a movie the line goes to the game's log.
    Lines->Take();
    handler->Callback(nullptr, "playsound", nullptr, 0);
    EXPECT_EQ(Lines->Take().size(), 1u);
    EXPECT_TRUE(widgetCalls.empty());
}

// The same through byte code: a screen loaded by the screen manager gets
// its movie's calls from the next advance on, and every call answers undefined.
TEST_F(UIWidgetsTest, AScreensMovieCallsTheGameAndAlwaysGetsUndefined)
{
    ActionWriter a;
    a.Op(GASAction::Stop);
    UIExternalTracedCall(a, {PushItem::String("playsound"), PushItem::String("ui_select")});
    UIExternalTracedCall(a, {PushItem::String("playsound"), PushItem::String("/etc/passwd")});
    UIExternalTracedCall(a, {PushItem::String("screenevent"), PushItem::String("startPressed")});
    UIExternalTracedCall(a, {PushItem::String("onPress"), PushItem::String("start"), PushItem::Int(7),
                             PushItem::String("x")});
    UIExternalTracedCall(a, {PushItem::String("onPress"), PushItem::String("panel")});
    UIExternalTracedCall(a, {});
    a.Op(GASAction::End);
    const std::vector<uint8_t> code = a.Finish();
    ASSERT_TRUE(a.Error().empty()) << a.Error();
    Opener->Files["ui/calls.gmv"] = UIWidgetsMenuMovie(code);

    UI::cScreenManager screens;
    std::vector<std::string> posted;
    ASSERT_TRUE(UIExternalScreens(screens, *Factory, posted));
    UIExternalScreen screen;
    ASSERT_TRUE(screens.LoadScreen(screen, "ui/calls.gmv"));
    std::vector<UIExternalCall> widgetCalls;
    UIExternalWidget start(&widgetCalls);
    ASSERT_TRUE(screen.BindWidget(start, "start"));
    MovieLog->Traces.clear();

    screen.GetMovie()->Advance(0.1f, 0);
    EXPECT_EQ(posted, (std::vector<std::string>{"3 drask/UI/select (0, 0)", "3 drask/UI/back (0, 0)",
                                                "3 drask/UI/back (0, 0)"}));
    EXPECT_EQ(screen.Events, (std::vector<std::string>{"startPressed"}));
    EXPECT_TRUE(widgetCalls == (std::vector<UIExternalCall>{{"start", "onPress", {"7", "x"}}}));
    EXPECT_EQ(MovieLog->Traces, std::vector<std::string>(6, "undefined"));

    // Once the screen is gone, its movie's calls reach nothing.
    GPtr<GMvMovieView> movie = screen.GetMovie();
    screen.SetMovie(GPtr<GMvMovieView>());
    posted.clear();
    movie->GotoFrame(0);
    movie->SetPlayState(GMvMovie::Playing);
    movie->Advance(0.1f, 0);
    ASSERT_EQ(movie->GetCurrentFrame(), 1u);
    EXPECT_EQ(posted, (std::vector<std::string>{"3 drask/UI/select (0, 0)"}));
    EXPECT_EQ(screen.Events.size(), 1u);
}

// A screen movie's first frame already reaches its screen: the calls it
// makes as it loads are not lost to the time before the screen takes it.
// Widgets still bound to the screen's former movie hear none of them.
TEST_F(UIWidgetsTest, AScreensMovieReachesItsScreenFromItsFirstFrame)
{
    ActionWriter a;
    UIExternalTracedCall(a, {PushItem::String("playsound"), PushItem::String("ui_select")});
    UIExternalTracedCall(a, {PushItem::String("screenevent"), PushItem::String("menuShown")});
    UIExternalTracedCall(a, {PushItem::String("onPress"), PushItem::String("start")});
    a.Op(GASAction::Stop);
    a.Op(GASAction::End);
    const std::vector<uint8_t> code = a.Finish();
    ASSERT_TRUE(a.Error().empty()) << a.Error();
    moviewriter::Writer w;
    w.DoAction(code);
    w.ShowFrame();
    w.End();
    Opener->Files["ui/first.gmv"] = moviewriter::SimpleMovie(moviewriter::Signature::FWS, {}, w.Take());

    UI::cScreenManager screens;
    std::vector<std::string> posted;
    ASSERT_TRUE(UIExternalScreens(screens, *Factory, posted));
    UIExternalScreen screen;
    ASSERT_TRUE(screens.LoadScreen(screen, "ui/menu.gmv"));
    std::vector<UIExternalCall> widgetCalls;
    UIExternalWidget start(&widgetCalls);
    ASSERT_TRUE(screen.BindWidget(start, "start"));
    MovieLog->Traces.clear();

    ASSERT_TRUE(screens.LoadScreen(screen, "ui/first.gmv"));
    EXPECT_EQ(posted, (std::vector<std::string>{"3 drask/UI/select (0, 0)", "3 drask/UI/back (0, 0)"}));
    EXPECT_EQ(screen.Events, (std::vector<std::string>{"menuShown"}));
    EXPECT_TRUE(widgetCalls.empty());
    EXPECT_FALSE(start.IsBinded());
    EXPECT_EQ(MovieLog->Traces, std::vector<std::string>(3, "undefined"));
    EXPECT_EQ(screens.GetActiveCount(), 1u);
}

TEST(UIExternalSounds, TheShippedTableNamesEventsOfTheSoundProject)
{
    UI::UISounds sounds;
    const std::string data = DRASK_FIXTURES_DIR "/../../data/";
    ASSERT_TRUE(sounds.LoadString(UIExternalReadFile(data + "uisounds.lua").c_str()));
    EXPECT_EQ(sounds.FindEvent("ui_select"), "drask/UI/select");
    EXPECT_EQ(sounds.FindEvent("ui_back"), "drask/UI/back");
    EXPECT_EQ(sounds.GetCount(), 2u);

    // Every event is one the project's event lines declare.
    std::set<std::string> events;
    std::istringstream project(UIExternalReadFile(data + "bootstrap/sound/drask.fev"));
    for (std::string line; std::getline(project, line);) {
        std::istringstream words(line);
        std::string kind, name;
        if (words >> kind >> name && kind == "event") events.insert(name);
    }
    EXPECT_TRUE(events.count(sounds.FindEvent("ui_select")));
    EXPECT_TRUE(events.count(sounds.FindEvent("ui_back")));
}

TEST(UIExternalSounds, BadEntriesAreSkippedAndAMissingListLoadsNothing)
{
    const struct {
        const char* Text;
        bool Loaded;
        std::vector<std::pair<const char*, const char*>> Found;  // "": not in the table
    } cases[] = {
        {"uisounds = { { name = 'a', event = 'e/a' }, { name = 'b' }, 'c', { event = 'e/d' }, { name = 'a', event = 'e/a2' } }",
         true,
         {{"a", "e/a2"}, {"b", ""}, {"c", ""}}},
        {"uisounds = {}", true, {{"a", ""}}},
        {"sounds = { { name = 'a', event = 'e/a' } }", false, {{"a", ""}}},
        {"uisounds = 'a'", false, {{"a", ""}}},
        {"uisounds = {", false, {{"a", ""}}},
    };
    for (const auto& c : cases) {
        UI::UISounds sounds;
        ASSERT_TRUE(sounds.LoadString("uisounds = { { name = 'old', event = 'e/old' } }"));
        EXPECT_EQ(sounds.LoadString(c.Text), c.Loaded) << c.Text;
        // A reload starts from an empty table.
        EXPECT_EQ(sounds.FindEvent("old"), "") << c.Text;
        for (const auto& [name, event] : c.Found) EXPECT_EQ(sounds.FindEvent(name), event) << c.Text << " " << name;
    }
    UI::UISounds sounds;
    EXPECT_EQ(sounds.FindEvent(nullptr), "");
}

// A movie may outlive the screen manager that loaded it: its calls then
// reach no poster, and the script still gets undefined.
TEST_F(UIWidgetsTest, AMovieThatOutlivesItsScreenManagerPostsNothing)
{
    ActionWriter a;
    a.Op(GASAction::Stop);
    UIExternalTracedCall(a, {PushItem::String("playsound"), PushItem::String("ui_select")});
    UIExternalTracedCall(a, {PushItem::String("onPress"), PushItem::String("start")});
    a.Op(GASAction::End);
    const std::vector<uint8_t> code = a.Finish();
    ASSERT_TRUE(a.Error().empty()) << a.Error();
    Opener->Files["ui/calls.gmv"] = UIWidgetsMenuMovie(code);

    std::vector<std::string> posted;
    UIExternalScreen screen;
    auto screens = std::make_unique<UI::cScreenManager>();
    ASSERT_TRUE(UIExternalScreens(*screens, *Factory, posted));
    ASSERT_TRUE(screens->LoadScreen(screen, "ui/calls.gmv"));
    screens.reset();
    MovieLog->Traces.clear();
    screen.GetMovie()->Advance(0.1f, 0);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(MovieLog->Traces, std::vector<std::string>(2, "undefined"));
}
