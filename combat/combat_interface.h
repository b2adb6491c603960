#pragma once

// The item component that makes a game item a combatant: health,
// regeneration and delayed health effects, damage and death, the record of
// hits taken and landed, knockback and combo counting. It owns and updates
// the item's aura.

#include <cstdint>
#include <memory>
#include <vector>

#include "animation/animation.h"
#include "combat/damage_description.h"
#include "combat/encounters/aura.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "foundation/value_store.h"
#include "sim/game_item_services.h"
#include "sim/sim_component.h"
#include "sim/sim_time.h"

class cStringBuilder;

namespace Sim {

class cActionRegion;
class cGameItem;
class cShot;
class cSimulation;
struct sGameItemAttributes;

class cCombatInterface : public cItemCombat {
public:
    static constexpr uint32_t mComponentID = ComponentID::kCombatInterface;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // What the time-since queries answer when nothing happened yet.
    static constexpr float kNever = 1.0e12f;

    // One health change spread over time.
    struct sDelayedHealthEffect : public cSerializerAble {
        float mTimeLeft = 0.0f;
        float mDeltaLeft = 0.0f;
        void Serialize(Serializer& s) override;
    };

    // `godMode` is the developer toggle that makes the first player's hits
    // lethal; null (or false) in every build without developer options.
    explicit cCombatInterface(cGameItem* owner, const bool* godMode = nullptr);

    uint32_t GetHashName() const override { return mComponentID; }

    // Component hooks.
    bool CheckForTag(unsigned category, unsigned tag, bool& result) const override;
    bool GetValue(unsigned key, cVariant& value) const override;
    bool SetValue(unsigned key, const cVariant& value) override;
    void Update(float dt) override;
    void ClearFrameCaches() override;
    void Reset() override;
    void OnEnterNewState() override;
    void OnRespawn() override;
    void GetDebugString(cStringBuilder& out) const override;
    void Serialize(Serializer& s) override;

    // Health and death.
    void SetHealth(float fraction);
    void ApplyHealthChange(float change);
    void AddHealthPercent(float fraction);
    void AddHealthEffect(float change, float seconds);
    void DoNegativeHealthDelta(float damage, uint32_t attacker, const TagSet& tags);
    void ApplyDamage(uint32_t event, const sDamageDescription& desc, cGameItem* attacker, bool attackerFacesRight);
    void SetLastHit(uint32_t event, cGameItem* attacker, const sDamageDescription& desc, bool attackerFacesRight);
    void OnKill(uint32_t victim) override;
    void OnKilled(uint32_t killer) override;
    void KillOutright() override;
    bool IsDead() const override { return mIsDead; }
    float GetHealthPercent() const override;
    float GetHealth() const { return mHealth; }
    float GetMaxHealth() const;

    // Protection and blocking.
    bool IsInvincible() const;
    bool CanBeDamagedByTags(const TagSet& tags) const;
    bool IsBlocking() const override;
    bool IsBlockingBack() const;

    // Hit detection and reactions: a region or shot against the triangles of
    // the collision symbols of the item's current animation frame.
    void UpdateCollisionGeometry();
    // True when the region touched the item, also when the hit was blocked or dodged.
    bool DetectHit(cActionRegion& region);
    bool DetectHit(cItemActionRegion& region) override;
    // Whether the shot reaches the item; handles nothing.
    bool DetectHit(cShot& shot);
    bool DetectHit(cItemShot& shot) override;
    // True when the hit was blocked or dodged.
    virtual bool OnHit(const cActionRegion& region);
    virtual void OnShot(const cShot& shot);
    void OnShot(const cItemShot& shot) override;

    // Hits landed and knockback.
    void OnHitOther(uint32_t victim, bool fullHit, const sDamageDescription& desc);
    void OnShotOther(const cItemShot& shot, uint32_t victim) override;
    void SetComboCount(uint32_t count);
    uint32_t GetComboCount() const { return mComboCount; }
    bool ApplyKnockback();

    // Queries.
    float GetTimeSinceLastTimeAttacked() const override;
    float GetTimeSinceLastTimeHitOther() const;
    float GetTimeSinceLastBlock() const;
    float GetTimeSinceDead() const override;
    cGameItem* GetMostRecentHitCharacter() const;
    bool AttackImmanent() const;
    bool ShouldShootUp() const;
    void RenderCollisionGeometry() const {}

    uint32_t mComboCount = 0;
    bool mCollisionGeometryValid = false;
    bool mIsDead = false;
    uint32_t mLastPusherGUID = kNone;
    sSimTime mLastHitByOtherTime;
    uint32_t mLastHitOtherGUID = kNone;
    uint32_t mLastFullHitOtherGUID = kNone;
    sSimTime mLastHitOtherTime;
    sSimTime mLastBlockTime;
    uint32_t mLastBlockedAttackerGUID = kNone;
    float mInvincibleCountdown = 0.0f;
    float mHealth = 100.0f;
    bool mHasHitOtherThisState = false;
    bool mWasHitFromFront = true;
    float mLastShotHeight = 0.0f;
    float mLastHitHeight = 0.0f;
    sSimTime mDeathTime;
    float mLastSuggestedKnockbackSpeed = 0.0f;
    float mLastSuggestedKnockbackAngle = 0.0f;
    float mLastSuggestedKnockbackProjectionSpeed = 0.0f;
    bool mLastSuggestedKnockbackSet = false;
    bool mLastSuggestedKnockbackProjectionSpeedSet = false;
    TagSet mInvulnerabilityList;
    TagSet mVulnerabilityList;
    TagSet mHasHitOtherThisStateAttackTags;
    std::unique_ptr<cAura> mAura;
    std::vector<sDelayedHealthEffect> mHealthEffects;
    // This step's silhouette; valid while mCollisionGeometryValid is set.
    Animation::CollisionTriangles mCollisionTriangles;

private:
    cSimulation* GetSim() const;
    sSimTime Now() const;
    const sGameItemAttributes* Attributes() const;
    bool StateHasTag(const char* tag) const;
    void ProcessEvent(uint32_t event) const;
    void RaiseComboChange(uint32_t previous, uint32_t current);
    Vect2 Position() const;
    // The hit's suggested knockback and ground speed, drawn angle first.
    void TakeSuggestedKnockback(const sDamageDescription& desc);
    void EndOwnCombo();

    const bool* mGodMode;
};

}  // namespace Sim
