// The root's display pass through a journaling renderer: the frame opens on
// the visible rectangle with the background, video under the levels, levels
// in ascending order, top-most characters above them, and the mesh cache's
// working set trimmed once the frame ends; nothing at all is drawn without a
// renderer or a visible level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/renderer/null_renderer.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/mesh_cache.h"

namespace {

class JournalRenderer : public NullRendererBase {
public:
    explicit JournalRenderer(std::vector<std::string>* journal) : pJournal(journal) {}
    void BeginDisplay(GColor background, const GViewport& viewport, float x0, float x1, float y0, float y1) override
    {
        pJournal->push_back("begin");
        Background = background.Raw;
        View = viewport;
        X0 = x0, X1 = x1, Y0 = y0, Y1 = y1;
    }
    void EndDisplay() override { pJournal->push_back("end"); }

    std::vector<std::string>* pJournal;
    uint32_t Background = 0;
    GViewport View;
    float X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
};

class DrawnSprite : public GMvSprite {
public:
    DrawnSprite(GMvMovieRoot* root, GMvMovieDefImpl* def, std::string name, std::vector<std::string>* journal)
        : GMvSprite(def ? def->GetDataDef() : nullptr, def, root, nullptr, 0x40000),
          Name(std::move(name)),
          pJournal(journal)
    {
    }
    void Display(GMvDisplayContext& context) override
    {
        pJournal->push_back(Name);
        LastPixelScale = context.PixelScale;
        LastViewMatrix = context.ViewportMatrix;
        CachedStatesValidWhileDrawn = (GetMovieRoot()->GetFlags() & GMvMovieRoot::Flag_CachedStatesValid) != 0;
    }
    std::string Name;
    std::vector<std::string>* pJournal;
    float LastPixelScale = 0;
    GMatrix2D LastViewMatrix;
    bool CachedStatesValidWhileDrawn = false;
};

class DrawnChild : public GMvASCharacter {
public:
    DrawnChild(GMvMovieRoot* root, GMvASCharacter* parent, std::vector<std::string>* journal)
        : GMvASCharacter(nullptr, root, parent, Object_Unknown), pJournal(journal)
    {
    }
    void Display(GMvDisplayContext&) override { pJournal->push_back("top-most"); }
    std::vector<std::string>* pJournal;
};

class JournalVideo : public GMvVideoProvider {
public:
    explicit JournalVideo(std::vector<std::string>* journal) : pJournal(journal) {}
    void Advance() override {}
    void Display(GRenderer*) override { pJournal->push_back("video"); }
    void Pause(bool) override {}
    bool IsActive() override { return true; }
    float GetNextFrameSeconds() override { return 0; }
    std::vector<std::string>* pJournal;
};

class DisplayPassTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        moviewriter::Writer w;
        w.ShowFrame();
        w.End();
        Add("ui/display.swf", moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take()));
        Movie = Create("ui/display.swf");
        ASSERT_NE(Movie.GetPtr(), nullptr);
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        Renderer = GPtr<JournalRenderer>::Adopt(new JournalRenderer(&Journal));
        Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer.GetPtr(), 0));
        Meshes = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
        Root->SetState(GMvRenderConfig::StateTypeNumber, Config.GetPtr());
        Root->SetState(GMvMeshCacheManager::StateTypeNumber, Meshes.GetPtr());
        // Placed out of order: drawing goes by level number.
        for (int level : {2, 0, 1}) {
            auto s = GPtr<DrawnSprite>::Adopt(
                new DrawnSprite(Root.GetPtr(), Movie.GetPtr(), "level " + std::to_string(level), &Journal));
            ASSERT_TRUE(Root->SetLevelMovie(level, s.GetPtr()));
            Levels.push_back(s);
        }
    }
    void TearDown() override
    {
        Levels.clear();
        Root = nullptr;
        Config = nullptr;
        Meshes = nullptr;
        Renderer = nullptr;
        Movie = nullptr;
        MovieTest::TearDown();
    }
    DrawnSprite* Level(int n) { return static_cast<DrawnSprite*>(Root->GetLevelMovie(n)); }

    std::vector<std::string> Journal;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
    GPtr<JournalRenderer> Renderer;
    GPtr<GMvRenderConfig> Config;
    GPtr<GMvMeshCacheManager> Meshes;
    std::vector<GPtr<DrawnSprite>> Levels;
};

TEST_F(DisplayPassTest, OneFrameDrawsVideoLevelsAndTopMostInOrder)
{
    GViewport v;
    v.SurfaceWidth = v.ViewWidth = 1100;
    v.SurfaceHeight = v.ViewHeight = 400;
    Root->SetViewport(v);
    Root->SetBackgroundColor(GColor(0xFF204060u));
    auto video = GPtr<JournalVideo>::Adopt(new JournalVideo(&Journal));
    Root->AddVideoProvider(video.GetPtr());
    Root->AddVideoProvider(video.GetPtr());
    EXPECT_EQ(Root->GetVideoProviderCount(), 1u);
    auto child = GPtr<DrawnChild>::Adopt(new DrawnChild(Root.GetPtr(), Level(1), &Journal));
    child->SetDepth(5);
    Root->AddTopmostLevelCharacter(child.GetPtr());
    Root->GetDirtyFlag(true);

    Root->Display();
    EXPECT_EQ(Journal, (std::vector<std::string>{"begin", "video", "level 0", "level 1", "level 2", "top-most", "end"}));
    EXPECT_EQ(Renderer->Background, 0xFF204060u);
    EXPECT_EQ(Renderer->View.ViewWidth, 1100);
    // showAll of 550 x 400 in 1100 x 400: the visible rectangle in twips.
    EXPECT_EQ(Renderer->X0, -5500.0f);
    EXPECT_EQ(Renderer->X1, 16500.0f);
    EXPECT_EQ(Renderer->Y0, 0.0f);
    EXPECT_EQ(Renderer->Y1, 8000.0f);
    EXPECT_FLOAT_EQ(Level(0)->LastPixelScale, 1.0f);
    EXPECT_FLOAT_EQ(Level(0)->LastViewMatrix.M[0][0], 0.05f);
    EXPECT_FLOAT_EQ(Level(0)->LastViewMatrix.M[0][2], 275.0f);
    EXPECT_TRUE(Level(0)->CachedStatesValidWhileDrawn);
    EXPECT_FALSE(Root->GetFlags() & GMvMovieRoot::Flag_CachedStatesValid);
    // Drawing never touches the dirty flag.
    EXPECT_FALSE(Root->GetDirtyFlag(false));

    Root->RemoveVideoProvider(video.GetPtr());
    Root->RemoveVideoProvider(video.GetPtr());
    EXPECT_EQ(Root->GetVideoProviderCount(), 0u);
}

TEST_F(DisplayPassTest, NothingIsDrawnWithoutAVisibleLevelOrARenderer)
{
    struct Case {
        const char* Name;
        bool Visible[3];
        bool HasRenderer;
        bool Draws;
    };
    const Case cases[] = {
        {"all visible", {true, true, true}, true, true},
        {"only level 2 visible", {false, false, true}, true, true},
        {"every level invisible", {false, false, false}, true, false},
        {"no renderer", {true, true, true}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Journal.clear();
        for (int l = 0; l < 3; ++l) Level(l)->SetVisible(c.Visible[l]);
        Config->SetRenderer(c.HasRenderer ? Renderer.GetPtr() : nullptr);
        Root->Display();
        if (c.Draws)
            ASSERT_EQ(Journal.size(), 5u);
        else
            EXPECT_TRUE(Journal.empty());
        EXPECT_FALSE(Root->GetFlags() & GMvMovieRoot::Flag_CachedStatesValid);
    }
}

TEST_F(DisplayPassTest, TheTessellationWorkingSetIsTrimmedPastItsLimit)
{
    GMvRenderGen* gen = Meshes->GetRenderGen();
    ASSERT_NE(gen, nullptr);
    const auto fill = [gen] {
        gen->Shape.Clear();
        gen->Shape.BeginPath(0, -1, 0, 0, 0);
        for (int i = 0; i < 5000; ++i) gen->Shape.AddVertex(float(i), float(i % 7));
    };
    fill();
    const unsigned filled = gen->GetNumBytes();
    Meshes->SetRenderGenMemLimit(filled + 1);
    Root->Display();
    EXPECT_EQ(gen->GetNumBytes(), filled) << "within its limit the working set stays";
    Meshes->SetRenderGenMemLimit(filled / 2);
    Root->Display();
    EXPECT_LT(gen->GetNumBytes(), filled / 2);
    // A limit of 0 means none.
    fill();
    Meshes->SetRenderGenMemLimit(0);
    Root->Display();
    EXPECT_EQ(gen->GetNumBytes(), filled);
}

}  // namespace
