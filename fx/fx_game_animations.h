#pragma once

// The animation manager as effects use it: an effect's animation files load
// into its bank, and their animations draw into the effect render batch.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "fx/fx_animation.h"

namespace Animation {
class cAnimation;
class cAnimationManager;
}  // namespace Animation

namespace FX {

class FXGameAnimations final : public FXAnimationLibrary {
public:
    // Without a manager, the process's animation manager at the time of each call.
    explicit FXGameAnimations(Animation::cAnimationManager* manager = nullptr);
    ~FXGameAnimations() override;
    FXGameAnimations(const FXGameAnimations&) = delete;
    FXGameAnimations& operator=(const FXGameAnimations&) = delete;

    bool LoadAnimDefs(const char* bank, const char* path, bool reload, int& handle) override;
    void UnloadAnimDefs(int handle) override;
    uint32_t GetFirstSpriteAnimHash(uint32_t fileHash) const override;
    const FXAnimation* GetAnimFromFile(uint32_t fileHash, uint32_t nameHash, Mat3x2& fileXform) const override;
    const FXAnimation* GetAnimFromBank(uint32_t bankHash, uint32_t nameHash, Mat3x2& fileXform) const override;

private:
    class Drawn;

    Animation::cAnimationManager* Manager() const;
    const FXAnimation* Wrap(const Animation::cAnimation& anim, Animation::cAnimationManager* manager) const;

    Animation::cAnimationManager* mManager;
    std::vector<uint32_t> mHandles;  // handle -> file hash; 0 once unloaded
    // Kept for the library's life: textures and nodes keep what a lookup gave
    // them, and use it only while they hold their file.
    mutable std::map<const Animation::cAnimation*, std::unique_ptr<Drawn>> mDrawn;
};

// The process's effect animations, over the process's animation manager.
FXGameAnimations& GetGameAnimations();

}  // namespace FX
