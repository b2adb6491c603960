#pragma once

// Level scenery: each tile's textured and depth-only triangle lists, read from
// the level's vertex-buffer file into static GL buffers, and the two passes
// that draw them.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "graphics/gl_functions.h"

namespace QGraphics {

// One tile's kept vertex data (PosUV, 16 bytes a vertex) and its GL buffers.
struct VBInfo {
    std::vector<unsigned char> tileVertices;
    GLuint tileBuffer = 0;
    int tileVertexCount = 0;
    std::vector<unsigned char> depthVertices;
    GLuint depthBuffer = 0;
    int depthVertexCount = 0;
};
extern std::map<uint32_t, VBInfo> m_VBs;

constexpr unsigned kVBVertexBytes = 16;

// Parses a level vertex-buffer file without touching GL. Complete entries are
// appended in file order; false (with a "LOAD" line) when the file ends early
// or holds a negative or oversized count, the entries before it kept.
bool ParseVBFile(const std::vector<unsigned char>& bytes, std::vector<std::pair<uint32_t, VBInfo>>& entries);

// Adds the parsed entries to m_VBs and uploads them; a repeated id replaces
// the earlier entry's data and buffers.
void LoadVBs(const std::vector<unsigned char>& bytes);
void LoadVBs(const std::string& path);
const VBInfo* GetVBInfo(unsigned id);
uint32_t HashTexturePath(const char* path);
void CacheLevelTile(const std::string& path, unsigned id, int x, int y, int z);

// The device's events: buffers made again from the kept bytes, or deleted.
void UploadLevelBuffers();
void DeleteLevelBuffers();

void ZLevelTile_Begin();
void ZLevelTile_SetInfo();
void ZLevelTile_Submit(unsigned id);
void ZLevelTIle_End();

void TexturedLevelTile_Begin(bool noParallax);
void TexturedLevelTile_SetInfo();
void TexturedLevelTile_Submit(const std::string& path, unsigned id, int x, int y, int z);
void TexturedLevelTile_End();

}  // namespace QGraphics
