// Movies that are empty, libraries, truncated, lying about their length or
// frame count, badly compressed or importing such movies, loaded through
// CreateMovie with the movie's own tag loaders, with the game's flags and with
// the synchronous ones. Every call must return within a time limit that the
// test enforces, with a final bind state; every failure writes one line
// naming its file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/tags/tag_loaders.h"
#include "tools/movie/movie_image_writer.h"
#include "tools/movie/movie_shape_writer.h"

using moviefixture::MovieTest;
using moviewriter::MovieHeader;
using moviewriter::Signature;
using moviewriter::Writer;

namespace {

using Bytes = std::vector<uint8_t>;

// Runs f on a thread of its own. A call that has not returned within the
// limit has hung: the whole test program stops with a message, since the
// thread cannot be taken back.
template <class F>
auto WithinTimeLimit(const std::string& what, F f, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    std::thread thread(std::move(task));
    if (result.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "FATAL: %s did not return within %lld ms\n", what.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(3);
    }
    thread.join();
    return result.get();
}

void Shape(Writer& w, uint16_t id)
{
    moviewriter::ShapeBody body;
    body.id = id;
    moviewriter::FillStyle fill;
    fill.color = {0, 128, 255, 255};
    body.fills.push_back(fill);
    moviewriter::ShapeRecords r(1, 0, 2);
    moviewriter::ShapeRecords::Change c;
    c.move = std::make_pair(0, 0);
    c.fill1 = 1;
    r.StyleChange(c);
    r.Line(400, 0);
    r.Line(0, 400);
    r.Line(-400, 0);
    r.Line(0, -400);
    w.Tag(2, moviewriter::DefineShapeBody(2, body, r.End()));
}

// A lossless bitmap of 2 x 2 opaque pixels: data kept until binding with
// the game's flags.
void Bitmap(Writer& w, uint16_t id)
{
    Bytes pixels(16, 0xFF);
    uLongf size = compressBound(uLong(pixels.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, pixels.data(), uLong(pixels.size()), 6);
    packed.resize(size);
    w.Tag(36, moviewriter::LosslessBody(id, 5, 2, 2, -1, packed));
}

// A movie file: body start, exporter tag for GMV signatures, the tags.
Bytes File(Signature sig, uint16_t frames, Writer& tags, int64_t lengthOverride = -1)
{
    MovieHeader h;
    h.frameCount = frames;
    Bytes body = moviewriter::BodyStart(h);
    if (sig == Signature::GMV || sig == Signature::CMV) {
        Writer e;
        e.ExporterInfo(0x400, 0, 1, "", "test.swf");
        const Bytes info = e.Take();
        body.insert(body.end(), info.begin(), info.end());
    }
    const Bytes rest = tags.Take();
    body.insert(body.end(), rest.begin(), rest.end());
    return moviewriter::MovieFile(sig, 8, body, lengthOverride);
}

// Definitions and exports, no ShowFrame: a library movie.
Writer Library()
{
    Writer w;
    Shape(w, 1);
    Bitmap(w, 2);
    w.ExportAssets({{1, "square"}, {2, "pixels"}});
    w.End();
    return w;
}

// Three frames of shapes placed by nothing, enough to cut in many places.
Writer ThreeFrames()
{
    Writer w;
    for (uint16_t f = 0; f < 3; ++f) {
        Shape(w, uint16_t(10 + f));
        Bitmap(w, uint16_t(20 + f));
        w.ShowFrame();
    }
    w.ExportAssets({{10, "first"}});
    w.End();
    return w;
}

struct Case {
    std::string name;
    Bytes bytes;
    // 1: loads; 0: fails; -1: either, as long as it ends.
    int loads;
};

constexpr uint32_t GameFlags = 0x800C2;
const uint32_t FlagSets[] = {GameFlags, 0x1, 0x21, 0x11};

}  // namespace

class CreateMovieEnds : public MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        Impl->SetTagLoaderTables(&GMvMovieTagLoaders());
    }

    // Lines of the log that are errors and name the file.
    int FailureLines(const std::string& url) const
    {
        int n = 0;
        const std::string quoted = "\"" + url + "\"";
        for (const auto& e : Log->Entries)
            n += e.Type == GMvLogConstants::Log_Error && e.Text.find(quoted) != std::string::npos;
        return n;
    }

    // Loads url with flags under the time limit and checks the final state.
    GPtr<GMvMovieDefImpl> Load(const std::string& url, uint32_t flags, const std::string& label)
    {
        Log->Entries.clear();
        GPtr<GMvMovieDefImpl> movie = WithinTimeLimit(label, [&] { return Impl->CreateMovie(url.c_str(), flags); });
        if (movie) {
            const unsigned stage = movie->GetBindState() & 0xF;
            EXPECT_GE(stage, 2u) << label << " bind state " << movie->GetBindState();
            if (stage != 2) {
                EXPECT_EQ(FailureLines(url), 1) << label << "\n" << AllLog();
            }
        } else {
            EXPECT_EQ(FailureLines(url), 1) << label << "\n" << AllLog();
        }
        return movie;
    }

    void Run(const std::vector<Case>& cases)
    {
        int n = 0;
        for (const Case& c : cases) {
            for (uint32_t flags : FlagSets) {
                const std::string url = "ui/m" + std::to_string(n++) + ".gmv";
                Add(url, c.bytes);
                char label[160];
                std::snprintf(label, sizeof label, "%s, flags 0x%X", c.name.c_str(), flags);
                GPtr<GMvMovieDefImpl> movie = Load(url, flags, label);
                if (c.loads == 1) {
                    EXPECT_TRUE(movie) << label << "\n" << AllLog();
                    if (movie) {
                        EXPECT_EQ(movie->GetBindState() & 0xF, 2u) << label;
                    }
                } else if (c.loads == 0 && !(flags & 1)) {
                    // Waiting for the first frame only: a movie whose first
                    // frame bound may come back, with its binding failed.
                    if (movie) {
                        EXPECT_EQ(movie->GetBindState() & 0xF, 4u) << label;
                    }
                } else if (c.loads == 0) {
                    EXPECT_FALSE(movie) << label;
                }
            }
        }
    }
};

TEST_F(CreateMovieEnds, MoviesWithoutFramesOrLyingHeaders)
{
    auto tags = [](std::function<void(Writer&)> f) {
        Writer w;
        f(w);
        return w;
    };
    Writer endOnly = tags([](Writer& w) { w.End(); });
    Writer nothing;
    Writer library = Library();
    Writer oneFrame = tags([](Writer& w) {
        Shape(w, 1);
        w.ShowFrame();
        w.End();
    });
    Writer hugeTag = tags([](Writer& w) {
        w.ShowFrame();
        w.TagHeader(2, 0x7FFFFFFF, true);
        w.U16(5);
    });
    Writer hugeTag4G = tags([](Writer& w) {
        w.TagHeader(36, 0xFFFFFFFF, true);
        w.U16(5);
    });
    Writer endFirst = tags([](Writer& w) {
        w.End();
        w.ShowFrame();
        w.End();
    });
    std::vector<Case> cases;
    // No frame where the header declares one: the binding fails, with a line.
    cases.push_back({"header and End", File(Signature::GMV, 1, endOnly), 0});
    Writer endOnly2 = tags([](Writer& w) { w.End(); });
    cases.push_back({"header and nothing", File(Signature::GMV, 1, nothing), 0});
    cases.push_back({"compressed header and End", File(Signature::CMV, 1, endOnly2), 0});
    Writer endOnly3 = tags([](Writer& w) { w.End(); });
    cases.push_back({"frame count 0, End", File(Signature::GMV, 0, endOnly3), 1});
    Writer oneFrameCopy = tags([](Writer& w) {
        w.ShowFrame();
        w.End();
    });
    // Frames past the header's count are played.
    cases.push_back({"frame count 0, one frame", File(Signature::GMV, 0, oneFrameCopy), 1});
    cases.push_back({"library of definitions and exports", File(Signature::GMV, 1, library), 1});
    Writer library2 = Library();
    cases.push_back({"compressed library", File(Signature::CMV, 1, library2), 1});
    cases.push_back({"declares 3 frames, holds 1", File(Signature::GMV, 3, oneFrame), 1});
    Writer oneFrame2 = tags([](Writer& w) {
        Shape(w, 1);
        w.ShowFrame();
        w.End();
    });
    cases.push_back({"declares 65535 frames, holds 1", File(Signature::CMV, 65535, oneFrame2), 1});
    cases.push_back({"a tag claiming 2 GiB after the frame", File(Signature::GMV, 1, hugeTag), -1});
    cases.push_back({"a bitmap claiming 4 GiB", File(Signature::CMV, 1, hugeTag4G), -1});
    cases.push_back({"End before the frame", File(Signature::GMV, 1, endFirst), -1});
    Run(cases);
}

TEST_F(CreateMovieEnds, LibraryExportsAreUsable)
{
    Writer library = Library();
    Add("ui/lib.gmv", File(Signature::GMV, 1, library));
    for (uint32_t flags : FlagSets) {
        SCOPED_TRACE(flags);
        GPtr<GMvMovieDefImpl> movie = Load("ui/lib.gmv", flags, "library");
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->GetBindState(), 0x302u);
        EXPECT_EQ(movie->GetLoadingFrame(), 1u);
        // Borrowed: the movie keeps them.
        GMvResource* square = movie->GetResource("square");
        GMvResource* pixels = movie->GetResource("pixels");
        ASSERT_TRUE(square && pixels);
        EXPECT_EQ(square->GetResourceTypeCode() >> 8, unsigned(GMvResource::RT_ShapeDef));
        EXPECT_EQ(pixels->GetResourceTypeCode() >> 8, unsigned(GMvResource::RT_Image));
        EXPECT_EQ(movie->GetResource("missing"), nullptr);
    }
    // A movie importing the library binds its symbols.
    Writer main;
    main.Tag(57, moviewriter::ImportBody(57, "lib.gmv", {{5, "square"}, {6, "pixels"}}));
    main.ShowFrame();
    main.End();
    Add("ui/main.gmv", File(Signature::GMV, 1, main));
    for (uint32_t flags : FlagSets) {
        SCOPED_TRACE(flags);
        GPtr<GMvMovieDefImpl> movie = Load("ui/main.gmv", flags, "importer of the library");
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->GetBindState(), 0x302u);
        EXPECT_EQ(CountLogged("Import error"), 0) << AllLog();
    }
}

// Every cut of a compressed file, and the same file with its length field
// shorter and longer than the body.
TEST_F(CreateMovieEnds, TruncatedAndMislabelledFiles)
{
    Writer three = ThreeFrames();
    const Bytes whole = File(Signature::CMV, 3, three);
    Writer threePlain = ThreeFrames();
    const Bytes plain = File(Signature::GMV, 3, threePlain);
    std::vector<Case> cases;
    cases.push_back({"whole compressed", whole, 1});
    cases.push_back({"whole uncompressed", plain, 1});
    for (size_t cut = 4; cut < whole.size(); cut += 3)
        cases.push_back({"compressed cut at " + std::to_string(cut), Bytes(whole.begin(), whole.begin() + cut), -1});
    for (size_t cut = 20; cut < plain.size(); cut += 29)
        cases.push_back({"uncompressed cut at " + std::to_string(cut), Bytes(plain.begin(), plain.begin() + cut), -1});
    const uint32_t realLength = uint32_t(plain.size());
    for (uint32_t length : {0u, 8u, 30u, realLength / 2, realLength - 1, realLength + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        for (bool compressed : {false, true}) {
            Bytes b = compressed ? whole : plain;
            b[4] = uint8_t(length);
            b[5] = uint8_t(length >> 8);
            b[6] = uint8_t(length >> 16);
            b[7] = uint8_t(length >> 24);
            cases.push_back({std::string(compressed ? "compressed" : "uncompressed") + " length field " +
                                 std::to_string(length),
                             b, -1});
        }
    }
    // Garbage where the compressed body should be.
    std::mt19937 rng(126);
    for (int i = 0; i < 6; ++i) {
        Bytes b(whole.begin(), whole.begin() + 8);
        for (int k = 0; k < 40 + i * 300; ++k) b.push_back(uint8_t(rng()));
        cases.push_back({"garbage zlib " + std::to_string(i), b, -1});
    }
    // A valid zlib header followed by garbage.
    Bytes header(whole.begin(), whole.begin() + 10);
    for (int k = 0; k < 500; ++k) header.push_back(uint8_t(rng()));
    cases.push_back({"zlib header then garbage", header, -1});
    Run(cases);
}

// A movie importing a movie that fails fails with it, and says which import.
TEST_F(CreateMovieEnds, ImportsOfFailingMoviesEnd)
{
    Writer three = ThreeFrames();
    const Bytes whole = File(Signature::CMV, 3, three);
    Writer endOnly;
    endOnly.End();
    Writer lying;
    Shape(lying, 1);
    lying.ExportAssets({{1, "square"}});
    lying.ShowFrame();
    lying.End();
    Add("ui/cut.gmv", Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)));
    Add("ui/lying.gmv", File(Signature::GMV, 9, lying));
    Add("ui/empty.gmv", File(Signature::GMV, 1, endOnly));
    Bytes garbage(whole.begin(), whole.begin() + 12);
    garbage.resize(400, 0x5A);
    Add("ui/garbage.gmv", garbage);
    int n = 0;
    for (const char* imported : {"cut.gmv", "lying.gmv", "empty.gmv", "garbage.gmv", "missing.gmv"}) {
        for (uint32_t flags : FlagSets) {
            const std::string url = "ui/importer" + std::to_string(n++) + ".gmv";
            Writer main;
            main.Tag(57, moviewriter::ImportBody(57, imported, {{5, "square"}}));
            main.ShowFrame();
            main.End();
            Add(url, File(Signature::GMV, 1, main));
            char label[120];
            std::snprintf(label, sizeof label, "importing %s, flags 0x%X", imported, flags);
            GPtr<GMvMovieDefImpl> movie = Load(url, flags, label);
            if (!movie) {
                EXPECT_EQ(CountLogged("import \"" + std::string(imported) + "\" did not load"), 1) << label;
            }
        }
    }
}

namespace {

// Counts what a load asks of its file: every byte read and every length.
class CountingFile : public NamedMemFile {
public:
    using NamedMemFile::NamedMemFile;
    int32_t Read(uint8_t* b, int32_t n) override
    {
        const int32_t got = NamedMemFile::Read(b, n);
        if (got > 0) BytesRead += got;
        return got;
    }
    int64_t LGetLength() override
    {
        ++LengthCalls;
        return NamedMemFile::LGetLength();
    }
    int32_t GetLength() override
    {
        ++LengthCalls;
        return NamedMemFile::GetLength();
    }
    int64_t BytesRead = 0;
    int LengthCalls = 0;
};

class CountingOpener : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char* url, int, int) override
    {
        File = GPtr<CountingFile>::Adopt(new CountingFile(Data, url));
        File->AddRef();
        return File.GetPtr();
    }
    int64_t GetFileModifyTime(const char*) override { return 0; }
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override
    {
        return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
    }
    Bytes Data;
    GPtr<CountingFile> File;
};

}  // namespace

// Every shape's style arrays ask how many bytes their tag has left. Asking the
// inflating file for its length inflated to the end and restarted: the load
// read its compressed file once per shape. Now the file is read once and its
// length is never asked (uncompressed: once, by the header).
TEST_F(CreateMovieEnds, ACompressedLoadReadsItsFileOnce)
{
    Writer tags;
    for (uint16_t id = 1; id <= 200; ++id) {
        Shape(tags, id);
        tags.ShowFrame();
    }
    tags.End();
    const Bytes body = tags.Take();
    for (Signature sig : {Signature::CMV, Signature::GMV}) {
        SCOPED_TRACE(int(sig));
        Writer copy;
        copy.Raw(body);
        GPtr<CountingOpener> opener = GPtr<CountingOpener>::Adopt(new CountingOpener);
        opener->Data = File(sig, 200, copy);
        Impl->SetState(GMvState_FileOpener, opener.GetPtr());
        const std::string url = sig == Signature::CMV ? "ui/packed.gmv" : "ui/plain.gmv";
        GPtr<GMvMovieDefImpl> movie = Load(url, GameFlags, "200 shapes");
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->GetBindState(), 0x302u);
        EXPECT_EQ(movie->GetLoadingFrame(), 200u);
        ASSERT_TRUE(opener->File);
        // Detection reads the signature once more.
        EXPECT_LE(opener->File->BytesRead, int64_t(opener->Data.size()) + 4);
        EXPECT_LE(opener->File->LengthCalls, sig == Signature::CMV ? 0 : 1);
    }
}
