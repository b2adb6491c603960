#include "combat/damage_description.h"

#include <string>

#include "foundation/lua/lua_object.h"

namespace Sim {

void sDamageDescription::Serialize(Serializer& s)
{
    s.PushMeta("sDamageDescription");
    s.Serialize(mFreezeTime, "mFreezeTime");
    s.Serialize(mSelfFreezeTime, "mSelfFreezeTime");
    s.Serialize(mBaseDamage, "mBaseDamage");
    s.Serialize(mHarmless, "mHarmless");
    s.Serialize(mNullAll, "mNullAll");
    s.Serialize(mHasSuggestedKnockback, "mHasSuggestedKnockback");
    s.Serialize(mSuggestedKnockbackSpeed, "mSuggestedKnockbackSpeed");
    s.Serialize(mSuggestedKnockbackAngle, "mSuggestedKnockbackAngle");
    s.Serialize(mSuggestedKnockbackSpeedNoise, "mSuggestedKnockbackSpeedNoise");
    s.Serialize(mSuggestedKnockbackAngleNoise, "mSuggestedKnockbackAngleNoise");
    s.Serialize(mSuggestedKnockbackProjectionSpeed, "mSuggestedKnockbackProjectionSpeed");
    s.Serialize(mHasSuggestedKnockbackProjectionSpeed, "mHasSuggestedKnockbackProjectionSpeed");
    s.Serialize(mTags, "mTags");
    s.Serialize(mNullifyTags, "mNullifyTags");
    s.Serialize(mNoCombo, "mNoCombo");
    s.PopMeta();
}

bool ParseDamageTable(LuaObject& lua, sDamageDescription& d, const char* name)
{
    if (!name || !lua.PushTable(name)) return false;

    LuaHelper::GetValue(lua, "freezetime", d.mFreezeTime);
    LuaHelper::GetValue(lua, "selffreezetime", d.mSelfFreezeTime);
    LuaHelper::GetValue(lua, "base", d.mBaseDamage);
    LuaHelper::GetValue(lua, "harmless", d.mHarmless);
    LuaHelper::GetValue(lua, "nullall", d.mNullAll);
    // The flags follow each parse: an angle alone must not revive an old speed.
    d.mHasSuggestedKnockback = LuaHelper::GetValue(lua, "knockbackspeed", d.mSuggestedKnockbackSpeed);
    LuaHelper::GetValue(lua, "knockbackangle", d.mSuggestedKnockbackAngle);
    d.mHasSuggestedKnockbackProjectionSpeed =
        LuaHelper::GetValue(lua, "knockbackgroundspeed", d.mSuggestedKnockbackProjectionSpeed);
    LuaHelper::GetValue(lua, "knockbackspeednoise", d.mSuggestedKnockbackSpeedNoise);
    LuaHelper::GetValue(lua, "knockbackanglenoise", d.mSuggestedKnockbackAngleNoise);
    LuaHelper::GetValue(lua, "nocombo", d.mNoCombo);
    std::string tags;
    if (lua.GetString("tags", tags)) d.mTags.LoadFromString(tags);
    std::string nullifies;
    if (lua.GetString("nullifies", nullifies)) d.mNullifyTags.LoadFromString(nullifies);

    lua.PopTable();
    return true;
}

}  // namespace Sim
