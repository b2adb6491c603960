#pragma once

// Named colour animations for characters from "tints.lua": a colour
// multiplier and an HSL adjustment, each four keyframed envelopes, optionally
// looping. Filled once while the base resources load, read by the renderer.

#include <cstdint>
#include <map>
#include <string>

#include "foundation/geometry/keyframed_envelope.h"
#include "foundation/maths.h"
#include "foundation/singleton.h"

class LuaObject;

class cTint {
public:
    // Reads one tint from the current Lua table; always true.
    bool LoadFromLua(LuaObject* lua);
    Vect4 EvaluateTint(float time) const;
    Vect4 EvaluateHSL(float time) const;

    bool mLooping = false;
    float mLoopTime = 0.0f;
    std::string mName;
    uint32_t mNameHash = 0;
    Util::KeyframedEnvelope<float> mAlpha;
    Util::KeyframedEnvelope<float> mRed;
    Util::KeyframedEnvelope<float> mBlue;
    Util::KeyframedEnvelope<float> mGreen;
    Util::KeyframedEnvelope<float> mHue;
    Util::KeyframedEnvelope<float> mSaturation;
    Util::KeyframedEnvelope<float> mLuminance;
    Util::KeyframedEnvelope<float> mContrast;

private:
    float LocalTime(float time) const;
};

class cTintManager : public cSingleton<cTintManager> {
public:
    // Loads "tints.lua".
    cTintManager();
    // Always true; a file that fails to load leaves no tints.
    bool Load(const char* fileName);
    bool Reload();
    // Replaces the tints by those of the global table "tints" of a loaded state.
    void LoadFromLua(LuaObject& lua);

    // (0, 0, 0, 0) for an unknown name hash.
    Vect4 EvaluateTint(unsigned int nameHash, float time) const;
    Vect4 EvaluateHSL(unsigned int nameHash, float time) const;

    // Whether the last load found the file and its "tints" table.
    bool IsLoaded() const { return mLoaded; }
    size_t CountTints() const { return mTints.size(); }

private:
    std::string mFileName;
    std::map<uint32_t, cTint> mTints;
    bool mLoaded = false;
};
