#pragma once

// Builds one action from a Lua table text through the factory in use.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "foundation/lua/lua_object.h"
#include "foundation/value_store.h"
#include "stategraph/action_factory.h"
#include "stategraph/sim_action.h"

namespace action_test {

inline std::unique_ptr<Sim::SimAction> Parse(const std::string& table)
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "action = " + table;
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    EXPECT_TRUE(lua.PushTable("action"));
    std::unique_ptr<Sim::SimAction> action(Sim::SimActionFactory::mTheFactory->CreateFromLua(lua, nullptr));
    lua.PopTable();
    EXPECT_NE(action, nullptr) << table;
    return action;
}

template <class T>
std::unique_ptr<T> ParseAs(const std::string& table)
{
    auto action = Parse(table);
    T* typed = dynamic_cast<T*>(action.get());
    EXPECT_NE(typed, nullptr) << table;
    if (!typed) return nullptr;
    action.release();
    return std::unique_ptr<T>(typed);
}

// A value store that knows only the keys it was given.
class MapStore : public cValStore {
public:
    bool GetValue(unsigned key, cVariant& value) const override
    {
        const auto it = mValues.find(key);
        if (it == mValues.end()) return false;
        value = it->second;
        return true;
    }
    bool SetValue(unsigned key, const cVariant& value) override
    {
        const auto it = mValues.find(key);
        if (it == mValues.end()) return false;
        it->second = value;
        return true;
    }
    std::map<unsigned, cVariant> mValues;
};

}  // namespace action_test
