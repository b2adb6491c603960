// The load queue: movies, host images, unloads and variables that scripts
// ask for, carried out in the order queued by the step of Advance after the
// actions that asked. Every load is synchronous.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/binding/movie_image_load_task.h"
#include "movieplayer/kernel/gfile.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/place_object.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/load_variables.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/shape/shape.h"

namespace {

// The file uses a load names when it builds its URL.
constexpr GMvURLBuilder::FileUse FileUse_LoadMovie = GMvURLBuilder::FileUse(3);
constexpr GMvURLBuilder::FileUse FileUse_LoadVars = GMvURLBuilder::FileUse(4);
// Added to the level-0 movie's load flags for a movie load; and the flag
// that keeps a missing file quiet.
constexpr uint32_t LoadMovieFlags = 0x10001;
constexpr uint32_t LoadQuietOpen = 0x200000;
constexpr uint32_t LevelMovieId = 0x40000;

// Reads a style sheet, at most one byte past the receiver's limit so an
// oversized file shows as such without being read whole.
void LoadQueueReadCSS(GMvLoadStates* states, const GString& name, const GString& level0Path,
                      std::vector<uint8_t>* out)
{
    GString url;
    if (name.IsEmpty() || !states->BuildURL(&url, GMvURLBuilder::LocationInfo(FileUse_LoadVars, name, level0Path)))
        return;
    GPtr<GFile> file = GPtr<GFile>::Adopt(states->OpenFile(url.ToCStr(), 0));
    if (!file) return;
    const size_t cap = GMvCSSLoadReceiver::MaxFileBytes + 1;
    uint8_t chunk[4096];
    while (out->size() < cap) {
        const int32_t want = int32_t(std::min(sizeof chunk, cap - out->size()));
        const int32_t got = file->Read(chunk, want);
        if (got <= 0) break;
        out->insert(out->end(), chunk, chunk + got);
    }
}

bool EndsWithSwf(const char* url)
{
    const size_t n = std::strlen(url);
    return n > 4 && strcasecmp(url + n - 4, ".swf") == 0;
}

}  // namespace

GMvLoadQueueEntry::GMvLoadQueueEntry() = default;
GMvLoadQueueEntry::~GMvLoadQueueEntry() = default;

bool GMv_IsImageLoadURL(const char* url)
{
    return url && (url[0] == 'i' || url[0] == 'I') &&
           (strncasecmp(url, "img://", 6) == 0 || strncasecmp(url, "imgps://", 8) == 0);
}

// Queueing

void GMvMovieRoot::AddLoadQueueEntry(std::unique_ptr<GMvLoadQueueEntry> entry)
{
    if (!entry) return;
    entry->EntryIndex = ++LoadEntryCounter;
    LoadQueue.push_back(std::move(entry));
}

void GMvMovieRoot::AddMovieLoadQueueEntry(std::unique_ptr<GMvLoadQueueEntry> entry)
{
    // Without a task manager every entry goes to the synchronous queue.
    AddLoadQueueEntry(std::move(entry));
}

void GMvMovieRoot::AddLoadQueueEntry(const char* targetPath, const char* url, int method,
                                     GMvMovieClipLoadListener* loader)
{
    if (!targetPath || !url) return;
    GMvASCharacter* target = pScriptContext ? FindTarget(GetStringManager()->CreateString(targetPath)) : nullptr;
    if (target) {
        AddLoadQueueEntry(target, url, method, loader);
        return;
    }
    // An empty level is named by its whole name; case counts from version 7.
    const unsigned version = GetMovieDef() ? GetMovieDef()->GetVersion() : 8;
    const int level = ParseLevelName(targetPath, version > 6);
    if (level < 0) return;
    auto entry = std::make_unique<GMvLoadQueueEntry>();
    entry->Type = GMvLoadQueueEntry::LT_Level | (*url ? 0u : uint32_t(GMvLoadQueueEntry::LT_Unload));
    entry->Level = level;
    entry->URL = GString(url);
    entry->Method = GMvLoadQueueEntry::LoadMethod(method >= 0 && method <= 2 ? method : 0);
    entry->MovieClipLoader = loader;
    AddMovieLoadQueueEntry(std::move(entry));
}

void GMvMovieRoot::AddLoadQueueEntry(const GASString& targetPath, const GASString& url, int method)
{
    AddLoadQueueEntry(targetPath.ToCStr(), url.ToCStr(), method, nullptr);
}

void GMvMovieRoot::AddLoadQueueEntry(GMvASCharacter* target, const char* url, int method,
                                     GMvMovieClipLoadListener* loader)
{
    if (!target || !url) return;
    auto entry = std::make_unique<GMvLoadQueueEntry>();
    const int level = target->ToSprite() ? target->ToSprite()->GetLevel() : -1;
    if (level >= 0) {
        entry->Type = GMvLoadQueueEntry::LT_Level;
        entry->Level = level;
    } else {
        entry->Target = target->CreateCharacterHandle();
        if (!entry->Target) return;
    }
    if (!*url) entry->Type |= GMvLoadQueueEntry::LT_Unload;
    entry->URL = GString(url);
    entry->Method = GMvLoadQueueEntry::LoadMethod(method >= 0 && method <= 2 ? method : 0);
    entry->MovieClipLoader = loader;
    AddMovieLoadQueueEntry(std::move(entry));
}

void GMvMovieRoot::AddVarLoadQueueEntry(const GASString& targetPath, const GASString& url, int method)
{
    GMvASCharacter* target = FindTarget(targetPath);
    if (target) {
        AddVarLoadQueueEntry(target, url.ToCStr(), method);
        return;
    }
    const unsigned version = GetMovieDef() ? GetMovieDef()->GetVersion() : 8;
    const int level = ParseLevelName(targetPath.ToCStr(), version > 6);
    if (level < 0) return;
    auto entry = std::make_unique<GMvLoadQueueEntry>();
    entry->Type = GMvLoadQueueEntry::LT_Vars | GMvLoadQueueEntry::LT_Level;
    entry->Level = level;
    entry->URL = GString(url.ToCStr());
    entry->Method = GMvLoadQueueEntry::LoadMethod(method >= 0 && method <= 2 ? method : 0);
    AddLoadQueueEntry(std::move(entry));
}

void GMvMovieRoot::AddVarLoadQueueEntry(GMvASCharacter* target, const char* url, int method)
{
    if (!target || !url) return;
    auto entry = std::make_unique<GMvLoadQueueEntry>();
    entry->Type = GMvLoadQueueEntry::LT_Vars;
    const int level = target->ToSprite() ? target->ToSprite()->GetLevel() : -1;
    if (level >= 0) {
        entry->Type |= GMvLoadQueueEntry::LT_Level;
        entry->Level = level;
    } else {
        entry->Target = target->CreateCharacterHandle();
        if (!entry->Target) return;
    }
    entry->URL = GString(url);
    entry->Method = GMvLoadQueueEntry::LoadMethod(method >= 0 && method <= 2 ? method : 0);
    AddLoadQueueEntry(std::move(entry));
}

void GMv_AddCssLoadQueueEntry(GMvMovieRoot* root, GMvCSSLoadReceiver* receiver, const char* url)
{
    if (!root || !receiver || !url) return;
    auto entry = std::make_unique<GMvLoadQueueEntry>();
    entry->Type = GMvLoadQueueEntry::LT_CSS;
    entry->CSSReceiver = receiver;
    entry->URL = GString(url);
    root->AddLoadQueueEntry(std::move(entry));
}

void GMvMovieRoot::AddVarLoadQueueEntry(GMvLoadVarsReceiver* vars, const char* url, int method)
{
    if (!vars || !url) return;
    auto entry = std::make_unique<GMvLoadQueueEntry>();
    entry->Type = GMvLoadQueueEntry::LT_Vars;
    entry->LoadVarsObject = vars;
    entry->URL = GString(url);
    entry->Method = GMvLoadQueueEntry::LoadMethod(method >= 0 && method <= 2 ? method : 0);
    AddLoadQueueEntry(std::move(entry));
}

// Processing

bool GMvMovieRoot::GetLevel0Path(GString* path) const
{
    if (!path) return false;
    *path = GString();
    if (!pLevelZeroSprite || !pLevelZeroDef || !pLevelZeroDef->GetFileURL()) return false;
    const std::string url = pLevelZeroDef->GetFileURL();
    const size_t cut = url.find_last_of("/\\");
    if (cut == std::string::npos) return false;
    *path = GString(url.substr(0, cut + 1).c_str());
    return true;
}

bool GMvMovieRoot::CheckLoadURL(const GMvLoadQueueEntry& entry) const
{
    const char* url = entry.URL.ToCStr();
    if (!*url || GMv_IsImageLoadURL(url) || GMvURLBuilder::IsSafeRelativeName(url)) return true;
    if (GMvLog* log = GetCachedLog())
        log->LogScriptWarning("Warning: load of \"%s\" refused: only names relative to the movie are loaded\n", url);
    return false;
}

void GMvMovieRoot::ProcessLoadQueue()
{
    if (LoadQueue.empty()) return;
    // Only what was queued before this call: entries queued by the handlers
    // run below wait for the next step.
    std::vector<std::unique_ptr<GMvLoadQueueEntry>> entries;
    entries.swap(LoadQueue);
    for (std::unique_ptr<GMvLoadQueueEntry>& entry : entries) {
        GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(GetLoaderImpl(), GetStateBag()));
        GString level0Path;
        GetLevel0Path(&level0Path);
        if (entry->Type & GMvLoadQueueEntry::LT_Vars)
            ProcessLoadVars(entry.get(), states.GetPtr(), level0Path);
        else if (entry->Type & GMvLoadQueueEntry::LT_CSS) {
            std::vector<uint8_t> data;
            if (CheckLoadURL(*entry)) LoadQueueReadCSS(states.GetPtr(), entry->URL, level0Path, &data);
            if (entry->CSSReceiver) entry->CSSReceiver->NotifyOnData(GetLevel0Environment(), data.data(), data.size());
        } else if (entry->Type & GMvLoadQueueEntry::LT_XML)
            ;  // no XML class yet
        else
            ProcessLoadMovieClip(entry.get(), states.GetPtr(), level0Path);
        entry.reset();
    }
}

void GMvMovieRoot::ProcessLoadMovieClip(GMvLoadQueueEntry* entry, GMvLoadStates* states, const GString& level0Path)
{
    const bool levelEntry = (entry->Type & GMvLoadQueueEntry::LT_Level) != 0;
    GPtr<GMvASCharacter> oldChar;
    GMvSprite* parent = nullptr;
    uint32_t charId = LevelMovieId;
    bool fromGmvFile = false;
    constexpr uint32_t GmvFileFlag = 0x10;

    // 1. The target.
    if (!levelEntry) {
        GMvASCharacter* ch = entry->Target ? entry->Target->ResolveCharacter() : nullptr;
        if (!ch && entry->Target) ch = entry->Target->ForceResolveCharacter();
        if (!ch || !ch->GetParent() || !ch->GetParent()->ToSprite()) return;
        oldChar = ch;
        parent = ch->GetParent()->ToSprite();
        charId = ch->GetId();
        GMvMovieDefImpl* def = ch->GetResourceMovieDef();
        fromGmvFile = def && (def->GetSWFFlags() & GmvFileFlag);
    } else {
        if (entry->Level < 0) return;
        GMvSprite* current = GetLevelMovie(entry->Level);
        GMvMovieDefImpl* def = current ? current->GetResourceMovieDef() : nullptr;
        if (!def && GetLevelMovie(0)) def = GetLevelMovie(0)->GetResourceMovieDef();
        fromGmvFile = def && (def->GetSWFFlags() & GmvFileFlag);
        if (current) ReleaseLevelMovie(entry->Level);
    }

    const char* url = entry->URL.ToCStr();
    const bool unload = !*url;
    GPtr<GMvMovieDefImpl> movieDef;
    int bytes = 0;
    GMvLog* log = GetCachedLog();

    // 2 and 3. The movie or image, when the URL may be loaded at all.
    if (!unload && CheckLoadURL(*entry)) {
        if (GMv_IsImageLoadURL(url)) {
            // Host images come as a placeholder image when the host's image
            // loader has none; a one-frame movie of it is made below.
            GPtr<GMvState> imageLoader = GPtr<GMvState>::Adopt(GetStateAddRef(GMvState_ImageLoader));
            GPtr<GMvImageResource> image = GPtr<GMvImageResource>::Adopt(
                GMvLoaderImpl::LoadMovieImage(url, imageLoader.GetPtr(), log, pHeap));
            if (image) {
                const bool smoothing = strncasecmp(url, "img://", 6) == 0;
                movieDef = GPtr<GMvMovieDefImpl>::Adopt(CreateImageMovieDef(image.GetPtr(), smoothing, url, states));
            }
            if (!movieDef && log) log->LogScriptWarning("LoadMovieImageCallback failed to load image \"%s\"\n", url);
        } else {
            uint32_t flags = pLevelZeroDef && pLevelZeroDef->GetBindData()
                                 ? pLevelZeroDef->GetBindData()->GetLoadFlags()
                                 : 0;
            flags |= LoadMovieFlags;
            if (entry->QuietOpen) flags |= LoadQuietOpen;
            GMvLoaderImpl* loader = GetLoaderImpl();
            if (loader) {
                if (fromGmvFile && EndsWithSwf(url)) {
                    std::string candidate(url);
                    candidate.replace(candidate.size() - 4, 4, ".gmv");
                    movieDef = GPtr<GMvMovieDefImpl>::Adopt(loader->CreateMovie_LoadState(
                        states, GMvURLBuilder::LocationInfo(FileUse_LoadMovie, GString(candidate.c_str()), level0Path),
                        flags | LoadQuietOpen, nullptr));
                }
                if (!movieDef)
                    movieDef = GPtr<GMvMovieDefImpl>::Adopt(loader->CreateMovie_LoadState(
                        states, GMvURLBuilder::LocationInfo(FileUse_LoadMovie, entry->URL, level0Path), flags,
                        nullptr));
            }
            if (!movieDef && log && !entry->QuietOpen) log->LogScriptWarning("Error loading URL \"%s\"\n", url);
            if (movieDef) bytes = int(GetMovieBytes(movieDef.GetPtr(), false));
        }
    }

    // 5. The new sprite.
    GPtr<GMvSprite> sprite;
    if (movieDef) {
        sprite = GPtr<GMvSprite>::Adopt(
            new (pHeap) GMvSprite(movieDef->GetDataDef(), movieDef.GetPtr(), this, parent, charId, true));
        // Its root node keeps the definition while the sprite lives.
        if (sprite) sprite->SetSpriteRoot(this);
    }

    // 6. Placing it.
    GPtr<GMvASCharacter> placed;
    if (!levelEntry) {
        GPtr<GMvASCharacter> replacement = sprite.GetPtr();
        if (!replacement) {
            // An empty clip keeps the old one's place, name and depth.
            const CreateInfo info = GetSpriteCreateInfo(parent->GetResourceMovieDef(), GMvMovieDataDef::EmptySpriteId);
            auto* timeline = dynamic_cast<GMvTimelineDef*>(info.pCharDef);
            if (timeline) {
                auto* empty = new (pHeap) GMvSprite(timeline, info.pMovieDef, this, parent, charId);
                if (empty) {
                    empty->SetSpriteRoot(this);
                    replacement = GPtr<GMvASCharacter>::Adopt(empty);
                }
            }
        }
        if (replacement) {
            AddToPlayList(replacement.GetPtr());
            replacement->CreateFrame = oldChar->CreateFrame;
            replacement->SetDepth(oldChar->GetDepth());
            const std::optional<GASString> name = oldChar->GetName();
            if (name && !oldChar->HasGeneratedName()) replacement->SetName(*name);
            parent->ReplaceChildCharacter(oldChar.GetPtr(), replacement.GetPtr());
            ResolveStickyVariables(replacement.GetPtr());
            ModifyOptimizedPlayList(replacement.GetPtr());
            placed = replacement;
        }
    } else if (sprite) {
        sprite->SetLevel(entry->Level);
        SetLevelMovie(entry->Level, sprite.GetPtr());
        // Its frame-0 events run below, not again at the next Advance.
        Flags &= ~uint32_t(Flag_LevelsChanged);
        ResolveStickyVariables(sprite.GetPtr());
        placed = sprite.GetPtr();
    }
    if (levelEntry && !GetLevelMovie(0)) {
        if (log) log->LogScriptWarning("_level0 unloaded - no further playback possible\n");
        return;
    }

    // 7. Notifications. Without level 0 a character load tells its news in
    // the environment of what was placed.
    GASEnvironment* env = GetLevel0Environment();
    GMvMovieClipLoadListener* loader = entry->MovieClipLoader.GetPtr();
    if (sprite) {
        GASEnvironment* use = env ? env : sprite->GetASEnvironment();
        if (loader) {
            loader->NotifyOnLoadStart(use, sprite.GetPtr());
            loader->NotifyOnLoadProgress(use, sprite.GetPtr(), bytes, bytes);
            loader->NotifyOnLoadComplete(use, sprite.GetPtr(), 0);
        }
        sprite->ExecuteFrame0Events();
        DoActions();
        if (loader) loader->NotifyOnLoadInit(use, sprite.GetPtr());
    } else if (loader) {
        GASEnvironment* use = env ? env : (placed && placed->ToSprite() ? placed->ToSprite()->GetASEnvironment() : nullptr);
        loader->NotifyOnLoadError(use, levelEntry ? nullptr : placed.GetPtr(), unload ? "Unknown error" : "URLNotFound",
                                  0);
    }

    // 8. An unload lets go of the old character at once.
    if (unload) {
        oldChar = nullptr;
        if (pHeap && pHeap != GMemory::pGlobalHeap) MemoryLimit.Collect(pHeap);
    }
}

GMvMovieDefImpl* GMvMovieRoot::CreateImageMovieDef(GMvImageResource* image, bool smoothing, const char* url,
                                                   GMvLoadStates* states)
{
    if (!image) return nullptr;
    GPtr<GMvLoadStates> own;
    if (!states) {
        own = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(GetLoaderImpl(), GetStateBag()));
        states = own.GetPtr();
    }
    const GMvResourceKey key = GMvMovieDataDef::CreateMovieFileKey(url ? url : "", 0, nullptr, nullptr, nullptr);
    GPtr<GMvMovieDataDef> data =
        GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(key, GMvMovieDataDef::MT_Image, url ? url : "", pHeap));
    if (!data || !data->IsValid()) return nullptr;
    GImageInfoBase* info = image->GetImageInfo();
    GMvMovieDataDef::LoadTaskData* load = data->GetLoadTaskData();
    load->InitImageFileMovieDef(0, nullptr, smoothing, info ? info->GetWidth() : 0, info ? info->GetHeight() : 0);
    if (!GMv_BuildImageMovieFrame(load, image, smoothing)) return nullptr;
    states->SetRelativePathForDataDef(data.GetPtr());
    return new GMvMovieDefImpl(data.GetPtr(), states->GetBindStates(), GetLoaderImpl(), 0, pStateBag.GetPtr(), pHeap,
                               true);
}

GMvSprite* GMvMovieRoot::CreateImageSprite(GMvSprite* parent, GMvImageResource* image, bool smoothing, uint32_t id)
{
    if (!parent) return nullptr;
    GPtr<GMvMovieDefImpl> def = GPtr<GMvMovieDefImpl>::Adopt(CreateImageMovieDef(image, smoothing, "", nullptr));
    if (!def || !def->IsValid()) return nullptr;
    GPtr<GMvSprite> sprite =
        GPtr<GMvSprite>::Adopt(new (pHeap) GMvSprite(def->GetDataDef(), def.GetPtr(), this, parent, id, true));
    // The sprite's root node keeps the definition once this reference goes;
    // without a node nothing would.
    if (!sprite || !sprite->GetRootNode()) return nullptr;
    sprite->AddRef();
    return sprite.GetPtr();
}

GMvSprite* GMvMovieRoot::CreateEmptySprite(GMvLoadStates* states, int level)
{
    if (!states || level < 0) return nullptr;
    const GMvResourceKey key = GMvMovieDataDef::CreateMovieFileKey("", 0, nullptr, nullptr, nullptr);
    GPtr<GMvMovieDataDef> data =
        GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(key, GMvMovieDataDef::MT_Empty, "", pHeap));
    if (!data || !data->IsValid()) return nullptr;
    data->GetLoadTaskData()->InitEmptyMovieDef();
    GPtr<GMvMovieDefImpl> def = GPtr<GMvMovieDefImpl>::Adopt(new GMvMovieDefImpl(
        data.GetPtr(), states->GetBindStates(), GetLoaderImpl(), 0, pStateBag.GetPtr(), pHeap, true));
    if (!def || !def->IsValid()) return nullptr;
    GPtr<GMvSprite> sprite =
        GPtr<GMvSprite>::Adopt(new (pHeap) GMvSprite(data.GetPtr(), def.GetPtr(), this, nullptr, LevelMovieId, true));
    if (!sprite) return nullptr;
    sprite->SetSpriteRoot(this);
    sprite->SetLevel(level);
    if (!SetLevelMovie(level, sprite.GetPtr())) return nullptr;
    return sprite.GetPtr();  // the level holds it
}

void GMvMovieRoot::ProcessLoadVars(GMvLoadQueueEntry* entry, GMvLoadStates* states, const GString& level0Path)
{
    GString data;
    int length = 0;
    if (!entry->URL.IsEmpty() && CheckLoadURL(*entry)) {
        GString url;
        if (states->BuildURL(&url, GMvURLBuilder::LocationInfo(FileUse_LoadVars, entry->URL, level0Path))) {
            GPtr<GFile> file = GPtr<GFile>::Adopt(states->OpenFile(url.ToCStr(), 0));
            if (file) {
                // A file that gives no text, an empty one included, reaches a
                // LoadVars receiver as a missing one does (empty text, 0 bytes),
                // so its listeners hear the load end instead of waiting.
                if (!GMv_ReadLoadVariables(file.GetPtr(), &data, &length)) {
                    data = GString();
                    if (length > 0 && GetCachedLog())
                        GetCachedLog()->LogScriptWarning("Error reading variables from \"%s\"\n", url.ToCStr());
                    length = 0;
                }
            }
        }
    }
    LoadVars(entry, data, length);
}

void GMvMovieRoot::LoadVars(GMvLoadQueueEntry* entry, const GString& data, int fileLength)
{
    GASEnvironment* env = GetLevel0Environment();
    if (GMvLoadVarsReceiver* vars = entry->LoadVarsObject.GetPtr()) {
        // Each load counts its own file only.
        vars->BytesLoaded = fileLength;
        vars->BytesTotal = fileLength;
        vars->NotifyOnData(env, data);
        return;
    }
    GMvASCharacter* target = nullptr;
    if (entry->Type & GMvLoadQueueEntry::LT_Level) {
        if (entry->Level < 0) return;
        target = GetLevelMovie(entry->Level);
        if (!target) {
            GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(GetLoaderImpl(), GetStateBag()));
            target = CreateEmptySprite(states.GetPtr(), entry->Level);
        }
    } else if (entry->Target) {
        target = entry->Target->ResolveCharacter();
    }
    if (!target) return;
    // Without level 0 the pairs are set in the target's own environment.
    if (!env && target->ToSprite()) env = target->ToSprite()->GetASEnvironment();
    if (!env) return;
    GMv_ApplyLoadVariables(env, target, data.ToCStr(), data.GetSize());
}
