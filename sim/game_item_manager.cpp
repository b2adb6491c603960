#include "sim/game_item_manager.h"

#include <algorithm>
#include <cmath>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "level/collision_segment.h"
#include "level/map_collision.h"
#include "presentation/camera_view.h"
#include "presentation/replay_packet.h"
#include "sim/game_item_attributes.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"

namespace Sim {

namespace {
// Platform lists run by x, items at one x by GUID: the order then follows
// from where the items stand, not from when they arrived, so a restored game
// lists them as the saved one did.
bool PlatformOrder(const Sim::cGameItem* a, const Sim::cGameItem* b)
{
    const float ax = a->GetPosition().x, bx = b->GetPosition().x;
    return ax < bx || (ax == bx && a->GetGUID() < b->GetGUID());
}

// Items mostly keep their order from one step to the next, and a list in
// order is one the stable sort leaves as it is. An x that is not a number
// compares with nothing, so a list holding one may look in order while the
// sort would still move items: such a list is always sorted.
bool InPlatformOrder(const std::vector<cGameItem*>& list)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (std::isnan(list[i]->GetPosition().x)) return false;
        if (i > 0 && PlatformOrder(list[i], list[i - 1])) return false;
    }
    return true;
}

constexpr uint32_t kActivePickupTag = Util::HashI("ActivePickup");
constexpr uint32_t kCollectedEvent = Util::HashI("collected");
constexpr uint32_t kBlockingShotTag = Util::HashI("blockingshot");
constexpr uint32_t kBlockedShotEvent = Util::HashI("blockedshot");
constexpr uint32_t kShootWall = Util::HashI("shootwall");
constexpr uint32_t kShootCeiling = Util::HashI("shootceiling");
constexpr uint32_t kShootGround = Util::HashI("shootground");
constexpr uint32_t kIrreparablyDead = Util::Hash("irreparably_dead");
// More corpses than this and the oldest one goes.
constexpr int kMaxCorpses = 8;
// Items this far outside the view are still written.
constexpr float kViewMargin = 960.0f;
constexpr float kLostOutOfBoundsSeconds = 6.0f;
constexpr int32_t kKindPowerup = 3;

// Squared distance with each square rounded to float before the sum.
float DistSq(const Vect2& a, const Vect2& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dx2 = dx * dx;
    const float dy2 = dy * dy;
    return dx2 + dy2;
}

bool LessGUID(const std::unique_ptr<cGameItem>& item, uint32_t guid)
{
    return item->GetGUID() < guid;
}

bool AlwaysActive(const cGameItem& item)
{
    const sGameItemAttributes* attributes = item.GetAttributes();
    return attributes && attributes->mAlwaysActive;
}
}  // namespace

cGameItemManager::WalkGuard::WalkGuard(const cGameItemManager& manager)
    : mManager(const_cast<cGameItemManager&>(manager))
{
    ++mManager.mWalkDepth;
}

cGameItemManager::WalkGuard::~WalkGuard()
{
    if (--mManager.mWalkDepth == 0) mManager.FlushPending();
}

cGameItemManager::cGameItemManager(cSimulation* simulation) : cSimComponent(simulation) {}

cGameItemManager::~cGameItemManager()
{
    PurgeGameItemList(mActive);
    PurgeGameItemList(mInactive);
    PurgeGameItemList(mPowerups);
    PurgeGameItemList(mPending);
}

// --- Lists -------------------------------------------------------------------

void cGameItemManager::AddToGameItemList(ItemList& list, std::unique_ptr<cGameItem> item)
{
    ++mListVersion;
    const auto at = std::lower_bound(list.begin(), list.end(), item->GetGUID(), LessGUID);
    list.insert(at, std::move(item));
}

std::unique_ptr<cGameItem> cGameItemManager::RemoveFromGameItemList(ItemList& list, uint32_t guid)
{
    const auto at = std::lower_bound(list.begin(), list.end(), guid, LessGUID);
    if (at == list.end() || (*at)->GetGUID() != guid) return nullptr;
    ++mListVersion;
    std::unique_ptr<cGameItem> item = std::move(*at);
    list.erase(at);
    return item;
}

cGameItem* cGameItemManager::GetGameItemFromList(const ItemList& list, uint32_t guid)
{
    const auto at = std::lower_bound(list.begin(), list.end(), guid, LessGUID);
    return at == list.end() || (*at)->GetGUID() != guid ? nullptr : at->get();
}

void cGameItemManager::PurgeGameItemList(ItemList& list)
{
    // Items may look each other up while they go; empty the list first.
    ++mListVersion;
    ItemList doomed;
    doomed.swap(list);
    for (const auto& item : doomed) UnindexItem(item.get());
    doomed.clear();
}

void cGameItemManager::IndexItem(cGameItem* item)
{
    if (!mByGUID.Insert(item->GetGUID(), item)) mGUIDClash = true;
}

void cGameItemManager::UnindexItem(const cGameItem* item)
{
    mByGUID.Erase(item->GetGUID(), item);
}

void cGameItemManager::FlushPending()
{
    ItemList pending;
    pending.swap(mPending);
    for (auto& item : pending) {
        ItemList& list = item->mActivated ? mActive : mInactive;
        AddToGameItemList(list, std::move(item));
    }
}

cGameItem* cGameItemManager::InsertNew(std::unique_ptr<cGameItem> item)
{
    cGameItem* raw = item.get();
    IndexItem(raw);
    if (mWalkDepth > 0)
        AddToGameItemList(mPending, std::move(item));
    else
        AddToGameItemList(raw->mActivated ? mActive : mInactive, std::move(item));  // raw stays valid
    return raw;
}

// --- Creation and lookup -----------------------------------------------------

cGameItem* cGameItemManager::AddGameItem(uint32_t attributesHash)
{
    if (!mSimulation) return nullptr;
    std::unique_ptr<cGameItem> item(mSimulation->CreateGameSpecificGameItem());
    if (!item) {
        db::Log(db::GAME_ID, "The game built no item");
        return nullptr;
    }
    item->mGUID = mNextID++;
    if (!item->SetAttributes(attributesHash)) return nullptr;  // the GUID stays used
    item->Reset();
    return InsertNew(std::move(item));
}

cGameItem* cGameItemManager::AddGameItem(const char* attributesName)
{
    return AddGameItem(Util::HashI(attributesName ? attributesName : ""));
}

cGameItem* cGameItemManager::AdoptGameItem(std::unique_ptr<cGameItem> item)
{
    if (!item) return nullptr;
    const uint32_t guid = item->GetGUID();
    if (guid == kNone || GetGameItemByGUID(guid)) {
        db::Log(db::GAME_ID, "Refused item with GUID %u: none or already present", guid);
        return nullptr;
    }
    mNextID = std::max(mNextID, guid + 1);
    return InsertNew(std::move(item));
}

cGameItem* cGameItemManager::GetGameItemByGUID(uint32_t guid) const
{
    if (guid == kNone) return nullptr;
    if (!mGUIDClash) return mByGUID.Find(guid);
    if (cGameItem* item = GetGameItemFromList(mActive, guid)) return item;
    if (cGameItem* item = GetGameItemFromList(mInactive, guid)) return item;
    if (cGameItem* item = GetGameItemFromList(mPowerups, guid)) return item;
    return GetGameItemFromList(mPending, guid);
}

int cGameItemManager::GetNumActive() const
{
    return int(std::count_if(mActive.begin(), mActive.end(), [](const auto& item) { return item->mActivated; }));
}

// --- Stepping ----------------------------------------------------------------

void cGameItemManager::DoPreUpdate()
{
    mHumans.clear();
    for (const auto& item : mActive)
        if (item->IsHumanControlled()) mHumans.push_back(item.get());
    for (auto& [id, list] : mPlatformLists)
        if (!InPlatformOrder(list)) std::stable_sort(list.begin(), list.end(), PlatformOrder);
}

void cGameItemManager::DoUpdate(float dt)
{
    const cGameItem* first = mSimulation ? mSimulation->GetCharacterByPlayerIndex(0) : nullptr;
    const Vect2 reference = first ? first->GetPosition() : Vect2();
    {
        WalkGuard guard(*this);
        for (size_t i = 0; i < mInactive.size();) {
            cGameItem& item = *mInactive[i];
            if (item.GetKind() == kKindPowerup) {
                AddToGameItemList(mPowerups, std::move(mInactive[i]));
                mInactive.erase(mInactive.begin() + ptrdiff_t(i));
                continue;
            }
            if (item.IsHumanControlled() || AlwaysActive(item) ||
                item.GetActivationDistSq() > DistSq(item.GetPosition(), reference)) {
                item.mActivated = true;
                item.OnActivate();
                AddToGameItemList(mActive, std::move(mInactive[i]));
                mInactive.erase(mInactive.begin() + ptrdiff_t(i));
                continue;
            }
            ++i;
        }
        for (size_t i = 0; i < mActive.size();) {
            cGameItem& item = *mActive[i];
            if (DistSq(item.GetPosition(), reference) > item.GetDeactivationDistSq() && !item.IsHumanControlled() &&
                !AlwaysActive(item)) {
                item.OnDeactivate();
                item.mActivated = false;
                AddToGameItemList(mInactive, std::move(mActive[i]));
                mActive.erase(mActive.begin() + ptrdiff_t(i));  // counted by the add
                continue;
            }
            ++i;
        }
        for (size_t i = 0; i < mActive.size(); ++i) mActive[i]->PreUpdate();
        for (size_t i = 0; i < mActive.size(); ++i) mActive[i]->DoUpdate(dt);
    }
    DoTreasurePickups();
    PruneCharacters();
}

void cGameItemManager::DoPostUpdate()
{
    WalkGuard guard(*this);
    for (size_t i = 0; i < mActive.size(); ++i) mActive[i]->PostUpdate();
}

bool cGameItemManager::Touches(const cGameItem& collector, const cGameItem& treasure) const
{
    const float rc = collector.GetAttributes()->mTreasureRadius;
    const float rt = treasure.GetAttributes()->mTreasureRadius;
    // rc*rt once, not twice: the touch distance is a little short of rc + rt.
    return rc * rc + rt * rt + rc * rt >= DistSq(collector.GetPosition(), treasure.GetPosition());
}

void cGameItemManager::DoTreasurePickups()
{
    WalkGuard guard(*this);
    for (size_t c = 0; c < mActive.size(); ++c) {
        cGameItem& collector = *mActive[c];
        const sGameItemAttributes* attributes = collector.GetAttributes();
        if (!attributes || !attributes->mCanPickUpTreasure) continue;
        const bool has = collector.StateHasTag(kActivePickupTag);
        for (size_t t = 0; t < mActive.size(); ++t) {
            cGameItem& treasure = *mActive[t];
            const sGameItemAttributes* tAttributes = treasure.GetAttributes();
            if (!tAttributes || !tAttributes->mIsTreasure) continue;
            if (tAttributes->mActivePickup && !has) continue;
            if (!Touches(collector, treasure) || IsRetiring(treasure.GetGUID())) continue;
            treasure.GetGameItemInfo().SetCollectedBy(collector.GetGUID());
            if (treasure.GetStateGraph()) treasure.GetStateGraph()->ProcessEvent(kCollectedEvent);
        }
    }
}

bool cGameItemManager::CanDoActivePickup(const cGameItem* item) const
{
    if (!item || !item->GetAttributes() || !item->GetAttributes()->mCanPickUpTreasure) return false;
    for (const auto& treasure : mActive) {
        const sGameItemAttributes* attributes = treasure->GetAttributes();
        if (attributes && attributes->mIsTreasure && attributes->mActivePickup && Touches(*item, *treasure))
            return true;
    }
    return false;
}

// --- Removal -----------------------------------------------------------------

bool cGameItemManager::IsRetiring(uint32_t guid) const
{
    return std::any_of(mRetire.begin(), mRetire.end(),
                       [guid](const cGameItem* item) { return item->GetGUID() == guid; });
}

bool cGameItemManager::Retire(uint32_t guid)
{
    cGameItem* item = GetGameItemByGUID(guid);
    if (!item || IsRetiring(guid)) return false;
    mRetire.push_back(item);
    return true;
}

void cGameItemManager::PostPruneMessage(uint32_t guid)
{
    if (!mPostMessage) return;
    sMessage message(MSG_StopOwnerLoopingSounds);
    message.mArg1 = intptr_t(guid);
    mPostMessage(message);
}

void cGameItemManager::PruneCharacters()
{
    WalkGuard guard(*this);
    // Indexed: power-ups retired with their owner join the list as it runs.
    for (size_t i = 0; i < mRetire.size(); ++i) {
        cGameItem* item = mRetire[i];
        const uint32_t guid = item->GetGUID();
        // From every platform list, not just the first: no list may keep a
        // pointer to a deleted item.
        for (auto& [id, list] : mPlatformLists) std::erase(list, item);
        std::unique_ptr<cGameItem> owned = RemoveFromGameItemList(mActive, guid);
        if (!owned) owned = RemoveFromGameItemList(mInactive, guid);
        if (!owned) owned = RemoveFromGameItemList(mPowerups, guid);
        if (!owned) owned = RemoveFromGameItemList(mPending, guid);
        if (owned) UnindexItem(owned.get());
        std::erase(mHumans, item);
        // Power-ups live only through their owner; left behind they would be
        // drawn forever.
        for (uint32_t powerup : item->GetPowerups()) Retire(powerup);
        item->OnPrune();
        PostPruneMessage(guid);
        owned.reset();
    }
    mRetire.clear();
}

void cGameItemManager::OnCharacterKilled(uint32_t)
{
    int count = 0;
    cGameItem* oldest = nullptr;
    float oldestTime = 0.0f;
    for (const ItemList* list : {&mInactive, &mActive}) {
        for (const auto& item : *list) {
            const cItemCombat* combat = item->GetCombatInterface();
            if (!combat || !item->IsDead() || !item->IsCharacter() || item->IsHumanControlled() ||
                IsRetiring(item->GetGUID()))
                continue;
            ++count;
            const float time = combat->GetTimeSinceDead();
            if (!oldest || time > oldestTime) {
                oldest = item.get();
                oldestTime = time;
            }
        }
    }
    if (count > kMaxCorpses && oldest) Retire(oldest->GetGUID());
}

void cGameItemManager::OnResetPre()
{
    mRetire.clear();
    mHumans.clear();
    PurgeGameItemList(mActive);
    PurgeGameItemList(mInactive);
    PurgeGameItemList(mPending);
    ResetPlatformCache();
}

// --- Hits --------------------------------------------------------------------

void cGameItemManager::DetectHits(std::vector<cItemActionRegion*>& regions)
{
    if (regions.empty()) return;
    WalkGuard guard(*this);
    for (size_t i = 0; i < mActive.size(); ++i) {
        cGameItem& item = *mActive[i];
        const sGameItemAttributes* attributes = item.GetAttributes();
        cItemCombat* combat = item.GetCombatInterface();
        if (!combat || (attributes && attributes->mInvincible)) continue;
        for (cItemActionRegion* region : regions)
            if (region) combat->DetectHit(*region);
    }
}

void cGameItemManager::DetectHits(std::vector<cItemShot*>& shots)
{
    WalkGuard guard(*this);
    struct Candidate {
        cGameItem* item;
        float distSq;
    };
    std::vector<Candidate> candidates;
    for (cItemShot* shot : shots) {
        if (!shot) continue;
        candidates.clear();
        for (const auto& item : mActive) {
            cItemCombat* combat = item->GetCombatInterface();
            const sGameItemAttributes* attributes = item->GetAttributes();
            if (item->GetGUID() == shot->mOwner || !combat || (attributes && attributes->mInvincible) ||
                !item->mActivated || !combat->DetectHit(*shot))
                continue;
            candidates.push_back({item.get(), DistSq(shot->mBasePos, item->GetPosition())});
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.distSq < b.distSq; });

        bool hitAny = false;
        int32_t hitsLeft = shot->mParams.mTotalHits;
        for (size_t i = 0; i < candidates.size() && hitsLeft >= 1; ++i) {
            cGameItem& target = *candidates[i].item;
            const cItemPhysics* physics = target.GetPhysicsObject();
            cItemStateGraph* state = target.GetStateGraph();
            if (physics && physics->IsFacingPoint(shot->mBasePos) && state && state->HasTag(kBlockingShotTag)) {
                state->ProcessEvent(kBlockedShotEvent);
            } else {
                target.GetCombatInterface()->OnShot(*shot);
                if (cGameItem* owner = GetGameItemByGUID(shot->mOwner))
                    if (cItemCombat* ownerCombat = owner->GetCombatInterface())
                        ownerCombat->OnShotOther(*shot, target.GetGUID());
                hitAny = true;
            }
            const sGameItemAttributes* attributes = target.GetAttributes();
            if (!attributes || attributes->mConsumesHit) --hitsLeft;
        }
        if (hitAny || !mSimulation) continue;

        const float angle = shot->mParams.mAngle;
        const float range = shot->mParams.mMaxRange;
        const float flip = shot->mFlip ? -1.0f : 1.0f;
        const Vect2 end(shot->mBasePos.x + std::cos(angle) * range * flip, shot->mBasePos.y + std::sin(angle) * range);
        const cCollisionSegment* segment = nullptr;
        CollisionPoint point;
        if (!mSimulation->GetFirstCollision(shot->mBasePos, end, 0.0f, segment, point)) continue;
        const Vect2 n = point.mNormal;
        const uint32_t kind = std::fabs(n.y) < 1e-6f ? kShootWall : n.y < 0.0f ? kShootCeiling : kShootGround;
        if (cSimEventManager* events = mSimulation->GetEventManager())
            events->AddEvent(cGenericEvent(mSimulation, kNone, point.mPoint, kind, Vect2(), 0.0f, n.x < 0.0f, 0));
    }
}

// --- Queries -----------------------------------------------------------------

cGameItem* cGameItemManager::FindClosestGameItem(const Vect2&, float, const EligibilityFunctor& functor) const
{
    // Position and range are not read: eligibility and score alone decide.
    if (const cGameItem* origin = functor.ScoreOrigin()) {
        const Vect2 o = origin->GetPosition();
        if (std::isfinite(o.x) && std::isfinite(o.y)) {
            const cItemSpatialIndex& index = GetActiveIndex();
            if (!index.HasUnsorted()) return FindClosestNear(index, o.x, functor);
        }
    }
    cGameItem* best = nullptr;
    float bestScore = 0.0f;
    for (size_t i = 0; i < mActive.size(); ++i) {
        cGameItem* item = mActive[i].get();
        float score = 0.0f;
        if (!functor(item, score)) continue;
        if (!best || score < bestScore) {
            best = item;
            bestScore = score;
        }
    }
    return best;
}

// The same answer as the walk of the list: outward from the origin in x,
// the smallest score, the lowest GUID (the earlier item) on equal scores.
cGameItem* cGameItemManager::FindClosestNear(const cItemSpatialIndex& index, float originX,
                                             const EligibilityFunctor& functor)
{
    const std::vector<cItemSpatialIndex::Entry>& sorted = index.Sorted();
    const size_t n = sorted.size();
    size_t right = size_t(std::partition_point(sorted.begin(), sorted.end(),
                                               [&](const cItemSpatialIndex::Entry& e) { return e.x < originX; }) -
                          sorted.begin());
    size_t left = right;
    auto key = [&](size_t s) {
        const float d = sorted[s].x - originX;
        return d * d;
    };
    cGameItem* best = nullptr;
    float bestScore = 0.0f;
    uint32_t bestGUID = 0;
    while (left > 0 || right < n) {
        bool takeLeft;
        float k;
        if (left == 0) {
            takeLeft = false;
            k = key(right);
        } else if (right == n) {
            takeLeft = true;
            k = key(left - 1);
        } else {
            const float kl = key(left - 1), kr = key(right);
            takeLeft = kl <= kr;
            k = takeLeft ? kl : kr;
        }
        if (best && k > bestScore) break;
        const cItemSpatialIndex::Entry& e = takeLeft ? sorted[--left] : sorted[right++];
        float score = 0.0f;
        if (!functor(e.item, score)) continue;
        if (!best || score < bestScore || (score == bestScore && e.guid < bestGUID)) {
            best = e.item;
            bestScore = score;
            bestGUID = e.guid;
        }
    }
    return best;
}

uint32_t cGameItemManager::GetClosestHumanPlayer(const Vect2& position, float range) const
{
    uint32_t best = kNone;
    float bestDistSq = 0.0f;
    for (const cGameItem* item : mHumans) {
        const float d = DistSq(item->GetPosition(), position);
        if (range >= 0.0f && !(d < range * range)) continue;
        if (best == kNone || d < bestDistSq) {
            best = item->GetGUID();
            bestDistSq = d;
        }
    }
    return best;
}

uint32_t cGameItemManager::CountLiveDescendants(uint32_t guid) const
{
    uint32_t count = 0;
    for (const ItemList* list : {&mActive, &mInactive})
        for (const auto& item : *list)
            if ((item->mOwnerGUID == guid || item->mGrandOwnerGUID == guid) && !item->IsDead()) ++count;
    return count;
}

bool cGameItemManager::AreAnyPlayersIrreparablyDead() const
{
    Vect2 min, max;
    if (mSimulation) mSimulation->GetBounds(min, max);
    bool allDead = true;
    bool lost = false;
    for (const auto& item : mActive) {
        if (!item->IsHumanControlled()) continue;
        allDead = allDead && item->IsDead();
        if (!lost) lost = item->StateHasTag(kIrreparablyDead);
        const cItemPhysics* physics = item->GetPhysicsObject();
        if (physics && physics->mOutOfBoundsTime > kLostOutOfBoundsSeconds &&
            (physics->mPosition.x < min.x || physics->mPosition.x > max.x))
            lost = true;
    }
    return lost || allDead;
}

void cGameItemManager::GetCharactersBySpawnTag(uint32_t tag, std::vector<cGameItem*>& out) const
{
    out.clear();
    for (const ItemList* list : {&mActive, &mInactive})
        for (const auto& item : *list)
            if (item->GetGameItemInfo().mSpawnTags.Contains(tag)) out.push_back(item.get());
}

void cGameItemManager::GetCharactersByAttTag(uint32_t tag, std::vector<cGameItem*>& out) const
{
    out.clear();
    for (const auto& item : mActive)
        if (item->GetAttributes() && item->GetAttributes()->mTags.Contains(tag)) out.push_back(item.get());
}

int cGameItemManager::CountCharacterByTag(int tag) const
{
    int count = 0;
    for (const auto& item : mActive) {
        const cItemCombat* combat = item->GetCombatInterface();
        if (!item->IsDead() && combat && combat->GetHealthPercent() > 0.0f &&
            item->GetGameItemInfo().mSpawnTags.Contains(unsigned(tag)))
            ++count;
    }
    return count;
}

cGameItem* cGameItemManager::GetFirstCharacterByTag(int tag, bool attributeTags) const
{
    for (const auto& item : mActive) {
        const bool has = attributeTags ? item->GetAttributes() && item->GetAttributes()->mTags.Contains(unsigned(tag))
                                       : item->GetGameItemInfo().mSpawnTags.Contains(unsigned(tag));
        if (has) return item.get();
    }
    return nullptr;
}

void cGameItemManager::GetCharactersOnPlatform(uint32_t platformID, std::vector<cGameItem*>& out) const
{
    out.clear();
    if (const std::vector<cGameItem*>* list = GetPlatformList(platformID)) out = *list;
}

const std::vector<cGameItem*>* cGameItemManager::GetPlatformList(uint32_t platformID) const
{
    const auto it = mPlatformLists.find(platformID);
    return it == mPlatformLists.end() ? nullptr : &it->second;
}

void cGameItemManager::CollectCostumes(std::vector<std::string>& out) const
{
    for (const auto& item : mActive) item->CollectCostumes(out);
}

// --- Platforms ---------------------------------------------------------------

uint32_t cGameItemManager::PlatformOfSegment(int segment) const
{
    const MapCollision* world = mSimulation && segment >= 0 ? mSimulation->GetCollisionData() : nullptr;
    const cCollisionSegment* found = world ? world->GetCollisionSegment(unsigned(segment)) : nullptr;
    return found ? found->mPlatformID : kNone;
}

void cGameItemManager::UpdateCharacterSeg(uint32_t guid, int oldSegment, int newSegment)
{
    const uint32_t oldPlatform = PlatformOfSegment(oldSegment);
    const uint32_t newPlatform = PlatformOfSegment(newSegment);
    if (oldPlatform == newPlatform) return;
    if (oldPlatform != kNone) {
        const auto it = mPlatformLists.find(oldPlatform);
        if (it != mPlatformLists.end())
            std::erase_if(it->second, [guid](const cGameItem* item) { return item->GetGUID() == guid; });
    }
    cGameItem* item = newPlatform != kNone ? GetGameItemByGUID(guid) : nullptr;
    if (!item) return;
    std::vector<cGameItem*>& list = mPlatformLists[newPlatform];
    const auto at =
        std::find_if(list.begin(), list.end(), [item](const cGameItem* other) { return PlatformOrder(item, other); });
    list.insert(at, item);
}

void cGameItemManager::ResetPlatformCache()
{
    mHumans.clear();
    mPlatformLists.clear();
    for (const auto& item : mActive) {
        if (item->IsHumanControlled()) mHumans.push_back(item.get());
        const cItemPhysics* physics = item->GetPhysicsObject();
        const cCollisionSegment* segment = physics ? physics->GetCurrentCollisionSegment() : nullptr;
        if (segment && segment->mPlatformID != kNone) mPlatformLists[segment->mPlatformID].push_back(item.get());
    }
    for (auto& [id, list] : mPlatformLists)
        std::stable_sort(list.begin(), list.end(), PlatformOrder);
}

// --- Presentation ------------------------------------------------------------

void cGameItemManager::SaveToPacket(Replay::sReplayPacket& packet, const CameraView& view)
{
    const float left = view.m_position.x - kViewMargin;
    const float right = view.m_position.x + view.m_size.x + kViewMargin;
    const float bottom = view.m_position.y - kViewMargin;
    const float top = view.m_position.y + view.m_size.y + kViewMargin;
    for (const auto& item : mActive) {
        const sGameItemAttributes* attributes = item->GetAttributes();
        const Vect2 p = item->GetPosition();
        const bool visible =
            (attributes && attributes->mAlwaysRender) || (left <= p.x && p.x <= right && bottom <= p.y && p.y <= top);
        if (!visible) continue;
        if (item->GetGrappleInterface() && item->GetGrappleInterface()->IsGrappled()) continue;
        const sGameItemInfo& info = item->GetGameItemInfo();
        if (info.mRelativeOrderTarget != kNone) continue;
        auto itemPacket = std::make_unique<Replay::sGameItemReplayPacket>();
        item->FillOutReplayPacket(*itemPacket, mDebugText);
        Replay::sReplayPacket::Renderables& list = info.mPositioning == 0   ? packet.mBehindRenderables
                                                   : info.mPositioning == 2 ? packet.mFrontRenderables
                                                                            : packet.mRenderables;
        list.push_back(std::move(itemPacket));
    }
    for (const auto& item : mPowerups) {
        auto itemPacket = std::make_unique<Replay::sGameItemReplayPacket>();
        item->FillOutReplayPacket(*itemPacket, mDebugText);
        packet.mRenderables.push_back(std::move(itemPacket));
    }
}

void cGameItemManager::GetDebugString(cStringBuilder& out) const
{
    out << "Active GOs: " << unsigned(mActive.size()) << " Inactive GOs: " << unsigned(mInactive.size())
        << " Powerups: " << unsigned(mPowerups.size()) << "\n";
}

void cGameItemManager::DebugRender() const
{
    for (const auto& item : mActive)
        if (item->mActivated) item->DebugRender();
}

void cGameItemManager::OnReload()
{
    WalkGuard guard(*this);
    for (ItemList* list : {&mActive, &mInactive, &mPowerups})
        for (size_t i = 0; i < list->size(); ++i) (*list)[i]->OnReload();
}

void cGameItemManager::Serialize(Serializer& s)
{
    s.Serialize(mNextID, "mNextID");
    const struct {
        ItemList* list;
        const char* countName;
    } sections[] = {
        {&mActive, "character_count"}, {&mInactive, "inactive_character_count"}, {&mPowerups, "powerup_count"}};
    if (!s.IsReading()) {
        for (const auto& section : sections) {
            uint32_t count = uint32_t(section.list->size());
            s.Serialize(count, section.countName);
            for (const auto& item : *section.list) item->Serialize(s);
        }
        return;
    }
    PurgeGameItemList(mActive);
    PurgeGameItemList(mInactive);
    PurgeGameItemList(mPowerups);
    PurgeGameItemList(mPending);
    mHumans.clear();
    mRetire.clear();
    for (const auto& section : sections) {
        uint32_t count = 0;
        s.Serialize(count, section.countName);
        // The count comes from the stream: every item must read whole, so a
        // false count stops at the end of the data.
        for (uint32_t i = 0; i < count && !s.Failed(); ++i) {
            std::unique_ptr<cGameItem> item(mSimulation ? mSimulation->CreateGameSpecificGameItem() : nullptr);
            if (!item) break;
            item->Serialize(s);
            if (s.Failed()) break;
            // Lookups need ascending unique GUIDs; a saved state always has them.
            if (item->GetGUID() == kNone || GetGameItemByGUID(item->GetGUID())) {
                db::Log(db::GAME_ID, "Game items: saved state repeats GUID %u", item->GetGUID());
                continue;
            }
            IndexItem(item.get());
            AddToGameItemList(*section.list, std::move(item));
        }
        if (s.Failed()) {
            db::Log(db::GAME_ID, "Game items: saved state ends early (%s)", section.countName);
            break;
        }
    }
    ResetPlatformCache();
}

}  // namespace Sim
