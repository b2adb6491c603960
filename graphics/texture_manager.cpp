#include "graphics/texture_manager.h"

#include <utility>

#include "foundation/file_util.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "graphics/dds_reader.h"
#include "graphics/device.h"
#include "graphics/device_texture.h"
#include "graphics/draw_state.h"

namespace Rendering {

namespace {

// Deletes a bank definition on the render thread, where its textures' GL names may be freed.
class DeleteTextureBankPtr : public ForceToRenderThreadJob {
public:
    explicit DeleteTextureBankPtr(TextureManager::TextureBankDef* def) : mDef(def) {}
    void ExecuteInRenderThread() override
    {
        delete mDef;
        mDef = nullptr;
    }
    std::string GetDescription() override { return "DeleteTextureBankPtr"; }
    // Not run (the job system was shutting down): the caller still owns it.
    TextureManager::TextureBankDef* Leftover() { return std::exchange(mDef, nullptr); }

private:
    TextureManager::TextureBankDef* mDef;
};

}  // namespace

// ---------------------------------------------------------------------------
// Texture

Texture::Texture(const char* path, eAllocationType allocation) : mPath(path ? path : ""), mAllocation(allocation)
{
    db::Log(db::LOAD_ID, "Texture::Texture( %s )", mPath.c_str());
}

Texture::~Texture()
{
    DropHWTexture();
    db::Log(db::LOAD_ID, "Texture::~Texture( %s )", mPath.c_str());
}

void Texture::DropHWTexture()
{
    QGraphics::DeleteOnRenderThread(std::exchange(mHWTexture, nullptr));
}

void Texture::SetHWTexture(HWTexture* texture)
{
    // The object goes with its last reference; Release alone would leak it.
    if (mHWTexture && mHWTexture != texture && mHWTexture->Release() <= 0) delete mHWTexture;
    mHWTexture = texture;
}

void Texture::SetSize(float width, float height)
{
    mWidth.store(width, std::memory_order_relaxed);
    mHeight.store(height, std::memory_order_relaxed);
}

void Texture::Apply(float u, float v, float w, float h, float hdrMultiplier, float hdrAdd) const
{
    if (!mHWTexture) {
        QGraphics::SetDefaultTexture();
        return;
    }
    QGraphics::SetTexture(mHWTexture, u, v, w, h, hdrMultiplier, hdrAdd, Vect2{GetWidth() * w, GetHeight() * h});
}

// The bytes as a device texture; null (logged by the reader) for anything but a complete DDS image.
static HWTexture* MakeDeviceTexture(const std::vector<char>& bytes, const std::string& name)
{
    if (!IsDds(bytes.data(), bytes.size())) return nullptr;
    DdsImage image;
    if (!ReadDds(bytes.data(), bytes.size(), image, name.c_str())) return nullptr;
    unsigned glName = 0;
    if (!QGraphics::create_texture_from_dds(bytes.data(), bytes.size(), &glName)) return nullptr;
    return new HWTexture(glName, image.width, image.height);
}

void Texture::OnCreateDevice()
{
    DropHWTexture();
    std::vector<char> bytes;
    if (!Util::LoadFile(mPath.c_str(), bytes)) return;
    mHWTexture = MakeDeviceTexture(bytes, mPath);
}

void Texture::OnDestroyDevice()
{
    DropHWTexture();
}

// ---------------------------------------------------------------------------
// TextureManager

TextureManager::TextureBankDef::~TextureBankDef()
{
    db::Log(db::LOAD_ID, "TextureBankDef::~TextureBankDef( %s )", mName.c_str());
    mBanks.clear();
    mTextures.clear();
}

std::set<std::string> TextureManager::ParseWhitelist(const char* text, size_t size)
{
    std::set<std::string> out;
    if (!text) return out;
    size_t end = 0;
    while (end < size && text[end] != '\0') ++end;
    size_t start = 0;
    for (size_t i = 0; i < end;) {
        if (text[i] == '\n' || text[i] == '\r') {
            out.insert(std::string(text + start, i - start));
            i += (text[i] == '\r') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // The last line ends with the text, unless a line end closed it.
    if (start <= end) out.insert(std::string(text + start, end - start));
    return out;
}

TextureManager::TextureManager()
{
    std::vector<char> text;
    if (Util::LoadFile("textures/whitelist.txt", text)) mWhitelist = ParseWhitelist(text.data(), text.size());
    QGraphics::RegisterOnDeviceCreateHandler(QGraphics::DeviceHandler(this, &TextureManager::OnCreateDevice));
    QGraphics::RegisterOnDeviceDestroyHandler(QGraphics::DeviceHandler(this, &TextureManager::OnDestroyDevice));
    QGraphics::RegisterOnDeviceLostHandler(QGraphics::DeviceHandler(this, &TextureManager::OnLostDevice));
    QGraphics::RegisterOnDeviceResetHandler(QGraphics::DeviceHandler(this, &TextureManager::OnResetDevice));
}

TextureManager::~TextureManager()
{
    QGraphics::UnRegisterOnDeviceCreateHandler(QGraphics::DeviceHandler(this, &TextureManager::OnCreateDevice));
    QGraphics::UnRegisterOnDeviceDestroyHandler(QGraphics::DeviceHandler(this, &TextureManager::OnDestroyDevice));
    QGraphics::UnRegisterOnDeviceLostHandler(QGraphics::DeviceHandler(this, &TextureManager::OnLostDevice));
    QGraphics::UnRegisterOnDeviceResetHandler(QGraphics::DeviceHandler(this, &TextureManager::OnResetDevice));
    mLock.LockWrite();
    mShortcuts.clear();
    mBanks.clear();
    mRetired.clear();
    for (auto& job : mPending) job->TakeDefinition();
    mPending.clear();
    mTextures.clear();
    mLock.UnlockWrite();
    QGraphics::FreeHandedOverTextures();
}

std::shared_ptr<JobInterface> TextureManager::LoadTextureDefs(const char* path, unsigned* outHash,
                                                              eAllocationType allocation, bool reload, bool immediate)
{
    return Request(path, nullptr, 0, outHash, allocation, reload, immediate);
}

std::shared_ptr<JobInterface> TextureManager::LoadTextureDefs(const char* name, const char* xml, unsigned size,
                                                              unsigned* outHash, eAllocationType allocation,
                                                              bool reload, bool immediate)
{
    return Request(name, xml ? xml : "", xml ? size : 0, outHash, allocation, reload, immediate);
}

std::shared_ptr<JobInterface> TextureManager::Request(const char* path, const char* xml, unsigned size,
                                                      unsigned* outHash, eAllocationType allocation, bool reload,
                                                      bool immediate)
{
    const std::string name = path ? path : "";
    const uint32_t hash = Util::Hash(name.c_str());
    if (outHash) *outHash = hash;
    MemoryManager::PushAllocID(hash);
    db::Log(db::LOAD_ID, "TextureManager::LoadTextureDefs( %s = 0x%x )", name.c_str(), hash);
    mLock.LockWrite();
    std::shared_ptr<JobInterface> result;
    if (!reload) {
        auto loaded = mBanks.find(hash);
        if (loaded != mBanks.end()) {
            ++loaded->second.mRefCount;
            result = ThreadManager::CreateDummyJob(JobInterface::Succeeded);
        }
    }
    if (!result) {
        for (auto& pending : mPending) {
            if (pending->mPath != name) continue;
            // Joining hands out the pending job itself: the bank is not ready until it finishes.
            ++pending->mRequests;
            result = pending;
            break;
        }
    }
    if (!result) {
        std::vector<char> text;
        if (xml) text.assign(xml, xml + size);
        auto job = ThreadManager::MakeJob<JobLoadTextureBankDef>(this, name, reload, allocation, std::move(text));
        result = job;
        if (!immediate) {
            ThreadManager::AddJobPtr(job, true, true);
            mPending.push_back(job);
        } else if (job->Execute() == JobInterface::Succeeded) {
            job->OnCompletion();
            BankEntry& entry = mBanks[hash];
            ++entry.mRefCount;
            if (entry.mDef) Retire(std::move(entry.mDef));
            entry.mDef = job->TakeDefinition();
            Update();
        } else {
            db::Log(db::GAME_ID, "TextureManager::LoadTextureDefs: Failed to load %s = 0x%x", name.c_str(), hash);
            Retire(job->TakeDefinition());
        }
    }
    mLock.UnlockWrite();
    MemoryManager::PopAllocID();
    return result;
}

void TextureManager::Retire(std::unique_ptr<TextureBankDef> def)
{
    // On the render thread the definition is freed as `def` goes out of scope.
    if (!def || ThreadManager::IsMainThread()) return;
    mLock.LockWrite();
    mRetired.push_back(std::move(def));
    mHasRetired.store(true);
    mLock.UnlockWrite();
}

void TextureManager::Update()
{
    QGraphics::FreeHandedOverTextures();
    if (mCompleted.load() != 1 && !mHasRetired.load()) return;
    mLock.LockWrite();
    mCompleted.store(0);
    std::vector<std::unique_ptr<TextureBankDef>> retired;
    if (ThreadManager::IsMainThread()) {
        retired.swap(mRetired);
        mHasRetired.store(false);
    }
    for (size_t i = 0; i < mPending.size();) {
        JobLoadTextureBankDef* job = mPending[i].get();
        if (job->GetRunState() != JobInterface::Finished) {
            ++i;
            continue;
        }
        const uint32_t hash = Util::Hash(job->mPath.c_str());
        if (job->GetStatus() == JobInterface::Succeeded) {
            BankEntry& entry = mBanks[hash];
            entry.mRefCount += job->mRequests;
            if (entry.mDef) Retire(std::move(entry.mDef));
            entry.mDef = job->TakeDefinition();
            if (entry.mRefCount <= 0) {
                Retire(std::move(entry.mDef));
                mBanks.erase(hash);
                UpdateShortcuts();
            }
        } else {
            db::Log(db::GAME_ID, "TextureManager::Update: Failed to load ( %s = 0x%x )", job->mPath.c_str(), hash);
            Retire(job->TakeDefinition());
        }
        mPending.erase(mPending.begin() + std::ptrdiff_t(i));
    }
    UpdateShortcuts();
    mLock.UnlockWrite();
}

void TextureManager::UnloadTextureDefs(const char* path)
{
    UnloadTextureDefs(Util::Hash(path ? path : ""));
}

void TextureManager::UnloadTextureDefs(unsigned hash)
{
    db::Log(db::LOAD_ID, "TextureManager::UnloadTextureDefs( 0x%x )", hash);
    std::unique_ptr<TextureBankDef> doomed;
    bool found = false;
    mLock.LockWrite();
    auto loaded = mBanks.find(hash);
    if (loaded != mBanks.end()) {
        found = true;
        if (--loaded->second.mRefCount <= 0) {
            doomed = std::move(loaded->second.mDef);
            mBanks.erase(loaded);
            UpdateShortcuts();
        }
    }
    bool pendingFound = false;
    for (auto& pending : mPending) {
        if (Util::Hash(pending->mPath.c_str()) != hash) continue;
        --pending->mRequests;
        pendingFound = true;
        break;
    }
    if (!found && !pendingFound)
        db::Log(db::GAME_ID, "TextureManager::UnloadTextureDefs: Failed to unload filehash 0x%x, did not exist", hash);
    // Released before waiting: the render thread takes this lock to draw.
    mLock.UnlockWrite();
    if (!doomed) return;
    auto job = ThreadManager::MakeJob<DeleteTextureBankPtr>(doomed.release());
    ForceToRenderThreadJob::Run(job);
    if (TextureBankDef* left = job->Leftover()) {
        mLock.LockWrite();
        mRetired.emplace_back(left);
        mHasRetired.store(true);
        mLock.UnlockWrite();
    }
}

bool TextureManager::GetSubTexture(unsigned bankHash, unsigned subHash, std::shared_ptr<SubTexture>& out)
{
    mLock.LockRead();
    bool result = false;
    auto bank = mShortcuts.find(bankHash);
    if (bank != mShortcuts.end()) {
        result = true;
        auto sub = bank->second->find(subHash);
        if (sub != bank->second->end()) out = sub->second;
    }
    mLock.UnlockRead();
    return result;
}

bool TextureManager::ApplyTexture(unsigned bankHash, unsigned subHash)
{
    std::shared_ptr<SubTexture> sub;
    GetSubTexture(bankHash, subHash, sub);
    if (!sub) return false;
    sub->Apply();
    return true;
}

bool TextureManager::GetTexture(unsigned hash, std::shared_ptr<Texture>& out)
{
    mLock.LockRead();
    bool result = false;
    auto it = mTextures.find(hash);
    if (it != mTextures.end()) {
        out = it->second.lock();
        result = out != nullptr;
    }
    mLock.UnlockRead();
    return result;
}

std::vector<std::shared_ptr<Texture>> TextureManager::GetTextures()
{
    std::vector<std::shared_ptr<Texture>> out;
    std::set<const Texture*> seen;
    mLock.LockRead();
    for (const auto& [hash, held] : mTextures) {
        std::shared_ptr<Texture> texture = held.lock();
        if (texture && seen.insert(texture.get()).second) out.push_back(std::move(texture));
    }
    mLock.UnlockRead();
    return out;
}

bool TextureManager::TextureExists(unsigned hash)
{
    mLock.LockRead();
    auto it = mTextures.find(hash);
    const bool result = it != mTextures.end() && !it->second.expired();
    mLock.UnlockRead();
    return result;
}

std::shared_ptr<Texture> TextureManager::CreateTexture(const char* path, std::shared_ptr<Texture>& out, bool force,
                                                       eAllocationType allocation)
{
    const char* p = path ? path : "";
    mLock.LockWrite();
    if (force || !GetTexture(Util::Hash(p), out)) {
        out = std::make_shared<Texture>(p, allocation);
        ThreadManager::AddJobPtr(ThreadManager::MakeJob<JobLoadTexture>(this, out), true, true);
        mTextures[Util::Hash(p)] = out;
    }
    std::shared_ptr<Texture> result = out;
    mLock.UnlockWrite();
    return result;
}

void TextureManager::MergeTextureBankDefShortcuts(TextureBankDef* def)
{
    if (!def) return;
    mLock.LockWrite();
    for (auto& [key, texture] : def->mTextures) mTextures.emplace(key, texture);
    for (auto& [key, bank] : def->mBanks) mShortcuts.emplace(key, bank.get());
    mLock.UnlockWrite();
}

void TextureManager::UpdateShortcuts()
{
    mLock.LockWrite();
    mShortcuts.clear();
    for (auto& [hash, entry] : mBanks) MergeTextureBankDefShortcuts(entry.mDef.get());
    for (auto it = mTextures.begin(); it != mTextures.end();) {
        if (it->second.expired())
            it = mTextures.erase(it);
        else
            ++it;
    }
    mLock.UnlockWrite();
}

void TextureManager::OnCreateDevice()
{
    for (auto& [hash, entry] : mBanks)
        if (entry.mDef)
            for (auto& [key, texture] : entry.mDef->mTextures) texture->OnCreateDevice();
}

void TextureManager::OnDestroyDevice()
{
    QGraphics::FreeHandedOverTextures();
    for (auto& [hash, entry] : mBanks)
        if (entry.mDef)
            for (auto& [key, texture] : entry.mDef->mTextures) texture->OnDestroyDevice();
}

int TextureManager::GetBankRefCount(unsigned pathHash)
{
    mLock.LockRead();
    auto it = mBanks.find(pathHash);
    const int count = it == mBanks.end() ? 0 : it->second.mRefCount;
    mLock.UnlockRead();
    return count;
}

size_t TextureManager::GetPendingCount()
{
    mLock.LockRead();
    const size_t count = mPending.size();
    mLock.UnlockRead();
    return count;
}

}  // namespace Rendering
