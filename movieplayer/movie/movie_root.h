#pragma once

// The running instance of a movie: made by a movie definition in a heap of its
// own, it owns the level movies, the script world, the interval timers and the
// cached states, and plays the timeline as the host advances it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/script/character/sprite.h"
#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/movie/action_queue.h"
#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/movie/input_queue.h"
#include "movieplayer/movie/load_queue.h"
#include "movieplayer/movie/video_provider.h"
#include "movieplayer/movie/viewport.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/movie/movie_view.h"
#include "movieplayer/renderer/renderer.h"
#include "movieplayer/script/as_execution_guard.h"
#include "movieplayer/script/as_string.h"
#include "movieplayer/script/ref_count_collector.h"
#include "movieplayer/textlayout/ime_candidate_list_style.h"

class GASGlobalContext;
class GASScriptClassTable;
class GASIntervalTimer;
class GMvKeyboardState;
class GMvFontManagerStates;
class GMvFontManager;
class GMvTextAllocator;
class GMvLog;
class GMvRepeatLimitLog;
class GMvFSCommandHandler;
class GMvExternalInterface;
class GMvActionControl;
class GMvAudioBase;
class GSoundRenderer;
class GMvLoader;
class GMvASMouseListener;
class GMvLoadStates;
class GMvImageResource;
class GMvFunctionHandler;

// Carries the priorities of the action queue.
class GMvActionPriority {
public:
    enum Priority {
        AP_Highest = 0,
        AP_Initialize = 1,
        AP_InitClip = 2,
        AP_Construct = 3,
        AP_Frame = 4,
        AP_Load = 5,
        AP_Count = 6,
    };
};

class GMvMovieRoot : public GMvMovieView, public GMvActionPriority, public GMvCharacterRoot, public GMvSpriteRoot {
public:
    // What sprites ask of the root: definitions, the action queue, play lists.
    CreateInfo GetSpriteCreateInfo(GMvMovieDefImpl* bindDef, uint32_t id) override;
    // The maker of characters from libraries above the root (text fields);
    // not held: the owner keeps it for the root's life.
    GMvCharacterFactory* GetCharacterFactory() override { return pCharacterFactory; }
    void SetCharacterFactory(GMvCharacterFactory* factory) { pCharacterFactory = factory; }
    void QueueActionBuffer(GMvASCharacter* character, GASActionBuffer* buffer, int priority) override;
    void QueueEvent(GMvASCharacter* character, const GMvEventId& id, int priority) override;
    unsigned StartActionSession(unsigned* prevSession) override { return Actions.StartNewSession(prevSession); }
    void RestoreActionSession(unsigned session) override { Actions.SetCurrentSession(session); }
    bool IsNoInvisibleAdvance() const override { return (Flags & Flag_NoInvisibleAdvance) != 0; }
    bool IsDragCharacter(const GMvASCharacter* character) const override
    {
        return character && Drag.pCharacter == character;
    }
    GMvLog* GetSpriteLog() const override;
    GMvLog* GetMovieLog() const override { return GetSpriteLog(); }
    void SetScriptFrameBudget(uint64_t actions, unsigned stopFrames) override;
    // After an Advance: counts the Advances in a row that spent the frame's
    // budget and stops the scripts at the host's bound.
    void NoteSpentFrame();
    GASGlobalContext* GetSpriteGlobalContext() override { return pScriptContext.get(); }
    uint64_t GetSpriteTimerMs() override { return uint64_t(GetASTimerMs()); }
    bool CallSpriteFSCommandHandler(const char* command, const char* args) override;
    // The cached audio state, or the bag's while none is cached yet.
    GMvAudioBase* GetSpriteAudio() override;
    const char* GetExportName(GMvMovieDefImpl* bindDef, uint32_t id) override;
    void QueueFunction(GMvASCharacter* character, const GASFunctionRef& function, int priority) override;
    void QueueCFunction(GMvASCharacter* character, GASCFunctionPtr function, const std::vector<GASValue>& args,
                        int priority) override;
    GMvSprite* GetLevelSprite(int level) override { return GetLevelMovie(level); }
    bool HasStage() const override { return true; }
    bool IsStageBackgroundApplied() const override { return (Flags & Flag_TagBackgroundApplied) != 0; }
    float GetStageBackgroundAlpha() const override { return GetBackgroundAlpha(); }
    void ApplyStageBackgroundColor(const GColor& color) override
    {
        SetBackgroundColor(color);
        Flags |= Flag_TagBackgroundApplied;
    }
    bool IsClipKeyboardFocused(const GMvASCharacter* clip) override
    {
        return clip && GetFocusedCharacter().GetPtr() == clip;
    }
    bool IsFocusRectShown() const override { return (Flags & Flag_FocusRectShown) != 0; }
    bool IsAlwaysEnableKeyboardPress() const override
    {
        return IsSelectionOptionOn(Option_AlwaysEnableKeyboardPress);
    }
    bool IsFocusRolloverDisabled() const override { return IsSelectionOptionOn(Option_DisableFocusRolloverEvent); }
    // What the MovieClip methods ask: exports, byte counts, the script drag,
    // focus and attachBitmap's holder sprites.
    ExportLookup GetExportedCreateInfo(GMvMovieDefImpl* movieDef, const char* name, CreateInfo* out,
                                       uint32_t* id) override;
    uint32_t GetMovieBytes(GMvMovieDefImpl* movieDef, bool loadedOnly) const override;
    GMvSprite* CreateImageSprite(GMvSprite* parent, GMvImageResource* image, bool smoothing, uint32_t id) override;
    // Root nodes: one per (definition, imported) pair that sprites use as a
    // root, newest first; each holds its definition and a font manager for it.
    GMvRootMovieDefNode* AcquireRootNode(GMvMovieDefImpl* bindDef, bool imported) override;
    GMvRootMovieDefNode* GetRootMovieDefNodes() const { return pRootMovieDefNodes; }
    void StartScriptDrag(const GMvDragState& drag) override { Drag = drag; }
    void StopScriptDrag() override { Drag = GMvDragState(); }
    void ReleaseFocusOf(GMvASCharacter* character) override;
    const char* GetCharacterMovieURL(const GMvASCharacter* character) const override;
    void UpdateKeyListeners(int keyCode, unsigned char asciiCode, unsigned wcharCode) override;
    // What script characters ask of the root.
    GMvMovieRoot* GetMovieRoot() override { return this; }
    GASStringManager* GetStringManager() override;
    // A path from level 0, resolved by level 0's script lookup; null without
    // level 0 or for an empty path.
    GMvASCharacter* FindTarget(const GASString& path) override;
    void SetDirtyFlag() override { Flags |= Flag_DirtyFlag; }
    // The drag and keyboard focus let go of the character.
    void OnCharacterUnloading(GMvASCharacter* character) override;
    // The script drag: startDrag fills it.
    using DragState = GMvDragState;
    DragState& GetDrag() { return Drag; }
    const GMvDragState* GetDragState() const override { return Drag.pCharacter ? &Drag : nullptr; }
    // Where the last input step left mouse 0.
    GPoint<float> GetMousePosition() const override { return MouseStates[0].GetLastPosition(); }
    enum FlagBits : uint32_t {
        Flag_HostViewport = 0x1,
        Flag_CachedStatesValid = 0x2,
        Flag_VerboseAction = 0x4,
        Flag_NameRootFile = 0x8,
        Flag_NameChildFiles = 0x10,
        Flag_FullFilePaths = 0x20,
        Flag_SuppressActionErrors = 0x40,
        Flag_NeedMouseUpdate = 0x80,
        Flag_LevelsChanged = 0x100,
        Flag_DirtyFlag = 0x400,
        Flag_NoInvisibleAdvance = 0x800,
        Flag_CursorTypeOverridden = 0x1000,
        Flag_FocusRectShown = 0x10000,
        Flag_TagBackgroundApplied = 0x20000,
        Flag_MovieFocused = 0x40000,
        Flag_PlayListStale = 0x80000,
        Flag_Paused = 0x100000,
        Flag_SelectionOptions = 0xFFC00000u,
        Flag_ActionControlBits = 0x7C,
        Flag_Initial = 0x40180,
    };

    // The default: a monotonic clock for both, so that setting the date moves
    // neither the script timer nor a measured call.
    static Clock* GetDefaultClock();

    // The limit handler of the movie's heap: raises the limit in steps of a
    // part of the footprint, and collects script cycles when the heap grew
    // too fast or would pass the host's limit.
    class HeapLimit : public GMemoryHeap::LimitHandler, public GASMemoryHeadroom {
    public:
        bool OnExceedLimit(GMemoryHeap* heap, unsigned overLimit) override;
        // A script's block that does not fit what the host's limit leaves,
        // even after a collection, is refused and the scripts stop.
        bool AllowsBlock(uint64_t bytes, bool onlyAsk) override;
        void OnFreeSegment(GMemoryHeap* heap, unsigned freeingSize) override;
        // Drops unused text formats and runs an emergency cycle collection.
        void Collect(GMemoryHeap* heap);
        // Collects and starts the limit again from its first value.
        void Reset(GMemoryHeap* heap);
        // Past the host's limit: the movie's scripts stop (logged once).
        void StopScripts();

        GMvMovieRoot* pRoot = nullptr;
        size_t HostLimit = 0;  // 0: none
        size_t FootprintAfterCollect = 0;
        // What the last collection freed of the heap's used space.
        size_t FreedByCollect = 0;
        // A collection near the limit that frees less than this share of
        // the limit stops the scripts.
        static constexpr size_t LittleFreedShare = 8;
        size_t LimitNow = 0;
        float GrowthFactor = 0.25f;
    };
    static constexpr unsigned InitialHeapLimit = 0x20000;

    struct LevelInfo {
        int Level = 0;
        GPtr<GMvSprite> pSprite;
    };

    using ActionEntry = GMvActionEntry;
    using ActionQueueType = GMvActionQueue;
    using ActionQueueIterator = GMvActionQueueIterator;
    using ActionQueueSessionIterator = GMvActionQueueSessionIterator;
    // Entries one DoActions call runs at most: an action that queues itself
    // again for ever would otherwise hang the frame.
    static constexpr unsigned DefaultActionLimit = 100000;

    // With a null heap the root lives in the global heap (tests of the parts
    // that only need a root to point at). classes (not held; null: every
    // class a placeholder) are the rows its script world is built from; they
    // must outlive the root.
    explicit GMvMovieRoot(GMemoryHeap* heap, const GASScriptClassTable* classes = nullptr);
    ~GMvMovieRoot() override;

    // Makes the instance of a movie definition in a new heap, as the
    // definition's CreateInstance does: one reference for the caller, or null.
    static GMvMovieRoot* CreateInstance(GMvMovieDefImpl* def, const GMvMovieDef::MemoryParams& params,
                                        bool initFirstFrame, const GASScriptClassTable* classes = nullptr);

    // GMvMovie: the movie as a whole is level 0.
    GMvMovieDefImpl* GetMovieDef() const override { return pLevelZeroDef.GetPtr(); }
    unsigned GetCurrentFrame() const override;
    bool HasLooped() const override;
    void GotoFrame(unsigned frame) override;
    bool GotoLabeledFrame(const char* label, int offset = 0) override;
    void SetPlayState(PlayState state) override;
    PlayState GetPlayState() const override;
    void SetVisible(bool visible) override;
    bool GetVisible() const override;

    // GMvMovieView
    ScaleModeType GetViewScaleMode() const override { return ViewScaleMode; }
    AlignType GetViewAlignment() const override { return ViewAlignment; }
    void Restart() override;
    float Advance(float deltaTime, unsigned catchUpFrames = 2) override;
    void SetPause(bool pause) override;
    void SetBackgroundColor(GColor color) override { BackgroundColor = color; }
    void SetBackgroundAlpha(float alpha) override;
    float GetBackgroundAlpha() const override { return float(BackgroundColor.GetAlpha()) / 255.0f; }
    GColor GetBackgroundColor() const { return BackgroundColor; }
    void* GetUserData() const override { return pUserData; }
    void SetUserData(void* data) override { pUserData = data; }
    bool GetDirtyFlag(bool doReset = true) override;
    unsigned GetMouseCursorCount() const override { return MouseCursorCount; }
    void SetMouseCursorCount(unsigned count) { MouseCursorCount = count > 4 ? 4 : count; }
    void GetStats(GStatBag*, bool) override {}
    GMemoryHeap* GetHeap() const override { return pHeap; }
    void ForceCollectGarbage() override { Collector.ForceCollect(); }
    void SetVerboseAction(bool on) { SetFlag(Flag_VerboseAction, on); }
    void SetActionErrorsSuppress(bool on) { SetFlag(Flag_SuppressActionErrors, on); }

    // The state bag: the movie's own states, then the level-0 definition's
    // (which falls back to the loader's).
    GMvStateBag* GetStateBagImpl() const override { return pStateBag.GetPtr(); }
    void SetState(unsigned type, GMvState* state) override;
    // The log state is the root's limiter, passing lines on to the log the
    // host set.
    GMvState* GetStateAddRef(unsigned type) const override;
    void GetStatesAddRef(GMvState** states, const unsigned* types, unsigned count) const override;
    // The bag states fall back to; the level-0 definition's unless set.
    void SetStateBag(GMvStateBag* parent) { pParentBag = parent; }
    GMvStateBag* GetStateBag() const { return const_cast<GMvMovieRoot*>(this); }

    // Levels. A level movie set runs its frame-0 events at the next
    // Advance. An occupied level is not replaced: false; release it first.
    bool SetLevelMovie(int level, GMvSprite* sprite);
    // Unloads one level, running the actions its unload queued; level 0
    // takes every level (last first) and the timers with it. False for an
    // empty level other than 0.
    bool ReleaseLevelMovie(int level);
    GMvSprite* GetLevelMovie(int level) const;
    // Viewport, scale modes and display. After the host's first
    // SetViewport a level-0 movie no longer sets the viewport to its own
    // size. A change that resizes the stage queues the Stage's onResize.
    void SetViewport(const GViewport& viewport) override;
    const GViewport& GetViewport() const override { return Viewport; }
    void GetViewport(GViewport* out) const
    {
        if (out) *out = Viewport;
    }
    void SetViewScaleMode(ScaleModeType mode);
    void SetViewAlignment(AlignType alignment);
    // Pixels: left, top, right, bottom.
    GRect<float> GetVisibleFrameRect() const;
    GRect<float> GetSafeRect() const { return SafeRect; }
    void SetSafeRect(const GRect<float>& rect) { SafeRect = rect; }
    void UpdateViewport();
    const GMvViewportMapping& GetViewportMapping() const { return ViewMapping; }
    // Draws one frame: background, video, levels, top-most characters.
    void Display() override;
    // A point or rectangle of level 0's space (pixels) in viewport pixels;
    // without level 0 it comes back as it is.
    GPoint<float> TranslateToScreen(const GPoint<float>& point, const GMatrix2D& userMatrix = GMatrix2D()) const;
    GRect<float> TranslateToScreen(const GRect<float>& rect, const GMatrix2D& userMatrix = GMatrix2D()) const;
    // A point of the character a path names in level 0's script space
    // (pixels) in viewport pixels; false, out untouched, when the path names
    // no character.
    bool TranslateLocalToScreen(const char* path, const GPoint<float>& point, GPoint<float>* out,
                                const GMatrix2D& userMatrix = GMatrix2D());
    bool AttachDisplayCallback(const char* path, void (*callback)(void*), void* userData) override;
    void AddVideoProvider(GMvVideoProvider* provider);
    void RemoveVideoProvider(GMvVideoProvider* provider);
    unsigned GetVideoProviderCount() const { return unsigned(VideoProviders.size()); }

    // Input. HandleEvent only queues (0 ignored, 1 handled at once, 3
    // queued); the next Advance delivers what was queued.
    unsigned HandleEvent(const GMvEvent& event) override;
    void NotifyMouseState(float x, float y, unsigned buttons, unsigned mouseIndex = 0);
    void GetMouseState(unsigned mouseIndex, float* x, float* y, unsigned* buttons);
    void ResetMouseState();
    GMvMouseState* GetMouseStateRecord(unsigned mouseIndex)
    {
        return mouseIndex < GMvInputEventsQueue::MaxMice ? &MouseStates[mouseIndex] : nullptr;
    }
    GMvInputEventsQueue& GetInputQueue() { return InputQueue; }
    bool IsMovieFocused() const { return (Flags & Flag_MovieFocused) != 0; }
    // Losing focus forgets held keys and mouse buttons. Either way an
    // input-method manager takes this movie as its active one.
    void SetMovieFocus(bool focused);
    // The candidate-list style the input-method manager keeps with the movie.
    void GetIMECandidateListStyle(GMvIMECandidateListStyle* style) const
    {
        if (style) *style = IMECandidateStyle;
    }
    void SetIMECandidateListStyle(const GMvIMECandidateListStyle& style) { IMECandidateStyle = style; }
    void SetMouseListener(GMvASMouseListener* listener) { pMouseListener = listener; }
    GMvASMouseListener* GetMouseListener() const { return pMouseListener; }
    // Cursor changes go through the script's Mouse.setCursorType.
    void SetCursorTypeOverridden(bool on) { SetFlag(Flag_CursorTypeOverridden, on); }
    // The character under a root point (twips): top-most level characters
    // last first, then the levels from the highest.
    GMvASCharacter* GetTopMostEntity(const GPoint<float>& point, bool testAll,
                                     const GMvASCharacter* ignoreMe) override;
    // Mouse buttons, cursors, hit tests and drag. After each mouse update
    // the input step turns the change of the mouse's state into button
    // events for the character that owns the mouse, and follows the
    // character under it with the cursor.
    void CheckMouseCursorType(unsigned mouseIndex, GMvASCharacter* top);
    void ChangeMouseCursorType(unsigned mouseIndex, unsigned cursorType);
    void GenerateMouseButtonEvents(unsigned mouseIndex);
    // Whether a host point (pixels) is over the levels, by type; top-most
    // level characters take no part.
    bool HitTest(float x, float y, HitTestType type) override;
    // startDrag has filled the drag: the offset that keeps the character's
    // origin where it is against mouse 0, or none with lockCenter.
    void InitDragCenterDelta(bool lockCenter);
    GMvResourceBinding* GetResourceBinding(GMvMovieDefImpl* def) override;
    std::vector<GPtr<GMvSprite>>* GetHitAreaHolders() override { return &HitAreaHolders; }

    // Characters drawn above every level, in the order they would be drawn
    // in their levels (level, then depths down the parent chain); equal
    // ones keep the order they were added in. Level movies are never added.
    void AddTopmostLevelCharacter(GMvASCharacter* ch) override;
    void RemoveTopmostLevelCharacter(GMvASCharacter* ch) override;
    const std::vector<GPtr<GMvASCharacter>>& GetTopmostLevelCharacters() const { return TopmostLevelCharacters; }
    // Draws them where and as their parents would place and colour them; the
    // context's parent transforms are as before afterwards.
    void DisplayTopmostLevelCharacters(GMvDisplayContext& context);

    // The action queue. DoActions runs queued entries until none is left or
    // the limit is reached; what is left waits for the next call.
    ActionQueueType& GetActionQueue() { return Actions; }
    void DoActions();
    void DoActionsForSession(unsigned sessionId) override;
    // At least one entry a call, so that every call makes progress.
    void SetActionLimit(unsigned limit) { ActionLimit = limit ? limit : 1; }
    unsigned GetActionLimit() const { return ActionLimit; }
    unsigned GetLevelCount() const { return unsigned(Levels.size()); }
    GMvLoaderImpl* GetLoaderImpl() const;
    void SetLoaderImpl(GMvLoaderImpl* loader) { pLoaderOverride = loader; }
    // The folder of the level-0 movie, against which scripts name files.
    const char* GetLevel0Path() const { return Level0Path.c_str(); }
    std::string Level0Path;
    // Asks the optional states to add their script classes (sound, video).
    void RegisterAuxASClasses();

    // The frame cycle's clock and timing.
    Clock* GetClock() const { return pClock; }
    void SetClock(Clock* clock) override
    {
        pClock = clock ? clock : GetDefaultClock();
        StartTime = SystemMs();
    }
    uint64_t GetMovieClockMs() const { return MovieClockMs; }
    float GetPendingTime() const { return PendingTime; }
    float GetFrameInterval() const override { return FrameInterval; }
    float GetFrameTime() const { return FrameInterval; }
    void SetFrameTime(float seconds) { FrameInterval = SanitizeInterval(seconds); }
    // Frames movie sound asks to be played on top of the next ones, so that
    // a timeline catches up with its streaming sound: after each frame Advance
    // plays, one more follows while the count is above 0.
    int ExtraFrames = 0;
    // Advances the characters of the optimised play list.
    void AdvanceFrame(bool nextFrame, float framePos);
    // The script timer: wall milliseconds since construction; a resume takes
    // the paused span out.
    int64_t GetASTimerMs();

    // Interval timers; the root owns every timer added.
    int AddIntervalTimer(GASIntervalTimer* timer);
    void ClearIntervalTimer(int id);
    void ShutdownTimers();
    unsigned GetTimerCount() const { return unsigned(Timers.size()); }

    // The load queue. Each request becomes an entry that the next
    // ProcessLoadQueue (after each action step of Advance) carries out, in
    // the order queued. Targets: a path (a character, or a whole level name
    // for an empty level), a character (a level movie means its level), or
    // a LoadVars receiver. An empty URL unloads. URLs name files below the
    // level-0 movie's folder, or the host's images ("img://", "imgps://").
    void AddLoadQueueEntry(const GASString& targetPath, const GASString& url, int method) override;
    void AddVarLoadQueueEntry(const GASString& targetPath, const GASString& url, int method) override;
    void AddLoadQueueEntry(GMvASCharacter* target, const char* url, int method) override
    {
        AddLoadQueueEntry(target, url, method, nullptr);
    }
    void AddVarLoadQueueEntry(GMvASCharacter* target, const char* url, int method) override;
    void AddLoadQueueEntry(GMvASCharacter* target, const char* url, int method, GMvMovieClipLoadListener* loader);
    void AddLoadQueueEntry(const char* targetPath, const char* url, int method, GMvMovieClipLoadListener* loader);
    void AddVarLoadQueueEntry(GMvLoadVarsReceiver* vars, const char* url, int method);
    // Appends to the queue with the next sequence number.
    void AddLoadQueueEntry(std::unique_ptr<GMvLoadQueueEntry> entry);
    // Runs the entries queued before the call; those their handlers queue
    // wait for the next call, so that a load that reloads cannot hold the
    // frame for ever.
    void ProcessLoadQueue();
    unsigned GetLoadQueueLength() const { return unsigned(LoadQueue.size()); }
    // A one-frame movie showing the image (smoothed or not); null without
    // an image. states: null for fresh ones.
    GMvMovieDefImpl* CreateImageMovieDef(GMvImageResource* image, bool smoothing, const char* url,
                                         GMvLoadStates* states);
    // A new empty movie placed in the level; null when none could be made.
    GMvSprite* CreateEmptySprite(GMvLoadStates* states, int level);
    // The folder of the level-0 movie's URL with its separator; false and
    // empty without level 0 or without a separator.
    bool GetLevel0Path(GString* path) const;
    // "_level<digits>" as a whole; -1 when the text is not one.
    static int ParseLevelName(const char* text, bool caseSensitive);

    // Characters whose unload is due (the queue holds a reference to each).
    void AddToUnloadQueue(GMvASCharacter* character) override;
    void ProcessUnloadQueue();
    void ReleaseUnloadList();
    // Takes every character off both play lists without walking their
    // neighbours: at shutdown the characters go in no particular order.
    void UnlinkPlayLists();
    // The play list that Advance walks, newest first; not held. Each change
    // sets the dirty flag. The optimised list is the sub-list, in play-list
    // order, of the characters that need advancing; while it is stale
    // (Flag_PlayListStale) it is left alone until the next frame rebuilds it.
    void AddToPlayList(GMvASCharacter* character) override;
    void RemoveFromPlayList(GMvASCharacter* character) override;
    void AddToOptimizedPlayList(GMvASCharacter* character);
    void RemoveFromOptimizedPlayList(GMvASCharacter* character);
    // Joins or leaves the optimised list as the character's advance status asks.
    void ModifyOptimizedPlayList(GMvASCharacter* character) override;
    GMvASCharacter* GetPlayListHead() const { return pPlayList; }
    GMvASCharacter* GetOptimizedPlayListHead() const { return pOptimizedPlayList; }

    // Script world.
    GASGlobalContext* GetGlobalContext() const { return pScriptContext.get(); }
    // "instance1", "instance2", ... interned in the movie's strings.
    GASString CreateNewInstanceName() override;
    // The text-format pools of the movie's text fields, made on first use.
    GMvTextAllocator* GetTextAllocator();
    GMvTextAllocator* GetTextAllocatorIfMade() const { return pSharedTextAllocator.GetPtr(); }
    GASRefCountCollector& GetCollector() { return Collector; }
    GMvKeyboardState* GetKeyboardState() const { return pKeyboardState.GetPtr(); }
    GMvFontManagerStates* GetFontStates() const { return pFontStates.GetPtr(); }
    // The font manager of a movie definition the root shows: its root
    // node's; a definition no sprite is the root of (characters taken from
    // an import) gets one made on the first call, kept with the definition.
    GMvFontManager* GetFontManager(GMvMovieDefImpl* def);
    GMvLog* GetCachedLog() const { return pLogState.GetPtr(); }
    GMvFSCommandHandler* GetFSCommandHandler() const { return pCommandHandler.GetPtr(); }
    GMvExternalInterface* GetExternalInterfaceHandler() const { return pExternalInterfaceHandler.GetPtr(); }

    // The host's side of external calls. The answer the host gives a
    // script's call; ExternalInterface.call resets it before each call.
    void SetExternalInterfaceRetVal(const GMvValue& value) override;
    GASValue& GetExternalInterfaceRetVal() { return ExternalInterfaceRetVal; }
    // Script values to host values and back. Strings, objects, arrays and
    // display objects go to the host as counted references; a host value of
    // an unknown type leaves out unchanged.
    void ASValue2GMvValue(GASEnvironment* env, const GASValue& value, GMvValue* out);
    void GMvValue2ASValue(const GMvValue& value, GASValue* out);
    // The interface that counts the references of the values this root
    // makes; values of another root are taken as plain values.
    GMvValue::ObjectInterface* GetValueInterface() { return pValueInterface; }
    // Counts what the root's values hold. It outlives the root while host
    // values still point at it: the root marks it dead as it goes, and late
    // values then read as undefined and release nothing.
    class MovieValueInterface : public GMvValue::ObjectInterface {
    public:
        explicit MovieValueInterface(GMvMovieRoot* root) : pRoot(root) {}
        void ObjectAddRef(GMvValue* value, void* object) override;
        void ObjectRelease(GMvValue* value, void* object) override;
        bool IsAlive() const override { return pRoot != nullptr; }
        void ToString(std::string* out, const GMvValue& value) const override;
        bool HasMember(void* data, const char* name, bool isDisplayObject) const override;
        bool GetMember(void* data, const char* name, GMvValue* out, bool isDisplayObject) const override;
        bool SetMember(void* data, const char* name, const GMvValue& value, bool isDisplayObject) override;
        bool DeleteMember(void* data, const char* name, bool isDisplayObject) override;
        bool Invoke(void* data, GMvValue* result, const char* name, const GMvValue* args, unsigned count,
                    bool isDisplayObject) override;
        void VisitMembers(void* data, ObjVisitor* visitor, bool isDisplayObject) const override;
        unsigned GetArraySize(void* data) const override;
        bool SetArraySize(void* data, unsigned size) override;
        bool GetElement(void* data, unsigned index, GMvValue* out) const override;
        bool SetElement(void* data, unsigned index, const GMvValue& value) override;
        void VisitElements(void* data, ArrVisitor* visitor, unsigned index, int count) const override;
        bool PushBack(void* data, const GMvValue& value) override;
        bool PopBack(void* data, GMvValue* out) override;
        bool RemoveElements(void* data, unsigned index, int count) override;
        bool GetDisplayInfo(void* data, GMvValue::DisplayInfo* out) const override;
        bool SetDisplayInfo(void* data, const GMvValue::DisplayInfo& info) override;
        bool GetDisplayMatrix(void* data, GMatrix2D* out) const override;
        bool SetDisplayMatrix(void* data, const GMatrix2D& matrix) override;
        bool GetCxform(void* data, GRenderer::Cxform* out) const override;
        bool SetCxform(void* data, const GRenderer::Cxform& cxform) override;
        bool GetText(void* data, GMvValue* out, bool html) const override;
        bool SetText(void* data, const char* text, bool html) override;
        bool SetText(void* data, const wchar_t* text, bool html) override;
        bool GotoAndPlay(void* data, const char* frame, bool stop) override;
        bool GotoAndPlay(void* data, unsigned frame, bool stop) override;
        bool CreateEmptyMovieClip(void* data, GMvValue* out, const char* instanceName, int depth) override;
        bool AttachMovie(void* data, GMvValue* out, const char* symbolName, const char* instanceName, int depth,
                         const GMvValue* initObject) override;
        // The root is going: the references live values hold are dropped
        // now, while the script world exists; the interface is freed when
        // no value points at it any more.
        void Detach();

    private:
        struct Held {
            uint32_t Kind = 0;
            unsigned Count = 0;
        };
        GMvMovieRoot* pRoot;
        unsigned Values = 0;                   // managed values that point here
        std::map<void*, Held> HeldObjects;     // what they hold, by object
    };
    // The characters of a managed wide string and the string they came from.
    struct WideStringStorage {
        explicit WideStringStorage(const GASString& source) : Source(source) {}
        unsigned RefCount = 1;
        GASString Source;
        std::vector<wchar_t> Chars;
    };
    // A function scripts register for the host under a name (exact case);
    // the same name again replaces it.
    struct InvokeAliasInfo {
        GPtr<GASObject> pObject;
        GPtr<GMvCharacterHandle> pHandle;
        GASFunctionRef Function;
    };
    void AddInvokeAlias(const GASString& name, GMvCharacterHandle* handle, GASObject* object,
                        const GASFunctionRef& function);
    const InvokeAliasInfo* ResolveInvokeAlias(const char* name) const;
    // The host calls a registered alias (exact name) or else the function a
    // path names, with level 0's environment: an alias's this is its
    // object, else its character, else null; a path's is the object or
    // character that holds the function, else level 0. False when nothing
    // was called; the result is then untouched.
    bool Invoke(const char* name, GMvValue* result, const GMvValue* args, unsigned count) override;
    // The call looked up in a clip's own environment, the clip the default
    // this (text fields' links use it).
    bool Invoke(GMvSprite* sprite, const char* name, GMvValue* result, const GMvValue* args, unsigned count);
    // The same with the arguments a format describes ("%s, %d %b": see
    // movie_root_invoke.cpp); the result only on success.
    bool Invoke(const char* name, GMvValue* result, const char* format, ...) override;
    bool InvokeArgs(const char* name, GMvValue* result, const char* format, va_list args) override;
    using GMvMovieView::Invoke;
    using GMvMovieView::InvokeArgs;
    // A path read as the host reads variables, with the object or
    // character left of its last separator (undefined for a plain name).
    // False, with the error line, when it names nothing.
    bool LookupHostPath(const char* path, GASValue* value, GASValue* owner);
    // Calls the alias or path name with count arguments on top of level 0's
    // stack; false when nothing could be called.
    // With args, the arguments come from format (first on top) and count is
    // not used.
    bool CallHostMethod(const char* name, GASValue* result, int count, const char* format = nullptr,
                        va_list* args = nullptr);
    bool InvokeToScriptValue(const char* name, GASValue* result, const char* format, va_list args);
    void CreateString(GMvValue* out, const char* text) override;
    void CreateStringW(GMvValue* out, const wchar_t* text) override;
    void CreateArray(GMvValue* out) override;
    void CreateObject(GMvValue* out, const char* className = nullptr, const GMvValue* args = nullptr,
                      unsigned count = 0) override;
    // A script function that calls handler (see host_function.h); out
    // becomes a managed object value, its only owner until stored.
    void CreateFunction(GMvValue* out, GMvFunctionHandler* handler, void* userData = nullptr);
    // Holds the text of value for the host until the next reset.
    const char* HoldReturnText(GASEnvironment* env, const GASValue& value);
    // Where host calls and timers run: level 0's environment, null without one.
    GASEnvironment* GetLevel0Environment() const;

    // Host variable access (movie_root_vars.cpp).
    using GMvMovieView::GetVariable;
    bool IsAvailable(const char* path) override;
    bool SetVariable(const char* path, const GMvValue& value, SetVarType type = SetVar_Sticky) override;
    bool GetVariable(GMvValue* out, const char* path) override;
    bool SetVariableArray(SetArrayType type, const char* path, unsigned index, const void* data, unsigned count,
                          SetVarType setType = SetVar_Sticky) override;
    bool SetVariableArraySize(const char* path, unsigned count, SetVarType type = SetVar_Sticky) override;
    unsigned GetVariableArraySize(const char* path) override;
    bool GetVariableArray(SetArrayType type, const char* path, unsigned index, void* data, unsigned count) override;
    // "_level<n>" or "<n>": the level, with *tail after its digits; -1 when
    // name is no level name. Numbers beyond 32 bits saturate.
    static int ParseLevelName(const char* name, const char** tail, bool caseSensitive);
    // Keeps a value for a target that may not exist yet (plain names are
    // never kept), and applies the kept values when a character with that
    // path is made.
    void AddStickyVariable(const GASString& fullPath, const GASValue& value, SetVarType type);
    void ResolveStickyVariables(GMvASCharacter* character) override;
    void ClearStickyVariables() { StickyVariables.clear(); }
    // A set of a script value by path with the host's rules (reports,
    // sticky and permanent storage).
    bool SetVariableFromScript(GASEnvironment* env, const char* path, const GASValue& value, SetVarType type);
    // The values kept for one normalised target path ("_level0.menu").
    struct StickyVarNode {
        GASString Name;
        GASValue Value;
        bool Permanent = false;
    };
    const std::vector<StickyVarNode>* GetStickyVariables(const char* target) const
    {
        auto it = StickyVariables.find(target);
        return it == StickyVariables.end() ? nullptr : &it->second;
    }
    // Holds the texts whose pointers the host is given until the next reset.
    struct ReturnValueHolder {
        std::vector<GASString> Strings;
        unsigned NextString = 0;
        std::vector<wchar_t> WideBuffer;  // a multiple of 1024 characters (4096 bytes)
        // Never fewer than one element; new ones hold empty.
        void ResizeStringArray(unsigned n, const GASString& empty);
        // Room for count characters, in 4096-byte steps, made again only when
        // too small or more than one step too large.
        wchar_t* ReserveWide(size_t count);
    };
    ReturnValueHolder& GetReturnHolder() { return ReturnHolder; }
    // The host's user event handler told of a cursor event (ShowMouse,
    // HideMouse or SetCursor) for one mouse; false when the movie has none.
    // The Mouse class's show, hide and cursor change go through it too.
    bool SendCursorEvent(unsigned type, unsigned mouseIndex, unsigned cursorType = 0);

    uint32_t GetFlags() const { return Flags; }
    HeapLimit& GetMemoryLimit() { return MemoryLimit; }

    // Keyboard focus and tab order.
    using TabOrderArray = std::vector<GPtr<GMvASCharacter>>;
    // The working record of one pass of focus keys.
    struct ProcessFocusKeyInfo {
        GPtr<GMvASCharacter> CurFocused;
        int CurFocusIdx = -1;
        GRect<float> PrevRect;
        int16_t PrevKeyCode = 0;
        bool ManualFocus = false;
        bool InclFocusEnabled = false;
        bool Initialized = false;
    };
    // Selection options: 2-bit fields of the flag word, on only when 1.
    enum SelectionOption : unsigned {
        Option_DisableFocusAutoRelease = 22,
        Option_AlwaysEnableArrowKeys = 24,
        Option_AlwaysEnableKeyboardPress = 26,
        Option_DisableFocusRolloverEvent = 28,
        Option_DisableFocusKeys = 30,
    };
    bool IsSelectionOptionOn(SelectionOption option) const { return ((Flags >> unsigned(option)) & 3u) == 1; }
    void SetSelectionOption(SelectionOption option, unsigned value)
    {
        Flags = (Flags & ~(3u << unsigned(option))) | ((value & 3u) << unsigned(option));
    }
    GPtr<GMvASCharacter> GetFocusedCharacter() { return FocusedCharacter.Lock(); }
    bool IsKeyboardFocused(const GMvASCharacter* ch);
    // Moves focus now, with the focus events.
    void TransferFocus(GMvASCharacter* ch, GMvFocusMovedType type);
    // Tells the Selection listeners that the focus moved from one to the other.
    void BroadcastFocusChange(GMvASCharacter* from, GMvASCharacter* to);
    // Asks the holder to let go, then transfers as keys would. The holder
    // itself sends nothing; again: a script asked for it (a text field
    // selects its text again).
    void SetFocusTo(GMvASCharacter* ch, bool again = false);
    // Asks the holder to let go; the transfer waits in the action queue.
    void QueueSetFocusTo(GMvASCharacter* ch, GMvASCharacter* topMost, GMvFocusMovedType type);
    // The character an input-method manager lets the focus go to (to itself
    // without one; from refuses the change).
    GMvASCharacter* FilterFocusChange(GMvASCharacter* from, GMvASCharacter* to, GMvASCharacter* clicked);
    // Script setFocus: the rectangle shows unless ch is a text field or
    // sits in an invisible branch.
    void SetKeyboardFocusTo(GMvASCharacter* ch, bool again = false);
    void ResetFocus() { FocusedCharacter = GWeakPtr<GMvASCharacter>(); }
    void InitFocusKeyInfo(ProcessFocusKeyInfo* info, bool inclFocusEnabled);
    void FillTabableArray(bool inclFocusEnabled);
    const TabOrderArray& GetTabOrder() const { return TabOrder; }
    bool IsTabOrderValid() const { return (TabOrderState & 1) != 0; }
    void ReleaseTabOrder()
    {
        TabOrder.clear();
        TabOrderState = 0;
    }
    void ProcessFocusKey(int16_t keyCode, GMvEvent::EventType type, const GMvSpecialKeysState& keys,
                         ProcessFocusKeyInfo* info);
    void FinalizeProcessFocusKey(ProcessFocusKeyInfo* info);
    void ActivateFocusCapture();
    GMvSprite* GetModalClip() const;
    void SetModalClip(GMvSprite* sprite);
    void DisplayFocusRect(const GMvDisplayContext& context);
    void HideFocusRect();
    int16_t GetLastFocusKeyCode() const { return LastFocusKeyCode; }
    // Runs a transfer the queue kept; a target gone meanwhile gets none.
    void RunQueuedFocusTransfer(GMvASCharacter* ch, GMvFocusMovedType type);

private:
    // The character a host path names, looked up from level 0; null when none.
    GMvASCharacter* FindCharacterByHostPath(const char* path);
    static float SanitizeInterval(float seconds);
    void SetFlag(uint32_t bit, bool on) { Flags = on ? (Flags | bit) : (Flags & ~bit); }
    uint64_t SystemMs() { return pClock->GetTicks() / 1000; }
    GMvSprite* CreateLevelZeroSprite(GMvMovieDefImpl* def);
    void RefreshCachedStates();
    float AdvanceFrames(float deltaTime, unsigned catchUpFrames);
    void ReleaseFrameStates();
    // Loads (movie_root_loads.cpp).
    void ProcessLoadMovieClip(GMvLoadQueueEntry* entry, GMvLoadStates* states, const GString& level0Path);
    void ProcessLoadVars(GMvLoadQueueEntry* entry, GMvLoadStates* states, const GString& level0Path);
    void LoadVars(GMvLoadQueueEntry* entry, const GString& data, int fileLength);
    // Routes a movie entry to the queue: nothing for null.
    void AddMovieLoadQueueEntry(std::unique_ptr<GMvLoadQueueEntry> entry);
    // The URL an entry may open: not absolute, no scheme, no ".."; else one
    // warning and false.
    bool CheckLoadURL(const GMvLoadQueueEntry& entry) const;
    template <class Iterator>
    void RunActions(Iterator& it);
    float RunTimers(float next);

    GMemoryHeap* pHeap;
    GASRefCountCollector Collector;
    // After the collector: entries hold script values, so the queue goes first.
    ActionQueueType Actions;
    GMvCharacterFactory* pCharacterFactory = nullptr;
    unsigned ActionLimit = DefaultActionLimit;
    std::vector<GPtr<GMvASCharacter>> TopmostLevelCharacters;
    std::vector<GPtr<GMvSprite>> HitAreaHolders;
    // Sprites count themselves out of their nodes as they go, so the list
    // is declared before the levels.
    GMvRootMovieDefNode* pRootMovieDefNodes = nullptr;
    static void FreeRootNode(GMvRootMovieDefNode* node);
    // Refreshes the loading counters of the nodes that are not imported.
    void UpdateRootNodeLoadingStats();
    // The root goes: nodes drop their font managers and wait for their last sprite alone.
    void ReleaseRootNodeFontManagers();
    void OrphanRootNodes();
    std::vector<LevelInfo> Levels;  // ascending level numbers
    GMvSprite* pLevelZeroSprite = nullptr;
    GPtr<GMvMovieDefImpl> pLevelZeroDef;
    GMvLoaderImpl* pLoaderOverride = nullptr;  // not held

    GViewport Viewport;
    ScaleModeType ViewScaleMode = SM_ShowAll;
    AlignType ViewAlignment = Align_Center;
    GMvViewportMapping ViewMapping;
    GRect<float> SafeRect;
    std::vector<GPtr<GMvVideoProvider>> VideoProviders;
    GMvInputEventsQueue InputQueue;
    GMvMouseState MouseStates[GMvInputEventsQueue::MaxMice];
    void ProcessInput();
    GPoint<float> HostPointToTwips(float x, float y) const;

    GPtr<GMvStateBagImpl> pStateBag;
    GMvStateBag* pParentBag = nullptr;  // not held: the definition outlives its instances' use of it
    GPtr<GMvLog> pLogState;
    // What the movie's scripts and characters log goes through this.
    GPtr<GMvRepeatLimitLog> pLimitedLog;
    // Takes a log found with one reference and answers the limiter in its
    // place, with one reference, its target set to that log.
    GMvState* LimitLogState(GMvState* log) const;
    GPtr<GMvState> pHostEventHandler;
    GPtr<GMvFSCommandHandler> pCommandHandler;
    GPtr<GMvExternalInterface> pExternalInterfaceHandler;
    GPtr<GMvFontManagerStates> pFontStates;
    struct FontManagerEntry {
        GPtr<GMvMovieDefImpl> pDef;
        GPtr<GMvFontManager> pManager;
    };
    std::vector<FontManagerEntry> FontManagers;  // before the states they point at go
    GPtr<GMvTextAllocator> pSharedTextAllocator;
    GPtr<GMvAudioBase> pAudioState;
    GPtr<GSoundRenderer> pCurrentSoundRenderer;
    GPtr<GMvActionControl> pActionControl;

    uint64_t MovieClockMs = 0;
    uint64_t MovieClockRemainderUs = 0;  // kept so that short steps add up
    float PendingTime = 0;
    float FrameInterval = 1.0f / 12.0f;

    GColor BackgroundColor{0xFF000000u};
    unsigned MouseCursorCount = 1;
    DragState Drag;
    void* pUserData = nullptr;
    GMvASMouseListener* pMouseListener = nullptr;  // set by the script Mouse class; not held
    GPtr<GMvKeyboardState> pKeyboardState;

    std::unique_ptr<GASGlobalContext> pScriptContext;
    // The host's bound on Advances in a row whose script budget is spent
    // (0: none), and the count so far.
    unsigned StopAfterSpentFrames = 0;
    unsigned SpentFramesInARow = 0;
    unsigned GeneratedNameCount = 0;
    uint64_t StartTime = 0;
    uint64_t PauseTime = 0;
    // Owned; on the movie's heap, like the timers, so that its limit counts
    // a script that sets intervals without end.
    std::vector<GASIntervalTimer*, GHolderHeapAllocator<GASIntervalTimer*>> Timers;
    MovieValueInterface* pValueInterface;
    GASValue ExternalInterfaceRetVal;
    std::unique_ptr<std::map<std::string, InvokeAliasInfo>> InvokeAliases;  // made with the first alias
    std::map<std::string, std::vector<StickyVarNode>> StickyVariables;       // kept over restarts
    ReturnValueHolder ReturnHolder;
    int LastTimerId = 0;

    std::vector<std::unique_ptr<GMvLoadQueueEntry>> LoadQueue;
    int LoadEntryCounter = 0;

    GMvASCharacter* pPlayList = nullptr;
    GMvASCharacter* pOptimizedPlayList = nullptr;
    GMvASCharacter* pUnloadList = nullptr;  // each held
    GMvASCharacter* pUnloadTail = nullptr;
    uint32_t Flags = Flag_Initial;
    HeapLimit MemoryLimit;
    Clock* pClock;

    // Keyboard focus and tab order.
    GWeakPtr<GMvASCharacter> FocusedCharacter;
    // Whether the focused character's frame shows, as its _focusrect said
    // when it took the focus: a later change waits for the next focus.
    bool FocusFrameEnabled = false;
    GPtr<GMvCharacterHandle> pModalClip;
    TabOrderArray TabOrder;
    uint8_t TabOrderState = 0;  // bit 0 valid, bit 1 built with focus-enabled characters
    int16_t LastFocusKeyCode = 0;
    GMvIMECandidateListStyle IMECandidateStyle;
    GRect<float> LastFocusedRect;
    bool ProcessArrowKey(int16_t keyCode, ProcessFocusKeyInfo* info);
};

// Turns the change of one mouse's state since the last update into button
// events (press, release, release outside, roll and drag over and out) for
// the character that owns the mouse.
void GMv_GenerateMouseButtonEvents(unsigned mouseIndex, GMvMouseState* state);

// Gives a loader's movie definitions their instances: the runtime sits above
// the loader, so the loader is handed the way to make one. Their script
// worlds are built from classes (not held; null: every class a placeholder),
// which the player fills at start-up from the libraries above this one and
// keeps for as long as the loader makes movies.
void GMvInstallMovieInstances(GMvLoader* loader, const GASScriptClassTable* classes = nullptr);
void GMvInstallMovieInstances(GMvLoaderImpl* loader, const GASScriptClassTable* classes = nullptr);
