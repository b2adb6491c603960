#include "movieplayer/script/character/as_button.h"

#include "movieplayer/script/as_function_object.h"
#include "movieplayer/script/as_global_context.h"

const GASNameFunction GAS_ButtonFunctionTable[] = {
    {"getDepth", &GMvASCharacter::CharacterGetDepth},
    {nullptr, nullptr},
};

GASButtonProto::GASButtonProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASButtonObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, GAS_ButtonFunctionTable, GASPropFlags::PropFlag_DontEnum);
    GASStringManager* strings = sc->GetStringManager();
    SetMemberRaw(sc, strings->CreateString("useHandCursor"), GASValue(true), GASPropFlags::PropFlag_DontDelete);
    // Unset, so that a button's own standard members answer them.
    for (const char* name : {"blendMode", "enabled", "scale9Grid", "tabIndex", "trackAsMenu"})
        SetMemberRaw(sc, strings->CreateString(name), GASValue::Unset(), GASPropFlags::PropFlag_DontDelete);
}

GASObject* GASButtonCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (!gc) return nullptr;
    auto* object = new (gc->GetHeap()) GASButtonObject(gc->GetCollector(), nullptr);
    if (object) object->Set__proto__(env->GetSC(), gc->GetPrototype(GASBuiltin_Button));
    return object;
}

GASFunctionRef GASButtonCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASButtonCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASButtonProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_Button, proto.GetPtr());
    if (GASObject* global = gc->GetGlobal())
        global->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_Button), GASValue(ctorRef));
    return ctorRef;
}
