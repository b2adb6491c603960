#pragma once

// A standard effect together with its projection-view-world upload.

#include <cstdint>

#include "graphics/effect.h"

namespace QGHelper {

class PVWEffect {
public:
    // Loads the effect through the effect manager.
    explicit PVWEffect(const char* path);
    PVWEffect(const PVWEffect&) = delete;
    PVWEffect& operator=(const PVWEffect&) = delete;

    // Sets the effect's "PROJECTION_VIEW_WORLD" when the matrix stacks changed
    // since the last upload.
    void UpdatePVW();

    void OnCreateDevice();
    void OnResetDevice();
    void OnLostDevice();
    void OnDestroyDevice();

    uint32_t GetKey() const { return mKey; }
    Rendering::Effect* GetEffect() const { return mEffect; }
    uint32_t GetPVWHandle() const { return mPVWHandle; }

private:
    void FindHandle();

    uint32_t mKey = 0;
    Rendering::Effect* mEffect = nullptr;
    uint32_t mPVWHandle = 0;
    uint32_t mUploadedCount = 0;
    bool mUploaded = false;
};

}  // namespace QGHelper
