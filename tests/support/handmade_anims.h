#pragma once

// Animation files built by hand in memory and published into a manager the
// way a finished read publishes them, so manager, working-set and renderer
// tests do not depend on the file format.

#include <cstdint>
#include <memory>
#include <string>

#include "animation/animation.h"
#include "animation/animation_manager.h"
#include "foundation/hash.h"

namespace test_support {

class HandmadeFile {
public:
    HandmadeFile(Animation::cAnimationManager& manager, const char* path, const char* bank)
        : mManager(manager), mFile(Util::HashI(path))
    {
        mManager.GetLock().LockWrite();
        mRecord = mManager.CreateLoadContext(path, mFile, Util::HashI(bank)).mFile.get();
        mManager.GetLock().UnlockWrite();
    }

    Animation::cSpriteAnim& Sprite(const char* name, float rate = 10.0f)
    {
        return Add(std::make_unique<Animation::cSpriteAnim>(name, rate));
    }
    Animation::cRefAnim& Ref(const char* name, float rate = 10.0f)
    {
        return Add(std::make_unique<Animation::cRefAnim>(name, rate));
    }

    static void Frame(Animation::cSpriteAnim& anim, const char* texture, const char* element, bool hidden = false,
                      const Mat3x2& transform = Mat3x2())
    {
        anim.AddFrame(std::make_unique<Animation::cSpriteAnimFrame>(transform, texture, element, hidden));
    }
    static Animation::cRefAnimFrame& Frame(Animation::cRefAnim& anim)
    {
        auto frame = std::make_unique<Animation::cRefAnimFrame>();
        Animation::cRefAnimFrame& out = *frame;
        anim.AddFrame(std::move(frame));
        return out;
    }

    // A reference from the file's pools; with colour bytes when either is given.
    const Animation::sAnimReference& Reference(Animation::cRefAnimFrame& frame, const char* symbol, uint32_t group = 0,
                                               uint32_t shownFrame = 0, const Mat3x2& transform = Mat3x2(),
                                               uint32_t depth = 0, const int8_t* percents = nullptr,
                                               const int8_t* amounts = nullptr)
    {
        Animation::sAnimReference* reference;
        if (percents || amounts) {
            Animation::sAnimRefereceWithColourInfo* coloured = mRecord->mColourRefPool.Allocate();
            if (percents) coloured->SetColourPercents(percents);
            if (amounts) coloured->SetColourAmounts(amounts);
            ++mRecord->mNumColourRefs;
            reference = coloured;
        } else {
            reference = mRecord->mPlainRefPool.Allocate();
            ++mRecord->mNumPlainRefs;
        }
        reference->Setup(Util::HashI(symbol), group, shownFrame, transform, depth);
        frame.AddReference(reference);
        return *reference;
    }

    void SetTransform(const Mat3x2& transform) { mRecord->mFileXform = transform; }
    void SetTextureDefs(unsigned id) { mRecord->mTextureDefs = id; }
    Animation::FileHash Hash() const { return mFile; }
    Animation::cAnimationManager::RefCountedAnimationFile* Record() const { return mRecord; }

    // Publishes the file into its bank; the builder must not be used after it.
    Animation::FileHash Publish()
    {
        mManager.PublishLoad(mFile);
        mRecord = nullptr;
        return mFile;
    }

private:
    template <class T>
    T& Add(std::unique_ptr<T> anim)
    {
        T& out = *anim;
        anim->SetFileHash(mFile);
        mRecord->mAnimations[anim->GetNameHash()] = std::move(anim);
        return out;
    }

    Animation::cAnimationManager& mManager;
    Animation::FileHash mFile;
    Animation::cAnimationManager::RefCountedAnimationFile* mRecord = nullptr;
};

}  // namespace test_support
