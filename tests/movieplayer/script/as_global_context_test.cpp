// A movie's script world: what Init puts on _global, classes made on first
// use, packages, the extensions switch, the registerClass table, restarts,
// class names and the prototypes scripts see.
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_environment.h"
#include "tests/movieplayer/script/string_fixture.h"

namespace {

// The lazy classes with their holders, written out independently of the
// player's table.
struct GcLazyClass {
    GASBuiltinType Type;
    const char* Holder;  // a dotted path from _global; "" for _global itself
};
constexpr std::array<GcLazyClass, 27> GcLazyClasses = {{
    {GASBuiltin_Array, ""},          {GASBuiltin_Number, ""},
    {GASBuiltin_String, ""},         {GASBuiltin_Boolean, ""},       {GASBuiltin_Color, ""},
    {GASBuiltin_Button, ""},         {GASBuiltin_MovieClipLoader, ""}, {GASBuiltin_LoadVars, ""},
    {GASBuiltin_AsBroadcaster, ""},
    {GASBuiltin_TextField, ""},      {GASBuiltin_TextFormat, ""},
    {GASBuiltin_TextSnapshot, ""},   {GASBuiltin_Date, ""},          {GASBuiltin_SharedObject, ""},
    {GASBuiltin_Transform, "flash.geom"}, {GASBuiltin_Matrix, "flash.geom"}, {GASBuiltin_Point, "flash.geom"},
    {GASBuiltin_Rectangle, "flash.geom"}, {GASBuiltin_ColorTransform, "flash.geom"},
    {GASBuiltin_capabilities, "System"}, {GASBuiltin_IME, "System"},
    {GASBuiltin_ExternalInterface, "flash.external"}, {GASBuiltin_BitmapData, "flash.display"},
    {GASBuiltin_BitmapFilter, "flash.filters"}, {GASBuiltin_DropShadowFilter, "flash.filters"},
    {GASBuiltin_GlowFilter, "flash.filters"}, {GASBuiltin_BlurFilter, "flash.filters"},
}};

// Registrar runs per class type.
std::map<unsigned, unsigned> GcRegistrarRuns;

template <size_t I>
GASFunctionRef GcCountingRegistrar(GASGlobalContext* gc)
{
    ++GcRegistrarRuns[GcLazyClasses[I].Type];
    return GASScriptClassTable::PlaceholderRegistrar(gc, GcLazyClasses[I].Type);
}

template <size_t... I>
void GcInstallCounting(GASScriptClassTable& table, std::index_sequence<I...>)
{
    (table.SetRegistrar(GcLazyClasses[I].Type, &GcCountingRegistrar<I>), ...);
}

// A derived class whose registrar makes its base first.
GASFunctionRef GcDerivedRegistrar(GASGlobalContext* gc)
{
    ++GcRegistrarRuns[GASBuiltin_DropShadowFilter];
    gc->ResolveFunctionName(gc->GetBuiltin(GASBuiltin_BitmapFilter));
    return GASScriptClassTable::PlaceholderRegistrar(gc, GASBuiltin_DropShadowFilter);
}

class GcRowsVisitor : public GASObjectInterface::MemberVisitor {
public:
    void Visit(const GASString& name, const GASValue& value, uint8_t flags) override
    {
        Rows.push_back({name.ToCStr(), value, flags});
    }
    struct Row {
        std::string Name;
        GASValue Value;
        unsigned Flags;
    };
    std::vector<Row> Rows;
};

// A character interface of type 5.
class GcVideoFace : public GASObject {
public:
    ObjectType GetObjectType() const override { return ObjectType(5); }
};

class GlobalContextTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GcRegistrarRuns.clear();
        GcInstallCounting(Table, std::make_index_sequence<GcLazyClasses.size()>());
        Make();
    }
    void TearDown() override
    {
        Envs.clear();
        GC.reset();
        Collector.reset();
        Log = nullptr;
        StringTest::TearDown();
    }
    void Make()
    {
        Envs.clear();
        GC.reset();
        GC = std::make_unique<GASGlobalContext>(Heap, Collector.get(), &Table);
        GC->SetRootFlags(&RootFlags);
    }
    GASEnvironment* Env(unsigned version = 8)
    {
        auto& e = Envs[version];
        if (!e) e = std::make_unique<GASEnvironment>(GC.get(), nullptr, nullptr, Log.GetPtr(), version);
        return e.get();
    }
    GASStringContext* SC(unsigned version = 8) { return Env(version)->GetSC(); }
    GASString N(const char* text) { return GC->GetStringManager()->CreateString(text); }
    GASValue Raw(GASObject* o, const char* name, bool* found = nullptr)
    {
        GASValue v;
        const bool f = o->GetMemberRaw(SC(), N(name), &v);
        if (found) *found = f;
        return v;
    }
    // The object at a dotted path from _global.
    GASObject* At(const std::string& path)
    {
        GASObject* o = GC->GetGlobal();
        size_t start = 0;
        while (o && start < path.size()) {
            const size_t dot = path.find('.', start);
            const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            o = Raw(o, part.c_str()).ToObject(Env());
            start = dot == std::string::npos ? path.size() : dot + 1;
        }
        return o;
    }

    GASScriptClassTable Table;
    std::unique_ptr<GASRefCountCollector> Collector = std::make_unique<GASRefCountCollector>();
    uint32_t RootFlags = 0;
    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::map<unsigned, std::unique_ptr<GASEnvironment>> Envs;
};

TEST_F(GlobalContextTest, InitHidesEveryGlobalItMakes)
{
    GASObject* global = GC->GetGlobal();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->Get__proto__(), nullptr);
    GcRowsVisitor shown;
    global->VisitMembers(SC(), &shown, 0);
    EXPECT_TRUE(shown.Rows.empty());

    GcRowsVisitor all;
    global->VisitMembers(SC(), &all, GASObjectInterface::VisitMember_DontEnum);
    std::set<std::string> functions, constructors, lazy, packages, objects;
    for (const auto& r : all.Rows) {
        EXPECT_TRUE(r.Flags & GASPropFlags::PropFlag_DontEnum) << r.Name;
        if (r.Value.GetType() == GASValue::FUNCTIONNAME)
            lazy.insert(r.Name);
        else if (r.Name == "Object" || r.Name == "Function" || r.Name == "MovieClip")
            constructors.insert(r.Name);
        else if (r.Name == "Math" || r.Name == "Key" || r.Name == "Mouse" || r.Name == "Selection" ||
                 r.Name == "Stage")
            objects.insert(r.Name);
        else if (r.Value.IsFunction())
            functions.insert(r.Name);
        else if (r.Value.IsObject())
            packages.insert(r.Name);
    }
    EXPECT_EQ(all.Rows.size(), 45u);
    EXPECT_EQ(functions.size(), 21u);
    EXPECT_TRUE(functions.count("trace") && functions.count("ASnative") && functions.count("setTimeout"));
    EXPECT_EQ(constructors.size(), 3u);
    EXPECT_EQ(lazy.size(), 14u);
    EXPECT_EQ(packages, (std::set<std::string>{"flash", "System"}));
    // The built-in objects that are no classes are made by Init, as objects.
    EXPECT_EQ(objects.size(), 5u);
    for (const auto& r : all.Rows)
        if (objects.count(r.Name)) {
            EXPECT_TRUE(r.Value.IsObject() && !r.Value.IsFunction()) << r.Name;
            EXPECT_EQ(r.Value.ToObject(Env())->Get__proto__(), GC->GetPrototype(GASGlobalContext::Class_Object));
        }
    // Nothing was resolved by Init.
    EXPECT_TRUE(GcRegistrarRuns.empty());
    // The class names inside the packages stay enumerable.
    GcRowsVisitor geom;
    At("flash.geom")->VisitMembers(SC(), &geom, 0);
    EXPECT_EQ(geom.Rows.size(), 5u);
    // Object and Function are the real pair.
    EXPECT_EQ(Raw(global, "Object").ToFunction(Env()).Function, Env()->GetConstructor(GASBuiltin_Object).Function);
}

TEST_F(GlobalContextTest, EveryLazyClassResolvesOnceOnFirstUse)
{
    for (const GcLazyClass& c : GcLazyClasses) {
        const char* name = GASStringBuiltinManager::GetBuiltinCStr(c.Type);
        SCOPED_TRACE(name);
        GASObject* holder = At(c.Holder);
        ASSERT_NE(holder, nullptr);
        const GASValue first = Raw(holder, name);
        EXPECT_EQ(first.GetType(), GASValue::FUNCTIONNAME);
        EXPECT_EQ(GcRegistrarRuns[c.Type], 0u);
        GASFunctionObject* ctor = first.ToFunction(Env()).Function;
        ASSERT_NE(ctor, nullptr);
        EXPECT_EQ(GcRegistrarRuns[c.Type], 1u);
        const GASValue later = Raw(holder, name);
        EXPECT_TRUE(later.IsFunction());
        EXPECT_EQ(later.ToFunction(Env()).Function, ctor);
        EXPECT_EQ(GC->ResolveFunctionName(N(name)).Function, ctor);
        EXPECT_EQ(GC->GetPrototype(c.Type), ctor->GetPrototype(SC()));
        EXPECT_EQ(GcRegistrarRuns[c.Type], 1u);
        // Resolved classes stay hidden.
        GASMember m;
        ASSERT_TRUE(holder->FindMember(SC(), N(name), &m));
        EXPECT_EQ(m.Flags.GetFlags() & GASPropFlags::PropFlag_DontEnum, c.Holder[0] ? 0 : 1);
    }
    EXPECT_EQ(GC->ResolveFunctionName(N("NoSuchClass")).Function, nullptr);
}

TEST_F(GlobalContextTest, PrototypeRequestAloneRunsTheRegistrarAndBasesKeepTheirConstructor)
{
    ASSERT_NE(GC->GetPrototype(GASBuiltin_Color), nullptr);
    EXPECT_EQ(GcRegistrarRuns[GASBuiltin_Color], 1u);
    EXPECT_TRUE(Raw(GC->GetGlobal(), "Color").IsFunction());
    GC->GetPrototype(GASBuiltin_Color);
    EXPECT_EQ(GcRegistrarRuns[GASBuiltin_Color], 1u);
    // Types outside the table have none.
    EXPECT_EQ(GC->GetPrototype(GASBuiltin_XML), nullptr);

    Table.SetRegistrar(GASBuiltin_DropShadowFilter, &GcDerivedRegistrar);
    Make();
    GcRegistrarRuns.clear();
    GASFunctionObject* derived = GC->ResolveFunctionName(N("DropShadowFilter")).Function;
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(GcRegistrarRuns[GASBuiltin_BitmapFilter], 1u);
    EXPECT_EQ(GcRegistrarRuns[GASBuiltin_DropShadowFilter], 1u);
    GASGlobalContext::ClassRegEntry* base = GC->GetBuiltinClassRegistrar(N("BitmapFilter"));
    GASGlobalContext::ClassRegEntry* entry = GC->GetBuiltinClassRegistrar(N("DropShadowFilter"));
    ASSERT_TRUE(base && entry);
    EXPECT_EQ(entry->ResolvedFunc.GetPtr(), derived);
    EXPECT_NE(base->ResolvedFunc.GetPtr(), nullptr);
    EXPECT_EQ(Raw(At("flash.filters"), "BitmapFilter").ToFunction(Env()).Function, base->ResolvedFunc.GetPtr());
}

TEST_F(GlobalContextTest, PackagesShareOneRootAndCutLongParts)
{
    GASObject* flash = At("flash");
    ASSERT_NE(flash, nullptr);
    for (const char* part : {"geom", "external", "display", "filters"}) {
        GASObject* p = Raw(flash, part).ToObject(Env());
        ASSERT_NE(p, nullptr) << part;
        EXPECT_EQ(p->Get__proto__(), GC->GetPrototype(GASGlobalContext::Class_Object));
    }
    EXPECT_EQ(GC->GetPackageObject(GASScriptClassTable::Pkg_Geom), At("flash.geom"));
    EXPECT_EQ(GC->AddPackage(SC(), GC->GetGlobal(), nullptr, "flash.geom"), At("flash.geom"));

    GASObject root;
    const std::string longPart(300, 'p');
    GASObject* made = GC->AddPackage(SC(), &root, nullptr, (longPart + ".x").c_str());
    ASSERT_NE(made, nullptr);
    bool found = false;
    GASObject* cut = Raw(&root, longPart.substr(0, 255).c_str(), &found).ToObject(Env());
    EXPECT_TRUE(found);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(Raw(cut, "x").ToObject(Env()), made);
    Raw(&root, longPart.c_str(), &found);
    EXPECT_FALSE(found);
    // A part that holds no object ends the chain.
    root.SetMemberRaw(SC(), N("num"), GASValue(5));
    EXPECT_EQ(GC->AddPackage(SC(), &root, nullptr, "num.inner"), nullptr);
    static_cast<GASObject&>(root).DropReferences_GC();
}

TEST_F(GlobalContextTest, ExtensionsSwitchAndInvisibleAdvance)
{
    GASObject* global = GC->GetGlobal();
    bool found = true;
    EXPECT_TRUE(Raw(global, "gmvExtensions", &found).IsUndefined());
    EXPECT_FALSE(found);

    // Off: the member is stored, the root's flag stays.
    global->SetMember(Env(), N("noInvisibleAdvance"), GASValue(true));
    EXPECT_EQ(RootFlags & GASGlobalContext::RootFlag_NoInvisibleAdvance, 0u);
    EXPECT_TRUE(Raw(global, "noInvisibleAdvance").ToBool(Env()));

    global->SetMember(Env(), N("gmvExtensions"), GASValue(1));
    GASValue on = Raw(global, "gmvExtensions", &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(on.GetType(), GASValue::BOOLEAN);
    EXPECT_TRUE(on.ToBool(Env()));
    EXPECT_EQ(Bytes(Raw(global, "gmvVersion").ToString(Env())), "3.1.86");
    global->SetMember(Env(), N("noInvisibleAdvance"), GASValue(true));
    EXPECT_NE(RootFlags & GASGlobalContext::RootFlag_NoInvisibleAdvance, 0u);
    global->SetMember(Env(), N("noInvisibleAdvance"), GASValue(0));
    EXPECT_EQ(RootFlags & GASGlobalContext::RootFlag_NoInvisibleAdvance, 0u);
    global->SetMember(Env(), N("noInvisibleAdvance"), GASValue(true));

    global->SetMember(Env(), N("gmvExtensions"), GASValue(false));
    GASValue off = Raw(global, "gmvExtensions", &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(off.GetType(), GASValue::BOOLEAN);
    EXPECT_FALSE(off.ToBool(Env()));
    Raw(global, "gmvVersion", &found);
    EXPECT_FALSE(found);
    global->SetMember(Env(), N("noInvisibleAdvance"), GASValue(false));
    EXPECT_NE(RootFlags & GASGlobalContext::RootFlag_NoInvisibleAdvance, 0u);

    // Assignments to _global are raw: read-only members take them too.
    global->SetMemberRaw(SC(), N("fixed"), GASValue(1), GASPropFlags::PropFlag_ReadOnly);
    EXPECT_TRUE(global->SetMember(Env(), N("fixed"), GASValue(2)));
    EXPECT_EQ(Raw(global, "fixed").ToNumber(Env()), 2);
}

TEST_F(GlobalContextTest, RestartKeepsThePreservedMembersEachWithItsOwnValue)
{
    GASObject* global = GC->GetGlobal();
    global->SetMember(Env(), N("gmvPlayer"), GASValue(N("player")));
    global->SetMember(Env(), N("gmvArg"), GASValue(3));
    global->SetMember(Env(), N("scriptMade"), GASValue(4));
    GC->RegisterClass(SC(), N("sym"), GASFunctionRef());
    GC->GetPrototype(GASBuiltin_Color);
    GC->PreClean(true);
    EXPECT_EQ(GC->GetMovieRoot(), nullptr);
    EXPECT_FALSE(GC->FindRegisteredClass(SC(), N("sym")));
    GC->Init(nullptr);
    global = GC->GetGlobal();
    EXPECT_EQ(Bytes(Raw(global, "gmvPlayer").ToString(Env())), "player");
    EXPECT_EQ(Raw(global, "gmvArg").ToNumber(Env()), 3);
    bool found = true;
    Raw(global, "gmvLanguage", &found);
    EXPECT_FALSE(found);
    Raw(global, "scriptMade", &found);
    EXPECT_FALSE(found);
    // The classes start over.
    EXPECT_EQ(Raw(global, "Color").GetType(), GASValue::FUNCTIONNAME);
    GcRowsVisitor all;
    global->VisitMembers(SC(), &all, GASObjectInterface::VisitMember_DontEnum);
    EXPECT_EQ(all.Rows.size(), 47u);

    GC->PreClean(false);
    EXPECT_EQ(GC->GetGlobal(), nullptr);
    GC->Init(nullptr);
    EXPECT_NE(GC->GetGlobal(), nullptr);
}

TEST_F(GlobalContextTest, ClassNamesAndActualPrototypes)
{
    GASFunctionObject* array = GC->ResolveFunctionName(N("Array")).Function;
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(Bytes(GC->FindClassName(Env(), GC->GetPrototype(GASBuiltin_Array))), "Array.prototype");
    EXPECT_EQ(Bytes(GC->FindClassName(Env(), array)), "Array");
    EXPECT_EQ(Bytes(GC->FindClassName(Env(), GC->GetPrototype(GASBuiltin_Object))), "Object.prototype");
    GASObject unrelated;
    EXPECT_EQ(Bytes(GC->FindClassName(Env(), &unrelated)), "<unknown>");
    // Type 5 is a character: never named by a member that holds it.
    GPtr<GASObject> video = GPtr<GASObject>::Adopt(new GcVideoFace);
    GC->GetGlobal()->SetMemberRaw(SC(), N("vid"), GASValue(video.GetPtr()));
    EXPECT_EQ(Bytes(GC->FindClassName(Env(), video.GetPtr())), "<unknown>");
    // A class not made yet is not made by naming.
    EXPECT_EQ(GcRegistrarRuns[GASBuiltin_Date], 0u);

    GASObject* builtin = GC->GetPrototype(GASBuiltin_MovieClip);
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(GC->GetActualPrototype(Env(), GASBuiltin_MovieClip), builtin);
    GPtr<GASObject> replacement = GPtr<GASObject>::Adopt(new GASObject(Env()));
    GASObject* ctor = Raw(GC->GetGlobal(), "MovieClip").ToObject(Env());
    ASSERT_NE(ctor, nullptr);
    ctor->SetMember(Env(), N("prototype"), GASValue(replacement.GetPtr()));
    EXPECT_EQ(GC->GetActualPrototype(Env(), GASBuiltin_MovieClip), replacement.GetPtr());
    EXPECT_TRUE(GC->GetGlobal()->DeleteMember(SC(), N("MovieClip")));
    EXPECT_EQ(GC->GetActualPrototype(Env(), GASBuiltin_MovieClip), builtin);
    GC->GetGlobal()->DeleteMember(SC(), N("vid"));
}

}  // namespace
