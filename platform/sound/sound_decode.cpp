#include "platform/sound/sound_decode.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace snd {

namespace {

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int16_t FloatToS16(float v)
{
    if (!(v == v)) return 0;  // NaN
    float s = v * 32767.0f;
    if (s >= 32767.0f) return 32767;
    if (s <= -32768.0f) return -32768;
    return int16_t(std::lrintf(s));
}

}  // namespace

// Memory source for vorbisfile. Outside the anonymous namespace because the
// stream's implementation record holds one.
struct MemSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

namespace {

size_t MemRead(void* ptr, size_t size, size_t count, void* source)
{
    auto* s = static_cast<MemSource*>(source);
    if (size == 0) return 0;
    size_t want = count;
    size_t left = (s->size - s->pos) / size;
    if (want > left) want = left;
    std::memcpy(ptr, s->data + s->pos, want * size);
    s->pos += want * size;
    return want;
}

int MemSeek(void* source, ogg_int64_t offset, int whence)
{
    auto* s = static_cast<MemSource*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(s->pos) : ogg_int64_t(s->size);
    ogg_int64_t target = base + offset;
    if (target < 0 || target > ogg_int64_t(s->size)) return -1;
    s->pos = size_t(target);
    return 0;
}

long MemTell(void* source)
{
    return long(static_cast<MemSource*>(source)->pos);
}

const ov_callbacks kMemCallbacks = {MemRead, MemSeek, nullptr, MemTell};

}  // namespace

FileKind DetectKind(const uint8_t* data, size_t size)
{
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) return FileKind::Wav;
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return FileKind::Ogg;
    return FileKind::Unknown;
}

Result DecodeWav(const uint8_t* data, size_t size, DecodedSound& out)
{
    if (DetectKind(data, size) != FileKind::Wav) return ERR_FORMAT;
    // The RIFF size may not claim more than the file holds.
    if (size_t(Le32(data + 4)) + 8 > size) return ERR_FORMAT;
    size_t end = size_t(Le32(data + 4)) + 8;
    size_t pos = 12;
    int format = 0, channels = 0, rate = 0, bits = 0, blockAlign = 0;
    bool haveFmt = false;
    const uint8_t* pcm = nullptr;
    size_t pcmSize = 0;
    while (pos + 8 <= end) {
        const uint8_t* chunk = data + pos;
        size_t chunkSize = Le32(chunk + 4);
        if (chunkSize > end - pos - 8) return ERR_FORMAT;  // a chunk that runs past the file
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16) return ERR_FORMAT;
            format = Le16(body);
            channels = Le16(body + 2);
            rate = int(Le32(body + 4));
            blockAlign = Le16(body + 12);
            bits = Le16(body + 14);
            if (format == 0xFFFE) {  // extensible: the sub-format's first word is the real format
                if (chunkSize < 40) return ERR_FORMAT;
                format = Le16(body + 24);
            }
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            pcm = body;
            pcmSize = chunkSize;
        }
        pos += 8 + chunkSize + (chunkSize & 1);
    }
    if (!haveFmt || !pcm) return ERR_FORMAT;
    if (channels < 1 || channels > 2 || rate < kMinRate || rate > kMaxRate) return ERR_FORMAT;
    bool isFloat = format == 3;
    if (format != 1 && !isFloat) return ERR_FORMAT;
    if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return ERR_FORMAT;
    int bytes = bits / 8;
    if (blockAlign != bytes * channels) return ERR_FORMAT;
    size_t frames = pcmSize / size_t(blockAlign);
    if (frames == 0 || frames > kMaxDecodedFrames) return ERR_FORMAT;

    out.channels = channels;
    out.rate = rate;
    out.samples.resize(frames * size_t(channels));
    const uint8_t* p = pcm;
    for (size_t i = 0; i < out.samples.size(); ++i, p += bytes) {
        int16_t v;
        if (isFloat) {
            uint32_t u = Le32(p);
            float f;
            std::memcpy(&f, &u, 4);
            v = FloatToS16(f);
        } else if (bytes == 1) {
            v = int16_t((int(p[0]) - 128) << 8);
        } else {
            v = int16_t(Le16(p + bytes - 2));  // the two most significant bytes
        }
        out.samples[i] = v;
    }
    return OK;
}

namespace {

// The page checksum of the Ogg format: CRC-32 with the polynomial 0x04C11DB7,
// not reflected, starting from 0, over the page with its checksum field zeroed.
uint32_t OggCrc(const uint8_t* page, size_t size)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = (i >= 22 && i < 26) ? 0 : page[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ b) & 0xFF];
    }
    return crc;
}

}  // namespace

bool OggPagesComplete(const uint8_t* data, size_t size)
{
    size_t pos = 0;
    bool lastEnds = false;
    while (pos < size) {
        if (size - pos < 27 || std::memcmp(data + pos, "OggS", 4) != 0) return false;
        uint8_t flags = data[pos + 5];
        unsigned segments = data[pos + 26];
        if (size - pos - 27 < segments) return false;
        size_t body = 0;
        for (unsigned i = 0; i < segments; ++i) body += data[pos + 27 + i];
        size_t pageSize = 27 + segments + body;
        if (pageSize > size - pos) return false;
        if (OggCrc(data + pos, pageSize) != Le32(data + pos + 22)) return false;  // a damaged page
        lastEnds = (flags & 0x04) != 0;
        pos += pageSize;
    }
    return lastEnds;
}

struct OggStream::Impl {
    MemSource source;
    OggVorbis_File file;
    bool open = false;
    ~Impl()
    {
        if (open) ov_clear(&file);
    }
};

OggStream::~OggStream() = default;

std::unique_ptr<OggStream> OggStream::Open(const uint8_t* data, size_t size)
{
    if (DetectKind(data, size) != FileKind::Ogg || !OggPagesComplete(data, size)) return nullptr;
    std::unique_ptr<OggStream> stream(new OggStream());
    stream->mImpl = std::make_unique<Impl>();
    Impl& impl = *stream->mImpl;
    impl.source = MemSource{data, size, 0};
    if (ov_open_callbacks(&impl.source, &impl.file, nullptr, 0, kMemCallbacks) != 0) return nullptr;
    impl.open = true;
    if (ov_streams(&impl.file) != 1) return nullptr;  // chained files may change format midway
    vorbis_info* info = ov_info(&impl.file, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < kMinRate || info->rate > kMaxRate)
        return nullptr;
    ogg_int64_t total = ov_pcm_total(&impl.file, -1);
    if (total <= 0 || uint64_t(total) > kMaxDecodedFrames) return nullptr;
    stream->mChannels = info->channels;
    stream->mRate = int(info->rate);
    stream->mTotalFrames = uint64_t(total);
    return stream;
}

int OggStream::Read(float* out, int frames)
{
    int done = 0;
    while (done < frames) {
        float** pcm = nullptr;
        int section = 0;
        long got = ov_read_float(&mImpl->file, &pcm, frames - done, &section);
        if (got == 0) break;
        if (got < 0) return -1;  // a hole or a bad packet: the data is corrupt
        for (long f = 0; f < got; ++f)
            for (int c = 0; c < mChannels; ++c) out[(done + f) * mChannels + c] = pcm[c][f];
        done += int(got);
    }
    return done;
}

bool OggStream::Rewind()
{
    return ov_pcm_seek(&mImpl->file, 0) == 0;
}

Result DecodeOgg(const uint8_t* data, size_t size, DecodedSound& out)
{
    std::unique_ptr<OggStream> stream = OggStream::Open(data, size);
    if (!stream) return ERR_FORMAT;
    out.channels = stream->Channels();
    out.rate = stream->Rate();
    out.samples.clear();
    out.samples.reserve(size_t(stream->TotalFrames()) * size_t(out.channels));
    std::vector<float> block(size_t(1024) * size_t(out.channels));
    for (;;) {
        int got = stream->Read(block.data(), 1024);
        if (got < 0) return ERR_FORMAT;
        if (got == 0) break;
        if (out.samples.size() / size_t(out.channels) + size_t(got) > kMaxDecodedFrames) return ERR_FORMAT;
        for (int i = 0; i < got * out.channels; ++i) out.samples.push_back(FloatToS16(block[size_t(i)]));
    }
    if (out.samples.empty()) return ERR_FORMAT;
    return OK;
}

Result Decode(const uint8_t* data, size_t size, DecodedSound& out)
{
    switch (DetectKind(data, size)) {
        case FileKind::Wav:
            return DecodeWav(data, size, out);
        case FileKind::Ogg:
            return DecodeOgg(data, size, out);
        default:
            return ERR_FORMAT;
    }
}

}  // namespace snd
