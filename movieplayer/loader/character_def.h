#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/loader/resource.h"
#include "movieplayer/renderer/scale9_grid.h"

class GMvSprite;
class GMvLoadProcess;
class GMvLog;

// A command stored in a frame (placing, removing, actions). Tags live in the
// movie's data allocator: their destructors run, their memory is never freed
// singly.
class GASExecuteTag {
public:
    virtual ~GASExecuteTag() {}
    virtual void Execute(GMvSprite*) {}
    virtual void ExecuteWithPriority(GMvSprite* sprite, int /*priority*/) { Execute(sprite); }
    virtual bool IsRemoveTag() const { return false; }
    virtual bool IsActionTag() const { return false; }
    virtual bool IsInitImportActionsTag() const { return false; }
    virtual void AddToTimelineSnapshot(void* /*snapshot*/, unsigned /*index*/) {}
    virtual void Trace(const char*) {}
};

class GMvMovieRoot;

// A timeline's streaming sound, kept in step with the frames of each sprite
// that plays the timeline.
class GMvSoundStreamDef : public GRefCountBaseNTS<GMvSoundStreamDef, 2> {
public:
    ~GMvSoundStreamDef() override {}
    // Called once per frame the sprite advances while it plays; false when
    // the sound had to start and could not, so the timeline drops it.
    virtual bool ProcessSwfFrame(GMvMovieRoot* root, unsigned frame, GMvSprite* sprite) = 0;
};

class GMvASCharacter;

// The sounds of a button's transitions.
class GMvButtonSoundDef {
public:
    virtual ~GMvButtonSoundDef() {}
    // index: the transition 0 to 3 in the order of the DefineButtonSound
    // record, or negative for none.
    virtual void Play(GMvASCharacter* character, int index) = 0;
};

// A character definition: what a movie can place.
class GMvCharacterDef : public GMvResource {
public:
    virtual bool DefPointTestLocal(float, float, bool) const { return false; }
    virtual GRect<float> GetBoundsLocal() const { return GRect<float>(0, 0, 0, 0); }
    virtual GRect<float> GetRectBoundsLocal() const { return GRect<float>(0, 0, 0, 0); }
    virtual unsigned GetVersion() const { return 0; }
};

// A definition with frames of execute tags.
class GMvTimelineDef : public GMvCharacterDef {
public:
    struct Frame {
        GASExecuteTag** pTagPtrList = nullptr;
        unsigned TagCount = 0;

        unsigned GetTagCount() const { return TagCount; }
        GASExecuteTag* GetTag(unsigned i) const { return i < TagCount ? pTagPtrList[i] : nullptr; }
        // Runs the destructors of the tags; their storage is the allocator's.
        void DestroyTags();
    };

    virtual unsigned GetFrameCount() const = 0;
    virtual Frame GetPlaylist(unsigned frame) const = 0;
    virtual bool GetInitActions(Frame* frame, unsigned index) const = 0;
    virtual bool GetLabeledFrame(const char* label, unsigned* frame, bool translateNumbers) const = 0;
    virtual unsigned GetLoadingFrame() const = 0;
};

// Placeholders of the movie player's sprite and edit-text definitions until
// timelines and text fields are built: the built-in empty clip and empty text
// field of every movie, and the frames a sprite definition receives while it
// is read.
class GMvSpriteDef : public GMvCharacterDef {
public:
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_SpriteDef); }
    void InitEmptyClipDef() { FrameCount = 1; }
    void AddLoadedFrame(const GMvTimelineDef::Frame& frame) { ++LoadedFrames, LastFrame = frame; }
    void AddFrameName(const char* name, GMvLog*) { FrameNames.emplace_back(LoadedFrames, name ? name : ""); }
    // Reads the frame count and the nested tags up to the sprite's end tag
    // through the process's tag tables.
    void Read(GMvLoadProcess* process, uint32_t id);
    void SetId(uint32_t id) { Id = id; }
    uint32_t GetId() const { return Id; }
    // The frame being loaded.
    unsigned GetLoadingFrame() const { return LoadedFrames; }
    GMvSoundStreamDef* GetSoundStream() const { return pSoundStream.GetPtr(); }
    void SetSoundStream(GMvSoundStreamDef* stream) { pSoundStream = stream; }

    uint32_t Id = 0;
    unsigned FrameCount = 0;
    unsigned LoadedFrames = 0;
    GMvTimelineDef::Frame LastFrame;
    std::vector<std::pair<unsigned, std::string>> FrameNames;
    std::unique_ptr<GMvScale9Grid> pScale9Grid;
    GPtr<GMvSoundStreamDef> pSoundStream;
};

// What the loader's neighbours see of a button definition: its sounds, its
// scale-9 grid and its menu flag. The records and condition actions hold
// script byte code and text filters, so the whole definition lives with the
// tag loaders (GMvButtonCharacterDefImpl). Read(process, 17) reads the body of
// a DefineButtonSound tag after its id when the load has no audio state.
class GMvButtonCharacterDef : public GMvCharacterDef {
public:
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_ButtonDef); }
    // False (logged) when the body is cut short or malformed.
    virtual bool Read(GMvLoadProcess* process, int tagCode);
    GMvButtonSoundDef* GetSoundDef() const { return pSound.get(); }
    void SetSoundDef(GMvButtonSoundDef* sound) { pSound.reset(sound); }
    std::unique_ptr<GMvScale9Grid> pScale9Grid;
    std::unique_ptr<GMvButtonSoundDef> pSound;
    bool TrackAsMenu = false;
};

class GMvEditTextCharacterDef : public GMvCharacterDef {
public:
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_EditTextDef); }
    void InitEmptyTextDef() { Empty = true; }
    bool Empty = false;
};
