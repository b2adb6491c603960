#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <tuple>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "foundation/hash.h"
#include "foundation/lua/lua_lib.h"

// Exposes classes of the program to a Lua state: a global per class, a
// metatable for objects Lua owns and one for objects it only borrows, and
// object tables whose fields are the class's hashed numeric properties.
namespace LuaBinder {

using LuaDelegate = std::function<int(lua_State*)>;

// A Lua function whose upvalue 1 is a light userdata pointing at a LuaDelegate.
int DelegateCall(lua_State* state);

// Logs "oldstack: %d, newstack: %d" when the stack top changed in its scope.
class LuaStackVerify {
public:
    explicit LuaStackVerify(lua_State* state);
    ~LuaStackVerify();
    LuaStackVerify(const LuaStackVerify&) = delete;
    LuaStackVerify& operator=(const LuaStackVerify&) = delete;

private:
    lua_State* mState;
    int mTop;
};

template <typename T>
struct Traits_NoConstructor {
    using ClassType = T;
    // Creates nothing; the call yields nil.
    static int constructor(lua_State* state)
    {
        lua_pushnil(state);
        return 1;
    }
};

// The object pointer of argument `index`: a light userdata as it is, or an
// object table of the class bound for `type` (refused with a Lua error otherwise).
void* ReadObject(lua_State* state, int index, const std::type_info& type);
// Only an object table whose element 0 carries one of the class's own
// metatables; a light userdata, a bare address, is refused like any other
// value that is not a table.
void* ReadCheckedObject(lua_State* state, int index, const std::type_info& type);
// Number argument truncated toward zero to 32 bits, never undefined.
int ReadInt(lua_State* state, int index);
const char* ReadString(lua_State* state, int index);

template <typename Traits>
class class_binder : public class_base {
public:
    using T = typename Traits::ClassType;
    static constexpr int kMaxEntries = 20;
    static constexpr int kNameSize = 50;

    struct Method;
    using MethodRegistration = std::function<void(lua_State*, Method&, const char* name, const char* metatable)>;
    struct Method {
        const char* name = nullptr;
        std::function<int(T*, lua_State*)> method;
        MethodRegistration registration;
    };
    struct Property {
        uint32_t datum = 0;
        std::function<float(void*, uint32_t)> getter;
        std::function<void(void*, uint32_t, float)> setter;
    };

    explicit class_binder(const char* name) : mName(name)
    {
        std::snprintf(mNoGCName, sizeof(mNoGCName), "%s%s", name, "NoGC");
        mConstructor = &Traits::constructor;
        mCollector = [this](lua_State* state) { return gc_obj(state); };
    }

    void init(lua_State* state, const char* name)
    {
        LuaStackVerify verify(state);
        lua_pushlightuserdata(state, &mConstructor);
        lua_pushcclosure(state, &DelegateCall, 1);
        lua_setfield(state, LUA_GLOBALSINDEX, name);
        luaL_newmetatable(state, name);
        lua_pushlightuserdata(state, &mCollector);
        lua_pushcclosure(state, &DelegateCall, 1);
        lua_setfield(state, -2, "__gc");
        luaL_newmetatable(state, mNoGCName);
        lua_pop(state, 2);
    }

    // Adds a property; false when all entries are used.
    bool add_property(const char* name, uint32_t datum, std::function<float(void*, uint32_t)> getter,
                      std::function<void(void*, uint32_t, float)> setter)
    {
        for (uint32_t i = 0; i < kMaxEntries; ++i) {
            if (mProperties[i].getter) continue;
            mProperties[i] = Property{datum, std::move(getter), std::move(setter)};
            mPropertyIndex[Util::Hash(name)] = i;
            return true;
        }
        return false;
    }

    void register_table(lua_State* state, void* object, bool gc) override
    {
        if (!object) {
            lua_pushnil(state);
            return;
        }
        const char* metatable = gc ? mName : mNoGCName;
        lua_newtable(state);
        lua_pushnumber(state, 0);
        *static_cast<void**>(lua_newuserdata(state, sizeof(void*))) = object;
        luaL_getmetatable(state, metatable);
        lua_setmetatable(state, -2);
        lua_rawset(state, -3);

        lua_newtable(state);
        lua_pushlightuserdata(state, this);
        lua_pushstring(state, metatable);
        lua_pushcclosure(state, &gettable_event, 2);
        lua_setfield(state, -2, "__index");
        lua_pushlightuserdata(state, this);
        lua_pushstring(state, metatable);
        lua_pushcclosure(state, &settable_event, 2);
        lua_setfield(state, -2, "__newindex");
        lua_setmetatable(state, -2);

        for (Method& method : mMethods) {
            if (!method.name) break;
            if (method.registration) method.registration(state, method, method.name, metatable);
        }
    }

    const char* class_name() const override { return mName; }
    const char* borrowed_name() const override { return mNoGCName; }
    bool fresh() const { return mFresh; }
    void set_fresh(bool fresh) { mFresh = fresh; }
    Method* methods() { return mMethods; }

    static int gettable_event(lua_State* state)
    {
        class_binder* self = static_cast<class_binder*>(lua_touserdata(state, lua_upvalueindex(1)));
        void* object = self->CheckedObject(state);
        const Property& property = self->FindProperty(state);
        lua_pushnumber(state, property.getter(object, property.datum));
        return 1;
    }

    static int settable_event(lua_State* state)
    {
        class_binder* self = static_cast<class_binder*>(lua_touserdata(state, lua_upvalueindex(1)));
        void* object = self->CheckedObject(state);
        CheckType(state, 3, LUA_TNUMBER);
        const float value = float(lua_tonumber(state, 3));
        const Property& property = self->FindProperty(state);
        if (property.setter) property.setter(object, property.datum, value);
        return 0;
    }

    int gc_obj(lua_State* state)
    {
        void** block = static_cast<void**>(luaL_checkudata(state, 1, mName));
        if (*block) {
            delete static_cast<T*>(*block);
            *block = nullptr;  // a second call (or a stray table) finds nothing to delete
        }
        return 0;
    }

private:
    // The object of the table in argument 1, checked against the metatable
    // named in upvalue 2.
    void* CheckedObject(lua_State* state)
    {
        CheckType(state, 1, LUA_TTABLE);
        lua_rawgeti(state, 1, 0);
        void** block =
            static_cast<void**>(luaL_checkudata(state, lua_gettop(state), lua_tostring(state, lua_upvalueindex(2))));
        void* object = *block;
        lua_pop(state, 1);
        if (!object) luaL_error(state, "lua class '%s' object was deleted", lua_tostring(state, lua_upvalueindex(2)));
        return object;
    }

    const Property& FindProperty(lua_State* state)
    {
        CheckType(state, 2, LUA_TSTRING);
        const char* key = lua_tostring(state, 2);
        auto found = mPropertyIndex.find(Util::Hash(key));
        if (found == mPropertyIndex.end()) {
            char message[255];
            std::snprintf(message, sizeof(message), "invalid property '%s' for lua class '%s'", key,
                          lua_tostring(state, lua_upvalueindex(2)));
            luaL_error(state, "%s", message);
        }
        return mProperties[found->second];
    }

    Method mMethods[kMaxEntries];
    Property mProperties[kMaxEntries];
    const char* mName;
    char mNoGCName[kNameSize];
    LuaDelegate mConstructor;
    LuaDelegate mCollector;
    std::unordered_map<uint32_t, uint32_t> mPropertyIndex;
    bool mFresh = true;
};

// Binds the traits' class in `state` under `name`; the first call in the
// process creates the binder, later calls reuse it (fresh false).
template <typename Traits>
class_binder<Traits>& class_(lua_State* state, const char* name)
{
    using Binder = class_binder<Traits>;
    auto& map = class_registry::classMap;
    auto found = map.find(&typeid(typename Traits::ClassType));
    if (found != map.end() && found->second) {
        Binder& binder = static_cast<Binder&>(*found->second);
        binder.init(state, name);
        binder.set_fresh(false);
        return binder;
    }
    Binder* binder = new Binder(name);
    binder->init(state, name);
    map[&typeid(typename Traits::ClassType)] = binder;
    return *binder;
}

template <typename T>
struct ArgReader;
template <>
struct ArgReader<int> {
    static int Read(lua_State* state, int index) { return ReadInt(state, index); }
};
template <>
struct ArgReader<const char*> {
    static const char* Read(lua_State* state, int index) { return ReadString(state, index); }
};
template <typename T>
struct ArgReader<T*> {
    static T* Read(lua_State* state, int index) { return static_cast<T*>(ReadObject(state, index, typeid(T))); }
};

// Argument readers that take objects only as checked object tables.
template <typename T>
struct CheckedArgReader : ArgReader<T> {};
template <typename T>
struct CheckedArgReader<T*> {
    static T* Read(lua_State* state, int index) { return static_cast<T*>(ReadCheckedObject(state, index, typeid(T))); }
};
template <>
struct CheckedArgReader<const char*> : ArgReader<const char*> {};

// The function wrapper: upvalue 1 is a light userdata holding the function.
// Arguments are read in order with Reader; the result is pushed as one number.
template <template <typename> class Reader, typename R, typename... Args>
int LuaCallbackWith(lua_State* state)
{
    using F = R (*)(Args...);
    F function = reinterpret_cast<F>(lua_touserdata(state, lua_upvalueindex(1)));
    auto read = [state]<std::size_t... I>(std::index_sequence<I...>)
    {
        return std::tuple<Args...>{Reader<Args>::Read(state, int(I) + 1)...};  // braces: left to right
    };
    const R result = std::apply(function, read(std::index_sequence_for<Args...>{}));
    lua_pushnumber(state, lua_Number(result));
    return 1;
}

template <typename R, typename... Args>
int LuaCallback(lua_State* state)
{
    return LuaCallbackWith<ArgReader, R, Args...>(state);
}

template <typename R, typename... Args>
void PushCallback(lua_State* state, R (*function)(Args...))
{
    lua_pushlightuserdata(state, reinterpret_cast<void*>(function));
    lua_pushcclosure(state, &LuaCallback<R, Args...>, 1);
}

// As PushCallback, with object arguments read by ReadCheckedObject.
template <typename R, typename... Args>
void PushCheckedCallback(lua_State* state, R (*function)(Args...))
{
    lua_pushlightuserdata(state, reinterpret_cast<void*>(function));
    lua_pushcclosure(state, &LuaCallbackWith<CheckedArgReader, R, Args...>, 1);
}

}  // namespace LuaBinder
