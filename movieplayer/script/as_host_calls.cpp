#include "movieplayer/script/as_host_calls.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/character/as_character.h"

namespace {

bool HostIsCallable(const GASValue& v)
{
    return v.IsFunction() || v.GetType() == GASValue::FUNCTIONNAME;
}

// Wide characters as UTF-8; what no character can be becomes U+FFFD.
void HostAppendUtf8(std::string* out, uint32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xC0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(char(0xE0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (c >> 18)));
        out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    }
}

// this for a call found by path: the owner when it is an object or a
// character, else the character the lookup went through, else the caller's.
GASObjectInterface* HostThisFor(GASEnvironment* env, const GASValue& owner, GMvASCharacter* newTarget,
                                GASObjectInterface* callerThis)
{
    if (GMvASCharacter* c = owner.ToASCharacter(env)) {
        GASObjectInterface* i = env->GetCharacterInterface(c);
        return i ? i : c;
    }
    if (owner.IsObject() || owner.IsFunction()) {
        if (GASObjectInterface* i = owner.ToObjectInterface(env)) return i;
    }
    if (newTarget) return newTarget;
    return callerThis;
}

// Steps 1-4 of the path forms: the function value and its this.
bool HostFindByPath(const char* methodPath, GASObjectInterface* thisObject, GASEnvironment* env, GASValue* method,
                    GASObjectInterface** thisOut)
{
    if (!env || !methodPath || !*methodPath) return false;
    const GASString path = env->CreateString(methodPath);
    GASValue owner;
    GMvASCharacter* newTarget = nullptr;
    if (!GASHostLookupPath(env, path, method, &owner, &newTarget)) return false;
    if (!HostIsCallable(*method) || method->ToFunction(env).IsNull()) return false;
    *thisOut = HostThisFor(env, owner, newTarget, thisObject);
    return true;
}

}  // namespace

bool GASHostLookupPath(GASEnvironment* env, const GASString& path, GASValue* out, GASValue* owner,
                       GMvASCharacter** newTarget)
{
    owner->SetUndefined();
    *newTarget = nullptr;
    return env->GetVariable(path, out, {}, newTarget, owner);
}

bool GAS_Invoke(const GASValue& method, GASValue* result, GASObjectInterface* thisObject, GASEnvironment* env,
                int argCount, int firstArgIndex, const char* methodName)
{
    if (result) result->SetUndefined();
    if (!env) return false;
    const GASFunctionRef f = method.ToFunction(env);
    if (f.IsNull()) return false;
    GASValue ignored;
    f.Invoke(GASFnCall(result ? result : &ignored, thisObject, env, argCount, firstArgIndex), methodName);
    return true;
}

bool GAS_Invoke(const GASValue& method, GASValue* result, const GASValue& thisValue, GASEnvironment* env,
                int argCount, int firstArgIndex, const char* methodName)
{
    if (result) result->SetUndefined();
    if (!env) return false;
    const GASFunctionRef f = method.ToFunction(env);
    if (f.IsNull()) return false;
    GASValue ignored;
    GASValueFnCall call(result ? result : &ignored, thisValue, env, argCount, firstArgIndex);
    // A character's this is the character, whatever the environment maps.
    if (!call.ThisPtr) {
        if (GMvASCharacter* c = thisValue.ToASCharacter(env)) call.ThisPtr = c;
    }
    f.Invoke(call, methodName);
    return true;
}

bool GAS_Invoke(const char* methodPath, GASValue* result, GASObjectInterface* thisObject, GASEnvironment* env,
                int argCount, int firstArgIndex)
{
    GASValue method;
    GASObjectInterface* self = nullptr;
    if (!HostFindByPath(methodPath, thisObject, env, &method, &self)) return false;
    return GAS_Invoke(method, result, self, env, argCount, firstArgIndex, methodPath);
}

bool GAS_InvokeParsed(const GASValue& method, GASValue* result, GASObjectInterface* thisObject, GASEnvironment* env,
                      const char* argFormat, va_list args, const char* methodName)
{
    if (!env) {
        if (result) result->SetUndefined();
        return false;
    }
    const int base = env->GetTopIndex();
    const char* name = methodName ? methodName : "";
    unsigned pushed = 0;
    auto push = [&](const GASValue& v) {
        if (env->Push(v)) ++pushed;
    };
    for (const char* p = argFormat; p && *p;) {
        if (*p != '%') {
            env->LogScriptError("Error: InvokeParsed('%s','%s') - invalid char '%c'\n", name, argFormat, *p);
            ++p;
            continue;
        }
        // An item cut short by the end of the format reads nothing more.
        const char c = *++p;
        if (!c) break;
        switch (c) {
        case 'd': push(GASValue(va_arg(args, int))); break;
        case 'b': push(GASValue(va_arg(args, int) != 0)); break;
        case 'f': push(GASValue(va_arg(args, double))); break;
        case 'n': push(GASValue::Null()); break;
        case 'u': push(GASValue()); break;
        case 's': {
            const char* text = va_arg(args, const char*);
            push(GASValue(env->CreateString(text ? text : "")));
            break;
        }
        case 'h':
            if (!p[1]) break;
            if (*++p == 'f')
                push(GASValue(va_arg(args, double)));
            else
                env->LogScriptError("Error: InvokeParsed('%s','%s') - invalid format '%%h%c'\n", name, argFormat, *p);
            break;
        case 'l':
            if (!p[1]) break;
            if (*++p == 's') {
                const wchar_t* wide = va_arg(args, const wchar_t*);
                std::string utf8;
                for (const wchar_t* w = wide; w && *w; ++w) HostAppendUtf8(&utf8, uint32_t(*w));
                push(GASValue(env->GetSC()->CreateString(utf8.data(), unsigned(utf8.size()))));
            } else {
                env->LogScriptError("Error: InvokeParsed('%s','%s') - invalid format '%%l%c'\n", name, argFormat, *p);
            }
            break;
        default:
            env->LogScriptError("Error: InvokeParsed('%s','%s') - invalid format '%%%c'\n", name, argFormat, c);
            break;
        }
        if (*p) ++p;
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    }
    // The first item ends on top, as argument 0.
    for (unsigned i = 0, j = pushed; i + 1 < j; ++i, --j) {
        GASValue* a = env->StackAt(base + 1 + int(i));
        GASValue* b = env->StackAt(base + int(j));
        if (a && b) {
            const GASValue t = *a;
            *a = *b;
            *b = t;
        }
    }
    const bool ok = GAS_Invoke(method, result, thisObject, env, int(pushed), env->GetTopIndex(), methodName);
    env->Drop(pushed);
    return ok;
}

bool GAS_InvokeParsed(const char* methodPath, GASValue* result, GASObjectInterface* thisObject, GASEnvironment* env,
                      const char* argFormat, va_list args)
{
    GASValue method;
    GASObjectInterface* self = nullptr;
    if (!HostFindByPath(methodPath, thisObject, env, &method, &self)) return false;
    return GAS_InvokeParsed(method, result, self, env, argFormat, args, methodPath);
}
