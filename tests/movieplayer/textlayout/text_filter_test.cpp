// The text filter's fold of filter descriptions: which fields each kind sets,
// what it leaves, the order rule, and the shadow offsets against values
// worked out by hand in single precision.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "movieplayer/loader/filter_list.h"
#include "movieplayer/loader/stream_context.h"
#include "movieplayer/textlayout/text_filter.h"

namespace {

GMvFilterDesc FoldDesc(uint8_t flags, uint8_t bx, uint8_t by, uint8_t strength, int16_t angle, int16_t distance,
                       uint32_t color)
{
    GMvFilterDesc d;
    d.Flags = flags;
    d.BlurX = bx;
    d.BlurY = by;
    d.Strength = strength;
    d.Angle = angle;
    d.Distance = distance;
    d.Color = color;
    return d;
}

struct TextFilterFields {
    uint8_t BlurX, BlurY, BlurStrength, Flags, ShadowBlurX, ShadowBlurY, ShadowStrength, ShadowAlpha;
    int16_t ShadowAngle, ShadowDistance, ShadowOffsetX, ShadowOffsetY;
    uint32_t ShadowColor;
};

TextFilterFields TextFilterFieldsOf(const GMvTextFilter& f)
{
    return {f.BlurX,       f.BlurY,          f.BlurStrength,   f.Flags,          f.ShadowBlurX,
            f.ShadowBlurY, f.ShadowStrength, f.ShadowAlpha,    f.ShadowAngle,    f.ShadowDistance,
            f.ShadowOffsetX, f.ShadowOffsetY, f.ShadowColor};
}

void ExpectTextFilterFields(const GMvTextFilter& f, const TextFilterFields& e)
{
    const TextFilterFields a = TextFilterFieldsOf(f);
    EXPECT_EQ(a.BlurX, e.BlurX);
    EXPECT_EQ(a.BlurY, e.BlurY);
    EXPECT_EQ(a.BlurStrength, e.BlurStrength);
    EXPECT_EQ(a.Flags, e.Flags);
    EXPECT_EQ(a.ShadowBlurX, e.ShadowBlurX);
    EXPECT_EQ(a.ShadowBlurY, e.ShadowBlurY);
    EXPECT_EQ(a.ShadowStrength, e.ShadowStrength);
    EXPECT_EQ(a.ShadowAlpha, e.ShadowAlpha);
    EXPECT_EQ(a.ShadowAngle, e.ShadowAngle);
    EXPECT_EQ(a.ShadowDistance, e.ShadowDistance);
    EXPECT_EQ(a.ShadowOffsetX, e.ShadowOffsetX);
    EXPECT_EQ(a.ShadowOffsetY, e.ShadowOffsetY);
    EXPECT_EQ(a.ShadowColor, e.ShadowColor);
}

const TextFilterFields FoldDefaults = {0, 0, 0x10, 0x80, 0x40, 0x40, 0x10, 0xFF, 450, 80, 57, 57, 0};

TEST(TextFilterFoldTest, EachKindSetsItsGroup)
{
    const struct {
        const char* What;
        GMvFilterDesc Desc;
        TextFilterFields After;
    } cases[] = {
        {"drop shadow as read from a movie",
         FoldDesc(0x40, 0x40, 0x40, 0x10, 450, 80, 0x80112233u),
         {0, 0, 0x10, 0x40, 0x40, 0x40, 0x10, 0x80, 450, 80, 56, 56, 0x80112233u}},
        {"glow: no angle or distance, no offset",
         FoldDesc(0x82, 0x60, 0x30, 0x20, 0, 0, 0xFFFF0000u),
         {0, 0, 0x10, 0x80, 0x60, 0x30, 0x20, 0xFF, 0, 0, 0, 0, 0xFFFF0000u}},
        {"type bits and the low nibble are cleared",
         FoldDesc(0xA2, 1, 2, 3, 0, 0, 0x01020304u),
         {0, 0, 0x10, 0xA0, 1, 2, 3, 0x01, 0, 0, 0, 0, 0x01020304u}},
        {"blur leaves the shadow",
         FoldDesc(0x81, 0x28, 0x05, 0x30, 123, 456, 0x11223344u),
         {0x28, 0x05, 0x30, 0x80, 0x40, 0x40, 0x10, 0xFF, 450, 80, 57, 57, 0}},
        {"bevel-type nibble changes nothing", FoldDesc(0x43, 9, 9, 9, 9, 9, 9), FoldDefaults},
        {"type 15 changes nothing", FoldDesc(0x0F, 9, 9, 9, 9, 9, 9), FoldDefaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        GMvTextFilter f;
        ExpectTextFilterFields(f, FoldDefaults);
        f.LoadFilterDesc(c.Desc);
        ExpectTextFilterFields(f, c.After);
    }
}

TEST(TextFilterFoldTest, LaterDescriptionOfAGroupWins)
{
    GMvTextFilter f;
    f.LoadFilterDesc(FoldDesc(0x00, 1, 1, 1, 900, 40, 0xFF000000u));  // shadow
    f.LoadFilterDesc(FoldDesc(0x01, 0x20, 0x30, 0x40, 0, 0, 0));       // blur
    f.LoadFilterDesc(FoldDesc(0x02, 2, 2, 2, 0, 0, 0x7F00FF00u));      // glow replaces the shadow
    ExpectTextFilterFields(f, {0x20, 0x30, 0x40, 0x00, 2, 2, 2, 0x7F, 0, 0, 0, 0, 0x7F00FF00u});
}

// Worked by hand with single-precision sine and cosine: 30 degrees gives a
// sine of exactly 0.5 in float (499 in double), 180 degrees a cosine of
// exactly -1, so -32768 twips straight back wraps to -32768.
TEST(TextFilterFoldTest, ShadowOffsetsInSinglePrecision)
{
    const struct {
        int16_t Angle, Distance, X, Y;
    } cases[] = {
        {450, 80, 56, 56},       {300, 1000, 866, 500},       {-450, 80, 56, -56},  {900, 80, 0, 80},
        {1800, -32768, -32768, 0}, {3599, 32767, 32766, -57}, {-1234, -5000, 2752, 4174}, {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Angle) + "/" + std::to_string(c.Distance));
        GMvTextFilter f;
        f.LoadFilterDesc(FoldDesc(0x00, 0, 0, 0, c.Angle, c.Distance, 0));
        EXPECT_EQ(f.ShadowOffsetX, c.X);
        EXPECT_EQ(f.ShadowOffsetY, c.Y);
    }
}

// A record's list read and folded as a placement does it: a drop shadow of
// colour 11 22 33 80, blur 4, angle pi/4 (51472 in 16.16), distance 4,
// strength 1 and one pass, then a blur; a bevel between them is read past.
TEST(TextFilterFoldTest, ListReadFromARecordFoldsInOrder)
{
    const std::vector<uint8_t> bytes = {
        3,                                                  // count
        0,    0x11, 0x22, 0x33, 0x80,                       // drop shadow, colour
        0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00,     // blur x, blur y
        0x10, 0xC9, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00,     // angle, distance
        0x00, 0x01, 0x01,                                   // strength, flags
        3,                                                  // bevel
        0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
        0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
        1,    0x00, 0x80, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x18,  // blur 2.5 by 1, three passes
    };
    GMvStreamContext in(bytes.data(), unsigned(bytes.size()));
    GMvFilterDesc descs[4];
    ASSERT_EQ(GMv_LoadFilters(&in, descs, 4), 2);
    EXPECT_EQ(in.CurByteIndex, bytes.size());
    GMvTextFilter f;
    for (int i = 0; i < 2; ++i) f.LoadFilterDesc(descs[i]);
    ExpectTextFilterFields(f, {0x28, 0x10, 0x10, 0x40, 0x40, 0x40, 0x10, 0x80, 450, 80, 56, 56, 0x80112233u});
}

}  // namespace
