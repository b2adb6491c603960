#include "movieplayer/loader/zlib_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "movieplayer/loader/stream_fixture.h"

namespace {

using ZlibSupportBytes = std::vector<uint8_t>;

ZlibSupportBytes Content(size_t n, unsigned seed)
{
    static const char words[] = "bitmap lossless colour table alpha ";
    std::mt19937 rng(seed);
    ZlibSupportBytes v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (i / 300) % 4 == 3 ? uint8_t(rng()) : uint8_t(words[(i * 5 + i / 61) % (sizeof(words) - 1)]);
    return v;
}

ZlibSupportBytes Compress(const ZlibSupportBytes& in, int level)
{
    uLongf size = compressBound(uLong(in.size()));
    ZlibSupportBytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, in.data(), uLong(in.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// A tag-like prefix, the compressed block, then bytes that follow it.
ZlibSupportBytes Framed(const ZlibSupportBytes& compressed, size_t prefix)
{
    ZlibSupportBytes b(prefix, 0x11);
    b.insert(b.end(), compressed.begin(), compressed.end());
    b.push_back(0xA5);
    b.push_back(0x5A);
    return b;
}

class ZlibSupportTest : public StreamTestBase, public ::testing::WithParamInterface<StreamKind> {
protected:
    void SetUp() override
    {
        StreamTestBase::SetUp();
        Zlib = new GMvZlibSupport;
        ASSERT_NE(Zlib, nullptr);
    }
    void TearDown() override
    {
        Zlib->Release();
        StreamTestBase::TearDown();
    }
    GMvZlibSupport* Zlib = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Kinds, ZlibSupportTest, ::testing::Values(StreamKind::File, StreamKind::Memory), KindName);

TEST_P(ZlibSupportTest, InflatesWhatCompressWroteAndStopsAfterIt)
{
    for (int level : {1, 9}) {
        for (size_t size : {size_t(1), size_t(1000), size_t(70000)}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " size " << size);
            const ZlibSupportBytes plain = Content(size, unsigned(size + level));
            const ZlibSupportBytes packed = Compress(plain, level);
            auto s = Open(GetParam(), Framed(packed, 7));
            for (int i = 0; i < 7; ++i) s->ReadU8();
            ZlibSupportBytes out(size + 3, 0xEE);
            EXPECT_TRUE(Zlib->InflateWrapper(s.get(), out.data(), unsigned(size)));
            EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
            EXPECT_EQ(out[size], 0xEE);
            EXPECT_EQ(s->Tell(), int(7 + packed.size()));
            EXPECT_EQ(s->ReadU16(), 0x5AA5);
            EXPECT_TRUE(Log.Entries.empty());
        }
    }
}

TEST_P(ZlibSupportTest, FailuresAreLoggedAndKeepWhatWasInflated)
{
    const ZlibSupportBytes plain = Content(5000, 3);
    const ZlibSupportBytes packed = Compress(plain, 6);
    struct Case {
        const char* name;
        ZlibSupportBytes file;
        unsigned outSize;
        int zlibResult;
    };
    ZlibSupportBytes corrupt = packed;
    corrupt[0] = 0x12;  // not a zlib header
    const Case cases[] = {
        {"buffer too small", packed, 1000, Z_BUF_ERROR},
        {"truncated input", ZlibSupportBytes(packed.begin(), packed.begin() + packed.size() / 2), 5000, Z_BUF_ERROR},
        {"corrupt header", corrupt, 5000, Z_DATA_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log.Entries.clear();
        auto s = Open(GetParam(), c.file);
        ZlibSupportBytes out(c.outSize + 1, 0xEE);
        EXPECT_FALSE(Zlib->InflateWrapper(s.get(), out.data(), c.outSize));
        EXPECT_TRUE(Log.Has(GMvLogConstants::Log_Error,
                            "Error: GMv_InflateWrapper() Inflate() returned " + std::to_string(c.zlibResult) + "\n"));
        EXPECT_EQ(Log.Entries.size(), 1u);
        EXPECT_EQ(out[c.outSize], 0xEE);
        // whatever came out is the start of the data
        size_t same = 0;
        while (same < c.outSize && out[same] == plain[same]) ++same;
        if (c.zlibResult == Z_BUF_ERROR) {
            EXPECT_GT(same, 0u);
        }
        if (c.outSize < plain.size()) {
            EXPECT_EQ(same, c.outSize);
        }
        // The stream never stands past the data.
        EXPECT_LE(s->Tell(), int(c.file.size()));
    }
    // Truncated input: every byte was used, so the stream stands at its end.
    auto s = Open(GetParam(), ZlibSupportBytes(packed.begin(), packed.begin() + 100));
    ZlibSupportBytes out(5000);
    Zlib->InflateWrapper(s.get(), out.data(), 5000);
    EXPECT_EQ(s->Tell(), 100);
}

class ZlibFileTest : public StreamTestBase {};

TEST_F(ZlibFileTest, CreatesInflatingFilesFromTheFilePosition)
{
    GMvZlibSupport* zlib = new GMvZlibSupport;
    const ZlibSupportBytes plain = Content(20000, 9);
    const ZlibSupportBytes packed = Compress(plain, 9);
    MemFile* source = new MemFile(Framed(packed, 8));
    source->Pos = 8;
    GFile* z = zlib->CreateZlibFile(source, int64_t(plain.size()));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(z), GMemoryHeap::GetAllocHeap(zlib));
    ZlibSupportBytes out(plain.size() + 10);
    int32_t total = 0, n;
    while ((n = z->Read(out.data() + total, 777)) > 0) total += n;
    EXPECT_EQ(total, int32_t(plain.size()));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
    z->Release();
    source->Release();
    zlib->Release();
}

}  // namespace

// The file inflates no further than the length it is given, whatever the
// compressed data holds.
TEST_F(ZlibFileTest, InflatesNoMoreThanTheGivenLength)
{
    GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport);
    const ZlibSupportBytes plain = Content(20000, 4);
    const ZlibSupportBytes packed = Compress(plain, 6);
    for (int64_t limit : {int64_t(0), int64_t(1), int64_t(1000), int64_t(19999), int64_t(20000), int64_t(50000)}) {
        SCOPED_TRACE(limit);
        GPtr<MemFile> source = GPtr<MemFile>::Adopt(new MemFile(Framed(packed, 0)));
        GPtr<GFile> z = GPtr<GFile>::Adopt(zlib->CreateZlibFile(source.GetPtr(), limit));
        ASSERT_TRUE(z);
        ZlibSupportBytes out(plain.size() + 10);
        int32_t total = 0, n;
        while ((n = z->Read(out.data() + total, 777)) > 0) total += n;
        EXPECT_EQ(total, int32_t(std::min<int64_t>(limit, int64_t(plain.size()))));
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + total, plain.begin()));
    }
}
