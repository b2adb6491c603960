// Spawn and dynamic parameters: where the emitter was when, and the layout
// both records keep in replay packets and snapshots.
#include "fx/fx_params.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

namespace {

using FX::FXDynamicParams;
using FX::FXSpawnParams;

Mat4 At(float x, float y)
{
    Mat4 m;
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = 7.0f;
    return m;
}

TEST(FXDynamicParamsTest, RecordsMovesOfMoreThanTenUnitsAndRewinds)
{
    FXDynamicParams d;
    d.UpdateXform(At(0, 0), 0.0f);
    ASSERT_EQ(d.m_path.size(), 1u);
    // 9 units a step: nothing until the emitter is more than 10 from the last node.
    d.UpdateXform(At(9, 0), 0.1f);
    EXPECT_EQ(d.m_path.size(), 1u);
    d.UpdateXform(At(6, 8), 0.2f);  // exactly 10 away: still not recorded
    EXPECT_EQ(d.m_path.size(), 1u);
    d.UpdateXform(At(18, 0), 0.3f);
    ASSERT_EQ(d.m_path.size(), 2u);
    EXPECT_EQ(d.m_path[1], FXDynamicParams::PathNode(Vect2(18, 0), 0.3f));
    d.UpdateXform(At(27, 0), 0.4f);
    EXPECT_EQ(d.m_path.size(), 2u);

    // A rewound owner (0.1 s before the newest node) appends without moving.
    d.UpdateXform(At(18, 0), 0.2f);
    ASSERT_EQ(d.m_path.size(), 3u);
    EXPECT_EQ(d.m_path.back().t, 0.2f);
    // 1/20 s back is not a rewind.
    d.UpdateXform(At(18, 0), 0.15f);
    EXPECT_EQ(d.m_path.size(), 3u);
}

TEST(FXDynamicParamsTest, KeepsTheLastTenSecondsOfSteadyMovement)
{
    FXDynamicParams d;
    for (int step = 0; step <= 20 * 60; ++step) {
        const float t = float(step) / 60.0f;
        d.UpdateXform(At(float(step) * 4.0f, 0), t);  // 240 units a second
        ASSERT_FALSE(d.m_path.empty());
        // The trim runs once the oldest node is more than 5 s old.
        EXPECT_LE(t - d.m_path.front().t, FXDynamicParams::kKeepTime + 1.0f / 60.0f) << t;
        if (t > 10.5f) {
            EXPECT_GE(t - d.m_path.front().t, 5.0f) << t;
        }
    }
    EXPECT_LE(20.0f - d.m_path.front().t, 10.0f);
    EXPECT_GE(d.m_path.front().t, 10.0f);
}

TEST(FXDynamicParamsTest, AnEmitterAtRestKeepsItsPlace)
{
    // At rest longer than the kept time: the single node is older than ten
    // seconds, but dropping it would send the effect back to its spawn place.
    FXDynamicParams d;
    d.UpdateXform(At(50, 60), 0.0f);
    for (int step = 1; step <= 15 * 60; ++step) {
        d.UpdateXform(At(50, 60), float(step) / 60.0f);
        ASSERT_FALSE(d.m_path.empty()) << step;
    }
    Mat4 m = At(1, 2);
    d.GetXform(15.0f, m);
    EXPECT_EQ(m(0, 3), 50.0f);
    EXPECT_EQ(m(1, 3), 60.0f);
}

TEST(FXDynamicParamsTest, GetXformInterpolatesThePath)
{
    FXDynamicParams d;
    d.m_path = {{Vect2(0, 0), 1.0f}, {Vect2(10, 0), 2.0f}};
    Mat4 m = At(-3, -4);
    m(0, 0) = 2.0f;  // rotation and scale stay
    struct Case {
        float t;
        float x, y, z;
    };
    for (const Case& c : {Case{1.5f, 5, 0, 0}, Case{0.5f, -3, -4, 7}, Case{3.0f, 10, 0, 0}, Case{2.0f, 10, 0, 0},
                          Case{1.0f, 0, 0, 0}}) {
        Mat4 r = m;
        d.GetXform(c.t, r);
        EXPECT_EQ(r(0, 3), c.x) << c.t;
        EXPECT_EQ(r(1, 3), c.y) << c.t;
        EXPECT_EQ(r(2, 3), c.z) << c.t;
        EXPECT_EQ(r(0, 0), 2.0f);
    }
    // An empty path leaves m as it is.
    FXDynamicParams empty;
    Mat4 r = m;
    empty.GetXform(1.0f, r);
    EXPECT_EQ(r(0, 3), -3.0f);
    EXPECT_EQ(empty.GetEmitterDuration(), FLT_MAX);
}

float FloatAt(const std::vector<char>& b, size_t offset)
{
    float f;
    std::memcpy(&f, b.data() + offset, 4);
    return f;
}

uint32_t U32At(const std::vector<char>& b, size_t offset)
{
    uint32_t u;
    std::memcpy(&u, b.data() + offset, 4);
    return u;
}

TEST(FXDynamicParamsTest, SerialisesThePathAndDurationWithTheirNames)
{
    FXDynamicParams d;
    d.m_path = {{Vect2(1, 2), 0.5f}, {Vect2(3, 4), 0.75f}, {Vect2(5, 6), 1.0f}};
    d.SetEmitterDuration(2.5f);
    std::vector<char> bytes;
    SerializerMetaData meta;
    Serializer writer(bytes, &meta);
    d.Serialize(writer);
    ASSERT_EQ(bytes.size(), 4u + 3u * 12u + 4u);
    EXPECT_EQ(U32At(bytes, 0), 3u);
    const float expected[] = {1, 2, 0.5f, 3, 4, 0.75f, 5, 6, 1.0f, 2.5f};
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(FloatAt(bytes, 4 + 4 * i), expected[i]) << i;

    std::vector<std::string> names;
    for (const auto& r : meta.GetRecords()) names.push_back(r.Name());
    const std::vector<std::string> want = {
        "FXDynamicParams",  "m_path",   "_0000", "PathNode", "position", "t",        "_0001",
        "PathNode",         "position", "t",     "_0002",    "PathNode", "position", "t",
        "m_emitterDuration"};
    EXPECT_EQ(names, want);

    FXDynamicParams back;
    back.m_path = {{Vect2(9, 9), 9.0f}};
    Serializer reader{BinaryReaderChecked(bytes)};
    back.Serialize(reader);
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(back.m_path, d.m_path);
    EXPECT_EQ(back.GetEmitterDuration(), 2.5f);

    // A count the bytes cannot hold reads nothing.
    std::vector<char> lying = bytes;
    lying[3] = 0x10;
    FXDynamicParams bad;
    Serializer damaged{BinaryReaderChecked(lying)};
    bad.Serialize(damaged);
    EXPECT_TRUE(damaged.Failed());
    EXPECT_TRUE(bad.m_path.empty());
}

TEST(FXSpawnParamsTest, SerialisesTransformSeedOffsetAndFlip)
{
    FXSpawnParams s;
    EXPECT_EQ(s.m_rand.GetSeed(), 0x057670FDu);
    s.m_xform = At(10, 20);
    s.m_rand.SetSeed(0xCAFEF00Du);
    s.m_deltaOffset = 0.25f;
    s.mXFlipped = true;
    std::vector<char> bytes;
    SerializerMetaData meta;
    Serializer writer(bytes, &meta);
    s.Serialize(writer);
    ASSERT_EQ(bytes.size(), 64u + 4u + 4u + 1u);
    EXPECT_EQ(FloatAt(bytes, 3 * 4), 10.0f);
    EXPECT_EQ(FloatAt(bytes, 7 * 4), 20.0f);
    EXPECT_EQ(U32At(bytes, 64), 0xCAFEF00Du);
    EXPECT_EQ(FloatAt(bytes, 68), 0.25f);
    EXPECT_EQ(bytes[72], 1);
    std::vector<std::string> top;
    for (uint32_t i : meta.GetRecords()[0].mChildren) top.push_back(meta.GetRecords()[i].Name());
    EXPECT_EQ(meta.GetRecords()[0].Name(), "FXSpawnParams");
    EXPECT_EQ(top, (std::vector<std::string>{"m_xform", "m_rand", "m_deltaOffset", "mXFlipped"}));

    FXSpawnParams back;
    Serializer reader{BinaryReaderChecked(bytes)};
    back.Serialize(reader);
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(std::memcmp(back.m_xform.m, s.m_xform.m, sizeof s.m_xform.m), 0);
    EXPECT_EQ(back.m_rand.GetSeed(), 0xCAFEF00Du);
    EXPECT_EQ(back.m_deltaOffset, 0.25f);
    EXPECT_TRUE(back.mXFlipped);
}

}  // namespace
