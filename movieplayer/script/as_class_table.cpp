#include "movieplayer/script/as_class_table.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

// The lazy classes in the order Init registers them.
constexpr struct {
    GASBuiltinType Type;
    GASScriptClassTable::Package Holder;
} ClassTableLazyOrder[GASScriptClassTable::LazyRowCount] = {
    {GASBuiltin_Array, GASScriptClassTable::Pkg_Global},
    {GASBuiltin_Number, GASScriptClassTable::Pkg_Global},
    {GASBuiltin_String, GASScriptClassTable::Pkg_Global},
    {GASBuiltin_Boolean, GASScriptClassTable::Pkg_Global},
    {GASBuiltin_Color, GASScriptClassTable::Pkg_Global},
    {GASBuiltin_Button, GASScriptClassTable::Pkg_Global},
    {GASBuiltin_MovieClipLoader, GASScriptClassTable::Pkg_Global},
    {GASBuiltin_LoadVars, GASScriptClassTable::Pkg_Global},
    {GASBuiltin_AsBroadcaster, GASScriptClassTable::Pkg_Global},
    {GASBuiltin_TextField, GASScriptClassTable::Pkg_Global},
    {GASBuiltin_TextFormat, GASScriptClassTable::Pkg_Global},
    {GASBuiltin_TextSnapshot, GASScriptClassTable::Pkg_Global},
    {GASBuiltin_Date, GASScriptClassTable::Pkg_Global},
    {GASBuiltin_SharedObject, GASScriptClassTable::Pkg_Global},
    {GASBuiltin_Transform, GASScriptClassTable::Pkg_Geom},
    {GASBuiltin_Matrix, GASScriptClassTable::Pkg_Geom},
    {GASBuiltin_Point, GASScriptClassTable::Pkg_Geom},
    {GASBuiltin_Rectangle, GASScriptClassTable::Pkg_Geom},
    {GASBuiltin_ColorTransform, GASScriptClassTable::Pkg_Geom},
    {GASBuiltin_capabilities, GASScriptClassTable::Pkg_System},
    {GASBuiltin_IME, GASScriptClassTable::Pkg_System},
    {GASBuiltin_ExternalInterface, GASScriptClassTable::Pkg_External},
    {GASBuiltin_BitmapData, GASScriptClassTable::Pkg_Display},
    {GASBuiltin_BitmapFilter, GASScriptClassTable::Pkg_Filters},
    {GASBuiltin_DropShadowFilter, GASScriptClassTable::Pkg_Filters},
    {GASBuiltin_GlowFilter, GASScriptClassTable::Pkg_Filters},
    {GASBuiltin_BlurFilter, GASScriptClassTable::Pkg_Filters},
};

// The built-in objects that are no classes, in the order Init makes them.
constexpr GASBuiltinType ClassTableObjectOrder[GASScriptClassTable::ObjectRowCount] = {
    GASBuiltin_Math, GASBuiltin_Stage, GASBuiltin_Selection, GASBuiltin_Mouse, GASBuiltin_Key,
};

constexpr const char* ClassTableGlobalFunctionNames[GASScriptClassTable::GlobalFunctionCount] = {
    "trace",        "parseInt",       "parseFloat",        "ifFrameLoaded",       "isNaN",
    "isFinite",     "escape",         "unescape",          "escapeSpecialHTML",   "unescapeSpecialHTML",
    "updateAfterEvent", "setInterval", "clearInterval",    "setTimeout",          "clearTimeout",
    "imecommand",   "setIMECandidateListStyle", "getInputLanguage", "getIMECandidateListStyle", "ASSetPropFlags",
    "ASnative",
};

template <size_t... I>
constexpr auto ClassTablePlaceholderRegistrars(std::index_sequence<I...>)
{
    return std::array<GASScriptClassTable::Registrar, sizeof...(I)>{
        &GASScriptClassTable::Placeholder<ClassTableLazyOrder[I].Type>...};
}

}  // namespace

const char* GASScriptClassTable::GetPackageName(Package p)
{
    switch (p) {
    case Pkg_Geom: return "flash.geom";
    case Pkg_System: return "System";
    case Pkg_External: return "flash.external";
    case Pkg_Display: return "flash.display";
    case Pkg_Filters: return "flash.filters";
    default: return nullptr;
    }
}

GASScriptClassTable::GASScriptClassTable() : MovieClipBuilder(&Placeholder<GASBuiltin_MovieClip>)
{
    static constexpr auto placeholders = ClassTablePlaceholderRegistrars(std::make_index_sequence<LazyRowCount>());
    for (unsigned i = 0; i < LazyRowCount; ++i)
        LazyRows[i] = LazyRow{ClassTableLazyOrder[i].Type, ClassTableLazyOrder[i].Holder, placeholders[i]};
    for (unsigned i = 0; i < ObjectRowCount; ++i) ObjectRows[i] = ObjectRow{ClassTableObjectOrder[i], &PlaceholderObject};
    for (unsigned i = 0; i < GlobalFunctionCount; ++i) GlobalFunctions[i] = {ClassTableGlobalFunctionNames[i], nullptr};
    GlobalFunctions[GlobalFunctionCount] = {nullptr, nullptr};
}

GASScriptClassTable::LazyRow* GASScriptClassTable::FindLazyRow(GASBuiltinType type)
{
    for (LazyRow& r : LazyRows)
        if (r.Type == type) return &r;
    return nullptr;
}

bool GASScriptClassTable::SetRegistrar(GASBuiltinType type, Registrar registrar)
{
    LazyRow* row = FindLazyRow(type);
    if (!row || !registrar) return false;
    row->Register = registrar;
    return true;
}

bool GASScriptClassTable::SetObjectBuilder(GASBuiltinType type, ObjectBuilder builder)
{
    for (ObjectRow& r : ObjectRows)
        if (r.Type == type && builder) {
            r.Build = builder;
            return true;
        }
    return false;
}

bool GASScriptClassTable::SetGlobalFunction(const char* name, GASCFunctionPtr function)
{
    for (unsigned i = 0; name && i < GlobalFunctionCount; ++i)
        if (std::strcmp(GlobalFunctions[i].Name, name) == 0) {
            GlobalFunctions[i].Function = function;
            return true;
        }
    return false;
}

const GASScriptClassTable& GASScriptClassTable::Placeholders()
{
    static const GASScriptClassTable table;
    return table;
}

GASFunctionRef GASScriptClassTable::PlaceholderRegistrar(GASGlobalContext* gc, GASBuiltinType type)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> ctor =
        GPtr<GASFunctionObject>::Adopt(new (heap) GASCFunctionObject(&sc, static_cast<GASCFunctionPtr>(nullptr)));
    if (!ctor) return GASFunctionRef();
    const GASFunctionRef ctorRef(ctor.GetPtr());
    GPtr<GASObject> proto = GPtr<GASObject>::Adopt(
        new (heap) GASPrototype<GASObject>(&sc, gc->GetPrototype(GASGlobalContext::Class_Object), ctorRef));
    if (!proto) return GASFunctionRef();
    gc->SetPrototype(type, proto.GetPtr());
    unsigned package = Pkg_Global;
    if (const GASScriptClassTable* table = gc->GetClassTable())
        if (const LazyRow* row = table->FindLazyRow(type)) package = row->Holder;
    if (GASObject* holder = gc->GetPackageObject(package))
        holder->SetMemberRaw(&sc, gc->GetBuiltin(type), GASValue(ctorRef));
    return ctorRef;
}

GASObject* GASScriptClassTable::PlaceholderObject(GASGlobalContext* gc)
{
    if (!gc) return nullptr;
    GASStringContext sc(gc, 8);
    return new (gc->GetHeap()) GASObject(&sc, gc->GetPrototype(GASGlobalContext::Class_Object));
}
