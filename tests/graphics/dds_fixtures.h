#pragma once

// The DDS fixtures of tests/fixtures/dds (written by tools/seeds/make_dds_fixtures.py)
// with the level table the script wrote beside each.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/dds_reader.h"

namespace gfxtest {

inline std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(DRASK_FIXTURES_DIR) + "/dds/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<Rendering::DdsLevel> ReferenceLevels(const std::string& stem)
{
    std::ifstream in(std::string(DRASK_FIXTURES_DIR) + "/dds/" + stem + ".levels");
    std::vector<Rendering::DdsLevel> levels;
    unsigned w, h, size;
    size_t offset;
    while (in >> w >> h >> offset >> size) levels.push_back(Rendering::DdsLevel{offset, size, w, h});
    return levels;
}

struct DdsFixture {
    const char* stem;
    uint32_t glFormat;
    uint32_t internalFormat;
};

}  // namespace gfxtest
