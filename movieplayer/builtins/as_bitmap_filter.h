#pragma once

// The script filter classes of the filter package: the BitmapFilter base, which
// cannot be made, and BlurFilter. A filter object wraps one filter
// description; its properties read and write the description's fields
// through fixed unit conversions, shared by every concrete filter class.

#include <cstdint>

#include "movieplayer/loader/filter_list.h"
#include "movieplayer/script/as_prototypes.h"

// Script numbers to description fields and back.
namespace GASFilterUnits {
// 4.4 blur and strength bytes: to the nearest 1/16, halves up; 15.90625 and
// more, and negative values from -0.09375 down, give 255; NaN gives 0.
uint8_t BlurByte(double v);
double BlurNumber(uint8_t byte);
// A blur as scripts see it: sixteenths by the same rule up to 255 pixels,
// of which the description keeps what its byte holds.
uint16_t BlurSixteenths(double v);
// The alpha byte: the low 8 bits of v * 255 in single precision, truncated
// to 16 bits (NaN and values beyond them give -32768, whose low byte is 0).
uint8_t AlphaByte(double v);
double AlphaNumber(uint8_t byte);
// Whole degrees to tenths and whole pixels to twips, wrapping at 16 bits.
int16_t AngleField(int32_t degrees);
int16_t DistanceField(int32_t pixels);
}  // namespace GASFilterUnits

// The script properties a filter class answers itself; every other name is
// an ordinary member.
enum class GASFilterField : uint8_t {
    Alpha,
    Angle,
    BlurX,
    BlurY,
    Color,
    Distance,
    HideObject,
    Inner,  // not supported: a warning
    Knockout,
    Quality,  // kept by the blur filter; elsewhere not supported: a warning
    Strength,
};

struct GASFilterProperty {
    const char* Name;
    GASFilterField Field;
};

// One constructor argument: the field it is written as, or none (taken and
// ignored without a warning).
struct GASFilterArgument {
    GASFilterField Field;
    bool Ignored = false;
};

// What tells one concrete filter class from another.
struct GASFilterClassInfo {
    const char* ClassName;
    // The properties, in the order lookups test them.
    const GASFilterProperty* Properties;
    unsigned PropertyCount;
    // The constructor's arguments in order.
    const GASFilterArgument* Arguments;
    unsigned ArgumentCount;
    // The names set as plain unset members on every constructed filter.
    const char* const* Declared;
    unsigned DeclaredCount;
    // The class keeps "quality" as a number rather than warning.
    bool KeepsQuality = false;
    // Scripts read the class's blurs up to 255 pixels, past the
    // description's byte.
    bool WideBlurs = false;
};

class GASBitmapFilterObject : public GASObject {
public:
    GASBitmapFilterObject(GASEnvironment* env, GMvFilterDesc::FilterType type);
    explicit GASBitmapFilterObject(GASStringContext* sc) : GASObject(sc) {}

    ObjectType GetObjectType() const override { return Object_BitmapFilter; }
    const GMvFilterDesc& GetFilterDesc() const { return FilterDesc; }
    void SetFilterDesc(const GMvFilterDesc& desc)
    {
        FilterDesc = desc;
        BlurX = desc.BlurX;
        BlurY = desc.BlurY;
    }
    // What clone copies: the description and the values scripts read.
    void CopyFilterFrom(const GASBitmapFilterObject& other)
    {
        FilterDesc = other.FilterDesc;
        BlurX = other.BlurX;
        BlurY = other.BlurY;
        Quality = other.Quality;
    }

    // Reads or writes one field by the class's conversions; unsupported
    // fields log the class's warning.
    void GetField(GASEnvironment* env, const GASFilterClassInfo& info, GASFilterField field, GASValue* out) const;
    void SetField(GASEnvironment* env, const GASFilterClassInfo& info, GASFilterField field, const GASValue& value);
    // The property of the class named exactly name (letter case counts);
    // null when the name is an ordinary member.
    static const GASFilterProperty* FindProperty(const GASFilterClassInfo& info, const GASString& name);

    // The constructor's common tail: the arguments given in order, then the
    // declared names as plain members. The filter is then constructed.
    void ApplyArguments(const GASFnCall& fn, const GASFilterClassInfo& info);
    // Until its constructor ran on it (a subclass's instance before its
    // super() call) the filter's properties read undefined.
    bool IsConstructed() const { return Constructed; }
    void SetQuality(int quality) { Quality = quality; }

protected:
    bool GetClassMember(GASEnvironment* env, const GASFilterClassInfo& info, const GASString& name, GASValue* out);
    bool SetClassMember(GASEnvironment* env, const GASFilterClassInfo& info, const GASString& name,
                        const GASValue& value, const GASPropFlags& flags);

    GMvFilterDesc FilterDesc;
    bool Constructed = false;
    int Quality = 1;
    // The blurs in sixteenths, beyond what the description's bytes hold.
    uint16_t BlurX = 0;
    uint16_t BlurY = 0;
};

// The filter a constructor works on: this when it is already a filter of the
// class (the new case), else a new one that keeps the Object prototype (only
// new gives a filter its class prototype). It is also the call's result.
template <class Filter>
GPtr<Filter> GASConstructedFilter(const GASFnCall& fn, GASObjectInterface::ObjectType type)
{
    GPtr<Filter> filter;
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == type && !fn.ThisPtr->IsBuiltinPrototype()) {
        filter = static_cast<Filter*>(fn.ThisPtr->ToASObject());
        // Constructed once already (a second super() call): the arguments
        // are converted and nothing changes.
        if (filter && filter->IsConstructed()) {
            for (int i = 0; i < fn.NArgs; ++i)
                if (const GASValue* a = fn.Arg(i)) a->ToNumber(fn.Env);
            fn.Result->SetAsObject(filter.GetPtr());
            return nullptr;
        }
    } else {
        GASGlobalContext* gc = fn.Env ? fn.Env->GetGC() : nullptr;
        filter = GPtr<Filter>::Adopt(gc ? new (gc->GetHeap()) Filter(fn.Env) : new Filter(fn.Env));
    }
    if (filter) fn.Result->SetAsObject(filter.GetPtr());
    return filter;
}

template <class Proto>
GASObject* GASMakeFilterProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
{
    return new (sc->GetGC()->GetHeap()) Proto(sc, prototype, constructor);
}

class GASBitmapFilterProto : public GASPrototype<GASBitmapFilterObject> {
public:
    GASBitmapFilterProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
        : GASPrototype<GASBitmapFilterObject>(sc, prototype, constructor)
    {
    }
};

// No native function and no objects: new on it makes nothing.
class GASBitmapFilterCtorFunction : public GASCFunctionObject {
public:
    explicit GASBitmapFilterCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, nullptr) {}
    static GASFunctionRef Register(GASGlobalContext* gc);
    // Publishes a concrete filter class on the package, with BitmapFilter's
    // prototype under its own (made first when missing).
    static GASFunctionRef RegisterConcrete(GASGlobalContext* gc, GASBuiltinType type, GASFunctionObject* ctor,
                                           GASObject* (*makeProto)(GASStringContext*, GASObject*,
                                                                   const GASFunctionRef&));
    // Copies the description of fn's this (of the given type) into a new
    // object made as new would make one of the class; false on a wrong this.
    static void CloneFilter(const GASFnCall& fn, GASObjectInterface::ObjectType type, GASBuiltinType classId,
                            const char* className);
};

class GASBlurFilterObject : public GASBitmapFilterObject {
public:
    explicit GASBlurFilterObject(GASEnvironment* env) : GASBitmapFilterObject(env, GMvFilterDesc::Filter_Blur) {}
    explicit GASBlurFilterObject(GASStringContext* sc) : GASBitmapFilterObject(sc)
    {
        FilterDesc.Flags = GMvFilterDesc::Filter_Blur;
    }

    ObjectType GetObjectType() const override { return Object_BlurFilter; }
    using GASObject::GetMember;
    using GASObject::SetMember;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
};

class GASBlurFilterProto : public GASPrototype<GASBlurFilterObject> {
public:
    GASBlurFilterProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
    static const GASNameFunction FunctionTable[];
    static void Clone(const GASFnCall& fn);
};

class GASBlurFilterCtorFunction : public GASCFunctionObject {
public:
    explicit GASBlurFilterCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor) {}
    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};
