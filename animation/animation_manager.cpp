#include "animation/animation_manager.h"

#include <iterator>
#include <utility>

#include "foundation/file_util.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "graphics/texture_manager.h"

namespace Animation {

namespace {

// Holds the manager's lock for a scope.
class WriteLock {
public:
    explicit WriteLock(Util::MRSWLock& lock) : mLock(lock) { mLock.LockWrite(); }
    ~WriteLock() { mLock.UnlockWrite(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    Util::MRSWLock& mLock;
};

class ReadLock {
public:
    explicit ReadLock(Util::MRSWLock& lock) : mLock(lock) { mLock.LockRead(); }
    ~ReadLock() { mLock.UnlockRead(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    Util::MRSWLock& mLock;
};

template <class Map>
typename Map::mapped_type::pointer AtIndex(const Map& map, unsigned index)
{
    if (index >= map.size()) return nullptr;
    return std::next(map.begin(), index)->second.get();
}

}  // namespace

bool VfsAnimFileSource::Load(const char* path, std::vector<unsigned char>& out)
{
    return Util::LoadFile(path, out);
}

void cAnimationManager::LoadOutcome::Finish(bool loaded)
{
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mFinished = true;
        mLoaded = loaded;
    }
    mDone.notify_all();
}

bool cAnimationManager::LoadOutcome::Wait()
{
    std::unique_lock<std::mutex> hold(mMutex);
    mDone.wait(hold, [this] { return mFinished; });
    return mLoaded;
}

cAnimationManager::cAnimationManager(AnimFileSource* source) : mSource(source ? source : &mVfsSource) {}

cAnimationManager::~cAnimationManager()
{
    // Whatever is still loaded goes now, so nothing outlives the manager.
    WriteLock hold(mLock);
    while (!mFiles.empty()) {
        auto it = mFiles.begin();
        std::unique_ptr<RefCountedAnimationFile> record = std::move(it->second);
        const FileHash file = it->first;
        mFiles.erase(it);
        FreeRecord(std::move(record));
        auto replaced = mReplaced.equal_range(file);
        for (auto r = replaced.first; r != replaced.second; ++r) FreeRecord(std::move(r->second));
        mReplaced.erase(replaced.first, replaced.second);
    }
    for (auto& [file, record] : mReplaced) FreeRecord(std::move(record));
    mReplaced.clear();
    mBanks.clear();
    // A load still running would publish into a dead manager; its owner must
    // have finished the loader jobs first. Joined requests are not left waiting.
    for (auto& [file, context] : mLoadContexts) context.mOutcome->Finish(false);
    mLoadContexts.clear();
}

cAnimation* cAnimationManager::GetAnimFromBank(BankHash bank, AnimHash anim)
{
    WriteLock hold(mLock);
    auto b = mBanks.find(bank);
    if (b == mBanks.end()) return nullptr;
    auto a = b->second.find(anim);
    return a == b->second.end() ? nullptr : a->second;
}

FileHash cAnimationManager::LookUpFileHashFromBank(BankHash bank, AnimHash anim)
{
    WriteLock hold(mLock);
    auto b = mBanks.find(bank);
    if (b == mBanks.end()) return 0;
    auto a = b->second.find(anim);
    return a == b->second.end() ? 0 : a->second->GetFileHash();
}

cAnimation* cAnimationManager::GetAnimFromBankByIndex(BankHash bank, unsigned index)
{
    WriteLock hold(mLock);
    auto b = mBanks.find(bank);
    if (b == mBanks.end() || index >= b->second.size()) return nullptr;
    return std::next(b->second.begin(), index)->second;
}

cAnimation* cAnimationManager::GetAnimFromFile(FileHash file, AnimHash anim)
{
    WriteLock hold(mLock);
    auto f = mFiles.find(file);
    if (f == mFiles.end()) return nullptr;
    auto a = f->second->mAnimations.find(anim);
    return a == f->second->mAnimations.end() ? nullptr : a->second.get();
}

cAnimation* cAnimationManager::GetAnimFromFileByIndex(FileHash file, unsigned index)
{
    WriteLock hold(mLock);
    auto f = mFiles.find(file);
    if (f == mFiles.end()) return nullptr;
    return AtIndex(f->second->mAnimations, index);
}

bool cAnimationManager::GetFileXform(FileHash file, Mat3x2& out)
{
    ReadLock hold(mLock);
    auto f = mFiles.find(file);
    if (f == mFiles.end()) {
        out = Mat3x2();
        return false;
    }
    out = f->second->mFileXform;
    return true;
}

bool cAnimationManager::IsLoading(FileHash file)
{
    ReadLock hold(mLock);
    return mLoadContexts.count(file) != 0;
}

bool cAnimationManager::IsLoaded(FileHash file)
{
    ReadLock hold(mLock);
    return mFiles.count(file) != 0;
}

int cAnimationManager::GetRefCount(FileHash file)
{
    ReadLock hold(mLock);
    auto f = mFiles.find(file);
    return f == mFiles.end() ? 0 : f->second->mRefCount;
}

int cAnimationManager::GetLoadingRefCount(FileHash file)
{
    ReadLock hold(mLock);
    auto c = mLoadContexts.find(file);
    return c == mLoadContexts.end() || !c->second.mFile ? 0 : c->second.mFile->mRefCount;
}

void cAnimationManager::PublishLoad(FileHash file)
{
    std::shared_ptr<LoadOutcome> outcome;
    {
        WriteLock hold(mLock);
        auto c = mLoadContexts.find(file);
        if (c == mLoadContexts.end()) return;
        LoadContext& context = c->second;
        std::unique_ptr<RefCountedAnimationFile>& slot = mFiles[file];
        if (slot) {
            // A reload: banks keep the animations they hold, so the earlier
            // record stays alive until the file's last unload, and the
            // references that loaded it still count.
            context.mFile->mRefCount += slot->mRefCount;
            mReplaced.emplace(file, std::move(slot));
        }
        slot = std::move(context.mFile);
        for (BankHash bank : context.mBanks) AddFileToBank(file, bank);
        outcome = std::move(context.mOutcome);
        mLoadContexts.erase(c);
    }
    outcome->Finish(true);
}

void cAnimationManager::AbandonLoad(FileHash file)
{
    std::shared_ptr<LoadOutcome> outcome;
    std::unique_ptr<RefCountedAnimationFile> record;
    {
        WriteLock hold(mLock);
        auto c = mLoadContexts.find(file);
        if (c == mLoadContexts.end()) return;
        record = std::move(c->second.mFile);
        outcome = std::move(c->second.mOutcome);
        mLoadContexts.erase(c);
    }
    // Nothing of it was published: no bank points into it.
    record.reset();
    outcome->Finish(false);
}

void cAnimationManager::AddFileToBank(FileHash file, BankHash bank)
{
    auto f = mFiles.find(file);
    if (f == mFiles.end()) return;
    std::map<AnimHash, cAnimation*>& entries = mBanks[bank];
    for (const auto& [name, animation] : f->second->mAnimations) entries.emplace(name, animation.get());
}

void cAnimationManager::UnloadAnimDefs(FileHash file)
{
    db::Log(db::LOAD_ID, "cAnimationManager::UnloadAnimDefs( 0x%x )", file);
    WriteLock hold(mLock);
    auto f = mFiles.find(file);
    if (f == mFiles.end()) return;
    if (--f->second->mRefCount > 0) return;
    std::unique_ptr<RefCountedAnimationFile> record = std::move(f->second);
    mFiles.erase(f);
    FreeRecord(std::move(record));
    auto replaced = mReplaced.equal_range(file);
    for (auto r = replaced.first; r != replaced.second; ++r) FreeRecord(std::move(r->second));
    mReplaced.erase(replaced.first, replaced.second);
}

void cAnimationManager::UnloadAnimDefs(const char* path)
{
    UnloadAnimDefs(Util::HashI(path ? path : ""));
}

void cAnimationManager::RemoveFromBanks(const RefCountedAnimationFile& record)
{
    for (const auto& [name, animation] : record.mAnimations) {
        const cAnimation* gone = animation.get();
        for (auto b = mBanks.begin(); b != mBanks.end();) {
            std::map<AnimHash, cAnimation*>& entries = b->second;
            for (auto e = entries.begin(); e != entries.end();) {
                if (e->second == gone)
                    e = entries.erase(e);
                else
                    ++e;
            }
            if (entries.empty())
                b = mBanks.erase(b);
            else
                ++b;
        }
    }
}

void cAnimationManager::FreeRecord(std::unique_ptr<RefCountedAnimationFile> record)
{
    if (!record) return;
    RemoveFromBanks(*record);
    if (Rendering::TextureManager::s_instance && record->mTextureDefs != 0)
        Rendering::TextureManager::s_instance->UnloadTextureDefs(record->mTextureDefs);
    // The record frees its animations before the pools their references live in.
    record.reset();
}

std::string cAnimationManager::MemoryReport()
{
    ReadLock hold(mLock);
    std::string text = "Animation Memory Report\ttotal - soa total\tsoa total\tnum refs\tnum colour refs\n";
    unsigned grandTotal = 0;
    for (const auto& [file, record] : mFiles) {
        unsigned total = 0;
        unsigned soa = 0;
        MemoryManager::GetTotalAllocSize(file, total, soa);
        grandTotal += total;
        text += record->mPath + "\t" + std::to_string(total - soa) + "\t" + std::to_string(soa) + "\t" +
                std::to_string(record->mNumPlainRefs) + "\t" + std::to_string(record->mNumColourRefs) + "\n";
    }
    text += "Grand Total " + std::to_string(grandTotal) + "\n";
    return text;
}

}  // namespace Animation
