#include "movieplayer/kernel/gfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/mem_file.h"

namespace {

// Forwards to a real file and records what reaches it.
class RecordingFile : public GDelegatedFile {
public:
    explicit RecordingFile(GFile* f) : GDelegatedFile(f) {}
    int Reads = 0, Writes = 0;
    std::vector<int32_t> WriteSizes;
    int32_t Read(uint8_t* b, int32_t n) override
    {
        ++Reads;
        return GDelegatedFile::Read(b, n);
    }
    int32_t Write(const uint8_t* b, int32_t n) override
    {
        ++Writes;
        WriteSizes.push_back(n);
        return GDelegatedFile::Write(b, n);
    }
};

class GFileTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        char dir[] = "/tmp/gfile_testXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        Dir = dir;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + Dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        GameHeapTest::TearDown();
    }
    std::string PathOf(const char* name) const { return Dir + "/" + name; }
    std::string MakeFile(const char* name, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = PathOf(name);
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!bytes.empty()) {
            EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        fclose(f);
        return path;
    }
    static std::vector<uint8_t> ReadAll(const std::string& path)
    {
        std::vector<uint8_t> out;
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) return out;
        int c;
        while ((c = fgetc(f)) != EOF) out.push_back(uint8_t(c));
        fclose(f);
        return out;
    }
    static std::vector<uint8_t> Pattern(size_t n, unsigned seed = 1)
    {
        std::vector<uint8_t> v(n);
        std::mt19937 rng(seed);
        for (auto& b : v) b = uint8_t(rng());
        return v;
    }

    std::string Dir;
};

TEST_F(GFileTest, SeekBackWithinTheReadBufferCostsNoDelegateRead)
{
    const auto bytes = Pattern(100);
    GFILEFile* raw = new GFILEFile(MakeFile("a", bytes).c_str(), GFile::Open_Read);
    ASSERT_TRUE(raw->IsValid());
    RecordingFile* rec = new RecordingFile(raw);
    raw->Release();
    GBufferedFile* file = new GBufferedFile(rec);

    uint8_t first[10], again[5];
    EXPECT_EQ(file->Read(first, 10), 10);
    EXPECT_EQ(file->Seek(-5, GFile::Seek_Cur), 5);
    EXPECT_EQ(file->Read(again, 5), 5);
    EXPECT_EQ(rec->Reads, 1);
    EXPECT_EQ(0, memcmp(again, bytes.data() + 5, 5));
    EXPECT_EQ(file->Tell(), 10);

    // Absolute seeks inside the loaded window stay in the buffer too.
    EXPECT_EQ(file->Seek(90, GFile::Seek_Set), 90);
    EXPECT_EQ(file->Read(again, 5), 5);
    EXPECT_EQ(0, memcmp(again, bytes.data() + 90, 5));
    EXPECT_EQ(rec->Reads, 1);
    // A move before the buffer's start goes to the delegate.
    EXPECT_EQ(file->Seek(-200, GFile::Seek_Cur), -1);
    file->Release();
    rec->Release();
}

TEST_F(GFileTest, WritesAbove4096BypassTheBufferAndFullBuffersFlushFirst)
{
    GFILEFile* raw = new GFILEFile(PathOf("w").c_str(), GFile::Open_ReadWrite | GFile::Open_Truncate);
    ASSERT_TRUE(raw->IsValid());
    RecordingFile* rec = new RecordingFile(raw);
    raw->Release();
    GBufferedFile* file = new GBufferedFile(rec);
    const auto big = Pattern(5000, 2), small = Pattern(2000, 3), tail = Pattern(3000, 4);

    EXPECT_EQ(file->Write(big.data(), 5000), 5000);
    EXPECT_EQ(rec->WriteSizes, std::vector<int32_t>({5000})) << "5000 bytes into an empty buffer go straight through";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(file->Write(small.data(), 2000), 2000);
    EXPECT_EQ(rec->Writes, 1) << "6000 bytes wait in the buffer";
    EXPECT_EQ(file->Tell(), 11000);
    EXPECT_EQ(file->GetLength(), 11000) << "waiting bytes count in the length";
    EXPECT_EQ(file->Write(tail.data(), 3000), 3000);
    EXPECT_EQ(rec->WriteSizes, std::vector<int32_t>({5000, 6000})) << "the 6000 go, the 3000 stay";
    EXPECT_EQ(file->Tell(), 14000);
    EXPECT_TRUE(file->Flush());
    EXPECT_EQ(rec->WriteSizes, std::vector<int32_t>({5000, 6000, 3000}));
    file->Release();
    rec->Release();

    std::vector<uint8_t> expect = big;
    for (int i = 0; i < 3; ++i) expect.insert(expect.end(), small.begin(), small.end());
    expect.insert(expect.end(), tail.begin(), tail.end());
    EXPECT_EQ(ReadAll(PathOf("w")), expect);
}

TEST_F(GFileTest, ReadOnlyDelegateRefusesTheSwitchToWriting)
{
    GFILEFile* raw = new GFILEFile(MakeFile("r", Pattern(50)).c_str(), GFile::Open_Read);
    RecordingFile* rec = new RecordingFile(raw);
    raw->Release();
    GBufferedFile* file = new GBufferedFile(rec);
    uint8_t b[8] = {};
    EXPECT_EQ(file->Read(b, 8), 8);
    EXPECT_LE(file->Write(b, 8), 0);
    EXPECT_EQ(rec->Writes, 1) << "the write went straight to the delegate";
    EXPECT_EQ(file->GetBufferMode(), GBufferedFile::ReadBuffer);
    EXPECT_NE(raw->GetErrorCode(), 0);
    file->Release();
    rec->Release();
}

// The same random script on a buffered real file and on a plain model.
TEST_F(GFileTest, RandomScriptsMatchAnInMemoryModel)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<uint8_t> model = Pattern(20000 + rng() % 20000, seed + 100);
        const std::string path = MakeFile("script", model);
        GBufferedFile* file = new GBufferedFile(new GFILEFile(path.c_str(), GFile::Open_ReadWrite));
        file->GetDelegate()->Release();  // the buffered file holds the only reference
        int64_t pos = 0;
        auto size = [&] { return int64_t(model.size()); };
        auto length = [&](unsigned r) -> int32_t {
            switch (r % 4) {
                case 0:
                    return int32_t(rng() % 16);
                case 1:
                    return int32_t(rng() % 4096);
                case 2:
                    return int32_t(4090 + rng() % 20);
                default:
                    return int32_t(rng() % 12000);
            }
        };
        for (int step = 0; step < 400; ++step) {
            const unsigned op = rng() % 5;
            if (op == 0) {
                const int32_t n = length(rng());
                std::vector<uint8_t> got(size_t(n) + 1);
                const int32_t expect = int32_t(std::min<int64_t>(n, size() - pos));
                ASSERT_EQ(file->Read(got.data(), n), expect) << "step " << step;
                ASSERT_EQ(0, memcmp(got.data(), model.data() + pos, size_t(expect))) << "step " << step;
                pos += expect;
            } else if (op == 1) {
                const int32_t n = length(rng());
                const auto bytes = Pattern(size_t(n), rng());
                ASSERT_EQ(file->Write(bytes.data(), n), n) << "step " << step;
                if (pos + n > size()) model.resize(size_t(pos + n));
                std::copy(bytes.begin(), bytes.end(), model.begin() + pos);
                pos += n;
            } else if (op == 2) {
                const int origin = int(rng() % 3);
                const int64_t target = int64_t(rng() % (model.size() + 1));
                const int64_t base = origin == 0 ? 0 : origin == 1 ? pos : size();
                ASSERT_EQ(file->Seek(int32_t(target - base), origin), target) << "step " << step;
                pos = target;
            } else if (op == 3) {
                const int32_t n = int32_t(rng() % std::max<int64_t>(size() - pos + 1, 1));
                ASSERT_EQ(file->SkipBytes(n), n) << "step " << step;
                pos += n;
            } else {
                ASSERT_EQ(file->Tell(), pos) << "step " << step;
                ASSERT_EQ(file->GetLength(), size()) << "step " << step;
                ASSERT_EQ(file->BytesAvailable(), size() - pos) << "step " << step;
            }
        }
        file->Release();
        ASSERT_EQ(ReadAll(path), model);
    }
}

TEST_F(GFileTest, SysFileOpensBufferedOrReportsNotFound)
{
    const std::string path = MakeFile("sys", Pattern(300));
    GSysFile* file = new GSysFile(GString(path.c_str()), GFile::Open_Read | GFile::Open_Buffered);
    EXPECT_TRUE(file->IsValid());
    EXPECT_NE(dynamic_cast<GBufferedFile*>(file->GetDelegate()), nullptr);
    EXPECT_EQ(file->GetLength(), 300);
    EXPECT_STREQ(file->GetFilePath(), path.c_str());
    EXPECT_TRUE(file->Close());
    EXPECT_FALSE(file->IsValid());
    EXPECT_FALSE(file->Close());

    EXPECT_TRUE(file->Open(GString(path.c_str()), GFile::Open_Read));
    EXPECT_NE(dynamic_cast<GFILEFile*>(file->GetDelegate()), nullptr) << "no 0x20: unbuffered";

    EXPECT_FALSE(file->Open(GString(PathOf("missing").c_str()), 0x21));
    EXPECT_FALSE(file->IsValid());
    EXPECT_EQ(file->GetErrorCode(), 0x1001);
    uint8_t b[4];
    EXPECT_EQ(file->Read(b, 4), -1);
    EXPECT_EQ(file->Seek(0, 0), -1);
    file->Release();

    GFileStat st;
    ASSERT_TRUE(GSysFile::GetFileStat(&st, GString(path.c_str())));
    EXPECT_EQ(st.FileSize, 300);
    EXPECT_GT(st.ModifyTime, 0);
    EXPECT_FALSE(GSysFile::GetFileStat(&st, GString(PathOf("missing").c_str())));
}

TEST_F(GFileTest, StdioFileSizesPositionsAndErrors)
{
    GFILEFile* file = new GFILEFile(PathOf("big").c_str(), GFile::Open_ReadWrite | GFile::Open_Truncate);
    ASSERT_TRUE(file->IsValid());
    EXPECT_TRUE(file->IsWritable());
    EXPECT_FALSE(file->ChangeSize(10));
    EXPECT_EQ(file->GetErrorCode(), 0x1003);

    // Positions past 4 GiB need the 64-bit calls; the 32-bit ones report failure.
    const int64_t far = (int64_t(5) << 30) + 7;
    EXPECT_EQ(file->LSeek(far, GFile::Seek_Set), far);
    EXPECT_EQ(file->LTell(), far);
    EXPECT_EQ(file->Tell(), -1);
    EXPECT_EQ(file->LSeek(0, GFile::Seek_Set), 0);

    const auto bytes = Pattern(40);
    EXPECT_EQ(file->Write(bytes.data(), 40), 40);
    EXPECT_EQ(file->Seek(10, GFile::Seek_Set), 10);
    EXPECT_EQ(file->SkipBytes(5), 5);
    EXPECT_EQ(file->BytesAvailable(), 25);
    EXPECT_EQ(file->GetLength(), 40);
    EXPECT_EQ(file->Tell(), 15) << "the length leaves the position alone";
    uint8_t got[64];
    EXPECT_EQ(file->Read(got, 64), 25) << "short read at the end";
    EXPECT_EQ(0, memcmp(got, bytes.data() + 15, 25));
    EXPECT_EQ(file->Seek(-5, GFile::Seek_End), 35);
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(file->GetErrorCode(), 0);
    EXPECT_FALSE(file->IsValid());
    EXPECT_EQ(file->Read(got, 1), -1);
    file->Release();

    GFILEFile* missing = new GFILEFile(PathOf("nope").c_str(), GFile::Open_Read);
    EXPECT_FALSE(missing->IsValid());
    EXPECT_EQ(missing->GetErrorCode(), 0x1001);
    missing->Release();
}

TEST_F(GFileTest, OpenFlagsChooseTheStdioMode)
{
    // Create appends, truncate empties, plain write keeps the contents.
    const std::string path = MakeFile("modes", {1, 2, 3});
    struct Case {
        int Flags;
        std::vector<uint8_t> After;
    };
    const Case cases[] = {
        {GFile::Open_Write, {9, 2, 3}},
        {GFile::Open_Write | GFile::Open_Create, {9, 2, 3, 9}},
        {GFile::Open_Write | GFile::Open_Truncate, {9}},
    };
    for (const Case& c : cases) {
        GFILEFile* f = new GFILEFile(path.c_str(), c.Flags);
        ASSERT_TRUE(f->IsValid()) << c.Flags;
        const uint8_t nine = 9;
        EXPECT_EQ(f->Write(&nine, 1), 1);
        f->Release();
        EXPECT_EQ(ReadAll(path), c.After) << c.Flags;
    }
}

TEST_F(GFileTest, CopyFromStreamStopsWhenTheSourceRunsDry)
{
    GBufferedFile* file = new GBufferedFile(new MemFile({}, true));
    MemFile* dest = static_cast<MemFile*>(file->GetDelegate());
    dest->Release();
    MemFile* source = new MemFile(Pattern(40000, 9));
    EXPECT_EQ(file->CopyFromStream(source, 100000), 40000);
    EXPECT_TRUE(file->Flush());
    EXPECT_EQ(dest->Bytes, source->Bytes);
    EXPECT_EQ(file->CopyFromStream(source, 10), 0) << "an exhausted source ends the copy";
    source->Release();
    file->Release();
}

TEST(GFileErrors, ErrnoMapping)
{
    const std::pair<int, int> table[] = {{ENOENT, 0x1001}, {EPERM, 0x1002}, {EACCES, 0x1002}, {ENOSPC, 0x1004},
                                         {EIO, 0x1003},    {EBADF, 0x1003}, {0, 0x1003}};
    for (auto [error, code] : table) EXPECT_EQ(GFile_ErrorFromErrno(error), code) << error;
}

TEST(GFileNames, ShortFilename)
{
    const std::pair<const char*, const char*> table[] = {
        {"movies/menu.gmv", "menu.gmv"},
        {"a\\b\\c.swf", "c.swf"},
        {"x/y\\z", "z"},
        {"/menu.gmv", "/menu.gmv"},
        {"\\menu.gmv", "\\menu.gmv"},
        {"menu.gmv", "menu.gmv"},
        {"", ""},
        {"dir/", ""},
        {"//a", "a"},
    };
    for (auto [path, name] : table) EXPECT_STREQ(G_GetShortFilename(path), name) << path;
}

}  // namespace
