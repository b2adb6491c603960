#pragma once

// Small helpers the geometry and colour classes share: arguments as the
// interpreter passes them, new instances on the context's heap, and the
// registration of a class on the geometry package.

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_prototypes.h"

namespace GASGeom {

// Argument i, or undefined past the count.
inline GASValue ArgValue(const GASFnCall& fn, int i)
{
    const GASValue* v = i < fn.NArgs ? fn.Arg(i) : nullptr;
    return v ? *v : GASValue();
}

// Argument i as a number; a missing one converts like undefined.
inline double ArgNumber(const GASFnCall& fn, int i)
{
    return ArgValue(fn, i).ToNumber(fn.Env);
}

// Argument i as an object; null when it is none or missing.
inline GASObject* ArgObject(const GASFnCall& fn, int i)
{
    const GASValue* v = i < fn.NArgs ? fn.Arg(i) : nullptr;
    return v ? v->ToObject(fn.Env) : nullptr;
}

inline bool IsType(const GASObjectInterface* obj, GASObjectInterface::ObjectType type)
{
    return obj && obj->GetObjectType() == type;
}

// A new instance from the context's heap, held by the pointer.
template <class T, class... Args>
GPtr<T> MakeObject(GASEnvironment* env, Args&&... args)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    T* p = gc ? new (gc->GetHeap()) T(env, std::forward<Args>(args)...) : new T(env, std::forward<Args>(args)...);
    return GPtr<T>::Adopt(p);
}

// Links a new instance to the class's prototype (the class is made first if
// needed).
inline void LinkPrototype(GASObject* obj, GASEnvironment* env, GASBuiltinType type)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (gc) obj->Set__proto__(env->GetSC(), gc->GetPrototype(type));
}

// A raw member read; false (out untouched) when the chain lacks it.
inline bool RawMember(GASObjectInterface* obj, GASStringContext* sc, const char* name, GASValue* out)
{
    return obj && obj->GetConstMemberRaw(sc, name, out);
}

// Constructor and prototype made, the prototype stored under the class's
// type, the constructor set on the geometry package.
template <class Ctor, class Proto>
GASFunctionRef RegisterClass(GASGlobalContext* gc, GASBuiltinType type)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) Ctor(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto = GPtr<GASObject>::Adopt(new (heap) Proto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(type, proto.GetPtr());
    if (GASObject* holder = gc->GetPackageObject(GASScriptClassTable::Pkg_Geom))
        holder->SetMemberRaw(&sc, gc->GetBuiltin(type), GASValue(ctorRef));
    return ctorRef;
}

}  // namespace GASGeom
