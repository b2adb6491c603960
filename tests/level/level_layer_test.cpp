#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "level/level_layer.h"
#include "tests/support/log_capture.h"

namespace {

using Sim::DetailElement;
using Sim::DetailElementGrid;
using Sim::LoopLayerTiles;

// One version 7/8 element record: file, x, y and the ignored byte.
void OldElement(BinaryWriter& w, const std::string& file, int32_t x, int32_t y)
{
    w.Write(file);
    w.Write(x);
    w.Write(y);
    w.Write(uint8_t(0xEE));
}

TEST(DetailElementGrid, OldVersionsPlaceElementsByPositionAndNameTheLevelsTexture)
{
    for (unsigned version : {7u, 8u}) {
        std::vector<char> bytes;
        BinaryWriter w(bytes);
        w.Write(uint32_t(3));
        OldElement(w, "c:\\art\\rock_01.dds", 1000, 1500);
        OldElement(w, "art/sky.png", -100, 0);
        OldElement(w, "plain", 511, -513);
        BinaryReaderChecked r(bytes);
        DetailElementGrid grid;
        ASSERT_EQ(grid.LoadGrid(version, r, "cave", 4, -1), 3u);
        EXPECT_FALSE(r.mFailed);
        EXPECT_EQ(r.BytesLeft(), 0u);
        EXPECT_EQ(grid.mGridId, 4);
        EXPECT_EQ(grid.mCellSize.x, 512.0f);
        EXPECT_EQ(grid.mCellSize.y, 512.0f);
        // Rows ascend in y: -513, 0, 1500.
        ASSERT_EQ(grid.mRows.size(), 3u);
        const DetailElement& low = grid.mRows[0].mElements[0];
        const DetailElement& sky = grid.mRows[1].mElements[0];
        const DetailElement& rock = grid.mRows[2].mElements[0];
        EXPECT_EQ(rock.mTexturePath, "levels/cave/rock_01.dds");
        EXPECT_EQ(rock.mTextureHash, Util::Hash("rock_01"));
        EXPECT_EQ(rock.mColumn, 1);
        EXPECT_EQ(rock.mRow, 2);
        EXPECT_EQ(sky.mTexturePath, "levels/cave/sky.png");
        EXPECT_EQ(sky.mColumn, 0);  // -100 / 512 truncates toward zero
        EXPECT_EQ(sky.mX, -100.0f);
        EXPECT_EQ(low.mTexturePath, "levels/cave/plain");
        EXPECT_EQ(low.mTextureHash, Util::Hash("plain"));
        EXPECT_EQ(low.mColumn, 0);
        EXPECT_EQ(low.mRow, -1);
    }
}

TEST(DetailElementGrid, VersionNineReadsTheGridHeaderAndEveryElementField)
{
    std::vector<char> bytes;
    BinaryWriter w(bytes);
    w.Write(int32_t(12));
    w.Write(128.0f);
    w.Write(64.0f);
    w.Write(uint32_t(1));
    w.Write(std::string("tiles/a.dds"));
    w.Write(uint32_t(0xCAFEBABE));
    for (int32_t v : {-5, 7, 3, -2}) w.Write(v);
    BinaryReaderChecked r(bytes);
    DetailElementGrid grid;
    ASSERT_EQ(grid.LoadGrid(9, r, "ignored", 99, -1), 1u);
    EXPECT_EQ(grid.mGridId, 12);
    EXPECT_EQ(grid.mCellSize.x, 128.0f);
    EXPECT_EQ(grid.mCellSize.y, 64.0f);
    const DetailElement& e = grid.mRows.at(0).mElements.at(0);
    EXPECT_EQ(e.mTexturePath, "tiles/a.dds");
    EXPECT_EQ(e.mTextureHash, 0xCAFEBABEu);
    EXPECT_EQ(e.mX, -5.0f);
    EXPECT_EQ(e.mY, 7.0f);
    EXPECT_EQ(e.mColumn, 3);
    EXPECT_EQ(e.mRow, -2);
}

TEST(DetailElementGrid, RowsAscendInYAndEqualXGoesBeforeTheElementsAlreadyThere)
{
    DetailElementGrid grid;
    auto add = [&](float x, float y, const char* name) {
        DetailElement e;
        e.mX = x;
        e.mY = y;
        e.mTexturePath = name;
        grid.AddElement(e);
    };
    add(10, 100, "a");
    add(5, 100.0000005f, "b");  // within 0.000001: same row
    add(10, 100, "c");          // same x: before "a"
    add(0, 50, "d");
    add(0, 200, "e");
    ASSERT_EQ(grid.mRows.size(), 3u);
    EXPECT_EQ(grid.mRows[0].mY, 50.0f);
    EXPECT_EQ(grid.mRows[2].mY, 200.0f);
    std::string order;
    for (const DetailElement& e : grid.mRows[1].mElements) order += e.mTexturePath;
    EXPECT_EQ(order, "bca");
    EXPECT_EQ(grid.CountElements(), 5u);
}

// A version 8 loop layer body: tile size, formation, tiles, start index.
std::vector<char> LoopSection(const std::vector<int>& tileElementCounts, int32_t declaredCount)
{
    std::vector<char> bytes;
    BinaryWriter w(bytes);
    w.Write(true);
    w.Write(int32_t(256));
    w.Write(int32_t(128));
    w.Write(int32_t(1));
    w.Write(declaredCount);
    for (int n : tileElementCounts) {
        w.Write(uint32_t(n));
        for (int k = 0; k < n; ++k) OldElement(w, "t.dds", k * 10, 0);
        w.Write(int32_t(n + 1));  // weight
        for (uint32_t edge : {1u, 2u, 3u, 4u}) w.Write(edge);
    }
    w.Write(int32_t(1));  // start tile
    return bytes;
}

TEST(LoopLayerTiles, OldVersionsNumberTheElementsOfEveryTileAcrossTheLayer)
{
    const std::vector<char> bytes = LoopSection({5, 0, 30}, 3);
    BinaryReaderChecked r(bytes);
    LoopLayerTiles tiles;
    ASSERT_TRUE(tiles.LoadLoopTiles(8, r, "lvl", 2));
    EXPECT_FALSE(r.mFailed);
    EXPECT_EQ(r.BytesLeft(), 0u);
    ASSERT_EQ(tiles.GetTiles().size(), 3u);
    EXPECT_EQ(tiles.GetTileFormation(), 1);
    EXPECT_EQ(tiles.GetTileSize().x, 256.0f);
    EXPECT_EQ(tiles.GetStartTileIndex(), 1);
    const auto& third = tiles.GetTiles()[2];
    EXPECT_EQ(third.mWeight, 31);
    EXPECT_EQ(third.mEdgePosX, 1u);
    EXPECT_EQ(third.mEdgeNegY, 4u);
    EXPECT_EQ(third.mGrid.mGridId, 2);
    const auto& row = third.mGrid.mRows.at(0).mElements;
    ASSERT_EQ(row.size(), 30u);
    // Elements 5 to 34: the first is column 5 row 0, the last column 14 row 1.
    EXPECT_EQ(row.front().mColumn, 5);
    EXPECT_EQ(row.front().mRow, 0);
    EXPECT_EQ(row.back().mColumn, 14);
    EXPECT_EQ(row.back().mRow, 1);
    EXPECT_TRUE(tiles.GetTiles()[1].mGrid.IsEmpty());
}

TEST(LoopLayerTiles, ClearFlagReadsNothingMore)
{
    std::vector<char> bytes = {0, 1, 2, 3};
    BinaryReaderChecked r(bytes);
    LoopLayerTiles tiles;
    EXPECT_FALSE(tiles.LoadLoopTiles(9, r, "lvl", 0));
    EXPECT_EQ(r.Offset(), 1u);
    EXPECT_TRUE(tiles.IsEmpty());
    EXPECT_EQ(tiles.GetTileFormation(), 2);
}

// Damaged counts never allocate past the data and leave no tiles or elements.
TEST(LoopLayerTiles, NegativeOrOversizedCountsYieldNothing)
{
    test_support::LogCapture log;
    struct Case {
        const char* name;
        std::vector<char> bytes;
        bool readerFails;
    };
    std::vector<Case> cases;
    cases.push_back({"negative tile count", LoopSection({}, -7), false});
    cases.push_back({"tile count past the data", LoopSection({1}, 0x7FFFFFFF), true});
    {
        std::vector<char> bytes = LoopSection({2}, 1);
        // The first tile's element count says four billion.
        const size_t countAt = 1 + 4 * 4;
        for (int i = 0; i < 4; ++i) bytes[countAt + i] = char(0xFF);
        cases.push_back({"element count past the data", bytes, true});
    }
    {
        std::vector<char> bytes = LoopSection({3}, 1);
        bytes.erase(bytes.end() - 9, bytes.end());
        cases.push_back({"truncated", bytes, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryReaderChecked r(c.bytes);
        LoopLayerTiles tiles;
        EXPECT_TRUE(tiles.LoadLoopTiles(8, r, "lvl", 0));
        EXPECT_TRUE(tiles.IsEmpty());
        EXPECT_EQ(r.mFailed, c.readerFails);
    }
}

TEST(DetailElementGrid, ElementCountPastTheDataFailsTheReaderAndAddsNothing)
{
    test_support::LogCapture log;
    for (unsigned version : {7u, 9u}) {
        std::vector<char> bytes;
        BinaryWriter w(bytes);
        if (version == 9) {
            w.Write(int32_t(0));
            w.Write(512.0f);
            w.Write(512.0f);
        }
        w.Write(uint32_t(1000000));
        OldElement(w, "x", 0, 0);
        BinaryReaderChecked r(bytes);
        DetailElementGrid grid;
        EXPECT_EQ(grid.LoadGrid(version, r, "lvl", 0, -1), 0u);
        EXPECT_TRUE(r.mFailed);
        EXPECT_TRUE(grid.IsEmpty());
    }
    EXPECT_TRUE(log.Contains("element count 1000000 does not fit"));
}

TEST(LoopLayerTiles, CalculateBoundsCoversTheBoxFromFloorToCeiling)
{
    struct Case {
        Vect2 tile, lower, upper;
        int32_t ix, iy;
        Vect2 fraction;
        int32_t x, y, w, h;
    };
    const Case cases[] = {
        {{64, 64}, {-1, 0}, {128, 64}, 0, 0, {0, 0}, -1, 0, 3, 1},
        {{64, 64}, {0, 0}, {64, 64}, 0, 0, {0, 0}, 0, 0, 1, 1},
        {{100, 50}, {10, 10}, {290, 60}, 2, -1, {0, 0}, 2, -1, 3, 2},
        {{100, 100}, {0, 0}, {100, 100}, 0, 0, {50, 0}, 0, 0, 2, 1},
        {{0, 64}, {0, 0}, {10, 10}, 0, 0, {0, 0}, 0, 0, 0, 0},  // no tile size: nothing
    };
    for (const Case& c : cases) {
        LoopLayerTiles tiles;
        tiles.mTileSize = c.tile;
        LoopLayerTiles::LoopOffset offset;
        offset.x = c.ix;
        offset.y = c.iy;
        offset.remainder = c.fraction;
        const cRectangleI r = tiles.CalculateBounds(c.lower, c.upper, offset);
        EXPECT_EQ(r.mX, c.x);
        EXPECT_EQ(r.mY, c.y);
        EXPECT_EQ(r.mWidth, c.w);
        EXPECT_EQ(r.mHeight, c.h);
    }
}

}  // namespace
