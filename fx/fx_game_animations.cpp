#include "fx/fx_game_animations.h"

#include "animation/animation.h"
#include "animation/animation_manager.h"
#include "animation/working_set.h"

namespace FX {

namespace {

// Effect animations are counted as level data, like the effect that loads them.
constexpr eAllocationType kEffectAllocation = eAllocationType(1);

}  // namespace

// One animation as an effect draws it.
class FXGameAnimations::Drawn final : public FXAnimation {
public:
    Drawn(const Animation::cAnimation& animation, Animation::cAnimationManager* manager)
        : mAnimation(animation), mManager(manager)
    {
    }
    unsigned GetFrameCount() const override { return mAnimation.GetNumFrames(); }
    void RenderAtFrameFX(RenderBatch& batch, const FXAnimDraw& draw) const override
    {
        Animation::cWorkingSet set(mManager);
        set.SetSourceBank(draw.mSourceBank);
        Animation::AnimParameters params;
        params.mColour = draw.mColour;
        params.mBatchTransform = draw.mPlacement;
        params.mHDRMultiply = draw.mHDRMultiply;
        params.mHDRAdd = draw.mHDRAdd;
        params.mGroupFilter = 0;
        params.mDepth = draw.mDepth;
        mAnimation.RenderAtFrameFX(batch, draw.mFrame, set, params);
    }

private:
    const Animation::cAnimation& mAnimation;
    Animation::cAnimationManager* mManager;
};

FXGameAnimations::FXGameAnimations(Animation::cAnimationManager* manager) : mManager(manager) {}

FXGameAnimations::~FXGameAnimations() = default;

Animation::cAnimationManager* FXGameAnimations::Manager() const
{
    return mManager ? mManager : Animation::cAnimationManager::s_instance;
}

bool FXGameAnimations::LoadAnimDefs(const char* bank, const char* path, bool reload, int& handle)
{
    handle = kNoHandle;
    Animation::cAnimationManager* manager = Manager();
    if (!manager) return false;
    Animation::FileHash file = 0;
    if (!manager->LoadAnimDefs(bank, path, reload, &file, kEffectAllocation)) return false;
    handle = int(mHandles.size());
    mHandles.push_back(file);
    return true;
}

void FXGameAnimations::UnloadAnimDefs(int handle)
{
    if (handle < 0 || size_t(handle) >= mHandles.size() || mHandles[size_t(handle)] == 0) return;
    const uint32_t file = mHandles[size_t(handle)];
    mHandles[size_t(handle)] = 0;
    if (Animation::cAnimationManager* manager = Manager()) manager->UnloadAnimDefs(file);
}

uint32_t FXGameAnimations::GetFirstSpriteAnimHash(uint32_t fileHash) const
{
    Animation::cAnimationManager* manager = Manager();
    if (!manager) return 0;
    for (unsigned i = 0;; ++i) {
        const Animation::cAnimation* anim = manager->GetAnimFromFileByIndex(fileHash, i);
        if (!anim) return 0;
        if (dynamic_cast<const Animation::cSpriteAnim*>(anim) && anim->GetNumFrames() > 0) return anim->GetNameHash();
    }
}

const FXAnimation* FXGameAnimations::GetAnimFromFile(uint32_t fileHash, uint32_t nameHash, Mat3x2& fileXform) const
{
    Animation::cAnimationManager* manager = Manager();
    if (!manager) return nullptr;
    const Animation::cAnimation* anim = manager->GetAnimFromFile(fileHash, nameHash);
    if (!anim) return nullptr;
    manager->GetFileXform(fileHash, fileXform);
    return Wrap(*anim, manager);
}

const FXAnimation* FXGameAnimations::GetAnimFromBank(uint32_t bankHash, uint32_t nameHash, Mat3x2& fileXform) const
{
    Animation::cAnimationManager* manager = Manager();
    if (!manager) return nullptr;
    const Animation::cAnimation* anim = manager->GetAnimFromBank(bankHash, nameHash);
    if (!anim) return nullptr;
    manager->GetFileXform(manager->LookUpFileHashFromBank(bankHash, nameHash), fileXform);
    return Wrap(*anim, manager);
}

const FXAnimation* FXGameAnimations::Wrap(const Animation::cAnimation& anim, Animation::cAnimationManager* manager) const
{
    std::unique_ptr<Drawn>& drawn = mDrawn[&anim];
    if (!drawn) drawn = std::make_unique<Drawn>(anim, manager);
    return drawn.get();
}

FXGameAnimations& GetGameAnimations()
{
    static FXGameAnimations animations;
    return animations;
}

}  // namespace FX
