#pragma once

// MovieClipLoader: queues movie and image loads into clips and levels and
// tells its listeners how each went; remembers the last progress counts per
// target path for getProgress.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "movieplayer/movie/load_queue.h"
#include "movieplayer/script/as_prototypes.h"

class GASMovieClipLoader : public GASObject {
public:
    struct ProgressDesc {
        int32_t LoadedBytes = 0;
        int32_t TotalBytes = 0;
    };
    // Paths hash without case but compare exactly.
    struct NoCaseHash {
        size_t operator()(const std::string& s) const;
    };
    using ProgressTable = std::unordered_map<std::string, ProgressDesc, NoCaseHash>;

    // A broadcaster on MovieClipLoader.prototype, not its own listener.
    explicit GASMovieClipLoader(GASEnvironment* env);
    // The prototype's own instance part.
    explicit GASMovieClipLoader(GASStringContext* sc) : GASObject(sc) {}
    ~GASMovieClipLoader() override;

    ObjectType GetObjectType() const override { return Object_MovieClipLoader; }
    void Finalize_GC() override;

    // The events, to the listeners; derived loaders may react themselves.
    virtual void NotifyOnLoadStart(GASEnvironment* env, GMvASCharacter* target);
    virtual void NotifyOnLoadComplete(GASEnvironment* env, GMvASCharacter* target, int status);
    virtual void NotifyOnLoadInit(GASEnvironment* env, GMvASCharacter* target);
    virtual void NotifyOnLoadError(GASEnvironment* env, GMvASCharacter* target, const char* errorCode, int status);
    // Also records the counts under the target's path.
    virtual void NotifyOnLoadProgress(GASEnvironment* env, GMvASCharacter* target, int loaded, int total);

    // The recorded counts of the character's path; 0 without an entry.
    int GetLoadedBytes(GMvASCharacter* target) const;
    int GetTotalBytes(GMvASCharacter* target) const;
    // The entry of a path; null without one.
    const ProgressDesc* FindProgress(const std::string& path) const;

private:
    void Broadcast(GASEnvironment* env, const char* event, const GASValue* args, int count);

    std::unique_ptr<ProgressTable> pProgress;  // made by the first progress report
};

// What the load queue holds for one load: the loader, until the load ran.
class GASMovieClipLoadListener : public GMvMovieClipLoadListener {
public:
    explicit GASMovieClipLoadListener(GASMovieClipLoader* loader) : Loader(loader) {}
    void NotifyOnLoadStart(GASEnvironment* env, GMvASCharacter* target) override;
    void NotifyOnLoadProgress(GASEnvironment* env, GMvASCharacter* target, int loaded, int total) override;
    void NotifyOnLoadComplete(GASEnvironment* env, GMvASCharacter* target, int status) override;
    void NotifyOnLoadInit(GASEnvironment* env, GMvASCharacter* target) override;
    void NotifyOnLoadError(GASEnvironment* env, GMvASCharacter* target, const char* error, int status) override;

private:
    GPtr<GASMovieClipLoader> Loader;
};

extern const GASNameFunction GAS_MovieClipLoaderFuncTable[];

class GASMovieClipLoaderProto : public GASPrototype<GASMovieClipLoader> {
public:
    GASMovieClipLoaderProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);

    static void GetProgress(const GASFnCall& fn);
    static void LoadClip(const GASFnCall& fn);
    static void UnloadClip(const GASFnCall& fn);
};

class GASMovieClipLoaderCtorFunction : public GASCFunctionObject {
public:
    explicit GASMovieClipLoaderCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor) {}

    GASObject* CreateNewObject(GASEnvironment* env) override;
    // new MovieClipLoader() gives the instance, made its own listener;
    // MovieClipLoader() gives null.
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};
