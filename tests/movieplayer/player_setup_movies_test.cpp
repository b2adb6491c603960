// The player's one set-up: tools/movie_run plays what the game plays (text
// fields from DefineEditText and createTextField, static text that
// TextSnapshot reads, the Sound class over a silent renderer, JPEG images,
// the host classes), and each part of a configuration installs what it
// names. Movies come from the tests' own assembler.
#include <unistd.h>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t declared before it
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/mem_opener.h"
#include "movieplayer/movie/headless_run.h"
#include "movieplayer/player_setup.h"
#include "movieplayer/static_text_tags.h"
#include "support/swf_asm.h"
#include "tests/support/sibling_program.h"

namespace {

using Lines = std::vector<std::string>;
using swfasm::Bytes;

// DefineEditText with a variable-free field of the given text and bounds
// (twips), no font of its own.
Bytes EditTextTag(uint16_t id, int32_t width, int32_t height, const std::string& text)
{
    Bytes b;
    swfasm::U16(b, id);
    const Bytes bounds = swfasm::Rect(0, width, 0, height);
    b.insert(b.end(), bounds.begin(), bounds.end());
    swfasm::U8(b, 0x80);  // HasText
    swfasm::U8(b, 0x00);
    swfasm::Str(b, "");  // no variable
    swfasm::Str(b, text);
    return b;
}

// A 2 x 2 grey JPEG, as DefineBitsJPEG2 carries it.
Bytes TinyJpeg()
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 2;
    c.image_height = 2;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    unsigned char row[2] = {128, 128};
    JSAMPROW rows[1] = {row};
    while (c.next_scanline < c.image_height) jpeg_write_scanlines(&c, rows, 1);
    jpeg_finish_compress(&c);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

// Movies of the tool checks, each one frame.
Bytes TextFieldsMovie()
{
    swfasm::Movie m(8);
    m.Tag(37, EditTextTag(1, 2000, 400, "hello"));
    m.Place(1, 1, "e");
    m.Actions(
        "push 'e'; getvariable; push 'text'; getmember; trace\n"
        "push 'e'; getvariable; push '_width'; getmember; trace\n"
        "push 30, 120, 0, 0, 5, 't', 6, '_root'; getvariable; push 'createTextField'; callmethod; pop\n"
        "push 't'; getvariable; push 'text', 'made'; setmember\n"
        "push 't'; getvariable; push 'text'; getmember; trace\n"
        "push 't'; getvariable; push '_width'; getmember; trace");
    m.ShowFrame();
    EXPECT_EQ(m.AsmError, "");
    return m.Finish();
}

Bytes StaticTextMovie()
{
    swfasm::Movie m(8);
    m.Tag(48, statictext::Font2Tag(1, "abc"));
    m.Tag(11, statictext::TextTag(2, 1, 3));
    m.Place(1, 2);
    m.Actions(
        "push 0, '_root'; getvariable; push 'getTextSnapshot'; callmethod; storeregister 1; pop\n"
        "push 0, r1, 'getCount'; callmethod; trace\n"
        "push 3, 0, 2, r1, 'getText'; callmethod; trace");
    m.ShowFrame();
    EXPECT_EQ(m.AsmError, "");
    return m.Finish();
}

// Traces "true" when the name reads as something, "false" when undefined.
std::string DefinedProbe(const std::string& name)
{
    return "push '" + name + "'; getvariable; push undefined; equals2; not; trace\n";
}

Bytes ClassesAndImagesMovie()
{
    swfasm::Movie m(8);
    Bytes jpeg;
    swfasm::U16(jpeg, 1);
    const Bytes image = TinyJpeg();
    jpeg.insert(jpeg.end(), image.begin(), image.end());
    m.Tag(21, jpeg);  // DefineBitsJPEG2
    // Stage.width, Key.isDown(65), Selection.getFocus(), new TextFormat().font
    // and new Sound().getVolume(), as the format documents them on a stage
    // of 550 pixels with no key down and nothing focused.
    m.Actions(
        "push 'Stage'; getvariable; push 'width'; getmember; trace\n"
        "push 65, 1, 'Key'; getvariable; push 'isDown'; callmethod; trace\n"
        "push 0, 'Selection'; getvariable; push 'getFocus'; callmethod; trace\n"
        "push 0, 'TextFormat'; newobject; push 'font'; getmember; trace\n"
        "push 0, 'Sound'; newobject; push 'getVolume'; callmethod; trace");
    m.ShowFrame();
    EXPECT_EQ(m.AsmError, "");
    return m.Finish();
}

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// tools/movie_run, built beside the test program, on bytes written to a
// folder of the test's own.
ToolRun RunTool(const std::string& name, const Bytes& movie)
{
    ToolRun run;
    const std::string tool = SiblingProgram("movie_run");
    EXPECT_FALSE(tool.empty());
    if (tool.empty()) return run;
    const std::string dir = testing::TempDir() + "player_setup_" + std::to_string(getpid());
    std::string mkdir = "mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(mkdir.c_str()), 0);
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    const std::string errPath = path + ".err";
    const std::string command = "'" + tool + "' --frames 1 '" + path + "' 2>'" + errPath + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (!pipe) return run;
    char buffer[512];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    run.status = pclose(pipe);
    std::ifstream errFile(errPath);
    run.err.assign(std::istreambuf_iterator<char>(errFile), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    std::remove(errPath.c_str());
    return run;
}

TEST(MovieRunTool, PlaysWhatTheGamePlays)
{
    struct Row {
        const char* name;
        Bytes movie;
        std::string out;
        bool quiet;  // nothing on the standard error
    };
    const Row rows[] = {
        // The timeline's field and a script's field both exist, with their
        // text and their bounds' width in pixels. The field names no font:
        // the device font it falls back to is not among the game's, and it
        // resolves to an installed face without a complaint.
        {"fields.swf", TextFieldsMovie(), "hello\n100\nmade\n120\n", true},
        // Static text is read back from its glyphs' codes.
        {"static.swf", StaticTextMovie(), "3\nabc\n", true},
        // The host classes and the Sound class work, and a JPEG loads
        // without a complaint.
        {"classes.swf", ClassesAndImagesMovie(), "550\nfalse\nnull\nnull\n100\n", true},
    };
    for (const Row& row : rows) {
        const ToolRun run = RunTool(row.name, row.movie);
        EXPECT_EQ(run.status, 0) << row.name;
        EXPECT_EQ(run.out, row.out) << row.name;
        if (row.quiet) {
            EXPECT_EQ(run.err, "") << row.name;
        }
    }
}

// Each part of a configuration installs what it names: without text
// factories no field is made, without sound there is no Sound class.
class PlayerSetup : public GameHeapTest {
protected:
    void TearDown() override
    {
        Loader.reset();
        GameHeapTest::TearDown();
    }
    Lines Play(GMvPlayerConfig config, const Bytes& movie)
    {
        GPtr<moviefixture::MemOpener> opener = GPtr<moviefixture::MemOpener>::Adopt(new moviefixture::MemOpener);
        opener->Files["m.swf"] = movie;
        config.Opener = GPtr<GMvFileOpenerBase>(opener.GetPtr());
        Loader = GMvCreatePlayerLoader(config);
        EXPECT_TRUE(Loader);
        Lines traces;
        if (!Loader) return traces;
        GMvHeadlessRunParams params;
        params.OnTrace = [&traces](const char* line) { traces.push_back(line); };
        EXPECT_TRUE(GMvRunHeadless(Loader.get(), "m.swf", params));
        Loader.reset();
        return traces;
    }
    std::unique_ptr<GMvPlayerLoader> Loader;
};

TEST_F(PlayerSetup, EachPartInstallsWhatItNames)
{
    const Bytes program = swfasm::ProgramMovie(
        "push 20, 20, 0, 0, 1, 'f', 6, '_root'; getvariable; push 'createTextField'; callmethod; pop\n" +
        DefinedProbe("Sound") + DefinedProbe("f"));
    struct Row {
        const char* what;
        void (*change)(GMvPlayerConfig&);
        Lines traces;  // Sound, the field made
    };
    const Row rows[] = {
        {"defaults", [](GMvPlayerConfig&) {}, {"true", "true"}},
        {"no sound", [](GMvPlayerConfig& c) { c.Sound = GMvPlayerConfig::SoundKind::None; }, {"false", "true"}},
        {"no text fields", [](GMvPlayerConfig& c) { c.TextFields = false; }, {"true", "false"}},
    };
    for (const Row& row : rows) {
        GMvPlayerConfig config;
        row.change(config);
        EXPECT_EQ(Play(config, program), row.traces) << row.what;
    }
}

}  // namespace
