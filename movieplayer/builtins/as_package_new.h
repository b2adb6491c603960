#pragma once

// Makes an instance of a class the way a script's new with no arguments
// would: the package's current member named by the built-in name is the
// constructor, its CreateNewObject makes the object, its "prototype" becomes
// the object's __proto__, and the constructor runs on it. Built-in classes
// that make instances of other classes (a BitmapData's Rectangle, a filter's
// clone) go through here, so a script's replacement of the class is honoured.

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_prototypes.h"

// Null when the member is no function or it makes no object.
inline GPtr<GASObject> GASNewPackageInstance(GASEnvironment* env, unsigned package, GASBuiltinType className)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    GASObject* holder = gc ? gc->GetPackageObject(package) : nullptr;
    if (!holder) return GPtr<GASObject>();
    GASValue ctorValue;
    holder->GetMember(env, gc->GetBuiltin(className), &ctorValue);
    const GASFunctionRef ctor = ctorValue.ToFunction(env);
    if (ctor.IsNull()) return GPtr<GASObject>();
    GPtr<GASObject> made = GPtr<GASObject>::Adopt(ctor->CreateNewObject(env));
    if (!made) return made;
    GASStringContext* sc = env->GetSC();
    GASValue protoValue;
    if (ctor->GetMemberRaw(sc, gc->GetBuiltin(GASBuiltin_prototype), &protoValue))
        made->Set__proto__(sc, protoValue.ToObject(env));
    GASValue ignored;
    ctor.Invoke(GASFnCall(&ignored, made.GetPtr(), env, 0, env->GetTopIndex()));
    return made;
}
