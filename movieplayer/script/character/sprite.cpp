#include "movieplayer/script/character/sprite.h"
#include "movieplayer/script/character/movieclip_object.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/loader/character_def.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/timeline_snapshot.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_string_manager.h"
#include "movieplayer/script/character/named_shape.h"

namespace {

constexpr unsigned AllFrames = 0xFFFFFFFFu;

bool IsSpriteDef(const GMvCharacterDef* def)
{
    return def && (def->GetResourceTypeCode() >> 8) == GMvResource::RT_SpriteDef;
}

}  // namespace

GMvSprite::GMvSprite(GMvTimelineDef* def, GMvMovieDefImpl* movieDef, GMvCharacterRoot* root, GMvSprite* parent,
                     uint32_t id, bool loadedSeparately)
    : GMvASCharacter(movieDef, root, parent, Object_Sprite, id), pDef(def)
{
    if (IsSpriteDef(def)) {
        if (const GMvScale9Grid* grid = static_cast<GMvSpriteDef*>(def)->pScale9Grid.get()) SetScale9Grid(grid);
        SpriteFlags |= SpriteFlag_SpriteDefInstance;
    }
    if (loadedSeparately) SpriteFlags |= SpriteFlag_LoadedSeparately;
    InitActionsExecuted.resize(GetFrameCount(), 0);  // in place, on the clip's heap
    if (parent) {
        pSpriteRoot = parent->pSpriteRoot;
        AcquireRootNode();
        SetUpScriptEnvironment();
    }
}

GMvSprite::~GMvSprite()
{
    ReleaseDisplayLinks();
    DeleteActiveSounds();
    DisplayList.Clear();
    // Values on the stack may still name the clip's children.
    pEnvironment.reset();
    // Last: the node may hold the only reference to the definitions the
    // children above were made of.
    ReleaseRootNode();
}

void GMvSprite::LogSpriteError(const char* format, ...) const
{
    GMvLog* log = pSpriteRoot ? pSpriteRoot->GetSpriteLog() : nullptr;
    if (!log) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log->LogError("%s", text);
}

unsigned GMvSprite::GetFrameCount() const
{
    return pDef ? pDef->GetFrameCount() : 0;
}

unsigned GMvSprite::GetLoadingFrame() const
{
    if (!pDef) return 0;
    // A timeline may hold more ShowFrames than it declares; playing past
    // the count would run frames that have no init-action slot.
    const bool fromNode = pRootNode && !pRootNode->Imported && pRootNode->pTimeline == pDef;
    const unsigned loaded = fromNode ? pRootNode->LoadingFrame : pDef->GetLoadingFrame();
    return std::min(loaded, pDef->GetFrameCount());
}

// Root nodes

void GMvSprite::AcquireRootNode()
{
    if (pRootNode || !pSpriteRoot) return;
    GMvASCharacter* parent = GetParent();
    GMvMovieDefImpl* bindDef = GetResourceMovieDef();
    const bool separately = (SpriteFlags & SpriteFlag_LoadedSeparately) != 0;
    const bool imported = parent && !separately && parent->GetResourceMovieDef() != bindDef;
    if (parent && !separately && !imported) return;
    pRootNode = pSpriteRoot->AcquireRootNode(bindDef, imported);
}

void GMvSprite::ReleaseRootNode()
{
    GMvRootMovieDefNode* node = pRootNode;
    pRootNode = nullptr;
    if (!node || node->SpriteCount == 0) return;
    if (--node->SpriteCount == 0 && node->pFree) node->pFree(node);
}

void GMvSprite::SetRootNodeLoadingStat(unsigned bytesLoaded, unsigned loadingFrame)
{
    if (!pRootNode) return;
    pRootNode->BytesLoaded = bytesLoaded;
    pRootNode->LoadingFrame = pRootNode->Imported ? 0 : loadingFrame;
}

unsigned GMvSprite::GetBytesLoaded() const
{
    for (const GMvASCharacter* c = this; c; c = c->GetParent()) {
        const GMvSprite* s = c->ToSprite();
        if (s && s->pRootNode) return s->pRootNode->BytesLoaded;
    }
    return 0;
}

unsigned GMvSprite::GetClipVersion() const
{
    return pDef && pDef->GetVersion() ? pDef->GetVersion() : 8;
}

bool GMvSprite::IsMadeEmpty() const
{
    return pDef && pDef->IsEmptyClip() && GetClipVersion() >= GMvClipDefaultsVersion;
}

GMvFontManager* GMvSprite::GetFontManager() const
{
    for (const GMvASCharacter* c = this; c; c = c->GetParent()) {
        const GMvSprite* s = c->ToSprite();
        if (s && s->pRootNode) return s->pRootNode->pFontManager;
    }
    return nullptr;
}

// Levels

void GMvSprite::SetLevel(int level)
{
    Level = level;
    if (GMvCharacterRoot* root = GetCharacterRoot()) {
        char name[64];
        std::snprintf(name, sizeof name, "_level%d", level);
        SetName(root->GetStringManager()->CreateString(name));
    }
}

void GMvSprite::OnInsertionAsLevel(int level)
{
    Level = level;
    if (level == 0) CharFlags |= Flag_FocusRect | Flag_FocusRectDefined;
    if (GMvCharacterRoot* root = GetCharacterRoot()) root->AddToPlayList(this);
    AdjustOptimizedPlayList(this);
}

void GMvSprite::ForceShutdown()
{
    if (GMvCharacterRoot* root = GetCharacterRoot()) root->RemoveFromPlayList(this);
}

// Timeline

void GMvSprite::AdvanceFrame(bool nextFrame, float /*framePos*/)
{
    if ((CharFlags & (Flag_NoAdvance | Flag_NoAdvanceGlobal)) || GMvDisplayList::IsParkedDepth(Depth)) return;
    // Script run by the frame may remove the clip.
    GPtr<GMvSprite> hold(this);
    if (nextFrame) {
        CheckActiveSounds();
        if (PlayState != Stopped && pDef) {
            // A stream that could not start is dropped from the timeline.
            GPtr<GMvSoundStreamDef> stream(pDef->GetSoundStream());
            if (stream && !stream->ProcessSwfFrame(GetMovieRoot(), CurrentFrame, this)) pDef->SetSoundStream(nullptr);
        }
    }
    // The script drag follows the mouse between frames too.
    DoMouseDrag();
    if (!nextFrame) return;
    const GMvEventId enterFrame(GMvEventId::Event_EnterFrame);
    if (PlayState == Stopped) {
        OnEvent(enterFrame);
    } else {
        if (IncrementFrameAndCheckForLoop()) {
            ExecuteInitActionFrameTags(CurrentFrame);
            OnEvent(enterFrame);
            ExecuteFrameTags(CurrentFrame);
        } else {
            OnEvent(enterFrame);
        }
    }
    if (CurrentFrame == 0) DisplayList.UnloadMarkedObjects();
}

bool GMvSprite::IncrementFrameAndCheckForLoop()
{
    const unsigned previous = CurrentFrame;
    const unsigned loading = GetLoadingFrame();
    const unsigned count = GetFrameCount();
    ++CurrentFrame;
    if ((loading < count || (pDef && !pDef->LoopsAtEnd())) && CurrentFrame >= loading) {
        CurrentFrame = loading ? loading - 1 : 0;
    } else if (CurrentFrame >= count) {
        CurrentFrame = 0;
        SpriteFlags |= SpriteFlag_Looped;
        if (count > 1) {
            DisplayList.MarkAllEntriesForRemoval(0);
            MarkDirty();
        } else {
            SetPlayState(Stopped);
        }
    }
    return CurrentFrame != previous;
}

void GMvSprite::GotoFrame(unsigned target)
{
    const unsigned loading = GetLoadingFrame();
    if (loading == 0) {
        PlayState = Stopped;
        return;
    }
    // Later movies go nowhere for a frame past the timeline's last; earlier
    // ones, and frames not loaded yet, go to the last loaded frame.
    if (target >= GetFrameCount() && pDef->GetVersion() >= GMvLaterMovieVersion) return;
    target = std::min(target, loading - 1);
    SetStreamingSound(nullptr);
    GPtr<GMvSprite> hold(this);
    if (target < CurrentFrame) {
        if (target == 0) {
            DisplayList.MarkAllEntriesForRemoval(0);
            CurrentFrame = 0;
        } else {
            DisplayList.MarkAllEntriesForRemoval(target - 1);
            GMvTimelineSnapshot snapshot(GMvTimelineSnapshot::Backward);
            snapshot.AddFrames(pDef, 0, target - 1);
            CurrentFrame = target;
            snapshot.Execute(this);
        }
        ExecuteFrameTags(target);
        DisplayList.UnloadMarkedObjects();
    } else if (target > CurrentFrame) {
        if (target > 1 && target > CurrentFrame + 1) {
            GMvTimelineSnapshot snapshot(GMvTimelineSnapshot::Forward);
            snapshot.AddFrames(pDef, CurrentFrame + 1, target - 1);
            for (unsigned f = CurrentFrame + 1; f < target; ++f) ExecuteInitActionFrameTags(f);
            CurrentFrame = target;
            snapshot.Execute(this);
        } else {
            CurrentFrame = target;
        }
        ExecuteFrameTags(target);
    }
    PlayState = Stopped;
    MarkDirty();
}

bool GMvSprite::GotoLabeledFrame(const char* label, int offset)
{
    unsigned frame = 0;
    if (pDef && label && pDef->GetLabeledFrame(label, &frame, true)) {
        // Negative results clamp to frame 0 rather than wrapping.
        const int64_t target = int64_t(frame) + offset;
        GotoFrame(target < 0 ? 0u : unsigned(std::min<int64_t>(target, AllFrames)));
        return true;
    }
    const std::string path = GetAbsolutePath();
    if (GMvLog* log = pSpriteRoot ? pSpriteRoot->GetSpriteLog() : nullptr)
        log->LogWarning("Error: %s, MovieImpl::GotoLabeledFrame('%s') unknown label\n", path.c_str(),
                        label ? label : "");
    return false;
}

void GMvSprite::Restart()
{
    GPtr<GMvSprite> hold(this);
    DisplayList.MarkAllEntriesForRemoval(0);
    CurrentFrame = 0;
    SpriteFlags &= uint8_t(~SpriteFlag_Looped);
    PlayState = Playing;
    ExecuteFrameTags(0);
    DisplayList.UnloadMarkedObjects();
    MarkDirty();
}

void GMvSprite::SetPlayState(int state)
{
    PlayState = state == Stopped ? Stopped : Playing;
    if (!GMvDisplayList::IsParkedDepth(Depth) && !IsUnloaded()) AdjustOptimizedPlayList(this);
    if (PlayState == Stopped) SetStreamingSound(nullptr);
}

void GMvSprite::ExecuteFrameTags(unsigned frame)
{
    if (!pDef || frame >= GetLoadingFrame()) return;
    GPtr<GMvSprite> hold(this);
    ExecuteInitActionFrameTags(frame);
    const GMvTimelineDef::Frame tags = pDef->GetPlaylist(frame);
    for (unsigned i = 0; i < tags.GetTagCount(); ++i)
        if (GASExecuteTag* tag = tags.GetTag(i)) tag->ExecuteOn(this);
}

void GMvSprite::ExecuteInitActionFrameTags(unsigned frame)
{
    if (!pDef || frame >= InitActionsExecuted.size() || InitActionsExecuted[frame]) return;
    GMvTimelineDef::Frame tags;
    if (!pDef->GetInitActions(&tags, frame) || tags.GetTagCount() == 0) return;
    for (unsigned i = 0; i < tags.GetTagCount(); ++i)
        if (GASExecuteTag* tag = tags.GetTag(i)) tag->Execute(this);
    InitActionsExecuted[frame] = 1;
}

void GMvSprite::ExecuteImportedInitActions(GMvMovieDefImpl* imported, GMvTimelineDef* importedData)
{
    if (!imported || !importedData) return;
    // Movies may import each other in a circle: the nesting is bounded.
    if (ImportNesting >= MaxImportNesting) {
        LogSpriteError("Error: %s, imported init actions nest deeper than %u movies\n", GetAbsolutePath().c_str(),
                       MaxImportNesting);
        return;
    }
    GPtr<GMvSprite> hold(this);
    ++ImportNesting;
    GMvTimelineDef::Frame tags;
    for (unsigned index = 0; importedData->GetInitActions(&tags, index); ++index) {
        for (unsigned i = 0; i < tags.GetTagCount(); ++i) {
            GASExecuteTag* tag = tags.GetTag(i);
            if (!tag) continue;
            if (tag->IsInitImportActionsTag())
                tag->ExecuteImported(this, imported);
            else
                tag->ExecuteWithPriority(this, Priority_ImportedInit);
        }
    }
    --ImportNesting;
    MarkDirty();
}

void GMvSprite::CallFrameActions(unsigned frame)
{
    if (frame == AllFrames || frame >= GetLoadingFrame() || !pDef) {
        LogSpriteError("Error: %s, CallFrame('%d') - unknown frame\n", GetAbsolutePath().c_str(), int(frame));
        return;
    }
    if (!pSpriteRoot) return;
    GPtr<GMvSprite> hold(this);
    unsigned previous = 0;
    const unsigned session = pSpriteRoot->StartActionSession(&previous);
    const GMvTimelineDef::Frame tags = pDef->GetPlaylist(frame);
    for (unsigned i = 0; i < tags.GetTagCount(); ++i)
        if (GASExecuteTag* tag = tags.GetTag(i); tag && tag->IsActionTag()) tag->Execute(this);
    pSpriteRoot->RestoreActionSession(previous);
    pSpriteRoot->DoActionsForSession(session);
}

void GMvSprite::AddActionBuffer(GASActionBuffer* buffer, int priority)
{
    if (pSpriteRoot && buffer) pSpriteRoot->QueueActionBuffer(this, buffer, priority);
}

bool GMvSprite::ExecuteBuffer(GASActionBuffer* buffer)
{
    if (IsUnloaded()) return false;
    GMvASCharacter::ExecuteBuffer(buffer);
    if (buffer)
        if (GASEnvironment* env = GetASEnvironment()) {
            if (GASGlobalContext* gc = env->GetGC())
                gc->RunFrameScript(env, buffer);
            else
                buffer->Execute(env);
        }
    return true;
}

bool GMvSprite::ExecuteEvent(const GMvEventId& id)
{
    if (id.Id == GMvEventId::Event_Load) {
        Flags = uint8_t(Flags & ~Flag_SpriteLoad);
        if (!GetAcceptAnimMoves() && !(SpriteFlags & SpriteFlag_LoadEventEnabled)) return false;
    }
    if (IsUnloaded()) return false;
    const bool ran = GMvASCharacter::ExecuteEvent(id);
    if (id.Id == GMvEventId::Event_Unload) {
        // The handlers ran; the root finishes the removal later.
        SetUnloaded(true);
        if (pSpriteRoot) pSpriteRoot->AddToUnloadQueue(this);
    }
    return ran;
}

// Advance status

int GMvSprite::CheckAdvanceStatus(bool inOptimizedList)
{
    bool needs = false;
    if (!(CharFlags & (Flag_NoAdvance | Flag_NoAdvanceGlobal)) && !IsMarkedForRemove()) {
        needs = PlayState == Playing || HasEventHandler(GMvEventId::Event_EnterFrame) ||
                (pSpriteRoot && pSpriteRoot->IsDragCharacter(this)) || GetActiveSoundCount() != 0;
    }
    if (needs && !inOptimizedList) return 1;
    if (!needs && inOptimizedList) return -1;
    return 0;
}

void GMvSprite::AdjustOptimizedPlayList(GMvASCharacter* character)
{
    if (pSpriteRoot && character) pSpriteRoot->ModifyOptimizedPlayList(character);
}

void GMvSprite::RecheckAdvance()
{
    if (!GMvDisplayList::IsParkedDepth(Depth) && !IsUnloaded()) AdjustOptimizedPlayList(this);
}

void GMvSprite::PropagateNoAdvanceGlobalFlag()
{
    const bool on = (CharFlags & Flag_NoAdvanceGlobal) != 0;
    for (unsigned i = 0; i < DisplayList.GetCount(); ++i) {
        GMvCharacter* ch = DisplayList.GetCharacter(i);
        if (!ch || !ch->IsScriptCharacter()) continue;
        auto* child = dynamic_cast<GMvASCharacter*>(ch);
        if (!child) continue;
        child->CharFlags = on ? (child->CharFlags | Flag_NoAdvanceGlobal) : (child->CharFlags & ~Flag_NoAdvanceGlobal);
        child->PropagateNoAdvanceGlobalFlag();
        AdjustOptimizedPlayList(child);
    }
}

void GMvSprite::PropagateNoAdvanceLocalFlag()
{
    const bool on = (CharFlags & Flag_NoAdvance) != 0;
    for (unsigned i = 0; i < DisplayList.GetCount(); ++i) {
        GMvCharacter* ch = DisplayList.GetCharacter(i);
        if (!ch || !ch->IsScriptCharacter()) continue;
        auto* child = dynamic_cast<GMvASCharacter*>(ch);
        if (!child) continue;
        child->CharFlags = on ? (child->CharFlags | Flag_NoAdvance) : (child->CharFlags & ~Flag_NoAdvance);
        child->PropagateNoAdvanceLocalFlag();
        AdjustOptimizedPlayList(child);
    }
}

void GMvSprite::SetVisible(bool visible)
{
    GMvASCharacter::SetVisible(visible);
    const bool wanted = !visible && pSpriteRoot && pSpriteRoot->IsNoInvisibleAdvance();
    const bool current = (CharFlags & Flag_NoAdvanceGlobal) != 0;
    if (wanted != current) {
        CharFlags = wanted ? (CharFlags | Flag_NoAdvanceGlobal) : (CharFlags & ~Flag_NoAdvanceGlobal);
        AdjustOptimizedPlayList(this);
        GMvASCharacter* parent = GetParent();
        if (parent && !(parent->CharFlags & Flag_NoAdvanceGlobal)) PropagateNoAdvanceGlobalFlag();
    }
    MarkDirty();
}

void GMvSprite::SetStateChangeFlags(uint8_t flags)
{
    GMvASCharacter::SetStateChangeFlags(flags);
    for (unsigned i = 0; i < DisplayList.GetCount(); ++i)
        if (GMvCharacter* ch = DisplayList.GetCharacter(i)) ch->SetStateChangeFlags(flags);
}

// Load and unload

void GMvSprite::QueueEvent(GMvASCharacter* character, uint32_t code, int priority)
{
    if (pSpriteRoot) pSpriteRoot->QueueEvent(character, GMvEventId(code), priority);
}

bool GMvSprite::HasClipEventHandler(uint32_t code) const
{
    if (code > GMvEventId::Event_LastClipEvent) return GMvASCharacter::HasClipEventHandler(GMvEventId(code));
    for (uint32_t bits = code; bits; bits &= bits - 1)
        if (GMvASCharacter::HasClipEventHandler(GMvEventId(bits & (~bits + 1)))) return true;
    if (!pClipEvents) return false;
    for (const GMvSwfEvent& e : *pClipEvents)
        if (e.Event.Id & code) return true;
    return false;
}

bool GMvSprite::OnEventLoad()
{
    QueueEvent(this, GMvEventId::Event_Load,
               HasClipEventHandler(GMvEventId::Event_Load) ? Priority_Frame : Priority_Load);
    Flags = uint8_t(Flags | Flag_SpriteLoad);
    ExecuteFrameTags(0);
    // A clip made again at a hit area's path becomes that hit area.
    if (std::vector<GPtr<GMvSprite>>* holders = pSpriteRoot ? pSpriteRoot->GetHitAreaHolders() : nullptr) {
        const std::vector<GPtr<GMvSprite>> copy = *holders;
        for (const GPtr<GMvSprite>& holder : copy)
            if (holder->GetHitArea() == this) holder->SetHitArea(this);
    }
    return true;
}

void GMvSprite::ExecuteFrame0Events()
{
    if (SpriteFlags & SpriteFlag_FrameZeroEventsDone) return;
    SpriteFlags |= SpriteFlag_FrameZeroEventsDone;
    OnEventLoad();
}

bool GMvSprite::OnUnloading()
{
    GMvASCharacter::OnUnloading();
    RemoveFromHitAreaHolders();
    MarkDirty();
    const bool allGone = DisplayList.UnloadAll();
    if (allGone && !HasEventHandler(GMvEventId::Event_Unload)) return true;
    if ((Flags & Flag_SpriteLoad) && !GetAcceptAnimMoves()) QueueEvent(this, GMvEventId::Event_Load, Priority_Frame);
    QueueEvent(this, GMvEventId::Event_Unload, Priority_Frame);
    return false;
}

void GMvSprite::OnEventUnload()
{
    DeleteActiveSounds();
    RemoveFromHitAreaHolders();
    MarkDirty();
    DisplayList.Clear();
    GMvASCharacter::OnEventUnload();
}

void GMvSprite::DetachChild(GMvASCharacter* child)
{
    if (child) DisplayList.RemoveCharacter(child);
}

// Children

std::optional<GASString> GMvSprite::InternName(const char* name) const
{
    GMvCharacterRoot* root = GetCharacterRoot();
    if (!root) return std::nullopt;
    return name ? root->GetStringManager()->CreateString(name)
                : GASString(root->GetStringManager()->GetEmptyStringNode());
}

GMvCharacter* GMvSprite::CreateChild(const GMvSpriteRoot::CreateInfo& info, uint32_t id, bool named)
{
    // A clip that places itself, directly or through others, would nest
    // without end: children are made only to a fixed depth.
    unsigned nesting = 1;
    for (const GMvCharacter* p = GetParent(); p && nesting < MaxChildNesting; p = p->GetParent()) ++nesting;
    if (nesting >= MaxChildNesting) {
        LogSpriteError("Error: clips nest %u deep; character %d is not placed in %s\n", MaxChildNesting,
                       int(id & 0xFFFFu), GetAbsolutePath().c_str());
        return nullptr;
    }
    if (IsSpriteDef(info.pCharDef) || (info.pCharDef && dynamic_cast<GMvTimelineDef*>(info.pCharDef))) {
        // On the parent's heap, the movie's, so that clips count against its
        // memory limit.
        GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
        return new (heap ? heap : GMemory::pGlobalHeap)
            GMvSprite(static_cast<GMvTimelineDef*>(info.pCharDef), info.pMovieDef, GetCharacterRoot(), this, id);
    }
    if (!info.pCharDef) return nullptr;
    if (named && GMvNamedShape::IsNamedShapeDef(info.pCharDef)) {
        GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
        return new (heap ? heap : GMemory::pGlobalHeap)
            GMvNamedShape(info.pCharDef, info.pMovieDef, GetCharacterRoot(), this, id);
    }
    if (GMvCharacterFactory* factory = pSpriteRoot ? pSpriteRoot->GetCharacterFactory() : nullptr)
        if (GMvCharacter* ch = factory->CreateCharacter(info, this, id)) return ch;
    return info.pCharDef->CreateCharacterInstance(this, id, info.pMovieDef);
}

uint32_t GMvSprite::GetIdAtDepth(int depth) const
{
    const GMvCharacter* ch = DisplayList.GetCharacterAtDepth(depth);
    return ch ? ch->GetId() : GMvCharPosInfo::InvalidId;
}

GMvCharacter* GMvSprite::AddDisplayObject(const GMvCharPosInfo& pos, const GASString& name,
                                          const GASObjectInterface* initObject, unsigned addFlags,
                                          GMvASCharacter* source)
{
    return AddDisplayObject(pos, name, nullptr, initObject, AllFrames, addFlags & AddFlag_Replace, nullptr, source);
}

GMvCharacter* GMvSprite::AddDisplayObject(const GMvCharPosInfo& pos, const GASString& name,
                                          const GMvSwfEventArray* events, const GASObjectInterface* initObject,
                                          unsigned createFrame, unsigned placeFlags,
                                          const GMvSpriteRoot::CreateInfo* createInfo, GMvASCharacter* cloneFrom)
{
    GMvSpriteRoot::CreateInfo info;
    if (createInfo)
        info = *createInfo;
    else if (pSpriteRoot)
        info = pSpriteRoot->GetSpriteCreateInfo(GetResourceMovieDef(), pos.Id);
    if (!info.pCharDef) {
        LogSpriteError("%s, GMvSprite::AddDisplayObject(): unknown cid = %d\n", GetAbsolutePath().c_str(),
                       int(pos.Id & 0xFFFFu));
        return nullptr;
    }
    const bool fromTimeline = (placeFlags & Place_Timeline) != 0;
    const unsigned frame = createFrame == AllFrames ? CurrentFrame : createFrame;
    bool replaceFlag = true;
    if (fromTimeline) {
        bool marked = false;
        GMvCharacter* existing = DisplayList.GetCharacterAtDepth(pos.Depth, &marked);
        bool reuse = false;
        bool occupied = false;
        if (marked) {
            replaceFlag = (placeFlags & AddFlag_Replace) != 0;
            reuse = existing != nullptr;
        } else if (!existing) {
            replaceFlag = (placeFlags & AddFlag_Replace) != 0;
        } else if (!existing->GetAcceptAnimMoves()) {
            return nullptr;  // script has taken the depth over
        } else {
            replaceFlag = (placeFlags & AddFlag_Replace) != 0;
            reuse = true;
            occupied = true;
        }
        if (reuse && existing->Depth >= -1 && existing->GetId() == pos.Id) {
            bool namesAgree = true;
            if (existing->IsScriptCharacter()) {
                auto* ch = dynamic_cast<GMvASCharacter*>(existing);
                const std::optional<GASString> original = ch ? ch->GetOriginalName() : std::nullopt;
                if (!name.IsEmpty())
                    namesAgree = original && *original == name;
                else
                    namesAgree = !original || original->IsEmpty() || (ch && ch->HasGeneratedName());
            }
            if (namesAgree) {
                replaceFlag = true;
                if (existing->CreateFrame == frame) {
                    GMvCharPosInfo copy = pos;
                    if (!(pos.Flags & GMvCharPosInfo::Flag_HasBlendMode) && existing->GetBlendMode() != GRenderer::Blend_None) {
                        copy.BlendMode = 0;
                        copy.Flags |= GMvCharPosInfo::Flag_HasBlendMode;
                    }
                    if (!(pos.Flags & GMvCharPosInfo::Flag_HasCxform) && !existing->Cxform.IsIdentity()) {
                        copy.Cxform = GRenderer::Cxform();
                        copy.Flags |= GMvCharPosInfo::Flag_HasCxform;
                    }
                    existing->SetMarkedForRemove(false);
                    MoveDisplayObject(copy);
                    return nullptr;
                }
            }
        }
        // A placement without the move flag onto a depth that is in use is
        // ignored: the occupant stays, and no second object shares its depth.
        if (occupied) return nullptr;
    }

    MarkDirty();
    GPtr<GMvCharacter> created = GPtr<GMvCharacter>::Adopt(CreateChild(info, pos.Id, !name.IsEmpty()));
    if (!created) return nullptr;
    // A script placing characters in a loop pays for each as for the
    // actions the work would take, so its budget ends the loop in time.
    PayForWork(CreationWork);
    GMvCharacter* ch = created.GetPtr();
    GMvASCharacter* script = ch->IsScriptCharacter() ? dynamic_cast<GMvASCharacter*>(ch) : nullptr;
    GMvSprite* clip = script ? script->ToSprite() : nullptr;

    ch->Flags = uint8_t(ch->Flags & ~GMvCharacter::Flag_Scale9Grid);
    for (GMvCharacter* p = this; p; p = p->GetParent())
        if (p->GetScale9Grid()) {
            ch->Flags = uint8_t(ch->Flags | GMvCharacter::Flag_Scale9Grid);
            ch->PropagateScale9GridExists();
            break;
        }

    const bool named = script && !name.IsEmpty();
    if (script) {
        // Generated names follow the order of placement, not of first use.
        if (named)
            script->SetOriginalName(name);
        else
            script->CreateCharacterHandle();
        if (cloneFrom) script->CloneInternalData(cloneFrom);
        if (!fromTimeline) script->SetAcceptAnimMoves(false);
    }
    ch->CreateFrame = frame;

    if (script && events && !events->empty()) {
        if (clip) clip->SetClipEvents(events);
        for (const GMvSwfEvent& e : *events) {
            if (fromTimeline && (e.Event.Id & GMvEventId::Event_Initialize) && e.ActionSize != 0 && e.pActions &&
                e.pActions[0] != 0)
                QueueEvent(script, GMvEventId::Event_Initialize, Priority_Initialize);
        }
    }

    unsigned session = 0;
    unsigned previous = 0;
    if (script && pSpriteRoot) {
        session = pSpriteRoot->StartActionSession(&previous);
        QueueClassSteps(script, initObject, fromTimeline);
        pSpriteRoot->RestoreActionSession(previous);
    }
    if (script) {
        if (GMvCharacterRoot* root = GetCharacterRoot()) root->AddToPlayList(script);
        AdjustOptimizedPlayList(script);
    }
    DisplayList.AddDisplayObject(pos, ch, (placeFlags & ~unsigned(AddFlag_Replace)) | (replaceFlag ? 1u : 0u));

    if (script && !fromTimeline && pSpriteRoot) {
        pSpriteRoot->DoActionsForSession(session);
        if (clip && clip->HasEventHandler(GMvEventId::Event_Load)) clip->SpriteFlags |= SpriteFlag_LoadEventEnabled;
    } else if (clip) {
        clip->SpriteFlags |= SpriteFlag_LoadEventEnabled;
    }
    if (named && clip && name == "hitArea") SetHitArea(clip);
    // Host values kept for the path reach clips made by script as well.
    if (named)
        if (GMvCharacterRoot* root = GetCharacterRoot()) root->ResolveStickyVariables(script);
    return ch;
}

void GMvSprite::ReplaceDisplayObject(const GMvCharPosInfo& pos, const GASString& name)
{
    GMvSpriteRoot::CreateInfo info;
    if (pSpriteRoot) info = pSpriteRoot->GetSpriteCreateInfo(GetResourceMovieDef(), pos.Id);
    if (!info.pCharDef) {
        LogSpriteError("%s, Sprite::ReplaceDisplayObject(): unknown cid = %d\n", GetAbsolutePath().c_str(),
                       int(pos.Id & 0xFFFFu));
        return;
    }
    MarkDirty();
    GPtr<GMvCharacter> created = GPtr<GMvCharacter>::Adopt(CreateChild(info, pos.Id, !name.IsEmpty()));
    if (!created) return;
    created->CreateFrame = CurrentFrame;
    ReplaceDisplayObject(pos, created.GetPtr(), name);
}

void GMvSprite::ReplaceDisplayObject(const GMvCharPosInfo& pos, GMvCharacter* character, const GASString& name)
{
    if (!character) return;
    GMvASCharacter* script =
        character->IsScriptCharacter() ? dynamic_cast<GMvASCharacter*>(character) : nullptr;
    if (script && !name.IsEmpty()) script->SetName(name);
    character->Flags = uint8_t(character->Flags & ~GMvCharacter::Flag_Scale9Grid);
    for (GMvCharacter* p = this; p; p = p->GetParent())
        if (p->GetScale9Grid()) {
            character->Flags = uint8_t(character->Flags | GMvCharacter::Flag_Scale9Grid);
            character->PropagateScale9GridExists();
            break;
        }
    DisplayList.ReplaceDisplayObject(pos, character);
    MarkDirty();
    if (script && !name.IsEmpty())
        if (GMvCharacterRoot* root = GetCharacterRoot()) root->ResolveStickyVariables(script);
}

void GMvSprite::MoveDisplayObject(const GMvCharPosInfo& pos)
{
    DisplayList.MoveDisplayObject(pos);
    MarkDirty();
}

void GMvSprite::RemoveDisplayObject(int depth, uint32_t id)
{
    DisplayList.RemoveDisplayObject(depth, id);
    MarkDirty();
}

void GMvSprite::ClearDisplayList()
{
    DisplayList.Clear();
    MarkDirty();
}

bool GMvSprite::ReplaceChildCharacter(GMvASCharacter* oldChild, GMvASCharacter* newChild)
{
    if (!oldChild || !newChild) return false;
    if (DisplayList.GetDisplayIndex(oldChild->GetDepth()) < 0) return false;
    GPtr<GMvASCharacter> holdOld(oldChild);
    newChild->CopyPhysicalProperties(oldChild);
    GMvSprite* oldClip = oldChild->ToSprite();
    GMvSprite* newClip = newChild->ToSprite();
    if (oldClip && newClip)
        newClip->SpriteFlags = uint8_t((newClip->SpriteFlags & ~SpriteFlag_LockRoot) |
                                       (oldClip->SpriteFlags & SpriteFlag_LockRoot));
    oldChild->OnUnloading();
    newChild->MoveNameHandle(oldChild);
    const int index = DisplayList.GetDisplayIndex(oldChild->GetDepth());
    if (index < 0) return false;
    DisplayList.ReplaceDisplayObjectAtIndex(unsigned(index), newChild);
    MarkDirty();
    return true;
}

// The timeline interface

void GMvSprite::AddDisplayObject(const GMvPlaceObjectUnpackedData& placement, unsigned createFrame,
                                 unsigned placeFlags)
{
    // Names are interned in the movie's strings: without a root there is
    // nothing to name children with.
    const std::optional<GASString> name = InternName(placement.Name);
    if (!name) return;
    // Place_Removed passes through: the snapshot removes such an add itself.
    AddDisplayObject(placement.Pos, *name, placement.EventHandlers, nullptr, createFrame, placeFlags | Place_Timeline,
                     nullptr, nullptr);
}

void GMvSprite::MoveDisplayObject(const GMvPlaceObjectUnpackedData& placement)
{
    MoveDisplayObject(placement.Pos);
}

void GMvSprite::ReplaceDisplayObject(const GMvPlaceObjectUnpackedData& placement)
{
    if (const std::optional<GASString> name = InternName(placement.Name)) ReplaceDisplayObject(placement.Pos, *name);
}
