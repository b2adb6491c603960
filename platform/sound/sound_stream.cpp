#include "platform/sound/sound_stream.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/log.h"
#include "platform/sound/sound_decode.h"

namespace snd {

unsigned PcmSampleBytes(PcmFormat format)
{
    switch (format) {
        case PcmFormat::Pcm8:
            return 1;
        case PcmFormat::Pcm16:
            return 2;
        case PcmFormat::PcmFloat:
            return 4;
    }
    return 0;
}

unsigned StreamDecoder::ReadSource(void* buffer, unsigned bytes)
{
    unsigned got = 0;
    Result r = mInfo.read(mInfo.handle, buffer, bytes, &got, mInfo.userData);
    if (r != OK && r != ERR_FILE_EOF) return 0;
    return std::min(got, bytes);  // never trust a source past what was asked
}

namespace {

class RawDecoder final : public StreamDecoder {
public:
    explicit RawDecoder(const StreamDecoderInfo& info)
        : StreamDecoder(info), mFrameBytes(PcmSampleBytes(info.format) * unsigned(info.channels))
    {
    }

    Result GetFormat(PcmFormat* format, int* channels, int* rate) const override
    {
        if (format) *format = mInfo.format;
        if (channels) *channels = mInfo.channels;
        if (rate) *rate = mInfo.rate;
        return OK;
    }

    Result ReadData(void* buffer, unsigned bytes, unsigned* read) override
    {
        if (!read || (!buffer && bytes)) return ERR_INVALID_PARAM;
        *read = 0;
        const unsigned want = bytes - bytes % mFrameBytes;
        auto* out = static_cast<uint8_t*>(buffer);
        // A partial frame from the last read goes first.
        unsigned total = std::min(mCarry, want);
        std::memcpy(out, mCarryBytes, total);
        std::memmove(mCarryBytes, mCarryBytes + total, mCarry - total);
        mCarry -= total;
        while (total < want) {
            const unsigned got = ReadSource(out + total, want - total);
            if (got == 0) break;
            total += got;
        }
        // Only whole frames leave; the rest waits for its remainder.
        const unsigned tail = total % mFrameBytes;
        std::memcpy(mCarryBytes + mCarry, out + total - tail, tail);
        mCarry += tail;
        *read = total - tail;
        return OK;
    }

    Result SeekData(unsigned frame) override
    {
        const uint64_t position = uint64_t(frame) * mFrameBytes;
        if (position > UINT32_MAX) return ERR_INVALID_PARAM;
        Result r = mInfo.seek(mInfo.handle, unsigned(position), mInfo.userData);
        if (r != OK) return r;
        mCarry = 0;
        return OK;
    }

private:
    unsigned mFrameBytes;
    uint8_t mCarryBytes[64] = {};  // under two frames: at most 8 channels of 4 bytes
    unsigned mCarry = 0;
};

void InitMpg123Once()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// An MP3 decoder that is fed as its bytes arrive, with 16-bit output.
class Mp3Decoder final : public StreamDecoder {
public:
    explicit Mp3Decoder(const StreamDecoderInfo& info) : StreamDecoder(info) {}
    ~Mp3Decoder() override
    {
        if (mHandle) mpg123_delete(mHandle);
    }

    Result Open()
    {
        InitMpg123Once();
        int error = MPG123_OK;
        mHandle = mpg123_new(nullptr, &error);
        if (!mHandle) {
            db::Log(db::SND__ID, "MP3 stream: no decoder (%s)", mpg123_plain_strerror(error));
            return ERR_MEMORY;
        }
        mpg123_param(mHandle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        mpg123_format_none(mHandle);
        for (size_t i = 0; i < count; ++i)
            mpg123_format(mHandle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_open_feed(mHandle) != MPG123_OK) {
            db::Log(db::SND__ID, "MP3 stream: cannot open a feed (%s)", mpg123_strerror(mHandle));
            return ERR_FORMAT;
        }
        // The format shows once the first frame's header has been fed.
        unsigned fed = 0;
        for (;;) {
            long rate = 0;
            int channels = 0, encoding = 0;
            int r = mpg123_getformat(mHandle, &rate, &channels, &encoding);
            if (r == MPG123_OK) {
                if (rate < kMinRate || rate > kMaxRate || channels < 1 || channels > 2) {
                    db::Log(db::SND__ID, "MP3 stream: unusable format (%ld Hz, %d channels)", rate, channels);
                    return ERR_FORMAT;
                }
                mRate = int(rate);
                mChannels = channels;
                return OK;
            }
            if (r != MPG123_NEED_MORE) {
                db::Log(db::SND__ID, "MP3 stream: no frame header (%s)", mpg123_strerror(mHandle));
                return ERR_FORMAT;
            }
            if (fed >= kMaxProbeBytes || !Feed(fed)) {
                db::Log(db::SND__ID, "MP3 stream: no frame header in the first %u bytes", fed);
                return ERR_FORMAT;
            }
        }
    }

    Result GetFormat(PcmFormat* format, int* channels, int* rate) const override
    {
        if (format) *format = PcmFormat::Pcm16;
        if (channels) *channels = mChannels;
        if (rate) *rate = mRate;
        return OK;
    }

    Result ReadData(void* buffer, unsigned bytes, unsigned* read) override
    {
        if (!read || (!buffer && bytes)) return ERR_INVALID_PARAM;
        *read = 0;
        if (mFailed) return ERR_FORMAT;
        const unsigned frameBytes = 2u * unsigned(mChannels);
        const unsigned want = bytes - bytes % frameBytes;
        auto* out = static_cast<unsigned char*>(buffer);
        unsigned total = 0;
        unsigned fed = 0;
        // Every pass decodes, feeds or stops; passes that do neither are bounded.
        for (int idle = 0; total < want && idle < 64;) {
            size_t done = 0;
            int r = mpg123_read(mHandle, out + total, want - total, &done);
            total += unsigned(std::min<size_t>(done, want - total));
            idle = done ? 0 : idle + 1;
            if (r == MPG123_OK) continue;
            if (r == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                if (mpg123_getformat(mHandle, &rate, &channels, &encoding) == MPG123_OK && rate == mRate &&
                    channels == mChannels)
                    continue;
                db::Log(db::SND__ID, "MP3 stream: the format changes mid-stream (%ld Hz, %d channels); it ends here",
                        rate, channels);
                mFailed = true;
                break;
            }
            if (r == MPG123_NEED_MORE) {
                if (!Feed(fed)) break;  // no more for now
                idle = 0;
                continue;
            }
            if (r == MPG123_DONE) break;
            db::Log(db::SND__ID, "MP3 stream: decoding failed (%s)", mpg123_strerror(mHandle));
            mFailed = true;
            break;
        }
        total -= total % frameBytes;
        *read = total;
        return OK;
    }

    Result SeekData(unsigned frame) override
    {
        off_t input = 0;
        off_t at = mpg123_feedseek(mHandle, off_t(frame), SEEK_SET, &input);
        if (at < 0 || input < 0 || input > off_t(UINT32_MAX)) return ERR_FILE_COULDNOTSEEK;
        Result r = mInfo.seek(mInfo.handle, unsigned(input), mInfo.userData);
        if (r != OK) return r;
        mFailed = false;
        return OK;
    }

private:
    // Feeds one block of input; false when the source has none now.
    bool Feed(unsigned& fed)
    {
        unsigned char block[4096];
        const unsigned got = ReadSource(block, sizeof(block));
        if (got == 0) return false;
        fed += got;
        if (mpg123_feed(mHandle, block, got) != MPG123_OK) {
            db::Log(db::SND__ID, "MP3 stream: feeding failed (%s)", mpg123_strerror(mHandle));
            return false;
        }
        return true;
    }

    mpg123_handle* mHandle = nullptr;
    int mRate = 0;
    int mChannels = 0;
    bool mFailed = false;
};

}  // namespace

Result StreamDecoder::Create(const StreamDecoderInfo& info, std::unique_ptr<StreamDecoder>& out)
{
    out.reset();
    if (!info.read || !info.seek) return ERR_INVALID_PARAM;
    if (info.kind == StreamKind::RawPcm) {
        const unsigned width = PcmSampleBytes(info.format);
        if (width == 0 || info.channels < 1 || info.channels > 8 || info.rate < kMinRate || info.rate > kMaxRate) {
            db::Log(db::SND__ID, "Raw PCM stream: bad layout (%d channels, %d Hz)", info.channels, info.rate);
            return ERR_FORMAT;
        }
        out.reset(new RawDecoder(info));
        return OK;
    }
    if (info.kind == StreamKind::Mp3) {
        auto decoder = std::make_unique<Mp3Decoder>(info);
        Result r = decoder->Open();
        if (r != OK) return r;
        out = std::move(decoder);
        return OK;
    }
    db::Log(db::SND__ID, "Stream: unknown kind %d", int(info.kind));
    return ERR_FORMAT;
}

namespace {

struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

Result MemoryRead(void* handle, void* buffer, unsigned bytes, unsigned* read, void*)
{
    auto* m = static_cast<MemorySource*>(handle);
    const size_t n = std::min<size_t>(bytes, m->size - m->pos);
    std::memcpy(buffer, m->data + m->pos, n);
    m->pos += n;
    *read = unsigned(n);
    return OK;
}

Result MemorySeek(void* handle, unsigned position, void*)
{
    auto* m = static_cast<MemorySource*>(handle);
    if (position > m->size) return ERR_FILE_COULDNOTSEEK;
    m->pos = position;
    return OK;
}

}  // namespace

Result DecodeMp3(const uint8_t* data, size_t size, DecodedSound& out)
{
    out = DecodedSound();
    if (!data || size == 0) return ERR_FORMAT;
    MemorySource source{data, size, 0};
    StreamDecoderInfo info;
    info.kind = StreamKind::Mp3;
    info.read = MemoryRead;
    info.seek = MemorySeek;
    info.handle = &source;
    std::unique_ptr<StreamDecoder> decoder;
    Result r = StreamDecoder::Create(info, decoder);
    if (r != OK) return r;
    decoder->GetFormat(nullptr, &out.channels, &out.rate);
    std::vector<int16_t> block(8192);
    for (;;) {
        unsigned got = 0;
        r = decoder->ReadData(block.data(), unsigned(block.size() * 2), &got);
        if (r != OK) break;
        if (got == 0) break;
        out.samples.insert(out.samples.end(), block.begin(), block.begin() + got / 2);
        if (out.samples.size() / size_t(out.channels) > kMaxDecodedFrames) {
            db::Log(db::SND__ID, "MP3: more than %u frames", kMaxDecodedFrames);
            out = DecodedSound();
            return ERR_FILE_BAD;
        }
    }
    if (out.samples.empty()) {
        db::Log(db::SND__ID, "MP3: no audio decoded from %zu bytes", size);
        out = DecodedSound();
        return ERR_FORMAT;
    }
    return OK;
}

}  // namespace snd
