// The host's access to script variables by path: reads, writes, arrays, the
// values kept for targets not made yet, and the texts handed to the host.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_string_manager.h"

namespace {

// Reads the variable path names through level 0's environment (paths,
// "_root", "_global", levels, getters); false when anything on the way is
// missing. owner (may be null) receives the object or clip that holds it.
bool ReadHostVariableImpl(GASEnvironment* env, GMvSprite* level0, const char* path, GASValue* out, GASValue* owner)
{
    (void)level0;
    if (!path || !*path) return false;
    GASValue holder;
    if (!owner) owner = &holder;
    owner->SetUndefined();
    GMvASCharacter* newTarget = nullptr;
    // The host's callers report a failed path themselves.
    return env->GetVariable(std::string_view(path), out, &newTarget, owner, GASEnvironment::Exclude_NoLogging);
}

bool ReadHostVariable(GASEnvironment* env, GMvSprite* level0, const char* path, GASValue* out)
{
    return ReadHostVariableImpl(env, level0, path, out, nullptr);
}

// The number of a host int element: truncated toward zero, the most negative
// int for NaN, infinities and numbers outside 32 bits.
int32_t HostInt(double d)
{
    if (!(d >= -2147483648.0 && d < 2147483648.0)) return INT32_MIN;
    return int32_t(d);
}

}  // namespace

bool GMvMovieRoot::LookupHostPath(const char* path, GASValue* value, GASValue* owner)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!env || !path || !*path) return false;
    if (ReadHostVariableImpl(env, pLevelZeroSprite, path, value, owner)) return true;
    env->LogScriptError("Error: GetVariable failed: can't resolve the path \"%s\"\n", path);
    return false;
}

int GMvMovieRoot::ParseLevelName(const char* name, const char** tail, bool caseSensitive)
{
    if (!name) return -1;
    const char* digits = name;
    if (*name < '0' || *name > '9') {
        if (name[0] != '_') return -1;
        const bool spelled = caseSensitive ? strncmp(name + 1, "level", 5) == 0 : strncasecmp(name + 1, "level", 5) == 0;
        if (!spelled) return -1;
        digits = name + 6;
        if (*digits < '0' || *digits > '9') return -1;
    }
    // Saturates rather than wrapping: "_level99999999999" is no small level.
    int64_t level = 0;
    const char* p = digits;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (level < INT_MAX) level = level * 10 + (*p - '0');
    if (tail) *tail = p;
    return level > INT_MAX ? INT_MAX : int(level);
}

// Sticky variables

void GMvMovieRoot::AddStickyVariable(const GASString& fullPath, const GASValue& value, SetVarType type)
{
    const std::string_view path(fullPath.ToCStr(), fullPath.GetSize());
    if (path.empty()) return;
    std::string_view target;
    std::string_view name;
    if (const size_t colon = path.find(':'); colon != std::string_view::npos) {
        target = path.substr(0, colon);
        name = path.substr(colon + 1);
    } else if (const size_t dot = path.rfind('.'); dot != std::string_view::npos) {
        target = path.substr(0, dot);
        name = path.substr(dot + 1);
    } else if (path.find('/') != std::string_view::npos) {
        target = path;
    } else {
        return;  // a plain name is set at once and never kept
    }
    if (!target.empty() && target.back() == '/' && target.size() < path.size() && path[target.size()] != '/')
        target.remove_suffix(1);

    // Only "_root" as a whole first component is level 0 ("_rootx" is a
    // name of its own).
    std::string key(target);
    if (key.compare(0, 5, "_root") == 0 && (key.size() == 5 || key[5] == '.')) key.replace(0, 5, "_level0");
    if (key.compare(0, 6, "_level") != 0 || key.size() <= 4) key.insert(0, "_level0.");

    GASStringManager* strings = GetStringManager();
    if (!strings) return;
    const GASString nameString = strings->CreateString(std::string(name).c_str());
    std::vector<StickyVarNode>& list = StickyVariables[key];
    for (StickyVarNode& node : list)
        if (node.Name == nameString) {
            node.Value = value;
            if (type == SetVar_Permanent) node.Permanent = true;
            return;
        }
    StickyVarNode node{nameString, value, type == SetVar_Permanent};
    // A new value goes right after the first one.
    list.insert(list.empty() ? list.end() : list.begin() + 1, std::move(node));
}

void GMvMovieRoot::ResolveStickyVariables(GMvASCharacter* character)
{
    if (!character || StickyVariables.empty()) return;
    character->CreateCharacterHandle();
    const std::string key = character->GetAbsolutePath();
    auto it = StickyVariables.find(key);
    if (it == StickyVariables.end()) return;
    std::vector<StickyVarNode> nodes;
    nodes.swap(it->second);
    StickyVariables.erase(it);
    GPtr<GMvASCharacter> hold = character;
    GASEnvironment* env = character->GetASEnvironment();
    if (!env) env = GetLevel0Environment();
    std::vector<StickyVarNode> kept;
    for (StickyVarNode& node : nodes) {
        if (env) character->SetMember(env, node.Name, node.Value);
        if (node.Permanent) kept.push_back(std::move(node));
    }
    // A set above may have kept new values for this path meanwhile.
    if (!kept.empty()) {
        std::vector<StickyVarNode>& now = StickyVariables[key];
        now.insert(now.begin(), kept.begin(), kept.end());
    }
}

// Reads and writes

bool GMvMovieRoot::IsAvailable(const char* path)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!env || !path || !*path) return false;
    GASValue v;
    return ReadHostVariable(env, pLevelZeroSprite, path, &v);
}

bool GMvMovieRoot::GetVariable(GMvValue* out, const char* path)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!out || !env || !path) return false;
    GASValue v;
    if (!ReadHostVariable(env, pLevelZeroSprite, path, &v)) {
        env->LogScriptError("Error: GetVariable failed: can't resolve the path \"%s\"\n", path);
        return false;
    }
    ASValue2GMvValue(env, v, out);
    return true;
}

bool GMvMovieRoot::SetVariable(const char* path, const GMvValue& value, SetVarType type)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!env) return false;
    if (!path) {
        if (GMvLog* log = GetCachedLog()) log->LogError("Error: NULL pathToVar passed to SetVariable/SetDouble()\n");
        return false;
    }
    GASValue v;
    GMvValue2ASValue(value, &v);
    return SetVariableFromScript(env, path, v, type);
}

bool GMvMovieRoot::SetVariableFromScript(GASEnvironment* env, const char* path, const GASValue& value,
                                         SetVarType type)
{
    GASStringManager* strings = env->GetGC()->GetStringManager();
    // Errors are the host's to report, below, not the script's.
    const bool ok = path && *path && env->SetVariable(strings->CreateString(path), value, {}, false);
    if (!ok && type == SetVar_Normal && env->IsVerboseActionErrors())
        env->LogScriptError("Error: SetVariable failed: can't resolve the path \"%s\"\n", path);
    if ((ok && type == SetVar_Permanent) || (!ok && type != SetVar_Normal))
        AddStickyVariable(strings->CreateString(path), value, type);
    return ok;
}

// Arrays

namespace {

GASArrayObject* HostArrayOf(GASEnvironment* env, const GASValue& v)
{
    GASObject* o = v.IsObject() ? v.ToObject(env) : nullptr;
    return o && o->GetObjectType() == GASObjectInterface::Object_Array ? static_cast<GASArrayObject*>(o) : nullptr;
}

}  // namespace

unsigned GMvMovieRoot::GetVariableArraySize(const char* path)
{
    GASEnvironment* env = GetLevel0Environment();
    GASValue v;
    if (!env || !path || !ReadHostVariable(env, pLevelZeroSprite, path, &v)) return 0;
    GASArrayObject* array = HostArrayOf(env, v);
    return array ? unsigned(array->GetElementCount()) : 0;
}

bool GMvMovieRoot::SetVariableArraySize(const char* path, unsigned count, SetVarType type)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!env || !path) return false;
    const int size = count > unsigned(GASArrayObject::DefaultMaxLength) ? GASArrayObject::DefaultMaxLength : int(count);
    GASValue v;
    if (ReadHostVariable(env, pLevelZeroSprite, path, &v))
        if (GASArrayObject* array = HostArrayOf(env, v)) {
            if (array->GetElementCount() != size) array->Resize(size);
            return true;
        }
    GPtr<GASArrayObject> array = GPtr<GASArrayObject>::Adopt(new (pHeap) GASArrayObject(env));
    if (!array) return false;
    array->Resize(size);
    return SetVariableFromScript(env, path, GASValue(static_cast<GASObject*>(array.GetPtr())), type);
}

bool GMvMovieRoot::SetVariableArray(SetArrayType type, const char* path, unsigned index, const void* data,
                                    unsigned count, SetVarType setType)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!env || !path || (count && !data)) return false;
    // Past the Array's length cap nothing is written.
    if (uint64_t(index) + count > uint64_t(GASArrayObject::DefaultMaxLength)) return false;
    GASValue v;
    GPtr<GASArrayObject> array;
    if (ReadHostVariable(env, pLevelZeroSprite, path, &v)) array = HostArrayOf(env, v);
    if (!array) array = GPtr<GASArrayObject>::Adopt(new (pHeap) GASArrayObject(env));
    if (!array) return false;
    if (unsigned(array->GetElementCount()) < index + count) array->Resize(int(index + count));
    GASStringManager* strings = env->GetGC()->GetStringManager();
    for (unsigned i = 0; i < count; ++i) {
        GASValue e;
        switch (type) {
        case SetArray_Int: e = GASValue(static_cast<const int32_t*>(data)[i]); break;
        case SetArray_Double: e = GASValue(static_cast<const double*>(data)[i]); break;
        case SetArray_Float: e = GASValue(double(static_cast<const float*>(data)[i])); break;
        case SetArray_String: {
            // A null text leaves the element as it was.
            const char* s = static_cast<const char* const*>(data)[i];
            if (!s) continue;
            e = GASValue(strings->CreateString(s));
            break;
        }
        case SetArray_StringW: {
            const wchar_t* s = static_cast<const wchar_t* const*>(data)[i];
            if (!s) continue;
            e = GASValue(GASString(strings->CreateStringNode(s)));
            break;
        }
        case SetArray_Value: GMvValue2ASValue(static_cast<const GMvValue*>(data)[i], &e); break;
        default: continue;
        }
        array->SetElement(int(index + i), e);
    }
    return SetVariableFromScript(env, path, GASValue(static_cast<GASObject*>(array.GetPtr())), setType);
}

bool GMvMovieRoot::GetVariableArray(SetArrayType type, const char* path, unsigned index, void* data, unsigned count)
{
    GASEnvironment* env = GetLevel0Environment();
    GASValue v;
    if (!env || !path || !ReadHostVariable(env, pLevelZeroSprite, path, &v)) return false;
    GPtr<GASArrayObject> array = HostArrayOf(env, v);
    if (!array) return false;
    ReturnHolder.NextString = 0;
    ReturnHolder.ResizeStringArray(1, env->GetBuiltin(GASBuiltin_Empty));
    const unsigned length = unsigned(array->GetElementCount());
    const unsigned n = index < length ? (count < length - index ? count : length - index) : 0;
    if (n && !data) return false;
    switch (type) {
    case SetArray_Int:
        for (unsigned i = 0; i < n; ++i) {
            const GASValue* e = array->ElementAt(int(index + i));
            static_cast<int32_t*>(data)[i] = e ? HostInt(e->ToNumber(env)) : 0;
        }
        break;
    case SetArray_Double:
    case SetArray_Float:
        for (unsigned i = 0; i < n; ++i) {
            const GASValue* e = array->ElementAt(int(index + i));
            const double d = e ? e->ToNumber(env) : 0.0;
            if (type == SetArray_Double)
                static_cast<double*>(data)[i] = d;
            else
                static_cast<float*>(data)[i] = float(d);
        }
        break;
    case SetArray_String:
        ReturnHolder.ResizeStringArray(n, env->GetBuiltin(GASBuiltin_Empty));
        for (unsigned i = 0; i < n; ++i) {
            const GASValue* e = array->ElementAt(int(index + i));
            const char** out = static_cast<const char**>(data) + i;
            if (!e) {
                *out = nullptr;
                continue;
            }
            GASString& held = ReturnHolder.Strings[ReturnHolder.NextString++];
            held = e->ToString(env);
            *out = held.ToCStr();
        }
        break;
    case SetArray_StringW: {
        ReturnHolder.ResizeStringArray(n, env->GetBuiltin(GASBuiltin_Empty));
        size_t total = 0;
        for (unsigned i = 0; i < n; ++i) {
            const GASValue* e = array->ElementAt(int(index + i));
            if (e) ReturnHolder.Strings[i] = e->ToString(env);
            total += size_t(GUTF8Util::GetLength(ReturnHolder.Strings[i].ToCStr(),
                                                 int(ReturnHolder.Strings[i].GetSize()))) + 1;
        }
        wchar_t* buffer = ReturnHolder.ReserveWide(total);
        size_t at = 0;
        for (unsigned i = 0; i < n && buffer; ++i) {
            const GASString& s = ReturnHolder.Strings[i];
            const int chars = GUTF8Util::GetLength(s.ToCStr(), int(s.GetSize()));
            GUTF8Util::DecodeString(buffer + at, s.ToCStr(), int(s.GetSize()));
            buffer[at + size_t(chars)] = 0;
            static_cast<const wchar_t**>(data)[i] = buffer + at;
            at += size_t(chars) + 1;
        }
        ReturnHolder.ResizeStringArray(1, env->GetBuiltin(GASBuiltin_Empty));
        break;
    }
    case SetArray_Value:
        for (unsigned i = 0; i < n; ++i) {
            GMvValue* out = static_cast<GMvValue*>(data) + i;
            out->SetUndefined();
            if (const GASValue* e = array->ElementAt(int(index + i))) ASValue2GMvValue(env, *e, out);
        }
        break;
    default: break;
    }
    return true;
}

// The texts handed to the host

void GMvMovieRoot::ReturnValueHolder::ResizeStringArray(unsigned n, const GASString& empty)
{
    Strings.resize(n ? n : 1, empty);
}

wchar_t* GMvMovieRoot::ReturnValueHolder::ReserveWide(size_t count)
{
    constexpr size_t Step = 4096 / sizeof(uint32_t);
    const size_t want = (count + Step - 1) / Step * Step;
    if (WideBuffer.size() < want || WideBuffer.size() > want + Step) {
        WideBuffer.clear();
        WideBuffer.shrink_to_fit();
        WideBuffer.resize(want);
    }
    return WideBuffer.empty() ? nullptr : WideBuffer.data();
}

const char* GMvMovieView::GetVariable(const char* path)
{
    auto* root = static_cast<GMvMovieRoot*>(this);
    GASEnvironment* env = root->GetLevel0Environment();
    GASValue v;
    if (!env || !path || !ReadHostVariable(env, root->GetLevelMovie(0), path, &v)) return nullptr;
    GMvMovieRoot::ReturnValueHolder& holder = root->GetReturnHolder();
    holder.ResizeStringArray(1, env->GetBuiltin(GASBuiltin_Empty));
    holder.Strings[0] = v.ToString(env);
    holder.NextString = 1;
    return holder.Strings[0].ToCStr();
}

const wchar_t* GMvMovieView::GetVariableStringW(const char* path)
{
    auto* root = static_cast<GMvMovieRoot*>(this);
    GASEnvironment* env = root->GetLevel0Environment();
    GASValue v;
    if (!env || !path || !ReadHostVariable(env, root->GetLevelMovie(0), path, &v)) return nullptr;
    GMvMovieRoot::ReturnValueHolder& holder = root->GetReturnHolder();
    holder.NextString = 0;
    holder.ResizeStringArray(1, env->GetBuiltin(GASBuiltin_Empty));
    const GASString s = v.ToString(env);
    const int chars = GUTF8Util::GetLength(s.ToCStr(), int(s.GetSize()));
    wchar_t* buffer = holder.ReserveWide(size_t(chars) + 1);
    if (!buffer) return nullptr;
    GUTF8Util::DecodeString(buffer, s.ToCStr(), int(s.GetSize()));
    buffer[chars] = 0;
    return buffer;
}
