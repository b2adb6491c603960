#include <memory>
#include <thread>

#include "movieplayer/binding/export_tags.h"
#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/fonts/texture_glyph.h"
#include "movieplayer/script/character/sprite.h"

using moviefixture::MovieTest;
using moviefixture::Tags;
using moviewriter::Signature;

namespace {

// Runs every task on a thread of its own; joins them when asked.
class ThreadTaskManager : public GMvTaskManager {
public:
    ~ThreadTaskManager() override { Join(); }
    bool AddTask(GMvTask* task) override
    {
        GPtr<GMvTask> held(task);
        std::lock_guard<std::mutex> lock(Mutex);
        Threads.emplace_back([held] { held->Execute(); });
        return true;
    }
    bool AbandonTask(GMvTask*) override { return false; }
    void Join()
    {
        for (;;) {
            std::thread t;
            {
                std::lock_guard<std::mutex> lock(Mutex);
                if (Threads.empty()) return;
                t = std::move(Threads.back());
                Threads.pop_back();
            }
            t.join();
        }
    }
    std::mutex Mutex;
    std::vector<std::thread> Threads;
};

// The type codes of a binding table, entry by entry (0 for empty).
std::vector<unsigned> TableOf(GMvMovieDefImpl* movie)
{
    GMvResourceBinding& binding = movie->GetBindData()->GetResourceBinding();
    std::vector<unsigned> codes;
    for (unsigned i = 0; i < binding.GetResourceCount(); ++i) {
        GMvResourceBindData data;
        binding.GetResourceData(&data, i);
        codes.push_back(data.pResource ? data.pResource->GetResourceTypeCode() : 0);
    }
    while (!codes.empty() && codes.back() == 0) codes.pop_back();
    return codes;
}

unsigned GlyphsBoundAt(GMvMovieDefImpl* movie, uint32_t id)
{
    GMvResourceHandle handle;
    if (!movie->GetDataDef()->GetLoadTaskData()->GetResourceHandle(&handle, id)) return ~0u;
    GMvResourceBindData data;
    movie->GetBindData()->GetResourceBinding().GetResourceData(&data, unsigned(handle.GetBindIndex()));
    if (!data.pResource || data.pResource->GetResourceTypeCode() != 0x200) return ~0u;
    return static_cast<GMvFontResource*>(data.pResource.GetPtr())->GetFont()->GetGlyphShapeCount();
}

}  // namespace

class BindProcessTest : public MovieTest {};

TEST_F(BindProcessTest, InterleavedAndThreadedBindingGiveTheSameTable)
{
    Add("ui/lib.gmv", Tags().Sprite(1).Export({{1, "Shared"}}).ShowFrame().Movie());
    Tags t;
    t.Bits(1, 2, 2).Font(2, "Face", 0, 3).ShowFrame();
    t.Import("lib.gmv", {{3, "Shared"}}).Sprite(4).ShowFrame();
    t.Bits(5, 1, 1).SubImage(6, 1, 0, 0, 1, 1).Export({{4, "Four"}}).ShowFrame();
    std::vector<uint8_t> bytes = t.Movie();
    Add("ui/a.gmv", bytes);
    Add("ui/b.gmv", bytes);

    GPtr<GMvMovieDefImpl> interleaved = Create("ui/a.gmv", 0x1);
    ASSERT_TRUE(interleaved) << AllLog();
    EXPECT_EQ(interleaved->GetBindState(), 0x302u);

    auto* tasks = new ThreadTaskManager;
    Impl->SetState(GMvState_TaskManager, tasks);
    GPtr<GMvMovieDefImpl> threaded = Create("ui/b.gmv", 0x22);  // bind separately, wait for frame 1
    ASSERT_TRUE(threaded) << AllLog();
    EXPECT_TRUE(threaded->GetBindState() & 0x100);
    threaded->WaitForLoadFinish();
    tasks->Join();
    Impl->SetState(GMvState_TaskManager, nullptr);
    tasks->Release();

    EXPECT_EQ(threaded->GetBindState(), 0x302u);
    EXPECT_EQ(threaded->GetLoadingFrame(), 3u);
    const std::vector<unsigned> expected = {0x101, 0x200, 0x8400, 0x101, 0x101};
    EXPECT_EQ(TableOf(interleaved.GetPtr()), expected);
    EXPECT_EQ(TableOf(threaded.GetPtr()), expected);
    EXPECT_TRUE(threaded->GetBindData()->GetResourceBinding().IsFrozen());
}

TEST_F(BindProcessTest, SwfImportsBecomeGmvInGmvFilesOnly)
{
    struct Case {
        const char* Name;
        Signature Importer;
        bool GmvThere;
        int GmvOpens, SwfOpens;
    };
    const Case cases[] = {
        {"GMV importer, GMV file there", Signature::GMV, true, 1, 0},
        {"GMV importer, only the SWF file", Signature::GMV, false, 1, 1},
        {"SWF importer", Signature::FWS, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Opener->Files.clear();
        Opener->Opened.clear();
        Add("ui/lib.swf", Tags().Sprite(1).Export({{1, "X"}}).ShowFrame().Movie(Signature::FWS));
        if (c.GmvThere) Add("ui/lib.gmv", Tags().Sprite(1).Export({{1, "X"}}).ShowFrame().Movie());
        Add("ui/m", Tags().Import("lib.swf", {{2, "X"}}).ShowFrame().Movie(c.Importer));
        {
            GPtr<GMvMovieDefImpl> movie = Create("ui/m");
            ASSERT_TRUE(movie) << AllLog();
            EXPECT_NE(movie->GetCharacterCreateInfo(2).pCharDef, nullptr);
        }
        EXPECT_EQ(Opener->OpensOf("ui/lib.gmv"), c.GmvOpens);
        EXPECT_EQ(Opener->OpensOf("ui/lib.swf"), c.SwfOpens);
        TearDown();
        SetUp();
    }
}

TEST_F(BindProcessTest, FontLibraryImportGivesPlaceholderFonts)
{
    Add("ui/fonts/GMVFONTLIB.SWF", Tags().Font(1, "Serif", 0, 4).Export({{1, "Serif"}}).ShowFrame().Movie());
    Add("ui/m.gmv", Tags().Import("fonts/GMVFONTLIB.SWF", {{5, "Serif"}, {6, "Mono"}}).ShowFrame().Movie());
    {
        // Without a font library the import is a movie like any other.
        GPtr<GMvMovieDefImpl> movie = Create("ui/m.gmv");
        ASSERT_TRUE(movie) << AllLog();
        EXPECT_EQ(Opener->OpensOf("ui/fonts/GMVFONTLIB.SWF"), 1);
        EXPECT_EQ(GlyphsBoundAt(movie.GetPtr(), 5), 4u);
        EXPECT_NE(movie->GetBindData()->GetImportSourceMovie(0), nullptr);
    }
    TearDown();
    SetUp();
    Add("ui/m.gmv", Tags().Import("fonts/GMVFONTLIB.SWF", {{5, "Serif"}, {6, "Mono"}}).ShowFrame().Movie());
    auto* lib = new GMvFontLib;
    Impl->SetState(GMvState_FontLib, lib);
    lib->Release();
    GPtr<GMvMovieDefImpl> movie = Create("ui/m.gmv");
    ASSERT_TRUE(movie) << AllLog();
    EXPECT_EQ(Opener->OpensOf("ui/fonts/GMVFONTLIB.SWF"), 0);
    for (uint32_t id : {5u, 6u}) {
        SCOPED_TRACE(id);
        GMvResourceHandle handle;
        ASSERT_TRUE(movie->GetDataDef()->GetLoadTaskData()->GetResourceHandle(&handle, id));
        GMvResourceBindData data;
        movie->GetBindData()->GetResourceBinding().GetResourceData(&data, unsigned(handle.GetBindIndex()));
        ASSERT_TRUE(data.pResource);
        auto* font = static_cast<GMvFontResource*>(data.pResource.GetPtr());
        EXPECT_EQ(font->GetFontFlags() & 0x40, 0x40u);
        EXPECT_STREQ(font->GetName(), id == 5 ? "Serif" : "Mono");
    }
    EXPECT_EQ(movie->GetBindData()->GetImportedMovieCount(), 1u);
    EXPECT_EQ(movie->GetBindData()->GetImportSourceMovie(0), nullptr);
}

TEST_F(BindProcessTest, ImportsSkippedWithFlag)
{
    Add("ui/lib.gmv", Tags().Sprite(1).Export({{1, "X"}}).ShowFrame().Movie());
    Add("ui/m.gmv", Tags().Import("lib.gmv", {{2, "X"}}).ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> movie = Create("ui/m.gmv", 0x100001);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->GetBindState(), 0x302u);
    EXPECT_EQ(Opener->OpensOf("ui/lib.gmv"), 0);
    EXPECT_EQ(movie->GetCharacterCreateInfo(2).pCharDef, nullptr);
}

TEST_F(BindProcessTest, MissingExportsAndFailedImports)
{
    Add("ui/lib.gmv", Tags().Sprite(1).Export({{1, "X"}}).ShowFrame().Movie());
    Add("ui/m.gmv", Tags().Import("lib.gmv", {{2, "X"}, {3, "Y"}}).ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> movie = Create("ui/m.gmv");
    ASSERT_TRUE(movie);
    EXPECT_TRUE(Logged("Import error: GMvResource 'Y' is not exported from movie 'lib.gmv'\n")) << AllLog();
    EXPECT_NE(movie->GetCharacterCreateInfo(2).pCharDef, nullptr);
    EXPECT_EQ(movie->GetCharacterCreateInfo(3).pCharDef, nullptr);

    // An import that binds nothing is not listed among the imported movies.
    Add("ui/n.gmv", Tags().Import("lib.gmv", {{3, "Y"}}).ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> n = Create("ui/n.gmv");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->GetBindData()->GetImportedMovieCount(), 0u);

    // A missing import file ends the binding in error at its frame.
    Add("ui/o.gmv", Tags().Sprite(1).ShowFrame().Import("gone.gmv", {{3, "Y"}}).ShowFrame().Movie());
    EXPECT_FALSE(Create("ui/o.gmv", 0x1));
    GPtr<GMvMovieDefImpl> o = Create("ui/o.gmv", 0x2);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->GetBindState(), 0x104u);
    EXPECT_EQ(o->GetLoadingFrame(), 1u);
}

// A file whose broken tags fill its load's share of the log still says that
// it did not load (the line was held back with the rest), and the log stays
// bounded.
TEST_F(BindProcessTest, AFailedLoadSaysSoAfterAFloodOfErrors)
{
    static GMvTagLoaderTables tables = [] {
        GMvTagLoaderTables t = moviefixture::Tables();
        t.SWF[moviefixture::Tag_Export] = GMv_ExportLoader;
        return t;
    }();
    Impl->SetTagLoaderTables(&tables);
    // 300 exports of ids nothing defines, each name its own: some 30 KB of
    // error lines, past the bytes and the texts a limiter tracks.
    std::vector<std::pair<uint16_t, std::string>> names;
    for (int i = 0; i < 300; ++i) names.push_back({uint16_t(100 + i), std::to_string(i) + std::string(80, 'n')});
    Add("ui/q.gmv", Tags().Export(names).Import("gone.gmv", {{3, "Y"}}).ShowFrame().Movie());
    EXPECT_FALSE(Create("ui/q.gmv", 0x1));
    EXPECT_EQ(CountLogged("Error: GMvLoader - \"ui/q.gmv\" cannot bind: its import \"gone.gmv\" did not load"), 1)
        << AllLog();
    EXPECT_GT(CountLogged("Export error"), 10);
    EXPECT_LT(CountLogged("Export error"), 300);
    EXPECT_LT(AllLog().size(), GMvRepeatLimitLog::FirstWindowBytes + GMvRepeatLimitLog::FailureReserveBytes + 512);
    Impl->SetTagLoaderTables(&moviefixture::Tables());
}

TEST_F(BindProcessTest, FewerFramesThanTheHeaderPlayTheFramesHeld)
{
    Add("ui/short.gmv", Tags().ShowFrame().Movie(Signature::GMV, 3));
    GPtr<GMvMovieDefImpl> movie = Create("ui/short.gmv", 0x1);
    ASSERT_TRUE(movie);
    ASSERT_EQ(Log->Entries.size(), 1u) << AllLog();
    EXPECT_EQ(Log->Entries[0].Text,
              "Warning: GMvLoader - \"ui/short.gmv\" holds 1 of the 3 frames its header declares; it plays 1\n");
    EXPECT_EQ(movie->GetBindState(), 0x302u);  // finished, first and last frames loaded
    EXPECT_EQ(movie->GetFrameCount(), 1u);
    EXPECT_EQ(movie->GetLoadingFrame(), 1u);
    // A later request shares the bound movie, without another line.
    Log->Entries.clear();
    GPtr<GMvMovieDefImpl> again = Create("ui/short.gmv", 0x1);
    EXPECT_EQ(again.GetPtr(), movie.GetPtr());
    EXPECT_TRUE(Log->Entries.empty()) << AllLog();

    // A body without a single frame has nothing to play: refused.
    Log->Entries.clear();
    Add("ui/none.gmv", Tags().Movie(Signature::GMV, 3));
    EXPECT_FALSE(Create("ui/none.gmv", 0x1));
    EXPECT_TRUE(Logged("Error: GMvLoader - \"ui/none.gmv\" holds 0 of the 3 frames its header declares\n"))
        << AllLog();
}

// A binding whose process ends before its first step (a task dropped
// unrun) is cancelled, so whoever waits for it goes on.
TEST_F(BindProcessTest, ABindingWhoseProcessNeverRanIsCancelled)
{
    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Impl.GetPtr()));
    GPtr<GMvMovieDataDef> data =
        GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "ui/d.gmv"));
    GPtr<GMvMovieDefImpl> movie = GPtr<GMvMovieDefImpl>::Adopt(
        new GMvMovieDefImpl(data.GetPtr(), states->GetBindStates(), Impl.GetPtr(), 0, Impl->GetOwnBag()));
    GPtr<GMvMovieBindProcess> bind =
        GPtr<GMvMovieBindProcess>::Adopt(new GMvMovieBindProcess(states.GetPtr(), movie.GetPtr()));
    EXPECT_EQ(movie->GetBindState() & 0xF, 0u);
    bind = nullptr;
    EXPECT_EQ(movie->GetBindState() & 0xF, 3u);
    EXPECT_FALSE(movie->WaitForBindStateFlags(GMvMovieDefImpl::BSF_Frame1Loaded));
}

TEST_F(BindProcessTest, CancelWhileWaitingForAFrame)
{
    moviewriter::MovieHeader h;
    h.frameCount = 2;
    moviewriter::Writer w;
    w.ShowFrame();
    w.ShowFrame();
    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Impl.GetPtr()));
    GPtr<GMvMovieDataDef> data =
        GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "ui/c.gmv"));
    GPtr<GMvMovieDefImpl> movie = GPtr<GMvMovieDefImpl>::Adopt(
        new GMvMovieDefImpl(data.GetPtr(), states->GetBindStates(), Impl.GetPtr(), 0, Impl->GetOwnBag()));
    GPtr<GMvLoadProcess> load =
        GPtr<GMvLoadProcess>::Adopt(new GMvLoadProcess(data.GetPtr(), states.GetPtr(), 0, &moviefixture::Tables()));
    GPtr<GFile> file = GPtr<GFile>::Adopt(new NamedMemFile(moviewriter::SimpleMovie(Signature::GMV, h, w.Take()), "c"));
    ASSERT_TRUE(load->BeginSWFLoading(file.GetPtr()));
    GPtr<GMvMovieBindProcess> bind =
        GPtr<GMvMovieBindProcess>::Adopt(new GMvMovieBindProcess(states.GetPtr(), movie.GetPtr()));
    std::thread binder([bind] { bind->Execute(); });
    // The binder waits: nothing has been read.
    data->GetLoadTaskData()->OnMovieDataDefRelease();
    load->Execute();
    binder.join();
    EXPECT_EQ(data->GetLoadTaskData()->GetLoadState(), GMvMovieDataDef::LS_LoadCanceled);
    EXPECT_EQ(movie->GetBindState() & 0xF, 3u);
    EXPECT_EQ(bind->BindNextFrame(), 3u);  // the binding was released
}

TEST_F(BindProcessTest, GlyphMoviesLendTheirFonts)
{
    auto glyphs = Tags().Font(1, "quillon", 0, 7).Font(2, "MARROW", 0, 7).Font(3, "Bold", 0x02, 7).Sprite(4);
    std::vector<uint8_t> glyphBytes = glyphs.Export({{4, "Anything"}}).ShowFrame().Movie();
    Add("ui/x_GLYPHS.gmv", glyphBytes);
    Add("ui/plain.gmv", glyphBytes);
    struct Case {
        const char* Name;
        const char* Import;
        bool ImportFirst;
        unsigned Quillon, Marrow, Bold;
    };
    const Case cases[] = {
        // A glyph movie replaces every font with a match; another only fonts without glyphs.
        {"glyph import after the fonts", "x_GLYPHS.gmv", false, 7, 7, 5},
        {"plain import after the fonts", "plain.gmv", false, 7, 5, 5},
        // Fonts made after a glyph import take its fonts when they are created.
        {"glyph import before the fonts", "x_GLYPHS.gmv", true, 7, 7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Tags t;
        if (c.ImportFirst) t.Import(c.Import, {{9, "Anything"}}).ShowFrame();
        // Bold here is plain: the style differs, so nothing replaces it.
        t.Font(1, "Quillon", 0, 0).Font(2, "Marrow", 0, 5).Font(3, "bold", 0, 5).ShowFrame();
        if (!c.ImportFirst) t.Import(c.Import, {{9, "Anything"}}).ShowFrame();
        Add("ui/m.gmv", t.Movie());
        {
            GPtr<GMvMovieDefImpl> movie = Create("ui/m.gmv");
            ASSERT_TRUE(movie) << AllLog();
            EXPECT_EQ(GlyphsBoundAt(movie.GetPtr(), 1), c.Quillon);
            EXPECT_EQ(GlyphsBoundAt(movie.GetPtr(), 2), c.Marrow);
            EXPECT_EQ(GlyphsBoundAt(movie.GetPtr(), 3), c.Bold);
        }
        Opener->Files.erase("ui/m.gmv");
    }
}

namespace {

// The texture glyph slots the binding gave font id, or -1 without texture
// glyph data.
int TextureGlyphSlotsAt(GMvMovieDefImpl* movie, uint32_t id)
{
    GMvResourceHandle handle;
    if (!movie->GetDataDef()->GetLoadTaskData()->GetResourceHandle(&handle, id)) return -2;
    GMvResourceBindData data;
    movie->GetBindData()->GetResourceBinding().GetResourceData(&data, unsigned(handle.GetBindIndex()));
    if (!data.pResource || data.pResource->GetResourceTypeCode() != 0x200) return -2;
    const GMvTextureGlyphData* tg = static_cast<GMvFontResource*>(data.pResource.GetPtr())->GetTextureGlyphData();
    return tg ? int(tg->GetTextureGlyphCount()) : -1;
}

}  // namespace

TEST_F(BindProcessTest, GlyphTexturesAskedForFramesWithFonts)
{
    Add("ui/f.gmv", Tags().Font(1, "A", 0, 2).ShowFrame().Sprite(2).ShowFrame().Font(3, "B", 0, 2).ShowFrame().Movie());
    auto* creator = new GMvImageCreator;
    Impl->SetState(GMvState_ImageCreator, creator);
    creator->Release();
    {
        // Without packing parameters nothing is asked.
        GPtr<GMvMovieDefImpl> movie = Create("ui/f.gmv");
        ASSERT_TRUE(movie);
        EXPECT_EQ(TextureGlyphSlotsAt(movie.GetPtr(), 1), -1);
    }
    auto* params = new GMvFontPackParams;
    Impl->SetState(GMvState_FontPackParams, params);
    GPtr<GMvMovieDefImpl> movie = Create("ui/f.gmv");
    ASSERT_TRUE(movie);
    // The fonts of both frames were given (empty) texture glyphs.
    EXPECT_EQ(TextureGlyphSlotsAt(movie.GetPtr(), 1), 2);
    EXPECT_EQ(TextureGlyphSlotsAt(movie.GetPtr(), 3), 2);
    params->Release();
}

TEST_F(BindProcessTest, ImportVisitorHearsOfEveryLoadedImport)
{
    struct Recorder : GMvImportVisitor {
        void Visit(GMvMovieDef* parent, GMvMovieDef* imported, const char* url) override
        {
            Calls.push_back({parent, imported, url});
        }
        struct Call {
            GMvMovieDef *Parent, *Imported;
            std::string Url;
        };
        std::vector<Call> Calls;
    };
    auto* recorder = new Recorder;
    Impl->SetState(GMvState_ImportVisitor, recorder);
    Add("ui/lib.gmv", Tags().Sprite(1).Export({{1, "X"}}).ShowFrame().Movie());
    Add("ui/m.gmv", Tags().Import("lib.gmv", {{2, "X"}}).Import("lib.gmv", {{3, "Missing"}}).ShowFrame().Movie());
    {
        GPtr<GMvMovieDefImpl> movie = Create("ui/m.gmv");
        ASSERT_TRUE(movie);
        GPtr<GMvMovieDefImpl> lib = Create("ui/lib.gmv");
        ASSERT_EQ(recorder->Calls.size(), 2u);  // a symbol that binds nothing still told
        for (const auto& call : recorder->Calls) {
            EXPECT_EQ(call.Parent, movie.GetPtr());
            EXPECT_EQ(call.Imported, lib.GetPtr());
            EXPECT_EQ(call.Url, "lib.gmv");
        }
    }
    Impl->SetState(GMvState_ImportVisitor, nullptr);
    recorder->Release();
}

// A movie whose import does not load gets one error line, however its
// binding goes on: more frames than its header declares are no fault (they
// are played, with a warning).
TEST_F(BindProcessTest, TwoFaultsOneLine)
{
    Add("ui/p.gmv", Tags().Import("gone.gmv", {{3, "Y"}}).ShowFrame().ShowFrame().Movie(Signature::GMV, 1));
    for (uint32_t flags : {0x1u, 0x2u, 0x21u, 0x11u}) {
        SCOPED_TRACE(flags);
        Log->Entries.clear();
        EXPECT_FALSE(Create("ui/p.gmv", flags));
        EXPECT_EQ(CountLogged("Error: GMvLoader - \"ui/p.gmv\""), 1) << AllLog();
        EXPECT_EQ(CountLogged("Warning: GMvLoader - \"ui/p.gmv\" has more frames than its header's 1"), 1)
            << AllLog();
    }
}
