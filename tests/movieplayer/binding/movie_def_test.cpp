#include <algorithm>
#include <set>
#include <thread>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/loader/log.h"

using moviefixture::MovieTest;
using moviefixture::Tags;
using moviewriter::Signature;

namespace {

struct Visited {
    GMvMovieDef* Movie;
    unsigned TypeCode;
    uint32_t Id;
    std::string Export;
};

class RecordingVisitor : public GMvMovieDef::ResourceVisitor {
public:
    void Visit(GMvMovieDef* movie, GMvResource* resource, GMvResourceId id, const char* name) override
    {
        Seen.push_back({movie, resource->GetResourceTypeCode(), id.GetIdValue(), name ? name : ""});
    }
    std::set<uint32_t> Ids() const
    {
        std::set<uint32_t> ids;
        for (const Visited& v : Seen) ids.insert(v.Id);
        return ids;
    }
    std::vector<Visited> Seen;
};

class RecordingImportVisitor : public GMvMovieDef::ImportVisitor {
public:
    void Visit(GMvMovieDef*, GMvMovieDef* imported, const char* url) override
    {
        Urls.push_back(url);
        Movies.push_back(imported);
    }
    std::vector<std::string> Urls;
    std::vector<GMvMovieDef*> Movies;
};

}  // namespace

class MovieDefTest : public MovieTest {};

TEST_F(MovieDefTest, ExportsTwoImportLevelsDownAreFoundThroughImportsOnly)
{
    Add("ui/leaf.gmv", Tags().Sprite(1).Export({{1, "Deep"}}).ShowFrame().Movie());
    Add("ui/mid.gmv", Tags().Import("leaf.gmv", {{7, "Deep"}}).Sprite(2).Export({{2, "MidThing"}}).ShowFrame().Movie());
    Add("ui/top.gmv", Tags().Import("mid.gmv", {{4, "MidThing"}}).ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> top = Create("ui/top.gmv");
    ASSERT_TRUE(top) << AllLog();
    GMvResourceBindData found;
    EXPECT_TRUE(top->GetExportedResource(&found, "deep"));
    ASSERT_TRUE(found.pResource);
    EXPECT_EQ(found.pResource->GetResourceTypeCode(), 0x8400u);
    EXPECT_EQ(top->GetResource("Deep"), nullptr);
    GMvResourceBindData none;
    EXPECT_FALSE(top->GetExportedResource(&none, "Nowhere"));

    // The imported character belongs to the movie that defined it.
    GPtr<GMvMovieDefImpl> mid = Create("ui/mid.gmv");
    auto info = top->GetCharacterCreateInfo(4);
    EXPECT_EQ(info.pMovieDef, mid.GetPtr());
    EXPECT_NE(info.pCharDef, nullptr);
    auto unbound = top->GetCharacterCreateInfo(99);
    EXPECT_EQ(unbound.pCharDef, nullptr);
    EXPECT_EQ(unbound.pMovieDef, nullptr);
}

TEST_F(MovieDefTest, ExportNamesByIdAndByExactName)
{
    Add("ui/e.gmv", Tags().Sprite(3).Sprite(4).Export({{3, "Button"}, {4, "panel"}}).ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> movie = Create("ui/e.gmv");
    ASSERT_TRUE(movie);
    struct Case {
        const char* Name;
        uint32_t Id;    // by exact name
        bool Resource;  // by name without regard to case
    };
    const Case cases[] = {
        {"Button", 3, true}, {"button", 0x40000, true}, {"BUTTON", 0x40000, true},
        {"panel", 4, true},  {"Panel", 0x40000, true},  {"missing", 0x40000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(movie->GetExportedResourceIdByName(c.Name), c.Id);
        EXPECT_EQ(movie->GetResource(c.Name) != nullptr, c.Resource);
    }
    EXPECT_STREQ(movie->GetNameOfExportedResource(3), "Button");
    EXPECT_EQ(movie->GetNameOfExportedResource(5), nullptr);
}

TEST_F(MovieDefTest, FontLookupStatuses)
{
    auto* fontLib = new GMvFontLib;
    Impl->SetState(GMvState_FontLib, fontLib);
    fontLib->Release();
    Add("ui/fonts.gmv", Tags()
                            .Font(1, "Lib", 0, 5)
                            .Font(2, "Other", 0x10, 5)
                            .Export({{1, "LibExport"}, {2, "Shown"}})
                            .ShowFrame()
                            .Movie());
    Add("ui/main.gmv", Tags()
                           .Font(10, "Own", 0, 3)
                           .Font(11, "Bare", 0, 0)
                           .Font(12, "Bold", 0x02, 4)
                           .Import("fonts.gmv", {{20, "LibExport"}})
                           .Import("sys/gmvfontlib.swf", {{30, "FromLib"}})
                           .Font(13, "Exported", 0x10, 2)
                           .Export({{13, "Exported"}})
                           .ShowFrame()
                           .Movie());
    GPtr<GMvMovieDefImpl> movie = Create("ui/main.gmv");
    ASSERT_TRUE(movie) << AllLog();
    struct Case {
        const char* Name;
        uint32_t Flags;
        bool Found;
        unsigned Status;
        const char* From;
    };
    const Case cases[] = {
        {"own", 0x00, true, 1, ""},
        {"own", 0x01, false, 0, ""},  // italic asked, the font is plain
        {"bare", 0x00, true, 2, ""},  // no glyphs: left to the font library
        {"bare", 0x02, false, 0, ""},
        {"Bold", 0x02, true, 1, ""},
        {"Lib", 0x00, true, 4, "fonts.gmv"},        // the font's own name
        {"LibExport", 0x00, true, 4, "fonts.gmv"},  // the symbol's name
        {"FromLib", 0x00, true, 5, "sys/gmvfontlib.swf"},
        {"exported", 0x10, true, 1, ""},
        {"exported", 0x00, true, 1, ""},  // a request without 0x10 takes fonts with or without it
        {"own", 0x10, false, 0, ""},      // a request with 0x10 takes only fonts with it
        {"nothing", 0x00, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.Flags));
        GMvMovieDefImpl::SearchInfo info;
        info.Status = 99;
        GMvFontResource* font = movie->GetFontResource(c.Name, c.Flags, &info);
        EXPECT_EQ(font != nullptr, c.Found);
        EXPECT_EQ(info.Status, c.Status);
        EXPECT_EQ(info.ImportFoundUrl, c.From);
    }
    // A font that has no glyphs and is asked for with a style bit reports so.
    Add("ui/glyphless.gmv", Tags().Font(1, "Thin", 0x01, 0).ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> thin = Create("ui/glyphless.gmv");
    GMvMovieDefImpl::SearchInfo info;
    EXPECT_NE(thin->GetFontResource("thin", 0x01, &info), nullptr);
    EXPECT_EQ(info.Status, 2u);  // the creator marked it for the font library
}

TEST_F(MovieDefTest, FontLookupThroughFontLibraryImportAndExports)
{
    Add("ui/lib.gmv", Tags().Font(1, "Face", 0, 4).Export({{1, "Face"}}).ShowFrame().Movie());
    Add("ui/m.gmv", Tags().Import("lib.gmv", {{5, "Face"}}).Export({{5, "Alias"}}).ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> movie = Create("ui/m.gmv");
    ASSERT_TRUE(movie) << AllLog();
    GMvMovieDefImpl::SearchInfo info;
    EXPECT_NE(movie->GetFontResource("face", 0, &info), nullptr);
    EXPECT_EQ(info.Status, 4u);
    ASSERT_EQ(info.ImportSearchUrls.size(), 1u);
    EXPECT_EQ(info.ImportSearchUrls[0], "lib.gmv");
    EXPECT_EQ(movie->GetFontResource("nothing", 0, nullptr), nullptr);
    // Exported under another name: found among the exports.
    EXPECT_NE(movie->GetFontResource("alias", 0, &info), nullptr);
    EXPECT_EQ(info.Status, 6u);
}

TEST_F(MovieDefTest, VisitResourcesByKind)
{
    Add("ui/lib.gmv", Tags().Bits(40, 2, 2).Sprite(41).Export({{41, "Lib"}}).ShowFrame().Movie());
    Add("ui/v.gmv", Tags()
                        .Bits(1, 2, 2)
                        .Font(2, "F", 0, 1)
                        .Sprite(3)
                        .Export({{1, "Pic"}})
                        .Import("lib.gmv", {{9, "Lib"}})
                        .ShowFrame()
                        .Movie());
    GPtr<GMvMovieDefImpl> movie = Create("ui/v.gmv");
    ASSERT_TRUE(movie) << AllLog();
    GPtr<GMvMovieDefImpl> lib = Create("ui/lib.gmv");
    struct Case {
        unsigned Mask;
        std::set<uint32_t> Ids;
    };
    const Case cases[] = {
        {0x0000, {}},
        {0x8000, {}},  // nested movies only, with no kind asked for: nothing
        {0x0001, {2}},
        {0x0002, {1}},
        {0x0004, {}},
        {0x0008, {0x10002}},
        {0x0020, {3, 0x10001, 9}},  // 9: the imported sprite, bound in this binding
        {0x8002, {1, 40}},
        {0x8020, {3, 0x10001, 9, 41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mask);
        RecordingVisitor v;
        movie->VisitResources(&v, c.Mask);
        std::set<uint32_t> ids = v.Ids();
        // Built-in ids of the imported movie are not told apart from ours.
        EXPECT_EQ(ids, c.Ids);
    }
    RecordingVisitor v;
    movie->VisitResources(&v, 0x0002);
    ASSERT_EQ(v.Seen.size(), 1u);
    EXPECT_EQ(v.Seen[0].Export, "Pic");
    EXPECT_EQ(v.Seen[0].Movie, movie.GetPtr());
    EXPECT_EQ(v.Seen[0].TypeCode, 0x101u);
}

TEST_F(MovieDefTest, VisitImportedMoviesOncePerUrlAndNeverForFontLibrary)
{
    auto* fontLib = new GMvFontLib;
    Impl->SetState(GMvState_FontLib, fontLib);
    fontLib->Release();
    Add("ui/a.gmv", Tags().Sprite(1).Sprite(2).Export({{1, "One"}, {2, "Two"}}).ShowFrame().Movie());
    Add("ui/b.gmv", Tags().Sprite(1).Export({{1, "Three"}}).ShowFrame().Movie());
    Add("ui/m.gmv", Tags()
                        .Import("a.gmv", {{10, "One"}})
                        .Import("gmvfontlib.swf", {{11, "Face"}})
                        .Import("A.GMV", {{12, "Two"}})
                        .Import("b.gmv", {{13, "Three"}})
                        .ShowFrame()
                        .Movie());
    Add("ui/A.GMV", Opener->Files["ui/a.gmv"]);
    GPtr<GMvMovieDefImpl> movie = Create("ui/m.gmv");
    ASSERT_TRUE(movie) << AllLog();
    RecordingImportVisitor v;
    movie->VisitImportedMovies(&v);
    EXPECT_EQ(v.Urls, (std::vector<std::string>{"a.gmv", "b.gmv"}));
    EXPECT_EQ(movie->GetBindData()->GetImportedMovieCount(), 4u);
    EXPECT_EQ(movie->GetBindData()->GetImportSourceMovie(1), nullptr);
    EXPECT_EQ(movie->GetBindData()->GetImportSourceMovie(4), nullptr);
}

TEST_F(MovieDefTest, DefinitionGettersAndInstance)
{
    Add("ui/g.gmv", Tags().ShowFrame().ShowFrame().Movie(Signature::GMV, 0, 8010, 4000));
    GPtr<GMvMovieDefImpl> movie = Create("ui/g.gmv");
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->GetWidth(), 401u);  // 400.5 rounds up
    EXPECT_EQ(movie->GetHeight(), 200u);
    EXPECT_FLOAT_EQ(movie->GetFrameRect().Right, 400.5f);
    EXPECT_EQ(movie->GetFrameCount(), 2u);
    EXPECT_FLOAT_EQ(movie->GetFrameRate(), 24.0f);
    EXPECT_STREQ(movie->GetFileURL(), "ui/g.gmv");
    EXPECT_EQ(movie->GetResourceTypeCode(), 0x300u);
    ASSERT_NE(movie->GetExporterInfo(), nullptr);
    EXPECT_EQ(movie->GetExporterInfo()->ToolVersion, 0x400);
    GMemoryHeap::HeapInfo heapInfo;
    movie->GetBindDataHeap()->GetHeapInfo(&heapInfo);
    EXPECT_STREQ(heapInfo.pName, "MovieDef  \"g.gmv\"");
    EXPECT_EQ(heapInfo.Desc.HeapId, 2u);
    movie->WaitForLoadFinish();

    GMvMovieDef::MemoryParams params;
    params.Desc.Limit = 0x100000;
    // Without a runtime on the loader there is no instance, and the log says why.
    EXPECT_EQ(movie->CreateInstanceAddRef(params, true), nullptr);
    EXPECT_EQ(CountLogged("no movie runtime is installed on the loader of 'ui/g.gmv'"), 1) << AllLog();
    // Asked again and again, it says so through the movie's limiter: a few
    // times, then it counts.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(movie->CreateInstanceAddRef(params, true), nullptr);
    EXPECT_EQ(CountLogged("no movie runtime is installed on the loader of 'ui/g.gmv'"),
              int(GMvRepeatLimitLog::RepeatLimit))
        << AllLog();

    // With one, the definition hands it itself, the memory parameters and the flag.
    struct RecordingCreator : GMvMovieInstanceCreator {
        GMvMovieView* CreateInstance(GMvMovieDefImpl* def, const GMvMovieDef::MemoryParams& p,
                                     bool first) const override
        {
            Calls.push_back({def, p.Desc.Limit, first});
            return nullptr;
        }
        struct Call {
            GMvMovieDefImpl* Def;
            unsigned Limit;
            bool First;
        };
        mutable std::vector<Call> Calls;
    } creator;
    Impl->SetInstanceCreator(&creator);
    for (bool first : {false, true}) movie->CreateInstanceAddRef(params, first);
    Impl->SetInstanceCreator(nullptr);
    ASSERT_EQ(creator.Calls.size(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_EQ(creator.Calls[i].Def, movie.GetPtr());
        EXPECT_EQ(creator.Calls[i].Limit, 0x100000u);
        EXPECT_EQ(creator.Calls[i].First, i == 1);
    }
}

TEST_F(MovieDefTest, WaitForBindStateFlags)
{
    Add("ui/w.gmv", Tags().ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> movie = Create("ui/w.gmv");
    ASSERT_TRUE(movie);
    GMvMovieDefImpl::BindTaskData* data = movie->GetBindData();
    struct Case {
        unsigned State, Flags;
        bool Result;
    };
    const Case cases[] = {
        {0x302, 0x200, true},  {0x302, 0x100, true},  {0x104, 0x100, true},  // first frame, then an error
        {0x104, 0x200, false}, {0x103, 0x200, false}, {0x004, 0x100, false}, {0x003, 0x300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.State);
        data->SetBindState(c.State);
        EXPECT_EQ(data->WaitForBindStateFlags(c.Flags), c.Result);
    }
    // A waiter wakes when another thread binds the first frame.
    data->SetBindState(0x001);
    bool result = false;
    std::thread waiter([&] { result = data->WaitForBindStateFlags(0x100); });
    data->SetBindStage(1, 0x100);
    waiter.join();
    EXPECT_TRUE(result);
}

// A definition made fully loaded (no file, nothing to bind) lets waiters go.
TEST_F(MovieDefTest, FullyLoadedDefinitionFinishesItsWaits)
{
    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Impl.GetPtr()));
    GPtr<GMvMovieDataDef> data =
        GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Empty, ""));
    data->GetLoadTaskData()->InitEmptyMovieDef();
    GPtr<GMvMovieDefImpl> movie = GPtr<GMvMovieDefImpl>::Adopt(new GMvMovieDefImpl(
        data.GetPtr(), states->GetBindStates(), Impl.GetPtr(), 0, Impl->GetOwnBag(), nullptr, true));
    ASSERT_TRUE(movie->IsValid());
    EXPECT_EQ(movie->GetLoadingFrame(), 1u);
    EXPECT_EQ(movie->GetBindState(), 0u);  // the stage stays until a creator sets it
    EXPECT_TRUE(movie->GetBindData()->IsBindFinished());
    movie->WaitForLoadFinish();
}
