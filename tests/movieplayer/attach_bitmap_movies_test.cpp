// attachBitmap from byte code through the whole player: a movie exports a
// 16 x 16 red bitmap, its frame script loads it with BitmapData.loadBitmap
// and attaches it to a clip placed 20 pixels right and 10 down. The script
// sees the holder at the depth with the image's size; a wrong argument only
// warns; and the real renderer (Xvfb with Mesa) draws the red square where
// the clip puts it.
#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/renderer/gl2/gl2_fixture.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/style/mesh_cache.h"
#include "tools/movie_action_writer.h"
#include "tools/movie_image_writer.h"
#include "tools/movie_writer.h"

namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;

class AttachBmpLog : public GMvLog {
public:
    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        char buffer[1024];
        vsnprintf(buffer, sizeof buffer, format, args);
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        (type == Log_ScriptMessage ? Lines : Other).push_back(line);
    }
    std::vector<std::string> Lines;
    std::vector<std::string> Other;
};

// The player's side of loadBitmap: the movie's own exports, no host loader.
class AttachBmpHostImages : public GASHostImages {
public:
    GMvResource* GetExportedResource(GMvMovieDefImpl* movieDef, const char* name, GMvResource**) const override
    {
        GMvResourceBindData data;
        if (!movieDef || !movieDef->GetExportedResource(&data, name) || !data.pResource) return nullptr;
        data.pResource->AddRef();
        return data.pResource.GetPtr();
    }
    GMvState* GetImageLoader(GMvMovieRoot*) const override { return nullptr; }
};

// The player's classes, with the exports above for BitmapData.
const GASScriptClassTable& AttachBmpClasses()
{
    static const AttachBmpHostImages host;
    static const GASScriptClassTable table = [] {
        GASScriptClassTable t = GMvPlayerClassTable();
        t.Images = &host;
        return t;
    }();
    return table;
}

// 16 x 16 opaque red, as a zlib-packed 32-bit lossless body.
std::vector<uint8_t> AttachBmpRedSquare(uint16_t id)
{
    std::vector<uint8_t> argb;
    for (int i = 0; i < 16 * 16; ++i) argb.insert(argb.end(), {0xFF, 0xFF, 0x00, 0x00});
    uLongf size = compressBound(uLong(argb.size()));
    std::vector<uint8_t> packed(size);
    compress(packed.data(), &size, argb.data(), uLong(argb.size()));
    packed.resize(size);
    return moviewriter::LosslessBody(id, 5, 16, 16, 0, packed);
}

// host.method(args...); argument variableArg (a string) is read as a
// variable. The result stays on the stack.
void AttachBmpCall(ActionWriter& a, const char* method, const std::vector<PushItem>& args, int variableArg = -1)
{
    for (size_t i = args.size(); i-- > 0;) {
        a.Push({args[i]});
        if (int(i) == variableArg) a.Op(ActionWriter::GetVariable);
    }
    a.Push({PushItem::Int(int32_t(args.size()))});
    a.PushString("host");
    a.Op(ActionWriter::GetVariable);
    a.PushString(method);
    a.Op(ActionWriter::CallMethod);
}

// bmp = flash.display.BitmapData.loadBitmap("square");
// host.attachBitmap(bmp, 5); host.attachBitmap(3, 6);
// trace(host.getInstanceAtDepth(5)._width); trace(..._height);
// trace(host.getNextHighestDepth());
std::vector<uint8_t> AttachBmpCode()
{
    ActionWriter a;
    a.PushString("bmp");
    a.Push({PushItem::String("square"), PushItem::Int(1)});
    a.PushString("flash");
    a.Op(ActionWriter::GetVariable);
    a.PushString("display");
    a.Op(ActionWriter::GetMember);
    a.PushString("BitmapData");
    a.Op(ActionWriter::GetMember);
    a.PushString("loadBitmap");
    a.Op(ActionWriter::CallMethod);
    a.Op(ActionWriter::SetVariable);
    AttachBmpCall(a, "attachBitmap", {PushItem::String("bmp"), PushItem::Int(5)}, 0);
    a.Op(ActionWriter::Pop);
    AttachBmpCall(a, "attachBitmap", {PushItem::Int(3), PushItem::Int(6)});
    a.Op(ActionWriter::Pop);
    for (const char* member : {"_width", "_height"}) {
        AttachBmpCall(a, "getInstanceAtDepth", {PushItem::Int(5)});
        a.PushString(member);
        a.Op(ActionWriter::GetMember);
        a.Op(ActionWriter::Trace);
    }
    AttachBmpCall(a, "getNextHighestDepth", {});
    a.Op(ActionWriter::Trace);
    a.Op(ActionWriter::End);
    std::vector<uint8_t> code = a.Finish();
    EXPECT_TRUE(a.Error().empty()) << a.Error();
    return code;
}

// A 64 x 64 pixel stage: the exported square, an empty clip "host" at
// (20, 10) pixels, and the script above.
std::vector<uint8_t> AttachBmpMovie()
{
    moviewriter::Writer inner;
    inner.ShowFrame();
    inner.End();
    moviewriter::Writer w;
    w.Tag(36, AttachBmpRedSquare(5));
    w.Tag(56, moviewriter::ExportBody({{5, "square"}}));
    w.DefineSprite(1, 1, inner.Take());
    moviewriter::Place p;
    p.depth = 1;
    p.hasId = true;
    p.id = 1;
    p.hasName = true;
    p.name = "host";
    p.hasMatrix = true;
    p.matrix.translateX = 20 * 20;
    p.matrix.translateY = 10 * 20;
    w.PlaceObject2(p);
    w.DoAction(AttachBmpCode());
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader header;
    header.xMax = 1280;
    header.yMax = 1280;
    return moviewriter::SimpleMovie(moviewriter::Signature::FWS, header, w.Take());
}

class AttachBitmapMovies : public MovieLoaderTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Log = GPtr<AttachBmpLog>::Adopt(new AttachBmpLog);
        OpenLoader(Log.GetPtr(), &AttachBmpClasses());
        // Bitmap tags make images only with a creator; without a renderer
        // they stay image data.
        GPtr<GMvImageCreator> images = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(true));
        Impl->SetState(GMvState_ImageCreator, images.GetPtr());
    }
    void TearDown() override
    {
        Root = nullptr;
        Movie = nullptr;
        CloseLoader();
        Log = nullptr;
        GameHeapTest::TearDown();
    }

    GPtr<AttachBmpLog> Log;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
};

TEST_F(AttachBitmapMovies, ScriptSeesTheHolderAndAWrongArgumentOnlyWarns)
{
    Opener->Files["ui/bitmap.swf"] = AttachBmpMovie();
    Movie = GPtr<GMvMovieDefImpl>::Adopt(Impl->CreateMovie("ui/bitmap.swf", 1));
    ASSERT_TRUE(Movie);
    GMvMovieDef::MemoryParams params;
    Root = GPtr<GMvMovieRoot>::Adopt(static_cast<GMvMovieRoot*>(Movie->CreateInstance(params, true)));
    ASSERT_TRUE(Root);
    Root->Advance(0.1f, 0);
    // The holder has the image's size; the failed call placed nothing.
    EXPECT_EQ(Log->Lines, (std::vector<std::string>{"16", "16", "6"}));
    const std::vector<std::string> warned = {
        "Error: _level0.host.attachBitmap() failed - the argument is not a BitmapData."};
    EXPECT_EQ(Log->Other, warned);
    // The holder keeps its image through frames.
    Root->Advance(0.1f, 0);
    GMvCharacter* host = Root->GetLevelMovie(0)->GetCharacterAtDepth(1);
    ASSERT_TRUE(host && host->IsScriptCharacter());
    GMvSprite* hostClip = static_cast<GMvASCharacter*>(host)->ToSprite();
    ASSERT_NE(hostClip, nullptr);
    GMvCharacter* holder = hostClip->GetCharacterAtDepth(16384 + 5);
    ASSERT_TRUE(holder && holder->IsScriptCharacter());
    GMvSprite* holderClip = static_cast<GMvASCharacter*>(holder)->ToSprite();
    ASSERT_NE(holderClip, nullptr);
    EXPECT_EQ(holderClip->GetDisplayList().GetCount(), 1u);
    EXPECT_NE(holderClip->GetCharacterAtDepth(1), nullptr);
}

}  // namespace

namespace gl2test {
namespace {

class AttachBitmapGL : public GL2Test {};

TEST_F(AttachBitmapGL, TheAttachedSquareIsDrawnWhereItsClipIs)
{
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
    GPtr<GMvLoaderImpl> loader = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(lib.GetPtr(), false));
    loader->SetTagLoaderTables(&GMvMovieTagLoaders());
    GMvInstallMovieInstances(loader.GetPtr(), &AttachBmpClasses());
    GPtr<AttachBmpLog> log = GPtr<AttachBmpLog>::Adopt(new AttachBmpLog);
    GPtr<moviefixture::MemOpener> opener = GPtr<moviefixture::MemOpener>::Adopt(new moviefixture::MemOpener);
    GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport);
    GPtr<GMvImageCreator> images = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(true));
    GPtr<GMvRenderConfig> config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer, 0));
    GPtr<GMvMeshCacheManager> meshes = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
    loader->SetState(GMvState_Log, log.GetPtr());
    loader->SetState(GMvState_FileOpener, opener.GetPtr());
    loader->SetState(GMvState_ZlibSupport, zlib.GetPtr());
    loader->SetState(GMvState_ImageCreator, images.GetPtr());
    loader->SetState(GMvRenderConfig::StateTypeNumber, config.GetPtr());
    loader->SetState(GMvMeshCacheManager::StateTypeNumber, meshes.GetPtr());
    opener->Files["ui/bitmap.swf"] = AttachBmpMovie();

    GPtr<GMvMovieDefImpl> movie = GPtr<GMvMovieDefImpl>::Adopt(loader->CreateMovie("ui/bitmap.swf", 1));
    ASSERT_TRUE(movie);
    GMvMovieDef::MemoryParams params;
    GPtr<GMvMovieRoot> root =
        GPtr<GMvMovieRoot>::Adopt(static_cast<GMvMovieRoot*>(movie->CreateInstance(params, false)));
    ASSERT_TRUE(root);
    GViewport vp;
    vp.SurfaceWidth = vp.SurfaceHeight = vp.ViewWidth = vp.ViewHeight = vp.ClipWidth = vp.ClipHeight = kSize;
    root->SetViewport(vp);
    root->SetBackgroundAlpha(0.0f);
    root->Advance(0.0f);
    ASSERT_EQ(log->Lines, (std::vector<std::string>{"16", "16", "6"}));

    Clear(0, 0, 0, 0);
    root->Display();
    pglFinish();
    int left = kSize, top = kSize, right = -1, bottom = -1;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const RGBA c = Pixel(x, y);
            if (c.r > 200 && c.g < 60 && c.b < 60) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(right, 0) << "no red pixel drawn";
    EXPECT_EQ(left, 20);
    EXPECT_EQ(top, 10);
    EXPECT_EQ(right, 35);
    EXPECT_EQ(bottom, 25);
    EXPECT_TRUE(Near(Pixel(8, 8), 0, 0, 0));
    root = nullptr;
    movie = nullptr;
    loader = nullptr;
}

}  // namespace
}  // namespace gl2test
