// The texture builder: writes the sample texture banks under data/ (the
// images, the bank XML, too_big.dds and an empty whitelist), the sample
// level's tile pictures, or the level tiles of the renderer's read-back test:
//
//   cmake --build build/release --target make_textures
//   build/release/bin/make_textures data
//   build/release/bin/make_textures --sample-tiles tools/content/levels/sample_tiles
//   build/release/bin/make_textures --level-tiles tests/fixtures/render/level_tiles
//
// The pictures and colours are listed in tools/content/texture_writer.cpp.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tools/content/texture_writer.h"

namespace {

bool WriteAll(const std::filesystem::path& root, const std::map<std::string, std::string>& files)
{
    for (const auto& [name, bytes] : files) {
        const std::filesystem::path path = root / name;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "make_textures: cannot write %s\n", path.string().c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2) return WriteAll(argv[1], texwriter::SampleDataFiles()) ? 0 : 1;
    if (argc == 3 && std::string(argv[1]) == "--sample-tiles")
        return WriteAll(argv[2], texwriter::SampleLevelTiles()) ? 0 : 1;
    if (argc == 3 && std::string(argv[1]) == "--level-tiles")
        return WriteAll(argv[2], texwriter::ReadbackLevelTiles()) ? 0 : 1;
    std::fprintf(stderr, "usage: make_textures <data folder> | --sample-tiles <folder> | --level-tiles <folder>\n");
    return 2;
}
