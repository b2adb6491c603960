#include <cstring>

#include "movieplayer/binding/movie_image_load_task.h"
#include "movieplayer/binding/movie_fixture.h"

using moviefixture::CountingRenderer;
using moviefixture::MovieTest;
using moviefixture::Tags;
using moviewriter::Signature;

namespace {

std::vector<uint8_t> TgaBytes(unsigned w, unsigned h)
{
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_RGBA_8888, w, h));
    MemFile file({}, true);
    EXPECT_TRUE(image->WriteTga(&file));
    return file.Bytes;
}

// The resource bound for an id, or null.
GMvResource* BoundAt(GMvMovieDefImpl* movie, uint32_t id)
{
    GMvResourceHandle handle;
    if (!movie->GetDataDef()->GetLoadTaskData()->GetResourceHandle(&handle, id) || !handle.IsIndex()) return nullptr;
    GMvResourceBindData data;
    movie->GetBindData()->GetResourceBinding().GetResourceData(&data, unsigned(handle.GetBindIndex()));
    return data.pResource.GetPtr();
}

class FixedImageLoader : public GMvImageLoader {
public:
    GImageInfoBase* LoadImage(const char* url) override
    {
        Urls.push_back(url);
        return Answer ? new GImageInfo(nullptr, 7, 5, false) : nullptr;
    }
    bool Answer = true;
    std::vector<std::string> Urls;
};

}  // namespace

class ResourceCreatorTest : public MovieTest {};

TEST_F(ResourceCreatorTest, ImageCreatorMakesTexturesOnlyWhereAllowed)
{
    struct Case {
        const char* Name;
        bool Keep;
        bool Renderer;
        uint32_t RenderFlags;
        bool Threaded;
        bool Made;
        int TexturesAtCreation;
        bool KeepsImage;
    };
    const Case cases[] = {
        {"keeps image data, no renderer", true, false, 0, false, true, 0, true},
        {"keeps image data, renderer", true, true, 0, false, true, 0, true},
        {"no renderer", false, false, 0, false, false, 0, false},
        {"keep image data flag", false, true, GMvRenderConfig::RF_KeepImageData, false, true, 0, true},
        {"not threaded", false, true, 0, false, true, 1, false},
        {"threaded", false, true, 0, true, true, 0, true},
        {"threaded with the threaded textures flag", false, true, GMvRenderConfig::RF_ThreadedTextures, true, true, 1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GPtr<CountingRenderer> renderer = GPtr<CountingRenderer>::Adopt(new CountingRenderer);
        GPtr<GMvRenderConfig> config =
            GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(c.Renderer ? renderer.GetPtr() : nullptr, c.RenderFlags));
        GPtr<GMvImageCreator> creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(c.Keep));
        GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_RGBA_8888, 4, 3));
        GMvImageCreateInfo info;
        info.Kind = GMvImageCreateInfo::Create_Image;
        info.pImage = image.GetPtr();
        info.pRenderConfig = config.GetPtr();
        info.Threaded = c.Threaded;
        GPtr<GImageInfoBase> made = GPtr<GImageInfoBase>::Adopt(creator->CreateImage(info));
        EXPECT_EQ(bool(made), c.Made);
        EXPECT_EQ(renderer->Textures, c.TexturesAtCreation);
        if (!made) continue;
        EXPECT_EQ(made->GetWidth(), 4u);
        EXPECT_EQ(made->GetHeight(), 3u);
        EXPECT_EQ(static_cast<GImageInfo*>(made.GetPtr())->GetImage() != nullptr, c.KeepsImage);
        if (c.Threaded && !c.TexturesAtCreation) {
            // Made on first use; the image goes once the texture exists.
            EXPECT_NE(made->GetTexture(renderer.GetPtr()), nullptr);
            EXPECT_EQ(renderer->Textures, 1);
            EXPECT_EQ(static_cast<GImageInfo*>(made.GetPtr())->GetImage(), nullptr);
        }
    }
    GPtr<GMvImageCreator> creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(true));
    GMvImageCreateInfo empty;
    GPtr<GImageInfoBase> none = GPtr<GImageInfoBase>::Adopt(creator->CreateImage(empty));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetWidth(), 0u);
    GMvImageCreateInfo noImage;
    noImage.Kind = GMvImageCreateInfo::Create_Image;
    EXPECT_FALSE(GPtr<GImageInfoBase>::Adopt(creator->CreateImage(noImage)));
}

TEST_F(ResourceCreatorTest, BuiltinImagesByFileFormat)
{
    struct Case {
        int Format;
        uint32_t Use;
        std::vector<uint8_t> Bytes;
        GImageBase::ImageFormat Result;  // Image_None: no image
        const char* Message;
    };
    const Case cases[] = {
        {13, 1, TgaBytes(3, 2), GImageBase::Image_RGBA_8888, nullptr},
        {13, 3, TgaBytes(3, 2), GImageBase::Image_A_8, nullptr},
        {10,
         1,
         {0xFF, 0xD8, 0xFF},
         GImageBase::Image_None,
         "Unable to load JPEG at URL \"f\" - libjpeg not included\n"},
        {11,
         1,
         {0x89, 'P', 'N', 'G'},
         GImageBase::Image_None,
         "Unable to load PNG at URL \"f\" - GMvPNGState not set\n"},
        {12, 1, {'G', 'I', 'F'}, GImageBase::Image_None, "Default image loader failed to load 'f'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Format * 10 + int(c.Use));
        Log->Entries.clear();
        NamedMemFile file(c.Bytes, "f");
        GPtr<GImage> image = GPtr<GImage>::Adopt(
            GMvImageCreator::LoadBuiltinImage(&file, c.Format, c.Use, Log.GetPtr(), nullptr, nullptr, nullptr));
        EXPECT_EQ(image ? image->Format : GImageBase::Image_None, c.Result);
        if (c.Message) {
            EXPECT_TRUE(Log->Has(GMvLog::Log_Message, c.Message)) << AllLog();
        }
    }
}

// The kernel's image readers say why they refused a file, naming it, as
// errors in the loader's log (the game's log sends errors to "_UI_").
TEST_F(ResourceCreatorTest, ImageReaderFailuresReachTheLog)
{
    GPtr<GMvJpegSupport> jpeg = GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport);
    GPtr<GMvPNGSupport> png = GPtr<GMvPNGSupport>::Adopt(new GMvPNGSupport);
    std::vector<uint8_t> cutTga = TgaBytes(5, 3);
    cutTga.erase(cutTga.end() - 7, cutTga.end());
    const struct {
        int Format;
        std::vector<uint8_t> Bytes;
        const char* Kind;
    } cases[] = {
        {13, cutTga, "TGA"},
        {14, {'D', 'D', 'S', ' ', 124, 0, 0, 0}, "DDS"},
        {11, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}, "PNG"},
        {10, {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0x3E, 0x80, 0x3E, 0x80, 1, 1, 0x11, 0}, "JPEG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        Log->Entries.clear();
        NamedMemFile file(c.Bytes, "ui/img/broken.bin");
        GImage* image = GMvImageCreator::LoadBuiltinImage(&file, c.Format, 1, Log.GetPtr(), jpeg.GetPtr(),
                                                          png.GetPtr(), nullptr);
        EXPECT_EQ(image, nullptr);
        if (image) image->Release();
        ASSERT_EQ(Log->Entries.size(), 1u) << AllLog();
        EXPECT_EQ(Log->Entries[0].Type, GMvLog::Log_Error);
        EXPECT_NE(Log->Entries[0].Text.find(std::string(c.Kind) + " image in 'ui/img/broken.bin'"), std::string::npos)
            << AllLog();
    }
}

TEST_F(ResourceCreatorTest, SubImagesNeedAnImageBase)
{
    Add("ui/s.gmv", Tags()
                        .Bits(1, 8, 8)
                        .Font(2, "F", 0, 1)
                        .SubImage(3, 1, 2, 2, 6, 4)
                        .SubImage(4, 2, 0, 0, 1, 1)
                        .SubImage(5, 77, 0, 0, 1, 1)
                        .ShowFrame()
                        .Movie());
    GPtr<GMvMovieDefImpl> movie = Create("ui/s.gmv");
    ASSERT_TRUE(movie) << AllLog();
    auto* sub = static_cast<GMvSubImageResource*>(BoundAt(movie.GetPtr(), 3));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetResourceTypeCode(), 0x101u);
    const GRect<int> rect = sub->GetImageInfo()->GetRect();
    EXPECT_EQ(rect.Right - rect.Left, 4);
    EXPECT_EQ(rect.Bottom - rect.Top, 2);
    EXPECT_EQ(sub->GetBaseImageId(), 0u);
    // The base image gave up its texture usage for the sub-image.
    auto* base = static_cast<GMvImageResource*>(BoundAt(movie.GetPtr(), 1));
    EXPECT_EQ(static_cast<GImageInfo*>(base->GetImageInfo())->GetTextureUsage(), 0u);
    EXPECT_EQ(BoundAt(movie.GetPtr(), 4), nullptr);  // a font base
    EXPECT_EQ(BoundAt(movie.GetPtr(), 5), nullptr);  // no base at all
}

TEST_F(ResourceCreatorTest, OneImageResourceForEveryMovieNamingTheFile)
{
    Add("ui/pic.tga", TgaBytes(4, 2));
    Add("ui/a.gmv", Tags().ExternalImage(1, 13, "pic.tga").ShowFrame().Movie());
    Add("ui/b.gmv", Tags().ExternalImage(7, 13, "pic.tga").ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> a = Create("ui/a.gmv");
    GPtr<GMvMovieDefImpl> b = Create("ui/b.gmv");
    ASSERT_TRUE(a && b) << AllLog();
    GMvResource* first = BoundAt(a.GetPtr(), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, BoundAt(b.GetPtr(), 7));
    EXPECT_EQ(first->GetResourceTypeCode(), 0x101u);
    EXPECT_EQ(Opener->OpensOf("ui/pic.tga"), 1);
    EXPECT_STREQ(first->GetKey().GetFileURL(), "ui/pic.tga");
}

TEST_F(ResourceCreatorTest, ImageFilesOfUnknownFormatFollowTheExporter)
{
    Add("ui/pic.tga", TgaBytes(2, 2));
    moviewriter::MovieHeader h;
    std::vector<uint8_t> body = moviewriter::BodyStart(h);
    moviewriter::Writer exporter;
    exporter.ExporterInfo(0x400, 0, 13, "", "");
    std::vector<uint8_t> e = exporter.Take();
    body.insert(body.end(), e.begin(), e.end());
    // The exporter tag names TGA as the movie's image format.
    moviefixture::Tags t;
    t.ExternalImage(1, 1, "pic.tga").ShowFrame().W.End();
    std::vector<uint8_t> tagBytes = t.W.Take();
    body.insert(body.end(), tagBytes.begin(), tagBytes.end());
    Add("ui/x.gmv", moviewriter::MovieFile(Signature::GMV, 8, body));
    GPtr<GMvMovieDefImpl> movie = Create("ui/x.gmv");
    ASSERT_TRUE(movie) << AllLog();
    EXPECT_NE(BoundAt(movie.GetPtr(), 1), nullptr) << AllLog();
}

TEST_F(ResourceCreatorTest, FailedImageFilesLeaveTheEntryEmpty)
{
    struct Case {
        const char* Name;
        const char* Message;
        int Opens;
    };
    const Case cases[] = {
        {"none.tga", "Error: Failed to load image 'ui/none.tga'\n", 1},
        {"../up.tga", "Error: GMvLoader refused the file name '../up.tga' from movie data\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log->Entries.clear();
        Add("ui/m.gmv", Tags().ExternalImage(1, 13, c.Name).Sprite(2).ShowFrame().Movie());
        {
            GPtr<GMvMovieDefImpl> movie = Create("ui/m.gmv");
            ASSERT_TRUE(movie);
            EXPECT_EQ(movie->GetBindState(), 0x302u);
            EXPECT_EQ(BoundAt(movie.GetPtr(), 1), nullptr);
            EXPECT_NE(movie->GetCharacterCreateInfo(2).pCharDef, nullptr);
        }
        EXPECT_EQ(CountLogged(c.Message), 1) << AllLog();
        EXPECT_EQ(int(Opener->Opened.size()) - 1, c.Opens);
        Opener->Opened.clear();
    }
}

TEST_F(ResourceCreatorTest, FontCreatorMatchesStyleAndName)
{
    struct Case {
        uint32_t Request;
        const char* Name;
        bool Match;
    };
    // Glyph fonts: "Plain" 0, "Bold" 0x02, "Coded" 0x100.
    const Case cases[] = {
        {0x00, "plain", true},  {0x02, "Plain", false}, {0x10, "PLAIN", true},  {0x02, "bold", true},
        {0x00, "bold", false},  {0x100, "coded", true}, {0x00, "coded", false}, {0x200, "coded", false},
        {0x100, "plain", true}, {0x00, "other", false},
    };
    Add("ui/lib_glyphs.gmv",
        Tags().Font(1, "Plain", 0, 3).Font(2, "Bold", 0x02, 3).Font(3, "Coded", 0x100, 3).ShowFrame().Movie());
    GPtr<GMvMovieDefImpl> glyphs = Create("ui/lib_glyphs.gmv");
    ASSERT_TRUE(glyphs);
    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Impl.GetPtr()));
    states->FontSourceMovies.emplace_back(glyphs.GetPtr());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.Request));
        GPtr<GMvFont> font = GPtr<GMvFont>::Adopt(new FakeFont(c.Name, c.Request, 0, false));
        GMvResourceBindData data;
        ASSERT_TRUE(GMvFontResourceCreator::Instance.CreateResource(font.GetPtr(), &data, states.GetPtr(),
                                                                    GMemory::pGlobalHeap));
        auto* resource = static_cast<GMvFontResource*>(data.pResource.GetPtr());
        EXPECT_EQ(resource->GetFont() != font.GetPtr(), c.Match);
        // Without a match a named font without glyphs waits for the font library.
        if (!c.Match) {
            EXPECT_EQ(font->GetFontFlags() & 0x40, 0x40u);
        }
    }
}

TEST_F(ResourceCreatorTest, ImageFileMovieTask)
{
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        int Format;
        unsigned State;
    };
    const Case cases[] = {
        {"TGA", TgaBytes(5, 3), 13, 0x302},
        {"JPEG without support", {0xFF, 0xD8, 0xFF, 0xE0}, 10, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Impl.GetPtr()));
        GPtr<GMvMovieDataDef> data =
            GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Image, "ui/img"));
        GPtr<GMvMovieDefImpl> movie = GPtr<GMvMovieDefImpl>::Adopt(
            new GMvMovieDefImpl(data.GetPtr(), states->GetBindStates(), Impl.GetPtr(), 0, Impl->GetOwnBag()));
        GPtr<GFile> file = GPtr<GFile>::Adopt(new NamedMemFile(c.Bytes, "ui/img"));
        GPtr<GMvMovieImageLoadTask> task = GPtr<GMvMovieImageLoadTask>::Adopt(
            new GMvMovieImageLoadTask(movie.GetPtr(), states.GetPtr(), file.GetPtr(), c.Format));
        task->Execute();
        EXPECT_EQ(movie->GetBindState(), c.State);
        EXPECT_EQ(task->GetImageResource() != nullptr, c.State == 0x302);
        if (c.State == 0x302) {
            EXPECT_EQ(movie->GetLoadingFrame(), 1u);
            EXPECT_EQ(movie->GetWidth(), 5u);
            EXPECT_EQ(movie->GetHeight(), 3u);
        }
        movie->WaitForLoadFinish();  // returns: the task ended the binding
    }
}

// The placeholder image against its pattern, row by row.
TEST_F(ResourceCreatorTest, PlaceholderUserImage)
{
    const char* rows[12] = {"aaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaa", "rr#rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrrr##r",
                            "g##gg##g#ggg###g##g", "gg#gg#g#g#g#gg#gggg", "bb#bb#b#b#b#bb#b##b", "bb#bb#b#b#bb###b##b",
                            "y###y#y#y#yyyy#yyyy", "yyyyyyyyyyy###yyyyy", "ccccccccccccccccccc", "ccccccccccccccccccc"};
    auto colour = [](char c) -> uint32_t {
        switch (c) {
            case '#':
                return 0xFF000000u;
            case 'a':
                return 0x80FF00FFu;
            case 'b':
                return 0x802020FFu;
            case 'c':
                return 0x8000FFFFu;
            case 'g':
                return 0x8020FF20u;
            case 'r':
                return 0x80FF2020u;
            case 'y':
                return 0x80FFFF00u;
            default:
                return 0;
        }
    };
    GPtr<GImage> expected = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_RGBA_8888, 57, 36));
    for (unsigned y = 0; y < 36; ++y)
        for (unsigned x = 0; x < 57; ++x) expected->SetPixelRGBA(x, y, colour(rows[y / 3][x / 3]));

    GPtr<GImageInfoBase> info = GPtr<GImageInfoBase>::Adopt(GMvLoaderImpl::CreateStaticUserImage());
    ASSERT_TRUE(info);
    ASSERT_EQ(info->GetImageInfoType(), GImageInfoBase::IIT_ImageInfo);
    GImage* image = static_cast<GImageInfo*>(info.GetPtr())->GetImage();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Width, 57u);
    ASSERT_EQ(image->Height, 36u);
    EXPECT_EQ(image->Format, GImageBase::Image_RGBA_8888);
    for (unsigned y = 0; y < 36; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(std::memcmp(image->GetScanline(y), expected->GetScanline(y), 57 * 4), 0);
    }
    // Spot checks in bytes R, G, B, A: row 3 column 2 is black, row 1 magenta at half alpha.
    const uint8_t* black = image->GetScanline(7) + 7 * 4;
    EXPECT_EQ(black[3], 0xFF);
    const uint8_t* magenta = image->GetScanline(0);
    EXPECT_EQ(magenta[3], 0x80);
}

TEST_F(ResourceCreatorTest, UserImagesFallBackToThePlaceholder)
{
    GPtr<GMvImageResource> none =
        GPtr<GMvImageResource>::Adopt(GMvLoaderImpl::LoadMovieImage("img://a", nullptr, Log.GetPtr(), nullptr));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetImageInfo()->GetWidth(), 57u);
    EXPECT_EQ(none->GetResourceTypeCode(), 0x101u);
    EXPECT_TRUE(Log->Has(GMvLog::Log_ScriptWarning,
                         "Could not load user image \"img://a\" - GMvImageLoader failed or not specified\n"));

    GPtr<FixedImageLoader> loader = GPtr<FixedImageLoader>::Adopt(new FixedImageLoader);
    GPtr<GMvImageResource> found = GPtr<GMvImageResource>::Adopt(
        GMvLoaderImpl::LoadMovieImage("img://b", loader.GetPtr(), Log.GetPtr(), GMemory::pGlobalHeap));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetImageInfo()->GetWidth(), 7u);
    EXPECT_EQ(loader->Urls, std::vector<std::string>{"img://b"});
}
