#pragma once

// DropShadowFilter of the filter package: a filter whose description is a
// drop shadow. A text field given one takes its colour, blur, strength,
// angle, distance and flags as the shadow of its text.

#include "movieplayer/builtins/as_bitmap_filter.h"

class GASDropShadowFilterObject : public GASBitmapFilterObject {
public:
    explicit GASDropShadowFilterObject(GASEnvironment* env)
        : GASBitmapFilterObject(env, GMvFilterDesc::Filter_DropShadow)
    {
    }
    explicit GASDropShadowFilterObject(GASStringContext* sc) : GASBitmapFilterObject(sc)
    {
        FilterDesc.Flags = GMvFilterDesc::Filter_DropShadow;
    }

    ObjectType GetObjectType() const override { return Object_DropShadowFilter; }
    using GASObject::GetMember;
    using GASObject::SetMember;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;

    static const GASFilterClassInfo Info;
};

class GASDropShadowFilterProto : public GASPrototype<GASDropShadowFilterObject> {
public:
    GASDropShadowFilterProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
    static const GASNameFunction FunctionTable[];
    static void Clone(const GASFnCall& fn);
};

class GASDropShadowFilterCtorFunction : public GASCFunctionObject {
public:
    explicit GASDropShadowFilterCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor) {}
    GASObject* CreateNewObject(GASEnvironment* env) override;
    // Arguments: distance, angle, color, alpha, blurX, blurY, strength,
    // quality, inner, knockout, hideObject.
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};
