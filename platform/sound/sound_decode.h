#pragma once

// Decoders for the sample files of an event project: PCM WAV and Ogg Vorbis,
// read from memory with every length checked against the bytes present.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/sound_system.h"

namespace snd {

struct DecodedSound {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;  // interleaved
};

constexpr int kMinRate = 1000;
constexpr int kMaxRate = 192000;
constexpr unsigned kMaxDecodedFrames = 1u << 24;

enum class FileKind { Unknown, Wav, Ogg };
FileKind DetectKind(const uint8_t* data, size_t size);

Result DecodeWav(const uint8_t* data, size_t size, DecodedSound& out);
Result DecodeOgg(const uint8_t* data, size_t size, DecodedSound& out);
// Either kind, by its first bytes.
Result Decode(const uint8_t* data, size_t size, DecodedSound& out);

// True when the bytes are a whole sequence of complete Ogg pages with good
// checksums whose last page ends the stream: a cut or damaged file fails.
bool OggPagesComplete(const uint8_t* data, size_t size);

// Incremental decoding of an Ogg Vorbis file held in memory; the memory must
// outlive the decoder.
class OggStream {
public:
    ~OggStream();
    static std::unique_ptr<OggStream> Open(const uint8_t* data, size_t size);
    int Channels() const { return mChannels; }
    int Rate() const { return mRate; }
    uint64_t TotalFrames() const { return mTotalFrames; }
    // Up to `frames` frames as interleaved float; 0 at the end, -1 on a decode error.
    int Read(float* out, int frames);
    bool Rewind();

private:
    OggStream() = default;
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    int mChannels = 0;
    int mRate = 0;
    uint64_t mTotalFrames = 0;
};

}  // namespace snd
