#pragma once

// The Object class: Object.prototype, which ends every prototype chain and
// carries the methods all objects share, and the Object constructor with its
// static registerClass.

#include <typeinfo>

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

// new asks on every object: the memo answers most, inline.
inline bool GASPrototypeBase::PeekConstructor(GASObject* prototype, GASStringContext* sc, const GASString& name,
                                              const GASValue** value, GASFunctionObject** linked)
{
    *value = nullptr;
    *linked = nullptr;
    if (!prototype) return true;
    // Each level as GetMemberRawConstructor reads it, its depth counted alike.
    const int depth = GASObjectLookupDepth;
    if (depth >= GASObject::MaxPrototypeChain || typeid(*prototype) != typeid(GASObjectProto)) return false;
    const bool exact = !sc || sc->IsCaseSensitive();
    GASPrototypeBase* holder = static_cast<GASObjectProto*>(prototype);
    ConstructorMemo& memo = holder->Memo;
    if (memo.Levels && memo.Name == name.GetNode() && memo.Exact == exact &&
        depth + memo.Levels <= GASObject::MaxPrototypeChain) {
        // The levels read last time, each unchanged (a level's stamp covers
        // its link, so the next level is the same object too).
        const GASObject* o = prototype;
        unsigned i = 0;
        while (i < memo.Levels && o->GetMemberStamp() == memo.Stamps[i]) {
            o = o->Get__proto__();
            ++i;
        }
        if (i == memo.Levels) {
            *value = memo.Value;
            *linked = memo.Linked;
            return true;
        }
    }
    return FindConstructor(prototype, sc, name, value, linked);
}

extern const GASNameFunction GAS_ObjectFunctionTable[];

class GASObjectCtorFunction : public GASCFunctionObject {
public:
    explicit GASObjectCtorFunction(GASStringContext* sc);

    // A plain object with Object.prototype, from the global context's heap.
    GASObject* CreateNewObject(GASEnvironment* env) override;

    static void RegisterClass(const GASFnCall& fn);
    static const GASNameFunction StaticFunctionTable[];
};
