#include "graphics/device_placeholders.h"

namespace QGraphics {

std::map<uint32_t, VBInfo> m_VBs;

namespace {
bool gBuildable = true;
}

bool init_movie_shaders()
{
    return gBuildable;
}

void SetMovieShadersBuildable(bool buildable)
{
    gBuildable = buildable;
}

void destroy_movie_shaders() {}

}  // namespace QGraphics

namespace Bloom {
void OnCreateDevice() {}
void OnResetDevice() {}
void OnLostDevice() {}
void OnDestroyDevice() {}
}  // namespace Bloom
