// The host's calls into a movie's scripts: by alias or by path, with host
// values or with a format of C arguments, and the result as a value or text.
#include <cstdarg>
#include <cstring>

#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_string_manager.h"

namespace {

// Standing in until the script side parses invoke formats: pushes the
// values the format's items describe and reverses them, so that the first
// lies on top; returns how many. Rejected items are logged and take no C
// argument.
int PushFormatArgs(GASEnvironment* env, const char* method, const char* format, va_list args)
{
    if (!format) return 0;
    GASStringManager* strings = env->GetGC()->GetStringManager();
    const int base = env->GetTopIndex();
    int count = 0;
    const auto push = [&](const GASValue& v) {
        if (env->Push(v)) ++count;
    };
    const auto skipSeparators = [](const char*& p) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    };
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            env->LogScriptError("Error: InvokeParsed('%s','%s') - invalid char '%c'\n", method, format, *p);
            ++p;
            skipSeparators(p);
            continue;
        }
        const char letter = p[1];
        if (!letter) {
            env->LogScriptError("Error: InvokeParsed('%s','%s') - invalid format '%%%c'\n", method, format, letter);
            break;
        }
        p += 2;
        switch (letter) {
        case 'b': push(GASValue(va_arg(args, int) != 0)); break;
        case 'd': push(GASValue(va_arg(args, int))); break;
        case 'f': push(GASValue(va_arg(args, double))); break;
        case 's': {
            const char* s = va_arg(args, const char*);
            push(s ? GASValue(strings->CreateString(s)) : GASValue::Null());
            break;
        }
        case 'n': push(GASValue::Null()); break;
        case 'u': push(GASValue()); break;
        case 'h':
        case 'l': {
            const char want = letter == 'h' ? 'f' : 's';
            if (*p != want) {
                env->LogScriptError(letter == 'h' ? "Error: InvokeParsed('%s','%s') - invalid format '%%h%c'\n"
                                                  : "Error: InvokeParsed('%s','%s') - invalid format '%%l%c'\n",
                                    method, format, *p);
                if (!*p) goto done;
                ++p;
                break;
            }
            ++p;
            if (letter == 'h') {
                push(GASValue(va_arg(args, double)));
            } else {
                const wchar_t* s = va_arg(args, const wchar_t*);
                push(s ? GASValue(GASString(strings->CreateStringNode(s))) : GASValue::Null());
            }
            break;
        }
        default:
            env->LogScriptError("Error: InvokeParsed('%s','%s') - invalid format '%%%c'\n", method, format, letter);
            break;
        }
        skipSeparators(p);
    }
done:
    // The first argument ends on top.
    for (int i = 0, j = count - 1; i < j; ++i, --j) {
        GASValue* a = env->StackAt(base + 1 + i);
        GASValue* b = env->StackAt(base + 1 + j);
        if (a && b) std::swap(*a, *b);
    }
    return count;
}

}  // namespace

bool GMvMovieRoot::CallHostMethod(const char* name, GASValue* result, int count)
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
    const int count = PushFormatArgs(env, name, format, copy);
    va_end(copy);
    const bool ok = CallHostMethod(name, result, count);
    env->Drop(unsigned(count));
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
