// What a script name means: with scopes, locals, this/arguments/super, the
// target, _root/_global/levels and the global object; slash and dot paths;
// assignment; target characters by path; availability for the host.
#include <cstring>
#include <string_view>

#include "movieplayer/loader/log.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_function_object.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_opcodes_timeline.h"
#include "movieplayer/script/as_super_object.h"
#include "movieplayer/script/character/as_character.h"
#include "movieplayer/script/character/sprite.h"

namespace {

using WithScopes = GASEnvironment::WithScopes;

// A character is its own script interface.
GASObjectInterface* InterfaceOf(const GASEnvironment* env, const GASValue& v)
{
    if (v.IsCharacter()) return v.ToASCharacter(env);
    return v.ToObjectInterface(env);
}

GASObjectInterface* ScopeInterface(const GASWithStackEntry& e)
{
    if (e.pCharacter) return e.pCharacter.GetPtr();
    return e.pObject.GetPtr();
}

bool IsCharacterType(const GASObjectInterface* iface)
{
    if (!iface) return false;
    const int t = iface->GetObjectType();
    return t >= GASObjectInterface::Object_Sprite && t <= 5;
}

bool HoldsSomething(const GASValue& v)
{
    return !v.IsUndefined() && v.GetType() != GASValue::UNSET;
}

bool HoldsObjectLike(const GASValue& v)
{
    const auto t = v.GetType();
    return t == GASValue::OBJECT || t == GASValue::CHARACTER || t == GASValue::FUNCTION ||
           t == GASValue::FUNCTIONNAME;
}

void StoreOwner(GASValue* owner, GASObjectInterface* iface)
{
    if (!owner) return;
    if (IsCharacterType(iface))
        owner->SetAsCharacter(iface->ToASCharacter());
    else
        owner->SetAsObjectInterface(iface);
}

// A character's neighbour by one path segment: itself, its parent, its root
// movie, a level (first segment only) or a child by name.
GMvASCharacter* RelativeTarget(const GASEnvironment* env, GMvASCharacter* ch, const GASString& name, bool first)
{
    if (!ch) return nullptr;
    if (GMvSprite* sprite = ch->ToSprite()) return sprite->GetRelativeTarget(name, first);
    const GASStringContext* sc = env->GetSC();
    const bool exact = sc->IsCaseSensitive();
    if (GASObject::IsBuiltinName(sc, name, GASBuiltin_dot_, true) ||
        GASObject::IsBuiltinName(sc, name, GASBuiltin_this, exact))
        return ch;
    if (GASObject::IsBuiltinName(sc, name, GASBuiltin_dotdot_, true) ||
        GASObject::IsBuiltinName(sc, name, GASBuiltin__parent, exact))
        return ch->GetParent();
    GMvASCharacter* root = env->GetCharacterRootMovie(ch);
    if (GASObject::IsBuiltinName(sc, name, GASBuiltin__root, exact)) return root;
    // Levels and children are the root movie's and the sprites' to answer.
    GMvSprite* rootSprite = root ? root->ToSprite() : nullptr;
    if (first && rootSprite && name.ToCStr()[0] == '_') {
        GMvASCharacter* level = rootSprite->GetRelativeTarget(name, true);
        if (level && level != rootSprite) return level;
    }
    return nullptr;
}

// A property's value through its getter, this being thisObject.
void ResolveProperty(GASEnvironment* env, GASObjectInterface* thisObject, GASValue* value)
{
    GASValue got;
    value->GetPropertyValue(env, thisObject, &got);
    *value = got;
}

// The resolve handler of value called with the name; value takes its result.
void CallResolveHandler(GASEnvironment* env, GASObjectInterface* thisObject, const GASString& name, GASValue* value)
{
    const GASFunctionRef handler = value->ToResolveHandler();
    value->SetUndefined();
    if (handler.IsNull()) return;
    if (!env->Push(GASValue(name))) return;
    handler.Invoke(GASFnCall(value, thisObject, env, 1, env->GetTopIndex()));
    env->Drop(1);
}

// "this" through the raw lookup: no getter or handler applied.
bool ReadThisRaw(GASEnvironment* env, GASEnvironment::WithScopes withStack, GASValue* out)
{
    GASEnvironment::GetVarParams p;
    const GASString thisName = env->GetBuiltin(GASBuiltin_this);
    p.Name = &thisName;
    p.Result = out;
    p.WithStack = withStack;
    return env->GetVariableRaw(p);
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

bool GASEnvironment::GetVariable(const GASString& name, GASValue* result, WithScopes withStack,
                                 GMvASCharacter** newTarget, GASValue* owner, unsigned excludeFlags)
{
    GetVarParams params;
    params.Name = &name;
    params.Result = result;
    params.WithStack = withStack;
    params.NewTarget = newTarget;
    params.Owner = owner;
    params.ExcludeFlags = excludeFlags;
    const bool found = FindAndGetVariableRaw(params);
    if (result && NeedsGetter(*result)) ApplyGetter(name, result, withStack);
    return found;
}

void GASEnvironment::ApplyGetter(const GASString& name, GASValue* result, WithScopes withStack)
{
    if (!pGlobalContext) return;
    if (result->IsProperty()) {
        // The getter's this is whatever "this" means here, else the target.
        GASValue thisValue;
        GASObjectInterface* thisObject =
            ReadThisRaw(this, withStack, &thisValue) ? InterfaceOf(this, thisValue) : pTarget;
        ResolveProperty(this, thisObject, result);
    } else if (result->GetType() == GASValue::RESOLVEHANDLER) {
        // "this" itself may meet the same handler (a scope's __resolve and no
        // target): that answer is not resolved again, else the lookup never ends.
        GASValue thisValue;
        GASObjectInterface* thisObject = pTarget;
        if (ReadThisRaw(this, withStack, &thisValue)) {
            if (thisValue.IsProperty()) ApplyGetter(GetBuiltin(GASBuiltin_this), &thisValue, withStack);
            if (GASObjectInterface* t = InterfaceOf(this, thisValue)) thisObject = t;
        }
        CallResolveHandler(this, thisObject, name, result);
    }
}

bool GASEnvironment::FindAndGetVariableRaw(const GetVarParams& params)
{
    const GASString& name = *params.Name;
    if ((name.GetHashFlags() & GASStringNode::Flag_IsNotPath) || !IsPath(name)) return GetVariableRaw(params);
    return ReadPath(std::string_view(name.ToCStr(), name.GetSize()), params);
}

bool GASEnvironment::GetVariable(std::string_view text, GASValue* result, GMvASCharacter** newTarget,
                                 GASValue* owner, unsigned excludeFlags)
{
    if (text.size() > 0xFFFFFFFFu) return false;
    const bool path = text.find_first_of(":/.") != std::string_view::npos;
    if (!path)
        return GetVariable(SC.CreateString(text.data(), unsigned(text.size())), result, {}, newTarget, owner,
                           excludeFlags);
    GetVarParams params;
    params.Result = result;
    params.NewTarget = newTarget;
    params.Owner = owner;
    params.ExcludeFlags = excludeFlags;
    const bool found = ReadPath(text, params);
    // Only a getter or handler met at the end needs the whole path as a string.
    if (result && NeedsGetter(*result))
        ApplyGetter(SC.CreateString(text.data(), unsigned(text.size())), result, {});
    return found;
}

bool GASEnvironment::ReadPath(std::string_view text, const GetVarParams& params)
{
    GASValue owner;
    GetVarParams p = params;
    p.Owner = &owner;
    const bool found = WalkPath(text, p, false, nullptr);
    if (HoldsSomething(owner)) {
        if (params.Owner) *params.Owner = std::move(owner);
        return found;
    }
    if (!(params.ExcludeFlags & Exclude_NoLogging))
        LogScriptError("Error: GetVariable failed: can't resolve the path \"%.*s\"\n", int(text.size()), text.data());
    return false;
}

namespace {

// The parts of a plain name's lookup that a name outside with scopes, and
// no built-in name, never reaches: kept out of the lookup's own frame.
// Each answers -1 when the lookup goes on, else whether it found the name.
__attribute__((noinline)) int ReadWithScopes(GASEnvironment* env, const GASEnvironment::GetVarParams& params)
{
    for (size_t i = params.WithStack.size(); i-- > 0;) {
        GASObjectInterface* scope = ScopeInterface(params.WithStack[i]);
        // A scope whose object is gone hides everything behind it.
        if (!scope) return 0;
        if (scope->GetMember(env, *params.Name, params.Result)) {
            StoreOwner(params.Owner, scope);
            return 1;
        }
    }
    return -1;
}

// A local of the frames from top outwards.
__attribute__((noinline)) bool ReadFrames(GASEnvironment* env, GASLocalFrame* top,
                                          const GASEnvironment::GetVarParams& params)
{
    for (GASLocalFrame* f = top; f; f = f->GetPrevFrame())
        if (GASValue* v = f->FindVariable(env->GetSC(), *params.Name)) {
            *params.Result = *v;
            return true;
        }
    return false;
}

// "arguments", "super" and "this" of the running call.
__attribute__((noinline)) int ReadCallBuiltin(GASEnvironment* env, const GASEnvironment::GetVarParams& params,
                                              bool exact)
{
    const GASString& name = *params.Name;
    GASValue* result = params.Result;
    GASStringContext* sc = env->GetSC();
    GASGlobalContext* gc = env->GetGC();
    GASLocalFrame* frame = env->FindTopLocalFrame();
    bool arguments = sc->GetVersion() >= 5 && (frame || env->IsTopLocalFrameLazy()) &&
                     GASObject::IsBuiltinName(sc, name, GASBuiltin_arguments, exact);
    // A DefineFunction2 body that suppressed or preloaded its arguments has
    // none by name: the name reads on through the scope chain.
    if (arguments) {
        GASFunctionObject* running = env->CallTopFunction();
        if (running && running->IsAsFunction()) {
            const auto* f = static_cast<const GASAsFunctionObject*>(running);
            if (f->IsFunction2() && (f->GetFunction2Flags() & (GASAsFunctionObject::Flag_SuppressArguments |
                                                                 GASAsFunctionObject::Flag_PreloadArguments)))
                arguments = false;
        }
    }
    // They become a local of the call: its frame is made now.
    if (arguments && !frame) frame = env->GetTopLocalFrame();
    if (arguments && frame) {
        // Made at the first read of the call and kept as a local.
        GMemoryHeap* heap = gc->GetHeap();
        GPtr<GASArrayObject> args =
            GPtr<GASArrayObject>::Adopt(heap ? new (heap) GASArrayObject(env) : new GASArrayObject(env));
        if (!args) {
            env->LogScriptError("Error: no memory for the arguments of a call\n");
            return 0;
        }
        GASEnvironment* callEnv = frame->pCallEnv ? frame->pCallEnv : env;
        const int n = frame->NArgs > 0 ? frame->NArgs : 0;
        args->Resize(n);
        for (int i = 0; i < n; ++i)
            if (const GASValue* v = callEnv->StackAt(frame->FirstArgBottomIndex - i)) args->SetElement(i, *v);
        const GASPropFlags hidden(GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                                  GASPropFlags::PropFlag_ReadOnly);
        args->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_callee), frame->Callee, hidden);
        args->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_caller), frame->Caller, hidden);
        const GASValue value(args.GetPtr());
        env->AddLocal(name, value);
        *result = value;
        return 1;
    }
    if (sc->GetVersion() >= 6 && frame && frame->SuperThis &&
        GASObject::IsBuiltinName(sc, name, GASBuiltin_super, exact)) {
        GASObject* thisObject = frame->SuperThis->ToASObject();
        GASObject* proto = thisObject ? thisObject->Get__proto__() : nullptr;
        if (proto) {
            GASValue thisValue;
            const GASString thisName = env->GetBuiltin(GASBuiltin_this);
            GASEnvironment::GetVarParams p;
            p.Name = &thisName;
            p.Result = &thisValue;
            p.WithStack = params.WithStack;
            env->FindAndGetVariableRaw(p);
            GMemoryHeap* heap = gc->GetHeap();
            GASObjectInterface* realThis = InterfaceOf(env, thisValue);
            GASObject* above = proto->Get__proto__();
            GPtr<GASObject> super =
                GPtr<GASObject>::Adopt(heap ? new (heap) GASSuperObject(sc, proto, above, realThis)
                                            : new GASSuperObject(sc, proto, above, realThis));
            if (super) {
                const GASValue value(super.GetPtr());
                env->SetLocal(name, value);
                *result = value;
                return 1;
            }
        }
    }
    if (GASObject::IsBuiltinName(sc, name, GASBuiltin_this, exact)) {
        // Before version 6 a DefineFunction2 body that preloads this has it
        // in its register only: the name is undefined there.
        if (sc->GetVersion() < 6) {
            GASFunctionObject* running = env->CallTopFunction();
            if (running && running->IsAsFunction()) {
                const auto* f = static_cast<const GASAsFunctionObject*>(running);
                if (f->IsFunction2() && (f->GetFunction2Flags() & GASAsFunctionObject::Flag_PreloadThis)) return 0;
            }
        }
        GMvASCharacter* target = env->GetTarget();
        if (!target) return 0;
        result->SetAsCharacter(target);
        return 1;
    }
    return -1;
}

// "_root", "_global" and "_parent" read on the timeline: a variable the
// clip holds itself (a script stored it), else what the name itself
// stands for; members of those names on the clip's prototypes are never
// seen. -1: name is none of them.
int ReadTimelineName(GASEnvironment* env, GMvASCharacter* target, const GASEnvironment::GetVarParams& params)
{
    const GASString& name = *params.Name;
    if (name.IsEmpty() || name.ToCStr()[0] != '_') return -1;
    const int which = GASEnvironment::TimelineNameOf(env->GetSC(), name);
    if (which < 0) return -1;
    if (GASObject* own = target->GetASObject())
        if (const GASMember* m = own->FindOwnMember(env->GetSC(), name)) {
            *params.Result = m->Value;
            if (params.Owner) params.Owner->SetAsCharacter(target);
            return 1;
        }
    if (which == GASBuiltin__parent) {
        if (GMvASCharacter* parent = target->GetParent())
            params.Result->SetAsCharacter(parent);
        else
            params.Result->SetUndefined();
        return 1;
    }
    if (params.ExcludeFlags & GASEnvironment::Exclude_GlobalAndLevels) return -1;
    return env->CheckGlobalAndLevels(params) == 1 ? 1 : -1;
}

// The target, _root, _global and levels, and the global object.
__attribute__((noinline)) bool ReadTargetAndGlobal(GASEnvironment* env, const GASEnvironment::GetVarParams& params)
{
    const GASString& name = *params.Name;
    GASValue* result = params.Result;
    GMvASCharacter* target = env->GetTarget();
    if (const int named = ReadTimelineName(env, target, params); named >= 0) return named != 0;
    // Inside a tellTarget of no clip the block has no target: its path is
    // empty, whatever clip the names still resolve against.
    if (env->IsInvalidTarget() &&
        GMvASCharacter::GetStandardMemberConstant(env->GetSC(), name) == GMvASCharacter::M_target) {
        result->SetString(env->GetBuiltin(GASBuiltin_Empty));
        return true;
    }
    if (target->GetMember(env, name, result)) {
        if (params.Owner) params.Owner->SetAsCharacter(target);
        return true;
    }
    if (!(params.ExcludeFlags & GASEnvironment::Exclude_GlobalAndLevels) && !name.IsEmpty() &&
        name.ToCStr()[0] == '_') {
        const int code = env->CheckGlobalAndLevels(params);
        if (code == 1) return true;
        if (code == 2) return false;
    }
    GASGlobalContext* gc = env->GetGC();
    GASObject* global = gc ? gc->GetGlobal() : nullptr;
    if (global && global->GetMember(env, name, result)) {
        if (params.Owner) params.Owner->SetAsObject(global);
        return true;
    }
    return false;
}

// The lookup of a name that a with scope, a local frame or the call's
// names may hold: those first, then the target and the global object.
__attribute__((noinline)) bool ReadScopesAndLocals(GASEnvironment* env, const GASEnvironment::GetVarParams& params)
{
    const bool exact = env->GetSC()->IsCaseSensitive();
    if (params.Owner) params.Owner->SetInt(0);
    if (!params.WithStack.empty())
        if (const int found = ReadWithScopes(env, params); found >= 0) return found != 0;
    if (!(params.ExcludeFlags & GASEnvironment::Exclude_Locals)) {
        if (GASLocalFrame* top = env->FindTopLocalFrame())
            if (ReadFrames(env, top, params)) return true;
        if (env->GetGC() && (!exact || params.Name->IsBuiltin()))
            if (const int found = ReadCallBuiltin(env, params, exact); found >= 0) return found != 0;
    }
    if (!env->GetTarget()) return false;
    return ReadTargetAndGlobal(env, params);
}

}  // namespace

bool GASEnvironment::GetVariableRaw(const GetVarParams& params)
{
    if (!params.Result) return false;
    // A name that no with scope, local frame or call name can hold goes
    // straight on to the target, and this frame saves nothing; a counted
    // owner to let go of takes the general path too. That path reads the
    // comparison mode itself: here it is read only where it is tested.
    if (GASValue* owner = params.Owner) {
        if (owner->GetType() >= GASValue::STRING) return ReadScopesAndLocals(this, params);
        owner->SetInt(0);
    }
    // Compared exactly, only the built-in nodes themselves are the call's
    // names: any other name skips their three tests (and the question
    // whether there is a global context to ask for them).
    if (!params.WithStack.empty() ||
        (!(params.ExcludeFlags & Exclude_Locals) &&
         (FindTopLocalFrame() || ((!SC.IsCaseSensitive() || params.Name->IsBuiltin()) && pGlobalContext))))
        return ReadScopesAndLocals(this, params);
    if (!pTarget) return false;
    return ReadTargetAndGlobal(this, params);
}

int GASEnvironment::CheckGlobalAndLevels(const GetVarParams& params)
{
    if (!params.Result || !pTarget) return 0;
    // The sprites know the levels; a character that is none asks its root movie.
    GMvSprite* sprite = pTarget->ToSprite();
    if (!sprite) {
        GMvASCharacter* root = GetCharacterRootMovie(pTarget);
        sprite = root ? root->ToSprite() : nullptr;
    }
    if (sprite) return sprite->CheckGlobalAndLevels(this, *params.Name, params.Result);
    const bool exact = SC.IsCaseSensitive();
    if (GASObject::IsBuiltinName(&SC, *params.Name, GASBuiltin__root, exact)) {
        GMvASCharacter* root = GetCharacterRootMovie(pTarget);
        if (!root) return 0;
        params.Result->SetAsCharacter(root);
        return 1;
    }
    if (GASObject::IsBuiltinName(&SC, *params.Name, GASBuiltin__global, exact) && pGlobalContext) {
        params.Result->SetAsObject(pGlobalContext->GetGlobal());
        return 1;
    }
    return 0;
}

bool GASEnvironment::IsPath(const GASString& name)
{
    GASStringNode* node = name.GetNode();
    if (node->HashFlags & GASStringNode::Flag_PathCheck) return (node->HashFlags & GASStringNode::Flag_IsNotPath) == 0;
    const char* text = name.ToCStr();
    const unsigned size = name.GetSize();
    const bool path = std::memchr(text, ':', size) || std::memchr(text, '/', size) || std::memchr(text, '.', size);
    node->HashFlags |= GASStringNode::Flag_PathCheck | (path ? 0u : GASStringNode::Flag_IsNotPath);
    return path;
}

bool GASEnvironment::FindVariable(const GetVarParams& params, bool onlyTargets, GASString* lastName)
{
    const GASString& name = *params.Name;
    return WalkPath(std::string_view(name.ToCStr(), name.GetSize()), params, onlyTargets, lastName);
}

bool GASEnvironment::WalkPath(std::string_view path, const GetVarParams& params, bool onlyTargets, GASString* lastName)
{
    if (path.empty()) {
        if (params.Result) params.Result->SetAsCharacter(pTarget);
        return true;
    }
    if (params.Owner) params.Owner->SetUndefined();
    if (params.NewTarget) *params.NewTarget = nullptr;
    GASValue cur;
    bool haveObject = false;

    const char* text = path.data();
    const size_t size = path.size();
    size_t pos = 0;
    // Dots split segments until a slash; a colon after slashes brings them
    // back. A NUL byte ends a segment too. Version 4 paths have no dots, and
    // a colon there needs a path before it.
    const bool version4 = SC.GetVersion() <= 4;
    if (version4 && text[0] == ':') return false;
    bool dots = !version4;
    if (text[0] == '/') {
        GMvASCharacter* root = pTarget ? GetCharacterRootMovie(pTarget) : nullptr;
        if (root) root = root->GetASRootMovie(false);
        cur.SetAsCharacter(root);
        ++pos;
        haveObject = true;
        if (params.Owner) *params.Owner = cur;
        dots = false;
    } else if (text[0] == '.') {
        dots = false;
    }
    const auto isDelimiter = [&dots](char c) { return c == ':' || c == '/' || c == '\0' || (c == '.' && dots); };

    const auto noteTarget = [&] {
        if (!params.NewTarget || !cur.IsCharacter()) return;
        *params.NewTarget = cur.ToASCharacter(this);
    };
    bool firstSegment = true;
    while (pos < size) {
        size_t end = pos;
        while (end < size && !isDelimiter(text[end])) ++end;
        const char delimiter = end < size ? text[end] : '\0';
        if (end > pos) {
            const GASString segment = SC.CreateString(text + pos, unsigned(end - pos));
            if (lastName) *lastName = segment;
            GASValue value;
            bool found = false;
            const bool exact = SC.IsCaseSensitive();
            bool characterRoute = cur.IsCharacter();
            bool memberRoute = !characterRoute && haveObject;
            if (!characterRoute && !memberRoute) {
                characterRoute = GASObject::IsBuiltinName(&SC, segment, GASBuiltin_dotdot_, true) ||
                                 GASObject::IsBuiltinName(&SC, segment, GASBuiltin__parent, exact);
            }
            if (characterRoute) {
                if (!haveObject) {
                    GMvASCharacter* start = nullptr;
                    if (!params.WithStack.empty()) {
                        GASObjectInterface* inner = ScopeInterface(params.WithStack.back());
                        if (IsCharacterType(inner)) start = inner->ToASCharacter();
                    }
                    cur.SetAsCharacter(start ? start : pTarget);
                    haveObject = true;
                }
                if (GMvASCharacter* ch = RelativeTarget(this, cur.ToASCharacter(this), segment, firstSegment)) {
                    value.SetAsCharacter(ch);
                    found = true;
                } else {
                    memberRoute = true;
                }
            }
            // A primitive's members are read from a wrapper made for this
            // step alone, as member reads do: its getters see the wrapper.
            GASValue wrapper;
            GASObjectInterface* iface = nullptr;
            if (!found && memberRoute) {
                if (cur.IsPrimitive() && !cur.IsNull()) {
                    wrapper = PrimitiveToTempObject(cur);
                    iface = wrapper.ToObjectInterface(this);
                } else if (HoldsObjectLike(cur)) {
                    iface = InterfaceOf(this, cur);
                }
                found = iface && iface->GetMember(this, segment, &value);
            } else if (!found && !characterRoute) {
                GetVarParams p;
                p.Name = &segment;
                p.Result = &value;
                p.WithStack = params.WithStack;
                found = GetVariableRaw(p);
            }
            if (!found || (onlyTargets && !value.IsCharacter())) {
                if (params.Owner) *params.Owner = cur;
                cur.SetUndefined();
                if (end < size) {
                    if (params.Owner) params.Owner->SetUndefined();
                    if (params.NewTarget) *params.NewTarget = nullptr;
                    if (lastName) *lastName = SC.GetEmptyString();
                }
                return false;
            }
            if (value.IsProperty()) {
                ResolveProperty(this, iface ? iface : InterfaceOf(this, cur), &value);
            }
            // The step's holder becomes the owner and its value the next
            // holder: handed over, not copied.
            if (params.Owner) *params.Owner = std::move(cur);
            cur = std::move(value);
            haveObject = true;
            firstSegment = false;
        }
        if (delimiter == ':' && !dots) {
            dots = !version4;
            noteTarget();
        } else if (delimiter == '.' && dots) {
            noteTarget();
        } else if (delimiter == '/') {
            dots = false;
        }
        pos = end + (end < size ? 1 : 0);
    }
    noteTarget();
    if (params.Owner && !HoldsObjectLike(*params.Owner)) params.Owner->SetUndefined();
    if (haveObject && params.Result) *params.Result = std::move(cur);
    return haveObject;
}

// ---------------------------------------------------------------------------
// Writing

bool GASEnvironment::SetVariable(const GASString& name, const GASValue& value, WithScopes withStack, bool logErrors)
{
    if ((name.GetHashFlags() & GASStringNode::Flag_IsNotPath) || !IsPath(name)) {
        SetVariableRaw(name, value, withStack);
        return true;
    }
    GASValue result;
    GASValue owner;
    GASString lastName = SC.GetEmptyString();
    GetVarParams p;
    p.Name = &name;
    p.Result = &result;
    p.WithStack = withStack;
    p.Owner = &owner;
    FindVariable(p, false, &lastName);
    if (HoldsSomething(owner))
        if (GASObjectInterface* iface = InterfaceOf(this, owner)) {
            iface->SetMember(this, lastName, value, GASPropFlags());
            return true;
        }
    if (logErrors && IsVerboseActionErrors())
        LogScriptError("Error: SetVariable failed: can't resolve the path \"%s\"\n", name.ToCStr());
    return false;
}

void GASEnvironment::SetVariableRaw(const GASString& name, const GASValue& value, WithScopes withStack)
{
    for (size_t i = withStack.size(); i-- > 0;) {
        GASObjectInterface* scope = ScopeInterface(withStack[i]);
        GASValue existing;
        if (scope && scope->GetMember(this, name, &existing)) {
            scope->SetMember(this, name, value, GASPropFlags());
            return;
        }
    }
    for (GASLocalFrame* f = FindTopLocalFrame(); f; f = f->GetPrevFrame())
        if (GASValue* v = f->FindVariable(&SC, name)) {
            *v = value;
            return;
        }
    if (!pTarget) return;
    // These names make variables of the clip's own, even where the clip has
    // a property of the name (_parent).
    if (!name.IsEmpty() && name.ToCStr()[0] == '_' && TimelineNameOf(&SC, name) >= 0)
        if (GASObject* own = pTarget->GetASObject()) {
            own->SetMember(this, name, value, GASPropFlags());
            return;
        }
    pTarget->SetMember(this, name, value, GASPropFlags());
}

void GASEnvironment::DefineTimelineVariable(const GASString& name, const GASValue& value, WithScopes withStack)
{
    // A with scope takes the name only as a member of its own: one it
    // inherits or lacks is made on the timeline, where reads inside the
    // with still find the scope's inherited one first.
    for (size_t i = withStack.size(); i-- > 0;) {
        GASObjectInterface* scope = ScopeInterface(withStack[i]);
        if (scope && scope->HasMember(&SC, name, false)) {
            scope->SetMember(this, name, value, GASPropFlags());
            return;
        }
    }
    if (IsPath(name))
        SetVariable(name, value, withStack, true);
    else
        SetVariableRaw(name, value, {});
}

int GASEnvironment::TimelineNameOf(const GASStringContext* sc, const GASString& name)
{
    const bool exact = sc->IsCaseSensitive();
    for (const GASBuiltinType b : {GASBuiltin__root, GASBuiltin__global, GASBuiltin__parent})
        if (GASObject::IsBuiltinName(sc, name, b, exact)) return int(b);
    return -1;
}

// ---------------------------------------------------------------------------
// Paths and targets

bool GASEnvironment::ParsePath(GASStringContext* sc, const GASString& varPath, GASString* path, GASString* var)
{
    const std::string_view text(varPath.ToCStr(), varPath.GetSize());
    size_t split = text.find(':');
    if (split == std::string_view::npos) split = text.rfind('.');
    if (split == std::string_view::npos) {
        if (text.find('/') == std::string_view::npos) return false;
        if (path) *path = varPath;
        if (var) *var = sc->GetEmptyString();
        return true;
    }
    if (var) *var = sc->CreateString(text.data() + split + 1, unsigned(text.size() - split - 1));
    const size_t pathEnd = split > 0 && text[split - 1] == '/' ? split - 1 : split;
    if (path) *path = sc->CreateString(text.data(), unsigned(pathEnd));
    return true;
}

GMvASCharacter* GASEnvironment::FindTarget(const GASString& path, unsigned flags) const
{
    if (path.IsEmpty()) return InvalidTarget ? nullptr : pTarget;
    GMvASCharacter* cur = pTarget;
    if (!cur) return nullptr;
    if (SC.GetVersion() <= 4) return GASFindVersion4Target(this, cur, path.ToCStr(), path.GetSize());
    const char* text = path.ToCStr();
    const unsigned size = path.GetSize();
    unsigned pos = 0;
    if (text[0] == '/') {
        cur = GetCharacterRootMovie(cur);
        if (cur) cur = cur->GetASRootMovie(false);
        ++pos;
    }
    bool first = true;
    while (cur && pos < size) {
        // A segment ends at '/' or at a single '.'; ".." belongs to it.
        unsigned end = pos;
        while (end < size) {
            if (text[end] == '/') break;
            if (text[end] == '.') {
                if (end + 1 < size && text[end + 1] == '.') {
                    end += 2;
                    continue;
                }
                if (end > pos && text[end - 1] == '.') {
                    ++end;
                    continue;
                }
                break;
            }
            ++end;
        }
        if (end == pos) {
            // An empty first name ("//a") leads nowhere; a later one ends
            // the walk at the clip before it.
            if (!(flags & FindTarget_NoLogging) && pLog) pLog->LogError("Error: invalid path '%s'\n", text);
            return first ? nullptr : cur;
        }
        const GASString segment = SC.CreateString(text + pos, end - pos);
        cur = RelativeTarget(this, cur, segment, first);
        first = false;
        pos = end < size ? end + 1 : end;
    }
    return cur;
}

GMvASCharacter* GASEnvironment::FindTargetByValue(const GASValue& value)
{
    if (value.IsCharacter()) return value.ToASCharacter(this);
    // An object goes by the text of its toString.
    if (value.IsString() || value.IsObject()) return FindTarget(value.ToString(this), 0);
    LogScriptError("Error: Invalid movie clip path; neither string nor object\n");
    return nullptr;
}

bool GASEnvironment::IsAvailable(const GASString& name, WithScopes withStack)
{
    if (name.IsEmpty()) return false;
    GASValue v;
    GetVarParams p;
    p.Name = &name;
    p.Result = &v;
    p.WithStack = withStack;
    p.ExcludeFlags = Exclude_NoLogging;
    if (FindAndGetVariableRaw(p)) return true;
    GASString path = SC.GetEmptyString();
    GASString var = SC.GetEmptyString();
    if (ParsePath(&SC, name, &path, &var)) {
        GMvASCharacter* target = FindTarget(path, FindTarget_NoLogging);
        return target && target->GetMemberRaw(&SC, var, &v);
    }
    for (size_t i = withStack.size(); i-- > 0;) {
        GASObjectInterface* scope = ScopeInterface(withStack[i]);
        if (scope && scope->GetMemberRaw(&SC, name, &v)) return true;
    }
    for (GASLocalFrame* f = FindTopLocalFrame(); f; f = f->GetPrevFrame())
        if (f->FindVariable(&SC, name)) return true;
    if (pTarget && pTarget->GetMemberRaw(&SC, name, &v)) return true;
    if (!pGlobalContext) return false;
    const bool exact = SC.IsCaseSensitive();
    if (GASObject::IsBuiltinName(&SC, name, GASBuiltin_this, exact) ||
        GASObject::IsBuiltinName(&SC, name, GASBuiltin__root, exact) ||
        GASObject::IsBuiltinName(&SC, name, GASBuiltin__global, exact))
        return true;
    if (pTarget && name.ToCStr()[0] == '_') {
        GetVarParams levels;
        levels.Name = &name;
        levels.Result = &v;
        if (CheckGlobalAndLevels(levels) == 1) return true;
    }
    GASObject* global = pGlobalContext->GetGlobal();
    return global && global->GetMemberRaw(&SC, name, &v);
}

bool GASEnvironment::FindOwnerOfMember(const GASString& name, GASValue* owner, WithScopes withStack)
{
    if (!owner) return false;
    for (size_t i = withStack.size(); i-- > 0;) {
        const GASWithStackEntry& e = withStack[i];
        GASObjectInterface* scope = ScopeInterface(e);
        if (scope && scope->HasMember(&SC, name, false)) {
            if (e.pCharacter)
                owner->SetAsCharacter(e.pCharacter.GetPtr());
            else
                owner->SetAsObject(e.pObject.GetPtr());
            return true;
        }
    }
    if (!pTarget) return false;
    if (pTarget->HasMember(&SC, name, false)) {
        owner->SetAsCharacter(pTarget);
        return true;
    }
    GASObject* global = pGlobalContext ? pGlobalContext->GetGlobal() : nullptr;
    if (global && global->HasMember(&SC, name, false)) {
        owner->SetAsObject(global);
        return true;
    }
    return false;
}

namespace {

// Whether the prototype chain above the object ends within the limit of a
// look-up; a chain that loops back on itself never does.
bool ChainEnds(GASObject* o)
{
    for (int depth = 0; o; ++depth, o = o->Get__proto__())
        if (depth >= GASObject::MaxPrototypeChain) return false;
    return true;
}

}  // namespace

bool GASEnvironment::GetMember(GASObjectInterface* object, const GASString& name, GASValue* result)
{
    if (!object || !result) return false;
    const bool found = object->GetMember(this, name, result);
    // A missing member read through a chain that loops ends the running
    // scripts, as a runaway script would.
    if (!found && !ChainEnds(object->ToASObject()) && pGlobalContext) {
        GASExecutionGuard& guard = pGlobalContext->GetExecutionGuard();
        if (guard.Depth > 0 && !guard.Exhausted) {
            LogScriptError("Error: member '%s' read through a prototype chain of more than %d objects; the running "
                           "scripts are stopped\n",
                           name.ToCStr(), GASObject::MaxPrototypeChain);
            guard.Exhausted = true;
            guard.ActionsLeft = 1;
        }
        result->SetUndefined();
        return false;
    }
    GASObjectInterface* thisObject = object;
    if (GMvASCharacter* ch = object->ToASCharacter()) thisObject = ch;
    if (result->IsProperty()) {
        ResolveProperty(this, thisObject, result);
        return found;
    }
    if (result->GetType() == GASValue::RESOLVEHANDLER) {
        const bool haveHandler = !result->ToResolveHandler().IsNull();
        CallResolveHandler(this, thisObject, name, result);
        return haveHandler;
    }
    return found;
}

// ---------------------------------------------------------------------------
// Lifecycle

// The rest of CreateNewLocalFrame, here rather than beside the object
// store: more code in that file left the store's special-name test out of
// line, a call on every store.
GASLocalFrame* GASEnvironment::CreateLocalFrameSlow()
{
    if (!SpareFrames.empty()) {
        LocalFrames.emplace_back(std::move(SpareFrames.back()));
        ++Counts.Frames;
        SpareFrames.pop_back();
        return LocalFrames.back().Frame.GetPtr();
    }
    GASLocalFrame* frame = NewLocalFrame();
    if (!frame) return nullptr;
    LocalFrames.emplace_back(GPtr<GASLocalFrame>::Adopt(frame));
    ++Counts.Frames;
    return frame;
}

void GASEnvironment::Reset()
{
    // One pop past the values resets the permanent bottom slot.
    Stack.Pop(Stack.GetSize() + 1);
    for (GASValue& r : GlobalRegisters) r.SetUndefined();
    LocalRegisters.clear();
    LocalRegisterTop = 0;
    InvalidTarget = false;
    CallStack.Pop(CallStack.GetSize());
    while (!LocalFrames.empty()) LocalFrames.pop_back();
    Counts.Lazy = 0;
    Counts.Frames = 0;
    SpareFrames.clear();
    CallNesting = 0;
    // Nothing is pending after a reset: the next call must not unwind a
    // phantom exception.
    ThrownValue.SetUnset();
}
