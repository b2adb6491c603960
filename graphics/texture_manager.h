#pragma once

// Texture banks: bank files name DDS images and cut named sub-textures out of
// them. The manager loads and unloads banks by reference count; bank files and
// images are read on the loader threads and uploaded by main-thread jobs.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/memory_manager.h"
#include "foundation/singleton.h"
#include "foundation/threads.h"

class HWTexture;
class TiXmlElement;

namespace Rendering {

// One image file as a texture. Its device texture goes with it on the render
// thread, else at the render thread's next texture update.
class Texture {
public:
    Texture(const char* path, eAllocationType allocation);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Releases the previous device texture and keeps the new one.
    void SetHWTexture(HWTexture* texture);
    HWTexture* GetHWTexture() const { return mHWTexture; }
    // Binds the texture (or the default one, while it has none) with a UV rectangle and HDR terms.
    void Apply(float u, float v, float w, float h, float hdrMultiplier, float hdrAdd) const;
    void OnCreateDevice();
    void OnDestroyDevice();

    const std::string& GetPath() const { return mPath; }
    eAllocationType GetAllocationType() const { return mAllocation; }
    // Loader threads declare the size while the render thread draws with it.
    float GetWidth() const { return mWidth.load(std::memory_order_relaxed); }
    float GetHeight() const { return mHeight.load(std::memory_order_relaxed); }
    void SetSize(float width, float height);

private:
    void DropHWTexture();

    std::atomic<float> mWidth{0};
    std::atomic<float> mHeight{0};
    std::string mPath;
    eAllocationType mAllocation;
    HWTexture* mHWTexture = nullptr;
};

// A rectangle of a texture in UV units, with its HDR terms.
class SubTexture {
public:
    virtual ~SubTexture() = default;
    // Keeps its texture alive: a holder may outlive the bank that made it.
    std::shared_ptr<Texture> mTexture;
    float mU = 0, mV = 0, mW = 0, mH = 0;
    float mHDRAdd = 0;
    float mHDRMultiplier = 0;

    // Binds it through the UV-texture path of the batch.
    virtual void Apply() const
    {
        if (mTexture) mTexture->Apply(mU, mV, mW, mH, mHDRMultiplier, mHDRAdd);
    }
};

class TextureManager : public cSingleton<TextureManager> {
public:
    using TextureBank = std::map<uint32_t, std::shared_ptr<SubTexture>>;

    // Everything one bank file defines.
    struct TextureBankDef {
        explicit TextureBankDef(std::string name) : mName(std::move(name)) {}
        ~TextureBankDef();
        std::map<uint32_t, std::shared_ptr<Texture>> mTextures;
        std::map<uint32_t, std::unique_ptr<TextureBank>> mBanks;
        std::string mName;
    };

    class JobLoadTextureBankDef;
    class JobLoadTexture;
    class JobUploadTexture;

    TextureManager();
    virtual ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // The job that loads the bank, the pending job a request joins, or a
    // finished success when the bank is loaded. The path hash goes to outHash.
    virtual std::shared_ptr<JobInterface> LoadTextureDefs(const char* path, unsigned* outHash,
                                                          eAllocationType allocation, bool reload, bool immediate);
    // The same for a bank given as text (copied).
    std::shared_ptr<JobInterface> LoadTextureDefs(const char* name, const char* xml, unsigned size, unsigned* outHash,
                                                  eAllocationType allocation, bool reload, bool immediate);
    void UnloadTextureDefs(unsigned hash);
    virtual void UnloadTextureDefs(const char* path);
    // Takes in finished bank loads, deletes retired banks and frees the device
    // textures whose pictures were let go of on other threads; render thread, once a frame.
    void Update();

    // True when a loaded bank has the name hash; `out` is set only when the sub-texture exists too.
    bool GetSubTexture(unsigned bankHash, unsigned subHash, std::shared_ptr<SubTexture>& out);
    // Binds the sub-texture; false, binding nothing, when it is not loaded.
    virtual bool ApplyTexture(unsigned bankHash, unsigned subHash);
    bool GetTexture(unsigned hash, std::shared_ptr<Texture>& out);
    bool TextureExists(unsigned hash);
    // Every texture held now, once each (an alias names the same one), in
    // the order of their hashes: the developer memory report's list.
    std::vector<std::shared_ptr<Texture>> GetTextures();
    std::shared_ptr<Texture> CreateTexture(const char* path, std::shared_ptr<Texture>& out, bool force,
                                           eAllocationType allocation);

    void MergeTextureBankDefShortcuts(TextureBankDef* def);
    void UpdateShortcuts();

    void OnCreateDevice();
    void OnDestroyDevice();
    void OnLostDevice() {}
    void OnResetDevice() {}

    // Image paths exempt from the size limit; fixed once the manager is made.
    const std::set<std::string>& GetWhitelist() const { return mWhitelist; }
    // One entry per line ("\n" or "\r\n"), untrimmed, up to the first NUL.
    static std::set<std::string> ParseWhitelist(const char* text, size_t size);

    // Inspection for tools and tests.
    int GetBankRefCount(unsigned pathHash);
    size_t GetPendingCount();

private:
    struct BankEntry {
        int mRefCount = 0;
        std::unique_ptr<TextureBankDef> mDef;
    };

    std::shared_ptr<JobInterface> Request(const char* path, const char* xml, unsigned size, unsigned* outHash,
                                          eAllocationType allocation, bool reload, bool immediate);
    // Frees a definition now on the render thread, else after the next Update.
    void Retire(std::unique_ptr<TextureBankDef> def);

    std::map<uint32_t, std::weak_ptr<Texture>> mTextures;
    std::map<uint32_t, TextureBank*> mShortcuts;
    std::map<uint32_t, BankEntry> mBanks;
    std::vector<std::shared_ptr<JobLoadTextureBankDef>> mPending;
    std::vector<std::unique_ptr<TextureBankDef>> mRetired;
    std::atomic<int> mCompleted{0};
    std::atomic<bool> mHasRetired{false};
    Util::MRSWLock mLock;
    std::set<std::string> mWhitelist;
};

// Bank jobs: parse on a loader thread, read each image on a loader thread,
// upload it on the render thread.
class TextureManager::JobLoadTextureBankDef : public JobInterface {
public:
    JobLoadTextureBankDef(TextureManager* manager, std::string path, bool reload, eAllocationType allocation,
                          std::vector<char> xml);
    Finished_Status Execute() override;
    std::string GetDescription() override { return "JobLoadTextureBankDef(" + mPath + ")"; }
    void OnCompletion() override;
    void ParseBankNode(const TiXmlElement* bank);

    const std::string& GetPath() const { return mPath; }
    // Handed over to the manager by its Update.
    std::unique_ptr<TextureBankDef> TakeDefinition() { return std::move(mDef); }

private:
    friend class TextureManager;
    void ParseImageNode(const TiXmlElement* image);

    TextureManager* mManager;
    bool mReload;
    std::string mPath;
    std::vector<char> mXml;
    std::unique_ptr<TextureBankDef> mDef;
    eAllocationType mAllocation;
    int mRequests = 1;  // guarded by the manager's lock
};

class TextureManager::JobLoadTexture : public JobInterface {
public:
    JobLoadTexture(TextureManager* manager, std::shared_ptr<Texture> texture);
    Finished_Status Execute() override;
    std::string GetDescription() override { return "JobLoadTexture(" + mTexture->GetPath() + ")"; }

private:
    TextureManager* mManager;
    std::shared_ptr<Texture> mTexture;
};

class TextureManager::JobUploadTexture : public JobInterface {
public:
    explicit JobUploadTexture(std::shared_ptr<Texture> texture);
    Finished_Status Execute() override;
    std::string GetDescription() override { return "JobUploadTexture(" + mTexture->GetPath() + ")"; }
    std::vector<char>& Buffer() { return mBuffer; }

private:
    std::shared_ptr<Texture> mTexture;
    std::vector<char> mBuffer;
};

// Image files above this size are replaced unless whitelisted.
constexpr size_t g_large_texture_size = 4194304;

}  // namespace Rendering
