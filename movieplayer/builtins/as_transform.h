#pragma once

// The geometry package's Transform class: bound to a character through its handle,
// it shows the character's matrix, colour transform and bounds as Matrix,
// ColorTransform and Rectangle objects and writes the first two back.

#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/script/character/as_character.h"

class GASTransformObject : public GASObject {
public:
    // Bound to target (none: unbound), with the three cached objects made by
    // whatever the geometry package holds under Matrix, ColorTransform and Rectangle.
    GASTransformObject(GASEnvironment* env, GMvASCharacter* target);
    // The prototype's own instance part: unbound, no cached objects.
    explicit GASTransformObject(GASStringContext* sc) : GASObject(sc) {}
    ~GASTransformObject() override;

    ObjectType GetObjectType() const override { return Object_Transform; }
    using GASObject::GetMember;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;

    // Takes the target's handle (made if needed); null unbinds.
    void SetTarget(GMvASCharacter* target);

    using GASObject::ExecuteForEachChild_GC;
    void ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const override;
    void Finalize_GC() override;

private:
    // The character now behind the handle; null when unbound or gone.
    GPtr<GMvASCharacter> Resolve() const;
    // The cached object when it is still of its class.
    GASObject* Cached(int index, ObjectType type) const;

    GMvMovieRoot* pMovieRoot = nullptr;  // not held
    GPtr<GMvCharacterHandle> pHandle;
    // Matrix, ColorTransform, Rectangle; counted.
    GASObject* pCached[3] = {nullptr, nullptr, nullptr};
};

class GASTransformProto : public GASPrototype<GASTransformObject> {
public:
    GASTransformProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASTransformCtorFunction : public GASCFunctionObject {
public:
    explicit GASTransformCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor) {}

    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};

