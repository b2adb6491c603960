// The level builder's reading of a description: looping tiles whose element
// cells leave part of the tile empty are refused, since every repeat of the
// tile would show the gap.
#include <gtest/gtest.h>

#include <string>

#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"
#include "tools/content/level_writer.h"

namespace {

// A level whose one looping layer has 1024 x 512 tiles, with `tiles` as its tile list.
std::string LoopDescription(const std::string& tiles, const std::string& tileSize = "tileWidth = 1024, tileHeight = 512")
{
    return "Level = { name = 'loops', width = 16, height = 8, layers = { { width = 2048, height = 512, "
           "distance = 100, loop = true, formation = 0, " +
           tileSize + ", tiles = { " + tiles + " } } } }";
}

bool Read(const std::string& description, levelwriter::Level& level, std::string& error)
{
    LuaLibManager::Initialize();
    bool read = false;
    {
        LuaObject lua;
        lua.NewState(nullptr);
        if (lua.DoString(description.c_str())) {
            read = levelwriter::ReadDescription(lua, level, error);
        } else {
            error = "the description does not run";
        }
    }
    LuaLibManager::Finalize();
    return read;
}

TEST(LevelDescription, LoopTilesMustBeCoveredByTheirCells)
{
    const std::string a = "{ texture = 'levels/loops/a.dds', x = 0, y = 0 }";
    const struct {
        const char* what;
        std::string tiles;
        bool accepted;
        const char* errorPart;
    } cases[] = {
        {"no cell size: the cell is the tile", "{ elements = { " + a + " } }", true, ""},
        {"a cell as large as the tile", "{ cellWidth = 1024, cellHeight = 512, elements = { " + a + " } }", true, ""},
        {"a larger cell", "{ cellWidth = 2048, cellHeight = 512, elements = { " + a + " } }", true, ""},
        {"half-width cell", "{ cellWidth = 512, cellHeight = 512, elements = { " + a + " } }", false,
         "tile 1: its cells of 512 x 512 leave part of the 1024 x 512 tile empty"},
        {"half-height cell", "{ cellWidth = 1024, cellHeight = 256, elements = { " + a + " } }", false, "tile 1"},
        {"two half cells side by side",
         "{ cellWidth = 512, cellHeight = 512, elements = { " + a + ", { texture = 'b', x = 512, y = 0 } } }", true,
         ""},
        {"two half cells, one out of place",
         "{ cellWidth = 512, cellHeight = 512, elements = { " + a + ", { texture = 'b', x = 600, y = 0 } } }", false,
         "tile 1"},
        {"a cell shifted off the tile's corner", "{ elements = { { texture = 'b', x = 16, y = 0 } } }", false,
         "tile 1"},
        {"the second tile is the short one",
         "{ elements = { " + a + " } }, { cellWidth = 1000, elements = { " + a + " } }", false, "tile 2"},
        {"a tile without elements is an authored gap", "{ elements = { } }", true, ""},
    };
    for (const auto& c : cases) {
        levelwriter::Level level;
        std::string error;
        EXPECT_EQ(Read(LoopDescription(c.tiles), level, error), c.accepted) << c.what << ": " << error;
        if (!c.accepted) {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST(LevelDescription, DefaultCellsFollowTheLayerKind)
{
    levelwriter::Level level;
    std::string error;
    const std::string description =
        "Level = { name = 'cells', width = 16, height = 8, layers = { "
        "{ width = 1024, height = 512, elements = { { texture = 'p', x = 0, y = 0 } } }, "
        "{ width = 2048, height = 512, loop = true, tileWidth = 768, tileHeight = 384, "
        "  tiles = { { elements = { { texture = 't', x = 0, y = 0 } } } } } } }";
    ASSERT_TRUE(Read(description, level, error)) << error;
    ASSERT_EQ(level.layers.size(), 2u);
    EXPECT_EQ(level.layers[0].grid.cellSize.x, 512.0f);
    EXPECT_EQ(level.layers[0].grid.cellSize.y, 512.0f);
    ASSERT_EQ(level.layers[1].tiles.size(), 1u);
    EXPECT_EQ(level.layers[1].tiles[0].grid.cellSize.x, 768.0f);
    EXPECT_EQ(level.layers[1].tiles[0].grid.cellSize.y, 384.0f);
}

TEST(LevelDescription, LoopingLayersNeedAPositiveTileSize)
{
    for (const char* size : {"tileWidth = 0, tileHeight = 512", "tileWidth = 1024, tileHeight = -4"}) {
        levelwriter::Level level;
        std::string error;
        EXPECT_FALSE(Read(LoopDescription("{ elements = { } }", size), level, error)) << size;
        EXPECT_NE(error.find("is not positive"), std::string::npos) << error;
    }
}

}  // namespace
