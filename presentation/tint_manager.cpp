#include "presentation/tint_manager.h"

#include <cmath>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"

namespace {

// A point needs a numeric "time" and a "val"; others are skipped, in list order.
void ReadEnvelope(LuaObject& lua, const char* name, Util::KeyframedEnvelope<float>& envelope)
{
    if (!lua.PushTable(name)) return;
    if (lua.PushIterator()) {
        do {
            double time = 0.0;
            double value = 0.0;
            if (lua.GetCurrentType() == LuaObject::TYPE_TABLE && lua.GetNumber("time", time) &&
                lua.GetNumber("val", value))
                envelope.mPoints.push_back({float(time), float(value)});
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
}

}  // namespace

bool cTint::LoadFromLua(LuaObject* lua)
{
    ReadEnvelope(*lua, "red", mRed);
    ReadEnvelope(*lua, "green", mGreen);
    ReadEnvelope(*lua, "blue", mBlue);
    ReadEnvelope(*lua, "alpha", mAlpha);
    ReadEnvelope(*lua, "hue", mHue);
    ReadEnvelope(*lua, "saturation", mSaturation);
    ReadEnvelope(*lua, "luminance", mLuminance);
    ReadEnvelope(*lua, "contrast", mContrast);
    lua->GetBool("looping", mLooping);
    double loopTime = 0.0;
    if (lua->GetNumber("looptime", loopTime)) mLoopTime = float(loopTime);
    lua->GetString("name", mName);
    mNameHash = Util::HashI(mName.c_str());
    return true;
}

float cTint::LocalTime(float time) const
{
    // A zero loop time gives NaN, which makes every envelope stop at its first point.
    return mLooping ? std::fmod(time, mLoopTime) : time;
}

Vect4 cTint::EvaluateTint(float time) const
{
    const float t = LocalTime(time);
    return Vect4{mRed.GetValue(t), mGreen.GetValue(t), mBlue.GetValue(t), mAlpha.GetValue(t)};
}

Vect4 cTint::EvaluateHSL(float time) const
{
    const float t = LocalTime(time);
    return Vect4{mHue.GetValue(t), mSaturation.GetValue(t), mLuminance.GetValue(t), mContrast.GetValue(t)};
}

cTintManager::cTintManager() { Load("tints.lua"); }

bool cTintManager::Load(const char* fileName)
{
    mFileName = fileName ? fileName : "";
    mTints.clear();
    mLoaded = false;
    LuaObject lua;
    // Data only: base, table, string and math.
    lua.NewState(nullptr);
    if (lua.DoFile(mFileName.c_str())) LoadFromLua(lua);
    return true;
}

bool cTintManager::Reload() { return Load(mFileName.c_str()); }

void cTintManager::LoadFromLua(LuaObject& lua)
{
    mTints.clear();
    mLoaded = lua.PushTable("tints");
    if (!mLoaded) return;
    if (lua.PushIterator()) {
        do {
            if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) continue;
            cTint tint;
            tint.LoadFromLua(&lua);
            // A later tint with the same name hash replaces the earlier one.
            mTints[tint.mNameHash] = std::move(tint);
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
}

Vect4 cTintManager::EvaluateTint(unsigned int nameHash, float time) const
{
    auto it = mTints.find(nameHash);
    return it == mTints.end() ? Vect4{} : it->second.EvaluateTint(time);
}

Vect4 cTintManager::EvaluateHSL(unsigned int nameHash, float time) const
{
    auto it = mTints.find(nameHash);
    return it == mTints.end() ? Vect4{} : it->second.EvaluateHSL(time);
}
