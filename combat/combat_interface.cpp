#include "combat/combat_interface.h"

#include <algorithm>
#include <cmath>

#include "combat/physics/physics_object.h"
#include "combat/shot.h"
#include "foundation/hash.h"
#include "foundation/string_builder.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_manager.h"
#include "sim/game_item_query_cache.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

// Seconds that a combo survives without a new hit.
constexpr float kComboTimeout = 1.5f;

bool HasTag(const TagSet& set, const char* tag)
{
    return set.Contains(Util::HashI(tag));
}

}  // namespace

void cCombatInterface::sDelayedHealthEffect::Serialize(Serializer& s)
{
    s.Serialize(mTimeLeft, "mTimeLeft");
    s.Serialize(mDeltaLeft, "mDeltaLeft");
}

cCombatInterface::cCombatInterface(cGameItem* owner, const bool* godMode)
    : cItemCombat(owner),
      mAura(std::make_unique<cAura>(owner ? owner->GetSimulation() : nullptr, owner ? owner->GetGUID() : kNone)),
      mGodMode(godMode)
{
}

cSimulation* cCombatInterface::GetSim() const
{
    return mOwner ? mOwner->GetSimulation() : nullptr;
}

sSimTime cCombatInterface::Now() const
{
    const cSimulation* sim = GetSim();
    return sim ? sim->GetSimTime() : sSimTime();
}

const sGameItemAttributes* cCombatInterface::Attributes() const
{
    return mOwner ? mOwner->GetAttributes() : nullptr;
}

float cCombatInterface::GetMaxHealth() const
{
    // Attribute loading refuses a maximum that is not positive, so fractions stay finite.
    const sGameItemAttributes* attributes = Attributes();
    return attributes ? attributes->mMaxHealth : 1.0f;
}

float cCombatInterface::GetHealthPercent() const
{
    return mHealth / GetMaxHealth();
}

bool cCombatInterface::StateHasTag(const char* tag) const
{
    return mOwner && mOwner->StateHasTag(Util::HashI(tag));
}

void cCombatInterface::ProcessEvent(uint32_t event) const
{
    if (mOwner) mOwner->ProcessEvent(event);
}

Vect2 cCombatInterface::Position() const
{
    return mOwner ? mOwner->GetPosition() : Vect2();
}

void cCombatInterface::RaiseComboChange(uint32_t previous, uint32_t current)
{
    cSimulation* sim = GetSim();
    if (sim && sim->GetEventManager())
        sim->GetEventManager()->AddEvent(cComboCountChangedEvent(sim, mOwner->GetGUID(), previous, current));
}

void cCombatInterface::Update(float dt)
{
    if (mOwner->IsFrozen()) {  // hit stop: only the aura goes on
        mAura->Update(dt);
        return;
    }

    const cItemPhysics* physics = mOwner->GetPhysicsObject();
    if (!physics || physics->mCollisionStatus != COLLISION_AIR) mLastPusherGUID = kNone;
    if (mInvincibleCountdown > 0.0f) mInvincibleCountdown -= dt;

    const sSimTime now = Now();
    const float maxHealth = GetMaxHealth();
    const float h0 = mHealth;
    float e = 0.0f;
    const sGameItemAttributes* attributes = Attributes();
    if (attributes && attributes->mHealthRegen && h0 > 0.0f && h0 < maxHealth &&
        now - mLastHitByOtherTime > attributes->mHealthRegenDelay)
        e = dt * attributes->mHealthRegenRate;

    // Each effect keeps its ratio of change to time; the update after its
    // time runs out applies the remainder, so the total is exact.
    for (size_t i = 0; i < mHealthEffects.size();) {
        sDelayedHealthEffect& effect = mHealthEffects[i];
        if (effect.mTimeLeft > 0.0f) {
            const float p = effect.mDeltaLeft * dt / effect.mTimeLeft;
            e += p;
            effect.mDeltaLeft -= p;
            effect.mTimeLeft -= dt;
            ++i;
        } else {
            e += effect.mDeltaLeft;
            mHealthEffects.erase(mHealthEffects.begin() + std::ptrdiff_t(i));
        }
    }

    mHealth = std::max(std::min(mHealth + e, maxHealth), 0.0f);
    if (e < 0.0f) mLastHitByOtherTime = now;
    cSimulation* sim = GetSim();
    if (e != 0.0f && sim && sim->GetEventManager())
        sim->GetEventManager()->AddEvent(cHealEvent(sim, mOwner->GetGUID(), e));

    if (mComboCount != 0 && (mLastHitOtherGUID == kNone || now - mLastHitOtherTime > kComboTimeout)) {
        const uint32_t previous = mComboCount;
        mComboCount = 0;
        RaiseComboChange(previous, 0);
    }

    if (h0 > 0.0f && mHealth <= 0.0f) OnKilled(kNone);
    mAura->Update(dt);
}

void cCombatInterface::ClearFrameCaches()
{
    mCollisionGeometryValid = false;
}

void cCombatInterface::Reset()
{
    mInvincibleCountdown = 0.0f;
    mHealth = mIsDead ? 0.0f : GetMaxHealth();
}

void cCombatInterface::OnEnterNewState()
{
    mHasHitOtherThisState = false;
    mHasHitOtherThisStateAttackTags.Clear();
}

void cCombatInterface::OnRespawn()
{
    mIsDead = false;
    mInvincibleCountdown = 0.0f;
    mHealth = GetMaxHealth();
}

void cCombatInterface::SetHealth(float fraction)
{
    const float maxHealth = GetMaxHealth();
    const float h0 = mHealth;
    mHealth = std::min(fraction * maxHealth, maxHealth);
    if (mHealth < 0.0f) mHealth = 0.0f;

    cSimulation* sim = GetSim();
    cSimEventManager* events = sim ? sim->GetEventManager() : nullptr;
    if (mHealth <= 0.0f && h0 > 0.0f) {
        mDeathTime = Now();
        OnKilled(kNone);
        if (events) events->AddEvent(cDeathEvent(sim, mOwner->GetGUID(), cDeathEvent::REASON_HEALTH, Position()));
        return;
    }
    if (std::fabs(mHealth - h0) >= 1.0e-6f && events)
        events->AddEvent(cHealEvent(sim, mOwner->GetGUID(), mHealth - h0));
}

void cCombatInterface::ApplyHealthChange(float change)
{
    mHealth = std::max(std::min(mHealth + change, GetMaxHealth()), 0.0f);
}

void cCombatInterface::AddHealthPercent(float fraction)
{
    const float maxHealth = GetMaxHealth();
    mHealth = std::clamp(mHealth + fraction * maxHealth, 0.0f, maxHealth);
}

void cCombatInterface::AddHealthEffect(float change, float seconds)
{
    sDelayedHealthEffect effect;
    effect.mDeltaLeft = change;
    effect.mTimeLeft = seconds;
    mHealthEffects.push_back(effect);
}

void cCombatInterface::DoNegativeHealthDelta(float damage, uint32_t attacker, const TagSet& tags)
{
    const float h0 = mHealth;
    float m = 1.0f;
    if (const sGameItemAttributes* attributes = Attributes())
        for (const auto& [tag, factor] : attributes->mDamageMultipliers)  // ascending tag hash
            if (tags.Contains(tag)) m *= factor;
    const float d = m * damage;
    mHealth -= d;

    cSimulation* sim = GetSim();
    cSimEventManager* events = sim ? sim->GetEventManager() : nullptr;
    if (events) events->AddEvent(cDamageEvent(sim, mOwner->GetGUID(), Position(), attacker, d, mHealth, tags));

    if (h0 > 0.0f && mHealth <= 0.0f) {
        mLastAttackerHitGUID = attacker;
        mDeathTime = Now();
        if (cGameItem* killer = mOwner->FindItem(attacker))
            if (cItemCombat* killerCombat = killer->GetCombatInterface()) killerCombat->OnKill(mOwner->GetGUID());
        OnKilled(attacker);
        if (events) events->AddEvent(cDeathEvent(sim, mOwner->GetGUID(), cDeathEvent::REASON_HEALTH, Position()));
    }
}

void cCombatInterface::ApplyDamage(uint32_t event, const sDamageDescription& desc, cGameItem* attacker,
                                   bool attackerFacesRight)
{
    const uint32_t a = attacker ? attacker->GetGUID() : kNone;
    bool godHit = false;
    if (mGodMode && *mGodMode) {
        const cSimulation* sim = GetSim();
        const cGameItem* first = sim ? sim->GetCharacterByPlayerIndex(0) : nullptr;
        godHit = first && a != kNone && first->GetGUID() == a;
    }
    if (desc.mHarmless && !godHit) return;

    cItemPhysics* physics = mOwner->GetPhysicsObject();
    const bool facingRight = physics ? physics->mFacingRight : true;
    mWasHitFromFront = facingRight != attackerFacesRight;

    const sGameItemAttributes* attributes = Attributes();
    const bool turnsOnHit = attributes ? attributes->mTurnsOnHit : true;
    const cItemGrapple* grapple = mOwner->GetGrappleInterface();
    if (physics && turnsOnHit && !StateHasTag("keepfacing") && !HasTag(desc.mTags, "keepfacing") &&
        !(grapple && grapple->IsGrappled()) &&
        (physics->mCollisionStatus == COLLISION_GROUND || physics->mCollisionStatus == COLLISION_AIR))
        physics->mFacingRight = !attackerFacesRight;

    float damage = godHit ? 10000.0f : desc.mBaseDamage;
    if (StateHasTag("instantkill")) damage = 2.0f * mHealth + 1.0f;
    DoNegativeHealthDelta(damage, a, desc.mTags);
    if (event != 0) ProcessEvent(event);
}

void cCombatInterface::SetLastHit(uint32_t event, cGameItem* attacker, const sDamageDescription& desc,
                                  bool attackerFacesRight)
{
    mLastAttackerHitGUID = mLastPusherGUID = attacker ? attacker->GetGUID() : kNone;
    mLastHitByOtherTime = Now();
    mLastHitTags = desc.mTags;
    ApplyDamage(event, desc, attacker, attackerFacesRight);
}

void cCombatInterface::OnKill(uint32_t /*victim*/)
{
    ProcessEvent(Util::HashI("ONKILL"));
}

void cCombatInterface::OnKilled(uint32_t killer)
{
    ProcessEvent(Util::HashI("ONKILLED"));
    cSimulation* sim = GetSim();
    if (cGameItemManager* items = sim ? sim->GetGameItemManager() : nullptr)
        items->OnCharacterKilled(mOwner->GetGUID());
    if (!mOwner->IsCharacter()) return;

    // Credit goes to whoever owns the killer at the top, a missile's shooter say.
    uint32_t credited = kNone;
    if (const cGameItem* killerItem = mOwner->FindItem(killer)) {
        if (killerItem->mGrandOwnerGUID == kNone)
            credited = killerItem->GetGUID();
        else if (const cGameItem* grand = mOwner->FindItem(killerItem->mGrandOwnerGUID))
            credited = grand->GetGUID();
    }
    if (sim && sim->GetEventManager())
        sim->GetEventManager()->AddEvent(cCharacterKilledEvent(sim, mOwner->GetGUID(), credited, Position()));
}

void cCombatInterface::KillOutright()
{
    mHealth = 0.0f;
    mIsDead = true;
}

bool cCombatInterface::IsInvincible() const
{
    const sGameItemAttributes* attributes = Attributes();
    return (attributes && attributes->mInvincible) || mInvincibleCountdown > 0.0f || StateHasTag("INVINCIBLE");
}

bool cCombatInterface::CanBeDamagedByTags(const TagSet& tags) const
{
    if (IsInvincible()) return tags.ContainsAnyTags(mVulnerabilityList);
    return !tags.ContainsAnyTags(mInvulnerabilityList);
}

bool cCombatInterface::IsBlocking() const
{
    return StateHasTag("BLOCKING") || StateHasTag("superblocking") || StateHasTag("GUARDING");
}

bool cCombatInterface::IsBlockingBack() const
{
    return StateHasTag("BLOCKINGBACK");
}

void cCombatInterface::OnHitOther(uint32_t victim, bool fullHit, const sDamageDescription& desc)
{
    if (fullHit) mLastFullHitOtherGUID = victim;
    if (!desc.mNoCombo) {
        const cGameItem* victimItem = mOwner->FindItem(victim);
        const cItemStateGraph* victimState = victimItem ? victimItem->GetStateGraph() : nullptr;
        if (!victimItem || !victimState || !victimState->HasTag(Util::HashI("nocombo"))) {
            const uint32_t previous = mComboCount++;
            RaiseComboChange(previous, mComboCount);
        }
    }
    mLastHitOtherGUID = victim;
    mHasHitOtherThisState = true;
    mLastHitOtherTime = Now();
    ProcessEvent(Util::HashI("ONHITOTHER"));
    mHasHitOtherThisStateAttackTags.AddTags(desc.mTags);
}

void cCombatInterface::OnShotOther(const cItemShot& shot, uint32_t victim)
{
    mLastHitOtherGUID = victim;
    mLastHitOtherTime = Now();
    ProcessEvent(Util::HashI("ONSHOTOTHER"));
    const auto* real = dynamic_cast<const cShot*>(&shot);
    if (real && real->mParams.mDamage.mNoCombo) return;
    const cGameItem* victimItem = mOwner->FindItem(victim);
    const cItemStateGraph* victimState = victimItem ? victimItem->GetStateGraph() : nullptr;
    if (victimState && victimState->HasTag(Util::HashI("nocombo"))) return;
    const uint32_t previous = mComboCount++;
    RaiseComboChange(previous, mComboCount);
}

void cCombatInterface::SetComboCount(uint32_t count)
{
    const uint32_t previous = mComboCount;
    mComboCount = count;
    if (previous != count) RaiseComboChange(previous, count);
}

bool cCombatInterface::ApplyKnockback()
{
    cItemPhysics* physics = mOwner->GetPhysicsObject();
    if (!physics) return false;
    if (mLastSuggestedKnockbackProjectionSpeedSet && physics->mCollisionStatus == COLLISION_GROUND) {
        mLastSuggestedKnockbackProjectionSpeedSet = false;
        physics->SetProjectionSpeed(mLastSuggestedKnockbackProjectionSpeed);
        return true;
    }
    if (!mLastSuggestedKnockbackSet) return false;
    const auto* body = dynamic_cast<const cPhysicsObject*>(physics);
    const Vect2 w = body ? body->GetWorldSpeed() : Vect2();
    const float c = std::cos(mLastSuggestedKnockbackAngle) * mLastSuggestedKnockbackSpeed;
    const Vect2 velocity(physics->mFacingRight ? w.x + c : w.x - c,
                         w.y + std::sin(mLastSuggestedKnockbackAngle) * mLastSuggestedKnockbackSpeed);
    physics->SetVelocity(velocity);
    physics->SetProjectionSpeed(0.0f);
    mLastSuggestedKnockbackSet = false;
    return true;
}

float cCombatInterface::GetTimeSinceLastTimeAttacked() const
{
    return mLastAttackerHitGUID == kNone ? kNever : Now() - mLastHitByOtherTime;
}

float cCombatInterface::GetTimeSinceLastTimeHitOther() const
{
    return mLastHitOtherGUID == kNone ? kNever : Now() - mLastHitOtherTime;
}

float cCombatInterface::GetTimeSinceLastBlock() const
{
    return mLastBlockedAttackerGUID == kNone ? kNever : Now() - mLastBlockTime;
}

float cCombatInterface::GetTimeSinceDead() const
{
    return mIsDead ? Now() - mDeathTime : -1.0f;
}

cGameItem* cCombatInterface::GetMostRecentHitCharacter() const
{
    return mOwner->FindItem(mLastHitOtherGUID);
}

namespace {

cGameItem* FacingEnemy(const cGameItem& item)
{
    const auto* cache = dynamic_cast<const cGameItemQueryCache*>(item.GetQueryCache());
    return cache ? cache->GetCachedCharacter(cGameItemQueryCache::CLOSEST_FACING_ENEMY) : nullptr;
}

}  // namespace

bool cCombatInterface::AttackImmanent() const
{
    const cGameItem* character = FacingEnemy(*mOwner);
    if (!character) return false;
    const cItemPhysics* theirs = character->GetPhysicsObject();
    const cItemStateGraph* state = character->GetStateGraph();
    const Vect2 mine = Position();
    return theirs && state && std::fabs(theirs->mPosition.x - mine.x) < 320.0f && theirs->IsFacingPoint(mine) &&
           state->HasTag(Util::HashI("TELEGRAPHATTACK"));
}

bool cCombatInterface::ShouldShootUp() const
{
    const cItemPhysics* mine = mOwner->GetPhysicsObject();
    if (!mine) return false;
    const cGameItem* target = nullptr;
    if (mLastHitOtherGUID != kNone) {
        const float since = Now() - mLastHitOtherTime;
        const cGameItem* last = mOwner->FindItem(mLastHitOtherGUID);
        if (since >= 0.0f && since <= 2.0f && last && mine->IsFacingPoint(last->GetPosition())) target = last;
    }
    if (!target) target = FacingEnemy(*mOwner);
    const cItemPhysics* theirs = target ? target->GetPhysicsObject() : nullptr;
    if (!theirs || theirs->mCollisionStatus != COLLISION_AIR) return false;
    const Vect2 p = theirs->PredictPosition(0.16666667f);
    const Vect2 d(p.x - mine->mPosition.x, p.y - mine->mPosition.y);
    if (d.x * d.x + d.y * d.y <= 36864.0f) return false;
    return std::atan2(d.y, mine->mFacingRight ? d.x : -d.x) > 0.5235988f;
}

bool cCombatInterface::CheckForTag(unsigned category, unsigned tag, bool& result) const
{
    if (category == Util::HashI("HASHITOTHERWITHATTACKTAG")) {
        result = mHasHitOtherThisStateAttackTags.Contains(tag);
        return true;
    }
    if (category == Util::HashI("lasthit")) {
        result = mLastHitTags.Contains(tag);
        return true;
    }
    const bool other = category == Util::HashI("LASTHITOTHERATTS");
    if (other || category == Util::HashI("LASTBLOCKEDATTACKERATTS")) {
        const cGameItem* item = mOwner->FindItem(other ? mLastHitOtherGUID : mLastBlockedAttackerGUID);
        const sGameItemAttributes* attributes = item ? item->GetAttributes() : nullptr;
        result = attributes && attributes->mTags.Contains(tag);
        return true;
    }
    return false;
}

bool cCombatInterface::GetValue(unsigned key, cVariant& value) const
{
    using Util::HashI;
    if (key == HashI("shoulddie"))
        value = cVariant(mHealth <= 0.0f);
    else if (key == HashI("invincibleTime"))
        value = cVariant(mInvincibleCountdown);
    else if (key == HashI("ATTACKIMMANENT"))
        value = cVariant(AttackImmanent());
    else if (key == HashI("LASTSHOTHEIGHT"))
        value = cVariant(mLastShotHeight);
    else if (key == HashI("lasthitheight"))
        value = cVariant(mLastHitHeight);
    else if (key == HashI("cornered")) {
        bool cornered = false;
        const auto* body = dynamic_cast<const cPhysicsObject*>(mOwner->GetPhysicsObject());
        const cGameItem* character = FacingEnemy(*mOwner);
        const cItemPhysics* theirs = character ? character->GetPhysicsObject() : nullptr;
        if (body && theirs && body->IsBackToEdge(320.0f))
            cornered = body->GetEffectivePlatformID() == theirs->GetEffectivePlatformID() &&
                       std::fabs(body->mPosition.x - theirs->mPosition.x) < 256.0f;
        value = cVariant(cornered);
    } else if (key == HashI("shouldshootup"))
        value = cVariant(ShouldShootUp());
    else if (key == HashI("hasHitOther"))
        value = cVariant(mHasHitOtherThisState);
    else if (key == HashI("TIMESINCEATTACKED"))
        value = cVariant(GetTimeSinceLastTimeAttacked());
    else if (key == HashI("washitfromfront"))
        value = cVariant(mWasHitFromFront);
    else if (key == HashI("healthpercent"))
        value = cVariant(GetHealthPercent());
    else if (key == HashI("TIMESINCELASTBLOCK"))
        value = cVariant(Now() - mLastBlockTime);
    else if (key == HashI("hasknockback"))
        value = cVariant(mLastSuggestedKnockbackSet);
    else
        return false;
    return true;
}

bool cCombatInterface::SetValue(unsigned key, const cVariant& value)
{
    using Util::HashI;
    if (key == HashI("healthpercent")) {
        if (value.GetType() != cVariant::TYPE_NUMBER) return false;
        SetHealth(value.GetNumber());
        return true;
    }
    if (key == HashI("isdead")) {
        const bool isBool = value.GetType() == cVariant::TYPE_BOOL;
        if (isBool) mIsDead = value.GetBool();
        if (mIsDead && mHealth >= 0.0f) SetHealth(0.0f);
        return isBool;
    }
    if (key == HashI("invincibleTime")) {
        if (value.GetType() != cVariant::TYPE_NUMBER) return false;
        mInvincibleCountdown = value.GetNumber();
        return true;
    }
    return false;
}

void cCombatInterface::GetDebugString(cStringBuilder& out) const
{
    if (mHealth <= 0.0f) out << "<font color='#ff0000'>";
    out << "Health: " << mHealth << "\n";
    if (mHealth <= 0.0f) out << "</font>";
    if (mLastSuggestedKnockbackSet)
        out << "knock=(" << mLastSuggestedKnockbackSpeed / 96.0f << "mps, " << mLastSuggestedKnockbackAngle * 57.29578f
            << "deg)";
    if (mLastSuggestedKnockbackProjectionSpeedSet)
        out << " gknock=" << mLastSuggestedKnockbackProjectionSpeed / 96.0f << "mps ";
    const auto list = [&out](const char* title, const TagSet& tags) {
        if (tags.m_tags.empty()) return;
        out << title;
        tags.GetStringRepresentation(out);
        out << "\n";
    };
    list("Vulnerable to: ", mVulnerabilityList);
    list("Invulnerable to: ", mInvulnerabilityList);
    list("Last Hit tags: ", mLastHitTags);
    list("Has Hit Other with attack tags: ", mHasHitOtherThisStateAttackTags);
    out << "<font color='#00FFFF'>COMBO: " << mComboCount << "</font>\n";
    if (std::fabs(mLastShotHeight) >= 1.0e-6f) out << "last shot height: " << mLastShotHeight << "\n";
    if (std::fabs(mLastHitHeight) >= 1.0e-6f) out << "last hit height: " << mLastHitHeight << "\n";
}

void cCombatInterface::Serialize(Serializer& s)
{
    s.PushMeta("cCombatInterface");
    s.Serialize(mIsDead, "mIsDead");
    s.Serialize(mLastPusherGUID, "mLastPusherGUID");
    s.Serialize(mLastAttackerHitGUID, "mLastAttackerHitGUID");
    s.Serialize(mLastHitByOtherTime, "mLastHitByOtherTime");
    s.Serialize(mLastHitOtherGUID, "mLastHitOtherGUID");
    s.Serialize(mLastFullHitOtherGUID, "mLastFullHitOtherGUID");
    s.Serialize(mLastHitOtherTime, "mLastHitOtherTime");
    s.Serialize(mLastBlockTime, "mLastBlockTime");
    s.Serialize(mInvincibleCountdown, "mInvincibleCountdown");
    s.Serialize(mHealth, "mHealth");
    s.Serialize(mHasHitOtherThisState, "mHasHitOtherThisState");
    s.Serialize(mWasHitFromFront, "mWasHitFromFront");
    s.Serialize(mDeathTime, "mDeathTime");
    s.Serialize(mLastSuggestedKnockbackSpeed, "mLastSuggestedKnockbackSpeed");
    s.Serialize(mLastSuggestedKnockbackProjectionSpeed, "mLastSuggestedKnockbackProjectionSpeed");
    s.Serialize(mLastSuggestedKnockbackAngle, "mLastSuggestedKnockbackAngle");
    s.Serialize(mLastSuggestedKnockbackSet, "mLastSuggestedKnockbackSet");
    s.Serialize(mLastSuggestedKnockbackProjectionSpeedSet, "mLastSuggestedKnockbackProjectionSpeedSet");
    s.Serialize(mInvulnerabilityList, "mInvulnerabilityList");
    s.Serialize(mVulnerabilityList, "mVulnerabilityList");
    s.Serialize(mLastHitTags, "mLastHitTags");
    s.Serialize(mHasHitOtherThisStateAttackTags, "mHasHitOtherThisStateAttackTags");
    s.Serialize(mComboCount, "mComboCount");
    s.Serialize(mLastShotHeight, "mLastShotHeight");
    s.Serialize(mLastHitHeight, "mLastHitHeight");
    s.Serialize(mLastBlockedAttackerGUID, "mLastBlockedAttackerGUID");
    mAura->Serialize(s);
    s.Serialize(mHealthEffects, "mHealthEffects");
    s.PopMeta();
    if (s.IsReading()) mCollisionGeometryValid = false;
}

}  // namespace Sim
