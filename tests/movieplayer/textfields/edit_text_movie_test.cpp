// A field placed by a movie's own timeline: DefineEditText and PlaceObject2
// written by the movie writers, read by the real tag loaders, placed through
// the factory the root was given and drawn by the root's display pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/renderer/null_renderer.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/tags/tag_loaders.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "tools/movie_edit_text_writer.h"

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

class EditTextMovieTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        Impl->SetTagLoaderTables(&GMvMovieTagLoaders());
        GMvInstallMovieInstances(Impl.GetPtr());
    }
    void TearDown() override
    {
        Root = nullptr;
        Movie = nullptr;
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
        moviewriter::Place p;
        p.depth = 1;
        p.hasId = true;
        p.id = 1;
        w.Tag(26, moviewriter::PlaceObject2Body(p));
        w.ShowFrame();
        w.End();
        Add("ui/field.swf", moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take()));
        Movie = Create("ui/field.swf");
        ASSERT_NE(Movie.GetPtr(), nullptr);
        GMvMovieDef::MemoryParams params;
        Root = GPtr<GMvMovieRoot>::Adopt(static_cast<GMvMovieRoot*>(Movie->CreateInstance(params, false)));
        ASSERT_NE(Root.GetPtr(), nullptr);
        if (withFactory) Root->SetCharacterFactory(&Factory);
        Renderer = GPtr<MovieFieldRecorder>::Adopt(new MovieFieldRecorder);
        Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer.GetPtr(), 0));
        Config->RenderFlags |= 0x100;  // the test sets no viewport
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

    GMvEditTextFactory Factory;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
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
    EXPECT_EQ(d[1], "line " + std::to_string(0xFF000000u) + " x4");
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
