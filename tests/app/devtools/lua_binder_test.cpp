#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/devtools/lua_binder.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

struct Ship {
    explicit Ship(int* deaths = nullptr) : mDeaths(deaths) {}
    virtual ~Ship()
    {
        if (mDeaths) ++*mDeaths;
    }
    float mHealth = 10;
    float mSpeed = 2;
    int* mDeaths;
};

struct BoundCamera {
    virtual ~BoundCamera() = default;
    float mZoom = 1;
};

using ShipTraits = LuaBinder::Traits_NoConstructor<Ship>;
using BoundCameraTraits = LuaBinder::Traits_NoConstructor<BoundCamera>;

class Lines : public db::Logger {
public:
    explicit Lines(std::vector<std::string>* lines) : mLines(lines) {}
    void HandleInput(const char* line) override
    {
        std::string text(line);
        mLines->push_back(text.substr(text.find(") ") + 2));
    }
    std::vector<std::string>* mLines;
};

class LuaBinderTest : public testing::Test {
protected:
    void SetUp() override
    {
        db::LogSystem::s_instance = new db::LogSystem();
        db::LogSystem::s_instance->CreateLog(db::LUA5_ID, new Lines(&mLines), false);
        mLua.NewState(nullptr);
        L = mLua.GetState();
    }
    void TearDown() override
    {
        mLua.CloseState();
        LuaBinder::Finalize();
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
    }

    LuaBinder::class_binder<ShipTraits>& BindShip(lua_State* state)
    {
        auto& binder = LuaBinder::class_<ShipTraits>(state, "Ship");
        if (binder.fresh()) {
            // The datum picks the field.
            auto field = [](void* object, uint32_t datum) -> float& {
                Ship* ship = static_cast<Ship*>(object);
                return datum == 0 ? ship->mHealth : ship->mSpeed;
            };
            auto get = [field](void* object, uint32_t datum) { return field(object, datum); };
            auto set = [field](void* object, uint32_t datum, float value) { field(object, datum) = value; };
            binder.add_property("health", 0, get, set);
            binder.add_property("Speed", 1, get, set);
        }
        return binder;
    }

    // Runs `code` with the global `obj`; returns the error message or "".
    std::string Run(const char* code)
    {
        const int top = lua_gettop(L);
        std::string error;
        if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, 0, 0) != 0) error = lua_tostring(L, -1);
        lua_settop(L, top);
        return error;
    }
    double Number(const char* expression)
    {
        std::string code = std::string("Result = ") + expression;
        EXPECT_EQ(Run(code.c_str()), "");
        lua_getglobal(L, "Result");
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }

    std::vector<std::string> mLines;
    LuaObject mLua;
    lua_State* L = nullptr;
};

TEST_F(LuaBinderTest, BindingTwiceReusesOneBinderAndRegistersEveryState)
{
    auto& first = BindShip(L);
    EXPECT_TRUE(first.fresh());
    LuaObject other;
    other.NewState(nullptr);
    auto& second = BindShip(other.GetState());
    EXPECT_EQ(&first, &second);
    EXPECT_FALSE(second.fresh());
    EXPECT_EQ(LuaBinder::class_registry::classMap.size(), 1u);
    for (lua_State* state : {L, other.GetState()}) {
        lua_getglobal(state, "Ship");
        EXPECT_TRUE(lua_isfunction(state, -1));
        luaL_getmetatable(state, "Ship");
        EXPECT_TRUE(lua_istable(state, -1));
        luaL_getmetatable(state, "ShipNoGC");
        EXPECT_TRUE(lua_istable(state, -1));
        lua_settop(state, 0);
    }
    EXPECT_TRUE(mLines.empty());  // the registration leaves the stack balanced
    EXPECT_EQ(Run("assert(Ship() == nil and Ship(5) == nil)"), "");
}

TEST_F(LuaBinderTest, PropertiesReadAndWriteTheObjectThroughHashedNames)
{
    BindShip(L);
    Ship ship;
    LuaBinder::class_registry::classMap.at(&typeid(Ship))->register_table(L, &ship, false);
    lua_setglobal(L, "obj");
    EXPECT_EQ(Number("obj.health"), 10);
    EXPECT_EQ(Number("obj.SPEED"), 2);  // names fold case through the hash
    EXPECT_EQ(Run("obj.health = 42.5"), "");
    EXPECT_EQ(ship.mHealth, 42.5f);

    EXPECT_THAT(Run("return obj.mana"), HasSubstr("invalid property 'mana' for lua class 'ShipNoGC'"));
    EXPECT_THAT(Run("obj.mana = 1"), HasSubstr("invalid property 'mana' for lua class 'ShipNoGC'"));
    EXPECT_THAT(Run("return obj[5]"), HasSubstr("expected type string, got number"));
    EXPECT_THAT(Run("obj[5] = 1"), HasSubstr("expected type string, got number"));
    EXPECT_THAT(Run("obj.health = 'x'"), HasSubstr("expected type number, got string"));

    LuaBinder::class_registry::classMap.at(&typeid(Ship))->register_table(L, nullptr, true);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}

TEST_F(LuaBinderTest, ForgedTablesAndWrongUserdataAreRefusedNotDereferenced)
{
    BindShip(L);
    LuaBinder::class_<BoundCameraTraits>(L, "Camera");
    Ship ship;
    BoundCamera camera;
    LuaBinder::class_registry::classMap.at(&typeid(Ship))->register_table(L, &ship, false);
    lua_setglobal(L, "obj");
    LuaBinder::class_registry::classMap.at(&typeid(BoundCamera))->register_table(L, &camera, false);
    lua_setglobal(L, "cam");

    const char* const forgeries[] = {
        "local t = setmetatable({[0] = newproxy(true)}, getmetatable(obj)) return t.health",
        "local t = setmetatable({[0] = cam[0]}, getmetatable(obj)) return t.health",
        "local t = setmetatable({[0] = 12345}, getmetatable(obj)) return t.health",
        "local t = setmetatable({}, getmetatable(obj)) return t.health",
        "return getmetatable(obj).__index(5, 'health')",
        "return getmetatable(obj).__newindex('x', 'health', 1)",
    };
    for (const char* code : forgeries) EXPECT_NE(Run(code), "") << code;
    EXPECT_EQ(ship.mHealth, 10);
}

TEST_F(LuaBinderTest, OwnedObjectsAreDeletedOnceAndBorrowedOnesLive)
{
    BindShip(L);
    int deaths = 0;
    Ship* borrowed = new Ship(&deaths);
    auto* binder = LuaBinder::class_registry::classMap.at(&typeid(Ship));
    binder->register_table(L, borrowed, false);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(deaths, 0);
    delete borrowed;
    EXPECT_EQ(deaths, 1);

    deaths = 0;
    binder->register_table(L, new Ship(&deaths), true);
    lua_setglobal(L, "owned");
    // A script that calls the collector itself does not cause a second delete.
    EXPECT_EQ(Run("local ud = owned[0] getmetatable(ud).__gc(ud)"), "");
    EXPECT_EQ(deaths, 1);
    EXPECT_THAT(Run("return owned.health"), HasSubstr("object was deleted"));
    EXPECT_NE(Run("getmetatable(owned[0]).__gc(newproxy())"), "");
    Run("owned = nil");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(deaths, 1);

    deaths = 0;
    binder->register_table(L, new Ship(&deaths), true);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(deaths, 1);
}

TEST_F(LuaBinderTest, LongClassNamesCutTheBorrowedNameTo49Characters)
{
    const char* name = "AVeryLongClassNameThatGoesOnAndOnForMoreThan45Chars";
    auto& binder = LuaBinder::class_<BoundCameraTraits>(L, name);
    EXPECT_EQ(std::string(binder.borrowed_name()), (std::string(name) + "NoGC").substr(0, 49));
}

int CountCalls()
{
    return 7;
}
int Twice(int x)
{
    return 2 * x;
}
int ShipHealth(Ship* ship)
{
    return int(ship->mHealth);
}
int AddToShip(Ship* ship, int amount)
{
    return int(ship->mHealth) + amount;
}
int DescribeShip(Ship* ship, BoundCamera* camera, const char* text)
{
    return int(ship->mHealth) * 100 + int(camera->mZoom) * 10 + int(std::string(text).size());
}

TEST_F(LuaBinderTest, WrappersReadCheckedArgumentsInOrder)
{
    BindShip(L);
    LuaBinder::class_<BoundCameraTraits>(L, "Camera");
    Ship ship;
    BoundCamera* camera = new BoundCamera();  // owned by Lua
    camera->mZoom = 3;
    LuaBinder::class_registry::classMap.at(&typeid(Ship))->register_table(L, &ship, false);
    lua_setglobal(L, "obj");
    LuaBinder::class_registry::classMap.at(&typeid(BoundCamera))->register_table(L, camera, true);
    lua_setglobal(L, "cam");
    lua_pushlightuserdata(L, &ship);
    lua_setglobal(L, "light");

    struct Binding {
        const char* name;
        void (*push)(lua_State*);
    };
    const Binding bindings[] = {
        {"CountCalls", [](lua_State* s) { LuaBinder::PushCallback(s, &CountCalls); }},
        {"Twice", [](lua_State* s) { LuaBinder::PushCallback(s, &Twice); }},
        {"ShipHealth", [](lua_State* s) { LuaBinder::PushCallback(s, &ShipHealth); }},
        {"AddToShip", [](lua_State* s) { LuaBinder::PushCallback(s, &AddToShip); }},
        {"Describe", [](lua_State* s) { LuaBinder::PushCallback(s, &DescribeShip); }},
    };
    for (const Binding& b : bindings) {
        b.push(L);
        lua_setglobal(L, b.name);
    }

    EXPECT_EQ(Number("CountCalls()"), 7);
    EXPECT_EQ(Number("Twice(-2.7)"), -4);  // truncated toward zero first
    EXPECT_EQ(Number("Twice(1e20)"), 2 * int32_t(uint32_t(uint64_t(INT64_MAX))));
    EXPECT_EQ(Number("ShipHealth(obj)"), 10);
    EXPECT_EQ(Number("ShipHealth(light)"), 10);  // a light userdata passes unchanged
    EXPECT_EQ(Number("AddToShip(obj, 5)"), 15);
    EXPECT_EQ(Number("Describe(obj, cam, 'abcd')"), 1034);

    EXPECT_THAT(Run("Twice('x')"), HasSubstr("expected type number, got string"));
    EXPECT_THAT(Run("ShipHealth(5)"), HasSubstr("expected type table, got number"));
    EXPECT_THAT(Run("ShipHealth({})"), HasSubstr("expected an object of lua class 'Ship'"));
    EXPECT_THAT(Run("ShipHealth(cam)"), HasSubstr("expected an object of lua class 'Ship'"));
    EXPECT_THAT(Run("ShipHealth({[0] = newproxy()})"), HasSubstr("expected an object of lua class 'Ship'"));
    EXPECT_THAT(Run("Describe(5, 'x', 1)"), HasSubstr("expected type table, got number"));  // first argument first
    EXPECT_THAT(Run("Describe(obj, cam, 1)"), HasSubstr("expected type string, got number"));
    EXPECT_THAT(Run("AddToShip(obj)"), HasSubstr("expected type number, got unknown-type"));
}

TEST_F(LuaBinderTest, StackVerifyLogsAnUnbalancedScope)
{
    {
        LuaBinder::LuaStackVerify verify(L);
        lua_pushnumber(L, 1);
    }
    EXPECT_THAT(mLines, ElementsAre("oldstack: 0, newstack: 1\n"));
    lua_pop(L, 1);
}

}  // namespace
