#pragma once
// What the movie-player kernel's fuzz targets share: a C-heap host for the
// memory system, started once, and a read-only file over the input bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "movieplayer/kernel/gfile.h"
#include "movieplayer/kernel/gsystem.h"

namespace mpfuzz {

#define CHECK(c)                    \
    do {                            \
        if (!(c)) __builtin_trap(); \
    } while (0)

// The input as a read-only file.
class InputFile : public GFile {
public:
    InputFile(const uint8_t* d, size_t n) : Data(d), Size(int64_t(n)) {}
    const char* GetFilePath() override { return "input"; }
    bool IsValid() override { return true; }
    bool IsWritable() override { return false; }
    int32_t Tell() override { return int32_t(Pos); }
    int64_t LTell() override { return Pos; }
    int32_t GetLength() override { return int32_t(Size); }
    int64_t LGetLength() override { return Size; }
    int32_t GetErrorCode() override { return 0; }
    int32_t Write(const uint8_t*, int32_t) override { return -1; }
    int32_t Read(uint8_t* b, int32_t n) override
    {
        if (n <= 0 || Pos >= Size) return 0;
        const int32_t k = int32_t(Size - Pos < n ? Size - Pos : n);
        memcpy(b, Data + Pos, size_t(k));
        Pos += k;
        return k;
    }
    int32_t SkipBytes(int32_t n) override { return int32_t(LSeek(n, Seek_Cur)); }
    int32_t BytesAvailable() override { return int32_t(Size - Pos); }
    bool Flush() override { return true; }
    int32_t Seek(int32_t o, int origin) override { return int32_t(LSeek(o, origin)); }
    int64_t LSeek(int64_t o, int origin) override
    {
        const int64_t base = origin == Seek_Cur ? Pos : origin == Seek_End ? Size : 0;
        if (base + o < 0 || base + o > Size) return -1;
        return Pos = base + o;
    }
    bool ChangeSize(int32_t) override { return false; }
    int32_t CopyFromStream(GFile*, int32_t) override { return 0; }
    bool Close() override { return true; }

private:
    const uint8_t* Data;
    int64_t Size;
    int64_t Pos = 0;
};

inline void StartMemorySystem()
{
    static bool started = false;
    if (started) return;
    GMemoryHeap::HeapDesc desc;
    desc.MinAlign = 16;
    desc.Granularity = 0x4000;
    desc.Reserve = 0x4000;
    desc.Threshold = 0x40000;
    GSystem::Init(desc);
    started = true;
}

}  // namespace mpfuzz

#include "movieplayer/kernel/gimage.h"

namespace mpfuzz {

// A reader's image must describe memory it owns: every row of every level lies
// inside the data, which is read whole (the sanitizers see any overrun).
inline void CheckImage(GImage* image)
{
    if (!image) return;
    CHECK(image->Width > 0 && image->Height > 0);
    CHECK(image->Width <= GImageBase::MaxSide && image->Height <= GImageBase::MaxSide);
    CHECK(image->pData && image->DataSize > 0);
    volatile uint32_t sink = image->ComputeHash();
    (void)sink;
    const unsigned bpp = GImageBase::GetBytesPerPixel(image->Format);
    for (unsigned level = 0; level < image->MipMapCount; ++level) {
        unsigned w = 0, h = 0, pitch = 0;
        uint8_t* base = image->GetMipMapLevelData(level, &w, &h, &pitch);
        CHECK(base);
        if (bpp) {
            const uint64_t end = uint64_t(base - image->pData) + uint64_t(h - 1) * pitch + uint64_t(w) * bpp;
            CHECK(end <= image->DataSize);
        }
    }
    image->Release();
}

}  // namespace mpfuzz

#include <vector>

namespace mpfuzz {

// Movie bytes for the tag fuzzers.
inline void U16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// A tag in the long header form.
inline void Tag(std::vector<uint8_t>& out, int code, const uint8_t* body, size_t size)
{
    U16(out, uint32_t(code) << 6 | 0x3F);
    U16(out, uint32_t(size));
    U16(out, uint32_t(size >> 16));
    out.insert(out.end(), body, body + size);
}

inline void Tag(std::vector<uint8_t>& out, int code, const std::vector<uint8_t>& body)
{
    Tag(out, code, body.data(), body.size());
}

// An uncompressed movie file of the given version around a body (the header
// rectangle, frame rate and count, then the tags).
inline std::vector<uint8_t> MovieFile(const std::vector<uint8_t>& body, uint8_t version)
{
    std::vector<uint8_t> file = {'F', 'W', 'S', version};
    const uint32_t length = uint32_t(body.size() + 8);
    U16(file, length);
    U16(file, length >> 16);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

}  // namespace mpfuzz

#include <functional>

#include "fuzz/mp_fuzz_log.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/tags/tag_loaders.h"

namespace mpfuzz {

// A movie body: the head (rectangle, rate, count and any tags to define
// first), then a tag list ending in a show frame, at the top level or inside
// sprite 3, then the end tag.
inline std::vector<uint8_t> TagListMovieBody(std::vector<uint8_t> head, const std::vector<uint8_t>& tags, bool inSprite)
{
    if (inSprite) {
        std::vector<uint8_t> sprite = {3, 0, 1, 0};
        sprite.insert(sprite.end(), tags.begin(), tags.end());
        sprite.insert(sprite.end(), {0x00, 0x00});
        Tag(head, 39, sprite);
        head.insert(head.end(), {0x40, 0x00});
    } else {
        head.insert(head.end(), tags.begin(), tags.end());
    }
    head.insert(head.end(), {0x00, 0x00});
    return head;
}

// A version-8 movie file: the head, then character 2 defined by a tag of the
// code (the id, then body), the extra tags and a show frame, at the top level
// or inside sprite 3.
inline std::vector<uint8_t> CharacterMovieFile(std::vector<uint8_t> head, int code, const uint8_t* body, size_t size,
                                               const std::vector<uint8_t>& extraTags, bool inSprite)
{
    std::vector<uint8_t> definition = {2, 0};
    definition.insert(definition.end(), body, body + size);
    std::vector<uint8_t> tags;
    Tag(tags, code, definition);
    tags.insert(tags.end(), extraTags.begin(), extraTags.end());
    tags.insert(tags.end(), {0x40, 0x00});  // show frame
    return MovieFile(TagListMovieBody(std::move(head), tags, inSprite), 8);
}

// How a fuzz target's movie is loaded: its url, tag tables, load flags and
// the states set on the loader before the load (the log is always a quiet
// one). The tables are named by each target: one that reads below the tag
// library brings its own and does not link the movie's.
struct LoadOptions {
    const char* Url = "input";
    const GMvTagLoaderTables* Tables = nullptr;
    unsigned LoadFlags = 0;
    std::function<void(GMvLoaderImpl&)> SetStates = {};
};

// A movie file read through the real loader and its tag tables with a quiet
// log. Loaded is null when the load could not begin; otherwise the load ran
// to a final state (checked) and the definition holds what was kept. A bare
// loader, not the player's set-up: fonts, sound and script classes would cost
// every input their start-up and reach no more of the readers under test.
struct LoadedMovie {
    GPtr<GMvResourceLib> Lib;
    GPtr<GMvLoaderImpl> Impl;
    GPtr<QuietLog> Log;
    GPtr<GMvLoadStates> States;
    GPtr<GMvMovieDataDef> Def;
    GPtr<GMvLoadProcess> Process;
    GPtr<GFile> Input;
    GMvMovieDataDef::LoadTaskData* Loaded = nullptr;

    LoadedMovie(const uint8_t* data, size_t size, const LoadOptions& options)
    {
        Lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
        Impl = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(Lib.GetPtr(), false));
        Log = GPtr<QuietLog>::Adopt(new QuietLog);
        Impl->SetState(GMvState_Log, Log.GetPtr());
        if (options.SetStates) options.SetStates(*Impl);
        States = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Impl.GetPtr()));
        Def =
            GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, options.Url));
        CHECK(Def && Def->IsValid());
        CHECK(options.Tables);
        Process = GPtr<GMvLoadProcess>::Adopt(
            new GMvLoadProcess(Def.GetPtr(), States.GetPtr(), options.LoadFlags, options.Tables));
        Input = GPtr<GFile>::Adopt(new InputFile(data, size));
        if (!Process->BeginSWFLoading(Input.GetPtr())) return;
        Process->Execute();
        Loaded = Def->GetLoadTaskData();
        const int state = Loaded->GetLoadState();
        CHECK(state >= GMvMovieDataDef::LS_LoadFinished && state <= GMvMovieDataDef::LS_LoadError);
    }
    LoadedMovie(const std::vector<uint8_t>& file, const LoadOptions& options)
        : LoadedMovie(file.data(), file.size(), options)
    {
    }
    LoadedMovie(const std::vector<uint8_t>& file, const char* url)
        : LoadedMovie(file, LoadOptions{.Url = url, .Tables = &GMvMovieTagLoaders()})
    {
    }
};

}  // namespace mpfuzz
