#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/loader/resource.h"
#include "movieplayer/renderer/scale9_grid.h"

class GMvSprite;
class GMvMovieDefImpl;
class GMvLoadProcess;
class GMvLog;
class GMvTimelineSnapshot;
class GMvTimelineSprite;
class GMvMovieDataDef;

// A command stored in a frame (placing, removing, actions). Tags live in the
// movie's data allocator: their destructors run, their memory is never freed
// singly.
class GASExecuteTag {
public:
    virtual ~GASExecuteTag() {}
    virtual void Execute(GMvSprite*) {}
    // What a sprite's frame loop calls: display-list tags work on the
    // sprite's timeline interface, every other tag on the sprite itself.
    virtual void ExecuteOn(GMvTimelineSprite* sprite);
    virtual void ExecuteWithPriority(GMvSprite* sprite, int /*priority*/) { Execute(sprite); }
    virtual bool IsRemoveTag() const { return false; }
    virtual bool IsActionTag() const { return false; }
    virtual bool IsInitImportActionsTag() const { return false; }
    // An init-import tag met among an imported movie's init actions runs the
    // init actions of the movie it imports in turn.
    virtual void ExecuteImported(GMvSprite* /*sprite*/, GMvMovieDefImpl* /*imported*/) {}
    // Place and remove tags add themselves to the summary of skipped frames.
    virtual void AddToTimelineSnapshot(GMvTimelineSnapshot* /*snapshot*/, unsigned /*frame*/) {}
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

class GMvCharacter;
class GMvMovieDefImpl;
struct GMvDisplayContext;

// A character definition: what a movie can place.
class GMvCharacterDef : public GMvResource {
public:
    // Draws an instance of the definition.
    virtual void Display(GMvDisplayContext&, GMvCharacter*) {}
    // A plain instance (GMvGenericCharacter) under parent; one reference
    // for the caller.
    virtual GMvCharacter* CreateCharacterInstance(GMvCharacter* parent, uint32_t id, GMvMovieDefImpl* movieDef);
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
    // False when playing past the last frame stays there instead.
    virtual bool LoopsAtEnd() const { return true; }
    // True for the built-in empty clip every movie holds, which scripts and
    // hosts place to make an empty clip.
    virtual bool IsEmptyClip() const { return false; }
    // The streaming sound of the timeline, played frame by frame; null when
    // it has none.
    virtual GMvSoundStreamDef* GetSoundStream() const { return nullptr; }
    virtual void SetSoundStream(GMvSoundStreamDef* /*stream*/) {}
};

// A timeline the loader fills frame by frame.
class GMvTimelineIODef : public GMvTimelineDef {
public:
    virtual void SetLoadingPlaylistFrame(const Frame& frame) = 0;
    virtual void AddFrameName(const char* name, GMvLog* log) = 0;
};

// The definition of a movie clip symbol: its own frames of execute tags, its
// labels and the frames read so far. Every movie also holds one empty
// one-frame clip made by InitEmptyClipDef. The frames' tags belong to the
// movie's load data, which destroys them; the definition only lists them.
class GMvSpriteDef : public GMvTimelineIODef {
public:
    enum : uint8_t { Label_Up = 0x01, Label_Down = 0x02, Label_Over = 0x04 };
    static constexpr uint32_t NoId = 0x40000;

    explicit GMvSpriteDef(GMvMovieDataDef* movieData = nullptr) : pMovieData(movieData) {}
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_SpriteDef); }

    // An empty clip of one frame.
    void InitEmptyClipDef();
    // Reads the DefineSprite body after the character id; id is used in
    // messages only.
    void Read(GMvLoadProcess* process, uint32_t id);
    void SetId(uint32_t id) { Id = id; }
    uint32_t GetId() const { return Id; }

    unsigned GetVersion() const override;
    unsigned GetFrameCount() const override { return FrameCount; }
    // Frames not read (yet) are empty.
    Frame GetPlaylist(unsigned frame) const override
    {
        return frame < Playlist.size() ? Playlist[frame] : Frame();
    }
    bool GetInitActions(Frame*, unsigned) const override { return false; }
    bool GetLabeledFrame(const char* label, unsigned* frame, bool translateNumbers) const override;
    unsigned GetLoadingFrame() const override { return LoadingFrame; }
    bool LoopsAtEnd() const override { return LoopsAtEndFlag; }
    bool IsEmptyClip() const override { return EmptyClip; }
    void SetLoadingPlaylistFrame(const Frame& frame) override;
    void AddFrameName(const char* name, GMvLog* log) override;

    GMvSoundStreamDef* GetSoundStream() const override { return pSoundStream.GetPtr(); }
    void SetSoundStream(GMvSoundStreamDef* stream) override { pSoundStream = stream; }
    uint8_t GetButtonLabelFlags() const { return ButtonLabelFlags; }
    // Playlist entries, extra frames beyond the declared count included.
    unsigned GetPlaylistSize() const { return unsigned(Playlist.size()); }

    // Movie-like queries answer those of the containing movie.
    float GetWidth() const { return 1.0f; }
    float GetHeight() const { return 1.0f; }
    GRect<float> GetFrameRect() const { return GRect<float>(0, 0, 1, 1); }
    unsigned GetTagCount() const { return 0; }
    float GetFrameRate() const;
    uint32_t GetSWFFlags() const;
    uint32_t GetFileBytes() const;
    const char* GetFileURL() const;

    GMvMovieDataDef* GetMovieData() const { return pMovieData; }
    std::unique_ptr<GMvScale9Grid> pScale9Grid;

private:
    // Logs an extra frame when the frame about to be committed lies past the
    // declared count.
    void CheckExtraFrame(GMvLoadProcess* process);

    uint32_t Id = NoId;
    GMvMovieDataDef* pMovieData;
    unsigned FrameCount = 0;
    unsigned LoadingFrame = 0;
    bool LoopsAtEndFlag = true;
    bool EmptyClip = false;
    // Only frames that were read have entries: a declared count alone never
    // sizes it.
    std::vector<Frame> Playlist;
    std::unordered_map<std::string, unsigned> NamedFrames;   // exact labels
    std::unordered_map<std::string, unsigned> FoldedFrames;  // lower-cased, for lookups
    GPtr<GMvSoundStreamDef> pSoundStream;
    uint8_t ButtonLabelFlags = 0;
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
    // The button a DefineButtonSound tag names, after its id; null (logged
    // when the id is missing or unknown) when there is none to give sounds to.
    static GMvButtonCharacterDef* ReadSoundTagButton(GMvLoadProcess* process);
    GMvButtonSoundDef* GetSoundDef() const { return pSound.get(); }
    void SetSoundDef(GMvButtonSoundDef* sound) { pSound.reset(sound); }
    std::unique_ptr<GMvScale9Grid> pScale9Grid;
    std::unique_ptr<GMvButtonSoundDef> pSound;
    bool TrackAsMenu = false;
};
