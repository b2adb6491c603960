#pragma once

// Condition trees read from small Lua texts or byte strings.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/binary_stream.h"
#include "foundation/lua/lua_object.h"
#include "sim/condition.h"

namespace CondTest {

using BoolNode = ParseNode<bool, Sim::Context>;

// Runs `text` (which defines the global `c`) and loads the node of value
// type T from table `c`; null when it does not load.
template <class T = bool>
std::unique_ptr<ParseNode<T, Sim::Context>> NodeFromLua(const std::string& text)
{
    LuaObject lua;
    lua.NewState(nullptr);
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    if (!lua.PushTable("c")) return nullptr;
    auto node = ParseNodeLoader<T, Sim::Context>::LoadLua(lua, nullptr);
    lua.PopTable();
    return node;
}

// A condition from `c = <table>`; `loaded` receives LoadLua's result.
inline std::unique_ptr<Sim::Condition> ConditionFromLua(const std::string& table, bool* loaded = nullptr)
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "c = " + table;
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    auto condition = std::make_unique<Sim::Condition>();
    EXPECT_TRUE(lua.PushTable("c")) << table;
    const bool ok = condition->LoadLua(lua);
    lua.PopTable();
    if (loaded) *loaded = ok;
    return condition;
}

// Little-endian byte strings for the binary form.
class Bytes {
public:
    Bytes& I(int32_t v) { return Raw(&v, 4); }
    Bytes& F(float v) { return Raw(&v, 4); }
    Bytes& B(uint8_t v) { return Raw(&v, 1); }
    Bytes& S(const std::string& s)
    {
        BinaryWriter(mData).Write(s);
        return *this;
    }
    Bytes& Raw(const void* p, size_t n)
    {
        const char* c = static_cast<const char*>(p);
        mData.insert(mData.end(), c, c + n);
        return *this;
    }
    std::vector<char>& Data() { return mData; }

private:
    std::vector<char> mData;
};

}  // namespace CondTest
