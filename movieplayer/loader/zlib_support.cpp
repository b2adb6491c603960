#include "movieplayer/loader/zlib_support.h"

#include <zlib.h>

#include "movieplayer/kernel/gzlib_file.h"
#include "movieplayer/loader/stream.h"

GFile* GMvZlibSupport::CreateZlibFile(GFile* file, int64_t maxLength)
{
    if (maxLength < 0) maxLength = 0;
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
    return heap ? new (heap) GZLibFile(file, maxLength) : new GZLibFile(file, maxLength);
}

bool GMvZlibSupport::InflateWrapper(GMvStream* stream, void* dest, unsigned size)
{
    z_stream z;
    int result = GZLibFile::ZLib_InitStream(&z, this, static_cast<uint8_t*>(dest), size);
    if (result != Z_OK) {
        stream->LogError("Error: GMv_InflateWrapper() inflateInit() returned %d\n", result);
        return false;
    }
    uint8_t input[32];
    for (;;) {
        // Input left over when the output filled up is offered again rather
        // than dropped, so the stream can be put back exactly.
        if (z.avail_in == 0) {
            z.next_in = input;
            z.avail_in = stream->ReadToBuffer(input, sizeof input);
        }
        result = inflate(&z, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END) break;
        if (result != Z_OK) {
            stream->LogError("Error: GMv_InflateWrapper() Inflate() returned %d\n", result);
            break;
        }
    }
    // Input that inflate did not use goes back to the stream.
    if (z.avail_in) stream->SetPosition(stream->Tell() - int(z.avail_in));
    const bool ended = result == Z_STREAM_END;
    result = inflateEnd(&z);
    if (result != Z_OK) stream->LogError("Error: GMv_InflateWrapper() InflateEnd() return %d\n", result);
    return ended;
}
