// Loading a generated level of 20,000 collision segments and 10 layers of
// 400 detail elements each, from loose files in the virtual file system:
// the whole LoadLevel (static collision build, platforms, layers, script and
// presentation), and the visual data alone.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <physfs.h>
#include <unistd.h>

#include "foundation/binary_stream.h"
#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"
#include "level/level_data.h"
#include "tools/content/level_writer.h"

namespace {

constexpr int kLoadSegments = 20000;
constexpr int kLayers = 10;
constexpr int kElementsPerLayer = 400;

// Graphics-free services: the benchmark measures the level's own work.
class QuietServices : public Sim::LevelLoadServices {
public:
    void LoadVBs(const std::string&) override {}
    void ClearCaches() override {}
    void QueueAnimation(const std::string&, const std::string&) override {}
};

// Storeys of floor runs with steps between them, as a side-scroller's level.
levelwriter::Level Generate()
{
    std::mt19937 rng(1234);
    levelwriter::Level level;
    level.name = "benchlevel";
    level.width = 4096;
    level.height = 256;
    float x = 0, y = 0;
    int storey = 0;
    while (int(level.segments.size()) < kLoadSegments) {
        const float length = float(64 + rng() % 512);
        const float rise = float(int(rng() % 129) - 64);
        level.segments.push_back({{x, y}, {x + length, y + rise}, rng() % 16 == 0, {"ground"}});
        x += length;
        y += rise;
        if (x > 200000.0f) {
            x = 0;
            y = float(++storey) * 2048.0f;
        }
    }
    for (int l = 0; l < kLayers; ++l) {
        levelwriter::Layer layer;
        layer.width = 262144;
        layer.height = 16384;
        layer.depth = l - 5;
        layer.distance = float(l);
        layer.grid.gridId = l;
        for (int e = 0; e < kElementsPerLayer; ++e) {
            levelwriter::Element element;
            element.texture = "levels/benchlevel/tile" + std::to_string(e % 37) + ".dds";
            element.x = int32_t(rng() % 262144);
            element.y = int32_t(rng() % 32) * 512;
            element.column = element.x / 512;
            element.row = element.y / 512;
            layer.grid.elements.push_back(element);
        }
        level.layers.push_back(layer);
    }
    level.script = "Actions = {}\n";
    return level;
}

class World {
public:
    World()
    {
        mDir = std::filesystem::temp_directory_path() / ("drask-level-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(mDir / "levels/benchlevel");
        PHYSFS_init(nullptr);
        PHYSFS_mount(mDir.c_str(), nullptr, 1);
        LuaLibManager::Initialize();
        LuaObjectManager::s_instance = new LuaObjectManager();
        mLevel = Generate();
        for (const auto& [name, bytes] : levelwriter::DataFiles(mLevel))
            std::ofstream(mDir / "levels/benchlevel" / name, std::ios::binary) << bytes;
        std::ofstream(mDir / "defaultpresentation.lua") << "Events = {}\n";
        mVlev = levelwriter::BuildVlev(mLevel);
    }
    ~World()
    {
        delete LuaObjectManager::s_instance;
        LuaObjectManager::s_instance = nullptr;
        LuaLibManager::Finalize();
        PHYSFS_deinit();
        std::filesystem::remove_all(mDir);
    }

    std::filesystem::path mDir;
    levelwriter::Level mLevel;
    std::vector<char> mVlev;
    QuietServices mServices;
};

World& TheWorld()
{
    static World world;
    return world;
}

void BM_LoadLevel(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state) {
        Sim::LevelData level(&world.mServices);
        if (!level.LoadLevel("benchlevel")) state.SkipWithError("the generated level did not load");
        benchmark::DoNotOptimize(level.mLayers.data());
    }
    state.counters["segments"] = kLoadSegments;
    state.counters["layers"] = kLayers;
}
BENCHMARK(BM_LoadLevel)->Unit(benchmark::kMillisecond);

void BM_LoadLayers(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state) {
        Sim::LevelData level(&world.mServices);
        BinaryReaderChecked reader(world.mVlev);
        reader.ReadUInt32();
        const uint32_t version = reader.ReadUInt32();
        const int32_t count = reader.ReadInt32();
        for (int32_t i = 0; i < count; ++i) level.LoadLayer(version, reader, i);
        benchmark::DoNotOptimize(level.mLayers.data());
    }
}
BENCHMARK(BM_LoadLayers)->Unit(benchmark::kMillisecond);

}  // namespace
