#pragma once

// The Boolean class: the first member of the built-in class frame (an
// instance class, a prototype that is itself an instance, a constructor
// function and a registrar).

#include "movieplayer/script/as_prototypes.h"

class GASBooleanObject : public GASObject {
public:
    // A new Boolean on Boolean.prototype (the class is made first if needed).
    explicit GASBooleanObject(GASEnvironment* env, bool value = false);
    // The prototype's own instance part: no link yet.
    explicit GASBooleanObject(GASStringContext* sc) : GASObject(sc) {}

    const char* GetTextValue(GASEnvironment*) const override { return Value ? "true" : "false"; }
    ObjectType GetObjectType() const override { return Object_Boolean; }
    void SetValue(GASEnvironment* env, const GASValue& v) override { Value = v.ToBool(env); }
    GASValue GetValue() const override { return GASValue(Value); }

protected:
    void CommonInit(GASEnvironment* env);

    bool Value = false;
};

class GASBooleanProto : public GASPrototype<GASBooleanObject> {
public:
    GASBooleanProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

extern const GASNameFunction GAS_BooleanFunctionTable[];
void GAS_BooleanToString(const GASFnCall& fn);
void GAS_BooleanValueOf(const GASFnCall& fn);

class GASBooleanCtorFunction : public GASCFunctionObject {
public:
    explicit GASBooleanCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor)
    {
        ConstructsOnSuper = true;
    }

    GASObject* CreateNewObject(GASEnvironment* env) override;
    // A new Boolean object on Boolean.prototype.
    static GASObject* MakeInstance(GASEnvironment* env);
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};
