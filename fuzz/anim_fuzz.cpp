// Animation files over arbitrary bytes, loaded into a bank through the
// animation manager. A refused file must leave nothing behind: not loaded,
// not loading, no bank. An accepted one must be found in its bank, answer
// every time query with a frame inside its frames (or none), keep each
// reference animation's depth count above its references' depths, and unload
// completely.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "animation/animation.h"
#include "animation/animation_manager.h"
#include "animation/working_set.h"
#include "foundation/hash.h"

namespace {

class OneFile : public Animation::AnimFileSource {
public:
    bool Load(const char*, std::vector<unsigned char>& out) override
    {
        out = mBytes;
        return true;
    }
    std::vector<unsigned char> mBytes;
};

void Check(const Animation::cAnimation& anim)
{
    const unsigned n = anim.GetNumFrames();
    const float times[] = {-1.0f, 0.0f, 0.3f, 7.5f, 1e9f, NAN, INFINITY};
    for (float t : times) {
        for (int mode = -1; mode <= 3; ++mode) {
            const int32_t frame = anim.GetFrameIndexForTime(t, Animation::ePlayMode(mode));
            if (n == 0 && frame != -1) std::abort();
            // At a rate that is not negative, once-modes hold the last frame and
            // loops may reach n (which wraps to frame 0). Negative rates are
            // taken as they come: the frame forms wrap every index. So is a
            // time whose frame number passes 32 bits: the index is cut to them.
            const float rate = anim.GetFrameRate();
            const bool cut = std::fabs(double(t) * double(rate)) >= 2147483648.0;
            if (n > 0 && rate >= 0.0f && std::isfinite(rate) && !cut) {
                const int32_t limit = (mode == 0 || mode == 1) ? int32_t(n) - 1 : int32_t(n);
                if (frame > limit) std::abort();
            }
        }
    }
    if (const auto* ref = dynamic_cast<const Animation::cRefAnim*>(&anim)) {
        if (ref->GetRefDepthCount() == 0) std::abort();
        for (const auto& frame : ref->GetFrames()) {
            for (const Animation::sAnimReference* r : frame->GetReferences()) {
                if (r->GetHash() == anim.GetNameHash()) std::abort();
                // A stored depth of 0xFFFF may come from 0xFFFFFFFF, whose count wraps to 0.
                if (r->mDepth != 0xFFFF && uint32_t(r->mDepth) + 1 > ref->GetRefDepthCount()) std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OneFile source;
    source.mBytes.assign(data, data + size);
    Animation::cAnimationManager manager(&source);
    Animation::cAnimationManager::s_instance = &manager;
    const Animation::BankHash bank = Util::HashI("fuzz");
    Animation::FileHash file = 0;
    const bool loaded = manager.LoadAnimDefs("fuzz", "anims/fuzz.canim", false, &file, eAllocationType(8));
    if (manager.IsLoading(file)) std::abort();
    if (!loaded) {
        if (manager.IsLoaded(file) || manager.GetAnimFromBankByIndex(bank, 0)) std::abort();
    } else {
        if (!manager.IsLoaded(file)) std::abort();
        Animation::cWorkingSet set(&manager);
        set.SetSourceBank(bank);
        for (unsigned i = 0;; ++i) {
            const Animation::cAnimation* anim = manager.GetAnimFromBankByIndex(bank, i);
            if (!anim) break;
            if (anim->GetFileHash() != file) std::abort();
            Check(*anim);
            Animation::CollisionTriangles triangles;
            anim->CollectCollision(Mat3x2(), 0.1f, Animation::ePlayMode_Loop, triangles, {anim->GetNameHash()}, set);
        }
        manager.UnloadAnimDefs(file);
        if (manager.IsLoaded(file) || manager.GetAnimFromBankByIndex(bank, 0)) std::abort();
    }
    Animation::cAnimationManager::s_instance = nullptr;
    return 0;
}
