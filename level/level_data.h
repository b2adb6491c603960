#pragma once

// One loaded level: static collision, moving-platform templates, the level
// script's start actions and checkpoints, layers, presentation handlers,
// settings, property regions and tutorial screens. Filled once by LoadLevel
// from the files under levels/<name>/ and read-only afterwards.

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

class BinaryReader;
class CinematicDefinition;
class LuaObject;
class cStringBuilder;

namespace Sim {

class CheckpointContainer;
class LevelData;
class MapCollision;
class cDebugRender;
class cSimulation;

// What a level load needs from the graphics device and from the layers
// above the level (action and checkpoint types live with the simulation).
// The defaults call the graphics device, queue animations with the animation
// manager and read no level script tables.
class LevelLoadServices {
public:
    virtual ~LevelLoadServices() = default;
    // Render thread only.
    virtual void LoadVBs(const std::string& path);
    virtual void ClearCaches();
    // Queues the animation file of a moving platform's visual.
    virtual void QueueAnimation(const std::string& name, const std::string& path);
    // The script's "Actions" and "Checkpoints", each the current table of
    // `lua`; false fails the load.
    virtual bool LoadActions(LuaObject& lua, LevelData& level);
    virtual bool LoadCheckpoints(LuaObject& lua, LevelData& level);
    // Builds the action lists of presentation handlers; may be null.
    virtual const cPresentationActionFactory* GetPresentationActions() const { return nullptr; }

    // The process-wide defaults.
    static LevelLoadServices& Default();
};

// Intro cinematic and HDR defaults of a level.
struct LevelSettings {
    LevelSettings();
    ~LevelSettings();

    std::shared_ptr<CinematicDefinition> mCinematic;  // never null; empty when the level has none
    float mHDRStdDev = 1.0f;
    float mHDRMultiplier = 1.0f;
};

class LevelData {
public:
    // The magic of the .slev and .vlev: the bytes "LVEL".
    static constexpr uint32_t kMagic = 0x4C45564C;
    static constexpr uint32_t kMaxSimVersion = 7;
    static constexpr uint32_t kMinVizVersion = 7;
    static constexpr uint32_t kMaxVizVersion = 9;

    explicit LevelData(LevelLoadServices* services = nullptr);
    ~LevelData();
    LevelData(const LevelData&) = delete;
    LevelData& operator=(const LevelData&) = delete;

    // Loads every file of the level; false when the .slev or .vlev is missing,
    // damaged or of an unsupported version, or the presentation script fails.
    bool LoadLevel(const char* name);
    bool LoadSimData(BinaryReader& reader);
    bool LoadSettings(BinaryReader& reader);
    bool LoadRegions(BinaryReader& reader);
    bool LoadPlatforms(BinaryReader& reader, unsigned version);
    bool LoadLuaActions(LuaObject& lua);
    bool LoadVizData(BinaryReader& reader);
    // Appends the layer unless it is empty; false only when the reader failed.
    bool LoadLayer(unsigned version, BinaryReader& reader, int index);
    bool LoadPresentation();
    bool Reload();
    void LoadTutorials(BinaryReader& reader);

    std::string GetFullPathname(const std::string& file) const;
    const std::string& GetName() const { return mName; }
    // The two size integers of the static-data header, in 64-unit cells.
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    LevelResourceTracker& GetResourceTracker() { return mResources; }
    const LevelResourceTracker& GetResourceTracker() const { return mResources; }
    // The collision the simulation asks; the level's own unless a test points it elsewhere.
    const MapCollision* GetMapCollision() const { return mMapCollision; }
    MapCollision& GetCollision() { return *mCollision; }
    void DebugRender(cDebugRender&, cStringBuilder&) const;
    // The first layer in file order with that depth, or null.
    const LevelLayer* FindLayerByDepth(int depth) const;
    float GetMinZoom() const { return mMinZoom; }
    float GetMaxZoom() const { return mMaxZoom; }
    // The origin of the parallax shifts: the level offsets in 64-unit cells.
    Vect2 GetLevelOrigin() const { return Vect2(float(mLevelOffsetX * 64.0), float(mLevelOffsetY * 64.0)); }
    const LevelSettings& GetSettings() const { return mSettings; }
    const std::vector<std::string>& GetTutorials() const { return mTutorials; }

    // One template per moving platform of the level; every reset starts from copies.
    std::vector<cMovingPlatform> mMovingPlatforms;
    std::string mName;
    std::unique_ptr<MapCollision> mCollision;
    const MapCollision* mMapCollision = nullptr;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::vector<LevelLayer> mLayers;  // in file order
    // The level script's "Actions", run by every simulation reset.
    std::function<void(cSimulation&)> mStartActions;
    // The level script's checkpoints; their type lives with the triggers that
    // arm them, above this library, hence the shared pointer's own deleter.
    std::shared_ptr<const CheckpointContainer> mCheckpoints;
    LevelResourceTracker mResources;
    // The level's presentation handlers, from "defaultpresentation.lua".
    cPresentationData mPresentation;
    LevelSettings mSettings;
    float mMinZoom = 0.0f;
    float mMaxZoom = std::numeric_limits<float>::max();
    PropertyRegion::SparsePropertyRegion mHDRRegions;
    PropertyRegion::SparsePropertyRegion mHSLRegions;
    std::vector<std::string> mTutorials;
    int32_t mLevelOffsetX = 0;
    int32_t mLevelOffsetY = 0;

private:
    // Runs a render-thread job inline on the main thread, else posts it and waits.
    void RunOnRenderThread(std::function<void()> work, const char* description);
    LevelLoadServices& Services() const { return *mServices; }

    LevelLoadServices* mServices;
};

}  // namespace Sim
