#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/lua/lua_compat.h"
#include "foundation/lua/lua_lib.h"
#include "foundation/maths.h"
#include "foundation/singleton.h"
#include "foundation/threads.h"

// A handle on a Lua state plus a cursor into its tables. Every reader returns
// a bool and never raises a Lua error; nothing is left on the stack by a read.
// Reads and writes are raw: a metamethod of the data could otherwise raise an
// error outside a protected call.
class LuaObject {
public:
    // GetCurrentType codes.
    enum {
        TYPE_USERDATA = 0,
        TYPE_NIL = 1,
        TYPE_NUMBER = 2,
        TYPE_STRING = 3,
        TYPE_TABLE = 4,
        TYPE_BOOLEAN = 5,
        TYPE_OTHER = 6
    };

    LuaObject();
    // Creates a state with the default libraries and runs the file through the cache.
    explicit LuaObject(const char* path);
    // Shares the other handle's state, with its own cursor at depth 0.
    LuaObject(const LuaObject& other);
    LuaObject& operator=(const LuaObject& other);
    ~LuaObject();

    void Reset(const LuaObject& other);
    void NewState(const std::vector<LibTypes>* libs);
    // Releases this handle's share of the state (the last share closes it).
    void CloseState();
    bool LoadFile(const char* path, const std::vector<LibTypes>* libs);
    bool DoFile(const char* path);
    // Developer only: off unless EnableDiskLoads(true) was called.
    bool LoadFileFromDisk(const char* path, const std::vector<LibTypes>* libs);
    static void EnableDiskLoads(bool enable);
    bool DoString(const char* chunk);
    bool CallFunction(const char*) { return true; }
    bool CallFunctionWithCheck(const char*) { return false; }

    lua_State* GetState() const { return mState; }
    int GetDepth() const { return mDepth; }

    bool PushTable(const char* name);
    bool PushTable(unsigned int index);
    bool PopTable();
    // Call PopIterator only after a PushIterator that returned true.
    bool PushIterator();
    bool IterNext();
    bool PopIterator();

    bool GetString(const char* name, char* buffer, unsigned int size);
    bool GetString(const char* name, std::string& out);
    bool GetStringHash(const char* name, unsigned int& hash);
    bool GetBool(const char* name, bool& out);
    bool GetNumber(const char* name, double& out);
    bool GetVector2(const char* name, float& x, float& y);
    bool GetVector4(const char* name, float& a, float& b, float& c, float& d);
    bool GetColour(const char* name, unsigned char& a, unsigned char& b, unsigned char& c, unsigned char& d);

    bool GetCurrentString(char* buffer, unsigned int size);
    bool GetCurrentString(std::string& out);
    bool GetCurrentBool(bool& out);
    bool GetCurrentVector2(float& x, float& y);
    bool GetCurrentKey(char* buffer, unsigned int size);
    int GetCurrentType();
    // 0 when the value on top is not a table.
    int GetCurrentTableSize();

    bool SetString(const char* name, const char* value);
    bool SetBool(const char* name, bool value);
    bool AddTable(const char* name);
    bool AddTable(unsigned int index);
    bool SetVector2(const char* name, float x, float y);
    bool Remove(const char* name);

    bool SaveToText(const char* path, const char* name);
    // Writes the stripped Lua 5.1 form of the text form.
    bool SaveToBinary(const char* path, const char* name);
    // The text form of the global table `name`: Lua that loads back to the
    // same keys and values. Empty, with a log line, when `name` is not a table
    // or the form cannot hold it (a line over 511 characters, nesting too deep).
    std::string SaveToString(const char* name);

private:
    struct IterFrame {
        int top;    // stack top before PushIterator
        int index;  // cursor to restore
        int depth;
        bool ended;
    };

    void Release();
    void Share(const LuaObject& other);
    // Index of the current table with `pushed` values pushed above the cursor.
    int TableIndex(int pushed) const;
    bool CurrentIsTable() const;
    void PushKey(const char* name);
    // Pushes the value of the current table at `name`; false (nothing pushed)
    // when the current value is not a table.
    bool PushField(const char* name);
    bool WritePairs(std::string& out, int depth, std::string& error);

    lua_State* mState = nullptr;
    int mIndex = LuaCompat::kGlobalsIndex;
    int* mShared = nullptr;
    int mDepth = 0;
    std::vector<IterFrame> mIterFrames;
};

// Turns a cached file's bytes into a chunk on the state's stack (or an error
// message); returns a Lua status. The cache is given one so that tests can
// stand in the middle of a compile.
class LuaChunkCompiler {
public:
    virtual ~LuaChunkCompiler() = default;
    virtual int Compile(lua_State* state, const std::vector<char>& bytes, const char* name) = 0;
};

// Process-wide cache of the bytes of every Lua file read, by path hash.
class LuaObjectManager : public cSingleton<LuaObjectManager> {
public:
    // Instructions one data file may run while it loads before the load
    // fails: a script that never ends must not hang a loader thread.
    static constexpr uint64_t kDefaultInstructionBudget = 100'000'000;

    // Without a compiler the bytes go to the Lua parser directly; a given one
    // must outlive the cache.
    explicit LuaObjectManager(uint64_t instructionBudget = kDefaultInstructionBudget,
                              LuaChunkCompiler* compiler = nullptr)
        : mInstructionBudget(instructionBudget), mCompiler(compiler)
    {
    }
    ~LuaObjectManager();
    LuaObjectManager(const LuaObjectManager&) = delete;
    LuaObjectManager& operator=(const LuaObjectManager&) = delete;

    bool LoadLuaObject(lua_State* state, const char* path);
    void ClearCache();
    size_t CachedFileCount();
    // 0 lifts the limit.
    void SetInstructionBudget(uint64_t instructions) { mInstructionBudget = instructions; }
    uint64_t GetInstructionBudget() const { return mInstructionBudget; }

private:
    std::atomic<uint64_t> mInstructionBudget;
    LuaChunkCompiler* mCompiler;
    // Shared, so a caller can compile and run a file after the lock is
    // dropped while ClearCache forgets it.
    std::map<unsigned int, std::shared_ptr<const std::vector<char>>> mFiles;
    cCriticalSection mLock;
};

// Typed readers over LuaObject. Numbers may be given as numeric strings;
// integer conversions truncate toward zero and wrap, never overflow.
namespace LuaHelper {

bool ReadNumber(LuaObject& lua, const char* name, double& out);
// Stores the case-blind hash of the key's string only when the key holds one:
// unlike LuaObject::GetStringHash, which writes 0, a missing key keeps the
// caller's default.
bool GetHashI(LuaObject& lua, const char* name, uint32_t& out);

template <typename T>
bool GetValue(LuaObject& lua, const char* name, T& out);

template <>
inline bool GetValue<bool>(LuaObject& lua, const char* name, bool& out)
{
    return lua.GetBool(name, out);
}
template <>
inline bool GetValue<std::string>(LuaObject& lua, const char* name, std::string& out)
{
    return lua.GetString(name, out);
}
template <>
inline bool GetValue<Vect2>(LuaObject& lua, const char* name, Vect2& out)
{
    return lua.GetVector2(name, out.x, out.y);
}

template <typename T>
bool GetValue(LuaObject& lua, const char* name, T& out)
{
    double number;
    if (!ReadNumber(lua, name, number)) return false;
    if constexpr (std::is_floating_point_v<T>) {
        out = T(number);
    } else {
        static_assert(std::is_integral_v<T>, "no Lua reader for this type");
        const uint64_t bits = uint64_t(LuaCompat::TruncateToInt64(number));
        if constexpr (std::is_same_v<T, short>) {
            out = short(int16_t(uint16_t(bits)));
        } else if constexpr (std::is_same_v<T, unsigned short>) {
            out = uint16_t(bits);
        } else if constexpr (std::is_signed_v<T>) {
            out = T(int32_t(uint32_t(bits)));  // int, long: 32 bits, sign-extended
        } else {
            out = T(uint32_t(bits));  // unsigned int, unsigned long: low 32 bits
        }
    }
    return true;
}

}  // namespace LuaHelper
