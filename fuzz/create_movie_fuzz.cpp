// A movie file loaded through GMvLoaderImpl::CreateMovie with the movie's own
// tag loaders, as the game loads its movies. The first input byte picks the
// load: bits 0-1 the flags (the game's 0x800C2, synchronous 0x1, synchronous
// with separate binding 0x21, synchronous in order 0x11), bit 2 loads a small
// movie that imports the input instead of the input itself. The rest is the
// file "input.gmv". Every load returns (libFuzzer's time-out and the replay's
// test time-out catch a hang) with a final bind state; a direct load that
// fails or ends its binding in error writes exactly one error line naming
// the file, and one that succeeds at most one (a fault past its bound frames).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/mp_fuzz_log.h"
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/loader/resource_creators.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/zlib_support.h"
#include "movieplayer/tags/tag_loaders.h"

namespace {

// Error lines naming "input.gmv" in double quotes, the form of every
// failure line of a load.
class CountingLog : public GMvLog {
public:
    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        char text[1024];
        vsnprintf(text, sizeof text, format, args);
        if (type == Log_Error && std::strstr(text, "\"input.gmv\"")) ++InputErrors;
    }
    int InputErrors = 0;
};

bool Contains(const uint8_t* data, size_t size, const char* text)
{
    const size_t n = std::strlen(text);
    for (size_t i = 0; i + n <= size; ++i)
        if (std::memcmp(data + i, text, n) == 0) return true;
    return false;
}

class Opener : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char* url, int, int) override
    {
        if (std::strcmp(url, "input.gmv") == 0) return new mpfuzz::InputFile(Input, InputSize);
        if (std::strcmp(url, "main.gmv") == 0) return new mpfuzz::InputFile(Main.data(), Main.size());
        return nullptr;
    }
    int64_t GetFileModifyTime(const char*) override { return 0; }
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override
    {
        return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
    }
    const uint8_t* Input = nullptr;
    size_t InputSize = 0;
    std::vector<uint8_t> Main;
};

// GMV 8: a 1-frame movie importing symbol "a" as id 1 from input.gmv.
std::vector<uint8_t> MainMovie()
{
    std::vector<uint8_t> body = {0x00, 0x18, 0x01, 0x00};  // empty frame rectangle, 24 fps, 1 frame
    auto tag = [&body](int code, const std::vector<uint8_t>& data) {
        body.push_back(uint8_t((code << 6) | 0x3F));
        body.push_back(uint8_t(code >> 2));
        const uint32_t n = uint32_t(data.size());
        for (int i = 0; i < 4; ++i) body.push_back(uint8_t(n >> (8 * i)));
        body.insert(body.end(), data.begin(), data.end());
    };
    tag(1000, {0x00, 0x04, 0, 0, 0, 0, 1, 0, 0, 0});  // exporter 0x400, flags 0, format 1, no names
    std::vector<uint8_t> import = {'i', 'n', 'p', 'u', 't', '.', 'g', 'm', 'v', 0, 1, 0, 1, 0, 'a', 0};
    tag(57, import);
    tag(1, {});
    tag(0, {});
    std::vector<uint8_t> file = {'G', 'M', 'V', 8, 0, 0, 0, 0};
    const uint32_t length = uint32_t(file.size() + body.size());
    for (int i = 0; i < 4; ++i) file[4 + i] = uint8_t(length >> (8 * i));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    mpfuzz::StartMemorySystem();
    static const uint32_t flagSets[4] = {0x800C2, 0x1, 0x21, 0x11};
    const uint32_t flags = flagSets[data[0] & 3];
    const bool throughImport = (data[0] & 4) != 0;
    {
        GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
        // A bare loader: the player's set-up would start fonts and sound for every input.
        GPtr<GMvLoaderImpl> impl = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(lib.GetPtr(), false));
        impl->SetTagLoaderTables(&GMvMovieTagLoaders());
        GPtr<CountingLog> log = GPtr<CountingLog>::Adopt(new CountingLog);
        GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport);
        GPtr<Opener> opener = GPtr<Opener>::Adopt(new Opener);
        opener->Input = data + 1;
        opener->InputSize = size - 1;
        opener->Main = MainMovie();
        GPtr<GMvImageCreator> creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(true));
        impl->SetState(GMvState_Log, log.GetPtr());
        impl->SetState(GMvState_ZlibSupport, zlib.GetPtr());
        impl->SetState(GMvState_FileOpener, opener.GetPtr());
        impl->SetState(GMvState_ImageCreator, creator.GetPtr());

        const char* url = throughImport ? "main.gmv" : "input.gmv";
        GPtr<GMvMovieDefImpl> movie = impl->CreateMovie(url, flags);
        unsigned stage = 4;
        if (movie) {
            stage = movie->GetBindState() & 0xF;
            CHECK(stage >= 2 && stage <= 4);
            if (flags & 1) CHECK(stage == 2 || (movie->GetBindState() & 0x200));
        }
        // A bound movie may still have had a fault to report (more frames
        // than its header declares, past the bound ones).
        // (Not when the movie names files whose names hold its own: their
        // lines would name it too.)
        if (!throughImport && !Contains(data, size, "input.gmv"))
            CHECK(stage == 2 ? log->InputErrors <= 1 : log->InputErrors == 1);
    }
    return 0;
}
