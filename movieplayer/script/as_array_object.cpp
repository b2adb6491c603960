#include "movieplayer/script/as_array_object.h"

namespace {

struct ArrayChildForwarder {
    GASChildVisitor_GC& Visitor;
    void operator()(GASObject* p) { Visitor.Visit(p); }
    void operator()(GASFunctionObject* p) { Visitor.Visit(static_cast<GASObject*>(p)); }
    void operator()(GASLocalFrame* p) { Visitor.Visit(p); }
    void operator()(GASValueProperty* p) { Visitor.Visit(p); }
};

// A decimal index of at most nine digits, no sign, no leading zero.
bool ParseArrayIndex(const GASString& name, int* index)
{
    const unsigned length = name.GetSize();
    const char* text = name.ToCStr();
    if (length == 0 || length > 9 || (length > 1 && text[0] == '0')) return false;
    int value = 0;
    for (unsigned i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    *index = value;
    return true;
}

}  // namespace

GASArrayObject::GASArrayObject(GASEnvironment* env) : GASObject(env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (GASObject* proto = gc ? gc->GetPrototype(ArrayClassId) : nullptr) Set__proto__(env->GetSC(), proto);
}

void GASArrayObject::Resize(int size)
{
    Elements.resize(size < 0 ? 0 : size_t(size));
}

void GASArrayObject::SetElement(int index, const GASValue& value)
{
    if (index >= 0 && index < GetSize()) Elements[size_t(index)] = value;
}

const GASValue& GASArrayObject::GetElement(int index) const
{
    static const GASValue undefined;
    return index >= 0 && index < GetSize() ? Elements[size_t(index)] : undefined;
}

bool GASArrayObject::GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out)
{
    int index = 0;
    if (ParseArrayIndex(name, &index)) {
        if (index >= GetSize()) return false;
        if (out) *out = Elements[size_t(index)];
        return true;
    }
    if (sc && sc->pContext && name == sc->pContext->GetBuiltin(GASBuiltin_length)) {
        if (out) out->SetInt(GetSize());
        return true;
    }
    return GASObject::GetMemberRaw(sc, name, out);
}

void GASArrayObject::ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const
{
    GASObject::ExecuteForEachChild_GC(visitor);
    ArrayChildForwarder forward{visitor};
    for (const GASValue& v : Elements) v.ForEachChild_GC(forward);
}

void GASArrayObject::Finalize_GC()
{
    for (GASValue& v : Elements) v.Finalize_GC();
    Elements.clear();
    GASObject::Finalize_GC();
}
