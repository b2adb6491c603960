#include "foundation/lua/lua_lib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/log.h"
#include "foundation/lua/lua_object.h"

std::vector<LibTypes>* DefaultLibTypes = nullptr;
LuaLibManager* LuaLibManager::ms_instance = nullptr;
std::map<const std::type_info*, LuaBinder::class_base*> LuaBinder::class_registry::classMap;

// ---------------------------------------------------------------------------
// Library manager

LuaLibManager::LuaLibManager() : mLibs(LIB_SLOT_COUNT, nullptr) {}

LuaLibManager::~LuaLibManager()
{
    for (LuaLib* lib : mLibs) delete lib;
}

bool LuaLibManager::Initialize()
{
    if (!ms_instance) {
        ms_instance = new LuaLibManager();
        DefaultLibTypes = new std::vector<LibTypes>();
    }
    LuaBinder::Initialize();
    return true;
}

bool LuaLibManager::Finalize()
{
    delete DefaultLibTypes;
    DefaultLibTypes = nullptr;
    delete ms_instance;
    ms_instance = nullptr;
    LuaBinder::Finalize();
    return true;
}

void LuaLibManager::RegisterLuaLib(LuaLib* lib, LibTypes slot, bool isDefault)
{
    if (slot < 0 || slot >= LIB_SLOT_COUNT) {
        db::Log(db::LUA5_ID, "LUA -- no library slot %d", int(slot));
        delete lib;
        return;
    }
    if (mLibs[slot] != lib) delete mLibs[slot];
    mLibs[slot] = lib;
    if (isDefault && DefaultLibTypes) DefaultLibTypes->push_back(slot);
}

void LuaLibManager::RegisterLuaObject(LuaObject& lua, const std::vector<LibTypes>& libs)
{
    lua_State* state = lua.GetState();
    if (!state) return;
    LuaCompat::OpenDataLibs(state);
    LuaCompat::SetTraceback(state);  // stands in for the debug library, which data never gets
    for (LibTypes slot : libs) {
        if (slot < 0 || slot >= LIB_SLOT_COUNT || !mLibs[slot]) {
            db::Log(db::LUA5_ID, "LUA -- library slot %d is empty", int(slot));
            continue;
        }
        mLibs[slot]->RegisterLua(lua);
    }
}

// ---------------------------------------------------------------------------
// Attribute library

namespace {

int LoadFileFunction(lua_State* state)
{
    if (lua_gettop(state) != 1 || lua_type(state, 1) != LUA_TSTRING)
        return luaL_error(state, "incorrect argument to function `LoadFile'");
    const char* path = lua_tostring(state, 1);
    LuaObjectManager* cache = LuaObjectManager::GetInstance();
    if (!cache || !cache->LoadLuaObject(state, path)) return luaL_error(state, "problem parsing nested file %s", path);
    return 0;
}

// Data files of one folder share a base: LoadBase "name" runs name.lua from
// the calling file's own folder. A plain name only, so data cannot reach
// other folders, and bases nest at most a few deep.
constexpr size_t kMaxBaseNameLength = 64;
constexpr int kMaxBaseDepth = 4;
const char kBaseDepthKey[] = "drask.LoadBase.depth";

// The chunk name of the Lua function that called the running C function
// (for a file: its path as loaded), or null.
const char* CallerChunkName(lua_State* state)
{
    lua_Debug info;
    if (!lua_getstack(state, 1, &info) || !lua_getinfo(state, "S", &info)) return nullptr;
    return info.source;
}

int LoadBaseFunction(lua_State* state)
{
    if (lua_gettop(state) != 1 || lua_type(state, 1) != LUA_TSTRING)
        return luaL_error(state, "incorrect argument to function `LoadBase'");
    size_t length = 0;
    const char* name = lua_tolstring(state, 1, &length);
    bool plain = length > 0 && length <= kMaxBaseNameLength;
    for (size_t i = 0; plain && i < length; ++i) {
        const char c = name[i];
        plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
    if (!plain) return luaL_error(state, "LoadBase: \"%s\" is not a plain file name", name);
    const char* caller = CallerChunkName(state);
    const size_t callerLength = caller ? std::strlen(caller) : 0;
    if (callerLength < 4 || std::strcmp(caller + callerLength - 4, ".lua") != 0)
        return luaL_error(state, "LoadBase \"%s\": only a data file may load a base", name);
    // A plain buffer: a Lua error unwinds past this frame without destructors.
    char path[512];
    size_t folder = callerLength;
    while (folder > 0 && caller[folder - 1] != '/' && caller[folder - 1] != '\\') --folder;
    if (folder + length + sizeof(".lua") > sizeof(path))
        return luaL_error(state, "LoadBase \"%s\": the path is too long", name);
    std::memcpy(path, caller, folder);
    std::memcpy(path + folder, name, length);
    std::memcpy(path + folder + length, ".lua", sizeof(".lua"));

    lua_getfield(state, LUA_REGISTRYINDEX, kBaseDepthKey);
    const int depth = int(lua_tointeger(state, -1));
    lua_pop(state, 1);
    if (depth >= kMaxBaseDepth) return luaL_error(state, "LoadBase \"%s\": bases nest too deep", name);
    lua_pushinteger(state, depth + 1);
    lua_setfield(state, LUA_REGISTRYINDEX, kBaseDepthKey);
    LuaObjectManager* cache = LuaObjectManager::GetInstance();
    const bool loaded = cache && cache->LoadLuaObject(state, path);
    lua_pushinteger(state, depth);
    lua_setfield(state, LUA_REGISTRYINDEX, kBaseDepthKey);
    if (!loaded) return luaL_error(state, "LoadBase: problem loading %s", path);
    return 0;
}

int LuaErrorFunction(lua_State* state)
{
    luaL_checkstring(state, 1);
    if (lua_gettop(state) != 1) return luaL_argerror(state, 2, "exactly one string expected");
    return lua_error(state);
}

int PrintFunction(lua_State* state)
{
    if (lua_gettop(state) != 1 || !lua_isstring(state, 1))
        return luaL_error(state, "incorrect argument to function `Print'");
    lua_pushvalue(state, 1);  // convert a copy, not the argument
    db::Log(db::LUA5_ID, "%s", lua_tostring(state, -1));
    return 0;
}

class LuaLibAttrib : public LuaLib {
public:
    void RegisterLua(LuaObject& lua) override
    {
        lua_State* state = lua.GetState();
        lua_register(state, "LoadFile", &LoadFileFunction);
        lua_register(state, "LoadBase", &LoadBaseFunction);
        lua_register(state, "LuaError", &LuaErrorFunction);
        lua_register(state, "Print", &PrintFunction);
    }
};

}  // namespace

void RegisterLuaAttribFunctions()
{
    if (LuaLibManager::i()) LuaLibManager::i()->RegisterLuaLib(new LuaLibAttrib(), LIB_ATTRIB, true);
}

// ---------------------------------------------------------------------------
// Panic handler and compiled chunks

int LuaLibs::Panic(lua_State* state)
{
    const char* message = lua_isstring(state, -1) ? lua_tostring(state, -1) : "unknown lua error";
    std::printf("LUA ERROR: %s - exiting\n", message);
    std::fflush(stdout);
    std::abort();
}

namespace {

int WriteBlock(lua_State*, const void* data, size_t size, void* out)
{
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return 0;
}

// Reads a dumped chunk with every read checked; the first overrun sticks.
class ChunkReader {
public:
    explicit ChunkReader(const std::string& bytes) : mBytes(bytes) {}

    bool Take(size_t n, std::string* out)
    {
        if (mFailed || n > mBytes.size() - mPos) {
            mFailed = true;
            return false;
        }
        if (out) out->append(mBytes, mPos, n);
        mPos += n;
        return true;
    }
    // A count in the chunk's int size (little-endian, as the header checked).
    bool Count(size_t intSize, uint64_t& value)
    {
        std::string raw;
        if (!Take(intSize, &raw)) return false;
        value = 0;
        for (size_t i = 0; i < intSize; ++i) value |= uint64_t(uint8_t(raw[i])) << (8 * i);
        if (intSize < 8 && (value >> (8 * intSize - 1)) & 1) mFailed = true;  // negative
        return !mFailed && value <= mBytes.size();                            // never more items than bytes
    }
    bool Failed() const { return mFailed; }
    bool AtEnd() const { return mPos == mBytes.size(); }

private:
    const std::string& mBytes;
    size_t mPos = 0;
    bool mFailed = false;
};

struct ChunkSizes {
    size_t intSize, sizeT, instruction, number;
};

void PutCount(std::string& out, size_t width, uint64_t value)
{
    for (size_t i = 0; i < width; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

bool SkipString(ChunkReader& in, const ChunkSizes& sizes, std::string* out)
{
    uint64_t length;
    std::string raw;
    if (!in.Take(sizes.sizeT, &raw)) return false;
    length = 0;
    for (size_t i = 0; i < sizes.sizeT; ++i) length |= uint64_t(uint8_t(raw[i])) << (8 * i);
    if (out) *out += raw;
    return in.Take(size_t(length), out);
}

bool StripFunction(ChunkReader& in, const ChunkSizes& sizes, std::string& out, int level)
{
    if (level > 200) return false;
    if (!SkipString(in, sizes, nullptr)) return false;
    static const char kSource[] = "=(none)";
    if (level == 0) {
        PutCount(out, sizes.sizeT, sizeof(kSource));
        out.append(kSource, sizeof(kSource));  // with its terminator, as the format stores it
    } else {
        PutCount(out, sizes.sizeT, 0);  // nested functions inherit the source
    }
    // Line defined, last line defined, then four one-byte fields.
    if (!in.Take(2 * sizes.intSize + 4, &out)) return false;
    uint64_t n;
    if (!in.Count(sizes.intSize, n)) return false;
    PutCount(out, sizes.intSize, n);
    if (n > (SIZE_MAX / sizes.instruction) || !in.Take(size_t(n) * sizes.instruction, &out)) return false;
    if (!in.Count(sizes.intSize, n)) return false;
    PutCount(out, sizes.intSize, n);
    for (uint64_t i = 0; i < n; ++i) {
        std::string type;
        if (!in.Take(1, &type)) return false;
        out += type;
        switch (type[0]) {
            case LUA_TNIL:
                break;
            case LUA_TBOOLEAN:
                if (!in.Take(1, &out)) return false;
                break;
            case LUA_TNUMBER:
                if (!in.Take(sizes.number, &out)) return false;
                break;
            case LUA_TSTRING:
                if (!SkipString(in, sizes, &out)) return false;
                break;
            default:
                return false;
        }
    }
    if (!in.Count(sizes.intSize, n)) return false;
    PutCount(out, sizes.intSize, n);
    for (uint64_t i = 0; i < n; ++i)
        if (!StripFunction(in, sizes, out, level + 1)) return false;
    // Debug records: line information, local names, upvalue names.
    if (!in.Count(sizes.intSize, n) || n > SIZE_MAX / sizes.intSize || !in.Take(size_t(n) * sizes.intSize, nullptr))
        return false;
    if (!in.Count(sizes.intSize, n)) return false;
    for (uint64_t i = 0; i < n; ++i)
        if (!SkipString(in, sizes, nullptr) || !in.Take(2 * sizes.intSize, nullptr)) return false;
    if (!in.Count(sizes.intSize, n)) return false;
    for (uint64_t i = 0; i < n; ++i)
        if (!SkipString(in, sizes, nullptr)) return false;
    for (int i = 0; i < 3; ++i) PutCount(out, sizes.intSize, 0);
    return !in.Failed();
}

}  // namespace

bool LuaLibs::StripChunk(const std::string& chunk, std::string& out)
{
    out.clear();
    constexpr size_t kHeader = 12;
    if (chunk.size() < kHeader || chunk.compare(0, 4, LUA_SIGNATURE) != 0 || uint8_t(chunk[4]) != 0x51 ||
        chunk[5] != 0 || chunk[6] != 1)
        return false;  // only the little-endian official format of 5.1
    const ChunkSizes sizes{uint8_t(chunk[7]), uint8_t(chunk[8]), uint8_t(chunk[9]), uint8_t(chunk[10])};
    if (sizes.intSize == 0 || sizes.intSize > 8 || sizes.sizeT == 0 || sizes.sizeT > 8 || sizes.instruction == 0 ||
        sizes.number == 0)
        return false;
    ChunkReader in(chunk);
    if (!in.Take(kHeader, &out)) return false;
    if (!StripFunction(in, sizes, out, 0) || !in.AtEnd()) {
        out.clear();
        return false;
    }
    return true;
}

std::string LuaLibs::CompileStripped(const char* text, size_t size)
{
    std::string dumped;
    std::string stripped;
    lua_State* state = LuaCompat::NewState();
    if (!state) return stripped;
    lua_atpanic(state, &LuaLibs::Panic);
    if (LuaCompat::LoadBuffer(state, text, size, "=(none)") != 0) {
        db::Log(db::LUA5_ID, "LUA -- cannot compile the saved table: %s", lua_tostring(state, -1));
    } else {
        lua_dump(state, &WriteBlock, &dumped);
        if (!StripChunk(dumped, stripped)) db::Log(db::LUA5_ID, "LUA -- cannot strip the compiled table");
    }
    lua_close(state);
    return stripped;
}

// ---------------------------------------------------------------------------
// Class registry and type checks

void LuaBinder::Initialize() {}

void LuaBinder::Finalize()
{
    for (auto& entry : class_registry::classMap) delete entry.second;
    class_registry::classMap.clear();
}

const char* LuaBinder::GetTypeName(int type)
{
    static const char* const kNames[] = {"nil",   "bool",     "lt-userdata", "number", "string",
                                         "table", "function", "userdata",    "thread"};
    return type >= 0 && type <= 8 ? kNames[type] : "unknown-type";
}

void LuaBinder::CheckType(lua_State* state, int index, int expectedType)
{
    const int type = lua_type(state, index);
    if (type != expectedType)
        luaL_error(state, "expected type %s, got %s", GetTypeName(expectedType), GetTypeName(type));
}

void LuaBinder::PrintStack(lua_State* state)
{
    const int top = lua_gettop(state);
    for (int i = 1; i <= top; ++i) db::Log(db::LUA5_ID, "%d: %s", -i, GetTypeName(lua_type(state, -i)));
    db::Log(db::LUA5_ID, "\n");
}
