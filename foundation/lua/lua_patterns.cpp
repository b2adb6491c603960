// The string library's pattern functions for data states. The library's own
// matcher backtracks inside one C call, where no count hook runs: a single
// find over a long text could keep a load busy for minutes. These versions
// match the same patterns and charge every step to the running call's
// instruction budget.
#include <cctype>
#include <cstring>
#include <string_view>

#include "foundation/lua/lua_compat.h"

namespace LuaCompat {

namespace {

constexpr int kMaxCaptures = 32;
// Nesting of the matcher's own calls (one per capture or optional item).
constexpr int kMaxDepth = 200;
constexpr char kEscape = '%';
constexpr long kPositionCapture = -2;
constexpr long kOpenCapture = -1;
// Steps are charged in batches; the budget counts in the same unit.
constexpr unsigned kChargeEvery = 1024;

struct Matcher {
    lua_State* state;
    const char* subject;
    const char* subjectEnd;
    const char* patternEnd;
    int level = 0;
    int depth = 0;
    unsigned uncharged = 0;
    struct {
        const char* start;
        long length;
    } captures[kMaxCaptures];

    void Step()
    {
        if (++uncharged < kChargeEvery) return;
        uncharged = 0;
        ChargeBudget(state, kChargeEvery);
    }
};

bool ClassMatches(int c, int cls)
{
    bool result;
    switch (std::tolower(cls)) {
        case 'a': result = std::isalpha(c); break;
        case 'c': result = std::iscntrl(c); break;
        case 'd': result = std::isdigit(c); break;
        case 'l': result = std::islower(c); break;
        case 'p': result = std::ispunct(c); break;
        case 's': result = std::isspace(c); break;
        case 'u': result = std::isupper(c); break;
        case 'w': result = std::isalnum(c); break;
        case 'x': result = std::isxdigit(c); break;
        case 'z': result = c == 0; break;
        default: return cls == c;
    }
    return std::isupper(cls) ? !result : result;
}

// The end of the single-character class that starts at p.
const char* ClassEnd(Matcher& m, const char* p)
{
    const char c = *p++;
    if (c == kEscape) {
        if (p >= m.patternEnd) luaL_error(m.state, "malformed pattern (ends with '%%')");
        return p + 1;
    }
    if (c == '[') {
        if (p < m.patternEnd && *p == '^') ++p;
        // The first character of a set, ']' included, is always a member.
        do {
            if (p >= m.patternEnd) luaL_error(m.state, "malformed pattern (missing ']')");
            const char d = *p++;
            if (d == kEscape && p < m.patternEnd) ++p;
        } while (p >= m.patternEnd || *p != ']');
        return p + 1;
    }
    return p;
}

// Whether c is in the set [p, ec) where ec points at the closing ']'.
bool SetMatches(int c, const char* p, const char* ec)
{
    bool negate = false;
    ++p;  // '['
    if (*p == '^') {
        negate = true;
        ++p;
    }
    for (; p < ec; ++p) {
        if (*p == kEscape && p + 1 < ec) {
            ++p;
            if (ClassMatches(c, uint8_t(*p))) return !negate;
        } else if (p + 2 < ec && p[1] == '-') {
            if (uint8_t(*p) <= c && c <= uint8_t(p[2])) return !negate;
            p += 2;
        } else if (uint8_t(*p) == c) {
            return !negate;
        }
    }
    return negate;
}

bool SingleMatches(const Matcher& m, const char* s, const char* p, const char* ep)
{
    if (s >= m.subjectEnd) return false;
    const int c = uint8_t(*s);
    switch (*p) {
        case '.': return true;
        case kEscape: return ClassMatches(c, uint8_t(p[1]));
        case '[': return SetMatches(c, p, ep - 1);
        default: return uint8_t(*p) == c;
    }
}

const char* Match(Matcher& m, const char* s, const char* p);

const char* MatchBalance(Matcher& m, const char* s, const char* p)
{
    if (p + 1 >= m.patternEnd) luaL_error(m.state, "missing arguments to '%%b'");
    if (s >= m.subjectEnd || *s != *p) return nullptr;
    const char open = p[0], close = p[1];
    int depth = 1;
    while (++s < m.subjectEnd) {
        m.Step();
        if (*s == close) {
            if (--depth == 0) return s + 1;
        } else if (*s == open) {
            ++depth;
        }
    }
    return nullptr;
}

const char* MatchGreedy(Matcher& m, const char* s, const char* p, const char* ep)
{
    long count = 0;
    while (SingleMatches(m, s + count, p, ep)) {
        m.Step();
        ++count;
    }
    // Longest first, giving back one character at a time.
    for (; count >= 0; --count) {
        if (const char* end = Match(m, s + count, ep + 1)) return end;
    }
    return nullptr;
}

const char* MatchLazy(Matcher& m, const char* s, const char* p, const char* ep)
{
    for (;;) {
        if (const char* end = Match(m, s, ep + 1)) return end;
        if (!SingleMatches(m, s, p, ep)) return nullptr;
        ++s;
    }
}

const char* StartCapture(Matcher& m, const char* s, const char* p, long what)
{
    if (m.level >= kMaxCaptures) luaL_error(m.state, "too many captures");
    m.captures[m.level].start = s;
    m.captures[m.level].length = what;
    ++m.level;
    const char* end = Match(m, s, p);
    if (!end) --m.level;
    return end;
}

const char* EndCapture(Matcher& m, const char* s, const char* p)
{
    int open = -1;
    for (int i = m.level - 1; i >= 0; --i) {
        if (m.captures[i].length == kOpenCapture) {
            open = i;
            break;
        }
    }
    if (open < 0) luaL_error(m.state, "invalid pattern capture");
    m.captures[open].length = long(s - m.captures[open].start);
    const char* end = Match(m, s, p);
    if (!end) m.captures[open].length = kOpenCapture;
    return end;
}

const char* MatchBackReference(Matcher& m, const char* s, int digit)
{
    const int index = digit - '1';
    if (index < 0 || index >= m.level || m.captures[index].length == kOpenCapture)
        luaL_error(m.state, "invalid capture index");
    // A position capture holds no text to repeat: it never matches.
    if (m.captures[index].length == kPositionCapture) return nullptr;
    const size_t length = size_t(m.captures[index].length);
    if (size_t(m.subjectEnd - s) < length || std::memcmp(m.captures[index].start, s, length) != 0) return nullptr;
    return s + length;
}

const char* MatchItems(Matcher& m, const char* s, const char* p)
{
    for (;;) {
        m.Step();
        if (p == m.patternEnd) return s;
        switch (*p) {
            case '(':
                if (p + 1 < m.patternEnd && p[1] == ')') return StartCapture(m, s, p + 2, kPositionCapture);
                return StartCapture(m, s, p + 1, kOpenCapture);
            case ')':
                return EndCapture(m, s, p + 1);
            case '$':
                if (p + 1 == m.patternEnd) return s == m.subjectEnd ? s : nullptr;
                break;
            case kEscape:
                if (p + 1 < m.patternEnd && p[1] == 'b') {
                    s = MatchBalance(m, s, p + 2);
                    if (!s) return nullptr;
                    p += 4;
                    continue;
                }
                if (p + 1 < m.patternEnd && p[1] == 'f') {
                    p += 2;
                    if (p >= m.patternEnd || *p != '[') luaL_error(m.state, "missing '[' after '%%f' in pattern");
                    const char* ep = ClassEnd(m, p);
                    const int before = s == m.subject ? 0 : uint8_t(s[-1]);
                    const int here = s < m.subjectEnd ? uint8_t(*s) : 0;
                    if (SetMatches(before, p, ep - 1) || !SetMatches(here, p, ep - 1)) return nullptr;
                    p = ep;
                    continue;
                }
                if (p + 1 < m.patternEnd && std::isdigit(uint8_t(p[1]))) {
                    s = MatchBackReference(m, s, uint8_t(p[1]));
                    if (!s) return nullptr;
                    p += 2;
                    continue;
                }
                break;
            default:
                break;
        }
        const char* ep = ClassEnd(m, p);
        const char suffix = ep < m.patternEnd ? *ep : '\0';
        if (suffix == '?') {
            if (SingleMatches(m, s, p, ep)) {
                if (const char* end = Match(m, s + 1, ep + 1)) return end;
            }
            p = ep + 1;
            continue;
        }
        if (suffix == '*') return MatchGreedy(m, s, p, ep);
        if (suffix == '+') return SingleMatches(m, s, p, ep) ? MatchGreedy(m, s + 1, p, ep) : nullptr;
        if (suffix == '-') return MatchLazy(m, s, p, ep);
        if (!SingleMatches(m, s, p, ep)) return nullptr;
        ++s;
        p = ep;
    }
}

const char* Match(Matcher& m, const char* s, const char* p)
{
    if (++m.depth > kMaxDepth) luaL_error(m.state, "pattern too complex");
    const char* end = MatchItems(m, s, p);
    --m.depth;
    return end;
}

// Pushes capture i, or the whole match when the pattern has none.
void PushCapture(Matcher& m, int i, const char* s, const char* e)
{
    if (i >= m.level) {
        if (i != 0) luaL_error(m.state, "invalid capture index");
        lua_pushlstring(m.state, s, size_t(e - s));
        return;
    }
    const long length = m.captures[i].length;
    if (length == kOpenCapture) luaL_error(m.state, "unfinished capture");
    if (length == kPositionCapture)
        lua_pushinteger(m.state, lua_Integer(m.captures[i].start - m.subject + 1));
    else
        lua_pushlstring(m.state, m.captures[i].start, size_t(length));
}

int PushCaptures(Matcher& m, const char* s, const char* e, bool wholeIfNone)
{
    const int count = m.level == 0 && wholeIfNone ? 1 : m.level;
    luaL_checkstack(m.state, count, "too many captures");
    for (int i = 0; i < count; ++i) PushCapture(m, i, s, e);
    return count;
}

void StartMatch(Matcher& m, lua_State* state, const char* subject, size_t length, const char* pattern,
                size_t patternLength)
{
    m.state = state;
    m.subject = subject;
    m.subjectEnd = subject + length;
    m.patternEnd = pattern + patternLength;
}

// A 1-based position as the library reads it: negative counts from the end.
long RelativePosition(lua_Integer position, size_t length)
{
    if (position < 0) position += lua_Integer(length) + 1;
    return position >= 0 ? long(position) : 0;
}

// Looks only up to the first NUL, as the library's own test does.
bool HasSpecials(const char* pattern)
{
    return std::strpbrk(pattern, "^$*+?.([%-") != nullptr;
}

int FindOrMatch(lua_State* state, bool find)
{
    size_t length = 0, patternLength = 0;
    const char* subject = luaL_checklstring(state, 1, &length);
    const char* pattern = luaL_checklstring(state, 2, &patternLength);
    long init = RelativePosition(luaL_optinteger(state, 3, 1), length) - 1;
    if (init < 0) init = 0;
    if (size_t(init) > length) init = long(length);
    if (find && (lua_toboolean(state, 4) || !HasSpecials(pattern))) {
        const std::string_view text(subject + init, length - size_t(init));
        const size_t at = text.find(std::string_view(pattern, patternLength));
        if (at == std::string_view::npos) {
            lua_pushnil(state);
            return 1;
        }
        lua_pushinteger(state, lua_Integer(init) + lua_Integer(at) + 1);
        lua_pushinteger(state, lua_Integer(init) + lua_Integer(at + patternLength));
        return 2;
    }
    Matcher m;
    StartMatch(m, state, subject, length, pattern, patternLength);
    const bool anchored = patternLength > 0 && *pattern == '^';
    const char* p = anchored ? pattern + 1 : pattern;
    const char* s = subject + init;
    do {
        m.level = 0;
        m.depth = 0;
        if (const char* e = Match(m, s, p)) {
            if (!find) return PushCaptures(m, s, e, true);
            lua_pushinteger(state, lua_Integer(s - subject + 1));
            lua_pushinteger(state, lua_Integer(e - subject));
            return PushCaptures(m, nullptr, nullptr, false) + 2;
        }
        m.Step();
    } while (s++ < m.subjectEnd && !anchored);
    lua_pushnil(state);
    return 1;
}

int Find(lua_State* state)
{
    return FindOrMatch(state, true);
}

int MatchFunction(lua_State* state)
{
    return FindOrMatch(state, false);
}

// Upvalues: the subject, the pattern and the position to go on from.
int GMatchStep(lua_State* state)
{
    size_t length = 0, patternLength = 0;
    const char* subject = lua_tolstring(state, lua_upvalueindex(1), &length);
    const char* pattern = lua_tolstring(state, lua_upvalueindex(2), &patternLength);
    Matcher m;
    StartMatch(m, state, subject, length, pattern, patternLength);
    for (const char* s = subject + size_t(lua_tointeger(state, lua_upvalueindex(3))); s <= m.subjectEnd; ++s) {
        m.level = 0;
        m.depth = 0;
        if (const char* e = Match(m, s, pattern)) {
            // An empty match moves on by one, or the loop would never end.
            lua_pushinteger(state, lua_Integer((e == s ? e + 1 : e) - subject));
            lua_replace(state, lua_upvalueindex(3));
            return PushCaptures(m, s, e, true);
        }
        m.Step();
    }
    return 0;
}

int GMatch(lua_State* state)
{
    luaL_checkstring(state, 1);
    luaL_checkstring(state, 2);
    lua_settop(state, 2);
    lua_pushinteger(state, 0);
    lua_pushcclosure(state, &GMatchStep, 3);
    return 1;
}

void AddReplacement(Matcher& m, luaL_Buffer& buffer, const char* s, const char* e, int replacement)
{
    lua_State* state = m.state;
    if (lua_type(state, replacement) == LUA_TSTRING || lua_type(state, replacement) == LUA_TNUMBER) {
        size_t length = 0;
        const char* text = lua_tolstring(state, replacement, &length);
        for (size_t i = 0; i < length; ++i) {
            m.Step();
            if (text[i] != kEscape || i + 1 >= length) {
                luaL_addchar(&buffer, text[i]);
                continue;
            }
            const char next = text[++i];
            if (!std::isdigit(uint8_t(next))) {
                luaL_addchar(&buffer, next);
            } else if (next == '0') {
                luaL_addlstring(&buffer, s, size_t(e - s));
            } else {
                PushCapture(m, next - '1', s, e);
                luaL_addvalue(&buffer);
            }
        }
        return;
    }
    if (lua_type(state, replacement) == LUA_TFUNCTION) {
        lua_pushvalue(state, replacement);
        const int count = PushCaptures(m, s, e, true);
        lua_call(state, count, 1);
    } else {
        PushCapture(m, 0, s, e);
        lua_gettable(state, replacement);
    }
    if (!lua_toboolean(state, -1)) {
        lua_pop(state, 1);
        lua_pushlstring(state, s, size_t(e - s));  // keep the original text
    } else if (!lua_isstring(state, -1)) {
        luaL_error(state, "invalid replacement value (a %s)", luaL_typename(state, -1));
    }
    luaL_addvalue(&buffer);
}

int GSub(lua_State* state)
{
    size_t length = 0, patternLength = 0;
    const char* subject = luaL_checklstring(state, 1, &length);
    const char* pattern = luaL_checklstring(state, 2, &patternLength);
    const int type = lua_type(state, 3);
    const lua_Integer most = luaL_optinteger(state, 4, lua_Integer(length) + 1);
    luaL_argcheck(state,
                  type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TFUNCTION || type == LUA_TTABLE, 3,
                  "string/function/table expected");
    const bool anchored = patternLength > 0 && *pattern == '^';
    const char* p = anchored ? pattern + 1 : pattern;
    Matcher m;
    StartMatch(m, state, subject, length, pattern, patternLength);
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    const char* s = subject;
    lua_Integer count = 0;
    while (count < most) {
        m.level = 0;
        m.depth = 0;
        const char* e = Match(m, s, p);
        if (e) {
            ++count;
            AddReplacement(m, buffer, s, e, 3);
        }
        m.Step();
        if (e && e > s) {
            s = e;
        } else if (s < m.subjectEnd) {
            luaL_addchar(&buffer, *s++);
        } else {
            break;
        }
        if (anchored) break;
    }
    luaL_addlstring(&buffer, s, size_t(m.subjectEnd - s));
    luaL_pushresult(&buffer);
    lua_pushinteger(state, count);
    return 2;
}

}  // namespace

void OpenBoundedPatterns(lua_State* state)
{
    static const luaL_Reg kFunctions[] = {
        {"find", &Find}, {"match", &MatchFunction}, {"gmatch", &GMatch}, {"gsub", &GSub}};
    lua_getfield(state, kGlobalsIndex, LUA_STRLIBNAME);
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        return;
    }
    for (const luaL_Reg& function : kFunctions) {
        lua_pushcfunction(state, function.func);
        lua_setfield(state, -2, function.name);
    }
    lua_pop(state, 1);
}

}  // namespace LuaCompat
