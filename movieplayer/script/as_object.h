#pragma once

// Standing in until the script machine's objects, functions, environment and
// global context are built: objects with members and prototypes, native
// functions, the environment with its value stack and the global context
// with its class registry. Only what values and the built-in classes call is
// here; a native function stands in for every script function. Values and
// the call record of native methods are the real ones.

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/script/as_builtin_names.h"
#include "movieplayer/script/as_string.h"
#include "movieplayer/script/as_value.h"

class GASGlobalContext;
class GMvMovieRoot;
class GMvLog;

// What scripts can read members of: script objects and script characters.
class GASObjectInterface {
public:
    // Codes 2 to 5 are script characters, 6 and up script objects.
    enum ObjectType {
        Object_Unknown = 0,
        Object_BaseCharacter = 1,
        Object_Sprite = 2,
        Object_Button = 3,
        Object_TextField = 4,
        Object_Object = 6,
        Object_Array = 7,
        Object_Function = 23,
        Object_Sound = 32,
    };
    virtual ~GASObjectInterface() = default;

    virtual ObjectType GetObjectType() const { return Object_Unknown; }
    bool IsASCharacter() const { return GetObjectType() >= Object_Sprite && GetObjectType() <= 5; }
    // Own members, then the prototype chain.
    virtual bool GetMember(GASEnvironment* env, const std::string& name, GASValue* value) = 0;
    // Own members and the prototype chain, without getters.
    virtual bool GetMemberRaw(GASStringContext* sc, const std::string& name, GASValue* value) = 0;
    // The text an object stands for when it has no toString (null: none).
    virtual const char* GetTextValue(GASEnvironment*) const { return nullptr; }
    virtual bool IsBuiltinPrototype() const { return false; }
    virtual GASObject* ToASObject() { return nullptr; }
    virtual GMvASCharacter* ToASCharacter() { return nullptr; }
};

// Standing in until local frames are built: a counted record that closures hold.
class GASLocalFrame : public GRefCountBase<GASLocalFrame, 2> {};

// A getter/setter pair that a Property value refers to. Its plain count
// stands in for the collector's until the collector is built.
class GASValueProperty : public GRefCountBase<GASValueProperty, 2> {
public:
    GASValueProperty(const GASFunctionRef& getter, const GASFunctionRef& setter) : GetterMethod(getter), SetterMethod(setter)
    {
    }
    template <class Functor>
    void ExecuteForEachChild_GC(Functor& f) const
    {
        if (GetterMethod.Function) f(GetterMethod.Function);
        if (GetterMethod.pLocalFrame) f(GetterMethod.pLocalFrame);
        if (SetterMethod.Function) f(SetterMethod.Function);
        if (SetterMethod.pLocalFrame) f(SetterMethod.pLocalFrame);
    }
    void Finalize_GC() {}

    GASFunctionRef GetterMethod;
    GASFunctionRef SetterMethod;
};

// Standing in until script objects are built; its plain count stands in for
// the collector's count.
class GASObject : public GRefCountBase<GASObject, 2>, public GASObjectInterface {
public:
    GASObject() = default;
    explicit GASObject(GASObject* proto) : pProto(proto) {}
    ~GASObject() override = default;

    ObjectType GetObjectType() const override { return Object_Object; }
    bool GetMember(GASEnvironment* env, const std::string& name, GASValue* value) override;
    bool GetMemberRaw(GASStringContext* sc, const std::string& name, GASValue* value) override;
    GASObject* ToASObject() override { return this; }
    virtual bool SetMemberRaw(GASStringContext* sc, const std::string& name, const GASValue& value,
                              unsigned flags = 0);
    virtual bool SetMember(GASEnvironment*, const std::string& name, const GASValue& value)
    {
        return SetMemberRaw(nullptr, name, value, 0);
    }
    // Drops the references the object holds, for the collector.
    virtual void Finalize_GC() { Members.clear(); }

    GASObject* GetPrototype() const { return pProto.GetPtr(); }
    void SetPrototype(GASObject* proto) { pProto = proto; }

protected:
    struct Member {
        GASValue Value;
        unsigned Flags = 0;
    };
    std::map<std::string, Member> Members;
    GPtr<GASObject> pProto;
};

// The call record of a native method: the result, this, the environment and
// where the arguments stand on its stack (at descending indices from the
// first).
class GASFnCall {
public:
    GASFnCall(GASValue* result, GASObjectInterface* thisPtr, GASEnvironment* env, int nargs, int firstArgBottomIndex,
              const GASFunctionRefBase* thisFunction = nullptr)
        : Result(result), ThisPtr(thisPtr), Env(env), NArgs(nargs), FirstArgBottomIndex(firstArgBottomIndex)
    {
        if (thisFunction) ThisFunctionRef = *thisFunction;
    }
    virtual ~GASFnCall() = default;

    // The stack slot of argument i; null when it lies above the stack's top
    // or below its bottom. i is not checked against the count.
    GASValue* Arg(int i) const;
    // Whether this is given and of the object type.
    bool CheckThisPtr(unsigned objectType) const;
    void ThisPtrError(const char* className, const char* = nullptr, int = 0) const;
    bool IsVerboseAction() const;
    virtual bool IsVerboseActionErrors() const;
    GMvLog* GetLog() const;

    GASValue* Result;
    GASObjectInterface* ThisPtr;
    GASFunctionRef ThisFunctionRef;
    GASEnvironment* Env;
    int NArgs;
    int FirstArgBottomIndex;
};

class GASFunctionObject : public GASObject {
public:
    ObjectType GetObjectType() const override { return Object_Function; }
    virtual void Invoke(const GASFnCall& fn) = 0;
    // The function as a value holds it: the function, no frame of its own yet.
    GASFunctionRef ToFunction() { return GASFunctionRef(this); }
    // The object a derived class's constructor starts from; null: a plain object.
    virtual GASObject* CreateNewObject(GASEnvironment*) { return nullptr; }
};

// A function backed by a native function.
class GASCFunctionObject : public GASFunctionObject {
public:
    explicit GASCFunctionObject(GASCFunctionPtr function) : Function(function) {}
    void Invoke(const GASFnCall& fn) override
    {
        if (Function) Function(fn);
    }

private:
    GASCFunctionPtr Function;
};

// A script function written in the host (tests, callbacks).
class GASHostFunctionObject : public GASFunctionObject {
public:
    explicit GASHostFunctionObject(std::function<void(const GASFnCall&)> function) : Function(std::move(function)) {}
    void Invoke(const GASFnCall& fn) override
    {
        if (Function) Function(fn);
    }

private:
    std::function<void(const GASFnCall&)> Function;
};

// The template of a built-in class's prototype: an object of the class that
// also holds the class's methods.
template <class BaseClass, class Environment = GASEnvironment>
class GASPrototype : public BaseClass {
public:
    struct FunctionDef {
        const char* Name;
        GASCFunctionPtr Function;
    };
    template <class... Args>
    GASPrototype(GASStringContext* sc, GASObject* proto, GASFunctionObject* constructor, Args&&... args)
        : BaseClass(std::forward<Args>(args)...)
    {
        this->SetPrototype(proto);
        if (constructor) this->SetMemberRaw(sc, "constructor", GASValue(static_cast<GASObject*>(constructor)), 1);
    }
    bool IsBuiltinPrototype() const override { return true; }
    // Installs the table's methods, up to its entry with a null name.
    void InitFunctionMembers(GASStringContext* sc, const FunctionDef* table, unsigned flags)
    {
        for (; table && table->Name; ++table) {
            GPtr<GASObject> f = GPtr<GASObject>::Adopt(new GASCFunctionObject(table->Function));
            this->SetMemberRaw(sc, table->Name, GASValue(f.GetPtr()), flags);
        }
    }
};

// Where a script runs: its movie, its target character, its log, the SWF
// version of its code and its value stack.
class GASEnvironment {
public:
    GASEnvironment(GASGlobalContext* gc, GMvMovieRoot* root, GMvASCharacter* target, GMvLog* log,
                   unsigned version = 8)
        : pGlobalContext(gc), pRoot(root), pTarget(target), pLog(log), SC(gc, version)
    {
    }
    virtual ~GASEnvironment() = default;
    GASEnvironment(const GASEnvironment&) = delete;
    GASEnvironment& operator=(const GASEnvironment&) = delete;

    GMvMovieRoot* GetMovieRoot() const { return pRoot; }
    GMvASCharacter* GetTarget() const { return pTarget; }
    GASGlobalContext* GetGC() const { return pGlobalContext; }
    GASStringContext* GetSC() { return &SC; }
    const GASStringContext* GetSC() const { return &SC; }
    unsigned GetVersion() const { return SC.GetVersion(); }
    void SetVersion(unsigned version) { SC.SWFVersion = uint8_t(version); }
    GASString GetBuiltin(GASBuiltinType type) const;
    GASString CreateString(const char* text) const { return SC.CreateString(text); }
    GASString CreateConstString(const char* text) const { return SC.CreateConstString(text); }

    // Until script characters are built the environment maps a character to
    // the interface scripts see of it (none by default).
    virtual GASObjectInterface* GetCharacterInterface(GMvASCharacter*) const { return nullptr; }

    void LogScriptError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    GMvLog* GetLog() const { return pLog; }
    bool IsVerboseAction() const { return false; }
    bool IsVerboseActionErrors() const { return !SuppressActionErrors; }
    bool SuppressActionErrors = false;

    void Push(const GASValue& value) { Stack.push_back(value); }
    void Drop(unsigned count) { Stack.resize(count < Stack.size() ? Stack.size() - count : 0); }
    // The value at an absolute stack index; undefined past either end.
    const GASValue& Bottom(int index) const;
    // The slot at an absolute stack index; null past either end.
    GASValue* StackAt(int index);
    int GetTopIndex() const { return int(Stack.size()) - 1; }

    // Nested calls of script code, value conversions included (at most 255).
    uint16_t CallNesting = 0;

private:
    GASGlobalContext* pGlobalContext;
    GMvMovieRoot* pRoot;
    GMvASCharacter* pTarget;
    GMvLog* pLog;
    GASStringContext SC;
    std::vector<GASValue> Stack;
};

// The script world of a movie: its interned strings and built-in names, the
// global object, the built-in classes' prototypes and the registry of classes
// made on first use.
class GASGlobalContext : public GASStringBuiltinManager {
public:
    enum BuiltinClass { Class_Object = 1, Class_Sound = 8 };
    using ClassRegisterFunc = GASFunctionObject* (*)(GASGlobalContext* gc);

    // Strings come from heap (null: the global heap).
    explicit GASGlobalContext(GMemoryHeap* heap = nullptr);
    ~GASGlobalContext();

    GASObject* GetGlobal() const { return pGlobal.GetPtr(); }
    GASObject* GetPrototype(unsigned classId) const;
    void SetPrototype(unsigned classId, GASObject* proto);

    bool IsClassRegistered(const std::string& name) const { return Registry.count(name) != 0; }
    void AddBuiltinClassRegistry(const std::string& name, ClassRegisterFunc func) { Registry[name].Func = func; }
    // The class's constructor, made by its registered function on first use.
    GASFunctionObject* ResolveClass(const std::string& name);
    // The global function of that name (here: a registered class's
    // constructor), or an empty reference.
    GASFunctionRef ResolveFunctionName(const GASString& name) { return GASFunctionRef(ResolveClass(name.ToCStr())); }
    // How many times the registered function of the class has run.
    unsigned GetClassCreateCount(const std::string& name) const;

    // The movie the context serves; null once the movie has gone.
    void SetMovieRoot(GMvMovieRoot* root) { pMovieRoot = root; }
    GMvMovieRoot* GetMovieRoot() const { return pMovieRoot; }
    // Builds the global object and the built-in prototypes for the movie.
    void Init(GMvMovieRoot* root);
    // Empties the class tables; with rebuild a fresh global object follows,
    // without it the global object goes (restart and teardown).
    void PreClean(bool rebuild);
    // Registered classes stay until the tables are emptied.
    void UnregisterAllClasses() {}

private:
    struct ClassEntry {
        ClassRegisterFunc Func = nullptr;
        GPtr<GASObject> Constructor;
        unsigned Creations = 0;
    };
    void ReleaseTables();

    GPtr<GASObject> pGlobal;
    GMvMovieRoot* pMovieRoot = nullptr;  // not held
    std::map<unsigned, GPtr<GASObject>> Prototypes;
    std::map<std::string, ClassEntry> Registry;
};
