#pragma once

// The Function class: Function.prototype with call, apply, toString and
// valueOf, which every function reaches through its prototype link, and the
// Function constructor, which passes a function through or makes an empty one.

#include "movieplayer/script/as_prototypes.h"

class GASFunctionProto : public GASPrototype<GASObject> {
public:
    // withMethods: Function.prototype itself; without, the prototype a
    // byte-code function gives the objects it constructs.
    GASFunctionProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor, bool withMethods);

    static void Call(const GASFnCall& fn);
    static void Apply(const GASFnCall& fn);
    static void ToString(const GASFnCall& fn);
    static void ValueOf(const GASFnCall& fn);
    // Function(f) gives f without its frame; Function(x) null; Function()
    // and Function(a, b, ...) an empty function.
    static void GlobalCtor(const GASFnCall& fn);
};

extern const GASNameFunction GAS_FunctionObjectTable[];

class GASFunctionCtorFunction : public GASCFunctionObject {
public:
    explicit GASFunctionCtorFunction(GASStringContext* sc);
    // new Function(): a native function object without a function and
    // without a prototype link, from the global context's heap.
    GASObject* CreateNewObject(GASEnvironment* env) override;
};
