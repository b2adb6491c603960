#include "combat/physics/physics_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/lua/lua_object.h"
#include "support/log_capture.h"

using Sim::cPathElement;
using Sim::cPhysicsPath;

namespace {

constexpr float kStep = 1.0f / 60.0f;

cPhysicsPath MakePath(std::initializer_list<cPathElement> elements)
{
    cPhysicsPath path;
    for (const cPathElement& e : elements) path.AddPathElement(e);
    return path;
}

// Runs `action = <text>`, pushes that table and reads a path from it.
cPhysicsPath ReadPath(const std::string& table, cPhysicsPath path = cPhysicsPath())
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "action = " + table;
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    EXPECT_TRUE(lua.PushTable("action"));
    EXPECT_TRUE(cPhysicsPath::CreatePhysicsPathFromLua(lua, path));
    EXPECT_EQ(lua.GetDepth(), 1) << "the reader leaves the cursor where it found it";
    return path;
}

TEST(PhysicsPath, IntegrationMirrorsCarriesOverAndDrops)
{
    struct Case {
        const char* name;
        std::vector<cPathElement> elements;
        bool flip;
        float dt;
        Vect2 moved;
        bool remains;
        float dtLeft;
        size_t elementsLeft;
        float frontTimeLeft;  // checked when an element remains
    };
    const Case cases[] = {
        {"a left-facing mover goes left", {{Vect2(100, 0), 0.5f}}, true, kStep, Vect2(-100.0f * kStep, 0), true, 0.0f,
         1, 0.5f - kStep},
        {"the rest of the step goes to the next element",
         {{Vect2(60, 0), 0.01f}, {Vect2(0, 60), 1.0f}},
         false,
         0.02f,
         Vect2(0.6f, 0.6f),
         true,
         0.0f,
         1,
         0.99f},
        {"an empty path", {}, false, kStep, Vect2(), false, kStep, 0, 0.0f},
        {"a zero-time element is dropped unmoved", {{Vect2(500, 500), 0.0f}}, false, kStep, Vect2(), false, kStep, 0,
         0.0f},
        {"several short elements end in one step",
         {{Vect2(10, 0), 0.1f}, {Vect2(0, -10), 0.1f}, {Vect2(1000, 0), 0.0f}},
         false,
         0.5f,
         Vect2(1.0f, -1.0f),
         false,
         0.3f,
         0,
         0.0f},
        {"a negative time counts as none", {{Vect2(100, 100), -0.5f}, {Vect2(0, 60), 1.0f}}, false, 0.1f,
         Vect2(0, 6.0f), true, 0.0f, 1, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cPhysicsPath path;
        for (const cPathElement& e : c.elements) path.AddPathElement(e);
        Vect2 position(10.0f, 20.0f);
        float dt = c.dt;
        EXPECT_EQ(path.IntegratePosition(position, c.flip, dt), c.remains);
        EXPECT_NEAR(position.x - 10.0f, c.moved.x, 1e-4f);
        EXPECT_NEAR(position.y - 20.0f, c.moved.y, 1e-4f);
        EXPECT_NEAR(dt, c.dtLeft, 1e-6f);
        ASSERT_EQ(path.mPathElems.size(), c.elementsLeft);
        if (c.remains) {
            EXPECT_NEAR(path.mPathElems.front().mTime, c.frontTimeLeft, 1e-6f);
        }
    }
}

TEST(PhysicsPath, RunsToTheEndOverManySteps)
{
    // 0.25 s right at 120, then 0.5 s up at 30: 30 + 15 units in 45 steps.
    cPhysicsPath path = MakePath({{Vect2(120, 0), 0.25f}, {Vect2(0, 30), 0.5f}});
    Vect2 position;
    int steps = 0;
    float dt = kStep;
    while (path.IntegratePosition(position, false, dt)) {
        ++steps;
        ASSERT_LT(steps, 100);
        EXPECT_EQ(dt, 0.0f);
        dt = kStep;
    }
    EXPECT_EQ(steps, 44);  // the 45th step ends it, with a little time to spare
    EXPECT_NEAR(position.x, 30.0f, 1e-3f);
    EXPECT_NEAR(position.y, 15.0f, 1e-3f);
    EXPECT_GE(dt, 0.0f);
    EXPECT_LT(dt, kStep);
}

TEST(PhysicsPath, ReadsTheActionTable)
{
    test_support::LogCapture log(db::GAME_ID);
    struct Case {
        const char* table;
        cPhysicsPath::eEndAction end;
        float groundSpeed;
        Vect2 airVel;
        std::vector<cPathElement> elements;
    };
    const Case cases[] = {
        {"{ endstate = 'GROUND', endgroundspeed = 250, path = { { time = 0.5, vel = { 100, -20 } } } }",
         cPhysicsPath::END_GROUND, 250.0f, Vect2(), {{Vect2(100, -20), 0.5f}}},
        {"{ endstate = 'jump', endairspeed = { 30, 40 } }", cPhysicsPath::END_AIR, 0.0f, Vect2(30, 40), {}},
        {"{ endstate = 'Air', endgroundspeed = 'fast', path = { { vel = { 1, 2 } }, { time = 2 } } }",
         cPhysicsPath::END_AIR, 0.0f, Vect2(), {{Vect2(1, 2), 0.0f}, {Vect2(), 2.0f}}},
        {"{ endgroundspeed = '12.5', path = { 'junk', { time = 1, vel = { 5, 6 } }, 7 } }", cPhysicsPath::END_AIR,
         12.5f, Vect2(), {{Vect2(5, 6), 1.0f}}},
        {"{ path = 'not a table' }", cPhysicsPath::END_AIR, 0.0f, Vect2(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const cPhysicsPath path = ReadPath(c.table);
        EXPECT_EQ(path.mEndAction, c.end);
        EXPECT_FLOAT_EQ(path.mEndGroundSpeed, c.groundSpeed);
        EXPECT_EQ(path.mEndAirVel, c.airVel);
        ASSERT_EQ(path.mPathElems.size(), c.elements.size());
        for (size_t i = 0; i < c.elements.size(); ++i) {
            EXPECT_EQ(path.mPathElems[i].mVelocity, c.elements[i].mVelocity) << i;
            EXPECT_FLOAT_EQ(path.mPathElems[i].mTime, c.elements[i].mTime) << i;
        }
    }
    EXPECT_EQ(log.Count("expected table while parsing path"), 2);
}

TEST(PhysicsPath, MissingKeysKeepWhatThePathHeld)
{
    cPhysicsPath start;
    start.mEndAction = cPhysicsPath::END_GROUND;
    start.mEndGroundSpeed = 9.0f;
    start.mEndAirVel = Vect2(1, 2);
    start.AddPathElement(cPathElement(Vect2(3, 4), 0.5f));
    const cPhysicsPath path = ReadPath("{ endstate = 'sideways', path = { { time = 1 } } }", start);
    EXPECT_EQ(path.mEndAction, cPhysicsPath::END_GROUND);
    EXPECT_FLOAT_EQ(path.mEndGroundSpeed, 9.0f);
    EXPECT_EQ(path.mEndAirVel, Vect2(1, 2));
    EXPECT_EQ(path.mPathElems.size(), 2u);  // appended
}

TEST(PhysicsPath, SerialisesInNamedBlocksAndReadsBack)
{
    cPhysicsPath path = MakePath({{Vect2(100, -20), 0.5f}, {Vect2(0, 7), 0.25f}});
    path.mEndAction = cPhysicsPath::END_GROUND;
    path.mEndGroundSpeed = 250.0f;
    path.mEndAirVel = Vect2(3, 4);

    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer writer(bytes, &meta);
    path.Serialize(writer);
    // count + 2 × (time, velocity) + end action + ground speed + air velocity
    EXPECT_EQ(bytes.size(), 4u + 2u * 12u + 4u + 4u + 8u);
    std::vector<std::string> names;
    for (const auto& record : meta.GetRecords()) names.push_back(record.Name());
    const std::vector<std::string> expected = {"cPhysicsPath", "mPathElems", "_0000", "cPathElement", "mTime",
                                               "mVelocity",    "_0001",      "cPathElement", "mTime", "mVelocity",
                                               "mEndAction",   "mEndGroundSpeed", "mEndAirVel"};
    EXPECT_EQ(names, expected);
    float firstTime;
    std::memcpy(&firstTime, bytes.data() + 4, 4);
    EXPECT_EQ(firstTime, 0.5f) << "time comes before velocity";

    cPhysicsPath back = MakePath({{Vect2(9, 9), 9.0f}});
    Serializer reader{BinaryReaderChecked(bytes)};
    back.Serialize(reader);
    ASSERT_FALSE(reader.Failed());
    std::vector<char> again;
    Serializer rewriter(again, nullptr);
    back.Serialize(rewriter);
    EXPECT_EQ(again, bytes);
}

TEST(PhysicsPath, RefusesACountLargerThanTheData)
{
    std::vector<char> bytes = {char(0xFF), char(0xFF), char(0xFF), char(0x7F), 0, 0, 0, 0};
    cPhysicsPath path = MakePath({{Vect2(1, 1), 1.0f}});
    Serializer reader{BinaryReaderChecked(bytes)};
    path.Serialize(reader);
    EXPECT_TRUE(reader.Failed());
    EXPECT_TRUE(path.mPathElems.empty());
}

}  // namespace
