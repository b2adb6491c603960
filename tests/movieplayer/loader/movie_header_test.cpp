#include <zlib.h>

#include "movieplayer/loader/load_fixture.h"

using moviewriter::MovieHeader;
using moviewriter::Signature;
using moviewriter::Writer;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }

}  // namespace

// The published 550 x 400 header: RECT bytes and the 8.8 rate.
TEST(MovieWriter, WritesTheKnownHeaderBytes)
{
    MovieHeader header;
    header.frameRate = 0x1800;
    header.frameCount = 1;
    const std::vector<uint8_t> body = moviewriter::BodyStart(header);
    const std::vector<uint8_t> expected = Bytes({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x18,
                                                 0x01, 0x00});
    EXPECT_EQ(body, expected);

    Writer w;
    w.TagHeader(1, 0);
    w.TagHeader(12, 62);
    w.TagHeader(12, 63);
    w.TagHeader(0, 256, true);
    EXPECT_EQ(w.Take(), Bytes({0x40, 0x00, 0x3E, 0x03, 0x3F, 0x03, 0x3F, 0, 0, 0, 0x3F, 0x00, 0x00, 0x01, 0, 0}));
}

// The compressed files' bodies are plain zlib streams: zlib itself reads them back.
TEST(MovieWriter, CompressedBodiesInflateWithZlib)
{
    Writer tags;
    tags.ShowFrame();
    tags.End();
    const std::vector<uint8_t> plain = moviewriter::SimpleMovie(Signature::GMV, MovieHeader{}, tags.Take());
    Writer tags2;
    tags2.ShowFrame();
    tags2.End();
    const std::vector<uint8_t> packed = moviewriter::SimpleMovie(Signature::CMV, MovieHeader{}, tags2.Take());
    ASSERT_EQ(std::string(packed.begin(), packed.begin() + 3), "CMV");
    std::vector<uint8_t> out(plain.size() - 8);
    uLongf size = uLongf(out.size());
    ASSERT_EQ(uncompress(out.data(), &size, packed.data() + 8, uLong(packed.size() - 8)), Z_OK);
    EXPECT_EQ(size, plain.size() - 8);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin() + 8));
    EXPECT_TRUE(std::equal(packed.begin() + 3, packed.begin() + 8, plain.begin() + 3));  // version and length
}

class DetectTest : public GameHeapTest {};

TEST_F(DetectTest, FormatsByLeadingBytesAndTgaByExtension)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* path;
        int format;
    };
    const Case cases[] = {
        {"FWS", Bytes({'F', 'W', 'S', 8}), "a.swf", GMvFileConstants::File_SWF},
        {"CWS", Bytes({'C', 'W', 'S', 8}), "a", GMvFileConstants::File_SWF},
        {"GMV", Bytes({'G', 'M', 'V', 8}), "a", GMvFileConstants::File_GMV},
        {"CMV", Bytes({'C', 'M', 'V', 8}), "a", GMvFileConstants::File_GMV},
        {"FMV detected but not a header", Bytes({'F', 'M', 'V', 8}), "a", GMvFileConstants::File_GMV},
        {"DDS", Bytes({'D', 'D', 'S', ' '}), "a", GMvFileConstants::File_DDS},
        {"GIF8", Bytes({'G', 'I', 'F', '8'}), "a", GMvFileConstants::File_GIF},
        {"GIF7", Bytes({'G', 'I', 'F', '7'}), "a", GMvFileConstants::File_Unknown},
        {"PNG", Bytes({0x89, 'P', 'N', 'G'}), "a", GMvFileConstants::File_PNG},
        {"two-byte JPEG", Bytes({0xFF, 0xD8}), "a", GMvFileConstants::File_JPEG},
        {"TGA by extension", Bytes({0, 0, 2, 0}), "x/pic.TgA", GMvFileConstants::File_TGA},
        {"TGA bytes without extension", Bytes({0, 0, 2, 0}), "x/pic.tga.bak", GMvFileConstants::File_Unknown},
        {"empty", Bytes({}), "a.tga", GMvFileConstants::File_Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GPtr<NamedMemFile> file = GPtr<NamedMemFile>::Adopt(new NamedMemFile(c.bytes, c.path));
        file->Pos = 0;
        EXPECT_EQ(GMvLoaderImpl::DetectFileFormat(file.GetPtr()), c.format);
        EXPECT_EQ(file->Pos, 0);  // position restored
    }
    EXPECT_EQ(GMvLoaderImpl::DetectFileFormat(nullptr), GMvFileConstants::File_Unopened);
}

class HeaderTest : public LoadTest {
protected:
    void SetUp() override
    {
        LoadTest::SetUp();
        Zlib = GPtr<GMvZlibSupportBase>::Adopt(new GMvZlibSupport);
        Control = GPtr<GMvParseControl>::Adopt(new GMvParseControl(0));
        Info = std::make_unique<GMvSWFProcessInfo>();
    }
    void TearDown() override
    {
        Info.reset();
        Zlib = nullptr;
        Control = nullptr;
        LoadTest::TearDown();
    }
    bool Read(const std::vector<uint8_t>& bytes)
    {
        GPtr<GFile> file = GPtr<GFile>::Adopt(new NamedMemFile(bytes, "h.gmv"));
        return Info->Initialize(file.GetPtr(), Log.GetPtr(), Zlib.GetPtr(), Control.GetPtr(), true);
    }
    std::unique_ptr<GMvSWFProcessInfo> Info;
    GPtr<GMvZlibSupportBase> Zlib;
    GPtr<GMvParseControl> Control;
};

// Every signature gives the same header; the compressed ones count positions
// from the start of the inflated body.
TEST_F(HeaderTest, AllFourSignaturesReadTheSameHeader)
{
    const struct {
        Signature sig;
        uint32_t flags;
    } cases[] = {{Signature::FWS, 0}, {Signature::CWS, 0x01}, {Signature::GMV, 0x10}, {Signature::CMV, 0x11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.sig));
        MovieHeader h;
        h.frameCount = 7;
        h.frameRate = 0x0C80;  // 12.5
        Writer tags;
        tags.ShowFrame();
        std::vector<uint8_t> file = moviewriter::SimpleMovie(c.sig, h, tags.Take(), 0x40A);
        GMvSWFProcessInfo info;
        GPtr<GFile> f = GPtr<GFile>::Adopt(new NamedMemFile(file, "h"));
        ASSERT_TRUE(info.Initialize(f.GetPtr(), Log.GetPtr(), Zlib.GetPtr(), nullptr, false));
        EXPECT_EQ(info.HeaderFlags, c.flags);
        EXPECT_EQ(info.FileVersion, 8u);
        EXPECT_EQ(info.FrameCount, 7u);
        EXPECT_FLOAT_EQ(info.FrameRate, 12.5f);
        EXPECT_FLOAT_EQ(info.FrameSize.Right, 11000.f);
        EXPECT_FLOAT_EQ(info.FrameSize.Bottom, 8000.f);
        const uint32_t length = uint32_t(file[4] | (file[5] << 8) | (file[6] << 16) | (file[7] << 24));
        EXPECT_EQ(info.FileLength, length);
        EXPECT_EQ(info.BodyEnd, (c.flags & 1) ? length - 8 : length);
        if (c.flags & 0x10) {
            EXPECT_EQ(info.Exporter.ToolVersion, 0x40A);
            EXPECT_EQ(info.Exporter.ImageFormat, 3u);
        } else {
            EXPECT_EQ(info.Exporter.ImageFormat, 0u);
        }
        // The stream stands at the first tag after the header.
        GMvTagInfo tag;
        EXPECT_EQ(info.TagStream.OpenTag(&tag), 1);
    }
    EXPECT_TRUE(Log->Entries.empty());
}

TEST_F(HeaderTest, RefusalsLogTheirLine)
{
    Writer other;
    other.ShowFrame();
    std::vector<uint8_t> noExporter = moviewriter::BodyStart(MovieHeader{});
    auto t = other.Take();
    noExporter.insert(noExporter.end(), t.begin(), t.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool zlib;
        const char* line;
    };
    const Case cases[] = {
        {"FMV signature", moviewriter::SimpleMovie(Signature::FWS, MovieHeader{}, {}), true, nullptr},
        {"compressed without zlib", moviewriter::SimpleMovie(Signature::CWS, MovieHeader{}, {}), false,
         "Error: GMvLoader - unable to read compressed SWF data; GMvZlibState is not set.\n"},
        {"exporter 0x2FF", moviewriter::SimpleMovie(Signature::GMV, MovieHeader{}, {}, 0x2FF), true,
         "Error: GMvLoader read failed - incompatible GMV file, version 3-4.x expected\n"},
        {"exporter 0x500", moviewriter::SimpleMovie(Signature::GMV, MovieHeader{}, {}, 0x500), true,
         "Error: GMvLoader read failed - incompatible GMV file, version 3-4.x expected\n"},
        {"no exporter tag", moviewriter::MovieFile(Signature::GMV, 8, noExporter), true,
         "Error: GMvLoader read failed - no ExporterInfo tag in GMV file header\n"},
        {"short file", Bytes({'G', 'M'}), true,
         "Error: GMvLoader read failed - file does not start with a SWF header\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        const char* line = c.line;
        if (!line) {
            bytes[1] = 'M';
            bytes[2] = 'V';  // F, M, V: a GMV file by detection, no signature by the header
            line = "Error: GMvLoader read failed - file does not start with a SWF header\n";
        }
        Log->Entries.clear();
        GMvSWFProcessInfo info;
        GPtr<GFile> f = GPtr<GFile>::Adopt(new NamedMemFile(bytes, "h"));
        EXPECT_FALSE(info.Initialize(f.GetPtr(), Log.GetPtr(), c.zlib ? Zlib.GetPtr() : nullptr, nullptr, true));
        ASSERT_EQ(Log->Entries.size(), 1u);
        EXPECT_EQ(Log->Entries[0].Text, line);
        EXPECT_EQ(Log->Entries[0].Type, GMvLogConstants::Log_Error);
    }
    // The limits themselves are accepted.
    for (uint16_t version : {0x300, 0x4FF}) {
        GMvSWFProcessInfo info;
        GPtr<GFile> f = GPtr<GFile>::Adopt(new NamedMemFile(moviewriter::SimpleMovie(Signature::GMV, {}, {}, version), "h"));
        EXPECT_TRUE(info.Initialize(f.GetPtr(), Log.GetPtr(), nullptr, nullptr, true)) << version;
    }
}

TEST_F(HeaderTest, CompressedLengthHundredEndsBodyAt92)
{
    std::vector<uint8_t> body = moviewriter::BodyStart(MovieHeader{});
    ASSERT_TRUE(Read(moviewriter::MovieFile(Signature::CWS, 6, body, 100)));
    EXPECT_EQ(Info->FileLength, 100u);
    EXPECT_EQ(Info->BodyEnd, 92u);
}

// A compressed body inflates only as far as the header's length says, even
// when the compressed data holds far more: the header under-declares.
TEST_F(HeaderTest, CompressedBodyInflatesToTheDeclaredLengthOnly)
{
    std::vector<uint8_t> body = moviewriter::BodyStart(MovieHeader{});
    body.resize(body.size() + 100000, 0x3C);
    ASSERT_TRUE(Read(moviewriter::MovieFile(Signature::CWS, 8, body, 200)));
    EXPECT_EQ(Info->BodyEnd, 192u);
    GMvStream& s = Info->TagStream;
    EXPECT_EQ(s.GetKnownDataEnd(), 192);
    GFile* inflating = s.GetUnderlyingFile();
    ASSERT_NE(inflating, nullptr);
    std::vector<uint8_t> rest(4096);
    while (inflating->Read(rest.data(), 4096) > 0) {
    }
    EXPECT_EQ(inflating->LTell(), 192);
    // Uncompressed: the data ends with the file, asked once.
    ASSERT_TRUE(Read(moviewriter::MovieFile(Signature::FWS, 8, body, 200)));
    EXPECT_EQ(Info->TagStream.GetKnownDataEnd(), int64_t(body.size()) + 8);
}

TEST_F(HeaderTest, GmvBodyEndingAfterFrameCountHasNoExporter)
{
    ASSERT_TRUE(Read(moviewriter::MovieFile(Signature::GMV, 8, moviewriter::BodyStart(MovieHeader{}))));
    EXPECT_EQ(Info->Exporter.ImageFormat, 0u);
}

TEST_F(HeaderTest, ParseMessagesOnlyWithTheVerboseFlag)
{
    const std::vector<uint8_t> file = moviewriter::SimpleMovie(Signature::CWS, MovieHeader{}, {});
    ASSERT_TRUE(Read(file));
    EXPECT_TRUE(Log->Entries.empty());
    Control->SetParseFlags(GMvParseControl::Parse_Verbose);
    GMvSWFProcessInfo info;
    GPtr<GFile> f = GPtr<GFile>::Adopt(new NamedMemFile(file, "h"));
    ASSERT_TRUE(info.Initialize(f.GetPtr(), Log.GetPtr(), Zlib.GetPtr(), Control.GetPtr(), true));
    char line[80];
    snprintf(line, sizeof line, "SWF File version = 8, File length = %d\n", int(info.FileLength));
    EXPECT_TRUE(Log->Has(GMvLogConstants::Log_Parse, line));
    EXPECT_TRUE(Log->Has(GMvLogConstants::Log_Parse, "SWF file is compressed.\n"));
}

// Tool version 0x109 has no flags word, 0x10A has one; texts are copied.
TEST_F(HeaderTest, ExporterFlagsFieldFromVersion10A)
{
    for (uint16_t version : {0x109, 0x10A}) {
        Writer w;
        w.ExporterInfo(version, 0xA1B2C3D4, 11, "pre", "name.swf");
        std::vector<uint8_t> bytes = w.Take();
        GMvStream stream(bytes.data(), unsigned(bytes.size()), Global, nullptr, nullptr);
        GMvTagInfo tag;
        ASSERT_EQ(stream.OpenTag(&tag), 1000);
        GMvExporterInfoImpl info;
        info.ReadExporterInfoTag(&stream, 1000);
        EXPECT_EQ(info.ToolVersion, version);
        EXPECT_EQ(info.ExporterFlags, version >= 0x10A ? 0xA1B2C3D4u : 0u);
        EXPECT_EQ(info.ImageFormat, 11u);
        EXPECT_EQ(info.Prefix, "pre");
        EXPECT_EQ(info.SWFName, "name.swf");
        EXPECT_EQ(stream.Tell(), tag.TagDataOffset + tag.TagLength);  // the whole payload read
    }
}

TEST(TagTables, EntriesFollowTheCodes)
{
    const GMvTagLoaderTables& t = GMvTagLoaderTables::Default();
    const int empty[] = {1, 3, 16, 23, 25, 27, 29, 30, 31, 38, 40, 41, 42, 44, 47, 49, 50, 51, 52,
                         53, 54, 55, 58, 61, 63, 64, 65, 67, 68, 72, 73, 76, 79, 80, 81, 82};
    int emptyCount = 0;
    for (int code = 0; code < 85; ++code) {
        const bool isEmpty = std::find(std::begin(empty), std::end(empty), code) != std::end(empty);
        EXPECT_EQ(t.Find(code) == nullptr, isEmpty) << code;
        emptyCount += isEmpty;
    }
    EXPECT_EQ(emptyCount, 36);
    for (int code = 1000; code < 1010; ++code) EXPECT_NE(t.Find(code), nullptr) << code;
    for (int code : {-1, 85, 999, 1010, 0xFFFF}) EXPECT_EQ(t.Find(code), nullptr) << code;
    EXPECT_EQ(t.Find(0), &GMv_EndLoader);
    EXPECT_EQ(t.Find(24), &GMv_NullLoader);
    EXPECT_EQ(t.Find(2), t.Find(83));      // one shape loader
    EXPECT_EQ(t.Find(10), t.Find(1005));   // fonts of both tables
}
