// The font library over font movies, and the font manager's search over a
// movie, a font map, a font-library movie and the FreeType provider.

#include <string>
#include <utility>
#include <vector>

#include "movieplayer/binding/font_lib.h"
#include "movieplayer/binding/font_manager.h"
#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/loader/resource_lib.h"

using namespace moviefixture;

namespace {

const char* const FmTestFontPath = DRASK_FIXTURES_DIR "/fonts/drasktest.ttf";

}  // namespace

// The FreeType provider, recording what it is asked for.
class FmRecordingProvider : public GMvFontProvider {
public:
    FmRecordingProvider() : pInner(GPtr<GMvFontProviderFT2>::Adopt(new GMvFontProviderFT2(nullptr)))
    {
        pInner->MapFontToFile("SysFace", 0, FmTestFontPath);
        pInner->MapFontToFile("SysFace", GMvFont::FF_Bold, FmTestFontPath);
    }
    GMvFont* CreateFont(const char* name, unsigned flags) override
    {
        Asked.emplace_back(name, flags);
        return pInner->CreateFont(name, flags);
    }
    GPtr<GMvFontProviderFT2> pInner;
    std::vector<std::pair<std::string, unsigned>> Asked;
};

class FontSearchTest : public MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        // Font movies: a font library movie and a second one that repeats a name.
        Add("fontlib.gmv", Tags()
                               .Font(1, "LibFace", 0, 5)
                               .Font(2, "DevOnly", 0x10, 5)
                               .Font(3, "FromLib", 0, 5)
                               .Font(4, "Paged", 0x100, 5)
                               .Font(5, "LibFace", 0x02, 5)
                               .ShowFrame()
                               .Movie());
        Add("fontlib2.gmv", Tags().Font(1, "LibFace", 0, 4).Font(2, "Second", 0, 4).ShowFrame().Movie());
        Add("other.gmv", Tags().Font(1, "Imported", 0, 3).Export({{1, "Imported"}}).ShowFrame().Movie());
        // The library is installed before the main movie binds, so that its
        // import of the font-library movie delegates to it.
        Lib1 = GPtr<GMvFontLib>::Adopt(new GMvFontLib);
        Impl->SetState(GMvState_FontLib, Lib1.GetPtr());
        Add("main.gmv", Tags()
                            .Font(10, "Own", 0, 3)
                            .Font(11, "Bare", 0, 0)
                            .Font(12, "", 0x02, 0)
                            .Import("other.gmv", {{20, "Imported"}})
                            .Import("sys/gmvfontlib.swf", {{30, "FromLib"}})
                            .Font(13, "Hidden", 0, 2)
                            .Export({{13, "ExpName"}})
                            .ShowFrame()
                            .Movie());
        FontMovie = Create("fontlib.gmv");
        FontMovie2 = Create("fontlib2.gmv");
        Main = Create("main.gmv");
        ASSERT_TRUE(FontMovie && FontMovie2 && Main) << AllLog();

        Map = GPtr<GMvFontMap>::Adopt(new GMvFontMap);
        Map->MapFont("Mapped", "SysFace", GMvFontMap::MFF_Original, 1.0f);
        Map->MapFont("Scaled", "SysFace", GMvFontMap::MFF_Original, 1.5f);
        Map->MapFont("FauxMap", "LibFace", GMvFontMap::MFF_FauxBold, 1.0f);
        Provider = GPtr<FmRecordingProvider>::Adopt(new FmRecordingProvider);
        Lib1->AddFontsFrom(FontMovie.GetPtr(), false);
        States = GPtr<GMvFontManagerStates>::Adopt(new GMvFontManagerStates(Impl.GetPtr()));
    }
    void TearDown() override
    {
        States = nullptr;
        Map = nullptr;
        Provider = nullptr;
        Lib1 = nullptr;
        Main = FontMovie = FontMovie2 = nullptr;
        MovieTest::TearDown();
    }
    // The manager of the main movie over the chosen states.
    GPtr<GMvFontManager> Manager(bool lib, bool map, bool provider)
    {
        States->CheckStateChange(lib ? Lib1.GetPtr() : nullptr, map ? Map.GetPtr() : nullptr,
                                 provider ? Provider.GetPtr() : nullptr, nullptr);
        return GPtr<GMvFontManager>::Adopt(new GMvFontManager(Main.GetPtr(), States.GetPtr()));
    }

    GPtr<GMvFontLib> Lib1;
    GPtr<GMvMovieDefImpl> FontMovie, FontMovie2, Main;
    GPtr<GMvFontMap> Map;
    GPtr<FmRecordingProvider> Provider;
    GPtr<GMvFontManagerStates> States;
};

TEST_F(FontSearchTest, FontLibraryFindsTheFirstMatchAndBindsIt)
{
    Lib1->AddFontsFrom(FontMovie2.GetPtr(), false);
    struct Case {
        const char* Name;
        unsigned Flags;
        GMvMovieDefImpl* From;  // null: not found
    };
    const Case cases[] = {
        {"libface", 0x00, FontMovie.GetPtr()},     // both movies have it: the first added wins
        {"LIBFACE", 0x02, FontMovie.GetPtr()},     // the bold face
        {"Second", 0x00, FontMovie2.GetPtr()},
        {"DevOnly", 0x10, FontMovie.GetPtr()},
        {"DevOnly", 0x00, FontMovie.GetPtr()},     // without the device flag device fonts serve too
        {"LibFace", 0x10, nullptr},                // with it, only device fonts
        {"Paged", 0x000, FontMovie.GetPtr()},      // code page 0 is any
        {"Paged", 0x100, FontMovie.GetPtr()},
        {"Paged", 0x200, nullptr},
        {"Second", 0x01, nullptr},
        {"Nowhere", 0x00, nullptr},
    };
    GPtr<GMvResourceWeakLib> weak = Impl->GetWeakLib();
    for (const Case& c : cases) {
        for (int form = 0; form < 2; ++form) {  // with a requesting movie, then through the weak library
            SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.Flags) + " form " + std::to_string(form));
            GMvFontLib::FontResult r;
            const bool found = form == 0 ? Lib1->FindFont(&r, c.Name, c.Flags, Main.GetPtr(), Impl.GetPtr(), nullptr)
                                         : Lib1->FindFont(&r, c.Name, c.Flags, nullptr, Impl.GetPtr(), weak.GetPtr());
            ASSERT_EQ(found, c.From != nullptr);
            if (!found) continue;
            ASSERT_NE(r.GetFontResource(), nullptr);
            EXPECT_EQ(GString::CompareNoCase(r.GetFontResource()->GetName(), c.Name), 0);
            ASSERT_NE(r.GetMovieDef(), nullptr);
            EXPECT_EQ(r.GetMovieDef()->GetMovieDataResource(), c.From->GetMovieDataResource());
        }
    }
    // Neither a requesting movie nor a weak library: nothing to bind with.
    GMvFontLib::FontResult r;
    EXPECT_FALSE(Lib1->FindFont(&r, "LibFace", 0, nullptr, Impl.GetPtr(), nullptr));
    EXPECT_EQ(r.GetFontResource(), nullptr);
}

TEST_F(FontSearchTest, FontLibraryNamesLoadStateAndPinning)
{
    GPtr<GMvFontLib> empty = GPtr<GMvFontLib>::Adopt(new GMvFontLib);
    EXPECT_EQ(empty->GetStateType(), 19u);
    EXPECT_TRUE(empty->AreAllMoviesLoaded());
    GMvFontNameTable none;
    empty->LoadFontNames(none);
    EXPECT_EQ(none.GetSize(), 0u);

    Lib1->AddFontsFrom(FontMovie2.GetPtr(), true);
    Lib1->AddFontsFrom(nullptr, true);
    EXPECT_TRUE(Lib1->AreAllMoviesLoaded());
    EXPECT_TRUE(Impl->GetWeakLib()->IsPinned(FontMovie2.GetPtr()));
    EXPECT_FALSE(Impl->GetWeakLib()->IsPinned(FontMovie.GetPtr()));

    GMvFontNameTable names;
    Lib1->LoadFontNames(names);
    // "LibFace" is in both movies (twice in the first): listed once.
    const char* const expected[] = {"LibFace", "DevOnly", "FromLib", "Paged", "Second"};
    EXPECT_EQ(names.GetSize(), std::size(expected));
    for (const char* name : expected) EXPECT_NE(names.Get(GString(name)), nullptr) << name;
    Impl->GetWeakLib()->UnpinAll();
}

TEST_F(FontSearchTest, SourcesInSearchOrder)
{
    GPtr<GMvFontManager> fm = Manager(true, true, true);
    struct Case {
        const char* Request;
        unsigned Flags;
        bool List;
        const char* Font;       // the font's own name; null: no handle
        const char* Name;       // the handle's name
        unsigned Override;      // override flags
        float Scale;
        bool FromLibrary;       // a source movie is held
        const char* Asked;      // what the provider was last asked, name and flags; "" none
        unsigned AskedFlags;
    };
    const Case cases[] = {
        {"Own", 0x00, true, "Own", "Own", 0, 1.0f, false, "", 0},
        {"oWN", 0x00, true, "Own", "Own", 0, 1.0f, false, "", 0},  // the font's name differs only in case
        {"Own", 0x02, true, "Own", "Own", 0x02, 1.0f, false, "Own", 0x02},  // no bold face: faked on the plain one
        {"Imported", 0x00, true, "Imported", "Imported", 0, 1.0f, false, "", 0},
        {"ExpName", 0x00, true, "Hidden", "ExpName", 0, 1.0f, false, "", 0},
        {"FromLib", 0x00, true, "FromLib", "FromLib", 0, 1.0f, true, "", 0},  // the import's placeholder passed over
        {"Mapped", 0x12, true, "SysFace", "Mapped", 0, 1.0f, false, "SysFace", 0x12},  // 0x10 keeps bold and device
        {"Scaled", 0x00, true, "SysFace", "Scaled", 0, 1.5f, false, "SysFace", 0},
        {"FauxMap", 0x02, true, "LibFace", "FauxMap", 0x02, 1.0f, true, "", 0},  // plain face, faux bold
        {"DevOnly", 0x10, true, "DevOnly", "DevOnly", 0, 1.0f, true, "", 0},
        {"LibFace", 0x10, true, "LibFace", "LibFace", 0x10, 1.0f, true, "LibFace", 0x10},  // library without 0x10
        {"SysFace", 0x00, true, "SysFace", "SysFace", 0, 1.0f, false, "SysFace", 0},
        {"Bare", 0x00, true, nullptr, "", 0, 0, false, "Bare", 0},  // reference only, and no one has it
        {"Nothing,Own", 0x00, true, "Own", "Own", 0, 1.0f, false, "Nothing", 0},
        {"Nothing,Own", 0x00, false, nullptr, "", 0, 0, false, "Nothing,Own", 0},
        {"Nothing, Own", 0x00, true, nullptr, "", 0, 0, false, " Own", 0},  // names are not trimmed
        {"Nowhere", 0x00, true, nullptr, "", 0, 0, false, "Nowhere", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Request) + " " + std::to_string(c.Flags));
        Provider->Asked.clear();
        GMvFontHandle* h = fm->CreateFontHandle(c.Request, c.Flags, c.List);
        if (c.Asked[0]) {
            ASSERT_FALSE(Provider->Asked.empty());
            EXPECT_EQ(Provider->Asked.back().first, c.Asked);
            EXPECT_EQ(Provider->Asked.back().second, c.AskedFlags);
        } else {
            EXPECT_TRUE(Provider->Asked.empty());
        }
        ASSERT_EQ(h != nullptr, c.Font != nullptr);
        if (!h) continue;
        EXPECT_STREQ(h->GetFont()->GetName(), c.Font);
        EXPECT_STREQ(h->GetFontName(), c.Name);
        EXPECT_EQ(h->GetOverrideFlags(), c.Override);
        EXPECT_EQ(h->GetFontFlags() & c.Override, c.Override);
        EXPECT_EQ(h->GetFontScaleFactor(), c.Scale);
        EXPECT_EQ(h->GetSourceMovieDef() != nullptr, c.FromLibrary);
        EXPECT_EQ(h->GetFontManager(), fm.GetPtr());
        h->Release();
    }
}

TEST_F(FontSearchTest, GlyphlessStyledFontBecomesAnEmptyFont)
{
    GPtr<GMvFontManager> fm = Manager(false, false, false);
    // The unnamed bold font has no glyphs: the plain face is tried, then the
    // glyph-less font itself is used.
    GMvFontHandle* h = fm->CreateFontHandle("", GMvFont::FF_Bold);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->GetFont()->HasVectorOrRasterGlyphs());
    EXPECT_EQ(h->GetOverrideFlags(), 0u);
    EXPECT_EQ(h->GetFontManager(), fm.GetPtr());
    GMvFontHandle* again = fm->CreateFontHandle("", GMvFont::FF_Bold);
    EXPECT_EQ(again, h);  // cached
    again->Release();
    h->Release();
    GMvFontHandle* empty = fm->GetEmptyFont();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetFontManager(), nullptr);
    EXPECT_FALSE(empty->GetFont()->HasVectorOrRasterGlyphs());
    EXPECT_EQ(fm->GetEmptyFont(), empty);
    empty->Release();
    empty->Release();
}

TEST_F(FontSearchTest, CacheMatchRules)
{
    GPtr<GMvFontManager> fm = Manager(true, false, false);
    auto get = [&](const char* name, unsigned flags) { return fm->CreateFontHandle(name, flags); };

    GMvFontHandle* bold = get("Own", 0x02);
    ASSERT_NE(bold, nullptr);
    GMvFontHandle* bold2 = get("own", 0x02);  // any case
    EXPECT_EQ(bold2, bold);
    EXPECT_EQ(bold->GetRefCount(), 2);

    GMvFontHandle* dev = get("DevOnly", 0x10);
    GMvFontHandle* devPlain = get("devonly", 0x00);  // a device handle serves a request without the flag
    EXPECT_EQ(devPlain, dev);

    GMvFontHandle* plain = get("LibFace", 0x00);
    GMvFontHandle* devReq = get("LibFace", 0x10);  // a plain handle does not serve a device request
    ASSERT_NE(devReq, nullptr);
    EXPECT_NE(devReq, plain);
    EXPECT_TRUE(devReq->GetFontFlags() & GMvFont::FF_DeviceFont);

    GMvFontHandle* paged = get("Paged", 0x100);
    GMvFontHandle* anyPage = get("Paged", 0x000);
    EXPECT_EQ(anyPage, paged);
    EXPECT_EQ(get("Paged", 0x200), nullptr);  // another code page

    // A logged search neither reads nor fills the cache.
    GMvFontManager::FontSearchPathInfo log(1);
    GMvFontHandle* logged = fm->CreateFontHandle("Own", 0x02, true, &log);
    ASSERT_NE(logged, nullptr);
    EXPECT_NE(logged, bold);
    EXPECT_EQ(logged->GetFontManager(), nullptr);
    logged->Release();

    // The candidate-list font answers its name in any case and any style.
    GPtr<GMvFontResource> res = bold->GetFontResource();
    GMvFontHandle* ime = new GMvFontHandle(nullptr, res.GetPtr(), "$IMECandidateListFont", 0, nullptr);
    fm->SetIMECandidateFont(ime);
    GMvFontHandle* imeGot = get("$imecandidatelistfont", 0x13);
    EXPECT_EQ(imeGot, ime);
    imeGot->Release();
    ime->Release();
    fm->SetIMECandidateFont(nullptr);

    // Released handles leave the cache: the next request searches again.
    for (GMvFontHandle* h : {bold2, devPlain, anyPage}) h->Release();
    for (GMvFontHandle* h : {bold, dev, plain, devReq, paged}) h->Release();
    GMvFontHandle* fresh = get("Own", 0x02);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetRefCount(), 1);
    fresh->Release();
}

TEST_F(FontSearchTest, CleanCacheAndTheManagersEndDetachHandles)
{
    GPtr<GMvFontManager> fm = Manager(true, true, true);
    GMvFontHandle* a = fm->CreateFontHandle("Own", 0);
    GMvFontHandle* b = fm->CreateFontHandle("SysFace", 0x02);
    ASSERT_TRUE(a && b);
    fm->CleanCache();
    EXPECT_EQ(a->GetFontManager(), nullptr);
    GMvFontHandle* again = fm->CreateFontHandle("Own", 0);
    EXPECT_NE(again, a);  // the sources are searched again
    a->Release();         // touches no manager
    again->Release();

    // The manager goes first: the handle it cached is detached, and its
    // release afterwards reaches nothing freed.
    GMvFontHandle* c = fm->CreateFontHandle("LibFace", 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetFontManager(), fm.GetPtr());
    fm = nullptr;
    EXPECT_EQ(c->GetFontManager(), nullptr);
    c->Release();
    b->Release();
}

TEST_F(FontSearchTest, StateChangeFlagsAndStateLookups)
{
    GPtr<GMvTranslator> translator = GPtr<GMvTranslator>::Adopt(new GMvTranslator);
    struct Step {
        GMvFontLib* Lib;
        GMvFontMap* Map;
        GMvFontProvider* Provider;
        GMvTranslator* Translator;
        uint8_t Flags;
    };
    const Step steps[] = {
        {Lib1.GetPtr(), nullptr, nullptr, nullptr, 0x00},  // a new library alone changes nothing
        {Lib1.GetPtr(), Map.GetPtr(), nullptr, nullptr, 0x01},
        {Lib1.GetPtr(), Map.GetPtr(), Provider.GetPtr(), nullptr, 0x02},
        {Lib1.GetPtr(), Map.GetPtr(), Provider.GetPtr(), translator.GetPtr(), 0x03},
        {nullptr, nullptr, Provider.GetPtr(), translator.GetPtr(), 0x01},
        {nullptr, nullptr, Provider.GetPtr(), translator.GetPtr(), 0x00},
    };
    for (const Step& s : steps)
        EXPECT_EQ(States->CheckStateChange(s.Lib, s.Map, s.Provider, s.Translator), s.Flags);
    States->CheckStateChange(Lib1.GetPtr(), Map.GetPtr(), Provider.GetPtr(), translator.GetPtr());
    const std::pair<unsigned, GMvState*> lookups[] = {
        {19, Lib1.GetPtr()}, {21, Map.GetPtr()}, {20, Provider.GetPtr()}, {3, translator.GetPtr()},
        {10, Opener.GetPtr()},  // others come from the owner's bag
    };
    for (const auto& [type, state] : lookups) {
        GPtr<GMvState> got = GPtr<GMvState>::Adopt(States->GetStateAddRef(type));
        EXPECT_EQ(got.GetPtr(), state) << type;
    }
    EXPECT_EQ(States->GetStateBagImpl(), static_cast<GMvStateBag*>(Impl.GetPtr()));
}

namespace {

// Text of the search log as the line tables define it.
struct FmLog {
    std::string Text;
    FmLog& L(int level, const std::string& line)
    {
        for (int i = 0; i < level; ++i) Text += "   ";
        Text += line + "\n";
        return *this;
    }
    static std::string Q(const std::string& s) { return "\"" + s + "\""; }
    // The movie's report when nothing of it has the font.
    FmLog& MovieMiss(int level, const std::string& name, const std::string& flags, bool exported = false)
    {
        L(level, "Movie resource: " + Q(name) + " " + flags + " not found.");
        L(level, "Imports       : " + Q(name) + " " + flags + " not found.");
        L(level, "              : " + Q("other.gmv") + ", " + Q("sys/gmvfontlib.swf") + ".");
        return L(level, "Exported      : " + Q(name) + " " + flags + (exported ? " found." : " not found."));
    }
};

}  // namespace

TEST_F(FontSearchTest, SearchLogsByteForByte)
{
    struct Case {
        const char* Name;
        unsigned Flags;
        bool Lib, Map, Provider;
        bool Found;
        std::string Expected;
    };
    const Case cases[] = {
        {"Own", 0, false, false, false, true,
         FmLog().L(1, "Searching for font: \"Own\" ").L(2, "Movie resource: \"Own\"  found.").Text},
        {"Bare", 0, false, false, false, false,
         FmLog()
             .L(1, "Searching for font: \"Bare\" ")
             .L(2, "Movie resource: \"Bare\"  ref found, requires FontLib/Map/Provider.")
             .L(2, "GMvFontLib not installed.")
             .L(2, "GMvFontProvider not installed.")
             .L(1, "Font not found.")
             .Text},
        {"Bare", 0, true, false, true, false,
         FmLog()
             .L(1, "Searching for font: \"Bare\" ")
             .L(2, "Movie resource: \"Bare\"  ref found, requires FontLib/Map/Provider.")
             .L(2, "Searching GMvFontLib: \"Bare\"  not found.")
             .L(2, "Searching GMvFontProvider: \"Bare\"  not found.")
             .L(1, "Font not found.")
             .Text},
        {"", 0x02, false, false, false, true,
         FmLog()
             .L(1, "Searching for font: \"\" [Bold]")
             .L(2, "Movie resource: \"\" [Bold] found, requires faux")
             .L(3, "Searching for font: \"\" ")
             .MovieMiss(4, "", "")
             .L(1, "Empty font: \"\" is created")
             .Text},
        {"Imported", 0, false, false, false, true,
         FmLog()
             .L(1, "Searching for font: \"Imported\" ")
             .L(2, "Movie resource: \"Imported\"  not found.")
             .L(2, "Imports       : \"Imported\"  found in \"other.gmv\".")
             .Text},
        {"FromLib", 0, true, false, false, true,
         FmLog()
             .L(1, "Searching for font: \"FromLib\" ")
             .L(2, "Movie resource: \"FromLib\"  not found.")
             .L(2, "Imports       : \"FromLib\"  import delegates to font library.")
             .L(2, "Searching GMvFontLib: \"FromLib\"  found.")
             .Text},
        {"FromLib", 0, false, false, false, false,
         FmLog()
             .L(1, "Searching for font: \"FromLib\" ")
             .L(2, "Movie resource: \"FromLib\"  not found.")
             .L(2, "Imports       : \"FromLib\"  found in \"sys/gmvfontlib.swf\".")
             .L(1, "Font not found.")
             .Text},
        {"ExpName", 0, false, false, false, true,
         FmLog().L(1, "Searching for font: \"ExpName\" ").MovieMiss(2, "ExpName", "", true).Text},
        {"Own", 0x02, false, false, false, true,
         FmLog()
             .L(1, "Searching for font: \"Own\" [Bold]")
             .MovieMiss(2, "Own", "[Bold]")
             .L(2, "Searching for font: \"Own\" ")
             .L(3, "Movie resource: \"Own\"  found.")
             .L(2, "Font \"Own\" [Bold] will be generated from \"Own\"")
             .Text},
        {"FauxMap", 0x02, true, true, false, true,
         FmLog()
             .L(1, "Searching for font: \"FauxMap\" [Bold]")
             .MovieMiss(2, "FauxMap", "[Bold]")
             .L(2, "Applying GMvFontMap: \"FauxMap\"  mapped to \"LibFace\"")
             .L(2, "Searching GMvFontLib: \"FauxMap\" [Bold] found.")
             .Text},
        {"Mapped", 0x13, true, true, true, true,
         FmLog()
             .L(1, "Searching for font: \"Mapped\" [Bold,Italic,Device]")
             .MovieMiss(2, "Mapped", "[Bold,Italic,Device]")
             .L(2, "Applying GMvFontMap: \"Mapped\"  mapped to \"SysFace\"[Bold,Italic,Device]")
             .L(2, "Searching GMvFontLib: \"SysFace\" [Bold,Italic,Device] not found.")
             .L(2, "Searching GMvFontProvider: \"SysFace\" [Bold,Italic,Device] not found.")
             .L(2, "Searching GMvFontLib without [Device] flag: \"SysFace\" [Bold,Italic] not found.")
             .L(2, "Searching again without [Device] flag:")
             .MovieMiss(3, "Mapped", "[Bold,Italic]")
             .L(3, "Applying GMvFontMap: \"Mapped\"  mapped to \"SysFace\"[Bold,Italic]")
             .L(2, "Searching for font: \"Mapped\" [Device]")
             .MovieMiss(3, "Mapped", "[Device]")
             .L(3, "Applying GMvFontMap: \"Mapped\"  mapped to \"SysFace\"[Device]")
             .L(3, "Searching GMvFontLib: \"SysFace\" [Device] not found.")
             .L(3, "Searching GMvFontProvider: \"SysFace\" [Device] found.")
             .L(2, "Font \"Mapped\" [Bold,Italic,Device] will be generated from \"Mapped\"[Device]")
             .Text},
        {"LibFace", 0x10, true, false, false, true,
         FmLog()
             .L(1, "Searching for font: \"LibFace\" [Device]")
             .MovieMiss(2, "LibFace", "[Device]")
             .L(2, "Searching GMvFontLib: \"LibFace\" [Device] not found.")
             .L(2, "Searching GMvFontLib without [Device] flag: \"LibFace\"  found.")
             .Text},
        {"Nowhere", 0, true, true, true, false,
         FmLog()
             .L(1, "Searching for font: \"Nowhere\" ")
             .MovieMiss(2, "Nowhere", "")
             .L(2, "Searching GMvFontLib: \"Nowhere\"  not found.")
             .L(2, "Searching GMvFontProvider: \"Nowhere\"  not found.")
             .L(1, "Font not found.")
             .Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.Flags));
        GPtr<GMvFontManager> fm = Manager(c.Lib, c.Map, c.Provider);
        GMvFontManager::FontSearchPathInfo log(1);
        GMvFontHandle* h = fm->CreateFontHandle(c.Name, c.Flags, true, &log);
        EXPECT_EQ(h != nullptr, c.Found);
        EXPECT_EQ(std::string(log.Info.ToCStr()), c.Expected);
        EXPECT_EQ(log.Indent, 1);
        if (h) {
            EXPECT_EQ(h->GetFontManager(), nullptr);
            h->Release();
        }
    }
}

TEST_F(FontSearchTest, AManagerWithoutAMovieUsesItsWeakLibrary)
{
    States->CheckStateChange(Lib1.GetPtr(), nullptr, Provider.GetPtr(), nullptr);
    GPtr<GMvFontManager> fm =
        GPtr<GMvFontManager>::Adopt(new GMvFontManager(Impl->GetWeakLib(), States.GetPtr()));
    GMvFontHandle* lib = fm->CreateFontHandle("LibFace", 0);
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(lib->GetSourceMovieDef(), nullptr);
    GMvFontHandle* sys = fm->CreateFontHandle("SysFace", 0);
    ASSERT_NE(sys, nullptr);
    GMvFontHandle* viaMap = fm->CreateFontHandle("sysface", 0x02);
    ASSERT_NE(viaMap, nullptr);
    EXPECT_EQ(fm->CreateFontHandle("Own", 0), nullptr);  // no movie's own fonts here
    for (GMvFontHandle* h : {lib, sys, viaMap}) h->Release();
}

namespace {

// Counts the work handed to it and runs it at once.
class FmCountingTasks : public GMvTaskManager {
public:
    bool AddTask(GMvTask* task) override
    {
        ++Added;
        task->Execute();
        return true;
    }
    bool AbandonTask(GMvTask*) override { return false; }
    int Added = 0;
};

}  // namespace

TEST_F(FontSearchTest, FontLibraryBindsOnTheCallersThread)
{
    // States that offer a task manager: the search still binds on the
    // calling thread.
    GPtr<GMvStateBagImpl> bag = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(Impl->GetOwnBag()));
    GPtr<FmCountingTasks> tasks = GPtr<FmCountingTasks>::Adopt(new FmCountingTasks);
    bag->SetState(GMvState_TaskManager, tasks.GetPtr());
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        GMvFontLib::FontResult r;
        const bool found = form == 0 ? Lib1->FindFont(&r, "LibFace", 0, Main.GetPtr(), bag.GetPtr(), nullptr)
                                     : Lib1->FindFont(&r, "LibFace", 0, nullptr, bag.GetPtr(), Impl->GetWeakLib());
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(tasks->Added, 0);
}
