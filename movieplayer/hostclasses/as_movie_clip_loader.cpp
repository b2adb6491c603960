#include "movieplayer/hostclasses/as_movie_clip_loader.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/hostclasses/host_class_util.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/sprite.h"

namespace {

// The target as the handlers see it: an empty character value for none.
GASValue LoaderTargetValue(GMvASCharacter* target)
{
    GASValue v;
    v.SetAsCharacter(target);
    return v;
}

GASMovieClipLoader* LoaderThis(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::Object_MovieClipLoader)) return nullptr;
    return static_cast<GASMovieClipLoader*>(fn.ThisPtr->ToASObject());
}

// A character value's character, or the character a path names.
GMvASCharacter* LoaderFindTarget(const GASFnCall& fn, const GASValue& v)
{
    if (!fn.Env) return nullptr;
    if (v.IsCharacter()) return v.ToASCharacter(fn.Env);
    return fn.Env->FindTarget(v.ToString(fn.Env));
}

// A level named by a leading decimal number or by "_level" and a number;
// -1 when the text is neither.
int LoaderLevelName(const char* text, bool caseSensitive)
{
    if (!text) return -1;
    if (text[0] >= '0' && text[0] <= '9') {
        int level = 0;
        for (int i = 0; i < 9 && text[i] >= '0' && text[i] <= '9'; ++i) level = level * 10 + (text[i] - '0');
        return level;
    }
    return GMvMovieRoot::ParseLevelName(text, caseSensitive);
}

}  // namespace

size_t GASMovieClipLoader::NoCaseHash::operator()(const std::string& s) const
{
    // FNV-1a over the lower-cased bytes.
    size_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= size_t(std::tolower(c));
        h *= 16777619u;
    }
    return h;
}

GASMovieClipLoader::GASMovieClipLoader(GASEnvironment* env) : GASObject(env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (!gc) return;
    Set__proto__(env->GetSC(), gc->GetPrototype(GASBuiltin_MovieClipLoader));
    GASAsBroadcaster::Initialize(env->GetSC(), this);
}

GASMovieClipLoader::~GASMovieClipLoader() = default;

void GASMovieClipLoader::Finalize_GC()
{
    pProgress.reset();
    GASObject::Finalize_GC();
}

void GASMovieClipLoader::Broadcast(GASEnvironment* env, const char* event, const GASValue* args, int count)
{
    if (!env) return;
    // Last argument first, so the target is the first the handlers see.
    int pushed = 0;
    for (int i = count; i-- > 0;) {
        if (!env->Push(args[i])) break;
        ++pushed;
    }
    if (pushed == count)
        GASAsBroadcaster::BroadcastMessage(env, this, env->CreateConstString(event), count, env->GetTopIndex());
    env->Drop(unsigned(pushed));
}

void GASMovieClipLoader::NotifyOnLoadStart(GASEnvironment* env, GMvASCharacter* target)
{
    const GASValue args[] = {LoaderTargetValue(target)};
    Broadcast(env, "onLoadStart", args, 1);
}

void GASMovieClipLoader::NotifyOnLoadProgress(GASEnvironment* env, GMvASCharacter* target, int loaded, int total)
{
    if (target) {
        if (!pProgress) pProgress = std::make_unique<ProgressTable>();
        (*pProgress)[target->GetAbsolutePath()] = ProgressDesc{loaded, total};
    }
    const GASValue args[] = {LoaderTargetValue(target), GASValue(loaded), GASValue(total)};
    Broadcast(env, "onLoadProgress", args, 3);
}

void GASMovieClipLoader::NotifyOnLoadComplete(GASEnvironment* env, GMvASCharacter* target, int status)
{
    const GASValue args[] = {LoaderTargetValue(target), GASValue(status)};
    Broadcast(env, "onLoadComplete", args, 2);
}

void GASMovieClipLoader::NotifyOnLoadInit(GASEnvironment* env, GMvASCharacter* target)
{
    const GASValue args[] = {LoaderTargetValue(target)};
    Broadcast(env, "onLoadInit", args, 1);
}

void GASMovieClipLoader::NotifyOnLoadError(GASEnvironment* env, GMvASCharacter* target, const char* errorCode,
                                           int status)
{
    if (!env) return;
    const GASValue args[] = {LoaderTargetValue(target), GASValue(env->CreateString(errorCode ? errorCode : "")),
                             GASValue(status)};
    Broadcast(env, "onLoadError", args, 3);
}

const GASMovieClipLoader::ProgressDesc* GASMovieClipLoader::FindProgress(const std::string& path) const
{
    if (!pProgress) return nullptr;
    auto it = pProgress->find(path);
    return it == pProgress->end() ? nullptr : &it->second;
}

int GASMovieClipLoader::GetLoadedBytes(GMvASCharacter* target) const
{
    const ProgressDesc* p = target ? FindProgress(target->GetAbsolutePath()) : nullptr;
    return p ? p->LoadedBytes : 0;
}

int GASMovieClipLoader::GetTotalBytes(GMvASCharacter* target) const
{
    const ProgressDesc* p = target ? FindProgress(target->GetAbsolutePath()) : nullptr;
    return p ? p->TotalBytes : 0;
}

// The queue's listener

void GASMovieClipLoadListener::NotifyOnLoadStart(GASEnvironment* env, GMvASCharacter* target)
{
    if (Loader) Loader->NotifyOnLoadStart(env, target);
}

void GASMovieClipLoadListener::NotifyOnLoadProgress(GASEnvironment* env, GMvASCharacter* target, int loaded, int total)
{
    if (Loader) Loader->NotifyOnLoadProgress(env, target, loaded, total);
}

void GASMovieClipLoadListener::NotifyOnLoadComplete(GASEnvironment* env, GMvASCharacter* target, int status)
{
    if (Loader) Loader->NotifyOnLoadComplete(env, target, status);
}

void GASMovieClipLoadListener::NotifyOnLoadInit(GASEnvironment* env, GMvASCharacter* target)
{
    if (Loader) Loader->NotifyOnLoadInit(env, target);
}

void GASMovieClipLoadListener::NotifyOnLoadError(GASEnvironment* env, GMvASCharacter* target, const char* error,
                                                 int status)
{
    if (Loader) Loader->NotifyOnLoadError(env, target, error, status);
}

// The prototype

const GASNameFunction GAS_MovieClipLoaderFuncTable[] = {
    {"getProgress", &GASMovieClipLoaderProto::GetProgress},
    {"loadClip", &GASMovieClipLoaderProto::LoadClip},
    {"unloadClip", &GASMovieClipLoaderProto::UnloadClip},
    {nullptr, nullptr},
};

GASMovieClipLoaderProto::GASMovieClipLoaderProto(GASStringContext* sc, GASObject* prototype,
                                                 const GASFunctionRef& constructor)
    : GASPrototype<GASMovieClipLoader>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, GAS_MovieClipLoaderFuncTable, GASPropFlags::PropFlag_DontEnum);
}

void GASMovieClipLoaderProto::LoadClip(const GASFnCall& fn)
{
    if (fn.Result) fn.Result->SetBool(false);
    if (fn.NArgs < 2 || !fn.Env) return;
    GMvMovieRoot* root = fn.Env->GetMovieRoot();
    if (!root) return;
    // Another this still loads, without events.
    GASMovieClipLoader* loader = LoaderThis(fn);
    GPtr<GASMovieClipLoadListener> listener;
    if (loader) listener = GPtr<GASMovieClipLoadListener>::Adopt(new GASMovieClipLoadListener(loader));
    const GASString url = GMvHostArg(fn, 0).ToString(fn.Env);
    const GASValue& where = GMvHostArg(fn, 1);
    if (GMvASCharacter* target = LoaderFindTarget(fn, where)) {
        root->AddLoadQueueEntry(target, url.ToCStr(), GMvLoadQueueEntry::LM_None, listener.GetPtr());
    } else {
        // An empty level, named by the calling code's case rule.
        const GASString text = where.ToString(fn.Env);
        const int level = LoaderLevelName(text.ToCStr(), fn.Env->GetVersion() > 6);
        if (level < 0) return;
        auto entry = std::make_unique<GMvLoadQueueEntry>();
        entry->Type = GMvLoadQueueEntry::LT_Level | (url.GetSize() ? 0u : uint32_t(GMvLoadQueueEntry::LT_Unload));
        entry->Level = level;
        entry->URL = GString(url.ToCStr());
        entry->MovieClipLoader = listener.GetPtr();
        root->AddLoadQueueEntry(std::move(entry));
    }
    if (fn.Result) fn.Result->SetBool(true);
}

void GASMovieClipLoaderProto::UnloadClip(const GASFnCall& fn)
{
    if (fn.Result) fn.Result->SetBool(false);
    if (fn.NArgs < 1 || !fn.Env) return;
    GMvMovieRoot* root = fn.Env->GetMovieRoot();
    if (!root) return;
    const GASValue& which = GMvHostArg(fn, 0);
    GMvASCharacter* target =
        which.IsNumber() ? root->GetLevelMovie(which.ToInt32(fn.Env)) : LoaderFindTarget(fn, which);
    if (!target) return;
    // Unloads tell no one.
    root->AddLoadQueueEntry(target, "", GMvLoadQueueEntry::LM_None, nullptr);
    if (fn.Result) fn.Result->SetBool(true);
}

void GASMovieClipLoaderProto::GetProgress(const GASFnCall& fn)
{
    if (fn.NArgs < 1 || !fn.Result || !fn.Env) return;
    fn.Result->SetUndefined();
    GASMovieClipLoader* loader = LoaderThis(fn);
    if (!loader) return;
    GASGlobalContext* gc = fn.Env->GetGC();
    GPtr<GASObject> obj = GPtr<GASObject>::Adopt(gc ? new (gc->GetHeap()) GASObject(fn.Env) : new GASObject(fn.Env));
    if (!obj) return;
    // A clip value converts to its path, so both forms find the entry.
    const GASString key = GMvHostArg(fn, 0).ToString(fn.Env);
    if (const GASMovieClipLoader::ProgressDesc* p = loader->FindProgress(std::string(key.ToCStr(), key.GetSize()))) {
        obj->SetMember(fn.Env, fn.Env->CreateConstString("bytesLoaded"), GASValue(p->LoadedBytes));
        obj->SetMember(fn.Env, fn.Env->CreateConstString("bytesTotal"), GASValue(p->TotalBytes));
    }
    fn.Result->SetAsObject(obj.GetPtr());
}

// The class object

GASObject* GASMovieClipLoaderCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASMovieClipLoader(env) : new GASMovieClipLoader(env);
}

void GASMovieClipLoaderCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    if (!fn.Result) return;
    if (fn.CheckThisPtr(GASObjectInterface::Object_MovieClipLoader) && !fn.ThisPtr->IsBuiltinPrototype()) {
        GASAsBroadcaster::AddListener(fn.Env, fn.ThisPtr, fn.ThisPtr);
        fn.Result->SetAsObject(fn.ThisPtr->ToASObject());
    } else {
        fn.Result->SetNull();
    }
}

GASFunctionRef GASMovieClipLoaderCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASMovieClipLoaderCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto = GPtr<GASObject>::Adopt(
        new (heap) GASMovieClipLoaderProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_MovieClipLoader, proto.GetPtr());
    if (GASObject* global = gc->GetGlobal())
        global->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_MovieClipLoader), GASValue(ctorRef));
    return ctorRef;
}
