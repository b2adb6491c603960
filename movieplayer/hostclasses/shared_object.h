#pragma once

// SharedObject: a small store of script values that outlives the program,
// kept by the host. The class never touches files itself: the host installs
// a storage (a state on the loader or the movie) and the values travel to
// and from it as a flat sequence of visitor calls. Without a storage, which
// is how this program runs, getLocal answers null and flush writes nothing.

#include <string>
#include <unordered_map>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/script/as_prototypes.h"

class GMvFileOpenerBase;

// The stored data as calls: Begin, then properties and balanced push/pop
// pairs, then End. Values travel as text with their kind (undefined, null,
// boolean, number, string).
class GMvSharedObjectVisitor : public GRefCountBaseNTS<GMvSharedObjectVisitor, 2> {
public:
    virtual ~GMvSharedObjectVisitor() {}
    virtual void Begin() = 0;
    virtual void PushObject(const GString& name) = 0;
    virtual void PushArray(const GString& name) = 0;
    virtual void AddProperty(const GString& name, const GString& value, GMvValue::ValueType type) = 0;
    virtual void PopObject() = 0;
    virtual void PopArray() = 0;
    virtual void End() = 0;
};

// The host's storage. Every call comes on the movie's thread, inside the
// script call that caused it. Names and local paths reach it only after
// GMvSharedObjectNameAllowed and GMvSharedObjectPathAllowed passed them; a
// storage that keeps files names them with GMvSharedObjectFileKey.
class GMvSharedObjectStorage : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_SharedObjectStorage;
    GMvSharedObjectStorage() : GMvState(StateTypeNumber) {}

    // Feeds the stored data into loader (valid only during the call). True
    // when the object may be used, also when nothing was stored yet.
    virtual bool ReadObject(const GString& name, const GString& localPath, GMvSharedObjectVisitor* loader,
                            GMvFileOpenerBase* opener) = 0;
    // A writer with one reference for the caller that stores what it is
    // given as the new data; null refuses.
    virtual GMvSharedObjectVisitor* OpenObjectWriter(const GString& name, const GString& localPath,
                                                     GMvFileOpenerBase* opener) = 0;
};

// A name getLocal accepts: none of " # % & ' , : ; < > ? \ ~, no white space.
bool GMvSharedObjectNameAllowed(const char* name);
// A local path that stays relative: no "..", not absolute, no scheme, no
// backslash. Empty is allowed.
bool GMvSharedObjectPathAllowed(const char* localPath);
// One flat file name for (local path, name): every byte outside
// [A-Za-z0-9_-] becomes "%XX", and "~" joins the two, so no key holds a
// separator or a dot and distinct pairs give distinct keys.
std::string GMvSharedObjectFileKey(const char* localPath, const char* name);

class GASSharedObject : public GASObject {
public:
    explicit GASSharedObject(GASEnvironment* env);
    explicit GASSharedObject(GASStringContext* sc) : GASObject(sc) {}

    ObjectType GetObjectType() const override { return Object_SharedObject; }
    using GASObject::SetMember;
    // "data" itself cannot be replaced by a script (reported as done).
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;

    // False, changing nothing, for a name getLocal refuses.
    bool SetNameAndLocalPath(const GString& name, const GString& localPath);
    void SetDataObject(GASEnvironment* env, GASObject* data);
    // Writes "data" into writer; nothing without a writer or a "data".
    void Flush(GASEnvironment* env, GMvSharedObjectVisitor* writer);
    int ComputeSizeInBytes(GASEnvironment* env);

    const GString& GetName() const { return Name; }
    const GString& GetLocalPath() const { return LocalPath; }

    // Objects nested deeper than this are neither written nor counted: the
    // walks recurse, and a script can nest without end.
    static constexpr int MaxDepth = 256;

private:
    GASObject* GetDataObject(GASEnvironment* env);

    GString Name;
    GString LocalPath;
};

// Builds script values from a storage's calls under a root object.
class GASSharedObjectLoader : public GMvSharedObjectVisitor {
public:
    GASSharedObjectLoader(GASEnvironment* env, GASObject* root);
    void Begin() override;
    void PushObject(const GString& name) override;
    void PushArray(const GString& name) override;
    void AddProperty(const GString& name, const GString& value, GMvValue::ValueType type) override;
    void PopObject() override;
    void PopArray() override { PopObject(); }
    void End() override {}

    // The value a text of a kind stands for.
    static GASValue ValueOf(GASEnvironment* env, const GString& text, GMvValue::ValueType type);

private:
    void Attach(const GString& name, const GASValue& value);
    void Push(GASObject* object, const GString& name, bool array);

    GASEnvironment* pEnv;
    GASObject* pRoot;  // not held: the caller keeps it
    std::vector<GPtr<GASObject>> Stack;
    bool InArray = false;
};

class GASSharedObjectProto : public GASPrototype<GASSharedObject> {
public:
    GASSharedObjectProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);

    static const GASNameFunction FunctionTable[];
    static void Clear(const GASFnCall& fn);
    static void Flush(const GASFnCall& fn);
    static void GetSize(const GASFnCall& fn);
};

class GASSharedObjectCtorFunction : public GASCFunctionObject {
public:
    explicit GASSharedObjectCtorFunction(GASStringContext* sc);
    ~GASSharedObjectCtorFunction() override;

    static const GASNameFunction StaticFunctionTable[];
    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    static void GetLocal(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);

    using GASCFunctionObject::ExecuteForEachChild_GC;
    void ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const override;
    void Finalize_GC() override;

private:
    void ReleaseCache();
    // localPath ":" name -> the instance getLocal made; counted.
    std::unordered_map<std::string, GASSharedObject*> Cache;
};
