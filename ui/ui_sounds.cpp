#include "ui/ui_sounds.h"

#include "foundation/log.h"
#include "foundation/lua/lua_object.h"

namespace UI {

bool UISounds::Load(const char* path)
{
    mPath = path ? path : "";
    mEvents.clear();
    LuaObject lua;
    // Data only: base, table, string and math.
    lua.NewState(nullptr);
    if (!lua.DoFile(mPath.c_str())) {
        db::Log(db::GAME_ID, "UISounds: could not load %s", mPath.c_str());
        return false;
    }
    return Read(lua, mPath.c_str());
}

bool UISounds::LoadString(const char* chunk)
{
    mEvents.clear();
    LuaObject lua;
    lua.NewState(nullptr);
    if (!lua.DoString(chunk)) {
        db::Log(db::GAME_ID, "UISounds: the sound table text did not run");
        return false;
    }
    return Read(lua, "text");
}

bool UISounds::Read(LuaObject& lua, const char* source)
{
    if (!lua.PushTable("uisounds")) {
        db::Log(db::GAME_ID, "UISounds: %s has no uisounds list", source);
        return false;
    }
    if (lua.PushIterator()) {
        int entry = 0;
        do {
            ++entry;
            std::string name;
            std::string event;
            if (lua.GetCurrentType() != LuaObject::TYPE_TABLE || !lua.GetString("name", name) ||
                !lua.GetString("event", event) || name.empty() || event.empty()) {
                db::Log(db::GAME_ID, "UISounds: %s entry %d needs a name and an event", source, entry);
                continue;
            }
            mEvents[name] = event;
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
    return true;
}

const char* UISounds::FindEvent(const char* name) const
{
    if (!name) return nullptr;
    auto it = mEvents.find(name);
    return it == mEvents.end() ? nullptr : it->second.c_str();
}

}  // namespace UI
