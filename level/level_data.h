#pragma once

// Placeholder of the loaded level until the level files are built: only what
// the simulation core reads of it. The issue that builds the level loader
// replaces this file.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "level/level_layer.h"
#include "level/level_resource.h"
#include "level/moving_platform.h"
#include "level/property_region.h"
#include "presentation/presentation_data.h"

class cStringBuilder;

namespace Sim {

class CheckpointContainer;
class MapCollision;
class cDebugRender;
class cSimulation;

class LevelData {
public:
    const std::string& GetName() const { return mName; }
    // The two size integers of the static-data header, in 64-unit cells.
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    LevelResourceTracker& GetResourceTracker() { return mResourceTracker; }
    const LevelResourceTracker& GetResourceTracker() const { return mResourceTracker; }
    // The level's static collision; null while none is loaded.
    const MapCollision* GetMapCollision() const { return mMapCollision; }
    void DebugRender(cDebugRender&, cStringBuilder&) const {}
    const LevelLayer* FindLayerByDepth(int depth) const
    {
        for (const LevelLayer& layer : mLayers)
            if (layer.mDepth == depth) return &layer;
        return nullptr;
    }
    // The origin of the parallax shifts: the level offsets in 64-unit cells.
    // The zoom limits of the level settings; placeholder values limit nothing
    // until the level loader reads them.
    float GetMinZoom() const { return mMinZoom; }
    float GetMaxZoom() const { return mMaxZoom; }
    Vect2 GetLevelOrigin() const { return Vect2(float(mLevelOffsetX * 64.0), float(mLevelOffsetY * 64.0)); }

    std::string mName;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    LevelResourceTracker mResourceTracker;
    const MapCollision* mMapCollision = nullptr;
    // One template per moving platform of the level; every reset starts from copies.
    std::vector<cMovingPlatform> mMovingPlatforms;
    int32_t mLevelOffsetX = 0;
    int32_t mLevelOffsetY = 0;
    float mMinZoom = 0.0f;
    float mMaxZoom = std::numeric_limits<float>::max();
    std::vector<LevelLayer> mLayers;  // in level order
    PropertyRegion::SparsePropertyRegion mPropertyRegions;
    PropertyRegion::SparsePropertyRegion mHSLRegions;
    float mDefaultHDRMultiplier = 1.0f;
    float mDefaultHDRStdDev = 1.0f;
    // The level's presentation handlers, from "defaultpresentation.lua".
    cPresentationData mPresentationData;
    // The level script's checkpoints; its type lives with the triggers that
    // arm them, above this library, hence the shared pointer's own deleter.
    std::shared_ptr<const CheckpointContainer> mCheckpoints;
    // Stands in for the level script's "Actions", run by every simulation reset.
    std::function<void(cSimulation&)> mStartActions;
};

}  // namespace Sim
