#include <gtest/gtest.h>

#include "render/renderer.h"
#include "support/recording_graphics.h"

namespace {

using namespace Rendering;
using test_support::RecordingGraphics;

class LayerRenderer : public cRenderer {
public:
    explicit LayerRenderer(RecordingGraphics& g) : cRenderer(60.0f, &g) {}

protected:
    void CreateViz() override {}
    void DoGameSpecificRendering(const Replay::sReplayPacket*) override {}
};

Sim::DetailElement LevelLayersElement(const char* path, uint32_t hash, float x, float y, int column, int row)
{
    Sim::DetailElement e;
    e.mTexturePath = path;
    e.mTextureHash = hash;
    e.mX = x;
    e.mY = y;
    e.mColumn = column;
    e.mRow = row;
    return e;
}

void AddRow(Sim::DetailElementGrid& grid, float y, std::vector<Sim::DetailElement> elements)
{
    Sim::DetailElementRow row;
    row.mY = y;
    row.mElements = std::move(elements);
    grid.mRows.push_back(std::move(row));
}

TEST(LevelLayersTest, PreloadCachesTheBoxAroundTheDefaultSpotAndEveryLoopTile)
{
    RecordingGraphics g;
    LayerRenderer renderer(g);
    Sim::LevelData level;
    level.mWidth = 100;  // 6400 x 6400 pixels
    level.mHeight = 100;
    Sim::LevelLayer layer;
    layer.mSize = Vect2(6400, 6400);  // play plane at scale 1, shift 0
    layer.mDistance = 0.0f;
    layer.mDetails.mCellSize = Vect2(512, 512);
    layer.mDetails.mGridId = 3;
    // No checkpoints: the box spans (1600, 900) to (4800, 2700), edges inclusive.
    AddRow(layer.mDetails, 387.0f, {LevelLayersElement("below", 1, 2000, 0, 0, 0)});
    AddRow(layer.mDetails, 388.0f,
           {LevelLayersElement("left-out", 2, 1087, 0, 0, 0), LevelLayersElement("left-in", 3, 1088, 0, 0, 0),
            LevelLayersElement("right-in", 4, 4800, 0, 0, 0), LevelLayersElement("right-out", 5, 4801, 0, 0, 0)});
    AddRow(layer.mDetails, 2700.0f, {LevelLayersElement("top-in", 6, 2000, 0, 0, 0)});
    AddRow(layer.mDetails, 2701.0f, {LevelLayersElement("above", 7, 2000, 0, 0, 0)});
    Sim::LoopLayerTiles::LoopTile tile;
    tile.mGrid.mGridId = 9;
    AddRow(tile.mGrid, 99999.0f, {LevelLayersElement("loop", 8, 99999, 0, 4, 5)});
    layer.mLoopTiles.mTiles.push_back(tile);
    level.mLayers.push_back(std::move(layer));

    renderer.PreloadLevelTiles(&level, "nowhere");
    EXPECT_EQ(g.Only("CacheLevelTile"),
              (std::vector<std::string>{"CacheLevelTile left-in 3 0 0 3", "CacheLevelTile right-in 4 0 0 3",
                                        "CacheLevelTile top-in 6 0 0 3", "CacheLevelTile loop 8 4 5 9"}));
}

TEST(LevelLayersTest, ColourPassDrawsVisibleTilesPredictsTheRestAndWalksLoopTiles)
{
    RecordingGraphics g;
    LayerRenderer renderer(g);
    Sim::LevelLayer layer;
    layer.mDepth = 2;
    layer.mSize = Vect2(1000, 1000);
    layer.mDistance = 0.0f;
    layer.mDetails.mCellSize = Vect2(100, 100);
    layer.mDetails.mGridId = 1;
    AddRow(layer.mDetails, 0.0f,
           {LevelLayersElement("seen", 11, 50, 0, 1, 2), LevelLayersElement("soon", 12, 700, 0, 3, 4)});
    layer.mLoopTiles.mTileSize = Vect2(200, 200);
    Sim::LoopLayerTiles::LoopTile tile;
    tile.mGrid.mCellSize = Vect2(100, 100);
    tile.mGrid.mGridId = 6;
    AddRow(tile.mGrid, 0.0f, {LevelLayersElement("loop", 13, 0, 0, 5, 6)});
    layer.mLoopTiles.mTiles.push_back(tile);

    Replay::sReplayPacket packet;
    Replay::sLayerReplayPacket lp;
    lp.mLayerID = 2;
    lp.mWindowX = 0;
    lp.mWindowY = 0;
    lp.mWindowWidth = 2;
    lp.mWindowHeight = 1;
    lp.mVirtualTiles = {0, -1};  // one tile at cell (0, 0), none at (1, 0)
    lp.mLoopOffset.remainder = Vect2(10, 0);
    packet.mLayerPackets.push_back(lp);

    const CameraView view(Vect2(0, 0), Vect2(400, 300));
    renderer.RenderLayer(RendererContext(), &packet, layer, view, Vect2(1000, 1000));
    EXPECT_EQ(g.calls,
              (std::vector<std::string>{
                  "Submit_Batch", "ClearHSLModifiers", "ClearTintModifiers", "SetBlendMode 1",
                  "SetTextureState 0 3 3 1 1 3", "TexturedLevelTile_Begin 1", "PushMatrix 2 1 1 0 0 0",
                  "TexturedLevelTile_SetInfo", "TexturedLevelTile_Submit seen 11 1 2 1", "PopMatrix 2",
                  // The loop tile at cell (0, 0), pulled back by the pixel remainder.
                  "PushMatrix 2 1 1 -10 0 0", "TexturedLevelTile_SetInfo", "TexturedLevelTile_Submit loop 13 5 6 6",
                  "PopMatrix 2", "TexturedLevelTile_End", "SetLayerBloomSettings 0 0 0"}));

    // The depth pass finds the same visible tiles, by hash only.
    g.calls.clear();
    renderer.RenderLayerZPrepass(&packet, layer, view, Vect2(1000, 1000));
    EXPECT_EQ(g.Only("ZLevelTile_Submit"), (std::vector<std::string>{"ZLevelTile_Submit 11", "ZLevelTile_Submit 13"}));
}

TEST(LevelLayersTest, HSLRecordOfTheLayerSetsModifiersAndBloom)
{
    RecordingGraphics g;
    LayerRenderer renderer(g);
    Replay::sReplayPacket packet;
    packet.mBackgroundBloomScale.mValue = 0.25f;
    Replay::sReplayPacket::HSLParams other, mine;
    other.mDepth = 4;
    other.mLayering = 1;  // not a level layer's record
    mine.mDepth = 4;
    mine.mValues[0] = 0.5f;
    mine.mValues[4] = 0.5f;
    packet.mHSLParams = {other, mine};
    renderer.ApplyHSLModifiers(&packet, 4);
    renderer.ApplyHSLModifiers(&packet, 5);
    EXPECT_EQ(g.calls, (std::vector<std::string>{"SetHSLModifiers 0.5 1 1 1", "SetTintModifiers 1 1 1 1",
                                                 "SetLayerBloomSettings 0.75 0.4 0.5", "ClearHSLModifiers",
                                                 "ClearTintModifiers"}));
}

}  // namespace
