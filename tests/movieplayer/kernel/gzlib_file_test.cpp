#include "movieplayer/kernel/gzlib_file.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/mem_file.h"

namespace {

using GzlibFileBytes = std::vector<uint8_t>;

// Text-like runs mixed with noise, so that every compression level has work.
GzlibFileBytes Content(size_t n, unsigned seed)
{
    static const char words[] = "frame sprite button shape text movie ";
    GzlibFileBytes v(n);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i)
        v[i] = (i / 512) % 3 == 2 ? uint8_t(rng()) : uint8_t(words[(i * 7 + i / 97) % (sizeof(words) - 1)]);
    return v;
}

// zlib's own deflate, with a sync-flush point before each offset in flushes.
GzlibFileBytes Deflate(const GzlibFileBytes& in, int level, const std::vector<size_t>& flushes = {})
{
    z_stream s = {};
    EXPECT_EQ(deflateInit(&s, level), Z_OK);
    GzlibFileBytes out(deflateBound(&s, in.size()) + 64 * (flushes.size() + 1));
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    size_t at = 0;
    std::vector<size_t> cuts = flushes;
    cuts.push_back(in.size());
    for (size_t i = 0; i < cuts.size(); ++i) {
        s.next_in = const_cast<uint8_t*>(in.data()) + at;
        s.avail_in = uInt(cuts[i] - at);
        const bool last = i + 1 == cuts.size();
        EXPECT_EQ(deflate(&s, last ? Z_FINISH : Z_SYNC_FLUSH), last ? Z_STREAM_END : Z_OK);
        at = cuts[i];
    }
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

class GZLibFileTest : public GameHeapTest {
protected:
    // A compressed body behind a prefix, followed by bytes that are not part of it.
    MemFile* Source(const GzlibFileBytes& compressed, size_t prefix = 0, size_t trailer = 0)
    {
        GzlibFileBytes file(prefix, 0xEE);
        file.insert(file.end(), compressed.begin(), compressed.end());
        file.insert(file.end(), trailer, 0xAB);
        MemFile* m = new MemFile(file);
        m->Pos = int64_t(prefix);
        return m;
    }
    static GzlibFileBytes ReadBack(GFile* f, unsigned seed)
    {
        GzlibFileBytes out;
        std::mt19937 rng(seed);
        for (;;) {
            GzlibFileBytes chunk(1 + rng() % 6000);
            const int32_t n = f->Read(chunk.data(), int32_t(chunk.size()));
            if (n <= 0) break;
            out.insert(out.end(), chunk.begin(), chunk.begin() + n);
        }
        return out;
    }
};

TEST_F(GZLibFileTest, ReadsWhatDeflateWroteAtEveryLevel)
{
    const GzlibFileBytes plain = Content(70000, 1);
    struct Case {
        int Level;
        std::vector<size_t> Flushes;
    };
    const Case cases[] = {{0, {}}, {1, {}}, {6, {}}, {9, {}}, {6, {1, 2047, 2048, 30000, 30001}}, {1, {4096, 65536}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Level);
        MemFile* src = Source(Deflate(plain, c.Level, c.Flushes), 13);
        src->MaxReadPerCall = 777;  // a trickling source
        GZLibFile* z = new GZLibFile(src);
        ASSERT_TRUE(z->IsValid());
        EXPECT_EQ(ReadBack(z, unsigned(c.Level)), plain);
        EXPECT_EQ(z->GetErrorCode(), 0);
        EXPECT_EQ(z->Tell(), int32_t(plain.size()));
        EXPECT_EQ(z->GetLength(), int32_t(plain.size()));
        z->Release();
        src->Release();
    }
}

TEST_F(GZLibFileTest, BackwardSeeksWithinTheHistoryInflateNothing)
{
    const GzlibFileBytes plain = Content(20000, 2);
    MemFile* src = Source(Deflate(plain, 6), 0);
    src->MaxReadPerCall = 64;  // every inflation shows as source reads
    GZLibFile* z = new GZLibFile(src);
    GzlibFileBytes buf(5000);

    ASSERT_EQ(z->Read(buf.data(), 100), 100);
    int reads = src->Reads, seeks = src->Seeks;
    EXPECT_EQ(z->Seek(50, GFile::Seek_Set), 50);
    ASSERT_EQ(z->Read(buf.data(), 50), 50);
    EXPECT_EQ(GzlibFileBytes(buf.begin(), buf.begin() + 50), GzlibFileBytes(plain.begin() + 50, plain.begin() + 100));
    EXPECT_EQ(src->Reads, reads);
    EXPECT_EQ(src->Seeks, seeks);

    // 3000 read: 952 is the oldest byte the history holds, 951 is past it.
    ASSERT_EQ(z->Read(buf.data(), 2900), 2900);
    reads = src->Reads;
    seeks = src->Seeks;
    EXPECT_EQ(z->Seek(952, GFile::Seek_Set), 952);
    ASSERT_EQ(z->Read(buf.data(), 2048), 2048);
    EXPECT_EQ(GzlibFileBytes(buf.begin(), buf.begin() + 2048),
              GzlibFileBytes(plain.begin() + 952, plain.begin() + 3000));
    EXPECT_EQ(src->Seeks, seeks) << "no restart";
    EXPECT_EQ(src->Reads, reads) << "no inflation";

    EXPECT_EQ(z->Seek(951, GFile::Seek_Set), 951);
    EXPECT_EQ(src->Seeks, seeks + 1) << "restart from the start of the compressed data";
    ASSERT_EQ(z->Read(buf.data(), 100), 100);
    EXPECT_EQ(GzlibFileBytes(buf.begin(), buf.begin() + 100),
              GzlibFileBytes(plain.begin() + 951, plain.begin() + 1051));

    // A long read, back to 0, and again: identical bytes after a restart.
    ASSERT_EQ(z->Seek(0, GFile::Seek_Set), 0);
    ASSERT_EQ(z->Read(buf.data(), 5000), 5000);
    seeks = src->Seeks;
    ASSERT_EQ(z->Seek(0, GFile::Seek_Set), 0);
    EXPECT_EQ(src->Seeks, seeks + 1);
    GzlibFileBytes again(5000);
    ASSERT_EQ(z->Read(again.data(), 5000), 5000);
    EXPECT_EQ(again, buf);
    EXPECT_EQ(again, GzlibFileBytes(plain.begin(), plain.begin() + 5000));
    z->Release();
    src->Release();
}

TEST_F(GZLibFileTest, SeekFromTheEndAndSkip)
{
    const GzlibFileBytes plain = Content(9000, 3);
    MemFile* src = Source(Deflate(plain, 9));
    GZLibFile* z = new GZLibFile(src);
    EXPECT_EQ(z->Seek(20, GFile::Seek_Set), 20);
    EXPECT_EQ(z->SkipBytes(10), 30) << "the new position, not the count";
    EXPECT_EQ(z->Seek(0, GFile::Seek_End), 9000);
    EXPECT_EQ(z->Tell(), 9000);
    const int seeks = src->Seeks;
    EXPECT_EQ(z->Seek(-10, GFile::Seek_End), 8990);
    EXPECT_EQ(src->Seeks, seeks) << "10 bytes back lie in the history";
    uint8_t tail[16];
    EXPECT_EQ(z->Read(tail, 16), 10);
    EXPECT_EQ(GzlibFileBytes(tail, tail + 10), GzlibFileBytes(plain.end() - 10, plain.end()));
    EXPECT_EQ(z->Seek(100, GFile::Seek_End), 9000) << "not past the end";
    EXPECT_EQ(z->Seek(5, 7), 9000) << "unknown origin: no move";
    EXPECT_EQ(z->Seek(100, GFile::Seek_Set), 100);
    EXPECT_EQ(z->BytesAvailable(), 8900);
    EXPECT_EQ(z->Tell(), 100);
    EXPECT_FALSE(z->IsWritable());
    EXPECT_EQ(z->Write(tail, 4), 0);
    z->Release();
    src->Release();
}

TEST_F(GZLibFileTest, CloseLeavesTheSourceJustAfterTheCompressedBytes)
{
    const GzlibFileBytes plain = Content(30000, 4);
    const GzlibFileBytes packed = Deflate(plain, 6);
    MemFile* src = Source(packed, 21, 5000);
    GZLibFile* z = new GZLibFile(src);
    EXPECT_EQ(ReadBack(z, 4), plain);
    EXPECT_TRUE(z->Close());
    EXPECT_FALSE(z->IsValid());
    EXPECT_EQ(src->Closes, 1);
    EXPECT_EQ(src->Pos, int64_t(21 + packed.size()));
    uint8_t b[1];
    EXPECT_EQ(z->Read(b, 1), -1);
    EXPECT_FALSE(z->Close());
    z->Release();

    // Destruction without Close also hands back the unused input, and does not close.
    MemFile* src2 = Source(packed, 0, 5000);
    GZLibFile* z2 = new GZLibFile(src2);
    EXPECT_EQ(z2->Seek(0, GFile::Seek_End), int32_t(plain.size()));
    z2->Release();
    EXPECT_EQ(src2->Closes, 0);
    EXPECT_EQ(src2->Pos, int64_t(packed.size()));
    src->Release();
    src2->Release();
}

TEST_F(GZLibFileTest, CorruptStreamKeepsOnlyTheHistory)
{
    const GzlibFileBytes plain = Content(12000, 5);
    GzlibFileBytes packed = Deflate(plain, 6);
    packed[packed.size() - 2] ^= 0x55;  // the check value: all data comes out, then the error
    MemFile* src = Source(packed);
    GZLibFile* z = new GZLibFile(src);
    GzlibFileBytes got = ReadBack(z, 5);
    EXPECT_EQ(z->GetErrorCode(), 1);
    EXPECT_EQ(got, plain);
    const int32_t at = z->Tell();
    EXPECT_EQ(z->Seek(0, GFile::Seek_End), at) << "no move after an error";
    EXPECT_EQ(z->GetLength(), 0);
    EXPECT_EQ(z->BytesAvailable(), 0);
    // Back into the history: those bytes are still served, nothing beyond.
    EXPECT_EQ(z->Seek(at - 100, GFile::Seek_Set), at - 100);
    uint8_t buf[300];
    EXPECT_EQ(z->Read(buf, 300), 100);
    EXPECT_EQ(GzlibFileBytes(buf, buf + 100), GzlibFileBytes(plain.end() - 100, plain.end()));
    // A restart clears the error.
    EXPECT_EQ(z->Seek(0, GFile::Seek_Set), 0);
    EXPECT_EQ(z->GetErrorCode(), 0);
    EXPECT_EQ(z->Read(buf, 300), 300);
    EXPECT_EQ(GzlibFileBytes(buf, buf + 300), GzlibFileBytes(plain.begin(), plain.begin() + 300));
    z->Release();
    src->Release();

    // A bad header fails at once.
    GzlibFileBytes bad = Deflate(plain, 6);
    bad[0] = 0x00;
    MemFile* src2 = Source(bad);
    GZLibFile* z2 = new GZLibFile(src2);
    EXPECT_EQ(z2->Read(buf, 300), 0);
    EXPECT_EQ(z2->GetErrorCode(), 1);
    z2->Release();
    src2->Release();
}

TEST_F(GZLibFileTest, LengthLimitStopsInflation)
{
    const GzlibFileBytes plain(5000000, 0);  // compresses to a few KiB: a small bomb
    const GzlibFileBytes packed = Deflate(plain, 9);
    MemFile* src = Source(packed);
    GZLibFile* z = new GZLibFile(src, 1000);
    EXPECT_EQ(z->Seek(0, GFile::Seek_End), 1000);
    EXPECT_EQ(z->GetErrorCode(), 1);
    uint8_t b[10];
    EXPECT_EQ(z->Read(b, 10), 0);
    z->Release();

    MemFile* src2 = Source(packed);
    GZLibFile* z2 = new GZLibFile(src2, 4000);
    GzlibFileBytes got(8000);
    EXPECT_EQ(z2->Read(got.data(), 8000), 4000);
    EXPECT_EQ(z2->GetErrorCode(), 1);
    EXPECT_EQ(z2->Tell(), 4000);
    z2->Release();

    // A stream exactly as long as the limit is whole.
    const GzlibFileBytes exact = Content(3000, 6);
    MemFile* src3 = Source(Deflate(exact, 6));
    GZLibFile* z3 = new GZLibFile(src3, 3000);
    EXPECT_EQ(z3->GetLength(), 3000);
    EXPECT_EQ(z3->GetErrorCode(), 0);
    EXPECT_EQ(ReadBack(z3, 6), exact);
    z3->Release();
    src->Release();
    src2->Release();
    src3->Release();
}

// A damaged stream and one longer than its limit each leave one line naming
// the file in the log they were given.
TEST_F(GZLibFileTest, FailuresReachTheLogOnce)
{
    struct Log : GLogSink {
        std::vector<std::string> Lines;
        void LogReaderError(const char* line) override { Lines.emplace_back(line); }
    };
    const GzlibFileBytes plain = Content(12000, 7);
    GzlibFileBytes packed = Deflate(plain, 6);
    packed[packed.size() - 2] ^= 0x55;
    Log log;
    MemFile* src = Source(packed);
    GZLibFile* z = new GZLibFile(src, GZLibFile::DefaultMaxLength, &log);
    EXPECT_EQ(ReadBack(z, 5), plain);
    EXPECT_EQ(z->Seek(0, GFile::Seek_End), z->Tell());
    z->Release();
    src->Release();
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_NE(log.Lines[0].find("'mem'"), std::string::npos) << log.Lines[0];
    EXPECT_NE(log.Lines[0].find("damaged"), std::string::npos) << log.Lines[0];

    Log limited;
    MemFile* src2 = Source(Deflate(GzlibFileBytes(100000, 1), 9));
    GZLibFile* z2 = new GZLibFile(src2, 4000, &limited);
    EXPECT_EQ(z2->Seek(0, GFile::Seek_End), 4000);
    z2->Release();
    src2->Release();
    ASSERT_EQ(limited.Lines.size(), 1u);
    EXPECT_NE(limited.Lines[0].find("4000"), std::string::npos) << limited.Lines[0];

    // A whole stream says nothing.
    Log quiet;
    MemFile* src3 = Source(Deflate(plain, 6));
    GZLibFile* z3 = new GZLibFile(src3, GZLibFile::DefaultMaxLength, &quiet);
    EXPECT_EQ(ReadBack(z3, 6), plain);
    z3->Release();
    src3->Release();
    EXPECT_TRUE(quiet.Lines.empty());
}

TEST_F(GZLibFileTest, InvalidSourceGivesAnInvalidFile)
{
    GUnopenedFile* none = new GUnopenedFile;
    GZLibFile* z = new GZLibFile(none);
    EXPECT_FALSE(z->IsValid());
    uint8_t b[4];
    EXPECT_EQ(z->Read(b, 4), -1);
    EXPECT_EQ(z->Seek(0, 0), -1);
    EXPECT_EQ(z->Tell(), -1);
    EXPECT_EQ(z->GetLength(), 0);
    EXPECT_EQ(z->GetFilePath(), nullptr);
    z->Release();
    none->Release();
    GZLibFile* z2 = new GZLibFile(nullptr);
    EXPECT_FALSE(z2->IsValid());
    z2->Release();
}

// The whole path the loader takes: a file on disk, opened buffered.
TEST_F(GZLibFileTest, CompressedFileOnDisk)
{
    GzlibFileBytes plain(102400);
    std::mt19937 rng(7);
    for (auto& b : plain) b = uint8_t(rng());
    uLongf size = compressBound(plain.size());
    GzlibFileBytes packed(size);
    ASSERT_EQ(compress(packed.data(), &size, plain.data(), plain.size()), Z_OK);
    char path[] = "/tmp/gzlib_testXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, packed.data(), size), ssize_t(size));
    close(fd);

    GSysFile* file = new GSysFile(GString(path), GFile::Open_Read | GFile::Open_Buffered);
    GZLibFile* z = new GZLibFile(file);
    EXPECT_STREQ(z->GetFilePath(), path);
    EXPECT_EQ(ReadBack(z, 7), plain);
    EXPECT_EQ(z->Seek(0, GFile::Seek_End), 102400);
    z->Release();
    file->Release();
    unlink(path);
}

}  // namespace
