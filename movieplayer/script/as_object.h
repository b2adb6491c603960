#pragma once

// Placeholders of the script machine until it is built: values, objects with
// members and prototypes, native functions, the call record, the environment
// with its value stack and the global context with its class registry. Only
// what the built-in classes call is here; a native function stands in for
// every script function.

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/script/as_builtin_names.h"
#include "movieplayer/script/as_string.h"

class GASObject;
class GASEnvironment;
class GASGlobalContext;
class GASFunctionObject;
class GMvASCharacter;
class GMvMovieRoot;
class GMvLog;

class GASValue {
public:
    // CLASSNAME: a built-in class not made yet, named by its registry entry.
    enum Type { UNDEFINED, NULLTYPE, BOOLEAN, NUMBER, INTEGER, STRING, OBJECT, CHARACTER, CLASSNAME };

    GASValue() = default;
    explicit GASValue(bool b) : ValueType(BOOLEAN), BoolValue(b) {}
    explicit GASValue(double n) : ValueType(NUMBER), NumberValue(n) {}
    explicit GASValue(int i) : ValueType(INTEGER), NumberValue(i) {}
    explicit GASValue(const char* s) : ValueType(STRING), StringValue(s ? s : "") {}
    explicit GASValue(GASObject* object);
    explicit GASValue(GMvASCharacter* character) : ValueType(CHARACTER), pCharacter(character) {}
    static GASValue ClassName(const char* name)
    {
        GASValue v(name);
        v.ValueType = CLASSNAME;
        return v;
    }
    GASValue(const GASValue& other);
    GASValue& operator=(const GASValue& other);
    ~GASValue();

    Type GetType() const { return ValueType; }
    bool IsUndefined() const { return ValueType == UNDEFINED; }
    bool IsObject() const { return ValueType == OBJECT; }

    void SetUndefined() { *this = GASValue(); }
    void SetInt(int i) { *this = GASValue(i); }
    void SetNumber(double n) { *this = GASValue(n); }
    void SetBool(bool b) { *this = GASValue(b); }
    void SetAsObject(GASObject* object) { *this = GASValue(object); }

    double ToNumber(GASEnvironment* env) const;
    // Truncated toward zero; NaN and infinities give 0, out-of-range values wrap.
    int32_t ToInt32(GASEnvironment* env) const;
    std::string ToStringImpl(GASEnvironment* env) const;
    bool ToBool(GASEnvironment* env) const;
    // The character the value names (a character value only), or null.
    GMvASCharacter* ToASCharacter(GASEnvironment* env) const;
    GASObject* ToObject() const { return ValueType == OBJECT ? pObject : nullptr; }
    // The function the value holds, or null.
    GASFunctionObject* ToFunction(GASEnvironment* env) const;

private:
    Type ValueType = UNDEFINED;
    bool BoolValue = false;
    double NumberValue = 0;
    std::string StringValue;
    GASObject* pObject = nullptr;  // held
    GMvASCharacter* pCharacter = nullptr;
};

class GASObject : public GRefCountBase<GASObject, 2> {
public:
    enum ObjectType { Object_Object = 1, Object_Sprite = 2, Object_Function = 4, Object_Sound = 32 };

    GASObject() = default;
    explicit GASObject(GASObject* proto) : pProto(proto) {}
    ~GASObject() override = default;

    virtual ObjectType GetObjectType() const { return Object_Object; }
    // Own members, then the prototype chain.
    virtual bool GetMember(GASEnvironment* env, const std::string& name, GASValue* value);
    // Own members and the prototype chain, without getters.
    virtual bool GetMemberRaw(GASStringContext* sc, const std::string& name, GASValue* value);
    virtual bool SetMemberRaw(GASStringContext* sc, const std::string& name, const GASValue& value,
                              unsigned flags = 0);
    virtual bool SetMember(GASEnvironment*, const std::string& name, const GASValue& value)
    {
        return SetMemberRaw(nullptr, name, value, 0);
    }
    // Drops the references the object holds, for the collector.
    virtual void Finalize_GC() { Members.clear(); }
    virtual bool IsBuiltinPrototype() const { return false; }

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
// where the arguments stand on its stack.
class GASFnCall {
public:
    GASFnCall(GASValue* result, GASObject* thisPtr, GASEnvironment* env, int nargs, int firstArgBottomIndex)
        : Result(result), ThisPtr(thisPtr), Env(env), NArgs(nargs), FirstArgBottomIndex(firstArgBottomIndex)
    {
    }
    // Argument i (undefined past the last one).
    const GASValue& Arg(int i) const;

    GASValue* Result;
    GASObject* ThisPtr;
    GASEnvironment* Env;
    int NArgs;
    int FirstArgBottomIndex;
};

using GASCFunctionPtr = void (*)(const GASFnCall& fn);

class GASFunctionObject : public GASObject {
public:
    ObjectType GetObjectType() const override { return Object_Function; }
    virtual void Invoke(const GASFnCall& fn) = 0;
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

// Where a script runs: its movie, its target character, its log and its
// value stack.
class GASEnvironment {
public:
    GASEnvironment(GASGlobalContext* gc, GMvMovieRoot* root, GMvASCharacter* target, GMvLog* log)
        : pGlobalContext(gc), pRoot(root), pTarget(target), pLog(log), SC(gc)
    {
    }
    GMvMovieRoot* GetMovieRoot() const { return pRoot; }
    GMvASCharacter* GetTarget() const { return pTarget; }
    GASGlobalContext* GetGC() const { return pGlobalContext; }
    GASStringContext* GetSC() { return &SC; }
    void LogScriptError(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    void Push(const GASValue& value) { Stack.push_back(value); }
    void Drop(unsigned count) { Stack.resize(count < Stack.size() ? Stack.size() - count : 0); }
    // Value index places below the top (0: the top); undefined past the bottom.
    const GASValue& Bottom(int index) const;
    int GetTopIndex() const { return int(Stack.size()) - 1; }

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
