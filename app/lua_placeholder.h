#pragma once

// Placeholder of the Lua data layer until it is built.

#include "foundation/singleton.h"

class LuaLibManager {
public:
    static void Initialize();
    static void Finalize();
};

class LuaObjectManager : public cSingleton<LuaObjectManager> {};

void RegisterLuaAttribFunctions();
// The developer command library.
void RegisterLuaDraskFunctions();
