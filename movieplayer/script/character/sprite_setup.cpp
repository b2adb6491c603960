// A clip's set-up for script: its environment, its MovieClip prototype,
// the class steps queued for new script children, and the names a target
// path resolves relative to the clip.
#include "movieplayer/script/character/sprite.h"

#include <strings.h>

#include <climits>
#include <cstdarg>
#include <cstring>

#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/character/movieclip_object.h"

namespace {

// Messages of a clip's scripts go to the log the movie has when they are
// written: the host may set or change it after the clip was made.
class GMvClipLog : public GMvLog {
public:
    explicit GMvClipLog(GMvSpriteRoot* root) : pRoot(root) {}
    void LogMessageVarg(unsigned messageType, const char* format, va_list args) override
    {
        if (GMvLog* log = pRoot->GetSpriteLog()) log->LogMessageVarg(messageType, format, args);
    }

private:
    GMvSpriteRoot* pRoot;
};

// The environment of a clip: it answers for characters what the plain
// environment leaves open. It lives on the clip's heap, and its stack pages
// with it, so that the movie's memory limit counts them.
class GMvClipEnvironment : public GASEnvironment, public GNewOverrideBase<> {
public:
    GMvClipEnvironment(GASGlobalContext* gc, GMvMovieRoot* root, GMvSprite* target, GPtr<GMvLog> log,
                       unsigned version, GMvSpriteRoot* spriteRoot)
        : GASEnvironment(gc, root, target, log.GetPtr(), version), HeldLog(std::move(log)), pSpriteRoot(spriteRoot)
    {
    }
    uint64_t GetASTimerMs() const override { return pSpriteRoot ? pSpriteRoot->GetSpriteTimerMs() : 0; }
    bool CallFSCommandHandler(const char* command, const char* args) override
    {
        return pSpriteRoot && pSpriteRoot->CallSpriteFSCommandHandler(command, args);
    }
    GASEnvironment* GetCharacterEnvironment(GMvASCharacter* character) const override
    {
        return character ? character->GetASEnvironment() : nullptr;
    }
    GMvASCharacter* GetCharacterRootMovie(GMvASCharacter* character) const override
    {
        return character ? character->GetASRootMovie(false) : nullptr;
    }
    // Characters are their own script face: listeners and broadcasters
    // reach them through it.
    GASObjectInterface* GetCharacterInterface(GMvASCharacter* character) const override { return character; }

private:
    GPtr<GMvLog> HeldLog;
    GMvSpriteRoot* pSpriteRoot;
};

}  // namespace

int GMvParseLevelName(const char* name, unsigned version, const char** rest)
{
    if (!name) return -1;
    const bool caseSensitive = version >= 7;
    const bool loose = rest || version >= GMvLaterMovieVersion;
    const auto hasPrefix = [&](const char* prefix) {
        return caseSensitive ? std::strncmp(name, prefix, 6) == 0 : strncasecmp(name, prefix, 6) == 0;
    };
    if (!(hasPrefix("_level") || (loose && hasPrefix("_flash")))) return -1;
    const char* p = name + 6;
    if (!loose) {
        // "_level" and decimal digits, nothing after, within an int.
        if (*p < '0' || *p > '9') return -1;
        long long level = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            level = level * 10 + (*p - '0');
            if (level > INT_MAX) return -1;
        }
        return *p ? -1 : int(level);
    }
    // Digits that may be missing (level 0), wrapped to 32 bits; what
    // follows is ignored, or the caller's.
    uint32_t level = 0;
    for (; *p >= '0' && *p <= '9'; ++p) level = level * 10u + uint32_t(*p - '0');
    if (rest) *rest = p;
    return int32_t(level) < 0 ? -1 : int(level);
}

void GMvSprite::SetSpriteRoot(GMvSpriteRoot* root)
{
    pSpriteRoot = root;
    AcquireRootNode();
    SetUpScriptEnvironment();
}

void GMvSprite::SetUpScriptEnvironment()
{
    if (pEnvironment || !pSpriteRoot) return;
    GASGlobalContext* gc = pSpriteRoot->GetSpriteGlobalContext();
    GMvCharacterRoot* root = GetCharacterRoot();
    if (!gc || !root) return;
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
    if (!heap) heap = GMemory::pGlobalHeap;
    GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(new (heap) GMvClipLog(pSpriteRoot));
    const unsigned version = GetClipVersion();
    pEnvironment.reset(new (heap)
                           GMvClipEnvironment(gc, root->GetMovieRoot(), this, std::move(log), version, pSpriteRoot));
    if (!pEnvironment) return;
    // Scripts that replaced _global.MovieClip get their prototype.
    if (GASObject* proto = gc->GetActualPrototype(pEnvironment.get(), GASBuiltin_MovieClip))
        Set__proto__(pEnvironment->GetSC(), proto);
}

GASEnvironment* GMvSprite::GetASEnvironment()
{
    // A clip made outside any root borrows its parent's.
    return pEnvironment ? pEnvironment.get() : GMvASCharacter::GetASEnvironment();
}

GMvASCharacter* GMvSprite::GetASRootMovie(bool ignoreLockRoot) const
{
    GMvASCharacter* parent = GetParent();
    constexpr uint8_t locked = SpriteFlag_LoadedSeparately | SpriteFlag_LockRoot;
    if (parent && !ignoreLockRoot && (SpriteFlags & locked) == locked) return const_cast<GMvSprite*>(this);
    // An unloaded clip's root is level 0; so is that of a clip its button let
    // go of, which runs its unload handler without a parent.
    if ((IsUnloaded() || (!parent && Level < 0)) && pSpriteRoot) {
        if (GMvSprite* level0 = pSpriteRoot->GetLevelSprite(0)) return level0;
    }
    if (!parent) return const_cast<GMvSprite*>(this);
    return parent->GetASRootMovie(ignoreLockRoot);
}

GMvASCharacter* GMvSprite::GetRelativeTarget(const GASString& name, bool first)
{
    const GASStringContext* sc = pEnvironment ? pEnvironment->GetSC() : nullptr;
    const unsigned version = sc ? sc->GetVersion() : (pDef ? pDef->GetVersion() : 0);
    const bool caseSensitive = version >= 7;
    // "." and ".." have no letters: their identity is enough at any version.
    if (GASObject::IsBuiltinName(sc, name, GASBuiltin_dot_, true) ||
        GASObject::IsBuiltinName(sc, name, GASBuiltin_this, caseSensitive))
        return this;
    if (GASObject::IsBuiltinName(sc, name, GASBuiltin_dotdot_, true) ||
        GASObject::IsBuiltinName(sc, name, GASBuiltin__parent, caseSensitive))
        return GetParent();
    if (GASObject::IsBuiltinName(sc, name, GASBuiltin__root, caseSensitive)) return GetASRootMovie(false);
    const char* text = name.ToCStr();
    if (first && text[0] == '_') {
        const int level = GMvParseLevelName(text, version, nullptr);
        if (level >= 0) return pSpriteRoot ? pSpriteRoot->GetLevelSprite(level) : nullptr;
    }
    GMvCharacter* child = DisplayList.GetCharacterByName(text, version);
    // Only script characters carry the flag.
    return child && child->IsScriptCharacter() ? static_cast<GMvASCharacter*>(child) : nullptr;
}

int GMvSprite::CheckGlobalAndLevels(GASEnvironment* env, const GASString& name, GASValue* value)
{
    if (!env || !value) return 0;
    const GASStringContext* sc = env->GetSC();
    const bool caseSensitive = env->GetVersion() >= 7;
    if (GASObject::IsBuiltinName(sc, name, GASBuiltin__root, caseSensitive)) {
        GMvASCharacter* target = env->GetTarget();
        GMvASCharacter* root = target ? target->GetASRootMovie(false) : nullptr;
        if (!root) return 0;
        value->SetAsCharacter(root);
        return 1;
    }
    if (GASObject::IsBuiltinName(sc, name, GASBuiltin__global, caseSensitive)) {
        GASObject* global = env->GetGC() ? env->GetGC()->GetGlobal() : nullptr;
        if (!global) return 0;
        value->SetAsObject(global);
        return 1;
    }
    const int level = GMvParseLevelName(name.ToCStr(), env->GetVersion(), nullptr);
    if (level < 0) return 0;
    GMvSprite* movie = pSpriteRoot ? pSpriteRoot->GetLevelSprite(level) : nullptr;
    if (!movie) return 2;
    value->SetAsCharacter(movie);
    return 1;
}

// Class steps

void GMvSprite::QueueClassSteps(GMvASCharacter* child, const GASObjectInterface* initObject, bool fromTimeline)
{
    if (!pSpriteRoot || !child) return;
    GASEnvironment* env = GetASEnvironment();
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    const unsigned version = env ? env->GetVersion() : 0;
    // Init objects are copied from version 6 on.
    const bool copyInit = initObject && version > 5 && env;
    const char* exportName = pSpriteRoot->GetExportName(child->GetResourceMovieDef(), child->GetId());
    bool handled = false;
    if (exportName && *exportName && env) {
        const GASString symbol = env->CreateString(exportName);
        GASFunctionRef ctor;
        if (gc && gc->FindRegisteredClass(env->GetSC(), symbol, &ctor) && !ctor.IsNull()) {
            pSpriteRoot->QueueCFunction(child, &GMv_InitializeClassInstance, {GASValue(ctor)}, Priority_Initialize);
            QueueEvent(child, GMvEventId::Event_Construct, Priority_Construct);
            if (copyInit) {
                GASValue init;
                init.SetAsObjectInterface(const_cast<GASObjectInterface*>(initObject));
                pSpriteRoot->QueueCFunction(child, &GMv_InitObjectMembers, {init}, Priority_Construct);
            }
            pSpriteRoot->QueueFunction(child, ctor, Priority_Construct);
            handled = true;
        } else if (fromTimeline) {
            // Looked up when it runs: a frame's init actions may register it.
            pSpriteRoot->QueueCFunction(child, &GMv_FindClassAndInitializeClassInstance, {GASValue(symbol)},
                                        Priority_Construct);
            handled = true;
        }
    } else if (fromTimeline) {
        QueueEvent(child, GMvEventId::Event_Construct, Priority_Construct);
        handled = true;
    }
    if (!handled && copyInit) {
        GASValue init;
        init.SetAsObjectInterface(const_cast<GASObjectInterface*>(initObject));
        pSpriteRoot->QueueCFunction(child, &GMv_InitObjectMembers, {init}, Priority_Construct);
    }
}

