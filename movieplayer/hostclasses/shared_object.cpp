#include "movieplayer/hostclasses/shared_object.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <unordered_set>

#include "movieplayer/hostclasses/host_class_util.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/textlayout/css.h"

namespace {

GASSharedObject* SharedObjectThis(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::Object_SharedObject)) {
        fn.ThisPtrError("SharedObject", nullptr, 0);
        return nullptr;
    }
    return static_cast<GASSharedObject*>(fn.ThisPtr->ToASObject());
}

GMemoryHeap* SharedObjectHeap(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc ? gc->GetHeap() : nullptr;
}

GPtr<GASObject> NewPlainObject(GASEnvironment* env)
{
    GMemoryHeap* heap = SharedObjectHeap(env);
    return GPtr<GASObject>::Adopt(heap ? new (heap) GASObject(env) : new GASObject(env));
}

GPtr<GASObject> NewArrayObject(GASEnvironment* env)
{
    GMemoryHeap* heap = SharedObjectHeap(env);
    return GPtr<GASObject>::Adopt(heap ? new (heap) GASArrayObject(env) : new GASArrayObject(env));
}

// The state of type with one reference, from the movie root's bag.
template <class T>
GPtr<T> SharedObjectState(GASEnvironment* env, unsigned type)
{
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    if (!root) return nullptr;
    GPtr<GMvState> state = GPtr<GMvState>::Adopt(root->GetStateAddRef(type));
    return GPtr<T>(dynamic_cast<T*>(state.GetPtr()));
}

// Numbers travel as the shortest text that reads back as the same double
// ("%.17g" rules), written and read without the C locale's decimal mark.
GString NumberText(double v)
{
    char buffer[64];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 17);
    return GString(buffer, r.ec == std::errc() ? unsigned(r.ptr - buffer) : 0u);
}

double LeadingNumber(const char* text, size_t length)
{
    const char* p = text;
    const char* end = text + length;
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p < end && *p == '+') ++p;
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(p, end, v, std::chars_format::general);
    return r.ec == std::errc() ? v : 0.0;
}

// Each member a script has written out or measured is an action's work at
// least: a loop of flushes or sizes of much data must meet its budget.
void PayForMember(GASEnvironment* env)
{
    if (GASGlobalContext* gc = env ? env->GetGC() : nullptr)
        gc->GetExecutionGuard().PayForWork(GASExecutionGuard::WorkPerAction);
}

// Hands the members of one object to a writer; nested objects recurse, each
// written once at its first occurrence.
class SharedObjectDataWriter : public GASObjectInterface::MemberVisitor {
public:
    SharedObjectDataWriter(GASEnvironment* env, GMvSharedObjectVisitor* target) : pEnv(env), pTarget(target) {}
    void Visit(const GASString& name, const GASValue& value, uint8_t) override
    {
        PayForMember(pEnv);
        const GString n(name.ToCStr(), name.GetSize());
        switch (value.GetType()) {
            case GASValue::UNDEFINED:
                pTarget->AddProperty(n, GString(), GMvValue::VT_Undefined);
                return;
            case GASValue::NULLTYPE:
                pTarget->AddProperty(n, GString(), GMvValue::VT_Null);
                return;
            case GASValue::BOOLEAN:
                pTarget->AddProperty(n, GString(value.ToBool(pEnv) ? "true" : "false"), GMvValue::VT_Boolean);
                return;
            case GASValue::NUMBER:
            case GASValue::INTEGER:
                pTarget->AddProperty(n, NumberText(value.ToNumber(pEnv)), GMvValue::VT_Number);
                return;
            case GASValue::STRING: {
                const GASString s = value.ToString(pEnv);
                pTarget->AddProperty(n, GString(s.ToCStr(), s.GetSize()), GMvValue::VT_String);
                return;
            }
            case GASValue::OBJECT:
                break;
            default:
                return;  // characters, functions and the like are not data
        }
        GASObject* object = value.ToObject(pEnv);
        if (!object) return;
        if (!Written.insert(object).second) {
            // A shared or cyclic reference cannot be stored as such.
            pEnv->LogScriptWarning("SharedObject.flush: \"%s\" refers to an object written before; it is not stored\n",
                                   n.ToCStr());
            return;
        }
        if (Depth >= GASSharedObject::MaxDepth) {
            pEnv->LogScriptWarning("SharedObject.flush: objects nested deeper than %d are not stored\n",
                                   GASSharedObject::MaxDepth);
            return;
        }
        const bool array = object->GetObjectType() == GASObjectInterface::Object_Array;
        if (array)
            pTarget->PushArray(n);
        else
            pTarget->PushObject(n);
        ++Depth;
        object->VisitMembers(pEnv->GetSC(), this, 0);
        --Depth;
        if (array)
            pTarget->PopArray();
        else
            pTarget->PopObject();
    }

private:
    GASEnvironment* pEnv;
    GMvSharedObjectVisitor* pTarget;
    std::unordered_set<const GASObject*> Written;
    int Depth = 0;
};

class SharedObjectSizeEstimator : public GASObjectInterface::MemberVisitor {
public:
    explicit SharedObjectSizeEstimator(GASEnvironment* env) : pEnv(env) {}
    void Visit(const GASString& name, const GASValue& value, uint8_t) override
    {
        PayForMember(pEnv);
        Total += int64_t(name.GetSize());
        if (value.IsNumber()) {
            Total += 4;
        } else if (value.IsString()) {
            Total += int64_t(value.ToString(pEnv).GetSize());
        } else if (value.IsObject()) {
            GASObject* object = value.ToObject(pEnv);
            if (!object || !Visited.insert(object).second || Depth >= GASSharedObject::MaxDepth) return;
            ++Depth;
            object->VisitMembers(pEnv->GetSC(), this, 0);
            --Depth;
        }
    }
    int64_t Total = 0;

private:
    GASEnvironment* pEnv;
    std::unordered_set<const GASObject*> Visited;
    int Depth = 0;
};

}  // namespace

// Names and keys

bool GMvSharedObjectNameAllowed(const char* name)
{
    if (!name) return false;
    const char* cur = name;
    const char* end = name + std::strlen(name);
    while (cur < end) {
        const uint32_t c = GUTF8Util::DecodeNextCharBounded(&cur, end);
        if (c == 0) break;
        if (c < 0x80 && std::strchr("\"#%&',:;<>?\\~", int(c))) return false;
        if (GMvIsTextSpace(c)) return false;
    }
    return true;
}

bool GMvSharedObjectPathAllowed(const char* localPath)
{
    if (!localPath || !*localPath) return true;
    const std::string path(localPath);
    if (path[0] == '/' || path.find('\\') != std::string::npos || path.find(':') != std::string::npos) return false;
    // ".." as a whole segment anywhere.
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (path.compare(start, slash - start, "..") == 0) return false;
        start = slash + 1;
    }
    return true;
}

std::string GMvSharedObjectFileKey(const char* localPath, const char* name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string key;
    auto add = [&](const char* text) {
        for (const char* p = text ? text : ""; *p; ++p) {
            const unsigned char b = static_cast<unsigned char>(*p);
            if (std::isalnum(b) || b == '_' || b == '-') {
                key.push_back(char(b));
            } else {
                key.push_back('%');
                key.push_back(hex[b >> 4]);
                key.push_back(hex[b & 15]);
            }
        }
    };
    add(localPath);
    key.push_back('~');
    add(name);
    return key;
}

// The instance

GASSharedObject::GASSharedObject(GASEnvironment* env) : GASObject(env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (gc) Set__proto__(env->GetSC(), gc->GetPrototype(GASBuiltin_SharedObject));
}

bool GASSharedObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                const GASPropFlags& flags)
{
    if (std::strcmp(name.ToCStr(), "data") == 0) return true;
    return GASObject::SetMember(env, name, value, flags);
}

bool GASSharedObject::SetNameAndLocalPath(const GString& name, const GString& localPath)
{
    if (!GMvSharedObjectNameAllowed(name.ToCStr())) return false;
    Name = name;
    LocalPath = localPath;
    return true;
}

void GASSharedObject::SetDataObject(GASEnvironment* env, GASObject* data)
{
    if (!env) return;
    GASObject::SetMember(env, env->CreateConstString("data"), GASValue(data), GASPropFlags());
}

GASObject* GASSharedObject::GetDataObject(GASEnvironment* env)
{
    GASValue data;
    if (!env || !GetMemberRaw(env->GetSC(), "data", &data) || !data.IsObject()) return nullptr;
    return data.ToObject(env);
}

void GASSharedObject::Flush(GASEnvironment* env, GMvSharedObjectVisitor* writer)
{
    GASObject* data = GetDataObject(env);
    if (!writer || !data) return;
    SharedObjectDataWriter dataWriter(env, writer);
    writer->Begin();
    data->VisitMembers(env->GetSC(), &dataWriter, 0);
    writer->End();
}

int GASSharedObject::ComputeSizeInBytes(GASEnvironment* env)
{
    GASObject* data = GetDataObject(env);
    if (!data) return 0;
    SharedObjectSizeEstimator estimator(env);
    data->VisitMembers(env->GetSC(), &estimator, 0);
    return estimator.Total > INT32_MAX ? INT32_MAX : int(estimator.Total);
}

// The loader

GASSharedObjectLoader::GASSharedObjectLoader(GASEnvironment* env, GASObject* root) : pEnv(env), pRoot(root) {}

void GASSharedObjectLoader::Begin()
{
    Stack.clear();
    Stack.emplace_back(pRoot);
}

GASValue GASSharedObjectLoader::ValueOf(GASEnvironment* env, const GString& text, GMvValue::ValueType type)
{
    GASValue v;
    switch (type) {
        case GMvValue::VT_Null:
            v.SetNull();
            break;
        case GMvValue::VT_Boolean:
            v = GASValue(std::strncmp(text.ToCStr(), "true", 4) == 0);
            break;
        case GMvValue::VT_Number:
            v = GASValue(LeadingNumber(text.ToCStr(), text.GetSize()));
            break;
        case GMvValue::VT_String:
            if (env) v = GASValue(env->GetSC()->CreateString(text.ToCStr(), text.GetSize()));
            break;
        default:
            break;
    }
    return v;
}

void GASSharedObjectLoader::Attach(const GString& name, const GASValue& value)
{
    // Calls before Begin still land under the root.
    if (Stack.empty()) Begin();
    GASObject* inner = Stack.back().GetPtr();
    if (!inner || !pEnv) return;
    if (InArray && inner->GetObjectType() == GASObjectInterface::Object_Array)
        static_cast<GASArrayObject*>(inner)->PushBack(value);
    else
        inner->SetMember(pEnv, pEnv->GetSC()->CreateString(name.ToCStr(), name.GetSize()), value, GASPropFlags());
}

void GASSharedObjectLoader::Push(GASObject* object, const GString& name, bool array)
{
    if (!object) return;
    Attach(name, GASValue(object));
    InArray = array;
    Stack.emplace_back(object);
}

void GASSharedObjectLoader::PushObject(const GString& name)
{
    GPtr<GASObject> object = NewPlainObject(pEnv);
    Push(object.GetPtr(), name, false);
}

void GASSharedObjectLoader::PushArray(const GString& name)
{
    GPtr<GASObject> array = NewArrayObject(pEnv);
    Push(array.GetPtr(), name, true);
}

void GASSharedObjectLoader::AddProperty(const GString& name, const GString& value, GMvValue::ValueType type)
{
    Attach(name, ValueOf(pEnv, value, type));
}

void GASSharedObjectLoader::PopObject()
{
    // The root stays: an unbalanced pop from the storage is ignored.
    if (Stack.size() <= 1) return;
    Stack.pop_back();
    const GASObject* inner = Stack.back().GetPtr();
    InArray = inner && inner->GetObjectType() == GASObjectInterface::Object_Array;
}

// The prototype

const GASNameFunction GASSharedObjectProto::FunctionTable[] = {
    {"clear", &GASSharedObjectProto::Clear},
    {"flush", &GASSharedObjectProto::Flush},
    {"getSize", &GASSharedObjectProto::GetSize},
    {nullptr, nullptr},
};

GASSharedObjectProto::GASSharedObjectProto(GASStringContext* sc, GASObject* prototype,
                                           const GASFunctionRef& constructor)
    : GASPrototype<GASSharedObject>(sc, prototype, constructor)
{
    InitFunctionMembers(sc, FunctionTable, GASPropFlags::PropFlag_DontEnum);
}

namespace {

void SharedObjectWrite(GASEnvironment* env, GASSharedObject* self)
{
    GPtr<GMvSharedObjectStorage> storage =
        SharedObjectState<GMvSharedObjectStorage>(env, GMvSharedObjectStorage::StateTypeNumber);
    if (!storage || !GMvSharedObjectPathAllowed(self->GetLocalPath().ToCStr()) ||
        !GMvSharedObjectPathAllowed(self->GetName().ToCStr()))
        return;
    GPtr<GMvFileOpenerBase> opener = SharedObjectState<GMvFileOpenerBase>(env, GMvState_FileOpener);
    GPtr<GMvSharedObjectVisitor> writer = GPtr<GMvSharedObjectVisitor>::Adopt(
        storage->OpenObjectWriter(self->GetName(), self->GetLocalPath(), opener.GetPtr()));
    self->Flush(env, writer.GetPtr());
}

}  // namespace

void GASSharedObjectProto::Clear(const GASFnCall& fn)
{
    GASSharedObject* self = SharedObjectThis(fn);
    if (!self || !fn.Env) return;
    GPtr<GASObject> data = NewPlainObject(fn.Env);
    self->SetDataObject(fn.Env, data.GetPtr());
    SharedObjectWrite(fn.Env, self);
}

void GASSharedObjectProto::Flush(const GASFnCall& fn)
{
    GASSharedObject* self = SharedObjectThis(fn);
    if (!self || !fn.Env) return;
    SharedObjectWrite(fn.Env, self);
}

void GASSharedObjectProto::GetSize(const GASFnCall& fn)
{
    GASSharedObject* self = SharedObjectThis(fn);
    if (!self || !fn.Env || !fn.Result) return;
    fn.Result->SetInt(self->ComputeSizeInBytes(fn.Env));
}

// The class object

const GASNameFunction GASSharedObjectCtorFunction::StaticFunctionTable[] = {
    {"getLocal", &GASSharedObjectCtorFunction::GetLocal},
    {nullptr, nullptr},
};

GASSharedObjectCtorFunction::GASSharedObjectCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor)
{
    GASNameFunction::AddConstMembers(this, sc, StaticFunctionTable,
                                     GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                                         GASPropFlags::PropFlag_ReadOnly);
}

GASSharedObjectCtorFunction::~GASSharedObjectCtorFunction() { ReleaseCache(); }

void GASSharedObjectCtorFunction::ReleaseCache()
{
    for (auto& entry : Cache)
        if (entry.second) entry.second->Release();
    Cache.clear();
}

void GASSharedObjectCtorFunction::ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const
{
    GASCFunctionObject::ExecuteForEachChild_GC(visitor);
    for (const auto& entry : Cache)
        if (entry.second) visitor.Visit(entry.second);
}

void GASSharedObjectCtorFunction::Finalize_GC()
{
    // Forgotten, not released: the references were the collector's.
    Cache.clear();
    GASCFunctionObject::Finalize_GC();
}

GASObject* GASSharedObjectCtorFunction::CreateNewObject(GASEnvironment* env)
{
    GMemoryHeap* heap = SharedObjectHeap(env);
    return heap ? new (heap) GASSharedObject(env) : new GASSharedObject(env);
}

void GASSharedObjectCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    if (!fn.Result || !fn.Env) return;
    GMemoryHeap* heap = SharedObjectHeap(fn.Env);
    GPtr<GASObject> obj =
        GPtr<GASObject>::Adopt(heap ? new (heap) GASSharedObject(fn.Env) : new GASSharedObject(fn.Env));
    fn.Result->SetAsObject(obj.GetPtr());
}

void GASSharedObjectCtorFunction::GetLocal(const GASFnCall& fn)
{
    if (fn.NArgs < 1 || !fn.Env || !fn.Result) return;
    GASEnvironment* env = fn.Env;
    GASGlobalContext* gc = env->GetGC();
    auto* proto = gc ? dynamic_cast<GASSharedObjectProto*>(gc->GetPrototype(GASBuiltin_SharedObject)) : nullptr;
    auto* self = proto ? dynamic_cast<GASSharedObjectCtorFunction*>(proto->GetConstructor().Function) : nullptr;
    if (!self) return;
    const GASString nameText = GMvHostArg(fn, 0).ToString(env);
    const GASString pathText = fn.NArgs >= 2 ? GMvHostArg(fn, 1).ToString(env) : env->CreateConstString("");
    const GString name(nameText.ToCStr(), nameText.GetSize());
    const GString localPath(pathText.ToCStr(), pathText.GetSize());

    std::string key(localPath.ToCStr(), localPath.GetSize());
    key += ':';
    key.append(name.ToCStr(), name.GetSize());
    auto cached = self->Cache.find(key);
    if (cached != self->Cache.end()) {
        fn.Result->SetAsObject(cached->second);
        return;
    }
    fn.Result->SetNull();
    GPtr<GASSharedObject> instance = GPtr<GASSharedObject>::Adopt(
        static_cast<GASSharedObject*>(self->CreateNewObject(env)));
    if (!instance || !instance->SetNameAndLocalPath(name, localPath)) return;
    // The name and path reach the host only when they stay inside its store.
    if (!GMvSharedObjectPathAllowed(localPath.ToCStr()) || !GMvSharedObjectPathAllowed(name.ToCStr())) return;
    GPtr<GMvSharedObjectStorage> storage =
        SharedObjectState<GMvSharedObjectStorage>(env, GMvSharedObjectStorage::StateTypeNumber);
    if (!storage) return;
    GPtr<GMvFileOpenerBase> opener = SharedObjectState<GMvFileOpenerBase>(env, GMvState_FileOpener);
    GPtr<GASObject> data = NewPlainObject(env);
    GPtr<GASSharedObjectLoader> loader =
        GPtr<GASSharedObjectLoader>::Adopt(new GASSharedObjectLoader(env, data.GetPtr()));
    if (!data || !loader || !storage->ReadObject(name, localPath, loader.GetPtr(), opener.GetPtr())) return;
    instance->SetDataObject(env, data.GetPtr());
    instance->AddRef();
    self->Cache.emplace(std::move(key), instance.GetPtr());
    fn.Result->SetAsObject(instance.GetPtr());
}

GASFunctionRef GASSharedObjectCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor = GPtr<GASFunctionObject>::Adopt(new (heap) GASSharedObjectCtorFunction(&sc));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new (heap) GASSharedObjectProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(GASBuiltin_SharedObject, proto.GetPtr());
    if (GASObject* global = gc->GetGlobal())
        global->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_SharedObject), GASValue(ctorRef));
    return ctorRef;
}
