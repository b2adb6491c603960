#include "app/devtools/lua_binder.h"

#include "foundation/log.h"

namespace LuaBinder {

int DelegateCall(lua_State* state)
{
    auto* delegate = static_cast<LuaDelegate*>(lua_touserdata(state, lua_upvalueindex(1)));
    return (*delegate)(state);
}

LuaStackVerify::LuaStackVerify(lua_State* state) : mState(state), mTop(lua_gettop(state)) {}

LuaStackVerify::~LuaStackVerify()
{
    const int top = lua_gettop(mState);
    if (top != mTop) db::Log(db::LUA5_ID, "oldstack: %d, newstack: %d", mTop, top);
}

void* ReadObject(lua_State* state, int index, const std::type_info& type)
{
    if (lua_type(state, index) == LUA_TLIGHTUSERDATA) return lua_touserdata(state, index);
    return ReadCheckedObject(state, index, type);
}

void* ReadCheckedObject(lua_State* state, int index, const std::type_info& type)
{
    CheckType(state, index, LUA_TTABLE);
    auto found = class_registry::classMap.find(&type);
    if (found == class_registry::classMap.end() || !found->second)
        luaL_error(state, "argument %d: no lua class is bound for it", index);
    const class_base& binder = *found->second;

    // Element 0 must be a userdata carrying one of the class's own metatables.
    lua_rawgeti(state, index, 0);
    bool genuine = false;
    if (lua_type(state, -1) == LUA_TUSERDATA && lua_getmetatable(state, -1)) {
        luaL_getmetatable(state, binder.class_name());
        luaL_getmetatable(state, binder.borrowed_name());
        genuine = lua_rawequal(state, -3, -2) || lua_rawequal(state, -3, -1);
        lua_pop(state, 3);
    }
    if (!genuine) luaL_error(state, "argument %d: expected an object of lua class '%s'", index, binder.class_name());
    void* object = *static_cast<void**>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    if (!object) luaL_error(state, "argument %d: lua class '%s' object was deleted", index, binder.class_name());
    return object;
}

int ReadInt(lua_State* state, int index)
{
    CheckType(state, index, LUA_TNUMBER);
    return int32_t(uint32_t(uint64_t(LuaCompat::TruncateToInt64(lua_tonumber(state, index)))));
}

const char* ReadString(lua_State* state, int index)
{
    CheckType(state, index, LUA_TSTRING);
    return lua_tostring(state, index);
}

}  // namespace LuaBinder
