// A picture inside a text field, drawn by the real OpenGL 2 renderer (Xvfb
// with Mesa) and read back: a movie built with the movie writer exports a
// 16 x 16 red bitmap, an HTML field shows it through an IMG tag, and the red
// pixels must stand on the line's baseline (one pixel of the image below
// it) at the start of the text.
#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/binding/exported_image_fixture.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/kernel/mem_file.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/zlib_support.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/renderer/gl2/gl2_fixture.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/tags/tag_loaders.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "tools/movie_edit_text_writer.h"
#include "tools/movie_image_writer.h"
#include "tools/movie_writer.h"

namespace gl2test {
namespace {

class FieldImageFile : public MemFile {
public:
    FieldImageFile(std::vector<uint8_t> bytes, std::string path) : MemFile(std::move(bytes)), Path(std::move(path)) {}
    const char* GetFilePath() override { return Path.c_str(); }
    std::string Path;
};

class FieldImageOpener : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char* url, int, int) override
    {
        auto it = Files.find(url);
        return it == Files.end() ? nullptr : new FieldImageFile(it->second, url);
    }
    int64_t GetFileModifyTime(const char*) override { return 0; }
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override
    {
        return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
    }
    std::map<std::string, std::vector<uint8_t>> Files;
};

class FieldImageLog : public GMvLog {
public:
    void LogMessageVarg(unsigned, const char* format, va_list args) override
    {
        char buffer[1024];
        vsnprintf(buffer, sizeof buffer, format, args);
        Text += buffer;
    }
    std::string Text;
};

class FieldImageGL : public GL2Test {};

TEST_F(FieldImageGL, ExportedBitmapStandsOnTheBaseline)
{
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
    GPtr<GMvLoaderImpl> loader = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(lib.GetPtr(), false));
    loader->SetTagLoaderTables(&GMvMovieTagLoaders());
    GMvInstallMovieInstances(loader.GetPtr());
    GPtr<FieldImageLog> log = GPtr<FieldImageLog>::Adopt(new FieldImageLog);
    GPtr<FieldImageOpener> opener = GPtr<FieldImageOpener>::Adopt(new FieldImageOpener);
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

    // A 64 x 64 pixel stage; the field covers it, its text starts with the
    // picture (vspace 0: image row 15 on the baseline).
    moviewriter::Writer w;
    w.Tag(36, RedSquareLosslessBody(5));
    w.Tag(56, moviewriter::ExportBody({{5, "square"}}));
    moviewriter::EditText e;
    e.id = 1;
    e.xMax = 1280;
    e.yMax = 1280;
    e.html = true;
    e.readOnly = true;
    e.noSelect = true;
    e.hasText = true;
    e.text = "<img src='square'>";
    moviewriter::DefineEditText(w, e);
    moviewriter::Place p;
    p.depth = 1;
    p.hasId = true;
    p.id = 1;
    w.Tag(26, moviewriter::PlaceObject2Body(p));
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader header;
    header.xMax = 1280;
    header.yMax = 1280;
    opener->Files["ui/picture.swf"] = moviewriter::SimpleMovie(moviewriter::Signature::FWS, header, w.Take());

    GPtr<GMvMovieDefImpl> movie = GPtr<GMvMovieDefImpl>::Adopt(loader->CreateMovie("ui/picture.swf", 1));
    ASSERT_TRUE(movie) << log->Text;
    GMvMovieDef::MemoryParams params;
    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(static_cast<GMvMovieRoot*>(movie->CreateInstance(params, false)));
    ASSERT_TRUE(root);
    GMvEditTextFactory factory;
    root->SetCharacterFactory(&factory);
    GViewport vp;
    vp.SurfaceWidth = vp.SurfaceHeight = vp.ViewWidth = vp.ViewHeight = vp.ClipWidth = vp.ClipHeight = kSize;
    root->SetViewport(vp);
    root->SetBackgroundAlpha(0.0f);
    root->Advance(0.0f);
    GMvSprite* level = root->GetLevelMovie(0);
    ASSERT_NE(level, nullptr);
    auto* field = dynamic_cast<GMvEditTextCharacter*>(level->GetCharacterAtDepth(1));
    ASSERT_NE(field, nullptr) << log->Text;
    GMvTextDocView* doc = field->GetDocument();
    doc->ForceReformat();
    const GMvTextLineBuffer::Line* line = doc->GetLineBuffer().GetLine(0);
    ASSERT_NE(line, nullptr);
    // Where the baseline and the pen start lie, in pixels of the stage.
    const float baseline = (doc->GetTextRect().Top + float(line->GetOffsetY()) + float(line->GetBaseLineOffset())) / 20.0f;
    const float penX = (doc->GetTextRect().Left + float(line->GetOffsetX())) / 20.0f;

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
    ASSERT_GE(right, 0) << "no red pixel drawn; " << log->Text;
    EXPECT_EQ(right - left + 1, 16);
    EXPECT_EQ(bottom - top + 1, 16);
    // The top of row 15 (the image's last) is the baseline: the row is the
    // pixel just below it, and the image rises 15 pixels above it.
    EXPECT_NEAR(float(bottom), baseline, 0.5f) << "baseline " << baseline;
    EXPECT_NEAR(float(top), baseline - 15.0f, 0.5f) << "baseline " << baseline;
    EXPECT_NEAR(float(left), penX, 0.5f) << "pen " << penX;
    root = nullptr;
    movie = nullptr;
    loader = nullptr;
}

}  // namespace
}  // namespace gl2test
