#include <gtest/gtest.h>
#include <physfs.h>
#include <zlib.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/file_util.h"
#include "streams_log_capture.h"

namespace fs = std::filesystem;

namespace {

std::string ReadReal(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteReal(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string AsString(const std::vector<char>& v)
{
    return std::string(v.begin(), v.end());
}

// Each test gets a fresh virtual file system over its own real temporary folder.
class FileUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(PHYSFS_init(nullptr), 0) << PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
        // Lower case throughout: MountFS lower-cases the real folder's path too.
        static int counter = 0;
        mRoot =
            fs::temp_directory_path() / ("drask_files_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(mRoot);
        fs::create_directories(mRoot / "write");
        ASSERT_NE(PHYSFS_setWriteDir((mRoot / "write").c_str()), 0);
    }
    void TearDown() override
    {
        PHYSFS_deinit();
        std::error_code ec;
        fs::remove_all(mRoot, ec);
    }
    std::string VfsRead(const char* path)
    {
        std::vector<char> bytes;
        return Util::LoadFile(path, bytes) ? AsString(bytes) : std::string("<missing>");
    }

    fs::path mRoot;
};

TEST_F(FileUtilTest, ReadsLowerCaseThePathAndWritesKeepIt)
{
    WriteReal(mRoot / "data/data/levels/a.bin", "level");
    WriteReal(mRoot / "data/Upper.bin", "upper");
    ASSERT_NE(Util::MountNoLowerFS((mRoot / "data").c_str(), nullptr), 0);

    EXPECT_EQ(VfsRead("DATA/Levels/A.BIN"), "level");
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(Util::LoadFile("data/levels/a.bin", bytes));
    EXPECT_EQ(bytes.size(), 5u);
    EXPECT_EQ(VfsRead("Upper.bin"), "<missing>");  // a read never sees upper case
    EXPECT_TRUE(Util::FileExists("Data/LEVELS/a.bin"));
    EXPECT_FALSE(Util::FileExists("Upper.bin"));

    ASSERT_NE(FileUtil::MakeDirectory("Users"), 0);
    EXPECT_TRUE(Util::SaveFile("Users/X.dat", std::vector<char>{'s', 'a', 'v'}));
    EXPECT_EQ(ReadReal(mRoot / "write/Users/X.dat"), "sav");
    EXPECT_FALSE(Util::SaveFile("Missing/Folder/x.dat", std::vector<char>{1}));
}

TEST_F(FileUtilTest, PathsOverTheLimitFailInsteadOfBeingCut)
{
    // A file named by the first 255 characters of a longer path must not be read.
    std::string name255 = "d/" + std::string(253, 'f');
    ASSERT_EQ(name255.size(), 255u);
    WriteReal(mRoot / "data" / name255, "wrong file");
    ASSERT_NE(Util::MountNoLowerFS((mRoot / "data").c_str(), nullptr), 0);
    EXPECT_EQ(VfsRead(name255.c_str()), "wrong file");
    std::string name256 = name255 + "x";
    GameLogCapture log;
    EXPECT_EQ(VfsRead(name256.c_str()), "<missing>");
    EXPECT_EQ(log.Count("Path longer than 255 characters refused"), 1);
    unsigned size = 77;
    EXPECT_EQ(Util::LoadFileIntoMemory(name256.c_str(), size), nullptr);
    EXPECT_EQ(size, 77u);
    EXPECT_FALSE(Util::FileExists(name256.c_str()));
    Util::FileReader reader(name256.c_str());
    EXPECT_FALSE(reader.IsValid());
    EXPECT_EQ(Util::MountFS(name256.c_str(), nullptr), 0);
    EXPECT_EQ(VfsRead(nullptr), "<missing>");
}

TEST_F(FileUtilTest, MountsSearchTheLatestFirst)
{
    WriteReal(mRoot / "first/shared.txt", "first");
    WriteReal(mRoot / "first/only_first.txt", "1");
    WriteReal(mRoot / "second/shared.txt", "second");
    // An archive built by an outside tool.
    WriteReal(mRoot / "zipsrc/shared.txt", "zipped");
    WriteReal(mRoot / "zipsrc/sub/inner.txt", "inner");
    std::string cmd =
        "cd '" + (mRoot / "zipsrc").string() + "' && cmake -E tar cf ../pack.zip --format=zip shared.txt sub";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    ASSERT_NE(Util::MountFS((mRoot / "first").c_str(), nullptr), 0);
    EXPECT_EQ(VfsRead("shared.txt"), "first");
    ASSERT_NE(Util::MountFS((mRoot / "second").c_str(), nullptr), 0);
    EXPECT_EQ(VfsRead("shared.txt"), "second");
    ASSERT_NE(Util::MountFS((mRoot / "pack.zip").c_str(), nullptr), 0);
    EXPECT_EQ(VfsRead("Shared.TXT"), "zipped");
    EXPECT_EQ(VfsRead("sub/inner.txt"), "inner");
    EXPECT_EQ(VfsRead("only_first.txt"), "1");

    // A mount point places the archive under a folder.
    WriteReal(mRoot / "third/only_third.txt", "3");
    ASSERT_NE(Util::MountFS((mRoot / "third").c_str(), "Mounted/Here"), 0);
    EXPECT_EQ(VfsRead("mounted/here/only_third.txt"), "3");
    EXPECT_EQ(VfsRead("only_third.txt"), "<missing>");

    ASSERT_NE(Util::UnmountFS((mRoot / "pack.zip").c_str()), 0);
    EXPECT_EQ(VfsRead("shared.txt"), "second");
    ASSERT_NE(Util::UnmountFS((mRoot / "second").c_str()), 0);
    EXPECT_EQ(VfsRead("shared.txt"), "first");
    EXPECT_EQ(VfsRead("sub/inner.txt"), "<missing>");
}

TEST_F(FileUtilTest, WholeFileReadersAndListing)
{
    WriteReal(mRoot / "data/empty.bin", "");
    WriteReal(mRoot / "data/four.bin", std::string("\x01\x00\x00\x00", 4));
    for (const char* n : {"a.swf", "a.swfx", "aswf", "swf", "b.SWF", "c.swf"})
        WriteReal(mRoot / "data/movies" / n, "m");
    ASSERT_NE(Util::MountNoLowerFS((mRoot / "data").c_str(), nullptr), 0);

    Util::FileReader empty;
    EXPECT_TRUE(empty.OpenFile("empty.bin"));
    EXPECT_FALSE(empty.IsValid());
    Util::FileReader missing("nothing.bin");
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.GetReader(), nullptr);
    Util::FileReader four("FOUR.bin");
    ASSERT_TRUE(four.IsValid());
    EXPECT_EQ(four.GetReader()->ReadInt32(), 1);
    EXPECT_EQ(four.GetReader()->ReadInt32(), 0);  // past the end: bounded, flagged
    EXPECT_TRUE(four.GetReader()->mFailed);

    unsigned size = 0;
    unsigned char* data = Util::LoadFileIntoMemory("four.bin", size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(data[0], 1);
    Util::FreeFileBuffer(data);
    EXPECT_EQ(data, nullptr);
    Util::FreeFileBuffer(data);

    std::vector<std::string> names;
    Util::ListFiles("movies", "swf", names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.swf", "c.swf"}));
    names.clear();
    Util::ListFiles("movies", nullptr, names);
    EXPECT_EQ(names.size(), 6u);
}

TEST_F(FileUtilTest, LargeFileNoticeThreshold)
{
    WriteReal(mRoot / "data/exact.bin", std::string(1048576, 'x'));
    WriteReal(mRoot / "data/over.bin", std::string(1048577, 'y'));
    ASSERT_NE(Util::MountNoLowerFS((mRoot / "data").c_str(), nullptr), 0);
    GameLogCapture log;
    for (auto [name, expected] : {std::pair{"exact.bin", 1048576u}, std::pair{"over.bin", 1048577u}}) {
        unsigned size = 0;
        unsigned char* data = Util::LoadFileIntoMemory(name, size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(size, expected);
        EXPECT_EQ(data[size - 1], name[0] == 'e' ? 'x' : 'y');
        Util::FreeFileBuffer(data);
    }
    // Only the file above 1 MB is noted, with the path as the caller gave it.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("Loading file over.bin of size 1048577\n"), std::string::npos);
}

TEST_F(FileUtilTest, FileWriterWritesOnceInOnePiece)
{
    {
        FileWriter w("Cleared.txt");
        w.WriteString("never");
        w.Clear();
    }
    EXPECT_FALSE(fs::exists(mRoot / "write/Cleared.txt"));

    FileWriter w("Out.TXT");
    w.WriteString("%s=%d;", "n", 42);
    w.WriteData("\0raw", 4);
    w.WriteString(L"\x263A");
    w.GetBinaryWriter().Write(uint16_t(0x0201));
    std::string longText(2000, 'L');
    w.WriteString("%s", longText.c_str());
    EXPECT_TRUE(w.Flush());
    EXPECT_FALSE(w.Flush());
    std::string expected =
        std::string("n=42;\0raw", 9) + std::string("\x3A\x26\x00\x00", 4) + "\x01\x02" + std::string(1023, 'L');
    EXPECT_EQ(ReadReal(mRoot / "write/Out.TXT"), expected);

    fs::remove(mRoot / "write/Out.TXT");
    {
        FileWriter again("Dtor.txt");
        again.WriteString("bye");
    }
    EXPECT_EQ(ReadReal(mRoot / "write/Dtor.txt"), "bye");
}

TEST(FileUtilNoFileSystem, ReadsFailBeforeTheFileSystemStarts)
{
    ASSERT_EQ(PHYSFS_isInit(), 0);
    std::vector<char> bytes{'x'};
    EXPECT_FALSE(Util::LoadFile("anything.txt", bytes));
    unsigned size = 7;
    EXPECT_EQ(Util::LoadFileIntoMemory("anything.txt", size), nullptr);
}

TEST(FileUtilPaths, Helpers)
{
    EXPECT_EQ(FileUtil::ExtractFilename("dir\\sub/file.txt"), "file.txt");
    EXPECT_EQ(FileUtil::ExtractFilename("file.txt"), "file.txt");
    EXPECT_EQ(FileUtil::ExtractFilename("dir/"), "");
    EXPECT_EQ(FileUtil::ExtractPath("file.txt"), "");
    EXPECT_EQ(FileUtil::ExtractPath("a\\b/c.txt"), "a\\b/");
    EXPECT_EQ(FileUtil::RemoveExtension("archive.tar.gz"), "archive.tar");
    EXPECT_EQ(FileUtil::RemoveExtension("a.b/c"), "a.b/c");
    EXPECT_EQ(FileUtil::RemoveExtension("a.b\\c.d"), "a.b\\c");
    EXPECT_EQ(FileUtil::RemoveExtension("noext"), "noext");
    EXPECT_EQ(FileUtil::ExtractExtension("a.b/c"), "b/c");
    EXPECT_EQ(FileUtil::ExtractExtension("x.swf"), "swf");
    EXPECT_EQ(FileUtil::ExtractExtension("none"), "");
    EXPECT_FALSE(FileUtil::HasExtension("x.SWF", "swf"));
    EXPECT_TRUE(FileUtil::HasExtension("x.swf", "swf"));

    struct Case {
        const char* src;
        int size;
        const char* out;
    } cases[] = {
        {"a/b/../c", 260, "a/c"},
        {"a/b/c/../../d", 260, "a/d"},
        {"a\\b\\..\\c.swf", 260, "a\\c.swf"},
        {"a/../c", 260, "c"},
        {"/../x", 260, "x"},
        {"movies/ui/../../fonts/f.swf", 260, "fonts/f.swf"},
        {"../up/x", 260, "../up/x"},
        {"a/..b/c", 260, "a/..b/c"},
        {"abcdef", 4, "abc"},
        {"ab", 2, "a"},
        {"a/b/../", 260, "a/"},
    };
    for (const Case& c : cases) {
        char out[260];
        std::memset(out, '#', sizeof(out));
        FileUtil::ResolveRelativePath(c.src, out, c.size);
        EXPECT_STREQ(out, c.out) << c.src;
    }
}

// The buffer parse must agree with the library's own file load on the same bytes.
TEST_F(FileUtilTest, XmlFromABufferMatchesTheLibraryFileLoad)
{
    const std::string samples[] = {
        "<root a=\"1\">\r\n  <child>x\r\ny</child>\r\n</root>\r\n",
        "<root>\r<child>lone\rcr</child>\r</root>",
        std::string("<root><child>cut</child></root>\0<garbage", 40),
        std::string("<root><child>cut</chi\0ld></root>", 32),
        "<root><unclosed></root>",
        "",
        "\xEF\xBB\xBF<root>\xC3\xA9</root>",
    };
    int index = 0;
    for (const std::string& bytes : samples) {
        fs::path real = mRoot / "data" / ("s" + std::to_string(index++) + ".xml");
        WriteReal(real, bytes);

        TiXmlDocument reference;
        FILE* f = std::fopen(real.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        bool refOk = reference.LoadFile(f);
        std::fclose(f);

        TiXmlDocument doc;
        bool ok = Util::LoadXMLBuffer(doc, bytes.data(), unsigned(bytes.size()));
        EXPECT_EQ(ok, refOk) << index;
        EXPECT_EQ(doc.ErrorId(), reference.ErrorId()) << index;
        TiXmlPrinter a, b;
        doc.Accept(&a);
        reference.Accept(&b);
        EXPECT_EQ(std::string(a.CStr()), std::string(b.CStr())) << index;
    }
    ASSERT_NE(Util::MountNoLowerFS((mRoot / "data").c_str(), nullptr), 0);
    TiXmlDocument doc;
    EXPECT_TRUE(Util::LoadXMLFile("S0.XML", doc));
    ASSERT_NE(doc.RootElement(), nullptr);
    EXPECT_STREQ(doc.RootElement()->FirstChildElement("child")->GetText(), "x y");  // whitespace condensed
    EXPECT_EQ(doc.RootElement()->FirstChildElement("child")->Row(), 2);
    EXPECT_FALSE(Util::LoadXMLFile("missing.xml", doc));

    TiXmlDocument named("credits.xml");
    ASSERT_TRUE(Util::LoadXMLBuffer(named, "<a>\n<b/></a>", 12));
    cParseException withElement("Bad", "node", named.RootElement()->FirstChildElement("b"));
    EXPECT_EQ(withElement.mLine, 2);
    cParseException bare(nullptr, "detail", nullptr);
    EXPECT_EQ(bare.mMessage, "");
    EXPECT_EQ(bare.mLine, 0);
    EXPECT_TRUE(bare.mFile.empty());
    bare.Print();
}

// An error about an element of a loaded file names the file and the line.
TEST_F(FileUtilTest, ParseErrorsInALoadedFileNameTheFile)
{
    WriteReal(mRoot / "data/menus/scene.xml", "<scene>\n  <item/>\n  <item kind=\"x\"/>\n</scene>\n");
    ASSERT_NE(Util::MountNoLowerFS((mRoot / "data").c_str(), nullptr), 0);
    TiXmlDocument doc;
    ASSERT_TRUE(Util::LoadXMLFile("Menus/Scene.XML", doc));
    EXPECT_STREQ(doc.Value(), "Menus/Scene.XML");
    const TiXmlElement* second = doc.RootElement()->FirstChildElement("item")->NextSiblingElement("item");

    GameLogCapture log;
    cParseException("Unknown kind", "x", second).Print();
    cParseException("Unknown kind", "x", nullptr).Print();
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_TRUE(log.Lines()[0].ends_with(" ** Parse Error: Unknown kind : x in file Menus/Scene.XML:3\n"))
        << log.Lines()[0];
    EXPECT_TRUE(log.Lines()[1].ends_with(" ** Parse Error: Unknown kind : x\n")) << log.Lines()[1];

    // A file that does not parse still carries its name.
    WriteReal(mRoot / "data/broken.xml", "<a><b></a>");
    TiXmlDocument broken;
    EXPECT_FALSE(Util::LoadXMLFile("broken.xml", broken));
    EXPECT_STREQ(broken.Value(), "broken.xml");
}

TEST_F(FileUtilTest, ZipSaverKeepsEveryByteReadableByTheFileSystemAndUnzip)
{
    const std::string text = "line one\nline two\n";
    std::string binary;
    for (int i = 0; i < 5000; ++i) binary.push_back(char(i * 7));
    WriteReal(mRoot / "src/notes.txt", text);
    WriteReal(mRoot / "src/blob.bin", binary);
    WriteReal(mRoot / "src/empty.txt", "");
    const fs::path zipPath = mRoot / "out.zip";
    {
        ZipSaver zip(zipPath.c_str());
        ASSERT_TRUE(zip.IsOpen());
        EXPECT_TRUE(zip.AppendFile((mRoot / "src/notes.txt").c_str(), "notes.txt", true, true));
        EXPECT_TRUE(zip.AppendFile((mRoot / "src/blob.bin").c_str(), "data/blob.bin", false, false));
        EXPECT_TRUE(zip.AppendFile((mRoot / "src/empty.txt").c_str(), "empty.txt", true, true));
        EXPECT_FALSE(zip.AppendFile((mRoot / "src/missing").c_str(), "missing.txt", false, true));
        EXPECT_TRUE(zip.AppendFile(static_cast<const void*>(binary.data()), "mem.bin", unsigned(binary.size()), true));
        EXPECT_TRUE(zip.AppendFile(static_cast<const void*>("x"), "one.txt", 1u, false));
    }
    ASSERT_NE(Util::MountNoLowerFS(zipPath.c_str(), "zip"), 0);
    EXPECT_EQ(VfsRead("zip/notes.txt"), text);  // the last byte survives text mode
    EXPECT_EQ(VfsRead("zip/data/blob.bin"), binary);
    EXPECT_EQ(VfsRead("zip/empty.txt"), "");
    EXPECT_EQ(VfsRead("zip/missing.txt"), "");
    EXPECT_EQ(VfsRead("zip/mem.bin"), binary);
    EXPECT_EQ(VfsRead("zip/one.txt"), "x");

    std::string cmd = "unzip -tq '" + zipPath.string() + "' >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(ZipSaverCompress, SizeEstimateAndZlibRoundTrip)
{
    for (auto [src, expected] :
         {std::pair{0ul, 12ul}, std::pair{1ul, 13ul}, std::pair{1000ul, 1012ul}, std::pair{2000ul, 2013ul}}) {
        unsigned long length = 0;
        EXPECT_EQ(ZipSaver::CompressMemory(nullptr, &length, nullptr, src), 0);
        EXPECT_EQ(length, expected) << src;
    }
    std::string input;
    for (int i = 0; i < 3000; ++i) input.push_back(char('a' + i % 7));
    unsigned long length = 0;
    ZipSaver::CompressMemory(nullptr, &length, input.data(), input.size());
    std::vector<char> packed(length);
    ASSERT_EQ(ZipSaver::CompressMemory(packed.data(), &length, input.data(), input.size()), Z_OK);
    std::vector<char> unpacked(input.size());
    uLongf outLength = uLongf(unpacked.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &outLength,
                         reinterpret_cast<const Bytef*>(packed.data()), length),
              Z_OK);
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), input);
}

}  // namespace
