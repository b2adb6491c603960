#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/serializer.h"
#include "input_model/input_frame.h"

namespace {

using Input::tInputFrame;
using Type = SerializerMetaData::MetaData::Type;

tInputFrame SampleFrame()
{
    tInputFrame frame;
    frame.digital.mDigitalChannelData[0] = 0x81;
    frame.digital.mDigitalChannelData[1] = 0xF2;
    frame.directional.mData[0] = 0x15;
    frame.directional.mData[1] = 0x03;
    for (int i = 0; i < 6; ++i) frame.analog.m_analog[i] = 0.5f + static_cast<float>(i);
    frame.sticks.SetFromAnalog(Input::STICK_0, 1.0f, 0.0f);
    frame.sticks.SetFromAnalog(Input::STICK_1, 0.0f, 1.0f);
    return frame;
}

std::vector<char> Write(tInputFrame& frame, SerializerMetaData* meta = nullptr)
{
    std::vector<char> bytes;
    Serializer out(bytes, meta);
    frame.Serialize(out);
    return bytes;
}

TEST(InputFrameSerialize, FourBytesDigitalThenDirectional)
{
    tInputFrame frame = SampleFrame();
    const std::vector<char> bytes = Write(frame);
    EXPECT_EQ(bytes, (std::vector<char>{char(0x81), char(0xF2), 0x15, 0x03}));
}

TEST(InputFrameSerialize, ReadingRestoresOnlyTheDigitalAndDirectionalBytes)
{
    tInputFrame frame = SampleFrame();
    std::vector<char> bytes = Write(frame);

    tInputFrame fresh;
    Serializer in{BinaryReaderNormal(bytes)};
    fresh.Serialize(in);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(fresh.digital.mDigitalChannelData[0], 0x81);
    EXPECT_EQ(fresh.digital.mDigitalChannelData[1], 0xF2);
    EXPECT_EQ(fresh.directional.mData[0], 0x15);
    EXPECT_EQ(fresh.directional.mData[1], 0x03);
    for (float v : fresh.analog.m_analog) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(fresh.sticks.mData[0], 0);
    EXPECT_EQ(fresh.sticks.mData[1], 0);

    // A frame read over keeps its own analogue and stick values.
    tInputFrame used;
    used.analog.m_analog[2] = -1.0f;
    used.sticks.mData[1] = 0x4F;
    Serializer again{BinaryReaderNormal(bytes)};
    used.Serialize(again);
    EXPECT_EQ(used.analog.m_analog[2], -1.0f);
    EXPECT_EQ(used.sticks.mData[1], 0x4F);
    EXPECT_EQ(used.directional.mData[0], 0x15);
}

TEST(InputFrameSerialize, ShortDataFailsWithoutReadingPastTheEnd)
{
    const std::vector<char> bytes = {0x01, 0x02, 0x03};
    tInputFrame frame;
    Serializer in{BinaryReaderNormal(bytes)};
    frame.Serialize(in);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(frame.digital.mDigitalChannelData[0], 0x01);
    EXPECT_EQ(frame.directional.mData[0], 0x03);
    EXPECT_EQ(frame.directional.mData[1], 0x00);
}

TEST(InputFrameSerialize, FieldNamesAndTypes)
{
    tInputFrame frame = SampleFrame();
    SerializerMetaData meta;
    Write(frame, &meta);

    struct Row {
        std::string name;
        Type type;
        uint32_t offset, size;
        int parent;
    };
    const Row expected[] = {
        {"tInputFrame", Type::TYPE_GROUP, 0, 4, -1},
        {"digital", Type::TYPE_GROUP, 0, 2, 0},
        {"mDigitalChannelData", Type::TYPE_GROUP, 0, 2, 1},
        {"_0000", Type::TYPE_CHAR, 0, 1, 2},
        {"_0001", Type::TYPE_CHAR, 1, 1, 2},
        {"directional", Type::TYPE_GROUP, 2, 2, 0},
        {"mData", Type::TYPE_GROUP, 2, 2, 5},
        {"_0000", Type::TYPE_UCHAR, 2, 1, 6},
        {"_0001", Type::TYPE_UCHAR, 3, 1, 6},
    };
    const auto& records = meta.GetRecords();
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].Name(), expected[i].name);
        EXPECT_EQ(records[i].mType, expected[i].type);
        EXPECT_EQ(records[i].mOffset, expected[i].offset);
        EXPECT_EQ(records[i].mSize, expected[i].size);
        EXPECT_EQ(records[i].mParent, expected[i].parent);
    }
}

TEST(InputFrameSerialize, AnalogueFrameHasItsOwnForm)
{
    Input::cAnalogInputFrame<6> analog;
    analog.m_analog[0] = 1.0f;
    analog.m_analog[5] = -2.0f;
    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer out(bytes, &meta);
    analog.Serialize(out);
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(std::vector<char>(bytes.begin(), bytes.begin() + 4), (std::vector<char>{0, 0, char(0x80), 0x3F}));
    ASSERT_EQ(meta.GetRecords().size(), 7u);
    EXPECT_EQ(meta.GetRecords()[0].Name(), "m_analog");
    EXPECT_EQ(meta.GetRecords()[6].Name(), "_0005");
    EXPECT_EQ(meta.GetRecords()[6].mType, Type::TYPE_FLOAT);

    Input::cAnalogInputFrame<6> back;
    Serializer in{BinaryReaderNormal(bytes)};
    back.Serialize(in);
    EXPECT_EQ(back.m_analog[0], 1.0f);
    EXPECT_EQ(back.m_analog[5], -2.0f);
}

}  // namespace
