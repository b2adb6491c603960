#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/hash.h"
#include "foundation/value_store.h"
#include "tests/foundation/lua/lua_test_env.h"

using testing::ElementsAre;

namespace {

class TagSetLuaTest : public luatest::LuaEnv {};

TEST_F(TagSetLuaTest, LoadsStringsAndNumbersOfAListKeepingDuplicates)
{
    const std::string longTag(300, 'q');
    auto lua = Load("Item = { Tags = { 'Fire', 'x', 'x', 12, {}, true, '" + longTag + "' }, Name = 'n' }");
    ASSERT_TRUE(lua->PushTable("Item"));
    TagSet tags;
    tags.m_tags.push_back(5);  // not cleared first
    EXPECT_TRUE(tags.LoadLua("Tags", *lua));
    EXPECT_THAT(tags.m_tags, ElementsAre(5u, Util::HashI("fire"), Util::HashI("x"), Util::HashI("x"), Util::HashI("12"),
                                         Util::HashI(std::string(255, 'q').c_str())));
    EXPECT_TRUE(tags.LoadLua("Tags", *lua));  // loading twice doubles the list
    EXPECT_EQ(tags.m_tags.size(), 11u);

    const std::vector<unsigned> before = tags.m_tags;
    EXPECT_FALSE(tags.LoadLua("Missing", *lua));
    EXPECT_FALSE(tags.LoadLua("Name", *lua));
    EXPECT_EQ(tags.m_tags, before);
    // The cursor is back where it was.
    std::string name;
    EXPECT_TRUE(lua->GetString("Name", name));
    EXPECT_EQ(lua->GetDepth(), 1);
    lua->PopTable();
    EXPECT_EQ(lua_gettop(lua->GetState()), 0);

    auto empty = Load("Item = { Tags = {} }", "e.lua");
    ASSERT_TRUE(empty->PushTable("Item"));
    TagSet none;
    EXPECT_TRUE(none.LoadLua("Tags", *empty));
    EXPECT_TRUE(none.m_tags.empty());
    empty->PopTable();
    EXPECT_EQ(lua_gettop(empty->GetState()), 0);
}

}  // namespace
