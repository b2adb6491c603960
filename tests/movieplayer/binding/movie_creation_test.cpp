#include <functional>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/shape/shape.h"

using moviefixture::MovieTest;
using moviefixture::Tags;
using moviewriter::Signature;

namespace {

std::vector<uint8_t> PngBytes(unsigned w, unsigned h)
{
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_RGBA_8888, w, h));
    MemFile file({}, true);
    EXPECT_TRUE(image->WritePng(&file));
    return file.Bytes;
}

class PlainState : public GMvState {
public:
    explicit PlainState(unsigned type) : GMvState(GMvState::StateType(type)) {}
};

}  // namespace

class MovieCreationTest : public MovieTest {};

// The probe: one file twice through a counting opener gives one definition
// and one open.
TEST_F(MovieCreationTest, SameFileTwiceIsOneDefinitionAndOneOpen)
{
    Add("ui/menu.gmv", Tags().Sprite(5).ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> first = Create("ui/menu.gmv");
    ASSERT_TRUE(first);
    GPtr<GMvMovieDefImpl> second = Create("ui/menu.gmv");
    EXPECT_EQ(first.GetPtr(), second.GetPtr());
    EXPECT_EQ(Opener->Opens, 1);
    EXPECT_EQ(first->GetBindState(), 0x302u);
    EXPECT_EQ(first->GetLoadingFrame(), 1u);
}

// Which state changes make a new data definition and which only a new binding.
TEST_F(MovieCreationTest, FileKeyPartsMakeNewDataAndOtherStatesNewBindings)
{
    struct Case {
        const char* Name;
        std::function<void(MovieCreationTest*)> Change;
        bool NewData;
    };
    // States are made inside the change: every case runs on fresh heaps.
    auto setState = [](unsigned type, std::function<GMvState*()> make) {
        return [type, make](MovieCreationTest* t) {
            GMvState* state = make();
            t->Impl->SetState(type, state);
            state->Release();
        };
    };
    const Case cases[] = {
        {"modify time", [](MovieCreationTest* t) { t->Opener->Times["ui/a.gmv"] = 77; }, true},
        {"file opener",
         [](MovieCreationTest* t) {
             auto* other = new moviefixture::MemOpener;
             other->Files = t->Opener->Files;
             t->Impl->SetState(GMvState_FileOpener, other);
             other->Release();
         },
         true},
        {"preprocess parameters",
         setState(GMvState_PreprocessParams, [] { return static_cast<GMvState*>(new GMvPreprocessParams); }), true},
        {"image creator that keeps image data",
         setState(GMvState_ImageCreator, [] { return static_cast<GMvState*>(new GMvImageCreator(true)); }), false},
        {"URL builder", setState(GMvState_URLBuilder, [] { return static_cast<GMvState*>(new GMvURLBuilder); }), false},
        {"gradient parameters",
         setState(GMvState_GradientParams,
                  [] { return static_cast<GMvState*>(new PlainState(GMvState_GradientParams)); }),
         false},
        {"font compaction",
         setState(GMvState_FontCompaction,
                  [] { return static_cast<GMvState*>(new PlainState(GMvState_FontCompaction)); }),
         false},
        {"import visitor",
         setState(GMvState_ImportVisitor,
                  [] { return static_cast<GMvState*>(new PlainState(GMvState_ImportVisitor)); }),
         false},
        {"font pack parameters",
         setState(GMvState_FontPackParams, [] { return static_cast<GMvState*>(new GMvFontPackParams); }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            Add("ui/a.gmv", Tags().ShowFrame().Movie());
            GPtr<GMvMovieDefImpl> before = Create("ui/a.gmv");
            ASSERT_TRUE(before);
            c.Change(this);
            GPtr<GMvMovieDefImpl> after = Create("ui/a.gmv");
            ASSERT_TRUE(after);
            EXPECT_NE(before.GetPtr(), after.GetPtr());
            EXPECT_EQ(before->GetDataDef() != after->GetDataDef(), c.NewData);
        }
        // Back to the fixture's states for the next case.
        TearDown();
        SetUp();
    }
}

TEST_F(MovieCreationTest, LoadTimeImageCreatorIsPartOfTheFileKey)
{
    auto* a = new GMvImageCreator(false);
    Impl->SetState(GMvState_ImageCreator, a);
    a->Release();
    Add("ui/a.gmv", Tags().ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> first = Create("ui/a.gmv");
    auto* b = new GMvImageCreator(false);
    Impl->SetState(GMvState_ImageCreator, b);
    b->Release();
    GPtr<GMvMovieDefImpl> second = Create("ui/a.gmv");
    // Images created at bind time leave the creator out of the file key.
    GPtr<GMvMovieDefImpl> third = Create("ui/a.gmv", 0x81);
    GPtr<GMvMovieDefImpl> fourth = Create("ui/a.gmv", 0x81);
    ASSERT_TRUE(first && second && third);
    EXPECT_NE(first->GetDataDef(), second->GetDataDef());
    EXPECT_EQ(third->GetDataDef(), fourth->GetDataDef());
    EXPECT_EQ(third.GetPtr(), fourth.GetPtr());
}

TEST_F(MovieCreationTest, RefusedFilesGiveTheirMessages)
{
    Add("ui/plain.swf", Tags().ShowFrame().Movie(Signature::FWS));
    Add("ui/anim.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
    Add("ui/pic.png", PngBytes(2, 2));
    struct Case {
        const char* Url;
        uint32_t Flags;
        const char* Message;
    };
    const Case cases[] = {
        {"ui/none.gmv", 1, "GMvLoader failed to open \"ui/none.gmv\"\n"},
        {"ui/plain.swf", 0x80001, "Error loading SWF file \"ui/plain.swf\" - GMV file format expected\n"},
        {"ui/anim.gif", 0x10001, "Unknown file format at URL \"ui/anim.gif\"\n"},
        {"ui/pic.png", 1, "Unknown file format at URL \"ui/pic.png\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url);
        Log->Entries.clear();
        EXPECT_FALSE(Create(c.Url, c.Flags));
        EXPECT_TRUE(Logged(c.Message)) << AllLog();
    }
    // The same SWF file loads without the GMV requirement.
    EXPECT_TRUE(Create("ui/plain.swf", 1));
}

TEST_F(MovieCreationTest, SecondRequestAfterAFailureGetsTheErrorOrRetries)
{
    // A cancelled slot leaves the library: the next request tries afresh.
    EXPECT_FALSE(Create("ui/late.gmv"));
    Add("ui/late.gmv", Tags().ShowFrame().Movie());
    EXPECT_TRUE(Create("ui/late.gmv"));
    EXPECT_EQ(Opener->OpensOf("ui/late.gmv"), 2);
}

TEST_F(MovieCreationTest, SelfImportReturnsItself)
{
    Add("ui/self.gmv", Tags().Sprite(3).Export({{3, "Box"}}).Import("self.gmv", {{9, "Box"}}).ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> movie = Create("ui/self.gmv");
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->GetBindState(), 0x302u);
    EXPECT_EQ(CountLogged("Warning: Self recursive import detected in 'self.gmv'\n"), 1);
    EXPECT_EQ(movie->GetBindData()->GetImportedMovieCount(), 0u);
    // The imported symbol is bound to the movie's own export.
    EXPECT_NE(movie->GetCharacterCreateInfo(9).pCharDef, nullptr);
}

TEST_F(MovieCreationTest, RecursiveImportFailsWithTheImportStack)
{
    Add("ui/a.gmv", Tags().Sprite(1).Export({{1, "A"}}).Import("b.gmv", {{2, "B"}}).ShowFrame().Movie());
    Add("ui/b.gmv", Tags().Sprite(1).Export({{1, "B"}}).Import("a.gmv", {{2, "A"}}).ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> a = Create("ui/a.gmv");
    EXPECT_TRUE(Logged("Error: Recursive import detected. Import stack:\nui/a.gmv\nui/b.gmv\nui/a.gmv\n")) << AllLog();
    // B's import of A fails, so B's binding ends in error and A's import of B fails too.
    EXPECT_FALSE(a);
}

TEST_F(MovieCreationTest, ImportNamesLeavingTheMovieDirectoryAreRefusedOnce)
{
    for (const char* name : {"../secret.swf", "/etc/x.gmv", "c:/x.gmv"}) {
        SCOPED_TRACE(name);
        Add("ui/evil.gmv", Tags().Import(name, {{2, "B"}}).ShowFrame().Movie());
        EXPECT_FALSE(Create("ui/evil.gmv"));
        EXPECT_EQ(CountLogged("refused the file name"), 1) << AllLog();
        EXPECT_EQ(Opener->Opens, 1);  // the movie itself only
        TearDown();
        SetUp();
    }
}

TEST_F(MovieCreationTest, MovieInfoFromTheLoadedDataOpensNothing)
{
    Add("ui/info.gmv", Tags().Sprite(2).ShowFrame().ShowFrame().Movie(Signature::GMV, 0, 11990, 8010));
    GPtr<GMvMovieDefImpl> movie = Create("ui/info.gmv");
    ASSERT_TRUE(movie);
    const int opens = Opener->Opens;
    GMvMovieInfo loaded;
    ASSERT_TRUE(Impl->GetMovieInfo("ui/info.gmv", &loaded, true));
    EXPECT_EQ(Opener->Opens, opens);
    EXPECT_EQ(loaded.PixelWidth, 600u);  // 599.5 rounds up
    EXPECT_EQ(loaded.PixelHeight, 401u);
    EXPECT_EQ(loaded.FrameCount, 2u);
    EXPECT_EQ(loaded.HeaderFlags & 0x10, 0x10u);
    EXPECT_EQ(loaded.ToolVersion, 0x400);
    EXPECT_EQ(movie->GetWidth(), 600u);
    EXPECT_EQ(movie->GetHeight(), 401u);

    // The same file under another name is read from its header.
    Add("ui/info2.gmv", Opener->Files["ui/info.gmv"]);
    GMvMovieInfo read;
    ASSERT_TRUE(Impl->GetMovieInfo("ui/info2.gmv", &read, true));
    EXPECT_EQ(Opener->OpensOf("ui/info2.gmv"), 1);
    EXPECT_EQ(read.PixelWidth, 600u);
    EXPECT_EQ(read.FrameCount, 2u);
    EXPECT_EQ(read.Tags, loaded.Tags);
    EXPECT_EQ(read.FileVersion, loaded.FileVersion);
}

TEST_F(MovieCreationTest, MovieInfoTagCountStopsAtEndOrTheRealEndOfData)
{
    struct Case {
        const char* Name;
        std::vector<uint8_t> TagBytes;
        uint32_t Tags;
        bool LongerHeader;
    };
    moviewriter::Writer lying;
    lying.ShowFrame();
    lying.TagHeader(12, 0x7FFFFFF0u, true);  // claims far more than the file holds
    moviewriter::Writer ended;
    ended.ShowFrame();
    ended.End();
    ended.ShowFrame();
    moviewriter::Writer cut;
    cut.ShowFrame();
    cut.ShowFrame();
    Case cases[] = {
        {"lying tag length", lying.Take(), 2, false},
        {"end before the body ends", ended.Take(), 2, false},
        {"header length past the data", cut.Take(), 3, true},  // bytes past the data read as End
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.Name);
        moviewriter::MovieHeader h;
        std::vector<uint8_t> bytes = moviewriter::SimpleMovie(Signature::GMV, h, c.TagBytes);
        if (c.LongerHeader) bytes[6] = 0x10;  // the length field claims 1 MiB more
        Add("ui/t.gmv", bytes);
        GMvMovieInfo info;
        ASSERT_TRUE(Impl->GetMovieInfo("ui/t.gmv", &info, true));
        EXPECT_EQ(info.Tags, c.Tags);
    }
}

TEST_F(MovieCreationTest, MovieInfoOfACompressedFileNeedsZlib)
{
    Add("ui/z.gmv", Tags().ShowFrame().Movie(Signature::CMV));
    GMvMovieInfo info;
    EXPECT_TRUE(Impl->GetMovieInfo("ui/z.gmv", &info));
    EXPECT_EQ(info.HeaderFlags & 0x01, 0x01u);
    Impl->SetState(GMvState_ZlibSupport, nullptr);
    EXPECT_FALSE(Impl->GetMovieInfo("ui/z.gmv", &info));
    EXPECT_EQ(info.FrameCount, 0u);
    EXPECT_FALSE(Impl->GetMovieInfo("ui/none.gmv", &info));
    EXPECT_FALSE(Impl->GetMovieInfo("ui/z.gmv", nullptr));
}

TEST_F(MovieCreationTest, PngFileAsAMovie)
{
    auto* png = new GMvPNGSupport;
    Impl->SetState(GMvState_PNGSupport, png);
    png->Release();
    Add("ui/pic.png", PngBytes(3, 2));
    GPtr<GMvMovieDefImpl> movie = Create("ui/pic.png", 0x10001);
    ASSERT_TRUE(movie) << AllLog();
    EXPECT_EQ(movie->GetBindState(), 0x302u);
    EXPECT_EQ(movie->GetDataDef()->GetDataType(), GMvMovieDataDef::MT_Image);
    EXPECT_EQ(movie->GetFrameCount(), 1u);
    EXPECT_EQ(movie->GetLoadingFrame(), 1u);
    EXPECT_EQ(movie->GetWidth(), 3u);
    EXPECT_EQ(movie->GetHeight(), 2u);
    // Character 1 is a shape filled with the image, which is resource 0;
    // frame 1 places the shape at depth 1.
    auto info = movie->GetCharacterCreateInfo(1);
    ASSERT_NE(info.pCharDef, nullptr);
    EXPECT_NE(dynamic_cast<GMvShapeCharacterDef*>(info.pCharDef), nullptr);
    const GRect<float> bounds = info.pCharDef->GetBoundsLocal();
    EXPECT_EQ(bounds.Left, 0.0f);
    EXPECT_EQ(bounds.Top, 0.0f);
    EXPECT_EQ(bounds.Right, 60.0f);
    EXPECT_EQ(bounds.Bottom, 40.0f);
    GMvResourceHandle image;
    ASSERT_TRUE(movie->GetDataDef()->GetLoadTaskData()->GetResourceHandle(&image, 0));
    ASSERT_NE(image.GetResourcePtr(), nullptr);
    EXPECT_EQ(image.GetResourcePtr()->GetResourceTypeCode() >> 8, unsigned(GMvResource::RT_Image));
    EXPECT_EQ(movie->GetDataDef()->GetPlaylist(0).GetTagCount(), 1u);
    // A definition made fully loaded lets WaitForLoadFinish return.
    movie->WaitForLoadFinish();
    GPtr<GMvMovieDefImpl> again = Create("ui/pic.png", 0x10001);
    EXPECT_EQ(again.GetPtr(), movie.GetPtr());
    EXPECT_EQ(Opener->OpensOf("ui/pic.png"), 1);
}

TEST_F(MovieCreationTest, JpegFileWithoutSupportFails)
{
    Add("ui/pic.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0});
    EXPECT_FALSE(Create("ui/pic.jpg", 0x10001));
    EXPECT_TRUE(Logged("Unable to load JPEG at URL \"ui/pic.jpg\" - libjpeg not included\n")) << AllLog();
}

TEST_F(MovieCreationTest, ConcurrentRequestsShareOneLoad)
{
    Add("ui/shared.gmv", Tags().Sprite(1).ShowFrame().ShowFrame().ShowFrame().Movie());
    std::vector<GPtr<GMvMovieDefImpl>> results(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { results[i] = Create("ui/shared.gmv"); });
    for (auto& t : threads) t.join();
    for (auto& r : results) EXPECT_EQ(r.GetPtr(), results[0].GetPtr());
    EXPECT_EQ(Opener->OpensOf("ui/shared.gmv"), 1);
}

TEST_F(MovieCreationTest, LoaderAddsItsDefaultFlags)
{
    Add("ui/plain.swf", Tags().ShowFrame().Movie(Signature::FWS));
    // A bare loader: its own configuration is what is tested.
    GMvLoader::LoaderConfig config;
    config.DefaultLoadFlags = 0x80000;
    config.Opener = Opener.GetPtr();
    GMvLoader loader(config);
    loader.SetState(GMvState_Log, Log.GetPtr());
    EXPECT_FALSE(loader.CreateMovie("ui/plain.swf", 1));
    EXPECT_TRUE(Logged("Error loading SWF file \"ui/plain.swf\" - GMV file format expected\n")) << AllLog();
    GMvMovieInfo info;
    EXPECT_TRUE(loader.GetMovieInfo("ui/plain.swf", &info));
    EXPECT_EQ(info.HeaderFlags & 0x10, 0u);
}

// A loader whose tag loaders were never installed reads every movie to an
// empty definition: it says so, once for the loader.
TEST_F(MovieCreationTest, LoaderWithoutTagLoadersSaysSoOnce)
{
    Impl->SetTagLoaderTables(nullptr);
    Add("ui/a.gmv", Tags().Sprite(5).ShowFrame().Movie());
    Add("ui/b.gmv", Tags().Sprite(6).ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> a = Create("ui/a.gmv");
    GPtr<GMvMovieDefImpl> b = Create("ui/b.gmv");
    EXPECT_TRUE(a && b);
    EXPECT_EQ(CountLogged("has no tag loaders installed"), 1) << AllLog();
    Impl->SetTagLoaderTables(&moviefixture::Tables());
    Add("ui/c.gmv", Tags().Sprite(7).ShowFrame().Movie());
    EXPECT_TRUE(Create("ui/c.gmv"));
    EXPECT_EQ(CountLogged("has no tag loaders installed"), 1);
}

// A header the loader refuses gives one line with the file and the reason;
// a second request for the same file waits on nothing and says the same.
TEST_F(MovieCreationTest, RefusedHeaderNamesTheFileOnce)
{
    std::vector<uint8_t> bytes = Tags().ShowFrame().Movie(Signature::CMV);
    Impl->SetState(GMvState_ZlibSupport, nullptr);
    Add("ui/packed.gmv", bytes);
    EXPECT_FALSE(Create("ui/packed.gmv"));
    ASSERT_EQ(Log->Entries.size(), 1u) << AllLog();
    EXPECT_EQ(Log->Entries[0].Text,
              "Error: Failed to load SWF file \"ui/packed.gmv\": GMvLoader - unable to read compressed SWF data; "
              "GMvZlibState is not set.\n");
}
