#pragma once

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/lua/lua_compat.h"

class LuaObject;

// Library slots. Slot 0 is the attribute library, slot 2 the developer command library.
enum LibTypes : int { LIB_ATTRIB = 0, LIB_UNUSED_1 = 1, LIB_DRASK = 2, LIB_UNUSED_3 = 3, LIB_SLOT_COUNT = 4 };

class LuaLib {
public:
    virtual ~LuaLib() = default;
    virtual void RegisterLua(LuaObject& lua) = 0;
};

// The slots registered as default, in registration order; exists while the manager does.
extern std::vector<LibTypes>* DefaultLibTypes;

class LuaLibManager {
public:
    static bool Initialize();
    static bool Finalize();
    static LuaLibManager* i() { return ms_instance; }

    // Takes ownership of `lib`.
    void RegisterLuaLib(LuaLib* lib, LibTypes slot, bool isDefault);
    // Opens the data libraries, then registers the listed slots in list order.
    void RegisterLuaObject(LuaObject& lua, const std::vector<LibTypes>& libs);

    static LuaLibManager* ms_instance;

private:
    LuaLibManager();
    ~LuaLibManager();

    std::vector<LuaLib*> mLibs;
};

// Registers the attribute library (LoadFile, LoadBase, LuaError, Print) in slot 0 as default.
void RegisterLuaAttribFunctions();

namespace LuaLibs {
// The handler installed with lua_atpanic in every state a LuaObject makes.
int Panic(lua_State* state);
// Compiles `text` in a fresh state without libraries and returns its compiled
// form with every debug record removed, or an empty string on failure (the
// log says why).
std::string CompileStripped(const char* text, size_t size);
// Rewrites a dumped Lua 5.1 chunk without line information, local names or
// upvalue names and with the source "=(none)". False on a malformed chunk.
bool StripChunk(const std::string& chunk, std::string& out);
}  // namespace LuaLibs

namespace LuaBinder {

class class_base {
public:
    virtual ~class_base() = default;
    virtual void register_table(lua_State* state, void* object, bool gc) = 0;
    // The registry metatable names of owned and borrowed objects, by which
    // argument readers recognise a genuine object of the class.
    virtual const char* class_name() const = 0;
    virtual const char* borrowed_name() const = 0;
};

struct class_registry {
    static std::map<const std::type_info*, class_base*> classMap;
};

void Initialize();
void Finalize();
// Raises "expected type %s, got %s" when the slot's type differs.
void CheckType(lua_State* state, int index, int expectedType);
const char* GetTypeName(int type);
void PrintStack(lua_State* state);

}  // namespace LuaBinder
