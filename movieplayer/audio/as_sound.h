#pragma once

// The script Sound class: objects bound to a movie clip that attach or load a
// sound, start and stop it, and set the clip's sound volume and pan.

#include "movieplayer/audio/sound_resource.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/sound/sound_renderer.h"

class GMvSoundResource;

class GASSoundObject : public GASObject {
public:
    explicit GASSoundObject(GMvMovieRoot* root = nullptr) : pMovieRoot(root) {}
    ~GASSoundObject() override;

    ObjectType GetObjectType() const override { return Object_Sound; }
    using GASObject::GetMember;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* value) override;
    void Finalize_GC() override;

    // The target clip, resolved by name each time; null once it has gone.
    GMvSprite* GetSprite() const;
    void AttachToTarget(GMvSprite* sprite);
    void DetachFromTarget();
    void ReleaseTarget() { pTarget = nullptr; }
    // A channel the target played for this object has ended.
    void ExecuteOnSoundComplete();

    GPtr<GSoundSample> pSample;
    GPtr<GMvSoundResource> pResource;
    GPtr<GMvCharacterHandle> pTarget;
    GMvMovieRoot* pMovieRoot;  // not held
};

class GASSoundProto : public GASPrototype<GASSoundObject> {
public:
    GASSoundProto(GASStringContext* sc, GASObject* proto, GASFunctionObject* constructor);

    static void Attach(const GASFnCall& fn);
    static void GetBytesLoaded(const GASFnCall& fn);
    static void GetBytesTotal(const GASFnCall& fn);
    static void GetPan(const GASFnCall& fn);
    static void GetTransform(const GASFnCall& fn);
    static void GetVolume(const GASFnCall& fn);
    static void LoadSound(const GASFnCall& fn);
    static void SetPan(const GASFnCall& fn);
    static void SetTransform(const GASFnCall& fn);
    static void SetVolume(const GASFnCall& fn);
    static void Start(const GASFnCall& fn);
    static void Stop(const GASFnCall& fn);
};

class GASSoundCtorFunction : public GASCFunctionObject {
public:
    GASSoundCtorFunction() : GASCFunctionObject(GlobalCtor) {}
    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    // Makes the class on first use of its name: constructor, prototype,
    // the global member. The global object holds the constructor.
    static GASFunctionObject* Register(GASGlobalContext* gc);
};

// Gives a script world the Sound class, once.
void GMvRegisterSoundClass(GASGlobalContext* gc, GASStringContext* sc);
