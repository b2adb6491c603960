// The input-method functions against a recording manager in the movie's
// state bag, the stand-in manager, and a movie without one.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "movieplayer/globals/as_ime_functions.h"
#include "movieplayer/loader/character_def.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/movie/ime_manager_base.h"
#include "tests/movieplayer/globals/globals_fixture.h"

class RecordingImeManager : public GMvIMEManagerBase {
public:
    void IMECommand(GMvMovieView* movie, const char* command, const char* value) override
    {
        Commands.push_back({movie, std::string(command) + "=" + value});
    }
    GString GetInputLanguage() override { return GString("ko"); }
    void SetCandidateListStyle(const GMvIMECandidateListStyle& style) override { Styles.push_back(style); }
    bool GetCandidateListStyle(GMvIMECandidateListStyle* style) const override
    {
        if (!HasStyle) return false;
        *style = Answer;
        return true;
    }
    std::vector<std::pair<GMvMovieView*, std::string>> Commands;
    std::vector<GMvIMECandidateListStyle> Styles;
    bool HasStyle = false;
    GMvIMECandidateListStyle Answer;
};

namespace {

class ImeEmptyTimeline : public GMvTimelineDef {
public:
    unsigned GetFrameCount() const override { return 1; }
    Frame GetPlaylist(unsigned) const override { return Frame(); }
    bool GetInitActions(Frame*, unsigned) const override { return false; }
    bool GetLabeledFrame(const char*, unsigned*, bool) const override { return false; }
    unsigned GetLoadingFrame() const override { return 1; }
};

}  // namespace

class ImeFunctionsTest : public GlobalsTest {
protected:
    void TearDown() override
    {
        Ime = nullptr;
        Extra.clear();
        GlobalsTest::TearDown();
    }
    GASEnvironment* RootEnv() { return Env(8, MovieRoot()); }
    RecordingImeManager* Install()
    {
        Ime = GPtr<RecordingImeManager>::Adopt(new RecordingImeManager);
        MovieRoot()->SetState(GMvIMEManagerBase::StateTypeNumber, Ime.GetPtr());
        return Ime.GetPtr();
    }
    GASValue Ime_(const char* name, std::vector<GASValue> args) { return CallGlobalIn(RootEnv(), name, std::move(args)); }
    GPtr<GASObject> NewObject()
    {
        return GPtr<GASObject>::Adopt(new (GC->GetHeap()) GASObject(Env()));
    }
    double Member(GASObject* o, const char* name, bool* present)
    {
        GASValue v;
        *present = o->GetMemberRaw(Env()->GetSC(), N(name), &v);
        return v.ToNumber(Env());
    }

    GPtr<RecordingImeManager> Ime;
    std::vector<GPtr<GASObject>> Extra;
};

TEST_F(ImeFunctionsTest, WithoutAManagerTheLanguageIsUnknownAndTheRestDoNothing)
{
    EXPECT_EQ(Text(Ime_("getInputLanguage", {})), "UNKNOWN");
    EXPECT_EQ(Text(CallGlobal("getInputLanguage", {})), "UNKNOWN");  // no movie at all
    EXPECT_TRUE(Ime_("getIMECandidateListStyle", {}).IsUndefined());
    GPtr<GASObject> style = NewObject();
    style->SetMemberRaw(Env()->GetSC(), N("textColor"), GASValue(5));
    EXPECT_TRUE(Ime_("setIMECandidateListStyle", {GASValue(style.GetPtr())}).IsUndefined());
    EXPECT_TRUE(Ime_("imecommand", {S("a"), S("b")}).IsUndefined());
}

TEST_F(ImeFunctionsTest, CommandsNeedTwoArgumentsAndConvertTheValueFirst)
{
    RecordingImeManager* ime = Install();
    Ime_("imecommand", {S("only")});
    EXPECT_TRUE(ime->Commands.empty());

    std::vector<std::string> order;
    std::vector<GPtr<GASFunctionObject>> keep;
    auto named = [&](const char* text) {
        GPtr<GASObject> o = NewObject();
        auto f = GPtr<GASFunctionObject>::Adopt(new GASHostFunctionObject(
            [&order, text](const GASFnCall& fn) {
                order.push_back(text);
                fn.Result->SetString(fn.Env->CreateString(text));
            },
            GC->GetCollector()));
        o->SetMemberRaw(Env()->GetSC(), N("toString"), GASValue(GASFunctionRef(f.GetPtr())));
        keep.push_back(f);
        Extra.push_back(o);
        return GASValue(o.GetPtr());
    };
    Ime_("imecommand", {named("cmd"), named("val")});
    EXPECT_EQ(order, (std::vector<std::string>{"val", "cmd"}));
    Ime_("imecommand", {S("SetConversionMode"), GASValue(5)});
    ASSERT_EQ(ime->Commands.size(), 2u);
    EXPECT_EQ(ime->Commands[0].second, "cmd=val");
    EXPECT_EQ(ime->Commands[1].second, "SetConversionMode=5");
    EXPECT_EQ(ime->Commands[1].first, static_cast<GMvMovieView*>(MovieRoot()));
    EXPECT_EQ(Text(Ime_("getInputLanguage", {})), "ko");
    keep.clear();
}

TEST_F(ImeFunctionsTest, SetStyleTakesFiniteNumbersTruncatedThrough64Bits)
{
    RecordingImeManager* ime = Install();
    const double inf = std::numeric_limits<double>::infinity();
    GPtr<GASObject> style = NewObject();
    GASStringContext* sc = Env()->GetSC();
    style->SetMemberRaw(sc, N("textColor"), GASValue(16777216.0 + 255));
    style->SetMemberRaw(sc, N("fontSize"), S("14"));
    style->SetMemberRaw(sc, N("backgroundColor"), GASValue(std::nan("")));
    style->SetMemberRaw(sc, N("indexBackgroundColor"), GASValue(inf));
    style->SetMemberRaw(sc, N("selectedTextColor"), S("blue"));
    Ime_("setIMECandidateListStyle", {GASValue(style.GetPtr())});
    ASSERT_EQ(ime->Styles.size(), 1u);
    EXPECT_EQ(ime->Styles[0].GetMask(), 0x0041);
    EXPECT_EQ(ime->Styles[0].Get(GMvIMECandidateListStyle::TextColor), 16777216u + 255u);
    EXPECT_EQ(ime->Styles[0].Get(GMvIMECandidateListStyle::FontSize), 14u);

    const struct {
        double In;
        uint32_t Stored;
    } numbers[] = {{12.9, 12}, {-12.9, uint32_t(-12)}, {4294967296.0 + 7, 7}, {-1, 0xFFFFFFFFu},
                   {1e30, 0}, {-1e30, 0}};  // beyond 64 bits: the helper's sentinel, low half 0
    for (const auto& n : numbers) {
        GPtr<GASObject> s = NewObject();
        s->SetMemberRaw(sc, N("readingWindowFontSize"), GASValue(n.In));
        Ime_("setIMECandidateListStyle", {GASValue(s.GetPtr())});
        ASSERT_FALSE(ime->Styles.empty());
        EXPECT_EQ(ime->Styles.back().GetMask(), 0x0200) << n.In;
        EXPECT_EQ(ime->Styles.back().Get(GMvIMECandidateListStyle::ReadingWindowFontSize), n.Stored) << n.In;
    }
    const size_t calls = ime->Styles.size();
    Ime_("setIMECandidateListStyle", {});
    Ime_("setIMECandidateListStyle", {GASValue(3)});
    Ime_("setIMECandidateListStyle", {S("textColor")});
    EXPECT_EQ(ime->Styles.size(), calls);
}

TEST_F(ImeFunctionsTest, GetStyleGivesColoursAs24BitsAndOnlyTheSetKeys)
{
    RecordingImeManager* ime = Install();
    EXPECT_TRUE(Ime_("getIMECandidateListStyle", {}).IsUndefined());  // manager has none
    ime->HasStyle = true;
    ime->Answer.Set(GMvIMECandidateListStyle::TextColor, 16777216u + 255u);
    ime->Answer.Set(GMvIMECandidateListStyle::ReadingWindowTextColor, 16777216u + 255u);
    ime->Answer.Set(GMvIMECandidateListStyle::FontSize, 0xFFFFFFF4u);
    const GASValue v = Ime_("getIMECandidateListStyle", {});
    GASObject* o = v.ToObject(Env());
    ASSERT_NE(o, nullptr);
    bool present = false;
    EXPECT_EQ(Member(o, "textColor", &present), 255);
    EXPECT_TRUE(present);
    EXPECT_EQ(Member(o, "readingWindowTextColor", &present), 16777471);
    EXPECT_TRUE(present);
    EXPECT_EQ(Member(o, "fontSize", &present), 4294967284.0);
    EXPECT_TRUE(present);
    for (const char* absent : {"backgroundColor", "indexBackgroundColor", "selectedTextColor",
                               "selectedTextBackgroundColor", "selectedIndexBackgroundColor",
                               "readingWindowBackgroundColor", "readingWindowFontSize"}) {
        Member(o, absent, &present);
        EXPECT_FALSE(present) << absent;
    }
    // Its prototype is Object's.
    EXPECT_TRUE(o->HasMember(Env()->GetSC(), N("hasOwnProperty"), true));
}

TEST_F(ImeFunctionsTest, TheBaseManagerKeepsTheStyleWithItsActiveMovie)
{
    auto ime = GPtr<GMvIMEManagerBase>::Adopt(new GMvIMEManagerBase);
    MovieRoot()->SetState(GMvIMEManagerBase::StateTypeNumber, ime.GetPtr());
    EXPECT_EQ(Text(Ime_("getInputLanguage", {})), "UNKNOWN");
    GPtr<GASObject> style = NewObject();
    style->SetMemberRaw(Env()->GetSC(), N("backgroundColor"), GASValue(0x123456));
    Ime_("setIMECandidateListStyle", {GASValue(style.GetPtr())});
    EXPECT_TRUE(Ime_("getIMECandidateListStyle", {}).IsUndefined());  // no active movie
    ime->SetActiveMovie(MovieRoot());
    Ime_("setIMECandidateListStyle", {GASValue(style.GetPtr())});
    const GASValue got = Ime_("getIMECandidateListStyle", {});
    GASObject* o = got.ToObject(Env());
    ASSERT_NE(o, nullptr);
    bool present = false;
    EXPECT_EQ(Member(o, "backgroundColor", &present), 0x123456);
    EXPECT_TRUE(present);
    ime->ClearActiveMovie();
}

TEST_F(ImeFunctionsTest, CommandsReachTheManagerOfTheTargetsMovie)
{
    RecordingImeManager* ime = Install();
    ImeEmptyTimeline timeline;
    auto sprite = GPtr<GMvSprite>::Adopt(new GMvSprite(&timeline, nullptr, MovieRoot(), nullptr, 1));
    // An environment that knows no movie of its own, only its target's.
    GASEnvironment targeted(GC.get(), nullptr, sprite.GetPtr(), Log.GetPtr(), 8);
    CallGlobalIn(&targeted, "imecommand", {S("a"), S("b")});
    ASSERT_EQ(ime->Commands.size(), 1u);
    EXPECT_EQ(ime->Commands[0].second, "a=b");
    // The input language is the environment's own movie's.
    EXPECT_EQ(Text(CallGlobalIn(&targeted, "getInputLanguage", {})), "UNKNOWN");
}
