#pragma once

// Placeholders of the running movie until movies and timelines are built: the
// movie root with its heap-limit handler and the level-0 sprite that a movie
// definition's CreateInstance makes. Only what that call needs is here.

#include <cstdint>

#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/character_def.h"

class GMvMovieDefImpl;
class GMvMovieRoot;

class GMvSprite : public GRefCountBase<GMvSprite, 2> {
public:
    GMvSprite(GMvTimelineDef* def, GMvMovieDefImpl* movieDef, GMvMovieRoot* root, GMvSprite* parent, uint32_t id)
        : pDef(def), pMovieDef(movieDef), pRoot(root), pParent(parent), Id(id)
    {
    }
    void SetLevel(int level) { Level = level; }
    int GetLevel() const { return Level; }
    virtual GMvMovieDefImpl* GetResourceMovieDef() const { return pMovieDef; }
    GMvTimelineDef* GetDef() const { return pDef; }
    uint32_t GetId() const { return Id; }
    // Init actions run for imported movies; recorded until timelines exist.
    void ExecuteImportedInitActions(GMvMovieDefImpl*) { ++ImportedInitActionRuns; }
    unsigned ImportedInitActionRuns = 0;

private:
    GMvTimelineDef* pDef;
    GMvMovieDefImpl* pMovieDef;
    GMvMovieRoot* pRoot;
    GMvSprite* pParent;
    uint32_t Id;
    int Level = -1;
};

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
};
