#pragma once

// ExternalInterface (the external package): how a movie's scripts call the
// host ("call", answered through the movie root's return value) and register
// functions the host may call ("addCallback", found by the root's Invoke).

#include "movieplayer/script/as_prototypes.h"

// The instances "new" makes: plain objects with nothing of their own.
class GASExternalInterface : public GASObject {
public:
    explicit GASExternalInterface(GASEnvironment* env) : GASObject(env) {}
    explicit GASExternalInterface(GASStringContext* sc) : GASObject(sc) {}
    // The object type only says "not a plain object"; it is not the class id.
    ObjectType GetObjectType() const override { return Object_Stage; }
};

class GASExternalInterfaceProto : public GASPrototype<GASExternalInterface> {
public:
    GASExternalInterfaceProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASExternalInterfaceCtorFunction : public GASCFunctionObject {
public:
    explicit GASExternalInterfaceCtorFunction(GASStringContext* sc);

    // "available" is answered live: whether the root holds a host handler.
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    GASObject* CreateNewObject(GASEnvironment* env) override;

    static void GlobalCtor(const GASFnCall& fn);
    // call(methodName, args...): the host's handler with the converted
    // arguments; the result is what the host answered, else undefined.
    static void Call(const GASFnCall& fn);
    // addCallback(name, thisObject, function): true once registered.
    static void AddCallback(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);

    static const GASNameFunction StaticFunctionTable[];
    // Arguments converted in the call's own frame; longer calls take an
    // array from the movie's heap.
    static constexpr unsigned LocalArgCount = 10;
};
