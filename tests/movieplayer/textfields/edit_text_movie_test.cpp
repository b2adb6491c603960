// A field placed by a movie's own timeline: DefineEditText and PlaceObject2
// written by the movie writers, read by the real tag loaders, placed through
// the factory the root was given and drawn by the root's display pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movieplayer/movie/movie_root.h"
#include "movieplayer/renderer/null_renderer.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/tags/tag_loaders.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "tests/movieplayer/textfields/field_movie_fixture.h"
#include "tools/movie/movie_edit_text_writer.h"

class MovieFieldRecorder : public NullRendererBase {
public:
    void FillStyleColor(GColor c) override { fill = c; }
    void LineStyleColor(GColor c) override { line = c; }
    void DrawIndexedTriList(int, int, int, int, int triangles) override
    {
        Draws.push_back("fill " + std::to_string(fill.Raw) + " x" + std::to_string(triangles));
    }
    void DrawLineStrip(int, int lines) override
    {
        Draws.push_back("line " + std::to_string(line.Raw) + " x" + std::to_string(lines));
    }
    std::vector<std::string> Draws;

private:
    GColor fill, line;
};

class EditTextMovieTest : public FieldMovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        OpenFieldLoader();
    }
    void TearDown() override
    {
        CloseMovie();
        Config = nullptr;
        Meshes = nullptr;
        Renderer = nullptr;
        MovieTest::TearDown();
    }
    // One frame: a bordered read-only field "Hello" placed at depth 1.
    void Load(bool withFactory)
    {
        moviewriter::Writer w;
        moviewriter::EditText e;
        e.id = 1;
        e.xMax = 2000;
        e.yMax = 400;
        e.border = true;
        e.readOnly = true;
        e.hasText = true;
        e.text = "Hello";
        moviewriter::DefineEditText(w, e);
        fieldmovie::PlaceCharacter(w, 1, 1);
        w.ShowFrame();
        w.End();
        ASSERT_TRUE(StartMovie("ui/field.swf", w.Take(), withFactory));
        Renderer = GPtr<MovieFieldRecorder>::Adopt(new MovieFieldRecorder);
        Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer.GetPtr(), 0));
        Config->RenderFlags |= GMvRenderConfig::RF_NoViewCull;  // the test sets no viewport
        Meshes = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
        Root->SetState(GMvRenderConfig::StateTypeNumber, Config.GetPtr());
        Root->SetState(GMvMeshCacheManager::StateTypeNumber, Meshes.GetPtr());
        Root->Advance(0.0f);
    }
    GMvCharacter* AtDepth1() const
    {
        GMvSprite* level = Root ? Root->GetLevelMovie(0) : nullptr;
        return level ? level->GetCharacterAtDepth(1) : nullptr;
    }

    GPtr<MovieFieldRecorder> Renderer;
    GPtr<GMvRenderConfig> Config;
    GPtr<GMvMeshCacheManager> Meshes;
};

TEST_F(EditTextMovieTest, TimelinePlacesAndDrawsABorderedField)
{
    Load(true);
    auto* field = dynamic_cast<GMvEditTextCharacter*>(AtDepth1());
    ASSERT_NE(field, nullptr) << AllLog();
    // Placing the field loaded it with the definition's text.
    EXPECT_STREQ(field->GetText(false).ToCStr(), "Hello");
    Root->Display();
    const std::vector<std::string>& d = Renderer->Draws;
    ASSERT_GE(d.size(), 2u);
    EXPECT_EQ(d[0], "fill " + std::to_string(0xFFFFFFFFu) + " x2");
    EXPECT_EQ(d[1], "fill " + std::to_string(0xFF000000u) + " x8");  // the border's four bars
    // Then the text: one drawing per glyph of "Hello".
    EXPECT_EQ(d.size(), 2u + 5u);
}

TEST_F(EditTextMovieTest, WithoutAFactoryTheDefinitionMakesItsOwnCharacter)
{
    Load(false);
    GMvCharacter* ch = AtDepth1();
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(dynamic_cast<GMvEditTextCharacter*>(ch), nullptr);
}
