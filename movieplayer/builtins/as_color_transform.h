#pragma once

// The geometry package's ColorTransform class: one renderer colour transform held
// directly, read and written through eight channel properties and the
// packed "rgb" offsets.

#include "movieplayer/renderer/renderer.h"
#include "movieplayer/script/as_prototypes.h"

class GASColorTransformObject : public GASObject {
public:
    // The identity, on ColorTransform.prototype.
    explicit GASColorTransformObject(GASEnvironment* env);
    // The prototype's own instance part: the identity, no link yet.
    explicit GASColorTransformObject(GASStringContext* sc) : GASObject(sc) {}

    ObjectType GetObjectType() const override { return Object_ColorTransform; }
    using GASObject::GetMember;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;

    // Copied whole by the classes that exchange transforms with characters.
    GRenderer::Cxform ColorTransform;
};

// The eight channel members of any object, raw, in the order red, green,
// blue, alpha multiplier, then red, green, blue, alpha offset; a missing
// one leaves its slot as the caller filled it.
void GMvObject_GetColorTransformProperties(GASEnvironment* env, GASObject* obj, GASValue* out);

class GASColorTransformProto : public GASPrototype<GASColorTransformObject> {
public:
    GASColorTransformProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);

    static const GASNameFunction FunctionTable[];

    static void Concat(const GASFnCall& fn);
    static void ToString(const GASFnCall& fn);
};

class GASColorTransformCtorFunction : public GASCFunctionObject {
public:
    explicit GASColorTransformCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor) {}

    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};
