#include "app/lua_placeholder.h"

void RegisterLuaDraskFunctions() {}
