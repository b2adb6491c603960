#include "movieplayer/hostclasses/ime_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "movieplayer/binding/font_manager.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/fonts/font_data.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/loader/file_format.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/hostclasses/as_ime.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textfields/edit_text_field.h"
#include "movieplayer/textlayout/composition_string.h"
#include "movieplayer/textlayout/text_doc_view.h"
#include "movieplayer/textlayout/text_editor_kit.h"
#include "movieplayer/textlayout/text_highlighter.h"
#include "tests/movieplayer/hostclasses/host_class_fixture.h"

namespace {

// A platform input method as a test writes it: it journals what the base
// tells it and names one status window by path.
class JournalingIME : public GMvIMEManager {
public:
    void OnEnableIME(bool enable) override { Journal.push_back(enable ? "enable" : "disable"); }
    void OnFinalize() override { Journal.push_back("finalize"); }
    void OnShutdown() override { Journal.push_back("shutdown"); }
    bool IsStatusWindow(const char* path) override { return path && StatusPath == path; }
    void OnCandidateListLoaded(const char* path) override
    {
        Journal.push_back(std::string("loaded ") + (path ? path : "null"));
    }
    std::vector<std::string> Journal;
    std::string StatusPath;
};

// A clip whose members are the fixture's plain map (the input method's own
// windows mark themselves by one).
class MarkedClip : public EnvClip {
public:
    using EnvClip::EnvClip;
    bool HasMember(GASStringContext*, const GASString& name, bool) override
    {
        return Members.count(name.ToCStr()) != 0;
    }
};

// Files exist when the test says so; the manager only asks whether.
class ExistenceOpener : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char*, int, int) override { return nullptr; }
    int64_t GetFileModifyTime(const char* url) override
    {
        Asked.push_back(url);
        return Existing.count(url) ? 1000 : -1;
    }
    GFile* OpenFileEx(const char*, GMvLog*, int, int) override { return nullptr; }
    std::set<std::string> Existing;
    std::vector<std::string> Asked;
};

class ImeManagerTest : public HostClassTest {
protected:
    void SetUp() override
    {
        HostClassTest::SetUp();
        Def = GPtr<GMvEditTextCharacterDef>::Adopt(new GMvEditTextCharacterDef());
        Def->TextRect = GRect<float>(0, 0, 2000, 400);
        Def->TextHeight = 240;
        Def->DefaultText = "Hello";
        Field = GPtr<GMvEditTextCharacter>::Adopt(
            new GMvEditTextCharacter(Def.GetPtr(), nullptr, Root.GetPtr(), Level0.GetPtr(), 9));
        Field->OnEventLoad();
        Field->CreateEditorKit();
        Plain = GPtr<MarkedClip>::Adopt(new MarkedClip(Root.GetPtr(), Level0.GetPtr()));
        Status = GPtr<MarkedClip>::Adopt(new MarkedClip(Root.GetPtr(), Level0.GetPtr()));
        Status->Members["isStatusWindow"] = GASValue(false);  // only its presence counts
        Bar = GPtr<MarkedClip>::Adopt(new MarkedClip(Root.GetPtr(), Level0.GetPtr()));
        Bar->Members["isLanguageBar"] = GASValue::Null();
        BarButton = GPtr<MarkedClip>::Adopt(new MarkedClip(Root.GetPtr(), Bar.GetPtr()));
        Ime = GPtr<JournalingIME>::Adopt(new JournalingIME);
    }
    void TearDown() override
    {
        Root->SetState(GMvIMEManagerBase::StateTypeNumber, nullptr);
        Root->SetState(GMvFileOpenerBase::StateTypeNumber, nullptr);
        Root->SetState(GMvState_Log, nullptr);
        Ime = nullptr;
        BarButton = Bar = Status = Plain = nullptr;
        Field = nullptr;
        Def = nullptr;
        HostClassTest::TearDown();
    }
    void Install()
    {
        Root->SetState(GMvIMEManagerBase::StateTypeNumber, Ime.GetPtr());
        Root->SetMovieFocus(true);  // the manager takes the movie as its active one
    }
    int StateVar()
    {
        GMvValue v;
        if (!Root->GetVariable(&v, GMvIMEManager::CandidateListStateVar)) return 0;
        return int(v.GetNumber());
    }

    GPtr<GMvEditTextCharacterDef> Def;
    GPtr<GMvEditTextCharacter> Field;
    GPtr<MarkedClip> Plain, Status, Bar, BarButton;
    GPtr<JournalingIME> Ime;
};

TEST_F(ImeManagerTest, WithoutAManagerEventsAreIgnoredAndFocusIsNotFiltered)
{
    GMvIMEEvent event;
    EXPECT_EQ(Root->HandleEvent(event), 0u);
    EXPECT_EQ(Root->FilterFocusChange(Field.GetPtr(), nullptr, Status.GetPtr()), nullptr);
    Root->SetKeyboardFocusTo(Field.GetPtr());
    ASSERT_EQ(Root->GetFocusedCharacter().GetPtr(), Field.GetPtr());
    Root->QueueSetFocusTo(nullptr, Status.GetPtr(), GMvFocusMovedByMouse);
    Root->DoActions();
    EXPECT_EQ(Root->GetFocusedCharacter().GetPtr(), nullptr);

    // Installed but with another movie active: still unfiltered, and the
    // base answers an event with 0.
    Root->SetState(GMvIMEManagerBase::StateTypeNumber, Ime.GetPtr());
    EXPECT_EQ(Root->HandleEvent(event), 0u);
    EXPECT_EQ(Root->FilterFocusChange(Field.GetPtr(), nullptr, Status.GetPtr()), nullptr);
    EXPECT_TRUE(Ime->Journal.empty());
}

TEST_F(ImeManagerTest, FocusRulesKeepTheFieldForTheInputMethodsOwnWindows)
{
    Ime->StatusPath = Plain->GetAbsolutePath();
    GPtr<MarkedClip> other = GPtr<MarkedClip>::Adopt(new MarkedClip(Root.GetPtr(), Level0.GetPtr()));
    GMvASCharacter* field = Field.GetPtr();
    struct Row {
        const char* what;
        GMvASCharacter* from;
        GMvASCharacter* to;
        GMvASCharacter* clicked;
        bool startDisabled;
        GMvASCharacter* expect;
        std::vector<std::string> journal;
    };
    const Row rows[] = {
        {"status-window member", field, nullptr, Status.GetPtr(), false, field, {}},
        {"language-bar member on a parent", field, nullptr, BarButton.GetPtr(), false, field, {}},
        {"status window by path", field, nullptr, Plain.GetPtr(), false, field, {}},
        {"another clip", field, nullptr, other.GetPtr(), false, nullptr, {"finalize", "disable"}},
        {"empty stage", field, nullptr, nullptr, false, nullptr, {"finalize", "disable"}},
        {"empty stage, already off", field, nullptr, nullptr, true, nullptr, {"finalize"}},
        {"field to clip", field, other.GetPtr(), other.GetPtr(), false, other.GetPtr(), {"finalize", "disable"}},
        {"clip to nothing", other.GetPtr(), nullptr, nullptr, false, nullptr, {"disable"}},
        {"clip to field", other.GetPtr(), field, field, true, field, {"enable"}},
        {"clip to field, already on", other.GetPtr(), field, field, false, field, {}},
    };
    for (const Row& r : rows) {
        Ime = GPtr<JournalingIME>::Adopt(new JournalingIME);
        Ime->StatusPath = Plain->GetAbsolutePath();
        Ime->SetActiveMovie(Root.GetPtr());
        if (r.startDisabled) Ime->EnableIME(false);
        Ime->Journal.clear();
        EXPECT_EQ(Ime->HandleFocus(Root.GetPtr(), r.from, r.to, r.clicked), r.expect) << r.what;
        EXPECT_EQ(Ime->Journal, r.journal) << r.what;
        // Not the active movie: the new focus passes.
        EXPECT_EQ(Ime->HandleFocus(nullptr, r.from, r.to, r.clicked), r.to) << r.what;
    }
}

TEST_F(ImeManagerTest, TheRootAsksTheManagerBeforeEveryFocusChange)
{
    Install();
    Root->SetKeyboardFocusTo(Field.GetPtr());
    ASSERT_EQ(Root->GetFocusedCharacter().GetPtr(), Field.GetPtr());
    EXPECT_FALSE(Ime->IsIMEDisabled());
    // A click on the status window leaves the field focused.
    Root->QueueSetFocusTo(nullptr, Status.GetPtr(), GMvFocusMovedByMouse);
    Root->DoActions();
    EXPECT_EQ(Root->GetFocusedCharacter().GetPtr(), Field.GetPtr());
    EXPECT_TRUE(Ime->Journal.empty());
    // A click on the empty stage clears it and turns the input method off.
    Root->QueueSetFocusTo(nullptr, nullptr, GMvFocusMovedByMouse);
    Root->DoActions();
    EXPECT_EQ(Root->GetFocusedCharacter().GetPtr(), nullptr);
    EXPECT_TRUE(Ime->IsIMEDisabled());
    EXPECT_EQ(Ime->Journal, (std::vector<std::string>{"finalize", "disable"}));
    // Focus by script comes back through it and switches it on again.
    Root->SetKeyboardFocusTo(Field.GetPtr());
    EXPECT_FALSE(Ime->IsIMEDisabled());
    EXPECT_EQ(Ime->Journal.back(), "enable");
    // A field whose script switched the input method off gets focus with it off.
    Root->SetKeyboardFocusTo(nullptr);
    Field->SetTextFlag(GMvEditText_DisableIME, true);
    Root->SetKeyboardFocusTo(Field.GetPtr());
    EXPECT_EQ(Root->GetFocusedCharacter().GetPtr(), Field.GetPtr());
    EXPECT_TRUE(Ime->IsIMEDisabled());
    Root->SetKeyboardFocusTo(nullptr);
    Ime->Journal.clear();
}

TEST_F(ImeManagerTest, EnablingNotifiesOnlyOnAChange)
{
    const struct {
        std::vector<bool> calls;
        std::vector<std::string> journal;
    } rows[] = {
        {{true, true}, {}},
        {{false, false}, {"disable"}},
        {{false, true, true}, {"disable", "enable"}},
        {{false, true, false, false}, {"disable", "enable", "disable"}},
    };
    for (const auto& r : rows) {
        Ime = GPtr<JournalingIME>::Adopt(new JournalingIME);
        for (bool on : r.calls) Ime->EnableIME(on);
        EXPECT_EQ(Ime->Journal, r.journal);
    }
}

TEST_F(ImeManagerTest, CompositionHighlightsMapUnknownStylesToTheCompositionSegment)
{
    Install();
    Root->SetKeyboardFocusTo(Field.GetPtr());
    Field->SetSelection(1, 3);
    Ime->StartComposition();
    ASSERT_EQ(Ime->GetComposingField(), Field.GetPtr());
    EXPECT_EQ(Ime->GetCompositionStart(), 1u);
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*Field->GetDocument());
    GMvTextCompositionString* comp = kit->GetCompositionString();
    ASSERT_NE(comp, nullptr);
    // The selection went, the composition opens where it began.
    EXPECT_EQ(Field->GetBeginIndex(), 1u);
    EXPECT_EQ(Field->GetEndIndex(), 1u);
    EXPECT_EQ(comp->GetPosition(), 1u);
    Ime->SetCompositionText(L"xyz", 3);
    EXPECT_EQ(comp->GetLength(), 3u);

    const GMvTextIMEStyle& styles = comp->GetStyles();
    const struct {
        unsigned style;
        GMvTextIMEStyle::Category expect;
    } rows[] = {
        {0, GMvTextIMEStyle::SC_CompositionSegment}, {1, GMvTextIMEStyle::SC_ClauseSegment},
        {2, GMvTextIMEStyle::SC_ConvertedSegment},   {4, GMvTextIMEStyle::SC_LowConfSegment},
        {5, GMvTextIMEStyle::SC_CompositionSegment}, {7, GMvTextIMEStyle::SC_CompositionSegment},
    };
    // The default styles tell the categories apart, or the table proves nothing.
    ASSERT_FALSE(styles.GetElement(GMvTextIMEStyle::SC_CompositionSegment)
                     .IsEqualWithFlags(styles.GetElement(GMvTextIMEStyle::SC_ClauseSegment), 0xFF));
    GMvTextHighlighter* h = Field->GetDocument()->CreateHighlighterManager();
    ASSERT_NE(h, nullptr);
    for (const auto& r : rows) {
        comp->ClearHighlighting();
        const unsigned before = comp->GetHighlightCount();
        Ime->HighlightText(0, 2, GMvIMEManager::TextHighlightStyle(r.style), true);
        ASSERT_EQ(comp->GetHighlightCount(), before + 1) << r.style;
        const GMvTextHighlightDesc* d = h->GetHighlighterPtr(comp->GetHighlightId(before));
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->Info.IsEqualWithFlags(styles.GetElement(r.expect), 0xFF)) << r.style;
    }

    // A click on the composing field finalizes; the helpers then do nothing.
    Ime->OnMouseDown(Root.GetPtr(), 1, Field.GetPtr());
    EXPECT_EQ(Ime->Journal, (std::vector<std::string>{"finalize"}));
    EXPECT_EQ(Ime->GetComposingField(), nullptr);
    Ime->HighlightText(0, 1, GMvIMEManager::THS_ClauseSegment, false);
    Ime->SetCompositionText(L"q", 1);
    EXPECT_EQ(comp->GetLength(), 3u);
    Root->SetKeyboardFocusTo(nullptr);
}

TEST_F(ImeManagerTest, FinalizingWithoutACompositionInsertsAtTheCaret)
{
    Install();
    Root->SetKeyboardFocusTo(Field.GetPtr());
    Field->SetSelection(5, 5);
    Ime->FinalizeComposition(L"!?", 2);
    EXPECT_STREQ(Field->GetDocument()->GetText().ToCStr(), "Hello!?");
    // With a composition: its text gives way to the committed one.
    Ime->StartComposition();
    Ime->SetCompositionText(L"zz", 2);
    Ime->FinalizeComposition(L"ab\0cd", 5);  // never past the terminating zero
    EXPECT_STREQ(Field->GetDocument()->GetText().ToCStr(), "Hello!?ab");
    GMvTextCompositionString* comp = GMvTextEditorKit::Of(*Field->GetDocument())->GetCompositionString();
    ASSERT_NE(comp, nullptr);  // open again, empty, after the text
    EXPECT_EQ(comp->GetLength(), 0u);
    EXPECT_EQ(comp->GetPosition(), 9u);
    // The maximum length cuts a commit short, then lets nothing in.
    Field->GetDocument()->SetMaxLength(11);
    const struct {
        const wchar_t* text;
        const char* after;
    } rows[] = {{L"xyz", "Hello!?abxy"}, {L"q", "Hello!?abxy"}};
    for (const auto& r : rows) {
        Ime->SetCompositionText(L"zz", 2);
        Ime->FinalizeComposition(r.text, ~0u);
        EXPECT_STREQ(Field->GetDocument()->GetText().ToCStr(), r.after);
        EXPECT_EQ(comp->GetLength(), 0u);
    }
    // A null text commits the composition's own.
    Field->GetDocument()->SetMaxLength(0);
    Ime->SetCompositionText(L"!", 1);
    Ime->FinalizeComposition(nullptr, 0);
    EXPECT_STREQ(Field->GetDocument()->GetText().ToCStr(), "Hello!?abxy!");
    Root->SetKeyboardFocusTo(nullptr);
}

TEST_F(ImeManagerTest, CandidateListStatesWithAFakeOpener)
{
    auto opener = GPtr<ExistenceOpener>::Adopt(new ExistenceOpener);
    Root->SetState(GMvFileOpenerBase::StateTypeNumber, opener.GetPtr());
    Root->SetState(GMvIMEManagerBase::StateTypeNumber, Ime.GetPtr());
    EXPECT_FALSE(Ime->AcquireCandidateList()) << "no active movie";
    EXPECT_TRUE(opener->Asked.empty());
    Ime->SetActiveMovie(Root.GetPtr());

    // Missing: asked each time, nothing recorded.
    EXPECT_FALSE(Ime->AcquireCandidateList());
    EXPECT_FALSE(Ime->AcquireCandidateList());
    EXPECT_EQ(opener->Asked, (std::vector<std::string>{"IME.swf", "IME.swf"}));
    EXPECT_EQ(StateVar(), 0);
    EXPECT_EQ(Root->GetLoadQueueLength(), 0u);

    // Present: the load is queued and the list is on its way.
    opener->Existing.insert("IME.swf");
    EXPECT_FALSE(Ime->AcquireCandidateList());
    EXPECT_EQ(StateVar(), 1);
    EXPECT_EQ(Root->GetLoadQueueLength(), 1u);
    EXPECT_TRUE(Ime->AcquireCandidateList());
    EXPECT_EQ(Root->GetLoadQueueLength(), 1u);
    EXPECT_EQ(opener->Asked.size(), 3u);
    EXPECT_FALSE(Ime->IsCandidateListLoaded());

    // Loaded: the path variable follows and the subclass hears of it.
    Ime->OnCandidateListLoadInit(Plain.GetPtr());
    EXPECT_EQ(StateVar(), 2);
    GMvValue path;
    ASSERT_TRUE(Root->GetVariable(&path, GMvIMEManager::CandidateListPathVar));
    EXPECT_STREQ(path.GetString(), "IME.swf");
    EXPECT_EQ(Ime->Journal.back(), "loaded " + Plain->GetAbsolutePath());
    Ime->OnCandidateListLoadInit(nullptr);
    EXPECT_EQ(Ime->Journal.back(), "loaded null");

    // A failed load blocks every later attempt.
    Ime->OnCandidateListLoadError("no such file");
    EXPECT_EQ(StateVar(), -1);
    GString message;
    ASSERT_TRUE(Ime->GetCandidateListErrorMsg(&message));
    EXPECT_EQ(std::string(message.ToCStr()),
              std::string("Error in loading candidate list from IME.swf at ") + Root->GetLevel0Path() +
                  ": no such file");
    EXPECT_FALSE(Ime->AcquireCandidateList());
    EXPECT_EQ(opener->Asked.size(), 3u);
    EXPECT_EQ(Root->GetLoadQueueLength(), 1u);

    // Without an active movie there is no " at " part.
    Ime->ClearActiveMovie();
    Ime->OnCandidateListLoadError("gone");
    ASSERT_TRUE(Ime->GetCandidateListErrorMsg(&message));
    EXPECT_EQ(std::string(message.ToCStr()), "Error in loading candidate list from IME.swf: gone");
    EXPECT_TRUE(Ime->GetCandidateListErrorMsg(nullptr));
}

TEST_F(ImeManagerTest, TheMoviePathIsANameBelowTheMoviesFolder)
{
    const struct {
        const char* path;
        bool accepted;
    } rows[] = {
        {"ime/list.swf", true}, {"../list.swf", false}, {"ime/../../list.swf", false},
        {"/etc/list.swf", false}, {"c:/list.swf", false}, {"", false},
    };
    Install();
    Root->SetState(GMvState_Log, Log.GetPtr());
    for (const auto& r : rows) {
        const size_t logged = Log->Lines.size();
        EXPECT_EQ(Ime->SetIMEMoviePath(r.path), r.accepted) << r.path;
        EXPECT_EQ(Log->Lines.size(), logged + (r.accepted ? 0 : 1)) << r.path;
    }
    GString path;
    ASSERT_TRUE(Ime->GetIMEMoviePath(path));
    EXPECT_STREQ(path.ToCStr(), "ime/list.swf");

    // The opener is asked for the name under the level-0 movie's folder.
    auto opener = GPtr<ExistenceOpener>::Adopt(new ExistenceOpener);
    Root->SetState(GMvFileOpenerBase::StateTypeNumber, opener.GetPtr());
    EXPECT_FALSE(Ime->AcquireCandidateList());
    ASSERT_EQ(opener->Asked.size(), 1u);
    GString folder;
    Root->GetLevel0Path(&folder);
    EXPECT_EQ(opener->Asked[0], std::string(folder.ToCStr()) + "ime/list.swf");
}

TEST_F(ImeManagerTest, BroadcastsWaitForTheNextActionPass)
{
    std::vector<std::string> heard;
    GPtr<GASObject> listener = NewObject();
    std::vector<GPtr<GASFunctionObject>> handlers;
    for (const char* event : {"onIMEComposition", "onSwitchLanguage", "onSetSupportedLanguages",
                              "onSetSupportedIMEs", "onSetCurrentInputLanguage", "onSetIMEName",
                              "onSetConversionStatus", "onRemoveStatusWindow", "onDisplayStatusWindow"}) {
        handlers.push_back(Fn([&heard, event, this](const GASFnCall& fn) {
            std::string line = event;
            if (fn.NArgs == 1) line += fn.Arg(0)->IsNull() ? " null" : " " + Text(*fn.Arg(0));
            heard.push_back(line);
        }));
        listener->SetMember(Level0Env.get(), N(event), GASValue(GASFunctionRef(handlers.back().GetPtr())));
    }
    ASSERT_NE(Class(GASScriptClassTable::Pkg_System, "IME"), nullptr);
    ASSERT_TRUE(GASAsBroadcaster::AddListener(Level0Env.get(), Class(GASScriptClassTable::Pkg_System, "IME"),
                                              listener.GetPtr()));

    // Nothing without an active movie.
    Ime->BroadcastSetIMEName("lost");
    GMvActionQueue& queue = Root->GetActionQueue();
    EXPECT_TRUE(queue.IsEmpty());

    Install();
    Ime->BroadcastIMEConversion(L"\u00e9t\u00e9");
    Ime->BroadcastSwitchLanguage("ko");
    Ime->BroadcastSetSupportedLanguages("ko,ja");
    Ime->BroadcastSetSupportedIMEs("a;b");
    Ime->BroadcastSetCurrentInputLanguage("ja");
    Ime->BroadcastSetIMEName("name");
    Ime->BroadcastSetConversionStatus("KOREAN");
    Ime->BroadcastRemoveStatusWindow();
    Ime->BroadcastDisplayStatusWindow();
    EXPECT_TRUE(heard.empty()) << "not inside the platform call";
    unsigned queued = 0;
    for (int p = 0; p < GMvActionQueue::PriorityCount; ++p)
        for (GMvActionEntry* e = queue.Lists[p].Head; e; e = e->Next) {
            EXPECT_EQ(p, 4);
            EXPECT_EQ(e->Character.GetPtr(), Level0.GetPtr());
            ++queued;
        }
    EXPECT_EQ(queued, 9u);
    Root->DoActions();
    EXPECT_EQ(heard, (std::vector<std::string>{"onIMEComposition \xC3\xA9t\xC3\xA9", "onSwitchLanguage ko",
                                               "onSetSupportedLanguages ko,ja", "onSetSupportedIMEs a;b",
                                               "onSetCurrentInputLanguage ja", "onSetIMEName name",
                                               "onSetConversionStatus KOREAN", "onRemoveStatusWindow",
                                               "onDisplayStatusWindow"}));
    handlers.clear();
}

TEST_F(ImeManagerTest, ActiveMovieChangesFinalizeAndShutDown)
{
    Install();
    EXPECT_TRUE(Ime->IsMovieActive(Root.GetPtr()));
    Root->SetMovieFocus(false);  // still this movie: nothing happens
    EXPECT_TRUE(Ime->Journal.empty());
    Root->SetKeyboardFocusTo(Field.GetPtr());
    Ime->StartComposition();
    ASSERT_EQ(Ime->GetComposingField(), Field.GetPtr());
    EXPECT_TRUE(Ime->IsTextFieldFocused(Field.GetPtr()));
    EXPECT_FALSE(Ime->IsTextFieldFocused(Plain.GetPtr()));
    // Another character leaving changes nothing; the composing field leaving
    // finishes the composition.
    Plain->OnEventUnload();
    EXPECT_TRUE(Ime->Journal.empty());
    Field->OnEventUnload();
    EXPECT_EQ(Ime->Journal, (std::vector<std::string>{"finalize"}));
    EXPECT_EQ(Ime->GetComposingField(), nullptr);
    Ime->Journal.clear();
    Root->SetKeyboardFocusTo(Field.GetPtr());
    Ime->StartComposition();
    ASSERT_EQ(Ime->GetComposingField(), Field.GetPtr());
    Ime->SetActiveMovie(nullptr);
    EXPECT_EQ(Ime->Journal, (std::vector<std::string>{"finalize"}));
    EXPECT_EQ(Ime->GetComposingField(), nullptr);
    Ime->SetActiveMovie(Root.GetPtr());
    Ime->ClearActiveMovie();
    Ime->ClearActiveMovie();
    EXPECT_EQ(Ime->Journal, (std::vector<std::string>{"finalize", "shutdown"}));
    Root->SetKeyboardFocusTo(nullptr);
}

TEST_F(ImeManagerTest, TheFocusedFieldsFontGoesToTheLoadedCandidateList)
{
    // A bare loader: the host classes lie below the player's set-up.
    auto lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
    auto loader = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(lib.GetPtr(), false));
    auto states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(loader.GetPtr()));
    auto data = GPtr<GMvMovieDataDef>::Adopt(
        new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "IME.swf"));
    GMvSWFProcessInfo header;
    header.FileVersion = 8;
    header.FrameSize = GRect<float>(0, 0, 2000, 2000);
    header.FrameRate = 30;
    header.FrameCount = 1;
    data->GetLoadTaskData()->BeginSWFLoading(header);
    data->GetLoadTaskData()->InitEmptyMovieDef();
    auto listDef = GPtr<GMvMovieDefImpl>::Adopt(new GMvMovieDefImpl(data.GetPtr(), states->GetBindStates(),
                                                                    loader.GetPtr(), 0, loader->GetOwnBag(),
                                                                    nullptr, true));
    auto list = GPtr<EnvClip>::Adopt(new EnvClip(Root.GetPtr(), nullptr, listDef.GetPtr()));
    auto other = GPtr<EnvClip>::Adopt(new EnvClip(Root.GetPtr(), nullptr, listDef.GetPtr()));

    auto face = GPtr<GMvFontData>::Adopt(new GMvFontData("Field Face", 0));
    auto font = GPtr<GMvFontResource>::Adopt(new GMvFontResource(face.GetPtr(), static_cast<GMvResourceBinding*>(nullptr)));
    Def->FontId = 3;
    Def->pFont = GMvResourceHandle(font.GetPtr());

    Install();
    ASSERT_NE(Root->GetFontManager(listDef.GetPtr()), nullptr);
    // Asked each time: once the list is placed, its root node's manager serves the definition.
    const auto candidateFont = [&]() -> GMvFontResource* {
        GMvFontManager* fonts = Root->GetFontManager(listDef.GetPtr());
        if (!fonts) return nullptr;
        GPtr<GMvFontHandle> h = GPtr<GMvFontHandle>::Adopt(fonts->CreateFontHandle("$imecandidatelistfont", 0));
        return h ? h->GetFontResource() : nullptr;
    };
    ASSERT_EQ(candidateFont(), nullptr);

    // Not loaded yet: the focus change gives nothing.
    Root->SetKeyboardFocusTo(Field.GetPtr());
    EXPECT_EQ(candidateFont(), nullptr);
    Root->SetKeyboardFocusTo(nullptr);

    // Only the sprite at level 9999 takes a font.
    GMvIMEManager::SetIMECandidateListFont(Root.GetPtr(), other.GetPtr(), font.GetPtr());
    EXPECT_EQ(candidateFont(), nullptr);

    Root->SetLevelMovie(GMvIMEManager::CandidateListLevel, list.GetPtr());
    // As if the library had published the list's definition.
    listDef->SetOwnerResourceLib(lib->GetWeakLib());
    EXPECT_FALSE(lib->GetWeakLib()->IsPinned(listDef.GetPtr()));
    Ime->OnCandidateListLoadInit(list.GetPtr());
    ASSERT_TRUE(Ime->IsCandidateListLoaded());
    // The loaded list's definition stays in its library.
    EXPECT_TRUE(lib->GetWeakLib()->IsPinned(listDef.GetPtr()));
    Root->SetKeyboardFocusTo(Field.GetPtr());
    EXPECT_EQ(candidateFont(), font.GetPtr());
    Root->SetKeyboardFocusTo(nullptr);
    Root->ReleaseLevelMovie(GMvIMEManager::CandidateListLevel);
    lib->GetWeakLib()->UnpinAll();
    listDef->SetOwnerResourceLib(nullptr);
}

TEST_F(ImeManagerTest, MetricsAreInWorldPixelsAndNeedAComposingField)
{
    Install();
    GRect<float> field, caret;
    EXPECT_FALSE(Ime->GetMetrics(&field, &caret, 0));
    Root->SetKeyboardFocusTo(Field.GetPtr());
    Field->SetSelection(2, 2);
    Ime->StartComposition();
    ASSERT_TRUE(Ime->GetMetrics(&field, &caret, 0));
    // The definition's 2000 x 400 twips text rectangle, in pixels.
    EXPECT_NEAR(field.Right - field.Left, 100.0f, 0.5f);
    EXPECT_NEAR(field.Bottom - field.Top, 20.0f, 0.5f);
    // The caret lies in the field (the test field has no glyphs, so every
    // position shares its x).
    EXPECT_GE(caret.Left, field.Left);
    EXPECT_LE(caret.Right, field.Right);
    EXPECT_GE(caret.Top, field.Top);
    EXPECT_LE(caret.Bottom, field.Bottom);
    EXPECT_TRUE(Ime->GetMetrics(nullptr, nullptr, -100));  // offsets before the start clamp at 0
    Root->SetKeyboardFocusTo(nullptr);
}

}  // namespace
