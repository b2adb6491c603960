#pragma once

// LoadVars: name/value pairs in URL-encoded text, loaded through the movie
// root's load queue into string members of a script object, and written
// back out by toString. The reader is also what "decode" and the default
// "onData" handler use.

#include <cstddef>

#include "movieplayer/movie/load_queue.h"
#include "movieplayer/script/as_prototypes.h"

class GASLoadVarsObject : public GASObject {
public:
    // A new instance: LoadVars.prototype, a broadcaster that listens to
    // itself, counters unset, the hidden "contentType" and "loaded".
    explicit GASLoadVarsObject(GASEnvironment* env);
    // The prototype's own instance part: counters unset, nothing else.
    explicit GASLoadVarsObject(GASStringContext* sc) : GASObject(sc) {}

    ObjectType GetObjectType() const override { return Object_LoadVars; }
    using GASObject::SetMember;
    // Every store leaves the member plain (enumerable, writable), whatever
    // flags the caller gave.
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;

    // The events, to the object's listeners.
    void NotifyOnData(GASEnvironment* env, const GASString& text);
    void NotifyOnLoad(GASEnvironment* env, bool success);
    void NotifyOnHTTPStatus(GASEnvironment* env, double status);

    // Negative until a load sets them.
    double BytesLoaded = -1.0;
    double BytesTotal = -1.0;
};

// What the load queue holds for one load of a LoadVars object: the object,
// held until the data arrived.
class GASLoadVarsReceiver : public GMvLoadVarsReceiver {
public:
    explicit GASLoadVarsReceiver(GASLoadVarsObject* object);
    // Counts the bytes on the object, unescapes the whole text and hands it
    // to the object's "onData".
    void NotifyOnData(GASEnvironment* env, const GString& text) override;

private:
    GPtr<GASLoadVarsObject> Object;
};

class GASLoadVarsProto : public GASPrototype<GASLoadVarsObject> {
public:
    GASLoadVarsProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);

    static const GASNameFunction FunctionTable[];

    // Splits text (already unescaped) at "&" and its first "=" into string
    // members of target, in order; a carriage return becomes a line feed.
    // False for an empty text, true otherwise.
    static bool LoadVariables(GASEnvironment* env, GASObjectInterface* target, const char* text, size_t length);

    static void AddRequestHeader(const GASFnCall& fn);
    static void Decode(const GASFnCall& fn);
    static void GetBytesLoaded(const GASFnCall& fn);
    static void GetBytesTotal(const GASFnCall& fn);
    static void Load(const GASFnCall& fn);
    static void Send(const GASFnCall& fn);
    static void SendAndLoad(const GASFnCall& fn);
    static void ToString(const GASFnCall& fn);
    static void DefaultOnData(const GASFnCall& fn);
};

class GASLoadVarsLoaderCtorFunction : public GASCFunctionObject {
public:
    explicit GASLoadVarsLoaderCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor) {}

    GASObject* CreateNewObject(GASEnvironment* env) override;
    // new LoadVars() gives the new instance; LoadVars() gives null.
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};
