// Arbitrary bytes as streamed sound data: the first byte picks MP3 or a raw
// PCM layout and seeds a script of reads, seeks and arrivals over the rest,
// which becomes readable a piece at a time. Every read hands out whole frames
// and never more than asked; a whole MP3 from memory decodes or is refused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sound/sound_decode.h"
#include "platform/sound/sound_stream.h"

#define CHECK(c)                    \
    do {                            \
        if (!(c)) __builtin_trap(); \
    } while (0)

namespace {

struct Source {
    const uint8_t* data;
    size_t size;
    size_t available;
    size_t pos;
    unsigned trickle;
};

snd::Result Read(void* handle, void* buffer, unsigned bytes, unsigned* read, void*)
{
    auto* s = static_cast<Source*>(handle);
    const size_t n = std::min<size_t>({size_t(bytes), s->available - std::min(s->pos, s->available), s->trickle});
    std::memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    *read = unsigned(n);
    return snd::OK;
}

snd::Result Seek(void* handle, unsigned position, void*)
{
    auto* s = static_cast<Source*>(handle);
    if (position > s->available) return snd::ERR_FILE_COULDNOTSEEK;
    s->pos = position;
    return snd::OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    uint32_t seed = mode * 2654435761u + 1;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    Source source{data + 1, size - 1, 0, 0, 1u + (next() % 5000)};
    source.available = std::min(source.size, size_t(next() % 8192));
    snd::StreamDecoderInfo info;
    info.kind = (mode & 1) ? snd::StreamKind::Mp3 : snd::StreamKind::RawPcm;
    info.channels = 1 + (mode >> 1) % 8;
    info.rate = (mode & 0x10) ? 44100 : 8000;
    info.format = (mode & 0x20)   ? snd::PcmFormat::Pcm16
                  : (mode & 0x40) ? snd::PcmFormat::PcmFloat
                                  : snd::PcmFormat::Pcm8;
    info.read = Read;
    info.seek = Seek;
    info.handle = &source;
    std::unique_ptr<snd::StreamDecoder> decoder;
    if (snd::StreamDecoder::Create(info, decoder) == snd::OK) {
        CHECK(decoder);
        snd::PcmFormat format = snd::PcmFormat::Pcm8;
        int channels = 0, rate = 0;
        CHECK(decoder->GetFormat(&format, &channels, &rate) == snd::OK);
        CHECK(channels >= 1 && channels <= 8 && rate > 0);
        const unsigned frameBytes = snd::PcmSampleBytes(format) * unsigned(channels);
        CHECK(frameBytes > 0);
        std::vector<uint8_t> buffer(20000);
        for (int step = 0; step < 48; ++step) {
            const uint32_t op = next() % 8;
            if (op < 5) {
                const unsigned want = next() % unsigned(buffer.size());
                unsigned got = ~0u;
                decoder->ReadData(buffer.data(), want, &got);
                CHECK(got <= want && got % frameBytes == 0);
            } else if (op == 5) {
                decoder->SeekData(next() % 100000);
            } else {
                source.available = std::min(source.size, source.available + next() % 4096);
            }
        }
    } else {
        CHECK(!decoder);
    }
    snd::DecodedSound whole;
    if (snd::DecodeMp3(data + 1, size - 1, whole) == snd::OK) {
        CHECK(whole.channels >= 1 && whole.channels <= 2 && !whole.samples.empty());
        CHECK(whole.samples.size() % size_t(whole.channels) == 0);
    } else {
        CHECK(whole.samples.empty());
    }
    return 0;
}
