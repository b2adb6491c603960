#pragma once

// The script world of a movie: its interned strings and built-in names, the
// _global object with its classes and packages, the built-in classes'
// prototypes, the registry that makes classes on first use and the table
// that binds library symbols to classes (Object.registerClass).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "movieplayer/script/as_execution_guard.h"

class GASScriptClassTable;
class GASActionBuffer;

class GASGlobalContext;

// The class of _global: the switch of the script extensions and the
// root's invisible-advance flag ride on two of its members, and every
// assignment is a raw store.
class GASGlobalObject : public GASObject {
public:
    GASGlobalObject(GASRefCountCollector* collector, GASGlobalContext* owner)
        : GASObject(collector), pOwner(owner)
    {
    }
    using GASObject::GetMemberRaw;
    using GASObject::SetMember;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
    bool GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out) override;
    // Adds the flags to every own member (Init hides what it made).
    void AddFlagsToAllMembers(uint8_t flags);

private:
    GASGlobalContext* pOwner;  // not held
};

class GASGlobalContext : public GASStringBuiltinManager {
public:
    enum BuiltinClass { Class_Object = 1, Class_MovieClip = 6, Class_Function = 7, Class_Sound = 8 };
    // Bits of the movie root's flag word this context sets.
    static constexpr uint32_t RootFlag_NoInvisibleAdvance = 0x800;
    static constexpr uint32_t RootFlag_OptAdvanceListInvalid = 0x80000;
    // Bits the root sets that its environments read: trace actions, and
    // keep script errors quiet.
    static constexpr uint32_t RootFlag_VerboseAction = 0x4;
    static constexpr uint32_t RootFlag_SuppressActionErrors = 0x40;
    // The extensions switch: never set, on, off.
    enum : uint8_t { Extensions_Unset = 0, Extensions_On = 1, Extensions_Off = 2 };

    using ClassRegistrar = GASFunctionRef (*)(GASGlobalContext* gc);
    // Registrars that answer the function object itself.
    using ClassRegisterFunc = GASFunctionObject* (*)(GASGlobalContext* gc);

    struct ClassRegEntry {
        GASString Name;
        ClassRegistrar RegistrarFunc = nullptr;
        ClassRegisterFunc ObjectRegistrarFunc = nullptr;
        GPtr<GASObject> ResolvedFunc;
        unsigned Creations = 0;
    };

    // Strings come from heap (null: the global heap). Its objects are
    // collected by collector (not held; null: plainly counted), which must
    // outlive them. classes (not held; null: every row a placeholder) must
    // outlive the context. Runs Init for root (not held; null: none), whose
    // built-in objects (Key, Mouse, Stage) then serve it from the start.
    explicit GASGlobalContext(GMemoryHeap* heap = nullptr, GASRefCountCollector* collector = nullptr,
                              const GASScriptClassTable* classes = nullptr, GMvMovieRoot* root = nullptr);
    ~GASGlobalContext();
    GASGlobalContext(const GASGlobalContext&) = delete;
    GASGlobalContext& operator=(const GASGlobalContext&) = delete;

    GASObject* GetGlobal() const { return pGlobal.GetPtr(); }
    GASRefCountCollector* GetCollector() const { return pCollector; }
    GMemoryHeap* GetHeap() const { return GetStringManager()->GetHeap(); }
    const GASScriptClassTable* GetClassTable() const { return pClasses; }

    // Builds _global and everything on it for the movie.
    void Init(GMvMovieRoot* root);
    // Empties the context before a restart (keepGlobal: a fresh _global
    // keeps "gmvPlayer", "gmvLanguage" and "gmvArg") or destruction.
    void PreClean(bool keepGlobal);
    // The movie root calls this during a restart; PreClean does the work.
    void UnregisterAllClasses() {}

    // The prototype of a built-in class, made first when it is pending.
    // Null for none (and for ids out of range). No reference is added.
    GASObject* GetPrototype(unsigned classId);
    void SetPrototype(unsigned classId, GASObject* proto);
    // The prototype scripts currently see: the "prototype" of _global's
    // constructor of that name when there is one, else the built-in one.
    GASObject* GetActualPrototype(GASEnvironment* env, GASBuiltinType type);

    // The lazy registry. Adding a name already present changes nothing;
    // otherwise holder's member name becomes a function-name value.
    void AddBuiltinClassRegistrar(const GASString& name, ClassRegistrar registrar, GASObject* holder);
    void AddBuiltinClassRegistry(const std::string& name, ClassRegisterFunc func);
    ClassRegEntry* GetBuiltinClassRegistrar(const GASString& name);
    bool IsClassRegistered(const std::string& name);
    // Runs the name's registrar once and answers its constructor; empty for
    // a name without entry.
    GASFunctionRef ResolveFunctionName(const GASString& name);
    GASFunctionObject* ResolveClass(const std::string& name);
    // How many times the registrar of the class has run.
    unsigned GetClassCreateCount(const std::string& name);

    // Object.registerClass's table: library symbol name -> constructor.
    // Names compare without case below version 7.
    bool RegisterClass(GASStringContext* sc, const GASString& name, const GASFunctionRef& ctor);
    bool UnregisterClass(GASStringContext* sc, const GASString& name);
    bool FindRegisteredClass(GASStringContext* sc, const GASString& name, GASFunctionRef* ctor = nullptr);

    // The chain of package objects of a dotted name under parent, made as
    // needed; null when a part exists but holds no object.
    GASObject* AddPackage(GASStringContext* sc, GASObject* parent, GASObject* objectProto, const char* packageName);
    // The package object a class of the table is published on (_global for
    // none); null before Init.
    GASObject* GetPackageObject(unsigned package) const;
    // The _global member naming obj (a class, or with ".prototype" its
    // prototype); "<unknown>" otherwise.
    GASString FindClassName(GASEnvironment* env, GASObjectInterface* obj);

    uint8_t GetExtensionsState() const { return GmvExtensions; }
    void SetExtensionsState(uint8_t state) { GmvExtensions = state; }

    // The movie's executions' depth and action budget, which also pays for
    // the strings they make.
    using ExecutionGuard = GASExecutionGuard;
    ExecutionGuard& GetExecutionGuard() { return ExecGuard; }

    // A frame's script (a DoAction or like block) run on env: the operand
    // stack is one for all scripts run in a frame, so what one leaves the
    // next one run finds on top of its stack. A new frame starts it empty.
    void RunFrameScript(GASEnvironment* env, GASActionBuffer* buffer);
    void BeginFrameOperands() { FrameOperands.clear(); }

    // The movie the context serves; null once the movie has gone.
    void SetMovieRoot(GMvMovieRoot* root) { pMovieRoot = root; }
    GMvMovieRoot* GetMovieRoot() const { return pMovieRoot; }
    // The flag word of the movie root (not held); null: none.
    void SetRootFlags(uint32_t* flags)
    {
        pRootFlags = flags;
        pSwitches = flags ? flags : &NoSwitches;
    }
    uint32_t* GetRootFlags() const { return pRootFlags; }
    // The switches scripts read from the root's flag word, as they stand
    // now (gc may be null: none set).
    static bool IsVerboseAction(const GASGlobalContext* gc);
    static bool IsVerboseActionErrors(const GASGlobalContext* gc);
    // The whole word (none set without a root): a logger keeps it.
    uint32_t GetSwitches() const { return *pSwitches; }
    void InvalidateOptAdvanceList()
    {
        if (pRootFlags) *pRootFlags |= RootFlag_OptAdvanceListInvalid;
    }

private:
    struct RegisteredClass {
        GASString Name;
        GASFunctionRef Ctor;
    };
    RegisteredClass* FindRegistered(const GASStringContext* sc, const GASString& name);
    GASObject* NewGlobalObject();
    void BuildObjectAndFunction(GASStringContext* sc);
    GASFunctionRef ExistingConstructor(GASStringContext* sc, unsigned classId);
    void ReleaseTables();

    const GASScriptClassTable* pClasses;  // not held
    GASRefCountCollector* pCollector;     // not held
    GPtr<GASObject> pGlobal;
    GMvMovieRoot* pMovieRoot = nullptr;  // not held
    uint32_t* pRootFlags = nullptr;      // not held
    // The root's flag word, or a word without switches: read without a test.
    static constexpr uint32_t NoSwitches = 0;
    const uint32_t* pSwitches = &NoSwitches;
    GASObject* Packages[6] = {};         // not held: members of _global
    uint8_t GmvExtensions = Extensions_Unset;
    ExecutionGuard ExecGuard;
    std::unordered_map<unsigned, GPtr<GASObject>> Prototypes;
    // Keyed by the interned node of the class name.
    std::unordered_map<const GASStringNode*, ClassRegEntry> BuiltinClassesRegistry;
    std::vector<RegisteredClass> RegisteredClasses;
    // The values the frame's scripts have left, lowest first.
    std::vector<GASValue> FrameOperands;
};

// Inline: every execution's logger reads both.
inline bool GASGlobalContext::IsVerboseAction(const GASGlobalContext* gc)
{
    return gc && (*gc->pSwitches & RootFlag_VerboseAction);
}

inline bool GASGlobalContext::IsVerboseActionErrors(const GASGlobalContext* gc)
{
    return !gc || !(*gc->pSwitches & RootFlag_SuppressActionErrors);
}

inline bool GASObject::IsBuiltinName(const GASStringContext* sc, const GASString& name, GASBuiltinType type,
                                     bool exact)
{
    if (sc && sc->pContext) {
        const GASStringNode* builtin = sc->pContext->GetBuiltinNode(type);
        if (name.GetNode() == builtin) return true;
        if (exact || sc->IsCaseSensitive() || name.GetHash() != builtin->GetHash()) return false;
    }
    return IsBuiltinNameSlow(sc, name, type, exact);
}
