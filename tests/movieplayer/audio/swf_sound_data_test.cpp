#include "movieplayer/audio/swf_sound_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "movieplayer/audio/adpcm.h"
#include "movieplayer/audio/sound_fixture.h"

namespace {

// A DefineSound tag: id, format, rate, 16-bit, stereo, count, then the payload bits.
std::vector<uint8_t> DefineSound(unsigned format, unsigned rate, bool wide, bool stereo, uint32_t count,
                                 const std::vector<uint8_t>& payload, const std::vector<uint8_t>& after = {})
{
    moviewriter::Writer body;
    body.U16(7);
    body.UB(4, format);
    body.UB(2, rate);
    body.UB(1, wide);
    body.UB(1, stereo);
    body.U32(count);
    body.Raw(payload);
    moviewriter::Writer file;
    file.Tag(14, body.Take());
    if (!after.empty()) file.Tag(14, after);
    return file.Take();
}

}  // namespace

class SwfSoundData : public SoundTagTest {
protected:
    GPtr<GSoundData> Read(const std::vector<uint8_t>& tag)
    {
        EXPECT_EQ(OpenTag(tag), 14);
        EXPECT_EQ(Stream->ReadU16(), 7);
        return GPtr<GSoundData>::Adopt(GMv_ReadSoundData(Process.GetPtr(), 7));
    }
};

TEST_F(SwfSoundData, StoredFormats)
{
    struct Case {
        const char* name;
        unsigned format, rate;
        bool wide, stereo;
        std::vector<uint8_t> payload;
        unsigned flags, hz, seek;
        std::vector<uint8_t> stored;
    } cases[] = {
        {"8-bit native made signed", 0, 0, false, false, {0x80, 0x00, 0x7F}, 0x101, 5512, 0, {0x00, 0x80, 0xFF}},
        {"8-bit little-endian stereo made signed", 3, 1, false, true, {0x80, 0x00}, 0x109, 11025, 0, {0x00, 0x80}},
        {"8-bit MP3 unchanged after its seek count", 2, 2, false, false, {0x34, 0x12, 0x80, 0x00}, 0x201, 22050,
         0x1234, {0x80, 0x00}},
        {"8-bit other format unchanged", 6, 3, false, false, {0x80, 0x00}, 0x001, 44100, 0, {0x80, 0x00}},
        {"16-bit odd length keeps its last byte", 0, 3, true, false, {0x34, 0x12, 0x78, 0x56, 0x9A}, 0x102, 44100,
         0, {0x34, 0x12, 0x78, 0x56, 0x9A}},
        {"16-bit MP3 stereo", 2, 3, true, true, {0x00, 0x00, 0x01, 0x02}, 0x20A, 44100, 0, {0x01, 0x02}},
        {"empty payload", 3, 0, true, false, {}, 0x102, 5512, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GPtr<GSoundData> data = Read(DefineSound(c.format, c.rate, c.wide, c.stereo, 99, c.payload));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->GetFormat(), c.flags);
        EXPECT_EQ(data->GetRate(), c.hz);
        EXPECT_EQ(data->GetSampleCount(), 99u);
        EXPECT_EQ(data->GetSeekSample(), c.seek);
        EXPECT_EQ(std::vector<uint8_t>(data->GetData(), data->GetData() + data->GetDataSize()), c.stored);
    }
    // 16-bit words are machine-order values.
    GPtr<GSoundData> words = Read(DefineSound(0, 0, true, false, 2, {0x34, 0x12, 0xFF, 0xFF}));
    EXPECT_EQ(Samples(words->GetData(), words->GetDataSize()), (std::vector<int16_t>{0x1234, -1}));
}

TEST_F(SwfSoundData, AdpcmOneMonoSampleIsItsHeader)
{
    moviewriter::Writer payload;
    payload.UB(2, 2);  // 4-bit codes
    payload.SB(16, -1234);
    payload.UB(6, 17);
    GPtr<GSoundData> data = Read(DefineSound(1, 3, true, false, 1, payload.Take()));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetFormat(), 0x102u);
    EXPECT_EQ(data->GetSampleCount(), 1u);
    EXPECT_EQ(Samples(data->GetData(), data->GetDataSize()), (std::vector<int16_t>{-1234}));
    EXPECT_EQ(Stream->Tell(), Stream->GetTagEndPosition());
    EXPECT_EQ(CountLogged("Warning"), 0);
}

TEST_F(SwfSoundData, AdpcmHeaderFlagsStayWhileTheOutputIs16Bit)
{
    moviewriter::Writer payload;
    payload.UB(2, 0);  // 2-bit codes
    for (int c = 0; c < 2; ++c) {
        payload.SB(16, c ? -5 : 5);
        payload.UB(6, 0);
    }
    payload.UB(2, 1);
    payload.UB(2, 3);
    GPtr<GSoundData> data = Read(DefineSound(1, 1, false, true, 2, payload.Take()));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetFormat(), 0x109u);  // 8-bit and stereo, as the header says
    EXPECT_EQ(Samples(data->GetData(), data->GetDataSize()), (std::vector<int16_t>{5, -5, 15, -15}));
}

TEST_F(SwfSoundData, AdpcmCountBoundedByTheTag)
{
    struct Case {
        const char* name;
        uint32_t claimed;
        unsigned kept;
    } cases[] = {
        {"three samples more than the tag", 8, 5},
        {"the largest count", 0xFFFFFFFFu, 5},
        {"exactly the tag", 5, 5},
        {"fewer than the tag", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log->Entries.clear();
        // 2 + 22 + 4 x 4 = 40 bits: five 4-bit mono samples, then a tag of ones.
        moviewriter::Writer payload;
        payload.UB(2, 2);
        payload.SB(16, 0);
        payload.UB(6, 0);
        for (int i = 0; i < 4; ++i) payload.UB(4, 1);
        GPtr<GSoundData> data =
            Read(DefineSound(1, 0, true, false, c.claimed, payload.Take(), std::vector<uint8_t>(64, 0xFF)));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->GetSampleCount(), c.kept);
        EXPECT_EQ(data->GetDataSize(), c.kept * 2);
        EXPECT_EQ(CountLogged("Warning: DefineSound 7 claims"), c.claimed > c.kept ? 1 : 0);
        // Code 1 at step 7 adds (3 * 7) >> 3 = 2, and the index stays at 0.
        const std::vector<int16_t> expected = {0, 2, 4, 6, 8};
        EXPECT_EQ(Samples(data->GetData(), data->GetDataSize()),
                  std::vector<int16_t>(expected.begin(), expected.begin() + c.kept));
    }
}

TEST_F(SwfSoundData, PayloadEndsWithTheFile)
{
    // The tag claims 1000 bytes; the file holds 6 after the fields.
    moviewriter::Writer file;
    file.TagHeader(14, 1000, true);
    file.U16(7);
    file.UB(4, 3);
    file.UB(2, 0);
    file.UB(1, 1);
    file.UB(1, 0);
    file.U32(3);
    file.Raw(std::vector<uint8_t>{1, 0, 2, 0, 3, 0});
    GPtr<GSoundData> data = Read(file.Take());
    ASSERT_TRUE(data);
    EXPECT_EQ(Samples(data->GetData(), data->GetDataSize()), (std::vector<int16_t>{1, 2, 3}));
}
