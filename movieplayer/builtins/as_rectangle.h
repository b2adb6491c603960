#pragma once

// The geometry package's Rectangle class: x, y, width and height kept as ordinary
// members, edge properties computed from them, and containment,
// intersection and union.

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/script/as_prototypes.h"

class GASRectangleObject : public GASObject {
public:
    // All four members integer 0, on Rectangle.prototype.
    explicit GASRectangleObject(GASEnvironment* env);
    // The prototype's own instance part: no members, no link yet.
    explicit GASRectangleObject(GASStringContext* sc) : GASObject(sc) {}

    ObjectType GetObjectType() const override { return Object_Rectangle; }
    using GASObject::GetMember;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;

    // The raw x, y, width, height; a missing one leaves its slot alone.
    void GetProperties(GASStringContext* sc, GASValue* values);
    void SetProperties(GASStringContext* sc, const GASValue* values);
    // Corner form: left = x, top = y, right = x + width, bottom = y + height.
    void GetProperties(GASEnvironment* env, GRect<double>& r);
    void SetProperties(GASEnvironment* env, const GRect<double>& r);
};

class GASRectangleProto : public GASPrototype<GASRectangleObject> {
public:
    GASRectangleProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);

    static const GASNameFunction FunctionTable[];

    static void Clone(const GASFnCall& fn);
    static void Contains(const GASFnCall& fn);
    static void ContainsPoint(const GASFnCall& fn);
    static void ContainsRectangle(const GASFnCall& fn);
    static void Equals(const GASFnCall& fn);
    static void Inflate(const GASFnCall& fn);
    static void InflatePoint(const GASFnCall& fn);
    static void Intersection(const GASFnCall& fn);
    static void Intersects(const GASFnCall& fn);
    static void IsEmpty(const GASFnCall& fn);
    static void Offset(const GASFnCall& fn);
    static void OffsetPoint(const GASFnCall& fn);
    static void SetEmpty(const GASFnCall& fn);
    static void ToString(const GASFnCall& fn);
    static void Union(const GASFnCall& fn);
};

class GASRectangleCtorFunction : public GASCFunctionObject {
public:
    explicit GASRectangleCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor) {}

    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};
