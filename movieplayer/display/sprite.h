#pragma once

// Standing in until characters, script characters and sprites are built:
// the character handle, the script character and the level sprite, with what
// the loader, movie sound and the movie root call on them. The sprite records
// the root's calls (frame advances, frame-0 events, pauses, state changes) so
// that the frame cycle can be watched without timelines.

#include <cstdint>
#include <memory>
#include <vector>

#include "movieplayer/display/character.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/display/event_id.h"
#include "movieplayer/display/geom_data.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/renderer.h"

class GMvMovieDefImpl;
class GMvMovieRoot;
class GMvTimelineDef;
class GMvASCharacter;
class GMvSprite;
class GMvSoundResource;
class GASSoundObject;
class GSoundChannel;
class GASActionBuffer;
class GASFunctionRef;
class GASValue;
class GASFnCall;
using GASCFunctionPtr = void (*)(const GASFnCall& fn);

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

// A character that scripts, timeline sounds and the frame cycle address: its
// movie, its parent, its kind and its links in the root's play lists. Its
// placement, depth and world transforms are the character base's.
class GMvASCharacter : public GMvCharacter {
public:
    enum ObjectType { Object_Unknown = 0, Object_Sprite = 2 };
    // Character flags the frame cycle reads.
    enum : uint32_t {
        Flag_NoAdvance = 0x40,            // never advanced
        Flag_AcceptAnimMoves = 0x1000,    // timeline placements still move it
        Flag_AdvanceEveryFrame = 0x2000,  // advanced on intermediate calls too
        Flag_InOptimizedList = 0x80000,   // linked on the optimised play list
    };
    using GeomDataType = GMvGeomData;

    GMvASCharacter(GMvMovieDefImpl* movieDef, GMvMovieRoot* root, GMvASCharacter* parent, int objectType)
        : GMvCharacter(parent), pMovieDef(movieDef), pRoot(root), Type(objectType)
    {
        Flags = uint8_t(Flags | Flag_ScriptCharacter);
        CharFlags |= Flag_AcceptAnimMoves;
    }
    ~GMvASCharacter() override
    {
        if (pHandle) pHandle->ClearCharacter();
    }
    int GetObjectType() const override { return Type; }
    GMvMovieDefImpl* GetResourceMovieDef() const override { return pMovieDef; }
    GMvMovieRoot* GetMovieRoot() const override { return pRoot; }
    // Parents of script characters are script characters.
    GMvASCharacter* GetParent() const { return static_cast<GMvASCharacter*>(GMvCharacter::GetParent()); }
    // The character's handle, made on first use.
    GMvCharacterHandle* CreateCharacterHandle()
    {
        if (!pHandle) pHandle = GPtr<GMvCharacterHandle>::Adopt(new GMvCharacterHandle(this));
        return pHandle.GetPtr();
    }
    GMvSprite* ToSprite();

    // The frame cycle's calls. CheckAdvanceStatus: 1 when the character
    // belongs on the optimised play list.
    virtual int CheckAdvanceStatus(bool /*playingNow*/) { return 1; }
    void AdvanceFrame(bool /*nextFrame*/, float /*framePos*/) override {}
    virtual void SetPause(bool /*pause*/) {}
    void OnEventUnload() override {}
    virtual void DetachChild(GMvASCharacter* /*child*/) {}

    // What queued actions run on. Standing in until characters, sprites and
    // their events are built: each only counts its calls; tests and benches
    // give characters that do the work.
    virtual bool ExecuteBuffer(GASActionBuffer* /*buffer*/)
    {
        ++BufferRuns;
        return true;
    }
    virtual bool ExecuteEvent(const GMvEventId& /*id*/)
    {
        ++EventRuns;
        return false;
    }
    virtual bool ExecuteFunction(const GASFunctionRef& /*function*/, const std::vector<GASValue>& /*args*/)
    {
        ++FunctionRuns;
        return true;
    }
    virtual bool ExecuteCFunction(GASCFunctionPtr /*function*/, const std::vector<GASValue>& /*args*/)
    {
        ++CFunctionRuns;
        return true;
    }
    unsigned BufferRuns = 0;
    unsigned EventRuns = 0;
    unsigned FunctionRuns = 0;
    unsigned CFunctionRuns = 0;

    // Set once the character has left its display list: actions queued for
    // it are dropped.
    bool IsUnloaded() const { return Unloaded; }
    void SetUnloaded(bool unloaded) { Unloaded = unloaded; }
    // Drawing, standing in until sprites are built: draws nothing.
    void Display(GMvDisplayContext& /*context*/) override {}

    // The geometry scripts see: the cache when a script has changed it,
    // otherwise read off the matrix without making a cache.
    void GetGeomData(GeomDataType& out) const
    {
        out = pGeomData ? *pGeomData : GeomDataType::FromMatrix(Matrix);
    }
    void SetGeomData(const GeomDataType& data)
    {
        if (!pGeomData) pGeomData = std::make_unique<GeomDataType>();
        *pGeomData = data;
    }
    bool HasGeomData() const { return pGeomData != nullptr; }
    bool GetAcceptAnimMoves() const override { return (CharFlags & Flag_AcceptAnimMoves) != 0; }
    // Script changes of placement pass false: the timeline stops moving the
    // character, and the cache exists for the change to land in.
    void SetAcceptAnimMoves(bool accept) override
    {
        if (!pGeomData) {
            GeomDataType g;
            GetGeomData(g);
            SetGeomData(g);
        }
        CharFlags = accept ? (CharFlags | Flag_AcceptAnimMoves) : (CharFlags & ~uint32_t(Flag_AcceptAnimMoves));
    }

    uint32_t CharFlags = 0;
    // Play list: next toward older entries, previous toward the head.
    GMvASCharacter* pPlayNext = nullptr;     // play list, not held
    GMvASCharacter* pPlayPrev = nullptr;
    GMvASCharacter* pPlayNextOpt = nullptr;  // optimised play list, or the unload queue

private:
    GMvMovieDefImpl* pMovieDef;
    GMvMovieRoot* pRoot;
    int Type;
    GPtr<GMvCharacterHandle> pHandle;
    std::unique_ptr<GeomDataType> pGeomData;
    bool Unloaded = false;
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

    // What the root asks of a level movie; recorded until timelines exist.
    void AdvanceFrame(bool nextFrame, float framePos) override
    {
        ++AdvanceFrameCalls;
        if (nextFrame) ++FramesAdvanced;
        LastNextFrame = nextFrame;
        LastFramePos = framePos;
    }
    void SetPause(bool pause) override { Paused = pause; }
    virtual void ExecuteFrame0Events() { ++Frame0EventRuns; }
    virtual void SetStateChangeFlags(uint8_t flags)
    {
        StateChangeFlags |= flags;
        ++StateChangeCalls;
    }
    // Stops the sounds, clears the display list and shuts the movie down.
    virtual void ForceShutdown() { ++ShutdownCalls; }
    // The root placed the sprite into a level.
    virtual void OnInsertionAsLevel(int level)
    {
        Level = level;
        ++InsertionsAsLevel;
    }
    unsigned InsertionsAsLevel = 0;

    // What the root forwards from the host to level 0; stored until
    // timelines exist.
    virtual unsigned GetCurrentFrame() const { return CurrentFrame; }
    virtual bool HasLooped() const { return false; }
    virtual void GotoFrame(unsigned frame) { CurrentFrame = frame; }
    virtual void SetPlayState(int state) { PlayState = state; }
    virtual int GetPlayState() const { return PlayState; }
    virtual void SetVisible(bool visible) { Visible = visible; }
    virtual bool GetVisible() const { return Visible; }
    unsigned CurrentFrame = 0;
    int PlayState = 0;  // GMvMovie::PlayState: 0 playing, 1 stopped
    bool Visible = true;
    unsigned AdvanceFrameCalls = 0;
    unsigned FramesAdvanced = 0;
    bool LastNextFrame = false;
    float LastFramePos = 0;
    bool Paused = false;
    unsigned Frame0EventRuns = 0;
    uint8_t StateChangeFlags = 0;
    unsigned StateChangeCalls = 0;
    unsigned ShutdownCalls = 0;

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
