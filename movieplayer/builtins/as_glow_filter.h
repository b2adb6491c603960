#pragma once

// GlowFilter of the filter package: a filter whose description is a glow. A
// text field given one takes its colour, blur, strength and flags as the
// shadow of its text, without offset.

#include "movieplayer/builtins/as_bitmap_filter.h"

class GASGlowFilterObject : public GASBitmapFilterObject {
public:
    explicit GASGlowFilterObject(GASEnvironment* env) : GASBitmapFilterObject(env, GMvFilterDesc::Filter_Glow) {}
    explicit GASGlowFilterObject(GASStringContext* sc) : GASBitmapFilterObject(sc)
    {
        FilterDesc.Flags = GMvFilterDesc::Filter_Glow;
    }

    ObjectType GetObjectType() const override { return Object_GlowFilter; }
    using GASObject::GetMember;
    using GASObject::SetMember;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;

    static const GASFilterClassInfo Info;
};

class GASGlowFilterProto : public GASPrototype<GASGlowFilterObject> {
public:
    GASGlowFilterProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
    static const GASNameFunction FunctionTable[];
    static void Clone(const GASFnCall& fn);
};

class GASGlowFilterCtorFunction : public GASCFunctionObject {
public:
    explicit GASGlowFilterCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor) {}
    GASObject* CreateNewObject(GASEnvironment* env) override;
    // Arguments: color, alpha, blurX, blurY, strength, quality, inner,
    // knockout.
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};
