#include "movieplayer/hostclasses/as_load_vars.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/hostclasses/host_class_util.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/load_variables.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/url_escape.h"

namespace {

const GASNameFunction kLoadVarsOnDataRow[] = {
    {"onData", &GASLoadVarsProto::DefaultOnData},
    {nullptr, nullptr},
};

// this as a LoadVars object; null after the invalid-this error.
GASLoadVarsObject* LoadVarsThis(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::Object_LoadVars)) {
        fn.ThisPtrError("LoadVars", nullptr, 0);
        return nullptr;
    }
    return static_cast<GASLoadVarsObject*>(fn.ThisPtr->ToASObject());
}

void LoadVarsNotImplemented(const GASFnCall& fn, const char* message)
{
    if (!LoadVarsThis(fn)) return;
    if (GMvLog* log = fn.GetLog()) log->LogScriptError("%s\n", message);
}

void LoadVarsBroadcast(GASEnvironment* env, GASObjectInterface* self, const char* event, const GASValue& arg)
{
    if (!env || !self) return;
    if (!env->Push(arg)) return;
    GASAsBroadcaster::BroadcastMessage(env, self, env->CreateConstString(event), 1, env->GetTopIndex());
    env->Drop(1);
}

void LoadVarsByteCount(const GASFnCall& fn, bool total)
{
    GASLoadVarsObject* self = LoadVarsThis(fn);
    if (!self || !fn.Result) return;
    const double n = total ? self->BytesTotal : self->BytesLoaded;
    if (n < 0)
        fn.Result->SetUndefined();
    else
        fn.Result->SetNumber(n);
}

}  // namespace

// The instance

GASLoadVarsObject::GASLoadVarsObject(GASEnvironment* env) : GASObject(env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (!gc) return;
    GASStringContext* sc = env->GetSC();
    Set__proto__(sc, gc->GetPrototype(GASBuiltin_LoadVars));
    GASAsBroadcaster::Initialize(sc, this);
    // Its own handlers hear its events.
    GASAsBroadcaster::AddListener(env, this, this);
    GASObject::SetMemberRaw(sc, sc->CreateConstString("contentType"),
                            GASValue(sc->CreateConstString("application/x-www-form-urlencoded")),
                            GASPropFlags::PropFlag_DontEnum);
    GASObject::SetMemberRaw(sc, sc->CreateConstString("loaded"), GASValue(), GASPropFlags::PropFlag_DontEnum);
}

bool GASLoadVarsObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                  const GASPropFlags&)
{
    if (env) SetMemberFlags(env->GetSC(), name, 0);
    return GASObject::SetMember(env, name, value, GASPropFlags());
}

void GASLoadVarsObject::NotifyOnData(GASEnvironment* env, const GASString& text)
{
    LoadVarsBroadcast(env, this, "onData", GASValue(text));
}

void GASLoadVarsObject::NotifyOnLoad(GASEnvironment* env, bool success)
{
    LoadVarsBroadcast(env, this, "onLoad", GASValue(success));
}

void GASLoadVarsObject::NotifyOnHTTPStatus(GASEnvironment* env, double status)
{
    LoadVarsBroadcast(env, this, "onHTTPStatus", GASValue(status));
}

// The queue's receiver

GASLoadVarsReceiver::GASLoadVarsReceiver(GASLoadVarsObject* object) : Object(object)
{
    // The object keeps its own counts; the queue's start from nothing.
    BytesLoaded = 0;
    BytesTotal = -1;
}

void GASLoadVarsReceiver::NotifyOnData(GASEnvironment* env, const GString& text)
{
    if (!Object) return;
    const double read = BytesLoaded > 0 ? double(BytesLoaded) : 0.0;
    Object->BytesLoaded = read;
    // The total is this load's: an earlier load's size is not added.
    Object->BytesTotal = read;
    if (!env) return;
    // The text as the file holds it: the parser unescapes each name and value.
    Object->NotifyOnData(env, env->GetSC()->CreateString(text.ToCStr(), text.GetSize()));
}

// The prototype

const GASNameFunction GASLoadVarsProto::FunctionTable[] = {
    {"addRequestHeader", &GASLoadVarsProto::AddRequestHeader},
    {"decode", &GASLoadVarsProto::Decode},
    {"getBytesLoaded", &GASLoadVarsProto::GetBytesLoaded},
    {"getBytesTotal", &GASLoadVarsProto::GetBytesTotal},
    {"load", &GASLoadVarsProto::Load},
    {"send", &GASLoadVarsProto::Send},
    {"sendAndLoad", &GASLoadVarsProto::SendAndLoad},
    {"toString", &GASLoadVarsProto::ToString},
    {nullptr, nullptr},
};

GASLoadVarsProto::GASLoadVarsProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASLoadVarsObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, FunctionTable, GASPropFlags::PropFlag_DontEnum);
    InitFunctionMembers(sc, kLoadVarsOnDataRow, GASPropFlags::PropFlag_DontEnum);
}

bool GASLoadVarsProto::LoadVariables(GASEnvironment* env, GASObjectInterface* target, const char* text, size_t length)
{
    if (!text || length == 0) return false;
    if (!env || !target) return true;
    // A script decoding text pays for each character, as for a field's.
    if (GASGlobalContext* gc = env->GetGC()) gc->GetExecutionGuard().PayForWork(GASExecutionGuard::TextWork(length));
    GASStringContext* sc = env->GetSC();
    // Split before unescaping, so an escaped '&' or '=' stays in its value
    // and toString's output reads back as it was written.
    std::vector<GMvLoadVariable> pairs;
    GMv_ParseLoadVariables(text, length, &pairs);
    for (GMvLoadVariable& pair : pairs) {
        std::replace(pair.Name.begin(), pair.Name.end(), '\r', '\n');
        std::replace(pair.Value.begin(), pair.Value.end(), '\r', '\n');
        // Data never sets the prototype link or the per-frame hooks.
        if (!GMv_IsLoadVariableNameAllowed(pair.Name)) continue;
        target->SetMember(env, sc->CreateString(pair.Name.data(), unsigned(pair.Name.size())),
                          GASValue(sc->CreateString(pair.Value.data(), unsigned(pair.Value.size()))),
                          GASPropFlags());
    }
    return true;
}

void GASLoadVarsProto::AddRequestHeader(const GASFnCall& fn)
{
    LoadVarsNotImplemented(fn, "LoadVars.addRequestHeader is not implemented.");
}

void GASLoadVarsProto::Send(const GASFnCall& fn)
{
    LoadVarsNotImplemented(fn, "LoadVars.send is not implemented.");
}

void GASLoadVarsProto::SendAndLoad(const GASFnCall& fn)
{
    LoadVarsNotImplemented(fn, "LoadVars.sendAndLoad is not implemented.");
}

void GASLoadVarsProto::Decode(const GASFnCall& fn)
{
    if (fn.NArgs < 1) return;
    GASLoadVarsObject* self = LoadVarsThis(fn);
    if (!self) return;
    const GASString text = GMvHostArg(fn, 0).ToString(fn.Env);
    LoadVariables(fn.Env, self, text.ToCStr(), text.GetSize());
}

void GASLoadVarsProto::GetBytesLoaded(const GASFnCall& fn)
{
    LoadVarsByteCount(fn, false);
}

void GASLoadVarsProto::GetBytesTotal(const GASFnCall& fn)
{
    LoadVarsByteCount(fn, true);
}

void GASLoadVarsProto::Load(const GASFnCall& fn)
{
    if (fn.NArgs < 1) {
        if (fn.Result) fn.Result->SetBool(false);
        return;
    }
    GASLoadVarsObject* self = LoadVarsThis(fn);
    if (!self) return;
    const GASString url = GMvHostArg(fn, 0).ToString(fn.Env);
    // A new load's total is unknown until its data arrives.
    self->BytesLoaded = 0.0;
    self->BytesTotal = -1.0;
    GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
    if (root) {
        GPtr<GASLoadVarsReceiver> receiver = GPtr<GASLoadVarsReceiver>::Adopt(new GASLoadVarsReceiver(self));
        root->AddVarLoadQueueEntry(receiver.GetPtr(), url.ToCStr(), GMvLoadQueueEntry::LM_None);
    }
    if (fn.Result) fn.Result->SetBool(true);
}

void GASLoadVarsProto::ToString(const GASFnCall& fn)
{
    GASLoadVarsObject* self = LoadVarsThis(fn);
    if (!self || !fn.Env) return;
    // Gathered first and converted after: a conversion may run script that
    // changes the members being walked.
    struct Collect : GASObjectInterface::MemberVisitor {
        void Visit(const GASString& name, const GASValue& value, uint8_t) override
        {
            Pairs.emplace_back(name, value);
        }
        std::vector<std::pair<GASString, GASValue>> Pairs;
    } visitor;
    self->VisitMembers(fn.Env->GetSC(), &visitor, 0);
    // Each member converted and escaped is an action's work at least.
    if (GASGlobalContext* gc = fn.Env->GetGC())
        gc->GetExecutionGuard().PayForWork(uint64_t(visitor.Pairs.size()) * GASExecutionGuard::WorkPerAction);
    // Pieces are escaped apart and gathered in one growing buffer:
    // appending to a string copies all of it each time.
    std::string out;
    auto append = [&out](const GASString& text) {
        GString escaped;
        GASUrlEscape::Escape(text.ToCStr(), text.GetSize(), &escaped);
        out.append(escaped.ToCStr(), escaped.GetSize());
    };
    // Newest first, as for-in lists them; a getter gives its value, and an
    // error it throws ends the call and reaches the caller.
    for (auto it = visitor.Pairs.rbegin(); it != visitor.Pairs.rend(); ++it) {
        const GASString& name = it->first;
        GASValue value = it->second;
        if (value.IsProperty()) {
            value.SetUndefined();
            fn.Env->GetMember(self, name, &value);
            if (fn.Env->IsExceptionPending()) return;
        }
        append(name);
        out.push_back('=');
        const GASString text = value.ToString(fn.Env);
        if (fn.Env->IsExceptionPending()) return;
        append(text);
        out.push_back('&');
    }
    // And each character escaped, as a field pays for its text.
    if (GASGlobalContext* gc = fn.Env->GetGC()) gc->GetExecutionGuard().PayForWork(GASExecutionGuard::TextWork(out.size()));
    // Without its last "&"; a text past what a string holds is none.
    const size_t size = out.empty() || out.size() > 0xFFFFFFFFu ? 0 : out.size() - 1;
    if (fn.Result) fn.Result->SetString(fn.Env->GetSC()->CreateString(out.data(), unsigned(size)));
}

void GASLoadVarsProto::DefaultOnData(const GASFnCall& fn)
{
    GASLoadVarsObject* self = LoadVarsThis(fn);
    if (!self || !fn.Env) return;
    // Without an argument there is no text: nothing is set, and the load
    // is reported as failed.
    const GASString text = fn.NArgs >= 1 ? GMvHostArg(fn, 0).ToString(fn.Env) : fn.Env->CreateConstString("");
    const bool success = LoadVariables(fn.Env, self, text.ToCStr(), text.GetSize());
    self->NotifyOnLoad(fn.Env, success);
}

// The class object

GASObject* GASLoadVarsLoaderCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? new (gc->GetHeap()) GASLoadVarsObject(env) : new GASLoadVarsObject(env);
}

void GASLoadVarsLoaderCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    if (!fn.Result) return;
    if (fn.CheckThisPtr(GASObjectInterface::Object_LoadVars) && !fn.ThisPtr->IsBuiltinPrototype())
        fn.Result->SetAsObject(fn.ThisPtr->ToASObject());
    else
        fn.Result->SetNull();
}

GASFunctionRef GASLoadVarsLoaderCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASLoadVarsLoaderCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASLoadVarsProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_LoadVars, proto.GetPtr());
    if (GASObject* global = gc->GetGlobal())
        global->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_LoadVars), GASValue(ctorRef));
    return ctorRef;
}
