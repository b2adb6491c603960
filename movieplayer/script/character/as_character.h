#pragma once

// Script characters: the display instances that scripts can see and address
// (clips, buttons, text fields), and the handles through which script values
// point at them. A handle outlives its character and finds a character again
// by its absolute path.
//
// They live with the script machine because script values hold them and
// characters are script objects; what they need of the movie root (above
// this library) they reach through GMvCharacterRoot, which the root
// implements.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "movieplayer/display/character.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/display/event_id.h"
#include "movieplayer/display/geom_data.h"
#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_string.h"
#include "movieplayer/script/as_value.h"

class GMvMovieDefImpl;
class GMvMovieRoot;
class GMvASCharacter;
class GMvSprite;
class GASStringManager;
class GASActionBuffer;
class GASFunctionRef;
class GASFnCall;
using GASCFunctionPtr = void (*)(const GASFnCall& fn);

// What script characters ask of the movie root that shows them. The root
// outlives every character and handle made under it.
// What moved keyboard focus.
enum GMvFocusMovedType : int { GMvFocusMovedByMouse = 1, GMvFocusMovedByKeyboard = 2 };

class GMvCharacterRoot {
public:
    virtual GMvMovieRoot* GetMovieRoot() = 0;
    virtual GASStringManager* GetStringManager() = 0;
    // "instance1", "instance2", ...: one new name per call.
    virtual GASString CreateNewInstanceName() = 0;
    // The character at an absolute path ("_level0.a.b"); null when none.
    virtual GMvASCharacter* FindTarget(const GASString& path) = 0;
    virtual void SetDirtyFlag() = 0;
    virtual void AddToPlayList(GMvASCharacter* character) = 0;
    virtual void RemoveFromPlayList(GMvASCharacter* character) = 0;
    virtual void AddTopmostLevelCharacter(GMvASCharacter* character) = 0;
    virtual void RemoveTopmostLevelCharacter(GMvASCharacter* character) = 0;
    // The character is unloading: the drag and the focus let go of it.
    virtual void OnCharacterUnloading(GMvASCharacter* character) = 0;
    // The character's advance status changed: it joins or leaves the
    // optimised play list as CheckAdvanceStatus asks.
    virtual void ModifyOptimizedPlayList(GMvASCharacter* character) = 0;
    // The script drag under way (at most one per movie); null when none.
    virtual const GMvDragState* GetDragState() const = 0;
    // Mouse 0, twips in root space.
    virtual GPoint<float> GetMousePosition() const = 0;
    // The top-most character under the point (root space), skipping ignore;
    // null when none. The root answers once it hit-tests.
    virtual GMvASCharacter* GetTopMostEntity(const GPoint<float>& /*point*/, bool /*testAll*/,
                                             const GMvASCharacter* /*ignore*/)
    {
        return nullptr;
    }
    // The file URL of the movie the character was defined in; null when
    // not known.
    virtual const char* GetCharacterMovieURL(const GMvASCharacter* /*character*/) const { return nullptr; }
    // A key event reached a character: the script's key listener sees it
    // too. Nothing until the root keeps a keyboard state.
    virtual void UpdateKeyListeners(int /*keyCode*/, unsigned char /*asciiCode*/, unsigned /*wcharCode*/) {}
    // Loads scripts ask for, queued until the root's next load step: a
    // movie or image into (an empty URL: unload) or variables into the
    // character or level a path names, or the character given. Method: 0
    // none, 1 GET, 2 POST. Nothing without a load queue.
    virtual void AddLoadQueueEntry(const GASString& /*targetPath*/, const GASString& /*url*/, int /*method*/) {}
    virtual void AddVarLoadQueueEntry(const GASString& /*targetPath*/, const GASString& /*url*/, int /*method*/) {}
    virtual void AddLoadQueueEntry(GMvASCharacter* /*target*/, const char* /*url*/, int /*method*/) {}
    virtual void AddVarLoadQueueEntry(GMvASCharacter* /*target*/, const char* /*url*/, int /*method*/) {}
    // A named character was placed: the values the host kept for its path
    // are set on it.
    virtual void ResolveStickyVariables(GMvASCharacter* /*character*/) {}

    // The player-wide settings scripts set through _highquality,
    // _soundbuftime and _quality: kept and read back; drawing and sound do
    // not depend on them.
    struct PlayerSettings {
        int HighQuality = 1;  // 0, 1 or 2
        int32_t SoundBufTime = 5;  // seconds of sound buffered ahead
        const char* Quality = "HIGH";  // one of the quality names
    };
    PlayerSettings Settings;

protected:
    ~GMvCharacterRoot() = default;
};

// A counted name for a script character that may go away.
class GMvCharacterHandle : public GRefCountBase<GMvCharacterHandle, 2> {
public:
    // The name path is the parent's absolute path, ".", the name; or the
    // name alone without a parent.
    GMvCharacterHandle(const GASString& name, GMvASCharacter* parent, GMvASCharacter* character,
                       GMvCharacterRoot* root);

    // The live character; once it is gone, whatever now stands at the path.
    GMvASCharacter* ResolveCharacter() const;
    // Always by path.
    GMvASCharacter* ForceResolveCharacter() const;
    GMvASCharacter* GetCharacter() const { return pCharacter; }
    void SetCharacter(GMvASCharacter* character) { pCharacter = character; }
    void ReleaseCharacter() { pCharacter = nullptr; }

    const GASString& GetName() const { return Name; }
    const GASString& GetNamePath() const { return NamePath; }
    const GASString& GetOriginalName() const { return OriginalName; }
    void SetOriginalName(const GASString& name) { OriginalName = name; }
    // A new name under the parent; the placement name stays.
    void ChangeName(const GASString& name, GMvASCharacter* parent);
    void ResetName();

private:
    static GASString MakeNamePath(const GASString& name, GMvASCharacter* parent);

    GMvASCharacter* pCharacter;  // not held
    GMvCharacterRoot* pRoot;     // not held
    GASString Name;
    GASString NamePath;
    GASString OriginalName;
};

// The base of every character scripts can see. Requests on members that are
// not standard members go to the character's own script object, which the
// subclass supplies (none here).
class GMvASCharacter : public GMvCharacter, public GASObjectInterface {
public:
    enum : uint32_t {
        Flag_Visible = 0x1,
        Flag_Transparent = 0x2,
        Flag_NoAdvance = 0x4,
        Flag_NoAdvanceGlobal = 0x8,
        Flag_Enabled = 0x10,
        Flag_TabEnabled = 0x20,
        Flag_TabEnabledDefined = 0x40,
        Flag_FocusRect = 0x80,
        Flag_FocusRectDefined = 0x100,
        Flag_UseHandCursor = 0x200,
        Flag_UseHandCursorDefined = 0x400,
        Flag_HitTestDisable = 0x800,
        Flag_AcceptAnimMoves = 0x1000,
        Flag_TrackAsMenu = 0x2000,
        Flag_GeneratedName = 0x4000,
        Flag_UsedAsMask = 0x8000,
        Flag_StateChangeMask = 0x30000,
        Flag_AdvanceEveryFrame = 0x40000,
        Flag_InOptimizedList = 0x80000,
        Flag_TabIndexDefined = 0x100000,
        // tabEnabled and tabChildren were stored once: for-in lists them.
        Flag_TabEnabledStored = 0x200000,
        Flag_TabChildrenStored = 0x400000,
        // A script stored trackAsMenu: newer movies read it from then on.
        Flag_TrackAsMenuStored = 0x800000,
        Flag_Initial = 0x5011,
    };
    // Standard member numbers that this layer acts on.
    enum StandardMember {
        M_InvalidMember = -1,
        M_x = 0,
        M_y,
        M_xscale,
        M_yscale,
        M_currentframe,
        M_totalframes,
        M_alpha,
        M_visible,
        M_width,
        M_height,
        M_rotation,
        M_target,
        M_framesloaded,
        M_name,
        M_droptarget,
        M_url,
        M_highquality,
        M_focusrect,
        M_soundbuftime,
        M_quality,
        M_xmouse,
        M_ymouse,
        M_parent,
        M_blendMode,
        M_cacheAsBitmap,
        M_filters,
        M_enabled,
        M_trackAsMenu,
        M_lockroot,
        M_tabEnabled,
        M_tabIndex,
        M_useHandCursor,
        M_menu,
        M_focusEnabled,
        M_tabChildren,
        M_transform,
        M_scale9Grid,
        M_hitArea,
        M_hitTestDisable = 69,
        M_topmostLevel = 87,
        M_noAdvance = 88,
        M_version = 106,
        M_StandardMemberCount = 107,
        // The get- and set-property actions reach members up to this one.
        M_LastPropertyActionMember = M_ymouse,
        M_LastCommonMember = M_useHandCursor,
    };
    using GeomDataType = GMvGeomData;
    using ObjectType = GASObjectInterface::ObjectType;

    GMvASCharacter(GMvMovieDefImpl* movieDef, GMvCharacterRoot* root, GMvASCharacter* parent, int objectType,
                   uint32_t id = 0);
    ~GMvASCharacter() override;
    GMvASCharacter(const GMvASCharacter&) = delete;
    GMvASCharacter& operator=(const GMvASCharacter&) = delete;

    // Both bases are asked the kind of object; one answer for both.
    ObjectType GetObjectType() const override { return ObjectType(Type); }
    int GetCharacterType() const final { return Type; }
    GMvASCharacter* ToASCharacter() override { return this; }
    GMvMovieDefImpl* GetResourceMovieDef() const override { return pMovieDef; }
    GMvMovieRoot* GetMovieRoot() const override { return pRoot ? pRoot->GetMovieRoot() : nullptr; }
    void PayForWork(uint64_t units) const override;
    GMvCharacterRoot* GetCharacterRoot() const { return pRoot; }
    // Parents of script characters are script characters.
    GMvASCharacter* GetParent() const { return static_cast<GMvASCharacter*>(GMvCharacter::GetParent()); }
    // By the dynamic type: a character may claim the sprite's object type
    // without being one.
    GMvSprite* ToSprite() { return Type == Object_Sprite ? SpriteSelf() : nullptr; }
    const GMvSprite* ToSprite() const { return const_cast<GMvASCharacter*>(this)->ToSprite(); }
    void SetDirtyFlag()
    {
        if (pRoot) pRoot->SetDirtyFlag();
    }

    // Names and paths.
    // The handle, made on first use; null when none can be made (no root to
    // name it).
    GMvCharacterHandle* CreateCharacterHandle() const;
    GMvCharacterHandle* GetCharacterHandle() const { return pHandle.GetPtr(); }
    std::optional<GASString> GetName() const;
    std::optional<GASString> GetOriginalName() const;
    const char* GetCharacterName() override;
    void SetName(const GASString& name);
    void SetOriginalName(const GASString& name);
    // Takes over from's handle, so that script references to from reach
    // this character, which replaces it.
    void MoveNameHandle(GMvASCharacter* from);
    void NoteNameChanged();
    bool HasGeneratedName() const { return (CharFlags & Flag_GeneratedName) != 0; }
    // "_level0.a.b"; a parentless sprite is "_level<n>", any other
    // parentless character has no path.
    void GetAbsolutePath(std::string* out) const;
    std::string GetAbsolutePath() const
    {
        std::string s;
        GetAbsolutePath(&s);
        return s;
    }

    // Standard members: the table of names, and what each class supports
    // (bit n: member n, for members 0 to 31).
    static StandardMember GetStandardMemberConstant(const GASStringContext* sc, const GASString& name);
    static bool IsStandardMember(const GASStringContext* sc, const GASString& name)
    {
        return GetStandardMemberConstant(sc, name) != M_InvalidMember;
    }
    virtual uint32_t GetStandardMemberBitMask() const { return 0; }
    bool HasOwnStandardMember(StandardMember m) const
    {
        return m >= 0 && m <= M_LastCommonMember && (GetStandardMemberBitMask() & (1u << unsigned(m))) != 0;
    }
    static const char* GetStandardMemberName(StandardMember member);
    // Members 0 to 31 that the class mask holds: true when handled. A false
    // answer sends the request on to the script object, where the member is
    // an ordinary property. fromAction: the get- or set-property action,
    // which may name members 0 to 21 only.
    virtual bool SetStandardMember(StandardMember member, const GASValue& value, bool fromAction);
    virtual bool GetStandardMember(StandardMember member, GASValue* value, bool fromAction) const;
    // scale9Grid as scripts read it from version 8: a Rectangle of the grid
    // in pixels, undefined without one.
    bool GetScale9GridMember(GASValue* value) const;
    // "/a/b" below the root movie; empty for the root itself.
    std::string GetTargetPath() const;
    // Names of GRenderer::BlendType 0 to 14.
    static const char* GetBlendModeName(unsigned mode);

    // The script-object face.
    virtual GASObject* GetASObject() { return nullptr; }
    virtual const GASObject* GetASObject() const { return nullptr; }
    using GASObjectInterface::GetMember;
    using GASObjectInterface::GetMemberRaw;
    using GASObjectInterface::SetMemberRaw;
    // With the script extensions on, topmostLevel and noAdvance act on the
    // character before they are stored like any other member.
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
    void SetTopmostLevel(bool on);
    void SetNoAdvance(bool on);
    bool GetMember(GASEnvironment*, const GASString&, GASValue*) override { return false; }
    bool FindMember(GASStringContext* sc, const GASString& name, GASMember* out) override;
    bool DeleteMember(GASStringContext* sc, const GASString& name) override;
    bool SetMemberFlags(GASStringContext* sc, const GASString& name, uint16_t flags) override;
    void VisitMembers(GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags,
                      const GASObjectInterface* instance = nullptr) const override;
    bool HasMember(GASStringContext* sc, const GASString& name, bool includePrototypes) override;
    bool SetMemberRaw(GASStringContext* sc, const GASString& name, const GASValue& value,
                      const GASPropFlags& flags = GASPropFlags()) override;
    bool GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out) override;
    void Set__proto__(GASStringContext* sc, GASObject* prototype) override;
    bool InstanceOf(GASEnvironment* env, const GASObject* prototype, bool includeInterfaces) const override;
    bool Watch(GASStringContext* sc, const GASString& name, const GASFunctionRef& fn, const GASValue& data) override;
    bool Unwatch(GASStringContext* sc, const GASString& name) override;
    // The character's own prototype link (no reference added).
    GASObject* Get__proto__() const { return pProto.GetPtr(); }
    void SetProtoToPrototypeOf(GASObjectInterface* ctor);

    // Visibility, alpha, blending, focus.
    bool GetVisible() const override { return (CharFlags & Flag_Visible) != 0; }
    virtual void SetVisible(bool visible);
    // A script hid the character: when it has the keyboard focus, the focus
    // leaves it at once (the listeners hear of it during the store).
    void OnHiddenByScript();
    void UpdateAlphaFlag() override;
    GRenderer::BlendType GetBlendMode() const override { return GRenderer::BlendType(BlendMode); }
    void SetBlendMode(GRenderer::BlendType mode) override { BlendMode = uint8_t(mode); }
    bool IsUsedAsMask() const override { return (CharFlags & Flag_UsedAsMask) != 0; }
    void SetStateChangeFlags(uint8_t flags) override
    {
        CharFlags = (CharFlags & ~uint32_t(Flag_StateChangeMask)) | ((uint32_t(flags) & 3u) << 16);
    }
    uint8_t GetStateChangeFlags() const override { return uint8_t((CharFlags & Flag_StateChangeMask) >> 16); }
    virtual bool IsTabable() const { return false; }
    virtual bool IsFocusRectEnabled() const;
    virtual bool IsFocusEnabled() const { return true; }
    virtual bool DoesAcceptMouseFocus() const { return false; }
    virtual GRect<float> GetFocusRect() const { return GetBounds(GMatrix2D()); }
    // Keyboard focus as the root moves it: a character hears of it, and may
    // refuse to let it go (clips override; others let go).
    enum FocusEventType { Focus_Lost = 0, Focus_Gained = 1 };
    // Runs onSetFocus or onKillFocus with the other character (null when
    // none).
    virtual void OnFocus(FocusEventType type, GMvASCharacter* other, GMvFocusMovedType moved);
    virtual void OnGettingKeyboardFocus() {}
    // A script asked to focus the character that has the focus: nothing is
    // sent (a text field selects its text again).
    virtual void OnFocusAskedAgain() {}
    virtual bool OnLosingKeyboardFocus(GMvASCharacter* /*newFocus*/, GMvFocusMovedType /*moved*/) { return true; }
    // Adds what takes part in the tab order; sprites add their children.
    // The first positive tab index met empties the array and sets
    // tabIndexFound; from then on only positive tab indices count.
    // tabChildren is null when not set.
    virtual void FillTabableArray(std::vector<GPtr<GMvASCharacter>>* /*array*/, bool* /*tabIndexFound*/,
                                  bool /*inclFocusEnabled*/, const GASValue* /*tabChildren*/)
    {
    }
    // The root movie this character belongs to: the top-most ancestor.
    virtual GMvASCharacter* GetASRootMovie(bool /*ignoreLockRoot*/ = false) const;
    // Scripts read back what they stored: tabEnabled as given, tabIndex
    // as a 32-bit integer (undefined until set).
    int32_t TabIndex = 0;
    GASValue TabEnabledValue;

    // Cloning and removal.
    void CopyPhysicalProperties(const GMvASCharacter* src);
    virtual void CloneInternalData(const GMvASCharacter* src);
    void CopyClipEventHandlers(const GMvASCharacter* src);
    // duplicateMovieClip: null for a depth outside 0..2130706429 or without
    // a parent sprite. Sprites place the copy; until they do, nothing is made.
    GMvASCharacter* CloneDisplayObject(const GASString& name, int64_t depth, const GASObjectInterface* initObject);
    static constexpr int64_t MaxCloneDepth = 2130706429;

    // Unloading: the character leaves the play lists, drag and focus, and
    // its handle stops pointing at it.
    bool OnUnloading() override;
    void OnEventUnload() override;
    void RemoveFromTopmostLevel() override;
    // Set once the character has left its display list: actions queued for
    // it are dropped.
    bool IsUnloaded() const { return (Flags & Flag_Unloaded) != 0; }
    void SetUnloaded(bool unloaded)
    {
        Flags = unloaded ? uint8_t(Flags | Flag_Unloaded) : uint8_t(Flags & ~Flag_Unloaded);
    }

    // The frame cycle's calls. CheckAdvanceStatus: 1 when the character
    // belongs on the optimised play list, -1 when it should leave it.
    virtual int CheckAdvanceStatus(bool /*inOptimizedList*/) { return 0; }
    virtual void PropagateNoAdvanceGlobalFlag() {}
    virtual void PropagateNoAdvanceLocalFlag() {}
    virtual void SetPause(bool /*pause*/) {}
    virtual void DetachChild(GMvASCharacter* /*child*/) {}
    virtual bool OnButtonEvent(const GMvEventId& id) { return OnEvent(id); }
    virtual int GetCursorType() const { return 0; }
    uint8_t RollOverCnt = 0;  // mice over the character; wraps like the byte it is

    // Clip-event handlers attached by placements (onClipEvent / on blocks):
    // one list per event, run in the order attached. Key-down and key-up
    // handlers serve every key; key-press handlers only their own.
    // Several bits in the id's code attach the handler to each, lowest first.
    void SetClipEventHandlers(const GMvEventId& id, const GASValue& handler);
    void SetSingleClipEventHandler(const GMvEventId& id, const GASValue& handler);
    bool HasClipEventHandler(const GMvEventId& id) const;
    // True when the event had handlers (whether or not they could run).
    bool InvokeClipEventHandlers(GASEnvironment* env, const GMvEventId& id);
    // The handlers attached for the event, in order; empty when none.
    using ClipEventHandlers = std::vector<GASValue, GHolderHeapAllocator<GASValue>>;
    const ClipEventHandlers* GetClipEventHandlers(const GMvEventId& id) const;

    // What queued actions run on.
    virtual bool ExecuteBuffer(GASActionBuffer* /*buffer*/) { return true; }
    // The attached handlers, then the handler member of the event's name
    // (onPress, ...). True when anything ran.
    virtual bool ExecuteEvent(const GMvEventId& id);
    // Calls with this character as this; false only for a null function.
    virtual bool ExecuteFunction(const GASFunctionRef& function, const std::vector<GASValue>& args);
    virtual bool ExecuteCFunction(GASCFunctionPtr function, const std::vector<GASValue>& args);
    // getDepth(): the display depth less 16384, of this or the target.
    static void CharacterGetDepth(const GASFnCall& fn);

    // Display callback run when the character is drawn.
    void SetDisplayCallback(void (*callback)(void*), void* data)
    {
        pDisplayCallback = callback;
        pDisplayCallbackData = data;
    }
    void DoDisplayCallback()
    {
        if (pDisplayCallback) pDisplayCallback(pDisplayCallbackData);
    }

    // The geometry scripts see: the cache when a script has changed it,
    // otherwise read off the matrix without making a cache.
    void GetGeomData(GeomDataType& out) const
    {
        out = pGeomData ? *pGeomData : GeomDataType::FromMatrix(Matrix);
    }
    void SetGeomData(const GeomDataType& data)
    {
        if (!pGeomData) pGeomData = GMakeOnHolderHeap<GeomDataType>(this);
        *pGeomData = data;
    }
    bool HasGeomData() const { return pGeomData != nullptr; }
    bool GetAcceptAnimMoves() const override { return (CharFlags & Flag_AcceptAnimMoves) != 0; }
    // Script changes of placement pass false: the timeline stops moving the
    // character, and the cache exists for the change to land in.
    void SetAcceptAnimMoves(bool accept) override;
    // When this is the root's dragged character: moves it under the mouse
    // (plus the centre delta, inside the drag bounds) through _x and _y.
    void DoMouseDrag();

    uint32_t CharFlags = Flag_Initial;
    // Play list: next toward older entries, previous toward the head.
    GMvASCharacter* pPlayNext = nullptr;  // play list, not held
    GMvASCharacter* pPlayPrev = nullptr;
    GMvASCharacter* pPlayNextOpt = nullptr;  // optimised play list, or the unload queue

    // Keeps a copy of grid in slot (none: empties it) and the grid flag in
    // step; true when the character gained or lost its grid.
    bool StoreScale9Grid(std::unique_ptr<GMvScale9Grid>& slot, const GMvScale9Grid* grid);

private:
    // The sprite this character is, by its dynamic type: a virtual call
    // rather than a cast, as every step of a path asks.
    virtual GMvSprite* SpriteSelf() { return nullptr; }
    void SetFlag(uint32_t bit, bool on) { CharFlags = on ? (CharFlags | bit) : (CharFlags & ~bit); }
    static bool ExtensionsOn(const GASEnvironment* env);
    bool SetGeometryMember(StandardMember member, const GASValue& value, GASEnvironment* env);
    void SetTriState(uint32_t valueFlag, uint32_t definedFlag, const GASValue& value, GASEnvironment* env);
    // _highquality, _soundbuftime or _quality into the root's settings.
    void SetPlayerSetting(StandardMember member, const GASValue& value, GASEnvironment* env);

    GMvMovieDefImpl* pMovieDef;  // not held: the movie outlives its characters
    GMvCharacterRoot* pRoot;  // not held
    int Type;
    mutable GPtr<GMvCharacterHandle> pHandle;
    // On the character's heap, the movie's, as the clip events below: a
    // script that makes clips without end grows them.
    GHolderHeapPtr<GeomDataType> pGeomData;
    struct ClipEventList {
        GMvEventId Id;
        ClipEventHandlers Handlers;
    };
    // One list per event (a few per clip: looked up in order).
    std::vector<ClipEventList, GHolderHeapAllocator<ClipEventList>> ClipEvents;
    GPtr<GASObject> pProto;
    uint8_t BlendMode = 0;
    void (*pDisplayCallback)(void*) = nullptr;
    void* pDisplayCallbackData = nullptr;
};
