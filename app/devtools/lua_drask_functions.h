#pragma once

// The developer command library: Lua globals that spawn characters, move the
// restart checkpoint, reload, kill, switch god mode and super speed, end the
// level, save the profiles and drive the renderer's debug views. It sits in
// library slot 2, outside the default list, so no data state ever sees it;
// only a developer state (below) opens it, and only with the developer switch.

#include <string>

#include "foundation/lua/lua_object.h"

class Camera;
namespace Sim {
class cSimulation;
}

// Registers the library in slot 2 of the library manager. True.
bool RegisterLuaDraskFunctions();

namespace DeveloperLua {

// A character name that may become "attributes/" + name + ".lua": not empty,
// no "..", no leading or trailing "/", no empty folder part, no backslash,
// colon or control character. Folder parts separated by "/" are allowed.
bool IsSafeCharacterName(const std::string& name);

// A Lua state with the developer commands, for a console or a tool.
class cDeveloperLuaState {
public:
    // Refused, with a log line, unless the developer switch is on and the
    // library is registered.
    bool Open();
    bool IsOpen() const { return mLua.GetState() != nullptr; }
    // Sets the globals "simulation" and "camera" to borrowed objects of the
    // bound classes (nil for null), the only form the commands accept.
    void SetObjects(Sim::cSimulation* simulation, Camera* camera);
    // Runs one chunk; errors go to the log. False when closed or on an error.
    bool Run(const char* text);
    LuaObject& GetLua() { return mLua; }

private:
    LuaObject mLua;
};

}  // namespace DeveloperLua
