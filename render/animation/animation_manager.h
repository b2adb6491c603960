#pragma once

// Stand-in for the animation manager until it is built: only what the load
// batches call. The animation subsystem replaces this header.

#include <memory>

#include "foundation/jobs.h"
#include "foundation/memory_manager.h"
#include "foundation/singleton.h"

namespace Animation {

class cAnimationManager : public cSingleton<cAnimationManager> {
public:
    virtual ~cAnimationManager() = default;
    // A posted job that loads an animation file of a bank.
    virtual std::shared_ptr<JobInterface> LoadAnimDefsThreaded(const char* file, const char* bank,
                                                               eAllocationType type) = 0;
    // Loads synchronously or adds a reference; UnloadAnimDefs drops one.
    virtual void LoadAnimDefs(const char*, const char*, bool, void*, eAllocationType) {}
    virtual void UnloadAnimDefs(const char*) {}

    float mLoadTimeMs = 0.0f;  // accumulated load time, reported after each batch
};

}  // namespace Animation
