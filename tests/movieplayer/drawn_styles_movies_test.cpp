// A clip that a script draws with hundreds of fill and line styles: every
// style is drawn in its own colour and a hit test strokes with the width of
// the style its path names, however many styles came before.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/fill_colour_recorder.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/mesh_cache.h"
#include "support/swf_asm.h"

namespace {

class DrawnStylesMovies : public MovieRunnerTest<> {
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

    GPtr<FillColourRecorder> Renderer;
    GPtr<GMvRenderConfig> Config;
    GPtr<GMvMeshCacheManager> Meshes;
};

TEST_F(DrawnStylesMovies, EveryStyleOfAManyStyledDrawingDrawsAndHitTestsAsItsOwn)
{
    constexpr unsigned Squares = 300;
    // Square i: fill 0x010000 + i, a 1-pixel outline 0x020000 + i. Then a
    // 40-pixel blue line, the shape's 301st line style, from (100, 300) to
    // (400, 300) and on to (400, 380), and hit tests 15 and 30 pixels below
    // the middle of its first segment, inside the drawing's bounds.
    swfasm::Movie m(8, 550, 400);
    m.Actions(
         "push 0; storeregister 1; pop\n"
         "next: push r1, 65536; add2; push 1, '_root'; getvariable; push 'beginFill'; callmethod; pop\n"
         "push r1, 131072; add2; push 1, 2, '_root'; getvariable; push 'lineStyle'; callmethod; pop\n"
         "push 0, 0, 2, '_root'; getvariable; push 'moveTo'; callmethod; pop\n"
         "push 0, 10, 2, '_root'; getvariable; push 'lineTo'; callmethod; pop\n"
         "push 10, 10, 2, '_root'; getvariable; push 'lineTo'; callmethod; pop\n"
         "push 10, 0, 2, '_root'; getvariable; push 'lineTo'; callmethod; pop\n"
         "push 0, 0, 2, '_root'; getvariable; push 'lineTo'; callmethod; pop\n"
         "push 0, '_root'; getvariable; push 'endFill'; callmethod; pop\n"
         "push r1, 1; add2; storeregister 1; push " +
         std::to_string(Squares) +
         "; less2; if next\n"
         "push 255, 40, 2, '_root'; getvariable; push 'lineStyle'; callmethod; pop\n"
         "push 300, 100, 2, '_root'; getvariable; push 'moveTo'; callmethod; pop\n"
         "push 300, 400, 2, '_root'; getvariable; push 'lineTo'; callmethod; pop\n"
         "push 380, 400, 2, '_root'; getvariable; push 'lineTo'; callmethod; pop\n"
         "push true, 315, 250, 3, '_root'; getvariable; push 'hitTest'; callmethod; trace\n"
         "push true, 330, 250, 3, '_root'; getvariable; push 'hitTest'; callmethod; trace\n"
         "stop")
        .ShowFrame();
    ASSERT_EQ(m.AsmError, "");

    Renderer = GPtr<FillColourRecorder>::Adopt(new FillColourRecorder);
    Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer.GetPtr(), 0));
    Meshes = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
    Impl->SetState(GMvRenderConfig::StateTypeNumber, Config.GetPtr());
    Impl->SetState(GMvMeshCacheManager::StateTypeNumber, Meshes.GetPtr());
    ASSERT_TRUE(PlayMovie("styles.swf", m.Finish()));
    EXPECT_EQ(Log->Traces, (std::vector<std::string>{"true", "false"})) << Others();

    Root->Display();
    std::vector<uint32_t> drawn = Renderer->Drawn;
    std::sort(drawn.begin(), drawn.end());
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < Squares; ++i) {
        want.push_back(0xFF010000u + i);
        want.push_back(0xFF020000u + i);
    }
    want.push_back(0xFF0000FFu);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(drawn, want);
}

}  // namespace
