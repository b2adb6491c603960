#pragma once

// Animation files (".canim"): little-endian, an optional "ANIM" magic and a
// version 0 to 3, a file transform, then the sprite animations and the
// reference animations. A file is read whole into a record of its own before
// anything of it is published to the animation manager.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "foundation/jobs.h"
#include "foundation/maths.h"
#include "foundation/memory_manager.h"

class BinaryReader;

namespace Animation {

class cAnimationManager;

// Hands out objects in blocks of 32 that stay put until the pool dies, so a
// file with thousands of references costs one allocation per 32 of them.
template <class T>
class cRefPool {
public:
    static constexpr size_t kBlockSize = 32;

    T* Allocate()
    {
        if (mUsedInLast == kBlockSize) {
            mBlocks.push_back(std::make_unique<T[]>(kBlockSize));
            mUsedInLast = 0;
        }
        return &mBlocks.back()[mUsedInLast++];
    }
    size_t Size() const { return mBlocks.empty() ? 0 : (mBlocks.size() - 1) * kBlockSize + mUsedInLast; }
    size_t BlockCount() const { return mBlocks.size(); }

private:
    std::vector<std::unique_ptr<T[]>> mBlocks;
    size_t mUsedInLast = kBlockSize;
};

// Everything one loaded file owns. Its animations point into its pools, so
// the animations go first when it dies.
struct RefCountedAnimationFile {
    RefCountedAnimationFile() = default;
    explicit RefCountedAnimationFile(std::string path) : mPath(std::move(path)) {}
    ~RefCountedAnimationFile();
    RefCountedAnimationFile(const RefCountedAnimationFile&) = delete;
    RefCountedAnimationFile& operator=(const RefCountedAnimationFile&) = delete;

    std::string mPath;
    unsigned mTextureDefs = 0;
    int32_t mRefCount = 1;
    std::map<AnimHash, std::unique_ptr<cAnimation>> mAnimations;
    Mat3x2 mFileXform{0, 0, 0, 0, 0, 0};
    cRefPool<sAnimReference> mPlainRefPool;
    cRefPool<sAnimRefereceWithColourInfo> mColourRefPool;
    unsigned mNumPlainRefs = 0;
    unsigned mNumColourRefs = 0;
};

// The highest version with a layout of its own; later versions read as this one.
constexpr unsigned kAnimFileLatestLayout = 3;

// Reads a whole file into `file` (whose animations get `fileHash`) and sets
// `version`. A short or damaged file, or a count larger than the bytes left
// could hold, gives false with a "LOAD" line naming `path`; `file` may then
// hold part of the file and must be thrown away.
bool ReadAnimFile(BinaryReader& reader, FileHash fileHash, const char* path, RefCountedAnimationFile& file,
                  unsigned& version);

// "textures/" + b + "/" + b + ".xml", b being the file name of the path
// without folders and extension: anims/hero.canim uses textures/hero/hero.xml.
std::string TextureDefsPathFor(const char* animPath);

// Loads one file into a bank on a loader worker thread.
class LoadAnimDefsJob : public JobInterface {
public:
    LoadAnimDefsJob(cAnimationManager* manager, const char* bankName, const char* path, eAllocationType allocation);
    Finished_Status Execute() override;
    std::string GetDescription() override;

private:
    cAnimationManager* mManager;
    std::string mBankName;
    std::string mPath;
    eAllocationType mAllocation;
};

}  // namespace Animation
