#include "movieplayer/kernel/gzlib_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

const int32_t HistorySize = 2048;
const int32_t InputSize = 4096;
const int32_t ScratchSize = 4096;

voidpf ZAlloc(voidpf opaque, uInt items, uInt size)
{
    const uint64_t bytes = uint64_t(items) * size;
    if (bytes == 0 || bytes > 0xFFFFFFFFu) return Z_NULL;
    GAllocDebugInfo info{2};
    return GMemoryHeap::AllocAutoHeap(opaque, unsigned(bytes), &info);
}

void ZFree(voidpf, voidpf address)
{
    GMemoryHeap::Free(address);
}

int32_t GzlibFileNarrow(int64_t v)
{
    return (v < INT32_MIN || v > INT32_MAX) ? -1 : int32_t(v);
}

}  // namespace

class GZLibFileImpl {
public:
    GFile* pSource = nullptr;
    z_stream Stream;
    int64_t StartPos = 0;
    int64_t Inflated = 0;
    int64_t CurrentPos = 0;
    int64_t MaxLength = 0;
    bool EndOfStream = false;
    bool Reported = false;
    GLogSink* pLog = nullptr;
    int32_t Error = 0;
    int32_t HistoryHead = 0;
    int32_t HistoryUsed = 0;
    uint8_t History[HistorySize];
    uint8_t Input[InputSize];

    // Copies history bytes from current on, up to count; returns how many.
    int32_t ReadHistory(uint8_t* out, int32_t count)
    {
        if (CurrentPos >= Inflated || count <= 0) return 0;
        const int32_t n = int32_t(std::min<int64_t>(Inflated - CurrentPos, count));
        // The byte at Inflated - 1 sits just before the head.
        const int32_t back = int32_t(Inflated - CurrentPos);
        int32_t from = HistoryHead - back;
        if (from < 0) from += HistorySize;
        const int32_t first = std::min(n, HistorySize - from);
        memcpy(out, History + from, size_t(first));
        if (n > first) memcpy(out + first, History, size_t(n - first));
        CurrentPos += n;
        return n;
    }

    void RecordHistory(const uint8_t* out, int32_t produced)
    {
        if (produced >= HistorySize) {
            memcpy(History, out + produced - HistorySize, HistorySize);
            HistoryHead = HistorySize;
            HistoryUsed = HistorySize;
            return;
        }
        if (HistoryHead >= HistorySize) HistoryHead = 0;
        const int32_t first = std::min(produced, HistorySize - HistoryHead);
        memcpy(History + HistoryHead, out, size_t(first));
        memcpy(History, out + first, size_t(produced - first));
        HistoryHead = produced > first ? produced - first : HistoryHead + first;
        HistoryUsed = std::min(HistoryUsed + produced, HistorySize);
    }

    // Inflates up to count new bytes into out (count > 0). Returns the bytes
    // produced; a source that runs dry, the stream's end, an error or the
    // length limit end the pass early.
    int32_t InflateInto(uint8_t* out, int32_t count)
    {
        if (Error || EndOfStream) return 0;
        const int64_t allowed = MaxLength - Inflated;
        if (allowed < 0) return 0;
        // One byte beyond the limit shows whether the stream goes on past it.
        uInt room = uInt(count);
        bool probing = false;
        if (allowed < count) {
            room = uInt(allowed + 1);
            probing = true;
        }
        Stream.next_out = out;
        Stream.avail_out = room;
        while (Stream.avail_out > 0) {
            if (Stream.avail_in == 0) {
                const int32_t got = pSource->Read(Input, InputSize);
                if (got <= 0) break;
                Stream.next_in = Input;
                Stream.avail_in = uInt(got);
            }
            const int r = inflate(&Stream, Z_SYNC_FLUSH);
            if (r == Z_STREAM_END) {
                EndOfStream = true;
                break;
            }
            if (r != Z_OK) {
                Error = 1;
                Report("the compressed data is damaged", Stream.msg ? Stream.msg : "zlib error");
                break;
            }
        }
        int32_t produced = int32_t(room - Stream.avail_out);
        Stream.next_out = nullptr;
        Stream.avail_out = 0;
        if (probing && produced > allowed) {
            produced = int32_t(allowed);
            Error = 1;
            Report("it inflates past its limit of", nullptr);
        }
        Inflated += produced;
        if (produced > 0) RecordHistory(out, produced);
        return produced;
    }

    void Report(const char* what, const char* detail)
    {
        if (Reported || !pLog) return;
        Reported = true;
        const char* path = pSource->GetFilePath();
        if (detail)
            G_LogReaderError(pLog, "Error: compressed file '%s' not read past byte %lld: %s (%s)", path ? path : "",
                             static_cast<long long>(Inflated), what, detail);
        else
            G_LogReaderError(pLog, "Error: compressed file '%s' not read past byte %lld: %s %lld bytes",
                             path ? path : "", static_cast<long long>(Inflated), what,
                             static_cast<long long>(MaxLength));
    }

    void Restart()
    {
        Error = 0;
        EndOfStream = false;
        if (inflateReset(&Stream) != Z_OK) Error = 1;
        Stream.next_in = nullptr;
        Stream.avail_in = 0;
        Stream.next_out = nullptr;
        Stream.avail_out = 0;
        pSource->LSeek(StartPos, GFile::Seek_Set);
        Inflated = 0;
        HistoryHead = 0;
        HistoryUsed = 0;
        CurrentPos = 0;
    }

    int64_t SetPosition(int64_t target)
    {
        // A target past the limit inflates up to it and marks a longer stream.
        target = std::max<int64_t>(target, 0);
        if (target < Inflated) {
            if (target >= Inflated - HistoryUsed) {
                CurrentPos = target;
                return CurrentPos;
            }
            Restart();
        }
        if (target > Inflated) CurrentPos = Inflated;
        uint8_t scratch[ScratchSize];
        while (CurrentPos < target) {
            const int32_t chunk = int32_t(std::min<int64_t>(target - CurrentPos, ScratchSize));
            int32_t done = ReadHistory(scratch, chunk);
            if (done < chunk && !Error) {
                done += InflateInto(scratch, chunk - done);
                CurrentPos = Inflated;
            }
            if (done == 0) break;
        }
        return CurrentPos;
    }

    // Puts the source back just after the compressed bytes inflate used.
    void ReturnUnusedInput()
    {
        if (Stream.avail_in > 0) {
            const int64_t at = pSource->LTell();
            if (at >= 0) pSource->LSeek(at - int64_t(Stream.avail_in), GFile::Seek_Set);
            Stream.avail_in = 0;
        }
    }
};

void GZLibFile::FreeImpl()
{
    pImpl->~GZLibFileImpl();
    GMemoryHeap::Free(pImpl);
    pImpl = nullptr;
}

int GZLibFile::ZLib_InitStream(z_stream* stream, void* opaque, uint8_t* output, unsigned outputSize)
{
    memset(stream, 0, sizeof(*stream));
    stream->zalloc = ZAlloc;
    stream->zfree = ZFree;
    stream->opaque = opaque;
    stream->next_in = Z_NULL;
    stream->avail_in = 0;
    stream->next_out = output;
    stream->avail_out = outputSize;
    return inflateInit(stream);
}

GZLibFile::GZLibFile(GFile* source, int64_t maxLength, GLogSink* log)
{
    if (!source || !source->IsValid()) return;
    GAllocDebugInfo info{2};
    void* block = GMemoryHeap::AllocAutoHeap(this, sizeof(GZLibFileImpl), &info);
    if (!block && GMemory::pGlobalHeap) block = GMemory::pGlobalHeap->Alloc(sizeof(GZLibFileImpl), &info);
    if (!block) return;
    pImpl = new (block) GZLibFileImpl;
    source->AddRef();
    pImpl->pSource = source;
    pImpl->StartPos = std::max<int64_t>(source->LTell(), 0);
    pImpl->MaxLength = std::clamp<int64_t>(maxLength, 0, INT64_MAX / 2);
    pImpl->pLog = log;
    if (ZLib_InitStream(&pImpl->Stream, pImpl) != Z_OK) pImpl->Error = 1;
}

GZLibFile::~GZLibFile()
{
    if (!pImpl) return;
    pImpl->ReturnUnusedInput();
    inflateEnd(&pImpl->Stream);
    pImpl->pSource->Release();
    FreeImpl();
}

bool GZLibFile::Close()
{
    if (!pImpl) return false;
    pImpl->ReturnUnusedInput();
    const bool ended = inflateEnd(&pImpl->Stream) == Z_OK;
    pImpl->pSource->Close();
    pImpl->pSource->Release();
    FreeImpl();
    return ended;
}

const char* GZLibFile::GetFilePath()
{
    return pImpl ? pImpl->pSource->GetFilePath() : nullptr;
}

int64_t GZLibFile::LTell()
{
    return pImpl ? pImpl->CurrentPos : -1;
}

int32_t GZLibFile::Tell()
{
    return GzlibFileNarrow(LTell());
}

int32_t GZLibFile::GetErrorCode()
{
    return pImpl ? pImpl->Error : 0;
}

int32_t GZLibFile::Read(uint8_t* buffer, int32_t count)
{
    if (!pImpl) return -1;
    if (count <= 0) return 0;
    const int32_t fromHistory = pImpl->ReadHistory(buffer, count);
    count -= fromHistory;
    if (count == 0 || pImpl->Error) return fromHistory;
    const int32_t produced = pImpl->InflateInto(buffer + fromHistory, count);
    pImpl->CurrentPos = pImpl->Inflated;
    return fromHistory + produced;
}

int64_t GZLibFile::LSeek(int64_t offset, int origin)
{
    if (!pImpl) return -1;
    GZLibFileImpl& z = *pImpl;
    int64_t target;
    if (origin == Seek_Set)
        target = offset;
    else if (origin == Seek_Cur)
        target = z.CurrentPos + offset;
    else if (origin == Seek_End) {
        if (z.Error) return z.CurrentPos;
        z.SetPosition(z.MaxLength + 1);
        if (offset == 0) return z.CurrentPos;
        target = z.CurrentPos + offset;
    } else
        return z.CurrentPos;
    // After an error only backward moves are served: from the history, or by
    // a restart that clears the error.
    if (z.Error && target >= z.CurrentPos) return z.CurrentPos;
    return z.SetPosition(target);
}

int32_t GZLibFile::Seek(int32_t offset, int origin)
{
    return GzlibFileNarrow(LSeek(offset, origin));
}

int32_t GZLibFile::SkipBytes(int32_t count)
{
    return Seek(count, Seek_Cur);
}

int64_t GZLibFile::LGetLength()
{
    if (!pImpl || pImpl->Error) return 0;
    const int64_t at = pImpl->CurrentPos;
    const int64_t length = LSeek(0, Seek_End);
    LSeek(at, Seek_Set);
    return length;
}

int32_t GZLibFile::GetLength()
{
    return GzlibFileNarrow(LGetLength());
}

int32_t GZLibFile::BytesAvailable()
{
    if (!pImpl || pImpl->Error) return 0;
    const int64_t at = pImpl->CurrentPos;
    const int64_t length = LGetLength();
    return GzlibFileNarrow(std::max<int64_t>(length - at, 0));
}
