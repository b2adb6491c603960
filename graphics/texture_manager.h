#pragma once

// Stand-in for the graphics texture manager until it is built: only what the
// load batches call. The graphics subsystem replaces this header.

#include <memory>

#include "foundation/jobs.h"
#include "foundation/memory_manager.h"
#include "foundation/singleton.h"

namespace Rendering {

class TextureManager : public cSingleton<TextureManager> {
public:
    virtual ~TextureManager() = default;
    // A posted job (a child of the running job, if any) that loads a texture bank definition.
    virtual std::shared_ptr<JobInterface> LoadTextureDefs(const char* path, unsigned int* id, eAllocationType type,
                                                          bool, bool) = 0;
    // Releases one reference of a bank definition.
    virtual void UnloadTextureDefs(const char*) {}
};

}  // namespace Rendering
