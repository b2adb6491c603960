#include "sim/simulation.h"

#include <algorithm>
#include <cmath>

#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "foundation/timer.h"
#include "input_model/input_thread_interface.h"
#include "level/level.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "presentation/replay_packet.h"
#include "sim/compile_time_hashes.h"
#include "sim/game_item_manager.h"
#include "sim/moving_platform_component.h"
#include "sim/sim_event.h"
#include "sim/sim_trace.h"

namespace Sim {

namespace {

constexpr uint32_t kSimTickKey = Util::HashI("SimTick");
constexpr uint32_t kTetheringKey = Util::HashI("tethering");
constexpr float kGroundProbe = 500.0f;

// Sign of a float: -1, 0 or 1.
int Sign(float v)
{
    return (v > 0.0f) - (v < 0.0f);
}

bool ValidSlot(eControllerID slot)
{
    return slot >= 0 && slot < cSimulation::kInputSlotCount;
}

}  // namespace

cSimulation::cSimulation(cDebugRender*, const cClock& clock)
    : mClock(clock), mEventManager(std::make_unique<cSimEventManager>(this)), mSimTrace(std::make_unique<cSimTrace>())
{
    HashCompileTimeStrings();
}

cSimulation::~cSimulation()
{
    PurgeComponents();
    mEventManager.reset();
    mSimTrace->Reset();
    mSimTrace.reset();
    mLevel.reset();
    mLevelData.reset();
}

void cSimulation::ResortComponents()
{
    mUpdateOrder.clear();
    mResetOrder.clear();
    for (const auto& component : mComponents) {
        mUpdateOrder.push_back(component.get());
        mResetOrder.push_back(component.get());
    }
    std::stable_sort(mUpdateOrder.begin(), mUpdateOrder.end(), [](const cSimComponent* a, const cSimComponent* b) {
        return a->GetUpdateOrder() < b->GetUpdateOrder();
    });
    std::stable_sort(mResetOrder.begin(), mResetOrder.end(), [](const cSimComponent* a, const cSimComponent* b) {
        return a->GetResetOrder() < b->GetResetOrder();
    });
}

void cSimulation::PurgeComponents()
{
    mGameItemManager = nullptr;
    mPathfinder = nullptr;
    mAreaEffects = nullptr;
    mStrategizer = nullptr;
    mActionRegions = nullptr;
    mFXSource = nullptr;
    mUpdateOrder.clear();
    mResetOrder.clear();
    // Destroyed one by one in creation order. Each leaves the map first, so a
    // destructor that looks another component up finds only living ones.
    for (auto& component : mComponents) {
        std::erase_if(mComponentMap, [&](const auto& entry) { return entry.second == component.get(); });
        component.reset();
    }
    mComponents.clear();
    mComponentMap.clear();
}

void cSimulation::Reset()
{
    CreateComponents();

    std::unique_ptr<Level> previous = std::move(mLevel);
    if (mLevelData) {
        mLevel = std::make_unique<Level>(*mLevelData);
        mLevel->Init();
    }
    previous.reset();

    ResetBounds();
    mShouldTether = true;
    mSimTime = sSimTime();

    for (cSimComponent* component : mResetOrder) component->OnResetPre();
    if (mLevelData && mLevelData->mStartActions) mLevelData->mStartActions(*this);
    for (cSimComponent* component : mResetOrder) component->OnResetPost();

    // Takes in the items that the reset created.
    if (mGameItemManager) mGameItemManager->DoUpdate(0.0f);

    // The next load reads every Lua file afresh, and input held from before
    // the reset does not leak into the new game.
    if (LuaObjectManager* luaFiles = LuaObjectManager::GetInstance()) luaFiles->ClearCache();
    if (mInputThread) mInputThread->ResetInput();
}

void cSimulation::Update(bool)
{
    mSimTrace->Reset();
    cTimer timer(mClock);

    for (cSimComponent* component : mUpdateOrder) component->PreUpdate();

    // The step uses the speed from before this step's ramp.
    const float dt = kSimPeriod * mSimSpeed;

    if (std::fabs(mSimSpeed - mTargetSimSpeed) >= 1e-6f) {
        const float diff = mTargetSimSpeed - mSimSpeed;
        if (std::fabs(mSimSpeedChangeRate) > std::fabs(diff) || Sign(diff) != Sign(mSimSpeedChangeRate)) {
            mSimSpeed = mTargetSimSpeed;
            mSimSpeedChangeRate = 0.0f;
        } else {
            mSimSpeed += mSimSpeedChangeRate;
        }
    }

    for (cSimComponent* component : mUpdateOrder) component->Update(dt);
    for (cSimComponent* component : mUpdateOrder) component->PostUpdate();

    mLastUpdateTime = static_cast<float>(timer.GetElapsedSeconds());
    mSimTime += dt;
    ++mSimSteps;
}

void cSimulation::OnReload()
{
    for (const auto& component : mComponents) component->OnReload();
}

void cSimulation::SetInputFrame(eControllerID slot, const Input::tInputFrame& frame)
{
    if (!m_bInputEnabled || !ValidSlot(slot)) return;
    mLastInputFrames[slot] = mCurrentInputFrames[slot];
    mCurrentInputFrames[slot] = frame;
}

const Input::tInputFrame& cSimulation::GetInputFrame(eControllerID slot) const
{
    static const Input::tInputFrame kEmpty;
    return ValidSlot(slot) ? mCurrentInputFrames[slot] : kEmpty;
}

const Input::tInputFrame& cSimulation::GetLastInputFrame(eControllerID slot) const
{
    static const Input::tInputFrame kEmpty;
    return ValidSlot(slot) ? mLastInputFrames[slot] : kEmpty;
}

bool cSimulation::EnableInput(bool enable)
{
    const bool previous = m_bInputEnabled;
    m_bInputEnabled = enable;
    return previous;
}

void cSimulation::ChangeSimSpeed(float target, float seconds)
{
    if (seconds > 0.0f) {
        mSimSpeedChangeRate = (target - mSimSpeed) / seconds * kSimPeriod;
    } else {
        mSimSpeed = target;
        mSimSpeedChangeRate = 0.0f;
    }
    mTargetSimSpeed = target;
}

uint32_t cSimulation::GetCounter(uint32_t key) const
{
    const auto it = mCounters.find(key);
    return it == mCounters.end() ? 0u : it->second;
}

uint32_t cSimulation::DecCounter(uint32_t key)
{
    const auto it = mCounters.find(key);
    if (it == mCounters.end() || it->second == 0) return 0;
    return --it->second;
}

void cSimulation::SetBounds(const Vect2& a, const Vect2& b)
{
    mMinBounds = Vect2(std::min(a.x, b.x), std::min(a.y, b.y));
    mMaxBounds = Vect2(std::max(a.x, b.x), std::max(a.y, b.y));
    mDefaultBounds = false;
    ClearCachedPaths();
}

void cSimulation::ClearCachedPaths()
{
    if (mPathfinder) mPathfinder->ClearCachedPaths();
}

void cSimulation::ResetBounds()
{
    const float width = mLevelData ? static_cast<float>(mLevelData->GetWidth()) : 0.0f;
    const float height = mLevelData ? static_cast<float>(mLevelData->GetHeight()) : 0.0f;
    mMinBounds = Vect2(0.0f, 0.0f);
    mMaxBounds = Vect2(width * 64.0f, height * 64.0f);
    mDefaultBounds = true;
    ClearCachedPaths();
}

bool cSimulation::IsPointInBounds(const Vect2& p) const
{
    return mMinBounds.x <= p.x && p.x <= mMaxBounds.x && mMinBounds.y <= p.y && p.y <= mMaxBounds.y;
}

const MapCollision* cSimulation::GetCollisionData() const
{
    return mLevelData ? mLevelData->GetMapCollision() : nullptr;
}

const cCollisionWorld* cSimulation::GetCollisionWorld(unsigned id) const
{
    if (id == 0) return GetCollisionData();
    const cMovingPlatformComponent* platforms = GetComponent<cMovingPlatformComponent>();
    return platforms ? platforms->GetPlatform(id - 1) : nullptr;
}

bool cSimulation::GetFirstCollision(const Vect2& from, const Vect2& to, float radius, const cCollisionSegment*& segment,
                                    CollisionPoint& point) const
{
    const cCollisionSegment* platformSegment = nullptr;
    CollisionPoint platformPoint;
    // A simulation without the platform component or without level collision
    // simply reports no hit from it.
    const cMovingPlatformComponent* platforms = GetComponent<cMovingPlatformComponent>();
    const bool platformHit =
        platforms && platforms->GetFirstCollision(from, to, radius, platformSegment, platformPoint);

    const cCollisionSegment* levelSegment = nullptr;
    CollisionPoint levelPoint;
    const MapCollision* level = GetCollisionData();
    const bool levelHit = level && level->GetFirstCollision(from, to, radius, levelSegment, levelPoint);

    if (levelHit && (!platformHit || levelPoint.mTime <= platformPoint.mTime)) {
        segment = levelSegment;
        point = levelPoint;
        return true;
    }
    if (platformHit) {
        segment = platformSegment;
        point = platformPoint;
        return true;
    }
    return false;
}

bool cSimulation::FindGroundPoint(const Vect2& pos, float radius, const cCollisionSegment*& segment,
                                  CollisionPoint& point) const
{
    if (GetFirstCollision(pos, Vect2(pos.x, pos.y - kGroundProbe), radius, segment, point))
        return point.mNormal.y > 0.0f;

    const cCollisionSegment* upSegment = nullptr;
    CollisionPoint upPoint;
    float height = kGroundProbe;
    if (GetFirstCollision(pos, Vect2(pos.x, pos.y + kGroundProbe), radius, upSegment, upPoint)) {
        height = std::fabs(upPoint.mPoint.y - pos.y);
        segment = upSegment;
        point = upPoint;
    }
    if (GetFirstCollision(Vect2(pos.x, pos.y + height), pos, radius, segment, point)) return point.mNormal.y > 0.0f;
    return false;
}

void cSimulation::CollectCostumes(std::vector<std::string>& costumes) const
{
    if (mGameItemManager) mGameItemManager->CollectCostumes(costumes);
}

void cSimulation::ToggleLevelDebug()
{
    mLevelDebug = !mLevelDebug;
    db::Log(db::GAME_ID, "cSimulation::ToggleLevelDebug() -- level debug is %d", mLevelDebug ? 1 : 0);
}

bool cSimulation::GetValue(unsigned key, cVariant& value) const
{
    if (key == kSimTickKey) {
        value.SetInteger(mSimTime.mTick);
        return true;
    }
    return cValStore::GetValue(key, value);
}

bool cSimulation::SetValue(unsigned key, const cVariant& value)
{
    if (key == kTetheringKey) {
        if (value.GetType() != cVariant::TYPE_BOOL) return false;
        mShouldTether = value.GetBool();
        return true;
    }
    for (const auto& component : mComponents)
        if (component->SetValue(key, value)) return true;
    db::Log(db::GAME_ID, "Invalid setvalue: %s", Util::LookUpHash(key));
    return false;
}

void cSimulation::GetDebugString(cStringBuilder& out) const
{
    out << "Sim Seconds: " << mSimTime.GetSeconds() << " speed: " << mSimSpeed * 100.0f
        << "Sim Tick Perfomance: " << mLastUpdateTime * 1000.0f << "\n";
    for (const auto& component : mComponents) component->GetDebugString(out);
    if (!mCounters.empty()) {
        out << "counters: ";
        unsigned index = 0;
        for (const auto& [key, value] : mCounters) {
            if (index % 10 == 0) out << "\n";
            out << Util::LookUpHash(key) << "=" << value << "  ";
            ++index;
        }
    }
    out << "Spawn Checkpoint: " << mSpawnCheckpointName;
}

void cSimulation::SaveToPacket(Replay::sReplayPacket& packet, const CameraView& view, cStringBuilder&)
{
    cTimer timer(mClock);
    packet.mValid = true;
    packet.mLevelHash = mLevelData ? Util::Hash(mLevelData->GetName().c_str()) : 0u;
    packet.mSimSteps = mSimSteps;
    packet.mSimTick = mSimTime.mTick;
    packet.mSimSubTickTime = mSimTime.mSubTickTime;

    for (const auto& component : mComponents) component->SaveToPacket(packet, view);
    // Stable, so packets equal in layer, depth and bias keep the order they were written in.
    std::stable_sort(packet.mRenderables.begin(), packet.mRenderables.end(), Replay::sRenderableSorter());

    packet.mSimUpdateSeconds = mLastUpdateTime;
    for (const auto& component : mComponents)
        packet.mComponentTimes.push_back({component->GetHashName(), component->GetFrameTime()});
    std::stable_sort(packet.mComponentTimes.begin(), packet.mComponentTimes.end(),
                     [](const auto& a, const auto& b) { return a.mSeconds > b.mSeconds; });
    packet.mSaveSeconds = static_cast<float>(timer.GetElapsedSeconds());
}

void cSimulation::Serialize(Serializer& s)
{
    s.PushMeta("cSimulation");
    for (const auto& component : mComponents) component->Serialize(s);
    s.Serialize(mRng, "mRng");
    s.Serialize(mVarBank, "mVarBank");
    s.Serialize(m_bInputEnabled, "m_bInputEnabled");
    s.Serialize(mTargetSimSpeed, "mTargetSimSpeed");
    s.Serialize(mSimSpeedChangeRate, "mSimSpeedChangeRate");
    s.Serialize(mSimSpeed, "mSimSpeed");
    s.Serialize(mSimTime, "mSimTime");
    s.Serialize(mSimSteps, "mSimSteps");
    s.Serialize(mMinBounds, "mMinBounds");
    s.Serialize(mMaxBounds, "mMaxBounds");
    s.Serialize(mDefaultBounds, "mDefaultBounds");
    s.Serialize(mCurrentInputFrames, "mCurrentInputFrames");
    s.Serialize(mLastInputFrames, "mLastInputFrames");
    s.Serialize(m_forceDesync, "m_forceDesync");
    s.Serialize(mCounters, "mCounters");
    s.Serialize(mShouldTether, "mShouldTether");
    // Where a lost game restarts: a restored game must restart where the
    // saved one would have, not where its own session began.
    s.Serialize(mCurrentCheckpointName, "mCurrentCheckpointName");
    s.Serialize(mSpawnCheckpointName, "mSpawnCheckpointName");
    s.Serialize(mSpawnPosition, "mSpawnPosition");
    // The frames' own four bytes leave the sticks out; a restored game must
    // read the sticks the saved one read.
    for (Input::tInputFrame* frames : {mCurrentInputFrames, mLastInputFrames})
        for (int slot = 0; slot < kInputSlotCount; ++slot)
            for (unsigned char& stick : frames[slot].sticks.mData) s.Serialize(stick);
    s.PopMeta();
}

}  // namespace Sim
