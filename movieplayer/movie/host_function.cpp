#include "movieplayer/movie/host_function.h"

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
