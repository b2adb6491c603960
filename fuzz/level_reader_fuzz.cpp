// The level file readers over arbitrary bytes. The first byte picks the
// reader: 0 the static data (.slev), 1 the visual data (.vlev), 2 the
// tutorial names (.tlev), 3 to 5 one layer record of version 7 to 9. The rest
// is the file. Every reader must stay inside the block, and what it keeps must
// fit in the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <physfs.h>

#include "foundation/binary_stream.h"
#include "foundation/lua/lua_lib.h"
#include "level/level_data.h"

namespace {

class NoServices : public Sim::LevelLoadServices {
public:
    void LoadVBs(const std::string&) override {}
    void ClearCaches() override {}
    void QueueAnimation(const std::string&, const std::string&) override {}
};

// No files are mounted: the level script, cinematic and presentation are absent.
bool Setup()
{
    PHYSFS_init(nullptr);
    LuaLibManager::Initialize();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    (void)ready;
    if (size < 1) return 0;
    static NoServices services;
    const std::vector<char> bytes(data + 1, data + size);
    BinaryReaderChecked reader(bytes);
    Sim::LevelData level(&services);
    level.mName = "fuzz";
    switch (data[0] % 6) {
        case 0:
            level.LoadSimData(reader);
            break;
        case 1:
            level.LoadVizData(reader);
            break;
        case 2:
            level.LoadTutorials(reader);
            break;
        default:
            level.LoadLayer(7 + data[0] % 6 - 3, reader, 0);
            break;
    }
    if (reader.Offset() > reader.Size()) std::abort();
    // Every kept item took bytes of the input.
    size_t elements = 0;
    for (const Sim::LevelLayer& layer : level.mLayers) {
        elements += layer.mDetails.CountElements();
        for (const auto& tile : layer.mLoopTiles.GetTiles()) elements += tile.mGrid.CountElements() + 1;
    }
    if (elements * 10 > bytes.size()) std::abort();
    if (level.mTutorials.size() > bytes.size()) std::abort();
    if (level.mMovingPlatforms.size() * 18 > bytes.size()) std::abort();
    return 0;
}
