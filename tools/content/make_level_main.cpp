// The level builder: compiles a level description (a Lua file defining the
// table "Level", see tools/content/levels/sample.lua) into the level's .slev, .vlev
// and .tlev files and its level script, packed into <out>/<name>/data.zip,
// with the tile textures it names in <out>/<name>/tiles.zip.
//
//   cmake --build build/release --target make_level
//   build/release/bin/make_level tools/content/levels/sample.lua data-pc/levels
//
// Texture files of tiles.zip are named in the table "tiles" as
// { file = "<path relative to the description>", name = "<entry name>" }.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/log.h"
#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"
#include "tools/content/level_writer.h"

namespace {

bool ReadHostFile(const std::filesystem::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The tile files of the description, read from beside it.
bool ReadTiles(LuaObject& lua, const std::filesystem::path& base, levelwriter::Level& level)
{
    if (!lua.PushTable("Level")) return false;
    bool ok = true;
    if (lua.PushTable("tiles")) {
        const int n = lua.GetCurrentTableSize();
        for (int i = 1; i <= n && ok; ++i) {
            if (!lua.PushTable(unsigned(i))) continue;
            std::string file, name;
            lua.GetString("file", file);
            lua.GetString("name", name);
            std::string bytes;
            if (name.empty() || !ReadHostFile(base / file, bytes)) {
                std::fprintf(stderr, "make_level: tile %d (%s) cannot be read\n", i, file.c_str());
                ok = false;
            }
            level.tiles[name] = bytes;
            lua.PopTable();
        }
        lua.PopTable();
    }
    lua.PopTable();
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_level <description.lua> <output folder>\n");
        return 2;
    }
    const std::filesystem::path description = argv[1];
    std::string text;
    if (!ReadHostFile(description, text)) {
        std::fprintf(stderr, "make_level: cannot read %s\n", argv[1]);
        return 1;
    }
    LuaLibManager::Initialize();
    LuaObject lua;
    lua.NewState(nullptr);
    if (!lua.DoString(text.c_str())) {
        std::fprintf(stderr, "make_level: %s does not run\n", argv[1]);
        return 1;
    }
    levelwriter::Level level;
    std::string error;
    if (!levelwriter::ReadDescription(lua, level, error)) {
        std::fprintf(stderr, "make_level: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!ReadTiles(lua, description.parent_path(), level)) return 1;
    if (!level.extras.count("vertex_buffers")) level.extras["vertex_buffers"] = levelwriter::BuildVertexBuffers(level);

    const std::filesystem::path folder = std::filesystem::path(argv[2]) / level.name;
    std::filesystem::create_directories(folder);
    if (!levelwriter::WriteArchives(level, folder.string())) {
        std::fprintf(stderr, "make_level: cannot write the archives in %s\n", folder.string().c_str());
        return 1;
    }
    std::printf("make_level: %s: %zu segments, %zu platforms, %zu layers -> %s\n", level.name.c_str(),
                level.segments.size(), level.platforms.size(), level.layers.size(), folder.string().c_str());
    LuaLibManager::Finalize();
    return 0;
}
