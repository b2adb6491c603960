#pragma once

// The Number class: a wrapper of one double, its constructor (also the
// number conversion when called as a function), the class constants on the
// constructor and the radix text of toString.

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/script/as_prototypes.h"

class GASNumberObject : public GASObject {
public:
    explicit GASNumberObject(GASEnvironment* env, double value = 0);
    // The prototype's own instance part: no link yet.
    explicit GASNumberObject(GASStringContext* sc) : GASObject(sc) {}

    // The value's text in radix (as the number text of the script machine
    // reads it), kept until the next text request on this object.
    const char* ToString(int radix) const;
    const char* GetTextValue(GASEnvironment*) const override { return ToString(10); }
    ObjectType GetObjectType() const override { return Object_Number; }
    void SetValue(GASEnvironment* env, const GASValue& v) override { Value = v.ToNumber(env); }
    GASValue GetValue() const override { return GASValue(Value); }
    void Finalize_GC() override;

protected:
    void CommonInit(GASEnvironment* env);

    double Value = 0;
    mutable GStringLH TextCache;
};

class GASNumberProto : public GASPrototype<GASNumberObject> {
public:
    GASNumberProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

extern const GASNameFunction GAS_NumberFunctionTable[];
void GAS_NumberToString(const GASFnCall& fn);
void GAS_NumberValueOf(const GASFnCall& fn);

// The class constants: each row's function gives the value.
struct GASNumberConstRow {
    const char* Name;
    double (*Value)();
};
extern const GASNumberConstRow GASNumberConstTable[];

class GASNumberCtorFunction : public GASCFunctionObject {
public:
    // With the constants set on the constructor itself.
    explicit GASNumberCtorFunction(GASStringContext* sc);

    GASObject* CreateNewObject(GASEnvironment* env) override;
    // A new Number object on Number.prototype.
    static GASObject* MakeInstance(GASEnvironment* env);
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};
