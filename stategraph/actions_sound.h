#pragma once

// Actions that make sound without touching the sound system: they post
// application messages for the renderer to turn into sound calls after the
// step, or raise a footstep event for presentation listeners.

#include <cstdint>
#include <string>

#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

// The paths inside the sound project that character sounds and music live
// under; the application supplies them to the factory that parses.
struct sSoundPrefixes {
    std::string mSound;
    std::string mMusic;
};

class cSpawnSoundAction : public SimAction {
public:
    enum eSoundAction : int32_t {
        kPlaySound = 0,
        kPlayMusic = 1,
        kCue = 2,
        kStartCue = 3,
        kStopCue = 4,
        kSetParam = 5,
        kStartLooping = 6,
        kStopLooping = 7,
        kStopAllSounds = 8,
        kNone = 9,
    };

    // `name` is stored as given: already prefixed.
    cSpawnSoundAction(eSoundAction kind, const char* name, float value);
    ~cSpawnSoundAction() override = default;
    void Do(const Context& context) const override;
    // Without prefixes: the names stay bare.
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker, const sSoundPrefixes& prefixes);

    std::string mName;
    float mValue = 0.0f;
    eSoundAction mKind = kNone;
};

// Sets (kind 0) or resets (kind 1) the reverb preset.
class cFMODAction : public SimAction {
public:
    ~cFMODAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    int32_t mKind = 0;
    std::string mParam;
};

// Announces a foot touching the ground, at the bone's point projected onto
// the line of the segment stood on.
class cFootStepAction : public SimAction {
public:
    explicit cFootStepAction(const char* bone);
    ~cFootStepAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mBone = 0;
};

}  // namespace Sim
