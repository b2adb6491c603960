#pragma once

// One loaded effect, as far as its nodes need it while they load and draw:
// its name and the banks named after it. The effect-file loader fills the
// rest (the node tree, the texture bank it registers).

#include <cstdint>
#include <string>

namespace FX {

class FXAnimationLibrary;

class FXObjectData {
public:
    FXObjectData() = default;
    explicit FXObjectData(std::string name, FXAnimationLibrary* animations = nullptr);
    FXObjectData(const FXObjectData&) = delete;
    FXObjectData& operator=(const FXObjectData&) = delete;

    const std::string& GetName() const { return mName; }
    uint32_t GetNameHash() const { return mNameHash; }
    void SetName(std::string name);

    // The bank the effect's static and erosion textures come from: the hash
    // of "<name>-textures" (at most 127 characters).
    uint32_t GetTextureBankHash() const;
    // The bank of the effect's animation files: the hash of its name.
    uint32_t GetAnimBankHash() const;

    // Where animated textures load and find their animations; none in data
    // loaded without animations (such textures then draw nothing).
    FXAnimationLibrary* GetAnimations() const { return mAnimations; }
    void SetAnimations(FXAnimationLibrary* animations) { mAnimations = animations; }

    uint32_t mTextureBankHash = 0;  // set when the file registers a texture bank

private:
    std::string mName;
    uint32_t mNameHash = 0;
    FXAnimationLibrary* mAnimations = nullptr;
};

}  // namespace FX
