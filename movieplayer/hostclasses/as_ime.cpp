#include "movieplayer/hostclasses/as_ime.h"

#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/hostclasses/host_class_util.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_object_proto.h"
#include "movieplayer/movie/ime_manager_base.h"

namespace {

void ImeStub(const GASFnCall& fn)
{
    if (fn.Result) fn.Result->SetUndefined();
}

const GASNameFunction kImeProtoTable[] = {
    {"addListener", &ImeStub},       {"doConversion", &ImeStub},      {"getConversionMode", &ImeStub},
    {"getEnabled", &ImeStub},        {"setCompositionString", &ImeStub}, {"setConversionMode", &ImeStub},
    {"setEnabled", &ImeStub},        {"removeListener", &ImeStub},    {nullptr, nullptr},
};

const GASNameFunction kImeClassTable[] = {
    {"doConversion", &GASImeCtorFunction::DoConversion},
    {"getConversionMode", &GASImeCtorFunction::GetConversionMode},
    {"getEnabled", &GASImeCtorFunction::GetEnabled},
    {"setCompositionString", &GASImeCtorFunction::SetCompositionString},
    {"setConversionMode", &GASImeCtorFunction::SetConversionMode},
    {"setEnabled", &GASImeCtorFunction::SetEnabled},
    {nullptr, nullptr},
};

const struct {
    const char* Name;
    int Value;
} kImeConstants[] = {
    {"ALPHANUMERIC_FULL", 0}, {"ALPHANUMERIC_HALF", 1},       {"CHINESE", 2},  {"JAPANESE_HIRAGANA", 4},
    {"JAPANESE_KATAKANA_FULL", 8}, {"JAPANESE_KATAKANA_HALF", 0x16}, {"KOREAN", 0x32}, {"UNKNOWN", 0x64},
};

constexpr unsigned kImeMemberFlags =
    GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly;

// The movie's manager, held for the call; null without one.
struct ImeClassManager {
    explicit ImeClassManager(const GASFnCall& fn)
    {
        GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
        if (!root) return;
        State = GPtr<GMvState>::Adopt(root->GetStateAddRef(GMvIMEManagerBase::StateTypeNumber));
        Manager = dynamic_cast<GMvIMEManagerBase*>(State.GetPtr());
    }
    GPtr<GMvState> State;
    GMvIMEManagerBase* Manager = nullptr;
};

void ImeBroadcast(GASEnvironment* env, const char* event, const GASString* text)
{
    if (!env || !env->GetGC()) return;
    GASGlobalContext* gc = env->GetGC();
    GASStringContext* sc = env->GetSC();
    GASObject* global = gc->GetGlobal();
    GASValue system, ime;
    if (!global || !global->GetMemberRaw(sc, sc->CreateConstString("System"), &system)) return;
    GASObject* systemObj = system.IsObject() ? system.ToObject(env) : nullptr;
    if (!systemObj || !systemObj->GetMemberRaw(sc, sc->CreateConstString("IME"), &ime)) return;
    GASObject* imeObj = ime.ToObject(env);
    if (!imeObj) return;
    int count = 0;
    if (text) {
        GASValue arg;
        if (text->GetSize())
            arg.SetString(*text);
        else
            arg.SetNull();
        if (!env->Push(arg)) return;
        count = 1;
    }
    GASAsBroadcaster::BroadcastMessage(env, imeObj, sc->CreateConstString(event), count, env->GetTopIndex());
    env->Drop(unsigned(count));
}

}  // namespace

void GASIme::BroadcastOnIMEComposition(GASEnvironment* env, const GASString& text)
{
    ImeBroadcast(env, "onIMEComposition", &text);
}
void GASIme::BroadcastOnSwitchLanguage(GASEnvironment* env, const GASString& text)
{
    ImeBroadcast(env, "onSwitchLanguage", &text);
}
void GASIme::BroadcastOnSetSupportedLanguages(GASEnvironment* env, const GASString& text)
{
    ImeBroadcast(env, "onSetSupportedLanguages", &text);
}
void GASIme::BroadcastOnSetSupportedIMEs(GASEnvironment* env, const GASString& text)
{
    ImeBroadcast(env, "onSetSupportedIMEs", &text);
}
void GASIme::BroadcastOnSetCurrentInputLang(GASEnvironment* env, const GASString& text)
{
    ImeBroadcast(env, "onSetCurrentInputLanguage", &text);
}
void GASIme::BroadcastOnSetIMEName(GASEnvironment* env, const GASString& text)
{
    ImeBroadcast(env, "onSetIMEName", &text);
}
void GASIme::BroadcastOnSetConversionMode(GASEnvironment* env, const GASString& text)
{
    ImeBroadcast(env, "onSetConversionStatus", &text);
}
void GASIme::BroadcastOnDisplayStatusWindow(GASEnvironment* env)
{
    ImeBroadcast(env, "onDisplayStatusWindow", nullptr);
}
void GASIme::BroadcastOnRemoveStatusWindow(GASEnvironment* env)
{
    ImeBroadcast(env, "onRemoveStatusWindow", nullptr);
}

GASImeProto::GASImeProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASIme>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, kImeProtoTable, GASPropFlags::PropFlag_DontEnum);
}

GASImeCtorFunction::GASImeCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GASObjectProto::GlobalCtor)
{
    GASAsBroadcaster::Initialize(sc, this);
    GASPrototypeBase::InitFunctionMembers(this, sc, kImeClassTable, kImeMemberFlags);
    for (const auto& c : kImeConstants)
        GASCFunctionObject::SetMemberRaw(sc, sc->CreateConstString(c.Name), GASValue(c.Value), kImeMemberFlags);
}

void GASImeCtorFunction::DoConversion(const GASFnCall& fn)
{
    if (fn.Result) fn.Result->SetUndefined();
}

void GASImeCtorFunction::GetEnabled(const GASFnCall& fn)
{
    if (!fn.Env || !fn.Result) return;
    ImeClassManager m(fn);
    if (m.Manager)
        fn.Result->SetBool(m.Manager->GetEnabled());
    else
        fn.Result->SetUndefined();
}

void GASImeCtorFunction::SetEnabled(const GASFnCall& fn)
{
    if (!fn.Env || !fn.Result) return;
    ImeClassManager m(fn);
    fn.Result->SetBool(m.Manager && m.Manager->SetEnabled(GMvHostArg(fn, 0).ToBool(fn.Env)));
}

void GASImeCtorFunction::SetConversionMode(const GASFnCall& fn)
{
    if (!fn.Env || !fn.Result) return;
    ImeClassManager m(fn);
    if (!m.Manager) {
        fn.Result->SetBool(false);
        return;
    }
    const unsigned mode = GMvHostArg(fn, 0).ToUInt32(fn.Env);
    fn.Result->SetBool(m.Manager->SetConversionMode(mode));
}

void GASImeCtorFunction::GetConversionMode(const GASFnCall& fn)
{
    if (!fn.Env || !fn.Result) return;
    ImeClassManager m(fn);
    const GString mode = m.Manager ? m.Manager->GetConversionMode() : GString("UNKNOWN");
    fn.Result->SetString(fn.Env->GetSC()->CreateString(mode.ToCStr(), mode.GetSize()));
}

void GASImeCtorFunction::SetCompositionString(const GASFnCall& fn)
{
    if (!fn.Env || !fn.Result) return;
    ImeClassManager m(fn);
    if (!m.Manager) {
        fn.Result->SetBool(false);
        return;
    }
    const GASString text = GMvHostArg(fn, 0).ToString(fn.Env);
    fn.Result->SetBool(m.Manager->SetCompositionString(text.ToCStr()));
}

GASFunctionRef GASImeCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASImeCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASImeProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_IME, proto.GetPtr());
    if (GASObject* system = gc->GetPackageObject(GASScriptClassTable::Pkg_System))
        system->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_IME), GASValue(ctorRef));
    return ctorRef;
}
