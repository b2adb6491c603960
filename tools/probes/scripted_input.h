#pragma once

// Button and stick frames read from a small text script, for headless runs
// that must repeat exactly. One line per stretch of steps:
//
//     <steps> <left|right|none> [melee] [jump] [block]
//
// "#" starts a comment. The stick points the way named for the whole stretch;
// named buttons are held for its first step only, so a stretch is one press.

#include <cstdint>
#include <string>
#include <vector>

#include "input_model/input_frame.h"
#include "input_model/input_thread_interface.h"

namespace toolinput {

struct sScriptStretch {
    uint32_t mSteps = 0;
    int mStick = 0;  // -1 left, 0 none, 1 right
    bool mMelee = false;
    bool mJump = false;
    bool mBlock = false;
};

class cInputScript {
public:
    // The longest script accepted, in steps (about an hour at 60 Hz).
    static constexpr uint64_t kMaxSteps = 216000;

    // False, with a log line naming the line, on any malformed line or a
    // script longer than kMaxSteps; the script is then empty.
    bool Parse(const std::string& text);
    bool LoadFile(const std::string& path);

    // The frame of step `step` (0-based); an empty frame past the end.
    Input::tInputFrame FrameAt(uint64_t step) const;
    uint64_t GetTotalSteps() const { return mTotal; }
    const std::vector<sScriptStretch>& GetStretches() const { return mStretches; }

private:
    std::vector<sScriptStretch> mStretches;
    uint64_t mTotal = 0;
};

// Plays a script into controller slot 0, one frame per read of that slot
// (the game reads each player's slot once per step); other slots read empty.
// Never started as a thread.
class cScriptedInputThread : public Input::cInputThreadInterface {
public:
    explicit cScriptedInputThread(const cInputScript& script)
        : cInputThreadInterface("ScriptedInput", 0, Priority::Normal), mScript(script)
    {
    }
    void GetLatestInput(Input::tInputFrame& frame, unsigned slot) override
    {
        frame = slot == 0 ? mScript.FrameAt(mStep++) : Input::tInputFrame();
    }
    void GetLatestInput(Input::tInputFrame& frame) override { GetLatestInput(frame, 0); }
    void ResetInput() override {}
    void AddRumble(const RumbleParameters&, int, unsigned) override {}
    void RemoveRumble(int, unsigned) override {}
    void EnableRumble(bool, unsigned) override {}
    void AddRumble(const RumbleParameters&, int) override {}
    void RemoveRumble(int) override {}
    std::string GetControllerInstanceName(unsigned) override { return "script"; }
    std::string GetControllerDeviceName(unsigned) override { return "script"; }
    uint64_t GetStep() const { return mStep; }
    // Plays on from `step`, as when a saved game is restored.
    void SetStep(uint64_t step) { mStep = step; }

protected:
    void Main() override {}

private:
    const cInputScript& mScript;
    uint64_t mStep = 0;
};

}  // namespace toolinput
