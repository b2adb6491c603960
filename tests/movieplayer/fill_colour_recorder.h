#pragma once
// A renderer that draws nothing and records the fill colour of each indexed
// triangle list drawn, for tests that check which shapes and styles a played
// movie draws.
#include <cstdint>
#include <vector>

#include "movieplayer/renderer/null_renderer.h"

class FillColourRecorder : public NullRendererBase {
public:
    // gameCaps: report the capabilities of the game's renderer rather than
    // the null renderer's.
    explicit FillColourRecorder(bool gameCaps = false) : GameCaps(gameCaps) {}
    bool GetRenderCaps(RenderCaps* caps) override
    {
        if (!GameCaps) return NullRendererBase::GetRenderCaps(caps);
        caps->CapBits = 0x8F30C;
        caps->VertexFormats = 0x1E;
        return true;
    }
    void FillStyleColor(GColor c) override { Fill = c.Raw; }
    void DrawIndexedTriList(int, int, int, int, int) override { Drawn.push_back(Fill); }
    uint32_t Fill = 0;
    std::vector<uint32_t> Drawn;

private:
    bool GameCaps;
};
