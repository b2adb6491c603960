#pragma once

// Standing in until sprites are built: the level sprite, with what the
// loader, movie sound and the movie root call on it. It records the root's
// calls (frame advances, frame-0 events, pauses, state changes) so that the
// frame cycle can be watched without timelines.

#include <cstdint>

#include "movieplayer/display/display_list.h"
#include "movieplayer/script/character/as_character.h"

class GMvMovieDefImpl;
class GMvMovieRoot;
class GMvTimelineDef;
class GMvSoundResource;
class GASSoundObject;
class GSoundChannel;
class GASActionBuffer;
class GASFunctionRef;
class GASValue;
class GASFnCall;
using GASCFunctionPtr = void (*)(const GASFnCall& fn);

class GMvSprite : public GMvASCharacter {
public:
    GMvSprite(GMvTimelineDef* def, GMvMovieDefImpl* movieDef, GMvCharacterRoot* root, GMvSprite* parent, uint32_t id)
        : GMvASCharacter(movieDef, root, parent, Object_Sprite, id), pDef(def)
    {
    }
    // Every standard member from 0 to 31 is a clip's.
    uint32_t GetStandardMemberBitMask() const override { return 0xFFFFFFFFu; }

    // Places a copy of source (duplicateMovieClip). Placing comes with
    // sprites: until then nothing is made.
    enum AddFlags : unsigned { AddFlag_Replace = 1 };
    virtual GMvCharacter* AddDisplayObject(const GMvCharPosInfo& /*pos*/, const GASString& /*name*/,
                                           const GASObjectInterface* /*initObject*/, unsigned /*addFlags*/,
                                           GMvASCharacter* /*source*/)
    {
        return nullptr;
    }
    void SetLevel(int level) { Level = level; }
    int GetLevel() const { return Level; }
    GMvTimelineDef* GetDef() const { return pDef; }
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
    // A level movie always plays until timelines say otherwise.
    int CheckAdvanceStatus(bool /*inOptimizedList*/) override { return 1; }
    virtual void ExecuteFrame0Events() { ++Frame0EventRuns; }
    void SetStateChangeFlags(uint8_t flags) override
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
    void SetVisible(bool visible) override
    {
        Visible = visible;
        GMvASCharacter::SetVisible(visible);
    }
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
    int Level = -1;
    int SoundVolume = 100;
    int SoundPan = 100;
};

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
