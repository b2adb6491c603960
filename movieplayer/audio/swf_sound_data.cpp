#include "movieplayer/audio/swf_sound_data.h"

#include <cstring>

#include "movieplayer/audio/adpcm.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/stream.h"

const unsigned GMv_SoundRates[4] = {5512, 11025, 22050, 44100};

namespace {

enum SoundFormat : unsigned { Format_Native = 0, Format_Adpcm = 1, Format_Mp3 = 2, Format_LittleEndian = 3 };

GSoundData* NewData(GMvLoadProcess* process, unsigned flags, unsigned rate, unsigned count, unsigned size, int id)
{
    GSoundData* data = new (std::nothrow) GSoundData(flags, rate, count, size);
    if (data && (size == 0 || data->GetData())) return data;
    if (data) data->Release();
    process->LogError("Error: DefineSound %d: no memory for %u bytes of sound data\n", id, size);
    return nullptr;
}

// The frame at p (4 bytes readable): its samples per channel and length, or
// false when p holds no usable frame header.
bool Mp3Frame(const uint8_t* p, unsigned* samples, unsigned* length)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const unsigned version = (p[1] >> 3) & 3;  // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
    const unsigned layer = (p[1] >> 1) & 3;    // 1 III, 2 II, 3 I
    const unsigned bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    static const uint16_t kbps[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1, layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1, layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG 1, layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG 2 and 2.5, layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG 2 and 2.5, layers II, III
    };
    static const unsigned rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const unsigned rate = rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const unsigned table = mpeg1 ? 3 - layer : layer == 3 ? 3 : 4;
    const unsigned bitrate = kbps[table][bitrateIndex] * 1000u;
    if (layer == 3) {
        *samples = 384;
        *length = (12 * bitrate / rate + padding) * 4;
    } else if (layer == 1 && !mpeg1) {
        *samples = 576;
        *length = 72 * bitrate / rate + padding;
    } else {
        *samples = 1152;
        *length = 144 * bitrate / rate + padding;
    }
    return *length >= 4;
}

}  // namespace

unsigned GMv_Mp3SampleCount(const uint8_t* data, unsigned size)
{
    uint64_t samples = 0;
    unsigned at = 0;
    while (data && size >= 4 && at <= size - 4) {
        unsigned frameSamples = 0, length = 0;
        if (!Mp3Frame(data + at, &frameSamples, &length)) {
            ++at;
            continue;
        }
        if (length > size - at) break;  // a cut last frame decodes to nothing
        samples += frameSamples;
        at += length;
    }
    return samples > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(samples);
}

GSoundData* GMv_ReadSoundData(GMvLoadProcess* process, int soundId)
{
    GMvStream* in = process->GetStream();
    const unsigned format = in->ReadUInt(4);
    const unsigned rate = GMv_SoundRates[in->ReadUInt(2)];
    const bool wide = in->ReadUInt(1) != 0;
    const bool stereo = in->ReadUInt(1) != 0;
    unsigned count = in->ReadU32();
    unsigned flags = (wide ? GSoundDataBase::Sample_16 : GSoundDataBase::Sample_8) |
                     (stereo ? GSoundDataBase::Sample_Stereo : 0u);

    if (format == Format_Adpcm) {
        flags |= GSoundDataBase::Sample_Raw;
        const int codeBits = int(in->ReadUInt(2)) + 2;
        process->LogParse("define sound: ch=%d, format=%d, rate=%d, 16=%d, stereo=%d, ct=%d\n", soundId,
                          int(format), int(rate), int(wide), int(stereo), int(count));
        // The output is sized from the count, so the count may ask for no
        // more than the tag holds.
        const uint64_t bits = uint64_t(in->GetUnusedBits()) + uint64_t(in->GetTagBytesLeft()) * 8;
        unsigned bounded = GMv_AdpcmSamplesInBits(codeBits, bits, stereo);
        if (bounded > GMv_MaxAdpcmSamples) bounded = GMv_MaxAdpcmSamples;
        if (count > bounded) {
            process->LogWarning("Warning: DefineSound %d claims %u ADPCM samples; the tag holds %u\n", soundId,
                                count, bounded);
            count = bounded;
        }
        GSoundData* data = NewData(process, flags, rate, count, count * (stereo ? 4u : 2u), soundId);
        if (data && count) GMv_AdpcmExpand(data->GetData(), in, codeBits, count, stereo);
        return data;
    }

    unsigned seekSample = 0;
    if (format == Format_Mp3) {
        flags |= GSoundDataBase::Sample_MP3;
        seekSample = in->ReadU16();
    } else if (format == Format_Native || format == Format_LittleEndian) {
        flags |= GSoundDataBase::Sample_Raw;
    }
    process->LogParse("define sound: ch=%d, format=%d, rate=%d, 16=%d, stereo=%d, ct=%d\n", soundId, int(format),
                      int(rate), int(wide), int(stereo), int(count));

    const unsigned size = in->GetTagBytesLeft();
    GSoundData* data = NewData(process, flags, rate, count, size, soundId);
    if (!data) return nullptr;
    data->SetSeekSample(seekSample);
    uint8_t* bytes = data->GetData();
    const unsigned got = size ? in->ReadToBuffer(bytes, size) : 0;
    // The playing time comes from the count: it may claim no more samples
    // than the bytes that arrived hold.
    unsigned held = count;
    if (format == Format_Native || format == Format_LittleEndian)
        held = got / ((wide ? 2u : 1u) * (stereo ? 2u : 1u));
    else if (format == Format_Mp3)
        held = GMv_Mp3SampleCount(bytes, got);
    if (count > held) {
        process->LogWarning("Warning: DefineSound %d claims %u samples; its data holds %u\n", soundId, count, held);
        data->SampleCount = held;
    }
    if (wide) {
        // Little-endian words to machine order; an odd last byte stays as it came.
        for (unsigned i = 0; i + 1 < size; i += 2) {
            const uint16_t v = uint16_t(bytes[i] | (bytes[i + 1] << 8));
            std::memcpy(bytes + i, &v, 2);
        }
    } else if (format == Format_Native || format == Format_LittleEndian) {
        // Unsigned 8-bit samples become signed.
        for (unsigned i = 0; i < size; ++i) bytes[i] = uint8_t(bytes[i] + 0x80);
    }
    return data;
}
