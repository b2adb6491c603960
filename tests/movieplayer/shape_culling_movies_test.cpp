// Shapes of a played movie are culled against the root's visible frame: a
// shape placed wholly off the stage is not drawn, one touching the stage is,
// and the no-culling render flag draws both.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/fill_colour_recorder.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/mesh_cache.h"
#include "support/swf_asm.h"

namespace {

class ShapeCullingMovies : public MovieRunnerTest<> {
protected:
    void SetUp() override { OpenRunner(); }
    void TearDown() override
    {
        Root = nullptr;
        Config = nullptr;
        Meshes = nullptr;
        Renderer = nullptr;
        MovieRunnerTest::TearDown();
    }
    // Colours drawn by one display of a 550x400 movie with a red square at
    // x (twips) and a green one on the stage, under the render flags.
    std::vector<uint32_t> Draw(int32_t redX, unsigned renderFlags)
    {
        swfasm::Movie m(8, 550, 400);
        m.RectShape(1, 0, 0, 400, 400, 255, 0, 0);
        m.RectShape(2, 0, 0, 400, 400, 0, 255, 0);
        swfasm::Place red;
        red.depth = 1;
        red.id = 1;
        red.hasMatrix = true;
        red.x = redX;
        m.PlaceObject2(red);
        m.Place(2, 2);
        m.ShowFrame();
        EXPECT_EQ(m.AsmError, "");
        // On the loader, as the game sets its drawing states.
        // With the capabilities of the game's renderer.
        Renderer = GPtr<FillColourRecorder>::Adopt(new FillColourRecorder(true));
        Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer.GetPtr(), renderFlags));
        Meshes = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
        Impl->SetState(GMvRenderConfig::StateTypeNumber, Config.GetPtr());
        Impl->SetState(GMvMeshCacheManager::StateTypeNumber, Meshes.GetPtr());
        if (!PlayMovie("cull" + std::to_string(++Count) + ".swf", m.Finish())) return {};
        Root->Advance(0.0f);
        Root->Display();
        std::vector<uint32_t> colours = Renderer->Drawn;
        std::sort(colours.begin(), colours.end());
        colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
        return colours;
    }

    GPtr<FillColourRecorder> Renderer;
    GPtr<GMvRenderConfig> Config;
    GPtr<GMvMeshCacheManager> Meshes;
    unsigned Count = 0;
};

TEST_F(ShapeCullingMovies, ShapesOffTheStageAreNotDrawnUnlessCullingIsOff)
{
    const uint32_t red = GColor(255, 0, 0, 255).Raw, green = GColor(0, 255, 0, 255).Raw;
    struct Row {
        int32_t redX;
        unsigned flags;
        std::vector<uint32_t> drawn;
    };
    // The stage is 11000 twips wide; the square is 400 wide.
    const Row rows[] = {
        {20000, 0, {green}},
        {11000, 0, {red, green}},  // its left edge touches the stage's right edge
        {-400, 0, {red, green}},   // its right edge touches the stage's left edge
        {-401, 0, {green}},
        {20000, GMvRenderConfig::RF_NoViewCull, {red, green}},
    };
    for (const Row& row : rows) {
        std::vector<uint32_t> want = row.drawn;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Draw(row.redX, row.flags), want) << "red at " << row.redX << ", flags " << row.flags;
    }
}

}  // namespace
