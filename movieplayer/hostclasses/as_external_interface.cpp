#include "movieplayer/hostclasses/as_external_interface.h"

#include <new>

#include "movieplayer/hostclasses/host_class_util.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"

namespace {

const GASNameFunction kExternalInterfaceProtoTable[] = {
    {nullptr, nullptr},
};

}  // namespace

const GASNameFunction GASExternalInterfaceCtorFunction::StaticFunctionTable[] = {
    {"addCallback", &GASExternalInterfaceCtorFunction::AddCallback},
    {"call", &GASExternalInterfaceCtorFunction::Call},
    {nullptr, nullptr},
};

GASExternalInterfaceProto::GASExternalInterfaceProto(GASStringContext* sc, GASObject* prototype,
                                                     const GASFunctionRef& constructor)
    : GASPrototype<GASExternalInterface>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, kExternalInterfaceProtoTable, GASPropFlags::PropFlag_DontEnum);
}

GASExternalInterfaceCtorFunction::GASExternalInterfaceCtorFunction(GASStringContext* sc)
    : GASCFunctionObject(sc, GlobalCtor)
{
    GASNameFunction::AddConstMembers(
        this, sc, StaticFunctionTable,
        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
    // Present for enumeration and deletion; reads are answered by GetMember.
    SetMemberRaw(sc, sc->CreateConstString("available"), GASValue::Unset(), GASPropFlags());
}

bool GASExternalInterfaceCtorFunction::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    if (out && GMvHostNameIs(env, name, "available")) {
        GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
        out->SetBool(root && root->GetExternalInterfaceHandler());
        return true;
    }
    return GASCFunctionObject::GetMember(env, name, out);
}

GASObject* GASExternalInterfaceCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (!gc) return nullptr;
    auto* obj = new (gc->GetHeap()) GASExternalInterface(env);
    if (obj) obj->Set__proto__(env->GetSC(), gc->GetPrototype(GASBuiltin_ExternalInterface));
    return obj;
}

void GASExternalInterfaceCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    if (fn.Result) fn.Result->SetUndefined();
}

void GASExternalInterfaceCtorFunction::Call(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GASEnvironment* env = fn.Env;
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    GPtr<GMvExternalInterface> handler = root ? root->GetExternalInterfaceHandler() : nullptr;
    if (!handler) {
        if (GMvLog* log = fn.GetLog()) log->LogScriptWarning("Warning: ExternalInterface.call - handler is not installed.\n");
        return;
    }
    const GASString name = fn.NArgs >= 1 ? GMvHostArg(fn, 0).ToString(env) : env->GetBuiltin(GASBuiltin_Empty);
    const unsigned count = fn.NArgs > 1 ? unsigned(fn.NArgs - 1) : 0;

    GMvValue local[LocalArgCount];
    GMvValue* args = local;
    void* block = nullptr;
    if (count > LocalArgCount) {
        // The byte count must fit the heap's 32-bit sizes.
        if (count <= 0xFFFFFFFFu / sizeof(GMvValue))
            block = root->GetHeap()->Alloc(unsigned(sizeof(GMvValue) * count), unsigned(alignof(GMvValue)));
        if (!block) {
            if (GMvLog* log = fn.GetLog())
                log->LogScriptError("Error: ExternalInterface.call - no memory for %u arguments.\n", count);
            return;
        }
        args = static_cast<GMvValue*>(block);
        for (unsigned i = 0; i < count; ++i) new (&args[i]) GMvValue();
    }
    for (unsigned i = 0; i < count; ++i) root->ASValue2GMvValue(env, GMvHostArg(fn, int(i) + 1), &args[i]);

    root->GetExternalInterfaceRetVal().SetUndefined();
    // The host's contract: an empty name arrives as a null pointer.
    handler->Callback(root, name.GetSize() ? name.ToCStr() : nullptr, args, count);
    *fn.Result = root->GetExternalInterfaceRetVal();

    for (unsigned i = 0; i < count; ++i) args[i].Release();
    if (block) {
        for (unsigned i = 0; i < count; ++i) args[i].~GMvValue();
        GMemoryHeap::Free(block);
    }
}

void GASExternalInterfaceCtorFunction::AddCallback(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    if (fn.NArgs < 3) return;
    GASEnvironment* env = fn.Env;
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    if (!root) return;
    const GASString name = GMvHostArg(fn, 0).ToString(env);
    const GASValue& self = GMvHostArg(fn, 1);
    const GASFunctionRef function = GMvHostArg(fn, 2).ToFunction(env);
    GMvCharacterHandle* handle = nullptr;
    GASObject* object = nullptr;
    if (self.IsCharacter()) {
        // A character is kept by its handle, so that the alias does not keep it alive.
        GMvASCharacter* ch = self.ToASCharacter(env);
        handle = ch ? ch->CreateCharacterHandle() : self.GetCharacterHandleRaw();
    } else if (self.IsObject() || self.IsFunction()) {
        object = self.ToObject(env);
    }
    root->AddInvokeAlias(name, handle, object, function);
    fn.Result->SetBool(true);
}

GASFunctionRef GASExternalInterfaceCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASExternalInterfaceCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto = GPtr<GASObject>::Adopt(
        new (heap) GASExternalInterfaceProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_ExternalInterface, proto.GetPtr());
    if (GASObject* package = gc->GetPackageObject(GASScriptClassTable::Pkg_External))
        package->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_ExternalInterface), GASValue(ctorRef));
    return ctorRef;
}
