#include "sim/game_item.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/string_builder.h"
#include "foundation/timer.h"
#include "sim/attributes_manager.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_manager.h"
#include "sim/sim_event.h"

namespace Sim {

namespace {
constexpr uint32_t kBusy = Util::HashI("busy");
constexpr uint32_t kHit = Util::HashI("hit");
constexpr uint32_t kOnDeactivate = Util::HashI("OnDeactivate");
constexpr uint32_t kLowestPlayerHealth = Util::HashI("LOWESTPLAYERHEALTHPERCENT");
constexpr uint32_t kCanDoActivePickup = Util::HashI("CanDoActivePickup");
constexpr uint32_t kNumDescendants = Util::HashI("NUMDESCENDANTS");
constexpr uint32_t kHasLiveChild = Util::HashI("haslivechild");
constexpr uint32_t kSortBias = Util::HashI("sortbias");
constexpr uint32_t kRandom = Util::HashI("random");
constexpr uint32_t kIsBeingPounced = Util::HashI("ISBEINGPOUNCED");
constexpr uint32_t kGuid = Util::HashI("guid");
constexpr uint32_t kCoinFlip = Util::HashI("coinflip");
constexpr uint32_t kIsDead = Util::HashI("isdead");
constexpr uint32_t kSpawnTags = Util::HashI("SpawnTags");
constexpr uint32_t kSelected = Util::HashI("selected");
constexpr uint32_t kInventory = Util::HashI("inventory");
constexpr uint32_t kAreas = Util::HashI("areas");
constexpr uint32_t kAttributes = Util::HashI("attributes");
constexpr uint32_t kCountdown = Util::HashI("countdown");
// Owner and relative-order chains come from data; a cycle must not hang the walk.
constexpr int kMaxChainLength = 1024;
}  // namespace

uint32_t cSwapSkinChangeEvent::GetHashID() const
{
    static const uint32_t id = Util::HashI("OnSwapSkinChange");
    return id;
}

cGameItem::cGameItem(cSimulation* simulation, uint32_t guid)
    : mGUID(guid),
      mSimulation(simulation),
      mGameItemInfo(std::make_unique<sGameItemInfo>(this)),
      mTimeWarper(std::make_unique<cTimeWarper>(simulation))
{
}

cGameItem::~cGameItem()
{
    UnloadSwapSkin();
    mSwapSkinIndex = kNone;
    mUpdateList.clear();
    mDebugList.clear();
    mComponentMap.clear();
    // Add order, as they were created.
    for (auto& component : mComponents) component.reset();
    mComponents.clear();
    mGameItemInfo.reset();
    mTimeWarper.reset();
}

cGameItem* cGameItem::FindItem(uint32_t guid) const
{
    if (guid == kNone || !mSimulation || !mSimulation->GetGameItemManager()) return nullptr;
    return mSimulation->GetGameItemManager()->GetGameItemByGUID(guid);
}

const sGameItemAttributes* cGameItem::GetAttributes() const
{
    if (mAttributes && mAttributes->mNameHash == mCurrentAttributesHash) return mAttributes;
    const cAttributesManager* manager = cAttributesManager::GetInstance();
    mAttributes = manager ? manager->GetAttributes(mCurrentAttributesHash) : nullptr;
    return mAttributes;
}

const sPhysicsObjectAttributes* cGameItem::GetPhysicsAttributes() const
{
    const sGameItemAttributes* attributes = GetAttributes();
    return attributes ? &attributes->mPhysicsAttributes : nullptr;
}

int32_t cGameItem::GetKind() const
{
    const sGameItemAttributes* attributes = GetAttributes();
    return attributes ? attributes->mType : GAMEITEM_OTHER;
}

bool cGameItem::SetAttributes(uint32_t hash)
{
    mCurrentAttributesHash = hash;
    const sGameItemAttributes* attributes = GetAttributes();
    if (!attributes) {
        db::Log(db::GAME_ID, "ERROR : Invalid Attributes name - %s", Util::LookUpHash(hash));
        return false;
    }
    CreateComponents();
    mGameItemInfo->mVarBank.mValues.clear();
    for (const auto& [name, value] : attributes->mVars) mGameItemInfo->mVarBank.mValues[name] = value;
    return true;
}

void cGameItem::SetControllerID(eControllerID id)
{
    if (id == mControllerID) return;
    mControllerID = id;
    OnSetControllerID();
}

void cGameItem::SetDisableControl(bool disable)
{
    mDisableControl = disable;
    for (auto& component : mComponents) component->SetDisableControl(disable);
}

void cGameItem::GoToState(unsigned stateHash)
{
    if (mStateGraph) mStateGraph->GoToState(stateHash);
}

void cGameItem::ProcessEvent(unsigned eventHash)
{
    if (mStateGraph) mStateGraph->ProcessEvent(eventHash);
}

bool cGameItem::IsCharacter() const
{
    const int32_t kind = GetKind();
    return kind == GAMEITEM_PLAYER || kind == GAMEITEM_AI;
}

bool cGameItem::IsBusy() const
{
    if (mGrappleInterface && (mGrappleInterface->IsGrappled() || mGrappleInterface->IsGrappling())) return true;
    return mStateGraph && mStateGraph->HasTag(kBusy);
}

void cGameItem::Freeze(float seconds)
{
    mGameItemInfo->mFreezeTimeLeft = seconds;
}

bool cGameItem::IsFrozen() const
{
    return mGameItemInfo->mFreezeTimeLeft > 0.0f;
}

float cGameItem::GetActivationDistSq() const
{
    switch (GetKind()) {
        case GAMEITEM_PLAYER:
            return 1e12f;
        case GAMEITEM_AI:
            return 26214400.0f;
        case GAMEITEM_PROP:
            return 6553600.0f;
        default:
            return 0.0f;
    }
}

float cGameItem::GetDeactivationDistSq() const
{
    switch (GetKind()) {
        case GAMEITEM_PLAYER:
            return 1e12f;
        case GAMEITEM_AI:
            return 58982400.0f;
        case GAMEITEM_PROP:
            return 14745600.0f;
        default:
            return 0.0f;
    }
}

void cGameItem::NoteMoved() const
{
    if (cGameItemManager* items = mSimulation ? mSimulation->GetGameItemManager() : nullptr) items->NoteMoved(*this);
}

void cGameItem::SetPhysicsObject(cItemPhysics* physics)
{
    if (physics == mPhysicsObject) return;
    mPhysicsObject = physics;
    NoteMoved();
}

bool cGameItem::IsFacingRight() const
{
    return mPhysicsObject ? mPhysicsObject->mFacingRight : true;
}

Vect2 cGameItem::GetCameraFocusPosition() const
{
    return GetPosition() + mCameraFocusPosition;
}

bool cGameItem::GetCurrentAnimation(sItemAnimation& out) const
{
    uint32_t animHash = 0;
    int32_t playMode = 0;
    bool isOverride = false;
    // The current state's animation, not an override.
    if (!mStateGraph || !mStateGraph->GetAnimation(animHash, playMode, isOverride) || isOverride) return false;
    if (!mSimulation) return false;
    return mSimulation->GetGameItemServices().FindAnimation(mGameItemInfo->mSkillAnimBank, mCurrentAttributesHash,
                                                            animHash, out);
}

void cGameItem::GetBaseMatrix(Mat3x2& out) const
{
    sItemAnimation a;
    const bool hasA = GetCurrentAnimation(a);
    const cItemPhysics* body = mPhysicsObject;
    bool useFileXform = true;
    if (mGrappleInterface && mGrappleInterface->IsGrappled()) {
        if (const cGameItem* grappler = FindItem(mGrappleInterface->GetGrapplerGUID())) {
            sItemAnimation b;
            const bool hasB = grappler->GetCurrentAnimation(b);
            if (hasA && hasB && a.mFileHash == b.mFileHash && grappler->mPhysicsObject)
                body = grappler->mPhysicsObject;
            else
                useFileXform = false;
        }
    }
    const Vect2 position = body ? body->mPosition : Vect2();
    const float s = !body || body->mFacingRight ? 1.0f : -1.0f;
    const Mat3x2 t(s, 0.0f, position.x, 0.0f, -1.0f, position.y);
    const Mat3x2 f = hasA && useFileXform ? a.mFileXform : Mat3x2();
    const sGameItemAttributes* attributes = GetAttributes();
    const float scale = attributes ? attributes->mScale : 1.0f;
    out = t * f;
    out = out * Mat3x2(scale, 0.0f, 0.0f, 0.0f, scale, 0.0f);
}

bool cGameItem::GetValue(unsigned key, cVariant& value) const
{
    for (const auto& component : mComponents)
        if (component->GetValue(key, value)) return true;
    const cGameItemManager* manager = mSimulation ? mSimulation->GetGameItemManager() : nullptr;
    const sGameItemInfo& info = *mGameItemInfo;
    switch (key) {
        case kBusy:
            value.SetBool(IsBusy());
            return true;
        case kLowestPlayerHealth: {
            float lowest = 1.0f;
            bool any = false;
            if (manager)
                for (const auto& item : manager->GetActiveList()) {
                    if (!item->mActivated || !item->IsHumanControlled() || !item->mCombatInterface) continue;
                    const float h = item->mCombatInterface->GetHealthPercent();
                    lowest = any ? std::min(lowest, h) : h;
                    any = true;
                }
            value.SetNumber(lowest);
            return true;
        }
        case kCanDoActivePickup:
            value.SetBool(manager && manager->CanDoActivePickup(this));
            return true;
        case kNumDescendants:
            value.SetNumber(manager ? float(manager->CountLiveDescendants(mGUID)) : 0.0f);
            return true;
        case kHasLiveChild:
            value.SetBool(manager && manager->CountLiveDescendants(mGUID) != 0);
            return true;
        case kSortBias:
            value.SetNumber(info.mSortBias);
            return true;
        case kRandom:
            value.SetNumber(mSimulation ? float(mSimulation->GetRng().GetUnit()) : 0.0f);
            return true;
        case kIsBeingPounced:
            value.SetBool(info.mPouncer != kNone);
            return true;
        case kGuid:
            value.SetInteger(mGUID);
            return true;
        case kCoinFlip:
            value.SetBool(mSimulation && mSimulation->GetRng().GetUnit() > 0.5L);
            return true;
        case kIsDead:
            value.SetBool(IsDead());
            return true;
        default:
            break;
    }
    db::Log(db::GAME_ID, "Invalid getvalue: %s", Util::LookUpHash(key));
    return false;
}

bool cGameItem::SetValue(unsigned key, const cVariant& value)
{
    if (key == kSortBias) {
        if (value.GetType() != cVariant::TYPE_NUMBER) return false;
        mGameItemInfo->mSortBias = value.GetNumber();
        return true;
    }
    for (auto& component : mComponents)
        if (component->SetValue(key, value)) return true;
    db::Log(db::GAME_ID, "Invalid setvalue: %s", Util::LookUpHash(key));
    return false;
}

bool cGameItem::CheckForTag(unsigned source, unsigned tag, bool& out) const
{
    out = false;
    for (const auto& component : mComponents)
        if (component->CheckForTag(source, tag, out)) return true;
    const sGameItemInfo& info = *mGameItemInfo;
    switch (source) {
        case kSpawnTags:
            out = info.mSpawnTags.Contains(tag);
            return true;
        case kSelected:
            out = info.SelectedItem(tag);
            return true;
        case kInventory:
            out = info.HasItem(tag);
            return true;
        case kAreas:
            if (const cAreaEffectQuery* areas = mSimulation ? mSimulation->GetAreaEffects() : nullptr)
                out = areas->HasTag(GetPosition(), tag);
            return true;
        case kAttributes: {
            const sGameItemAttributes* attributes = GetAttributes();
            out = attributes && attributes->mTags.Contains(tag);
            return true;
        }
        case kCountdown:
            out = info.IsCountDownExpired(tag);
            return true;
        default:
            break;
    }
    db::Log(db::GAME_ID, "Invalid hash tag source: %s", Util::LookUpHash(source));
    return false;
}

void cGameItem::PreUpdate()
{
    mLastUpdateTime = 0.0f;
    cTimer timer;
    for (cGameItemComponent* component : mUpdateList) component->ClearFrameCaches();
    sGameItemInfo& info = *mGameItemInfo;
    if (info.mRelativeOrderTarget != kNone && !FindItem(info.mRelativeOrderTarget)) info.mRelativeOrderTarget = kNone;
    for (cGameItemComponent* component : mUpdateList) component->PreUpdate();
    mLastUpdateTime += float(timer.GetElapsedSeconds());
    // A power-up's step may retire others; iterate a copy.
    const std::set<uint32_t> powerups = mPowerups;
    for (uint32_t guid : powerups)
        if (cGameItem* powerup = FindItem(guid)) powerup->PreUpdate();
    if (!mOwnedFX.empty() && mSimulation && mSimulation->GetFXSource()) {
        const cSimFXSource* fx = mSimulation->GetFXSource();
        std::erase_if(mOwnedFX, [fx](uint32_t id) { return fx->FindFX(id) == nullptr; });
    }
}

void cGameItem::DoUpdate(float dt)
{
    cTimer timer;
    sGameItemInfo& info = *mGameItemInfo;
    if (info.mFreezeTimeLeft > 0.0f) info.mFreezeTimeLeft -= dt;
    mTimeWarper->Update(dt);
    const float m = mTimeWarper->GetCurrentMultiplier();
    if (!mActivated || info.mFreezeTimeLeft > 0.0f) return;
    const float scaled = float(dt * m);
    for (cGameItemComponent* component : mUpdateList) component->Update(scaled);
    mLastUpdateTime += float(timer.GetElapsedSeconds());
    const std::set<uint32_t> powerups = mPowerups;
    for (uint32_t guid : powerups) {
        if (cGameItem* powerup = FindItem(guid))
            powerup->DoUpdate(scaled);
        else
            mPowerups.erase(guid);
    }
}

void cGameItem::PostUpdate()
{
    for (cGameItemComponent* component : mUpdateList) component->PostUpdate();
    sGameItemInfo& info = *mGameItemInfo;
    if (info.mPouncer != kNone) {
        const cGameItem* pouncer = FindItem(info.mPouncer);
        if (!pouncer || pouncer->mGameItemInfo->mPounceTarget != mGUID ||
            (pouncer->mStateGraph && pouncer->mStateGraph->HasTag(kHit)))
            info.mPouncer = kNone;
    }
}

void cGameItem::ClearFrameCaches()
{
    for (cGameItemComponent* component : mUpdateList) component->ClearFrameCaches();
    mLastUpdateTime = 0.0f;
}

void cGameItem::OnEnterNewState()
{
    for (auto& component : mComponents) component->OnEnterNewState();
}

void cGameItem::OnExitState()
{
    if (cActionRegionOwners* regions = mSimulation ? mSimulation->GetActionRegions() : nullptr)
        regions->KillActionRegionsWithOwner(mGUID);
}

void cGameItem::OnActivate()
{
    for (auto& component : mComponents) component->OnActivate();
    if (IsHumanControlled())
        if (cStrategizerTargets* strategizer = mSimulation ? mSimulation->GetStrategizer() : nullptr)
            strategizer->AddTargetToStrategizer(mGUID);
}

void cGameItem::OnDeactivate()
{
    if (mStateGraph) mStateGraph->ProcessEvent(kOnDeactivate);
    cGameItem::OnExitState();
}

void cGameItem::OnReload()
{
    for (cGameItemComponent* component : mUpdateList) component->Reset();
}

void cGameItem::Respawn(const Vect2& position, unsigned stateHash)
{
    if (mPhysicsObject) mPhysicsObject->Teleport(position, false);
    if (stateHash != 0 && mStateGraph) mStateGraph->GoToState(stateHash);
    for (auto& component : mComponents) component->OnRespawn();
    ClearRelativeOrder();
}

bool cGameItem::AddPowerup(cGameItem* powerup)
{
    if (!powerup || powerup->GetKind() != GAMEITEM_POWERUP) return false;
    if (cGameItem* previous = FindItem(powerup->mOwnerGUID)) previous->mPowerups.erase(powerup->mGUID);
    powerup->mOwnerGUID = mGUID;
    mPowerups.insert(powerup->mGUID);
    return true;
}

void cGameItem::SetRelativeOrder(uint32_t target, bool inFront)
{
    sGameItemInfo& info = *mGameItemInfo;
    if (target == info.mRelativeOrderTarget) return;
    if (cGameItem* current = FindItem(info.mRelativeOrderTarget))
        current->mGameItemInfo->mIncomingRelativeOrderTargets.erase(mGUID);
    cGameItem* next = FindItem(target);
    if (!next) {
        info.mRelativeOrderTarget = kNone;
        return;
    }
    info.mRelativeOrderTarget = target;
    info.mInFrontOfRelativeOrderTarget = inFront;
    next->mGameItemInfo->mIncomingRelativeOrderTargets.insert(mGUID);
    // Break a cycle: the first item of the chain that points back at us lets go.
    cGameItem* walk = next;
    for (int i = 0; walk && i < kMaxChainLength; ++i) {
        if (walk->mGameItemInfo->mRelativeOrderTarget == mGUID) {
            info.mIncomingRelativeOrderTargets.erase(walk->mGUID);
            walk->mGameItemInfo->mRelativeOrderTarget = kNone;
            break;
        }
        walk = FindItem(walk->mGameItemInfo->mRelativeOrderTarget);
    }
}

void cGameItem::ClearRelativeOrder()
{
    sGameItemInfo& info = *mGameItemInfo;
    if (info.mRelativeOrderTarget == kNone) return;
    if (cGameItem* target = FindItem(info.mRelativeOrderTarget))
        target->mGameItemInfo->mIncomingRelativeOrderTargets.erase(mGUID);
    info.mRelativeOrderTarget = kNone;
}

void cGameItem::BreakRelativeOrderConnectionTo(uint32_t guid)
{
    if (guid == kNone) return;
    cGameItem* walk = this;
    for (int i = 0; walk && i < kMaxChainLength; ++i) {
        if (walk->mGameItemInfo->mRelativeOrderTarget == guid) {
            walk->ClearRelativeOrder();
            return;
        }
        walk = FindItem(walk->mGameItemInfo->mRelativeOrderTarget);
    }
}

void cGameItem::UpdateComponentSorting()
{
    mUpdateList.clear();
    for (auto& component : mComponents) mUpdateList.push_back(component.get());
    mDebugList = mUpdateList;
    std::stable_sort(mUpdateList.begin(), mUpdateList.end(),
                     [](auto* a, auto* b) { return a->GetUpdateOrder() < b->GetUpdateOrder(); });
    std::stable_sort(mDebugList.begin(), mDebugList.end(),
                     [](auto* a, auto* b) { return a->GetDebugStringOrder() < b->GetDebugStringOrder(); });
}

cGameItemComponent* cGameItem::GetComponent(uint32_t componentID) const
{
    const auto it = mComponentMap.find(componentID);
    return it == mComponentMap.end() ? nullptr : it->second;
}

cGameItemComponent* cGameItem::AddComponent(std::unique_ptr<cGameItemComponent> component)
{
    if (!component) return nullptr;
    if (cGameItemComponent* existing = GetComponent(component->GetHashName())) return existing;
    cGameItemComponent* added = component.get();
    mComponents.push_back(std::move(component));
    mComponentMap[added->GetHashName()] = added;
    UpdateComponentSorting();
    return added;
}

void cGameItem::RemoveComponent(uint32_t componentID)
{
    cGameItemComponent* component = GetComponent(componentID);
    if (!component) return;
    mComponentMap.erase(componentID);
    // Drop the direct pointer too, so it never dangles.
    if (component == mBrain) mBrain = nullptr;
    if (component == mGrappleInterface) mGrappleInterface = nullptr;
    if (component == mPhysicsObject) SetPhysicsObject(nullptr);
    if (component == mStateGraph) mStateGraph = nullptr;
    if (component == mCombatInterface) mCombatInterface = nullptr;
    if (component == mQueryCache) mQueryCache = nullptr;
    std::erase_if(mComponents, [component](const auto& c) { return c.get() == component; });
    UpdateComponentSorting();
}

void cGameItem::Reset()
{
    sGameItemInfo& info = *mGameItemInfo;
    const sGameItemAttributes* attributes = GetAttributes();
    if (!attributes || attributes->mHUDNames.empty()) {
        info.mHudName = "Mr. NoName";
    } else if (mSimulation) {
        const size_t count = attributes->mHUDNames.size();
        size_t index = size_t(mSimulation->GetRng().GetUnit() * count);
        if (index > count - 1) index = count - 1;
        info.mHudName = attributes->mHUDNames[index];
    }
    for (auto& component : mComponents) component->Reset();
    info.mInventory.clear();
    if (!attributes) return;
    for (uint32_t item : attributes->mDefaultItems) info.GiveItem(item);
    for (const auto& gun : attributes->mGunItems)
        if (info.HasItem(gun.mItemHash)) {
            info.mSelectedGun = gun.mItemHash;
            break;
        }
    for (const auto& melee : attributes->mMeleeItems)
        if (info.HasItem(melee.mItemHash)) {
            info.mSelectedMelee = melee.mItemHash;
            break;
        }
}

void cGameItem::GetDebugString(cStringBuilder& out) const
{
    if (!mSimulation || !mSimulation->IsCharacterDebug()) {
        out << "F2 toggles debug";
        return;
    }
    const sGameItemAttributes* attributes = GetAttributes();
    const sGameItemInfo& info = *mGameItemInfo;
    out << EscapedHtml(attributes ? attributes->mName.c_str() : "") << " GUID: " << mGUID << "\n";
    const float warp = mTimeWarper->GetCurrentMultiplier();
    if (std::fabs(warp - 1.0f) >= 1e-6f) out << "Current Time Warp:" << warp << "\n";
    if (attributes && !attributes->mTags.m_tags.empty()) {
        out << "AttTags: ";
        attributes->mTags.GetStringRepresentation(out);
        out << "\n";
    }
    if (!info.mSpawnTags.m_tags.empty()) {
        out << "SpawnTags: ";
        info.mSpawnTags.GetStringRepresentation(out);
        out << "\n";
    }
    if (const cAreaEffectQuery* areas = mSimulation->GetAreaEffects()) {
        TagSet tags;
        areas->GetTags(GetPosition(), tags);
        if (!tags.m_tags.empty()) {
            out << "RegionTags: ";
            tags.GetStringRepresentation(out);
            out << "\n";
        }
    }
    if (info.mRelativeOrderTarget == kNone) {
        static const char* const kLayers[] = {"BG", "MG", "FG", "??"};
        out << "Layer: " << (info.mCurrentLayer < 4 ? kLayers[info.mCurrentLayer] : "??") << ", Depth "
            << int(info.mDepth) << " (" << int(info.mSpawnDepth) << ")"
            << ", Bias " << info.mSortBias << "\n";
    } else {
        out << (info.mInFrontOfRelativeOrderTarget ? "In front of " : "Behind ") << info.mRelativeOrderTarget << "\n";
    }
    for (const cGameItemComponent* component : mDebugList) component->GetDebugString(out);
    if (!info.mCounters.empty()) {
        bool first = true;
        for (const auto& [key, value] : info.mCounters) {
            if (value == 0) continue;
            if (first) out << "Counters: ";
            first = false;
            out << EscapedHtml(Util::LookUpHash(key)) << ":" << value << " ";
        }
        out << "\n";
    }
    if (!info.mTimers.empty()) {
        out << "Timers: ";
        for (const auto& [key, time] : info.mTimers)
            out << EscapedHtml(Util::LookUpHash(key)) << ":" << (mSimulation->GetSimTime() - time) << " ";
        out << "\n";
    }
    if (!info.mCountDowns.empty()) {
        out << "Countdown Timers: ";
        for (const auto& [key, time] : info.mCountDowns) {
            const float left = time - mSimulation->GetSimTime();
            if (left > 0.0f) out << EscapedHtml(Util::LookUpHash(key)) << ":" << left << " ";
        }
        out << "\n";
    }
    out << "Last Update Time (ms): " << mLastUpdateTime * 1000.0f << "\n";
    if (!mPowerups.empty()) {
        out << "POWERUPS:"
            << "\n";
        for (uint32_t guid : mPowerups) {
            out << "----------"
                << "\n";
            if (const cGameItem* powerup = FindItem(guid)) powerup->GetDebugString(out);
        }
    }
    if (info.mPounceTarget != kNone) out << "Pouncing on: " << info.mPounceTarget << "\n";
    if (info.mPouncer != kNone) out << "Pouncer: " << info.mPouncer << "\n";
}

void cGameItem::Serialize(Serializer& s)
{
    const sGameItemAttributes* attributes = GetAttributes();
    // The meta name must outlive PushMeta's use of it only for this call.
    const std::string metaName = attributes ? attributes->mName : std::string("cGameItem");
    s.PushMeta(metaName.c_str());
    s.Serialize(mCurrentAttributesHash, "mCurrentAttributesHash");
    int32_t controller = mControllerID;
    s.Serialize(controller, "_mControllerID");
    if (s.IsReading()) {
        SetAttributes(mCurrentAttributesHash);
        // Only the slots the enum knows; a damaged stream must not make one up.
        if (controller < CONTROLLER_0 || controller > CONTROLLER_NONE) controller = CONTROLLER_NONE;
        SetControllerID(eControllerID(controller));
    }
    for (auto& component : mComponents) component->Serialize(s);
    s.Serialize(*mGameItemInfo, "*mGameItemInfo");
    s.Serialize(mGUID, "mGUID");
    s.Serialize(mOwnerGUID, "mOwnerGUID");
    s.Serialize(mGrandOwnerGUID, "mGrandOwnerGUID");
    s.Serialize(mTeam, "mTeam");
    s.Serialize(mActivated, "mActivated");
    s.Serialize(mPlayerID, "mPlayerID");
    s.Serialize(mDisableControl, "mDisableControl");
    // A restored skin index goes through the loader so that references stay balanced.
    uint32_t swapSkin = mSwapSkinIndex;
    s.Serialize(swapSkin, "mSwapSkinIndex");
    if (s.IsReading() && !s.Failed()) ApplySwapSkinIndex(swapSkin, false);
    s.Serialize(*mTimeWarper, "mTimeWarper");
    s.Serialize(mOwnedFX, "mOwnedFX");
    s.Serialize(mPowerups, "mPowerups");
    s.PopMeta();
    if (s.IsReading()) {
        for (cGameItemComponent* component : mUpdateList) component->ClearFrameCaches();
        mLastUpdateTime = 0.0f;
    }
}

}  // namespace Sim
