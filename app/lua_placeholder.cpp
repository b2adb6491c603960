#include "app/lua_placeholder.h"

#include "foundation/log.h"

void LuaLibManager::Initialize()
{
    db::Log(db::LUA5_ID, "LuaLibManager: the Lua data layer is not built yet");
}
void LuaLibManager::Finalize() {}
void RegisterLuaAttribFunctions() {}
void RegisterLuaDraskFunctions() {}
