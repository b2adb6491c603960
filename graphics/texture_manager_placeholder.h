#pragma once

// Placeholder of the texture manager until the graphics subsystem builds it:
// a bank definition "loads" when its file is there.

#include "graphics/texture_manager.h"

namespace Rendering {

class PlaceholderTextureManager : public TextureManager {
public:
    std::shared_ptr<JobInterface> LoadTextureDefs(const char* path, unsigned int* id, eAllocationType type, bool,
                                                  bool) override;
};

}  // namespace Rendering
