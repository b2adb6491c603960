#pragma once

// Placeholders of the running movie until movies and timelines are built: the
// movie root with its heap-limit handler and the level-0 sprite that a movie
// definition's CreateInstance makes. Only what that call needs is here.

#include <cstdint>
#include <string>

#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/character_def.h"

class GMvMovieDefImpl;
class GMvMovieRoot;

class GMvASCharacter;
class GMvSoundResource;
class GASSoundObject;
class GSoundChannel;
class GMvStateBag;
class GMvLoaderImpl;
class GString;

// A name for a character that may go away: scripts keep handles, never the
// character itself.
class GMvCharacterHandle : public GRefCountBase<GMvCharacterHandle, 2> {
public:
    explicit GMvCharacterHandle(GMvASCharacter* character) : pCharacter(character) {}
    // The character, or null once it has gone.
    GMvASCharacter* ResolveCharacter(GMvMovieRoot*) const { return pCharacter; }
    void ClearCharacter() { pCharacter = nullptr; }

private:
    GMvASCharacter* pCharacter;
};

// A character that scripts and timeline sounds address: its movie, its parent
// and its kind.
class GMvASCharacter : public GRefCountBase<GMvASCharacter, 2> {
public:
    enum ObjectType { Object_Unknown = 0, Object_Sprite = 2 };

    GMvASCharacter(GMvMovieDefImpl* movieDef, GMvMovieRoot* root, GMvASCharacter* parent, int objectType)
        : pMovieDef(movieDef), pRoot(root), pParent(parent), Type(objectType)
    {
    }
    ~GMvASCharacter() override
    {
        if (pHandle) pHandle->ClearCharacter();
    }
    virtual int GetObjectType() const { return Type; }
    virtual GMvMovieDefImpl* GetResourceMovieDef() const { return pMovieDef; }
    GMvMovieRoot* GetMovieRoot() const { return pRoot; }
    GMvASCharacter* GetParent() const { return pParent; }
    // The character's handle, made on first use.
    GMvCharacterHandle* CreateCharacterHandle()
    {
        if (!pHandle) pHandle = GPtr<GMvCharacterHandle>::Adopt(new GMvCharacterHandle(this));
        return pHandle.GetPtr();
    }
    GMvSprite* ToSprite();

private:
    GMvMovieDefImpl* pMovieDef;
    GMvMovieRoot* pRoot;
    GMvASCharacter* pParent;  // not held: parents outlive children
    int Type;
    GPtr<GMvCharacterHandle> pHandle;
};

class GMvSprite : public GMvASCharacter {
public:
    GMvSprite(GMvTimelineDef* def, GMvMovieDefImpl* movieDef, GMvMovieRoot* root, GMvSprite* parent, uint32_t id)
        : GMvASCharacter(movieDef, root, parent, Object_Sprite), pDef(def), Id(id)
    {
    }
    void SetLevel(int level) { Level = level; }
    int GetLevel() const { return Level; }
    GMvTimelineDef* GetDef() const { return pDef; }
    uint32_t GetId() const { return Id; }
    // Init actions run for imported movies; recorded until timelines exist.
    void ExecuteImportedInitActions(GMvMovieDefImpl*) { ++ImportedInitActionRuns; }
    unsigned ImportedInitActionRuns = 0;

    // The sounds the sprite plays. Until timelines exist these keep only the
    // stored volume and pan; a host or test that plays sounds supplies a
    // sprite that keeps the active-sound list.
    virtual GSoundChannel* GetStreamingSound() const { return nullptr; }
    virtual void SetStreamingSound(GSoundChannel*) {}
    virtual void AddActiveSound(GSoundChannel*, GASSoundObject*, GMvSoundResource*) {}
    virtual void StopActiveSounds() {}
    virtual void StopActiveSounds(GMvSoundResource*) {}
    virtual bool IsSoundPlaying(GASSoundObject*) const { return false; }
    // Seconds into the first channel this object plays; 0 when none.
    virtual float GetActiveSoundPosition(GASSoundObject*) const { return 0; }
    virtual void AttachSoundObject(GASSoundObject*) {}
    virtual void DetachSoundObject(GASSoundObject*) {}
    virtual void SetSoundVolume(int volume) { SoundVolume = volume; }
    virtual void SetSoundPan(int pan) { SoundPan = pan; }
    int GetSoundVolume() const { return SoundVolume; }
    int GetSoundPan() const { return SoundPan; }
    // Own value / 100 times each ancestor sprite's.
    float GetRealSoundVolume();
    float GetRealSoundPan();

private:
    GMvTimelineDef* pDef;
    uint32_t Id;
    int Level = -1;
    int SoundVolume = 100;
    int SoundPan = 100;
};

inline GMvSprite* GMvASCharacter::ToSprite()
{
    return GetObjectType() == Object_Sprite ? static_cast<GMvSprite*>(this) : nullptr;
}

inline float GMvSprite::GetRealSoundVolume()
{
    float v = float(SoundVolume) / 100.0f;
    for (GMvASCharacter* p = GetParent(); p; p = p->GetParent())
        if (GMvSprite* s = p->ToSprite()) v *= float(s->SoundVolume) / 100.0f;
    return v;
}

inline float GMvSprite::GetRealSoundPan()
{
    float v = float(SoundPan) / 100.0f;
    for (GMvASCharacter* p = GetParent(); p; p = p->GetParent())
        if (GMvSprite* s = p->ToSprite()) v *= float(s->SoundPan) / 100.0f;
    return v;
}

class GMvMovieRoot : public GRefCountBase<GMvMovieRoot, 2> {
public:
    // The running movie's limit handler on its own heap.
    class HeapLimit : public GMemoryHeap::LimitHandler {
    public:
        bool OnExceedLimit(GMemoryHeap* heap, unsigned overLimit) override
        {
            heap->SetLimit(heap->GetLimit() + overLimit);
            return true;
        }
        void OnFreeSegment(GMemoryHeap*, unsigned) override {}
        unsigned UserLimit = 0;
        float HeapLimitMultiplier = 0.25f;
        GMvMovieRoot* pRoot = nullptr;
    };

    explicit GMvMovieRoot(GMemoryHeap* heap) : pHeap(heap) {}
    ~GMvMovieRoot() override
    {
        if (pHeap) pHeap->SetLimitHandler(nullptr);
    }

    GMemoryHeap* GetMovieHeap() const { return pHeap; }
    void SetLevelMovie(int level, GMvSprite* sprite)
    {
        if (level == 0) pLevel0 = sprite;
    }
    GMvSprite* GetLevelMovie(int level) const { return level == 0 ? pLevel0.GetPtr() : nullptr; }
    void RegisterAuxASClasses() { AuxClassesRegistered = true; }

    // What movie sound needs of the root until movies are built: the bag in
    // which the audio state (34) is found, the loader for temporary load
    // states, the seconds per frame and the extra-frame count, which makes
    // Advance play one more frame while it is above 0.
    void SetStateBag(GMvStateBag* bag) { pStateBag = bag; }
    GMvStateBag* GetStateBag() const { return pStateBag; }
    void SetLoaderImpl(GMvLoaderImpl* loader) { pLoaderImpl = loader; }
    GMvLoaderImpl* GetLoaderImpl() const { return pLoaderImpl; }
    float GetFrameTime() const { return FrameTime; }
    void SetFrameTime(float seconds) { FrameTime = seconds; }
    int ExtraFrames = 0;
    // The folder of the level-0 movie, against which scripts name files.
    std::string Level0Path;
    const char* GetLevel0Path() const { return Level0Path.c_str(); }
    void Advance(float, unsigned) { ++AdvanceCount; }
    // The script collector's parameters; all bits set keeps the default.
    void SetCollectorParams(unsigned framesBetweenCollections, unsigned maxRoots)
    {
        FramesBetweenCollections = framesBetweenCollections == ~0u ? 0 : framesBetweenCollections;
        MaxRootCount = maxRoots == ~0u ? 1000 : maxRoots;
    }

    HeapLimit MemLimit;
    unsigned AdvanceCount = 0;
    bool AuxClassesRegistered = false;
    unsigned FramesBetweenCollections = 0, MaxRootCount = 1000;

private:
    GMemoryHeap* pHeap;
    GPtr<GMvSprite> pLevel0;
    GMvStateBag* pStateBag = nullptr;  // not held: the movie definition's
    GMvLoaderImpl* pLoaderImpl = nullptr;
    float FrameTime = 1.0f / 24.0f;
};
