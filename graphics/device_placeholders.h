#pragma once

// PLACEHOLDERS for the device parts built later: bloom makes nothing, there
// are no level vertex buffers, and the movie shader program is reported
// built. The device calls them at the points where the real ones plug in;
// their own subsystems replace this file.

#include <cstdint>
#include <map>
#include <vector>

#include "graphics/gl_functions.h"

namespace QGraphics {

// One level tile's kept vertex data and its GL buffers.
struct VBInfo {
    std::vector<unsigned char> tileVertices;
    GLuint tileBuffer = 0;
    int tileVertexCount = 0;
    std::vector<unsigned char> depthVertices;
    GLuint depthBuffer = 0;
    int depthVertexCount = 0;
};
// Always empty until the level vertex buffers are built.
extern std::map<uint32_t, VBInfo> m_VBs;

bool init_movie_shaders();
void destroy_movie_shaders();
// Lets tests make the placeholder fail, as a real shader build can.
void SetMovieShadersBuildable(bool buildable);

}  // namespace QGraphics

namespace Bloom {
void OnCreateDevice();
void OnResetDevice();
void OnLostDevice();
void OnDestroyDevice();
}  // namespace Bloom
