#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "foundation/value_store.h"

bool TagSet::LoadLua(const char* name, LuaObject& table)
{
    if (!table.PushTable(name)) return false;
    if (table.PushIterator()) {
        do {
            char text[256];  // at most 255 characters of a tag
            if (table.GetCurrentString(text, sizeof(text))) m_tags.push_back(Util::Hash(text));
        } while (table.IterNext());
        table.PopIterator();
    }
    table.PopTable();
    return true;
}
