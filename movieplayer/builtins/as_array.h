#pragma once

// The Array class on the script array: its prototype (itself an empty
// array), the constructor with the sort constants, the native methods and
// the builder of array literals and argument lists the interpreter calls.

#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_prototypes.h"

class GASArrayProto : public GASPrototype<GASArrayObject> {
public:
    GASArrayProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

extern const GASNameFunction GASArrayFunctionTable[];
void GAS_ArrayConcat(const GASFnCall& fn);
void GAS_ArrayJoin(const GASFnCall& fn);
void GAS_ArrayPop(const GASFnCall& fn);
void GAS_ArrayPush(const GASFnCall& fn);
void GAS_ArrayReverse(const GASFnCall& fn);
void GAS_ArrayShift(const GASFnCall& fn);
void GAS_ArraySlice(const GASFnCall& fn);
void GAS_ArraySplice(const GASFnCall& fn);
void GAS_ArrayToString(const GASFnCall& fn);
void GAS_ArrayUnshift(const GASFnCall& fn);

struct GASArrayConstRow {
    const char* Name;
    int Value;
};
extern const GASArrayConstRow GASArrayConstTable[];

class GASArrayCtorFunction : public GASCFunctionObject {
public:
    // With the sort constants on the constructor itself.
    explicit GASArrayCtorFunction(GASStringContext* sc);

    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);

    // An array literal of the call's arguments (a single number is an
    // element, unlike the constructor's length).
    static GASArrayObject* DeclareArray(const GASFnCall& fn);
    // The interpreter's forms: the count values on top of the stack, argument
    // 0 nearest the top; the arguments of a call from where they stand.
    // Each result carries one reference for the caller.
    static GASObject* DeclareArrayFromStack(GASEnvironment* env, int count);
    static GASObject* CreateArguments(GASEnvironment* env, int nargs, int firstArgBottomIndex);
};
