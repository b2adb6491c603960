#pragma once

// Script-side access to the geometry package's classes for their tests: construction
// as the new operator does it, method calls by name, member reads and writes,
// and plain objects that only look like geometry.

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "movieplayer/script/as_class_table.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"

class GeomClassTest : public BuiltinClassTest {
protected:
    // The class's constructor as scripts find it on the package.
    GASFunctionObject* Ctor(const char* name)
    {
        GASObject* pkg = GC->GetPackageObject(GASScriptClassTable::Pkg_Geom);
        GASValue v;
        if (!pkg || !pkg->GetMemberRaw(Env()->GetSC(), N(name), &v)) return nullptr;
        return v.ToFunction(Env()).Function;
    }
    GASObject* Proto(const char* name)
    {
        GASFunctionObject* c = Ctor(name);
        return c ? c->GetPrototype(Env()->GetSC()) : nullptr;
    }
    // new name(args...)
    GASValue New(const char* name, std::vector<GASValue> args = {})
    {
        GASFunctionObject* c = Ctor(name);
        if (!c) return GASValue();
        GPtr<GASObject> self = GPtr<GASObject>::Adopt(c->CreateNewObject(Env()));
        return Call(c, self.GetPtr(), std::move(args));
    }
    GASValue NewNums(const char* name, std::vector<double> nums)
    {
        std::vector<GASValue> args;
        for (double d : nums) args.emplace_back(d);
        return New(name, std::move(args));
    }
    // self.name(args...) with the method found through self's members.
    GASValue Invoke(const GASValue& self, const char* name, std::vector<GASValue> args = {})
    {
        GASObject* obj = self.ToObject(Env());
        GASValue f;
        if (!obj || !obj->GetMember(Env(), N(name), &f)) return GASValue();
        GASFunctionObject* fo = f.ToFunction(Env()).Function;
        return fo ? Call(fo, obj, std::move(args)) : GASValue();
    }
    // The method of a class called with any this (a wrong one included).
    GASValue InvokeOn(const char* cls, const char* name, GASObjectInterface* self, std::vector<GASValue> args = {})
    {
        return Call(Member(Proto(cls), name), self, std::move(args));
    }
    GASValue Get(const GASValue& self, const char* name)
    {
        GASValue v;
        if (GASObject* obj = self.ToObject(Env())) obj->GetMember(Env(), N(name), &v);
        return v;
    }
    GASValue GetRaw(const GASValue& self, const char* name)
    {
        GASValue v;
        if (GASObject* obj = self.ToObject(Env())) obj->GetMemberRaw(Env()->GetSC(), N(name), &v);
        return v;
    }
    void Set(const GASValue& self, const char* name, const GASValue& value)
    {
        if (GASObject* obj = self.ToObject(Env())) obj->SetMember(Env(), N(name), value);
    }
    double Num(const GASValue& self, const char* name) { return Get(self, name).ToNumber(Env()); }
    // A plain object with the given members.
    GASValue Plain(std::vector<std::pair<const char*, GASValue>> members)
    {
        GPtr<GASObject> o = GPtr<GASObject>::Adopt(new (GC->GetHeap()) GASObject(Env()));
        for (auto& m : members) o->SetMemberRaw(Env()->GetSC(), N(m.first), m.second);
        return GASValue(o.GetPtr());
    }
    GASValue S(const char* text) { return GASValue(N(text)); }
    std::string Str(const GASValue& v) { return Bytes(v.ToString(Env())); }
    size_t ErrorCount(const char* cls)
    {
        const std::string want = std::string("Error: Null or invalid 'this' is used for a method of ") + cls + " class.\n";
        size_t n = 0;
        for (const auto& l : Log->Lines) n += l.Text == want;
        return n;
    }
    static bool SameBits(double a, double b)
    {
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};
