// The level vertex-buffer file parser over arbitrary bytes: every entry it
// keeps holds exactly its counted vertices, and it never keeps more bytes
// than the file had.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/level_vertex_buffers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    std::vector<std::pair<uint32_t, QGraphics::VBInfo>> entries;
    QGraphics::ParseVBFile(bytes, entries);
    size_t total = 0;
    for (const auto& [id, vb] : entries) {
        if (vb.tileVertexCount < 0 || vb.depthVertexCount < 0) std::abort();
        if (vb.tileVertices.size() != size_t(vb.tileVertexCount) * QGraphics::kVBVertexBytes) std::abort();
        if (vb.depthVertices.size() != size_t(vb.depthVertexCount) * QGraphics::kVBVertexBytes) std::abort();
        total += 12 + vb.tileVertices.size() + vb.depthVertices.size();
    }
    if (total > size) std::abort();
    return 0;
}
