#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "input_model/input_frame.h"
#include "foundation/clock.h"
#include "foundation/geometry/collision_tests.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"
#include "foundation/value_store.h"
#include "level/collision_world.h"
#include "foundation/deterministic_rand.h"
#include "sim/game_item_services.h"
#include "sim/pathfinder_interface.h"
#include "sim/run_time_var_bank.h"
#include "sim/sim_component.h"
#include "sim/sim_time.h"
#include "sim/synch_flags.h"

class GameCamera;
struct CameraParameters;

namespace Input {
class cInputThreadInterface;
}

namespace Sim {

class cCollisionSegment;
class cCollisionWorld;
class cDebugRender;
class cGameItem;
class cGameItemManager;
class cSimEventManager;
class cSimTrace;
class Level;
class LevelData;
class MapCollision;

// Controller slots 0 to 8 are the simulation's input slots; 9 and 10 are AI and none.
enum eControllerID : int32_t {
    CONTROLLER_0 = 0,
    CONTROLLER_1,
    CONTROLLER_2,
    CONTROLLER_3,
    CONTROLLER_4,
    CONTROLLER_5,
    CONTROLLER_6,
    CONTROLLER_7,
    CONTROLLER_8,
    CONTROLLER_AI,
    CONTROLLER_NONE,
};

// The deterministic game world, stepped once per Update at kSimPeriod. The
// game-specific subclass decides which components exist. It is also the
// collision space that bodies move through: the level plus its platforms.
class cSimulation : public cSerializerAble, public cValStore, public cCollisionSpace {
public:
    static constexpr float kSimPeriod = Sim::kSimPeriod;
    static constexpr int kInputSlotCount = 9;

    // The clock times the steps and their components for the profile; it
    // must outlive the simulation.
    explicit cSimulation(cDebugRender* debugRender, const cClock& clock = cClock::System());
    cSimulation(const cSimulation&) = delete;
    cSimulation& operator=(const cSimulation&) = delete;
    ~cSimulation() override;

    void Serialize(Serializer& s) override;
    bool GetValue(unsigned key, cVariant& value) const override;
    bool SetValue(unsigned key, const cVariant& value) override;
    virtual GameCamera* CreateDefaultCamera(const CameraParameters& params) const = 0;
    virtual cGameItem* CreateGameSpecificGameItem() = 0;
    // One step; the flag does not change what the step does.
    virtual void Update(bool flag);
    virtual void OnReload();
    virtual void CreateComponents() = 0;
    virtual void SetCharacterPlayerID(cGameItem* item, int playerID, bool flag) = 0;
    virtual cGameItem* GetCharacterByPlayerID(int playerID) const = 0;
    virtual cGameItem* GetCharacterByPlayerIndex(unsigned index) const = 0;
    virtual unsigned GetPlayerCount() const = 0;

    void Reset();

    // Writes the visible state of this step into the packet: every
    // component's save, then the main list sorted for drawing, then timings.
    void SaveToPacket(Replay::sReplayPacket& packet, const CameraView& view, cStringBuilder& unused);

    // Components.
    template <class T>
    T* GetComponent() const
    {
        const auto it = mComponentMap.find(T::mComponentID);
        return it == mComponentMap.end() ? nullptr : static_cast<T*>(it->second);
    }
    const std::vector<cSimComponent*>& GetUpdateOrder() const { return mUpdateOrder; }
    const std::vector<cSimComponent*>& GetResetOrder() const { return mResetOrder; }
    size_t GetComponentCount() const { return mComponents.size(); }

    // Input.
    void SetInputFrame(eControllerID slot, const Input::tInputFrame& frame);
    const Input::tInputFrame& GetInputFrame(eControllerID slot) const;
    const Input::tInputFrame& GetLastInputFrame(eControllerID slot) const;
    bool EnableInput(bool enable);
    // The input service whose latched input every reset drops; null for none.
    void SetInputThread(Input::cInputThreadInterface* thread) { mInputThread = thread; }
    Input::cInputThreadInterface* GetInputThread() const { return mInputThread; }

    // Speed: reach `target` over `seconds` counted at 60 steps per second.
    void ChangeSimSpeed(float target, float seconds);
    float GetSimSpeed() const { return mSimSpeed; }

    // Named counters, keyed by name hash.
    void SetCounter(uint32_t key, uint32_t value) { mCounters[key] = value; }
    uint32_t GetCounter(uint32_t key) const;
    void IncCounter(uint32_t key) { ++mCounters[key]; }
    uint32_t DecCounter(uint32_t key);

    // World bounds, inclusive.
    void SetBounds(const Vect2& a, const Vect2& b);
    // Inline: every item's bounds test asks for them.
    bool GetBounds(Vect2& min, Vect2& max) const
    {
        min = mMinBounds;
        max = mMaxBounds;
        return mDefaultBounds;
    }
    void ResetBounds();
    bool IsPointInBounds(const Vect2& point) const;
    bool ShouldTether() const { return mShouldTether; }

    // Collision (y grows upward): world 0 is the level's static collision,
    // world n the moving platform n - 1. Either may be missing; a missing
    // world is never hit.
    const MapCollision* GetCollisionData() const;
    const cCollisionWorld* GetCollisionWorld(unsigned id) const override;
    // The earlier of the platforms' and the level's first hits; the level wins a tie.
    bool GetFirstCollision(const Vect2& from, const Vect2& to, float radius, const cCollisionSegment*& segment,
                           CollisionPoint& point) const override;
    bool FindGroundPoint(const Vect2& position, float radius, const cCollisionSegment*& segment,
                         CollisionPoint& point) const;

    void CollectCostumes(std::vector<std::string>& costumes) const;
    void ToggleLevelDebug();
    void ToggleCharacterDebug() { mCharacterDebug = !mCharacterDebug; }
    void GetDebugString(cStringBuilder& out) const;

    // Accessors.
    cSimEventManager* GetEventManager() const { return mEventManager.get(); }
    cGameItemManager* GetGameItemManager() const { return mGameItemManager; }
    const std::shared_ptr<LevelData>& GetLevelData() const { return mLevelData; }
    const Level* GetLevel() const { return mLevel.get(); }
    cDeterministicRand& GetRng() { return mRng; }
    const sSimTime& GetSimTime() const { return mSimTime; }
    uint32_t GetSimSteps() const { return mSimSteps; }
    float GetLastUpdateTime() const { return mLastUpdateTime; }
    const cClock& GetClock() const { return mClock; }
    cRunTimeVarBank<float>& GetVarBank() { return mVarBank; }
    const cRunTimeVarBank<float>& GetVarBank() const { return mVarBank; }
    cSimTrace* GetSimTrace() const { return mSimTrace.get(); }
    cSynchFlags& GetSynchFlags() { return mSynchFlags; }
    const std::string& GetCurrentCheckpointName() const { return mCurrentCheckpointName; }
    void SetCurrentCheckpointName(const std::string& name) { mCurrentCheckpointName = name; }
    const std::string& GetSpawnCheckpointName() const { return mSpawnCheckpointName; }
    void SetSpawnCheckpointName(const std::string& name) { mSpawnCheckpointName = name; }
    const Vect2& GetSpawnPosition() const { return mSpawnPosition; }
    void SetSpawnPosition(const Vect2& position) { mSpawnPosition = position; }
    bool IsLevelDebug() const { return mLevelDebug; }
    bool IsCharacterDebug() const { return mCharacterDebug; }

    // What game items need from the layers above; never null (the default
    // builds no foreign components). The services must outlive the items.
    cGameItemServices& GetGameItemServices() const { return *mGameItemServices; }
    void SetGameItemServices(cGameItemServices* services)
    {
        mGameItemServices = services ? services : &mNoGameItemServices;
    }
    // Registered managers that items query; null when the game has none.
    const cAreaEffectQuery* GetAreaEffects() const { return mAreaEffects; }
    cStrategizerTargets* GetStrategizer() const { return mStrategizer; }
    cActionRegionOwners* GetActionRegions() const { return mActionRegions; }
    const cSimFXSource* GetFXSource() const { return mFXSource; }

protected:
    // Constructs T(this) and registers it, unless a component with its id is
    // registered already, in which case the newcomer is destroyed.
    template <class T>
    T* AddComponent()
    {
        auto component = std::make_unique<T>(this);
        T* registered = GetComponent<T>();
        if (!registered) {
            registered = component.get();
            mComponents.push_back(std::move(component));
            mComponentMap[T::mComponentID] = registered;
            ResortComponents();
        }
        if constexpr (std::is_base_of_v<cGameItemManager, T>) mGameItemManager = registered;
        if constexpr (std::is_base_of_v<AI::cPathfinderInterface, T>) mPathfinder = registered;
        if constexpr (std::is_base_of_v<cAreaEffectQuery, T>) mAreaEffects = registered;
        if constexpr (std::is_base_of_v<cStrategizerTargets, T>) mStrategizer = registered;
        if constexpr (std::is_base_of_v<cActionRegionOwners, T>) mActionRegions = registered;
        if constexpr (std::is_base_of_v<cSimFXSource, T>) mFXSource = registered;
        return registered;
    }
    void ResortComponents();
    void PurgeComponents();
    void SetLevelData(std::shared_ptr<LevelData> data) { mLevelData = std::move(data); }

    cGameItemManager* mGameItemManager = nullptr;
    cDeterministicRand mRng;
    std::shared_ptr<LevelData> mLevelData;
    std::string mCurrentCheckpointName;
    std::string mSpawnCheckpointName;
    Vect2 mSpawnPosition;
    std::unique_ptr<Level> mLevel;
    cRunTimeVarBank<float> mVarBank{0.0f};
    bool m_bInputEnabled = true;
    float mTargetSimSpeed = 1.0f;
    float mSimSpeedChangeRate = 0.0f;
    float mSimSpeed = 1.0f;
    sSimTime mSimTime;
    uint32_t mSimSteps = 0;
    float mLastUpdateTime = 0.0f;
    const cClock& mClock;
    std::unique_ptr<cSimEventManager> mEventManager;
    bool mLevelDebug = false;
    bool mCharacterDebug = false;
    cSynchFlags mSynchFlags;
    Vect2 mMinBounds;
    Vect2 mMaxBounds;
    bool mDefaultBounds = true;
    Input::tInputFrame mCurrentInputFrames[kInputSlotCount];
    Input::tInputFrame mLastInputFrames[kInputSlotCount];
    bool m_forceDesync = false;
    bool mShouldTether = false;
    std::vector<std::unique_ptr<cSimComponent>> mComponents;
    std::vector<cSimComponent*> mResetOrder;
    std::vector<cSimComponent*> mUpdateOrder;
    std::map<uint32_t, cSimComponent*> mComponentMap;
    std::map<uint32_t, uint32_t> mCounters;
    std::unique_ptr<cSimTrace> mSimTrace;
    mutable cStringBuilder mDebugString{2048};
    // Not owned: the pathfinder is one of the components, the input thread the shell's.
    AI::cPathfinderInterface* mPathfinder = nullptr;
    Input::cInputThreadInterface* mInputThread = nullptr;
    cGameItemServices mNoGameItemServices;
    cGameItemServices* mGameItemServices = &mNoGameItemServices;
    cAreaEffectQuery* mAreaEffects = nullptr;
    cStrategizerTargets* mStrategizer = nullptr;
    cActionRegionOwners* mActionRegions = nullptr;
    cSimFXSource* mFXSource = nullptr;

private:
    void ClearCachedPaths();
};

}  // namespace Sim
