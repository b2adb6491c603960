// The MovieClip object and class: button-handler bookkeeping, the prototype
// and constructor, and the class-instance steps.
#include "movieplayer/script/character/movieclip_object.h"

#include <utility>
#include <vector>

#include <cmath>
#include <cstring>

#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/script/as_global_context.h"

namespace {

const char* const MovieClipButtonNames[7] = {"onPress",   "onRelease", "onReleaseOutside", "onRollOver",
                                             "onRollOut", "onDragOver", "onDragOut"};

// Collects whether any visited member names a button handler.
class ButtonNameVisitor : public GASObjectInterface::MemberVisitor {
public:
    explicit ButtonNameVisitor(GASStringContext* sc) : pSC(sc) {}
    void Visit(const GASString& name, const GASValue&, uint8_t) override
    {
        if (GASMovieClipObject::GetButtonEventNameMask(pSC, name)) Found = true;
    }
    GASStringContext* pSC;
    bool Found = false;
};

}  // namespace

bool GMvScriptDepthToDisplayDepth(double scriptDepth, int* out)
{
    if (!std::isfinite(scriptDepth)) return false;
    const double t = std::trunc(scriptDepth);
    // Beyond the range any int64 holds it is out of range anyway.
    if (t < -1e15 || t > 1e15) return false;
    const int64_t depth = int64_t(t) + GMvScriptDepthOffset;
    if (depth < 0 || depth > GMvMaxScriptPlaceDepth) return false;
    if (out) *out = int(depth);
    return true;
}

GASMovieClipObject::GASMovieClipObject(GASStringContext* sc, GMvSprite* sprite)
    : GASObject(GetCollectorOf(sc)), pSprite(static_cast<GMvCharacter*>(sprite))
{
    commonInit();
}

GASMovieClipObject::GASMovieClipObject(GASEnvironment* env) : GASObject(env ? GetCollectorOf(env->GetSC()) : nullptr)
{
    commonInit();
}

GMvSprite* GASMovieClipObject::GetLiveSprite() const
{
    GPtr<GMvCharacter> c = pSprite.Lock();
    if (!c) return nullptr;
    GMvASCharacter* ch = c->IsScriptCharacter() ? static_cast<GMvASCharacter*>(c.GetPtr()) : nullptr;
    return ch ? ch->ToSprite() : nullptr;
}

GMvASCharacter* GASMovieClipObject::GetASCharacter()
{
    return GetLiveSprite();
}

const GMvASCharacter* GASMovieClipObject::GetASCharacter() const
{
    return GetLiveSprite();
}

void GASMovieClipObject::Finalize_GC()
{
    pSprite = GWeakPtr<GMvCharacter>();
    GASObject::Finalize_GC();
}

uint8_t GASMovieClipObject::GetButtonEventNameMask(GASStringContext* sc, const GASString& name)
{
    const char* text = name.ToCStr();
    if (!text || text[0] != 'o' || text[1] != 'n') return 0;
    (void)sc;
    for (unsigned i = 0; i < 7; ++i)
        if (std::strcmp(text, MovieClipButtonNames[i]) == 0) return uint8_t(1u << i);
    return 0;
}

void GASMovieClipObject::TrackMemberButtonHandler(GASStringContext* sc, const GASString& name, bool deleting)
{
    const char* text = name.ToCStr();
    if (!text || name.GetSize() < 3 || text[0] != 'o' || text[1] != 'n') return;
    const uint8_t bit = GetButtonEventNameMask(sc, name);
    if (!bit) return;
    GASValue existing;
    const bool present = GASObject::GetMemberRaw(sc, name, &existing);
    if (!present && !deleting) ButtonMask = uint8_t(ButtonMask | bit);
    if (present && deleting) ButtonMask = uint8_t(ButtonMask & ~bit);
}

void GASMovieClipObject::SetMemberCommon(GASStringContext* sc, GASEnvironment* env, const GASString& name,
                                         const GASValue& value)
{
    GMvSprite* sprite = GetLiveSprite();
    // Root movies never become buttons through a handler member.
    if (!sprite || sprite->GetASRootMovie(false) != sprite) TrackMemberButtonHandler(sc, name, false);
    if (!sprite) return;
    const char* text = name.ToCStr();
    if (!text || std::strncmp(text, "renderer", 8) != 0) return;
    GASEnvironment* spriteEnv = sprite->GetASEnvironment();
    if (!spriteEnv) spriteEnv = env;
    if (std::strcmp(text, "rendererString") == 0) {
        sprite->SetRendererString(value.ToString(spriteEnv));
    } else if (std::strcmp(text, "rendererFloat") == 0) {
        sprite->SetRendererFloat(float(value.ToNumber(spriteEnv)));
    } else if (std::strcmp(text, "rendererMatrix") == 0) {
        GASObject* obj = value.ToObject(spriteEnv);
        if (!obj || obj->GetObjectType() != Object_Array) return;
        auto* array = static_cast<GASArrayObject*>(obj);
        float values[GMvSprite::RendererMatrixSize] = {};
        const int length = array->GetSize();
        const unsigned count = length < 0 ? 0u
                               : unsigned(length) < GMvSprite::RendererMatrixSize ? unsigned(length)
                                                                                   : GMvSprite::RendererMatrixSize;
        for (unsigned i = 0; i < count; ++i) {
            values[i] = float(array->GetElement(int(i)).ToNumber(spriteEnv));
        }
        sprite->SetRendererMatrix(values, count);
    }
}

bool GASMovieClipObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                   const GASPropFlags& flags)
{
    SetMemberCommon(env ? env->GetSC() : nullptr, env, name, value);
    return GASObject::SetMember(env, name, value, flags);
}

bool GASMovieClipObject::SetMemberRaw(GASStringContext* sc, const GASString& name, const GASValue& value,
                                      const GASPropFlags& flags)
{
    SetMemberCommon(sc, nullptr, name, value);
    return GASObject::SetMemberRaw(sc, name, value, flags);
}

bool GASMovieClipObject::DeleteMember(GASStringContext* sc, const GASString& name)
{
    TrackMemberButtonHandler(sc, name, true);
    return GASObject::DeleteMember(sc, name);
}

void GASMovieClipObject::Set__proto__(GASStringContext* sc, GASObject* prototype)
{
    GASObject::Set__proto__(sc, prototype);
    if (!prototype || prototype->GetObjectType() == Object_MovieClipObject) return;
    ButtonNameVisitor visitor(sc);
    prototype->VisitMembers(sc, &visitor,
                            VisitMember_Prototype | VisitMember_DontEnum | VisitMember_NamesOnly);
    if (visitor.Found) HasProtoButtonHandler = true;
}

bool GASMovieClipObject::ActsAsButton() const
{
    if (ButtonMask != 0 || HasProtoButtonHandler) return true;
    int guard = 0;
    for (const GASObject* p = Get__proto__(); p && guard < MaxPrototypeChain; p = p->Get__proto__(), ++guard)
        if (p->GetObjectType() == Object_MovieClipObject)
            return static_cast<const GASMovieClipObject*>(p)->ButtonMask != 0 ||
                   static_cast<const GASMovieClipObject*>(p)->HasProtoButtonHandler;
    return false;
}

// The class

GASMovieClipCtorFunction::GASMovieClipCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, &GlobalCtor) {}

void GASMovieClipCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    if (!fn.Result) return;
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == Object_MovieClipObject)
        fn.Result->SetAsObject(static_cast<GASObject*>(fn.ThisPtr));
    else
        fn.Result->SetUndefined();
}

GASObject* GASMovieClipCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (!gc) return nullptr;
    auto* object = new (gc->GetHeap()) GASMovieClipObject(env->GetSC());
    if (object) object->Set__proto__(env->GetSC(), gc->GetActualPrototype(env, GASBuiltin_MovieClip));
    return object;
}

GASFunctionRef GASMovieClipCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASMovieClipCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASMovieClipProto> proto = GPtr<GASMovieClipProto>::Adopt(
        new (heap) GASMovieClipProto(&sc, gc->GetPrototype(GASGlobalContext::Class_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    proto->InitFunctionMembers(&sc, FunctionTable, GASPropFlags(GASPropFlags::PropFlag_DontEnum));
    const GASPropFlags fixed(GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
    proto->SetMemberRaw(&sc, "useHandCursor", GASValue(true), fixed);
    for (const char* name : {"enabled", "scale9Grid", "tabIndex", "trackAsMenu", "transform"})
        proto->SetMemberRaw(&sc, name, GASValue::Unset(), fixed);
    gc->SetPrototype(GASGlobalContext::Class_MovieClip, proto.GetPtr());
    return ctorRef;
}

// Class-instance steps

namespace {

// Clips and buttons alike take the class steps.
GMvASCharacter* ClassStepCharacter(const GASFnCall& fn)
{
    return fn.ThisPtr ? fn.ThisPtr->ToASCharacter() : nullptr;
}

// Gathered first: storing members may run watchers that change the source.
class InitVisitor : public GASObjectInterface::MemberVisitor {
public:
    void Visit(const GASString& name, const GASValue& value, uint8_t) override { Members.emplace_back(name, value); }
    std::vector<std::pair<GASString, GASValue>> Members;
};

}  // namespace

void GMvCopyInitObjectMembers(GMvASCharacter* character, const GASObjectInterface* init, GASEnvironment* env)
{
    if (!character || !init || !env || init == character) return;
    InitVisitor visitor;
    init->VisitMembers(env->GetSC(), &visitor, 0);
    for (const auto& [name, value] : visitor.Members)
        character->GMvASCharacter::SetMember(env, name, value, GASPropFlags());
}

void GMv_InitializeClassInstance(const GASFnCall& fn)
{
    GMvASCharacter* clip = ClassStepCharacter(fn);
    if (!clip || fn.NArgs < 1) return;
    const GASValue* arg = fn.Arg(0);
    GASFunctionRef ctor = arg ? arg->ToFunction(fn.Env) : GASFunctionRef();
    if (!ctor.IsNull()) clip->SetProtoToPrototypeOf(ctor.GetObjectPtr());
}

void GMv_InitObjectMembers(const GASFnCall& fn)
{
    GMvASCharacter* clip = ClassStepCharacter(fn);
    if (!clip || fn.NArgs < 1 || !fn.Env) return;
    const GASValue* arg = fn.Arg(0);
    GASObjectInterface* init = arg ? arg->ToObjectInterface(fn.Env) : nullptr;
    if (!init) return;
    GMvCopyInitObjectMembers(clip, init, fn.Env);
}

void GMv_FindClassAndInitializeClassInstance(const GASFnCall& fn)
{
    GMvASCharacter* clip = ClassStepCharacter(fn);
    if (!clip || fn.NArgs < 1 || !fn.Env || !fn.Env->GetGC()) return;
    const GASValue* arg = fn.Arg(0);
    if (!arg) return;
    const GASString symbol = arg->ToString(fn.Env);
    if (symbol.IsEmpty()) return;
    GASFunctionRef ctor;
    const bool found = fn.Env->GetGC()->FindRegisteredClass(fn.Env->GetSC(), symbol, &ctor);
    GPtr<GMvASCharacter> hold(clip);  // the construct event may remove it
    if (found && !ctor.IsNull()) clip->SetProtoToPrototypeOf(ctor.GetObjectPtr());
    clip->ExecuteEvent(GMvEventId(GMvEventId::Event_Construct));
    if (found && !ctor.IsNull()) clip->ExecuteFunction(ctor, {});
}
