#pragma once

// The instance of a timeline: every level movie and every placed or
// script-made movie clip. It owns its play position, its display list of
// children and the init actions it has run; frame tags change it through
// its timeline interface, and seeks apply one snapshot of the skipped frames.
//
// The action queue, character lookups and the optimised play list belong to
// the movie root, above this library; the sprite reaches them through
// GMvSpriteRoot, which the root implements and hands to its level sprites
// (children take their parent's).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "movieplayer/display/display_list.h"
#include "movieplayer/loader/place_object.h"
#include "movieplayer/loader/timeline_sprite.h"
#include "movieplayer/renderer/scale9_grid.h"
#include "movieplayer/script/character/as_character.h"
#include "movieplayer/shape/drawing_context.h"

class GMvMovieDefImpl;
class GMvMovieRoot;
class GMvResourceBinding;
struct GMvScale9Grid;
class GMvCharacterDef;
class GMvLog;
class GMvTimelineDef;
class GMvSoundResource;
class GMvAudioBase;
class GASSoundObject;
class GSoundChannel;
class GASActionBuffer;
class GASFunctionRef;
class GASValue;
class GASFnCall;
class GASGlobalContext;
class GMvFillStyle;
class GMvImageResource;
class GMvFontManager;
using GASCFunctionPtr = void (*)(const GASFnCall& fn);

// One record per (movie definition, imported) pair that sprites use as a
// root: the loading counters the sprites read, and the font manager their
// text resolves through. The movie root makes, links and frees the nodes;
// sprites count themselves in and out.
struct GMvRootMovieDefNode {
    GMvRootMovieDefNode* pPrev = nullptr;
    GMvRootMovieDefNode* pNext = nullptr;
    unsigned SpriteCount = 0;
    GMvMovieDefImpl* pMovieDef = nullptr;  // one reference, the node's
    // The movie's own timeline: only a sprite that plays it waits on
    // LoadingFrame (a sprite definition made a root has its own count).
    const GMvTimelineDef* pTimeline = nullptr;
    unsigned LoadingFrame = 0;
    unsigned BytesLoaded = 0;
    // The definition was imported into its parent's movie.
    bool Imported = false;
    GMvFontManager* pFontManager = nullptr;  // one reference; dropped early when the root goes
    // The root that lists the node; null once that root has gone, and the
    // node then only waits for its last sprite.
    GMvMovieRoot* pRoot = nullptr;
    // Unlinks the node from its root (if any), drops its references and
    // frees it; set by the root that made it.
    void (*pFree)(GMvRootMovieDefNode* node) = nullptr;
};

// What sprites ask of the movie root beyond GMvCharacterRoot.
class GMvCharacterFactory;

class GMvSpriteRoot {
public:
    struct CreateInfo {
        GMvCharacterDef* pCharDef = nullptr;
        GMvMovieDefImpl* pMovieDef = nullptr;
    };
    // Makes the characters whose classes live above this library (text
    // fields); null: every definition makes its own character.
    virtual GMvCharacterFactory* GetCharacterFactory() { return nullptr; }
    // The definition of a character id as the binding movie sees it.
    virtual CreateInfo GetSpriteCreateInfo(GMvMovieDefImpl* bindDef, uint32_t id) = 0;
    // Queue entries; skipped silently when the queue has none to give.
    virtual void QueueActionBuffer(GMvASCharacter* character, GASActionBuffer* buffer, int priority) = 0;
    virtual void QueueEvent(GMvASCharacter* character, const GMvEventId& id, int priority) = 0;
    virtual unsigned StartActionSession(unsigned* prevSession) = 0;
    virtual void RestoreActionSession(unsigned session) = 0;
    virtual void DoActionsForSession(unsigned session) = 0;
    // Joins or leaves the optimised play list as CheckAdvanceStatus asks.
    virtual void ModifyOptimizedPlayList(GMvASCharacter* character) = 0;
    // The unload event ran: the character waits for ProcessUnloadQueue.
    virtual void AddToUnloadQueue(GMvASCharacter* character) = 0;
    // Invisible clips stop advancing.
    virtual bool IsNoInvisibleAdvance() const = 0;
    virtual bool IsDragCharacter(const GMvASCharacter* character) const = 0;
    // Where sprites report; null: nothing is written.
    virtual GMvLog* GetSpriteLog() const = 0;
    // Display and hit areas: the resource binding a movie's children draw
    // with, and the root's list of clips that have a hit area (one strong
    // reference each). Null: none.
    virtual GMvResourceBinding* GetResourceBinding(GMvMovieDefImpl*) { return nullptr; }
    virtual std::vector<GPtr<GMvSprite>>* GetHitAreaHolders() { return nullptr; }
    // Keyboard focus as clips see it: whether the clip holds it, whether the
    // focus rectangle is shown, and the Selection options that let Enter and
    // Space press any focused clip and that keep focus from rolling over.
    virtual bool IsClipKeyboardFocused(const GMvASCharacter* /*clip*/) { return false; }
    virtual bool IsFocusRectShown() const { return false; }
    virtual bool IsAlwaysEnableKeyboardPress() const { return false; }
    virtual bool IsFocusRolloverDisabled() const { return false; }
    // The script world: sprites made under this root get an environment
    // in it. Null: sprites run no script of their own.
    virtual GASGlobalContext* GetSpriteGlobalContext() { return nullptr; }
    // Milliseconds since the movie started, as getTimer() reads them.
    virtual uint64_t GetSpriteTimerMs() { return 0; }
    // A script's host command goes to the host's handler; false when the
    // host installed none.
    virtual bool CallSpriteFSCommandHandler(const char* /*command*/, const char* /*args*/) { return false; }
    // The name bindDef exports the id under; null when not exported.
    virtual const char* GetExportName(GMvMovieDefImpl* /*bindDef*/, uint32_t /*id*/) { return nullptr; }
    // Function and native-function entries run with the character as this.
    virtual void QueueFunction(GMvASCharacter* /*character*/, const GASFunctionRef& /*function*/, int /*priority*/)
    {
    }
    virtual void QueueCFunction(GMvASCharacter* /*character*/, GASCFunctionPtr /*function*/,
                                const std::vector<GASValue>& /*args*/, int /*priority*/)
    {
    }
    // The level's movie; null when the level is empty.
    virtual GMvSprite* GetLevelSprite(int /*level*/) { return nullptr; }

    // What the MovieClip methods ask of the root. Exports: Export_Found
    // fills out and id with the definition movieDef exports under name.
    enum ExportLookup { Export_NotFound = 0, Export_NotCharacter = 1, Export_Found = 2 };
    virtual ExportLookup GetExportedCreateInfo(GMvMovieDefImpl* /*movieDef*/, const char* /*name*/,
                                               CreateInfo* /*out*/, uint32_t* /*id*/)
    {
        return Export_NotFound;
    }
    // The movie's file byte count, or the bytes of it loaded so far; 0 when
    // not known.
    virtual uint32_t GetMovieBytes(GMvMovieDefImpl* /*movieDef*/, bool /*loadedOnly*/) const { return 0; }
    // The script drag: one at a time; stopping clears whichever is under way.
    virtual void StartScriptDrag(const GMvDragState& /*drag*/) {}
    virtual void StopScriptDrag() {}
    // The clip leaves the script: the focus lets go of it when it has it.
    virtual void ReleaseFocusOf(GMvASCharacter* /*clip*/) {}
    // The audio state that clips ask about the Sound objects and sound
    // resources they play; null without one (nothing then plays).
    virtual GMvAudioBase* GetSpriteAudio() { return nullptr; }
    // The root's node for the definition and import state, counted for one
    // more sprite (found, or made at the front of the list); null when the
    // root keeps no nodes. The sprite's destructor counts itself out.
    virtual GMvRootMovieDefNode* AcquireRootNode(GMvMovieDefImpl* /*bindDef*/, bool /*imported*/)
    {
        return nullptr;
    }
    // attachBitmap's holder: a new sprite under parent with the given id (one
    // reference for the caller) whose own movie is one frame showing the
    // image; null when the root makes no such movies.
    virtual GMvSprite* CreateImageSprite(GMvSprite* /*parent*/, GMvImageResource* /*image*/, bool /*smoothing*/,
                                         uint32_t /*id*/)
    {
        return nullptr;
    }
    // getTextSnapshot in a world without a TextSnapshot class has nothing to
    // make: it only reports the call here.
    virtual void OnPendingClipMethod(GMvSprite* /*clip*/, const char* /*method*/, int /*nargs*/) {}
    // The stage colour that level 0's first SetBackgroundColor tag sets; a
    // root without a stage keeps the sprite's own answers.
    virtual bool HasStage() const { return false; }
    virtual bool IsStageBackgroundApplied() const { return false; }
    virtual float GetStageBackgroundAlpha() const { return 1.0f; }
    virtual void ApplyStageBackgroundColor(const GColor& /*color*/) {}

protected:
    ~GMvSpriteRoot() = default;
};

// What the movie's owner installs on the root so that sprites can place
// characters whose classes this library cannot see.
class GMvCharacterFactory {
public:
    virtual ~GMvCharacterFactory() {}
    // One reference for the caller; null when the definition is not one of
    // this factory's, and it then makes its own character. The parent is
    // the clip or the button whose records place it.
    virtual GMvCharacter* CreateCharacter(const GMvSpriteRoot::CreateInfo& info, GMvASCharacter* parent,
                                          uint32_t id) = 0;
};

// The level a level name gives: "_level" and decimal digits, in later
// movies also "_flash", missing digits (level 0) and text after them, the
// number wrapped to 32 bits. With rest, the start of a version 4 target
// path: the loose form, rest receiving what follows the digits. -1 for no
// level name or a negative level.
int GMvParseLevelName(const char* name, unsigned version, const char** rest);

class GMvSprite : public GMvASCharacter, public GMvTimelineSprite {
public:
    enum PlayStateType { Playing = 0, Stopped = 1 };
    enum : uint8_t {
        SpriteFlag_Looped = 0x02,
        SpriteFlag_FrameZeroEventsDone = 0x08,
        SpriteFlag_LoadedSeparately = 0x10,
        SpriteFlag_LockRoot = 0x20,
        SpriteFlag_SpriteDefInstance = 0x40,
        SpriteFlag_LoadEventEnabled = 0x80,
    };
    // Action priorities of the root's queue that sprites use.
    enum : int {
        Priority_ImportedInit = 0,
        Priority_Initialize = 1,
        Priority_InitAction = 2,
        Priority_Construct = 3,
        Priority_Frame = 4,
        Priority_Load = 5,
    };

    GMvSprite(GMvTimelineDef* def, GMvMovieDefImpl* movieDef, GMvCharacterRoot* root, GMvSprite* parent,
              uint32_t id, bool loadedSeparately = false);
    ~GMvSprite() override;

    // Every standard member from 0 to 31 is a clip's.
    uint32_t GetStandardMemberBitMask() const override { return 0xFFFFFFFFu; }
    GMvSprite* GetSprite() override { return this; }
    GMvSprite* SpriteSelf() override { return this; }

    // The root's side; children inherit their parent's. The first root
    // with a script world gives the sprite its environment.
    void SetSpriteRoot(GMvSpriteRoot* root);
    GMvSpriteRoot* GetSpriteRoot() const { return pSpriteRoot; }

    GMvTimelineDef* GetDef() const { return pDef; }
    GMvDisplayList& GetDisplayList() { return DisplayList; }
    const GMvDisplayList& GetDisplayList() const { return DisplayList; }
    uint8_t GetSpriteFlags() const { return SpriteFlags; }
    unsigned GetFrameCount() const;
    // Frames that may play: the loaded ones, never more than the count.
    // A sprite that plays its movie's own timeline from a (not imported)
    // root node reads the node's count.
    unsigned GetLoadingFrame() const;
    // Root nodes: the movie definition's shared loading record, when this
    // sprite is the root of one (a level, a movie loaded separately, an
    // imported clip); null otherwise.
    GMvRootMovieDefNode* GetRootNode() const { return pRootNode; }
    // The load tasks report progress; an imported node keeps frame 0.
    void SetRootNodeLoadingStat(unsigned bytesLoaded, unsigned loadingFrame);
    // The nearest node up the parent chain gives the bytes; 0 without one.
    unsigned GetBytesLoaded() const;
    // The SWF version of the clip's movie (8 when it has none).
    unsigned GetClipVersion() const;
    // A clip of the movie's built-in empty clip (however placed) in a movie
    // of the newer rules: it has no frame and no bytes of its own.
    bool IsMadeEmpty() const;
    // The node's font manager, else the parent's; null without either.
    GMvFontManager* GetFontManager() const;

    // The environment the clip's frame actions and handlers run in, with
    // the clip as target; null until the sprite belongs to a root with a
    // script world.
    using GMvASCharacter::GetASEnvironment;
    GASEnvironment* GetASEnvironment() override;
    // "_root" for the clip's scripts: the top-most ancestor, or a clip
    // loaded separately that locks its root.
    GMvASCharacter* GetASRootMovie(bool ignoreLockRoot = false) const override;
    // One component of a target path relative to this clip: ".", "this",
    // "..", "_parent", "_root", a level ("_levelN", first component only)
    // or a child's name; null when nothing answers.
    GMvASCharacter* GetRelativeTarget(const GASString& name, bool first);
    // Names a script reads from anywhere: "_root" (the target's root),
    // "_global" and "_levelN". 0 not such a name, 1 found (value set), 2 a
    // level name whose level is empty.
    int CheckGlobalAndLevels(GASEnvironment* env, const GASString& name, GASValue* value);

    // Levels.
    void SetLevel(int level);
    int GetLevel() const override { return Level; }
    // The root placed the sprite into a level.
    void OnInsertionAsLevel(int level);
    // Leaves the root's play lists (the level is released).
    void ForceShutdown();

    // Timeline.
    void AdvanceFrame(bool nextFrame, float framePos) override;
    void Restart() override;
    unsigned GetCurrentFrame() const { return CurrentFrame; }
    bool HasLooped() const { return (SpriteFlags & SpriteFlag_Looped) != 0; }
    void GotoFrame(unsigned frame);
    bool GotoLabeledFrame(const char* label, int offset);
    void SetPlayState(int state);
    int GetPlayState() const { return PlayState; }
    // True when the frame changed; waits on the last loaded frame, wraps
    // at the end.
    bool IncrementFrameAndCheckForLoop();
    void ExecuteFrameTags(unsigned frame);
    void ExecuteInitActionFrameTags(unsigned frame);
    // Queues the init actions of an imported movie (its data definition
    // given) at the highest priority; init-import tags among them import
    // further, to a bounded depth.
    void ExecuteImportedInitActions(GMvMovieDefImpl* imported, GMvTimelineDef* importedData);
    static constexpr unsigned MaxImportNesting = 32;
    // How deeply clips nest inside clips.
    static constexpr unsigned MaxChildNesting = 256;
    // The work units (see PayForWork) a placed character costs the running
    // script: 64 actions' worth, well below what making a clip takes.
    static constexpr unsigned CreationWork = 1024;
    // Runs the frame's DoAction buffers at once (the call action).
    void CallFrameActions(unsigned frame);
    void AddActionBuffer(GASActionBuffer* buffer, int priority);
    bool ExecuteBuffer(GASActionBuffer* buffer) override;
    bool ExecuteEvent(const GMvEventId& id) override;
    bool HasInitActionRun(unsigned frame) const
    {
        return frame < InitActionsExecuted.size() && InitActionsExecuted[frame] != 0;
    }

    // Advance status and visibility.
    int CheckAdvanceStatus(bool inOptimizedList) override;
    void PropagateNoAdvanceGlobalFlag() override;
    void PropagateNoAdvanceLocalFlag() override;
    void SetVisible(bool visible) override;
    // Pauses or resumes the clip's sounds and its children's.
    void SetPause(bool pause) override;
    void SetStateChangeFlags(uint8_t flags) override;

    // Load and unload.
    bool OnEventLoad() override;
    void ExecuteFrame0Events();
    bool OnUnloading() override;
    void OnEventUnload() override;
    void DetachChild(GMvASCharacter* child) override;

    // The clip events placed with the sprite (the place tag owns them):
    // each record's code becomes a handler of its events; button events make
    // the clip act as a button.
    void SetClipEvents(const GMvSwfEventArray* events);
    using GMvASCharacter::HasClipEventHandler;
    // Any of the code's bits; a placement record naming the event counts
    // even when its code is empty.
    bool HasClipEventHandler(uint32_t code) const;
    bool HasEventHandler(uint32_t code) const { return HasEventHandler(GMvEventId(code)); }

    // Events, button-like behaviour, focus and member access.
    // OnEvent queues the event when the clip has anything to run for it.
    bool OnEvent(const GMvEventId& id) override;
    bool HasEventHandler(const GMvEventId& id) const;
    bool OnButtonEvent(const GMvEventId& id) override;
    bool OnKeyEvent(const GMvEventId& id, int* keyMask) override;
    bool PropagateMouseEvent(const GMvEventId& id) override;
    bool PropagateKeyEvent(const GMvEventId& id, int* keyMask) override;
    void OnEventLoadProgress() { OnEvent(GMvEventId(GMvEventId::Event_LoadProgress)); }
    void OnEventXmlsocketOnxml() { OnEvent(GMvEventId(GMvEventId::Event_SockXML)); }
    bool ActsAsButton() const override;
    // The flag the placement's button events set; handler members are
    // tracked by the clip's script object.
    void SetHasButtonHandlers(bool has) { ButtonHandlers = has; }
    // The clip's script object, made on first use with the MovieClip
    // prototype scripts currently see; null without a global context.
    GASObject* GetASObject() override;
    const GASObject* GetASObject() const override;
    void CloneInternalData(const GMvASCharacter* source) override;
    void OnGettingKeyboardFocus() override;
    bool OnLosingKeyboardFocus(GMvASCharacter* newFocus, GMvFocusMovedType moved) override;
    bool IsFocusEnabled() const override;
    bool IsTabable() const override;
    void FillTabableArray(std::vector<GPtr<GMvASCharacter>>* array, bool* tabIndexFound, bool inclFocusEnabled,
                          const GASValue* tabChildren) override;
    int GetCursorType() const override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* value) override;
    // With VisitMember_ChildClips the named children come first.
    void VisitMembers(GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags,
                      const GASObjectInterface* instance = nullptr) const override;
    bool GetStandardMember(StandardMember member, GASValue* value, bool fromAction) const override;
    bool SetStandardMember(StandardMember member, const GASValue& value, bool fromAction) override;
    // What a member nothing else answers reads by default (cacheAsBitmap,
    // filters in newer movies); false when it has no default.
    bool GetMemberDefault(GASEnvironment* env, StandardMember member, GASValue* value) const;
    // Tri-states: 0 not set, 1 true, 2 false.
    uint8_t FocusEnabled = 0;
    uint8_t TabChildren = 0;
    GASValue TabChildrenValue;  // as stored, for scripts to read back
    GASValue FocusEnabledValue;  // the same for focusEnabled

    // Children. Script adds (duplicateMovieClip, attachMovie) pass a source
    // or init object; timeline adds come through the tag interface.
    enum AddFlags : unsigned { AddFlag_Replace = 1 };
    GMvCharacter* AddDisplayObject(const GMvCharPosInfo& pos, const GASString& name,
                                   const GASObjectInterface* initObject, unsigned addFlags, GMvASCharacter* source);
    GMvCharacter* AddDisplayObject(const GMvCharPosInfo& pos, const GASString& name, const GMvSwfEventArray* events,
                                   const GASObjectInterface* initObject, unsigned createFrame, unsigned placeFlags,
                                   const GMvSpriteRoot::CreateInfo* createInfo, GMvASCharacter* cloneFrom);
    void ReplaceDisplayObject(const GMvCharPosInfo& pos, const GASString& name);
    void ReplaceDisplayObject(const GMvCharPosInfo& pos, GMvCharacter* character, const GASString& name);
    void MoveDisplayObject(const GMvCharPosInfo& pos);
    void ClearDisplayList();
    bool ReplaceChildCharacter(GMvASCharacter* oldChild, GMvASCharacter* newChild);
    GMvCharacter* GetCharacterAtDepth(int depth) const { return DisplayList.GetCharacterAtDepth(depth); }
    uint32_t GetIdAtDepth(int depth) const;

    // The timeline interface.
    void AddDisplayObject(const GMvPlaceObjectUnpackedData& placement, unsigned createFrame,
                          unsigned placeFlags) override;
    void MoveDisplayObject(const GMvPlaceObjectUnpackedData& placement) override;
    void ReplaceDisplayObject(const GMvPlaceObjectUnpackedData& placement) override;
    void RemoveDisplayObject(int depth, uint32_t id) override;
    // The background tag goes to the root's stage.
    bool IsTagBackgroundApplied() const override
    {
        return HasStageRoot() ? pSpriteRoot->IsStageBackgroundApplied() : BackgroundApplied;
    }
    void SetTagBackgroundApplied() override { BackgroundApplied = true; }
    float GetBackgroundAlpha() const override
    {
        return HasStageRoot() ? pSpriteRoot->GetStageBackgroundAlpha() : 1.0f;
    }
    void SetBackgroundColor(const GColor& color) override
    {
        if (HasStageRoot()) pSpriteRoot->ApplyStageBackgroundColor(color);
    }
    bool HasStageRoot() const { return pSpriteRoot && pSpriteRoot->HasStage(); }

    // Display, bounds and hit testing; masks and hit areas set by scripts;
    // the scale-9 grid; the data handed to a custom renderer.
    void Display(GMvDisplayContext& context) override;
    GRect<float> GetBounds(const GMatrix2D& m) const override;
    GRect<float> GetRectBounds(const GMatrix2D& m) const override;
    // testFlags bit 0x1: shapes rather than bounds; 0x2: visible ones only.
    bool PointTestLocal(const GPoint<float>& p, uint8_t testFlags) const override;
    // Empty without clip layers; else one byte per entry: 1 when the entry
    // is not masked or its clip layer holds p.
    void CalcDisplayListHitTestMaskArray(std::vector<uint8_t>* result, const GPoint<float>& p) const;
    GMvCharacter* GetTopMostMouseEntity(const GPoint<float>& p, bool testAll, const GMvCharacter* ignoreMe) override;
    bool IsButtonHitArea() const override;
    void SetMask(GMvSprite* mask);
    void SetMaskOwner(GMvSprite* owner);
    GMvSprite* GetMask() const { return IsUsedAsMask() ? nullptr : pMaskCharacter; }
    GMvSprite* GetMaskOwner() const { return IsUsedAsMask() ? pMaskCharacter : nullptr; }
    void SetHitArea(GMvSprite* hitArea);
    GMvSprite* GetHitArea() const;
    int GetHitAreaIndex() const;
    // The clip whose hit area this clip is, while it lives.
    GMvSprite* GetHitAreaHolder() const;
    void SetScale9Grid(const GMvScale9Grid* grid);
    const GMvScale9Grid* GetScale9Grid() const override { return pScale9Grid.get(); }
    void PropagateScale9GridExists() override;
    GRect<float> GetFocusRect() const override;
    void SetDrawingContext(GMvDrawingContext* drawing) { pDrawingContext = drawing; }
    GMvDrawingContext* GetDrawingContext() const { return pDrawingContext.GetPtr(); }
    // Script drawing (sprite_drawing.cpp): coordinates and thickness in
    // pixels; the context is made by the first call. Style changes file the
    // path drawn so far, fills with a new layer after it.
    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    void CurveTo(float cx, float cy, float ax, float ay);
    void BeginFill(uint32_t rgba);
    // A fresh fill for a gradient builder; null when none could be made.
    GMvFillStyle* BeginFill();
    void BeginBitmapFill(uint8_t fillType, GMvImageResource* image, const GMatrix2D& matrix);
    GMvFillStyle* CreateLineComplexFill();
    // An alpha of 0 means no line; a thickness of 0 or less (or NaN) draws
    // 1-twip hairlines.
    void SetLineStyle(float thicknessPixels, uint32_t rgba, bool pixelHinting, unsigned scaling, unsigned caps,
                      unsigned joints, float miterLimit);
    void SetNoLine();
    void SetNoFill();
    void EndFill();
    void Clear();
    bool AcquirePath(bool newShape);
    // The renderer's own user data has no matrix bit: this one is distinct
    // from the string's and the float's so that a renderer can tell them apart.
    static constexpr uint8_t RendererData_Matrix = 0x4;
    static constexpr unsigned RendererMatrixSize = 16;
    void SetRendererString(const GASString& s);
    void SetRendererFloat(float f);
    // At most 16 values are taken; the rest stay as they were.
    void SetRendererMatrix(const float* values, unsigned count);
    const GRenderer::UserData* GetRendererUserData() const { return pRendererData ? &pRendererData->Data : nullptr; }

private:
    struct RendererDataType {
        std::optional<GASString> String;
        float Float = 0;
        float Matrix[RendererMatrixSize] = {};
        GRenderer::UserData Data;
    };
    RendererDataType& MakeRendererData();
    // A live mask: still used as one and not unloaded; else null.
    GMvSprite* GetLiveMask() const;
    // Lets go of masks and hit areas before the clip goes.
    void ReleaseDisplayLinks();
    void RemoveFromHitAreaHolders();

    GMvSprite* pMaskCharacter = nullptr;  // held when this clip is masked, not when it is the mask
    GPtr<GMvCharacterHandle> pHitArea;
    // Weak: the holder may go first, and an older instance at the hit
    // area's path may still point at it.
    mutable GWeakPtr<GMvASCharacter> HitAreaHolder;
    // Set while the clip draws or tests through its mask, so that a mask
    // that contains the clip cannot recurse for ever.
    mutable uint8_t MaskReentry = 0;
    std::unique_ptr<GMvScale9Grid> pScale9Grid;
    GPtr<GMvDrawingContext> pDrawingContext;
    std::unique_ptr<RendererDataType> pRendererData;

    // How deeply imported init actions are running inside each other.
    unsigned ImportNesting = 0;

public:
    // The sounds the sprite plays (sprite_sounds.cpp): event, button and
    // script sounds and the timeline's streaming sound. The clip owns their
    // channels, reports their end to the Sound objects that started them,
    // applies its own and its ancestors' volume and pan, and stays on the
    // root's play list while any plays.
    GSoundChannel* GetStreamingSound() const;
    // Null stops the streaming sound; a channel replaces it and also plays
    // as an active sound.
    void SetStreamingSound(GSoundChannel* channel);
    void AddActiveSound(GSoundChannel* channel, GASSoundObject* object, GMvSoundResource* resource);
    // The clip's and every child clip's sounds (streaming included).
    void StopActiveSounds();
    void StopActiveSounds(GMvSoundResource* resource);
    bool IsSoundPlaying(GASSoundObject* object) const;
    // Seconds into the first channel this object plays; 0 when none.
    float GetActiveSoundPosition(GASSoundObject* object) const;
    void AttachSoundObject(GASSoundObject* object);
    void DetachSoundObject(GASSoundObject* object);
    void SetSoundVolume(int volume);
    void SetSoundPan(int pan);
    // Once per frame: ended channels are dropped, their Sound objects told.
    void CheckActiveSounds();
    // Drops the item of the channel, if any.
    void ReleaseActiveSound(GSoundChannel* channel);
    unsigned GetActiveSoundCount() const;
    // 100 and 0 while the clip has no sound record.
    int GetSoundVolume() const;
    int GetSoundPan() const;
    // Own volume / 100 times each ancestor clip's; the pans of the clip and
    // its ancestors added up, as a fraction clamped to -1 .. 1.
    float GetRealSoundVolume() const;
    float GetRealSoundPan() const;
    void UpdateActiveSoundVolume();
    void UpdateActiveSoundPan();

private:
    void AdjustOptimizedPlayList(GMvASCharacter* character);
    // This clip joins or leaves the play list as its state now asks, unless
    // it is parked or unloaded.
    void RecheckAdvance();
    std::optional<GASString> InternName(const char* name) const;
    void QueueEvent(GMvASCharacter* character, uint32_t code, int priority);
    void LogSpriteError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // named: the placement gives a name, which makes a shape one that
    // scripts reach.
    GMvCharacter* CreateChild(const GMvSpriteRoot::CreateInfo& info, uint32_t id, bool named);
    void MarkDirty() { SetDirtyFlag(); }
    GMvDrawingContext* MakeDrawingContext();
    // Makes the environment, once, when the root has a script world, and
    // links the clip to the MovieClip prototype.
    void SetUpScriptEnvironment();
    // Queues what makes a new script child an instance of its class:
    // class initialisation, construct event, init object, constructor.
    void QueueClassSteps(GMvASCharacter* child, const GASObjectInterface* initObject, bool fromTimeline);

    GMvTimelineDef* pDef;  // not held: the movie outlives its instances
    GMvSpriteRoot* pSpriteRoot = nullptr;
    // Taken once the sprite root is known (the constructor for children,
    // SetSpriteRoot for parentless sprites).
    void AcquireRootNode();
    void ReleaseRootNode();
    GMvRootMovieDefNode* pRootNode = nullptr;
    std::unique_ptr<GASEnvironment> pEnvironment;
    GMvDisplayList DisplayList;
    int PlayState = Playing;
    unsigned CurrentFrame = 0;
    std::vector<uint8_t, GHolderHeapAllocator<uint8_t>> InitActionsExecuted;  // on the clip's heap
    int Level = -1;
    uint8_t SpriteFlags = 0;
    bool BackgroundApplied = false;
    const GMvSwfEventArray* pClipEvents = nullptr;
    bool ButtonHandlers = false;
    mutable GPtr<GASObject> pASObject;
    // A member or prototype member of the name; the prototype alone while
    // the clip has no script object.
    bool FindHandlerMember(GASEnvironment* env, const char* name, GASValue* out) const;
    bool HasPlacedHandler(const GMvEventId& id) const;
    struct ActiveSoundsType;
    ActiveSoundsType* MakeActiveSounds();
    // Deletes the record: channels stopped, Sound objects let go of the clip.
    void DeleteActiveSounds();
    struct ActiveSoundsDeleter {
        void operator()(ActiveSoundsType* p) const;
    };
    std::unique_ptr<ActiveSoundsType, ActiveSoundsDeleter> pActiveSounds;
};
