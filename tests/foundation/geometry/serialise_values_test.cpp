#include <gtest/gtest.h>

#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/colour.h"
#include "foundation/geometry/keyframed_envelope.h"
#include "foundation/geometry/segment2d.h"
#include "foundation/serializer.h"

namespace {

using M = SerializerMetaData::MetaData;

TEST(SerialiseValues, ColourGoesBlueGreenRedAlphaAndIsRecordedAsFieldC)
{
    Colour c(0x80FF4020u);
    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer out(bytes, &meta);
    out.Serialize(c, "tint");
    ASSERT_EQ(bytes, (std::vector<char>{0x20, 0x40, char(0xFF), char(0x80)}));

    const auto& records = meta.GetRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Name(), "tint");
    EXPECT_EQ(records[1].Name(), "c");
    EXPECT_EQ(records[1].mType, M::TYPE_UINT32);
    EXPECT_EQ(records[1].mOffset, 0u);
    EXPECT_EQ(records[1].mSize, 4u);

    Colour back;
    Serializer in(BinaryReaderChecked(bytes.data(), int(bytes.size())));
    in.Serialize(back, nullptr);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(back, c);
    // The stream writer's form is most significant byte first: each form needs its own reader.
    BinaryWriter w;
    w.Write(c);
    EXPECT_EQ(std::vector<char>(w.GetData(), w.GetData() + w.GetDataSize()),
              (std::vector<char>{char(0x80), char(0xFF), 0x40, 0x20}));
}

TEST(SerialiseValues, SegmentRoundTripRebuildsDerivedMembers)
{
    Segment2d seg(Vect2(1.5f, -2.0f), Vect2(7.0f, 3.25f));
    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer out(bytes, &meta);
    out.Serialize(seg, "seg");
    EXPECT_EQ(bytes.size(), 16u);
    ASSERT_GE(meta.GetRecords().size(), 4u);
    EXPECT_EQ(meta.GetRecords()[1].Name(), "Segment2d");
    EXPECT_EQ(meta.GetRecords()[2].mType, M::TYPE_VECT2);
    EXPECT_EQ(meta.GetRecords()[3].mType, M::TYPE_VECT2);

    Segment2d back;
    Serializer in(BinaryReaderChecked(bytes.data(), int(bytes.size())));
    in.Serialize(back, nullptr);
    ASSERT_FALSE(in.Failed());
    Segment2d expected(seg.mStart, seg.mEnd);
    EXPECT_EQ(back.mStart, expected.mStart);
    EXPECT_EQ(back.mEnd, expected.mEnd);
    EXPECT_EQ(back.mNormal, expected.mNormal);
    EXPECT_EQ(back.mDelta, expected.mDelta);
    EXPECT_EQ(back.mDirection, expected.mDirection);
    EXPECT_EQ(back.mEdgeNormal, expected.mEdgeNormal);
    EXPECT_EQ(back.mLength, expected.mLength);

    // A truncated stream fails the serialiser; the unread end reads as zero.
    Segment2d cut;
    Serializer shortIn(BinaryReaderChecked(bytes.data(), 12));
    shortIn.Serialize(cut, nullptr);
    EXPECT_TRUE(shortIn.Failed());
    EXPECT_EQ(cut.mStart, seg.mStart);
    EXPECT_EQ(cut.mEnd, Vect2(seg.mEnd.x, 0.0f));
}

TEST(SerialiseValues, EnvelopeKeyValuesReadInOrder)
{
    BinaryWriter w;
    w.Write(2.5f);
    w.Write(1.0f);
    w.Write(-2.0f);
    w.Write(3.0f);
    BinaryReaderChecked r(w.GetData(), int(w.GetDataSize()));
    EXPECT_EQ(Util::KeyframedEnvelope<float>::ReadValue(r), 2.5f);
    EXPECT_EQ(Util::KeyframedEnvelope<Vect3>::ReadValue(r), Vect3(1.0f, -2.0f, 3.0f));
    EXPECT_FALSE(r.mFailed);
    EXPECT_EQ(Util::KeyframedEnvelope<float>::ReadValue(r), 0.0f);
    EXPECT_TRUE(r.mFailed);
}

}  // namespace
