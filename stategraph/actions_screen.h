#pragma once

// Feedback to the player beyond the pictures: an item's flash and the
// controllers' rumble. The full-screen effects sit with their manager.

#include <atomic>
#include <cstdint>

#include "input_model/rumble_parameters.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

class cSetFlashAction : public SimAction {
public:
    ~cSetFlashAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mFlash = 0;
    bool mFinal = false;  // the item ignores every later flash
};

class SetRumbleAction : public SimAction {
public:
    ~SetRumbleAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    // The id the next table without "id" gets. Tables are read on several
    // loading threads, and the ids are never part of the simulation's state.
    static int32_t PeekNextAutomaticID() { return sNextAutomaticID.load(); }

    int32_t mRumbleID = 0;
    bool mContext = true;  // the context's player only; else every human player
    RumbleParameters mParameters;

private:
    static std::atomic<int32_t> sNextAutomaticID;
};

}  // namespace Sim
