#include "movieplayer/sound/sound_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "movieplayer/sound/sound_info.h"
#include "tests/movieplayer/sound/recording_sound_renderer.h"

namespace {

// Byte i of a stream is a function of i, so any misplaced byte shows.
uint8_t Pattern(unsigned i)
{
    return uint8_t((i * 7u) ^ (i >> 8));
}

std::vector<uint8_t> Bytes(unsigned from, unsigned count)
{
    std::vector<uint8_t> v(count);
    for (unsigned i = 0; i < count; ++i) v[i] = Pattern(from + i);
    return v;
}

// Appends the pattern from the data's current end, counting one sample per 4 bytes.
void Append(GAppendableSoundData* data, unsigned bytes)
{
    const unsigned at = data->GetSize();
    uint8_t* room = data->LockDataForAppend(bytes / 4, bytes);
    ASSERT_NE(room, nullptr);
    for (unsigned i = 0; i < bytes; ++i) room[i] = Pattern(at + i);
    data->UnlockData();
}

GPtr<GAppendableSoundData> NewStream()
{
    return GPtr<GAppendableSoundData>::Adopt(new GAppendableSoundData(0x10A, 44100));
}

}  // namespace

TEST(SoundData, BufferIsZeroFilledAlignedAndCopied)
{
    auto data = GPtr<GSoundData>::Adopt(new GSoundData(0x102, 22050, 50, 100));
    ASSERT_NE(data->GetData(), nullptr);
    EXPECT_EQ(data->GetDataSize(), 100u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data->GetData()) % 32, 0u);
    for (unsigned i = 0; i < 100; ++i) EXPECT_EQ(data->GetData()[i], 0) << i;
    EXPECT_EQ(data->GetSeekSample(), 0u);
    EXPECT_EQ(data->GetFormat(), 0x102u);

    const std::vector<uint8_t> bytes = Bytes(0, 33);
    auto copy = GPtr<GSoundData>::Adopt(new GSoundData(0x101, 11025, 33, bytes.data(), 33));
    EXPECT_EQ(std::vector<uint8_t>(copy->Data, copy->Data + copy->DataSize), bytes);

    auto empty = GPtr<GSoundData>::Adopt(new GSoundData(0x101, 11025, 0, 0));
    EXPECT_EQ(empty->GetDataSize(), 0u);
}

TEST(SoundData, FileFlagsRateAndCount)
{
    struct Case {
        bool streamed;
        unsigned flags;
    } cases[] = {{true, 0x3000}, {false, 0x2000}};
    for (const Case& c : cases) {
        auto file = GPtr<GSoundFile>::Adopt(new GSoundFile("sounds/a.wav", 48000, 1234, c.streamed));
        EXPECT_EQ(file->GetFormat(), c.flags);
        EXPECT_EQ(file->GetRate(), 48000u);
        EXPECT_EQ(file->GetSampleCount(), 1234u);
        EXPECT_EQ(file->GetSeekSample(), 0u);
        EXPECT_STREQ(file->GetFileName(), "sounds/a.wav");
    }
}

TEST(AppendableSoundData, ChunksAndFirstSamples)
{
    auto data = NewStream();
    EXPECT_EQ(data->GetFormat(), 0x110Au);
    Append(data.GetPtr(), 10000);
    Append(data.GetPtr(), 10000);  // does not fit the 6384 bytes left
    ASSERT_EQ(data->GetChunkCount(), 2u);
    const auto* first = data->GetFirstChunk();
    EXPECT_EQ(first->Used, 10000u);
    EXPECT_EQ(first->SampleCount, 2500u);
    EXPECT_EQ(first->pNext->FirstSample, 2500u);
    EXPECT_EQ(first->pNext->Used, 10000u);
    EXPECT_EQ(data->GetSampleCount(), 5000u);
    EXPECT_EQ(data->GetSize(), 20000u);

    // An append that fits shares the last chunk.
    Append(data.GetPtr(), 6384);
    EXPECT_EQ(data->GetChunkCount(), 2u);
}

TEST(AppendableSoundData, SeekAndReadAcrossChunks)
{
    struct Case {
        const char* name;
        std::vector<unsigned> appends;
        unsigned seek;
        bool seekOk;
        unsigned length;
        unsigned expected;  // bytes GetData answers
    } cases[] = {
        {"start of the second chunk", {16384, 100}, 16384, true, 50, 50},
        {"one past the end", {16384, 100}, 16484, false, 0, 0},
        {"last byte", {16384, 100}, 16483, true, 10, 1},
        {"84 from the first, 216 from the second", {16384, 300}, 16300, true, 300, 300},
        {"short count at the end", {16384, 216}, 16300, true, 300, 300},
        {"short count", {16384, 200}, 16300, true, 300, 284},
        {"three chunks", {16000, 16000, 16000}, 15990, true, 16020, 16020},
        {"length 0", {100}, 10, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = NewStream();
        for (unsigned n : c.appends) Append(data.GetPtr(), n);
        ASSERT_EQ(data->SeekPos(c.seek), c.seekOk);
        if (!c.seekOk) continue;
        std::vector<uint8_t> out(c.length + 1, 0xEE);
        ASSERT_EQ(data->GetData(out.data(), c.length), c.expected);
        out.resize(c.expected);
        EXPECT_EQ(out, Bytes(c.seek, c.expected));
    }
}

TEST(AppendableSoundData, NoChunkReadsNothing)
{
    auto data = NewStream();
    uint8_t buffer[8];
    EXPECT_EQ(data->GetData(buffer, 8), 0u);
    EXPECT_FALSE(data->SeekPos(0));
}

TEST(AppendableSoundData, ReaderResumesAfterLaterAppends)
{
    auto data = NewStream();
    Append(data.GetPtr(), 100);
    ASSERT_TRUE(data->SeekPos(0));
    std::vector<uint8_t> out(200);
    EXPECT_EQ(data->GetData(out.data(), 200), 100u);
    EXPECT_EQ(data->GetData(out.data(), 200), 0u);
    Append(data.GetPtr(), 16384);  // a new chunk
    EXPECT_EQ(data->GetData(out.data(), 200), 200u);
    out.resize(200);
    EXPECT_EQ(out, Bytes(100, 200));
}

TEST(AppendableSoundData, AppendLargerThanAChunkKeepsItsBytes)
{
    auto data = NewStream();
    Append(data.GetPtr(), 1000);
    Append(data.GetPtr(), 40000);  // its own chunk of 40000 bytes
    Append(data.GetPtr(), 500);    // and the next one a chunk of its own again
    EXPECT_EQ(data->GetChunkCount(), 3u);
    const auto* big = data->GetFirstChunk()->pNext;
    EXPECT_EQ(big->Used, 40000u);
    EXPECT_EQ(big->FirstSample, 250u);
    EXPECT_EQ(big->pNext->FirstSample, 250u + 10000u);

    ASSERT_TRUE(data->SeekPos(0));
    std::vector<uint8_t> out(41500);
    ASSERT_EQ(data->GetData(out.data(), 41500), 41500u);
    EXPECT_EQ(out, Bytes(0, 41500));
    ASSERT_TRUE(data->SeekPos(40999));
    uint8_t two[2];
    ASSERT_EQ(data->GetData(two, 2), 2u);
    EXPECT_EQ(two[0], Pattern(40999));
    EXPECT_EQ(two[1], Pattern(41000));
}

TEST(AppendableSoundData, ReaderThreadSeesAppendsInOrder)
{
    auto data = NewStream();
    constexpr unsigned Total = 200000;
    std::thread writer([&] {
        unsigned at = 0;
        for (unsigned step = 0; at < Total; ++step) {
            const unsigned n = std::min(Total - at, 37u + (step * 131u) % 3000u);
            Append(data.GetPtr(), n);
            at += n;
        }
    });
    std::vector<uint8_t> got;
    std::vector<uint8_t> buffer(777);
    while (!data->SeekPos(0)) std::this_thread::yield();
    while (got.size() < Total) {
        const unsigned n = data->GetData(buffer.data(), unsigned(buffer.size()));
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        if (n == 0) std::this_thread::yield();
    }
    writer.join();
    EXPECT_EQ(got, Bytes(0, Total));
}

TEST(SoundInfo, SampleMadeOnDemandAndDropped)
{
    RecordingSoundRenderer renderer;
    auto data = GPtr<GSoundData>::Adopt(new GSoundData(0x102, 22050, 10, 20));
    auto info = GPtr<GSoundInfo>::Adopt(new GSoundInfo(data.GetPtr()));
    EXPECT_TRUE(info->IsPlayable());
    EXPECT_EQ(info->GetLength(), 10u);
    EXPECT_EQ(info->GetRate(), 22050u);

    GSoundSample* s1 = info->GetSoundSample(&renderer);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(info->GetSoundSample(&renderer), s1);  // kept while valid
    EXPECT_EQ(renderer.DataRequests, 1u);

    static_cast<RecordingSoundSample*>(s1)->Valid = false;  // the renderer lost it
    GSoundSample* s2 = info->GetSoundSample(&renderer);
    EXPECT_NE(s2, s1);
    EXPECT_EQ(renderer.DataRequests, 2u);

    info->ReleaseResource();
    EXPECT_EQ(info->GetCurrentSample(), nullptr);
    EXPECT_TRUE(info->IsPlayable());

    renderer.FailSamples = true;
    EXPECT_EQ(info->GetSoundSample(&renderer), nullptr);

    renderer.FailSamples = false;
    info->GetSoundSample(&renderer);
    auto other = GPtr<GSoundData>::Adopt(new GSoundData(0x101, 5512, 3, 3));
    EXPECT_TRUE(info->SetSoundData(other.GetPtr()));
    EXPECT_EQ(info->GetCurrentSample(), nullptr);
    EXPECT_EQ(info->GetRate(), 5512u);
}

TEST(SoundInfo, WithoutDataAsksTheRendererNothing)
{
    RecordingSoundRenderer renderer;
    auto info = GPtr<GSoundInfo>::Adopt(new GSoundInfo(nullptr));
    EXPECT_FALSE(info->IsPlayable());
    EXPECT_EQ(info->GetRate(), 0u);
    EXPECT_EQ(info->GetSoundSample(&renderer), nullptr);
    EXPECT_EQ(renderer.DataRequests, 0u);

    // The base answers as a sound that cannot play.
    struct Bare : GSoundInfoBase {
        unsigned GetLength() const override { return 0; }
        unsigned GetRate() const override { return 0; }
        GSoundSample* GetSoundSample(GSoundRenderer*) override { return nullptr; }
        void ReleaseResource() override {}
    };
    auto bare = GPtr<Bare>::Adopt(new Bare);
    EXPECT_FALSE(bare->IsPlayable());
    EXPECT_FALSE(bare->SetSoundData(nullptr));
}

TEST(SoundData, CountsHoldAcrossThreads)
{
    // The loader and the renderer's streaming thread both hold sound data and infos.
    auto data = GPtr<GAppendableSoundData>::Adopt(new GAppendableSoundData(0x102, 22050));
    auto info = GPtr<GSoundInfo>::Adopt(new GSoundInfo(data.GetPtr()));
    auto churn = [&] {
        for (int i = 0; i < 200000; ++i) {
            data->AddRef();
            info->AddRef();
            data->Release();
            info->Release();
        }
    };
    std::thread a(churn), b(churn);
    churn();
    a.join();
    b.join();
    EXPECT_EQ(data->GetRefCount(), 2);  // ours and the info's
    EXPECT_EQ(info->GetRefCount(), 1);
}
