#pragma once

// Movies drawn by the real OpenGL 2 renderer (Xvfb with Mesa) and read back:
// a player of one movie served from memory, the start of a field's first
// line as it laid it out, boxes of read-back pixels, and FreeType's own
// rendering of a text as the independent reference for text drawn.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/mem_opener.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/zlib_support.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/player_setup.h"
#include "movieplayer/renderer/gl2/gl2_fixture.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/tags/tag_loaders.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "tests/movieplayer/textfields/field_movie_tags.h"
#include "tools/movie/movie_edit_text_writer.h"
#include "tools/movie/movie_writer.h"

namespace gl2test {

// One movie played from memory: the player's tags and instances over
// classes, a log of its own, zlib, and with a renderer the config and mesh
// cache it draws through. Members go in reverse order, the root first.
class MemoryMoviePlayer {
public:
    explicit MemoryMoviePlayer(GRenderer* renderer = nullptr, const GASScriptClassTable* classes = nullptr)
    {
        // The player's set-up with the loader alone (the text factory goes
        // on where a test asks for fields); the movies drawn run no script
        // unless they bring their classes.
        GMvPlayerConfig config;
        config.Opener = GPtr<GMvFileOpenerBase>(Opener.GetPtr());
        config.Log = GPtr<GMvLog>(Log.GetPtr());
        config.Classes = classes ? classes : &GMvPlayerClassTable();
        config.TextFields = config.Fonts = config.Images = config.RenderCaches = config.TextStates = false;
        config.Sound = GMvPlayerConfig::SoundKind::None;
        Player = GMvCreatePlayerLoader(config);
        if (!Player) return;
        Lib = GPtr<GMvResourceLib>(Player->GetResourceLib());
        Loader = GPtr<GMvLoaderImpl>(Player->GetLoaderImpl());
        if (renderer) {
            Loader->SetState(GMvRenderConfig::StateTypeNumber,
                             GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(renderer, 0)).GetPtr());
            Loader->SetState(GMvMeshCacheManager::StateTypeNumber,
                             GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false)).GetPtr());
        }
    }
    // Images stay image data instead of becoming textures at load.
    void KeepImagesAsData()
    {
        Loader->SetState(GMvState_ImageCreator, GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(true)).GetPtr());
    }
    // Serves bytes under url, loads them and makes the root, its viewport a
    // square of pixels and its background clear; no frame runs yet. False
    // when either step fails.
    bool Start(const std::string& url, std::vector<uint8_t> bytes, int pixels)
    {
        if (!Loader) return false;
        Opener->Files[url] = std::move(bytes);
        Movie = Loader->CreateMovie(url.c_str(), 1);
        if (!Movie) return false;
        GMvMovieDef::MemoryParams params;
        Root = GStaticPtrCast<GMvMovieRoot>(Movie->CreateInstance(params, false));
        if (!Root) return false;
        GViewport vp;
        vp.SurfaceWidth = vp.SurfaceHeight = vp.ViewWidth = vp.ViewHeight = vp.ClipWidth = vp.ClipHeight = pixels;
        Root->SetViewport(vp);
        Root->SetBackgroundAlpha(0.0f);
        return true;
    }
    // Start with the field factory on the root, then the first frame.
    bool StartWithFields(const std::string& url, std::vector<uint8_t> bytes, int pixels)
    {
        if (!Start(url, std::move(bytes), pixels)) return false;
        Root->SetCharacterFactory(&FieldFactory);
        Root->Advance(0.0f);
        return true;
    }
    // The field at depth of level 0, or null.
    GMvEditTextCharacter* FieldAt(int depth) const
    {
        GMvSprite* level = Root ? Root->GetLevelMovie(0) : nullptr;
        return level ? dynamic_cast<GMvEditTextCharacter*>(level->GetCharacterAtDepth(depth)) : nullptr;
    }
    // Every message logged, for failure output.
    std::string LogText() const
    {
        std::string s;
        for (const auto* lines : {&Log->Traces, &Log->Others})
            for (const std::string& line : *lines) s += line + "\n";
        return s;
    }

    std::unique_ptr<GMvPlayerLoader> Player;  // goes last
    GPtr<GMvResourceLib> Lib;
    GPtr<GMvLoaderImpl> Loader;
    GPtr<MovieTraceLog> Log = GPtr<MovieTraceLog>::Adopt(new MovieTraceLog);
    GPtr<moviefixture::MemOpener> Opener = GPtr<moviefixture::MemOpener>::Adopt(new moviefixture::MemOpener);
    GMvEditTextFactory FieldFactory;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
};

// One frame of a square stage of pixels: what w holds, then field e placed
// at depth 1.
inline std::vector<uint8_t> OneFieldMovie(moviewriter::Writer& w, const moviewriter::EditText& e, int pixels)
{
    moviewriter::DefineEditText(w, e);
    fieldmovie::PlaceCharacter(w, e.id, 1);
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader header;
    header.xMax = pixels * 20;
    header.yMax = pixels * 20;
    return moviewriter::SimpleMovie(moviewriter::Signature::FWS, header, w.Take());
}

// Where a field's first line starts, in pixels of the stage (the field is
// not moved: its space is the stage's): its baseline and the pen's start.
struct LineStart {
    float baseline = 0, penX = 0;
};

inline bool FirstLineStart(GMvEditTextCharacter* field, LineStart* out)
{
    GMvTextDocView* doc = field->GetDocument();
    doc->ForceReformat();
    const GMvTextLineBuffer::Line* line = doc->GetLineBuffer().GetLine(0);
    if (!line) return false;
    out->baseline = (doc->GetTextRect().Top + float(line->GetOffsetY()) + float(line->GetBaseLineOffset())) / 20.0f;
    out->penX = (doc->GetTextRect().Left + float(line->GetOffsetX())) / 20.0f;
    return true;
}

// The smallest box around some pixels; right < 0 when there are none.
struct PixelBox {
    int left, top, right, bottom;
};

// FreeType's own rendering of text in the face at size px: the ink box
// relative to the pen's start on the baseline (pixels above the baseline are
// negative) and the sum of the advances.
struct FreeTypeInk {
    int left = 1 << 20, top = 1 << 20, right = -(1 << 20), bottom = -(1 << 20);
    double advance = 0;
};

inline bool RenderWithFreeType(const char* fontPath, const std::string& text, int px, FreeTypeInk* out)
{
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) return false;
    FT_Face face = nullptr;
    bool ok = FT_New_Face(lib, fontPath, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) == 0;
    double pen = 0;
    for (size_t i = 0; ok && i < text.size(); ++i) {
        ok = FT_Load_Char(face, FT_ULong(text[i]), FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0;
        if (!ok) break;
        const FT_GlyphSlot g = face->glyph;
        const int x0 = int(pen) + g->bitmap_left;
        for (unsigned y = 0; y < g->bitmap.rows; ++y)
            for (unsigned x = 0; x < g->bitmap.width; ++x)
                if (g->bitmap.buffer[y * unsigned(g->bitmap.pitch) + x] > 128) {
                    out->left = std::min(out->left, x0 + int(x));
                    out->right = std::max(out->right, x0 + int(x));
                    out->top = std::min(out->top, -g->bitmap_top + int(y));
                    out->bottom = std::max(out->bottom, -g->bitmap_top + int(y));
                }
        pen += double(g->linearHoriAdvance) / 65536.0;
    }
    out->advance = pen;
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok;
}

class GLMovieTest : public GL2Test {
protected:
    // Clears the target to the colour, displays the root and waits for the
    // drawing, ready for reading back.
    void DisplayRoot(GMvMovieRoot* root, int r, int g, int b, int a = 255)
    {
        Clear(r, g, b, a);
        root->Display();
        pglFinish();
    }
    // The box of the pixels in (x0, y0) - (x1, y1), both included, that
    // match.
    template <class Match>
    PixelBox FindPixels(Match match, int x0 = 0, int y0 = 0, int x1 = kSize - 1, int y1 = kSize - 1)
    {
        PixelBox box{kSize, kSize, -1, -1};
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (match(Pixel(x, y))) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                }
        return box;
    }
};

}  // namespace gl2test
