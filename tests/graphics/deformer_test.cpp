// Deformer records, their matrices and envelopes, and the kind factory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "graphics/deformer.h"
#include "log_capture.h"

namespace {

// Little-endian record bytes, written field by field independently of the reader.
struct Bytes {
    std::vector<unsigned char> b;
    Bytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& i32(int32_t v) { return u32(uint32_t(v)); }
    Bytes& f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u32(u);
    }
    Bytes& str(const std::string& s)
    {
        b.push_back(uint8_t(s.size()));  // short names: one length byte
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

// One block: name, float count, one game parameter with the given envelope
// (time, value pairs) and constants, then the angles.
Bytes& Block(Bytes& out, const char* name, uint32_t floats, const std::vector<std::pair<float, float>>& points,
             const std::vector<float>& constants, float ax, float ay, float az)
{
    out.str(name).u32(floats).u32(1).u32(1).i32(int32_t(points.size()));
    for (auto [t, v] : points) out.f32(t).f32(v);
    out.u32(uint32_t(constants.size()));
    for (float c : constants) out.f32(c);
    return out.f32(ax).f32(ay).f32(az);
}

bool Load(Deformer& d, const Bytes& bytes)
{
    BinaryReaderChecked in(bytes.b);
    return d.Deserialize(in, nullptr);
}

TEST(Deformer, AnglesBuildTheRotationMatrix)
{
    TwistDeformer d;
    Bytes bytes;
    bytes.u32(1);
    Block(bytes, "p", 16, {}, {}, 90, 0, 0);
    ASSERT_TRUE(Load(d, bytes));
    const Mat4& m = d.GetMatrix();
    const float expected[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected[i], 1e-6) << "element " << i;

    // Rx x Ry x Rz with (0, 90, 0): Ry of -90 degrees alone.
    Bytes y;
    y.u32(1);
    Block(y, "p", 16, {}, {}, 0, 90, 0);
    ASSERT_TRUE(Load(d, y));
    EXPECT_NEAR(d.GetMatrix()(0, 2), -1, 1e-6);
    EXPECT_NEAR(d.GetMatrix()(2, 0), 1, 1e-6);
}

TEST(Deformer, EnvelopesBlendBetweenPointsAndHoldOutsideThem)
{
    Util::KeyframedEnvelope<float> two{{{0, 2}, {1, 4}}};
    const float cases[][2] = {{0.5f, 3}, {-1, 2}, {5, 4}, {0, 2}, {1, 4}, {0.25f, 2.5f}};
    for (auto [t, v] : cases) EXPECT_FLOAT_EQ(Deformer::Evaluate(two, t), v) << "t " << t;
    Util::KeyframedEnvelope<float> one{{{3, 7}}};
    for (float t : {-10.0f, 3.0f, 10.0f}) EXPECT_FLOAT_EQ(Deformer::Evaluate(one, t), 7);
}

TEST(Deformer, ParametersCarryTheMatrixThenEnvelopesThenConstants)
{
    TwistDeformer d;
    Bytes bytes;
    bytes.u32(1);
    Block(bytes, "p", 19, {{0, 2}, {1, 4}}, {8, 9}, 0, 0, 0);
    ASSERT_TRUE(Load(d, bytes));
    const std::vector<float> v = d.BuildParameterValues(0, 0.5f);
    ASSERT_EQ(v.size(), 19u);
    EXPECT_FLOAT_EQ(v[0], 1);
    EXPECT_FLOAT_EQ(v[15], 1);
    EXPECT_FLOAT_EQ(v[16], 3);
    EXPECT_FLOAT_EQ(v[17], 8);
    EXPECT_FLOAT_EQ(v[18], 9);

    // A float count below 16 bounds the writes, matrix included.
    Bytes small;
    small.u32(1);
    Block(small, "p", 4, {{0, 2}}, {8}, 0, 0, 0);
    ASSERT_TRUE(Load(d, small));
    EXPECT_EQ(d.BuildParameterValues(0, 0).size(), 4u);
}

TEST(Deformer, TwoBlocksBothUseTheSecondBlocksMatrix)
{
    TwistDeformer d;
    Bytes bytes;
    bytes.u32(2);
    Block(bytes, "a", 16, {}, {}, 90, 0, 0);
    Block(bytes, "b", 16, {}, {}, 0, 0, 90);
    ASSERT_TRUE(Load(d, bytes));
    for (size_t b = 0; b < 2; ++b) {
        const std::vector<float> v = d.BuildParameterValues(b, 0);
        EXPECT_NEAR(v[5], 0, 1e-6);   // Rz of -90: (1,1) = cos
        EXPECT_NEAR(v[1], 1, 1e-6);   // (0,1) = -sin(-90)
        EXPECT_NEAR(v[10], 1, 1e-6);  // x untouched
    }
}

TEST(Deformer, DamagedRecordsAreRefusedKeepingCompleteBlocks)
{
    struct Case {
        const char* what;
        Bytes bytes;
        size_t kept;
    };
    std::vector<Case> cases;
    {
        Bytes b;
        b.u32(0x7FFFFFFF);
        cases.push_back({"parameter count beyond the data", b, 0});
    }
    {
        Bytes b;
        b.u32(2);
        Block(b, "a", 16, {{0, 1}}, {}, 0, 0, 0);
        b.str("b").u32(16).u32(1).u32(1).i32(-1);
        cases.push_back({"negative point count", b, 1});
    }
    {
        Bytes b;
        b.u32(1).str("a").u32(16).u32(1).u32(1).i32(1000).f32(0).f32(1);
        cases.push_back({"point list longer than the rest", b, 0});
    }
    {
        Bytes b;
        b.u32(1).str("a").u32(16).u32(0xFFFFFFFF);
        cases.push_back({"game parameter count beyond the data", b, 0});
    }
    {
        Bytes b;
        b.u32(1).str("a").u32(0xFFFFFFF0).u32(0).f32(0).f32(0).f32(0);
        cases.push_back({"float count that would allocate gigabytes", b, 0});
    }
    {
        Bytes b;
        b.u32(1).str("a").u32(16).u32(0).f32(0);
        cases.push_back({"angles cut short", b, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gfxtest::LogCapture log(db::LOAD_ID);
        TwistDeformer d;
        EXPECT_FALSE(Load(d, c.bytes));
        EXPECT_EQ(d.GetParameters().size(), c.kept);
        EXPECT_EQ(log.Count("Deformer record"), 1);
    }
}

TEST(Deformer, RecordWithoutBlocksKeepsTheIdentity)
{
    TwistDeformer d;
    Bytes bytes;
    bytes.u32(0);
    ASSERT_TRUE(Load(d, bytes));
    EXPECT_EQ(d.GetMatrix().m[0], 1);
    EXPECT_EQ(d.GetMatrix().m[1], 0);
}

TEST(DeformerFactory, KindsAreFoundWhateverTheirCase)
{
    DeformerFactory f;
    for (const char* name : {"twist", "Twist", "TWIST", "pinch", "FLARE"}) EXPECT_NE(f.Create(name), nullptr) << name;
    EXPECT_EQ(f.Find(Util::HashI("Twist")), f.Find(Util::HashI("twist")));
    EXPECT_EQ(f.Create("bend"), nullptr);
    // A flare is a pinch under another name.
    EXPECT_NE(dynamic_cast<PinchDeformer*>(f.Create("flare").get()), nullptr);
    EXPECT_NE(dynamic_cast<TwistDeformer*>(f.Create("twist").get()), nullptr);
}

}  // namespace
