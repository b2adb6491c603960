#include "ui/ui_sounds.h"

#include "foundation/log.h"
#include "foundation/lua/lua_object.h"

namespace UI {

bool UISounds::Load(const char* path)
{
    const std::string file = path ? path : "";
    {
        std::lock_guard<std::mutex> lock(mLock);
        mPath = file;
    }
    Table table;
    LuaObject lua;
    // Data only: base, table, string and math.
    lua.NewState(nullptr);
    bool ok = lua.DoFile(file.c_str());
    if (!ok)
        db::Log(db::GAME_ID, "UISounds: could not load %s", file.c_str());
    else
        ok = Read(lua, file.c_str(), table);
    Swap(table);
    return ok;
}

bool UISounds::Reload()
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(mLock);
        path = mPath;
    }
    return Load(path.c_str());
}

bool UISounds::LoadString(const char* chunk)
{
    Table table;
    LuaObject lua;
    lua.NewState(nullptr);
    bool ok = chunk && lua.DoString(chunk);
    if (!ok)
        db::Log(db::GAME_ID, "UISounds: the sound table text did not run");
    else
        ok = Read(lua, "text", table);
    Swap(table);
    return ok;
}

void UISounds::Swap(Table& table)
{
    std::lock_guard<std::mutex> lock(mLock);
    mEvents.swap(table);
}

bool UISounds::Read(LuaObject& lua, const char* source, Table& out)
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
            out[name] = event;
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
    return true;
}

std::string UISounds::FindEvent(const char* name) const
{
    if (!name) return std::string();
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mEvents.find(name);
    return it == mEvents.end() ? std::string() : it->second;
}

size_t UISounds::GetCount() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mEvents.size();
}

}  // namespace UI
