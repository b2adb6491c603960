// Effect properties and envelopes: values over an effect's life, read from
// bytes written by the DRFX writer of tools/.
#include "fx/fx_property.h"

#include <gtest/gtest.h>

#include "foundation/binary_stream.h"
#include "keyframe_reference.h"
#include "tools/content/drfx_writer.h"

namespace {

using FX::EvaluateEnvelope;
using FX::FXProperty;

template <class T>
std::unique_ptr<FXProperty<T>> FxPropertyLoad(const drfx::Property<T>& p, size_t* left = nullptr)
{
    drfx::Writer w;
    w.WriteProperty(p);
    w.Int(0x5A5A5A5A);  // what follows the record
    const drfx::Bytes bytes = w.Take();
    BinaryReaderChecked in(bytes);
    auto property = FX::ReadProperty<T>(in);
    EXPECT_FALSE(in.mFailed);
    EXPECT_EQ(in.ReadInt32(), 0x5A5A5A5A) << "the record was not read to its end";
    if (left) *left = in.BytesLeft();
    return property;
}

struct Sample {
    float x;
    float value;
    bool result;
};

TEST(FXPropertyTest, ConstantAndLerpClampTheirInput)
{
    auto constant = FxPropertyLoad(drfx::FloatProperty::Constant(3.5f));
    float out = 0;
    EXPECT_TRUE(constant->Evaluate(-7.0f, out));
    EXPECT_EQ(out, 3.5f);

    auto lerp = FxPropertyLoad(drfx::FloatProperty::Lerp(10.0f, 20.0f));
    for (const Sample& s : {Sample{-1.0f, 10.0f, true}, Sample{0.25f, 12.5f, true}, Sample{2.0f, 20.0f, true}}) {
        float v = -99;
        EXPECT_EQ(lerp->Evaluate(s.x, v), s.result) << s.x;
        EXPECT_EQ(v, s.value) << s.x;
    }
    // Vectors per component, three floats per value.
    auto vector = FxPropertyLoad(drfx::VectorProperty::Lerp(Vect3(0, 10, -4), Vect3(4, 20, 4)));
    Vect3 v;
    vector->Evaluate(0.25f, v);
    EXPECT_EQ(v, Vect3(1, 12.5f, -2));
}

TEST(FXPropertyTest, KeyframedLookupGivesEndValuesAsFalse)
{
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> keys;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        {"two keys", {{0, 10}, {1, 20}}, {{0, 10, false}, {0.5f, 15, true}, {1, 20, true}, {1.5f, 20, false}}},
        {"one key", {{0.5f, 7}}, {{-3, 7, false}, {0.5f, 7, false}, {9, 7, false}}},
        // The lower bound of the shared time is the first of the two keys.
        {"equal times", {{0.5f, 1}, {0.5f, 2}}, {{0.5f, 1, false}, {0.75f, 2, false}, {0.25f, 1, false}}},
    };
    for (const Case& c : cases) {
        auto keyed = FxPropertyLoad(drfx::FloatProperty::Keyed(c.keys));
        for (const Sample& s : c.samples) {
            float v = -99;
            EXPECT_EQ(keyed->Evaluate(s.x, v), s.result) << c.what << " at " << s.x;
            EXPECT_EQ(v, s.value) << c.what << " at " << s.x;
        }
    }
    // No keys: nothing is written, so the caller's default stays.
    auto empty = FxPropertyLoad(drfx::FloatProperty::Keyed({}));
    float v = -99;
    EXPECT_FALSE(empty->Evaluate(0.5f, v));
    EXPECT_EQ(v, -99.0f);
}

TEST(FXPropertyTest, KeyframedLookupMatchesTheIndependentReference)
{
    int checked = 0;
    for (const auto& c : keyframe_reference::kCases) {
        Util::KeyframedEnvelope<float> envelope;
        for (const auto& [t, v] : c.keys) envelope.mPoints.push_back({t, v});
        for (const auto& q : c.queries) {
            float v = -12345.0f;
            const bool result = EvaluateEnvelope(envelope, q.x, v);
            EXPECT_EQ(result, q.interpolated) << "x " << q.x;
            EXPECT_EQ(v, q.written ? q.value : -12345.0f) << "x " << q.x;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

TEST(FXPropertyTest, OtherKindsReadNothingAndLeaveTheSlotEmpty)
{
    for (int32_t kind : {0, 4, 7, -1}) {
        size_t left = 0;
        auto property = FxPropertyLoad(drfx::FloatProperty::Absent(kind), &left);
        EXPECT_EQ(property, nullptr) << kind;
        float v = 42;
        EXPECT_FALSE(FX::EvaluateProperty(property, 0.5f, v));
        EXPECT_EQ(v, 42.0f);
    }
}

TEST(FXPropertyTest, ReloadingKeysReplacesThem)
{
    drfx::Writer w;
    w.WriteEnvelope<float>({{0, 1}, {1, 2}});
    w.WriteEnvelope<float>({{0, 5}});
    const drfx::Bytes bytes = w.Take();
    BinaryReaderChecked in(bytes);
    FX::FXKeyframedProperty<float> keyed;
    keyed.LoadProperty(in);
    keyed.LoadProperty(in);
    ASSERT_EQ(keyed.mEnvelope.mPoints.size(), 1u);
    EXPECT_EQ(keyed.mEnvelope.mPoints[0].mValue, 5.0f);
}

TEST(FXPropertyTest, KeyCountsBeyondTheBytesLeftFailBeforeAllocating)
{
    struct Case {
        const char* what;
        int32_t count;
        int keysWritten;
        bool vector;
        bool fails;
    };
    const Case cases[] = {
        {"exact", 3, 3, false, false},
        {"one short", 3, 2, false, true},
        {"huge", 0x7FFFFFFF, 1, false, true},
        {"vector keys are 16 bytes", 2, 2, true, false},
        {"vector keys counted as floats", 4, 2, true, true},  // 32 bytes would pass an 8-byte test
        {"negative reads nothing", -5, 0, false, false},
    };
    for (const Case& c : cases) {
        drfx::Writer w;
        w.Int(c.count);
        for (int i = 0; i < c.keysWritten; ++i) {
            w.Float(float(i));
            if (c.vector)
                w.Value(Vect3(1, 2, 3));
            else
                w.Float(1);
        }
        const drfx::Bytes bytes = w.Take();
        BinaryReaderChecked in(bytes);
        size_t keys = 0;
        if (c.vector) {
            Util::KeyframedEnvelope<Vect3> e;
            FX::ReadEnvelope(in, e);
            keys = e.mPoints.size();
            EXPECT_LE(e.mPoints.capacity(), 4u) << c.what;
        } else {
            Util::KeyframedEnvelope<float> e;
            FX::ReadEnvelope(in, e);
            keys = e.mPoints.size();
            EXPECT_LE(e.mPoints.capacity(), 4u) << c.what;
        }
        EXPECT_EQ(in.mFailed, c.fails) << c.what;
        EXPECT_EQ(keys, c.fails ? 0u : size_t(std::max(c.count, 0))) << c.what;
    }
}

}  // namespace
