#pragma once

#include <cstdint>

// Three step-stamped flags: a flag counts as raised for every stamp at or
// after the one it was raised with.
class cSynchFlags {
public:
    enum eSynchFlagType : int { SYNCH_FLAG_0 = 0, SYNCH_FLAG_1 = 1, SYNCH_FLAG_2 = 2, SYNCH_FLAG_COUNT = 3 };
    static constexpr uint32_t kUnraised = 0xFFFFFFFFu;

    void RaiseFlag(eSynchFlagType type, uint32_t stamp)
    {
        if (Valid(type)) mSynchFlags[type] = stamp;
    }
    bool IsRaised(eSynchFlagType type, uint32_t stamp) const { return Valid(type) && mSynchFlags[type] <= stamp; }

private:
    static bool Valid(eSynchFlagType type) { return type >= 0 && type < SYNCH_FLAG_COUNT; }

    uint32_t mSynchFlags[SYNCH_FLAG_COUNT] = {kUnraised, kUnraised, kUnraised};
};
