#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "foundation/lua/lua_test_env.h"
#include "foundation/string_builder.h"
#include "presentation/presentation_data.h"
#include "presentation/presentation_manager.h"
#include "support/log_capture.h"

namespace {

using Util::HashI;

// Actions that record their "label" when run; "fail = true" makes them unreadable.
struct Ran {
    std::vector<std::string> labels;
};

class FakeActions : public cPresentationActions {
public:
    explicit FakeActions(Ran* ran) : mRan(ran) {}
    bool LoadLua(LuaObject& lua) override
    {
        bool fail = false;
        lua.GetBool("fail", fail);
        lua.GetString("label", mLabel);
        return !fail;
    }
    void Do(const sPresentationEvent&) const override { mRan->labels.push_back(mLabel); }

private:
    Ran* mRan;
    std::string mLabel;
};

class FakeActionFactory : public cPresentationActionFactory {
public:
    explicit FakeActionFactory(Ran* ran) : mRan(ran) {}
    std::unique_ptr<cPresentationActions> CreateActions() const override { return std::make_unique<FakeActions>(mRan); }

private:
    Ran* mRan;
};

class FakeLayers : public cPresentationLayerStates {
public:
    void Execute(const sPresentationEvent& event) override { executed.push_back(event.mLayerDepth); }
    void Update(float dt) override { updated += dt; }
    void SaveToPacket(Replay::sReplayPacket&) const override {}
    std::vector<int> executed;
    float updated = 0.0f;
};

class TestPresentation : public cPresentationManager {
public:
    TestPresentation(cMessageQueue<sMessage>& queue, const cPresentationData* data, std::unique_ptr<FakeLayers> layers)
        : cPresentationManager(queue, std::move(layers)), mData(data)
    {
    }
    void HandleEvent(const sPresentationEvent& event) override { handled.push_back(event.mHashID); }
    const cPresentationData* GetPresentationData() const override { return mData; }
    std::vector<uint32_t> handled;

private:
    const cPresentationData* mData;
};

struct PresentationTest : ::testing::Test {
    Ran ran;
    FakeActionFactory factory{&ran};
    cPresentationData data{&factory};
    cMessageQueue<sMessage> queue;
    std::vector<sMessage> posted;
    FakeLayers* layers = nullptr;
    std::unique_ptr<TestPresentation> manager;

    void SetUp() override
    {
        queue.AddListener([this](const sMessage& m) { posted.push_back(m); });
        auto owned = std::make_unique<FakeLayers>();
        layers = owned.get();
        manager = std::make_unique<TestPresentation>(queue, &data, std::move(owned));
    }

    bool Load(const char* text)
    {
        LuaObject lua;
        lua.NewState(nullptr);
        EXPECT_TRUE(lua.DoString(text));
        const bool ok = data.LoadFromLua(lua, "defaultpresentation.lua");
        EXPECT_EQ(lua.GetDepth(), 0);
        return ok;
    }
    std::vector<sMessage> Drain()
    {
        posted.clear();
        queue.ProcessMessages();
        return posted;
    }
    static sPresentationEvent Event(const char* name)
    {
        sPresentationEvent e;
        e.mHashID = HashI(name);
        return e;
    }
    void Generic(const char* name)
    {
        sPresentationEvent e = Event("OnGeneric");
        e.mGenericValue = HashI(name);
        manager->OnEvent(e);
    }
    void Translator(uint32_t id, const char* tag, bool push)
    {
        sPresentationEvent e = Event("OnTranslator");
        e.mTranslatorID = id;
        e.mTranslatorTag = HashI(tag);
        e.mTranslatorPush = push;
        manager->OnEvent(e);
    }
};

TEST_F(PresentationTest, WhichTablesMakeALoadSucceed)
{
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"Events = {}", true}, {"GenericEvents = {}", true}, {"EventTranslators = {}", false},
        {"", false},           {"Events = 5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Load(c.text), c.ok);
        // Either way only the two built-ins are there.
        EXPECT_EQ(data.CountEventHandlers(), 2u);
        EXPECT_EQ(data.CountGenericEventHandlers(), 0u);
        ASSERT_NE(data.FindEventHandler(HashI("OnHelpBox")), nullptr);
        EXPECT_EQ(data.FindEventHandler(HashI("OnHelpBox"))->mName, "OnHelpBox");
        ASSERT_NE(data.FindEventHandler(HashI("OnCinematic")), nullptr);
        EXPECT_EQ(data.FindEventHandler(HashI("OnCinematic"))->mName, "OnPlayCinematic");
    }
}

TEST_F(PresentationTest, EntriesWithoutNameOrReadableActionsAreSkipped)
{
    ASSERT_TRUE(Load(R"(Events = {
        { event = "A", actions = { label = "a" } },
        { actions = { label = "nameless" } },
        { event = "B" },
        { event = "C", actions = { fail = true } },
        { event = "D", actions = 7 },
        "not a table",
    }
    GenericEvents = { { name = "g", actions = { label = "g" } }, { event = "g2", actions = {} } })"));
    EXPECT_EQ(data.CountEventHandlers(), 3u);
    EXPECT_NE(data.FindEventHandler(HashI("A")), nullptr);
    for (const char* skipped : {"B", "C", "D"}) EXPECT_EQ(data.FindEventHandler(HashI(skipped)), nullptr) << skipped;
    EXPECT_EQ(data.CountGenericEventHandlers(), 1u);
    EXPECT_NE(data.FindGenericEventHandler(HashI("g")), nullptr);
}

TEST_F(PresentationTest, LaterDuplicatesReplaceBuiltInsAndEarlierEntriesWithALogLine)
{
    test_support::LogCapture log(db::GAME_ID);
    ASSERT_TRUE(Load(R"(Events = {
        { event = "onhelpbox", actions = { label = "mine" } },
        { event = "Boom", actions = { label = "first" } },
        { event = "BOOM", actions = { label = "second" } },
    }
    GenericEvents = { { name = "g", actions = { label = "g1" } }, { name = "G", actions = { label = "g2" } } })"));
    EXPECT_EQ(log.Count("Event onhelpbox defined multiple times in defaultpresentation.lua"), 1);
    EXPECT_EQ(log.Count("Event BOOM defined multiple times in defaultpresentation.lua"), 1);
    EXPECT_EQ(log.Count("Generic Event G defined multiple times in defaultpresentation.lua"), 1);

    // Names match whatever their case: the help box now runs the file's actions.
    sPresentationEvent help = Event("ONHELPBOX");
    help.mHelpBoxText = "x";
    manager->OnEvent(help);
    manager->OnEvent(Event("boom"));
    Generic("g");
    EXPECT_EQ(ran.labels, (std::vector<std::string>{"mine", "second", "g2"}));
    EXPECT_TRUE(Drain().empty());
}

TEST_F(PresentationTest, TranslatorStackNewestChangingTagDecides)
{
    ASSERT_TRUE(Load(R"(GenericEvents = {
        { name = "x", actions = { label = "x" } },
        { name = "y", actions = { label = "y" } },
        { name = "z", actions = { label = "z" } },
    }
    EventTranslators = {
        { tag = "A", from = "x", to = "y" },
        { tag = "B", from = "x", to = "z" },
        { tag = "Quiet", from = "x" },
        { from = "x", to = "z" },
        { tag = "A", to = "z" },
    })"));
    EXPECT_EQ(data.GetTranslators().size(), 3u);

    struct Step {
        uint32_t id;
        const char* tag;
        bool push;
        const char* runs;  // null: nothing runs
    };
    const Step steps[] = {
        {0, nullptr, false, "x"},     // empty stack
        {1, "A", true, "y"},          // [A]
        {2, "B", true, "z"},          // [A, B]: B is newest
        {3, "Other", true, "z"},      // a tag without a translator for x passes on to older ones
        {2, nullptr, false, "y"},     // B popped by its id
        {9, nullptr, false, "y"},     // an unknown id pops nothing
        {4, "Quiet", true, nullptr},  // translates x to 0: suppressed
        {4, nullptr, false, "y"},    {1, nullptr, false, "x"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.id) + (s.push ? " push" : " pop"));
        if (s.tag || !s.push) Translator(s.id, s.tag ? s.tag : "", s.push);
        ran.labels.clear();
        Generic("x");
        if (s.runs)
            EXPECT_EQ(ran.labels, std::vector<std::string>{s.runs});
        else
            EXPECT_TRUE(ran.labels.empty());
    }
    EXPECT_TRUE(manager->GetTranslatorStack().size() == 1u);  // "Other" is left
}

TEST_F(PresentationTest, PopRemovesTheOldestEntryWithTheId)
{
    Translator(7, "A", true);
    Translator(8, "B", true);
    Translator(7, "C", true);
    Translator(7, "", false);
    using Entry = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(manager->GetTranslatorStack(), (std::vector<Entry>{{8, HashI("B")}, {7, HashI("C")}}));
}

TEST_F(PresentationTest, TranslatorNamesAreCutToTheirBufferLengths)
{
    const std::string tag(40, 't');
    const std::string from(70, 'f');
    const std::string to(70, 'o');
    ASSERT_TRUE(Load(
        ("GenericEvents = {} EventTranslators = { { tag = '" + tag + "', from = '" + from + "', to = '" + to + "' } }")
            .c_str()));
    ASSERT_EQ(data.GetTranslators().size(), 1u);
    const cPresentationData::EventTranslator& t = data.GetTranslators()[0];
    EXPECT_EQ(t.mTag, HashI(tag.substr(0, 31).c_str()));
    EXPECT_EQ(t.mFrom, HashI(from.substr(0, 63).c_str()));
    EXPECT_EQ(t.mTo, HashI(to.substr(0, 63).c_str()));
}

TEST_F(PresentationTest, TranslatorsStaySortedAndKeepEqualEntries)
{
    ASSERT_TRUE(Load(R"(GenericEvents = {} EventTranslators = {
        { tag = "b", from = "x", to = "1" }, { tag = "a", from = "y", to = "2" },
        { tag = "a", from = "x", to = "3" }, { tag = "a", from = "x", to = "3" } })"));
    const auto& list = data.GetTranslators();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    EXPECT_EQ(data.TranslateGenericEvent(HashI("a"), HashI("x")), HashI("3"));
    EXPECT_EQ(data.TranslateGenericEvent(HashI("b"), HashI("y")), HashI("y"));
}

TEST_F(PresentationTest, CinematicEventPostsPlayWithTheIdOrStopWhenNull)
{
    struct Case {
        uint32_t id;
        int32_t type;
        intptr_t arg;
    };
    for (const Case& c : {Case{0, MSG_StopCinematic, 0}, Case{5, MSG_PlayCinematic, 5}}) {
        sPresentationEvent e = Event("OnCinematic");
        e.mCinematicID = c.id;
        manager->OnEvent(e);
        const std::vector<sMessage> messages = Drain();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].mType, c.type);
        EXPECT_EQ(messages[0].mArg1, c.arg);
        EXPECT_TRUE(messages[0].mPayload.empty());
    }
}

// The payload bytes are spelled out by hand: a little-endian float, then the
// text with its 7-bit length (two bytes from 128 up).
TEST_F(PresentationTest, HelpBoxPostsDurationAndTextPayload)
{
    struct Case {
        float duration;
        std::string text;
        std::vector<unsigned char> head;  // the bytes before the text's own
    };
    const Case cases[] = {
        {1.0f, "Hi", {0x00, 0x00, 0x80, 0x3F, 0x02}},
        {0.0f, "", {0x00, 0x00, 0x00, 0x00, 0x00}},
        {-2.5f, std::string(200, 'a'), {0x00, 0x00, 0x20, 0xC0, 0xC8, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        sPresentationEvent e = Event("OnHelpBox");
        e.mHelpBoxDuration = c.duration;
        e.mHelpBoxText = c.text.c_str();
        manager->OnEvent(e);
        const std::vector<sMessage> messages = Drain();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].mType, MSG_ShowHelpBox);
        EXPECT_EQ(messages[0].mArg1, 0);
        std::vector<unsigned char> expected = c.head;
        expected.insert(expected.end(), c.text.begin(), c.text.end());
        EXPECT_EQ(std::vector<unsigned char>(messages[0].mPayload.begin(), messages[0].mPayload.end()), expected);
    }
    // A null text is an empty string.
    EXPECT_EQ(cHelpBoxEventHandler::MakeMessage(1.0f, nullptr).mPayload.size(), 5u);
}

TEST_F(PresentationTest, HelpBoxOfHiIsExactlySevenBytes)
{
    sPresentationEvent e = Event("onhelpbox");
    e.mHelpBoxDuration = 1.0f;
    e.mHelpBoxText = "Hi";
    manager->OnEvent(e);
    const std::vector<sMessage> messages = Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].mType, 2);
    const std::vector<char> expected = {0x00, 0x00, char(0x80), 0x3F, 0x02, 0x48, 0x69};
    EXPECT_EQ(messages[0].mPayload, expected);
}

TEST_F(PresentationTest, EveryEventReachesTheGameLastAndLoopLayersGoToTheLayers)
{
    ASSERT_TRUE(Load(R"(Events = { { event = "OnLoopLayer", actions = { label = "never" } } })"));
    sPresentationEvent loop = Event("OnLoopLayer");
    loop.mLayerDepth = 3;
    manager->OnEvent(loop);
    manager->OnEvent(Event("Unheard"));
    Generic("nobody");
    EXPECT_EQ(layers->executed, std::vector<int>{3});
    EXPECT_TRUE(ran.labels.empty());
    EXPECT_EQ(manager->handled, (std::vector<uint32_t>{HashI("OnLoopLayer"), HashI("Unheard"), HashI("OnGeneric")}));
    manager->Update(0.5f);
    EXPECT_EQ(layers->updated, 0.5f);

    cStringBuilder text(64);
    manager->GetDebugString(text);
    EXPECT_STREQ(text.c_str(), "0 Events:\n");
}

// Through the file system: LEVEL is set before the file runs, and the state
// holds data libraries only.
class PresentationFileTest : public luatest::LuaEnv {
protected:
    Ran ran;
    FakeActionFactory factory{&ran};
};

TEST_F(PresentationFileTest, FileSeesLevelAndNoSystemLibraries)
{
    Write("defaultpresentation.lua", R"(
        Events = {}
        if LEVEL == "docks" then Events[1] = { event = "Docked", actions = {} } end
        if io == nil and os == nil and dofile == nil and loadstring == nil then
            Events[2] = { event = "Sandboxed", actions = {} }
        end)");
    cPresentationData data(&factory);
    ASSERT_TRUE(data.LoadFromLua("defaultpresentation.lua", "docks"));
    EXPECT_NE(data.FindEventHandler(HashI("Docked")), nullptr);
    EXPECT_NE(data.FindEventHandler(HashI("Sandboxed")), nullptr);
    ASSERT_TRUE(data.LoadFromLua("defaultpresentation.lua", "harbour"));
    EXPECT_EQ(data.FindEventHandler(HashI("Docked")), nullptr);

    // A missing or broken file fails and leaves only the built-ins.
    Write("broken.lua", "Events = {");
    for (const char* name : {"missing.lua", "broken.lua"}) {
        EXPECT_FALSE(data.LoadFromLua(name, "docks")) << name;
        EXPECT_EQ(data.CountEventHandlers(), 2u) << name;
    }
}

TEST_F(PresentationFileTest, ShippedFileLoads)
{
    ASSERT_NE(PHYSFS_mount(DRASK_FIXTURES_DIR "/../../data", nullptr, 1), 0);
    cPresentationData data(&factory);
    EXPECT_TRUE(data.LoadFromLua("defaultpresentation.lua", "level1"));
}

}  // namespace
