#pragma once

// Shared pieces of the animation tests: an in-memory file source and a
// manager installed as the process's one for the test's lifetime.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "animation/animation_manager.h"
#include "tools/content/anim_writer.h"

namespace anim_test {

// Files by path; a path it does not hold cannot be opened. Loader workers
// read it at once, so it keeps its tables under a lock.
class MemorySource : public Animation::AnimFileSource {
public:
    bool Load(const char* path, std::vector<unsigned char>& out) override
    {
        std::lock_guard<std::mutex> hold(mMutex);
        auto it = mFiles.find(path);
        if (it == mFiles.end()) return false;
        out = it->second;
        ++mReads[path];
        return true;
    }
    void Put(const std::string& path, const animwriter::AnimFile& file) { PutBytes(path, animwriter::Write(file)); }
    void PutBytes(const std::string& path, std::vector<unsigned char> bytes)
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mFiles[path] = std::move(bytes);
    }
    int Reads(const std::string& path) const
    {
        std::lock_guard<std::mutex> hold(mMutex);
        auto it = mReads.find(path);
        return it == mReads.end() ? 0 : it->second;
    }

private:
    mutable std::mutex mMutex;
    std::map<std::string, std::vector<unsigned char>> mFiles;
    std::map<std::string, int> mReads;
};

// A manager over a memory source, installed as the process's manager.
class InstalledManager {
public:
    InstalledManager() : mManager(std::make_unique<Animation::cAnimationManager>(&mSource))
    {
        Animation::cAnimationManager::s_instance = mManager.get();
    }
    ~InstalledManager()
    {
        mManager.reset();
        Animation::cAnimationManager::s_instance = nullptr;
    }
    InstalledManager(const InstalledManager&) = delete;
    InstalledManager& operator=(const InstalledManager&) = delete;

    Animation::cAnimationManager& operator*() { return *mManager; }
    Animation::cAnimationManager* operator->() { return mManager.get(); }
    MemorySource& Source() { return mSource; }

private:
    MemorySource mSource;
    std::unique_ptr<Animation::cAnimationManager> mManager;
};

inline animwriter::SpriteAnim Sprite(const std::string& name, float rate, int frames,
                                     const std::string& texture = "tex", const std::string& element = "el")
{
    animwriter::SpriteAnim anim;
    anim.name = name;
    anim.rate = rate;
    for (int i = 0; i < frames; ++i) {
        animwriter::SpriteFrame frame;
        frame.texture = texture;
        frame.element = element;
        anim.frames.push_back(frame);
    }
    return anim;
}

inline animwriter::Reference Ref(const std::string& symbol, int32_t frame = 0, uint32_t depth = 0,
                                 uint32_t group = 0)
{
    animwriter::Reference r;
    r.symbolName = symbol;
    r.frame = frame;
    r.depth = depth;
    r.group = group;
    return r;
}

inline animwriter::Matrix Translate(float x, float y)
{
    animwriter::Matrix m;
    m.tx = x;
    m.ty = y;
    return m;
}

}  // namespace anim_test
