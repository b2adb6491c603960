#pragma once

// The UI sound table of "uisounds.lua": the names the movies and screens use
// for sounds, and the sound event each one plays. Names from a movie are only
// keys here: they never become event names, paths or commands themselves.
// The boot worker loads the table while screens may already look sounds up,
// so a load builds a new table and swaps it in under a lock.

#include <mutex>
#include <string>
#include <unordered_map>

class LuaObject;

namespace UI {

class UISounds {
public:
    static constexpr const char* kDefaultFile = "uisounds.lua";

    // Reads the list "uisounds" of the data file: entries
    // { name = "...", event = "..." }; an entry without both strings is
    // skipped with a log line, and a later entry of the same name replaces
    // an earlier one. A missing file or list leaves the table empty and
    // returns false with a log line.
    bool Load(const char* path = kDefaultFile);
    bool Reload();
    // Reads the same list from Lua text.
    bool LoadString(const char* chunk);

    // The sound event of a UI sound name; empty for a name the table lacks.
    std::string FindEvent(const char* name) const;
    size_t GetCount() const;

private:
    using Table = std::unordered_map<std::string, std::string>;
    static bool Read(LuaObject& lua, const char* source, Table& out);
    void Swap(Table& table);

    mutable std::mutex mLock;
    std::string mPath = kDefaultFile;
    Table mEvents;
};

}  // namespace UI
