#include "movieplayer/movie/host_function.h"

#include <algorithm>
#include <string>
#include <vector>

#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_global_context.h"

GASUserDefinedFunctionObject::GASUserDefinedFunctionObject(GASStringContext* sc, GMvMovieRoot* root,
                                                           GMvFunctionHandler* handler, void* userData)
    : GASFunctionObject(sc), pHandler(handler), pUserData(userData), pRoot(root)
{
}

GASEnvironment* GASUserDefinedFunctionObject::GetEnvironment(const GASFnCall& fn, GPtr<GMvASCharacter>* target)
{
    if (target) *target = nullptr;
    return fn.Env;
}

void GASUserDefinedFunctionObject::Invoke(const GASFnCall& fn, GASLocalFrame*, const char*)
{
    InvokeImpl(fn);
}

void GASUserDefinedFunctionObject::InvokeImpl(const GASFnCall& fn)
{
    GASEnvironment* env = fn.Env;
    GMvMovieRoot* root = env && env->GetMovieRoot() ? env->GetMovieRoot() : pRoot;
    if (!pHandler || !env || !root) return;
    // Both are held for the call: the handler may drop the function.
    GPtr<GMvFunctionHandler> handler = pHandler;
    GPtr<GASObject> self = this;
    const unsigned count = fn.NArgs > 0 ? unsigned(fn.NArgs) : 0;
    std::vector<GMvValue> values(count + 1);
    GASValue thisValue;
    if (fn.ThisPtr) {
        if (GMvASCharacter* ch = fn.ThisPtr->ToASCharacter())
            thisValue.SetAsCharacter(ch);
        else if (GASObject* o = fn.ThisPtr->ToASObject())
            thisValue.SetAsObject(o);
    }
    root->ASValue2GMvValue(env, thisValue, &values[0]);
    for (unsigned i = 0; i < count; ++i) {
        const GASValue* a = fn.Arg(int(i));
        root->ASValue2GMvValue(env, a ? *a : GASValue(), &values[i + 1]);
    }
    GMvValue result;
    GMvFunctionHandler::CallParams params{&result,     root, &values[0], values.data(), count ? &values[1] : nullptr,
                                          count,       pUserData};
    handler->Call(params);
    GASValue back;
    root->GMvValue2ASValue(result, &back);
    *fn.Result = back;
}

void GMvMovieRoot::CreateFunction(GMvValue* out, GMvFunctionHandler* handler, void* userData)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!out || !env) return;
    GASGlobalContext* gc = env->GetGC();
    GPtr<GASObject> f = GPtr<GASObject>::Adopt(new (gc->GetHeap())
                                                   GASUserDefinedFunctionObject(env->GetSC(), this, handler, userData));
    if (!f) return;
    f->Set__proto__(env->GetSC(), gc->GetPrototype(GASGlobalContext::Class_Function));
    out->SetUndefined();
    ASValue2GMvValue(env, GASValue(GASFunctionRef(static_cast<GASFunctionObject*>(f.GetPtr()))), out);
}

// Values the host asks the movie to make

void GMvMovieRoot::CreateString(GMvValue* out, const char* text)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!out || !env) return;
    out->SetUndefined();
    ASValue2GMvValue(env, GASValue(env->GetGC()->GetStringManager()->CreateString(text ? text : "")), out);
}

void GMvMovieRoot::CreateStringW(GMvValue* out, const wchar_t* text)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!out || !env) return;
    const GASString s(env->GetGC()->GetStringManager()->CreateStringNode(text ? text : L""));
    out->SetConvertRequest(GMvValue::VT_StringW);
    ASValue2GMvValue(env, GASValue(s), out);
}

void GMvMovieRoot::CreateArray(GMvValue* out)
{
    CreateObject(out, "Array", nullptr, 0);
}

void GMvMovieRoot::CreateObject(GMvValue* out, const char* className, const GMvValue* args, unsigned count)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!out || !env) return;
    out->SetUndefined();
    if (!args) count = 0;
    GASGlobalContext* gc = env->GetGC();
    GASStringContext* sc = env->GetSC();
    GASStringManager* strings = gc->GetStringManager();
    unsigned pushed = 0;
    for (unsigned i = count; i-- > 0;) {
        GASValue v;
        GMvValue2ASValue(args[i], &v);
        if (!env->Push(v)) break;
        ++pushed;
    }
    // Every way out pops what was pushed.
    struct PopOnExit {
        GASEnvironment* Env;
        unsigned Count;
        ~PopOnExit() { Env->Drop(Count); }
    } pop{env, pushed};
    if (pushed != count) return;

    const std::string name = className ? className : "Object";
    GASObject* holder = gc->GetGlobal();
    size_t start = 0;
    for (size_t dot = name.find('.'); holder && dot != std::string::npos; dot = name.find('.', start)) {
        // A component longer than 255 bytes is cut, as scripts' names are.
        const std::string part = name.substr(start, std::min<size_t>(dot - start, 255));
        GASValue next;
        holder = holder->GetMemberRaw(sc, strings->CreateString(part.c_str()), &next) ? next.ToObject(env) : nullptr;
        start = dot + 1;
    }
    if (!holder) return;
    GASValue ctorValue;
    const std::string last = name.substr(start, 255);
    if (!holder->GetMember(env, strings->CreateString(last.c_str()), &ctorValue)) return;
    const GASFunctionRef ctor = ctorValue.ToFunction(env);
    if (ctor.IsNull()) return;
    GASValue made;
    if (env->NewValue(ctor, int(count), -1, &made)) ASValue2GMvValue(env, made, out);
}
