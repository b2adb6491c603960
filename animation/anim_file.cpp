#include "animation/anim_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "animation/animation_manager.h"
#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "graphics/texture_manager.h"

namespace Animation {

namespace {

// The fewest bytes each record can take, to refuse counts that the rest of
// the file could not hold before anything is reserved for them.
constexpr size_t kMinSpriteAnimBytes = 1 + 4 + 4;  // empty name, rate, frame count
constexpr size_t kMinRefAnimBytes = 1 + 4;         // empty name, rate
constexpr size_t kMinSpriteFrameBytes = 4;         // kind alone
constexpr size_t kMinRefFrameBytes = 4;            // reference count

size_t MatrixBytes(unsigned layout) { return layout < 2 ? 36 : 24; }

size_t MinReferenceBytes(unsigned layout)
{
    const size_t naming = layout == 0 ? 1 + 8 : 12;  // symbol name and two skipped words, or symbol, group, depth
    const size_t colour = layout >= 3 ? 8 : 0;
    return 4 + naming + MatrixBytes(layout) + colour;
}

class AnimFileReader {
public:
    AnimFileReader(BinaryReader& in, FileHash fileHash, RefCountedAnimationFile& file)
        : mIn(in), mFileHash(fileHash), mFile(file)
    {
    }

    bool Read(unsigned& version)
    {
        version = ReadVersion();
        mLayout = std::min(version, kAnimFileLatestLayout);
        mFile.mFileXform = ReadMatrix();
        const uint32_t spriteCount = mIn.ReadUInt32();
        const uint32_t refCount = mIn.ReadUInt32();
        if (mIn.mFailed) return false;
        if (!mIn.CheckCount(uint64_t(spriteCount) * kMinSpriteAnimBytes + uint64_t(refCount) * kMinRefAnimBytes, 1))
            return false;
        for (uint32_t i = 0; i < spriteCount; ++i)
            if (!ReadSpriteAnim()) return false;
        for (uint32_t i = 0; i < refCount; ++i)
            if (!ReadRefAnim()) return false;
        return !mIn.mFailed;
    }

private:
    // "ANIM" is optional: at the first byte that differs, the file is read
    // again from its start as version 0.
    unsigned ReadVersion()
    {
        static const char kMagic[4] = {'A', 'N', 'I', 'M'};
        size_t matched = 0;
        while (matched < 4 && mIn.BytesLeft() > 0 && char(mIn.ReadByte()) == kMagic[matched]) ++matched;
        if (matched == 4) return mIn.ReadUInt32();
        mIn.Reset();
        return 0;
    }

    Mat3x2 ReadMatrix()
    {
        Mat3x2 m;
        mIn.Read(m);
        if (mLayout < 2) mIn.ReadBytes(12);
        return m;
    }

    // A negative count stands for no records.
    bool ReadCount(int32_t& count, size_t minBytes)
    {
        count = mIn.ReadInt32();
        if (count < 0) count = 0;
        return mIn.CheckCount(uint64_t(count), minBytes);
    }

    void Store(std::unique_ptr<cAnimation> anim)
    {
        anim->SetFileHash(mFileHash);
        const AnimHash name = anim->GetNameHash();
        mFile.mAnimations[name] = std::move(anim);  // a later animation of the same name replaces the earlier
    }

    bool ReadSpriteAnim()
    {
        const std::string name = mIn.ReadString();
        const float rate = mIn.ReadSingle();
        auto anim = std::make_unique<cSpriteAnim>(name.c_str(), rate);
        int32_t frameCount = 0;
        if (!ReadCount(frameCount, kMinSpriteFrameBytes)) return false;
        anim->ReserveFrames(size_t(frameCount));
        for (int32_t i = 0; i < frameCount; ++i) {
            // Records of any kind but 1 are their kind alone and add no frame.
            if (mIn.ReadInt32() != 1) continue;
            const Mat3x2 transform = ReadMatrix();
            const uint32_t hidden = mIn.ReadUInt32();
            const std::string texture = mIn.ReadString();
            const std::string element = mIn.ReadString();
            if (mIn.mFailed) return false;
            anim->AddFrame(std::make_unique<cSpriteAnimFrame>(transform, texture.c_str(), element.c_str(), hidden != 0));
        }
        if (mIn.mFailed) return false;
        Store(std::move(anim));
        return true;
    }

    bool ReadRefAnim()
    {
        const std::string name = mIn.ReadString();
        const float rate = mIn.ReadSingle();
        if (mIn.mFailed) return false;
        if (name.empty()) return true;  // a placeholder: name and rate only
        auto anim = std::make_unique<cRefAnim>(name.c_str(), rate);
        int32_t frameCount = 0;
        if (!ReadCount(frameCount, kMinRefFrameBytes)) return false;
        anim->ReserveFrames(size_t(frameCount));
        uint32_t depthCount = 1;
        for (int32_t i = 0; i < frameCount; ++i) {
            auto frame = std::make_unique<cRefAnimFrame>();
            int32_t refCount = 0;
            if (!ReadCount(refCount, MinReferenceBytes(mLayout))) return false;
            frame->ReserveReferences(size_t(refCount));
            for (int32_t r = 0; r < refCount; ++r)
                if (!ReadReference(*anim, *frame, depthCount)) return false;
            anim->AddFrame(std::move(frame));
        }
        anim->SetRefDepthCount(depthCount);
        Store(std::move(anim));
        return true;
    }

    bool ReadReference(const cRefAnim& anim, cRefAnimFrame& frame, uint32_t& depthCount)
    {
        const int32_t frameIndex = mIn.ReadInt32();
        uint32_t symbol = 0, group = 0, depth = 0;
        if (mLayout >= 1) {
            symbol = mIn.ReadUInt32();
            group = mIn.ReadUInt32();
            depth = mIn.ReadUInt32();
        } else {
            symbol = Util::HashI(mIn.ReadString().c_str());
            mIn.ReadBytes(8);
        }
        const Mat3x2 transform = ReadMatrix();
        int8_t percents[4] = {100, 100, 100, 100};
        int8_t amounts[4] = {0, 0, 0, 0};
        if (mLayout >= 3) {
            if (const unsigned char* p = mIn.ReadBytes(4)) std::memcpy(percents, p, 4);
            if (const unsigned char* p = mIn.ReadBytes(4)) std::memcpy(amounts, p, 4);
        }
        if (mIn.mFailed) return false;

        depthCount = std::max(depthCount, depth + 1);
        // An animation never shows itself; its depth still counted above.
        if (symbol == anim.GetNameHash()) return true;

        const bool plain = std::all_of(percents, percents + 4, [](int8_t v) { return v == 100; }) &&
                           std::all_of(amounts, amounts + 4, [](int8_t v) { return v == 0; });
        if (plain) {
            sAnimReference* ref = mFile.mPlainRefPool.Allocate();
            ref->Setup(symbol, group, uint32_t(frameIndex), transform, depth);
            frame.AddReference(ref);
            ++mFile.mNumPlainRefs;
        } else {
            sAnimRefereceWithColourInfo* ref = mFile.mColourRefPool.Allocate();
            ref->Setup(symbol, group, uint32_t(frameIndex), transform, depth);
            ref->SetColourAmounts(amounts);
            ref->SetColourPercents(percents);
            frame.AddReference(ref);
            ++mFile.mNumColourRefs;
        }
        return true;
    }

    BinaryReader& mIn;
    FileHash mFileHash;
    RefCountedAnimationFile& mFile;
    unsigned mLayout = 0;
};

}  // namespace

RefCountedAnimationFile::~RefCountedAnimationFile()
{
    // Animations first: their frames point into the pools.
    mAnimations.clear();
}

bool ReadAnimFile(BinaryReader& reader, FileHash fileHash, const char* path, RefCountedAnimationFile& file,
                  unsigned& version)
{
    version = 0;
    AnimFileReader fileReader(reader, fileHash, file);
    if (fileReader.Read(version)) return true;
    db::Log(db::LOAD_ID, "cAnimationManager::LoadAnimCANIMFile %s: short or damaged file (stopped at byte %zu of %zu)",
            path ? path : "", reader.Offset(), reader.Size());
    return false;
}

std::string TextureDefsPathFor(const char* animPath)
{
    std::string name = animPath ? animPath : "";
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return "textures/" + name + "/" + name + ".xml";
}

// --- loading into the manager ------------------------------------------------

bool cAnimationManager::LoadAnimDefs(const char* bankName, const char* path, bool reload, FileHash* outFileHash,
                                     eAllocationType allocation)
{
    bankName = bankName ? bankName : "";
    path = path ? path : "";
    const BankHash bank = Util::HashI(bankName);
    const FileHash file = Util::HashI(path);
    if (outFileHash) *outFileHash = file;
    cTimer timer;
    db::Log(db::LOAD_ID, "cAnimationManager::LoadAnimDefs %s ( %s = 0x%x )", bankName, path, file);

    mLock.LockWrite();
    if (auto loading = mLoadContexts.find(file); loading != mLoadContexts.end()) {
        // Another request is reading the file: this one shares its outcome.
        LoadContext& joined = loading->second;
        ++joined.mFile->mRefCount;
        joined.mBanks.insert(bank);
        std::shared_ptr<LoadOutcome> outcome = joined.mOutcome;
        mLock.UnlockWrite();
        return outcome->Wait();
    }
    if (!reload) {
        if (auto loaded = mFiles.find(file); loaded != mFiles.end()) {
            AddFileToBank(file, bank);
            ++loaded->second->mRefCount;
            mLock.UnlockWrite();
            return true;
        }
    }
    LoadContext* context = &CreateLoadContext(path, file, bank);
    mLock.UnlockWrite();

    // The context is this request's alone until it is published or abandoned.
    std::vector<unsigned char> bytes;
    if (!mSource->Load(path, bytes)) {
        db::Log(db::GAME_ID, "Unabled to open animation file %s", path);
        AbandonLoad(file);
        return false;
    }

    Rendering::TextureManager* textures = Rendering::TextureManager::s_instance;
    if (textures) {
        unsigned id = 0;
        textures->LoadTextureDefs(TextureDefsPathFor(path).c_str(), &id, allocation, reload, false);
        context->mFile->mTextureDefs = id;
    }

    bool loaded = false;
    if (bytes.size() <= size_t(INT32_MAX)) {
        MemoryManager::PushAllocID(file);
        BinaryReaderChecked reader(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
        loaded = LoadAnimCANIMFile(context, reader);
        MemoryManager::PopAllocID();
    } else {
        db::Log(db::LOAD_ID, "cAnimationManager::LoadAnimCANIMFile %s: file too large", path);
    }
    if (!loaded) {
        // The texture definitions were asked for on this file's behalf.
        if (textures) textures->UnloadTextureDefs(context->mFile->mTextureDefs);
        AbandonLoad(file);
        return false;
    }

    mLock.LockWrite();
    mLoadTimeMs += float(timer.GetElapsedSeconds() * 1000.0);
    mLock.UnlockWrite();
    return true;
}

std::shared_ptr<JobInterface> cAnimationManager::LoadAnimDefsThreaded(const char* bankName, const char* path,
                                                                      eAllocationType allocation)
{
    auto job = ThreadManager::MakeJob<LoadAnimDefsJob>(this, bankName, path, allocation);
    ThreadManager::AddJobPtr(job, true, true);
    return job;
}

cAnimationManager::LoadContext& cAnimationManager::CreateLoadContext(const char* path, FileHash file, BankHash bank)
{
    LoadContext& context = mLoadContexts[file];
    context.mFileHash = file;
    context.mBanks.insert(bank);
    context.mFile = std::make_unique<RefCountedAnimationFile>(path ? path : "");
    return context;
}

bool cAnimationManager::LoadAnimCANIMFile(LoadContext* context, BinaryReader& reader)
{
    unsigned version = 0;
    const bool read = ReadAnimFile(reader, context->mFileHash, context->mFile->mPath.c_str(), *context->mFile, version);
    context->mVersion = version;
    if (!read) return false;
    PublishLoad(context->mFileHash);
    return true;
}

LoadAnimDefsJob::LoadAnimDefsJob(cAnimationManager* manager, const char* bankName, const char* path,
                                 eAllocationType allocation)
    : JobInterface(THREAD_TYPE_WORKER, 0),
      mManager(manager),
      mBankName(bankName ? bankName : ""),
      mPath(path ? path : ""),
      mAllocation(allocation)
{
}

JobInterface::Finished_Status LoadAnimDefsJob::Execute()
{
    return mManager->LoadAnimDefs(mBankName.c_str(), mPath.c_str(), false, nullptr, mAllocation) ? Succeeded : Failed;
}

std::string LoadAnimDefsJob::GetDescription() { return "LoadAnimDefs(" + mBankName + ", " + mPath + ")"; }

}  // namespace Animation
