// What every headless probe program sets up around its one run: the file
// system, the log, the Lua libraries and the Lua file cache, torn down in
// reverse order.
#pragma once

#include <physfs.h>

#include "foundation/log.h"
#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"

namespace Probe {

template <typename Run>
int RunInProbeProcess(const char* argv0, Run&& run)
{
    PHYSFS_init(argv0);
    db::LogSystem::s_instance = new db::LogSystem();
    LuaLibManager::Initialize();
    RegisterLuaAttribFunctions();
    LuaObjectManager::s_instance = new LuaObjectManager();
    const int result = run();
    delete LuaObjectManager::s_instance;
    LuaObjectManager::s_instance = nullptr;
    LuaLibManager::Finalize();
    delete db::LogSystem::s_instance;
    db::LogSystem::s_instance = nullptr;
    PHYSFS_deinit();
    return result;
}

}  // namespace Probe
