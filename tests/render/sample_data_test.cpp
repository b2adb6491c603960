// The shipped sample content is what the builders of tools/ make from their
// descriptions: each file is built again in memory and compared with the one
// in the tree. A difference means a description or a builder changed without
// its output being written again (the commands are in each builder's header).
#include <gtest/gtest.h>
#include <physfs.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"
#include "tools/content/anim_writer.h"
#include "tools/content/drfx_writer.h"
#include "tools/content/level_writer.h"
#include "tools/content/texture_writer.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(DRASK_FIXTURES_DIR) / ".." / "..";

bool ReadHost(const fs::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Every file the builder makes must be in the tree, byte for byte.
void ExpectSameFiles(const fs::path& folder, const std::map<std::string, std::string>& built)
{
    for (const auto& [name, bytes] : built) {
        std::string shipped;
        ASSERT_TRUE(ReadHost(folder / name, shipped)) << (folder / name);
        EXPECT_TRUE(shipped == bytes) << (folder / name) << " differs from what the builder makes";
    }
}

// The entries of a zip archive, read through the virtual file system.
std::map<std::string, std::string> ZipEntries(const fs::path& zip)
{
    std::map<std::string, std::string> entries;
    const bool init = PHYSFS_isInit() == 0;
    if (init && PHYSFS_init(nullptr) == 0) return entries;
    if (PHYSFS_mount(zip.string().c_str(), "sample_data_check", 0) != 0) {
        char** names = PHYSFS_enumerateFiles("sample_data_check");
        for (char** n = names; n && *n; ++n) {
            const std::string path = std::string("sample_data_check/") + *n;
            PHYSFS_File* f = PHYSFS_openRead(path.c_str());
            if (!f) continue;
            const PHYSFS_sint64 length = PHYSFS_fileLength(f);
            std::string bytes(length > 0 && length < (64 << 20) ? size_t(length) : 0, '\0');
            if (!bytes.empty() && PHYSFS_readBytes(f, bytes.data(), bytes.size()) != PHYSFS_sint64(bytes.size()))
                bytes = "<cut short>";
            PHYSFS_close(f);
            entries[*n] = bytes;
        }
        PHYSFS_freeList(names);
        PHYSFS_unmount(zip.string().c_str());
    }
    if (init) PHYSFS_deinit();
    return entries;
}

TEST(SampleData, TexturesAreTheTextureBuildersOutput)
{
    ExpectSameFiles(kSource / "data", texwriter::SampleDataFiles());
    ExpectSameFiles(kSource / "tools/content/levels/sample_tiles", texwriter::SampleLevelTiles());
    ExpectSameFiles(kSource / "tests/fixtures/render/level_tiles", texwriter::ReadbackLevelTiles());
}

// The halo is stretched over the whole screen around the box the flicker
// leaves open: clear over that box, darker toward the edges, and soft, with
// no step between neighbouring texels that would show as a hard edge.
TEST(SampleData, TheHaloIsASoftVignette)
{
    const std::string dds = texwriter::SampleDataFiles().at("textures/halo.dds");
    constexpr size_t kHeader = 128;
    constexpr int kSize = 64;
    ASSERT_GE(dds.size(), kHeader + size_t(kSize * kSize * 4));
    uint32_t width = 0;
    std::memcpy(&width, dds.data() + 16, 4);
    ASSERT_EQ(width, uint32_t(kSize));
    auto alpha = [&](int x, int y) { return int(uint8_t(dds[kHeader + size_t(y * kSize + x) * 4 + 3])); };
    // The open box of a 1280 x 720 screen: x 295..1056, y 223..503.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float u = (x + 0.5f) / kSize * 1280.0f, v = (y + 0.5f) / kSize * 720.0f;
            if (u > 280 && u < 1070 && v > 210 && v < 515) {
                EXPECT_EQ(alpha(x, y), 0) << x << ", " << y;
            }
            if (x + 1 < kSize) {
                EXPECT_LE(std::abs(alpha(x + 1, y) - alpha(x, y)), 16) << x << ", " << y;
            }
            if (y + 1 < kSize) {
                EXPECT_LE(std::abs(alpha(x, y + 1) - alpha(x, y)), 16) << x << ", " << y;
            }
        }
    for (const auto& [x, y] : {std::pair{0, 0}, {kSize - 1, 0}, {0, kSize - 1}, {kSize - 1, kSize - 1}})
        EXPECT_GE(alpha(x, y), 0x40) << "corner " << x << ", " << y;
    EXPECT_GT(alpha(0, kSize / 2), 0x30) << "left edge";
    EXPECT_GT(alpha(kSize / 2, 0), 0x30) << "top edge";
}

// The player and the thugs differ in value and in hue at a glance: the
// luminance contrast of their colours (as the screen shows them) stays high,
// and at the screen's edge under the strongest low-health tint it still
// reads; the tint leaves the middle, where the fight is, in its colours.
TEST(SampleData, TheHeroAndTheThugsDifferInValueAndHueUnderTheLowHealthTint)
{
    struct Rgba {
        double r, g, b, a;
    };
    const auto texel = [](const std::string& file, int x, int y) {
        std::string dds;
        EXPECT_TRUE(ReadHost(kSource / "data" / file, dds)) << file;
        uint32_t width = 0;
        if (dds.size() >= 20) std::memcpy(&width, dds.data() + 16, 4);
        const size_t at = 128 + (size_t(y) * width + size_t(x)) * 4;
        if (dds.size() < at + 4) return Rgba{0, 0, 0, 0};
        const auto byte = [&](size_t i) { return uint8_t(dds[at + i]) / 255.0; };
        return Rgba{byte(2), byte(1), byte(0), byte(3)};
    };
    const auto luminance = [](const Rgba& c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    };
    const auto contrast = [&](const Rgba& a, const Rgba& b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    const auto hue = [](const Rgba& c) {
        return std::atan2(std::sqrt(3.0) * (c.g - c.b), 2 * c.r - c.g - c.b) * 180.0 / 3.14159265358979;
    };
    const auto under = [](const Rgba& c, const Rgba& tint) {
        return Rgba{c.r + (tint.r - c.r) * tint.a, c.g + (tint.g - c.g) * tint.a, c.b + (tint.b - c.b) * tint.a, 1};
    };
    // The default outfit is what the player wears; the bank of his figure looks the same.
    const Rgba hero = texel("textures/drask/drask.dds", 0, 0);
    const Rgba figure = texel("textures/hero/hero.dds", 0, 0);
    const Rgba thug = texel("textures/thug/thug.dds", 0, 0);
    EXPECT_NEAR(luminance(hero), luminance(figure), 1e-9);
    EXPECT_GT(contrast(hero, thug), 7.0);
    double hues = std::fabs(hue(hero) - hue(thug));
    hues = std::min(hues, 360.0 - hues);
    EXPECT_GT(hues, 90.0) << "hues " << hue(hero) << " and " << hue(thug);
    // The tint is drawn over the whole screen, its texture's alpha at most.
    const Rgba middle = texel("textures/redhalo.dds", 32, 32);
    const Rgba corner = texel("textures/redhalo.dds", 0, 0);
    EXPECT_EQ(middle.a, 0.0) << "the middle stays clear";
    EXPECT_GT(corner.a, 0.3) << "the edge reddens";
    EXPECT_GT(contrast(under(hero, corner), under(thug, corner)), 3.8);
}

// The status icons the renderer shows while the game loads or saves are
// pictures, each its own, on a clear ground: never a plain square.
TEST(SampleData, TheStatusIconsArePicturesOnAClearGround)
{
    const texwriter::Bank* globals = nullptr;
    for (const texwriter::Bank& bank : texwriter::SampleBanks())
        if (bank.name == "globals") globals = &bank;
    ASSERT_NE(globals, nullptr);
    std::map<std::string, std::string> seen;  // each icon's alpha texels
    for (const char* icon : {"loading_icon", "saving_icon", "disconnected_icon"}) {
        SCOPED_TRACE(icon);
        const texwriter::SubTexture* cut = nullptr;
        for (const texwriter::SubTexture& t : globals->textures)
            if (t.name == icon) cut = &t;
        ASSERT_NE(cut, nullptr);
        std::string dds;
        ASSERT_TRUE(ReadHost(kSource / "data/textures" / (cut->image + ".dds"), dds));
        constexpr size_t kHeader = 128;
        uint32_t width = 0;
        std::memcpy(&width, dds.data() + 16, 4);
        ASSERT_GE(width, uint32_t(cut->x + cut->w));
        ASSERT_GE(dds.size(), kHeader + size_t(width) * width * 4);
        int clear = 0, opaque = 0;
        std::string alphas;
        for (int y = cut->y; y < cut->y + cut->h; ++y)
            for (int x = cut->x; x < cut->x + cut->w; ++x) {
                const uint8_t a = uint8_t(dds[kHeader + (size_t(y) * width + size_t(x)) * 4 + 3]);
                clear += a == 0;
                opaque += a == 0xFF;
                alphas.push_back(char(a));
            }
        const int texels = cut->w * cut->h;
        EXPECT_GT(clear, texels / 4) << "the ground round the picture";
        EXPECT_GT(opaque, texels / 8) << "the picture";
        for (const auto& [other, texelsOfOther] : seen) EXPECT_NE(alphas, texelsOfOther) << "the same as " << other;
        seen[icon] = alphas;
    }
}

TEST(SampleData, AnimationsAndTheEffectAreBuiltFromTheirDescriptions)
{
    const struct {
        const char* description;
        const char* shipped;
    } anims[] = {
        {"tools/content/anims/hero.txt", "data/anims/hero.canim"},
        {"tools/content/anims/thug.txt", "data/anims/thug.canim"},
        {"tools/content/anims/drask_skin.txt", "data/textures/characters/drask.xml"},
        {"tools/content/anims/drask_armour_skin.txt", "data/textures/characters/drask_armour.xml"},
        {"tools/content/anims/platform_lift.txt", "data/animations/platform_lift.canim"},
    };
    for (const auto& a : anims) {
        std::string text, shipped, error;
        ASSERT_TRUE(ReadHost(kSource / a.description, text)) << a.description;
        ASSERT_TRUE(ReadHost(kSource / a.shipped, shipped)) << a.shipped;
        animwriter::AnimFile file;
        ASSERT_TRUE(animwriter::Parse(text, file, error)) << a.description << ": " << error;
        const std::vector<unsigned char> built = animwriter::Write(file);
        EXPECT_TRUE(std::string(built.begin(), built.end()) == shipped) << a.shipped;
    }
    for (const char* effect : {"sparkle", "hit"}) {
        std::string text, shipped, error;
        ASSERT_TRUE(ReadHost(kSource / "tools/content/fx" / (std::string(effect) + ".txt"), text)) << effect;
        ASSERT_TRUE(ReadHost(kSource / "data/fx" / (std::string(effect) + ".fx"), shipped)) << effect;
        drfx::Bytes built;
        ASSERT_TRUE(drfx::BuildFromText(text, built, error)) << effect << ": " << error;
        EXPECT_TRUE(std::string(built.begin(), built.end()) == shipped) << "data/fx/" << effect << ".fx";
    }
}

TEST(SampleData, LevelArchivesHoldWhatTheLevelBuilderMakes)
{
    std::string text;
    ASSERT_TRUE(ReadHost(kSource / "tools/content/levels/sample.lua", text));
    LuaLibManager::Initialize();
    levelwriter::Level level;
    {
        LuaObject lua;
        lua.NewState(nullptr);
        ASSERT_TRUE(lua.DoString(text.c_str()));
        std::string error;
        ASSERT_TRUE(levelwriter::ReadDescription(lua, level, error)) << error;
    }
    LuaLibManager::Finalize();
    // Four layers (sky, hills, earth, the ledge's slab), the player's spawn, a
    // lift and the first checkpoint's cue.
    ASSERT_EQ(level.layers.size(), 4u);
    ASSERT_EQ(level.platforms.size(), 1u);
    EXPECT_NE(level.script.find("SpawnLocation = { 128, 192 }"), std::string::npos);
    EXPECT_NE(level.script.find("MusicCue = \"level\""), std::string::npos);
    level.extras["vertex_buffers"] = levelwriter::BuildVertexBuffers(level);

    const fs::path folder = kSource / "data-pc/levels/sample";
    const std::map<std::string, std::string> data = ZipEntries(folder / "data.zip");
    const std::map<std::string, std::string> built = levelwriter::DataFiles(level);
    ASSERT_EQ(data.size(), built.size());
    for (const auto& [name, bytes] : built) {
        const auto found = data.find(name);
        ASSERT_NE(found, data.end()) << name;
        EXPECT_TRUE(found->second == bytes) << name << " in data.zip differs from what the level builder makes";
    }
    // tiles.zip holds the tile pictures under the names the description gives.
    const std::map<std::string, std::string> tiles = ZipEntries(folder / "tiles.zip");
    const std::map<std::string, std::string> pictures = texwriter::SampleLevelTiles();
    ASSERT_EQ(tiles.size(), pictures.size());
    for (const auto& [name, bytes] : pictures) {
        const auto found = tiles.find(name);
        ASSERT_NE(found, tiles.end()) << name;
        EXPECT_TRUE(found->second == bytes) << name;
    }
}

// The tile geometry: one cell per element, keyed by the element's hash, both passes alike.
TEST(SampleData, VertexBuffersHoldEachElementsCell)
{
    levelwriter::Level level;
    levelwriter::Layer layer;
    layer.grid.cellSize = {100.0f, 50.0f};
    layer.grid.elements.push_back(levelwriter::Element{"levels/x/a.dds", 0x11, 10, -20, 0, 0});
    level.layers.push_back(layer);
    const std::string vb = levelwriter::BuildVertexBuffers(level);
    ASSERT_EQ(vb.size(), 4u + 4u + 2u * (4u + 6u * 16u));
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, vb.data() + at, 4);
        return v;
    };
    auto f32 = [&](size_t at) {
        float v = 0;
        std::memcpy(&v, vb.data() + at, 4);
        return v;
    };
    EXPECT_EQ(u32(0), 1u);
    EXPECT_EQ(u32(4), 0x11u);
    EXPECT_EQ(u32(8), 6u);
    // The third vertex is the cell's far corner.
    EXPECT_EQ(f32(12 + 2 * 16), 110.0f);
    EXPECT_EQ(f32(12 + 2 * 16 + 4), 30.0f);
    const size_t depth = 12 + 6 * 16;
    EXPECT_EQ(u32(depth), 6u);
    EXPECT_EQ(vb.substr(12, 96), vb.substr(depth + 4, 96));
}

}  // namespace
