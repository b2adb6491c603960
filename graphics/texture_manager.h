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
    // Binds a bank's sub-texture through the UV-texture path of the batch;
    // false, binding nothing, when it is not loaded (all of them until the
    // texture manager is built).
    virtual bool ApplyTexture(unsigned bankHash, unsigned subHash)
    {
        (void)bankHash;
        (void)subHash;
        return false;
    }
};

// A bank entry: a rectangle of a texture with its HDR values. Stand-in until
// the texture manager is built.
class SubTexture {
public:
    virtual ~SubTexture() = default;
    // Binds it through the UV-texture path of the batch.
    virtual void Apply() const = 0;
};

}  // namespace Rendering
