#include "foundation/lua/lua_compat.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/memory_manager.h"

namespace LuaCompat {

namespace {

// Reallocation as the hooks define it: allocate, copy the smaller size, free.
void* Allocate(void*, void* block, size_t oldSize, size_t newSize)
{
    if (newSize == 0) {
        if (block) CustomCFree(block);
        return nullptr;
    }
    if (newSize > size_t(INT_MAX)) return nullptr;
    void* fresh = CustomCAlloc(nullptr, int(newSize));
    if (!fresh) return nullptr;
    if (block) {
        std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
        CustomCFree(block);
    }
    return fresh;
}

// The budget of the innermost budgeted call on this thread: a hook has no
// user data, and the calls it counts run on the thread that made them.
struct Budget {
    uint64_t total = 0;
    uint64_t left = 0;
    bool spent = false;
};
thread_local Budget* tBudget = nullptr;

void CountInstructions(lua_State* state, lua_Debug*)
{
    ChargeBudget(state, uint64_t(kBudgetStep));
}

}  // namespace

void ChargeBudget(lua_State* state, uint64_t steps)
{
    Budget* budget = tBudget;
    if (!budget) return;
    if (!budget->spent) {
        if (budget->left > steps) {
            budget->left -= steps;
            return;
        }
        budget->spent = true;
        lua_sethook(state, &CountInstructions, LUA_MASKCOUNT, 1);
    }
    // Lua's own formatter has no 64-bit conversion; no position is added, so
    // the load's line names the file once.
    char message[64];
    std::snprintf(message, sizeof message, "instruction budget of %llu exceeded",
                  static_cast<unsigned long long>(budget->total));
    lua_pushstring(state, message);
    lua_error(state);
}

namespace {

void OpenLib(lua_State* state, lua_CFunction open, const char* name)
{
    lua_pushcfunction(state, open);
    lua_pushstring(state, name);
    lua_call(state, 1, 0);
}

}  // namespace

lua_State* NewState()
{
    return lua_newstate(&Allocate, nullptr);
}

void OpenDataLibs(lua_State* state)
{
    OpenLib(state, luaopen_base, "");
    OpenLib(state, luaopen_table, LUA_TABLIBNAME);
    OpenLib(state, luaopen_string, LUA_STRLIBNAME);
    OpenLib(state, luaopen_math, LUA_MATHLIBNAME);
    static const char* const kRemoved[] = {"dofile", "loadfile", "loadstring", "load"};
    for (const char* name : kRemoved) {
        lua_pushnil(state);
        lua_setfield(state, kGlobalsIndex, name);
    }
    // string.dump would hand data a way to make binary chunks.
    lua_getfield(state, kGlobalsIndex, LUA_STRLIBNAME);
    if (lua_istable(state, -1)) {
        lua_pushnil(state);
        lua_setfield(state, -2, "dump");
    }
    lua_pop(state, 1);
    OpenBoundedPatterns(state);
}

void SetTraceback(lua_State* state)
{
    lua_pushcfunction(state, &Traceback);
    lua_setfield(state, kGlobalsIndex, "_TRACEBACK");
}

int Traceback(lua_State* state)
{
    if (!lua_isstring(state, 1)) return 1;  // keep a non-text error object as it is
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    luaL_addvalue(&buffer);  // moves the message (the top) into the buffer
    luaL_addstring(&buffer, "\nstack traceback:");
    lua_Debug info;
    // Level 0 is this handler; at most 20 frames.
    for (int level = 1; level <= 20 && lua_getstack(state, level, &info); ++level) {
        lua_getinfo(state, "Sln", &info);
        char line[256];
        if (info.currentline > 0)
            snprintf(line, sizeof(line), "\n\t%s:%d:", info.short_src, info.currentline);
        else
            snprintf(line, sizeof(line), "\n\t%s:", info.short_src);
        luaL_addstring(&buffer, line);
        if (info.name) {
            snprintf(line, sizeof(line), " in function '%s'", info.name);
            luaL_addstring(&buffer, line);
        } else if (*info.what == 'm') {
            luaL_addstring(&buffer, " in main chunk");
        }
    }
    luaL_pushresult(&buffer);
    return 1;
}

std::size_t TableLength(lua_State* state, int index)
{
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(state) + index + 1;
    lua_pushliteral(state, "n");
    lua_rawget(state, index);  // raw: a metamethod of the data could raise outside a protected call
    std::size_t length;
    if (lua_type(state, -1) == LUA_TNUMBER) {
        const int64_t n = TruncateToInt64(lua_tonumber(state, -1));
        length = n > 0 ? std::size_t(n) : 0;
    } else {
        length = lua_objlen(state, index);
    }
    lua_pop(state, 1);
    return length;
}

bool IsBinaryChunk(const char* data, std::size_t size)
{
    return size > 0 && data[0] == LUA_SIGNATURE[0];
}

int LoadBuffer(lua_State* state, const char* data, std::size_t size, const char* name)
{
    if (IsBinaryChunk(data, size)) {
        lua_pushstring(state, "binary chunks are refused");
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(state, data, size, name);
}

int64_t TruncateToInt64(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return int64_t(value);
}

int PCallWithBudget(lua_State* state, int nargs, int nresults, int handler, uint64_t budget)
{
    if (budget == 0) return lua_pcall(state, nargs, nresults, handler);
    const lua_Hook previousHook = lua_gethook(state);
    const int previousMask = lua_gethookmask(state);
    const int previousCount = lua_gethookcount(state);
    Budget* const outer = tBudget;
    Budget own{budget, budget, false};
    tBudget = &own;
    lua_sethook(state, &CountInstructions, LUA_MASKCOUNT, kBudgetStep);
    const int status = lua_pcall(state, nargs, nresults, handler);
    lua_sethook(state, previousHook, previousMask, previousCount);
    tBudget = outer;
    return status;
}

}  // namespace LuaCompat
