#pragma once

// The store of loaded animation files and the banks through which game items
// and effects find animations by name. Files are loaded once and counted by
// the requests that loaded them; banks only point at the files' animations.
//
// Locking: one lock guards the three tables. Lookups, loads' table work and
// unloads take it; it is never held while a file is read. Animations handed
// out stay valid until their file's last unload.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "animation/anim_file.h"
#include "animation/animation.h"
#include "foundation/jobs.h"
#include "foundation/maths.h"
#include "foundation/memory_manager.h"
#include "foundation/singleton.h"
#include "foundation/threads.h"

namespace Animation {

// Where animation files come from: the virtual file system in the game; tests
// hand in their own bytes or hold a read at a gate.
class AnimFileSource {
public:
    virtual ~AnimFileSource() = default;
    // The whole file; false when it cannot be opened.
    virtual bool Load(const char* path, std::vector<unsigned char>& out) = 0;
};

// Reads through the virtual file system.
class VfsAnimFileSource final : public AnimFileSource {
public:
    bool Load(const char* path, std::vector<unsigned char>& out) override;
};

class cAnimationManager : public cSingleton<cAnimationManager> {
public:
    using RefCountedAnimationFile = Animation::RefCountedAnimationFile;

    // What the request that reads a file tells the requests that joined it.
    class LoadOutcome {
    public:
        void Finish(bool loaded);
        // Blocks until Finish; its argument.
        bool Wait();

    private:
        std::mutex mMutex;
        std::condition_variable mDone;
        bool mFinished = false;
        bool mLoaded = false;
    };

    // A file being read, and the banks that asked for it meanwhile.
    struct LoadContext {
        FileHash mFileHash = 0;
        std::set<BankHash> mBanks;
        std::unique_ptr<RefCountedAnimationFile> mFile;
        uint32_t mVersion = 0;
        std::shared_ptr<LoadOutcome> mOutcome = std::make_shared<LoadOutcome>();
    };

    // `source` defaults to the virtual file system; it must outlive the manager.
    explicit cAnimationManager(AnimFileSource* source = nullptr);
    // Unloads every file still loaded.
    virtual ~cAnimationManager();
    cAnimationManager(const cAnimationManager&) = delete;
    cAnimationManager& operator=(const cAnimationManager&) = delete;

    // Lookups.
    cAnimation* GetAnimFromBank(BankHash bank, AnimHash anim);
    FileHash LookUpFileHashFromBank(BankHash bank, AnimHash anim);
    cAnimation* GetAnimFromBankByIndex(BankHash bank, unsigned index);
    cAnimation* GetAnimFromFile(FileHash file, AnimHash anim);
    cAnimation* GetAnimFromFileByIndex(FileHash file, unsigned index);
    // Identity and false when the file is not loaded.
    bool GetFileXform(FileHash file, Mat3x2& out);
    bool IsLoading(FileHash file);
    bool IsLoaded(FileHash file);

    // Loading (anim_file.cpp). A request for a file that another request is
    // reading waits for that read and answers its outcome.
    bool LoadAnimDefs(const char* bankName, const char* path, bool reload, FileHash* outFileHash,
                      eAllocationType allocation);
    virtual std::shared_ptr<JobInterface> LoadAnimDefsThreaded(const char* bankName, const char* path,
                                                               eAllocationType allocation);
    // The caller holds the lock; the file has no load context yet.
    LoadContext& CreateLoadContext(const char* path, FileHash file, BankHash bank);
    // Reads the file into the context's record; false on a damaged file.
    bool LoadAnimCANIMFile(LoadContext* context, BinaryReader& reader);

    // Table work of a load, each under the lock. Publishing moves the
    // context's record into the file table (a reload's earlier record is
    // kept with it), adds it to every bank that asked, drops the context and
    // tells the joined requests; abandoning drops the context and its record
    // and tells them the load failed.
    void PublishLoad(FileHash file);
    void AbandonLoad(FileHash file);

    // The caller holds the lock and the file is loaded. Names the bank holds
    // already keep their animation.
    void AddFileToBank(FileHash file, BankHash bank);

    // Drops one reference; the last one removes the file's animations from
    // every bank and frees them.
    void UnloadAnimDefs(FileHash file);
    void UnloadAnimDefs(const char* path);

    // Header, one line per loaded file in file-hash order, grand total.
    std::string MemoryReport();

    // Inspection: the reference count of a loaded file, or of a file being
    // read (the requests that joined it included); 0 otherwise.
    int GetRefCount(FileHash file);
    int GetLoadingRefCount(FileHash file);

    Util::MRSWLock& GetLock() { return mLock; }
    AnimFileSource& GetFileSource() { return *mSource; }

    // How animations draw themselves: installed once by the game renderer
    // before anything is drawn, read without the lock.
    sDrawHooks mDrawHooks;
    float mLoadTimeMs = 0.0f;  // milliseconds spent in file loads

private:
    // The caller holds the lock.
    void RemoveFromBanks(const RefCountedAnimationFile& record);
    void FreeRecord(std::unique_ptr<RefCountedAnimationFile> record);

    std::map<FileHash, LoadContext> mLoadContexts;
    std::map<FileHash, std::unique_ptr<RefCountedAnimationFile>> mFiles;
    std::map<BankHash, std::map<AnimHash, cAnimation*>> mBanks;
    // Records a reload replaced: banks may still point at their animations,
    // so they are freed at the file's last unload.
    std::multimap<FileHash, std::unique_ptr<RefCountedAnimationFile>> mReplaced;
    Util::MRSWLock mLock;

    VfsAnimFileSource mVfsSource;
    AnimFileSource* mSource;
};

}  // namespace Animation
