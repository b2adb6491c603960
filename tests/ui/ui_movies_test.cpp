// The UI movies of data/ui/: the shipped files are exactly what the builder
// of tools/ makes, their tags hold only "IDS_" keys in the device font
// "UIFont", and each plays headless with the contract its builder documents:
// key events give the documented traces and ExternalInterface calls, the
// host's functions set the named fields, and the HUD model drives the HUD
// movie through its output.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "foundation/hash.h"
#include "hud_test_simulation.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/fonts/font_map.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/hostclasses/host_classes.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/mem_file.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/loader/zlib_support.h"
#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/player_setup.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/tags/tag_loaders.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "sim/test_game_item.h"
#include "sim/test_simulation.h"
#include "sim/sim_events.h"
#include "stategraph/presentation_events.h"
#include "support/log_capture.h"
#include "tools/content/ui_movies.h"
#include "ui/hud_manager.h"
#include "ui/hud_movie_output.h"

namespace {

const char* const kUiDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kUiMovieDir = std::string(DRASK_FIXTURES_DIR) + "/../../data/ui/";

std::vector<uint8_t> UiMovieFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(UiMovieFiles, ShippedMoviesAreExactlyWhatTheBuilderWrites)
{
    std::set<std::string> built;
    for (const uimovies::MovieFile& movie : uimovies::BuildUiMovies()) {
        built.insert(movie.name);
        const std::vector<uint8_t> shipped = UiMovieFileBytes(kUiMovieDir + movie.name);
        ASSERT_FALSE(shipped.empty()) << movie.name << " is missing: run make_ui_movies data/ui";
        EXPECT_TRUE(shipped == movie.bytes) << movie.name << " differs from the builder's: run make_ui_movies data/ui";
    }
    EXPECT_EQ(built,
              (std::set<std::string>{"title.gmv", "menu.gmv", "loading.gmv", "dialog.gmv", "hud.gmv", "pause.gmv"}));
    // No movie comes from anywhere else.
    DIR* dir = opendir(kUiMovieDir.c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        EXPECT_TRUE(built.count(name)) << "data/ui/" << name << " is not made by make_ui_movies";
    }
    closedir(dir);
}

// An independent walk of a movie's tags (uncompressed files only): every
// font is the glyphless "UIFont", every text field uses it as a device font
// and holds an "IDS_" key, nothing, or a number the script replaces.
struct UiTagWalk {
    std::vector<std::string> fontNames;
    std::vector<std::string> fieldTexts;
    bool fieldsUseDeviceFont = true;
    bool ok = true;
};

void WalkUiTags(const uint8_t* p, size_t size, UiTagWalk& out, int depth)
{
    size_t at = 0;
    while (at + 2 <= size) {
        const unsigned codeAndLength = p[at] | (p[at + 1] << 8);
        at += 2;
        const unsigned code = codeAndLength >> 6;
        size_t length = codeAndLength & 0x3F;
        if (length == 0x3F) {
            if (at + 4 > size) return void(out.ok = false);
            length = p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (size_t(p[at + 3]) << 24);
            at += 4;
        }
        if (length > size - at) return void(out.ok = false);
        const uint8_t* body = p + at;
        if (code == 0) return;
        if (code == 39 && depth == 0 && length >= 4) WalkUiTags(body + 4, length - 4, out, 1);
        if (code == 10 || code == 62 || code == 75) out.ok = false;  // only DefineFont2 is written
        if (code == 48 && length >= 5) {
            // id, flags, language, name length, name, glyph count.
            const size_t nameLength = body[4];
            if (5 + nameLength + 2 > length) return void(out.ok = false);
            out.fontNames.emplace_back(reinterpret_cast<const char*>(body + 5), nameLength);
            const unsigned glyphs = body[5 + nameLength] | (body[6 + nameLength] << 8);
            if (glyphs != 0) out.ok = false;
        }
        if (code == 37 && length >= 2) {
            // id, rectangle (5-bit size then four fields), two flag bytes, ...
            const unsigned bits = body[2] >> 3;
            size_t off = 2 + (5 + 4 * bits + 7) / 8;
            if (off + 2 > length) return void(out.ok = false);
            const uint8_t f0 = body[off], f1 = body[off + 1];
            off += 2;
            const bool hasText = f0 & 0x80, hasColor = f0 & 0x04, hasMax = f0 & 0x02, hasFont = f0 & 0x01;
            const bool hasLayout = f1 & 0x20, html = f1 & 0x02, outlines = f1 & 0x01;
            if (!hasFont || outlines || html) out.fieldsUseDeviceFont = false;
            if (hasFont) off += 4;
            if (hasColor) off += 4;
            if (hasMax) off += 2;
            if (hasLayout) off += 9;
            while (off < length && body[off]) ++off;  // variable name
            ++off;
            std::string text;
            if (hasText) {
                while (off < length && body[off]) text += char(body[off++]);
            }
            out.fieldTexts.push_back(text);
        }
        at += length;
    }
}

TEST(UiMovieFiles, TextIsKeysInTheDeviceFontUIFont)
{
    std::set<std::string> keys;
    for (const uimovies::MovieFile& movie : uimovies::BuildUiMovies()) {
        const std::vector<uint8_t>& b = movie.bytes;
        ASSERT_GT(b.size(), 8u);
        ASSERT_EQ(std::string(b.begin(), b.begin() + 3), "GMV") << movie.name;  // uncompressed
        // Header: rectangle, rate, count.
        const unsigned bits = b[8] >> 3;
        const size_t start = 8 + (5 + 4 * bits + 7) / 8 + 4;
        UiTagWalk walk;
        WalkUiTags(b.data() + start, b.size() - start, walk, 0);
        EXPECT_TRUE(walk.ok) << movie.name;
        EXPECT_EQ(walk.fontNames, std::vector<std::string>{"UIFont"}) << movie.name;
        EXPECT_TRUE(walk.fieldsUseDeviceFont) << movie.name;
        EXPECT_FALSE(walk.fieldTexts.empty()) << movie.name;
        for (const std::string& text : walk.fieldTexts) {
            if (text.rfind("IDS_", 0) == 0)
                keys.insert(text);
            else
                EXPECT_TRUE(text.empty() || text == "0") << movie.name << ": \"" << text << "\"";
        }
    }
    EXPECT_EQ(keys, (std::set<std::string>{"IDS_TITLE", "IDS_TITLE_PROMPT", "IDS_MENU_START", "IDS_MENU_QUIT",
                                           "IDS_LOADING", "IDS_DIALOG_OK", "IDS_DIALOG_YES", "IDS_DIALOG_NO",
                                           "IDS_HUD_HEALTH", "IDS_INTRO_SUBTITLE", "IDS_LEVEL_COMPLETE",
                                           "IDS_CHECKPOINT_REACHED", "IDS_DEFEATED", "IDS_PAUSE_TITLE", "IDS_PAUSE_RESUME",
                                           "IDS_PAUSE_RESTART", "IDS_PAUSE_QUIT"}));
}

}  // namespace

// Script messages of the movie in order.
class UiMovieLog : public GMvLog {
public:
    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        char buffer[2048];
        vsnprintf(buffer, sizeof buffer, format, args);
        std::string text = buffer;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (type == GMvLog::Log_ScriptMessage)
            Traces.push_back(text);
        else
            Others.push_back(text);
    }
    std::vector<std::string> Traces;
    std::vector<std::string> Others;
};

class UiMovieFile : public MemFile {
public:
    UiMovieFile(std::vector<uint8_t> bytes, std::string path) : MemFile(std::move(bytes)), Path(std::move(path)) {}
    const char* GetFilePath() override { return Path.c_str(); }
    std::string Path;
};

// Serves the shipped files of data/ui/ under "ui/<name>".
class UiMovieOpener : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char* url, int, int) override
    {
        const std::string name = url ? url : "";
        if (name.rfind("ui/", 0) != 0 || name.find("..") != std::string::npos) return nullptr;
        std::vector<uint8_t> bytes = UiMovieFileBytes(kUiMovieDir + name.substr(3));
        if (bytes.empty()) return nullptr;
        return new UiMovieFile(std::move(bytes), name);
    }
    int64_t GetFileModifyTime(const char*) override { return 0; }
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override
    {
        return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
    }
};

// Each ExternalInterface call as "name arg0 arg1 ...".
class UiMovieHost : public GMvExternalInterface {
public:
    void Callback(GMvMovieView*, const char* name, const GMvValue* args, unsigned count) override
    {
        std::string call = name ? name : "<null>";
        for (unsigned i = 0; args && i < count; ++i) {
            call += ' ';
            call += args[i].GetString() ? args[i].GetString() : "<not a string>";
        }
        Calls.push_back(call);
    }
    std::vector<std::string> Calls;
};

class UiMovies : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Log = GPtr<UiMovieLog>::Adopt(new UiMovieLog);
        // The game's set-up for these movies ("UIFont" is DejaVu Sans), silent;
        // without a renderer, images keep their data.
        ASSERT_TRUE(std::ifstream(kUiDejaVuSans).good()) << "fonts-dejavu-core is not installed";
        GMvPlayerConfig config;
        config.Opener = GPtr<GMvFileOpenerBase>::Adopt(new UiMovieOpener);
        config.Log = GPtr<GMvLog>(Log.GetPtr());
        config.FontFile = kUiDejaVuSans;
        config.Sound = GMvPlayerConfig::SoundKind::None;
        config.KeepImageData = true;
        Player = GMvCreatePlayerLoader(config);
        ASSERT_TRUE(Player);
        Lib = GPtr<GMvResourceLib>(Player->GetResourceLib());
        Impl = GPtr<GMvLoaderImpl>(Player->GetLoaderImpl());
        Host = GPtr<UiMovieHost>::Adopt(new UiMovieHost);
        Impl->SetState(GMvState_ExternalInterface, Host.GetPtr());
    }
    void TearDown() override
    {
        Root = nullptr;
        Movie = nullptr;
        Host = nullptr;
        Impl = nullptr;
        Lib = nullptr;
        Player.reset();
        Log = nullptr;
        GameHeapTest::TearDown();
    }
    // Loads data/ui/<name>.gmv; its first frame has run.
    void Load(const std::string& name)
    {
        Movie = Impl->CreateMovie(("ui/" + name + ".gmv").c_str(), 1);
        ASSERT_NE(Movie.GetPtr(), nullptr) << name;
        GMvMovieDef::MemoryParams params;
        Root = GStaticPtrCast<GMvMovieRoot>(Movie->CreateInstance(params, true));
        ASSERT_NE(Root.GetPtr(), nullptr) << name;
        Root->HandleEvent(GMvEvent(GMvEvent::FocusIn));
        Root->Advance(1.0f / 30, 0);
    }
    void Key(unsigned code)
    {
        Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyDown, code));
        Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyUp, code));
        Root->Advance(1.0f / 30, 0);
    }
    void Call(const char* function, std::vector<GMvValue> args = {})
    {
        GMvValue result;
        EXPECT_TRUE(Root->Invoke(function, &result, args.data(), unsigned(args.size()))) << function;
        Root->Advance(1.0f / 30, 0);
    }
    std::string Text(const std::string& path)
    {
        GMvValue v;
        if (!Root->GetVariable(&v, path.c_str())) return "<unresolved>";
        if (v.GetType() == GMvValue::VT_String) return v.GetString();
        if (v.GetType() == GMvValue::VT_Number) {
            char b[32];
            std::snprintf(b, sizeof b, "%g", v.GetNumber());
            return b;
        }
        if (v.GetType() == GMvValue::VT_Boolean) return v.GetBool() ? "true" : "false";
        return "<type " + std::to_string(v.GetType()) + ">";
    }
    std::vector<std::string> TakeTraces() { return std::exchange(Log->Traces, {}); }
    std::vector<std::string> TakeCalls() { return std::exchange(Host->Calls, {}); }

    std::unique_ptr<GMvPlayerLoader> Player;
    GPtr<GMvResourceLib> Lib;
    GPtr<GMvLoaderImpl> Impl;
    GPtr<UiMovieLog> Log;
    GPtr<UiMovieHost> Host;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
};

namespace {
using UiStrings = std::vector<std::string>;
constexpr unsigned kUiEnter = 13, kUiEscape = 27, kUiLeft = 37, kUiUp = 38, kUiRight = 39, kUiDown = 40;
}  // namespace

TEST_F(UiMovies, EveryMovieLoadsShowsAndHidesWithoutErrors)
{
    for (const char* name : {"title", "menu", "loading", "dialog", "hud", "pause"}) {
        Load(name);
        EXPECT_EQ(TakeTraces(), UiStrings{std::string(name) + ": show"});
        Call("hide");
        EXPECT_EQ(TakeTraces(), UiStrings{std::string(name) + ": hide"});
        EXPECT_EQ(Text("_root.active"), "false");
        Call("show");
        EXPECT_EQ(TakeTraces(), UiStrings{std::string(name) + ": show"});
        EXPECT_EQ(Text("_root.active"), "true");
        EXPECT_TRUE(Log->Others.empty()) << name << ": " << Log->Others.front();
        EXPECT_TRUE(TakeCalls().empty());
        Root = nullptr;
        Movie = nullptr;
    }
}

TEST_F(UiMovies, FieldsHoldTheirKeys)
{
    const struct {
        const char* movie;
        std::vector<std::pair<std::string, std::string>> fields;
    } cases[] = {
        {"title", {{"_root.title_txt.text", "IDS_TITLE"}, {"_root.prompt_txt.text", "IDS_TITLE_PROMPT"}}},
        {"menu", {{"_root.item0.text", "IDS_MENU_START"}, {"_root.item1.text", "IDS_MENU_QUIT"}}},
        {"loading", {{"_root.loading_txt.text", "IDS_LOADING"}}},
        {"dialog",
         {{"_root.ok_btn.label_txt.text", "IDS_DIALOG_OK"},
          {"_root.yes_btn.label_txt.text", "IDS_DIALOG_YES"},
          {"_root.no_btn.label_txt.text", "IDS_DIALOG_NO"},
          {"_root.title_txt.text", ""}}},
        {"hud",
         {{"_root.p0.label_txt.text", "IDS_HUD_HEALTH"},
          {"_root.p3.label_txt.text", "IDS_HUD_HEALTH"},
          {"_root.intro_card.title_txt.text", "IDS_TITLE"},
          {"_root.intro_card.subtitle_txt.text", "IDS_INTRO_SUBTITLE"},
          {"_root.intro_card._visible", "false"},
          {"_root.complete_card.title_txt.text", "IDS_LEVEL_COMPLETE"},
          {"_root.complete_card._visible", "false"},
          {"_root.checkpoint_txt.text_txt.text", "IDS_CHECKPOINT_REACHED"},
          {"_root.checkpoint_txt._visible", "false"},
          {"_root.defeat_txt.text_txt.text", "IDS_DEFEATED"},
          {"_root.defeat_txt._visible", "false"},
          {"_root.tutorial._visible", "false"}}},
        {"pause",
         {{"_root.title_txt.text", "IDS_PAUSE_TITLE"},
          {"_root.item0.text", "IDS_PAUSE_RESUME"},
          {"_root.item1.text", "IDS_PAUSE_RESTART"},
          {"_root.item2.text", "IDS_PAUSE_QUIT"}}},
    };
    for (const auto& c : cases) {
        Load(c.movie);
        for (const auto& [path, text] : c.fields) EXPECT_EQ(Text(path), text) << c.movie << " " << path;
        Root = nullptr;
        Movie = nullptr;
    }
}

TEST_F(UiMovies, KeysGiveTheDocumentedCallsAndTraces)
{
    const struct {
        const char* movie;
        unsigned key;
        UiStrings calls;
        UiStrings traces;
    } steps[] = {
        {"title", kUiUp, {}, {}},
        {"title", kUiEnter, {"screenevent title_start"}, {}},
        {"menu", kUiDown, {"playsound ui_select"}, {"menu: select 1"}},
        {"menu", kUiEnter, {"screenevent menu_quit"}, {}},
        {"menu", kUiDown, {"playsound ui_select"}, {"menu: select 0"}},  // wraps
        {"menu", kUiUp, {"playsound ui_select"}, {"menu: select 1"}},    // wraps
        {"menu", kUiUp, {"playsound ui_select"}, {"menu: select 0"}},
        {"menu", kUiEnter, {"screenevent menu_start"}, {}},
        {"menu", kUiEscape, {}, {}},
        {"loading", kUiEnter, {}, {}},
        {"hud", kUiEnter, {}, {}},
        // The dialog starts in OK mode: Left and Right do nothing.
        {"dialog", kUiLeft, {}, {}},
        {"dialog", kUiEscape, {}, {}},
        {"dialog", kUiEnter, {"screenevent dialog_ok"}, {}},
        {"pause", kUiEnter, {"screenevent pause_resume"}, {}},
        {"pause", kUiUp, {"playsound ui_select"}, {"pause: select 2"}},  // wraps
        {"pause", kUiEnter, {"screenevent pause_quit"}, {}},
        {"pause", kUiDown, {"playsound ui_select"}, {"pause: select 0"}},  // wraps
        {"pause", kUiDown, {"playsound ui_select"}, {"pause: select 1"}},
        {"pause", kUiEnter, {"screenevent pause_restart"}, {}},
        {"pause", kUiEscape, {"screenevent pause_resume"}, {}},
    };
    std::string loaded;
    for (const auto& s : steps) {
        if (loaded != s.movie) {
            Root = nullptr;
            Movie = nullptr;
            Load(s.movie);
            TakeTraces();
            loaded = s.movie;
        }
        Key(s.key);
        EXPECT_EQ(TakeCalls(), s.calls) << s.movie << " key " << s.key;
        EXPECT_EQ(TakeTraces(), s.traces) << s.movie << " key " << s.key;
    }
}

TEST_F(UiMovies, MenuSelectionSurvivesHideAndTheHostCanSetIt)
{
    Load("menu");
    Key(kUiDown);
    EXPECT_EQ(Text("_root.highlight._y"), "378");
    Call("hide");
    Key(kUiDown);  // not heard while hidden
    Call("show");
    TakeCalls();
    TakeTraces();
    EXPECT_EQ(Text("_root.selected"), "1");
    EXPECT_EQ(Text("_root.highlight._y"), "378");
    // select() takes whole numbers below the item count only.
    Call("select", {GMvValue(0.0)});
    Call("select", {GMvValue(2.0)});
    Call("select", {GMvValue(-1.0)});
    Call("select", {GMvValue(0.5)});
    Call("select", {GMvValue("x")});
    EXPECT_EQ(TakeTraces(), UiStrings{"menu: select 0"});
    EXPECT_EQ(Text("_root.highlight._y"), "298");
    // One listener however often the movie is shown.
    Key(kUiEnter);
    EXPECT_EQ(TakeCalls(), UiStrings{"screenevent menu_start"});
}

TEST_F(UiMovies, DialogModesTextAndChoices)
{
    Load("dialog");
    Call("setText", {GMvValue("IDS_ERR_TITLE"), GMvValue("IDS_ERR_TEXT")});
    EXPECT_EQ(Text("_root.title_txt.text"), "IDS_ERR_TITLE");
    EXPECT_EQ(Text("_root.text_txt.text"), "IDS_ERR_TEXT");
    EXPECT_EQ(Text("_root.ok_btn._visible"), "true");
    EXPECT_EQ(Text("_root.yes_btn._visible"), "false");

    Call("setMode", {GMvValue(1.0)});
    EXPECT_EQ(Text("_root.ok_btn._visible"), "false");
    EXPECT_EQ(Text("_root.yes_btn._visible"), "true");
    EXPECT_EQ(Text("_root.no_btn._visible"), "true");
    EXPECT_EQ(Text("_root.focus_btn"), "yes");
    EXPECT_EQ(Text("_root.focus._x"), "394");
    Key(kUiEnter);
    EXPECT_EQ(TakeCalls(), UiStrings{"screenevent dialog_yes"});
    Key(kUiRight);
    EXPECT_EQ(TakeCalls(), UiStrings{"playsound ui_select"});
    EXPECT_EQ(Text("_root.focus._x"), "674");
    Key(kUiEnter);
    Key(kUiLeft);
    Key(kUiEscape);
    EXPECT_EQ(TakeCalls(), (UiStrings{"screenevent dialog_no", "playsound ui_select", "screenevent dialog_no"}));
    EXPECT_EQ(Text("_root.focus_btn"), "yes");

    // Text and mode come back after hide and show.
    Call("hide");
    Call("show");
    EXPECT_EQ(Text("_root.title_txt.text"), "IDS_ERR_TITLE");
    EXPECT_EQ(Text("_root.ok_btn._visible"), "false");

    Call("setMode", {GMvValue(5.0)});
    EXPECT_EQ(Text("_root.yes_btn._visible"), "false");
    EXPECT_EQ(Text("_root.focus._visible"), "false");
    Key(kUiEnter);
    Key(kUiEscape);
    EXPECT_TRUE(TakeCalls().empty());
    TakeTraces();
    Call("setMode", {GMvValue(7.0)});
    EXPECT_EQ(TakeTraces(), UiStrings{"dialog: bad mode 7"});
    EXPECT_EQ(Text("_root.mode"), "5");
    Call("setMode", {GMvValue(0.0)});
    Key(kUiEnter);
    EXPECT_EQ(TakeCalls(), UiStrings{"screenevent dialog_ok"});
    EXPECT_TRUE(Log->Others.empty()) << Log->Others.front();
}

TEST_F(UiMovies, HudSlotsTakeHealthAndVisibility)
{
    Load("hud");
    EXPECT_EQ(Text("_root.p0._visible"), "false");
    const struct {
        double slot;
        double health;
        const char* text;   // p<slot>.health_txt.text afterwards, or null: ignored
        const char* scale;  // p<slot>.bar._xscale
    } cases[] = {
        {0, 0.5, "50", "50"},   {1, 0.257, "26", "25.7"}, {0, 2.0, "100", "100"},
        {0, -1.0, "0", "0"},    {2, std::numeric_limits<double>::quiet_NaN(), "0", "0"},
        {3, 1.0, "100", "100"}, {4, 0.5, nullptr, nullptr}, {-1, 0.5, nullptr, nullptr},
        {0.5, 0.5, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        Call("setHealth", {GMvValue(c.slot), GMvValue(c.health)});
        if (!c.text) continue;
        const std::string p = "_root.p" + std::to_string(int(c.slot));
        EXPECT_EQ(Text(p + ".health_txt.text"), c.text) << c.slot << " " << c.health;
        EXPECT_EQ(Text(p + ".bar._xscale"), c.scale) << c.slot << " " << c.health;
    }
    // Slots out of range were not stored either.
    EXPECT_EQ(Text("_root.hp.length"), "4");
    Call("setPlayerVisible", {GMvValue(1.0), GMvValue(true)});
    EXPECT_EQ(Text("_root.p1._visible"), "true");
    EXPECT_EQ(Text("_root.p0._visible"), "false");
    // Hidden, the values wait; shown, they are back.
    Call("hide");
    Call("setHealth", {GMvValue(1.0), GMvValue(0.75)});
    Call("show");
    EXPECT_EQ(Text("_root.p1.health_txt.text"), "75");
    EXPECT_EQ(Text("_root.p1._visible"), "true");
    TakeTraces();
    Call("showKillStats", {GMvValue(2.0)});
    Call("resetBossSlots");
    EXPECT_EQ(TakeTraces(), (UiStrings{"hud: kill stats 2", "hud: boss slots reset"}));
    EXPECT_TRUE(Log->Others.empty()) << Log->Others.front();
}

TEST_F(UiMovies, HudModelDrivesTheHudMovie)
{
    Load("hud");
    hudtest::PlayersSimulation sim;
    SimTest::TestItem first(&sim, 1), second(&sim, 2);
    SimTest::FakeCombat* combat = first.AddCombat();
    second.AddCombat()->mHealth = 40.0f;
    sim.mPlayers = {&first, &second};
    HUDManager hud(&sim);
    UI::HUDMovieOutput output(Root.GetPtr());
    hud.SetOutput(&output);
    hud.UpdateHUD(Sim::cSimulation::kSimPeriod);
    Root->Advance(1.0f / 30, 0);
    EXPECT_EQ(Text("_root.p0._visible"), "true");
    EXPECT_EQ(Text("_root.p0.health_txt.text"), "100");
    EXPECT_EQ(Text("_root.p1.health_txt.text"), "40");
    EXPECT_EQ(Text("_root.p2._visible"), "false");
    combat->mHealth = 25.0f;
    hud.UpdateHUD(Sim::cSimulation::kSimPeriod);
    Root->Advance(1.0f / 30, 0);
    EXPECT_EQ(Text("_root.p0.health_txt.text"), "25");
    EXPECT_EQ(Text("_root.p0.bar._xscale"), "25");
    TakeTraces();
    Sim::cShowKillStatsEvent stats(&sim, 1, 0);
    sim.GetEventManager()->AddEvent(stats);
    hud.UpdateHUD(Sim::cSimulation::kSimPeriod);
    EXPECT_EQ(TakeTraces(), UiStrings{"hud: kill stats 0"});
    EXPECT_TRUE(Log->Others.empty()) << Log->Others.front();
    hud.SetOutput(nullptr);
}

// The level's tutorial prompts and the checkpoint notice, from the
// simulation's events through the HUD model into the HUD movie: a prompt
// shows until a hide names it or the player does what it asks (walks, or
// jumps, far enough, swings or holds someone); a reached checkpoint shows its
// notice for a while.
TEST_F(UiMovies, HudModelShowsTutorialPromptsAndTheCheckpointNotice)
{
    struct Step {
        const char* what;
        const char* clip;  // a tutorial event's clip, or null: the player moves by (dx, dy)
        bool show;
        float dx, dy;
        const char* text;  // the prompt's text afterwards ("" hidden)
        const char* tag = nullptr;  // with no clip: the player's state takes this tag
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"walking",
         {{"shown", "tut_move", true, 0, 0, "IDS_TUT_MOVE"},
          {"a jump is not a walk", nullptr, false, 0, 200, "IDS_TUT_MOVE"},
          {"a short walk", nullptr, false, 100, 0, "IDS_TUT_MOVE"},
          {"far enough", nullptr, false, 40, 0, ""}}},
        {"jumping",
         {{"shown", "tut_jump", true, 0, 0, "IDS_TUT_JUMP"},
          {"a walk is not a jump", nullptr, false, 500, 0, "IDS_TUT_JUMP"},
          {"high enough", nullptr, false, 0, 60, ""}}},
        {"attacking",
         {{"shown", "tut_attack", true, 0, 0, "IDS_TUT_ATTACK"},
          {"a walk is not a swing", nullptr, false, 500, 0, "IDS_TUT_ATTACK"},
          {"held someone", nullptr, false, 0, 0, "IDS_TUT_ATTACK", "grappling"},
          {"swung", nullptr, false, 0, 0, "", "attacking"}}},
        {"grabbing",
         {{"shown", "tut_grab", true, 0, 0, "IDS_TUT_GRAB"},
          {"a swing is not a grab", nullptr, false, 0, 0, "IDS_TUT_GRAB", "attacking"},
          {"holds someone", nullptr, false, 0, 0, "", "grappling"}}},
        {"hidden by name",
         {{"shown", "tut_jump", true, 0, 0, "IDS_TUT_JUMP"},
          {"another's hide", "tut_move", false, 0, 0, "IDS_TUT_JUMP"},
          {"its own hide", "tut_jump", false, 0, 0, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load("hud");
        hudtest::PlayersSimulation sim;
        SimTest::TestItem player(&sim, 1);
        player.AddCombat();
        SimTest::FakePhysics* body = player.AddPhysics(Vect2(100.0f, 50.0f));
        SimTest::FakeStateGraph* state = player.AddStateGraph();
        sim.mPlayers = {&player};
        HUDManager hud(&sim);
        UI::HUDMovieOutput output(Root.GetPtr());
        hud.SetOutput(&output);
        for (const Step& step : c.steps) {
            if (step.clip) {
                Sim::sTutorialPrompt prompt;
                prompt.mShow = step.show;
                prompt.mTrack = true;
                prompt.mMovieClip = step.clip;
                std::string key = std::string(step.clip).substr(4);
                for (char& ch : key) ch = char(std::toupper(static_cast<unsigned char>(ch)));
                prompt.mHelpText = step.show ? "IDS_TUT_" + key : "";
                Sim::TutorialEvent event(&sim, 1, prompt);
                sim.GetEventManager()->AddEvent(event);
            } else {
                body->SetPosition(player.GetPosition() + Vect2(step.dx, step.dy));
                state->mTags.clear();
                if (step.tag) state->mTags.insert(Util::HashI(step.tag));
            }
            hud.UpdateHUD(Sim::cSimulation::kSimPeriod);
            Root->Advance(1.0f / 30, 0);
            EXPECT_EQ(Text("_root.tutorial._visible"), *step.text ? "true" : "false") << step.what;
            if (*step.text) {
                EXPECT_EQ(Text("_root.tutorial.text_txt.text"), step.text) << step.what;
            }
        }
        hud.SetOutput(nullptr);
        Root = nullptr;
        Movie = nullptr;
    }

    Load("hud");
    hudtest::OnePlayerSimulation sim;
    HUDManager hud(&sim);
    UI::HUDMovieOutput output(Root.GetPtr());
    hud.SetOutput(&output);
    Sim::cCheckPointEvent reached(&sim, "middle");
    sim.GetEventManager()->AddEvent(reached);
    int shownSteps = 0;
    for (int step = 0; step < 200; ++step) {
        hud.UpdateHUD(Sim::cSimulation::kSimPeriod);
        Root->Advance(1.0f / 30, 0);
        shownSteps += Text("_root.checkpoint_txt._visible") == "true";
    }
    EXPECT_NEAR(shownSteps, int(HUDManager::kCheckpointNoticeSeconds * 60), 2) << "steps the notice showed";
    EXPECT_EQ(Text("_root.checkpoint_txt._visible"), "false");
    hud.SetOutput(nullptr);
}

// A prompt names the controls of the controller last used.
TEST(HudPromptText, NamesTheControlsOfTheControllerInUse)
{
    EXPECT_EQ(UI::HUDMovieOutput::PromptText("", false), "");
    // Without the game's strings a key shows itself; the controls still fill in.
    EXPECT_EQ(UI::HUDMovieOutput::PromptText("Walk with {move}, jump with {jump}", false),
              "Walk with Left / Right, jump with Space");
    EXPECT_EQ(UI::HUDMovieOutput::PromptText("{jump}{jump} {move}", true), "AA the left stick");
    EXPECT_EQ(UI::HUDMovieOutput::PromptText("{grab} then {attack}", false), "Right Ctrl then Left Ctrl");
    EXPECT_EQ(UI::HUDMovieOutput::PromptText("{grab} then {attack}", true), "the right trigger then X");
}

TEST_F(UiMovies, HudOutputLogsAMovieWithoutTheFunctionsAndANullViewDropsAll)
{
    test_support::LogCapture log(db::_UI__ID);
    Load("title");
    UI::HUDMovieOutput wrong(Root.GetPtr());
    wrong.SetPlayerHealth(0, 0.5f);
    wrong.ResetBossSlots();
    EXPECT_EQ(log.Count("the HUD movie has no function 'setHealth'"), 1);
    EXPECT_EQ(log.Count("the HUD movie has no function 'resetBossSlots'"), 1);
    UI::HUDMovieOutput none(nullptr);
    none.SetPlayerVisible(0, true);
    none.ShowKillStats(1);
    EXPECT_EQ(log.Count(), 2u);
}
