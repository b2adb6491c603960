#pragma once

// The geometry package's Point class: coordinates kept as the ordinary members "x"
// and "y", vector arithmetic, a computed "length" and three statics.

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/script/as_prototypes.h"

class GASPointObject : public GASObject {
public:
    // x = y = integer 0, on Point.prototype.
    explicit GASPointObject(GASEnvironment* env);
    // x and y are src's raw values.
    GASPointObject(GASEnvironment* env, GASPointObject* src);
    // Made with its coordinates: each member stored once.
    GASPointObject(GASEnvironment* env, const GPoint<double>& pt);
    // The prototype's own instance part: no members, no link yet.
    explicit GASPointObject(GASStringContext* sc) : GASObject(sc) {}

    ObjectType GetObjectType() const override { return Object_Point; }
    using GASObject::GetMember;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;

    // values[0] and values[1] receive the raw "x" and "y"; a missing one
    // leaves its slot alone.
    void GetProperties(GASStringContext* sc, GASValue* values);
    void SetProperties(GASStringContext* sc, const GASValue* values);
    void GetProperties(GASEnvironment* env, GPoint<double>& pt);
    void SetProperties(GASEnvironment* env, const GPoint<double>& pt);
};

// The raw "x" and "y" of any object.
void GMvObject_GetPointProperties(GASEnvironment* env, GASObject* obj, GASValue* values);
void GMvObject_GetPointProperties(GASEnvironment* env, GASObject* obj, GPoint<double>& pt);

class GASPointProto : public GASPrototype<GASPointObject> {
public:
    GASPointProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);

    static const GASNameFunction FunctionTable[];

    static void Add(const GASFnCall& fn);
    static void Subtract(const GASFnCall& fn);
    static void Clone(const GASFnCall& fn);
    static void Equals(const GASFnCall& fn);
    static void Normalize(const GASFnCall& fn);
    static void Offset(const GASFnCall& fn);
    static void ToString(const GASFnCall& fn);
};

class GASPointCtorFunction : public GASCFunctionObject {
public:
    // With the statics as constant members.
    explicit GASPointCtorFunction(GASStringContext* sc);

    static const GASNameFunction StaticFunctionTable[];

    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);

    static void Interpolate(const GASFnCall& fn);
    static void Distance(const GASFnCall& fn);
    static void Polar(const GASFnCall& fn);
};
