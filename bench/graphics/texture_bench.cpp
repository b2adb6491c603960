// Texture lookups on the drawing path: GetSubTexture under the manager's lock
// should stay within 2x of a bare std::map lookup, and a tile-bin hit within
// 3x of indexing an array. The GL table does nothing here.
#include <benchmark/benchmark.h>

#include <physfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "foundation/hash.h"
#include "foundation/jobs.h"
#include "foundation/threads.h"
#include "graphics/gl_functions.h"
#include "graphics/texture_manager.h"
#include "graphics/tile_bin.h"

namespace {

constexpr int kSubTextures = 256;
constexpr int kTiles = 256;

void InstallNoOpTextureGL()
{
    using namespace QGraphics;
    pglfn_glGenTextures = [](GLsizei n, GLuint* names) {
        static GLuint next = 1;
        for (GLsizei i = 0; i < n; ++i) names[i] = next++;
    };
    pglfn_glBindTexture = [](GLenum, GLuint) {};
    pglfn_glDeleteTextures = [](GLsizei, const GLuint*) {};
    pglfn_glTexParameteri = [](GLenum, GLenum, GLint) {};
    pglfn_glPixelStorei = [](GLenum, GLint) {};
    pglfn_glTexImage2D = [](GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*) {};
    pglfn_glCompressedTexImage2D = [](GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const GLvoid*) {};
}

// A 4 x 4 BGRA image with one level.
std::string TileDds()
{
    std::string out("DDS ", 4);
    auto put = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    for (uint32_t v : {124u, 0x1u | 0x2u | 0x4u | 0x1000u | 0x8u | 0x20000u, 4u, 4u, 16u, 0u, 1u}) put(v);
    out.append(44, '\0');
    for (uint32_t v : {32u, 0x41u, 0u, 32u, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}) put(v);
    for (uint32_t v : {0x1000u, 0u, 0u, 0u, 0u}) put(v);
    out.append(64, '\x7F');
    return out;
}

struct TextureSetup {
    TextureSetup()
    {
        PHYSFS_init(nullptr);
        InstallNoOpTextureGL();
        folder = std::filesystem::temp_directory_path() / ("drask_texbench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "tiles");
        std::ofstream(folder / "tiles/t.dds", std::ios::binary) << TileDds();
        PHYSFS_mount(folder.c_str(), nullptr, 1);
        ThreadManager::Initialize();

        std::string xml = "<TextureInfo><Image filename=\"a.dds\" alias=\"a\" w=\"256\" h=\"256\" /><Bank name=\"ui\">";
        for (int i = 0; i < kSubTextures; ++i) {
            const std::string name = "sub" + std::to_string(i);
            xml += "<Texture name=\"" + name + "\" file=\"a\" x=\"" + std::to_string(i) + "\" w=\"8\" h=\"8\" />";
            bare[Util::Hash(name.c_str())] = std::make_shared<Rendering::SubTexture>();
        }
        xml += "</Bank></TextureInfo>";
        manager = std::make_unique<Rendering::TextureManager>();
        manager->LoadTextureDefs("bench", xml.data(), unsigned(xml.size()), nullptr, eAllocationType(1), false, true);

        bins.Init();
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < kTiles; ++i) bins.CacheTexture("tiles/t.dds", 1 + unsigned(i), i % 20, i / 20, 0);
            while (!bins.PendingLoadsFinished()) cThread::Sleep(1);
            if (pass == 0) bins.Update();
        }
        for (auto& a : array)
            for (auto& b : a)
                for (auto& c : b) c.key = 1;
    }
    ~TextureSetup()
    {
        ThreadManager::Finalize();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    std::unique_ptr<Rendering::TextureManager> manager;
    std::map<uint32_t, std::shared_ptr<Rendering::SubTexture>> bare;
    QGraphics::TileBinManager bins;
    QGraphics::TileBinManager::PoolElement array[20][20][20];
};

TextureSetup& TheTextureSetup()
{
    static TextureSetup setup;
    return setup;
}

void BM_GetSubTexture(benchmark::State& state)
{
    TextureSetup& s = TheTextureSetup();
    const uint32_t bank = Util::Hash("ui");
    std::shared_ptr<Rendering::SubTexture> out;
    uint32_t i = 0;
    for (auto _ : state) {
        s.manager->GetSubTexture(bank, Util::Hash("sub0") + (i++ & 7), out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_GetSubTexture);

void BM_BareMapLookup(benchmark::State& state)
{
    TextureSetup& s = TheTextureSetup();
    std::shared_ptr<Rendering::SubTexture> out;
    uint32_t i = 0;
    for (auto _ : state) {
        auto it = s.bare.find(Util::Hash("sub0") + (i++ & 7));
        if (it != s.bare.end()) out = it->second;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BareMapLookup);

void BM_TileBinHit(benchmark::State& state)
{
    TextureSetup& s = TheTextureSetup();
    static const std::string path = "tiles/t.dds";
    int i = 0;
    for (auto _ : state) {
        const int t = i++ % kTiles;
        benchmark::DoNotOptimize(s.bins.CacheTextureInternal(path, 1 + unsigned(t), t % 20, t / 20, 0));
    }
}
BENCHMARK(BM_TileBinHit);

void BM_ArrayIndex(benchmark::State& state)
{
    TextureSetup& s = TheTextureSetup();
    int i = 0;
    for (auto _ : state) {
        const int t = i++ % kTiles;
        auto& e = s.array[t % 20][t / 20][0];
        const bool hit = e.key == 1;
        if (hit) e.tick = uint32_t(i);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_ArrayIndex);

}  // namespace
