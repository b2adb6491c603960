#pragma once

// What one hit does to its victim and its attacker, and the reader of the
// damage tables that the attack data writes.

#include "foundation/serializer.h"
#include "foundation/value_store.h"

class LuaObject;

namespace Sim {

struct sDamageDescription : public cSerializerAble {
    float mFreezeTime = 0.0f;      // seconds the victim is frozen by an unblocked hit
    float mSelfFreezeTime = 0.0f;  // seconds the attacker is frozen
    float mBaseDamage = 0.0f;      // before the victim's damage multipliers
    float mSuggestedKnockbackSpeed = 0.0f;
    float mSuggestedKnockbackAngle = 0.0f;  // radians; 0 along the victim's facing, toward +y
    float mSuggestedKnockbackSpeedNoise = 0.0f;
    float mSuggestedKnockbackAngleNoise = 0.0f;
    float mSuggestedKnockbackProjectionSpeed = 0.0f;  // ground speed for a victim on the ground
    TagSet mTags;
    TagSet mNullifyTags;  // a region with this description cancels regions carrying any of these
    bool mHarmless = false;
    bool mNullAll = false;
    bool mNoCombo = false;
    bool mHasSuggestedKnockback = false;
    bool mHasSuggestedKnockbackProjectionSpeed = false;

    // Stored snapshots rely on this field order, which differs from the declaration order.
    void Serialize(Serializer& s) override;
};

// Reads the sub-table `name` of the current Lua table into `description`.
// False, the description untouched, when there is no such table; otherwise
// absent keys keep the caller's values, except the two knockback flags,
// which always follow the presence of their keys.
bool ParseDamageTable(LuaObject& lua, sDamageDescription& description, const char* name);

}  // namespace Sim
