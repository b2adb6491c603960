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
}  // namespace GASFilterUnits

class GASBitmapFilterObject : public GASObject {
public:
    GASBitmapFilterObject(GASEnvironment* env, GMvFilterDesc::FilterType type);
    explicit GASBitmapFilterObject(GASStringContext* sc) : GASObject(sc) {}

    ObjectType GetObjectType() const override { return Object_BitmapFilter; }
    const GMvFilterDesc& GetFilterDesc() const { return FilterDesc; }
    void SetFilterDesc(const GMvFilterDesc& desc) { FilterDesc = desc; }

protected:
    GMvFilterDesc FilterDesc;
};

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
