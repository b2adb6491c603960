// The host's calls into a movie's scripts: by alias or by path, with host
// values or with a format of C arguments, and the result as a value or text.
#include <cstdarg>
#include <cstring>

#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_host_calls.h"
#include "movieplayer/script/as_string_manager.h"

bool GMvMovieRoot::CallHostMethod(const char* name, GASValue* result, int count, const char* format, va_list* args)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!env || !name || !*name) return false;
    GASObjectInterface* self = nullptr;
    GASFunctionRef function;
    GPtr<GMvASCharacter> holdCharacter;
    GPtr<GASObject> holdObject;
    if (const InvokeAliasInfo* found = ResolveInvokeAlias(name)) {
        // A copy: the call may replace the alias.
        const InvokeAliasInfo alias = *found;
        function = alias.Function;
        holdObject = alias.pObject;
        self = alias.pObject.GetPtr();
        if (!self && alias.pHandle) {
            holdCharacter = alias.pHandle->ResolveCharacter();
            self = holdCharacter.GetPtr();
        }
    } else {
        GASValue value, owner;
        if (!LookupHostPath(name, &value, &owner)) return false;
        function = value.ToFunction(env);
        if (owner.IsCharacter()) {
            holdCharacter = owner.ToASCharacter(env);
            self = holdCharacter.GetPtr();
        } else if (GASObject* o = owner.ToObject(env)) {
            holdObject = o;
            self = o;
        } else {
            holdCharacter = pLevelZeroSprite;
            self = pLevelZeroSprite;
        }
    }
    if (function.IsNull()) return false;
    result->SetUndefined();
    if (args) return GAS_InvokeParsed(GASValue(function), result, self, env, format, *args, name);
    function.Invoke(GASFnCall(result, self, env, count, env->GetTopIndex()), name);
    return true;
}

bool GMvMovieRoot::Invoke(const char* name, GMvValue* result, const GMvValue* args, unsigned count)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!name || !env) return false;
    if (!args) count = 0;
    unsigned pushed = 0;
    for (unsigned i = count; i-- > 0;) {
        GASValue v;
        GMvValue2ASValue(args[i], &v);
        if (!env->Push(v)) break;
        ++pushed;
    }
    GASValue ret;
    const bool ok = pushed == count && CallHostMethod(name, &ret, int(count));
    env->Drop(pushed);
    if (ok && result) ASValue2GMvValue(env, ret, result);
    return ok;
}

bool GMvMovieRoot::Invoke(GMvSprite* sprite, const char* name, GMvValue* result, const GMvValue* args,
                          unsigned count)
{
    if (!sprite || !name || !*name) return false;
    // The call may remove the clip.
    GPtr<GMvSprite> hold(sprite);
    GASEnvironment* env = sprite->GetASEnvironment();
    if (!env) return false;
    if (!args) count = 0;
    unsigned pushed = 0;
    for (unsigned i = count; i-- > 0;) {
        GASValue v;
        GMvValue2ASValue(args[i], &v);
        if (!env->Push(v)) break;
        ++pushed;
    }
    GASValue ret;
    bool ok = false;
    if (pushed == count) {
        if (const InvokeAliasInfo* found = ResolveInvokeAlias(name)) {
            const InvokeAliasInfo alias = *found;
            GPtr<GMvASCharacter> holdCharacter = alias.pHandle ? alias.pHandle->ResolveCharacter() : nullptr;
            GASObjectInterface* self = alias.pObject ? static_cast<GASObjectInterface*>(alias.pObject.GetPtr())
                                                     : holdCharacter.GetPtr();
            ok = !alias.Function.IsNull();
            if (ok) alias.Function.Invoke(GASFnCall(&ret, self, env, int(count), env->GetTopIndex()), name);
        } else {
            ok = GAS_Invoke(name, &ret, sprite, env, int(count), env->GetTopIndex());
        }
    }
    env->Drop(pushed);
    if (ok && result) ASValue2GMvValue(env, ret, result);
    return ok;
}

bool GMvMovieRoot::Invoke(const char* name, GMvValue* result, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool ok = InvokeArgs(name, result, format, args);
    va_end(args);
    return ok;
}

bool GMvMovieRoot::InvokeArgs(const char* name, GMvValue* result, const char* format, va_list args)
{
    GASValue ret;
    if (!InvokeToScriptValue(name, &ret, format, args)) return false;
    if (result) ASValue2GMvValue(GetLevel0Environment(), ret, result);
    return true;
}

bool GMvMovieRoot::InvokeToScriptValue(const char* name, GASValue* result, const char* format, va_list args)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!name || !env) return false;
    // Arguments are pushed only once there is something to call.
    if (!ResolveInvokeAlias(name)) {
        GASValue value, owner;
        if (!LookupHostPath(name, &value, &owner) || value.ToFunction(env).IsNull()) return false;
    }
    va_list copy;
    va_copy(copy, args);
    const bool ok = CallHostMethod(name, result, 0, format ? format : "", &copy);
    va_end(copy);
    return ok;
}

const char* GMvMovieView::Invoke(const char* name, const GMvValue* args, unsigned count)
{
    auto* root = static_cast<GMvMovieRoot*>(this);
    GASEnvironment* env = root->GetLevel0Environment();
    GMvValue result;
    if (!env || !root->Invoke(name, &result, args, count)) return nullptr;
    GASValue v;
    root->GMvValue2ASValue(result, &v);
    return root->HoldReturnText(env, v);
}

const char* GMvMovieView::InvokeArgs(const char* name, const char* format, va_list args)
{
    auto* root = static_cast<GMvMovieRoot*>(this);
    GASEnvironment* env = root->GetLevel0Environment();
    GASValue v;
    if (!env || !root->InvokeToScriptValue(name, &v, format, args)) return nullptr;
    return root->HoldReturnText(env, v);
}

const char* GMvMovieRoot::HoldReturnText(GASEnvironment* env, const GASValue& value)
{
    ReturnHolder.NextString = 0;
    if (ReturnHolder.Strings.empty()) ReturnHolder.ResizeStringArray(1, env->GetBuiltin(GASBuiltin_Empty));
    ReturnHolder.Strings[0] = value.ToString(env);
    return ReturnHolder.Strings[0].ToCStr();
}
