#include "movieplayer/movie/movie_root.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "movieplayer/display/display_list.h"
#include "movieplayer/display/event.h"
#include "movieplayer/binding/font_manager.h"
#include "movieplayer/kernel/float_convert.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/loader/movie_states.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/services/interval_timer.h"
#include "movieplayer/services/keyboard_state.h"
#include "movieplayer/sound/audio_base.h"
#include "movieplayer/sound/sound_renderer.h"
#include "movieplayer/movie/ime_manager_base.h"
#include "movieplayer/textlayout/text_allocator.h"

namespace {

class MonotonicClock : public GMvMovieRoot::Clock {
public:
    uint64_t GetTicks() override { return Now(); }
    uint64_t GetProfileTicks() override { return Now(); }

private:
    static uint64_t Now()
    {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
    }
};

// A limit the heap can hold (its limits are 32-bit).
unsigned ToHeapLimit(size_t bytes)
{
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(bytes);
}

// The states Advance refreshes, in one lookup.
enum CachedState {
    CS_UserEvents,
    CS_FSCommand,
    CS_ExternalInterface,
    CS_ActionControl,
    CS_Log,
    CS_FontLib,
    CS_FontMap,
    CS_FontProvider,
    CS_Translator,
    CS_Audio,
    CS_Count
};
const unsigned kCachedStateTypes[CS_Count] = {GMvState_UserEventHandler,
                                              GMvState_FSCommandHandler,
                                              GMvState_ExternalInterface,
                                              GMvState_ActionControl,
                                              GMvState_Log,
                                              GMvState_FontLib,
                                              GMvState_FontMap,
                                              GMvState_FontProvider,
                                              GMvState_Translator,
                                              GMvState_Audio};

}  // namespace

// The script world shares the flag word (SetRootFlags): its bits must be ours.
static_assert(GASGlobalContext::RootFlag_VerboseAction == GMvMovieRoot::Flag_VerboseAction);
static_assert(GASGlobalContext::RootFlag_SuppressActionErrors == GMvMovieRoot::Flag_SuppressActionErrors);
static_assert(GASGlobalContext::RootFlag_NoInvisibleAdvance == GMvMovieRoot::Flag_NoInvisibleAdvance);
static_assert(GASGlobalContext::RootFlag_OptAdvanceListInvalid == GMvMovieRoot::Flag_PlayListStale);

// Creation and destruction

GMvMovieRoot::Clock* GMvMovieRoot::GetDefaultClock()
{
    static MonotonicClock clock;
    return &clock;
}

GMvMovieRoot::GMvMovieRoot(GMemoryHeap* heap, const GASScriptClassTable* classes)
    : pHeap(heap ? heap : GMemory::pGlobalHeap), Actions(pHeap), pValueInterface(new MovieValueInterface(this)),
      pClock(GetDefaultClock())
{
    pStateBag = GPtr<GMvStateBagImpl>::Adopt(new (pHeap) GMvStateBagImpl(nullptr));
    pKeyboardState = GPtr<GMvKeyboardState>::Adopt(new (pHeap) GMvKeyboardState);
    // Its Key and Mouse hear this root's keys and mouse from the start.
    pScriptContext = std::make_unique<GASGlobalContext>(pHeap, &Collector, classes, this);
    pScriptContext->SetRootFlags(&Flags);
    pFontStates = GPtr<GMvFontManagerStates>::Adopt(new (pHeap) GMvFontManagerStates(this));
    // Off the movie's heap: definitions its loads make hold it, and may
    // outlive the root.
    pLimitedLog = GPtr<GMvRepeatLimitLog>::Adopt(new GMvRepeatLimitLog);
    StartTime = SystemMs();
    MemoryLimit.pRoot = this;
}

GMvMovieRoot::~GMvMovieRoot()
{
    // The order matters: characters and timers may still reach the script
    // world and the states while they go.
    if (pHeap && MemoryLimit.pRoot == this && pHeap != GMemory::pGlobalHeap) pHeap->SetLimitHandler(nullptr);
    {
        GPtr<GMvState> state = GPtr<GMvState>::Adopt(GetStateAddRef(GMvIMEManagerBase::StateTypeNumber));
        auto* ime = dynamic_cast<GMvIMEManagerBase*>(state.GetPtr());
        if (ime && ime->IsMovieActive(this)) ime->ClearActiveMovie();
    }
    FontManagers.clear();
    ReleaseRootNodeFontManagers();
    pFontStates = nullptr;
    if (pLevelZeroSprite && pScriptContext) {
        // Strings still alive when the manager goes are reported against the movie.
        GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(GetLogAddRef());
        pScriptContext->GetStringManager()->SetLeakReportLog(log.GetPtr(),
                                                             pLevelZeroDef ? pLevelZeroDef->GetFileURL() : "");
    }
    ShutdownTimers();
    InvokeAliases.reset();
    ClearStickyVariables();
    // Host values kept past the movie read as undefined from here on.
    pValueInterface->Detach();
    pValueInterface = nullptr;
    ReturnHolder = ReturnValueHolder();
    ExternalInterfaceRetVal.SetUndefined();
    if (pLevelZeroSprite) pLevelZeroSprite->StopActiveSounds();
    for (auto it = Levels.rbegin(); it != Levels.rend(); ++it)
        if (it->pSprite) it->pSprite->ForceShutdown();
    ReleaseTabOrder();
    pModalClip = nullptr;
    {
        // Clips that go from here look for themselves in the list.
        std::vector<GPtr<GMvSprite>> holders;
        holders.swap(HitAreaHolders);
    }
    // A clip that an action still holds outlives the levels; when it goes
    // it must find no links into clips already gone.
    UnlinkPlayLists();
    Levels.clear();
    TopmostLevelCharacters.clear();
    pLevelZeroSprite = nullptr;
    if (pScriptContext) pScriptContext->SetMovieRoot(nullptr);
    ReleaseUnloadList();
    if (pScriptContext) pScriptContext->PreClean(false);
    pKeyboardState = nullptr;
    Actions.Clear();
    Collector.ForceCollect();
    OrphanRootNodes();
}

GMvSprite* GMvMovieRoot::CreateLevelZeroSprite(GMvMovieDefImpl* def)
{
    GMvSprite* sprite = new (pHeap) GMvSprite(def ? def->GetDataDef() : nullptr, def, this, nullptr, 0x40000);
    if (!sprite) return nullptr;
    sprite->SetSpriteRoot(this);
    // Named "_level0" from the start, so paths and trace(this) name the level.
    sprite->SetLevel(0);
    return sprite;
}

GMvSpriteRoot::CreateInfo GMvMovieRoot::GetSpriteCreateInfo(GMvMovieDefImpl* bindDef, uint32_t id)
{
    CreateInfo info;
    if (!bindDef) return info;
    const GMvMovieDefImpl::CharacterCreateInfo found = bindDef->GetCharacterCreateInfo(id);
    info.pCharDef = found.pCharDef;
    info.pMovieDef = found.pMovieDef;
    return info;
}

GMvSpriteRoot::ExportLookup GMvMovieRoot::GetExportedCreateInfo(GMvMovieDefImpl* movieDef, const char* name,
                                                                 CreateInfo* out, uint32_t* id)
{
    if (!movieDef || !name || !out) return Export_NotFound;
    GMvResourceBindData data;
    if (!movieDef->GetExportedResource(&data, name) || !data.pResource) return Export_NotFound;
    // Character definitions carry bit 15 in their type code.
    if (!(data.pResource->GetResourceTypeCode() & 0x8000u)) return Export_NotCharacter;
    GMvMovieDefImpl* owner = data.pBinding ? data.pBinding->GetOwnerDefImpl() : nullptr;
    if (!owner) owner = movieDef;
    // The id by the exact name; a name matched in another letter case
    // places the definition under the "any" id.
    const uint32_t found = owner->GetExportedResourceIdByName(name);
    out->pCharDef = static_cast<GMvCharacterDef*>(data.pResource.GetPtr());
    out->pMovieDef = owner;
    if (id) *id = found;
    return Export_Found;
}

uint32_t GMvMovieRoot::GetMovieBytes(GMvMovieDefImpl* movieDef, bool loadedOnly) const
{
    if (!movieDef || !movieDef->GetDataDef()) return 0;
    if (loadedOnly) return movieDef->GetBindData() ? movieDef->GetBindData()->GetBytesLoaded() : 0;
    const GMvMovieDataDef::LoadTaskData* data = movieDef->GetDataDef()->GetLoadTaskData();
    return data ? data->GetHeader().FileLength : 0;
}

void GMvMovieRoot::QueueActionBuffer(GMvASCharacter* character, GASActionBuffer* buffer, int priority)
{
    if (GMvActionEntry* entry = Actions.InsertEntry(priority)) entry->SetAction(character, buffer);
}

void GMvMovieRoot::QueueEvent(GMvASCharacter* character, const GMvEventId& id, int priority)
{
    if (GMvActionEntry* entry = Actions.InsertEntry(priority)) entry->SetAction(character, id);
}

const char* GMvMovieRoot::GetExportName(GMvMovieDefImpl* bindDef, uint32_t id)
{
    return bindDef ? bindDef->GetNameOfExportedResource(id) : nullptr;
}

void GMvMovieRoot::QueueFunction(GMvASCharacter* character, const GASFunctionRef& function, int priority)
{
    if (GMvActionEntry* entry = Actions.InsertEntry(priority)) entry->SetAction(character, function);
}

void GMvMovieRoot::QueueCFunction(GMvASCharacter* character, GASCFunctionPtr function,
                                  const std::vector<GASValue>& args, int priority)
{
    if (GMvActionEntry* entry = Actions.InsertEntry(priority)) entry->SetAction(character, function, &args);
}

GMvLog* GMvMovieRoot::GetSpriteLog() const
{
    // The lookup answers the limiter, which the root holds, whenever the
    // host has a log.
    GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(GetLogAddRef());
    return log ? pLimitedLog.GetPtr() : nullptr;
}

GMvState* GMvMovieRoot::LimitLogState(GMvState* log) const
{
    // The host may set or change its log at any time; the root holds the
    // limiter, the limiter the host's log. Every line the movie causes, its
    // loads' included, passes the one limiter.
    if (!log || !pLimitedLog || log == pLimitedLog.GetPtr()) return log;
    auto* target = dynamic_cast<GMvLog*>(log);
    if (!target) return log;
    pLimitedLog->SetTarget(target);
    log->Release();
    pLimitedLog->AddRef();
    return pLimitedLog.GetPtr();
}

GMvMovieRoot* GMvMovieRoot::CreateInstance(GMvMovieDefImpl* def, const GMvMovieDef::MemoryParams& params,
                                           bool initFirstFrame, const GASScriptClassTable* classes)
{
    if (!def || !GMemory::pGlobalHeap) return nullptr;
    GMemoryHeap::HeapDesc desc = params.Desc;
    desc.Flags |= GMemoryHeap::HeapFlag_NoLocks | GMemoryHeap::HeapFlag_TinyBlocks;
    if (def->GetBindData() && (def->GetBindData()->GetLoadFlags() & 0x10000000u))
        desc.Flags |= GMemoryHeap::HeapFlag_DebugHeap;
    desc.HeapId = 3;
    desc.Limit = InitialHeapLimit;
    const char* shortName = G_GetShortFilename(def->GetFileURL());
    const std::string name = std::string("MovieView \"") + (shortName ? shortName : "") + "\"";
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap(name.c_str(), desc);
    if (!heap) return nullptr;

    GMvMovieRoot* root = new (heap) GMvMovieRoot(heap, classes);
    if (!root) {
        heap->Release();
        return nullptr;
    }
    heap->ReleaseOnFree(root);
    root->MemoryLimit.pRoot = root;
    root->MemoryLimit.HostLimit = params.Desc.Limit;
    root->MemoryLimit.GrowthFactor = params.HeapLimitMultiplier;
    root->MemoryLimit.LimitNow = heap->GetLimit();
    heap->SetLimitHandler(&root->MemoryLimit);
    root->pScriptContext->GetExecutionGuard().pHeadroom = &root->MemoryLimit;
    root->Collector.SetParams(params.FramesBetweenCollections, params.MaxCollectionRoots);

    GMvSprite* sprite = root->CreateLevelZeroSprite(def);
    if (!sprite) {
        root->Release();
        return nullptr;
    }
    // The limiter the movie's own load passed its lines through goes on
    // with the movie's: one limiter for all the movie causes.
    if (auto* loadLog = dynamic_cast<GMvRepeatLimitLog*>(def->GetLoadLog())) root->pLimitedLog = loadLog;
    root->SetLevelMovie(0, sprite);
    sprite->Release();
    root->RegisterAuxASClasses();
    if (initFirstFrame) root->Advance(0.0f, 0);
    return root;
}

namespace {
class RootInstanceCreator : public GMvMovieInstanceCreator {
public:
    explicit RootInstanceCreator(const GASScriptClassTable* classes) : pClasses(classes) {}
    GMvMovieView* CreateInstance(GMvMovieDefImpl* def, const GMvMovieDef::MemoryParams& params,
                                 bool initFirstFrame) const override
    {
        return GMvMovieRoot::CreateInstance(def, params, initFirstFrame, pClasses);
    }

private:
    const GASScriptClassTable* pClasses;
};
}  // namespace

void GMvInstallMovieInstances(GMvLoaderImpl* loader, const GASScriptClassTable* classes)
{
    if (!loader) return;
    // One creator per table, made once: loaders keep a plain pointer to it.
    static std::mutex creatorsLock;
    static std::map<const GASScriptClassTable*, std::unique_ptr<RootInstanceCreator>> creators;
    std::lock_guard<std::mutex> hold(creatorsLock);
    auto& creator = creators[classes];
    if (!creator) creator = std::make_unique<RootInstanceCreator>(classes);
    loader->SetInstanceCreator(creator.get());
}

void GMvInstallMovieInstances(GMvLoader* loader, const GASScriptClassTable* classes)
{
    if (loader) GMvInstallMovieInstances(loader->GetLoaderImpl(), classes);
}

// Small operations

GASString GMvMovieRoot::CreateNewInstanceName()
{
    ++GeneratedNameCount;
    const std::string name = "instance" + std::to_string(GeneratedNameCount);
    return pScriptContext->GetStringManager()->CreateString(name.c_str(), unsigned(name.size()));
}

GASStringManager* GMvMovieRoot::GetStringManager()
{
    return pScriptContext->GetStringManager();
}

GMvTextAllocator* GMvMovieRoot::GetTextAllocator()
{
    if (!pSharedTextAllocator)
        pSharedTextAllocator = GPtr<GMvTextAllocator>::Adopt(new (pHeap) GMvTextAllocator(pHeap));
    return pSharedTextAllocator.GetPtr();
}

void GMvMovieRoot::SetBackgroundAlpha(float alpha)
{
    // Out-of-range and NaN alphas clamp rather than wrap.
    const double a = std::isnan(alpha) ? 0.0 : std::clamp(double(alpha), 0.0, 1.0);
    const unsigned byte = GSaturatingCast<unsigned>(a * 255.0);
    BackgroundColor = GColor((BackgroundColor.Raw & 0x00FFFFFFu) | (byte << 24));
}

bool GMvMovieRoot::GetDirtyFlag(bool doReset)
{
    const bool dirty = (Flags & Flag_DirtyFlag) != 0;
    if (doReset) Flags &= ~uint32_t(Flag_DirtyFlag);
    return dirty;
}

void GMvMovieRoot::SetState(unsigned type, GMvState* state)
{
    if (pStateBag) pStateBag->SetState(type, state);
}

GMvState* GMvMovieRoot::GetStateAddRef(unsigned type) const
{
    GMvState* state = pStateBag ? pStateBag->GetStateAddRef(type) : nullptr;
    if (!state) {
        const GMvStateBag* parent = pParentBag ? pParentBag : pLevelZeroDef.GetPtr();
        state = parent ? parent->GetStateAddRef(type) : nullptr;
    }
    return type == GMvState_Log ? LimitLogState(state) : state;
}

void GMvMovieRoot::GetStatesAddRef(GMvState** states, const unsigned* types, unsigned count) const
{
    if (pStateBag) pStateBag->GetStatesAddRef(states, types, count);
    const GMvStateBag* parent = pParentBag ? pParentBag : pLevelZeroDef.GetPtr();
    if (parent) parent->GetStatesAddRef(states, types, count);
    for (unsigned i = 0; i < count; ++i)
        if (types[i] == GMvState_Log) states[i] = LimitLogState(states[i]);
}

void GMvMovieRoot::RegisterAuxASClasses()
{
    GASStringContext sc(pScriptContext.get());
    // Type 28 (class registrar) is never set here; type 35 (video) has no classes yet.
    GPtr<GMvState> audio = GPtr<GMvState>::Adopt(GetStateAddRef(GMvAudioBase::StateTypeNumber));
    if (auto* a = dynamic_cast<GMvAudioBase*>(audio.GetPtr())) a->RegisterASClasses(pScriptContext.get(), &sc);
}

GMvLoaderImpl* GMvMovieRoot::GetLoaderImpl() const
{
    if (pLoaderOverride) return pLoaderOverride;
    return pLevelZeroDef ? pLevelZeroDef->GetLoaderImpl() : nullptr;
}

// Levels

float GMvMovieRoot::SanitizeInterval(float seconds)
{
    // A frame rate of 0, below 0 or NaN plays at 1 fps; one too high to
    // measure plays at 1000 fps, so that no step divides by 0.
    if (!(seconds > 0) || !std::isfinite(seconds)) return 1.0f;
    return std::max(seconds, 0.001f);
}

bool GMvMovieRoot::SetLevelMovie(int level, GMvSprite* sprite)
{
    if (!sprite) return false;
    auto it = std::lower_bound(Levels.begin(), Levels.end(), level,
                               [](const LevelInfo& l, int value) { return l.Level < value; });
    if (it != Levels.end() && it->Level == level) return false;
    Flags |= Flag_LevelsChanged;
    LevelInfo info;
    info.Level = level;
    info.pSprite = sprite;
    Levels.insert(it, info);
    if (!sprite->GetSpriteRoot()) sprite->SetSpriteRoot(this);
    sprite->OnInsertionAsLevel(level);
    AddToPlayList(sprite);
    if (level == 0) {
        pLevelZeroSprite = sprite;
        pLevelZeroDef = sprite->GetResourceMovieDef();
        if (pLevelZeroDef) {
            // The clamped interval: a rate of 0 must not stop the clock.
            const float rate = pLevelZeroDef->GetFrameRate();
            FrameInterval = SanitizeInterval(rate > 0 ? 1.0f / rate : 0.0f);
            const std::string url = pLevelZeroDef->GetFileURL() ? pLevelZeroDef->GetFileURL() : "";
            const size_t cut = url.find_last_of("/\\");
            Level0Path = cut == std::string::npos ? std::string() : url.substr(0, cut + 1);
            if (!(Flags & Flag_HostViewport)) {
                GViewport view;
                view.SurfaceWidth = view.ViewWidth = int(pLevelZeroDef->GetWidth());
                view.SurfaceHeight = view.ViewHeight = int(pLevelZeroDef->GetHeight());
                SetViewport(view);
            }
        }
    }
    Flags |= Flag_NeedMouseUpdate;
    return true;
}

bool GMvMovieRoot::ReleaseLevelMovie(int level)
{
    // Unload events may queue actions that run before the movie goes; they
    // may also change the levels, so the entry is found again afterwards.
    const auto unload = [this](const GPtr<GMvSprite>& sprite) {
        sprite->OnEventUnload();
        DoActions();
        sprite->ForceShutdown();
        RemoveFromPlayList(sprite.GetPtr());
        auto it = std::find_if(Levels.begin(), Levels.end(),
                               [&](const LevelInfo& l) { return l.pSprite.GetPtr() == sprite.GetPtr(); });
        if (it != Levels.end()) Levels.erase(it);
        if (pLevelZeroSprite == sprite.GetPtr()) pLevelZeroSprite = nullptr;
    };
    if (level == 0) {
        ShutdownTimers();
        while (!Levels.empty()) {
            const GPtr<GMvSprite> sprite = Levels.back().pSprite;
            if (!sprite) {
                Levels.pop_back();
                continue;
            }
            unload(sprite);
        }
        pLevelZeroSprite = nullptr;
        FrameInterval = 1.0f / 12.0f;
    } else {
        auto it = std::find_if(Levels.begin(), Levels.end(), [&](const LevelInfo& l) { return l.Level == level; });
        if (it == Levels.end()) return false;
        const GPtr<GMvSprite> sprite = it->pSprite;
        if (sprite)
            unload(sprite);
        else
            Levels.erase(it);
    }
    Flags |= Flag_LevelsChanged | Flag_DirtyFlag;
    return true;
}

GMvSprite* GMvMovieRoot::GetLevelMovie(int level) const
{
    for (const LevelInfo& l : Levels)
        if (l.Level == level) return l.pSprite.GetPtr();
    return nullptr;
}

// The movie as a whole: level 0.

unsigned GMvMovieRoot::GetCurrentFrame() const
{
    return pLevelZeroSprite ? pLevelZeroSprite->GetCurrentFrame() : 0;
}

bool GMvMovieRoot::HasLooped() const
{
    return pLevelZeroSprite ? pLevelZeroSprite->HasLooped() : false;
}

void GMvMovieRoot::GotoFrame(unsigned frame)
{
    if (pLevelZeroSprite) pLevelZeroSprite->GotoFrame(frame);
}

bool GMvMovieRoot::GotoLabeledFrame(const char* label, int offset)
{
    if (!pLevelZeroSprite) return false;
    unsigned frame = 0;
    GMvMovieDataDef* data = pLevelZeroDef ? pLevelZeroDef->GetDataDef() : nullptr;
    if (label && data && data->GetLabeledFrame(label, &frame, false)) {
        // A frame before the first is no frame: wrapping would seek far ahead.
        const int64_t target = int64_t(frame) + offset;
        GotoFrame(target < 0 ? 0u : unsigned(std::min<int64_t>(target, 0xFFFFFFFFll)));
        return true;
    }
    GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(GetLogAddRef());
    if (log) log->LogMessageByType(GMvLog::Log_ScriptError, "Error: MovieImpl::GotoLabeledFrame('%s') unknown label\n",
                                   label ? label : "");
    return false;
}

void GMvMovieRoot::SetPlayState(PlayState state)
{
    if (pLevelZeroSprite) pLevelZeroSprite->SetPlayState(state);
}

GMvMovie::PlayState GMvMovieRoot::GetPlayState() const
{
    return pLevelZeroSprite ? PlayState(pLevelZeroSprite->GetPlayState()) : Stopped;
}

void GMvMovieRoot::SetVisible(bool visible)
{
    if (pLevelZeroSprite) pLevelZeroSprite->SetVisible(visible);
}

bool GMvMovieRoot::GetVisible() const
{
    return pLevelZeroSprite ? pLevelZeroSprite->GetVisible() : false;
}

// Top-most level characters

namespace {

// The character and its ancestors, the one without a parent first.
void BuildParentChain(GMvASCharacter* ch, std::vector<GMvASCharacter*>* chain)
{
    chain->clear();
    for (GMvASCharacter* c = ch; c; c = c->GetParent()) chain->push_back(c);
    std::reverse(chain->begin(), chain->end());
}

int LevelOfChainRoot(GMvASCharacter* root)
{
    GMvSprite* sprite = root ? root->ToSprite() : nullptr;
    return sprite ? sprite->GetLevel() : -1;
}

}  // namespace

void GMvMovieRoot::AddTopmostLevelCharacter(GMvASCharacter* ch)
{
    if (!ch) return;
    if (GMvSprite* sprite = ch->ToSprite())
        if (sprite->GetLevel() >= 0) return;
    std::vector<GMvASCharacter*> chain, other;
    BuildParentChain(ch, &chain);
    const int level = LevelOfChainRoot(chain.front());
    size_t at = TopmostLevelCharacters.size();
    for (size_t i = 0; i < TopmostLevelCharacters.size(); ++i) {
        GMvASCharacter* e = TopmostLevelCharacters[i].GetPtr();
        if (e == ch) return;
        BuildParentChain(e, &other);
        if (other.front() != chain.front()) {
            if (LevelOfChainRoot(other.front()) > level) {
                at = i;
                break;
            }
            continue;
        }
        size_t k = 0;
        while (k < chain.size() && k < other.size() && chain[k] == other[k]) ++k;
        // One is an ancestor of the other: they do not order each other.
        if (k == chain.size() || k == other.size()) continue;
        if (chain[k]->GetDepth() < other[k]->GetDepth()) {
            at = i;
            break;
        }
    }
    // Make sure the character is not already further on in the list.
    for (size_t i = at; i < TopmostLevelCharacters.size(); ++i)
        if (TopmostLevelCharacters[i].GetPtr() == ch) return;
    TopmostLevelCharacters.insert(TopmostLevelCharacters.begin() + std::ptrdiff_t(at), GPtr<GMvASCharacter>(ch));
}

void GMvMovieRoot::RemoveTopmostLevelCharacter(GMvASCharacter* ch)
{
    auto it = std::find_if(TopmostLevelCharacters.begin(), TopmostLevelCharacters.end(),
                           [ch](const GPtr<GMvASCharacter>& p) { return p.GetPtr() == ch; });
    if (it != TopmostLevelCharacters.end()) TopmostLevelCharacters.erase(it);
}

void GMvMovieRoot::DisplayTopmostLevelCharacters(GMvDisplayContext& context)
{
    const GMatrix2D* savedMatrix = context.pParentMatrix;
    const GRenderer::Cxform* savedCxform = context.pParentCxform;
    // By index and held: drawing must not be able to pull the list from under it.
    for (size_t i = 0; i < TopmostLevelCharacters.size(); ++i) {
        const GPtr<GMvASCharacter> ch = TopmostLevelCharacters[i];
        GMvASCharacter* parent = ch->GetParent();
        const GMatrix2D matrix = parent ? parent->GetWorldMatrix() : GMatrix2D();
        const GRenderer::Cxform cxform = parent ? parent->GetWorldCxform() : GRenderer::Cxform();
        context.pParentMatrix = &matrix;
        context.pParentCxform = &cxform;
        ch->Display(context);
    }
    context.pParentMatrix = savedMatrix;
    context.pParentCxform = savedCxform;
}

// The action queue

namespace {
// The scripts run while it is open share one frame's action budget.
class FrameBudgetScope {
public:
    explicit FrameBudgetScope(GASGlobalContext* gc) : pGuard(gc ? &gc->GetExecutionGuard() : nullptr)
    {
        if (pGuard) pGuard->BeginFrame();
    }
    ~FrameBudgetScope()
    {
        if (pGuard) pGuard->EndFrame();
    }
    FrameBudgetScope(const FrameBudgetScope&) = delete;
    FrameBudgetScope& operator=(const FrameBudgetScope&) = delete;
    bool IsSpent() const { return pGuard && pGuard->IsFrameSpent(); }

private:
    GASGlobalContext::ExecutionGuard* pGuard;
};
}  // namespace

template <class Iterator>
void GMvMovieRoot::RunActions(Iterator& it)
{
    // A script may release the last reference to the movie while it runs.
    GPtr<GMvMovieRoot> hold(this);
    const FrameBudgetScope frame(pScriptContext.get());
    unsigned ran = 0;
    while (ran < ActionLimit) {
        // Once the frame's scripts have spent its budget (which logged it),
        // what is queued waits for the next frame.
        if (frame.IsSpent()) return;
        GMvActionEntry* entry = it.getNext();
        if (!entry) return;
        entry->Execute(this);
        ++ran;
    }
    if (!it.HasMore()) return;
    GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(GetLogAddRef());
    if (log)
        log->LogMessageByType(GMvLog::Log_ScriptError,
                              "Error: %u queued actions ran in one pass; the rest wait for the next pass\n", ran);
}

void GMvMovieRoot::DoActions()
{
    ActionQueueIterator it(&Actions);
    RunActions(it);
}

void GMvMovieRoot::DoActionsForSession(unsigned sessionId)
{
    ActionQueueSessionIterator it(&Actions, sessionId);
    RunActions(it);
}

// Play lists and the unload queue

void GMvMovieRoot::AddToPlayList(GMvASCharacter* character)
{
    if (!character) return;
    // Already linked: adding again would make a loop.
    if (character == pPlayList || character->pPlayPrev) return;
    character->pPlayNext = pPlayList;
    character->pPlayPrev = nullptr;
    if (pPlayList) pPlayList->pPlayPrev = character;
    pPlayList = character;
    Flags |= Flag_DirtyFlag;
    if (!(character->CharFlags & GMvASCharacter::Flag_NoAdvance) && character->CheckAdvanceStatus(false) == 1)
        AddToOptimizedPlayList(character);
}

void GMvMovieRoot::UnlinkPlayLists()
{
    for (GMvASCharacter* c = pPlayList; c;) {
        GMvASCharacter* next = c->pPlayNext;
        c->pPlayNext = c->pPlayPrev = nullptr;
        if (c->CharFlags & GMvASCharacter::Flag_InOptimizedList) {
            c->pPlayNextOpt = nullptr;
            c->CharFlags &= ~uint32_t(GMvASCharacter::Flag_InOptimizedList);
        }
        c = next;
    }
    pPlayList = pOptimizedPlayList = nullptr;
}

void GMvMovieRoot::RemoveFromPlayList(GMvASCharacter* character)
{
    if (!character) return;
    RemoveFromOptimizedPlayList(character);
    const bool linked = character == pPlayList || character->pPlayPrev;
    if (linked) {
        if (character->pPlayPrev)
            character->pPlayPrev->pPlayNext = character->pPlayNext;
        else
            pPlayList = character->pPlayNext;
        if (character->pPlayNext) character->pPlayNext->pPlayPrev = character->pPlayPrev;
    }
    character->pPlayNext = character->pPlayPrev = nullptr;
    Flags |= Flag_DirtyFlag;
}

namespace {
// Nearest character before c (toward the head) that is on the optimised list.
GMvASCharacter* PreviousOptimized(GMvASCharacter* c)
{
    for (GMvASCharacter* p = c->pPlayPrev; p; p = p->pPlayPrev)
        if (p->CharFlags & GMvASCharacter::Flag_InOptimizedList) return p;
    return nullptr;
}
}  // namespace

void GMvMovieRoot::AddToOptimizedPlayList(GMvASCharacter* character)
{
    if (!character) return;
    Flags |= Flag_DirtyFlag;
    if (character->CharFlags & GMvASCharacter::Flag_InOptimizedList) return;
    // Unloading characters (flagged, or parked below -1) never join.
    if ((Flags & Flag_PlayListStale) || (character->Flags & GMvCharacter::Flag_Unloaded) ||
        GMvDisplayList::IsParkedDepth(character->GetDepth()))
        return;
    // After its nearest predecessor on the list, so that the optimised list
    // keeps play-list order.
    if (GMvASCharacter* before = PreviousOptimized(character)) {
        character->pPlayNextOpt = before->pPlayNextOpt;
        before->pPlayNextOpt = character;
    } else {
        character->pPlayNextOpt = pOptimizedPlayList;
        pOptimizedPlayList = character;
    }
    character->CharFlags |= GMvASCharacter::Flag_InOptimizedList;
}

void GMvMovieRoot::RemoveFromOptimizedPlayList(GMvASCharacter* character)
{
    if (!character) return;
    Flags |= Flag_DirtyFlag;
    if (!(character->CharFlags & GMvASCharacter::Flag_InOptimizedList)) return;
    // A stale list is rebuilt whole; its links are not walked. The head has
    // nothing before it: the frame's walk removes the clips that stop at its
    // head, and thousands of them must not each walk the ones gone before.
    if (!(Flags & Flag_PlayListStale)) {
        if (pOptimizedPlayList == character)
            pOptimizedPlayList = character->pPlayNextOpt;
        else if (GMvASCharacter* before = PreviousOptimized(character))
            before->pPlayNextOpt = character->pPlayNextOpt;
    }
    character->pPlayNextOpt = nullptr;
    character->CharFlags &= ~uint32_t(GMvASCharacter::Flag_InOptimizedList);
}

void GMvMovieRoot::ModifyOptimizedPlayList(GMvASCharacter* character)
{
    if (!character) return;
    const bool in = (character->CharFlags & GMvASCharacter::Flag_InOptimizedList) != 0;
    const int status = character->CheckAdvanceStatus(in);
    if (status < 0)
        RemoveFromOptimizedPlayList(character);
    else if (status > 0)
        AddToOptimizedPlayList(character);
    Flags |= Flag_DirtyFlag;
}

void GMvMovieRoot::AddToUnloadQueue(GMvASCharacter* character)
{
    if (!character) return;
    character->AddRef();
    character->pPlayNextOpt = nullptr;
    // At the tail, without a walk: a frame may remove thousands.
    if (pUnloadTail)
        pUnloadTail->pPlayNextOpt = character;
    else
        pUnloadList = character;
    pUnloadTail = character;
}

void GMvMovieRoot::ProcessUnloadQueue()
{
    while (GMvASCharacter* c = pUnloadList) {
        pUnloadList = c->pPlayNextOpt;
        if (!pUnloadList) pUnloadTail = nullptr;
        c->pPlayNextOpt = nullptr;
        c->OnEventUnload();
        if (GMvASCharacter* parent = c->GetParent()) parent->DetachChild(c);
        c->Release();
    }
}

void GMvMovieRoot::ReleaseUnloadList()
{
    while (GMvASCharacter* c = pUnloadList) {
        pUnloadList = c->pPlayNextOpt;
        if (!pUnloadList) pUnloadTail = nullptr;
        c->pPlayNextOpt = nullptr;
        c->Release();
    }
}

void GMvMovieRoot::AdvanceFrame(bool nextFrame, float framePos)
{
    if (nextFrame && pScriptContext) pScriptContext->BeginFrameOperands();
    const auto wants = [nextFrame](const GMvASCharacter* c) {
        return nextFrame || (c->CharFlags & GMvASCharacter::Flag_AdvanceEveryFrame);
    };
    if (Flags & Flag_PlayListStale) {
        pOptimizedPlayList = nullptr;
        Flags &= ~uint32_t(Flag_PlayListStale);
        for (GMvASCharacter* c = pPlayList; c;) {
            GMvASCharacter* following = c->pPlayNext;
            c->CharFlags &= ~uint32_t(GMvASCharacter::Flag_InOptimizedList);
            c->pPlayNextOpt = nullptr;
            if (!(c->CharFlags & GMvASCharacter::Flag_NoAdvance)) {
                if (c->CheckAdvanceStatus(false) == 1) AddToOptimizedPlayList(c);
                if (wants(c)) c->AdvanceFrame(nextFrame, framePos);
            }
            c = following;
        }
        return;
    }
    for (GMvASCharacter* c = pOptimizedPlayList; c;) {
        GMvASCharacter* following = c->pPlayNextOpt;
        if (!(c->CharFlags & GMvASCharacter::Flag_NoAdvance) && wants(c)) c->AdvanceFrame(nextFrame, framePos);
        c = following;
    }
}

// Timers

int GMvMovieRoot::AddIntervalTimer(GASIntervalTimer* timer)
{
    if (!timer) return 0;
    // The list grows on the movie's heap; when it cannot, the timer is not made.
    try {
        Timers.push_back(timer);
    } catch (const std::bad_alloc&) {
        delete timer;
        return 0;
    }
    // Ids wrap past the largest int back to 1 rather than overflow.
    LastTimerId = LastTimerId == 0x7FFFFFFF ? 1 : LastTimerId + 1;
    timer->SetId(LastTimerId);
    return LastTimerId;
}

void GMvMovieRoot::ClearIntervalTimer(int id)
{
    for (GASIntervalTimer* t : Timers) {
        if (t && t->GetId() == id) {
            t->Clear();
            return;
        }
    }
}

void GMvMovieRoot::ShutdownTimers()
{
    decltype(Timers) timers;
    timers.swap(Timers);
    for (GASIntervalTimer* t : timers) delete t;
}

float GMvMovieRoot::RunTimers(float next)
{
    // Scripts stopped at the memory limit run no more: their timers would
    // only hold that memory and take time each frame.
    if (!Timers.empty() && pScriptContext && pScriptContext->GetExecutionGuard().Stopped) {
        ShutdownTimers();
        return next;
    }
    bool sweep = false;
    // By index, over the timers there were before the pass: a callback may
    // add timers, which wait for the next Advance.
    const size_t count = Timers.size();
    for (size_t i = 0; i < count && i < Timers.size(); ++i) {
        GASIntervalTimer* t = Timers[i];
        if (!t || !t->IsActive()) {
            sweep = true;
            continue;
        }
        t->Invoke(this, FrameInterval);
        t = Timers[i];
        if (!t || !t->IsActive()) continue;
        // An overdue timer is due now, not in a wrapped-around future.
        const uint64_t at = t->GetNextInvokeTime();
        const float due = at > MovieClockMs ? float(double(at - MovieClockMs) / 1000.0) : 0.0f;
        next = std::min(next, due);
    }
    if (sweep) {
        // In place: a second list would take memory the limit does not see.
        const auto kept = std::remove_if(Timers.begin(), Timers.end(), [](GASIntervalTimer* t) {
            if (t && t->IsActive()) return false;
            delete t;
            return true;
        });
        Timers.erase(kept, Timers.end());
    }
    return next;
}

GMvFontManager* GMvMovieRoot::GetFontManager(GMvMovieDefImpl* def)
{
    if (!def || !pFontStates) return nullptr;
    // The newest node first, as sprites find theirs.
    for (GMvRootMovieDefNode* n = pRootMovieDefNodes; n; n = n->pNext)
        if (n->pMovieDef == def && n->pFontManager) return n->pFontManager;
    for (const FontManagerEntry& e : FontManagers)
        if (e.pDef.GetPtr() == def) return e.pManager.GetPtr();
    FontManagerEntry entry;
    entry.pDef = def;
    entry.pManager = GPtr<GMvFontManager>::Adopt(new (pHeap) GMvFontManager(def, pFontStates.GetPtr()));
    if (!entry.pManager) return nullptr;
    FontManagers.push_back(entry);
    return FontManagers.back().pManager.GetPtr();
}

// The frame cycle

void GMvMovieRoot::RefreshCachedStates()
{
    GMvState* states[CS_Count] = {};
    GetStatesAddRef(states, kCachedStateTypes, CS_Count);
    GPtr<GMvState> held[CS_Count];
    for (unsigned i = 0; i < CS_Count; ++i) held[i] = GPtr<GMvState>::Adopt(states[i]);

    pHostEventHandler = held[CS_UserEvents];
    pCommandHandler = dynamic_cast<GMvFSCommandHandler*>(held[CS_FSCommand].GetPtr());
    pExternalInterfaceHandler = dynamic_cast<GMvExternalInterface*>(held[CS_ExternalInterface].GetPtr());
    pLogState = dynamic_cast<GMvLog*>(held[CS_Log].GetPtr());
    const uint8_t fontChanges =
        pFontStates ? pFontStates->CheckStateChange(dynamic_cast<GMvFontLib*>(held[CS_FontLib].GetPtr()),
                                                    dynamic_cast<GMvFontMap*>(held[CS_FontMap].GetPtr()),
                                                    dynamic_cast<GMvFontProvider*>(held[CS_FontProvider].GetPtr()),
                                                    dynamic_cast<GMvTranslator*>(held[CS_Translator].GetPtr()))
                    : 0;
    Flags |= Flag_CachedStatesValid;
    pActionControl = dynamic_cast<GMvActionControl*>(held[CS_ActionControl].GetPtr());
    Flags &= ~uint32_t(Flag_ActionControlBits);
    if (pActionControl) {
        const uint8_t f = pActionControl->GetActionFlags();
        if (f & GMvActionControl::Action_Verbose) Flags |= Flag_VerboseAction;
        if (f & GMvActionControl::Action_ErrorSuppress) Flags |= Flag_SuppressActionErrors;
        if (f & GMvActionControl::Action_LogRootFilenames) Flags |= Flag_NameRootFile;
        if (f & GMvActionControl::Action_LogChildFilenames) Flags |= Flag_NameChildFiles;
        if (f & GMvActionControl::Action_LogAllFilenames) Flags |= Flag_FullFilePaths;
    }
    pAudioState = dynamic_cast<GMvAudioBase*>(held[CS_Audio].GetPtr());
    pCurrentSoundRenderer = pAudioState ? pAudioState->GetRenderer() : nullptr;

    UpdateRootNodeLoadingStats();
    // Resolved fonts depend on the map, the provider and the translator:
    // cached handles go and every level movie learns what changed.
    if (fontChanges) {
        for (GMvRootMovieDefNode* n = pRootMovieDefNodes; n; n = n->pNext)
            if (n->pFontManager) n->pFontManager->CleanCache();
        for (const FontManagerEntry& e : FontManagers) e.pManager->CleanCache();
        for (const LevelInfo& l : Levels)
            if (l.pSprite) l.pSprite->SetStateChangeFlags(fontChanges);
    }
}

void GMvMovieRoot::ReleaseFrameStates()
{
    pCurrentSoundRenderer = nullptr;
    pAudioState = nullptr;
    pActionControl = nullptr;
}

float GMvMovieRoot::Advance(float deltaTime, unsigned catchUpFrames)
{
    // A script may release the last reference to the movie while it plays.
    const GPtr<GMvMovieRoot> hold(this);
    try {
        return AdvanceFrames(deltaTime, catchUpFrames);
    } catch (const std::bad_alloc&) {
        // Memory the movie's limit does not see ran out: the movie stays
        // on screen, its scripts stop, the host goes on.
        GASGlobalContext* gc = pScriptContext.get();
        if (gc && !gc->GetExecutionGuard().Stopped) {
            gc->GetExecutionGuard().StopScripts();
            GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(GetLogAddRef());
            if (log) log->LogScriptError("Error: the movie ran out of memory; its scripts are stopped\n");
        }
        Flags &= ~uint32_t(Flag_CachedStatesValid);
        ReleaseFrameStates();
        return FrameInterval;
    }
}

float GMvMovieRoot::AdvanceFrames(float deltaTime, unsigned catchUpFrames)
{
    if (Flags & Flag_Paused) return 0.05f;
    if (Levels.empty()) {
        if (!pLevelZeroDef) return 0.0f;
        const float rate = pLevelZeroDef->GetFrameRate();
        return SanitizeInterval(rate > 0 ? 1.0f / rate : 0.0f);
    }
    // NaN, infinite and negative steps count as no time at all.
    if (!std::isfinite(deltaTime) || deltaTime < 0) deltaTime = 0;
    const FrameBudgetScope frameBudget(pScriptContext.get());

    RefreshCachedStates();
    if (pLevelZeroSprite && pLevelZeroDef && pLevelZeroDef->GetLoadingFrame() == 0) {
        Flags &= ~uint32_t(Flag_CachedStatesValid);
        ReleaseFrameStates();
        return 0.0f;
    }

    if (Flags & Flag_LevelsChanged) {
        Flags &= ~uint32_t(Flag_LevelsChanged);
        std::vector<GPtr<GMvSprite>> levels;
        for (auto it = Levels.rbegin(); it != Levels.rend(); ++it) levels.push_back(it->pSprite);
        for (const GPtr<GMvSprite>& s : levels)
            if (s) s->ExecuteFrame0Events();
        DoActions();
        ProcessUnloadQueue();
        ProcessLoadQueue();
    }

    // The clock counts whole microseconds and carries what is below a
    // millisecond, so that sixty steps of 1/60 s make 1000 ms.
    const uint64_t us = GSaturatingCast<uint64_t>(std::round(double(deltaTime) * 1000000.0)) + MovieClockRemainderUs;
    MovieClockMs += us / 1000;
    MovieClockRemainderUs = us % 1000;
    PendingTime += deltaTime;
    const uint64_t startTicks = pClock->GetProfileTicks();
    float next = FrameInterval;

    next = RunTimers(next);
    if (pCurrentSoundRenderer) {
        const float wanted = pCurrentSoundRenderer->Update();
        if (std::isfinite(wanted)) next = std::min(next, std::max(wanted, 0.0f));
    }
    // Without level 0 the queued input waits.
    if (pLevelZeroSprite) ProcessInput();

    if (PendingTime >= FrameInterval) {
        DoActions();
        const bool catchUp = catchUpFrames != 0;
        for (;;) {
            if (catchUp)
                PendingTime -= FrameInterval;
            else
                PendingTime = std::fmod(PendingTime, FrameInterval);
            const float framePos = PendingTime < FrameInterval ? PendingTime / FrameInterval : 0.0f;
            AdvanceFrame(true, framePos);
            DoActions();
            ProcessUnloadQueue();
            ProcessLoadQueue();
            // A streaming sound that runs ahead asks for frames on top, played
            // in this same call (the count may rise while they play).
            while (ExtraFrames > 0) {
                --ExtraFrames;
                AdvanceFrame(true, framePos);
                DoActions();
                ProcessUnloadQueue();
                ProcessLoadQueue();
            }
            if (catchUpFrames == 0 || PendingTime < FrameInterval) break;
            --catchUpFrames;
        }
        Flags |= Flag_NeedMouseUpdate;
        Collector.AdvanceFrame();
    } else {
        AdvanceFrame(false, PendingTime / FrameInterval);
        PendingTime = std::fmod(PendingTime, FrameInterval);
        DoActions();
        ProcessUnloadQueue();
        ProcessLoadQueue();
    }

    // The tab order lives for one Advance; the next focus key rebuilds it.
    if (IsTabOrderValid()) ReleaseTabOrder();
    Flags &= ~uint32_t(Flag_CachedStatesValid);
    const uint64_t endTicks = pClock->GetProfileTicks();
    const double spent = endTicks > startTicks ? double(endTicks - startTicks) / 1000000.0 : 0.0;
    next = float(double(next) - spent);
    next = std::max(next, 0.0f);
    next = std::min(next, FrameInterval - PendingTime);
    NoteSpentFrame();
    if (pLimitedLog) pLimitedLog->EndFrame(endTicks / 1000);
    ReleaseFrameStates();
    return std::isfinite(next) && next > 0 ? next : 0.0f;
}

void GMvMovieRoot::SetPause(bool pause)
{
    const bool paused = (Flags & Flag_Paused) != 0;
    if (paused == pause) return;
    if (paused) {
        Flags &= ~uint32_t(Flag_Paused);
        const uint64_t now = SystemMs();
        StartTime += now > PauseTime ? now - PauseTime : 0;
    } else {
        Flags |= Flag_Paused;
        PauseTime = SystemMs();
    }
    for (GMvASCharacter* c = pPlayList; c; c = c->pPlayNext) c->SetPause(pause);
}

int64_t GMvMovieRoot::GetASTimerMs()
{
    const uint64_t now = SystemMs();
    return now > StartTime ? int64_t(now - StartTime) : 0;
}

bool GMvMovieRoot::CallSpriteFSCommandHandler(const char* command, const char* args)
{
    // The handler the last Advance cached, held over a call that may change it.
    GPtr<GMvFSCommandHandler> handler = pCommandHandler;
    if (!handler) return false;
    handler->Callback(this, command, args);
    return true;
}

// Restart

void GMvMovieRoot::Restart()
{
    if (!pLevelZeroSprite) return;
    GPtr<GMvMovieDefImpl> def = pLevelZeroDef;

    // Characters that outlive the restart must be free to join the new lists.
    for (GMvASCharacter* c = pPlayList; c;) {
        GMvASCharacter* following = c->pPlayNext;
        c->pPlayNext = c->pPlayPrev = c->pPlayNextOpt = nullptr;
        c->CharFlags &= ~uint32_t(GMvASCharacter::Flag_InOptimizedList);
        c = following;
    }
    pPlayList = pOptimizedPlayList = nullptr;
    ReleaseTabOrder();
    ResetFocus();
    pModalClip = nullptr;
    ReleaseLevelMovie(0);
    {
        std::vector<GPtr<GMvSprite>> holders;
        holders.swap(HitAreaHolders);
    }
    Levels.clear();
    ReleaseUnloadList();
    Flags |= Flag_PlayListStale;
    pPlayList = pOptimizedPlayList = nullptr;

    GPtr<GMvState> imeState = GPtr<GMvState>::Adopt(GetStateAddRef(GMvIMEManagerBase::StateTypeNumber));
    auto* ime = dynamic_cast<GMvIMEManagerBase*>(imeState.GetPtr());
    const bool imeWasActive = ime && ime->IsMovieActive(this);
    if (imeWasActive) ime->SetActiveMovie(nullptr);

    pScriptContext->UnregisterAllClasses();
    pMouseListener = nullptr;
    Flags &= ~uint32_t(Flag_SelectionOptions);

    if (pHeap != GMemory::pGlobalHeap) MemoryLimit.Reset(pHeap);
    pScriptContext->PreClean(true);
    Collector.ForceCollect();
    pScriptContext->Init(this);

    GMvSprite* sprite = CreateLevelZeroSprite(def.GetPtr());
    if (!sprite) return;
    for (unsigned mouse = 0; mouse < MouseCursorCount; ++mouse) {
        if (!SendCursorEvent(GMvEvent::ShowMouse, mouse)) break;
        SendCursorEvent(GMvEvent::SetCursor, mouse, 0);
    }
    SetLevelMovie(0, sprite);
    sprite->Release();
    // Aliases go with the old scripts; permanent values come back.
    InvokeAliases.reset();
    ResolveStickyVariables(sprite);
    RegisterAuxASClasses();
    if (pKeyboardState) pKeyboardState->ResetState();
    ResetMouseState();
    if (imeWasActive) ime->SetActiveMovie(this);

    Advance(0.0f, 0);
    Flags |= Flag_DirtyFlag;
    Collector.ForceCollect();
}

// Script budget of a frame

void GMvMovieRoot::SetScriptFrameBudget(uint64_t actions, unsigned stopFrames)
{
    if (!pScriptContext) return;
    GASExecutionGuard& guard = pScriptContext->GetExecutionGuard();
    // Each execution may run the frame's whole budget but no more, so that
    // one that spends it logs the frame's one line, not its own as well.
    guard.Budget = actions ? actions + 1 : 0;
    guard.FrameBudget = actions;
    StopAfterSpentFrames = stopFrames;
    SpentFramesInARow = 0;
    guard.TakeFrameSpent();
}

void GMvMovieRoot::NoteSpentFrame()
{
    if (!pScriptContext || StopAfterSpentFrames == 0) return;
    GASExecutionGuard& guard = pScriptContext->GetExecutionGuard();
    const bool spent = guard.TakeFrameSpent();
    SpentFramesInARow = spent ? SpentFramesInARow + 1 : 0;
    if (SpentFramesInARow < StopAfterSpentFrames || guard.Stopped) return;
    // A movie that needs more than its share every frame would hold its
    // host to the budget's cost for ever: its scripts stop, told once.
    guard.StopScripts();
    if (GMvLog* log = GetSpriteLog())
        log->LogScriptError("Error: the movie's scripts spent their frame budget of %llu actions %u frames in a row; "
                            "they are stopped\n",
                            static_cast<unsigned long long>(guard.FrameBudget), SpentFramesInARow);
}

// Heap limit

void GMvMovieRoot::HeapLimit::Collect(GMemoryHeap* heap)
{
    if (pRoot && pRoot->pSharedTextAllocator) {
        pRoot->pSharedTextAllocator->FlushTextFormatCache(true);
        pRoot->pSharedTextAllocator->FlushParagraphFormatCache(true);
    }
    const size_t usedBefore = heap->GetUsedSpace();
    if (pRoot) pRoot->Collector.ForceEmergencyCollect();
    FootprintAfterCollect = heap->GetFootprint();
    const size_t usedAfter = heap->GetUsedSpace();
    FreedByCollect = usedBefore > usedAfter ? usedBefore - usedAfter : 0;
}

bool GMvMovieRoot::HeapLimit::AllowsBlock(uint64_t bytes, bool onlyAsk)
{
    GMemoryHeap* heap = pRoot ? pRoot->pHeap : nullptr;
    if (HostLimit == 0 || !heap || heap == GMemory::pGlobalHeap) return true;
    if (uint64_t(heap->GetUsedSpace()) + bytes <= HostLimit) return true;
    if (onlyAsk) return false;
    Collect(heap);
    if (uint64_t(heap->GetUsedSpace()) + bytes <= HostLimit) return true;
    StopScripts();
    return false;
}

void GMvMovieRoot::HeapLimit::StopScripts()
{
    GASGlobalContext* gc = pRoot ? pRoot->pScriptContext.get() : nullptr;
    if (!gc || gc->GetExecutionGuard().Stopped) return;
    gc->GetExecutionGuard().StopScripts();
    GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(pRoot->GetLogAddRef());
    if (log)
        log->LogMessageByType(GMvLog::Log_ScriptError,
                              "Error: the movie's memory passed its limit of %zu bytes; its scripts are stopped\n",
                              HostLimit);
}

void GMvMovieRoot::HeapLimit::Reset(GMemoryHeap* heap)
{
    Collect(heap);
    heap->SetLimit(InitialHeapLimit);
    LimitNow = heap->GetLimit();
}

bool GMvMovieRoot::HeapLimit::OnExceedLimit(GMemoryHeap* heap, unsigned overLimit)
{
    const size_t footprint = heap->GetFootprint();
    const size_t limit = heap->GetLimit();
    const size_t growth = GSaturatingCast<size_t>(double(footprint) * double(GrowthFactor));
    const size_t target = overLimit + limit + growth;
    const int64_t grown = int64_t(footprint) - int64_t(FootprintAfterCollect);
    GASGlobalContext* gc = pRoot ? pRoot->pScriptContext.get() : nullptr;
    const bool scriptsStopped = gc && gc->GetExecutionGuard().Stopped;

    // Once the scripts are stopped, what still grows the heap is bounded
    // work of the player's own: collecting for it would only walk the graph
    // again.
    if (scriptsStopped || (grown < int64_t(growth) && (HostLimit == 0 || target <= HostLimit))) {
        heap->SetLimit(ToHeapLimit(target));
        LimitNow = heap->GetLimit();
        return true;
    }

    Collect(heap);
    const size_t freed = footprint > FootprintAfterCollect ? footprint - FootprintAfterCollect : 0;
    // Past the host's limit even after collecting: the movie's scripts,
    // which alone grow it without end, stop. The allocation itself still
    // succeeds, so that no reader or builder fails halfway.
    if (HostLimit != 0 && uint64_t(FootprintAfterCollect) + overLimit > HostLimit) StopScripts();
    // Near the limit, a collection that freed little leaves no room for
    // long: collecting again at each next segment walked the whole graph
    // once per segment, seconds a frame. The scripts, which alone grow the
    // heap without end, stop instead.
    else if (HostLimit != 0 && target > HostLimit && FreedByCollect < HostLimit / LittleFreedShare)
        StopScripts();
    // A collection that freed less than the overrun cannot make room: the
    // limit takes the rest, or the heap would collect for ever.
    if (overLimit > freed) {
        heap->SetLimit(ToHeapLimit(limit + (overLimit - freed)));
        LimitNow = heap->GetLimit();
    } else if (HostLimit != 0 && target > HostLimit) {
        heap->SetLimit(ToHeapLimit(LimitNow));
        LimitNow = heap->GetLimit();
    }
    return true;
}

void GMvMovieRoot::HeapLimit::OnFreeSegment(GMemoryHeap* heap, unsigned freeingSize)
{
    if (LimitNow > HostLimit && LimitNow > freeingSize) {
        LimitNow -= freeingSize;
        heap->SetLimit(ToHeapLimit(LimitNow));
    }
}

GMvAudioBase* GMvMovieRoot::GetSpriteAudio()
{
    if (pAudioState) return pAudioState.GetPtr();
    // The bag keeps the state alive; the clip takes its own reference.
    GPtr<GMvState> audio = GPtr<GMvState>::Adopt(GetStateAddRef(GMvAudioBase::StateTypeNumber));
    return dynamic_cast<GMvAudioBase*>(audio.GetPtr());
}
