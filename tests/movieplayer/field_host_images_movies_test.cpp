// Pictures for text fields with the player's own class table, as the game
// installs it: an IMG tag naming a host image reaches the image loader that
// the host put into the movie's states (and draws nothing, with a warning,
// when there is none), and BitmapData finds the movie's exported bitmaps,
// which is where the images of setImageSubstitutions come from.
#include <strings.h>
#include <cstdarg>

#include <cstdio>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/builtins/as_bitmap_data.h"
#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "tools/movie/movie_edit_text_writer.h"
#include "tools/movie/movie_image_writer.h"
#include "tools/movie/movie_writer.h"

// Knows one host image, 24 x 12 pixels, under a scheme in any case, and
// notes every URL it is asked for.
class HostImagesLoader : public GMvImageLoader {
public:
    GImageInfoBase* LoadImage(const char* url) override
    {
        Urls.push_back(url);
        if (strcasecmp(url, "img://icons/star") != 0) return nullptr;
        return new GImageInfo(static_cast<GTexture*>(nullptr), 24, 12);
    }
    std::vector<std::string> Urls;
};

class HostImagesLog : public GMvLog {
public:
    void LogMessageVarg(unsigned, const char* format, va_list args) override
    {
        char buffer[1024];
        vsnprintf(buffer, sizeof buffer, format, args);
        Lines.push_back(buffer);
    }
    std::vector<std::string> Lines;
};

namespace {

// The exported square "square" and an HTML field at depth 1.
std::vector<uint8_t> HostImagesMovie()
{
    moviewriter::Writer w;
    w.Tag(36, moviewriter::SolidLosslessBody(5, 16, 16, 0xFF, 0x00, 0x00, 0xFF));
    w.Tag(56, moviewriter::ExportBody({{5, "square"}}));
    moviewriter::EditText e;
    e.id = 1;
    e.xMax = 4000;
    e.yMax = 1000;
    e.html = true;
    e.readOnly = true;
    moviewriter::DefineEditText(w, e);
    moviewriter::Place p;
    p.depth = 1;
    p.hasId = true;
    p.id = 1;
    w.Tag(26, moviewriter::PlaceObject2Body(p));
    w.ShowFrame();
    w.End();
    return moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take());
}

}  // namespace

class FieldHostImages : public MovieLoaderTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Log = GPtr<HostImagesLog>::Adopt(new HostImagesLog);
        OpenLoader(Log.GetPtr(), &GMvPlayerClassTable());
        GMvImageCreator* creator = new GMvImageCreator(true);
        Impl->SetState(GMvState_ImageCreator, creator);
        creator->Release();
        Loader = GPtr<HostImagesLoader>::Adopt(new HostImagesLoader);
        Opener->Files["ui/images.swf"] = HostImagesMovie();
    }
    void TearDown() override
    {
        Root = nullptr;
        Movie = nullptr;
        Impl->SetState(GMvState_ImageLoader, nullptr);
        Loader = nullptr;
        CloseLoader();
        Log = nullptr;
        GameHeapTest::TearDown();
    }
    GMvEditTextCharacter* Load()
    {
        Movie = Impl->CreateMovie("ui/images.swf", 1);
        if (!Movie) return nullptr;
        GMvMovieDef::MemoryParams params;
        Root = GStaticPtrCast<GMvMovieRoot>(Movie->CreateInstance(params, false));
        if (!Root) return nullptr;
        Root->SetCharacterFactory(&Factory);
        Root->Advance(0.0f);
        GMvSprite* level = Root->GetLevelMovie(0);
        return level ? dynamic_cast<GMvEditTextCharacter*>(level->GetCharacterAtDepth(1)) : nullptr;
    }
    // The images the field's first line shows, in order.
    static std::vector<GMvTextImageDesc*> LineImages(GMvEditTextCharacter* field)
    {
        std::vector<GMvTextImageDesc*> out;
        GMvTextDocView* doc = field->GetDocument();
        doc->ForceReformat();
        const GMvTextLineBuffer::Line* line = doc->GetLineBuffer().GetLine(0);
        if (!line) return out;
        for (GMvTextLineBuffer::GlyphIterator it = line->Begin(); !it.IsFinished(); ++it)
            if (it.GetGlyph().HasFlag(GMvTextLineBuffer::GlyphEntry::Flag_Image)) out.push_back(it.GetImage());
        return out;
    }

    GPtr<HostImagesLog> Log;
    GPtr<HostImagesLoader> Loader;
    GMvEditTextFactory Factory;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
};

TEST_F(FieldHostImages, ImageTagsReachTheImageLoaderOfTheMoviesStates)
{
    GMvEditTextCharacter* field = Load();
    ASSERT_NE(field, nullptr);
    const char* const html = "a<img src='IMG://icons/star'>b<img src='square'>";

    // No image loader: a warning, and the tag keeps its place without a picture.
    Log->Lines.clear();
    field->SetTextValue(html, true, false);
    EXPECT_EQ(Log->Lines, std::vector<std::string>{"ProcessImageTags: can't load the image 'IMG://icons/star'\n"});
    std::vector<GMvTextImageDesc*> images = LineImages(field);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->GetImageShape(), nullptr);
    ASSERT_NE(images[1]->GetImageShape(), nullptr);  // the export needs no loader
    EXPECT_EQ(images[1]->ScreenWidth, 320u);
    EXPECT_TRUE(Loader->Urls.empty());

    // The host's loader in the states: asked with the URL as written.
    Impl->SetState(GMvState_ImageLoader, Loader.GetPtr());
    Loader->Urls.clear();
    Log->Lines.clear();
    field->SetTextValue(html, true, false);
    EXPECT_TRUE(Log->Lines.empty()) << Log->Lines.front();
    EXPECT_EQ(Loader->Urls, std::vector<std::string>{"IMG://icons/star"});
    images = LineImages(field);
    ASSERT_EQ(images.size(), 2u);
    ASSERT_NE(images[0]->GetImageShape(), nullptr);
    EXPECT_EQ(images[0]->ScreenWidth, 480u);
    EXPECT_EQ(images[0]->ScreenHeight, 240u);
}

TEST_F(FieldHostImages, BitmapDataFindsExportsAndHostImages)
{
    GMvEditTextCharacter* field = Load();
    ASSERT_NE(field, nullptr);
    Impl->SetState(GMvState_ImageLoader, Loader.GetPtr());
    GASEnvironment* env = field->GetASEnvironment();
    ASSERT_NE(env, nullptr);
    const struct {
        const char* name;
        int w, h;  // 0: no bitmap
    } rows[] = {
        {"square", 16, 16},
        {"SQUARE", 16, 16},
        {"img://icons/star", 24, 12},
        {"missing", 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        GPtr<GASBitmapData> bitmap = GPtr<GASBitmapData>::Adopt(GASBitmapData::LoadBitmap(env, GString(r.name)));
        if (r.w == 0) {
            EXPECT_EQ(bitmap.GetPtr(), nullptr);
            continue;
        }
        ASSERT_NE(bitmap.GetPtr(), nullptr);
        ASSERT_NE(bitmap->GetImage(), nullptr);
        const GImageInfoBase* info = bitmap->GetImage()->GetImageInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(int(info->GetWidth()), r.w);
        EXPECT_EQ(int(info->GetHeight()), r.h);
    }
}
