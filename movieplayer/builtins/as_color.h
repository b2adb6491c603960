#pragma once

// The Color class: a character's colour transform as a packed RGB tint and
// as percentages and offsets. It holds the character weakly and stays
// unbound for good once the character has died.

#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/script/character/as_character.h"

class GASColorObject : public GASObject {
public:
    // On Color.prototype, bound to target when given.
    GASColorObject(GASEnvironment* env, GMvASCharacter* target);
    // The prototype's own instance part: no target, no link yet.
    explicit GASColorObject(GASStringContext* sc) : GASObject(sc) {}

    ObjectType GetObjectType() const override { return Object_Color; }
    void SetTarget(GMvASCharacter* target) { Target = GWeakPtr<GMvCharacter>(target); }
    // The live character, held; null when unbound or dead (then unbound for good).
    GPtr<GMvASCharacter> LockTarget();

    void Finalize_GC() override;

private:
    GWeakPtr<GMvCharacter> Target;
};

extern const GASNameFunction GAS_ColorFunctionTable[];

class GASColorProto : public GASPrototype<GASColorObject> {
public:
    GASColorProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);

    static void SetTransform(const GASFnCall& fn);
    static void GetTransform(const GASFnCall& fn);
    static void SetRGB(const GASFnCall& fn);
    static void GetRGB(const GASFnCall& fn);
};

class GASColorCtorFunction : public GASCFunctionObject {
public:
    explicit GASColorCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor) {}

    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};
