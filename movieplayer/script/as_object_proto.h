#pragma once

// The Object class: Object.prototype, which ends every prototype chain and
// carries the methods all objects share, and the Object constructor with its
// static registerClass.

#include "movieplayer/script/as_prototypes.h"

class GASObjectProto : public GASPrototype<GASObject> {
public:
    // Object.prototype itself: no prototype, the shared methods.
    GASObjectProto(GASStringContext* sc, const GASFunctionRef& constructor);
    // Another class's prototype built on this one's methods.
    GASObjectProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
    // A subclass prototype made by extends: the link only.
    GASObjectProto(GASStringContext* sc, GASObject* prototype);

    static void AddProperty(const GASFnCall& fn);
    static void HasOwnProperty(const GASFnCall& fn);
    static void Watch(const GASFnCall& fn);
    static void Unwatch(const GASFnCall& fn);
    static void IsPropertyEnumerable(const GASFnCall& fn);
    static void IsPrototypeOf(const GASFnCall& fn);
    static void ToString(const GASFnCall& fn);
    static void ValueOf(const GASFnCall& fn);
    // Object called as a function or through new.
    static void GlobalCtor(const GASFnCall& fn);
};

extern const GASNameFunction GAS_ObjectFunctionTable[];

class GASObjectCtorFunction : public GASCFunctionObject {
public:
    explicit GASObjectCtorFunction(GASStringContext* sc);

    // A plain object with Object.prototype, from the global context's heap.
    GASObject* CreateNewObject(GASEnvironment* env) override;

    static void RegisterClass(const GASFnCall& fn);
    static const GASNameFunction StaticFunctionTable[];
};
