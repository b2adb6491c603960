#pragma once

// Which animation a symbol stands for in one drawing or query, and how it is
// tinted. One character animation thereby shows different parts, skins or
// weapons per game item. A short-lived value, used by one thread at a time;
// it holds hashes only, the animations belong to the animation manager.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "foundation/colour.h"

namespace Animation {

class cAnimation;
class cAnimationManager;

class cWorkingSet {
public:
    struct tHDRSetting {
        float add = 0.0f;
        float mult = 0.0f;
    };

    // `manager` defaults to the process's animation manager.
    explicit cWorkingSet(cAnimationManager* manager = nullptr) : mManager(manager) {}
    virtual ~cWorkingSet() = default;

    // Renames first (one step), then an override decides alone, then the
    // pre-bank, the skin bank, the source bank and the extra files.
    cAnimation* GetAnimation(uint32_t symbol) const;
    // The override's file (0 when hidden), else the source bank's file of the symbol.
    uint32_t LookUpSourceFileHash(uint32_t symbol) const;

    uint32_t ReplaceSymbolName(uint32_t from, uint32_t to);
    // File 0 hides the symbol.
    void OverrideSymbol(uint32_t symbol, uint32_t file);
    void SetPreBank(uint32_t bank) { mPreBank = bank; }
    void SetSourceBank(uint32_t bank) { mSourceBank = bank; }
    uint32_t GetPreBank() const { return mPreBank; }
    uint32_t GetSourceBank() const { return mSourceBank; }

    // White when none is stored.
    Colour GetColour(uint32_t symbol) const;
    void SetColour(uint32_t symbol, Colour colour);
    void ResetColours() { mColours.clear(); }

    // Note the order: multiply first. Without a setting {0, 0}.
    void SetHDRSetting(uint32_t symbol, float multiply, float add);
    tHDRSetting GetHDRSetting(uint32_t symbol) const;

    const std::vector<std::pair<uint32_t, uint32_t>>& GetOverrides() const { return mOverrides; }

    // Filled directly by the owner: the skin's bank, and the files searched last.
    uint32_t mSkinBank = 0;
    std::set<uint32_t> mExtraFiles;

private:
    cAnimationManager* Manager() const;

    std::map<uint32_t, Colour> mColours;
    std::map<uint32_t, tHDRSetting> mHDRSettings;
    uint32_t mSourceBank = 0;
    uint32_t mPreBank = 0;
    // Sorted by symbol so that a character's every symbol resolves by binary search.
    std::vector<std::pair<uint32_t, uint32_t>> mOverrides;
    std::map<uint32_t, uint32_t> mRenames;
    cAnimationManager* mManager;
};

}  // namespace Animation
