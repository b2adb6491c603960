#include "foundation/lua/lua_object.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <physfs.h>

#include "foundation/file_util.h"
#include "foundation/hash.h"
#include "foundation/log.h"

namespace {

std::atomic<bool> sDiskLoadsEnabled{false};

// A number or a string that converts to one; the value at `index` is unchanged.
bool ToNumber(lua_State* state, int index, double& out)
{
    if (!lua_isnumber(state, index)) return false;
    out = lua_tonumber(state, index);
    return true;
}

// Copies the text form of a string or number at the top without converting
// the stack slot in place.
const char* TopText(lua_State* state)
{
    if (lua_type(state, -1) == LUA_TSTRING) return lua_tostring(state, -1);
    if (lua_type(state, -1) != LUA_TNUMBER) return nullptr;
    lua_pushvalue(state, -1);
    lua_replace(state, -2);  // the pushed copy is ours to convert
    return lua_tostring(state, -1);
}

void CopyText(const char* text, char* buffer, unsigned int size)
{
    snprintf(buffer, size, "%s", text);
    buffer[size - 1] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// State and sharing

LuaObject::LuaObject() : mShared(new int(1)) {}

LuaObject::LuaObject(const char* path) : mShared(new int(1))
{
    LoadFile(path, DefaultLibTypes);
}

LuaObject::LuaObject(const LuaObject& other)
{
    Share(other);
}

LuaObject& LuaObject::operator=(const LuaObject& other)
{
    Reset(other);
    return *this;
}

LuaObject::~LuaObject()
{
    Release();
}

void LuaObject::Release()
{
    if (mShared && --*mShared == 0) {
        if (mState) lua_close(mState);
        delete mShared;
    }
    mShared = nullptr;
    mState = nullptr;
    mIndex = LuaCompat::kGlobalsIndex;
    mDepth = 0;
    mIterFrames.clear();
}

void LuaObject::Share(const LuaObject& other)
{
    mState = other.mState;
    mShared = other.mShared;
    ++*mShared;
    mIndex = LuaCompat::kGlobalsIndex;
    mDepth = 0;
    mIterFrames.clear();
}

void LuaObject::Reset(const LuaObject& other)
{
    if (&other == this || other.mShared == mShared) {
        mIndex = LuaCompat::kGlobalsIndex;
        mDepth = 0;
        mIterFrames.clear();
        return;
    }
    Release();
    Share(other);
}

void LuaObject::CloseState()
{
    Release();
    mShared = new int(1);
}

void LuaObject::NewState(const std::vector<LibTypes>* libs)
{
    CloseState();
    mState = LuaCompat::NewState();
    if (!mState) {
        db::Log(db::LUA5_ID, "LUA -- cannot create a state");
        return;
    }
    lua_atpanic(mState, &LuaLibs::Panic);
    if (libs && LuaLibManager::i()) LuaLibManager::i()->RegisterLuaObject(*this, *libs);
    // Reopened so that a library cannot leave the standard functions replaced.
    LuaCompat::OpenDataLibs(mState);
}

bool LuaObject::LoadFile(const char* path, const std::vector<LibTypes>* libs)
{
    if (!mState) NewState(libs);
    return DoFile(path);
}

bool LuaObject::DoFile(const char* path)
{
    if (!mState) return false;
    LuaObjectManager* cache = LuaObjectManager::GetInstance();
    if (!cache) {
        db::Log(db::LUA5_ID, "LUA -- no file cache to load %s", path ? path : "(null)");
        return false;
    }
    return cache->LoadLuaObject(mState, path);
}

void LuaObject::EnableDiskLoads(bool enable)
{
    sDiskLoadsEnabled = enable;
}

bool LuaObject::LoadFileFromDisk(const char* path, const std::vector<LibTypes>* libs)
{
    if (!path) return false;
    if (!sDiskLoadsEnabled) {
        db::Log(db::LUA5_ID, "LUA -- loading from disk is off: %s", path);
        return false;
    }
    NewState(libs);
    if (!mState) return false;
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool ok = in.good() || in.eof();
    if (ok && LuaCompat::LoadBuffer(mState, text.data(), text.size(), path) == 0) {
        ok = lua_pcall(mState, 0, 0, 0) == 0;
        if (!ok) {
            db::Log(db::LUA5_ID, "Error loading %s: %s", path, lua_tostring(mState, -1));
        }
    } else if (ok) {
        db::Log(db::LUA5_ID, "Error loading %s: %s", path, lua_tostring(mState, -1));
        ok = false;
    }
    if (!ok) CloseState();
    return ok;
}

bool LuaObject::DoString(const char* chunk)
{
    if (!mState || !chunk) return false;
    const int top = lua_gettop(mState);
    int status = LuaCompat::LoadBuffer(mState, chunk, std::strlen(chunk), chunk);
    if (status != 0) {
        db::Log(db::LUA5_ID, "Error %d loading lua chunk '%s': %s", status, chunk, lua_tostring(mState, -1));
        lua_settop(mState, top);
        return false;
    }
    lua_getfield(mState, LuaCompat::kGlobalsIndex, "_TRACEBACK");
    int handler = 0;
    if (lua_isfunction(mState, -1)) {
        lua_insert(mState, -2);
        handler = lua_gettop(mState) - 1;
    } else {
        lua_pop(mState, 1);
    }
    status = lua_pcall(mState, 0, 0, handler);
    if (status != 0) {
        const char* message = lua_tostring(mState, -1);
        db::Log(db::LUA5_ID, "Error %d running lua chunk '%s': %s", status, chunk, message ? message : "?");
    }
    lua_settop(mState, top);
    return status == 0;
}

// ---------------------------------------------------------------------------
// Cursor

int LuaObject::TableIndex(int pushed) const
{
    return mIndex == LuaCompat::kGlobalsIndex ? mIndex : -1 - pushed;
}

bool LuaObject::CurrentIsTable() const
{
    return mState && lua_istable(mState, TableIndex(0));
}

void LuaObject::PushKey(const char* name)
{
    if (name[0] >= '0' && name[0] <= '9')
        lua_pushnumber(mState, lua_Number(std::strtol(name, nullptr, 10)));
    else
        lua_pushstring(mState, name);
}

bool LuaObject::PushField(const char* name)
{
    if (!name || !CurrentIsTable()) return false;
    PushKey(name);
    lua_rawget(mState, TableIndex(1));
    return true;
}

bool LuaObject::PushTable(const char* name)
{
    if (!name || !mState) return false;
    if (!CurrentIsTable()) {
        db::Log(db::LUA5_ID, "LUA -- incorrect use of PushTable/PopTable");
        return false;
    }
    // Nested readers may push deeper than the stack the state guarantees.
    if (!lua_checkstack(mState, 4)) return false;
    PushKey(name);
    lua_rawget(mState, TableIndex(1));
    if (!lua_istable(mState, -1)) {
        lua_pop(mState, 1);
        return false;
    }
    ++mDepth;
    mIndex = -2;
    return true;
}

bool LuaObject::PushTable(unsigned int index)
{
    if (!mState) return false;
    if (!CurrentIsTable()) {
        db::Log(db::LUA5_ID, "LUA -- incorrect use of PushTable/PopTable");
        return false;
    }
    if (!lua_checkstack(mState, 4)) return false;
    lua_rawgeti(mState, TableIndex(0), int(index));
    if (!lua_istable(mState, -1)) {
        lua_pop(mState, 1);
        return false;
    }
    ++mDepth;
    mIndex = -2;
    return true;
}

bool LuaObject::PopTable()
{
    if (!mState || mDepth <= 0) return true;
    lua_pop(mState, 1);
    --mDepth;
    // Inside an iteration the current pair's value is current again.
    if (mDepth == 0 && mIterFrames.empty()) mIndex = LuaCompat::kGlobalsIndex;
    return true;
}

bool LuaObject::PushIterator()
{
    if (!CurrentIsTable() || !lua_checkstack(mState, 4)) return false;
    const int top = lua_gettop(mState);
    const int table = TableIndex(0);
    lua_pushnil(mState);
    if (!lua_next(mState, table == LuaCompat::kGlobalsIndex ? table : table - 1)) {
        lua_settop(mState, top);
        return false;
    }
    mIterFrames.push_back({top, mIndex, mDepth, false});
    mIndex = -2;
    return true;
}

bool LuaObject::IterNext()
{
    if (!mState || mIterFrames.empty()) return false;
    IterFrame& frame = mIterFrames.back();
    if (frame.ended) return false;
    // Key at top+1, value at top+2 (the table sits at top or is the globals):
    // drop the value and whatever a caller left above it.
    lua_settop(mState, frame.top + 1);
    if (!lua_next(mState, frame.index == LuaCompat::kGlobalsIndex ? frame.index : -2)) {
        // The stack is back at the frame's top; PopIterator finds it there.
        frame.ended = true;
        mIndex = frame.index;
        mDepth = frame.depth;
        return false;
    }
    mIndex = -2;
    mDepth = frame.depth;
    return true;
}

bool LuaObject::PopIterator()
{
    if (!mState || mIterFrames.empty()) return true;
    const IterFrame frame = mIterFrames.back();
    mIterFrames.pop_back();
    lua_settop(mState, frame.top);
    mIndex = frame.index;
    mDepth = frame.depth;
    return true;
}

// ---------------------------------------------------------------------------
// Reads of named fields

bool LuaObject::GetString(const char* name, char* buffer, unsigned int size)
{
    if (!buffer || size == 0 || !mState) return false;
    const int top = lua_gettop(mState);
    bool ok = false;
    if (PushField(name)) {
        if (const char* text = TopText(mState)) {
            CopyText(text, buffer, size);
            ok = true;
        }
    }
    lua_settop(mState, top);
    return ok;
}

bool LuaObject::GetString(const char* name, std::string& out)
{
    if (!mState) return false;
    const int top = lua_gettop(mState);
    bool ok = false;
    if (PushField(name)) {
        if (const char* text = TopText(mState)) {
            out.assign(text, lua_objlen(mState, -1));
            ok = true;
        }
    }
    lua_settop(mState, top);
    return ok;
}

bool LuaObject::GetStringHash(const char* name, unsigned int& hash)
{
    std::string value;
    if (!GetString(name, value)) {
        hash = 0;
        return false;
    }
    hash = Util::HashI(value.c_str());
    return true;
}

bool LuaObject::GetBool(const char* name, bool& out)
{
    if (!mState) return false;
    const int top = lua_gettop(mState);
    bool ok = false;
    if (PushField(name) && lua_type(mState, -1) == LUA_TBOOLEAN) {
        out = lua_toboolean(mState, -1) != 0;
        ok = true;
    }
    lua_settop(mState, top);
    return ok;
}

bool LuaObject::GetNumber(const char* name, double& out)
{
    if (!mState) return false;
    const int top = lua_gettop(mState);
    const bool ok = PushField(name) && ToNumber(mState, -1, out);
    lua_settop(mState, top);
    return ok;
}

namespace {

// Reads entries 1..count of the table at `index` into outputs in order,
// stopping at the first entry that is not a number.
template <typename Assign>
bool ReadEntries(lua_State* state, int index, int count, Assign assign)
{
    if (!lua_istable(state, index)) return false;
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(state, index, i);
        double number;
        const bool ok = ToNumber(state, -1, number);
        lua_pop(state, 1);
        if (!ok) return false;
        assign(i - 1, number);
    }
    return true;
}

}  // namespace

bool LuaObject::GetVector2(const char* name, float& x, float& y)
{
    if (!mState) return false;
    const int top = lua_gettop(mState);
    float* out[] = {&x, &y};
    const bool ok = PushField(name) && ReadEntries(mState, -1, 2, [&](int i, double v) { *out[i] = float(v); });
    lua_settop(mState, top);
    return ok;
}

bool LuaObject::GetVector4(const char* name, float& a, float& b, float& c, float& d)
{
    if (!mState) return false;
    const int top = lua_gettop(mState);
    float* out[] = {&a, &b, &c, &d};
    const bool ok = PushField(name) && ReadEntries(mState, -1, 4, [&](int i, double v) { *out[i] = float(v); });
    lua_settop(mState, top);
    return ok;
}

bool LuaObject::GetColour(const char* name, unsigned char& a, unsigned char& b, unsigned char& c, unsigned char& d)
{
    if (!mState) return false;
    const int top = lua_gettop(mState);
    unsigned char* out[] = {&a, &b, &c, &d};
    const bool ok = PushField(name) && ReadEntries(mState, -1, 4, [&](int i, double v) {
                        *out[i] = uint8_t(uint64_t(LuaCompat::TruncateToInt64(v)));  // to 16 bits, then the low 8
                    });
    lua_settop(mState, top);
    return ok;
}

// ---------------------------------------------------------------------------
// Reads of the current pair

bool LuaObject::GetCurrentString(char* buffer, unsigned int size)
{
    if (!mState || !buffer || size == 0 || lua_gettop(mState) == 0) return false;
    lua_pushvalue(mState, -1);
    const char* text = TopText(mState);
    if (text) CopyText(text, buffer, size);
    lua_pop(mState, 1);
    return text != nullptr;
}

bool LuaObject::GetCurrentString(std::string& out)
{
    if (!mState || lua_gettop(mState) == 0) return false;
    lua_pushvalue(mState, -1);
    const char* text = TopText(mState);
    if (text) out.assign(text, lua_objlen(mState, -1));
    lua_pop(mState, 1);
    return text != nullptr;
}

bool LuaObject::GetCurrentBool(bool& out)
{
    out = mState && lua_gettop(mState) > 0 && lua_toboolean(mState, -1);
    return true;
}

bool LuaObject::GetCurrentVector2(float& x, float& y)
{
    if (!mState || lua_gettop(mState) == 0 || !lua_istable(mState, -1)) return false;
    bool ok = true;
    float* out[] = {&x, &y};
    for (int i = 0; i < 2; ++i) {
        lua_rawgeti(mState, -1, i + 1);
        double number;
        if (ToNumber(mState, -1, number))
            *out[i] = float(number);
        else
            ok = false;
        lua_pop(mState, 1);
    }
    return ok;
}

bool LuaObject::GetCurrentKey(char* buffer, unsigned int size)
{
    // Only while a pair is on the stack: a read below the stack's base is undefined.
    if (!mState || !buffer || size == 0 || mIterFrames.empty() || mIterFrames.back().ended || lua_gettop(mState) < 2)
        return false;
    switch (lua_type(mState, -2)) {
        case LUA_TNUMBER:
            snprintf(buffer, size, "%f", lua_tonumber(mState, -2));
            buffer[size - 1] = 0;
            return true;
        case LUA_TSTRING:
            CopyText(lua_tostring(mState, -2), buffer, size);
            return true;
        default:
            return false;
    }
}

int LuaObject::GetCurrentType()
{
    if (!mState || lua_gettop(mState) == 0) return TYPE_OTHER;
    switch (lua_type(mState, -1)) {
        case LUA_TUSERDATA:
            return TYPE_USERDATA;
        case LUA_TNIL:
            return TYPE_NIL;
        case LUA_TNUMBER:
            return TYPE_NUMBER;
        case LUA_TSTRING:
            return TYPE_STRING;
        case LUA_TTABLE:
            return TYPE_TABLE;
        case LUA_TBOOLEAN:
            return TYPE_BOOLEAN;
        default:
            return TYPE_OTHER;
    }
}

int LuaObject::GetCurrentTableSize()
{
    if (!mState || lua_gettop(mState) == 0 || !lua_istable(mState, -1)) return 0;
    const size_t size = LuaCompat::TableLength(mState, -1);
    return size > size_t(INT32_MAX) ? INT32_MAX : int(size);
}

// ---------------------------------------------------------------------------
// Writes

bool LuaObject::SetString(const char* name, const char* value)
{
    if (!name || !value || !CurrentIsTable()) return false;
    lua_pushstring(mState, name);
    lua_pushstring(mState, value);
    lua_rawset(mState, TableIndex(2));
    return true;
}

bool LuaObject::SetBool(const char* name, bool value)
{
    if (!name || !CurrentIsTable()) return false;
    lua_pushstring(mState, name);
    lua_pushboolean(mState, value);
    lua_rawset(mState, TableIndex(2));
    return true;
}

bool LuaObject::AddTable(const char* name)
{
    if (!name || !CurrentIsTable()) return false;
    PushKey(name);
    lua_newtable(mState);
    lua_rawset(mState, TableIndex(2));
    return true;
}

bool LuaObject::AddTable(unsigned int index)
{
    if (!CurrentIsTable()) return false;
    lua_pushnumber(mState, lua_Number(index));
    lua_newtable(mState);
    lua_rawset(mState, TableIndex(2));
    return true;
}

bool LuaObject::SetVector2(const char* name, float x, float y)
{
    if (!name || !mState) return false;
    if (!PushTable(name)) {
        const int top = lua_gettop(mState);
        const bool absent = PushField(name) && lua_isnil(mState, -1);
        lua_settop(mState, top);
        if (!absent || !AddTable(name) || !PushTable(name)) return false;
    }
    lua_pushnumber(mState, x);
    lua_rawseti(mState, -2, 1);
    lua_pushnumber(mState, y);
    lua_rawseti(mState, -2, 2);
    return PopTable();
}

bool LuaObject::Remove(const char* name)
{
    if (!name || !CurrentIsTable()) return false;
    lua_pushstring(mState, name);
    lua_pushnil(mState);
    lua_rawset(mState, TableIndex(2));
    return true;
}

// ---------------------------------------------------------------------------
// Saving

namespace {

constexpr size_t kMaxLine = 511;
constexpr int kMaxIndent = 40;
// Nesting the text form follows; deeper tables (or a table holding itself) fail the save.
constexpr int kMaxSaveDepth = 64;

bool IsKeyword(const std::string& word)
{
    static const char* const kKeywords[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                            "for", "function", "if",     "in",   "local",  "nil",   "not",
                                            "or",  "repeat",   "return", "then", "true",   "until", "while"};
    for (const char* keyword : kKeywords)
        if (word == keyword) return true;
    return false;
}

// A name that may stand bare before " = " in a table constructor.
bool IsIdentifier(const std::string& text)
{
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return !IsKeyword(text);
}

// [[...]] reads back byte for byte only without its own brackets inside (the
// loader also refuses a nested [[), a final ']', a leading newline (dropped)
// and carriage returns or zero bytes (changed or cut).
bool FitsLongBracket(const std::string& text)
{
    if (!text.empty() && (text.front() == '\n' || text.back() == ']')) return false;
    if (text.find("]]") != std::string::npos || text.find("[[") != std::string::npos) return false;
    return text.find('\r') == std::string::npos && text.find('\0') == std::string::npos;
}

// A quoted literal that reads back as exactly these bytes.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\%03u", unsigned(c));  // three digits: a digit may follow
            out += escape;
        } else {
            out += char(c);
        }
    }
    out += '"';
    return out;
}

std::string StringLiteral(const std::string& text)
{
    return FitsLongBracket(text) ? "[[" + text + "]]" : Quoted(text);
}

// Values keep six decimals; the infinities and NaN have no literal but an expression.
std::string ValueNumber(double value)
{
    if (std::isnan(value)) return "0/0";
    if (std::isinf(value)) return value > 0 ? "1/0" : "-1/0";
    char text[kMaxLine + 1];
    snprintf(text, sizeof(text), "%f", value);
    return text;
}

// A key must come back as the same key, so it gets every significant digit.
std::string KeyNumber(double key)
{
    if (std::isinf(key)) return key > 0 ? "1/0" : "-1/0";
    char text[64];
    snprintf(text, sizeof(text), "%.17g", key);
    return text;
}

std::string LuaString(lua_State* state, int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    return std::string(text, length);
}

// Appends one line of the text form; a line that does not fit the form's
// limit fails the save rather than leaving text that no longer parses.
bool AppendLine(std::string& out, const std::string& line, std::string& error)
{
    if (line.size() > kMaxLine) {
        error = "a line is longer than 511 characters";
        return false;
    }
    out += line;
    return true;
}

}  // namespace

// The pair iteration of the text form: the table is at the top of the stack.
bool LuaObject::WritePairs(std::string& out, int depth, std::string& error)
{
    const std::string indent(size_t(depth < kMaxIndent ? depth : kMaxIndent), '\t');
    if (depth > kMaxSaveDepth || !lua_checkstack(mState, 4)) {
        error = "tables are nested deeper than " + std::to_string(kMaxSaveDepth);
        return false;
    }
    // Entries 1, 2, ... written in this order may go by position; any other
    // number key, and every key that is not a plain name, goes in brackets.
    double nextPosition = 1;
    lua_pushnil(mState);
    while (lua_next(mState, -2)) {
        const int keyType = lua_type(mState, -2);
        const int valueType = lua_type(mState, -1);
        const bool writable = valueType == LUA_TSTRING || valueType == LUA_TNUMBER || valueType == LUA_TBOOLEAN ||
                              valueType == LUA_TTABLE;
        if (!writable || (keyType != LUA_TNUMBER && keyType != LUA_TSTRING)) {
            lua_pop(mState, 1);
            continue;
        }
        std::string prefix;
        if (keyType == LUA_TNUMBER) {
            const double key = lua_tonumber(mState, -2);
            if (key == nextPosition) {
                nextPosition += 1;
            } else {
                prefix = indent + "[" + KeyNumber(key) + "] = ";
            }
        } else {
            const std::string key = LuaString(mState, -2);
            prefix = indent + (IsIdentifier(key) ? key : "[" + Quoted(key) + "]") + " = ";
        }

        bool ok = true;
        switch (valueType) {
            case LUA_TSTRING:
                ok = AppendLine(out, prefix + StringLiteral(LuaString(mState, -1)) + ",\n", error);
                break;
            case LUA_TNUMBER:
                ok = AppendLine(out, prefix + ValueNumber(lua_tonumber(mState, -1)) + ",\n", error);
                break;
            case LUA_TBOOLEAN:
                ok = AppendLine(out, prefix + (lua_toboolean(mState, -1) ? "true" : "false") + ",\n", error);
                break;
            case LUA_TTABLE: {
                lua_rawgeti(mState, -1, 1);
                lua_rawgeti(mState, -2, 2);
                const bool vector = lua_type(mState, -2) == LUA_TNUMBER && lua_type(mState, -1) == LUA_TNUMBER;
                if (vector) {
                    // Two entries only: the form keeps 2D vectors, not longer lists of numbers.
                    ok = AppendLine(out,
                                    prefix + " {" + ValueNumber(lua_tonumber(mState, -2)) + ", " +
                                        ValueNumber(lua_tonumber(mState, -1)) + "},\n",
                                    error);
                }
                lua_pop(mState, 2);
                if (!vector) {
                    ok = AppendLine(out, prefix + "\n", error) && AppendLine(out, indent + "{\n", error) &&
                         WritePairs(out, depth + 1, error) && AppendLine(out, indent + "},\n", error);
                }
                break;
            }
        }
        if (!ok) {
            lua_pop(mState, 2);  // value and key: the iteration ends here
            return false;
        }
        lua_pop(mState, 1);
    }
    return true;
}

std::string LuaObject::SaveToString(const char* name)
{
    std::string out;
    if (!mState || !name) {
        db::Log(db::LUA5_ID, "LUA -- %s is not a table, nothing saved", name ? name : "(null)");
        return out;
    }
    if (!IsIdentifier(name)) {
        db::Log(db::LUA5_ID, "LUA -- %s cannot be saved as text: it is not a plain name", name);
        return out;
    }
    const int top = lua_gettop(mState);
    lua_pushstring(mState, name);
    lua_rawget(mState, LuaCompat::kGlobalsIndex);
    if (!lua_istable(mState, -1)) {
        db::Log(db::LUA5_ID, "LUA -- %s is not a table, nothing saved", name);
    } else {
        out.reserve(10000);
        out += name;
        out += " =\n{\n";
        std::string error;
        if (WritePairs(out, 1, error)) {
            out += "}";
        } else {
            db::Log(db::LUA5_ID, "LUA -- %s cannot be saved as text: %s", name, error.c_str());
            out.clear();
        }
    }
    lua_settop(mState, top);
    return out;
}

namespace {

bool WriteWhole(const char* path, const std::string& bytes)
{
    PHYSFS_File* file = path ? PHYSFS_openWrite(path) : nullptr;
    if (!file) {
        db::Log(db::LUA5_ID, "Cannot open %s", path ? path : "(null)");
        return false;
    }
    const bool ok = PHYSFS_writeBytes(file, bytes.data(), bytes.size()) == PHYSFS_sint64(bytes.size());
    PHYSFS_close(file);
    if (!ok) db::Log(db::LUA5_ID, "Cannot write %s", path);
    return ok;
}

}  // namespace

bool LuaObject::SaveToText(const char* path, const char* name)
{
    const std::string text = SaveToString(name);
    if (text.empty()) return false;  // the reason is logged
    return WriteWhole(path, text);
}

bool LuaObject::SaveToBinary(const char* path, const char* name)
{
    const std::string text = SaveToString(name);
    if (text.empty()) return false;  // the reason is logged
    const std::string chunk = LuaLibs::CompileStripped(text.data(), text.size());
    if (chunk.empty()) return false;
    return WriteWhole(path, chunk);
}

// ---------------------------------------------------------------------------
// File cache

LuaObjectManager::~LuaObjectManager()
{
    ClearCache();
}

void LuaObjectManager::ClearCache()
{
    CriticalRegion lock(&mLock);
    mFiles.clear();
}

size_t LuaObjectManager::CachedFileCount()
{
    CriticalRegion lock(&mLock);
    return mFiles.size();
}

bool LuaObjectManager::LoadLuaObject(lua_State* state, const char* path)
{
    if (!state || !path || !path[0]) return false;
    std::string slashed(path);
    for (char& c : slashed)
        if (c == '\\') c = '/';
    const unsigned int key = Util::HashI(slashed.c_str());

    // The lock covers the map only: reading, compiling and running happen
    // outside it, so loader threads load their files side by side. Two
    // threads that both miss read the file twice; the first to insert wins
    // and both run that one copy.
    std::shared_ptr<const std::vector<char>> file;
    {
        CriticalRegion lock(&mLock);
        const auto found = mFiles.find(key);
        if (found != mFiles.end()) file = found->second;
    }
    if (!file) {
        std::vector<char> read;
        if (!Util::LoadFile(slashed.c_str(), read) || read.empty()) return false;
        auto loaded = std::make_shared<const std::vector<char>>(std::move(read));
        CriticalRegion lock(&mLock);
        file = mFiles.emplace(key, std::move(loaded)).first->second;
    }
    const std::vector<char>& bytes = *file;
    int status = mCompiler ? mCompiler->Compile(state, bytes, path)
                           : LuaCompat::LoadBuffer(state, bytes.data(), bytes.size(), path);
    if (status == 0) status = LuaCompat::PCallWithBudget(state, 0, 0, 0, mInstructionBudget.load());
    if (status != 0) {
        const char* message = lua_tostring(state, -1);
        db::Log(db::LUA5_ID, "Error loading %s: %s", path, message ? message : "(error object is not a string)");
        lua_pop(state, 1);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

bool LuaHelper::ReadNumber(LuaObject& lua, const char* name, double& out)
{
    return lua.GetNumber(name, out);
}

bool LuaHelper::GetHashI(LuaObject& lua, const char* name, uint32_t& out)
{
    std::string text;
    if (!lua.GetString(name, text)) return false;
    out = Util::HashI(text.c_str());
    return true;
}
