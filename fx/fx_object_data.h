#pragma once

// One loaded effect: its name, the banks named after it and its node tree.
// Effect files (magic "DRFX", version 3) hold one effect each; the loader
// rejects a damaged file as a whole, so nothing of it stays loaded.

#include <cstdint>
#include <memory>
#include <string>

class BinaryReader;

namespace FX {

class FXAnimationLibrary;
class FXNode;
class FXTextureBanks;

class FXObjectData {
public:
    static constexpr int32_t kVersion = 3;

    FXObjectData() = default;
    explicit FXObjectData(std::string name, FXAnimationLibrary* animations = nullptr);
    FXObjectData(const FXObjectData&) = delete;
    FXObjectData& operator=(const FXObjectData&) = delete;
    // Unloads the texture bank it registered; the node tree goes with it.
    ~FXObjectData();

    // A whole effect file; null on any failure (a wrong version is logged,
    // a wrong magic is not). The file's texture bank goes to `banks` and
    // animation files load through `animations`; either may be absent.
    static std::unique_ptr<FXObjectData> Load(BinaryReader& in, bool reload, FXTextureBanks* banks = nullptr,
                                              FXAnimationLibrary* animations = nullptr);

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

    const FXNode* GetRoot() const { return mRoot.get(); }
    void SetRoot(std::unique_ptr<FXNode> root);

    uint32_t mTextureBankHash = 0;  // set when the file registers a texture bank
    // Nesting of the node records being read; only the loader uses it.
    mutable int mLoadDepth = 0;

private:
    std::string mName;
    uint32_t mNameHash = 0;
    FXAnimationLibrary* mAnimations = nullptr;
    FXTextureBanks* mBanks = nullptr;  // where the texture bank was registered
    std::unique_ptr<FXNode> mRoot;
};

}  // namespace FX
