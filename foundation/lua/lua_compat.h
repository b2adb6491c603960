#pragma once

#include <cstddef>
#include <cstdint>

#include <lua.hpp>

// The one place that knows which Lua the program links. Data was written for
// the older language; the linked library is Lua 5.1. Everything else reaches
// Lua's C API through LuaObject, LuaBinder or these helpers.
namespace LuaCompat {

// The globals pseudo-index of the linked library.
constexpr int kGlobalsIndex = LUA_GLOBALSINDEX;

// A state whose allocation goes through the program's Lua hooks.
lua_State* NewState();

// Opens base, table, string and math through calls, then removes what a data
// state must not have: chunk loaders that bypass the file cache or accept
// binary chunks. No io, os, package or debug library is ever opened. The
// string library's find, match, gmatch and gsub are the bounded ones below.
void OpenDataLibs(lua_State* state);

// Replaces string.find, match, gmatch and gsub with versions that match the
// same patterns but charge each matching step to the running budget (see
// PCallWithBudget): the library's own backtrack inside one C call, out of
// reach of the count hook.
void OpenBoundedPatterns(lua_State* state);

// Sets the global _TRACEBACK to the C traceback below (the message handler
// DoString uses when the state was made with a library list).
void SetTraceback(lua_State* state);

// Message handler: the message followed by a stack traceback.
int Traceback(lua_State* state);

// Table size as the data expects it: a numeric field "n" wins, else the border.
std::size_t TableLength(lua_State* state, int index);

// Compiles text; a binary chunk is refused with a syntax error whose message
// says so (the library has no bytecode verifier).
int LoadBuffer(lua_State* state, const char* data, std::size_t size, const char* name);

bool IsBinaryChunk(const char* data, std::size_t size);

// lua_pcall under an instruction budget (0: none), counted in steps of
// kBudgetStep instructions. Over the budget the call fails with the error
// "instruction budget of <n> exceeded"; from then on every instruction raises
// it again, so a script cannot catch it and carry on. Coroutines the call
// creates share the budget. The state's own hook is restored afterwards.
constexpr int kBudgetStep = 1000;
int PCallWithBudget(lua_State* state, int nargs, int nresults, int handler, uint64_t budget);

// Charges work done inside a C function to the innermost budget of this
// thread, raising the budget error once it is spent; nothing without one.
void ChargeBudget(lua_State* state, uint64_t steps);

// Number conversions that never rely on undefined behaviour: truncation toward
// zero, NaN gives 0, values beyond the 64-bit range saturate.
int64_t TruncateToInt64(double value);

}  // namespace LuaCompat
