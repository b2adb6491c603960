#pragma once

// Decoders for sound data that arrives in pieces: raw interleaved PCM of a
// stated layout, or MP3. Bytes come through a read and a seek callback on a
// caller's handle; decoded PCM goes out on demand. A read that gets fewer
// bytes than asked means "no more for now", not an error: the caller reads
// again later when more has arrived.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/sound_system.h"

namespace snd {

enum class StreamKind : int { RawPcm = 1, Mp3 = 2 };

struct StreamDecoderInfo {
    StreamKind kind = StreamKind::RawPcm;
    // Raw PCM only: the layout of the bytes (MP3 states its own).
    int channels = 0;
    int rate = 0;
    PcmFormat format = PcmFormat::Pcm16;
    // The source of the bytes; `handle` is passed back to both callbacks.
    // read answers the bytes copied; seek answers ERR_FILE_COULDNOTSEEK for a
    // byte that does not exist yet.
    FileReadCallback read = nullptr;
    FileSeekCallback seek = nullptr;
    void* handle = nullptr;
    void* userData = nullptr;
};

class StreamDecoder {
public:
    static constexpr unsigned kMaxProbeBytes = 256u << 10;  // input read to find an MP3's format

    // Opens a decoder; an MP3 must show its format within kMaxProbeBytes.
    static Result Create(const StreamDecoderInfo& info, std::unique_ptr<StreamDecoder>& out);
    virtual ~StreamDecoder() = default;

    // The layout of the PCM that ReadData hands out.
    virtual Result GetFormat(PcmFormat* format, int* channels, int* rate) const = 0;
    // Up to `bytes` bytes of whole PCM frames; fewer (0 too) when the source has no more for now.
    virtual Result ReadData(void* buffer, unsigned bytes, unsigned* read) = 0;
    // Moves to a PCM frame from the start of the data.
    virtual Result SeekData(unsigned frame) = 0;

protected:
    explicit StreamDecoder(const StreamDecoderInfo& info) : mInfo(info) {}
    // One read from the source, never more than asked.
    unsigned ReadSource(void* buffer, unsigned bytes);
    StreamDecoderInfo mInfo;
};

// Bytes per sample of a PCM layout, 0 for an unknown one.
unsigned PcmSampleBytes(PcmFormat format);

// A whole MP3 held in memory, decoded to 16-bit PCM (at most kMaxDecodedFrames).
struct DecodedSound;
Result DecodeMp3(const uint8_t* data, size_t size, DecodedSound& out);

}  // namespace snd
